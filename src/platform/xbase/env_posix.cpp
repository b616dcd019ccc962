// The POSIX Env: shared descriptors, byte-range locks, read-only mappings.
//
// Invariants:
// - At most one SharedDescriptor per (device, inode) is alive in the process;
//   every File of that file points at it.
// - A descriptor is closed only when the last File using it goes, so no close
//   ever drops a lock another File still counts on.
// - The kernel holds, for every byte, the strongest mode any owner of this
//   process records for it (exclusive over shared), or no lock at all.
// - A mapped byte is handed out only below the size last seen (fstat or our own
//   truncate), so no read touches a page past the end of the file (SIGBUS).
//   Files on network shares are never mapped: another machine's writes and
//   truncations reach read() there, but not necessarily a mapping.
#include "xbase/env.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace xbase {

namespace {

// Reads errno as the last failed call left it, so it has to run before another call can change it.
// ListDir and SyncDir save errno around their close for this reason.
std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// One entry per owner, exact range and mode; count is how many Unlocks it still needs. The same
// owner may have a shared and an exclusive entry for one range side by side.
struct HeldLock {
  uint64_t off;
  uint64_t len;
  LockMode mode;
  const void* owner;
  int count;
};

// Local file systems, where a shared mapping is the page cache read() uses.
bool MappableFileSystem(int fd) {
  struct statfs fs {};
  // A file system that cannot be identified counts as not mappable, which costs speed but not
  // correctness, because ReadAt still works.
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    // The ext2, ext3 and ext4 file systems report the same magic number, so this case covers all
    // three.
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case 0x2FC12FC1UL:  // zfs
      return true;
    default:
      return false;
  }
}

// Ranges are half-open, so neighbours do not conflict: 0 length 10 and 10 length 5 fail the test
// 10 < 10. The sums must not wrap around 64 bits.
bool Overlaps(const HeldLock& h, uint64_t off, uint64_t len) {
  return h.off < off + len && off < h.off + h.len;
}
bool Covers(const HeldLock& h, uint64_t off, uint64_t len) {
  return h.off <= off && off + len <= h.off + h.len;
}

}  // namespace

// Holds what must exist once per file rather than once per File: the descriptor, the table of
// locks with their owners, and the mapping with the size last seen. PosixFile objects share it
// through shared_ptr, and the last one to go destroys it.
class SharedDescriptor {
 public:
  SharedDescriptor(dev_t dev, ino_t ino, int fd, bool writable)
      : dev_(dev), ino_(ino), fd_(fd), writable_(writable) {}
  ~SharedDescriptor();

  // Ask for this at each system call instead of keeping the number, because Upgrade can replace it
  // while Files are open.
  int fd() const { return fd_; }
  bool writable() const { return writable_; }
  // A read-only descriptor that now must write: a second descriptor is opened;
  // the first stays open until the end so that no lock is dropped.
  Status Upgrade(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
      return Status::Error(ErrorCode::kCannotOpen, path, ErrnoText("cannot open for writing"));
    // Locks belong to the process and the inode, so those taken through the old descriptor also
    // hold for the new one. An existing mapping stays valid too, since it does not depend on the
    // descriptor it was made from.
    retired_.push_back(fd_);
    fd_ = fd;
    writable_ = true;
    return Status::Ok();
  }

  Status TryLock(const std::string& path, uint64_t off, uint64_t len, LockMode mode,
                 const void* owner);
  void Unlock(uint64_t off, uint64_t len, const void* owner);
  void UnlockAll(const void* owner);

  // See File::MapForRead.
  Status Map(const std::string& path, uint64_t need, const uint8_t** base, uint64_t* mapped);
  // Takes shrinking as well as growth. WriteAt does not call it: a file that grew is noticed at
  // the next Stat, or in Map once need passes Readable().
  void SawSize(uint64_t size) { seen_size_ = size; }

 private:
  // The mapping may be longer than the file and the file longer than the mapping, so the smaller
  // of the two is the limit.
  uint64_t Readable() const { return std::min(map_len_, seen_size_); }
  void Remap(uint64_t len);

