// xbase: the table engine's public interface. Everything a caller may touch is
// declared here (plus the value, status, date, code-page and env headers it
// pulls in); the headers under internal/ are private to the engine.
//
// A Table is one open .DBF file (FoxPro 2.x layout) with its .FPT memo file and
// its structural .CDX index, found beside it without regard to case. A Cursor
// is a position in a table: its own order (a tag or natural order), scope,
// filter, current row and record buffer. Any number of cursors per table.
//
// Multi-user: tables are shared between processes (and between Table handles
// of one process, which behave towards each other exactly as two processes):
// record locks for edits, a header lock for appends, an exclusive open for
// maintenance. Every move re-reads the row from the file, so another writer's
// posted changes show at the next move.
//
// Crashes: every change of a row, with its memos and keys, is one commit
// through a journal beside the table (<name>.JNL); a commit cut short by a
// crash is rolled back, whole, by the next process that opens or reads the
// table (or kept, when all of it had reached the disk).
//
// Thread-safety: none. One thread per process uses the engine.
// Ownership: Table::Open/NewCursor hand out unique_ptrs; a Cursor refers to its
// Table and REQUIRES that it is destroyed before the Table.
// Failure: every operation that can fail returns a Status (never throws). The
// codes the application reacts to: kFileNotFound 5004, kIndexOrder 5016,
// kRecordLocked 5035, kCannotOpen 7008; see status.h for the rest.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/codepage.h"
#include "xbase/dates.h"
#include "xbase/env.h"
#include "xbase/status.h"
#include "xbase/types.h"

namespace xbase {

// ---------------------------------------------------------------------------
// Field lists

// Parses the table-creation text "NAME,Char,30;RATE,Numeric,10,2;D,Date;
// L,Logical;N,Memo;DOC,Blob;OBJ,General;" into fields (names upper-cased, offsets laid
// out). Type words and names are case-insensitive; blanks around items are
// ignored; the last ';' may be left out; Numeric's decimals default to 0.
// kInvalidArgument naming the entry for: an empty list, an unknown type, a
// missing or bad width, a width or decimals out of range (C 1..254, N 1..20
// with decimals 0..15 and at most width - 2), a name that is empty, longer than
// 10 characters, not a letter followed by letters, digits or '_', or a
// duplicate (without regard to case). *fields is untouched on failure.
Status ParseFieldList(std::string_view text, std::vector<FieldDef>* fields);
// The same text for fields: "Char,%d;" "Numeric,%d,%d;" "Date;" "Logical;"
// "Memo;" "Blob;" "General;". Read-only types of other tools: F as Numeric,
// anything else as Char of its length.
std::string FormatFieldList(const std::vector<FieldDef>& fields);

// ---------------------------------------------------------------------------
// Values for seeks, scopes and Locate (types.h Value)

inline Value TextValue(std::string_view bytes) {
  Value v;
  v.type = ValueType::kChar;
  v.str = std::string(bytes);
  return v;
}
inline Value NumberValue(double num) {
  Value v;
  v.type = ValueType::kNumber;
  v.num = num;
  return v;
}
inline Value DateValue(int32_t julian_day) {
  Value v;
  v.type = ValueType::kDate;
  v.date = julian_day;
  return v;
}
inline Value LogicalValue(bool b) {
  Value v;
  v.type = ValueType::kLogical;
  v.logical = b;
  return v;
}

// ---------------------------------------------------------------------------
// Tables

enum class OpenMode {
  kShared,     // read-write, shared with other handles and processes
  kExclusive,  // read-write, nobody else may have the table open
  kReadOnly,   // shared, no writes (kWrongState on any change)
};

struct CreateOptions {
  int memo_block_size = 64;  // bytes per .FPT block, 1..65535
  Env* env = nullptr;        // the file system; nullptr: Env::Default()
};

struct OpenOptions {
  // The file system of the table and every cursor, copy and pack of it;
  // nullptr: Env::Default(). REQUIRES: it outlives the Table.
  Env* env = nullptr;
};

struct TagOptions {
  bool unique = false;      // one entry per key: the lowest record number
  bool descending = false;  // cursors walk it from the highest key
  std::string for_expr;     // only rows where it is true get an entry
};

struct TagInfo {
  std::string name;      // upper case, at most 10 characters
  std::string key_expr;  // as stored in the index
  std::string for_expr;  // empty when none
  bool unique = false;
  bool descending = false;
  int key_length = 0;
  ValueType key_type = ValueType::kChar;  // what a seek key must be (kDate: Julian day)
};

class Cursor;

class Table {
 public:
  // Writes a new empty table at `path` (".DBF" is added when the name has no
  // extension): version 0x03, or 0xF5 plus an .FPT when a field is M or B;
  // code-page mark 0x03. An existing table of that name is replaced and an old
  // .CDX beside it removed. Fields are validated as ParseFieldList does, their
  // offsets recomputed. kInvalidArgument for bad fields or options, kCannotOpen
  // when that table is open (here or in another process), kIoError when
  // writing fails; no file of the new table is left behind on failure.
  static Status Create(const std::string& path, const std::vector<FieldDef>& fields,
                       const CreateOptions& options = {});

