// DataSet: open and close, moves, notices, fields. Editing and field
// assignment are in dataset_edit.cpp.
//
// Invariants (while active):
// - has_row_ is true exactly when a row is current (always in Edit/Insert);
//   on an empty data set bof_ and eof_ are both true.
// - calc_values_ holds one slot per computed field (Field::column_) and the
//   values of the current row (of the candidate row inside RunFilterRecord,
//   PeekValue and VisitRow, which put the current row's values back).
// - silent_ > 0 only inside ForEachRow, VisitRow and the internal scans of
//   Locate and Lookup; they leave the subclass on the row that was current.
#include "data/dataset.h"

#include <algorithm>

#include "data/errors.h"
#include "data/internal/values.h"

namespace data {

DataSet::DataSet() = default;

DataSet::~DataSet() {
  const std::vector<DataSource*> sources = sources_;
  for (DataSource* source : sources) {
    // A notice to an earlier source may have destroyed this one.
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) continue;
    // Detached before the notice, so a source that looks at its data set in reply finds none
    // instead of one being destroyed.
    source->dataset_ = nullptr;
    source->Deliver(Notice::kActive, nullptr);
  }
  // A lookup link is recorded at both ends. Fields that look into this data set lose their
  // pointer, then its own lookup fields leave the lists of the data sets they use. A field looking
  // into its own data set is cleared by the first step and skipped by the second.
  for (Field* user : lookup_users_) user->lookup_dataset_ = nullptr;
  for (const auto& f : fields_) {
    if (f->lookup_dataset_ != nullptr) {
      auto& users = f->lookup_dataset_->lookup_users_;
      users.erase(std::remove(users.begin(), users.end(), f.get()), users.end());
    }
  }
}

void DataSet::Destroying() {
  // Closes without firing BeforeClose or AfterClose. ~DataSet does not close, so this has to run
  // earlier, while InternalClose can still reach the subclass.
  if (!Active()) return;
  try {
    CloseNow();
  } catch (...) {
    // Nothing may escape a destructor; the engine has released the table.
  }
}

[[noreturn]] void DataSet::Fail(const QString& text) const {
  throw EDatabaseError(name_.isEmpty() ? text : name_ + QStringLiteral(": ") + text);
}

