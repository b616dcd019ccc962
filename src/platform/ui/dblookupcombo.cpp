// The lookup combo.
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>

#include "data/dataset.h"
#include "ui/dbcontrols.h"

namespace ui {

// Reads the list again whenever the list data set opens, closes or changes.
class DBLookupCombo::ListLink : public data::DataLink {
 public:
  explicit ListLink(DBLookupCombo* combo) : combo_(combo) {}

 protected:
  void ActiveChanged() override { combo_->ReloadList(); }
  void DataSetChanged() override { combo_->ReloadList(); }
  void LayoutChanged() override { combo_->ReloadList(); }

 private:
  DBLookupCombo* combo_;
};

namespace {

// Sits only on the first item of each row, beside the display text; KeyAt reads it back from
// column 0.
constexpr int kKeyRole = Qt::UserRole + 1;

// Keys compare by their text: 5, 5.0 and "5 " are one key.
QString KeyText(const QVariant& key) { return key.isNull() ? QString() : key.toString().trimmed(); }

// The text a key press types, empty for keys that type nothing (arrows,
// Enter, Escape) and for shortcuts.
QString TypedText(const QKeyEvent& event) {
  // Shift is left out of this mask because capitals are typed with it.
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return {};
  const QString text = event.text();
  if (text.isEmpty() || !text.at(0).isPrint()) return {};
  return text;
}

}  // namespace

DBLookupCombo::DBLookupCombo(QWidget* parent)
    : QComboBox(parent),
      items_(new QStandardItemModel(this)),
      list_source_(std::make_unique<data::DataSource>()),
      list_link_(std::make_unique<ListLink>(this)) {
  setModel(items_);
  setEditable(false);
  list_link_->SetDataSource(list_source_.get());
  // activated fires for the user's choices only, so the setCurrentIndex calls in ShowKey do not
  // come back here as writes to the field.
  connect(this, &QComboBox::activated, this, [this](int index) { Chosen(index); });
  ShowField();
}

DBLookupCombo::~DBLookupCombo() {
  list_link_.reset();  // no reload into a half-destroyed combo
  list_source_.reset();
}

void DBLookupCombo::SetListSource(data::DataSet* list, const QString& key_field,
                                  const QString& display_fields) {
  // Both names are set before the data set, because attaching it runs ReloadList, which reads
  // them.
  key_field_ = key_field;
  display_fields_ = display_fields;
  const int columns = int(display_fields.split(u';', Qt::SkipEmptyParts).size());
  // Several fields, such as "code;name", need a view with columns. A table already in place is
  // kept, also when a later call names a single field.
  if (columns > 1 && qobject_cast<QTableView*>(view()) == nullptr) {
    auto* table = new QTableView(this);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setShowGrid(false);
    setView(table);  // the combo owns it
    // The colour lives in the view's palette, so a new view has to be given it again.
    SetListColor(list_color_);
  }
  // With the same data set the field names may still differ, so the list is read again directly.
  if (list_source_->GetDataSet() == list) {
    ReloadList();
  } else {
    list_source_->SetDataSet(list);  // reloads
  }
}

data::DataSet* DBLookupCombo::ListSource() const { return list_source_->GetDataSet(); }

void DBLookupCombo::OpenSearch() {
  if (OnSearchDialog) {
    OnSearchDialog(*this);
  } else {
    showPopup();
  }
}

void DBLookupCombo::SetListColor(const QColor& color) {
  list_color_ = color;
  if (!color.isValid()) return;
  QPalette p = view()->palette();
  p.setColor(QPalette::Base, color);
  view()->setPalette(p);
}

// Reads back the colour ReloadList put on the row's first item. An invalid colour means there is
// no such row or it has no colour of its own.
QColor DBLookupCombo::ListRowColor(int row) const {
  const QStandardItem* item = items_->item(row);
  if (item == nullptr) return QColor();
  const QVariant brush = item->data(Qt::ForegroundRole);
  return brush.isValid() ? brush.value<QBrush>().color() : QColor();
}

// Rebuilds every row, then restores what was shown: the field's key when bound, otherwise the key
// that was current before the rebuild.
void DBLookupCombo::ReloadList() {
  data::DataSet* list = ListSource();
  // A row being added to the list: its rows are read again once it is posted or cancelled.
  if (list != nullptr && list->Active() && list->State() != data::DataSetState::kBrowse) return;
  // Taken before clear(), which drops the rows and the current index; an unbound combo keeps its
  // key nowhere else.
  const QVariant shown = CurrentKey();
  // While this is set, Chosen and TextTyped return at once, so changes made by the rebuild are not
  // taken for the user's input.
  loading_ = true;
  items_->clear();
  const QStringList names = display_fields_.split(u';', Qt::SkipEmptyParts);
  if (list != nullptr && list->Active()) {
    data::Field* key = list->FindField(key_field_);
    std::vector<data::Field*> shown_fields;
    for (const QString& name : names) shown_fields.push_back(list->FindField(name.trimmed()));
    if (key != nullptr) {
      list->ForEachRow([&] {
        QList<QStandardItem*> row;
        for (data::Field* f : shown_fields) {
          // An unknown field name gives an empty cell, so the other columns keep their places.
          row.append(new QStandardItem(f == nullptr ? QString() : f->DisplayText()));
        }
        // Without display fields the key is its own text; the row needs at least one item to carry
        // the key.
        if (row.isEmpty()) row.append(new QStandardItem(key->DisplayText()));
        row.front()->setData(key->AsVariant(), kKeyRole);
        if (OnListRowColor) {
          const QColor text = OnListRowColor(*list);
          if (text.isValid()) {
            for (QStandardItem* item : row) item->setForeground(text);
          }
        }
        items_->appendRow(row);
      });
    }
  }
  if (auto* table = qobject_cast<QTableView*>(view())) table->resizeColumnsToContents();
  loading_ = false;
  if (Bound()) {
    ShowField();
  } else {
    ShowKey(shown);
  }
}

QVariant DBLookupCombo::KeyAt(int row) const {
  if (row < 0 || row >= items_->rowCount()) return {};
  return items_->item(row, 0)->data(kKeyRole);
}

// Both sides go through KeyText, so the number 5 finds a row keyed "5 ". A null or blank key gives
// -1, and of equal keys the first row wins.
int DBLookupCombo::FindKey(const QVariant& key) const {
  const QString want = KeyText(key);
  if (want.isEmpty()) return -1;
  for (int row = 0; row < items_->rowCount(); ++row) {
    if (KeyText(KeyAt(row)) == want) return row;
  }
  return -1;
}

// A key the list lacks selects no row (index -1). With typed keys on it is shown as plain text
// instead, so a value from outside the list stays visible.
void DBLookupCombo::ShowKey(const QVariant& key) {
  loading_ = true;
  const int row = FindKey(key);
  setCurrentIndex(row);
  if (typed_keys_ && row < 0) setEditText(KeyText(key));
  loading_ = false;
}

void DBLookupCombo::SetTypedKeys(bool on) {
  if (on == typed_keys_) return;
  typed_keys_ = on;
  // Turning this on makes a new line edit and turning it off deletes it, so the connections below
  // are made on each switch to on. The early return above keeps a repeated call from connecting
  // twice.
  setEditable(on);
  if (on) {
    setInsertPolicy(QComboBox::NoInsert);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { TextTyped(); });
    connect(lineEdit(), &QLineEdit::returnPressed, this, [this] {
      // modified_ still set after UpdateRecord means nothing was written, for example because the
      // row is not being edited; the typed text is then left in the box.
      if (Guarded([this] { UpdateRecord(); }) && !modified_) ShowField();
    });
  }
  ShowField();
}