  // Opens `path` (".DBF" added when the name has no extension), found without
  // regard to case. kFileNotFound with the path when the table, or the memo
  // file it needs, is missing; kCannotOpen when it is open exclusively
  // elsewhere, or kExclusive is asked while anyone has it open; kCorrupt
  // (naming the file and what is wrong) when a header breaks the format: a
  // field length its type does not allow (C 1-254, N 1-20, D 8, L 1, M 10 or
  // 4...), a record length that does not match the fields, a memo file whose
  // next free block lies beyond its end, an index whose tag headers or root
  // pages lie outside it (a missing .CDX just means no tags). Damaged bytes
  // met later (a memo length past the end of the memo file, an index page
  // outside the file) fail that read or change with kCorrupt; nothing is
  // written on the strength of them.
  // A pack that was cut short (by a crash or an I/O error) is finished or
  // undone first, when nobody else has the table open (see Pack), and a commit
  // cut short is finished (kept or rolled back); kIoError when a finish it
  // must make fails.
  static Status Open(const std::string& path, OpenMode mode, std::unique_ptr<Table>* out,
                     const OpenOptions& options = {});

  // True when `dir` holds the table `name` (".DBF" added when it has no
  // extension), without regard to case.
  static bool Exists(const std::string& dir, const std::string& name, Env* env = nullptr);

  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table();  // REQUIRES: every cursor of this table is destroyed

  const std::string& path() const;  // the .DBF as found on disk
  OpenMode mode() const;
  Env* env() const;  // never nullptr
  const std::vector<FieldDef>& fields() const;
  // Position of the field named `name` (any case), -1 when there is none.
  int FieldIndex(std::string_view name) const;
  std::vector<TagInfo> Tags() const;
  bool HasTag(std::string_view name) const;  // any case
  int memo_block_size() const;               // 0 without a memo file

  // Physical record count (deleted rows included, rows missing from a short
  // file excluded), read fresh from the header.
  Status RecordCount(uint32_t* count);

  // Adds (or replaces) tag `name`: compiles `key_expr` (and options.for_expr),
  // evaluates it for every live row and builds the tag in one pass. Creates
  // the .CDX when absent (and sets header flag 0x01). kBadExpression for an
  // expression that does not compile or has no usable key; kInvalidArgument
  // for a bad name (1..10 letters, digits, '_'); kWrongState when read-only.
  // Cursors of this table lose their position (they stay in their order).
  Status AddTag(const std::string& name, const std::string& key_expr,
                const TagOptions& options = {});
  // Exclusive only (kWrongState otherwise; also while a cursor is editing):
  // removes deleted rows for good, compacts the memo file, rebuilds every tag.
  // Record numbers change; every cursor loses its position.
  // Crash-safe: the new .DBF, .FPT and .CDX are written and synced beside the
  // old ones, a marker naming them is synced, and only then do they replace
  // the old files. A crash or an I/O error at any moment leaves the table as
  // it was or fully packed (Open finishes or undoes what was cut short). An
  // error is always returned as such; after one the handle is on whichever
  // of the two the files hold, or refuses changes (the error again) when it
  // could not tell. A table without tags, deleted rows or unused memo blocks
  // is packed already: only its header's index flag is cleared.
  Status Pack();
  // Exclusive only: no rows, an empty memo file, every tag emptied.
  Status Zap();
  // Commits what an exclusive open holds back (see Cursor::Post) and makes it
  // durable; OK at once otherwise. The destructor does the same, but cannot
  // report a failure. On failure the appends held back are undone.
  Status Flush();
  // A new empty table `dst_path` with the same fields and memo block size, no
  // tags, on `env` (nullptr: this table's Env). Fails as Create does.
  Status CopyStructure(const std::string& dst_path, Env* env = nullptr) const;
  // A new table `dst_path` with the same fields and every live row in record
  // order, memos included; no tags.
  Status CopyTo(const std::string& dst_path);

  // A new cursor in natural order, not positioned (Bof() and Eof() both true).
  std::unique_ptr<Cursor> NewCursor();

  struct Rep;  // engine-internal (table.h)

