// The POSIX Env: shared descriptors and locks (two owners in one process
// conflict as two processes do, and closing one File never drops another
// File's locks), names and their errors.
#include "xbase/internal/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace xbase {
namespace {

namespace fs = std::filesystem;

// Tests the default Env on real files, above all that its locks hold both between owners inside
// one process and against other processes. Each test starts with a fresh folder holding a ten-byte
// DATA.BIN with no File open on it. Conflicts inside the process are tried through several Files
// on that path. What the kernel holds is probed from a forked child that calls fcntl itself, since
// a process never conflicts with its own record locks.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into its argument, so this must be a writable array and not a
    // literal pointer.
    char tmpl[] = "/tmp/xbase_file_XXXXXX";
    dir_ = mkdtemp(tmpl);
    path_ = dir_ + "/DATA.BIN";
    std::unique_ptr<File> f;
    ASSERT_TRUE(Env::Default()->Create(path_, &f).ok());
    ASSERT_TRUE(f->WriteAt(0, "0123456789", 10).ok());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `probe` in a forked child and returns its exit code: the child is a
  // real second process with its own locks.
  template <typename Fn>
  int InChild(Fn probe) {
    pid_t pid = fork();
    // _exit ends the child without running the exit handlers or flushing the stdio buffers it
    // copied from the test process.
    if (pid == 0) _exit(probe());
    int status = 0;
    waitpid(pid, &status, 0);
    // 99 stands for a child that did not exit normally, apart from the codes the probes return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
  }
  // The child asks the kernel directly on a descriptor of its own: a forked
  // copy of our lock bookkeeping must not be what answers.
  int ChildTryLock(uint64_t off, LockMode mode) {
    return InChild([&] {
      // The result is 0 when the lock was granted, 1 when another process holds it, 2 when the
      // file did not open and 3 for other errors. The descriptor is writable because F_WRLCK needs
      // that.
      int fd = open(path_.c_str(), O_RDWR);
      if (fd < 0) return 2;
      struct flock fl {};
      fl.l_type = mode == LockMode::kExclusive ? F_WRLCK : F_RDLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = static_cast<off_t>(off);
      fl.l_len = 1;
      // F_SETLK answers at once instead of waiting. A lock granted here ends with the child, so a
      // probe leaves nothing behind for the next one.
      if (fcntl(fd, F_SETLK, &fl) == 0) return 0;
      return (errno == EACCES || errno == EAGAIN) ? 1 : 3;
    });
  }

  std::string dir_, path_;
};

TEST_F(FileTest, ReadsAndWritesAtOffsets) {
  std::unique_ptr<File> f;
  ASSERT_TRUE(Env::Default()->Open(path_, true, &f).ok());
  // Writing at 12 in a ten-byte file leaves a gap at 10 and 11 and makes the size 14.
  ASSERT_TRUE(f->WriteAt(12, "AB", 2).ok());
  uint64_t size = 0;
  ASSERT_TRUE(f->Size(&size).ok());
  EXPECT_EQ(size, 14u);
  char buf[4];
  ASSERT_TRUE(f->ReadExact(12, buf, 2).ok());
  EXPECT_EQ(std::string(buf, 2), "AB");
  size_t got = 0;
  // Four bytes from offset 10 end exactly at the end of the file. The ReadExact from 13 below
  // finds only one byte of its four, and a short read there is kCorrupt.
  ASSERT_TRUE(f->ReadAt(10, buf, 4, &got).ok());
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(f->ReadExact(13, buf, 4).code(), ErrorCode::kCorrupt);
}

TEST_F(FileTest, MissingFileIsNotFound) {
  std::unique_ptr<File> f;
  Status s = Env::Default()->Open(dir_ + "/NOPE.DBF", false, &f);
  EXPECT_EQ(s.code(), ErrorCode::kFileNotFound);
  EXPECT_NE(s.ToString().find("NOPE.DBF"), std::string::npos);
}

