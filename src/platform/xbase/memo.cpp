// .FPT memo file; the layout is drawn in memo.h.
#include "xbase/internal/memo.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "xbase/internal/coding.h"

namespace xbase {

namespace {

// Bytes 0 to 3 take the next free block and bytes 6 and 7 the block size, both big-endian; the
// rest stays zero. The 16-bit size field is what limits a block to 65535 bytes.
std::string EncodeHeader(uint32_t next_free, uint32_t block_size) {
  std::string h(kMemoHeaderSize, '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(h.data());
  coding::PutBE32(p, next_free);
  coding::PutBE16(p + 6, uint16_t(block_size));
  return h;
}

// Rounds the header up to whole blocks: any block size of at least kMemoHeaderSize gives 1, and
// smaller blocks give more. The result is never 0, so a memo pointer of 0 is free to mean "no
// memo".
uint32_t FirstBlockFor(uint32_t block_size) {
  return (kMemoHeaderSize + block_size - 1) / block_size;
}

}  // namespace

MemoFile::MemoFile(std::unique_ptr<File> file, uint32_t block_size)
    : file_(std::move(file)), block_size_(block_size) {}

uint32_t MemoFile::FirstBlock() const { return FirstBlockFor(block_size_); }

Status MemoFile::Create(Env* env, const std::string& path, int block_size) {
  // Checked before the file is created. A size of 0 would also divide by zero in FirstBlockFor.
  if (block_size < 1 || block_size > 65535)
    return Status::InvalidArgument(path, "memo block size must be 1..65535");
  std::unique_ptr<File> f;
  XBASE_RETURN_IF_ERROR(env->Create(path, &f));
  std::string h = EncodeHeader(FirstBlockFor(uint32_t(block_size)), uint32_t(block_size));
  return f->WriteAt(0, h.data(), h.size());
}

Status MemoFile::Open(Env* env, const std::string& path, bool writable,
                      std::unique_ptr<MemoFile>* out) {
  std::unique_ptr<File> f;
  XBASE_RETURN_IF_ERROR(env->Open(path, writable, &f));
  uint8_t h[8];
  size_t got = 0;
  XBASE_RETURN_IF_ERROR(f->ReadAt(0, h, sizeof h, &got));
  if (got < sizeof h) return Status::Corrupt(path, "memo file header is truncated");
  uint32_t block_size = coding::GetBE16(h + 6);
  if (block_size == 0) return Status::Corrupt(path, "memo file has block size 0");
  std::unique_ptr<MemoFile> m(new MemoFile(std::move(f), block_size));
  uint32_t next = 0;
  // Run only for its check of the header against the file size; the block number is dropped,
  // because Append works it out afresh under its lock.
  XBASE_RETURN_IF_ERROR(m->NextFree(h, &next));
  *out = std::move(m);
  return Status::Ok();
}

// Takes the highest of the header's number, the blocks the file really spans and the first block
// after the header, so an append cannot land on bytes already in the file. With 64-byte blocks and
// a 1000-byte file, in_file is 16: a stated 12 yields 16 (if FirstBlock is no higher), while a
// stated 17 is corrupt. Only the first four bytes of h are read.
Status MemoFile::NextFree(const uint8_t* h, uint32_t* next) const {
  uint64_t size = 0;
  XBASE_RETURN_IF_ERROR(file_->Size(&size));
  const uint64_t in_file = (size + block_size_ - 1) / block_size_;  // a last block may be short
  const uint32_t stated = coding::GetBE32(h);
  if (stated > in_file) {
    return Status::Corrupt(path(), "memo file header: next free block " + std::to_string(stated) +
                                       " is beyond the end of the file (" +
                                       std::to_string(in_file) + " blocks)");
  }
  *next = uint32_t(
      std::min<uint64_t>(std::max<uint64_t>({stated, in_file, FirstBlock()}), 0xFFFFFFFFull));
  return Status::Ok();
}

Status MemoFile::End(uint32_t* next) const {
  uint8_t h[4];
  XBASE_RETURN_IF_ERROR(file_->ReadExact(0, h, sizeof h));
  return NextFree(h, next);
}

// Makes the same checks as Read but leaves the data unread. The block count includes the 8-byte
// block header: with 64-byte blocks, a length of 56 takes one block and 57 takes two.
Status MemoFile::Extent(uint32_t block, uint32_t* length, uint32_t* type, uint32_t* blocks) const {
  const std::string& p = file_->path();
  if (block < FirstBlock())
    return Status::Corrupt(p, "memo pointer " + std::to_string(block) + " inside the header");
  uint64_t size = 0;
  XBASE_RETURN_IF_ERROR(file_->Size(&size));
  // Widened before multiplying, since a 32-bit product would wrap for memos past 4 GiB.
  const uint64_t off = uint64_t(block) * block_size_;
  if (off + 8 > size)
    return Status::Corrupt(p, "memo pointer " + std::to_string(block) + " beyond the memo file");
  uint8_t bh[8];
  XBASE_RETURN_IF_ERROR(file_->ReadExact(off, bh, sizeof bh));
  *length = coding::GetBE32(bh + 4);
  // The subtraction cannot wrap, because off + 8 was found to lie within the file just above.
  if (*length > size - off - 8)
    return Status::Corrupt(p, "memo block " + std::to_string(block) + " has an impossible length");
  *type = coding::GetBE32(bh);
  *blocks = uint32_t((8 + uint64_t(*length) + block_size_ - 1) / block_size_);
  return Status::Ok();
}

Status MemoFile::Read(uint32_t block, std::string* data, uint32_t* type) const {
  const std::string& p = file_->path();
  if (block < FirstBlock())
    return Status::Corrupt(p, "memo pointer " + std::to_string(block) + " inside the header");
  uint64_t size = 0;
  XBASE_RETURN_IF_ERROR(file_->Size(&size));
  uint64_t off = uint64_t(block) * block_size_;
  if (off + 8 > size)
    return Status::Corrupt(p, "memo pointer " + std::to_string(block) + " beyond the memo file");
  uint8_t bh[8];
  XBASE_RETURN_IF_ERROR(file_->ReadExact(off, bh, sizeof bh));
  uint32_t len = coding::GetBE32(bh + 4);
  // Must come before the resize, or a damaged length could ask for almost 4 GiB of memory.
  if (len > size - off - 8)
    return Status::Corrupt(p, "memo block " + std::to_string(block) + " has an impossible length");
  if (type) *type = coding::GetBE32(bh);
  data->resize(len);
  return file_->ReadExact(off + 8, data->data(), len);
}

// Writes the memo into fresh blocks at the end and returns the first one's number; existing blocks
// are not reused. A 100-byte memo with 64-byte blocks needs 108 bytes, so it fills two blocks with
// 20 zero bytes of padding.
Status MemoFile::Append(std::string_view data, uint32_t type, const void* owner, uint32_t* block,
                        std::string* written) {
  const std::string& p = file_->path();
  if (data.size() > 0xFFFFFFFFull - 8) return Status::InvalidArgument(p, "memo too long");
  // Held from reading the next free block until the header is rewritten. Without it, two writers
  // could pick the same block.
  XBASE_RETURN_IF_ERROR(file_->Lock(kLockBase, 1, LockMode::kExclusive, owner));
  struct Unlocker {
    File* f;
    const void* owner;
    ~Unlocker() { f->Unlock(kLockBase, 1, owner); }
  } unlock{file_.get(), owner};

  uint8_t h[4];
  XBASE_RETURN_IF_ERROR(file_->ReadExact(0, h, sizeof h));
  uint32_t next = 0;
  XBASE_RETURN_IF_ERROR(NextFree(h, &next));
  uint64_t total = 8 + uint64_t(data.size());
  uint64_t blocks = (total + block_size_ - 1) / block_size_;
  if (uint64_t(next) + blocks > 0xFFFFFFFFull) return Status::IoError(p, "memo file is full");

  std::string buf(size_t(blocks * block_size_), '\0');
  uint8_t* b = reinterpret_cast<uint8_t*>(buf.data());
  coding::PutBE32(b, type);
  coding::PutBE32(b + 4, uint32_t(data.size()));
  if (!data.empty()) std::memcpy(b + 8, data.data(), data.size());
  // Data before header: if the header write never happens, the header merely lags behind the file
  // size, and NextFree skips the orphaned blocks. The other order could leave a header pointing
  // past the end, which Open rejects.
  XBASE_RETURN_IF_ERROR(file_->WriteAt(uint64_t(next) * block_size_, buf.data(), buf.size()));
  coding::PutBE32(h, uint32_t(next + blocks));
  XBASE_RETURN_IF_ERROR(file_->WriteAt(0, h, sizeof h));
  *block = next;
  // Hands over the exact bytes written, block header and padding included.
  if (written != nullptr) *written = std::move(buf);
  return Status::Ok();
}

// Drops every memo but keeps the block size. Block numbers handed out earlier become invalid, so
// the records must not go on using them.
Status MemoFile::Reset() {
  // The header first: cut short after it, the file is longer than it says, never shorter.
  std::string h = EncodeHeader(FirstBlock(), block_size_);
  XBASE_RETURN_IF_ERROR(file_->WriteAt(0, h.data(), h.size()));
  return file_->Truncate(kMemoHeaderSize);
}

}  // namespace xbase
