// FaultEnv: counted calls, injected failures and the crash model of fault_env.h.
#include "fault_env.h"

namespace xbase::test {

namespace {

// Puts a gate in front of a base Env so that a test can count calls, fail one of them, or cut
// everything off after one. Path calls and the counted File calls ask Enter first and go on to the
// base only when it says OK. Before a file's content changes, its last synced bytes are put in
// durable_, keyed by device and inode, and a successful Sync drops them again; names_ follows the
// same keys through opens, renames and removals. SimulateRestart joins the two maps to write the
// old bytes back under the current names.
const char* OpName(FaultEnv::Op op) {
  switch (op) {
    case FaultEnv::kOpen:
      return "open";
    case FaultEnv::kCreate:
      return "create";
    case FaultEnv::kStat:
      return "stat";
    case FaultEnv::kListDir:
      return "list";
    case FaultEnv::kRemove:
      return "remove";
    case FaultEnv::kRename:
      return "rename";
    case FaultEnv::kSyncDir:
      return "syncdir";
    case FaultEnv::kRead:
      return "read";
    case FaultEnv::kMap:
      return "map";
    case FaultEnv::kWrite:
      return "write";
    case FaultEnv::kTruncate:
      return "truncate";
    case FaultEnv::kSync:
      return "sync";
    case FaultEnv::kLock:
      return "lock";
    default:
      return "?";
  }
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Callers pass a File of the base Env, not a FaultFile, so these reads are neither counted nor
// failed by injection.
Status ReadAll(const File& f, std::string* bytes) {
  uint64_t size = 0;
  XBASE_RETURN_IF_ERROR(f.Size(&size));
  bytes->assign(size_t(size), '\0');
  return f.ReadExact(0, bytes->data(), bytes->size());
}

}  // namespace

// A File of the base Env seen through the FaultEnv.
class FaultFile final : public File {
 public:
  FaultFile(FaultEnv* env, std::unique_ptr<File> base, FaultEnv::Key key)
      : env_(env), base_(std::move(base)), key_(key) {}

  const std::string& path() const override { return base_->path(); }
  bool writable() const override { return base_->writable(); }

  Status ReadAt(uint64_t off, void* buf, size_t n, size_t* got) const override {
    XBASE_RETURN_IF_ERROR(env_->Enter(FaultEnv::kRead, path()));
    return base_->ReadAt(off, buf, n, got);
  }
  Status WriteAt(uint64_t off, const void* buf, size_t n) override {
    XBASE_RETURN_IF_ERROR(env_->Enter(FaultEnv::kWrite, path()));
    // The copy has to be taken before the base write, while the old bytes are still there. If it
    // cannot be taken the write is not made, and a write that Enter refuses leaves no copy behind.
    XBASE_RETURN_IF_ERROR(env_->KeepDurable(key_, *base_));
    return base_->WriteAt(off, buf, n);
  }
  Status Size(uint64_t* size) const override {
    XBASE_RETURN_IF_ERROR(env_->Enter(FaultEnv::kStat, path()));
    return base_->Size(size);
  }
  Status Stat(FileStat* st) const override {
    XBASE_RETURN_IF_ERROR(env_->Enter(FaultEnv::kStat, path()));
    return base_->Stat(st);
  }
  Status MapForRead(uint64_t need, const uint8_t** base, uint64_t* mapped) const override {
    XBASE_RETURN_IF_ERROR(env_->Enter(FaultEnv::kMap, path()));
    return base_->MapForRead(need, base, mapped);
  }
  Status Truncate(uint64_t size) override {
    XBASE_RETURN_IF_ERROR(env_->Enter(FaultEnv::kTruncate, path()));
    XBASE_RETURN_IF_ERROR(env_->KeepDurable(key_, *base_));
    return base_->Truncate(size);
  }
  Status Sync() override {
    XBASE_RETURN_IF_ERROR(env_->Enter(FaultEnv::kSync, path()));
    XBASE_RETURN_IF_ERROR(base_->Sync());
    // Reached only when the base Sync succeeded; after a failed one the old copy stays, and a
    // restart still goes back to it.
    env_->Synced(key_);
    return Status::Ok();
  }
  Status TryLock(uint64_t off, uint64_t len, LockMode mode, const void* owner) override {
    XBASE_RETURN_IF_ERROR(env_->Enter(FaultEnv::kLock, path()));
    return base_->TryLock(off, len, mode, owner);
  }
  // Does not ask Enter, so locks can be let go even when the Env is dead.
  void Unlock(uint64_t off, uint64_t len, const void* owner) override {
    base_->Unlock(off, len, owner);
  }
  void UnlockAll(const void* owner) override { base_->UnlockAll(owner); }