TEST_F(FileTest, OwnersInOneProcessConflict) {
  std::unique_ptr<File> a, b;
  ASSERT_TRUE(Env::Default()->Open(path_, true, &a).ok());
  ASSERT_TRUE(Env::Default()->Open(path_, true, &b).ok());
  // An owner is told by its address, so two variables with the same value are still two owners.
  const int owner1 = 0, owner2 = 0;
  // The locked byte lies past the end of the ten-byte file; a lock range need not cover existing
  // data.
  ASSERT_TRUE(a->TryLock(100, 1, LockMode::kExclusive, &owner1).ok());
  EXPECT_EQ(b->TryLock(100, 1, LockMode::kExclusive, &owner2).code(), ErrorCode::kRecordLocked);
  EXPECT_EQ(b->TryLock(100, 1, LockMode::kShared, &owner2).code(), ErrorCode::kRecordLocked);
  EXPECT_TRUE(b->TryLock(101, 1, LockMode::kExclusive, &owner2).ok());
  a->Unlock(100, 1, &owner1);
  EXPECT_TRUE(b->TryLock(100, 1, LockMode::kShared, &owner2).ok());
  EXPECT_TRUE(a->TryLock(100, 1, LockMode::kShared, &owner1).ok());
}

TEST_F(FileTest, LocksAreSeenByAnotherProcess) {
  std::unique_ptr<File> f;
  ASSERT_TRUE(Env::Default()->Open(path_, true, &f).ok());
  ASSERT_TRUE(f->TryLock(RecordLockOffset(7), 1, LockMode::kExclusive, f.get()).ok());
  EXPECT_EQ(ChildTryLock(RecordLockOffset(7), LockMode::kExclusive), 1);
  EXPECT_EQ(ChildTryLock(RecordLockOffset(8), LockMode::kExclusive), 0);
  f->Unlock(RecordLockOffset(7), 1, f.get());
  EXPECT_EQ(ChildTryLock(RecordLockOffset(7), LockMode::kExclusive), 0);
}

TEST_F(FileTest, SharedHoldersKeepTheKernelLockUntilTheLastLetsGo) {
  std::unique_ptr<File> a, b;
  ASSERT_TRUE(Env::Default()->Open(path_, true, &a).ok());
  ASSERT_TRUE(Env::Default()->Open(path_, false, &b).ok());
  ASSERT_TRUE(a->TryLock(kOpenLockOffset, 1, LockMode::kShared, a.get()).ok());
  ASSERT_TRUE(b->TryLock(kOpenLockOffset, 1, LockMode::kShared, b.get()).ok());
  EXPECT_EQ(ChildTryLock(kOpenLockOffset, LockMode::kExclusive), 1);
  // The kernel keeps one lock for the whole process, so releasing it here would also take away b's
  // share. It may go only with the last holder, as the probes before and after the reset show.
  a->Unlock(kOpenLockOffset, 1, a.get());
  EXPECT_EQ(ChildTryLock(kOpenLockOffset, LockMode::kExclusive), 1);
  b.reset();  // closing a File releases its owner's locks, and only those
  EXPECT_EQ(ChildTryLock(kOpenLockOffset, LockMode::kExclusive), 0);
}

TEST_F(FileTest, ClosingOneFileKeepsTheOthersLocks) {
  std::unique_ptr<File> a, b;
  ASSERT_TRUE(Env::Default()->Open(path_, true, &a).ok());
  ASSERT_TRUE(a->TryLock(kLockBase, 1, LockMode::kExclusive, a.get()).ok());
  ASSERT_TRUE(Env::Default()->Open(path_, false, &b).ok());
  // Under POSIX, closing any descriptor of a file drops all the record locks the process has on
  // it. A descriptor closed along with b would therefore lose a's lock.
  b.reset();
  EXPECT_EQ(ChildTryLock(kLockBase, LockMode::kExclusive), 1);
}

TEST_F(FileTest, ExclusiveReleaseDowngradesToRemainingShared) {
  std::unique_ptr<File> f;
  ASSERT_TRUE(Env::Default()->Open(path_, true, &f).ok());
  const int reader = 0;
  ASSERT_TRUE(f->TryLock(50, 1, LockMode::kExclusive, f.get()).ok());
  // One owner holds the same byte twice, first exclusive and then shared; the exclusive entry
  // still keeps other owners out.
  ASSERT_TRUE(f->TryLock(50, 1, LockMode::kShared, f.get()).ok());
  EXPECT_EQ(f->TryLock(50, 1, LockMode::kShared, &reader).code(), ErrorCode::kRecordLocked);
  f->Unlock(50, 1, f.get());  // the exclusive entry goes first
  // The remaining shared entry must leave a read lock in the kernel: another process can share the
  // byte but not take it for itself.
  EXPECT_EQ(ChildTryLock(50, LockMode::kShared), 0);
  EXPECT_EQ(ChildTryLock(50, LockMode::kExclusive), 1);
}

