// The data-aware grid.
#include "ui/dbgrid.h"

#include <algorithm>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include "data/dataset_model.h"
#include "ui/application.h"
#include "ui/internal/dbgrid_parts.h"

namespace ui {

// Follows the caller's data source: a new data set behind it means a new model.
class DBGrid::SourceLink : public data::DataLink {
 public:
  // UpdateData lets exceptions from the field through. That is how a refused value stops the post
  // that asked for it.
  explicit SourceLink(DBGrid* grid) : grid_(grid) {}
  void Forget() { grid_ = nullptr; }  // the grid is going

 protected:
  // Also runs when the same data set opens or closes. Rebuild then returns early, so the existing
  // model and its connections stay.
  void ActiveChanged() override {
    if (grid_ != nullptr) grid_->Rebuild();
  }
  // About to post: the cell being typed goes into its field first.
  void UpdateData() override {
    if (grid_ != nullptr) grid_->WriteOpenEditor();
  }

 private:
  DBGrid* grid_;
};

namespace {

// No is the default button, so pressing Enter at once keeps the record.
bool AskYesNo(const QString& text) {
  return QMessageBox::question(QApplication::activeWindow(), QApplication::applicationName(), text,
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent),
      Confirm(AskYesNo),
      link_(std::make_unique<SourceLink>(this)),
      model_(new GridModel(this)),
      delegate_(new GridDelegate(this)) {
  setModel(model_);
  setItemDelegate(delegate_);
  verticalHeader()->hide();
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  // Connected after setModel, so the view and its header have handled the reset before this runs.
  // A reset leaves the view without a current cell, hence the return to the data set's row.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    ApplyWidths();
    FollowDataSet(CurrentRow());
  });
  // Remembers a width set by dragging or by FitColumn, but not those ApplyWidths sets itself. The
  // list grows with zeros: resizing section 2 first gives {0, 0, size}, and the zeros still mean a
  // width taken from characters.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int section, int, int size) {
            if (applying_widths_ || section < 0) return;
            if (size_t(section) >= widths_.size()) widths_.resize(size_t(section) + 1, 0);
            widths_[size_t(section)] = size;
          });
}

DBGrid::~DBGrid() {
  // Forget comes first so that a notification raised while the link is torn down finds no grid.
  // model_ is a Qt child and outlives the members, so it has to drop its source pointer before
  // source_model_ is deleted.
  link_->Forget();
  link_.reset();
  model_->SetSource(nullptr);
  source_model_.reset();
  retired_model_.reset();
}

void DBGrid::SetDataSource(data::DataSource* source) { link_->SetDataSource(source); }

data::DataSource* DBGrid::GetDataSource() const { return link_->GetDataSource(); }

data::DataSet* DBGrid::GetDataSet() const { return link_->GetDataSet(); }

// Swaps the source model when the link points at another data set. Moving the old model into
// retired_model_ deletes the one retired by the rebuild before, so at most one old model is kept.
void DBGrid::Rebuild() {
  data::DataSet* ds = link_->GetDataSet();
  if (ds == dataset_ && (ds == nullptr || source_model_ != nullptr)) return;
  model_->SetSource(nullptr);
  // The retired model lives on for a while. Without this its row changes and resets would still
  // reach the grid.
  if (source_model_ != nullptr) source_model_->disconnect(this);
  // Not deleted yet: the old data set may be in its destructor, still telling
  // its sources (the model's own among them) that it goes.
  retired_model_ = std::move(source_model_);
  // Must be set before SetSource below, because mapping the columns calls VisibleColumns, which
  // reads dataset_.
  dataset_ = ds;
  if (ds != nullptr) {
    source_model_ = std::make_unique<data::DataSetModel>(ds);
    connect(source_model_.get(), &data::DataSetModel::currentRowChanged, this,
            [this](int row) { FollowDataSet(row); });
    connect(source_model_.get(), &QAbstractItemModel::modelReset, this,
            [this] { ++source_resets_; });
  }
  // Ends in a model reset, and the handler connected in the constructor then applies the widths
  // and finds the current row.
  model_->SetSource(source_model_.get());
}