void DBLookupCombo::TextTyped() {
  if (loading_) return;
  // Saved before Edit, which can replace the text and move the cursor.
  const QString typed = currentText();
  const int pos = lineEdit()->cursorPosition();
  if (!link_.Editing() && !Guarded([this] { link_.Edit(); })) {
    ShowField();  // Edit refused: the row stays as it was
    return;
  }
  loading_ = true;
  setEditText(typed);  // Edit re-read the row and showed it again
  lineEdit()->setCursorPosition(pos);
  loading_ = false;
  // Set last, because a ShowField run during Edit clears it and UpdateRecord would then skip the
  // typed text.
  modified_ = true;
}

void DBLookupCombo::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  if (typed_keys_ && Guarded([this] { UpdateRecord(); }) && !modified_) ShowField();
}

// Puts the field's key back in the box and drops unwritten typing. Unbound, the shown row is left
// alone.
void DBLookupCombo::ShowField() {
  const data::Field* f = GetField();
  if (Bound()) ShowKey(f == nullptr ? QVariant() : f->AsVariant());
  modified_ = false;
  ShowInert(this, Bound() && f == nullptr);
}

// When bound, the field decides and not the shown row, so a key missing from the list is still
// returned.
QVariant DBLookupCombo::CurrentKey() const {
  if (Bound()) {
    const data::Field* f = GetField();
    return f == nullptr ? QVariant() : f->AsVariant();
  }
  return KeyAt(currentIndex());
}

