// The field link, the edit box, the memo, the check box and F4.
#include "ui/dbcontrols.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTextCursor>

#include "data/dataset.h"
#include "ui/application.h"

namespace ui {

// --- FieldDataLink

FieldDataLink::~FieldDataLink() {
  // The control is going: no more calls into it.
  refresh_ = nullptr;
  write_ = nullptr;
}

// Setting the same name again returns early, because a refresh would discard typing still pending
// in the control.
void FieldDataLink::SetFieldName(const QString& name) {
  if (field_name_ == name) return;
  field_name_ = name;
  Refresh();
}

data::Field* FieldDataLink::GetField() const {
  data::DataSet* ds = GetDataSet();
  if (ds == nullptr || !ds->Active() || field_name_.isEmpty()) return nullptr;
  return ds->FindField(field_name_);
}

// Asked afresh on each call, since the field and the data set's state can change between two
// refreshes.
bool FieldDataLink::CanModify() const {
  const data::Field* f = GetField();
  return f != nullptr && !f->ReadOnly() && f->Kind() != data::FieldKind::kCalculated &&
         f->OwnerDataSet().CanModify();
}

void FieldDataLink::Edit() {
  data::DataSet* ds = GetDataSet();
  if (ds != nullptr && ds->State() == data::DataSetState::kBrowse) ds->Edit();
}

bool FieldDataLink::Editing() const {
  const data::DataSet* ds = GetDataSet();
  return ds != nullptr &&
         (ds->State() == data::DataSetState::kEdit || ds->State() == data::DataSetState::kInsert);
}

// A null `field` stands for the whole record. A computed field may depend on whichever field
// changed, so it is shown again for every notice.
void FieldDataLink::RecordChanged(data::Field* field) {
  const data::Field* mine = GetField();
  if (field == nullptr || field == mine || (mine != nullptr && mine->IsComputed())) Refresh();
}

// --- DataAware

bool DataAware::Guarded(const std::function<void()>& fn) {
  // Set only once `fn` has returned, so an error caught inside Guard leaves it false and callers
  // can tell that the step did not finish.
  bool ok = false;
  Guard([&] {
    fn();
    ok = true;
  });
  return ok;
}

// Controls call this at every refresh. Without the early return, a second call with `inert` true
// would save the greyed palette as the control's own and the normal colours would be lost.
void DataAware::ShowInert(QWidget* widget, bool inert) {
  if (inert == inert_) return;
  inert_ = inert;
  if (inert) {
    own_palette_ = widget->palette();
    QPalette greyed = own_palette_;
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Text, QPalette::WindowText,
                                     QPalette::ButtonText, QPalette::Button}) {
      const QColor c = own_palette_.color(QPalette::Disabled, role);
      greyed.setColor(QPalette::Active, role, c);
      greyed.setColor(QPalette::Inactive, role, c);
    }
    // Must follow the loop, which has just set Base to its disabled colour: the inert box takes
    // the window's background instead.
    greyed.setColor(QPalette::Active, QPalette::Base, own_palette_.color(QPalette::Window));
    greyed.setColor(QPalette::Inactive, QPalette::Base, own_palette_.color(QPalette::Window));
    widget->setPalette(greyed);
  } else {
    widget->setPalette(own_palette_);
  }
}

namespace {

QString ApplyCase(const QString& text, CharCase char_case) {
  switch (char_case) {
    case CharCase::Upper:
      return text.toUpper();
    case CharCase::Lower:
      return text.toLower();
    case CharCase::Normal:
      break;
  }
  return text;
}

}  // namespace

// --- DBEdit

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent) {
  // textEdited is emitted for the user's typing but not for setText, so filling the box from the
  // field does not start an edit.
  connect(this, &QLineEdit::textEdited, this, [this] { UserEdited(); });
  ShowField();
}

DBEdit::~DBEdit() = default;

