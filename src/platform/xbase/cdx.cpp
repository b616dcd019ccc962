// CdxFile: the directory, tag headers, write batches, locks and page store.
//
// Invariants:
// - Outside a batch, a tree's cached nodes were all read under the shared lock
//   while the tree's version counter had the value the tree records; a page
//   is read only after that counter was checked under the lock held now.
// - Inside a batch the exclusive lock is held; every tree was brought up to
//   date at its start, so nothing is checked again until it ends.
// - tags_ lists the directory's entries in its order (name order).
#include "xbase/internal/cdx.h"
#include "xbase/ascii.h"

#include <algorithm>
#include <cstring>

#include "xbase/internal/cdx_header.h"
#include "xbase/internal/coding.h"

namespace xbase {

using cdx::EncodeHeader;
using cdx::Header;
using cdx::kDirectoryKeyLength;
using cdx::kHeaderSize;
using cdx::kNoPage;
using cdx::kOptCompact;
using cdx::kOptCompound;
using cdx::kOptStructural;
using cdx::kOptUnique;
using cdx::kPageSize;
using cdx::NameOfKey;
using cdx::ParseHeader;
using coding::GetLE16;
using coding::GetLE32;
using coding::PutLE16;
using coding::PutLE32;

// ---------------------------------------------------------------- CdxKeyList

void CdxKeyList::Reserve(size_t n) {
  keys_.reserve(n * static_cast<size_t>(key_length_));
  recnos_.reserve(n);
}

void CdxKeyList::Add(std::string_view key, uint32_t recno) {
  if (key.size() != static_cast<size_t>(key_length_)) {
    bad_ = true;
    return;
  }
  keys_.append(key);
  recnos_.push_back(recno);
}

// ---------------------------------------------------------------- open / create

CdxFile::CdxFile(Env* env, File* file, Journal* journal)
    : env_(env), file_(file), journal_(journal), dir_(this, 0, kDirectoryKeyLength, ' ') {}

CdxFile::~CdxFile() {
  if (read_locked_ || batch_depth_ > 0) file_->UnlockAll(this);
  if (nodes_ != nullptr) cdx::ReleaseFileCache(env_, file_->path(), nodes_);
}

Status CdxFile::Create(Env* env, File* file, std::unique_ptr<CdxFile>* out, Journal* journal) {
  XBASE_RETURN_IF_ERROR(file->Truncate(0));
  std::vector<uint8_t> buf(kHeaderSize + kPageSize);
  Header h;
  h.root = kHeaderSize;
  h.key_length = kDirectoryKeyLength;
  h.options = kOptCompact | kOptCompound | kOptStructural;
  EncodeHeader(h, buf.data());
  cdx::Node root;
  root.offset = kHeaderSize;
  root.root = true;
  root.key_length = kDirectoryKeyLength;
  cdx::EncodeNode(root, ' ', buf.data() + kHeaderSize);
  XBASE_RETURN_IF_ERROR(file->WriteAt(0, buf.data(), buf.size()));
  return OpenFile(env, file, true, journal, out);
}

Status CdxFile::Open(Env* env, File* file, std::unique_ptr<CdxFile>* out, Journal* journal) {
  return OpenFile(env, file, false, journal, out);
}

Status CdxFile::OpenFile(Env* env, File* file, bool fresh, Journal* journal,
                         std::unique_ptr<CdxFile>* out) {
  std::unique_ptr<CdxFile> f(new CdxFile(env, file, journal));
  f->nodes_ = cdx::AcquireFileCache(env, file->path(), fresh);
  XBASE_RETURN_IF_ERROR(file->Size(&f->file_size_));
  if (f->file_size_ < kHeaderSize + kPageSize) {
    return Status::Corrupt(file->path(), "file too short for a compound index");
  }
  Status s = f->LockForRead();
  if (s.ok()) s = f->RefreshDirectory();
  if (s.ok()) s = f->LoadTags();
  f->EndRead();
  if (!s.ok()) return s;
  *out = std::move(f);
  return Status::Ok();
}

// ---------------------------------------------------------------- headers

Status CdxFile::RefreshDirectory() {
  XBASE_RETURN_IF_ERROR(file_->Size(&file_size_));
  uint8_t h[kHeaderSize];
  XBASE_RETURN_IF_ERROR(file_->ReadExact(0, h, kHeaderSize));
  Header hd;
  std::string error;
  if (!ParseHeader(h, file_size_, &hd, &error))
    return Status::Corrupt(path(), "tag directory: " + error);
  dir_.Load(hd.root, hd.version, hd.key_length);
  return Status::Ok();
}

Status CdxFile::RefreshTag(CdxTag* tag) {
  XBASE_RETURN_IF_ERROR(file_->Size(&file_size_));
  const uint32_t off = tag->tree_.header_offset();
  if (off < kHeaderSize || uint64_t(off) + kHeaderSize > file_size_) {
    return Status::Corrupt(path(), "header of tag " + tag->name_ + " outside the file");
  }
  uint8_t h[kHeaderSize];
  XBASE_RETURN_IF_ERROR(file_->ReadExact(off, h, kHeaderSize));
  Header hd;
  std::string error;
  if (!ParseHeader(h, file_size_, &hd, &error)) {
    return Status::Corrupt(path(), "tag " + tag->name_ + ": " + error);
  }
  tag->key_expression_ = hd.key_expression;
  tag->for_expression_ = hd.for_expression;
  tag->descending_ = hd.descending;
  tag->tree_.set_unique((hd.options & kOptUnique) != 0);
  tag->tree_.Load(hd.root, hd.version, hd.key_length);
  return Status::Ok();
}

Status CdxFile::RefreshTree(cdx::Tree* tree) {
  if (tree == &dir_) return RefreshDirectory();
  for (auto& t : tags_) {
    if (&t->tree_ == tree) return RefreshTag(t.get());
  }
  return Status::WrongState(path(), "tree of no tag");
}

// Rebuilds tags_ from the directory, keeping the objects of tags still there.
Status CdxFile::LoadTags() {
  std::vector<std::unique_ptr<CdxTag>> old = std::move(tags_);
  tags_.clear();
  cdx::Position p;
  Status s = dir_.First(&p);
  while (s.ok() && p.valid()) {
    const uint32_t hdr = p.leaf->recnos[p.index];
    auto it = std::find_if(old.begin(), old.end(), [hdr](const std::unique_ptr<CdxTag>& t) {
      return t != nullptr && t->tree_.header_offset() == hdr;
    });
    std::unique_ptr<CdxTag> tag = it != old.end() ? std::move(*it) : nullptr;
    if (tag == nullptr) tag.reset(new CdxTag(this, hdr, 1));
    tag->name_ = NameOfKey(p.leaf->key(p.index), dir_.key_length());
    s = RefreshTag(tag.get());
    std::shared_ptr<const cdx::Node> root;
    if (s.ok()) s = tag->tree_.GetNode(tag->tree_.root(), &root);  // a bad root fails here
    tags_.push_back(std::move(tag));
    if (s.ok()) s = dir_.Next(&p);
  }
  for (auto& t : old) {
    if (t == nullptr) continue;
    if (s.ok())
      t->tree_.TrimCache();  // gone from the directory
    else
      tags_.push_back(std::move(t));  // failed: drop no object a caller may hold
  }
  return s;
}

Status CdxFile::ReloadLocked() {
  uint8_t b[4];
  XBASE_RETURN_IF_ERROR(file_->ReadExact(8, b, 4));
  if (GetLE32(b) == dir_.version()) return Status::Ok();
  XBASE_RETURN_IF_ERROR(RefreshDirectory());
  return LoadTags();
}

Status CdxFile::Reload() {
  Status s = LockForRead();
  if (s.ok()) s = ReloadLocked();
  EndRead();
  return s;
}

CdxTag* CdxFile::FindTag(std::string_view name) const {
  const std::string upper = AsciiUpper(name);
  for (const auto& t : tags_) {
    if (t->name_ == upper) return t.get();
  }
  return nullptr;
}

Status CdxFile::GetTag(std::string_view name, CdxTag** out) {
  *out = FindTag(name);
  if (*out != nullptr) return Status::Ok();
  XBASE_RETURN_IF_ERROR(Reload());
  *out = FindTag(name);
  if (*out != nullptr) return Status::Ok();
  return Status::Error(ErrorCode::kIndexOrder, path(), "index tag not found: " + AsciiUpper(name));
}

// ---------------------------------------------------------------- reading

namespace {

// A tag's version counter, read on every move: through the file's mapping
// when it covers the bytes (no system call), else with a read. A value torn by
// a writer at that moment differs from ours and sends the caller to the locked
// path, as any change does.
Status ReadCounter(const File& file, uint64_t off, uint8_t* b) {
  const uint8_t* base = nullptr;
  uint64_t mapped = 0;
  XBASE_RETURN_IF_ERROR(file.MapForRead(off + 4, &base, &mapped));
  if (off + 4 <= mapped) {
    std::memcpy(b, base + off, 4);
    return Status::Ok();
  }
  return file.ReadExact(off, b, 4);
}

}  // namespace

Status CdxFile::LockForRead() {
  if (read_locked_ || batch_depth_ > 0 || exclusive_) return Status::Ok();
  for (int attempt = 0;; ++attempt) {
    XBASE_RETURN_IF_ERROR(file_->Lock(kLockBase, 1, LockMode::kShared, this));
    bool hot = false;
    Status s = journal_ != nullptr ? journal_->IsHot(&hot) : Status::Ok();
    if (s.ok() && !hot) {
      read_locked_ = true;
      return Status::Ok();
    }
    // A writer died in its commit: let go, finish it under the exclusive
    // lock, and take the shared one again.
    file_->Unlock(kLockBase, 1, this);
    if (s.ok() && attempt < 3) s = RecoverIfHot();
    if (!s.ok()) return s;
    if (attempt >= 3) return Status::Corrupt(path(), "the table's journal cannot be finished");
  }
}

Status CdxFile::RecoverIfHot() {
  if (journal_ == nullptr || exclusive_) return Status::Ok();
  if (batch_depth_ > 0) return Status::WrongState(path(), "journal recovery inside a batch");
  bool hot = false;
  XBASE_RETURN_IF_ERROR(journal_->IsHot(&hot));  // a look first: the lock only when needed
  if (!hot) return Status::Ok();
  // An exclusive lock needs the file open for writing (a read-only handle
  // has it read-only): opening it so makes the process's descriptor writable.
  std::unique_ptr<File> writable;
  if (!file_->writable()) XBASE_RETURN_IF_ERROR(env_->Open(path(), true, &writable));
  XBASE_RETURN_IF_ERROR(file_->Lock(kLockBase, 1, LockMode::kExclusive, this));
  Status s = journal_->IsHot(&hot);  // again, under the lock: someone else may have been first
  if (s.ok() && hot) s = journal_->Recover(false, false);
  if (s.ok()) s = file_->Size(&file_size_);
  file_->Unlock(kLockBase, 1, this);
  return s;
}

void CdxFile::EndRead() {
  if (read_locked_) file_->Unlock(kLockBase, 1, this);
  read_locked_ = false;
  verified_.clear();
}

bool CdxFile::Verified(const cdx::Tree* tree) const {
  return std::find(verified_.begin(), verified_.end(), tree) != verified_.end();
}

Status CdxFile::SyncForRead(cdx::Tree* tree) {
  if (batch_depth_ > 0 || exclusive_) return Status::Ok();
  uint8_t b[4];
  XBASE_RETURN_IF_ERROR(ReadCounter(*file_, tree->header_offset() + 8, b));
  if (GetLE32(b) == tree->version()) return Status::Ok();
  XBASE_RETURN_IF_ERROR(LockForRead());
  verified_.push_back(tree);
  return RefreshTree(tree);
}

Status CdxFile::ReadPage(cdx::Tree* tree, uint32_t offset, uint8_t* page) {
  if (batch_depth_ == 0 && !exclusive_) {
    XBASE_RETURN_IF_ERROR(LockForRead());
    if (!Verified(tree)) {
      verified_.push_back(tree);
      uint8_t b[4];
      XBASE_RETURN_IF_ERROR(file_->ReadExact(tree->header_offset() + 8, b, 4));
      if (GetLE32(b) != tree->version()) {
        XBASE_RETURN_IF_ERROR(RefreshTree(tree));
        return cdx::Restart();
      }
    }
  }
  if (uint64_t(offset) + kPageSize > file_size_) XBASE_RETURN_IF_ERROR(file_->Size(&file_size_));
  if (offset < kHeaderSize || uint64_t(offset) + kPageSize > file_size_) {
    return Status::Corrupt(path(),
                           "index node offset " + std::to_string(offset) + " outside the file");
  }
  return file_->ReadExact(offset, page, kPageSize);
}

uint64_t CdxFile::PageLimit() const { return std::max(file_size_, file_end_) / kPageSize + 16; }

std::shared_ptr<cdx::NodeCache> CdxFile::SharedCache(uint32_t header_offset) {
  return nodes_ != nullptr ? nodes_->Tree(header_offset) : nullptr;
}

void CdxFile::NoteCached(int64_t delta) {
  cache_bytes_ = std::max<int64_t>(0, cache_bytes_ + delta);  // shared nodes: an estimate
  if (delta > 0 && cache_bytes_ > cache_limit_) {
    for (cdx::Tree* t : Trees()) t->TrimCache();
  }
}

Status CdxFile::Check(CdxTag* tag, size_t* entries) {
  Status s;
  for (int attempt = 0; attempt < 2; ++attempt) {
    s = SyncForRead(&tag->tree_);
    if (s.ok()) s = tag->tree_.Check(entries);
    if (!cdx::IsRestart(s)) break;
  }
  EndRead();
  return s;
}

std::vector<cdx::Tree*> CdxFile::Trees() {
  std::vector<cdx::Tree*> trees{&dir_};
  for (auto& t : tags_) trees.push_back(&t->tree_);
  return trees;
}

}  // namespace xbase