void DataSet::CheckActive() const {
  if (!Active()) Fail(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void DataSet::CheckCanModify() const {
  if (!CanModify()) Fail(QStringLiteral("Cannot modify a read-only dataset"));
}

void DataSet::SetState(DataSetState state) {
  if (state_ == state) return;
  state_ = state;
  Notify(Notice::kState);
}

void DataSet::SetPosition(bool has_row, bool bof, bool eof) {
  has_row_ = has_row;
  // Without a row both ends are set, whatever the caller passed.
  bof_ = bof || !has_row;
  eof_ = eof || !has_row;
}

void DataSet::FireScroll(const Event<DataSet&>& event) {
  // Only silent scans hold scroll events back; DisableControls does not.
  if (silent_ == 0) event.Fire(*this);
}

void DataSet::Notify(Notice notice, Field* field) {
  // Notices dropped here are not queued. EnableControls sends a summary later.
  if (silent_ > 0 || disable_count_ > 0) return;
  // Works on a copy and checks each source against the live list, since a handler may remove
  // sources. One added meanwhile waits for the next notice.
  const std::vector<DataSource*> sources = sources_;
  for (DataSource* source : sources) {
    if (std::find(sources_.begin(), sources_.end(), source) != sources_.end()) {
      source->Deliver(notice, field);
    }
  }
}

void DataSet::Resync(bool has_row) {
  SetPosition(has_row, !has_row, !has_row);
  CalcFields(has_row);
  Notify(Notice::kDataSet);
}

bool DataSet::MoveWith(const std::function<MoveResult()>& move) {
  CheckActive();
  CheckBrowseMode();
  FireScroll(BeforeScroll);
  const MoveResult result = move();
  // kStay leaves the flags and computed values alone and fires no AfterScroll, although
  // BeforeScroll has already fired.
  if (result == MoveResult::kStay) return false;
  SetPosition(true, false, result == MoveResult::kRowAtEof);
  CalcFields(true);
  Notify(Notice::kScroll);
  FireScroll(AfterScroll);
  return true;
}

// --- open and close

void DataSet::Open() {
  if (Active()) return;
  BeforeOpen.Fire(*this);
  // A BeforeOpen handler may have opened the data set itself.
  if (Active()) return;
  PrepareBinding();
  try {
    InternalOpen();
    FinishBinding();
    // Assigned directly, not through SetState, so sources hear nothing until the first row and its
    // computed values are ready; kActive then tells them once.
    state_ = DataSetState::kBrowse;
    modified_ = false;
    const bool row = InternalFirst();
    SetPosition(row, true, !row);
    CalcFields(row);
  } catch (...) {
    state_ = DataSetState::kInactive;
    SetPosition(false, true, true);
    try {
      InternalClose();
    } catch (...) {
      // The first error is the one to report.
    }
    throw;
  }
  Notify(Notice::kActive);
  AfterOpen.Fire(*this);
  if (has_row_) FireScroll(AfterScroll);
}

void DataSet::Close() {
  if (!Active()) return;
  BeforeClose.Fire(*this);
  if (!Active()) return;
  CloseNow();
  AfterClose.Fire(*this);
}

void DataSet::CloseNow() {
  // Marked closed before InternalClose runs, so the data set counts as closed even if that throws.
  // The computed values are emptied but their slots stay, because Field::column_ indexes them.
  state_ = DataSetState::kInactive;
  modified_ = false;
  SetPosition(false, true, true);
  std::fill(calc_values_.begin(), calc_values_.end(), QVariant());
  InternalClose();
  Notify(Notice::kActive);
}

void DataSet::SetActive(bool active) {
  if (active) {
    Open();
  } else {
    Close();
  }
}

// --- moving

void DataSet::First() {
  CheckActive();
  CheckBrowseMode();
  FireScroll(BeforeScroll);
  const bool row = InternalFirst();
  SetPosition(row, true, !row);
  CalcFields(row);
  Notify(Notice::kDataSet);
  FireScroll(AfterScroll);
}

void DataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  FireScroll(BeforeScroll);
  const bool row = InternalLast();
  SetPosition(row, !row, true);
  CalcFields(row);
  Notify(Notice::kDataSet);
  FireScroll(AfterScroll);
}

void DataSet::Next() { MoveBy(1); }

void DataSet::Prior() { MoveBy(-1); }

int DataSet::MoveBy(int distance) {
  CheckActive();
  CheckBrowseMode();
  FireScroll(BeforeScroll);
  const bool forward = distance > 0;
  if (distance == 0 || (forward && eof_) || (!forward && bof_) || !has_row_) return 0;
  bof_ = eof_ = false;
  int moved = 0;
  const int wanted = forward ? distance : -distance;
  // From row 4 of 5, MoveBy(3) steps once, fails on the second step, sets eof_ and returns 1.
  // MoveBy(1) from row 4 reaches row 5 with eof_ still false; only a further attempt sets it.
  // Backward moves return a negative count.
  while (moved < wanted) {
    if (!(forward ? InternalNext() : InternalPrior())) {
      (forward ? eof_ : bof_) = true;
      break;
    }
    ++moved;
  }
  if (moved > 0) {
    CalcFields(true);
    Notify(Notice::kScroll);
  }
  FireScroll(AfterScroll);
  return forward ? moved : -moved;
}

bool DataSet::IsEmpty() {
  CheckActive();
  // The row being inserted counts, even when no other exists.
  if (state_ == DataSetState::kInsert) return false;
  return InternalIsEmpty();
}

int DataSet::RecordCount() {
  CheckActive();
  return InternalRecordCount();
}

int DataSet::RecNo() const {
  // A silent scan moves the engine without updating has_row_, so inside one the engine is asked
  // whatever has_row_ says.
  if (!Active() || (!has_row_ && silent_ == 0)) return 0;
  return InternalRecNo();
}

Bookmark DataSet::GetBookmark() const {
  if (!Active() || (!has_row_ && silent_ == 0)) return {};
  const uint64_t value = InternalBookmark();
  return value == 0 ? Bookmark() : Bookmark(value);
}

void DataSet::GotoBookmark(const Bookmark& bookmark) {
  CheckActive();
  CheckBrowseMode();
  FireScroll(BeforeScroll);
  if (bookmark.IsNull() || !InternalGotoBookmark(bookmark.value_)) {
    Fail(QStringLiteral("Record not found"));
  }
  // Both flags are cleared even when the bookmark names the first or last row.
  SetPosition(true, false, false);
  CalcFields(true);
  Notify(Notice::kScroll);
  FireScroll(AfterScroll);
}

bool DataSet::BookmarkValid(const Bookmark& bookmark) {
  if (!Active() || bookmark.IsNull()) return false;
  if (state_ != DataSetState::kBrowse) return true;  // cannot look without moving
  SilentScope silent(this);
  const uint64_t here = has_row_ ? InternalBookmark() : 0;
  const bool found = InternalGotoBookmark(bookmark.value_);
  if (found) RestorePosition(here);
  return found;
}

void DataSet::RestorePosition(uint64_t bookmark) {
  // Scans leave bof_ and eof_ alone, so when the old row is found again only has_row_ needs
  // setting. A bookmark of 0 (no row was current) or a row that is gone falls back to the first
  // row, with fresh flags.
  if (bookmark != 0 && InternalGotoBookmark(bookmark)) {
    has_row_ = true;
    return;
  }
  const bool row = InternalFirst();
  SetPosition(row, true, !row);
}

void DataSet::ForEachRow(const std::function<void()>& visit) {
  CheckActive();
  // Unlike the moves, a scan does not call CheckBrowseMode; it fails during Edit or Insert.
  if (state_ != DataSetState::kBrowse) Fail(QStringLiteral("Dataset not in browse mode"));
  SilentScope silent(this);
  const uint64_t here = has_row_ ? InternalBookmark() : 0;
  try {
    for (bool row = InternalFirst(); row; row = InternalNext()) {
      CalcFields(true);
      visit();
    }
  } catch (...) {
    // Position first, computed values second, because CalcFields has to work on the restored row.
    // The normal end below does the same.
    RestorePosition(here);
    CalcFields(has_row_);
    throw;
  }
  RestorePosition(here);
  CalcFields(has_row_);
}

void DataSet::ForEachBookmark(const std::function<void(const Bookmark&)>& visit) {
  CheckActive();
  if (state_ != DataSetState::kBrowse) Fail(QStringLiteral("Dataset not in browse mode"));
  SilentScope silent(this);
  const uint64_t here = has_row_ ? InternalBookmark() : 0;
  try {
    // Computes no fields on the way, so calc_values_ keeps the values from before the scan. A
    // visitor that reads computed fields needs ForEachRow.
    for (bool row = InternalFirst(); row; row = InternalNext()) visit(Bookmark(InternalBookmark()));
  } catch (...) {
    RestorePosition(here);
    throw;
  }
  RestorePosition(here);
}

bool DataSet::VisitRow(const Bookmark& bookmark, const std::function<void()>& visit) {
  if (!Active() || bookmark.IsNull()) return false;
  // The current row is visited in place, with its computed values as they stand and notices still
  // on.
  if (has_row_ && state_ != DataSetState::kInsert && InternalBookmark() == bookmark.value_) {
    visit();
    return true;
  }
  SilentScope silent(this);
  std::vector<QVariant> saved = calc_values_;  // the current row's
  bool visited = false;
  try {
    visited = InternalPeekRow(bookmark.value_, [&] {
      CalcFields(true);
      visit();
    });
  } catch (...) {
    calc_values_ = std::move(saved);
    throw;
  }
  calc_values_ = std::move(saved);
  return visited;
}

std::pair<Bookmark, Bookmark> DataSet::Neighbours() {
  CheckActive();
  if (state_ != DataSetState::kBrowse) Fail(QStringLiteral("Dataset not in browse mode"));
  if (!has_row_) return {};
  SilentScope silent(this);
  const uint64_t here = InternalBookmark();
  std::pair<Bookmark, Bookmark> result;
  try {
    if (InternalPrior()) result.first = GetBookmark();
    // Back to the start between the two steps, or InternalNext would count from the row before. On
    // row 2 of 3 the result is rows 1 and 3; on the first row the first bookmark stays null.
    RestorePosition(here);
    if (InternalNext()) result.second = GetBookmark();
  } catch (...) {
    RestorePosition(here);
    throw;
  }
  RestorePosition(here);
  return result;
}

// --- filter and controls

void DataSet::SetFiltered(bool filtered) {
  if (filtered_ == filtered) return;
  // Comes before the flag changes, so an error here leaves the filter as it was. On a closed data
  // set only the flag is stored.
  if (Active()) CheckBrowseMode();
  filtered_ = filtered;
  if (!Active()) return;
  FilterChanged();
  First();
}

void DataSet::DisableControls() {
  // Only the outermost call records the state, for EnableControls to compare with.
  if (disable_count_++ == 0) disable_state_ = state_;
}

void DataSet::EnableControls() {
  // The count must reach 0 before Notify, which sends nothing while it is higher; a call without a
  // matching DisableControls does nothing. Disabled in Browse and enabled in Edit, sources get
  // kState and then kDataSet. If the data set was closed meanwhile, they get kActive alone.
  if (disable_count_ == 0 || --disable_count_ > 0) return;
  const bool was_active = disable_state_ != DataSetState::kInactive;
  if (was_active != Active()) {
    Notify(Notice::kActive);
  } else if (disable_state_ != state_) {
    Notify(Notice::kState);
  }
  if (Active()) Notify(Notice::kDataSet);
}

// --- fields

Field* DataSet::FindField(const QString& name) const {
  const QString wanted = name.trimmed();
  for (const auto& f : fields_) {
    if (f->name_.compare(wanted, Qt::CaseInsensitive) == 0) return f.get();
  }
  return nullptr;
}

Field& DataSet::FieldByName(const QString& name) const {
  Field* f = FindField(name);
  if (f == nullptr) Fail(QStringLiteral("Field '%1' not found").arg(name));
  return *f;
}

std::vector<Field*> DataSet::FieldList(const QString& names) const {
  std::vector<Field*> out;
  // "Id; Name;" gives two fields: empty parts are skipped and FindField trims blanks. An unknown
  // name throws.
  for (const QString& name : names.split(u';', Qt::SkipEmptyParts)) {
    if (!name.trimmed().isEmpty()) out.push_back(&FieldByName(name));
  }
  return out;
}

QVariantList DataSet::CanonicalValues(const std::vector<Field*>& fields,
                                      const QVariantList& values) const {
  // Values pair with fields by position, so the counts must agree before the loop indexes both.
  if (size_t(values.size()) != fields.size()) {
    Fail(QStringLiteral("%1 values given for %2 fields").arg(values.size()).arg(fields.size()));
  }
  QVariantList out;
  for (size_t i = 0; i < fields.size(); ++i) {
    out.append(internal::Coerce(values[qsizetype(i)], fields[i]->type_, fields[i]->name_));
  }
  return out;
}

Field& DataSet::AddField(const QString& name) {
  // An existing data field is only marked declared, which makes a later Open fail if its column is
  // gone. A new name is accepted only while closed, because fields get their columns during Open.
  if (Field* f = FindField(name)) {
    if (f->IsComputed()) Fail(QStringLiteral("Duplicate field name '%1'").arg(name));
    f->declared_ = true;
    return *f;
  }
  if (Active()) Fail(QStringLiteral("Field '%1' not found").arg(name));
  fields_.push_back(std::unique_ptr<Field>(new Field(this, name.trimmed(), FieldKind::kData)));
  fields_.back()->declared_ = true;
  return *fields_.back();
}

Field& DataSet::AddCalculatedField(const QString& name, FieldType type, int size) {
  if (FindField(name) != nullptr) Fail(QStringLiteral("Duplicate field name '%1'").arg(name));
  auto f = std::unique_ptr<Field>(new Field(this, name.trimmed(), FieldKind::kCalculated));
  f->type_ = type;
  f->size_ = size;
  f->declared_ = true;
  // Read before the slot is added: with two computed fields present, the new one gets column 2,
  // the third slot.
  f->column_ = int(calc_values_.size());
  calc_values_.emplace_back();
  fields_.push_back(std::move(f));
  Notify(Notice::kLayout);
  return *fields_.back();
}

Field& DataSet::AddLookupField(const QString& name, FieldType type, int size,
                               DataSet* lookup_dataset, const QString& key_fields,
                               const QString& lookup_key_fields,
                               const QString& lookup_result_field) {
  Field& f = AddCalculatedField(name, type, size);
  f.kind_ = FieldKind::kLookup;
  f.lookup_dataset_ = lookup_dataset;
  f.key_fields_ = key_fields;
  f.lookup_key_fields_ = lookup_key_fields;
  f.lookup_result_field_ = lookup_result_field;
  // Registered so that whichever data set is destroyed first can break the link.
  if (lookup_dataset != nullptr) lookup_dataset->lookup_users_.push_back(&f);
  return f;
}

void DataSet::MoveField(Field& field, int index) {
  const int from = field.Index();
  if (from < 0) return;
  // The index is the final place: in A B C D, moving A to 2 gives B C A D. Only the owning
  // pointers move, so a Field pointer held elsewhere stays valid.
  const int to = std::clamp(index, 0, FieldCount() - 1);
  if (from == to) return;
  auto owned = std::move(fields_[size_t(from)]);
  fields_.erase(fields_.begin() + from);
  fields_.insert(fields_.begin() + to, std::move(owned));
  Notify(Notice::kLayout);
}

void DataSet::PrepareBinding() {
  binding_.clear();
  binding_changed_ = false;
  for (const auto& f : fields_) {
    // Cleared so that FinishBinding can tell which columns did not come back.
    if (!f->IsComputed()) f->bound_ = false;
  }
}

void DataSet::BindDataField(const QString& name, FieldType type, int size, int decimals,
                            int column) {
  // Reuses a field of the same name, so pointers kept from an earlier Open stay valid. A name that
  // belongs to a computed field, or was already bound in this Open, is a duplicate.
  Field* f = FindField(name);
  if (f != nullptr &&
      (f->IsComputed() || std::find(binding_.begin(), binding_.end(), f) != binding_.end())) {
    Fail(QStringLiteral("Duplicate field name '%1'").arg(name));
  }
  if (f == nullptr) {
    fields_.push_back(std::unique_ptr<Field>(new Field(this, name, FieldKind::kData)));
    f = fields_.back().get();
    binding_changed_ = true;
  }
  f->type_ = type;
  f->size_ = size;
  f->decimals_ = decimals;
  f->column_ = column;
  f->bound_ = true;
  binding_.push_back(f);
}

void DataSet::FinishBinding() {
  std::vector<Field*> data_now;
  for (const auto& f : fields_) {
    if (f->IsComputed()) continue;
    // A declared field must find its column; an undeclared one, made by an earlier Open, may
    // disappear and is dropped below.
    if (!f->bound_ && f->declared_) Fail(QStringLiteral("Field '%1' not found").arg(f->name_));
    if (!f->bound_) binding_changed_ = true;  // a column of the last Open that is gone
    data_now.push_back(f.get());
  }
  // The same columns as last time keep the order the caller may have set.
  if (!binding_changed_ && data_now == binding_) {
    binding_.clear();
    return;
  }
  // Rebuilds the list as bound data fields in binding order, then computed ones. With A, B,
  // computed X and C, where only A and C were bound, the result is A, C, X. B is not moved out, so
  // fields_.clear() destroys it and pointers to it become invalid.
  std::vector<std::unique_ptr<Field>> computed;
  std::vector<std::unique_ptr<Field>> data(binding_.size());
  for (auto& f : fields_) {
    if (f->IsComputed()) {
      computed.push_back(std::move(f));
    } else if (f->bound_) {
      const auto at = std::find(binding_.begin(), binding_.end(), f.get()) - binding_.begin();
      data[size_t(at)] = std::move(f);
    }
  }
  fields_.clear();
  for (auto& f : data) fields_.push_back(std::move(f));
  for (auto& f : computed) fields_.push_back(std::move(f));
  binding_.clear();
}

}  // namespace data
