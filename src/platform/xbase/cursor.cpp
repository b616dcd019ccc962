// Cursor: orders, scopes, filters, moves, seeks and counting. The record
// buffer and editing are in cursor_edit.cpp.
//
// Directions: `dir` is logical (+1 towards Eof). A descending tag is stored
// ascending, so its physical direction is the opposite: pd = -dir.
// Moving in index order:
//   Step(dir)   one entry on from the current one (found again by key and
//               record number when the iterator is not on it any more)
//   Settle(dir) from the iterator's entry on, skip what is not visible: rows
//               deleted (also by tools that leave them in the tags), filtered,
//               or out of scope behind the start; stop at the scope's far end
// Natural order does the same over record numbers.
#include <algorithm>
#include <cmath>

#include "xbase/internal/coding.h"
#include "xbase/internal/table.h"

namespace xbase {

namespace {

// As the record number of a backward seek it sorts behind every row with the same key, so the seek
// lands on the last of them.
constexpr uint32_t kMaxRecno = 0xFFFFFFFFu;

// Compares no more of the key than the bound has, so a short bound covers all keys that start with
// it: for bound "AB" the key "ABC" is neither less nor greater.
bool PrefixLess(std::string_view key, const std::string& bound) {
  return key.substr(0, bound.size()) < bound;
}
bool PrefixGreater(std::string_view key, const std::string& bound) {
  return key.substr(0, bound.size()) > bound;
}

Status NoOrder(const std::string& path) {
  return Status::Error(ErrorCode::kIndexOrder, path, "no index order is set");
}

}  // namespace

// The table keeps a plain pointer to the Rep in its cursor list; the destructor takes it out
// again. self lets Visible() hand this cursor to the filter.
Cursor::Cursor(std::unique_ptr<Rep> rep) : rep_(std::move(rep)) {
  rep_->self = this;
  rep_->t->cursors.push_back(rep_.get());
}

Cursor::~Cursor() {
  // The lock is released while the Rep and its table pointer are still in use. The cursor does not
  // own the table, so it must be destroyed before the table is.
  rep_->ReleaseLock();
  auto& v = rep_->t->cursors;
  v.erase(std::remove(v.begin(), v.end(), rep_.get()), v.end());
}

std::unique_ptr<Cursor> Table::NewCursor() {
  auto r = std::make_unique<Cursor::Rep>();
  r->table = this;
  r->t = rep_.get();
  // Starting from the table's current version, the first Sync() has nothing to do unless the
  // layout changes in between.
  r->layout_version = rep_->layout_version;
  r->buf.assign(rep_->header.record_length, ' ');
  return std::unique_ptr<Cursor>(new Cursor(std::move(r)));
}

Table& Cursor::table() const { return *rep_->table; }

// ---------------------------------------------------------------------------
// Rep helpers

Status Cursor::Rep::CheckBrowse() const {
  // Moves read rows into buf, which would overwrite a record being edited.
  if (state != CursorState::kBrowse)
    return Status::WrongState(t->path, "the cursor is editing: post or cancel first");
  return Status::Ok();
}

// Catches up after the table's layout has changed. The tag number and the iterator belong to the
// old layout, so the tag is looked up again by name and gets a fresh iterator, which has no
// position yet.
Status Cursor::Rep::Sync() {
  if (layout_version == t->layout_version) return Status::Ok();
  layout_version = t->layout_version;
  it.reset();
  // While browsing, the row is given up and the next move starts from an end. During an edit, pos,
  // recno and key are kept.
  if (state == CursorState::kBrowse) SetNoRow(Pos::kNone);
  tag = order_name.empty() ? -1 : t->FindTag(order_name);
  // The order no longer exists: fall back to natural order. The scope goes with it, because its
  // bounds are keys of that tag.
  if (tag < 0) {
    order_name.clear();
    has_scope = false;
    return Status::Ok();
  }
  NewIterator();
  return Status::Ok();
}

Status Cursor::Rep::SyncForRead() {
  XBASE_RETURN_IF_ERROR(Sync());
  // A held group is committed before the tag is read. Natural order reads the records directly and
  // does not need this.
  if (tag >= 0 && t->held.group) return t->CommitHeld();
  return Status::Ok();
}

// Needs tag >= 0. The iterator must be placed by a seek, First() or Last() before its entry is
// used.
void Cursor::Rep::NewIterator() {
  it = std::make_unique<CdxIterator>(t->cdx.get(), t->tags[size_t(tag)].tag);
  it->set_statement_mode(statement_mode);
}

// The scope bounds are encoded keys, so both cursors must be on the same tag. The order itself is
// not copied.
void Cursor::Rep::CopyView(const Rep& from) {
  has_scope = from.has_scope;
  scope_lo = from.scope_lo;
  scope_hi = from.scope_hi;
  filter = from.filter;
  filter_expr = from.filter_expr;
  has_filter_expr = from.has_filter_expr;
}

void Cursor::Rep::SetNoRow(Pos p) {
  pos = p;
  recno = 0;
  key.clear();
}

// Turns a value into the bytes stored in the current tag. A character key is cut to the key length
// but not padded, so that callers can use a shorter one as a prefix. A date tag also takes a plain
// number as the day value.
Status Cursor::Rep::MakeKey(const Value& v, std::string* out) const {
  const TagState* ts = tag_state();
  if (!ts) return NoOrder(t->path);
  const int kl = ts->info.key_length;
  auto wrong = [&] {
    return Status::InvalidArgument(t->path, "key value does not fit tag " + ts->info.name);
  };
  switch (ts->info.key_type) {
    case ValueType::kChar:
      if (v.type != ValueType::kChar) return wrong();
      *out = v.str.substr(0, size_t(kl));
      return Status::Ok();
    case ValueType::kNumber:
      if (v.type != ValueType::kNumber) return wrong();
      *out = coding::EncodeNumberKey(v.num);
      return Status::Ok();
    case ValueType::kDate:
      if (v.type != ValueType::kDate && v.type != ValueType::kNumber) return wrong();
      *out = coding::EncodeNumberKey(v.type == ValueType::kDate ? double(v.date) : v.num);
      return Status::Ok();
    case ValueType::kLogical:
      if (v.type != ValueType::kLogical) return wrong();
      *out = ValueToKey(v, kl);
      return Status::Ok();
  }
  return wrong();
}

bool Cursor::Rep::Visible() {
  // Tested first, so the filters are not run for deleted rows.
  if (buf[0] == dbf::kDeleted) return false;
  if (!filter && !has_filter_expr) return true;
  Pos was = pos;
  pos = Pos::kRow;  // the filter reads the row through the cursor
  bool ok = (!has_filter_expr || filter_expr.EvaluateLogical(t->View(buf.data()))) &&
            (!filter || filter(*self));
  // Whether the cursor really stands on this row is for the caller to decide, so the old position
  // is put back.
  pos = was;
  return ok;
}

// Loads the row of the iterator's entry (index order) or of `recno` (natural).
Status Cursor::Rep::LoadEntry(bool* visible) {
  *visible = false;
  // The record number comes from the index entry or, in natural order, from recno, which the
  // caller must have set.
  uint32_t r = tag >= 0 ? it->recno() : recno;
  if (r == 0) return Status::Ok();
  // known_count may lag behind rows appended elsewhere, so it is refreshed before the number is
  // judged. An entry that still points past the end is reported as not visible, not as an error.
  if (r > t->known_count) {
    XBASE_RETURN_IF_ERROR(t->RefreshCount());
    if (r > t->known_count) return Status::Ok();
  }
  bool present = false;
  XBASE_RETURN_IF_ERROR(t->ReadRecord(r, buf.data(), &present));
  if (!present) return Status::Ok();
  recno = r;
  *visible = Visible();
  return Status::Ok();
}

// Ends on a visible row or with no row at all. The iterator, or recno in natural order, must
// already be at the first candidate; that candidate is tested before any move.
Status Cursor::Rep::Settle(int dir) {
  const Pos end = dir > 0 ? Pos::kEof : Pos::kBof;
  if (tag < 0) {
    for (;;) {
      if (recno < 1) {
        SetNoRow(Pos::kBof);
        return Status::Ok();
      }
      // Asking again at the known end lets rows appended in the meantime be reached before Eof is
      // declared.
      if (recno > t->known_count) XBASE_RETURN_IF_ERROR(t->RefreshCount());
      if (recno > t->known_count) {
        SetNoRow(Pos::kEof);
        return Status::Ok();
      }
      bool visible = false;
      XBASE_RETURN_IF_ERROR(LoadEntry(&visible));
      if (visible) {
        pos = Pos::kRow;
        return Status::Ok();
      }
      // For dir = -1 the addition wraps as intended: 1 + 0xFFFFFFFF is 0, which the test at the
      // top turns into Bof.
      recno += uint32_t(dir);
    }
  }
  const int pd = descending() ? -dir : dir;
  for (;;) {
    if (!it->valid()) {
      SetNoRow(end);
      return Status::Ok();
    }
    std::string_view k = it->key();
    bool skip = false;
    if (has_scope) {
      bool below = PrefixLess(k, scope_lo), above = PrefixGreater(k, scope_hi);
      // Only the far bound ends the walk. Going up through scope "B".."D", key "A" is skipped and
      // key "E" stops; going down, "E" is skipped and "A" stops.
      if ((pd > 0 && above) || (pd < 0 && below)) {
        SetNoRow(end);
        return Status::Ok();
      }
      skip = below || above;
    }
    bool visible = false;
    if (!skip) {
      // Key() returns this while Visible() has pos set to kRow. Entries outside the scope skip
      // both the copy and the record read.
      key.assign(k.data(), k.size());  // the filter may ask for it
      XBASE_RETURN_IF_ERROR(LoadEntry(&visible));
    }
    if (visible) {
      pos = Pos::kRow;
      return Status::Ok();
    }
    XBASE_RETURN_IF_ERROR(pd > 0 ? it->Next() : it->Prev());
  }
}

// The cursor must be on a row, so recno is at least 1 and recno - 1 below cannot wrap.
Status Cursor::Rep::Step(int dir) {
  if (tag < 0) {
    recno += uint32_t(dir);
    return Settle(dir);
  }
  const int pd = descending() ? -dir : dir;
  // Both key and record number must agree, because several rows can share a key and one row's key
  // can change.
  if (it->valid() && it->recno() == recno && it->key() == key) {
    XBASE_RETURN_IF_ERROR(pd > 0 ? it->Next() : it->Prev());
  } else if (pd > 0) {
    // Not on our entry any more (posted elsewhere, or not in the tag): go by
    // key and record number to the entry after it.
    if (recno == kMaxRecno) return Status::WrongState(t->path, "record number out of range");
    // Entries with equal keys are ordered by record number: from key "AB" and row 7 the search
    // starts at "AB", row 8. The check above keeps recno + 1 from wrapping to 0.
    XBASE_RETURN_IF_ERROR(it->SeekGE(key, recno + 1));
  } else {
    XBASE_RETURN_IF_ERROR(it->SeekLE(key, recno - 1));
  }
  return Settle(dir);
}

// Finds the first (ge) or last entry whose key starts with k. In a tag of key length 4, "AB" is
// filled up to AB 00 00 for the first and to AB FF FF for the last.
Status Cursor::Rep::SeekEntry(const std::string& k, bool ge, uint32_t r) {
  const int kl = tag_state()->info.key_length;
  std::string full = k;
  full.resize(size_t(kl), ge ? '\0' : '\xFF');
  return ge ? it->SeekGE(full, r) : it->SeekLE(full, r);
}

Status Cursor::Rep::Edge(bool last) {
  XBASE_RETURN_IF_ERROR(SeekEdge(last));
  // The end entry itself may be hidden, so the walk goes inwards: forward from the first, backward
  // from the last.
  XBASE_RETURN_IF_ERROR(Settle(last ? -1 : 1));
  if (pos != Pos::kRow) SetNoRow(Pos::kNone);  // nothing visible: both ends at once
  return Status::Ok();
}

// Places the iterator (or recno) at the first or last entry that may be visible.
Status Cursor::Rep::SeekEdge(bool last) {
  if (tag < 0) {
    // Makes Last() include rows appended elsewhere. In an empty table recno becomes 0, which
    // Settle() turns into Bof.
    if (last) XBASE_RETURN_IF_ERROR(t->RefreshCount());
    recno = last ? t->known_count : 1;
    return Status::Ok();
  }
  // True for the first row of an ascending tag and for the last row of a descending one; the other
  // two cases start from the highest key.
  const bool low_end = last == descending();  // start from the lowest stored key
  // Starting at the near scope bound saves walking over the entries in front of it.
  if (has_scope)
    return low_end ? SeekEntry(scope_lo, true, 0) : SeekEntry(scope_hi, false, kMaxRecno);
  return low_end ? it->First() : it->Last();
}

// Puts the cursor on row `r` in the current order when it is visible there.
Status Cursor::Rep::PositionAt(uint32_t r, bool* visible) {
  *visible = false;
  // Set before the row is read: LoadEntry() takes the number from here in natural order, and the
  // filter may ask for it.
  recno = r;
  if (r == 0) {
    SetNoRow(Pos::kEof);
    return Status::Ok();
  }
  if (tag < 0) {
    XBASE_RETURN_IF_ERROR(LoadEntry(visible));
  } else {
    if (r > t->known_count) XBASE_RETURN_IF_ERROR(t->RefreshCount());
    bool present = false;
    if (r <= t->known_count) XBASE_RETURN_IF_ERROR(t->ReadRecord(r, buf.data(), &present));
    const TagState* ts = tag_state();
    // A row that is deleted or left out by the tag's condition has no place in this order, so no
    // seek is made.
    if (present && buf[0] != dbf::kDeleted && ts->Includes(t->View(buf.data()))) {
      std::string k;
      ts->key.EvaluateKey(t->View(buf.data()), &k);
      XBASE_RETURN_IF_ERROR(it->SeekGE(k, r));
      // The key is computed from the record, so the tag may lack a matching entry; the iterator
      // then stands on a neighbour, which does not count.
      bool exact = it->valid() && it->recno() == r && it->key() == k;
      bool in_scope = !has_scope || (!PrefixLess(k, scope_lo) && !PrefixGreater(k, scope_hi));
      // Must be set before Visible() runs, since the filter may read it.
      key = k;
      *visible = exact && in_scope && Visible();
    }
  }
  if (*visible) {
    pos = Pos::kRow;
  } else {
    SetNoRow(Pos::kEof);
  }
  return Status::Ok();
}

// ---------------------------------------------------------------------------
// Order, scope, filter

Status Cursor::SetOrder(std::string_view name) {
  Rep& r = *rep_;
  XBASE_RETURN_IF_ERROR(r.CheckBrowse());
  XBASE_RETURN_IF_ERROR(r.SyncForRead());
  int tag = -1;
  if (!name.empty()) {
    tag = r.t->FindTag(name);
    if (tag < 0) {
      // The tag may be new in the index file. Following the index can change the layout, so Sync()
      // has to run before the name is looked up again.
      XBASE_RETURN_IF_ERROR(r.t->FollowIndex());  // added elsewhere since?
      XBASE_RETURN_IF_ERROR(r.Sync());
      tag = r.t->FindTag(name);
    }
    if (tag < 0) {
      return Status::Error(ErrorCode::kIndexOrder, r.t->path,
                           "index order '" + std::string(name) + "' cannot be opened");
    }
    XBASE_RETURN_IF_ERROR(r.t->tags[size_t(tag)].usable);
  }
  // Saved now because SetNoRow() below clears both; the row is looked up again in the new order.
  const bool had_row = r.pos == Pos::kRow;
  const uint32_t row = r.recno;
  r.tag = tag;
  r.order_name = tag < 0 ? "" : r.t->tags[size_t(tag)].info.name;
  // The bounds were encoded for the previous tag and mean nothing in another one.
  r.has_scope = false;
  r.it.reset();
  if (tag >= 0) r.NewIterator();
  r.SetNoRow(Pos::kNone);
  if (!had_row) return Status::Ok();
  // The first call may have run in natural order, where a held group is not committed; the new tag
  // needs that before it is read.
  XBASE_RETURN_IF_ERROR(r.SyncForRead());
  bool visible = false;
  XBASE_RETURN_IF_ERROR(r.PositionAt(row, &visible));
  // PositionAt() leaves Eof, where Next() would stay put. With kNone, Next() starts at the first
  // row and Prior() at the last.
  if (!visible) r.SetNoRow(Pos::kNone);
  return Status::Ok();
}

const std::string& Cursor::order() const { return rep_->order_name; }

void Cursor::SetStatementMode(bool on) {
  // Kept in the Rep as well, so that iterators created later get the same mode.
  rep_->statement_mode = on;
  if (rep_->it) rep_->it->set_statement_mode(on);
}

// lo is the bound met first in logical order. The cursor does not move; the scope takes effect
// with the next move or seek.
Status Cursor::SetScope(const Value& lo, const Value& hi) {
  Rep& r = *rep_;
  XBASE_RETURN_IF_ERROR(r.Sync());
  std::string a, b;
  // Both keys are built before anything is stored, so a value that does not fit leaves the old
  // scope in place.
  XBASE_RETURN_IF_ERROR(r.MakeKey(lo, &a));
  XBASE_RETURN_IF_ERROR(r.MakeKey(hi, &b));
  // Keys are stored ascending: a descending scope from 90 to 10 is kept with 10 in scope_lo and 90
  // in scope_hi.
  if (r.descending()) std::swap(a, b);
  r.scope_lo = std::move(a);
  r.scope_hi = std::move(b);
  r.has_scope = true;
  return Status::Ok();
}

void Cursor::ClearScope() { rep_->has_scope = false; }
bool Cursor::has_scope() const { return rep_->has_scope; }

void Cursor::SetFilter(std::function<bool(const Cursor&)> filter) {
  // Works in addition to a filter expression: a row must pass both. An empty function removes this
  // one.
  rep_->filter = std::move(filter);
}

Status Cursor::SetFilterExpression(std::string_view text) {
  Expression e;
  // Compiled into a local, so a bad text leaves the previous filter expression active.
  Status s = Expression::Compile(text, rep_->t->fields, &e);
  if (!s.ok()) return Status::Error(ErrorCode::kBadExpression, rep_->t->path, s.text());
  if (e.type() != ValueType::kLogical)
    return Status::Error(ErrorCode::kBadExpression, rep_->t->path,
                         "filter is not a logical expression");
  rep_->filter_expr = std::move(e);
  rep_->has_filter_expr = true;
  return Status::Ok();
}

// Drops both kinds of filter. The position stays as it is until the next move.
void Cursor::ClearFilter() {
  rep_->filter = nullptr;
  rep_->filter_expr = Expression();
  rep_->has_filter_expr = false;
}

// ---------------------------------------------------------------------------
// Moves

Status Cursor::First() {
  XBASE_RETURN_IF_ERROR(rep_->CheckBrowse());
  XBASE_RETURN_IF_ERROR(rep_->SyncForRead());
  return rep_->Edge(false);
}

Status Cursor::Last() {
  XBASE_RETURN_IF_ERROR(rep_->CheckBrowse());
  XBASE_RETURN_IF_ERROR(rep_->SyncForRead());
  return rep_->Edge(true);
}

Status Cursor::Next() {
  Rep& r = *rep_;
  XBASE_RETURN_IF_ERROR(r.CheckBrowse());
  XBASE_RETURN_IF_ERROR(r.SyncForRead());
  // Judged after SyncForRead(), which may have dropped the row; the move then starts over at the
  // first row. At Eof the cursor stays, even if rows have been appended since.
  switch (r.pos) {
    case Pos::kNone:
    case Pos::kBof:
      return r.Edge(false);
    case Pos::kEof:
      return Status::Ok();
    case Pos::kRow:
      return r.Step(1);
  }
  return Status::Ok();
}

Status Cursor::Prior() {
  Rep& r = *rep_;
  XBASE_RETURN_IF_ERROR(r.CheckBrowse());
  XBASE_RETURN_IF_ERROR(r.SyncForRead());
  // The mirror image of Next(): from Eof or no position it goes to the last row, and at Bof it
  // stays.
  switch (r.pos) {
    case Pos::kNone:
    case Pos::kEof:
      return r.Edge(true);
    case Pos::kBof:
      return Status::Ok();
    case Pos::kRow:
      return r.Step(-1);
  }
  return Status::Ok();
}

Status Cursor::Go(uint32_t recno) {
  XBASE_RETURN_IF_ERROR(rep_->CheckBrowse());
  XBASE_RETURN_IF_ERROR(rep_->SyncForRead());
  bool visible = false;
  // A row that is missing, deleted, filtered out or outside the scope is not an error: the status
  // is Ok and the cursor is at Eof.
  return rep_->PositionAt(recno, &visible);
}

Status Cursor::Refresh() {
  Rep& r = *rep_;
  XBASE_RETURN_IF_ERROR(r.CheckBrowse());
  const uint64_t before = r.layout_version;
  XBASE_RETURN_IF_ERROR(r.SyncForRead());
  // After a layout change Sync() has already dropped the position, so there is no row to read
  // again.
  if (r.pos != Pos::kRow || before != r.layout_version) return Status::Ok();
  if (r.tag < 0) return r.Settle(1);  // this row again, or the next visible one
  const std::string k = r.key;
  const uint32_t row = r.recno;
  // Seeks the old key and record number. If that entry is gone, the next one in logical order is
  // taken, which in a descending tag is the one stored before it. The cursor does not follow a row
  // whose key has changed.
  XBASE_RETURN_IF_ERROR(r.descending() ? r.it->SeekLE(k, row) : r.it->SeekGE(k, row));
  return r.Settle(1);
}

// kNone counts as both ends, so loops that test either end stop on an empty view.
bool Cursor::Eof() const { return rep_->pos == Pos::kEof || rep_->pos == Pos::kNone; }
bool Cursor::Bof() const { return rep_->pos == Pos::kBof || rep_->pos == Pos::kNone; }
uint32_t Cursor::RecNo() const { return rep_->on_row() ? rep_->recno : 0; }
std::string Cursor::Key() const { return rep_->pos == Pos::kRow ? rep_->key : std::string(); }

// ---------------------------------------------------------------------------
// Seeks

Status Cursor::Seek(const Value& key, SeekMode mode, bool* found) {
  Rep& r = *rep_;
  *found = false;
  XBASE_RETURN_IF_ERROR(r.CheckBrowse());
  XBASE_RETURN_IF_ERROR(r.SyncForRead());
  std::string k;
  // Also fails when no order is set, so the tag state below is not null.
  XBASE_RETURN_IF_ERROR(r.MakeKey(key, &k));
  const TagState* ts = r.tag_state();
  const bool desc = r.descending();
  if (mode == SeekMode::kExact) {
    std::string full = k;
    // Padded to the full length, so an exact seek for "AB" does not match a row with key "ABC".
    full.resize(size_t(ts->info.key_length), KeyPadByte(ts->info.key_type));
    // Among equal keys the logically first row has the lowest record number, or the highest in a
    // descending tag.
    XBASE_RETURN_IF_ERROR(desc ? r.it->SeekLE(full, kMaxRecno) : r.it->SeekGE(full, 0));
    // Settling may pass hidden rows and leave the wanted key behind, which is why the key is
    // compared afterwards.
    XBASE_RETURN_IF_ERROR(r.Settle(1));
    *found = r.pos == Pos::kRow && r.key == full;
  } else {
    XBASE_RETURN_IF_ERROR(desc ? r.SeekEntry(k, false, kMaxRecno) : r.SeekEntry(k, true, 0));
    XBASE_RETURN_IF_ERROR(r.Settle(1));
    *found = r.pos == Pos::kRow && r.key.compare(0, k.size(), k) == 0;
  }
  // With kNearest the cursor keeps the row it settled on, the next visible one after the missing
  // key.
  if (!*found && mode != SeekMode::kNearest) r.SetNoRow(Pos::kEof);
  return Status::Ok();
}

Status Cursor::SeekLast(const Value& prefix, bool* found) {
  Rep& r = *rep_;
  *found = false;
  XBASE_RETURN_IF_ERROR(r.CheckBrowse());
  XBASE_RETURN_IF_ERROR(r.SyncForRead());
  std::string k;
  XBASE_RETURN_IF_ERROR(r.MakeKey(prefix, &k));
  // Starts from the logical end of the matching keys, which in a descending tag is the lowest
  // stored one, and then settles backwards.
  XBASE_RETURN_IF_ERROR(r.descending() ? r.SeekEntry(k, true, 0)
                                       : r.SeekEntry(k, false, kMaxRecno));
  XBASE_RETURN_IF_ERROR(r.Settle(-1));
  *found = r.pos == Pos::kRow && r.key.compare(0, k.size(), k) == 0;
  if (!*found) r.SetNoRow(Pos::kEof);
  return Status::Ok();
}

// ---------------------------------------------------------------------------
// Locate

namespace {

std::string RightTrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

struct Term {
  int field;
  const FieldDef* def;
  const Value* value;
};

// Trailing padding is ignored on both sides. With partial, want has to be a prefix of have, so an
// empty want matches any text.
bool TextMatches(std::string have, std::string want, const LocateOptions& o) {
  have = RightTrim(std::move(have));
  want = RightTrim(std::move(want));
  if (o.case_insensitive) {
    Cp1252UpperInPlace(have.data(), have.size());
    Cp1252UpperInPlace(want.data(), want.size());
  }
  if (o.partial) return have.compare(0, want.size(), want) == 0;
  return have == want;
}

}  // namespace

Status Cursor::Locate(const std::vector<LocateTerm>& terms, const LocateOptions& options,
                      bool* found) {
  Rep& r = *rep_;
  *found = false;
  // Names and types are checked for all terms before the first move, so a bad term leaves the
  // cursor where it was.
  std::vector<Term> resolved;
  for (const LocateTerm& lt : terms) {
    int f = table().FieldIndex(lt.field);
    if (f < 0) return Status::InvalidArgument(r.t->path, "no field named " + lt.field);
    const FieldDef& def = r.t->fields[size_t(f)];
    // Field types not listed here are compared as text.
    ValueType want = ValueType::kChar;
    if (def.type == 'N' || def.type == 'F' || def.type == 'I' || def.type == 'Y')
      want = ValueType::kNumber;
    if (def.type == 'D' || def.type == 'T') want = ValueType::kDate;
    if (def.type == 'L') want = ValueType::kLogical;
    bool ok =
        lt.value.type == want || (want == ValueType::kDate && lt.value.type == ValueType::kNumber);
    if (!ok)
      return Status::InvalidArgument(r.t->path, "value of the wrong type for field " + def.name);
    resolved.push_back({f, &def, &lt.value});
  }
  auto matches = [&](const Term& term) {
    const Value& v = *term.value;
    switch (v.type) {
      case ValueType::kChar:
        return TextMatches(GetString(term.field), v.str, options);
      case ValueType::kNumber:
        // A number given for a date field is compared as a whole day value.
        if (term.def->type == 'D' || term.def->type == 'T')
          return GetDate(term.field) == int32_t(v.num);
        // Equal means within half a unit of the last decimal: with two decimals the limit is
        // 0.005, so 12.304 finds 12.30.
        return std::fabs(GetNumber(term.field) - v.num) < 0.5 * std::pow(10.0, -term.def->decimals);
      case ValueType::kDate:
        return GetDate(term.field) == v.date;
      case ValueType::kLogical:
        // A blank logical field matches neither true nor false.
        return !IsBlank(term.field) && GetLogical(term.field) == v.logical;
    }
    return false;
  };
  // Tests row after row in the current order, so scope and filters apply. The cursor stays on the
  // match, or ends without a row. An empty list of terms matches the first visible row.
  Status s = First();
  while (s.ok() && !Eof()) {
    if (std::all_of(resolved.begin(), resolved.end(), matches)) {
      *found = true;
      return Status::Ok();
    }
    s = Next();
  }
  return s;
}

// ---------------------------------------------------------------------------
// Counting

// A cursor of the same table with the same order, scope and filters.
Status Cursor::Rep::MakeTwin(std::unique_ptr<Cursor>* out) const {
  *out = table->NewCursor();
  // Has to come before CopyView(), because SetOrder() clears the scope.
  XBASE_RETURN_IF_ERROR((*out)->SetOrder(order_name));
  (*out)->rep_->CopyView(*this);
  return Status::Ok();
}

Status Cursor::Count(uint32_t* count) {
  Rep& r = *rep_;
  *count = 0;
  XBASE_RETURN_IF_ERROR(r.SyncForRead());
  // Without order and filters only the deletion mark matters, so the records are scanned directly.
  // A scope cannot be set here, since it needs an order.
  if (r.tag < 0 && !r.filter && !r.has_filter_expr) {
    return r.t->ScanRows([count](uint32_t, const char* rec) {
      if (rec[0] != dbf::kDeleted) ++*count;
      return Status::Ok();
    });
  }
  std::unique_ptr<Cursor> c;
  // Walking a twin leaves this cursor's row and buffer alone, so counting also works during an
  // edit. In index order, rows that the tag leaves out are not counted.
  XBASE_RETURN_IF_ERROR(r.MakeTwin(&c));
  XBASE_RETURN_IF_ERROR(c->First());
  while (!c->Eof()) {
    ++*count;
    XBASE_RETURN_IF_ERROR(c->Next());
  }
  return Status::Ok();
}

Status Cursor::IsEmpty(bool* empty) {
  Rep& r = *rep_;
  XBASE_RETURN_IF_ERROR(r.SyncForRead());
  std::unique_ptr<Cursor> c;
  XBASE_RETURN_IF_ERROR(r.MakeTwin(&c));
  // Stops at the first visible row, so this is usually much cheaper than Count().
  XBASE_RETURN_IF_ERROR(c->First());
  *empty = c->Eof();
  return Status::Ok();
}

}  // namespace xbase
