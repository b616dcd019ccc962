// Table::Rep and Cursor::Rep: the state behind the public handles (private to
// the engine; table.cpp, table_ops.cpp, cursor.cpp and cursor_edit.cpp share it).
//
// Invariants of a Table::Rep:
// - fields, header_length and record_length never change after Open (a
//   restructure makes a new table).
// - known_count <= the rows the .DBF holds: min(header count, whole records
//   in the file) as last read; it only grows except through Pack and Zap.
// - tags[i] describes the i-th tag of the .CDX (empty without one); a tag whose
//   expression did not compile has a failed `usable` status and is never
//   written to, so every write that would need it fails with that status.
// - layout_version moves whenever tags are added, rebuilt or emptied and
//   whenever record numbers change (Pack, Zap); cursors then re-resolve their
//   order and drop their position.
// - In an exclusive open the .DBF file-lock range is held; record locks of
//   cursors are then kept in excl_locks instead of the file (the file lock
//   would refuse them).
// - Every write of a row of a table with a .CDX, with its keys, is one commit
//   of `journal` (table_commit.cpp); `journal` has the handle's files.
// - held.first != 0 only in an exclusive open: rows held.first .. known_count
//   are in held.rows and not yet in the file. held.group: the journal keeps
//   the table as it was before the rows appended since, whose keys wait in
//   held.keys (one list per tag, in the order of `tags`).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "xbase/internal/cdx.h"
#include "xbase/internal/dbf.h"
#include "xbase/internal/expr.h"
#include "xbase/internal/file.h"
#include "xbase/internal/journal.h"
#include "xbase/internal/memo.h"
#include "xbase/xbase.h"

namespace xbase {

struct TagState {
  CdxTag* tag = nullptr;  // owned by the CdxFile
  TagInfo info;
  Expression key;
  Expression for_expr;  // empty when the tag has none
  Status usable;        // kBadExpression when the stored expressions do not compile here

  bool Includes(const RecordView& rec) const {
    return info.for_expr.empty() || for_expr.EvaluateLogical(rec);
  }
};

struct Table::Rep {
  Env* env = nullptr;  // never nullptr once opened
  std::string path;    // the .DBF as found on disk
  OpenMode mode = OpenMode::kShared;
  Status broken;  // set when a pack could not tell which files hold the table
  std::unique_ptr<File> dbf;
  std::unique_ptr<MemoFile> memo;
  std::unique_ptr<File> cdx_file;
  std::unique_ptr<CdxFile> cdx;
  dbf::Header header;  // as read at open (record_count not kept current)
  std::vector<FieldDef> fields;
  uint32_t known_count = 0;
  std::vector<TagState> tags;
  bool index_flag_seen = false;  // header flag 0x01 as last read while without a .CDX
  uint64_t layout_version = 0;
  std::vector<Cursor::Rep*> cursors;           // every live cursor of this table
  std::map<uint32_t, const void*> excl_locks;  // record -> cursor, exclusive opens only
  std::unique_ptr<Journal> journal;            // never null once opened

  // Appends an exclusive open holds back (table_commit.cpp).
  struct Held {
    uint32_t first = 0;            // record number of the first row in `rows`; 0: none
    std::string rows;              // appended rows not yet written to the file
    bool group = false;            // the journal keeps the table as it was before them
    std::vector<CdxKeyList> keys;  // per tag: keys of the rows appended in the group
    size_t key_bytes = 0;
    bool memo = false;  // memos were added in the group
  };
  Held held;

  bool writable() const { return mode != OpenMode::kReadOnly; }
  Status CheckWritable() const;
  // kWrongState unless the open is exclusive and no cursor is editing.
  Status CheckExclusive(const char* what) const;
  const void* owner() const { return this; }  // lock owner of table-wide locks
  RecordView View(const char* rec) const { return RecordView{&fields, rec}; }