  // Never waits; on false, errno tells why. The kernel keeps one mode per byte for the whole
  // process and each call replaces it, so one call can upgrade or downgrade, and a single F_UNLCK
  // undoes any number of locks. That is why owners and counts are kept in held_.
  bool Kernel(short type, uint64_t off, uint64_t len) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    // fcntl takes a length of 0 as "to the end of the file, however far it grows", while Overlaps
    // and Covers count bytes, so ranges need at least one byte.
    fl.l_len = static_cast<off_t>(len);
    return ::fcntl(fd_, F_SETLK, &fl) == 0;
  }
  void Release(std::vector<HeldLock>::iterator it);

  const dev_t dev_;
  const ino_t ino_;
  int fd_;
  bool writable_;
  std::vector<int> retired_;
  std::vector<HeldLock> held_;
  void* map_ = nullptr;
  // Length passed to mmap, which munmap needs again; it includes the room to grow and so can
  // exceed the file size.
  uint64_t map_len_ = 0;
  uint64_t seen_size_ = 0;
  bool map_tried_ = false;
  bool map_failed_ = false;  // then every read goes through pread
};

namespace {

using Registry = std::map<std::pair<dev_t, ino_t>, std::weak_ptr<SharedDescriptor>>;
Registry& TheRegistry() {
  static Registry* r = new Registry;  // never destroyed: Files may outlive static destruction order
  return *r;
}

}  // namespace

SharedDescriptor::~SharedDescriptor() {
  TheRegistry().erase({dev_, ino_});
  if (map_) ::munmap(map_, map_len_);
  ::close(fd_);
  for (int fd : retired_) ::close(fd);
}

Status SharedDescriptor::TryLock(const std::string& path, uint64_t off, uint64_t len, LockMode mode,
                                 const void* owner) {
  // The first pass looks at the whole table before anything changes. Conflicts between owners must
  // be found here, because fcntl never reports a conflict within one process.
  bool own_exclusive_overlap = false;
  bool covered = false;
  for (const HeldLock& h : held_) {
    if (!Overlaps(h, off, len)) continue;
    if (h.owner != owner) {
      if (h.mode == LockMode::kExclusive || mode == LockMode::kExclusive)
        return Status::Locked(path, "Record lock failed");
    } else if (h.mode == LockMode::kExclusive) {
      own_exclusive_overlap = true;
    }
    // Covered means the kernel already holds a strong enough mode over the whole range, whoever
    // recorded it. With an exclusive lock on 0 to 99, the same owner's shared request for 40 to 49
    // needs no system call and is just recorded.
    if (Covers(h, off, len) && (h.mode == LockMode::kExclusive || mode == LockMode::kShared))
      covered = true;
  }
  for (HeldLock& h : held_) {
    if (h.owner == owner && h.off == off && h.len == len && h.mode == mode) {
      ++h.count;
      return Status::Ok();
    }
  }
  if (!covered) {
    // A shared request over part of our own exclusive range must not downgrade it.
    short type = (mode == LockMode::kExclusive || own_exclusive_overlap) ? F_WRLCK : F_RDLCK;
    if (!Kernel(type, off, len)) {
      // POSIX allows either error code for a range that another process holds.
      if (errno == EACCES || errno == EAGAIN) return Status::Locked(path, "Record lock failed");
      return Status::IoError(path, ErrnoText("lock"));
    }
  }
  // Recorded after the kernel has agreed, so a refused request leaves the table as it was.
  held_.push_back({off, len, mode, owner, 1});
  return Status::Ok();
}

void SharedDescriptor::Release(std::vector<HeldLock>::iterator it) {
  const HeldLock gone = *it;
  // The entry is copied and erased first, so that the scan below sees just the locks that remain.
  held_.erase(it);
  // What the rest of the process still needs over the released range.
  bool any = false, partial = false, exclusive = false;
  for (const HeldLock& h : held_) {
    if (!Overlaps(h, gone.off, gone.len)) continue;
    any = true;
    if (!Covers(h, gone.off, gone.len)) partial = true;
    if (h.mode == LockMode::kExclusive) exclusive = true;
  }
  if (!any) {
    Kernel(F_UNLCK, gone.off, gone.len);
  } else if (!partial) {
    if (gone.mode == LockMode::kExclusive && !exclusive)
      Kernel(F_RDLCK, gone.off, gone.len);  // downgrade
  } else {
    // Rare (a record lock inside a file lock range): release and re-take the remainder.
    Kernel(F_UNLCK, gone.off, gone.len);
    for (const HeldLock& h : held_) {
      if (!Overlaps(h, gone.off, gone.len)) continue;
      // Clips each remaining lock to the released range. Releasing 0 length 100 with a lock at 40
      // length 10 left gives lo 40 and hi 50, so 10 bytes are taken again.
      uint64_t lo = std::max(h.off, gone.off);
      uint64_t hi = std::min(h.off + h.len, gone.off + gone.len);
      Kernel(h.mode == LockMode::kExclusive ? F_WRLCK : F_RDLCK, lo, hi - lo);
    }
  }
}

