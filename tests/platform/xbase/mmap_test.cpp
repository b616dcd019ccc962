// Rows read through the descriptor's mapping: bounded by the file's size as
// last seen, growing with the file, and never stale after a re-create or
// another process's append.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "test_util.h"
#include "xbase/internal/file.h"
#include "xbase/xbase.h"

// Checks reads through a file mapping at two levels. The first test calls File::MapForRead
// directly and compares the returned base and byte count after writes, growth by a forked child
// and a truncate. The others go through Table and Cursor, which must show rows added, or a table
// created again, after the first read. The tests share no state: each makes its own temporary
// directory, and a child process is waited for before the parent looks at what it wrote.
extern char** environ;

namespace xbase {
namespace {

// Copies n bytes by explicit length, so zero bytes do not cut the result short and it outlives a
// later change of base. The caller must keep off + n within the mapped count.
std::string Mapped(const uint8_t* base, uint64_t off, uint64_t n) {
  return std::string(reinterpret_cast<const char*>(base) + off, n);
}

TEST(MapForReadTest, BoundedByTheFileAndFollowsItsSize) {
  test::TempDir dir;
  const std::string path = dir.path() + "/DATA.BIN";
  std::unique_ptr<File> f;
  ASSERT_TRUE(Env::Default()->Create(path, &f).ok());
  const uint8_t* base = nullptr;
  // Starts at a value that is wrong for an empty file, so the check for 0 proves MapForRead set
  // it.
  uint64_t mapped = 99;
  ASSERT_TRUE(f->MapForRead(1, &base, &mapped).ok());
  EXPECT_EQ(mapped, 0u) << "an empty file has nothing to map";

  ASSERT_TRUE(f->WriteAt(0, "0123456789", 10).ok());
  ASSERT_TRUE(f->MapForRead(10, &base, &mapped).ok());
  // The call succeeded on a ten-byte file, so a count of 0 means mapping is unavailable here, not
  // that it failed.
  if (mapped == 0) GTEST_SKIP() << "files under /tmp are not mapped here (not a local file system)";
  ASSERT_EQ(mapped, 10u);
  EXPECT_EQ(Mapped(base, 0, 10), "0123456789");
  // Asking for 11 bytes of 10 is no error: the call succeeds with a smaller count, so a caller
  // must compare the count with what it needs.
  ASSERT_TRUE(f->MapForRead(11, &base, &mapped).ok());
  EXPECT_EQ(mapped, 10u) << "never past the end of the file";

  // Another process writes well past the first mapping's room.
  const uint64_t far = 5u << 20;
  // The child writes with plain open and pwrite, so f is not told of the growth. The tail ends at
  // 5242880 + 4 = 5242884. _exit keeps the child from running exit handlers or flushing stdio
  // buffers copied from the parent.
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(path.c_str(), O_RDWR);
    _exit(fd >= 0 && pwrite(fd, "TAIL", 4, off_t(far)) == 4 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(f->MapForRead(far + 4, &base, &mapped).ok());
  ASSERT_EQ(mapped, far + 4);
  EXPECT_EQ(Mapped(base, far, 4), "TAIL");
  EXPECT_EQ(Mapped(base, 0, 4), "0123");

  // A second File of the same file shares the mapping and sees our writes.
  std::unique_ptr<File> g;
  ASSERT_TRUE(Env::Default()->Open(path, false, &g).ok());
  ASSERT_TRUE(f->WriteAt(2, "ab", 2).ok());
  ASSERT_TRUE(g->MapForRead(4, &base, &mapped).ok());
  EXPECT_EQ(Mapped(base, 0, 4), "01ab");

  // Shrinking through any File bounds what every File may read.
  ASSERT_TRUE(f->Truncate(6).ok());
  // Asking for 4 still reports 6: the count is all that may be read, not the amount asked for.
  ASSERT_TRUE(g->MapForRead(4, &base, &mapped).ok());
  EXPECT_EQ(mapped, 6u);
  // This end was valid before the truncate; a size remembered by g would give 5242884 instead of
  // 6.
  ASSERT_TRUE(g->MapForRead(far + 4, &base, &mapped).ok());
  EXPECT_EQ(mapped, 6u);
}

// Uses EXPECT because ASSERT cannot return from a function that yields a value.
std::vector<FieldDef> Fields(const char* text) {
  std::vector<FieldDef> fields;
  EXPECT_TRUE(ParseFieldList(text, &fields).ok());
  return fields;
}

// Works through a cursor of its own, so cursors held by the caller stay where they are. An error
// in any step returns before Post.
Status AppendRow(Table& t, const std::string& name, double n) {
  auto c = t.NewCursor();
  XBASE_RETURN_IF_ERROR(c->Append());
  XBASE_RETURN_IF_ERROR(c->SetString("NAME", name));
  XBASE_RETURN_IF_ERROR(c->SetNumber("N", n));
  return c->Post();
}

TEST(MappedRowsTest, RowsAppendedPastTheMappingAreRead) {
  test::TempDir dir;
  const std::string path = dir.path() + "/WIDE.DBF";
  // A row takes 254 + 254 + 8 bytes and a deletion flag, 517 in all, so 4000 rows fill 2068000
  // bytes.
  ASSERT_TRUE(Table::Create(path, Fields("NAME,Char,254;PAD,Char,254;N,Numeric,8,0")).ok());
  std::unique_ptr<Table> reader, writer;
  ASSERT_TRUE(Table::Open(path, OpenMode::kShared, &reader).ok());
  ASSERT_TRUE(Table::Open(path, OpenMode::kShared, &writer).ok());
  ASSERT_TRUE(AppendRow(*writer, "first", 1).ok());
  auto c = reader->NewCursor();
  ASSERT_TRUE(c->First().ok());
  ASSERT_EQ(c->GetString("NAME"), "first");

  const int rows = 4000;  // about 2 MB: well past the room the first mapping had
  for (int i = 2; i <= rows; ++i)
    ASSERT_TRUE(AppendRow(*writer, "row" + std::to_string(i), i).ok());
  // c still stands on row 1 from before the appends, so Next must find the new rows without a
  // reopen.
  ASSERT_TRUE(c->Next().ok());
  EXPECT_EQ(c->GetString("NAME"), "row2");
  ASSERT_TRUE(c->Last().ok());
  EXPECT_EQ(c->GetString("NAME"), "row" + std::to_string(rows));
  EXPECT_EQ(c->GetNumber("N"), rows);
  ASSERT_TRUE(c->Next().ok());
  EXPECT_TRUE(c->Eof());
}

TEST(MappedRowsTest, RowsOfARecreatedTableAreTheNewOnes) {
  test::TempDir dir;
  const std::string path = dir.path() + "/REDO.DBF";
  ASSERT_TRUE(Table::Create(path, Fields("NAME,Char,20;N,Numeric,8,0")).ok());
  {
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::Open(path, OpenMode::kShared, &t).ok());
    for (int i = 1; i <= 50; ++i) ASSERT_TRUE(AppendRow(*t, "old" + std::to_string(i), i).ok());
    auto c = t->NewCursor();
    ASSERT_TRUE(c->Go(50).ok());
    ASSERT_EQ(c->GetString("NAME"), "old50");
    // t and c are still open here; leaving this scope closes them, which lets the next Create
    // succeed.
    EXPECT_EQ(Table::Create(path, Fields("NAME,Char,5;N,Numeric,3,0")).code(),
              ErrorCode::kCannotOpen)
        << "a table in use is never replaced under its readers";
  }
  // The columns are swapped and narrower: a row shrinks from 29 bytes to 9, so old bytes or an old
  // layout would give wrong values.
  ASSERT_TRUE(Table::Create(path, Fields("N,Numeric,3,0;NAME,Char,5")).ok());
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::Open(path, OpenMode::kShared, &t).ok());
  ASSERT_TRUE(AppendRow(*t, "new", 7).ok());
  auto c = t->NewCursor();
  ASSERT_TRUE(c->First().ok());
  EXPECT_EQ(c->GetString("NAME"), "new");
  EXPECT_EQ(c->GetNumber("N"), 7);
  // Row 50 existed in the old file. Going past the last row succeeds and shows as Eof.
  ASSERT_TRUE(c->Go(50).ok());
  EXPECT_TRUE(c->Eof()) << "a row of the old file must not show";
  uint32_t count = 0;
  ASSERT_TRUE(t->RecordCount(&count).ok());
  EXPECT_EQ(count, 1u);
}

// xbase_worker's table (see multiprocess_test.cpp).
TEST(MappedRowsTest, AnotherProcesssAppendShowsAtTheNextMove) {
  test::TempDir dir;
  const std::string path = dir.path() + "/TRANSACT.DBF";
  ASSERT_TRUE(Table::Create(path, Fields("EMP_HID,Numeric,10,0;TRANS_HID,Numeric,10,0;"
                                         "START_DATE,Date;COUNTER,Numeric,10,0;"
                                         "SIGNATURE,Char,30;COMMENTS,Memo;"))
                  .ok());
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::Open(path, OpenMode::kShared, &t).ok());
  ASSERT_TRUE(t->AddTag("EMP_HID2", "STR(EMP_HID,10)+STR(TRANS_HID,5)").ok());
  auto c = t->NewCursor();
  ASSERT_TRUE(c->Append().ok());
  ASSERT_TRUE(c->SetString("SIGNATURE", "mine").ok());
  ASSERT_TRUE(c->Post().ok());
  ASSERT_TRUE(c->First().ok());
  ASSERT_EQ(c->GetString("SIGNATURE"), "mine");  // the row came through the mapping

  std::vector<std::string> args = {"xbase_worker", "append", dir.path(), "11", "3"};
  std::vector<char*> argv;
  // argv points into the strings of args, so args must stay unchanged until posix_spawn returns.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, XBASE_WORKER, nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // c has stayed on row 1 since before the spawn, so each Next has to pick up a row the worker
  // posted.
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(c->Next().ok());
    ASSERT_FALSE(c->Eof()) << "row " << i + 2 << " of the other process";
    seen.push_back(c->GetString("SIGNATURE"));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"11-1", "11-2", "11-3"}));
  ASSERT_TRUE(c->Next().ok());
  EXPECT_TRUE(c->Eof());
}

}  // namespace
}  // namespace xbase
