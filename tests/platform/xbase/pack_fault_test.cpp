// Pack under failure: every call pack makes is failed once, and separately a
// crash is simulated right after it; the table reopened with the POSIX Env is
// then exactly the old one or fully packed, memos and tags included.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fault_env.h"
#include "fault_rows.h"
#include "test_util.h"
#include "xbase/ascii.h"
#include "xbase/xbase.h"

namespace xbase {
namespace {

namespace fs = std::filesystem;

using test::kMemoBlock;
using test::ReadAll;
using test::Row;
using test::RunPeer;
using test::TheRows;

std::vector<Row> LiveRows() {
  std::vector<Row> live;
  for (const Row& r : TheRows()) {
    if (!r.deleted) live.push_back(r);
  }
  return live;
}

// The tags, and how each one keys a row.
struct TagCase {
  const char* name;
  const char* key;
  TagOptions options;
  bool (*in)(const Row&);
  Value (*key_of)(const Row&);
};

const std::vector<TagCase>& Tags() {
  static const std::vector<TagCase> tags = {
      {"NAME",
       "UPPER(NAME)",
       {},
       [](const Row&) { return true; },
       [](const Row& r) {
         std::string k = AsciiUpper(r.name);
         k.resize(20, ' ');
         return TextValue(k);
       }},
      {"NUM",
       "NUM",
       {true, false, ""},
       [](const Row&) { return true; },
       [](const Row& r) { return NumberValue(r.num); }},
      {"BORN",
       "DTOS(BORN)",
       {false, true, "NUM > 1"},
       [](const Row& r) { return r.num > 1; },
       [](const Row& r) { return TextValue(r.born ? JulianDayToDtos(r.born) : "        "); }},
  };
  return tags;
}

bool KeyLess(const Value& a, const Value& b) {
  return a.type == ValueType::kChar ? a.str < b.str : a.num < b.num;
}
bool KeyEqual(const Value& a, const Value& b) { return !KeyLess(a, b) && !KeyLess(b, a); }

// Record numbers of `live` (whose record numbers are `recnos`) in the tag's
// logical order, with the key of each.
std::vector<std::pair<Value, uint32_t>> ExpectedOrder(const TagCase& tag,
                                                      const std::vector<Row>& live,
                                                      const std::vector<uint32_t>& recnos) {
  std::vector<std::pair<Value, uint32_t>> entries;
  for (size_t i = 0; i < live.size(); ++i) {
    if (tag.in(live[i])) entries.push_back({tag.key_of(live[i]), recnos[i]});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return KeyLess(a.first, b.first); });
  if (tag.options.unique) {
    entries.erase(
        std::unique(entries.begin(), entries.end(),
                    [](const auto& a, const auto& b) { return KeyEqual(a.first, b.first); }),
        entries.end());
  }
  if (tag.options.descending) std::reverse(entries.begin(), entries.end());
  return entries;
}

enum class Outcome { kOriginal, kPacked, kBroken };

class PackFaultTest : public ::testing::Test {
 protected:
  // The table to pack, made once: its three files are copied for every case.
  static void SetUpTestSuite() {
    golden_ = new test::TempDir;
    std::unique_ptr<Table> t;
    test::CreateRowsTable(golden_->path() + "/T.DBF", OpenMode::kExclusive, Tags(), &t);
    if (HasFatalFailure()) return;
    auto c = t->NewCursor();
    const std::vector<Row> rows = TheRows();
    for (const Row& r : rows) {
      ASSERT_TRUE(c->Append().ok());
      ASSERT_TRUE(c->SetString("NAME", r.name).ok());
      ASSERT_TRUE(c->SetNumber("NUM", r.num).ok());
      ASSERT_TRUE(c->SetDate("BORN", r.born).ok());
      // Every memo is written twice, so the old file holds dead blocks.
      ASSERT_TRUE(c->SetMemo("NOTES", r.notes.empty() ? "" : "first " + r.notes).ok());
      ASSERT_TRUE(c->Post().ok());
      ASSERT_TRUE(c->Edit().ok());
      ASSERT_TRUE(c->SetMemo("NOTES", r.notes).ok());
      ASSERT_TRUE(c->Post().ok());
    }
    test::DeleteMarkedRows(*c, rows);
  }
  static void TearDownTestSuite() {
    delete golden_;
    golden_ = nullptr;
  }

