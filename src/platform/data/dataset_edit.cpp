// DataSet: editing (Append/Insert, Edit, Post, Cancel, Delete), field values,
// calculated and lookup fields, Locate and Lookup.
#include <algorithm>

#include "data/dataset.h"
#include "data/errors.h"
#include "data/internal/values.h"

namespace data {
namespace {

// Runs the edit cycle of a data set and computes the values its fields show. Append, Insert and
// Edit open a row buffer through the subclass's Internal calls; field assignments change that
// buffer and recompute the dependent fields; Post, Cancel and Delete end in EnterBrowse, which
// resets flags, position and computed values before sending notices. The computed values sit in
// calc_values_, one set for whichever row is being read, so code that looks at another row must
// save or recompute them. Locate and Lookup search by field values, and lookup fields are built on
// Lookup.
bool Editing(DataSetState s) { return s == DataSetState::kEdit || s == DataSetState::kInsert; }

// Restores a counter when the scope ends, also by an exception.
class CountScope {
 public:
  // Counting instead of setting a flag lets scopes nest: the counter stays above zero until the
  // outermost scope ends.
  explicit CountScope(int* counter) : counter_(counter) { ++*counter_; }
  ~CountScope() { --*counter_; }
  CountScope(const CountScope&) = delete;
  CountScope& operator=(const CountScope&) = delete;