void DBGrid::SetColumns(std::vector<GridColumn> columns) {
  columns_ = std::move(columns);
  for (GridColumn& column : columns_) {
    if (column.control == nullptr) continue;
    column.control->setParent(viewport());  // shown in a cell while editing
    column.control->hide();
  }
  // Widths are kept by position and would land on the wrong columns in the new list. The reset
  // made by Remap sizes the columns again from their characters.
  widths_.clear();
  model_->Remap();
}

std::vector<GridColumn> DBGrid::VisibleColumns() const {
  std::vector<GridColumn> out;
  if (columns_.empty()) {
    // A closed data set gives no columns here, while columns given through SetColumns are listed
    // even when it is closed.
    if (dataset_ == nullptr || !dataset_->Active()) return out;
    for (int i = 0; i < dataset_->FieldCount(); ++i) {
      const data::Field& f = dataset_->FieldAt(i);
      if (!f.Visible()) continue;
      GridColumn column;
      column.fieldName = f.FieldName();
      out.push_back(column);
    }
    return out;
  }
  for (const GridColumn& column : columns_) {
    if (column.visible) out.push_back(column);
  }
  return out;
}

// Indexes the columns as the model mapped them at its last reset, so hidden columns are not
// counted.
data::Field* DBGrid::ColumnField(int visible_index) const {
  const GridColumn* column = model_->ColumnAt(visible_index);
  if (column == nullptr || dataset_ == nullptr || !dataset_->Active()) return nullptr;
  return dataset_->FindField(column->fieldName);
}

QString DBGrid::ColumnLabel(int visible_index) const {
  const GridColumn* column = model_->ColumnAt(visible_index);
  if (column == nullptr) return QString();
  if (!column->label.isEmpty()) return column->label;
  const data::Field* f = ColumnField(visible_index);
  return f != nullptr ? f->DisplayLabel() : column->fieldName;
}

// Falls back to 10 characters when the column has no width and no field can be found, as with a
// closed data set.
int DBGrid::ColumnDisplayWidth(int visible_index) const {
  const GridColumn* column = model_->ColumnAt(visible_index);
  if (column == nullptr) return 0;
  if (column->displayWidth > 0) return column->displayWidth;
  const data::Field* f = ColumnField(visible_index);
  return f != nullptr ? f->DisplayWidth() : 10;
}

bool DBGrid::CanEditColumn(int visible_index) const {
  const GridColumn* column = model_->ColumnAt(visible_index);
  return !read_only_ && column != nullptr && !column->readOnly;
}

void DBGrid::SetReadOnly(bool read_only) {
  read_only_ = read_only;
  viewport()->update();
}

// A width kept from an earlier resize wins. Otherwise 12 characters at 7 pixels each give 12 * 7 +
// 8 = 92 pixels. The flag stops the resize handler from recording these computed widths as chosen
// ones.
void DBGrid::ApplyWidths() {
  applying_widths_ = true;
  const int per_char = fontMetrics().averageCharWidth();
  for (int c = 0; c < model_->columnCount(); ++c) {
    const int kept = size_t(c) < widths_.size() ? widths_[size_t(c)] : 0;
    setColumnWidth(c, kept > 0 ? kept : ColumnDisplayWidth(c) * per_char + 8);
  }
  applying_widths_ = false;
}

void DBGrid::RefreshTitles() {
  if (model_->columnCount() > 0)
    emit model_->headerDataChanged(Qt::Horizontal, 0, model_->columnCount() - 1);
}

void DBGrid::CellColors(int row, int column, QColor* background, QColor* text) const {
  const bool lit = IsHighlighted(row, column);
  const QPalette::ColorGroup group = isActiveWindow() ? QPalette::Active : QPalette::Inactive;
  *background = palette().color(group, lit ? QPalette::Highlight : QPalette::Base);
  *text = palette().color(group, lit ? QPalette::HighlightedText : QPalette::Text);
  // The row callback runs first, so the cell callback sees its colours and has the last word.
  if (OnRowColor) OnRowColor(row, background, text);
  if (OnCellColor) OnCellColor(row, column, background, text);
}