  void SetUp() override {
    for (const char* f : {"T.DBF", "T.FPT", "T.CDX"})
      original_[f] = ReadAll(golden_->path() + "/" + f);
  }

  // A fresh copy of the table in `dir`.
  void Fresh(const std::string& dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    for (const char* f : {"T.DBF", "T.FPT", "T.CDX"})
      fs::copy_file(golden_->path() + "/" + f, dir + "/" + f);
  }

  // How many calls a pack of a fresh table makes, and their names.
  std::vector<std::string> PackCalls() {
    Fresh(Dir());
    test::FaultEnv env;
    std::unique_ptr<Table> t;
    OpenOptions o;
    o.env = &env;
    EXPECT_TRUE(Table::Open(Dir() + "/T.DBF", OpenMode::kExclusive, &t, o).ok());
    env.CountCalls();
    Status s = t->Pack();
    EXPECT_TRUE(s.ok()) << s.ToString();
    return env.log();
  }

  std::string Dir() const { return work_.path() + "/case"; }

  // Reopens the table with the POSIX Env and checks it is one of the two.
  Outcome Check(const std::string& what, OpenMode mode) {
    SCOPED_TRACE(what);
    const std::string dir = Dir();
    std::unique_ptr<Table> t;
    Status s = Table::Open(dir + "/T.DBF", mode, &t);
    EXPECT_TRUE(s.ok()) << s.ToString();
    if (!s.ok()) return Outcome::kBroken;
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) files.insert(e.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"T.CDX", "T.DBF", "T.FPT"})) << "pack leftovers";

    uint32_t count = 0;
    EXPECT_TRUE(t->RecordCount(&count).ok());
    const std::vector<Row> live = LiveRows();
    std::vector<uint32_t> recnos;
    Outcome outcome = Outcome::kBroken;
    if (count == TheRows().size()) {
      outcome = Outcome::kOriginal;
      const std::vector<Row> rows = TheRows();
      for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].deleted) recnos.push_back(uint32_t(i + 1));
      }
      for (const auto& [name, bytes] : original_)
        EXPECT_TRUE(ReadAll(dir + "/" + name) == bytes) << name << " is not as it was";
    } else if (count == live.size()) {
      outcome = Outcome::kPacked;
      for (size_t i = 0; i < live.size(); ++i) recnos.push_back(uint32_t(i + 1));
      uint64_t fpt = 512;  // the memo file holds the live memos and nothing else
      for (const Row& r : live) {
        if (!r.notes.empty())
          fpt += (8 + r.notes.size() + kMemoBlock - 1) / kMemoBlock * kMemoBlock;
      }
      EXPECT_EQ(fs::file_size(dir + "/T.FPT"), fpt);
    } else {
      ADD_FAILURE() << "record count " << count;
      return Outcome::kBroken;
    }
    CheckRows(t.get(), live, recnos);
    CheckTags(t.get(), live, recnos);
    return outcome;
  }

  // Natural order: every live row, its memo read back.
  void CheckRows(Table* t, const std::vector<Row>& live, const std::vector<uint32_t>& recnos) {
    auto c = t->NewCursor();
    size_t i = 0;
    ASSERT_TRUE(test::ForEachRow(*c, [&] {
                  ASSERT_LT(i, live.size());
                  EXPECT_EQ(c->RecNo(), recnos[i]);
                  EXPECT_EQ(c->GetString("NAME"), live[i].name);
                  EXPECT_EQ(c->GetNumber("NUM"), live[i].num);
                  EXPECT_EQ(c->GetDate("BORN"), live[i].born);
                  std::string memo;
                  EXPECT_TRUE(c->GetMemo("NOTES", &memo).ok());
                  EXPECT_EQ(memo, live[i].notes) << "row " << c->RecNo();
                  ++i;
                }).ok());
    EXPECT_EQ(i, live.size());
  }

  // Every tag: as declared, walks in key order, and a seek of every key finds
  // the first row with it.
  void CheckTags(Table* t, const std::vector<Row>& live, const std::vector<uint32_t>& recnos) {
    ASSERT_EQ(t->Tags().size(), Tags().size());
    auto c = t->NewCursor();
    for (const TagCase& tag : Tags()) {
      SCOPED_TRACE(tag.name);
      ASSERT_TRUE(t->HasTag(tag.name));
      ASSERT_TRUE(c->SetOrder(tag.name).ok());
      const auto expected = ExpectedOrder(tag, live, recnos);
      std::vector<uint32_t> walked, want;
      ASSERT_TRUE(test::ForEachRow(*c, [&] { walked.push_back(c->RecNo()); }).ok());
      for (const auto& e : expected) want.push_back(e.second);
      EXPECT_EQ(walked, want);
      for (size_t i = 0; i < expected.size(); ++i) {
        if (i > 0 && KeyEqual(expected[i - 1].first, expected[i].first)) continue;
        bool found = false;
        ASSERT_TRUE(c->Seek(expected[i].first, SeekMode::kExact, &found).ok());
        EXPECT_TRUE(found);
        EXPECT_EQ(c->RecNo(), expected[i].second);
      }
    }
  }

  // What python3-dbf reads: the fields, then [deleted, values...] per record.
  std::string PeerDump(Outcome outcome) {
    std::ostringstream out;
    out << R"(["NAME C 20 0", "NUM N 6 0", "BORN D 8 0", "NOTES M 10 0"])"
        << "\n";
    for (const Row& r : outcome == Outcome::kOriginal ? TheRows() : LiveRows()) {
      out << "[" << (r.deleted ? "true" : "false") << ", \"" << r.name << "\", " << r.num << ".0, "
          << (r.born ? "\"" + JulianDayToIso(r.born) + "\"" : "null") << ", \"" << r.notes
          << "\"]\n";
    }
    return out.str();
  }

  // Runs `damage` on a fault Env over the pack of a fresh table for every
  // call n; `check_peer_every` cases are also read by python3-dbf.
  template <typename Damage>
  void ForEveryCall(Damage damage) {
    const std::vector<std::string> calls = PackCalls();
    ASSERT_GT(calls.size(), 20u);
    std::set<Outcome> seen;
    const size_t peer_every = calls.size() / 5;
    for (size_t n = 1; n <= calls.size() + 1; ++n) {
      const std::string what =
          "call " + std::to_string(n) + " (" + (n <= calls.size() ? calls[n - 1] : "none") + ")";
      SCOPED_TRACE(what);
      Fresh(Dir());
      test::FaultEnv env;
      std::unique_ptr<Table> t;
      OpenOptions o;
      o.env = &env;
      ASSERT_TRUE(Table::Open(Dir() + "/T.DBF", OpenMode::kExclusive, &t, o).ok());
      const bool packed_ok = damage(n, calls.size(), env, t);
      t.reset();
      ASSERT_TRUE(env.SimulateRestart().ok());
      const Outcome outcome = Check(what, n % 2 ? OpenMode::kShared : OpenMode::kReadOnly);
      if (packed_ok) {
        EXPECT_EQ(outcome, Outcome::kPacked) << "pack said OK";
      }
      if (n > calls.size()) {
        EXPECT_TRUE(packed_ok) << "nothing failed";
      }
      seen.insert(outcome);
      if (n % peer_every == 0 || n == calls.size() + 1) {
        EXPECT_EQ(RunPeer("dbf_peer.py dump " + Dir() + "/T.DBF"), PeerDump(outcome)) << what;
      }
      if (HasFatalFailure() || HasNonfatalFailure()) return;  // one broken case says enough
    }
    EXPECT_EQ(seen, (std::set<Outcome>{Outcome::kOriginal, Outcome::kPacked}));
  }

  static test::TempDir* golden_;
  test::TempDir work_;
  std::map<std::string, std::string> original_;
};

