// DataSetModel: a Qt table model over a data set, for grids.
//
// Columns are the visible fields in field order; the horizontal header is the
// DisplayLabel with every "~" turned into a line break. Row n is the n-th row
// of the data set in its current order (range and filter respected); while a
// new row is being inserted it shows as one more row at the end. The model
// keeps the rows' bookmarks, and each row's texts once it was first asked for
// (read through the data set's fields without moving it, also while a row is
// being edited: formats, calculated and lookup fields apply). It forgets and
// re-reads them on the data set's notices: all rows on a whole-set change,
// the current row on a field change, and after a post of an edited row that
// kept its place in the order (the same rows before and after it) that row
// alone. The current row is read live from the fields.
//
// Roles: DisplayRole the field's DisplayText; EditRole its value (AsVariant);
// TextAlignmentRole right for numbers. setData(EditRole) moves the data set
// to the row, then Edit, assign, Post, so every rule runs; when a rule
// refuses (any exception), the edit is cancelled, the model and the data stay
// as they were, and the exception propagates to the caller.
//
// Current row, both ways: currentRowChanged(row) when the data set moves;
// setCurrentRow(row) moves the data set there.
//
// Ownership: the model does not own the data set; a data set destroyed first
// leaves the model empty. Thread-safety: the GUI thread only. Failure: data()
// never throws; setData and setCurrentRow let the data set's exceptions through.
#pragma once

#include <memory>
#include <vector>

#include <QAbstractTableModel>
#include <QVariant>

#include "data/dataset.h"

namespace data {

class DataSetModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit DataSetModel(DataSet* dataset, QObject* parent = nullptr);
  ~DataSetModel() override;

  DataSet* dataSet() const;
  Field* fieldAt(int column) const;
  int currentRow() const { return current_; }
  void setCurrentRow(int row);
  // Reads every row again.
  void refresh();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

 signals:
  void currentRowChanged(int row);

 private:
  class Link;
  struct Row {
    Bookmark bookmark;
    bool read = false;  // display and edit hold the row's texts and values
    std::vector<QVariant> display;
    std::vector<QVariant> edit;
  };

  bool Browsing() const;
  void Reload();
  void Refill();
  void ReadBookmarks(std::vector<Row>* rows) const;
  // Row `index`, read when first shown; nullptr when it cannot be read now.
  const Row* ShownRow(int index) const;
  void DataSetChanged();
  bool RefreshPostedRow();  // true: the posted row was read again alone
  Row ReadRow() const;
  void UpdateCurrentRow(Field* field);
  void TrackCurrent(bool refill_when_missing);
  void StateChanged();
  bool IsInsertRow(int row) const { return inserting_ && row == int(rows_.size()); }

  std::unique_ptr<DataSource> source_;
  std::unique_ptr<Link> link_;
  std::vector<Field*> columns_;
  mutable std::vector<Row> rows_;  // texts read when a row is first shown
  bool inserting_ = false;         // the extra last row is the data set's new row
  int current_ = -1;
};

}  // namespace data
