// CdxFile: write batches, page allocation, tag building and live changes.
//
// A batch: take the exclusive lock, finish a hot journal, bring every tree
// up to date, apply the changes in memory (each tree's first change bumps its
// version counter), then at the end commit, in one go through the table's
// journal, the changed pages, the changed headers and counters, the freed
// pages, the free list head and the writes of other files the batch was
// given; then unlock. A failure abandons the batch: the commit is rolled back
// and every tree is read again from disk.
#include <algorithm>
#include <cstring>

#include "xbase/ascii.h"
#include "xbase/internal/cdx.h"
#include "xbase/internal/cdx_header.h"
#include "xbase/internal/coding.h"

namespace xbase {

using cdx::EncodeHeader;
using cdx::Header;
using cdx::kFreeMagic;
using cdx::kHeaderSize;
using cdx::kMaxFileSize;
using cdx::kNoPage;
using cdx::kOptCompact;
using cdx::kOptCompound;
using cdx::kOptFor;
using cdx::kOptUnique;
using cdx::kPageSize;
using cdx::ValidTagName;
using coding::GetLE32;
using coding::PutLE32;

namespace {

constexpr size_t kWriteRun = size_t(1) << 20;  // bytes written at once at the batch end

// Sorts entries by (key, recno) into flat arrays, dropping repeated entries
// and, for a unique tag, every entry of a key but the first.
void SortEntries(const CdxKeyList& list, bool unique, std::string* keys,
                 std::vector<uint32_t>* recnos) {
  // A small sort item in place of the key itself: `index` leads back to the full key in the list.
  struct Item {
    uint64_t head;  // 8 key bytes after the common prefix, big-endian: most comparisons end here
    uint32_t recno;
    uint32_t index;
  };
  const size_t n = list.size(), kl = static_cast<size_t>(list.key_length());
  const uint8_t* k = reinterpret_cast<const uint8_t*>(list.keys().data());
  // Bytes every key shares (the blanks of STR keys, an employee's number)
  // decide nothing.
  size_t common = n > 0 ? kl : 0;
  // Compares each key with the first and shortens the prefix until it matches. It can shrink but
  // not grow, so there are at most key-length steps back in all.
  for (size_t i = 1; i < n && common > 0; ++i)
    while (common > 0 && std::memcmp(k, k + i * kl, common) != 0) --common;
  // With 20-byte keys sharing 5 bytes, the head covers bytes 5 to 12 and `rest` is 13. With
  // 10-byte keys sharing 4, the head takes the last 6 and nothing is left to compare.
  const size_t head_len = std::min<size_t>(kl - common, 8), rest = common + head_len;
  std::vector<Item> items(n);
  for (size_t i = 0; i < n; ++i) {
    uint64_t h = 0;
    for (size_t j = 0; j < head_len; ++j) h = (h << 8) | k[i * kl + common + j];
    // Moves a short head to the top of the word: 3 bytes go up by 40 bits. A head of no bytes is
    // left out because shifting a 64-bit value by 64 is undefined.
    if (head_len > 0 && head_len < 8) h <<= 8 * (8 - head_len);
    items[i] = {h, list.recnos()[i], static_cast<uint32_t>(i)};
  }
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    if (a.head != b.head) return a.head < b.head;
    if (kl > rest) {
      const int c = std::memcmp(k + a.index * kl + rest, k + b.index * kl + rest, kl - rest);
      if (c != 0) return c < 0;
    }
    // Equal keys go by record number, so the entry a unique tag keeps is the one with the lowest
    // record.
    return a.recno < b.recno;
  });
  keys->clear();
  keys->reserve(n * kl);
  recnos->clear();
  recnos->reserve(n);
  // Repeats are neighbours now, so looking at the last entry kept is enough. From (A, 7), (A, 3),
  // (A, 3) a unique tag keeps (A, 3), another one (A, 3) and (A, 7).
  for (const Item& it : items) {
    const char* key = reinterpret_cast<const char*>(k + it.index * kl);
    if (!recnos->empty()) {
      const bool same_key = std::memcmp(keys->data() + keys->size() - kl, key, kl) == 0;
      if (same_key && (unique || recnos->back() == it.recno)) continue;
    }
    keys->append(key, kl);
    recnos->push_back(it.recno);
  }
}

}  // namespace