void DBLookupCombo::SetCurrentKey(const QVariant& key) {
  if (!Bound()) {
    ShowKey(key);
    return;
  }
  // A refusal is silent here; Chosen tests CanModify itself so that it can show the old key again.
  if (!link_.CanModify()) return;
  link_.Edit();
  if (data::Field* f = GetField()) f->SetAsVariant(key);
  ShowField();
}

void DBLookupCombo::Chosen(int index) {
  if (loading_) return;
  const QVariant key = KeyAt(index);
  if (Bound()) {
    if (!link_.CanModify() || !Guarded([&] { SetCurrentKey(key); })) {
      ShowField();  // refused: the field's own key again
      return;
    }
  }
  emit keyChosen(key);
}

// A choice writes at once; typed text when the box is left.
void DBLookupCombo::UpdateRecord() {
  data::Field* f = GetField();
  if (!typed_keys_ || !modified_ || f == nullptr || !link_.Editing()) return;
  const QString typed = currentText().trimmed();
  modified_ = false;
  // Blank text leaves the field's value alone. modified_ is already clear, so the callers then
  // show that value again.
  if (typed.isEmpty()) return;
  // The match is on the whole text, ignoring case. With a row "Berlin" keyed 7, "berlin" writes 7;
  // "99" matches no text and is written as typed.
  const int row = findText(typed, Qt::MatchFixedString);
  f->SetAsVariant(row >= 0 ? KeyAt(row) : QVariant(typed));
}

void DBLookupCombo::showPopup() {
  // Set at each opening, since a width of 0 or less follows the combo's current width.
  view()->setMinimumWidth(drop_down_width_ > 0 ? drop_down_width_ : width());
  typed_.clear();
  if (drop_down_on_typing_) view()->installEventFilter(this);  // once, however often called
  QComboBox::showPopup();
}

void DBLookupCombo::keyPressEvent(QKeyEvent* event) {
  const QString text = drop_down_on_typing_ ? TypedText(*event) : QString();
  if (text.isEmpty()) {
    QComboBox::keyPressEvent(event);
    return;
  }
  // showPopup clears typed_, so it has to run before TypedInList or the first letter would be lost
  // from the search.
  if (!view()->isVisible()) showPopup();
  TypedInList(text);
  event->accept();
}

bool DBLookupCombo::eventFilter(QObject* watched, QEvent* event) {
  // An open list receives the key presses itself, so they are passed to the same search from here.
  // The flag is tested again because the filter stays installed after it is turned off.
  if (watched == view() && event->type() == QEvent::KeyPress && drop_down_on_typing_) {
    const QString text = TypedText(*static_cast<QKeyEvent*>(event));
    if (!text.isEmpty()) {
      TypedInList(text);
      // Keeps the view's own keyboard search from acting on the same key.
      return true;
    }
  }
  return QComboBox::eventFilter(watched, event);
}

// Letters typed within the keyboard input interval add up; after a pause the search starts over.
// With rows Berlin, Bern and Bonn, "b" goes to Berlin and "bern" to Bern. Text that matches
// nothing leaves the highlight where it is. Only the view's row moves; the combo changes when the
// user accepts it.
void DBLookupCombo::TypedInList(const QString& text) {
  if (!typed_timer_.isValid() || typed_timer_.elapsed() > QApplication::keyboardInputInterval())
    typed_.clear();
  typed_timer_.start();
  typed_ += text;
  for (int row = 0; row < items_->rowCount(); ++row) {
    if (!items_->item(row, 0)->text().startsWith(typed_, Qt::CaseInsensitive)) continue;
    const QModelIndex index = items_->index(row, modelColumn());
    view()->setCurrentIndex(index);
    view()->scrollTo(index);
    return;
  }
}

}  // namespace ui