  // Opens the .DBF at `path` (taking the open locks), reads its structure,
  // opens its memo file and reads the count. The index is OpenIndex's.
  Status Reopen();
  // The open locks of this handle's mode (the open byte; in an exclusive open
  // also every record and header lock's range) on `dbf_file`, a .DBF; and
  // their release. kCannotOpen when someone else holds them.
  Status TakeOpenLocks(File* dbf_file) const;
  void DropOpenLocks(File* dbf_file) const;

  // --- records
  uint64_t RecordOffset(uint32_t recno) const {
    return header.header_length + uint64_t(recno - 1) * header.record_length;
  }
  // Re-reads the header count and the file size into known_count (rows held
  // back by an exclusive open count too).
  Status RefreshCount();
  // Reads row `recno` into buf (record_length bytes). *present is false when
  // the file does not hold it (beyond the end).
  Status ReadRecord(uint32_t recno, char* buf, bool* present) const;
  // Calls fn for every row 1..known_count (deleted ones too), reading the
  // file in large chunks; stops at fn's first failure.
  Status ScanRows(const std::function<Status(uint32_t recno, const char* rec)>& fn);

  // --- locks (offsets of the FoxPro scheme, which depends on a .CDX being there)
  uint64_t RecordLockOffset(uint32_t recno) const;
  uint64_t HeaderLockOffset() const;
  Status LockRecord(uint32_t recno, const void* who, uint64_t* off);
  void UnlockRecord(uint32_t recno, uint64_t off, const void* who);

  // --- memos
  Status ReadMemo(const char* rec, const FieldDef& f, std::string* out) const;

  // --- tags
  int FindTag(std::string_view name) const;  // -1 when absent
  // Makes `tags` follow the CdxFile's tag list (compiling the expressions of
  // tags it has not seen); moves layout_version when the list changed.
  void SyncTags();
  // Picks up tags (or a whole .CDX) that another handle or process added.
  Status FollowIndex();
  // OK when every tag can be kept up to date; else the first tag's problem.
  Status CheckTagsUsable() const;
  // Opens the .CDX beside the table, creating it (and setting header flag
  // 0x01) when `create` and it is absent.
  Status OpenIndex(bool create);
  // Adds or replaces a tag from the live rows.
  Status BuildTag(const std::string& name, const Expression& key, const Expression* for_expr,
                  const std::string& for_text, bool unique, bool descending);
  // Inside a batch: the keys of row `recno` change from `before` (nullptr: a
  // new row) to `after` (nullptr: the row is deleted) in every tag.
  Status KeyChanges(uint32_t recno, const char* before, const char* after);
  // The unique tag `t` lost its entry for `key`: another live row with that
  // key (other than `except`) takes its place.
  Status RefillUnique(const TagState& t, const std::string& key, uint32_t except);

  // --- commits (table_commit.cpp): the row of cursor `c` with its memos and
  // every tag's change, whole or not at all.
  enum class Change { kAppend, kEdit, kDelete };
  // kAppend: *recno receives the new row's number. kEdit, kDelete: row
  // c->recno, whose record lock c holds, from c->orig.
  Status CommitRow(Cursor::Rep* c, Change what, uint32_t* recno);
  // The held rows written to the file (no sync).
  Status WriteHeld();
  // The held rows and their keys committed (synced); a no-op when none.
  // On failure the journal has rolled the appends of the group back.
  Status CommitHeld();
  // The journal's view of the handle's files, after they changed.
  void SetJournalFiles();

  // Every cursor re-resolves its order; those browsing lose their position.
  void InvalidateCursors();
};

enum class Pos { kNone, kBof, kEof, kRow };

struct Cursor::Rep {
  Table* table = nullptr;
  Table::Rep* t = nullptr;
  Cursor* self = nullptr;

  // order
  int tag = -1;  // index into t->tags, -1 natural
  std::string order_name;
  uint64_t layout_version = 0;
  std::unique_ptr<CdxIterator> it;
  bool statement_mode = false;  // SetStatementMode