// ---------------------------------------------------------------- batches

Status CdxFile::BeginBatch() {
  // Batches nest: an inner one joins the outer, which holds the lock and has loaded the state, and
  // just raises the depth.
  if (batch_depth_++ > 0) return Status::Ok();
  EndRead();
  Status s = file_->Lock(kLockBase, 1, LockMode::kExclusive, this);
  bool hot = false;
  // Asked under the exclusive lock, when no live writer can still be using the journal. In
  // exclusive use there is no other writer to look for.
  if (s.ok() && journal_ != nullptr && !exclusive_) s = journal_->IsHot(&hot);
  if (s.ok() && hot) s = journal_->Recover(false, false);  // its writer died: finish first
  uint8_t h[12];
  extra_writes_.clear();
  sync_mask_ = 0;
  // Size and header are read after a recovery, which may have changed both.
  if (s.ok()) s = file_->Size(&file_size_);
  if (s.ok()) s = file_->ReadExact(0, h, sizeof h);
  if (s.ok()) {
    // Rounds up to a whole page so that new pages start on a page border: with 512-byte pages a
    // size of 1300 gives 1536.
    file_end_ = (file_size_ + kPageSize - 1) / kPageSize * kPageSize;
    // Bytes 4-7 of the file hold the head of the free list. The value at the start is kept for
    // Abandon, and for Flush to see whether it has to be written.
    free_head_ = free_head_at_begin_ = GetLE32(h + 4);
    freed_.clear();
    batch_error_ = Status::Ok();
    // Another process raises the directory's version when it adds or removes a tag, so a
    // difference means the tag list here is out of date.
    if (!exclusive_ && GetLE32(h + 8) != dir_.version()) {
      s = RefreshDirectory();
      if (s.ok()) s = LoadTags();
    }
  }
  // Each tag has its own version counter at byte 8 of its header. Reading these 4 bytes is enough
  // to leave unchanged tags, with their cached nodes, alone.
  for (size_t i = 0; s.ok() && !exclusive_ && i < tags_.size(); ++i) {
    uint8_t b[4];
    s = file_->ReadExact(tags_[i]->tree_.header_offset() + 8, b, 4);
    if (s.ok() && GetLE32(b) != tags_[i]->tree_.version()) s = RefreshTag(tags_[i].get());
  }
  // A failed begin leaves no batch open, so the caller must not end it.
  if (!s.ok()) {
    batch_depth_ = 0;
    file_->Unlock(kLockBase, 1, this);
  }
  return s;
}

Status CdxFile::EndBatch() {
  if (batch_depth_ == 0) return Status::WrongState(path(), "index batch end without a begin");
  // An inner end writes nothing; the changes wait for the outermost one.
  if (batch_depth_ > 1) {
    --batch_depth_;
    return Status::Ok();
  }
  // One failed change spoils the whole batch: nothing is flushed, even if the later ones went
  // well.
  Status s = batch_error_;
  if (s.ok()) s = Flush();
  // Done before the depth returns to 0 and the lock goes, so the state is read again while no
  // other writer can alter the file.
  if (!s.ok()) Abandon();
  batch_depth_ = 0;
  batch_error_ = Status::Ok();
  file_->Unlock(kLockBase, 1, this);
  return s;
}