test::TempDir* PackFaultTest::golden_ = nullptr;

TEST_F(PackFaultTest, AFailedCallLeavesTheTableAsItWasOrPacked) {
  ForEveryCall([](size_t n, size_t calls, test::FaultEnv& env, std::unique_ptr<Table>& t) {
    env.FailCall(n);
    Status s = t->Pack();
    const std::string failed = env.failures() > 0 ? env.log()[n - 1] : "";
    env.CountCalls(0);  // nothing more fails
    EXPECT_EQ(env.failures(), n <= calls ? 1u : 0u);
    if (!failed.empty() && s.ok()) {
      // Only a failure the engine could work round may pass (a name looked up
      // again by listing the folder).
      EXPECT_TRUE(failed.rfind("stat ", 0) == 0 || failed.rfind("list ", 0) == 0)
          << "failure ignored";
    }
    // The handle still reads every live row, from the old files or the new.
    std::unique_ptr<Cursor> c = t->NewCursor();
    std::vector<std::string> names;
    EXPECT_TRUE(test::ForEachRow(*c, [&] { names.push_back(c->GetString("NAME")); }).ok());
    std::vector<std::string> want;
    for (const Row& r : LiveRows()) want.push_back(r.name);
    EXPECT_EQ(names, want);
    return s.ok();
  });
}