bool DBGrid::IsHighlighted(int row, int column) const {
  return selectionModel() != nullptr && selectionModel()->isSelected(model_->index(row, column));
}

QVariant DBGrid::FieldValue(int row, const QString& name) const {
  if (source_model_ == nullptr) return {};
  const int src = model_->SourceColumnOf(name);
  // A field with a source column can be read for any row. One without is read from the data set
  // itself, which holds only the current row, so other rows give null.
  if (src >= 0) return source_model_->data(source_model_->index(row, src), Qt::EditRole);
  const data::Field* f =
      dataset_ != nullptr && dataset_->Active() ? dataset_->FindField(name) : nullptr;
  return f != nullptr && row == CurrentRow() ? f->AsVariant() : QVariant();
}

int DBGrid::CurrentRow() const { return source_model_ ? source_model_->currentRow() : -1; }

// Asking for the current row does nothing, so choosing another cell in an edited row does not post
// it.
void DBGrid::MoveToRow(int row) {
  if (source_model_ == nullptr || row < 0 || row == CurrentRow()) return;
  if (dataset_->State() != data::DataSetState::kBrowse) {
    // The edited row posts (or goes) first. When that reads the rows again,
    // `row` may no longer be the row asked for: stay on the posted row.
    const int resets = source_resets_;
    dataset_->CheckBrowseMode();
    // If the counter was 3 and the post reloaded the rows, it is now 4 and the move is given up.
    if (resets != source_resets_) return;
  }
  source_model_->setCurrentRow(row);
}

void DBGrid::WriteCell(int row, int visible_index, const QVariant& value) {
  MoveToRow(row);
  data::Field* f = ColumnField(visible_index);
  // The move can end on another row, for example after a reload. The value is then dropped instead
  // of being written into the wrong record.
  if (f == nullptr || row != CurrentRow()) return;
  // Only a browsing data set needs Edit. A row already being edited or inserted keeps its state.
  if (dataset_->State() == data::DataSetState::kBrowse) dataset_->Edit();
  // Text goes through the field's own string conversion, while typed values such as a date or a
  // logical value are assigned as they are.
  if (value.typeId() == QMetaType::QString) {
    f->SetAsString(value.toString());
  } else {
    f->SetAsVariant(value);
  }
}

void DBGrid::WriteOpenEditor() {
  // The flag stops a second entry, should writing the field make the data set ask for the open
  // editor again.
  if (writing_editor_ || state() != QAbstractItemView::EditingState) return;
  const QModelIndex at = currentIndex();
  // An editor on any other row is ignored, since its text does not belong to the record about to
  // be posted.
  QWidget* editor = at.isValid() && at.row() == CurrentRow() ? indexWidget(at) : nullptr;
  if (editor == nullptr) return;
  writing_editor_ = true;
  try {
    delegate_->WriteEditor(editor, at);
  } catch (...) {
    // The flag is cleared before the error goes on to the caller. Left set, it would make later
    // posts skip the open editor.
    writing_editor_ = false;
    throw;
  }
  writing_editor_ = false;
}

void DBGrid::MoveToNextColumn() {
  const QModelIndex here = currentIndex();
  if (!here.isValid()) return;
  int row = here.row();
  int column = here.column() + 1;
  if (column >= model_->columnCount()) {
    if (row + 1 >= model_->rowCount()) return;  // the last cell: stay
    ++row;
    column = 0;
  }
  // This goes through currentChanged, so stepping to a new row also moves the data set and posts
  // an edited row. With 3 columns, row 4 column 2 leads to row 5 column 0.
  setCurrentIndex(model_->index(row, column));
}