  // scope, in byte order of the stored keys (lo <= hi)
  bool has_scope = false;
  std::string scope_lo, scope_hi;

  // filter
  std::function<bool(const Cursor&)> filter;
  Expression filter_expr;
  bool has_filter_expr = false;

  // position and buffer
  Pos pos = Pos::kNone;
  uint32_t recno = 0;
  std::string key;  // current key in the order
  std::string buf;  // record_length bytes

  // editing
  CursorState state = CursorState::kBrowse;
  std::string orig;                                      // the row as locked and re-read by Edit
  std::vector<std::optional<std::string>> memo_pending;  // per field
  uint64_t lock_off = 0;
  bool locked = false;
  Pos saved_pos = Pos::kNone;  // where an append started
  uint32_t saved_recno = 0;
  std::string saved_key;

  bool on_row() const { return pos == Pos::kRow || state != CursorState::kBrowse; }
  const TagState* tag_state() const { return tag < 0 ? nullptr : &t->tags[size_t(tag)]; }
  bool descending() const { return tag >= 0 && t->tags[size_t(tag)].info.descending; }

  // cursor.cpp
  Status Sync();       // re-resolves the order after a layout change
  void NewIterator();  // on tags[tag], in this cursor's statement mode
  Status MakeKey(const Value& v, std::string* out) const;
  Status Edge(bool last);
  Status SeekEdge(bool last);
  Status Step(int dir);
  Status Settle(int dir);
  Status LoadEntry(bool* visible);
  bool InScopeAfter(int dir) const;
  bool Visible();
  Status PositionAt(uint32_t recno, bool* visible);
  void SetNoRow(Pos p);
  void CopyView(const Rep& from);  // scope and filters
  Status MakeTwin(std::unique_ptr<Cursor>* out) const;
  Status SeekEntry(const std::string& key, bool ge, uint32_t recno);
  Status MemoFieldBytes(int field, std::string* out) const;
  const FieldDef* Field(int field) const;
  // cursor_edit.cpp
  // The pending memos into new blocks and the buffer's pointers; *written
  // receives the blocks written (made already, for the commit to list).
  Status WriteMemos(std::vector<FileWrite>* written);
  Status CheckBrowse() const;
  // Sync, then in an index order the appends held back committed, so that
  // the tag is complete for a read.
  Status SyncForRead();
  void ReleaseLock();
};

std::string ExtensionLike(const std::string& dbf_path, const char* upper_ext);
// The sibling file (".FPT", ".CDX") of a table, found without regard to case;
// empty when absent.
std::string FindSibling(Env* env, const std::string& dbf_path, const char* upper_ext);
// The folder part of a path ("" or ending in '/').
std::string DirOf(const std::string& path);
// The path with ".DBF" added when its file name has no extension.
std::string WithDbfExtension(const std::string& path);

// table_pack.cpp: fields as a new table takes them (F is written as N, the
// same text layout).
std::vector<FieldDef> CopyableFields(const std::vector<FieldDef>& fields);
// The live rows of `src`, memos included, into the new table
// `dst` (created with src's fields on src's Env), header flags `flags`; with
// `with_tags` also a .CDX beside it with src's tags built from the new rows.
// Every file is synced; none is left behind on failure.
Status CopyLiveRows(Table::Rep* src, const std::string& dst, bool with_tags, uint8_t flags);
// An interrupted pack of the table at `dbf_path` (the real
// path) is finished (its marker is complete) or undone (else), when nobody has
// the table open. OK when there is nothing to do or someone has it open.
Status RecoverPack(Env* env, const std::string& dbf_path);
// Removes what a pack of `dbf_path` may have left (marker first), for a table
// about to be written anew.
Status DiscardPackFiles(Env* env, const std::string& dbf_path);

}  // namespace xbase
