/*
 * Mirrors a data set's rows into a Qt table through a private source and link, whose notices drive
 * the updates. Opening, closing and layout changes end in Reload, whole-set changes in
 * RefreshPostedRow or else Refill, moves in TrackCurrent, and field changes in UpdateCurrentRow.
 * Rows start as bare bookmarks; data() fills them through ShownRow when a view asks for them.
 * rows_, inserting_ and current_ must agree: while inserting_ is set, the new row has index
 * rows_.size() and no entry in rows_. Changes to the row count go between Qt's begin and end
 * calls, and current_ is settled afterwards.
 */
#include "data/dataset_model.h"

#include "data/errors.h"

namespace data {

class DataSetModel::Link : public DataLink {
 public:
  explicit Link(DataSetModel* model) : model_(model) {}

 protected:
  void ActiveChanged() override { model_->Reload(); }
  void LayoutChanged() override { model_->Reload(); }
  void DataSetChanged() override { model_->DataSetChanged(); }
  void DataSetScrolled() override { model_->TrackCurrent(true); }
  void RecordChanged(Field* field) override { model_->UpdateCurrentRow(field); }
  void StateChanged() override { model_->StateChanged(); }

 private:
  DataSetModel* model_;
};

namespace {

bool IsNumber(const Field& f) {
  return f.DataType() == FieldType::kInteger || f.DataType() == FieldType::kFloat;
}

}  // namespace

DataSetModel::DataSetModel(DataSet* dataset, QObject* parent)
    : QAbstractTableModel(parent),
      source_(std::make_unique<DataSource>(dataset)),
      link_(std::make_unique<Link>(this)) {
  // Done in the body because SetDataSource calls ActiveChanged at once, and the resulting Reload
  // needs the members already built.
  link_->SetDataSource(source_.get());  // reads the rows
}

DataSetModel::~DataSetModel() {
  // The link goes first. Were the source destroyed while still linked, its kActive notice would
  // run Reload on a model in destruction.
  link_.reset();
  source_.reset();
}

DataSet* DataSetModel::dataSet() const { return source_ ? source_->GetDataSet() : nullptr; }

bool DataSetModel::Browsing() const {
  const DataSet* ds = dataSet();
  return ds != nullptr && ds->State() == DataSetState::kBrowse;
}

Field* DataSetModel::fieldAt(int column) const {
  return column >= 0 && column < int(columns_.size()) ? columns_[size_t(column)] : nullptr;
}

// Reads the fields at the data set's present position, so the caller must already be on the wanted
// row or inside VisitRow. display and edit run parallel to columns_.
DataSetModel::Row DataSetModel::ReadRow() const {
  Row row;
  row.bookmark = dataSet()->GetBookmark();
  row.read = true;
  for (Field* f : columns_) {
    row.display.push_back(f->DisplayText());
    row.edit.push_back(f->AsVariant());
  }
  return row;
}

void DataSetModel::Reload() {
  beginResetModel();
  columns_.clear();
  DataSet* ds = dataSet();
  if (ds != nullptr) {
    for (int i = 0; i < ds->FieldCount(); ++i) {
      if (ds->FieldAt(i).Visible()) columns_.push_back(&ds->FieldAt(i));
    }
  }
  // The columns are rebuilt in every state, but the rows are listed again only while browsing.
  // Rows kept during an edit may therefore hold fewer texts than there are columns now, which is
  // why readers also check display.size().
  if (ds == nullptr || !ds->Active()) {
    rows_.clear();
    inserting_ = false;
  } else if (ds->State() == DataSetState::kBrowse) {
    rows_.clear();
    inserting_ = false;
    ReadBookmarks(&rows_);
  } else {
    // Rows cannot be read while a row is edited: keep the last ones.
    inserting_ = ds->State() == DataSetState::kInsert;
  }
  current_ = -1;
  endResetModel();
  TrackCurrent(false);
}

void DataSetModel::ReadBookmarks(std::vector<Row>* rows) const {
  dataSet()->ForEachBookmark([rows](const Bookmark& bookmark) {
    Row row;
    row.bookmark = bookmark;
    rows->push_back(std::move(row));
  });
}

// Needs 0 <= index < rows_.size(), so the insert row must be ruled out first. If ReadRow throws,
// the row stays unread and the next request tries again. The pointer holds until rows_ changes.
const DataSetModel::Row* DataSetModel::ShownRow(int index) const {
  Row& row = rows_[size_t(index)];
  if (!row.read) {
    DataSet* ds = dataSet();
    const bool visited = ds != nullptr && ds->VisitRow(row.bookmark, [&] {
      // ReadRow stores the bookmark it gets from the data set. The listed one is put back, since
      // Refill and TrackCurrent match rows by it.
      const Bookmark bookmark = row.bookmark;
      row = ReadRow();
      row.bookmark = bookmark;
    });
    if (!visited) return nullptr;  // gone
  }
  return &row;
}

void DataSetModel::Refill() {
  std::vector<Row> fresh;
  ReadBookmarks(&fresh);
  // With identical bookmarks in identical order a dataChanged is enough, and current_ stays valid.
  // Going from A, B, C to A, C differs in size and resets the model. An empty list also resets, as
  // it has no last row to name in dataChanged.
  bool same = !inserting_ && fresh.size() == rows_.size() && !fresh.empty();
  for (size_t i = 0; same && i < fresh.size(); ++i) same = fresh[i].bookmark == rows_[i].bookmark;
  if (same) {
    rows_ = std::move(fresh);
    emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, std::max(columnCount() - 1, 0)));
  } else {
    beginResetModel();
    rows_ = std::move(fresh);
    inserting_ = false;
    current_ = -1;
    endResetModel();
  }
}

