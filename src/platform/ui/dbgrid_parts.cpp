// The grid's column model and its delegate.
#include "ui/internal/dbgrid_parts.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QValidator>
#include <optional>

#include "ui/application.h"
#include "ui/dbcontrols.h"

namespace ui {

namespace {

// The common form for comparing values: null, empty and blank text are all equal, and "Y " equals
// "Y".
QString ValueText(const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); }

// Upper- or lower-cases what is typed into a cell editor.
class CaseValidator : public QValidator {
 public:
  CaseValidator(CharCase char_case, QObject* parent) : QValidator(parent), case_(char_case) {}
  // Rewrites the text in place, and the line edit takes the changed text over. Nothing is
  // rejected. Any case but Upper gives lower case, so a column with Normal case must not get this
  // validator.
  State validate(QString& input, int& /*pos*/) const override {
    input = case_ == CharCase::Upper ? input.toUpper() : input.toLower();
    return Acceptable;
  }

 private:
  CharCase case_;
};

// Names the property in which a plain line editor keeps the text it started from. WriteEditor
// compares against it to tell typing from an untouched cell.
constexpr char kOriginal[] = "gridOriginal";

}  // namespace

// --- GridModel

GridModel::GridModel(DBGrid* grid) : QAbstractTableModel(grid), grid_(grid) {}

// Replaces the source inside one reset, so views do not see the new source with the old column
// map. The source is not owned, and whoever deletes it has to call this with null first.
void GridModel::SetSource(data::DataSetModel* source) {
  beginResetModel();
  // Old connections go first. A source still alive after the switch would otherwise keep
  // forwarding its row changes into this model.
  for (const auto& c : connections_) disconnect(c);
  connections_.clear();
  source_ = source;
  if (source_ != nullptr) {
    auto& c = connections_;
    c.push_back(connect(source_, &QAbstractItemModel::modelAboutToBeReset, this,
                        [this] { beginResetModel(); }));
    // The fields may differ after a reset, so the columns are mapped again before endResetModel
    // tells the view and the grid to read them.
    c.push_back(connect(source_, &QAbstractItemModel::modelReset, this, [this] {
      MapColumns();
      endResetModel();
    }));
    // While rows come and go the view may pick another current row itself;
    // the grid then follows the data set rather than moving it.
    c.push_back(connect(source_, &QAbstractItemModel::rowsAboutToBeInserted, this,
                        [this](const QModelIndex&, int first, int last) {
                          // Raised before beginInsertRows, because the view can react within that
                          // call. Rows match the source one to one, so the numbers pass through
                          // unchanged.
                          ++grid_->changing_rows_;
                          beginInsertRows(QModelIndex(), first, last);
                        }));
    c.push_back(connect(source_, &QAbstractItemModel::rowsInserted, this, [this] {
      // The counter drops only after the view has heard of the new rows. In the other order a
      // current row picked by the view would move the data set.
      endInsertRows();
      --grid_->changing_rows_;
    }));
    c.push_back(connect(source_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                        [this](const QModelIndex&, int first, int last) {
                          // The view may choose a new current cell as soon as it hears that the
                          // old one's row is going, so the counter has to be up by then.
                          ++grid_->changing_rows_;
                          beginRemoveRows(QModelIndex(), first, last);
                        }));
    c.push_back(connect(source_, &QAbstractItemModel::rowsRemoved, this, [this] {
      endRemoveRows();
      --grid_->changing_rows_;
    }));
    c.push_back(connect(source_, &QAbstractItemModel::dataChanged, this,
                        [this](const QModelIndex& from, const QModelIndex& to) {
                          // The source's column numbers do not fit this model's, and a column
                          // without a source column may have changed too. The whole width of the
                          // changed rows is therefore reported.
                          if (columnCount() == 0) return;
                          emit dataChanged(index(from.row(), 0),
                                           index(to.row(), columnCount() - 1));
                        }));
    c.push_back(connect(source_, &QAbstractItemModel::headerDataChanged, this, [this] {
      if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    }));
  }
  // Needed without a source as well: configured columns then stay listed with their headings, each
  // mapped to -1, over zero rows.
  MapColumns();
  endResetModel();
}

