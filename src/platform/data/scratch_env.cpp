// The scratch tables' file system (internal/scratch_env.h): every call goes
// to the machine's file system but the two syncs.
#include "data/internal/scratch_env.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace data::internal {
namespace {

// Passes file work on to the engine's default environment, except that Sync and SyncDir report
// success without doing anything. Scratch wraps each file it opens or creates in a ScratchFile,
// because a bare file from the default environment would still carry out its own Sync. Reads,
// writes, mapping, size changes and locks reach the wrapped file with their arguments and statuses
// unchanged. ScratchEnv hands out one shared Scratch for the whole process.
class ScratchFile : public xbase::File {
 public:
  explicit ScratchFile(std::unique_ptr<xbase::File> file) : file_(std::move(file)) {}

  const std::string& path() const override { return file_->path(); }
  bool writable() const override { return file_->writable(); }
  xbase::Status ReadAt(uint64_t off, void* buf, size_t n, size_t* got) const override {
    return file_->ReadAt(off, buf, n, got);
  }
  xbase::Status WriteAt(uint64_t off, const void* buf, size_t n) override {
    return file_->WriteAt(off, buf, n);
  }
  xbase::Status Size(uint64_t* size) const override { return file_->Size(size); }
  xbase::Status Stat(xbase::FileStat* st) const override { return file_->Stat(st); }
  xbase::Status MapForRead(uint64_t need, const uint8_t** base, uint64_t* mapped) const override {
    return file_->MapForRead(need, base, mapped);
  }
  xbase::Status Truncate(uint64_t size) override { return file_->Truncate(size); }
  // Writes have already gone to file_, so later reads see them; only the forcing to disk is left
  // out, and callers get Ok as if it had happened.
  xbase::Status Sync() override { return xbase::Status::Ok(); }
  xbase::Status TryLock(uint64_t off, uint64_t len, xbase::LockMode mode,
                        const void* owner) override {
    return file_->TryLock(off, len, mode, owner);
  }
  void Unlock(uint64_t off, uint64_t len, const void* owner) override {
    file_->Unlock(off, len, owner);
  }
  void UnlockAll(const void* owner) override { file_->UnlockAll(owner); }

 private:
  std::unique_ptr<xbase::File> file_;
};

class Scratch : public xbase::Env {
 public:
  xbase::Status Open(const std::string& path, bool writable,
                     std::unique_ptr<xbase::File>* out) override {
    // The base call is an argument, so it has finished and filled out before the body of Wrap
    // looks at it.
    return Wrap(base_->Open(path, writable, out), out);
  }
  xbase::Status Create(const std::string& path, std::unique_ptr<xbase::File>* out) override {
    return Wrap(base_->Create(path, out), out);
  }
  xbase::Status Stat(const std::string& path, xbase::FileStat* st) override {
    return base_->Stat(path, st);
  }
  xbase::Status ListDir(const std::string& dir, std::vector<std::string>* names) override {
    return base_->ListDir(dir, names);
  }
  xbase::Status Remove(const std::string& path) override { return base_->Remove(path); }
  xbase::Status Rename(const std::string& from, const std::string& to) override {
    return base_->Rename(from, to);
  }
  xbase::Status SyncDir(const std::string&) override { return xbase::Status::Ok(); }

 private:
  static xbase::Status Wrap(xbase::Status status, std::unique_ptr<xbase::File>* out) {
    // A failed call, or one that gave no file, leaves out as the base set it. Otherwise the
    // wrapper takes over the file and replaces it in the same pointer.
    if (status.ok() && *out) *out = std::make_unique<ScratchFile>(std::move(*out));
    return status;
  }
  // Borrowed from the engine and not deleted here.
  xbase::Env* base_ = xbase::Env::Default();
};

}  // namespace

xbase::Env* ScratchEnv() {
  static auto* env = new Scratch();  // never destroyed: tables may close late
  return env;
}

}  // namespace data::internal