// Handles a post that left the row in place. With rows A, B, C and B posted, neighbours A and C
// mean that B alone is read again; neighbour C before it means it moved, and false sends the
// caller to Refill. At either end a default Bookmark takes the place of the missing neighbour.
bool DataSetModel::RefreshPostedRow() {
  DataSet* ds = dataSet();
  const Bookmark posted = ds->PostedRow();
  const int i = current_;
  if (posted.IsNull() || inserting_ || i < 0 || i >= int(rows_.size()) ||
      !(rows_[size_t(i)].bookmark == posted))
    return false;
  const auto [before, after] = ds->Neighbours();
  const Bookmark had_before = i > 0 ? rows_[size_t(i) - 1].bookmark : Bookmark();
  const Bookmark had_after = i + 1 < int(rows_.size()) ? rows_[size_t(i) + 1].bookmark : Bookmark();
  if (!(before == had_before) || !(after == had_after)) return false;  // it moved in the order
  rows_[size_t(i)] = ReadRow();
  emit dataChanged(index(i, 0), index(i, std::max(columnCount() - 1, 0)));
  return true;
}

void DataSetModel::DataSetChanged() {
  if (Browsing()) {
    if (RefreshPostedRow()) return;
    Refill();
    TrackCurrent(false);
  } else {
    // During an edit or insert the row list is left alone: the extra row is brought in line first,
    // then the current row is read again whole.
    StateChanged();
    UpdateCurrentRow(nullptr);
  }
}

void DataSetModel::StateChanged() {
  const DataSet* ds = dataSet();
  const bool insert = ds != nullptr && ds->State() == DataSetState::kInsert;
  const int end = int(rows_.size());
  // rowCount() depends on inserting_, so the flag changes between the begin and end calls. With 5
  // stored rows the new row gets index 5 and rowCount() goes from 5 to 6; leaving the insert state
  // removes index 5 again.
  if (insert && !inserting_) {
    beginInsertRows(QModelIndex(), end, end);
    inserting_ = true;
    endInsertRows();
  } else if (!insert && inserting_) {
    beginRemoveRows(QModelIndex(), end, end);
    inserting_ = false;
    endRemoveRows();
  }
  TrackCurrent(false);
}

// Finds the data set's position among the stored bookmarks and announces it if it differs from
// current_; -1 means no row matches. The retry after Refill passes false, so a row that is still
// missing cannot cause endless recursion.
void DataSetModel::TrackCurrent(bool refill_when_missing) {
  DataSet* ds = dataSet();
  int row = -1;
  if (ds != nullptr && ds->Active()) {
    if (inserting_) {
      row = int(rows_.size());
    } else {
      const Bookmark here = ds->GetBookmark();
      for (size_t i = 0; i < rows_.size() && !here.IsNull(); ++i) {
        if (rows_[i].bookmark == here) row = int(i);
      }
      if (row < 0 && !here.IsNull() && refill_when_missing && Browsing()) {
        Refill();  // a row the model has not seen (another writer's)
        TrackCurrent(false);
        return;
      }
    }
  }
  if (row == current_) return;
  const int old = current_;
  // Set before the signals, because data() compares against current_ to choose between live fields
  // and the cache.
  current_ = row;
  // The row that stops being current is shown from its cache again.
  if (old >= 0 && old < int(rows_.size())) {
    emit dataChanged(index(old, 0), index(old, std::max(columnCount() - 1, 0)));
  }
  emit currentRowChanged(current_);
}