void GridModel::Remap() {
  beginResetModel();
  MapColumns();
  endResetModel();
}

// Keeps columns_ and map_ the same length and order. With source fields ID, NAME, CITY and grid
// columns CITY, NAME, the map is {2, 1}. A field the source lacks gets -1. Run it only inside a
// reset, since it can change the column count.
void GridModel::MapColumns() {
  columns_ = grid_->VisibleColumns();
  map_.clear();
  for (const GridColumn& column : columns_) map_.push_back(SourceColumnOf(column.fieldName));
}

// Compares names without regard to case and returns the first match, or -1 when there is no source
// or no such field.
int GridModel::SourceColumnOf(const QString& field_name) const {
  if (source_ == nullptr) return -1;
  for (int c = 0; c < source_->columnCount(); ++c) {
    const data::Field* f = source_->fieldAt(c);
    if (f != nullptr && f->FieldName().compare(field_name, Qt::CaseInsensitive) == 0) return c;
  }
  return -1;
}

int GridModel::SourceColumn(int column) const {
  return column >= 0 && column < int(map_.size()) ? map_[size_t(column)] : -1;
}

int GridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || source_ == nullptr ? 0 : source_->rowCount();
}

int GridModel::columnCount(const QModelIndex& parent) const {
  // Does not depend on the source, so a grid with no data can still show its headings.
  return parent.isValid() ? 0 : int(columns_.size());
}

// Reads the edit role, which CellData does not answer from the check state, so the two do not call
// each other endlessly. In a field that is not logical, "y" counts as checked, while null and
// other texts do not.
bool GridModel::IsChecked(const QModelIndex& index) const {
  const QVariant value = data(index, Qt::EditRole);
  const data::Field* f = grid_->ColumnField(index.column());
  if (f != nullptr && f->DataType() == data::FieldType::kBoolean) return value.toBool();
  return ValueText(value).compare(QStringLiteral("Y"), Qt::CaseInsensitive) == 0;
}

// The text of the attached plain combo's item whose data is the cell's value,
// for a column that shows item texts (none when no item has it).
static std::optional<QString> PickListText(const GridColumn& column, const QVariant& value) {
  if (!column.showItemText) return std::nullopt;
  auto* combo = qobject_cast<QComboBox*>(column.control);
  // A data-aware combo is left out, so its column shows the source's own text.
  if (combo == nullptr || dynamic_cast<DataAware*>(combo) != nullptr) return std::nullopt;
  for (int i = 0; i < combo->count(); ++i) {
    // Items without data are skipped, as they would otherwise match an empty cell. If the item
    // "Open" has data 1, a cell holding 1 shows "Open".
    if (combo->itemData(i).isValid() && ValueText(combo->itemData(i)) == ValueText(value))
      return combo->itemText(i);
  }
  return std::nullopt;
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  QVariant value = CellData(index, role);
  // An invalid value means there is no text to show, as for check boxes, so the callback is not
  // asked.
  if (role == Qt::DisplayRole && grid_->OnCellText && value.isValid())
    return grid_->OnCellText(index.row(), index.column(), value.toString());
  return value;
}