 private:
  int* counter_;
};

}  // namespace

// --- editing

void DataSet::CheckBrowseMode() {
  CheckActive();
  if (!Editing(state_)) return;
  // Sources write their pending edits first, since such a write can set modified_ and so turn a
  // cancel into a post. PostRow is then called instead of Post, which would send this notice a
  // second time.
  Notify(Notice::kUpdateData);
  if (modified_) {
    PostRow();
  } else {
    Cancel();
  }
}

void DataSet::Append() { BeginInsert(); }

void DataSet::Insert() { BeginInsert(); }

void DataSet::BeginInsert() {
  CheckActive();
  CheckBrowseMode();
  CheckCanModify();
  BeforeInsert.Fire(*this);
  FireScroll(BeforeScroll);
  InternalInsert();
  has_row_ = true;
  bof_ = eof_ = false;
  modified_ = false;
  // The state must be Insert before OnNewRecord runs, because CheckEditing refuses a handler's
  // assignments of default values in Browse.
  SetState(DataSetState::kInsert);
  try {
    CalcFields(true);
    OnNewRecord.Fire(*this);
  } catch (...) {
    // The new row goes; the data set is back where it was.
    bool row = false;
    try {
      row = InternalCancel();
    } catch (...) {
      // Keep the handler's exception.
    }
    // If InternalCancel itself threw, row is still false and the data set ends up positioned on no
    // row.
    EnterBrowse(row);
    throw;
  }
  // Defaults assigned by OnNewRecord do not count as changes, so CheckBrowseMode cancels a new row
  // that nobody touched afterwards.
  modified_ = false;
  Notify(Notice::kDataSet);
  AfterInsert.Fire(*this);
  FireScroll(AfterScroll);
}

void DataSet::Edit() {
  CheckActive();
  if (Editing(state_)) return;
  CheckCanModify();
  if (!has_row_) {
    BeginInsert();
    return;
  }
  BeforeEdit.Fire(*this);
  // A BeforeEdit handler may have changed the state, for instance by closing the data set; the
  // edit is then dropped silently.
  if (state_ != DataSetState::kBrowse) return;
  // Called before any flag changes, so a failure to lock or re-read the row leaves the data set in
  // Browse.
  InternalEdit();
  modified_ = false;
  SetState(DataSetState::kEdit);
  CalcFields(true);
  Notify(Notice::kRecord, nullptr);
  AfterEdit.Fire(*this);
}

void DataSet::Post() {
  CheckActive();
  if (!Editing(state_)) Fail(QStringLiteral("Dataset not in edit or insert mode"));
  Notify(Notice::kUpdateData);
  PostRow();
}

void DataSet::PostRow() {
  BeforePost.Fire(*this);
  // A BeforePost handler may cancel the row, which leaves nothing to write.
  if (!Editing(state_)) return;
  CheckRequiredFields();
  // Remembered now because EnterBrowse overwrites the state.
  const bool edited = state_ == DataSetState::kEdit;
  InternalPost();
  // Taken after the write and set only while EnterBrowse sends its notices. Both exits clear it,
  // so AfterPost handlers and later notices see a null bookmark.
  if (edited) posted_row_ = GetBookmark();
  try {
    EnterBrowse(true);
  } catch (...) {
    posted_row_ = Bookmark();
    throw;
  }
  posted_row_ = Bookmark();
  AfterPost.Fire(*this);
}

void DataSet::Cancel() {
  if (!Editing(state_)) return;
  BeforeCancel.Fire(*this);
  if (!Editing(state_)) return;
  // Kept in a local because EnterBrowse changes the state before the closing AfterScroll is
  // decided.
  const bool inserting = state_ == DataSetState::kInsert;
  if (inserting) FireScroll(BeforeScroll);
  EnterBrowse(InternalCancel());
  AfterCancel.Fire(*this);
  if (inserting) FireScroll(AfterScroll);
}

void DataSet::Delete() {
  CheckActive();
  // A row being inserted is not stored yet, so dropping its buffer is all there is to delete.
  if (state_ == DataSetState::kInsert) {
    Cancel();
    return;
  }
  if (!has_row_) Fail(QStringLiteral("Cannot perform this operation on an empty dataset"));
  CheckCanModify();
  BeforeDelete.Fire(*this);
  FireScroll(BeforeScroll);
  EnterBrowse(InternalDelete());
  AfterDelete.Fire(*this);
  FireScroll(AfterScroll);
}

void DataSet::Refresh() {
  CheckBrowseMode();
  EnterBrowse(InternalRefresh());
}

// The common end of post, cancel, delete and refresh. With a row, Bof and Eof both become false,
// even on the first or last row; without one, both become true. State and computed fields are
// settled before the notices, so receivers read finished values. The state notice goes out only on
// a real change, the whole-set notice each time.
void DataSet::EnterBrowse(bool has_row) {
  modified_ = false;
  SetPosition(has_row, !has_row, !has_row);
  const bool changed = state_ != DataSetState::kBrowse;
  state_ = DataSetState::kBrowse;
  CalcFields(has_row);
  if (changed) Notify(Notice::kState);
  Notify(Notice::kDataSet);
}

// Runs before InternalPost, so a missing value leaves the row in edit with its buffer intact. The
// first blank field in fields_ order is reported; computed fields are skipped.
void DataSet::CheckRequiredFields() {
  for (const auto& f : fields_) {
    if (f->required_ && !f->IsComputed() && !GetFieldData(*f).isValid()) {
      throw EDatabaseError(QStringLiteral("Field '%1' must have a value").arg(f->DisplayLabel()));
    }
  }
}

// --- field values

QVariant DataSet::ReadField(const Field& field) const {
  CheckActive();
  if (field.IsComputed()) {
    const size_t slot = size_t(field.column_);
    // A computed field whose slot does not exist reads as null.
    return slot < calc_values_.size() ? calc_values_[slot] : QVariant();
  }
  if (!field.bound_) return {};
  return GetFieldData(field);
}

void DataSet::CheckEditing(const Field& field) const {
  if (filtering_ > 0) Fail(QStringLiteral("Cannot modify a row while filtering"));
  if (!Editing(state_)) Fail(QStringLiteral("Dataset not in edit or insert mode"));
  if (field.read_only_) Fail(QStringLiteral("Field '%1' cannot be modified").arg(field.name_));
}

// Takes one of four paths: inside OnCalcFields the value goes straight to its slot, with no state
// check, event or notice; a lookup field changes its key field instead; a calculated field keeps
// the value until the next CalcFields and leaves modified_ alone; a data field is validated and
// marks the row modified.
void DataSet::AssignField(Field& field, const QVariant& value) {
  CheckActive();
  const QVariant v = internal::Coerce(value, field.type_, field.name_);
  if (calc_mode_ > 0) {
    if (!field.IsComputed()) {
      Fail(QStringLiteral("Field '%1' cannot be modified").arg(field.name_));
    }
    calc_values_[size_t(field.column_)] = v;
    return;
  }
  if (field.kind_ == FieldKind::kLookup) {
    AssignLookupField(field, v);
    return;
  }
  CheckEditing(field);
  if (field.IsComputed()) {
    calc_values_[size_t(field.column_)] = v;
    field.OnChange.Fire(field);
    Notify(Notice::kRecord, &field);
    return;
  }
  const QVariant old = GetFieldData(field);
  // Stored before validation so that OnValidate handlers read the new value through the field; the
  // old one is put back if a handler throws.
  SetFieldData(field, v);
  if (!field.OnValidate.IsEmpty()) {
    try {
      field.OnValidate.Fire(field);
    } catch (...) {
      try {
        SetFieldData(field, old);
      } catch (...) {
        // The validator's exception is the one to report.
      }
      throw;
    }
  }
  modified_ = true;
  // Comes before OnChange and the notice, so handlers and controls see dependent fields already
  // updated.
  CalcFields(true);
  field.OnChange.Fire(field);
  Notify(Notice::kRecord, &field);
}

// Looks up in reverse. If a lookup field shows NAME for the key DEPT, assigning "Sales" finds the
// row whose NAME is "Sales" and assigns its key value to DEPT. A null or unmatched value makes the
// key null. This works with exactly one key field.
void DataSet::AssignLookupField(Field& field, const QVariant& value) {
  CheckEditing(field);
  const std::vector<Field*> keys = FieldList(field.key_fields_);
  if (keys.size() != 1 || field.lookup_dataset_ == nullptr) {
    Fail(QStringLiteral("Field '%1' cannot be modified").arg(field.name_));
  }
  QVariant key;
  if (value.isValid()) {
    key = field.lookup_dataset_->Lookup(field.lookup_result_field_, QVariantList{value},
                                        field.lookup_key_fields_);
  }
  keys[0]->SetAsVariant(key);
}

// --- calculated and lookup fields

void DataSet::CalcFields(bool on_row) {
  if (calc_values_.empty()) return;
  std::fill(calc_values_.begin(), calc_values_.end(), QVariant());
  if (!on_row) return;
  CountScope calc(&calc_mode_);
  for (const auto& f : fields_) {
    if (f->kind_ == FieldKind::kLookup) calc_values_[size_t(f->column_)] = ComputeLookup(*f);
  }
  OnCalcFields.Fire(*this);
}

QVariant DataSet::ComputeLookup(const Field& field) {
  DataSet* lookup = field.lookup_dataset_;
  if (lookup == nullptr || !lookup->Active()) return {};
  try {
    QVariantList values;
    for (Field* key : FieldList(field.key_fields_)) {
      const QVariant v = ReadField(*key);
      // One null key part makes the result null without a search.
      if (!v.isValid()) return {};
      values.append(v);
    }
    return lookup->Lookup(field.lookup_key_fields_, values, field.lookup_result_field_);
  } catch (const Exception&) {
    return {};  // a lookup that cannot be made leaves the column empty
  }
}

bool DataSet::RunFilterRecord() {
  if (!filtered_ || OnFilterRecord.IsEmpty()) return true;
  // The candidate is usually not the current row, whose computed values must survive the test,
  // also when a handler throws.
  std::vector<QVariant> saved = calc_values_;
  // Assignments made by OnCalcFields still work under this guard, because AssignField handles
  // calc_mode_ before it reaches CheckEditing.
  CountScope filtering(&filtering_);
  bool accept = true;
  bool refused = false;  // a later handler's true does not undo an earlier false
  try {
    CalcFields(true);
    OnFilterRecord.FireWith([&](const auto& handler) {
      handler(*this, accept);
      refused = refused || !accept;
    });
  } catch (...) {
    calc_values_ = std::move(saved);
    throw;
  }
  calc_values_ = std::move(saved);
  return !refused;
}

QVariant DataSet::PeekValue(const Field& field) {
  if (!field.IsComputed()) return field.bound_ ? GetFieldData(field) : QVariant();
  std::vector<QVariant> saved = calc_values_;
  QVariant v;
  try {
    // Computes all the computed fields even for one value, since OnCalcFields cannot be run for a
    // single field.
    CalcFields(true);
    v = calc_values_[size_t(field.column_)];
  } catch (...) {
    calc_values_ = std::move(saved);
    throw;
  }
  calc_values_ = std::move(saved);
  return v;
}

// --- Locate and Lookup

bool DataSet::ValuesMatch(const Field& field, const QVariant& have, const QVariant& want,
                          LocateOptions options) {
  const FieldType t = field.DataType();
  if (t == FieldType::kString || t == FieldType::kMemo) {
    QString h = have.isValid() ? have.toString() : QString();
    // A null text becomes an empty one and trailing spaces are ignored on both sides: "Smith  "
    // equals "Smith", and with partial_key "Smi " matches "Smith".
    QString w = want.isValid() ? want.toString() : QString();
    while (w.endsWith(u' ')) w.chop(1);
    while (h.endsWith(u' ')) h.chop(1);
    const Qt::CaseSensitivity cs =
        options.case_insensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return options.partial_key ? h.startsWith(w, cs) : h.compare(w, cs) == 0;
  }
  // Outside text fields, null matches only null.
  if (!want.isValid() || !have.isValid()) return want.isValid() == have.isValid();
  switch (t) {
    case FieldType::kInteger:
    case FieldType::kFloat:
      return have.toDouble() == want.toDouble();
    case FieldType::kDate:
      return have.toDate() == want.toDate();
    case FieldType::kBoolean:
      return have.toBool() == want.toBool();
    default:
      return have == want;
  }
}

bool DataSet::Locate(const QString& fields, const QVariantList& values, LocateOptions options) {
  CheckActive();
  CheckBrowseMode();
  // Names and values are resolved before BeforeScroll, so a bad argument throws without any scroll
  // event.
  const std::vector<Field*> keys = FieldList(fields);
  const QVariantList wanted = CanonicalValues(keys, values);
  FireScroll(BeforeScroll);
  if (!InternalLocate(keys, wanted, options)) return false;
  SetPosition(true, false, false);
  CalcFields(true);
  Notify(Notice::kScroll);
  FireScroll(AfterScroll);
  return true;
}

// Scans from the first row, so among duplicates the earliest in the current order wins. Needs one
// value per field.
bool DataSet::InternalLocate(const std::vector<Field*>& fields, const QVariantList& values,
                             LocateOptions options) {
  SilentScope silent(this);
  const uint64_t here = has_row_ ? InternalBookmark() : 0;
  for (bool row = InternalFirst(); row; row = InternalNext()) {
    // Needed for each row because a key may be a computed field.
    CalcFields(true);
    bool all = true;
    for (size_t i = 0; i < fields.size() && all; ++i) {
      all = ValuesMatch(*fields[i], ReadField(*fields[i]), values[qsizetype(i)], options);
    }
    if (all) return true;
  }
  RestorePosition(here);
  // The slots still hold the values of the last row scanned, so they are recomputed for the
  // restored row.
  CalcFields(has_row_);
  return false;
}

QVariant DataSet::Lookup(const QString& key_fields, const QVariantList& values,
                         const QString& result_field) {
  if (!Active()) return {};
  const std::vector<Field*> keys = FieldList(key_fields);
  // Resolved outside the try: an unknown result field throws, while an unconvertible value only
  // gives null. A closed data set returns null before names are checked.
  Field& result = FieldByName(result_field);
  QVariantList wanted;
  try {
    wanted = CanonicalValues(keys, values);
  } catch (const Exception&) {
    return {};  // a value of the wrong kind matches nothing
  }
  return InternalLookup(keys, wanted, result);
}

}  // namespace data