void DataSetModel::UpdateCurrentRow(Field* field) {
  if (current_ < 0 || dataSet() == nullptr || !dataSet()->Active()) return;
  // The insert row has no cache entry and an unread row has nothing to bring up to date; both
  // still get the dataChanged below.
  if (current_ < int(rows_.size()) && rows_[size_t(current_)].read) {
    Row& row = rows_[size_t(current_)];
    for (size_t c = 0; c < columns_.size() && c < row.display.size(); ++c) {
      // Computed fields are read again whichever field was assigned, since their values may depend
      // on it.
      if (field != nullptr && columns_[c] != field && !columns_[c]->IsComputed()) continue;
      row.display[c] = columns_[c]->DisplayText();
      row.edit[c] = columns_[c]->AsVariant();
    }
  }
  emit dataChanged(index(current_, 0), index(current_, std::max(columnCount() - 1, 0)));
}

void DataSetModel::refresh() {
  if (dataSet() != nullptr && dataSet()->Active()) dataSet()->Refresh();
  Reload();
}

// Leaves current_ alone: it follows when the move comes back as a scroll notice through
// TrackCurrent. The insert row's index is refused, having no bookmark to go to.
void DataSetModel::setCurrentRow(int row) {
  if (row < 0 || row >= int(rows_.size()) || row == current_) return;
  // A copy: moving posts a pending edit, which may reload rows_.
  const auto bookmark = rows_[size_t(row)].bookmark;
  dataSet()->GotoBookmark(bookmark);
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size()) + (inserting_ ? 1 : 0);
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(columns_.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const size_t col = size_t(index.column());
  Field* f = columns_[col];
  if (role == Qt::TextAlignmentRole) {
    return QVariant(int((IsNumber(*f) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
  }
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  const DataSet* ds = dataSet();
  if (ds == nullptr || !ds->Active()) return {};
  if (index.row() == current_) {
    try {
      return role == Qt::DisplayRole ? QVariant(f->DisplayText()) : f->AsVariant();
    } catch (const std::exception&) {
      return {};
    }
  }
  // The insert row is normally the current one and answered above; this keeps any other case from
  // indexing rows_ past its end.
  if (IsInsertRow(index.row())) return {};
  const Row* row = nullptr;
  try {
    row = ShownRow(index.row());
  } catch (const std::exception&) {
    return {};
  }
  if (row == nullptr || col >= row->display.size()) return {};
  return role == Qt::DisplayRole ? row->display[col] : row->edit[col];
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  const Field* f = fieldAt(section);
  if (f == nullptr) return {};
  return f->DisplayLabel().replace(u'~', u'\n');
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  const Field* f = index.isValid() ? fieldAt(index.column()) : nullptr;
  const DataSet* ds = dataSet();
  if (f != nullptr && ds != nullptr && ds->Active() && ds->CanModify() && !f->ReadOnly() &&
      f->Kind() != FieldKind::kCalculated) {
    flags |= Qt::ItemIsEditable;
  }
  return flags;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.row() >= rowCount()) return false;
  Field* f = fieldAt(index.column());
  DataSet* ds = dataSet();
  if (f == nullptr || ds == nullptr || !ds->Active()) return false;
  if (!IsInsertRow(index.row()) && index.row() != current_) setCurrentRow(index.row());
  // Taken after the move, which may have posted a pending edit. Only an edit opened here is
  // cancelled on failure; one already under way, such as a new row, stays open.
  const bool started = ds->State() == DataSetState::kBrowse;
  try {
    if (started) ds->Edit();
    f->SetAsVariant(value);
    ds->Post();
  } catch (...) {
    if (started && ds->State() != DataSetState::kBrowse) {
      try {
        ds->Cancel();
      } catch (...) {
        // The refusal is the error to report.
      }
    }
    throw;
  }
  return true;
}

}  // namespace data