QVariant GridModel::CellData(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const GridColumn& column = columns_[size_t(index.column())];
  if (column.checkBox) {
    // Only these three roles are special for a check box. The edit role falls through to the
    // stored value, which IsChecked needs.
    if (role == Qt::CheckStateRole) return IsChecked(index) ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::DisplayRole) return {};
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  }
  const int src = SourceColumn(index.column());
  if (role == Qt::DisplayRole && src >= 0) {
    // Asks for the stored value, not the display text, because the combo's item data is matched
    // against what the field holds.
    const QVariant shown = source_->data(source_->index(index.row(), src), Qt::EditRole);
    if (const auto text = PickListText(column, shown)) return *text;
  }
  if (src >= 0) return source_->data(source_->index(index.row(), src), role);
  // A field the source does not show: only the current row can be read.
  data::Field* f = grid_->ColumnField(index.column());
  // source_ cannot be null here: without a source rowCount() is 0 and the first check has already
  // returned.
  if (f == nullptr || index.row() != source_->currentRow()) return {};
  if (role == Qt::DisplayRole) return f->DisplayText();
  if (role == Qt::EditRole) return f->AsVariant();
  return {};
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  const bool title_role = role == Qt::ForegroundRole || role == Qt::DecorationRole;
  if (orientation == Qt::Horizontal && title_role && section >= 0 && section < columnCount()) {
    if (!grid_->OnTitleAttributes) return {};
    QColor text;
    QIcon image;
    // Called anew for each title role, so one repaint of a heading can run the callback twice,
    // once for the colour and once for the picture. It should be cheap and give the same answer
    // both times.
    grid_->OnTitleAttributes(section, &text, &image);
    // A colour or picture the callback left unset becomes an invalid value, which makes the header
    // use its default.
    if (role == Qt::ForegroundRole) return text.isValid() ? QVariant(text) : QVariant();
    return image.isNull() ? QVariant() : QVariant(image);
  }
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= columnCount()) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  const GridColumn& column = columns_[size_t(section)];
  const int src = SourceColumn(section);
  // A heading without a label comes from the source when it has the column. Otherwise "Unit~price"
  // becomes two lines, "Unit" and "price".
  if (column.label.isEmpty() && src >= 0) return source_->headerData(src, orientation, role);
  return grid_->ColumnLabel(section).replace(u'~', u'\n');
}

// Works out on each call whether a cell can be changed, so a read-only switch or a closed data set
// takes effect without a model reset.
Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || source_ == nullptr) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const data::Field* f = grid_->ColumnField(index.column());
  const data::DataSet* ds = grid_->GetDataSet();
  const bool writable = f != nullptr && ds != nullptr && ds->Active() && ds->CanModify() &&
                        !f->ReadOnly() && f->Kind() != data::FieldKind::kCalculated &&
                        grid_->CanEditColumn(index.column());
  // A check-box cell is checkable but not editable, so no text editor opens over it. Other
  // writable cells are the reverse.
  if (writable)
    flags |=
        columns_[size_t(index.column())].checkBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
  return flags;
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || (role != Qt::EditRole && role != Qt::CheckStateRole)) return false;
  QVariant v = value;
  if (role == Qt::CheckStateRole) {
    // Only fully checked counts as on. A partly checked state is stored as off.
    const bool on = value.toInt() == Qt::Checked;
    const data::Field* f = grid_->ColumnField(index.column());
    v = f != nullptr && f->DataType() == data::FieldType::kBoolean
            ? QVariant(on)
            : QVariant(on ? QStringLiteral("Y") : QStringLiteral("N"));
  }
  bool ok = false;
  // ok stays false when WriteCell throws, so the caller learns of the refusal while the error
  // itself goes to the application's handler.
  Guard([&] {
    grid_->WriteCell(index.row(), index.column(), v);
    ok = true;
  });
  return ok;
}

// --- GridDelegate

GridDelegate::GridDelegate(DBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

// Null both for a column without a control and for an index outside the columns. The other methods
// take that to mean the plain line editor made by createEditor.
QWidget* GridDelegate::AttachedControl(const QModelIndex& index) const {
  const GridColumn* column = grid_->model_->ColumnAt(index.column());
  return column != nullptr ? column->control : nullptr;
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
  QStyleOptionViewItem opt(option);
  initStyleOption(&opt, index);
  QColor background, text;
  grid_->CellColors(index.row(), index.column(), &background, &text);
  // A style paints a selected item from the highlight colours of the palette and any other from
  // the background brush and text colour. The cell's colours have to be put where the style will
  // look. Both colour groups are set, so an inactive window shows them too.
  if (opt.state & QStyle::State_Selected) {
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
      opt.palette.setColor(g, QPalette::Highlight, background);
      opt.palette.setColor(g, QPalette::HighlightedText, text);
    }
  } else {
    opt.backgroundBrush = background;
    opt.palette.setColor(QPalette::Text, text);
  }
  const QWidget* w = opt.widget;
  QStyle* style = w != nullptr ? w->style() : QApplication::style();
  const bool check = index.data(Qt::CheckStateRole).isValid();
  if (check) {
    PaintCheckBox(painter, opt, index);
  } else {
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
  }
}

