// File: one open engine file (.DBF, .FPT or .CDX) with positional I/O and
// byte-range locks.
//
// POSIX fcntl locks belong to the process and vanish when any descriptor of the
// file is closed, so every File of one (device, inode) in a process shares one
// descriptor, closed when the last File goes. Locks are also recorded per owner
// inside the process: two owners (two table handles, two cursors) conflict with
// each other exactly as two processes would, although the kernel sees one.
//
// Not thread-safe: the engine is used from one thread per process.
// Failure: every call returns a Status; I/O errors are kIoError with the path,
// a read past the end of the file where bytes were required is kCorrupt.
//
// MapForRead gives a read-only shared mapping of the file, one per descriptor.
// Its bytes are safe to touch only below the size the descriptor last saw (set
// by Size, MapForRead and Truncate); callers bound every access by *mapped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "xbase/status.h"

namespace xbase {

// FoxPro lock offsets (tables with a .CDX; also used by us for the .FPT and .CDX).
inline constexpr uint64_t kLockBase = 0x7FFFFFFEULL;     // header / append lock, 1 byte
inline constexpr uint64_t kFileLockLen = 0x07FFFFFFULL;  // file lock: [kLockBase - len, kLockBase)
inline constexpr uint64_t RecordLockOffset(uint32_t recno) { return kLockBase - recno; }
// Our own byte, beyond FoxPro's ranges: every shared open holds it shared, an
// exclusive open takes it exclusively, so the two refuse each other.
inline constexpr uint64_t kOpenLockOffset = 0x7FFFFFFFULL;

enum class LockMode { kShared, kExclusive };

class SharedDescriptor;  // file.cpp

class File {
 public:
  // Opens an existing file, read-write when `writable` (falling back to
  // read-only is NOT done here: a writable request on a read-only file fails
  // with kCannotOpen). kFileNotFound when the path does not exist.
  static Status Open(const std::string& path, bool writable, std::unique_ptr<File>* out);
  // Creates (or truncates) a file for read-write. kIoError on failure.
  static Status Create(const std::string& path, std::unique_ptr<File>* out);

  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();  // drops the locks still recorded for this File's owners

  const std::string& path() const { return path_; }
  bool writable() const { return writable_; }

  // Reads up to n bytes at off; *got receives the count (short at end of file).
  Status ReadAt(uint64_t off, void* buf, size_t n, size_t* got) const;
  // Reads exactly n bytes at off; kCorrupt when the file is shorter.
  Status ReadExact(uint64_t off, void* buf, size_t n) const;
  Status WriteAt(uint64_t off, const void* buf, size_t n);
  // The current size (fstat); also what MapForRead may hand out from now on.
  Status Size(uint64_t* size) const;
  // Makes the first `need` bytes readable through *base when the file holds
  // them: *mapped receives how many bytes from *base may be read (the mapped
  // part of the file as last seen; it may be less than need, even 0, when the
  // file is shorter or cannot be mapped, and then ReadAt is the way). The file
  // is only re-examined (fstat) when need lies past the bytes already known.
  // *base stays valid until the next MapForRead of any File of this file.
  Status MapForRead(uint64_t need, const uint8_t** base, uint64_t* mapped) const;
  Status Truncate(uint64_t size);
  Status Sync();

  // Byte-range locks. `owner` is any stable address that identifies the holder
  // (a table handle, a cursor). Re-locking a range the owner already holds in
  // the same mode is counted; each Lock needs its Unlock.
  // TryLock: kRecordLocked at once on conflict with another owner or process.
  Status TryLock(uint64_t off, uint64_t len, LockMode mode, const void* owner);
  // Lock: like TryLock, but waits (sleeping, up to `timeout_ms`) while another
  // process holds the range; a conflict inside this process fails at once.
  Status Lock(uint64_t off, uint64_t len, LockMode mode, const void* owner, int timeout_ms = 10000);
  void Unlock(uint64_t off, uint64_t len, const void* owner);
  // Drops every lock `owner` holds on this file.
  void UnlockAll(const void* owner);

 private:
  File(std::string path, bool writable, std::shared_ptr<SharedDescriptor> d);

  const std::string path_;
  const bool writable_;
  std::shared_ptr<SharedDescriptor> desc_;
};

// The real path of `name` inside `dir`, compared without regard to case
// ("Employee.dbf" finds "EMPLOYEE.DBF"); empty when there is none. An exact
// match wins over other spellings.
std::string FindFileNoCase(const std::string& dir, const std::string& name);
// `path` itself when it exists, else the same folder searched without regard
// to case for its file name; empty when neither exists.
std::string ResolvePathNoCase(const std::string& path);
bool FileExists(const std::string& path);
Status RemoveFile(const std::string& path);  // OK when already absent
Status RenameFile(const std::string& from, const std::string& to);

}  // namespace xbase