 private:
  FaultEnv* const env_;
  const std::unique_ptr<File> base_;
  const FaultEnv::Key key_;
};

// Each arming replaces the one before, so a single plan is active at a time. failures_, dead_ and
// crash_next_ are left alone: failures add up over several armings, and arming does not revive a
// dead Env.
void FaultEnv::Arm(unsigned ops, uint64_t fail_at, uint64_t crash_after) {
  ops_ = ops;
  calls_ = 0;
  fail_at_ = fail_at;
  crash_after_ = crash_after;
  before_ = 0;
  before_fn_ = nullptr;
  log_.clear();
}

void FaultEnv::CountCalls(unsigned ops) { Arm(ops, 0, 0); }
void FaultEnv::FailCall(uint64_t n, unsigned ops) { Arm(ops, n, 0); }
void FaultEnv::CrashAfterCall(uint64_t n, unsigned ops) { Arm(ops, 0, n); }
void FaultEnv::BeforeCall(uint64_t n, std::function<void()> fn, unsigned ops) {
  // Arm clears before_ and before_fn_, so it must run before they are set.
  Arm(ops, 0, 0);
  before_ = n;
  before_fn_ = std::move(fn);
}

Status FaultEnv::Enter(Op op, const std::string& path) {
  // The crash takes hold at the next call of whatever kind, which is why this comes before the
  // mask test. With CrashAfterCall(1, kWrite) the first write sets crash_next_ and passes; a Sync
  // after it finds the Env dead though syncs are not counted.
  if (crash_next_) dead_ = true;
  if (dead_) return Status::IoError(path, "the program has crashed");
  if ((ops_ & op) == 0) return Status::Ok();
  // Counting starts at 1, so a target of 0 never matches and means none.
  ++calls_;
  log_.push_back(std::string(OpName(op)) + " " + BaseName(path));
  if (calls_ == before_) before_fn_();
  if (calls_ == fail_at_) {
    ++failures_;
    return Status::IoError(path, "injected failure");
  }
  // The crash comes right after this call: it still happens, nothing after it.
  if (calls_ == crash_after_) crash_next_ = true;
  return Status::Ok();
}

Status FaultEnv::KeepDurable(const Key& key, const File& base_file) {
  // Only the first change after a sync makes a copy. A later one must not replace it, because the
  // file by then holds unsynced bytes.
  if (durable_.count(key)) return Status::Ok();
  std::string bytes;
  XBASE_RETURN_IF_ERROR(ReadAll(base_file, &bytes));
  durable_.emplace(key, std::move(bytes));
  return Status::Ok();
}

void FaultEnv::Forget(const std::string& name) {
  for (auto it = names_.begin(); it != names_.end();) {
    if (it->second != name) {
      ++it;
      continue;
    }
    // The kept bytes go with the name, so a restart does not try to restore a file that was
    // removed or replaced.
    durable_.erase(it->first);
    it = names_.erase(it);
  }
}

Status FaultEnv::Open(const std::string& path, bool writable, std::unique_ptr<File>* out) {
  XBASE_RETURN_IF_ERROR(Enter(kOpen, path));
  std::unique_ptr<File> f;
  XBASE_RETURN_IF_ERROR(base_->Open(path, writable, &f));
  FileStat st;
  XBASE_RETURN_IF_ERROR(f->Stat(&st));
  // The key stands for the file and not its path, so several Files open on one file share a single
  // durable copy.
  const Key key{st.device, st.inode};
  names_[key] = path;
  *out = std::make_unique<FaultFile>(this, std::move(f), key);
  return Status::Ok();
}

Status FaultEnv::Create(const std::string& path, std::unique_ptr<File>* out) {
  XBASE_RETURN_IF_ERROR(Enter(kCreate, path));
  // An existing file's bytes stay durable until the new content is synced.
  std::string before;
  bool existed = false;
  Key key;
  {
    // The old content must be read before the base Create truncates it. The inner scope closes
    // this File first, since the base refuses to create over a file that is still open here.
    std::unique_ptr<File> old;
    if (base_->Open(path, false, &old).ok()) {
      FileStat st;
      XBASE_RETURN_IF_ERROR(old->Stat(&st));
      key = {st.device, st.inode};
      existed = true;
      if (!durable_.count(key)) XBASE_RETURN_IF_ERROR(ReadAll(*old, &before));
    }
  }
  std::unique_ptr<File> f;
  XBASE_RETURN_IF_ERROR(base_->Create(path, &f));
  FileStat st;
  XBASE_RETURN_IF_ERROR(f->Stat(&st));
  const Key now{st.device, st.inode};
  // A new file gets an empty copy, as its name survives a restart but its content does not. An
  // existing file without a copy gets the bytes read above, and one that already has unsynced
  // changes keeps its older copy.
  if (!existed || now != key || !durable_.count(now)) durable_[now] = before;
  names_[now] = path;
  *out = std::make_unique<FaultFile>(this, std::move(f), now);
  return Status::Ok();
}

Status FaultEnv::Stat(const std::string& path, FileStat* st) {
  XBASE_RETURN_IF_ERROR(Enter(kStat, path));
  return base_->Stat(path, st);
}

Status FaultEnv::ListDir(const std::string& dir, std::vector<std::string>* names) {
  XBASE_RETURN_IF_ERROR(Enter(kListDir, dir));
  return base_->ListDir(dir, names);
}

Status FaultEnv::Remove(const std::string& path) {
  XBASE_RETURN_IF_ERROR(Enter(kRemove, path));
  XBASE_RETURN_IF_ERROR(base_->Remove(path));
  Forget(path);
  return Status::Ok();
}

Status FaultEnv::Rename(const std::string& from, const std::string& to) {
  XBASE_RETURN_IF_ERROR(Enter(kRename, from));
  XBASE_RETURN_IF_ERROR(base_->Rename(from, to));
  // This must come before the loop below: once the moved file carries the new name, Forget would
  // drop its entry and durable bytes too.
  Forget(to);  // the file it replaced is gone for good
  for (auto& [key, name] : names_) {
    if (name == from) name = to;
  }
  return Status::Ok();
}

Status FaultEnv::SyncDir(const std::string& dir) {
  XBASE_RETURN_IF_ERROR(Enter(kSyncDir, dir));
  return base_->SyncDir(dir);
}

// Works on the base directly, so it gets through while the Env is dead. An error returns before
// the maps are cleared, which leaves the Env dead and the copies kept.
Status FaultEnv::SimulateRestart() {
  for (const auto& [key, bytes] : durable_) {
    auto name = names_.find(key);
    if (name == names_.end()) continue;
    std::unique_ptr<File> f;
    Status s = base_->Open(name->second, true, &f);
    if (s.code() == ErrorCode::kFileNotFound) continue;
    XBASE_RETURN_IF_ERROR(s);
    FileStat st;
    XBASE_RETURN_IF_ERROR(f->Stat(&st));
    if (Key{st.device, st.inode} != key) continue;  // the name holds another file now
    // Cutting to the durable size first removes any tail that a longer unsynced version left.
    XBASE_RETURN_IF_ERROR(f->Truncate(bytes.size()));
    XBASE_RETURN_IF_ERROR(f->WriteAt(0, bytes.data(), bytes.size()));
    XBASE_RETURN_IF_ERROR(f->Sync());
  }
  durable_.clear();
  names_.clear();
  dead_ = false;
  crash_next_ = false;
  Arm(0, 0, 0);
  return Status::Ok();
}

}  // namespace xbase::test