// Runs `change` in a batch of its own, or inside the one already open. In an open batch its error
// stays in batch_error_: later changes are then refused with it, and the outermost EndBatch
// abandons everything.
template <class F>
Status CdxFile::InBatch(F&& change) {
  XBASE_RETURN_IF_ERROR(BeginBatch());
  Status s = batch_error_.ok() ? change() : batch_error_;
  if (!s.ok() && batch_error_.ok()) batch_error_ = s;
  Status e = EndBatch();
  // The error of the change itself is reported before that of ending the batch.
  return s.ok() ? e : s;
}

Status CdxFile::Flush() {
  std::vector<FileWrite> writes;
  PageWrites(&writes);
  HeaderWrites(&writes);
  uint32_t head = free_head_;
  // Chains the freed pages in front of the old list, each pointing to the head before it. With
  // page 3 as head and pages 7 and 9 freed, 7 points to 3, 9 points to 7, and 9 is the new head.
  // Pages taken again by AllocPage have left freed_ and are not in the chain.
  for (uint32_t off : freed_) {
    std::string page(kPageSize, '\0');
    auto* p = reinterpret_cast<uint8_t*>(page.data());
    PutLE32(p, head);
    std::memcpy(p + 4, kFreeMagic, sizeof kFreeMagic);
    writes.push_back({JournalFile::kCdx, off, std::move(page)});
    head = off;
  }
  if (head != free_head_at_begin_) {
    std::string b(4, '\0');
    PutLE32(reinterpret_cast<uint8_t*>(b.data()), head);
    writes.push_back({JournalFile::kCdx, 4, std::move(b)});
  }
  for (FileWrite& w : extra_writes_) writes.push_back(std::move(w));
  extra_writes_.clear();
  // The members below move on once the write has succeeded. After a failure free_head_at_begin_
  // still has the old head, and the trees still have their dirty marks for Abandon to clear.
  XBASE_RETURN_IF_ERROR(Write(&writes));
  free_head_ = free_head_at_begin_ = head;
  freed_.clear();
  for (cdx::Tree* t : Trees()) t->CommitDirty();
  for (auto& t : tags_) t->header_dirty_ = false;
  file_size_ = std::max(file_size_, file_end_);
  return Status::Ok();
}

// Every changed node of every tree, in offset order, in runs of adjacent pages.
void CdxFile::PageWrites(std::vector<FileWrite>* out) {
  // The pad goes with each node because trees may use different ones, and the sort mixes their
  // pages.
  struct Item {
    std::shared_ptr<const cdx::Node> node;
    uint8_t pad;
  };
  std::vector<Item> items;
  for (cdx::Tree* t : Trees()) {
    for (auto& n : t->DirtyNodes()) items.push_back({std::move(n), t->pad()});
  }
  std::sort(items.begin(), items.end(),
            [](const Item& a, const Item& b) { return a.node->offset < b.node->offset; });
  FileWrite run{JournalFile::kCdx, 0, {}};
  for (const Item& it : items) {
    // Starts a new run at a gap or when the current one has reached kWriteRun: pages 4, 5, 6 and 9
    // become two writes.
    if (!run.bytes.empty() &&
        (it.node->offset != run.offset + run.bytes.size() || run.bytes.size() >= kWriteRun)) {
      out->push_back(std::move(run));
      // The moved-from run is replaced whole, as the tests rely on its bytes being empty.
      run = FileWrite{JournalFile::kCdx, 0, {}};
    }
    if (run.bytes.empty()) run.offset = it.node->offset;
    run.bytes.resize(run.bytes.size() + kPageSize);
    cdx::EncodeNode(*it.node, it.pad,
                    reinterpret_cast<uint8_t*>(run.bytes.data()) + run.bytes.size() - kPageSize);
  }
  if (!run.bytes.empty()) out->push_back(std::move(run));
}

