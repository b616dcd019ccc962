// Table: the data set over one engine cursor: moves, editing, key searches
// and lookups. Names, range, filter, order, the master link and maintenance
// are in table_setup.cpp.
//
// Invariants (while active):
// - cursor_ is in Browse exactly when the data set is; its row is the data
//   set's current row, except that a move that cannot go on (Next on the last
//   row, a missed seek) puts the engine back on the row it left.
// - peek_ is set only while the engine calls the filter (the candidate row),
//   a lookup reads lookup_cursor_'s row or VisitRow reads peek_cursor_'s;
//   field reads then show that row.
// - filter_error_ holds an exception thrown by OnFilterRecord inside the
//   engine; the engine call that ran the filter rethrows it when it returns.
#include "data/table.h"

#include <QDir>
#include <QFileInfo>

#include "data/errors.h"
#include "data/internal/keys.h"
#include "data/internal/values.h"
#include "xbase/xbase.h"

namespace data {

using internal::FromCp1252;
using internal::ToCp1252;

// Carries out moves, edits and key searches on cursor_, while lookups and row visits use two more
// cursors, made on first use, so the current row stays put. Engine calls that can fail go through
// Run, which puts an exception kept from the filter before the engine's status. Moves and searches
// note the record number first and return to it through StayAfterMiss when they find no row. Peek
// redirects field reads for the length of a scope and then restores the previous source, so peeks
// can nest.
class Table::Peek {
 public:
  Peek(Table* t, const xbase::Cursor* c) : t_(t), saved_(t->peek_) { t_->peek_ = c; }
  ~Peek() { t_->peek_ = saved_; }
  Peek(const Peek&) = delete;
  Peek& operator=(const Peek&) = delete;

