// CdxFile: a .CDX compound index, the tag directory plus one B-tree per tag,
// in the layout other xBase tools read and write (see cdx_node.h for pages).
//
// Header of an index (the directory at offset 0, each tag elsewhere), 1024 bytes:
//   OFFSET  SIZE  DESCRIPTION (little-endian)
//   0       4     root node
//   4       4     free page list (directory: the file's; tags: -1)
//   8       4     version counter, bumped by every write batch that changes the tree
//   12      2     key length (directory: 10)
//   14      1     options: 1 unique, 8 FOR clause, 32 compact, 64 compound, 128 structural
//   15      1     signature (1)
//   502     2     order: 0 ascending, 1 descending
//   504     8     FOR position, FOR length, key position, key length in the pool
//   512     512   expression pool: the key expression, then the FOR expression, each
//                 NUL-terminated (lengths count the NUL)
// The directory's keys are the tag names, upper case, blank padded; its record
// numbers are the offsets of the tags' headers. Free pages are chained through
// their first 4 bytes, with "FREEPAGE" at bytes 4-11 (a list we did not write
// is left alone).
//
// Keys are complete: exactly the tag's key length (character keys blank
// padded, numbers and dates the 8 bytes of coding::EncodeNumberKey, logicals
// 'T'/'F'). They compare as bytes, equal keys by record number. Descending
// tags are stored ascending too; their users walk them backwards.
//
// Several processes may share the file:
// - Changes happen in write batches (BeginBatch/EndBatch or Batch) holding the
//   exclusive lock on 1 byte at kLockBase; the first change of a tag in a
//   batch bumps its version counter, and the end of the batch writes the
//   counters, the changed pages and headers, and any writes of the table's
//   other files the batch was given (AddWrite), all in one commit of the
//   table's journal (journal.h) when it has one: whole or not at all. A change
//   outside a batch makes its own batch.
// - Whoever takes the lock (shared or exclusive) and finds the journal hot
//   finishes it first: keeps or rolls back its commit (the lock protocol is in
//   journal.cpp).
// - Readers keep decoded nodes, shared by every CdxFile of the file in the
//   process and kept a while after the last one closes (cdx_cache.h); every
//   navigation call first reads the tag's version counter and forgets the
//   tag's nodes when it moved (iterators in statement mode skip that within
//   their leaf). Pages are read
//   under the shared lock on the same byte, the counter checked again once it
//   is held. set_exclusive(true) skips all of that when the file is ours alone.
// - An iterator whose tag changed (here or elsewhere) finds its entry again by
//   (key, record number) and steps from there.
// - Tags added elsewhere appear after Reload() (GetTag reloads by itself on a
//   miss); a tag removed elsewhere reports kCorrupt until then.
//
// Ownership: the File (and the Env it came from) is the caller's and must
// outlive the CdxFile. CdxTag
// objects belong to the CdxFile and stay valid until the tag is removed (by
// RemoveTag, or by Reload when another process removed it) or the CdxFile
// goes; a tag replaced by AddTag keeps its object. Iterators must not outlive
// their CdxFile and tag. A CdxFile destroyed inside a batch drops the batch's
// unwritten changes.
//
// Not thread-safe: one thread per CdxFile. Errors: kCorrupt for bad bytes
// (with the file name), kIoError for I/O, kIndexOrder for an unknown tag name,
// kInvalidArgument for a key of the wrong length or a bad tag name; a failed
// change abandons its batch (nothing of the batch is written). Navigation on
// a corrupt file reports kCorrupt and never loops forever.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/internal/cdx_tree.h"
#include "xbase/internal/file.h"
#include "xbase/internal/journal.h"
#include "xbase/status.h"

namespace xbase {

class CdxFile;

// What a new tag is.
struct CdxTagSpec {
  std::string name;            // 1-10 letters, digits or '_'; stored upper case
  std::string key_expression;  // text only: evaluation is the caller's
  std::string for_expression;  // empty: none
  int key_length = 0;          // 1-240
  bool unique = false;         // at most one entry per key (the lowest record number)
  bool descending = false;
  uint8_t pad_byte = ' ';  // trailing byte compressed in leaves: ' ' for C keys, 0 else
};

// Entries for a bulk build, in any order: one buffer of fixed-length keys.
class CdxKeyList {
 public:
  explicit CdxKeyList(int key_length) : key_length_(key_length) {}
  void Reserve(size_t n);
  // A key of another length marks the list bad: AddTag then fails.
  void Add(std::string_view key, uint32_t recno);
  size_t size() const { return recnos_.size(); }
  int key_length() const { return key_length_; }
  bool bad() const { return bad_; }
  const std::string& keys() const { return keys_; }
  const std::vector<uint32_t>& recnos() const { return recnos_; }

 private:
  const int key_length_;
  std::string keys_;
  std::vector<uint32_t> recnos_;
  bool bad_ = false;
};

// One tag of a CdxFile.
class CdxTag {
 public:
  CdxTag(const CdxTag&) = delete;
  CdxTag& operator=(const CdxTag&) = delete;

