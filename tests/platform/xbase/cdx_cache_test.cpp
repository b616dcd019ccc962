// Index nodes shared between table handles and kept after the last one
// closes: every reader still sees other writers' changes (in this process or
// another), a .CDX rewritten from scratch is read afresh, and cursors in
// statement mode see everything written before their scan began.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "test_util.h"
#include "xbase/xbase.h"

namespace xbase {
namespace {

namespace fs = std::filesystem;

constexpr int kRows = 3000;  // enough for a tag of several levels

// A table T(K N 10, NAME C 10) with tag K on K; row r holds K = r * step.
void MakeTable(const std::string& path, int step) {
  std::vector<FieldDef> fields;
  ASSERT_TRUE(ParseFieldList("K,Numeric,10;NAME,Char,10;", &fields).ok());
  ASSERT_TRUE(Table::Create(path, fields).ok());
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::Open(path, OpenMode::kExclusive, &t).ok());
  auto c = t->NewCursor();
  for (int r = 1; r <= kRows; ++r) {
    ASSERT_TRUE(c->Append().ok());
    ASSERT_TRUE(c->SetNumber(0, r * step).ok());
    ASSERT_TRUE(c->SetString(1, "R" + std::to_string(r)).ok());
    ASSERT_TRUE(c->Post().ok());
  }
  c.reset();
  ASSERT_TRUE(t->AddTag("K", "K").ok());
}

std::unique_ptr<Table> OpenShared(const std::string& path) {
  std::unique_ptr<Table> t;
  EXPECT_TRUE(Table::Open(path, OpenMode::kShared, &t).ok());
  return t;
}

// The record number the tag finds for key k (0 when none).
uint32_t Find(Table* t, double k) {
  auto c = t->NewCursor();
  EXPECT_TRUE(c->SetOrder("K").ok());
  bool found = false;
  EXPECT_TRUE(c->Seek(NumberValue(k), SeekMode::kExact, &found).ok());
  return found ? c->RecNo() : 0;
}

// Every key in tag order.
std::vector<double> Keys(Table* t) {
  auto c = t->NewCursor();
  EXPECT_TRUE(c->SetOrder("K").ok());
  std::vector<double> keys;
  EXPECT_TRUE(test::ForEachRow(*c, [&] { keys.push_back(c->GetNumber(0)); }).ok());
  return keys;
}

// Runs `change` on a shared handle of the table in a child process.
void InOtherProcess(const std::string& path, const std::function<bool(Cursor*)>& change) {
  pid_t pid = fork();
  if (pid == 0) {
    bool ok = false;
    {
      std::unique_ptr<Table> t;
      if (Table::Open(path, OpenMode::kShared, &t).ok()) {
        auto c = t->NewCursor();
        ok = change(c.get());
      }
    }
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process failed";
}

// Moves row `recno` to key `k`.
bool Rekey(Cursor* c, uint32_t recno, double k) {
  return c->Go(recno).ok() && c->Edit().ok() && c->SetNumber(0, k).ok() && c->Post().ok();
}

TEST(CdxCacheTest, HandlesSeeOtherWritersThroughTheSharedNodes) {
  test::TempDir dir;
  const std::string path = dir.path() + "/T";
  MakeTable(path, 10);
  auto a = OpenShared(path);
  ASSERT_EQ(Find(a.get(), 500), 50u);  // the nodes on the way are cached now

  // Another process moves a key; a second handle, sharing a's nodes, and a
  // itself both find the move.
  InOtherProcess(path, [](Cursor* c) { return Rekey(c, 50, 29995); });
  auto b = OpenShared(path);
  EXPECT_EQ(Find(b.get(), 500), 0u);
  EXPECT_EQ(Find(b.get(), 29995), 50u);
  EXPECT_EQ(Find(a.get(), 29995), 50u);

  // A write by one handle of this process shows through the other.
  {
    auto w = b->NewCursor();
    ASSERT_TRUE(Rekey(w.get(), 60, 5));
  }
  EXPECT_EQ(Find(a.get(), 5), 60u);
  EXPECT_EQ(Find(a.get(), 600), 0u);

  // All handles closed: the nodes are kept, yet a change made meanwhile by
  // another process is seen on the next open, and the order stays whole.
  a.reset();
  b.reset();
  InOtherProcess(path, [](Cursor* c) {
    return c->Append().ok() && c->SetNumber(0, 7).ok() && c->Post().ok() && Rekey(c, 70, 1);
  });
  auto c = OpenShared(path);
  EXPECT_EQ(Find(c.get(), 7), uint32_t(kRows + 1));
  EXPECT_EQ(Find(c.get(), 1), 70u);
  EXPECT_EQ(Find(c.get(), 700), 0u);
  const std::vector<double> keys = Keys(c.get());
  ASSERT_EQ(keys.size(), size_t(kRows + 1));
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

// Overwrites `to` in place (same inode) with the bytes of `from`.
void CopyInPlace(const std::string& from, const std::string& to) {
  std::error_code ec;
  ASSERT_TRUE(fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec)) << ec.message();
}

TEST(CdxCacheTest, IndexRewrittenFromScratchIsReadAfresh) {
  test::TempDir dir;
  fs::create_directory(dir.path() + "/a");
  fs::create_directory(dir.path() + "/b");
  const std::string a = dir.path() + "/a/T", b = dir.path() + "/b/T";
  MakeTable(a, 10);
  MakeTable(b, 20);  // the same layout, other keys
  {
    auto t = OpenShared(a);
    ASSERT_EQ(Find(t.get(), 30), 3u);
    ASSERT_EQ(Keys(t.get()).back(), kRows * 10);
  }
  // While nobody has it open, the table and its index are replaced by files
  // of the same size whose tags carry the same version counters.
  const std::string a_cdx = a + ".CDX", b_cdx = b + ".CDX";
  ASSERT_TRUE(fs::exists(a_cdx) && fs::exists(b_cdx));
  ASSERT_EQ(fs::file_size(a_cdx), fs::file_size(b_cdx));
  struct stat before;
  ASSERT_EQ(stat(a_cdx.c_str(), &before), 0);
  CopyInPlace(b + ".DBF", a + ".DBF");
  CopyInPlace(b_cdx, a_cdx);
  // A rewrite within one tick of the clock could keep the time: make sure it moved.
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  times[1].tv_sec += 10;
  ASSERT_EQ(utimensat(AT_FDCWD, a_cdx.c_str(), times, 0), 0);

  auto t = OpenShared(a);
  EXPECT_EQ(Find(t.get(), 30), 0u);
  EXPECT_EQ(Find(t.get(), 40), 2u);
  EXPECT_EQ(Keys(t.get()).back(), kRows * 20);
}

TEST(CdxCacheTest, StatementModeSeesWhatWasWrittenBeforeTheScan) {
  test::TempDir dir;
  const std::string path = dir.path() + "/T";
  MakeTable(path, 10);
  auto t = OpenShared(path);
  auto other = OpenShared(path);
  auto c = t->NewCursor();
  c->SetStatementMode(true);
  ASSERT_TRUE(c->SetOrder("K").ok());
  ASSERT_TRUE(c->First().ok());
  ASSERT_TRUE(c->Next().ok());  // the cursor holds the first leaf
  ASSERT_EQ(c->GetNumber(0), 20);

  // Another handle adds a key next to the cursor and renames the row after
  // it; a scan that begins afterwards sees both, and a row read during the
  // scan is read fresh.
  auto w = other->NewCursor();
  ASSERT_TRUE(w->Append().ok());
  ASSERT_TRUE(w->SetNumber(0, 15).ok());
  ASSERT_TRUE(w->Post().ok());
  ASSERT_TRUE(w->Go(3).ok());
  ASSERT_TRUE(w->Edit().ok());
  ASSERT_TRUE(w->SetString(1, "CHANGED").ok());
  ASSERT_TRUE(w->Post().ok());

  ASSERT_TRUE(c->Next().ok());
  EXPECT_EQ(c->RecNo(), 3u);  // without the new key's check: on to the next entry
  EXPECT_EQ(c->GetString(1), "CHANGED");

  ASSERT_TRUE(c->First().ok());
  std::vector<double> keys;
  ASSERT_TRUE(test::ForEachRow(*c, [&] { keys.push_back(c->GetNumber(0)); }).ok());
  ASSERT_EQ(keys.size(), size_t(kRows + 1));
  EXPECT_EQ(keys[1], 15);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));

  // Statement mode off: a cursor notices a key added mid-scan at once.
  c->SetStatementMode(false);
  ASSERT_TRUE(c->First().ok());
  ASSERT_TRUE(w->Append().ok());
  ASSERT_TRUE(w->SetNumber(0, 12).ok());
  ASSERT_TRUE(w->Post().ok());
  ASSERT_TRUE(c->Next().ok());
  EXPECT_EQ(c->GetNumber(0), 12);
}

}  // namespace
}  // namespace xbase
