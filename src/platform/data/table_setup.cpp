// Table: where and how it opens, order, range, filter expression, the master
// link, and the maintenance passthroughs.
#include <QDir>
#include <QFileInfo>

#include "data/errors.h"
#include "data/internal/values.h"
#include "data/table.h"
#include "xbase/env.h"
#include "xbase/xbase.h"

namespace data {

using internal::FromCp1252;
using internal::ToCp1252;

// Follows the master's current row.
class Table::MasterLink : public DataLink {
 public:
  explicit MasterLink(Table* detail) : detail_(detail) {}

 protected:
  void ActiveChanged() override { detail_->MasterChanged(); }
  void DataSetChanged() override { detail_->MasterChanged(); }
  void DataSetScrolled() override { detail_->MasterChanged(); }
  // A null field stands for a change of the whole row. A change of a single field matters only
  // when MasterFields names it, compared without case and with blanks trimmed, so typing in other
  // master fields leaves the detail where it is.
  void RecordChanged(Field* field) override {
    if (field == nullptr) {
      detail_->MasterChanged();
      return;
    }
    for (const QString& name : detail_->master_fields_.split(u';', Qt::SkipEmptyParts)) {
      if (name.trimmed().compare(field->FieldName(), Qt::CaseInsensitive) == 0) {
        detail_->MasterChanged();
        return;
      }
    }
  }

