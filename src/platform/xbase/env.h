// Env: the table engine's file system. Every file operation of the engine
// (open, create, read, write, sync, size, truncate, rename, remove, directory
// listing and the byte-range locks) goes through an Env, so tests can put one
// in between that fails chosen calls or loses unsynced writes.
//
// Env::Default() is the machine's file system (POSIX):
// - One descriptor per file (device, inode) per process, shared by every File
//   of that file and closed when the last one goes: fcntl locks belong to the
//   process and a close of any descriptor of the file would drop them all.
// - Locks are fcntl byte ranges, recorded per owner inside the process as
//   well, so two owners of one process (two table handles, two cursors)
//   conflict with each other exactly as two processes would.
// - Files on local file systems are read through a read-only shared mapping
//   where MapForRead allows; files on network shares never are.
//
// Thread-safety: none; the engine is used from one thread per process.
// Ownership: Open/Create hand out unique_ptrs; a File must not outlive its Env.
// Env::Default() is never destroyed; any other Env is the caller's and must
// outlive every table, cursor and File that uses it.
// Failure: calls return a Status: kFileNotFound for a missing path, kCannotOpen
// for a file that cannot be opened (in use, not a regular file, no access),
// kRecordLocked for a lock held by another owner or process, kIoError (with
// the path) when the system call fails, kCorrupt for ReadExact short of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xbase/status.h"

namespace xbase {

enum class LockMode { kShared, kExclusive };

// What stat tells about a file.
struct FileStat {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t mtime_ns = 0;  // last modification
  bool regular = false;  // a regular file (not a folder, device...)
};

// One open file.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  virtual ~File() = default;  // drops the locks recorded with this File as owner

  virtual const std::string& path() const = 0;  // as opened
  virtual bool writable() const = 0;

  // Reads up to n bytes at off; *got receives the count (short at end of file).
  virtual Status ReadAt(uint64_t off, void* buf, size_t n, size_t* got) const = 0;
  // kWrongState on a file opened read-only.
  virtual Status WriteAt(uint64_t off, const void* buf, size_t n) = 0;
  // The current size; also what MapForRead may hand out from now on.
  virtual Status Size(uint64_t* size) const = 0;
  virtual Status Stat(FileStat* st) const = 0;
  // Makes the first `need` bytes readable through *base when the file holds
  // them: *mapped receives how many bytes from *base may be read (the mapped
  // part of the file as last seen; it may be less than need, even 0, when the
  // file is shorter or is not mapped, and then ReadAt is the way). *base stays
  // valid until the next MapForRead of any File of this file.
  virtual Status MapForRead(uint64_t need, const uint8_t** base, uint64_t* mapped) const = 0;
  virtual Status Truncate(uint64_t size) = 0;
  // Makes the file's data (and size) durable.
  virtual Status Sync() = 0;

  // Byte-range locks. `owner` is any stable address that identifies the holder
  // (a table handle, a cursor). Re-locking a range the owner already holds in
  // the same mode is counted; each lock needs its Unlock. TryLock is
  // kRecordLocked at once on conflict with another owner or process.
  virtual Status TryLock(uint64_t off, uint64_t len, LockMode mode, const void* owner) = 0;
  virtual void Unlock(uint64_t off, uint64_t len, const void* owner) = 0;
  virtual void UnlockAll(const void* owner) = 0;  // every lock `owner` holds here

  // Reads exactly n bytes at off; kCorrupt when the file is shorter.
  Status ReadExact(uint64_t off, void* buf, size_t n) const;
  // Like TryLock, but waits (sleeping, up to `timeout_ms`) while another
  // process holds the range; a conflict inside this process fails at once.
  Status Lock(uint64_t off, uint64_t len, LockMode mode, const void* owner, int timeout_ms = 10000);
};

class Env {
 public:
  Env() = default;
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
  virtual ~Env() = default;

  // The machine's file system; process-wide, never destroyed.
  static Env* Default();
  // Default() for scratch files (see NewScratchEnv); process-wide, never destroyed.
  static Env* Scratch();

  // Opens an existing file, read-write when `writable` (a writable request on
  // a file that only reads fails with kCannotOpen). kFileNotFound when the
  // path does not exist.
  virtual Status Open(const std::string& path, bool writable, std::unique_ptr<File>* out) = 0;
  // Creates (or truncates) a file for read-write. kCannotOpen when the file is
  // open in this process; kIoError when it cannot be created.
  virtual Status Create(const std::string& path, std::unique_ptr<File>* out) = 0;
  // kFileNotFound when nothing is at `path`.
  virtual Status Stat(const std::string& path, FileStat* st) = 0;
  // The names in `dir` ("" is the current folder), "." and ".." left out.
  virtual Status ListDir(const std::string& dir, std::vector<std::string>* names) = 0;
  // OK when the file is already absent.
  virtual Status Remove(const std::string& path) = 0;
  // Replaces `to` atomically when it exists.
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
  // Makes the names in `dir` (creations, renames, removals) durable.
  virtual Status SyncDir(const std::string& dir) = 0;
};

// An Env over `base` for scratch files, which nobody needs after a crash
// (private copies in a temporary folder): Sync and SyncDir return OK at once
// and never reach `base`; every other call is `base`'s. A table created and
// opened on it is written as any other, only never made durable.
// REQUIRES: `base` outlives it and every File opened through it.
std::unique_ptr<Env> NewScratchEnv(Env* base);

}  // namespace xbase