void DBGrid::FollowDataSet(int row) {
  if (row < 0 || model_->columnCount() == 0 || row >= model_->rowCount()) return;
  // The remembered column may no longer exist: column 5 with 3 columns left becomes column 2.
  const QModelIndex target = model_->index(row, std::clamp(column_, 0, model_->columnCount() - 1));
  if (currentIndex() == target) return;
  // While set, currentChanged neither moves the data set nor changes column_. The editor has to be
  // closed before the current cell changes, because the view would otherwise commit it.
  syncing_ = true;
  // The data set moved under an open cell editor: the typing is dropped.
  if (state() == QAbstractItemView::EditingState) {
    if (QWidget* editor = indexWidget(currentIndex())) {
      closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
  }
  setCurrentIndex(target);
  scrollTo(target);
  syncing_ = false;
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  if (changing_rows_ > 0 && previous.isValid()) {
    // The editor's row goes (a new row cancelled or posted): its typing is
    // dropped rather than written into whatever row is current now.
    if (QWidget* editor = indexWidget(previous)) {
      closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
  }
  QTableView::currentChanged(current, previous);  // commits an open cell editor
  // The commit above ran while the data set was still on the previous row, so the typing went to
  // the right record. Only now may the row move.
  if (syncing_ || changing_rows_ > 0 || !current.isValid()) return;
  if (current.column() != column_) {
    column_ = current.column();
    emit columnEntered(column_);
  }
  if (current.row() == CurrentRow()) return;
  // Guard hands an error to the application's handler, so none escapes into Qt's event code.
  Guard([&] { MoveToRow(current.row()); });
  if (CurrentRow() != current.row()) {
    // Refused (the edited row did not post): back to the data set's row.
    FollowDataSet(CurrentRow());
    // Looks once more when the event loop runs again, and does nothing if the current cell is
    // already right. With the grid as context, the call is dropped if the grid is deleted first.
    QTimer::singleShot(0, this, [this] { FollowDataSet(CurrentRow()); });
  }
}

// Returns true even when the deletion is declined or fails, so the key does not go on to the view.
bool DBGrid::RowKey(int key, Qt::KeyboardModifiers modifiers) {
  const bool modifiable = row_keys_ && !read_only_ && dataset_ != nullptr && dataset_->Active() &&
                          dataset_->CanModify();
  if (!modifiable) return false;
  modifiers &= ~Qt::KeypadModifier;
  if (key == Qt::Key_Insert && modifiers == Qt::NoModifier) {
    Guard([this] { dataset_->Insert(); });
    return true;
  }
  if (key == Qt::Key_Delete && modifiers == Qt::ControlModifier) {
    Guard([this] {
      // An inserted row that is not posted yet can be deleted even though the data set counts as
      // empty.
      if (dataset_->IsEmpty() && dataset_->State() != data::DataSetState::kInsert) return;
      if (Confirm && !Confirm(QStringLiteral("Delete record?"))) return;
      dataset_->Delete();
    });
    return true;
  }
  return false;
}

void DBGrid::keyPressEvent(QKeyEvent* event) {
  if (state() != QAbstractItemView::EditingState && RowKey(event->key(), event->modifiers())) {
    return;
  }
  // Enter on the number pad carries the keypad modifier and has to count as plain.
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (plain && state() != QAbstractItemView::EditingState) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      MoveToNextColumn();
      return;
    }
    // Escape is taken only when there is a row to cancel. Otherwise it goes to the view.
    const bool editing = dataset_ != nullptr && (dataset_->State() == data::DataSetState::kEdit ||
                                                 dataset_->State() == data::DataSetState::kInsert);
    if (event->key() == Qt::Key_Escape && editing) {
      Guard([this] { dataset_->Cancel(); });
      return;
    }
  }
  QTableView::keyPressEvent(event);
}

void DBGrid::FitColumn(int visible_index) {
  if (visible_index < 0 || visible_index >= model_->columnCount()) return;
  // With 600 pixels inside the frame, a 16 pixel scroll bar and other columns of 150 and 100, the
  // column gets 600 - 18 - 250 = 332.
  int width = contentsRect().width() - (style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2);
  for (int c = 0; c < model_->columnCount(); ++c) {
    if (c != visible_index && !isColumnHidden(c)) width -= columnWidth(c);
  }
  // The resize handler records this width, so it survives later model resets.
  if (width > 30) setColumnWidth(visible_index, width);
}

}  // namespace ui