// Whole headers of new or redefined tags; the root and version counter of
// every other tree that changed.
void CdxFile::HeaderWrites(std::vector<FileWrite>* out) {
  for (auto& t : tags_) {
    if (!t->header_dirty_) continue;
    const cdx::Tree& tree = t->tree_;
    Header h;
    h.root = tree.root();
    h.version = tree.version();
    h.key_length = tree.key_length();
    // The options follow from the tag's present definition, so a tag redefined without a FOR
    // expression loses that bit.
    h.options = static_cast<uint8_t>(kOptCompact | kOptCompound | (tree.unique() ? kOptUnique : 0) |
                                     (t->for_expression_.empty() ? 0 : kOptFor));
    h.descending = t->descending_;
    h.key_expression = t->key_expression_;
    h.for_expression = t->for_expression_;
    std::string buf(kHeaderSize, '\0');
    EncodeHeader(h, reinterpret_cast<uint8_t*>(buf.data()));
    out->push_back({JournalFile::kCdx, tree.header_offset(), std::move(buf)});
  }
  for (cdx::Tree* t : Trees()) {
    // A whole header already holds root and version; writing them again would put two writes on
    // the same bytes.
    if (IsWholeHeaderDirty(t)) continue;
    std::string b(4, '\0');
    if (t->root_changed()) {
      PutLE32(reinterpret_cast<uint8_t*>(b.data()), t->root());
      out->push_back({JournalFile::kCdx, t->header_offset(), b});
    }
    // Root and version go out as separate 4-byte writes, which leaves the bytes between them
    // alone. In the file's first header those are the free list head, which Flush writes itself.
    if (t->bumped()) {
      PutLE32(reinterpret_cast<uint8_t*>(b.data()), t->version());
      out->push_back({JournalFile::kCdx, t->header_offset() + 8, b});
    }
  }
}

// The batch's writes: through the journal, or (a file nobody else uses yet,
// as a pack writes) directly, new pages first.
Status CdxFile::Write(std::vector<FileWrite>* writes) {
  if (journal_ != nullptr) return journal_->Commit(*writes, sync_mask_);
  // The first pass takes writes that start at or past the old end of the file, the second those
  // inside it, so a failure while new pages are written leaves the existing contents as they were.
  // A run that starts inside and reaches beyond the end belongs to the second pass.
  for (int pass = 0; pass < 2; ++pass) {
    for (const FileWrite& w : *writes) {
      if (w.file != JournalFile::kCdx)
        return Status::WrongState(path(), "a write of another file without a journal");
      if ((w.offset >= file_size_) != (pass == 0) || w.made) continue;
      XBASE_RETURN_IF_ERROR(file_->WriteAt(w.offset, w.bytes.data(), w.bytes.size()));
    }
  }
  return Status::Ok();
}

bool CdxFile::IsWholeHeaderDirty(const cdx::Tree* tree) const {
  for (const auto& t : tags_) {
    if (&t->tree_ == tree) return t->header_dirty_;
  }
  // The directory tree is not among the tags, so it ends up here and has its root and version
  // written singly.
  return false;
}

void CdxFile::Abandon() {
  extra_writes_.clear();
  sync_mask_ = 0;
  for (cdx::Tree* t : Trees()) t->DiscardDirty();
  for (auto& t : tags_) t->header_dirty_ = false;
  freed_.clear();
  // file_end_ needs no reset, since BeginBatch works it out again from the file's size.
  free_head_ = free_head_at_begin_;
  // Read everything again as the file has it (still inside the batch: no locks).
  Status s = RefreshDirectory();
  if (s.ok()) s = LoadTags();
  (void)s;  // a failure here shows again at the next use
}

// ---------------------------------------------------------------- pages