  const std::string& name() const { return name_; }  // upper case
  const std::string& key_expression() const { return key_expression_; }
  const std::string& for_expression() const { return for_expression_; }
  int key_length() const { return tree_.key_length(); }
  bool unique() const { return tree_.unique(); }
  bool descending() const { return descending_; }
  // Not stored in the file: set it right after opening (default ' ').
  uint8_t pad_byte() const { return tree_.pad(); }
  void set_pad_byte(uint8_t pad) { tree_.set_pad(pad); }

 private:
  friend class CdxFile;
  friend class CdxIterator;
  CdxTag(cdx::PageStore* store, uint32_t header_offset, int key_length)
      : tree_(store, header_offset, key_length, ' ') {}

  std::string name_;
  std::string key_expression_;
  std::string for_expression_;
  bool descending_ = false;
  bool header_dirty_ = false;  // the whole header is written at the batch end
  cdx::Tree tree_;
};

// A position in one tag, in ascending (key, record number) order. Moving past
// either end leaves it invalid. Next within a cached leaf does not allocate.
class CdxIterator {
 public:
  CdxIterator(CdxFile* file, CdxTag* tag) : file_(file), tag_(tag) {}

  bool valid() const { return leaf_ != nullptr; }
  // REQUIRES: valid().
  std::string_view key() const {
    return {reinterpret_cast<const char*>(key_), size_t(key_length_)};
  }
  uint32_t recno() const { return recno_; }

  Status First();
  Status Last();
  // First entry >= (key, recno) / last entry <= (key, recno). The key has the
  // tag's key length (kInvalidArgument otherwise).
  Status SeekGE(std::string_view key, uint32_t recno);
  Status SeekLE(std::string_view key, uint32_t recno);
  // On an invalid iterator these do nothing.
  Status Next();
  Status Prev();
  // While on, Next/Prev within the held leaf skip the tag's version check
  // (the caller accepts missing changes other writers make meanwhile);
  // seeks and steps onto another leaf check as always.
  void set_statement_mode(bool on) { statement_mode_ = on; }

 private:
  enum class Op { kFirst, kLast, kGE, kLE };
  Status Seek(Op op, std::string_view key, uint32_t recno);
  Status Step(int dir);
  Status StepOnce(int dir);
  void Assign(const cdx::Position& p);

  CdxFile* const file_;
  CdxTag* const tag_;
  std::shared_ptr<const cdx::Node> leaf_;  // held: stays readable when the tag changes
  int index_ = 0;
  uint64_t generation_ = 0;  // of the tag's tree when positioned
  const uint8_t* key_ = nullptr;
  uint32_t recno_ = 0;
  int key_length_ = 0;
  std::string saved_;  // the key while finding the entry again
  bool statement_mode_ = false;
};

class CdxFile : private cdx::PageStore {
 public:
  // Writes a new compound index with no tags over `file` (truncated first),
  // a file of `env`. `journal` (optional, the caller's; it outlives the
  // CdxFile): the table's journal, which every batch commits through and
  // which is finished whenever it is found hot.
  static Status Create(Env* env, File* file, std::unique_ptr<CdxFile>* out,
                       Journal* journal = nullptr);
  // Reads and checks the directory, every tag header and root node.
  static Status Open(Env* env, File* file, std::unique_ptr<CdxFile>* out,
                     Journal* journal = nullptr);
  ~CdxFile() override;
  CdxFile(const CdxFile&) = delete;
  CdxFile& operator=(const CdxFile&) = delete;

  const std::string& path() const override { return file_->path(); }

  // Tags in directory (name) order.
  size_t tag_count() const { return tags_.size(); }
  CdxTag* tag(size_t i) const { return tags_[i].get(); }
  CdxTag* FindTag(std::string_view name) const;  // any case; nullptr when none
  // Like FindTag, reloading the directory once on a miss; kIndexOrder when none.
  Status GetTag(std::string_view name, CdxTag** out);
  // Re-reads the directory when another process changed it; objects of tags
  // removed there are destroyed.
  Status Reload();

  // Builds tag tag_def.name from `keys` (sorted here; a unique tag keeps the
  // lowest record number of each key), replacing a tag of that name.
  Status AddTag(const CdxTagSpec& tag_def, const CdxKeyList& keys, CdxTag** out = nullptr);
  Status RemoveTag(std::string_view name);
  Status ClearTags();  // every tag emptied (zap)

  // *added / *removed (optional) tell whether an entry changed; inserting a
  // key a unique tag already has, or an entry already present, adds nothing.
  Status Insert(CdxTag* tag, std::string_view key, uint32_t recno, bool* added = nullptr);
  Status Remove(CdxTag* tag, std::string_view key, uint32_t recno, bool* removed = nullptr);
  // Adds the entries of `keys` (any order) as Insert would: one by one, or,
  // when they are many beside what the tag holds, by building the tag again
  // from both.
  Status InsertMany(CdxTag* tag, const CdxKeyList& keys);