Status SharedDescriptor::Map(const std::string& path, uint64_t need, const uint8_t** base,
                             uint64_t* mapped) {
  // The file system is checked once per descriptor, at the first Map call, and the answer is kept
  // for its lifetime.
  if (!map_tried_) {
    map_tried_ = true;
    map_failed_ = !MappableFileSystem(fd_);
  }
  // While need fits in what is already readable, no system call is made. An empty file gets no
  // mapping: its size of 0 is not above map_len_, so *mapped is 0.
  if (need > Readable() && !map_failed_) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return Status::IoError(path, ErrnoText("stat"));
    seen_size_ = static_cast<uint64_t>(st.st_size);
    // Room to grow: appends then cost an fstat now and then, not a new mapping.
    if (need > map_len_ && seen_size_ > map_len_) Remap(seen_size_ + seen_size_ / 4 + (1u << 20));
  }
  *base = static_cast<const uint8_t*>(map_);
  *mapped = map_ ? Readable() : 0;
  return Status::Ok();
}

// Unmaps the old range first, which ends the life of every base pointer handed out before. For a
// file of 4 MiB, Map asks for 4 + 1 + 1 = 6 MiB. If mmap fails, map_failed_ stops further attempts
// and readers are left with ReadAt.
void SharedDescriptor::Remap(uint64_t len) {
  if (map_) ::munmap(map_, map_len_);
  map_ = ::mmap(nullptr, len, PROT_READ, MAP_SHARED, fd_, 0);
  if (map_ == MAP_FAILED) {
    map_ = nullptr;
    map_len_ = 0;
    map_failed_ = true;
    return;
  }
  map_len_ = len;
}

// The range must equal the one that was locked; a part of it, or a range this owner does not hold,
// is ignored. After two shared locks and one exclusive lock on the same range, the first Unlock
// drops the exclusive entry and downgrades the kernel lock, and the next two use up the shared
// count.
void SharedDescriptor::Unlock(uint64_t off, uint64_t len, const void* owner) {
  // Prefer releasing an exclusive entry over a shared one of the same range.
  auto pick = held_.end();
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    if (it->owner == owner && it->off == off && it->len == len) {
      if (pick == held_.end() || it->mode == LockMode::kExclusive) pick = it;
    }
  }
  if (pick == held_.end()) return;
  if (--pick->count > 0) return;
  Release(pick);
}

// Drops entries whatever their count. The search starts over each time because Release erases from
// held_ and so invalidates iterators.
void SharedDescriptor::UnlockAll(const void* owner) {
  for (;;) {
    auto it = std::find_if(held_.begin(), held_.end(),
                           [owner](const HeldLock& h) { return h.owner == owner; });
    if (it == held_.end()) return;
    Release(it);
  }
}

namespace {

class PosixFile final : public File {
 public:
  PosixFile(std::string path, bool writable, std::shared_ptr<SharedDescriptor> d)
      : path_(std::move(path)), writable_(writable), desc_(std::move(d)) {}
  // Runs before desc_ is let go, so the descriptor is still there. Locks taken under another owner
  // address are not dropped here; that owner has to release them.
  ~PosixFile() override { desc_->UnlockAll(this); }

  const std::string& path() const override { return path_; }
  bool writable() const override { return writable_; }

  Status ReadAt(uint64_t off, void* buf, size_t n, size_t* got) const override {
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pread(desc_->fd(), static_cast<char*>(buf) + done, n - done,
                          static_cast<off_t>(off + done));
      if (r < 0) {
        // A signal interrupted the call before any byte was moved, so the same part is tried
        // again.
        if (errno == EINTR) continue;
        return Status::IoError(path_, ErrnoText("read"));
      }
      // End of file: the loop stops with a short count and OK, and ReadExact turns that into
      // kCorrupt.
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    *got = done;
    return Status::Ok();
  }

