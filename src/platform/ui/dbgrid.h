// DBGrid: a data-aware grid over a data set (a QTableView on a column view of
// data::DataSetModel).
//
// Rows are the data set's rows in its order; columns are the visible
// GridColumns in their order (without SetColumns: the data set's visible
// fields). Headings are the column label or the field's display label, each
// "~" starting a new line. The grid's current row follows the data set's
// cursor and the other way round.
//
// Editing: a cell edit, when it is committed (Enter, Tab, leaving the cell),
// and a click on a check-box cell put the data set into Edit and assign the
// field, so its validators run. The row is posted when the grid moves to
// another row (the data set's own CheckBrowseMode; an unchanged new row is
// dropped), or by the caller (Post, a Save button); a post (also the one a
// move makes) first writes a cell editor still open on the edited row into its
// field, and a refusal there stops the post; Escape outside a cell
// editor cancels the row. A refusal shows nothing itself: it goes to the
// application's exception handler (ui::Guard), the data set stays in Edit on
// that row and the grid stays there. Enter moves to the next column, after
// the last to the first of the next row (on the last cell it stays).
// Check-box columns show a check box, checked for "Y" (a logical field: true);
// a click or Space writes "Y" or "N". A column with an attached control (a
// QComboBox, DBLookupCombo, DBEdit, QLineEdit or DBDateEdit) edits its cells
// with that control: the grid moves it into the cell while editing and hides it
// afterwards. A control bound to the grid's data source writes its field
// itself; an unbound one is filled from the cell (a plain combo: the item whose
// data, else text, equals the value) and its value (item data, else text;
// date; text) is assigned to the field.
//
// Colours: for every painted cell the grid starts from its normal colours
// (the highlight colours for a highlighted cell), then calls OnRowColor and
// OnCellColor with the model row (0-based, in the data set's order) and the
// visible column index; a callback changes the colours it wants. Callbacks
// read row values with FieldValue(row, name) and may ask IsHighlighted.
//
// Ownership: Qt parents for the grid; the data source, the data set and the
// attached controls are not owned (an attached control is reparented into the
// grid's viewport while it is attached, so it goes with the grid unless taken
// back). Thread-safety: the GUI thread only. Failure: see Editing.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QColor>
#include <QIcon>
#include <QString>
#include <QTableView>
#include <QVariant>

#include "data/dataset.h"
#include "data/datasource.h"
#include "data/field.h"
#include "ui/dbcontrols.h"

namespace data {
class DataSetModel;
}

namespace ui {

// A column of a grid, in display order.
struct GridColumn {
  QString fieldName;
  QString label;          // empty: the field's display label; "~" breaks the heading into lines
  int displayWidth = 0;   // characters; 0: the field's display width
  bool checkBox = false;  // shown (and printed) as a Y/N check box
  QWidget* control = nullptr;  // attached edit control, not owned
  // With an attached plain combo: cells show the text of the item whose data
  // is the cell's value (the value itself when no item has it).
  bool showItemText = false;
  bool readOnly = false;
  bool visible = true;
  CharCase charCase = CharCase::Normal;  // what is typed into the cell
};

class GridModel;
class GridDelegate;

class DBGrid : public QTableView {
  Q_OBJECT

 public:
  explicit DBGrid(QWidget* parent = nullptr);
  ~DBGrid() override;

  void SetDataSource(data::DataSource* source);
  data::DataSource* GetDataSource() const;
  data::DataSet* GetDataSet() const;

  void SetColumns(std::vector<GridColumn> columns);
  const std::vector<GridColumn>& Columns() const { return columns_; }
  // The columns shown, in display order (without SetColumns: one per visible field).
  std::vector<GridColumn> VisibleColumns() const;
  data::Field* ColumnField(int visible_index) const;  // nullptr outside or when missing
  // The heading of a visible column as set ("~" kept): its label or the field's.
  QString ColumnLabel(int visible_index) const;
  // Characters of a visible column: its displayWidth or the field's.
  int ColumnDisplayWidth(int visible_index) const;