void GridDelegate::PaintCheckBox(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const QWidget* w = option.widget;
  QStyle* style = w != nullptr ? w->style() : QApplication::style();
  // The first pass draws the cell without text or indicator, which leaves the background and
  // selection. The second draws the indicator alone, since the style would not centre it.
  QStyleOptionViewItem back(option);
  back.features &= ~QStyleOptionViewItem::HasCheckIndicator;
  back.text.clear();
  style->drawControl(QStyle::CE_ItemViewItem, &back, painter, w);
  QStyleOptionViewItem box(option);
  const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, &option, w),
                   style->pixelMetric(QStyle::PM_IndicatorHeight, &option, w));
  // A 14 by 14 indicator in an 80 by 20 cell starts 33 pixels in and 3 down.
  box.rect = QStyle::alignedRect(option.direction, Qt::AlignCenter, size, option.rect);
  // Selection and focus belong to the cell drawn before. The box itself is painted in its normal
  // look.
  box.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
  const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
  box.state |= on ? QStyle::State_On : QStyle::State_Off;
  style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, w);
}

bool GridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                               const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (!index.data(Qt::CheckStateRole).isValid()) {
    return QStyledItemDelegate::editorEvent(event, model, option, index);
  }
  bool toggle = false;
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The release has to be inside the cell, so dragging out before letting go cancels the click.
    toggle = mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
  } else if (event->type() == QEvent::MouseButtonDblClick) {
    return true;  // no editor for a check box
  } else if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    toggle = key == Qt::Key_Space || key == Qt::Key_Select;
  }
  // Returning false leaves other events, such as the mouse press that selects the cell, to the
  // view.
  if (!toggle) return false;
  // A click that could not move to its row (a refused post) changes nothing.
  if (!(model->flags(index) & Qt::ItemIsUserCheckable) || index.row() != grid_->CurrentRow()) {
    return true;
  }
  const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
  // Goes through the model, so a click takes the same path as a typed value, including Edit and
  // the field's checks.
  model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
  return true;
}

// An attached control is lent to the view and used again for each edit, while a plain line editor
// is made new each time. destroyEditor has to keep the two apart.
QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  if (QWidget* control = AttachedControl(index)) {
    // Changing the parent hides a widget. The view places and shows the editor afterwards.
    control->setParent(parent);
    return control;
  }
  auto* edit = new QLineEdit(parent);
  edit->setFrame(false);
  const data::Field* f = grid_->ColumnField(index.column());
  // Only a text field with a known size limits the typing. In other fields the size is no count of
  // characters to type.
  if (f != nullptr && f->DataType() == data::FieldType::kString && f->Size() > 0) {
    edit->setMaxLength(f->Size());
  }
  const GridColumn* column = grid_->model_->ColumnAt(index.column());
  const CharCase char_case = column != nullptr ? column->charCase : CharCase::Normal;
  // The validator is a child of the editor and is deleted with it.
  if (char_case != CharCase::Normal) edit->setValidator(new CaseValidator(char_case, edit));
  (void)option;
  return edit;
}