Status CdxFile::AllocPage(uint32_t* offset) {
  // Pages freed in this batch are used first, the latest one foremost, then the free list of the
  // file, then its end. A page taken back here is written with its new contents and not as a free
  // one.
  if (!freed_.empty()) {
    *offset = freed_.back();
    freed_.pop_back();
    return Status::Ok();
  }
  while (free_head_ != kNoPage) {
    // Only a chain we wrote is followed; anything else is left alone.
    uint8_t b[12];
    // The head must lie behind the first header, fit in the file and carry the free mark. The sum
    // is made in 64 bits so that an offset near the top of the 32-bit range cannot wrap. A head
    // that fails ends the list, and Flush writes it as empty.
    if (free_head_ < kHeaderSize || uint64_t(free_head_) + kPageSize > file_size_ ||
        !file_->ReadExact(free_head_, b, sizeof b).ok() ||
        std::memcmp(b + 4, kFreeMagic, sizeof kFreeMagic) != 0) {
      free_head_ = kNoPage;
      break;
    }
    *offset = free_head_;
    // The next head comes from the page's first four bytes. The file keeps the old head until the
    // batch is written, so an abandoned batch loses no free page.
    free_head_ = GetLE32(b);
    return Status::Ok();
  }
  if (file_end_ + kPageSize > kMaxFileSize) return Status::IoError(path(), "index file full");
  *offset = static_cast<uint32_t>(file_end_);
  file_end_ += kPageSize;
  return Status::Ok();
}

// Taken from the end of the file, because a header needs kHeaderSize bytes in one piece and the
// free list gives single pages.
Status CdxFile::AllocHeader(uint32_t* offset) {
  if (file_end_ + kHeaderSize > kMaxFileSize) return Status::IoError(path(), "index file full");
  *offset = static_cast<uint32_t>(file_end_);
  file_end_ += kHeaderSize;
  return Status::Ok();
}

// Just noted here; Flush turns what is left of the list into free pages.
void CdxFile::FreePage(uint32_t offset) { freed_.push_back(offset); }

Status CdxFile::WillChange(cdx::Tree* tree) {
  if (batch_depth_ == 0) return Status::WrongState(path(), "index change outside a write batch");
  // The version goes up once per batch, however many changes follow. CommitDirty and DiscardDirty
  // clear the mark for the next batch.
  if (tree->bumped()) return Status::Ok();
  // BeginBatch tests versions for being different, not for being higher, so the step from
  // 4294967295 to 0 still shows as a change.
  const uint32_t v = tree->version() + 1;  // written with the batch (HeaderWrites)
  tree->set_version(v);
  tree->set_bumped(true);
  return Status::Ok();
}

// ---------------------------------------------------------------- tags

Status CdxFile::DirectoryKey(std::string_view name, std::string* key) const {
  // A name longer than the key would be cut by the resize below and could match another tag.
  if (name.empty() || name.size() > static_cast<size_t>(dir_.key_length())) {
    return Status::InvalidArgument(path(), "bad tag name \"" + std::string(name) + "\"");
  }
  *key = AsciiUpper(name);
  // Directory keys are upper case and filled with blanks: with a key length of 10, "Cust" becomes
  // "CUST" and six blanks. Lookups therefore ignore case.
  key->resize(static_cast<size_t>(dir_.key_length()), ' ');
  return Status::Ok();
}

Status CdxFile::AddTag(const CdxTagSpec& tag_def, const CdxKeyList& keys, CdxTag** out) {
  if (!ValidTagName(tag_def.name)) {
    return Status::InvalidArgument(
        path(), "bad tag name \"" + tag_def.name + "\" (1-10 letters, digits, _)");
  }
  if (tag_def.key_length < 1 || tag_def.key_length > cdx::kMaxKeyLength) {
    return Status::InvalidArgument(path(), "key length of tag " + tag_def.name + " not in 1-240");
  }
  if (keys.key_length() != tag_def.key_length || keys.bad()) {
    return Status::InvalidArgument(path(),
                                   "keys of another length than tag " + tag_def.name + "'s");
  }
  const size_t pool = tag_def.key_expression.size() + tag_def.for_expression.size() + 2;
  // Both expressions share the header's space behind its first 512 bytes. Zero bytes inside an
  // expression are refused along with ones that are too long.
  if (pool > kHeaderSize - 512 || tag_def.key_expression.find('\0') != std::string::npos ||
      tag_def.for_expression.find('\0') != std::string::npos) {
    return Status::InvalidArgument(path(), "expressions of tag " + tag_def.name + " too long");
  }
  std::string sorted;
  std::vector<uint32_t> recnos;
  SortEntries(keys, tag_def.unique, &sorted, &recnos);  // before locking: others wait less
  return InBatch([&] { return AddTagLocked(tag_def, sorted, recnos.data(), recnos.size(), out); });
}

