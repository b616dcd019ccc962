// FaultEnv: an Env over another one (the POSIX Env by default) for tests
// that fail a chosen call or cut the engine off as a crash would.
//
// Calls are counted by kind (a mask of Op); counting starts anew with each
// CountCalls, FailCall or CrashAfterCall. Unlock and UnlockAll are never
// counted and always reach the base Env.
//
// Crash model (what a reopen after SimulateRestart sees):
// - Data written to a file (WriteAt, Truncate, the truncation of Create) is
//   durable once a Sync of that file returns; until then the Env keeps a copy
//   of the file's last durable bytes, taken at its first change after a sync.
// - Names are durable as soon as the call returns: Create (the file exists,
//   empty unless synced), Rename (the data goes with the file) and Remove.
//   SyncDir is a call that can fail, but no name is ever lost without it.
//   (A real file system may lose names until the folder is synced; the engine
//   syncs it where its order of renames matters, and those calls are counted.)
// - After CrashAfterCall's n-th call has been carried out the Env is dead:
//   every later call fails with kIoError and reaches nothing. SimulateRestart
//   then writes every file with unsynced changes back to its durable bytes,
//   under the name it has now, and the Env works again.
//
// Not thread-safe. Ownership: the base Env is the caller's and outlives this
// one; Files opened here must not outlive it. Injected failures are kIoError
// with the path and "injected failure"; the failed call changes nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "xbase/env.h"

namespace xbase::test {

class FaultEnv : public Env {
 public:
  enum Op : unsigned {
    kOpen = 1u << 0,
    kCreate = 1u << 1,
    kStat = 1u << 2,  // Env::Stat, File::Stat and File::Size
    kListDir = 1u << 3,
    kRemove = 1u << 4,
    kRename = 1u << 5,
    kSyncDir = 1u << 6,
    kRead = 1u << 7,  // ReadAt (and so ReadExact)
    kMap = 1u << 8,
    kWrite = 1u << 9,
    kTruncate = 1u << 10,
    kSync = 1u << 11,
    kLock = 1u << 12,  // TryLock (and so Lock)
    kAllOps = (1u << 13) - 1,
  };

  explicit FaultEnv(Env* base = Env::Default()) : base_(base) {}

  // Counts calls of `ops` from now on, failing none.
  void CountCalls(unsigned ops = kAllOps);
  // The n-th call of `ops` from now on (1 = the next) fails; the rest pass.
  void FailCall(uint64_t n, unsigned ops = kAllOps);
  // After the n-th call of `ops` from now on has been carried out, the Env is dead.
  void CrashAfterCall(uint64_t n, unsigned ops = kAllOps);
  // Runs `fn` when the n-th call of `ops` from now on is about to be made, as
  // another user of the files would at that moment (`fn` must not use this Env).
  void BeforeCall(uint64_t n, std::function<void()> fn, unsigned ops = kAllOps);
  // Unsynced changes are lost (see the model above) and the Env works again,
  // counting nothing. REQUIRES: no File of this Env is open (the "crashed"
  // program is gone).
  Status SimulateRestart();

  uint64_t calls() const { return calls_; }        // counted since the last arming
  uint64_t failures() const { return failures_; }  // injected so far
  bool dead() const { return dead_ || crash_next_; }
  // "rename __pack_T.DBF" style names of the counted calls, in order.
  const std::vector<std::string>& log() const { return log_; }

  // Env
  Status Open(const std::string& path, bool writable, std::unique_ptr<File>* out) override;
  Status Create(const std::string& path, std::unique_ptr<File>* out) override;
  Status Stat(const std::string& path, FileStat* st) override;
  Status ListDir(const std::string& dir, std::vector<std::string>* names) override;
  Status Remove(const std::string& path) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status SyncDir(const std::string& dir) override;

 private:
  friend class FaultFile;
  using Key = std::pair<uint64_t, uint64_t>;  // device, inode

  // OK when call `op` on `path` may go ahead; kIoError when it is the one to
  // fail or the Env is dead.
  Status Enter(Op op, const std::string& path);
  void Arm(unsigned ops, uint64_t fail_at, uint64_t crash_after);
  // The file `key` is about to change: keep its durable bytes unless they
  // are kept already.
  Status KeepDurable(const Key& key, const File& base_file);
  void Synced(const Key& key) { durable_.erase(key); }
  void Forget(const std::string& name);  // removed, or replaced by a rename

  Env* const base_;
  unsigned ops_ = 0;  // counted kinds; 0 before the first arming
  uint64_t calls_ = 0;
  uint64_t fail_at_ = 0;      // 0: none
  uint64_t crash_after_ = 0;  // 0: none
  uint64_t before_ = 0;       // 0: none
  std::function<void()> before_fn_;
  uint64_t failures_ = 0;
  bool crash_next_ = false;  // the counted call to crash after is under way
  bool dead_ = false;
  std::vector<std::string> log_;
  std::map<Key, std::string> names_;    // the name now of every file opened here
  std::map<Key, std::string> durable_;  // files with unsynced changes: their synced bytes
};

}  // namespace xbase::test
