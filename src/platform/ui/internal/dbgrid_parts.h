// The grid's private parts: the column view of the data-set model and the
// delegate that paints colours and check boxes and edits cells. Only dbgrid
// files include this.
#pragma once

#include <vector>

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include "data/dataset_model.h"
#include "ui/dbgrid.h"

namespace ui {

// The grid's columns over a DataSetModel: column i is the i-th visible
// GridColumn, shown from the source column of its field. Rows, resets and
// changes of the source are passed on as they come. setData assigns the
// field through the grid (no post).
class GridModel : public QAbstractTableModel {
 public:
  explicit GridModel(DBGrid* grid);

  void SetSource(data::DataSetModel* source);  // nullptr: empty
  data::DataSetModel* Source() const { return source_; }
  // Columns again (the grid's columns or the source's fields changed).
  void Remap();
  const GridColumn* ColumnAt(int column) const {
    return column >= 0 && column < int(columns_.size()) ? &columns_[size_t(column)] : nullptr;
  }
  int SourceColumn(int column) const;  // -1: the field is no column of the source
  int SourceColumnOf(const QString& field_name) const;
  bool IsChecked(const QModelIndex& index) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // data() before the grid's OnCellText.
  QVariant CellData(const QModelIndex& index, int role) const;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

 private:
  void MapColumns();

  DBGrid* grid_;
  data::DataSetModel* source_ = nullptr;
  std::vector<GridColumn> columns_;  // the grid's visible columns
  std::vector<int> map_;             // source column of each, or -1
  std::vector<QMetaObject::Connection> connections_;
};

class GridDelegate : public QStyledItemDelegate {
 public:
  explicit GridDelegate(DBGrid* grid);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;
  // What setModelData does, letting the data set's errors through.
  void WriteEditor(QWidget* editor, const QModelIndex& index) const;

 protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* AttachedControl(const QModelIndex& index) const;
  void PaintCheckBox(QPainter* painter, const QStyleOptionViewItem& option,
                     const QModelIndex& index) const;

  DBGrid* grid_;
};

}  // namespace ui