  // Inside a batch: a write of another of the table's files (the .DBF) that
  // the batch's commit makes with its own, and files it syncs as well (the
  // .FPT after memos were added; SyncOf masks). REQUIRES: a journal.
  void AddWrite(FileWrite write) { extra_writes_.push_back(std::move(write)); }
  void SyncAtCommit(unsigned mask) { sync_mask_ |= mask; }

  // Write batches nest; the outermost EndBatch writes and unlocks, returning
  // the first failure of the batch.
  Status BeginBatch();
  Status EndBatch();
  bool in_batch() const { return batch_depth_ > 0; }

  // RAII batch: Batch b(cdx); check b.status(); ...; b.Commit(). A batch
  // left without Commit (an early return) is abandoned: nothing is written.
  class Batch {
   public:
    explicit Batch(CdxFile* f) : file_(f), status_(f->BeginBatch()) {}
    ~Batch() {
      if (file_ == nullptr || !status_.ok()) return;
      if (file_->batch_error_.ok())
        file_->batch_error_ = Status::WrongState(file_->path(), "index batch abandoned");
      (void)file_->EndBatch();
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    const Status& status() const { return status_; }
    Status Commit() {
      CdxFile* f = file_;
      file_ = nullptr;
      return status_.ok() ? f->EndBatch() : status_;
    }

   private:
    CdxFile* file_;
    Status status_;
  };

  // Finishes a hot journal (journal.h: kept or rolled back) under the
  // exclusive lock, taken and released here when the journal looks hot; OK
  // at once without a journal or in an exclusive open. REQUIRES: not in a
  // batch.
  Status RecoverIfHot();

  // The file is ours alone (exclusive open): no version checks, no read locks.
  void set_exclusive(bool exclusive) { exclusive_ = exclusive; }
  // Budget for decoded nodes of all tags; beyond it the caches are dropped.
  void set_cache_limit(size_t bytes) { cache_limit_ = static_cast<int64_t>(bytes); }
  // Walks all of `tag` checking the tree's invariants; kCorrupt on a fault.
  Status Check(CdxTag* tag, size_t* entries);

 private:
  friend class CdxIterator;
  CdxFile(Env* env, File* file, Journal* journal);
  static Status OpenFile(Env* env, File* file, bool fresh, Journal* journal,
                         std::unique_ptr<CdxFile>* out);

  // cdx::PageStore
  Status ReadPage(cdx::Tree* tree, uint32_t offset, uint8_t* page) override;
  Status AllocPage(uint32_t* offset) override;
  void FreePage(uint32_t offset) override;
  Status WillChange(cdx::Tree* tree) override;
  uint64_t PageLimit() const override;
  void NoteCached(int64_t delta) override;
  std::shared_ptr<cdx::NodeCache> SharedCache(uint32_t header_offset) override;

  Status LockForRead();
  void EndRead();
  Status SyncForRead(cdx::Tree* tree);
  Status RefreshTree(cdx::Tree* tree);
  Status RefreshTag(CdxTag* tag);
  Status RefreshDirectory();
  Status LoadTags();
  Status ReloadLocked();
  template <class F>
  Status InBatch(F&& change);
  bool Verified(const cdx::Tree* tree) const;
  Status AddTagLocked(const CdxTagSpec& tag_def, const std::string& keys, const uint32_t* recnos,
                      size_t n, CdxTag** out);
  Status RemoveTagLocked(const std::string& name);
  Status DirectoryKey(std::string_view name, std::string* key) const;
  Status AllocHeader(uint32_t* offset);
  Status Flush();
  void PageWrites(std::vector<FileWrite>* out);
  void HeaderWrites(std::vector<FileWrite>* out);
  Status Write(std::vector<FileWrite>* writes);
  Status MergeRebuild(CdxTag* tag, const std::string& keys, const std::vector<uint32_t>& recnos);
  bool IsWholeHeaderDirty(const cdx::Tree* tree) const;
  void Abandon();
  std::vector<cdx::Tree*> Trees();

  Env* const env_;
  File* const file_;
  Journal* const journal_;                 // null: batches write the file directly
  std::shared_ptr<cdx::FileCache> nodes_;  // shared with other handles of the file
  cdx::Tree dir_;
  std::vector<std::unique_ptr<CdxTag>> tags_;
  bool exclusive_ = false;
  bool read_locked_ = false;
  std::vector<const cdx::Tree*> verified_;  // version checked under the held read lock
  int batch_depth_ = 0;
  Status batch_error_;                 // first failure inside the current batch
  uint32_t free_head_ = cdx::kNoPage;  // the file's free list (batch)
  uint32_t free_head_at_begin_ = cdx::kNoPage;
  std::vector<uint32_t> freed_;          // pages freed in this batch
  uint64_t file_end_ = 0;                // allocation point (batch)
  std::vector<FileWrite> extra_writes_;  // AddWrite (batch)
  unsigned sync_mask_ = 0;               // SyncAtCommit (batch)
  uint64_t file_size_ = 0;               // last known size of the file
  int64_t cache_bytes_ = 0;
  int64_t cache_limit_ = int64_t(96) << 20;
};

}  // namespace xbase
