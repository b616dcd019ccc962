// The scratch Env: a table built on it is complete on disk but never synced;
// tables on any other Env keep every sync.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fault_env.h"
#include "test_util.h"
#include "xbase/xbase.h"

namespace xbase {
namespace {

constexpr unsigned kSyncs = test::FaultEnv::kSync | test::FaultEnv::kSyncDir;

struct Row {
  std::string code;
  std::string notes;
};

const std::vector<Row> kRows = {{"B", "second"}, {"A", "first"}, {"C", ""}};

// What a private copy goes through: create, tag, rows with memos, an edit.
Status BuildCopy(const std::string& path, Env* env) {
  std::vector<FieldDef> fields;
  XBASE_RETURN_IF_ERROR(ParseFieldList("CODE,Char,4;NOTES,Memo;", &fields));
  CreateOptions create;
  create.env = env;
  create.memo_block_size = 10;
  XBASE_RETURN_IF_ERROR(Table::Create(path, fields, create));
  std::unique_ptr<Table> t;
  XBASE_RETURN_IF_ERROR(Table::Open(path, OpenMode::kShared, &t, OpenOptions{env}));
  XBASE_RETURN_IF_ERROR(t->AddTag("CODE", "CODE"));
  std::unique_ptr<Cursor> c = t->NewCursor();
  for (const Row& r : kRows) {
    XBASE_RETURN_IF_ERROR(c->Append());
    XBASE_RETURN_IF_ERROR(c->SetString("CODE", r.code));
    XBASE_RETURN_IF_ERROR(c->SetMemo("NOTES", r.notes));
    XBASE_RETURN_IF_ERROR(c->Post());
  }
  XBASE_RETURN_IF_ERROR(c->Edit());
  XBASE_RETURN_IF_ERROR(c->SetMemo("NOTES", "edited"));
  return c->Post();
}

// The rows in CODE order, as "code:notes", read on the machine's own Env.
std::vector<std::string> RowsByCode(const std::string& path) {
  std::unique_ptr<Table> t;
  EXPECT_TRUE(Table::Open(path, OpenMode::kReadOnly, &t).ok());
  if (!t) return {};
  std::unique_ptr<Cursor> c = t->NewCursor();
  EXPECT_TRUE(c->SetOrder("CODE").ok());
  std::vector<std::string> out;
  EXPECT_TRUE(test::ForEachRow(*c, [&] {
                std::string notes;
                EXPECT_TRUE(c->GetMemo("NOTES", &notes).ok());
                out.push_back(c->GetString("CODE") + ":" + notes);
              }).ok());
  return out;
}

size_t SyncsOf(const std::vector<std::string>& log, const std::string& file) {
  return size_t(std::count(log.begin(), log.end(), "sync " + file));
}

TEST(ScratchEnvTest, BuildsTheSameTableWithoutASyncWhileSharedTablesKeepTheirs) {
  const std::vector<std::string> expected = {"A:first", "B:second", "C:edited"};
  test::TempDir dir;
  test::FaultEnv shared_env;
  shared_env.CountCalls(kSyncs);
  ASSERT_TRUE(BuildCopy(dir.path() + "/SHARED.DBF", &shared_env).ok());
  // A shared table is made durable: the new files, then every commit.
  EXPECT_GE(SyncsOf(shared_env.log(), "SHARED.DBF"), 1u + kRows.size());
  EXPECT_GE(SyncsOf(shared_env.log(), "SHARED.FPT"), 1u);
  EXPECT_GE(SyncsOf(shared_env.log(), "SHARED.CDX"), 1u);
  EXPECT_EQ(RowsByCode(dir.path() + "/SHARED.DBF"), expected);

  test::FaultEnv base;
  std::unique_ptr<Env> scratch = NewScratchEnv(&base);
  base.CountCalls(kSyncs | test::FaultEnv::kWrite);
  ASSERT_TRUE(BuildCopy(dir.path() + "/SCRATCH.DBF", scratch.get()).ok());
  EXPECT_EQ(std::count_if(base.log().begin(), base.log().end(),
                          [](const std::string& call) { return call.rfind("sync", 0) == 0; }),
            0)
      << "a scratch table reached a sync";
  EXPECT_GT(base.calls(), 0u) << "the scratch table's writes must reach the base Env";
  EXPECT_EQ(RowsByCode(dir.path() + "/SCRATCH.DBF"), expected);
}

TEST(ScratchEnvTest, ProcessWideScratchEnvWritesTheMachinesFiles) {
  test::TempDir dir;
  const std::string path = dir.path() + "/T.DBF";
  ASSERT_TRUE(BuildCopy(path, Env::Scratch()).ok());
  EXPECT_EQ(RowsByCode(path), (std::vector<std::string>{"A:first", "B:second", "C:edited"}));
  // Locks go through to the machine's Env: a table open here is refused there.
  std::unique_ptr<Table> held;
  ASSERT_TRUE(Table::Open(path, OpenMode::kShared, &held, OpenOptions{Env::Scratch()}).ok());
  std::unique_ptr<Table> exclusive;
  EXPECT_EQ(Table::Open(path, OpenMode::kExclusive, &exclusive).code(), ErrorCode::kCannotOpen);
}

}  // namespace
}  // namespace xbase