 private:
  Table* t_;
  const xbase::Cursor* saved_;
};

// The engine call is the argument, so it has ended by the time this runs. The kept exception is
// cleared before it is rethrown; left in place, it would make FilterRow refuse every later row and
// the next Run throw again.
void Table::Run(const xbase::Status& status) const {
  if (filter_error_) {
    std::exception_ptr e = filter_error_;
    filter_error_ = nullptr;
    std::rethrow_exception(e);
  }
  Check(status);
}

bool Table::OnRow() const { return !cursor_->Eof() && !cursor_->Bof(); }

std::string Table::EnginePath() const { return QFile::encodeName(FilePath()).toStdString(); }

bool Table::FilterRow(const xbase::Cursor& candidate) {
  // After one exception the remaining candidates are refused without calling the handler, so the
  // first exception is the one reported.
  if (filter_error_) return false;
  Peek peek(this, &candidate);
  try {
    return RunFilterRecord();
  } catch (...) {
    // Kept here rather than thrown through the engine's own frames; Run throws it once the engine
    // has returned.
    filter_error_ = std::current_exception();
    return false;
  }
}

// --- open and close

void Table::InternalOpen() {
  // Exclusive wins when both flags are set.
  const xbase::OpenMode mode = exclusive_   ? xbase::OpenMode::kExclusive
                               : read_only_ ? xbase::OpenMode::kReadOnly
                                            : xbase::OpenMode::kShared;
  Run(xbase::Table::Open(EnginePath(), mode, &table_, EngineOptions()));
  cursor_ = table_->NewCursor();
  tags_ = table_->Tags();
  ApplyOrder();
  ApplyFilter();
  ApplyScope();
  const auto& defs = table_->fields();
  for (size_t i = 0; i < defs.size(); ++i) {
    const xbase::FieldDef& d = defs[i];
    // The last argument is the engine's field number, which ColumnOf gives back for reads and
    // writes. Names are turned from code page 1252 here and back again in InternalLocate and
    // InternalLookup.
    BindDataField(FromCp1252(d.name), internal::EngineFieldType(d), d.length, d.decimals, int(i));
  }
}

void Table::InternalClose() {
  peek_ = nullptr;
  filter_error_ = nullptr;
  no_rows_ = false;
  lookup_cursor_.reset();
  // Names the order set on lookup_cursor_, so the two are reset together; a stale name would make
  // LookupSeek skip SetOrder on a new cursor.
  lookup_order_.clear();
  peek_cursor_.reset();
  // The cursors were made by table_, so they go before it.
  cursor_.reset();  // cancels an edit and releases its lock
  table_.reset();
  tags_.clear();
}

bool Table::CanModify() const { return Active() && !read_only_; }

// --- moves

bool Table::StayAfterMiss(uint32_t recno) {
  // Record number 0 means there was no row to return to. Go can also end off a row, and then the
  // false result leaves the caller to choose another place.
  if (recno != 0) {
    Run(cursor_->Go(recno));
    if (OnRow()) return true;
  }
  return false;
}

bool Table::InternalFirst() {
  if (no_rows_) return false;
  Run(cursor_->First());
  return OnRow();
}

bool Table::InternalLast() {
  if (no_rows_) return false;
  Run(cursor_->Last());
  return OnRow();
}

bool Table::InternalNext() {
  if (no_rows_) return false;
  // Read before the move, since afterwards the cursor may stand on no row. From the last row, say
  // record 7, Next runs off the end, Go(7) brings it back, and false reports that there is no next
  // row.
  const uint32_t here = cursor_->RecNo();
  Run(cursor_->Next());
  if (OnRow()) return true;
  // The row left behind can no longer be reached, so the last row stands in for it.
  if (!StayAfterMiss(here)) Run(cursor_->Last());
  return false;
}

bool Table::InternalPrior() {
  if (no_rows_) return false;
  const uint32_t here = cursor_->RecNo();
  Run(cursor_->Prior());
  if (OnRow()) return true;
  if (!StayAfterMiss(here)) Run(cursor_->First());
  return false;
}

uint64_t Table::InternalBookmark() const { return cursor_->RecNo(); }

bool Table::InternalGotoBookmark(uint64_t bookmark) {
  // Record numbers have 32 bits. Without this test bookmark 4294967297 would be cut to 1 and land
  // on record 1.
  if (no_rows_ || bookmark > UINT32_MAX) return false;
  const uint32_t here = cursor_->RecNo();
  Run(cursor_->Go(uint32_t(bookmark)));
  if (OnRow()) return true;
  StayAfterMiss(here);
  return false;
}

bool Table::InternalPeekRow(uint64_t bookmark, const std::function<void()>& visit) {
  if (no_rows_ || bookmark == 0 || bookmark > UINT32_MAX) return false;
  if (!peek_cursor_) peek_cursor_ = table_->NewCursor();
  Run(peek_cursor_->Go(uint32_t(bookmark)));
  if (peek_cursor_->Eof() || peek_cursor_->Bof()) return false;
  // Set only once the cursor is on a row; the destructor restores peek_ even when visit throws.
  Peek peek(this, peek_cursor_.get());
  visit();
  return true;
}

int Table::InternalRecordCount() {
  if (no_rows_) return 0;
  uint32_t n = 0;
  Run(cursor_->Count(&n));
  return int(n);
}

bool Table::InternalIsEmpty() {
  if (no_rows_) return true;
  bool empty = true;
  Run(cursor_->IsEmpty(&empty));
  return empty;
}

int Table::InternalRecNo() const { return int(cursor_->RecNo()); }

// --- editing

void Table::InternalInsert() { Run(cursor_->Append()); }

void Table::InternalEdit() { Run(cursor_->Edit()); }

void Table::InternalPost() { Run(cursor_->Post()); }

bool Table::InternalCancel() {
  Run(cursor_->Cancel());
  return OnRow();
}

bool Table::InternalDelete() {
  Run(cursor_->Delete());
  // If the delete leaves the cursor off any row, the last row becomes current; false means none
  // remains.
  if (OnRow()) return true;
  Run(cursor_->Last());
  return OnRow();
}

bool Table::InternalRefresh() {
  if (no_rows_) return false;
  // With no current record there is nothing to reread, so the first row is tried instead.
  if (cursor_->RecNo() == 0) return InternalFirst();
  Run(cursor_->Refresh());
  if (OnRow()) return true;
  Run(cursor_->Last());
  return OnRow();
}

QVariant Table::GetFieldData(const Field& field) const {
  if (peek_ != nullptr) return internal::ReadEngine(*peek_, ColumnOf(field), field.DataType());
  // Limited to Browse: a row being inserted has its values in cursor_ even while no_rows_ is set.
  if (no_rows_ && State() == DataSetState::kBrowse) return {};
  return internal::ReadEngine(*cursor_, ColumnOf(field), field.DataType());
}

void Table::SetFieldData(const Field& field, const QVariant& value) {
  internal::WriteEngine(cursor_.get(), ColumnOf(field), field.DataType(), value);
}

// --- key searches

const xbase::TagInfo& Table::CurrentTag() const {
  // Matched by name against tags_, so having no order set ends in the exception below.
  const std::string order = cursor_->order();
  for (const auto& t : tags_) {
    if (t.name == order) return t;
  }
  throw EDatabaseError(int(xbase::ErrorCode::kIndexOrder), FilePath(),
                       QStringLiteral("No index order is set"));
}

xbase::Value Table::Key(const QVariantList& values) const {
  return internal::TagKey(CurrentTag(), table_->fields(), values);
}

bool Table::Seek(const QVariantList& key, SeekMode mode) {
  CheckActive();
  // Built before MoveWith, so a missing order or an unusable key throws before any move begins.
  const xbase::Value k = Key(key);
  bool result = false;
  MoveWith([&] {
    if (no_rows_) return MoveResult::kStay;
    const uint32_t here = cursor_->RecNo();
    const xbase::SeekMode m = mode == SeekMode::kExact    ? xbase::SeekMode::kExact
                              : mode == SeekMode::kPrefix ? xbase::SeekMode::kPrefix
                                                          : xbase::SeekMode::kNearest;
    Run(cursor_->Seek(k, m, &result));
    // A nearest search accepts the row it lands on even when result is false. With keys 10 and 20
    // in rising order, 15 lands on 20 as kRow, while 25 finds nothing at or after it and ends on
    // 20 as kRowAtEof.
    if (OnRow() && (result || mode == SeekMode::kNearest)) return MoveResult::kRow;
    if (mode == SeekMode::kNearest) {
      Run(cursor_->Last());  // nothing at or after the key: the last row, at Eof
      if (OnRow()) return MoveResult::kRowAtEof;
    }
    StayAfterMiss(here);
    return MoveResult::kStay;
  });
  return result;
}

bool Table::SeekLast(const QVariantList& prefix) {
  CheckActive();
  const xbase::Value k = Key(prefix);
  bool found = false;
  MoveWith([&] {
    if (no_rows_) return MoveResult::kStay;
    const uint32_t here = cursor_->RecNo();
    Run(cursor_->SeekLast(k, &found));
    if (found && OnRow()) return MoveResult::kRow;
    StayAfterMiss(here);
    return MoveResult::kStay;
  });
  return found;
}

bool Table::InternalLocate(const std::vector<Field*>& fields, const QVariantList& values,
                           LocateOptions options) {
  // The engine searches by the names of stored fields, so a single computed field sends the whole
  // search to the base class.
  for (const Field* f : fields) {
    if (f->IsComputed()) return DataSet::InternalLocate(fields, values, options);
  }
  if (no_rows_) return false;
  std::vector<xbase::LocateTerm> terms;
  for (size_t i = 0; i < fields.size(); ++i) {
    terms.push_back({ToCp1252(fields[i]->FieldName()),
                     internal::EngineValue(values[qsizetype(i)], fields[i]->DataType())});
  }
  const uint32_t here = cursor_->RecNo();
  bool found = false;
  xbase::LocateOptions o;
  o.partial = options.partial_key;
  o.case_insensitive = options.case_insensitive;
  Run(cursor_->Locate(terms, o, &found));
  if (found && OnRow()) return true;
  StayAfterMiss(here);
  return false;
}

// --- lookups (through their own cursor: this table does not move)

// A tag whose whole key is the field itself, or STR() of it, can find the key.
bool Table::LookupSeek(const Field& key, const QVariant& value, bool* found) {
  const QString name = key.FieldName().toUpper();
  const bool number = key.DataType() == FieldType::kInteger || key.DataType() == FieldType::kFloat;
  for (const auto& t : tags_) {
    // A tag with a condition may leave rows out, so a miss in it would not prove that the key is
    // absent.
    if (!t.for_expr.empty()) continue;
    const QString expr = FromCp1252(t.key_expr).remove(u' ').toUpper();
    xbase::Value k;
    if (expr == name && t.key_type == xbase::ValueType::kChar &&
        key.DataType() == FieldType::kString) {
      k = internal::EngineValue(value, key.DataType());
    } else if (expr == name && t.key_type == xbase::ValueType::kNumber && number) {
      k = internal::EngineValue(value, key.DataType());
    } else if (expr == name && t.key_type == xbase::ValueType::kDate &&
               key.DataType() == FieldType::kDate) {
      k = internal::EngineValue(value, key.DataType());
    } else if (number && t.key_type == xbase::ValueType::kChar &&
               (expr == "STR(" + name + ")" || (expr.startsWith("STR(" + name + ",") &&
                                                expr.endsWith(u')') && !expr.contains(u'+')))) {
      // For a field QTY, both STR(QTY) and STR(QTY,6) are taken. STR(QTY,6)+STR(NO,4) also begins
      // and ends the right way, but its plus sign rules it out, as QTY is only part of that key.
      k = internal::TagKey(t, table_->fields(), {value});
    } else {
      continue;
    }
    if (lookup_order_ != t.name) {
      Run(lookup_cursor_->SetOrder(t.name));
      // Recorded after SetOrder has succeeded, so repeated lookups by the same field skip the
      // change of order.
      lookup_order_ = t.name;
    }
    Run(lookup_cursor_->Seek(k, xbase::SeekMode::kExact, found));
    // True says that a tag could be used, not that the key was there; found tells that. The caller
    // therefore does not scan the table after a miss.
    return true;
  }
  return false;
}

QVariant Table::InternalLookup(const std::vector<Field*>& keys, const QVariantList& values,
                               Field& result) {
  if (!lookup_cursor_) {
    lookup_cursor_ = table_->NewCursor();
    lookup_order_.clear();
  }
  bool found = false;
  bool seeked = false;
  if (keys.size() == 1 && !keys[0]->IsComputed()) seeked = LookupSeek(*keys[0], values[0], &found);
  if (!seeked) {
    std::vector<xbase::LocateTerm> terms;
    for (size_t i = 0; i < keys.size(); ++i) {
      // A computed key has no column to search, so the lookup gives a null value.
      if (keys[i]->IsComputed()) return {};
      terms.push_back({ToCp1252(keys[i]->FieldName()),
                       internal::EngineValue(values[qsizetype(i)], keys[i]->DataType())});
    }
    // The scan runs without an index order, so the one left by an earlier LookupSeek is taken off
    // first.
    if (!lookup_order_.empty()) {
      Run(lookup_cursor_->SetOrder(""));
      lookup_order_.clear();
    }
    Run(lookup_cursor_->Locate(terms, {}, &found));
  }
  if (!found) return {};
  // PeekValue now reads the row found by lookup_cursor_, not the current one.
  Peek peek(this, lookup_cursor_.get());
  return PeekValue(result);
}

}  // namespace data