  Status WriteAt(uint64_t off, const void* buf, size_t n) override {
    // Tests this File's own flag, not the descriptor's: a File opened read-only may share a
    // descriptor that another File has upgraded for writing.
    if (!writable_) return Status::WrongState(path_, "file is open read-only");
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pwrite(desc_->fd(), static_cast<const char*>(buf) + done, n - done,
                           static_cast<off_t>(off + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        return Status::IoError(path_, ErrnoText("write"));
      }
      done += static_cast<size_t>(r);
    }
    return Status::Ok();
  }

  Status Size(uint64_t* size) const override {
    FileStat st;
    // Goes through Stat so that the descriptor also learns the size.
    XBASE_RETURN_IF_ERROR(Stat(&st));
    *size = st.size;
    return Status::Ok();
  }

  Status Stat(FileStat* out) const override {
    struct stat st {};
    if (::fstat(desc_->fd(), &st) != 0) return Status::IoError(path_, ErrnoText("stat"));
    Fill(st, out);
    desc_->SawSize(out->size);
    return Status::Ok();
  }

  Status MapForRead(uint64_t need, const uint8_t** base, uint64_t* mapped) const override {
    return desc_->Map(path_, need, base, mapped);
  }

  Status Truncate(uint64_t size) override {
    if (!writable_) return Status::WrongState(path_, "file is open read-only");
    if (::ftruncate(desc_->fd(), static_cast<off_t>(size)) != 0)
      return Status::IoError(path_, ErrnoText("truncate"));
    // After a cut from 5 MiB to 1 MiB the mapping keeps its length, but Readable() drops to 1 MiB
    // at once, so Map no longer offers the pages past the new end.
    desc_->SawSize(size);
    return Status::Ok();
  }

  Status Sync() override {
    // fdatasync also writes the metadata needed to read the data back, such as a changed size, but
    // may leave out timestamps. It acts on the file, so writes made through other Files of it are
    // included.
    if (::fdatasync(desc_->fd()) != 0) return Status::IoError(path_, ErrnoText("sync"));
    return Status::Ok();
  }

  Status TryLock(uint64_t off, uint64_t len, LockMode mode, const void* owner) override {
    return desc_->TryLock(path_, off, len, mode, owner);
  }
  void Unlock(uint64_t off, uint64_t len, const void* owner) override {
    desc_->Unlock(off, len, owner);
  }
  void UnlockAll(const void* owner) override { desc_->UnlockAll(owner); }

  static void Fill(const struct stat& st, FileStat* out) {
    out->device = static_cast<uint64_t>(st.st_dev);
    out->inode = static_cast<uint64_t>(st.st_ino);
    out->size = static_cast<uint64_t>(st.st_size);
    // Widened to 64 bits before multiplying; 2 s and 5 ns give 2000000005.
    out->mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out->regular = S_ISREG(st.st_mode);
  }