 private:
  Table* detail_;
};

Table::Table() = default;

// Destroying runs while the object is still a Table, since virtual calls stop reaching these
// overrides once this body ends. The link is dropped by hand because members are destroyed in
// reverse order: it would otherwise outlive the cursors that MasterChanged works on.
Table::~Table() {
  Destroying();
  master_link_.reset();
}

// `what` completes the message: "the folder" gives "Cannot change the folder of an open table".
void Table::CheckClosed(const char* what) const {
  if (Active()) Fail(QStringLiteral("Cannot change %1 of an open table").arg(QLatin1String(what)));
}

void Table::SetDatabaseName(const QString& folder) {
  CheckClosed("the folder");
  database_name_ = folder;
}

void Table::SetTableName(const QString& name) {
  CheckClosed("the name");
  table_name_ = name;
}

void Table::SetExclusive(bool exclusive) {
  CheckClosed("the open mode");
  exclusive_ = exclusive;
}

void Table::SetReadOnly(bool read_only) {
  CheckClosed("the open mode");
  read_only_ = read_only;
}

void Table::SetScratch(bool scratch) {
  CheckClosed("the open mode");
  scratch_ = scratch;
}

xbase::OpenOptions Table::EngineOptions() const {
  xbase::OpenOptions options;
  if (scratch_) options.env = xbase::Env::Scratch();
  return options;
}

QString Table::FilePath() const {
  if (database_name_.isEmpty() || QDir::isAbsolutePath(table_name_)) return table_name_;
  return QDir(database_name_).filePath(table_name_);
}

bool Table::Exists() const {
  const QFileInfo info(FilePath());
  return xbase::Table::Exists(QFile::encodeName(info.absolutePath()).toStdString(),
                              QFile::encodeName(info.fileName()).toStdString());
}

// --- order

void Table::ApplyOrder() { Run(cursor_->SetOrder(ToCp1252(index_name_))); }

// On a closed table the tag is only stored, and an unknown one is not noticed here.
void Table::SetIndexName(const QString& tag) {
  if (!Active()) {
    index_name_ = tag;
    return;
  }
  CheckBrowseMode();
  const QString before = index_name_;
  // ApplyOrder reads index_name_, so the name is set first and put back when the engine refuses
  // the tag. IndexName then still tells the order in use.
  index_name_ = tag;
  try {
    ApplyOrder();
  } catch (...) {
    index_name_ = before;
    throw;
  }
  // The range keys were built for the parts of the old tag's expression, so the range must be off
  // before ApplyScope runs. The key lists themselves stay stored, and a later ApplyRange would use
  // them again.
  has_range_ = false;
  ApplyScope();
  // A master range may exclude the present row, and a row can be absent from the new order, so
  // both cases start at the first row.
  if (MasterSource() != nullptr || !OnRow()) {
    First();
  } else {
    Resync(true);
  }
}

// --- range

void Table::SetRangeStart(const QVariantList& key) { range_start_ = key; }

// Only stores the key. It takes effect the next time ApplyScope runs with the range switched on,
// normally through ApplyRange.
void Table::SetRangeEnd(const QVariantList& key) { range_end_ = key; }

// On a closed table this only raises the flag. While a master range is in force ApplyScope prefers
// it, so the flag is kept but the range has no effect.
void Table::ApplyRange() {
  if (Active()) CheckBrowseMode();
  has_range_ = true;
  if (!Active()) return;
  ApplyScope();
  First();
}

void Table::SetRange(const QVariantList& start, const QVariantList& end) {
  range_start_ = start;
  range_end_ = end;
  ApplyRange();
}

void Table::CancelRange() {
  if (Active()) CheckBrowseMode();
  has_range_ = false;
  if (!Active()) return;
  ApplyScope();
  // Tested after ApplyScope, which may just have set no_rows_ for a master without a row.
  if (OnRow() && !no_rows_) {
    Resync(true);
  } else {
    First();
  }
}

// The one place that decides which rows the cursor covers: the master's range first, then the
// user's, else all rows. no_rows_ is cleared up front so that an earlier empty master does not
// keep the detail empty.
void Table::ApplyScope() {
  no_rows_ = false;
  if (MasterSource() != nullptr && !master_fields_.trimmed().isEmpty()) {
    ApplyMasterScope();
  } else if (has_range_) {
    Run(cursor_->SetScope(Key(range_start_), Key(range_end_)));
  } else {
    cursor_->ClearScope();
  }
}

// --- master-detail

DataSource* Table::MasterSource() const {
  return master_link_ ? master_link_->GetDataSource() : nullptr;
}

void Table::SetMasterSource(DataSource* source) {
  if (!master_link_) master_link_ = std::make_unique<MasterLink>(this);
  master_link_->SetDataSource(source);  // applies the master's row when open
}

void Table::SetMasterFields(const QString& fields) {
  master_fields_ = fields;
  MasterChanged();
}

void Table::ApplyMasterScope() {
  DataSet* master = MasterSource()->GetDataSet();
  // A master in insert state counts as on a row even when its data set is empty (Bof and Eof both
  // true), because its fields already hold the values of the new row.
  const bool on_row =
      master != nullptr && master->Active() &&
      (master->State() == DataSetState::kInsert || !(master->Eof() && master->Bof()));
  if (!on_row) {
    no_rows_ = true;
    cursor_->ClearScope();
    Run(cursor_->Go(0));  // on no row
    return;
  }
  QVariantList values;
  for (const QString& name : master_fields_.split(u';', Qt::SkipEmptyParts)) {
    values.append(master->FieldByName(name).AsVariant());
  }
  const xbase::Value key = Key(values);
  // The same key serves as both ends. With one master field on a two-part tag it is a partial key,
  // so EMP_HID 5 covers every START_DATE of employee 5.
  Run(cursor_->SetScope(key, key));
}

// CheckBrowseMode comes before the scope changes, while the cursor is still on the row being
// edited. SetMasterFields also calls this, so without a master it applies the plain range again
// and goes to the first row.
void Table::MasterChanged() {
  if (!Active() || Silent()) return;
  CheckBrowseMode();
  ApplyScope();
  First();
}

// --- filter expression

void Table::SetFilter(const QString& expression) {
  // Setting the same text again returns early, so the current row is kept.
  if (filter_ == expression) return;
  if (Active() && Filtered()) CheckBrowseMode();
  filter_ = expression;
  if (!Active() || !Filtered()) return;
  ApplyFilter();
  First();
}

// Unlike SetFilter, this does not move to the first row.
void Table::FilterChanged() { ApplyFilter(); }

// Clearing comes first, so nothing of the old filter remains when Filtered is off. The FilterRow
// callback is installed even when the expression is blank.
void Table::ApplyFilter() {
  cursor_->ClearFilter();
  if (!Filtered()) return;
  if (!filter_.trimmed().isEmpty()) Run(cursor_->SetFilterExpression(ToCp1252(filter_)));
  cursor_->SetFilter([this](const xbase::Cursor& candidate) { return FilterRow(candidate); });
}

// --- maintenance

void Table::WithTable(int mode, const std::function<void(xbase::Table&)>& fn) {
  // An open table is used as it is and `mode` is ignored. Since `fn` may change tags or records,
  // everything derived from them is then rebuilt: the tag list, the order, the scope and the
  // position.
  if (Active()) {
    CheckBrowseMode();
    fn(*table_);
    tags_ = table_->Tags();
    // lookup_order_ names the order lookup_cursor_ is in, so the two are reset together.
    lookup_order_.clear();
    if (lookup_cursor_) Run(lookup_cursor_->SetOrder(""));
    ApplyOrder();
    ApplyScope();
    First();
    return;
  }
  // The temporary table belongs to this call and is released on return, also when `fn` throws.
  std::unique_ptr<xbase::Table> table;
  Run(xbase::Table::Open(EnginePath(), xbase::OpenMode(mode), &table, EngineOptions()));
  fn(*table);
}

void Table::EmptyTable() {
  WithTable(int(xbase::OpenMode::kExclusive), [this](xbase::Table& t) { Run(t.Zap()); });
}

void Table::Pack() {
  WithTable(int(xbase::OpenMode::kExclusive), [this](xbase::Table& t) { Run(t.Pack()); });
}

void Table::AddIndex(const QString& name, const QString& expression, const IndexOptions& options) {
  xbase::TagOptions o;
  o.unique = options.unique;
  o.descending = options.descending;
  o.for_expr = ToCp1252(options.for_expression);
  // Matters only for a closed table: the tag is added in shared mode unless Exclusive is set.
  const auto mode = exclusive_ ? xbase::OpenMode::kExclusive : xbase::OpenMode::kShared;
  WithTable(int(mode),
            [&](xbase::Table& t) { Run(t.AddTag(ToCp1252(name), ToCp1252(expression), o)); });
}

QStringList Table::IndexNames() const {
  std::vector<xbase::TagInfo> tags = tags_;
  // An open table answers from its cached tags. A closed one is opened read-only just for this
  // call.
  if (!Active()) {
    std::unique_ptr<xbase::Table> table;
    Run(xbase::Table::Open(EnginePath(), xbase::OpenMode::kReadOnly, &table));
    tags = table->Tags();
  }
  QStringList names;
  for (const auto& t : tags) names.append(FromCp1252(t.name));
  return names;
}

void Table::CreateTable() {
  CheckClosed("the structure");
  std::vector<xbase::FieldDef> defs;
  for (const FieldDef& d : FieldDefs) {
    defs.push_back(internal::EngineFieldDef(d.name, d.type, d.size, d.decimals));
  }
  Run(xbase::Table::Create(EnginePath(), defs));
}

void Table::CreateTable(const QString& field_list, int memo_block_size) {
  CheckClosed("the structure");
  std::vector<xbase::FieldDef> defs;
  // The list is parsed before Create is called, so a faulty one fails before a table already at
  // that path is replaced.
  Run(xbase::ParseFieldList(ToCp1252(field_list), &defs));
  xbase::CreateOptions options;
  if (memo_block_size > 0) options.memo_block_size = memo_block_size;
  Run(xbase::Table::Create(EnginePath(), defs, options));
}

}  // namespace data