TEST_F(PackFaultTest, ACrashAfterAnyCallLeavesTheTableAsItWasOrPacked) {
  ForEveryCall([](size_t n, size_t, test::FaultEnv& env, std::unique_ptr<Table>& t) {
    env.CrashAfterCall(n);
    Status s = t->Pack();
    EXPECT_TRUE(!s.ok() || !env.dead() || env.calls() == n) << "a dead file system said OK";
    return s.ok();
  });
}

// Between any two calls of a pack, another user's open is refused and
// neither finishes nor undoes the pack under it.
TEST_F(PackFaultTest, WhileAPackRunsOthersCannotOpenTheTableNorTouchItsFiles) {
  const std::vector<std::string> calls = PackCalls();
  auto files = [this] {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(Dir()))
      out[e.path().filename().string()] = ReadAll(e.path().string());
    return out;
  };
  for (size_t n = 1; n <= calls.size(); ++n) {
    const std::string what = "before call " + std::to_string(n) + " (" + calls[n - 1] + ")";
    SCOPED_TRACE(what);
    Fresh(Dir());
    test::FaultEnv env;
    std::unique_ptr<Table> t;
    OpenOptions o;
    o.env = &env;
    ASSERT_TRUE(Table::Open(Dir() + "/T.DBF", OpenMode::kExclusive, &t, o).ok());
    bool tried = false;
    env.BeforeCall(n, [&] {
      tried = true;
      const auto before = files();
      for (OpenMode mode : {OpenMode::kShared, OpenMode::kReadOnly, OpenMode::kExclusive}) {
        std::unique_ptr<Table> other;
        EXPECT_EQ(Table::Open(Dir() + "/T.DBF", mode, &other).code(), ErrorCode::kCannotOpen);
      }
      EXPECT_TRUE(files() == before) << "another open changed the files";
    });
    Status s = t->Pack();
    ASSERT_TRUE(s.ok()) << s.ToString();
    EXPECT_TRUE(tried);
    t.reset();
    EXPECT_EQ(Check(what, OpenMode::kShared), Outcome::kPacked);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace xbase