  // Read-only: no cell edits, no check-box clicks (the data set is untouched).
  void SetReadOnly(bool read_only);
  bool ReadOnly() const { return read_only_; }
  // Row keys (off by default): Insert adds a row, Ctrl+Delete deletes the
  // current one after Confirm("Delete record?") (default: a Yes/No box).
  void SetRowKeys(bool on) { row_keys_ = on; }
  bool RowKeys() const { return row_keys_; }
  std::function<bool(const QString&)> Confirm;

  std::function<void(int row, QColor* background, QColor* text)> OnRowColor;
  std::function<void(int row, int column, QColor* background, QColor* text)> OnCellColor;
  // Title attributes: called for every visible column's heading; it may set
  // the heading's text colour and a picture (both unset by default).
  std::function<void(int column, QColor* text, QIcon* image)> OnTitleAttributes;
  // Asks for the headings again (after what OnTitleAttributes reads changed).
  void RefreshTitles();
  // The text a cell shows (and its text editor starts from), given the
  // field's display text; the stored value is not changed. Check-box cells
  // show no text.
  std::function<QString(int row, int column, const QString& text)> OnCellText;
  // The colours a cell is painted with (callbacks applied).
  void CellColors(int row, int column, QColor* background, QColor* text) const;
  // Whether the cell is drawn highlighted (current row or selection).
  bool IsHighlighted(int row, int column) const;
  // The value of field `name` in model row `row` (the current row read live);
  // null when the field is not a visible field of the data set.
  QVariant FieldValue(int row, const QString& name) const;

  // The current row of the data set as a model row (-1: none).
  int CurrentRow() const;
  // Moves the data set to model row `row` (posting an edited row first); lets
  // the data set's errors through.
  void MoveToRow(int row);
  // Enter's move: the next visible column, or the first of the next row.
  void MoveToNextColumn();
  // What a cell edit does: moves to `row` (posting an edited row), puts the
  // data set into Edit (Insert stays) and assigns the column's field (a text
  // through SetAsString). Lets the data set's errors through.
  void WriteCell(int row, int visible_index, const QVariant& value);
  // Writes what an open cell editor holds into its field (the data set does
  // this before it posts); lets the data set's errors through.
  void WriteOpenEditor();

  // The column takes what the other columns leave of the width (less a
  // scroll bar and 2 pixels), when that is more than 30 pixels.
  void FitColumn(int visible_index);
  void FitGrid() { FitColumn(0); }
  void FitAll() { FitGrid(); }

 signals:
  // The grid's current cell changed column (the row follows the data set).
  void columnEntered(int visible_index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  friend class GridDelegate;
  friend class GridModel;
  class SourceLink;

  void Rebuild();
  bool RowKey(int key, Qt::KeyboardModifiers modifiers);  // true: handled
  void ApplyWidths();
  void FollowDataSet(int row);
  bool CanEditColumn(int visible_index) const;

  std::unique_ptr<SourceLink> link_;
  std::unique_ptr<data::DataSetModel> source_model_;
  std::unique_ptr<data::DataSetModel> retired_model_;  // the one before, kept one rebuild
  GridModel* model_;
  GridDelegate* delegate_;
  std::vector<GridColumn> columns_;
  std::vector<int> widths_;  // pixels per visible column, once sized (0: from characters)
  data::DataSet* dataset_ = nullptr;
  bool read_only_ = false;
  bool row_keys_ = false;
  bool syncing_ = false;  // the view follows the data set: no move back
  bool applying_widths_ = false;
  bool writing_editor_ = false;
  int changing_rows_ = 0;  // the model is inserting or removing rows
  int source_resets_ = 0;  // resets of the source model so far
  int column_ = 0;         // the column to keep when the row changes
};

}  // namespace ui