 private:
  friend class Cursor;
  explicit Table(std::unique_ptr<Rep> rep);
  std::unique_ptr<Rep> rep_;
};

// ---------------------------------------------------------------------------
// Cursors

enum class SeekMode {
  kExact,    // the key (a partial text key padded to the key length) equals it
  kPrefix,   // the first key beginning with the given bytes
  kNearest,  // the first key at or after the given bytes (soft seek)
};

enum class CursorState { kBrowse, kEdit, kInsert };

struct LocateTerm {
  std::string field;  // any case
  Value value;        // C/M fields: kChar; N: kNumber; D: kDate; L: kLogical
};

struct LocateOptions {
  bool partial = false;           // C fields: the field text begins with the value
  bool case_insensitive = false;  // C fields: Windows-1252 letters compared upper-cased
};

// Positions: a cursor is on a row, or on no row at all: Bof() (before the
// first row), Eof() (after the last), or both (not positioned yet, or nothing
// visible). Visible rows are the live (not deleted) rows of the current order
// that lie in the scope and pass the filter. Next from Bof goes to the first
// row, Prior from Eof to the last; Next at Eof and Prior at Bof stay put. Every
// move reads the row fresh from the file. Moves, seeks, SetOrder and Locate
// REQUIRE state() == kBrowse (kWrongState otherwise).
//
// Keys for seeks and scopes: character tags take kChar bytes (shorter keys are
// partial; for an UPPER() tag upper-case them with Cp1252Upper), numeric tags
// kNumber, date tags kDate (or kNumber, the Julian day), logical tags kLogical;
// another type is kInvalidArgument. Equal keys come in record-number order.
// A descending tag is walked from its highest key, and seeks and scopes work
// in that logical order (equal keys then come highest record number first).
//
// Changes made through other cursors, handles or processes: the row is read
// again at every move, a natural-order walk past the last known row re-reads
// the header count, and index walks find their place again after the tag
// changed. After AddTag, Pack or Zap through this table handle, its cursors
// keep their order but are no longer positioned.
class Cursor {
 public:
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;
  ~Cursor();  // an edit in progress is cancelled and its lock released

  Table& table() const;

  // --- order, scope, filter (none of these moves the cursor, except that
  // SetOrder keeps the current row when the new order has it and otherwise
  // leaves the cursor not positioned)
  // A tag name (any case) or "" for natural (record number) order.
  // kIndexOrder when the table has no such tag; kBadExpression when the tag's
  // expression cannot be evaluated here.
  Status SetOrder(std::string_view tag);
  const std::string& order() const;  // upper-case tag name, "" for natural
  // Statement mode, for the scans of one query (off by default): while it is
  // on, a move to the next entry of the index leaf the cursor is on does not
  // look for changes other writers made to the tag; seeks, First/Last and
  // moves onto another leaf still do, and every row is still read fresh. So a
  // scan sees every change made before it began, and may miss keys another
  // writer adds or moves within the leaf it is walking while it walks it.
  void SetStatementMode(bool on);
  // Inclusive key range of the current order: a key is in scope when its first
  // len(lo) bytes are >= lo and its first len(hi) bytes are <= hi (in the logical
  // order: for a descending tag, lo is the high end). Natural order has no
  // scope: kIndexOrder. Cleared by SetOrder.
  Status SetScope(const Value& lo, const Value& hi);
  void ClearScope();
  bool has_scope() const;
  // Rows for which `filter` returns false are skipped. The filter is called
  // with this cursor (or a copy of it, during Count) positioned on the
  // candidate row; it must read the row through the cursor it is given.
  void SetFilter(std::function<bool(const Cursor&)> filter);
  // A logical expression over the table's fields, e.g. "TAKEN = 'A'".
  // kBadExpression when it does not compile or is not logical.
  Status SetFilterExpression(std::string_view text);
  void ClearFilter();  // both kinds

  // --- moves
  Status First();
  Status Last();
  Status Next();
  Status Prior();
  // The row `recno` when it is visible in the current order (position kept by
  // its key there); otherwise no row (Eof() true) and still OK.
  Status Go(uint32_t recno);
  // Reads the current row again (after another writer's change); a row that
  // has gone (deleted elsewhere) leaves the cursor where Next would.
  Status Refresh();
  bool Eof() const;
  bool Bof() const;
  uint32_t RecNo() const;  // 0 when on no row; the new row's number after an append posts
  // The current row's key in the current order ("" in natural order or on no row).
  std::string Key() const;

  // --- seeks on the current order (kIndexOrder in natural order)
  // *found: kExact/kPrefix whether a matching visible row was found; on a
  // miss the cursor is at Eof. kNearest: the cursor is on the first visible row
  // at or after the key (Eof when there is none) and *found tells whether that
  // row's key begins with the given bytes (equals it, for non-text keys).
  Status Seek(const Value& key, SeekMode mode, bool* found);
  // The last visible row whose key begins with `prefix`; Eof on a miss.
  Status SeekLast(const Value& prefix, bool* found);
  // The first visible row of the current order, from the top, where every term
  // matches (C: right-trimmed text equal, or the prefix with partial; N, D, L:
  // equal values). Eof on a miss. kInvalidArgument for an unknown field or a
  // value of the wrong type.
  Status Locate(const std::vector<LocateTerm>& terms, const LocateOptions& options, bool* found);