// Recognises an attached control by its pointer, so the index need not be valid. Passing one to
// the base class would delete a widget the grid does not own.
void GridDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
  for (const GridColumn& column : grid_->Columns()) {
    if (column.control == editor) {
      editor->hide();  // attached: the grid keeps it for the next edit
      return;
    }
  }
  QStyledItemDelegate::destroyEditor(editor, index);
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  const QVariant value = index.data(Qt::EditRole);
  if (editor != AttachedControl(index)) {
    auto* edit = static_cast<QLineEdit*>(editor);
    const data::Field* f = grid_->ColumnField(index.column());
    // The data set can give the edit form of a field only for its current row. For other rows the
    // editor starts from the text the cell shows.
    const QString text = f != nullptr && index.row() == grid_->CurrentRow()
                             ? f->EditText()
                             : index.data(Qt::DisplayRole).toString();
    edit->setText(text);
    // Stored exactly as shown, including what OnCellText made of it, so a changed display text
    // alone does not count as typing.
    edit->setProperty(kOriginal, text);
    return;
  }
  if (auto* aware = dynamic_cast<DataAware*>(editor); aware != nullptr && aware->Bound()) {
    return;  // it shows its field itself
  }
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    int found = -1;
    for (int i = 0; i < combo->count() && found < 0; ++i) {
      // Item data is tried first and the first match ends the loop. Items without data are passed
      // over, or an empty cell would select them.
      if (ValueText(combo->itemData(i)) == ValueText(value) && combo->itemData(i).isValid()) {
        found = i;
      }
    }
    // With no match by data, the item's text is tried. If that fails too, the index is -1 and the
    // combo shows no choice.
    if (found < 0) found = combo->findText(ValueText(value));
    combo->setCurrentIndex(ValueText(value).isEmpty() && found < 0 ? -1 : found);
  } else if (auto* date = qobject_cast<DBDateEdit*>(editor)) {
    date->SetDate(value.toDate());
  } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    line->setText(ValueText(value));
  }
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* /*model*/,
                                const QModelIndex& index) const {
  // The view calls this from its own event code, so errors stop here. WriteOpenEditor calls
  // WriteEditor directly instead, because there the error has to reach the post and stop it.
  Guard([&] { WriteEditor(editor, index); });
}

// Writes only a real change, so opening and leaving a cell does not put the data set into Edit.
void GridDelegate::WriteEditor(QWidget* editor, const QModelIndex& index) const {
  if (editor != AttachedControl(index)) {
    auto* edit = static_cast<QLineEdit*>(editor);
    // Compares text with text. Comparing with the stored value would see a change wherever display
    // and value differ, as with a number shown rounded.
    if (edit->text() != edit->property(kOriginal).toString()) {
      grid_->WriteCell(index.row(), index.column(), edit->text());
      // Reached only when the write succeeded. After a refusal the old text stays noted, so the
      // typing still counts as unwritten.
      edit->setProperty(kOriginal, edit->text());  // written: not again when it closes
    }
    return;
  }
  if (auto* aware = dynamic_cast<DataAware*>(editor); aware != nullptr && aware->Bound()) {
    // A bound control knows its field and hands over its value itself. WriteCell is not involved.
    aware->UpdateRecord();
    return;
  }
  QVariant value;
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    // With no item chosen the value stays null, which clears a field that held something.
    if (combo->currentIndex() >= 0) {
      value = combo->currentData().isValid() ? combo->currentData() : combo->currentText();
    }
  } else if (auto* date = qobject_cast<DBDateEdit*>(editor)) {
    value = date->Date();
  } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    value = line->text();
  }
  // Both sides are trimmed, so null and an empty text are equal and a difference in outer blanks
  // alone is not written.
  if (ValueText(value) != ValueText(index.data(Qt::EditRole))) {
    grid_->WriteCell(index.row(), index.column(), value);
  }
}

bool GridDelegate::eventFilter(QObject* watched, QEvent* event) {
  auto* editor = qobject_cast<QWidget*>(watched);
  if (editor != nullptr && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    auto* combo = qobject_cast<QComboBox*>(editor);
    // While the combo's list is open, Enter has to pick an item there and must not end the edit.
    const bool open_list = combo != nullptr && combo->view()->isVisible();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !open_list) {
      // The order matters: the value is written first, then the editor closes, and only then does
      // the current cell move. Moving to the next row posts the record, which must already hold
      // the new value.
      emit commitData(editor);
      emit closeEditor(editor, QAbstractItemDelegate::NoHint);
      grid_->MoveToNextColumn();
      // Handled completely here. The base class would otherwise react to Enter as well and commit
      // the editor again.
      return true;
    }
  }
  return QStyledItemDelegate::eventFilter(watched, event);
}

}  // namespace ui