// Pending typing is converted to the new case at once; a value merely shown from the field stays
// as stored.
void DBEdit::SetCharCase(CharCase char_case) {
  char_case_ = char_case;
  if (modified_) UserEdited();
}

// With the focus the box holds the field's edit text, without it the formatted display text. Ends
// with no pending typing, so callers must save or give up the user's text first.
void DBEdit::ShowField() {
  const data::Field* f = GetField();
  loading_ = true;
  if (f == nullptr) {
    setText(QString());
  } else {
    setText(hasFocus() ? f->EditText() : f->DisplayText());
    const bool text = f->DataType() == data::FieldType::kString && f->Size() > 0;
    // A string field of size 10 takes at most 10 characters; other types, and strings without a
    // size, get Qt's default limit.
    setMaxLength(text ? f->Size() : 32767);
  }
  loading_ = false;
  modified_ = false;
  setReadOnly(!link_.CanModify());
  // Greyed only when there is no field. A field that is merely read-only keeps the normal colours.
  ShowInert(this, f == nullptr);
}

// The first keystroke puts the data set into Edit, whose notices run ShowField and overwrite the
// box. Text and cursor are therefore taken beforehand and put back after, and `modified_` is set
// last because ShowField clears it. With CharCase::Upper, typed "ab" comes back as "AB".
void DBEdit::UserEdited() {
  if (loading_) return;
  const int pos = cursorPosition();
  const QString typed = ApplyCase(text(), char_case_);
  if (!link_.Editing() && !Guarded([this] { link_.Edit(); })) {
    ShowField();  // Edit refused: the row stays as it was
    return;
  }
  loading_ = true;
  setText(typed);  // Edit re-read the row and showed it again
  setCursorPosition(pos);
  loading_ = false;
  modified_ = true;
}

void DBEdit::UpdateRecord() {
  data::Field* f = GetField();
  if (!modified_ || f == nullptr || !link_.Editing()) return;
  f->SetAsString(text());
  // Not reached when SetAsString throws, so the rejected text still counts as pending.
  modified_ = false;
}

void DBEdit::keyPressEvent(QKeyEvent* event) {
  // Escape is taken only while there is typing to drop; otherwise it goes on to Qt, where it may
  // close a dialog. The data set stays in Edit.
  if (event->key() == Qt::Key_Escape && modified_) {
    ShowField();  // drops the typing
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Written before the base class handles the key, so slots on returnPressed already find the
    // new value in the field.
    Guarded([this] { UpdateRecord(); });
  }
  QLineEdit::keyPressEvent(event);
}

void DBEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  const data::Field* f = GetField();
  // Filling the box only when the texts differ keeps the cursor and selection the base class has
  // just set.
  if (!modified_ && f != nullptr && f->EditText() != text()) ShowField();  // a formatted number
}

void DBEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Switches back to the display text after a successful write. `modified_` is still true if
  // UpdateRecord had no field or no edit to write to, and the typed text then stays.
  if (Guarded([this] { UpdateRecord(); }) && !modified_) ShowField();
}

// --- DBMemo

DBMemo::DBMemo(QWidget* parent) : QPlainTextEdit(parent) {
  // Unlike textEdited, textChanged also fires for setPlainText, so `loading_` must be set around
  // every fill from code.
  connect(this, &QPlainTextEdit::textChanged, this, [this] { UserEdited(); });
  ShowField();
}

DBMemo::~DBMemo() = default;

void DBMemo::ShowField() {
  const data::Field* f = GetField();
  loading_ = true;
  QString text = f == nullptr ? QString() : f->AsString();
  // The editor works with bare line feeds: "a\r\nb" is shown as "a\nb", and UpdateRecord puts the
  // CR back.
  setPlainText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  loading_ = false;
  modified_ = false;
  setReadOnly(!link_.CanModify());
  ShowInert(this, f == nullptr);
}

