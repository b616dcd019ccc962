// Cursor: the record buffer, and editing.
//
// States and the calls that move between them:
//   kBrowse --Append--> kInsert --Post/Cancel--> kBrowse
//   kBrowse --Edit----> kEdit   --Post/Cancel--> kBrowse
//   kBrowse/kEdit --Delete--> kBrowse (on the next row);  kInsert --Delete = Cancel
// In kEdit the cursor holds the row's record lock; memo values set in kEdit
// or kInsert wait in memo_pending until Post writes them.
//
// Post and Delete make their change as one commit (table_commit.cpp): the
// row, its memo blocks (new ones, never over old) and every tag's change are
// all there or none is, whatever moment the process dies at. A change that
// fails leaves the cursor as it was, to post again or cancel.
#include <algorithm>

#include "xbase/internal/fieldlist.h"
#include "xbase/internal/table.h"

namespace xbase {

namespace {

// Returns whether s is a known logical letter, not its truth: "n" returns true and sets *value to
// false. Text such as "yes" or "?" returns false and leaves *value untouched.
bool IsTextTrue(std::string_view s, bool* value) {
  if (s.size() != 1) return false;
  switch (s[0]) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
      *value = true;
      return true;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
      *value = false;
      return true;
  }
  return false;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Rep helpers

const FieldDef* Cursor::Rep::Field(int field) const {
  // Null is how the by-name calls fail too: they pass -1 for an unknown name, and the sign test
  // catches it before the cast could turn it into a huge index.
  if (field < 0 || size_t(field) >= t->fields.size()) return nullptr;
  return &t->fields[size_t(field)];
}

// Does nothing without a lock, so Post, Cancel and Delete can call it on every path. lock_off must
// still be the value LockRecord stored when the lock was taken.
void Cursor::Rep::ReleaseLock() {
  if (!locked) return;
  t->UnlockRecord(recno, lock_off, this);
  locked = false;
}

// The memo bytes of `field` as the buffer holds them (a pending value first).
Status Cursor::Rep::MemoFieldBytes(int field, std::string* out) const {
  // The state test has to come first: memo_pending is emptied when an edit or insert ends, so
  // indexing it while browsing would run past its end.
  if (state != CursorState::kBrowse && memo_pending[size_t(field)]) {
    *out = *memo_pending[size_t(field)];
    return Status::Ok();
  }
  return t->ReadMemo(buf.data(), t->fields[size_t(field)], out);
}

// ---------------------------------------------------------------------------
// Getters

std::string Cursor::GetString(int field) const {
  const FieldDef* f = rep_->Field(field);
  if (!f || !rep_->on_row()) return std::string();
  if (dbf::IsMemo(*f)) {
    std::string memo;
    // A failed memo read looks the same as an empty memo to this caller; GetMemo returns the
    // Status that tells them apart.
    if (!rep_->MemoFieldBytes(field, &memo).ok()) return std::string();
    return memo;
  }
  return dbf::GetString(rep_->buf.data(), *f);
}

double Cursor::GetNumber(int field) const {
  const FieldDef* f = rep_->Field(field);
  return f && rep_->on_row() ? dbf::GetNumber(rep_->buf.data(), *f) : 0;
}

int32_t Cursor::GetDate(int field) const {
  const FieldDef* f = rep_->Field(field);
  // The 0 for a bad field or no row is also the blank date, so callers can't tell these cases
  // apart by the value.
  return f && rep_->on_row() ? dbf::GetDate(rep_->buf.data(), *f) : 0;
}

bool Cursor::GetLogical(int field) const {
  const FieldDef* f = rep_->Field(field);
  return f && rep_->on_row() && dbf::GetLogical(rep_->buf.data(), *f);
}

bool Cursor::IsBlank(int field) const {
  const FieldDef* f = rep_->Field(field);
  if (!f || !rep_->on_row()) return true;
  // A pending value decides before the buffer does, because the block pointer in buf still
  // describes the old memo until the change is posted.
  if (dbf::IsMemo(*f) && rep_->state != CursorState::kBrowse && rep_->memo_pending[size_t(field)])
    return rep_->memo_pending[size_t(field)]->empty();
  return dbf::IsBlank(rep_->buf.data(), *f);
}

Status Cursor::GetMemo(int field, std::string* out) const {
  // Cleared before the checks, so *out never keeps a previous memo when the field is wrong or
  // there is no row.
  out->clear();
  const FieldDef* f = rep_->Field(field);
  if (!f || !dbf::IsMemo(*f)) return Status::InvalidArgument(rep_->t->path, "not a memo field");
  if (!rep_->on_row()) return Status::Ok();
  return rep_->MemoFieldBytes(field, out);
}

RecordView Cursor::record() const {
  // The view gets pointers to the table's field list and to the cursor's own buffer, with null
  // data when there is no row. Code using it has to allow for that null.
  return RecordView{&rep_->t->fields, rep_->on_row() ? rep_->buf.data() : nullptr};
}

// ---------------------------------------------------------------------------
// Setters

namespace {

Status NotEditing(const std::string& path) {
  return Status::WrongState(path, "the cursor is not in edit or insert state");
}
Status NoField(const std::string& path, int field) {
  return Status::InvalidArgument(path, "no field number " + std::to_string(field));
}
// The dbf::Put functions know no table and report errors with an empty path. This rebuilds the
// error with the same code and text and the table's path.
Status WithPath(Status s, const std::string& path) {
  return s.ok() ? s : Status::Error(s.code(), path, s.text());
}

}  // namespace

// A macro rather than a function because it declares r and f in the setter's own scope and returns
// from the setter on failure. State is checked before the field number, so a bad field while
// browsing reports the wrong state.
#define XBASE_SETTER_PROLOGUE(field)                                 \
  Rep& r = *rep_;                                                    \
  if (r.state == CursorState::kBrowse) return NotEditing(r.t->path); \
  const FieldDef* f = r.Field(field);                                \
  if (!f) return NoField(r.t->path, field)

Status Cursor::SetString(int field, std::string_view bytes) {
  XBASE_SETTER_PROLOGUE(field);
  // Memos leave before trimming, since blanks around a memo's text are part of its value.
  if (dbf::IsMemo(*f)) return SetMemo(field, bytes);
  std::string_view text = Trimmed(bytes);
  switch (f->type) {
    case 'N':
    case 'F': {
      // Empty text blanks the field instead of failing in ParseNumber, which rejects it. A stored
      // 0 would be different: dbf::IsBlank treats a text numeric field holding "0" as filled.
      if (text.empty()) return SetBlank(field);
      double num = 0;
      if (!dbf::ParseNumber(text, &num))
        return Status::InvalidArgument(r.t->path, "'" + std::string(bytes) + "' is not a number");
      return SetNumber(field, num);
    }
    case 'D': {
      // No test for empty text is needed: ParseDtos accepts it as day 0, and SetDate then writes
      // blanks.
      int32_t jd = 0;
      if (!ParseDtos(text, &jd))
        return Status::InvalidArgument(r.t->path,
                                       "'" + std::string(bytes) + "' is not a yyyymmdd date");
      return SetDate(field, jd);
    }
    case 'L': {
      bool b = false;
      if (text.empty()) return SetBlank(field);
      if (!IsTextTrue(text, &b))
        return Status::InvalidArgument(r.t->path,
                                       "'" + std::string(bytes) + "' is not a logical value");
      return SetLogical(field, b);
    }
    default:
      // Takes the untrimmed bytes, so leading blanks of a character value survive. Types without a
      // case of their own also land here, and PutString refuses whatever is not 'C'.
      return WithPath(dbf::PutString(r.buf.data(), *f, bytes), r.t->path);
  }
}

Status Cursor::SetNumber(int field, double num) {
  XBASE_SETTER_PROLOGUE(field);
  return WithPath(dbf::PutNumber(r.buf.data(), *f, num), r.t->path);
}

Status Cursor::SetDate(int field, int32_t julian_day) {
  XBASE_SETTER_PROLOGUE(field);
  return WithPath(dbf::PutDate(r.buf.data(), *f, julian_day), r.t->path);
}

Status Cursor::SetLogical(int field, bool b) {
  XBASE_SETTER_PROLOGUE(field);
  return WithPath(dbf::PutLogical(r.buf.data(), *f, b), r.t->path);
}

Status Cursor::SetBlank(int field) {
  XBASE_SETTER_PROLOGUE(field);
  if (dbf::IsMemo(*f)) {
    // An empty pending string means "make this memo blank", while nullopt means "not set". The
    // pointer in buf is left alone until WriteMemos turns the empty string into block 0.
    r.memo_pending[size_t(field)] = std::string();
    return Status::Ok();
  }
  dbf::PutBlank(r.buf.data(), *f);
  return Status::Ok();
}

Status Cursor::SetMemo(int field, std::string_view bytes) {
  XBASE_SETTER_PROLOGUE(field);
  if (!dbf::IsMemo(*f))
    return Status::InvalidArgument(r.t->path, "field " + f->name + " is not a memo field");
  r.memo_pending[size_t(field)] = std::string(bytes);
  return Status::Ok();
}

#undef XBASE_SETTER_PROLOGUE

// By name: the position, or -1 (no such field).
#define XBASE_BY_NAME(name) table().FieldIndex(name)
// An unknown name becomes field -1, so getters give their empty result and setters return an
// InvalidArgument that mentions field number -1 rather than the name.
std::string Cursor::GetString(std::string_view n) const { return GetString(XBASE_BY_NAME(n)); }
double Cursor::GetNumber(std::string_view n) const { return GetNumber(XBASE_BY_NAME(n)); }
int32_t Cursor::GetDate(std::string_view n) const { return GetDate(XBASE_BY_NAME(n)); }
bool Cursor::GetLogical(std::string_view n) const { return GetLogical(XBASE_BY_NAME(n)); }
bool Cursor::IsBlank(std::string_view n) const { return IsBlank(XBASE_BY_NAME(n)); }
Status Cursor::GetMemo(std::string_view n, std::string* out) const {
  return GetMemo(XBASE_BY_NAME(n), out);
}
Status Cursor::SetString(std::string_view n, std::string_view b) {
  return SetString(XBASE_BY_NAME(n), b);
}
Status Cursor::SetNumber(std::string_view n, double v) { return SetNumber(XBASE_BY_NAME(n), v); }
Status Cursor::SetDate(std::string_view n, int32_t jd) { return SetDate(XBASE_BY_NAME(n), jd); }
Status Cursor::SetLogical(std::string_view n, bool b) { return SetLogical(XBASE_BY_NAME(n), b); }
Status Cursor::SetBlank(std::string_view n) { return SetBlank(XBASE_BY_NAME(n)); }
Status Cursor::SetMemo(std::string_view n, std::string_view b) {
  return SetMemo(XBASE_BY_NAME(n), b);
}
#undef XBASE_BY_NAME

// ---------------------------------------------------------------------------
// Editing

CursorState Cursor::state() const { return rep_->state; }

Status Cursor::Append() {
  Rep& r = *rep_;
  XBASE_RETURN_IF_ERROR(r.CheckBrowse());
  XBASE_RETURN_IF_ERROR(r.t->CheckWritable());
  XBASE_RETURN_IF_ERROR(r.Sync());
  // The position is saved because Cancel has to return to it; the new row gets its number only
  // when Post commits it.
  r.saved_pos = r.pos;
  r.saved_recno = r.recno;
  r.saved_key = r.key;
  // Byte 0 is the deletion flag and lies outside all fields, so it keeps the blank that marks a
  // live row. PutBlank must follow for the fields, because binary types are blank as zero bytes,
  // not spaces.
  r.buf.assign(r.t->header.record_length, ' ');
  for (const FieldDef& f : r.t->fields) dbf::PutBlank(r.buf.data(), f);
  r.orig.clear();
  r.memo_pending.assign(r.t->fields.size(), std::nullopt);
  r.state = CursorState::kInsert;
  return Status::Ok();
}

Status Cursor::Edit() {
  Rep& r = *rep_;
  XBASE_RETURN_IF_ERROR(r.CheckBrowse());
  XBASE_RETURN_IF_ERROR(r.t->CheckWritable());
  XBASE_RETURN_IF_ERROR(r.Sync());
  if (r.pos != Pos::kRow) return Status::WrongState(r.t->path, "no current row to edit");
  // The lock is taken before the row is read, so the image copied into orig can't be changed by
  // another user between the read and the post. Every failure after this point must release it.
  XBASE_RETURN_IF_ERROR(r.t->LockRecord(r.recno, &r, &r.lock_off));
  r.locked = true;
  bool present = false;
  Status s = r.t->RefreshCount();  // a row past the count is no row (an append undone)
  if (s.ok()) s = r.t->ReadRecord(r.recno, r.buf.data(), &present);
  // Three ways for the row to be gone: no bytes at that place, a number beyond the refreshed
  // count, or the deletion flag set.
  if (s.ok() && (!present || r.recno > r.t->known_count || r.buf[0] == dbf::kDeleted))
    s = Status::WrongState(r.t->path, "the row was deleted by another user");
  if (!s.ok()) {
    r.ReleaseLock();
    return s;
  }
  // orig is the row as locked. Post compares against it to skip empty edits, WriteMemos takes old
  // memo pointers from it, and Cancel and Delete restore it.
  r.orig = r.buf;
  r.memo_pending.assign(r.t->fields.size(), std::nullopt);
  r.state = CursorState::kEdit;
  return Status::Ok();
}

// Writes the pending memos into the buffer's pointers; a value equal to the
// stored one keeps its blocks.
Status Cursor::Rep::WriteMemos(std::vector<FileWrite>* written) {
  written->clear();
  for (size_t i = 0; i < t->fields.size(); ++i) {
    // Fields never set in this edit or insert keep whatever pointer buf already has.
    if (!memo_pending[i]) continue;
    const FieldDef& f = t->fields[i];
    const std::string& value = *memo_pending[i];
    if (state == CursorState::kEdit) {
      std::string old;
      // If the old memo can't be read, the test fails and the value is written as new, so an
      // unreadable memo can still be replaced.
      if (t->ReadMemo(orig.data(), f, &old).ok() && old == value) {
        std::copy_n(orig.data() + f.offset, f.length, buf.data() + f.offset);
        continue;
      }
    }
    // Block 0 stands for no memo: an empty value produces no FileWrite and just clears the
    // pointer.
    uint32_t block = 0;
    if (!value.empty()) {
      if (!t->memo)
        return Status::Corrupt(t->path, "memo field " + f.name + " without a memo file");
      uint32_t type = f.type == 'M' ? kMemoTypeText : kMemoTypeBinary;
      FileWrite w{JournalFile::kFpt, 0, {}, true};
      XBASE_RETURN_IF_ERROR(t->memo->Append(value, type, this, &block, &w.bytes));
      // Widened before multiplying, since the offset can pass 32 bits: block 70000000 with 64-byte
      // blocks starts at 4480000000.
      w.offset = uint64_t(block) * uint64_t(t->memo->block_size());
      written->push_back(std::move(w));
    }
    XBASE_RETURN_IF_ERROR(dbf::PutMemoBlock(buf.data(), f, block));
  }
  return Status::Ok();
}

Status Cursor::Post() {
  Rep& r = *rep_;
  if (r.state == CursorState::kBrowse) return NotEditing(r.t->path);
  // Checked before anything is written; on failure the cursor stays in its state with lock and
  // buffer kept.
  XBASE_RETURN_IF_ERROR(r.t->CheckTagsUsable());
  // Starts as the current row so that an unchanged edit, which skips CommitRow, still has the
  // right number for the repositioning below. For an insert, CommitRow supplies the new row's
  // number.
  uint32_t row = r.recno;
  // An edit that leaves the row's bytes and memos as they were writes nothing.
  const bool unchanged =
      r.state == CursorState::kEdit && r.buf == r.orig &&
      std::none_of(r.memo_pending.begin(), r.memo_pending.end(),
                   [](const std::optional<std::string>& memo) { return memo.has_value(); });
  // An insert is never "unchanged", so posting a blank new row does store it. Setting a memo
  // counts as a change even when the value is equal; WriteMemos then keeps the blocks. If
  // CommitRow fails, the return leaves state, lock and pending memos for another try.
  if (!unchanged)
    XBASE_RETURN_IF_ERROR(r.t->CommitRow(
        &r,
        r.state == CursorState::kInsert ? Table::Rep::Change::kAppend : Table::Rep::Change::kEdit,
        &row));
  r.ReleaseLock();
  r.state = CursorState::kBrowse;
  r.memo_pending.clear();
  r.orig.clear();
  // The commit is already done, so an error from Sync means the row is stored and the cursor is
  // browsing, not that the post can be repeated.
  XBASE_RETURN_IF_ERROR(r.Sync());
  // On the row, visible in this order or not; moves go on from its key.
  r.pos = Pos::kRow;
  r.recno = row;
  // With no active tag the key stays empty. Otherwise it is computed from the posted bytes, as the
  // edit may have moved the row within the order.
  r.key.clear();
  if (const TagState* ts = r.tag_state()) ts->key.EvaluateKey(r.t->View(r.buf.data()), &r.key);
  return Status::Ok();
}

Status Cursor::Cancel() {
  Rep& r = *rep_;
  // Cancelling while browsing succeeds, so callers can cancel without checking the state.
  if (r.state == CursorState::kBrowse) return Status::Ok();
  const CursorState was = r.state;
  r.ReleaseLock();
  r.state = CursorState::kBrowse;
  r.memo_pending.clear();
  if (was == CursorState::kEdit) {
    r.buf = r.orig;
    r.orig.clear();
    return Status::Ok();
  }
  // Append overwrote buf, so after an insert the old position alone is not enough: Refresh has to
  // load that row again. An edit never moved, and restoring orig is all it needs.
  r.pos = r.saved_pos;
  r.recno = r.saved_recno;
  r.key = r.saved_key;
  if (r.pos != Pos::kRow) return Status::Ok();
  return Refresh();
}

Status Cursor::Delete() {
  Rep& r = *rep_;
  if (r.state == CursorState::kInsert) return Cancel();
  XBASE_RETURN_IF_ERROR(r.t->CheckWritable());
  const bool browsing = r.state == CursorState::kBrowse;
  if (browsing) {
    XBASE_RETURN_IF_ERROR(r.Sync());
    if (r.pos != Pos::kRow) return Status::WrongState(r.t->path, "no current row to delete");
    // Tested before locking, so a failure can return directly without a lock to release.
    XBASE_RETURN_IF_ERROR(r.t->CheckTagsUsable());
    XBASE_RETURN_IF_ERROR(r.t->LockRecord(r.recno, &r, &r.lock_off));
    r.locked = true;
    bool present = false;
    Status s = r.t->ReadRecord(r.recno, r.buf.data(), &present);
    // The lock goes first because the macro below may return. A row that is already deleted counts
    // as success, and the cursor just moves on.
    if (!s.ok() || !present || r.buf[0] == dbf::kDeleted) {
      r.ReleaseLock();
      XBASE_RETURN_IF_ERROR(s);
      return r.Step(1);  // gone already
    }
    r.orig = r.buf;
  } else {
    XBASE_RETURN_IF_ERROR(r.t->CheckTagsUsable());
  }
  uint32_t row = 0;
  Status s = r.t->CommitRow(&r, Table::Rep::Change::kDelete, &row);
  if (!s.ok()) {
    // Only a lock taken by this call is given back; one from Edit belongs to the edit, which is
    // still open after the failure.
    if (browsing) r.ReleaseLock();  // an edit keeps its lock and buffer
    return s;
  }
  r.ReleaseLock();
  r.state = CursorState::kBrowse;
  r.memo_pending.clear();
  // Drops field values set but not posted, so the buffer shows the row as it was stored, now
  // flagged as deleted.
  r.buf = r.orig;
  r.buf[0] = dbf::kDeleted;
  r.orig.clear();
  XBASE_RETURN_IF_ERROR(r.Sync());
  // Sync may leave the cursor without a row, and then there is nothing to step from.
  if (r.pos != Pos::kRow) return Status::Ok();
  return r.Step(1);
}

}  // namespace xbase