// Adds the tag, or redefines one of the same name in place: that keeps its header page and its
// CdxTag object, so pointers to it stay good. An error midway leaves half-made changes, which the
// failing batch throws away.
Status CdxFile::AddTagLocked(const CdxTagSpec& tag_def, const std::string& keys,
                             const uint32_t* recnos, size_t n, CdxTag** out) {
  std::string dkey;
  XBASE_RETURN_IF_ERROR(DirectoryKey(tag_def.name, &dkey));
  const auto* dk = reinterpret_cast<const uint8_t*>(dkey.data());
  cdx::Position p;
  XBASE_RETURN_IF_ERROR(dir_.SeekGE(dk, 0, &p));
  CdxTag* tag = nullptr;
  if (p.valid() && std::memcmp(p.leaf->key(p.index), dk, dkey.size()) == 0) {
    // In the directory tree the record number of an entry is the offset of the tag's header.
    const uint32_t hdr = p.leaf->recnos[p.index];
    for (auto& t : tags_) {
      if (t->tree_.header_offset() == hdr) tag = t.get();
    }
    if (tag == nullptr) return Status::Corrupt(path(), "tag directory and tag list disagree");
  } else {
    uint32_t hdr;
    XBASE_RETURN_IF_ERROR(AllocHeader(&hdr));
    bool added;
    XBASE_RETURN_IF_ERROR(dir_.Insert(dk, hdr, &added));
    std::unique_ptr<CdxTag> t(new CdxTag(this, hdr, tag_def.key_length));
    t->tree_.set_bumped(true);  // a new header: written whole at the end
    t->name_ = AsciiUpper(tag_def.name);
    tag = t.get();
    // Inserted before the first higher name, which keeps the list sorted by name.
    auto at = std::find_if(tags_.begin(), tags_.end(),
                           [&](const std::unique_ptr<CdxTag>& o) { return o->name_ > tag->name_; });
    tags_.insert(at, std::move(t));
  }
  tag->key_expression_ = tag_def.key_expression;
  tag->for_expression_ = tag_def.for_expression;
  tag->descending_ = tag_def.descending;
  tag->header_dirty_ = true;
  // Pad and uniqueness come before the rebuild, which packs the leaves with the pad set here.
  tag->tree_.set_unique(tag_def.unique);
  tag->tree_.set_pad(tag_def.pad_byte);
  XBASE_RETURN_IF_ERROR(tag->tree_.Rebuild(
      tag_def.key_length, reinterpret_cast<const uint8_t*>(keys.data()), recnos, n));
  if (out != nullptr) *out = tag;
  return Status::Ok();
}

Status CdxFile::RemoveTag(std::string_view name) {
  std::string dkey;
  // The name is checked before the batch starts, so a bad one does not cost a lock.
  XBASE_RETURN_IF_ERROR(DirectoryKey(name, &dkey));
  return InBatch([&] { return RemoveTagLocked(dkey); });
}