  // --- counting: visible rows (scope and filter apply); the cursor does
  // not move.
  Status Count(uint32_t* count);
  Status IsEmpty(bool* empty);

  // --- record buffer (fields by position in Table::fields(), or by name).
  // On no row every getter returns the blank value; a bad field position or
  // name reads as blank and is kInvalidArgument for setters.
  // C: right-trimmed bytes; N/F: the number text trimmed; D: "yyyymmdd" or "";
  // L: "T", "F" or ""; M/B: the memo bytes ("" when it cannot be read).
  std::string GetString(int field) const;
  double GetNumber(int field) const;                  // N/F text (blank or bad text: 0), I, Y
  int32_t GetDate(int field) const;                   // Julian day, 0 for blank or bad text
  bool GetLogical(int field) const;                   // 'T' 't' 'Y' 'y' are true
  bool IsBlank(int field) const;                      // all blanks (M/B: no memo)
  Status GetMemo(int field, std::string* out) const;  // kCorrupt for a bad memo pointer
  // Setters REQUIRE state() != kBrowse (kWrongState). Strings are Windows-1252
  // bytes. SetString: C cut to the width and blank padded; N parsed as a
  // number, D as "yyyymmdd", L as T/F/Y/N, M/B as SetMemo.
  Status SetString(int field, std::string_view bytes);
  // Right-aligned with the field's decimals; kInvalidArgument when too wide.
  Status SetNumber(int field, double num);
  Status SetDate(int field, int32_t julian_day);  // 0 = blank
  Status SetLogical(int field, bool b);
  Status SetBlank(int field);
  Status SetMemo(int field, std::string_view bytes);  // "" = no memo

  std::string GetString(std::string_view field) const;
  double GetNumber(std::string_view field) const;
  int32_t GetDate(std::string_view field) const;
  bool GetLogical(std::string_view field) const;
  bool IsBlank(std::string_view field) const;
  Status GetMemo(std::string_view field, std::string* out) const;
  Status SetString(std::string_view field, std::string_view bytes);
  Status SetNumber(std::string_view field, double num);
  Status SetDate(std::string_view field, int32_t julian_day);
  Status SetLogical(std::string_view field, bool b);
  Status SetBlank(std::string_view field);
  Status SetMemo(std::string_view field, std::string_view bytes);

  // The raw record bytes of the buffer (delete flag first) and its layout, for
  // expression evaluation. data is nullptr on no row outside edit/insert.
  RecordView record() const;

  // --- editing
  CursorState state() const;
  // Insert state with a blank buffer. kWrongState when not browsing or the
  // table is read-only.
  Status Append();
  // Edit state on the current row: takes its record lock (kRecordLocked when
  // another cursor, handle or process holds it) and re-reads the row.
  // kWrongState on no row, or when the row was deleted meanwhile.
  Status Edit();
  // Writes memo blocks, the record and every tag's change, then releases the
  // lock; the cursor stays on the row. An append takes the header lock
  // (waiting), numbers the row after the current last one, locks it, and
  // updates the header: nobody else can lock, edit or delete the new row
  // before it has every key. In a table with tags the change is one commit,
  // synced to disk when Post returns: after a crash at any moment the row and
  // all its keys are there, or none of them (a table without a .CDX has its
  // row written directly, not synced). On failure nothing is changed; the
  // state and buffer are kept, so the caller may fix and post again, or
  // cancel. An edit that leaves the row's bytes as Edit read them and sets no
  // memo writes nothing (it only releases the lock).
  // In an exclusive open, appends are held back and committed together (in
  // one commit, their keys added in bulk) when the table is next read in an
  // index order, a row is edited or deleted, a tag is added, the table is
  // packed, zapped, flushed or closed; a crash before that loses those
  // appends, never part of one.
  Status Post();
  // Drops the buffer's changes and releases the lock; after an append the
  // cursor is back where it was.
  Status Cancel();
  // Marks the current row deleted (under its record lock, taken unless this
  // cursor is editing it) and removes its keys, in one commit as Post; the
  // cursor moves on to the next visible row, or to Eof. On failure nothing is
  // changed (an edit stays in edit). In insert state it is Cancel.
  Status Delete();

  struct Rep;  // engine-internal (table.h)

 private:
  friend class Table;
  explicit Cursor(std::unique_ptr<Rep> rep);
  std::unique_ptr<Rep> rep_;
};

}  // namespace xbase