TEST_F(FileTest, LockWaitsForAnotherProcess) {
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  // The child must be a separate process that holds the lock for a while, so it cannot use
  // InChild, which waits for the child to end.
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(path_.c_str(), O_RDWR);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(kLockBase);
    fl.l_len = 1;
    if (fd < 0 || fcntl(fd, F_SETLK, &fl) != 0) _exit(3);
    char c = 'x';
    // The byte is sent only once the lock is held, so the parent's read returns when the conflict
    // is certain to exist.
    if (write(pipefd[1], &c, 1) != 1) _exit(4);
    usleep(200 * 1000);
    _exit(0);  // the lock goes with the process
  }
  char c;
  ASSERT_EQ(read(pipefd[0], &c, 1), 1);
  std::unique_ptr<File> f;
  ASSERT_TRUE(Env::Default()->Open(path_, true, &f).ok());
  EXPECT_EQ(f->TryLock(kLockBase, 1, LockMode::kExclusive, f.get()).code(),
            ErrorCode::kRecordLocked);
  // TryLock has just been refused, so this succeeds only by waiting until the child exits after
  // its 200 ms and the kernel drops the lock.
  EXPECT_TRUE(f->Lock(kLockBase, 1, LockMode::kExclusive, f.get(), 10000).ok());
  int status = 0;
  waitpid(pid, &status, 0);
  close(pipefd[0]);
  close(pipefd[1]);
}

TEST_F(FileTest, FindsNamesWithoutRegardToCase) {
  std::unique_ptr<File> f;
  ASSERT_TRUE(Env::Default()->Create(dir_ + "/EMPLOYEE.DBF", &f).ok());
  // The result carries the spelling found on disk, not the one asked for. No match gives an empty
  // string, and so does a path whose folder does not exist.
  EXPECT_EQ(FindFileNoCase(Env::Default(), dir_, "Employee.dbf"), dir_ + "/EMPLOYEE.DBF");
  EXPECT_EQ(ResolvePathNoCase(Env::Default(), dir_ + "/employee.DBF"), dir_ + "/EMPLOYEE.DBF");
  EXPECT_EQ(FindFileNoCase(Env::Default(), dir_, "EMPLOYEE.CDX"), "");
  EXPECT_EQ(ResolvePathNoCase(Env::Default(), dir_ + "/nothere/x.dbf"), "");
}

TEST_F(FileTest, NamesAndTheirErrors) {
  Env* env = Env::Default();
  FileStat st;
  EXPECT_EQ(env->Stat(dir_ + "/NOPE", &st).code(), ErrorCode::kFileNotFound);
  ASSERT_TRUE(env->Stat(path_, &st).ok());
  EXPECT_TRUE(st.regular);
  EXPECT_EQ(st.size, 10u);
  ASSERT_TRUE(env->Stat(dir_, &st).ok());
  EXPECT_FALSE(st.regular);
  std::unique_ptr<File> f;
  EXPECT_EQ(env->Open(dir_, false, &f).code(), ErrorCode::kCannotOpen) << "a folder";

  // Rename replaces the file at the new name; removing a missing file is no error.
  ASSERT_TRUE(env->Create(dir_ + "/OTHER", &f).ok());
  ASSERT_TRUE(f->WriteAt(0, "xy", 2).ok());
  // f still has the file open, and Create would truncate it under that File, so it is refused
  // until the reset below.
  EXPECT_EQ(env->Create(dir_ + "/OTHER", &f).code(), ErrorCode::kCannotOpen) << "open here";
  f.reset();
  ASSERT_TRUE(env->Rename(dir_ + "/OTHER", path_).ok());
  ASSERT_TRUE(env->Stat(path_, &st).ok());
  EXPECT_EQ(st.size, 2u);
  // The source went away with the first rename. A missing source is kIoError here, whereas Stat
  // reports a missing name as kFileNotFound.
  EXPECT_EQ(env->Rename(dir_ + "/OTHER", path_).code(), ErrorCode::kIoError);
  EXPECT_TRUE(env->Remove(dir_ + "/OTHER").ok());

  std::vector<std::string> names;
  ASSERT_TRUE(env->ListDir(dir_, &names).ok());
  // The exact comparison also shows that "." and ".." are left out.
  EXPECT_EQ(names, std::vector<std::string>{"DATA.BIN"});
  EXPECT_EQ(env->ListDir(dir_ + "/NOPE", &names).code(), ErrorCode::kFileNotFound);
  EXPECT_TRUE(env->SyncDir(dir_).ok());
  EXPECT_EQ(env->SyncDir(dir_ + "/NOPE").code(), ErrorCode::kIoError);
}

}  // namespace
}  // namespace xbase