Status CdxFile::RemoveTagLocked(const std::string& dkey) {
  const auto* dk = reinterpret_cast<const uint8_t*>(dkey.data());
  cdx::Position p;
  XBASE_RETURN_IF_ERROR(dir_.SeekGE(dk, 0, &p));
  if (!p.valid() || std::memcmp(p.leaf->key(p.index), dk, dkey.size()) != 0) {
    return Status::Error(ErrorCode::kIndexOrder, path(), "index tag not found: " + dkey);
  }
  const uint32_t hdr = p.leaf->recnos[p.index];
  auto it = std::find_if(tags_.begin(), tags_.end(), [hdr](const std::unique_ptr<CdxTag>& t) {
    return t->tree_.header_offset() == hdr;
  });
  if (it == tags_.end()) return Status::Corrupt(path(), "tag directory and tag list disagree");
  cdx::Tree& tree = (*it)->tree_;
  XBASE_RETURN_IF_ERROR(WillChange(&tree));  // readers elsewhere notice at once
  std::vector<uint32_t> pages;
  // A tree that cannot be walked does not stop the removal; its pages are then left unused, as a
  // partial list is not to be relied on.
  if (tree.CollectPages(&pages).ok()) {
    for (uint32_t off : pages) FreePage(off);
  }
  // The header goes back as two single pages, since the free list knows no larger unit.
  FreePage(hdr);
  FreePage(hdr + kPageSize);
  bool removed;
  XBASE_RETURN_IF_ERROR(dir_.Remove(dk, hdr, &removed));
  // Clears the nodes from the cache, which may be shared and would otherwise keep contents of
  // pages that are free now. Erasing the tag then destroys it, and pointers to it from AddTag end
  // here.
  tree.DiscardDirty();
  tags_.erase(it);
  return Status::Ok();
}

// Empties the tags but keeps them with their definitions. All go in one batch, so either every tag
// is emptied or none.
Status CdxFile::ClearTags() {
  return InBatch([&]() -> Status {
    for (auto& t : tags_) {
      XBASE_RETURN_IF_ERROR(t->tree_.Rebuild(t->tree_.key_length(), nullptr, nullptr, 0));
    }
    return Status::Ok();
  });
}

// ---------------------------------------------------------------- entries

Status CdxFile::Insert(CdxTag* tag, std::string_view key, uint32_t recno, bool* added) {
  bool ignored;
  if (added == nullptr) added = &ignored;
  *added = false;
  // The tree reads exactly key-length bytes from the pointer, so a shorter key would be read past
  // its end. Keys are not padded here.
  if (key.size() != static_cast<size_t>(tag->key_length())) {
    return Status::InvalidArgument(
        path(), "key of " + std::to_string(key.size()) + " bytes for tag " + tag->name_);
  }
  return InBatch([&] {
    return tag->tree_.Insert(reinterpret_cast<const uint8_t*>(key.data()), recno, added);
  });
}

Status CdxFile::Remove(CdxTag* tag, std::string_view key, uint32_t recno, bool* removed) {
  bool ignored;
  if (removed == nullptr) removed = &ignored;
  *removed = false;
  // Checked as in Insert. A pair the tag does not have leaves *removed false with an ok status.
  if (key.size() != static_cast<size_t>(tag->key_length())) {
    return Status::InvalidArgument(
        path(), "key of " + std::to_string(key.size()) + " bytes for tag " + tag->name_);
  }
  return InBatch([&] {
    return tag->tree_.Remove(reinterpret_cast<const uint8_t*>(key.data()), recno, removed);
  });
}

Status CdxFile::InsertMany(CdxTag* tag, const CdxKeyList& keys) {
  if (keys.key_length() != tag->key_length() || keys.bad()) {
    return Status::InvalidArgument(path(), "keys of another length than tag " + tag->name_ + "'s");
  }
  // An empty list returns before the lock is taken.
  if (keys.size() == 0) return Status::Ok();
  std::string sorted;
  std::vector<uint32_t> recnos;
  SortEntries(keys, tag->unique(), &sorted, &recnos);
  return InBatch([&]() -> Status {
    cdx::Tree& tree = tag->tree_;
    std::vector<uint32_t> pages;
    // The number of pages decides the way: a tag of 50 pages is rebuilt for 400 entries or more,
    // while 399 are inserted one by one.
    XBASE_RETURN_IF_ERROR(tree.CollectPages(&pages));
    // Building the tag again reads and writes all of it; inserts touch a few
    // pages each: many entries per page the tag has make the first cheaper.
    if (recnos.size() >= pages.size() * 8) return MergeRebuild(tag, sorted, recnos);
    const auto* k = reinterpret_cast<const uint8_t*>(sorted.data());
    const size_t kl = static_cast<size_t>(tree.key_length());
    for (size_t i = 0; i < recnos.size(); ++i) {
      bool added = false;
      // `added` is not looked at: entries the tag already has are passed over without an error.
      XBASE_RETURN_IF_ERROR(tree.Insert(k + i * kl, recnos[i], &added));
    }
    return Status::Ok();
  });
}

