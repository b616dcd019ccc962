// The scratch Env: another Env's files, never synced.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "xbase/env.h"

namespace xbase {

namespace {

// Passes file work through to another Env while dropping its syncs, for data that need not survive
// a crash. Open and Create let the base fill the output pointer, and Wrap then puts a ScratchFile
// around it, so later reads, writes and locks go through the wrapper to the real file. A wrapper
// owns its base file, but the Env only borrows its base, which must outlive it.
class ScratchFile : public File {
 public:
  explicit ScratchFile(std::unique_ptr<File> base) : base_(std::move(base)) {}

  const std::string& path() const override { return base_->path(); }
  bool writable() const override { return base_->writable(); }
  Status ReadAt(uint64_t off, void* buf, size_t n, size_t* got) const override {
    return base_->ReadAt(off, buf, n, got);
  }
  Status WriteAt(uint64_t off, const void* buf, size_t n) override {
    return base_->WriteAt(off, buf, n);
  }
  Status Size(uint64_t* size) const override { return base_->Size(size); }
  Status Stat(FileStat* st) const override { return base_->Stat(st); }
  Status MapForRead(uint64_t need, const uint8_t** base, uint64_t* mapped) const override {
    return base_->MapForRead(need, base, mapped);
  }
  Status Truncate(uint64_t size) override { return base_->Truncate(size); }
  // Reports success without telling the base, so a caller cannot use it as a point after which
  // data is durable.
  Status Sync() override { return Status::Ok(); }
  Status TryLock(uint64_t off, uint64_t len, LockMode mode, const void* owner) override {
    return base_->TryLock(off, len, mode, owner);
  }
  void Unlock(uint64_t off, uint64_t len, const void* owner) override {
    base_->Unlock(off, len, owner);
  }
  void UnlockAll(const void* owner) override { base_->UnlockAll(owner); }

 private:
  std::unique_ptr<File> base_;
};

class ScratchEnv : public Env {
 public:
  explicit ScratchEnv(Env* base) : base_(base) {}

  Status Open(const std::string& path, bool writable, std::unique_ptr<File>* out) override {
    return Wrap(base_->Open(path, writable, out), out);
  }
  Status Create(const std::string& path, std::unique_ptr<File>* out) override {
    return Wrap(base_->Create(path, out), out);
  }
  Status Stat(const std::string& path, FileStat* st) override { return base_->Stat(path, st); }
  Status ListDir(const std::string& dir, std::vector<std::string>* names) override {
    return base_->ListDir(dir, names);
  }
  Status Remove(const std::string& path) override { return base_->Remove(path); }
  Status Rename(const std::string& from, const std::string& to) override {
    return base_->Rename(from, to);
  }
  Status SyncDir(const std::string&) override { return Status::Ok(); }

 private:
  // The base call is an argument, so *out is already filled when this runs. On failure *out stays
  // as the base left it. The old pointer moves into the wrapper before the assignment replaces it.
  static Status Wrap(Status s, std::unique_ptr<File>* out) {
    if (s.ok()) *out = std::make_unique<ScratchFile>(std::move(*out));
    return s;
  }

  Env* const base_;
};

}  // namespace

std::unique_ptr<Env> NewScratchEnv(Env* base) { return std::make_unique<ScratchEnv>(base); }

// Built once, on first use. The released pointer is never deleted, so the Env stays usable while
// other statics are destroyed at exit.
Env* Env::Scratch() {
  static Env* const scratch = NewScratchEnv(Default()).release();
  return scratch;
}

}  // namespace xbase
