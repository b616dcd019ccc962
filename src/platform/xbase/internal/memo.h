// MemoFile: the .FPT file of a table, holding its M and B values (private to
// the engine).
//
// Header (512 bytes, integers big-endian):
//   OFFSET SIZE DESCRIPTION
//   0      4    next free block number
//   6      2    block size in bytes
// Memo at block n (file offset n x block size):
//   0      4    type: 0 binary (B, G), 1 text (M)
//   4      4    length of the data
//   8      len  the data, running on over the following blocks; the last block
//               is padded with zeros
// Block numbers below the end of the header are never used.
//
// Writes only ever append: a changed memo gets new blocks and the old ones
// stay until the table is packed, so a crash never damages a posted memo.
// Appends take the header lock (1 byte at kLockBase of the .FPT, waiting), read
// the next free block fresh from the header, write at it (or at the end of the
// file, when blocks lie beyond it), then update it.
//
// Not thread-safe. Failure: kCorrupt (naming the file) for a block size of 0,
// a next free block beyond the end of the file (at open and at every append:
// it is never followed), a pointer outside the file or a block header whose
// length runs past the end; kIoError for I/O.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "xbase/internal/file.h"
#include "xbase/status.h"

namespace xbase {

inline constexpr int kMemoHeaderSize = 512;
inline constexpr uint32_t kMemoTypeBinary = 0;
inline constexpr uint32_t kMemoTypeText = 1;

class MemoFile {
 public:
  // Writes a new, empty memo file (header only). kInvalidArgument for a block
  // size outside 1..65535; kIoError or kCannotOpen from Env::Create.
  static Status Create(Env* env, const std::string& path, int block_size);
  // Opens and checks the header (kCorrupt for a block size of 0, a short file
  // or a next free block beyond its end).
  static Status Open(Env* env, const std::string& path, bool writable,
                     std::unique_ptr<MemoFile>* out);

  MemoFile(const MemoFile&) = delete;
  MemoFile& operator=(const MemoFile&) = delete;

  const std::string& path() const { return file_->path(); }
  int block_size() const { return int(block_size_); }
  File* file() const { return file_.get(); }

  // The memo at `block` (> 0). *type, when given, receives its block type.
  Status Read(uint32_t block, std::string* data, uint32_t* type = nullptr) const;
  // The length of the memo at `block` (> 0), its type and the blocks it
  // spans (header included), without reading its data; kCorrupt as Read.
  Status Extent(uint32_t block, uint32_t* length, uint32_t* type, uint32_t* blocks) const;
  // Where the next memo would go (see NextFree); the first block after the
  // header when no memo was ever written.
  Status End(uint32_t* next) const;
  uint32_t FirstBlock() const;
  // Stores `data` in new blocks at the end; *block receives the first, and
  // *written (when given) the bytes written there. `owner` identifies the
  // holder of the header lock.
  Status Append(std::string_view data, uint32_t type, const void* owner, uint32_t* block,
                std::string* written = nullptr);
  // Drops every memo (exclusive use only): the file is cut back to its header.
  Status Reset();
  // Makes every memo written so far durable.
  Status Sync() { return file_->Sync(); }

 private:
  MemoFile(std::unique_ptr<File> file, uint32_t block_size);
  // Where the next memo goes: the header's next free block, checked against
  // the file's size (kCorrupt when beyond it), or the end when that is further.
  Status NextFree(const uint8_t* header4, uint32_t* next) const;

  std::unique_ptr<File> file_;
  const uint32_t block_size_;
};

}  // namespace xbase