 private:
  const std::string path_;
  const bool writable_;
  std::shared_ptr<SharedDescriptor> desc_;
};

class PosixEnv final : public Env {
 public:
  Status Open(const std::string& path, bool writable, std::unique_ptr<File>* out) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return Status::NotFound(path);
      return Status::Error(ErrorCode::kCannotOpen, path, ErrnoText("cannot open file"));
    }
    // Checked before open, because opening a pipe can block and opening a device can have side
    // effects.
    if (!S_ISREG(st.st_mode))
      return Status::Error(ErrorCode::kCannotOpen, path, "not a regular file");
    // stat follows symbolic links and hard links share an inode, so different paths to one file
    // arrive at the same descriptor.
    auto key = std::make_pair(st.st_dev, st.st_ino);
    // Looking up an unknown key adds an empty entry, and lock() on it gives null, just as for an
    // expired one.
    std::shared_ptr<SharedDescriptor> d = TheRegistry()[key].lock();
    if (d) {
      if (writable && !d->writable()) XBASE_RETURN_IF_ERROR(d->Upgrade(path));
    } else {
      int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
      if (fd < 0) {
        // The file can disappear between stat and open; that is reported like a path that never
        // existed.
        if (errno == ENOENT) return Status::NotFound(path);
        return Status::Error(ErrorCode::kCannotOpen, path, ErrnoText("cannot open file"));
      }
      d = std::make_shared<SharedDescriptor>(st.st_dev, st.st_ino, fd, writable);
      TheRegistry()[key] = d;
    }
    *out = std::make_unique<PosixFile>(path, writable, std::move(d));
    return Status::Ok();
  }

  Status Create(const std::string& path, std::unique_ptr<File>* out) override {
    struct stat st {};
    // Must come before the open below, whose O_TRUNC would empty the file under Files that are
    // reading it, perhaps through a mapping.
    if (::stat(path.c_str(), &st) == 0) {
      auto it = TheRegistry().find({st.st_dev, st.st_ino});
      // An entry alone does not mean the file is in use, since a failed Open leaves an empty one
      // behind.
      if (it != TheRegistry().end() && !it->second.expired())
        return Status::Error(ErrorCode::kCannotOpen, path, "file is in use");
    }
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return Status::IoError(path, ErrnoText("cannot create file"));
    // Device and inode are read from the new descriptor, because the file may not have existed at
    // the stat above.
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return Status::IoError(path, ErrnoText("stat"));
    }
    auto d = std::make_shared<SharedDescriptor>(st.st_dev, st.st_ino, fd, true);
    TheRegistry()[{st.st_dev, st.st_ino}] = d;
    *out = std::make_unique<PosixFile>(path, true, std::move(d));
    return Status::Ok();
  }

  Status Stat(const std::string& path, FileStat* out) override {
    struct stat st {};
    // Works on the path alone and leaves the size seen by an open descriptor untouched.
    if (::stat(path.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return Status::NotFound(path);
      return Status::IoError(path, ErrnoText("stat"));
    }
    PosixFile::Fill(st, out);
    return Status::Ok();
  }

  Status ListDir(const std::string& dir, std::vector<std::string>* names) override {
    names->clear();
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) {
      if (errno == ENOENT || errno == ENOTDIR) return Status::NotFound(dir);
      return Status::IoError(dir, ErrnoText("cannot list folder"));
    }
    // readdir returns null both at the end and on failure; errno, cleared beforehand, tells the
    // two apart.
    errno = 0;
    while (struct dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        names->push_back(e->d_name);
    }
    const int err = errno;
    ::closedir(d);
    if (err != 0) {
      errno = err;
      return Status::IoError(dir, ErrnoText("cannot list folder"));
    }
    return Status::Ok();
  }

  Status Remove(const std::string& path) override {
    // Files still open on the path keep working, as the inode lives until its last descriptor is
    // closed. A new file created there has another inode and gets its own descriptor.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      return Status::IoError(path, ErrnoText("cannot delete file"));
    return Status::Ok();
  }

  Status Rename(const std::string& from, const std::string& to) override {
    // Both paths must be on one file system, or rename fails. A File already open on `from` stays
    // usable, but its path() keeps the old name.
    if (::rename(from.c_str(), to.c_str()) != 0)
      return Status::IoError(from, ErrnoText("cannot rename file"));
    return Status::Ok();
  }

  Status SyncDir(const std::string& dir) override {
    const std::string d = dir.empty() ? "." : dir;
    int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Status::IoError(d, ErrnoText("cannot open folder"));
    const bool ok = ::fsync(fd) == 0;
    // Kept because close may overwrite errno before the message is built.
    const int err = errno;
    ::close(fd);
    if (!ok) {
      errno = err;
      return Status::IoError(d, ErrnoText("cannot sync folder"));
    }
    return Status::Ok();
  }
};

}  // namespace

Env* Env::Default() {
  static Env* env = new PosixEnv;  // never destroyed: Files may outlive static destruction order
  return env;
}

// ---------------------------------------------------------------------------
// File helpers (any Env)

Status File::ReadExact(uint64_t off, void* buf, size_t n) const {
  size_t got = 0;
  XBASE_RETURN_IF_ERROR(ReadAt(off, buf, n, &got));
  // The bytes that were there are already in buf at this point, so on failure its contents are
  // partial.
  if (got != n) return Status::Corrupt(path(), "file is shorter than its contents say");
  return Status::Ok();
}

Status File::Lock(uint64_t off, uint64_t len, LockMode mode, const void* owner, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  // A fixed end point on a clock that does not jump with the system time. It is tested after each
  // attempt, so a timeout of 0 still tries once.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    Status s = TryLock(off, len, mode, owner);
    if (s.code() != ErrorCode::kRecordLocked) return s;
    // A holder inside this process cannot let go while we wait on its thread.
    if (Clock::now() >= deadline) return s;
    std::this_thread::sleep_for(pause);
    // Pauses double from 200 microseconds: 400, 800, up to 12800, then stay at 20000. Short waits
    // end quickly and long ones cost little processor time; the last sleep may run past the
    // deadline by up to one pause.
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
}

}  // namespace xbase
