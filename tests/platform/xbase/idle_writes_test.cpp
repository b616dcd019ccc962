// Changes that would leave the files as they are write nothing: the post of an
// edit that changed nothing, the pack of a table that is packed already. Seen
// through a counting Env, and in the rows read back afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fault_env.h"
#include "test_util.h"
#include "xbase/xbase.h"

namespace xbase {
namespace {

namespace fs = std::filesystem;
using test::FaultEnv;

// (A pack removes leftovers of an earlier one first: removals are not counted.)
constexpr unsigned kChanges = FaultEnv::kWrite | FaultEnv::kSync | FaultEnv::kCreate |
                              FaultEnv::kRename | FaultEnv::kTruncate;
constexpr int kRows = 6;

std::string Name(int i) { return "n" + std::to_string(i); }
std::string Memo(int i) { return std::string(100 + i, char('a' + i)); }

class IdleWritesTest : public ::testing::Test {
 protected:
  // T in its own folder `name`: NAME C 10, RATE N 5, NOTES memo; kRows rows,
  // the odd ones with a memo; the tag NAME when `tagged`.
  std::string Make(const std::string& name, bool tagged) {
    const std::string dir = dir_.path() + "/" + name;
    fs::create_directories(dir);
    std::vector<FieldDef> fields;
    EXPECT_TRUE(ParseFieldList("NAME,Char,10;RATE,Numeric,5,0;NOTES,Memo;", &fields).ok());
    CreateOptions co;
    co.env = &env_;
    EXPECT_TRUE(Table::Create(dir + "/T.DBF", fields, co).ok());
    std::unique_ptr<Table> t = Open(dir, OpenMode::kExclusive);
    auto c = t->NewCursor();
    for (int i = 1; i <= kRows; ++i) {
      EXPECT_TRUE(c->Append().ok());
      EXPECT_TRUE(c->SetString("NAME", Name(i)).ok());
      EXPECT_TRUE(c->SetNumber("RATE", i).ok());
      if (i % 2) EXPECT_TRUE(c->SetMemo("NOTES", Memo(i)).ok());
      EXPECT_TRUE(c->Post().ok());
    }
    if (tagged) EXPECT_TRUE(t->AddTag("NAME", "NAME").ok());
    return dir;
  }

  std::unique_ptr<Table> Open(const std::string& dir, OpenMode mode) {
    std::unique_ptr<Table> t;
    OpenOptions o;
    o.env = &env_;
    EXPECT_TRUE(Table::Open(dir + "/T.DBF", mode, &t, o).ok());
    return t;
  }

  // "NAME RATE memo-length" of every visible row in record order.
  std::vector<std::string> Rows(const std::string& dir) {
    std::unique_ptr<Table> t = Open(dir, OpenMode::kReadOnly);
    std::vector<std::string> rows;
    auto c = t->NewCursor();
    EXPECT_TRUE(test::ForEachRow(*c, [&] {
                  std::string memo;
                  EXPECT_TRUE(c->GetMemo("NOTES", &memo).ok());
                  rows.push_back(c->GetString("NAME") + " " + c->GetString("RATE") + " " +
                                 std::to_string(memo.size()));
                }).ok());
    return rows;
  }

  static std::vector<std::string> Expected(int changed_rate = 0, int dropped = 0) {
    std::vector<std::string> rows;
    for (int i = 1; i <= kRows; ++i) {
      if (i == dropped) continue;
      const int rate = i == 1 && changed_rate ? changed_rate : i;
      rows.push_back(Name(i) + " " + std::to_string(rate) + " " +
                     std::to_string(i % 2 ? Memo(i).size() : 0));
    }
    return rows;
  }

  test::TempDir dir_;
  FaultEnv env_;
};

TEST_F(IdleWritesTest, AnEditThatChangesNothingWritesNothing) {
  struct Case {
    const char* name;
    OpenMode mode;
    bool tagged;
    std::function<Status(Cursor&)> edit;
    bool writes;
    int rate;  // the first row's RATE afterwards
  };
  const Case cases[] = {
      {"untouched", OpenMode::kShared, true, [](Cursor&) { return Status::Ok(); }, false, 1},
      {"value set again", OpenMode::kExclusive, true,
       [](Cursor& c) { return c.SetString("NAME", Name(1)); }, false, 1},
      {"no tags", OpenMode::kShared, false, [](Cursor&) { return Status::Ok(); }, false, 1},
      {"memo set again", OpenMode::kShared, true,
       [](Cursor& c) { return c.SetMemo("NOTES", Memo(1)); }, true, 1},
      {"value changed", OpenMode::kShared, true, [](Cursor& c) { return c.SetNumber("RATE", 99); },
       true, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = Make(c.name, c.tagged);
    {
      std::unique_ptr<Table> t = Open(dir, c.mode);
      auto cursor = t->NewCursor();
      ASSERT_TRUE(cursor->First().ok());
      ASSERT_TRUE(cursor->Edit().ok());
      ASSERT_TRUE(c.edit(*cursor).ok());
      env_.CountCalls(kChanges);
      ASSERT_TRUE(cursor->Post().ok());
      EXPECT_EQ(env_.calls() > 0, c.writes) << testing::PrintToString(env_.log());
      env_.CountCalls(0);
      // The lock is gone either way: another cursor may edit the row.
      auto other = t->NewCursor();
      ASSERT_TRUE(other->First().ok());
      EXPECT_TRUE(other->Edit().ok());
      EXPECT_TRUE(other->Cancel().ok());
    }
    EXPECT_EQ(Rows(dir), Expected(c.rate == 1 ? 0 : c.rate));
  }
}

TEST_F(IdleWritesTest, APackedTableIsLeftAsItIs) {
  struct Case {
    const char* name;
    bool tagged;
    std::function<void(Table&)> before;  // in the exclusive open, before the pack
    bool writes;
    int dropped;  // the row the pack removes; 0 none
  };
  const Case cases[] = {
      {"packed", false, [](Table&) {}, false, 0},
      {"a row deleted", false,
       [](Table& t) {
         auto c = t.NewCursor();
         ASSERT_TRUE(c->First().ok());
         ASSERT_TRUE(c->Delete().ok());
       },
       true, 1},
      // The memo's new blocks leave its old ones unused.
      {"a memo replaced", false,
       [](Table& t) {
         auto c = t.NewCursor();
         ASSERT_TRUE(c->First().ok());
         ASSERT_TRUE(c->Edit().ok());
         ASSERT_TRUE(c->SetMemo("NOTES", std::string(Memo(1).size(), 'z')).ok());
         ASSERT_TRUE(c->Post().ok());
       },
       true, 0},
      {"tagged", true, [](Table&) {}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = Make(c.name, c.tagged);
    const auto memo_before = fs::file_size(dir + "/T.FPT");
    {
      std::unique_ptr<Table> t = Open(dir, OpenMode::kExclusive);
      c.before(*t);
      env_.CountCalls(kChanges);
      ASSERT_TRUE(t->Pack().ok());
      EXPECT_EQ(env_.calls() > 0, c.writes) << testing::PrintToString(env_.log());
      env_.CountCalls(0);
    }
    EXPECT_EQ(Rows(dir), Expected(0, c.dropped));
    EXPECT_LE(fs::file_size(dir + "/T.FPT"), memo_before);
  }
}

}  // namespace
}  // namespace xbase