void DBMemo::UserEdited() {
  if (loading_) return;
  // Needed for the first change only: Edit refreshes the memo from the field, so text and cursor
  // are saved and restored around it. Later changes just mark the memo modified.
  if (!link_.Editing()) {
    const QString typed = toPlainText();
    const int pos = textCursor().position();
    if (!Guarded([this] { link_.Edit(); })) {
      ShowField();
      return;
    }
    loading_ = true;
    setPlainText(typed);
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::min(pos, int(typed.size())));
    setTextCursor(cursor);
    loading_ = false;
  }
  modified_ = true;
}

void DBMemo::UpdateRecord() {
  data::Field* f = GetField();
  if (!modified_ || f == nullptr || !link_.Editing()) return;
  // Memo lines are kept with CR LF, as the files' other readers expect.
  f->SetAsString(toPlainText().replace(u'\n', QStringLiteral("\r\n")));
  modified_ = false;
}

// Enter is left to the editor as a line break; the text is written on leaving or when the data set
// posts.
void DBMemo::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && modified_) {
    ShowField();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void DBMemo::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  // No ShowField afterwards as in DBEdit, since a memo has no separate display text to return to.
  Guarded([this] { UpdateRecord(); });
}

// --- DBCheckBox

DBCheckBox::DBCheckBox(QWidget* parent) : QCheckBox(parent) { ShowField(); }

DBCheckBox::DBCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
  ShowField();
}

DBCheckBox::~DBCheckBox() = default;

void DBCheckBox::ShowField() {
  const data::Field* f = GetField();
  bool checked = false;
  if (f != nullptr) {
    // Both sides are trimmed and case is ignored, so a stored "y " ticks a box whose checked value
    // is "Y".
    checked =
        f->DataType() == data::FieldType::kBoolean
            ? f->AsBoolean()
            : f->AsString().trimmed().compare(value_checked_.trimmed(), Qt::CaseInsensitive) == 0;
  }
  loading_ = true;
  setChecked(checked);
  loading_ = false;
  ShowInert(this, f == nullptr);
}

// Qt calls this for a click. When bound, the tick is not toggled here: the field is written and
// ShowField then sets the tick from it.
void DBCheckBox::nextCheckState() {
  if (!Bound()) {
    QCheckBox::nextCheckState();  // unbound: a plain check box
    return;
  }
  if (!link_.CanModify()) return;
  // Read before Edit, whose refresh may change the tick.
  const bool want = !isChecked();
  Guarded([&] {
    link_.Edit();
    data::Field* f = GetField();
    if (f == nullptr) return;
    if (f->DataType() == data::FieldType::kBoolean) {
      f->SetAsBoolean(want);
    } else {
      f->SetAsString(want ? value_checked_ : value_unchecked_);
    }
  });
  // Runs after a refused write too, so the box falls back to what the field holds.
  ShowField();
}

void DBCheckBox::UpdateRecord() {}  // a click writes at once

// --- F4

bool DropDownOnF4(QWidget* focused, int key, Qt::KeyboardModifiers modifiers) {
  // The keypad flag is ignored; Shift+F4, for one, is left to others.
  if (key != Qt::Key_F4 || (modifiers & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  // The focus may sit in an inner widget, such as the line edit of a date picker, so the parents
  // are tried in turn.
  for (QWidget* w = focused; w != nullptr; w = w->parentWidget()) {
    if (auto* date = qobject_cast<DBDateEdit*>(w)) {
      date->ShowPopup();
      return true;
    }
    // Must come before the QComboBox test: a lookup combo is a QComboBox too and would open its
    // plain list instead of the search dialog.
    if (auto* lookup = qobject_cast<DBLookupCombo*>(w)) {
      if (lookup->HasSearchDialog()) {
        lookup->OpenSearch();
      } else {
        lookup->showPopup();
      }
      return true;
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
      combo->showPopup();
      return true;
    }
    // Stops at the window's edge, so F4 in a dialog cannot open a control of the window that owns
    // it.
    if (w->isWindow()) break;
  }
  return false;
}

}  // namespace ui