// The tag built again from its entries and `keys`/`recnos` (sorted, one per
// key for a unique tag), merged in (key, record number) order.
Status CdxFile::MergeRebuild(CdxTag* tag, const std::string& keys,
                             const std::vector<uint32_t>& recnos) {
  cdx::Tree& tree = tag->tree_;
  const int kl = tree.key_length();
  const size_t kls = static_cast<size_t>(kl);
  // The old entries are copied out in full first, because Rebuild releases the pages they are in
  // and builds its levels from pointers into the arrays it is given.
  std::string old_keys;
  std::vector<uint32_t> old_recnos;
  cdx::Position p;
  XBASE_RETURN_IF_ERROR(tree.First(&p));
  while (p.valid()) {
    const cdx::Node& leaf = *p.leaf;
    // Takes the rest of the leaf in one go. The index is then put on the last entry, so that Next
    // moves straight to the following leaf.
    old_keys.append(reinterpret_cast<const char*>(leaf.key(p.index)),
                    kls * static_cast<size_t>(leaf.count() - p.index));
    old_recnos.insert(old_recnos.end(), leaf.recnos.begin() + p.index, leaf.recnos.end());
    p.index = leaf.count() - 1;
    XBASE_RETURN_IF_ERROR(tree.Next(&p));
  }
  const auto* a = reinterpret_cast<const uint8_t*>(old_keys.data());
  const auto* b = reinterpret_cast<const uint8_t*>(keys.data());
  const size_t na = old_recnos.size(), nb = recnos.size();
  std::string merged;
  merged.reserve((na + nb) * kls);
  std::vector<uint32_t> merged_recnos;
  merged_recnos.reserve(na + nb);
  // Appends an entry unless it repeats the last one taken. As both sources come in order, a repeat
  // can stand nowhere else.
  auto take = [&](const uint8_t* key, uint32_t recno) {
    if (!merged_recnos.empty()) {
      const auto* last = reinterpret_cast<const uint8_t*>(merged.data() + merged.size() - kls);
      const bool same_key = std::memcmp(last, key, kls) == 0;
      if (same_key && (tree.unique() || merged_recnos.back() == recno)) return;
    }
    merged.append(reinterpret_cast<const char*>(key), kls);
    merged_recnos.push_back(recno);
  };
  size_t i = 0, j = 0;
  while (i < na || j < nb) {
    // The end tests come first, so neither list is read past its end. Old (A, 1), (C, 4) and new
    // (A, 1), (B, 2) give (A, 1), (B, 2), (C, 4): on a tie the old entry goes first and `take`
    // drops the new one.
    const bool from_a = j == nb || (i < na && cdx::CompareEntry(a + i * kls, old_recnos[i],
                                                                b + j * kls, recnos[j], kl) <= 0);
    if (from_a) {
      take(a + i * kls, old_recnos[i]);
      ++i;
    } else {
      take(b + j * kls, recnos[j]);
      ++j;
    }
  }
  return tree.Rebuild(kl, reinterpret_cast<const uint8_t*>(merged.data()), merged_recnos.data(),
                      merged_recnos.size());
}

}  // namespace xbase
