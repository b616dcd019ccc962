// Data-aware controls: an edit box, a memo, a check box, a date picker that can
// be blank and a lookup combo, each bound to one field of a data set.
//
// Binding: SetDataSource + SetDataField. The control shows the field of the
// current row and follows every scroll, post, cancel and field assignment
// (also by code). Typing (or choosing) puts the data set into Edit (Insert
// stays Insert); the new value is written to the field when the control is
// left, on Enter, or when the data set posts (its UpdateData notice), so the
// field's validators and the data set's rules run as for code assignments.
// A control bound to no field, to a missing field or to a closed data set is
// read-only, blank and shown greyed; it never touches the data set.
//
// Errors: a refusal while writing (a validator, a lock that fails in Edit)
// is passed to the application's exception handler (ui::Guard) and the typed
// text stays in the control, so the user can correct it; Post and the other
// data-set calls of the caller let such errors through to the caller.
//
// Ownership: Qt parents for the widgets; the data source, the data set and a
// lookup combo's list data set are not owned and may go first (the control
// then behaves as unbound). Thread-safety: the GUI thread only.
#pragma once

#include <functional>
#include <memory>

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDate>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QString>
#include <QVariant>
#include <QWidget>

#include "data/datasource.h"
#include "data/field.h"

class QCalendarWidget;
class QFrame;
class QStandardItemModel;
class QToolButton;

namespace ui {

enum class CharCase { Normal, Upper, Lower };

// The link every control keeps to its field. Resolves the field by name on
// each use (fields may be made again when the data set reopens).
class FieldDataLink : public data::DataLink {
 public:
  // `refresh`: show the field again (also: nothing to show). `write`: store
  // pending text in the field (called for UpdateData; may throw).
  FieldDataLink(std::function<void()> refresh, std::function<void()> write)
      : refresh_(std::move(refresh)), write_(std::move(write)) {}
  ~FieldDataLink() override;

  void SetFieldName(const QString& name);
  const QString& FieldName() const { return field_name_; }
  // The bound field of an open data set; nullptr otherwise.
  data::Field* GetField() const;
  // Whether typing may change the field (bound, open, modifiable, writable).
  bool CanModify() const;
  // Puts the data set into Edit when it is browsing. REQUIRES: CanModify().
  void Edit();
  bool Editing() const;  // the data set is in Edit or Insert

 protected:
  void ActiveChanged() override { Refresh(); }
  void StateChanged() override { Refresh(); }
  void DataSetChanged() override { Refresh(); }
  void DataSetScrolled() override { Refresh(); }
  void LayoutChanged() override { Refresh(); }
  void RecordChanged(data::Field* field) override;
  void UpdateData() override {
    if (write_) write_();
  }

 private:
  void Refresh() {
    if (refresh_) refresh_();
  }

  std::function<void()> refresh_;
  std::function<void()> write_;
  QString field_name_;
};

// The binding API shared by the controls (a second base of each).
class DataAware {
 public:
  DataAware(const DataAware&) = delete;
  DataAware& operator=(const DataAware&) = delete;
  virtual ~DataAware() = default;

  void SetDataSource(data::DataSource* source) { link_.SetDataSource(source); }
  data::DataSource* GetDataSource() const { return link_.GetDataSource(); }
  void SetDataField(const QString& name) { link_.SetFieldName(name); }
  const QString& DataField() const { return link_.FieldName(); }
  data::Field* GetField() const { return link_.GetField(); }
  // Writes pending typing into the field now (as when the control is left);
  // lets the field's errors through.
  virtual void UpdateRecord() = 0;
  bool Modified() const { return modified_; }
  // Has a data source and a field name (the field may still be missing).
  bool Bound() const { return GetDataSource() != nullptr && !DataField().isEmpty(); }

 protected:
  DataAware() = default;
  // Shows the field's value (or nothing) and forgets pending typing.
  virtual void ShowField() = 0;
  // Runs `fn`, handing an error to the application's handler; false when it threw.
  static bool Guarded(const std::function<void()>& fn);
  // Greys `widget` while the control has nothing it may change.
  void ShowInert(QWidget* widget, bool inert);

  FieldDataLink link_{[this] { ShowField(); }, [this] { UpdateRecord(); }};
  bool modified_ = false;
  bool loading_ = false;  // the control is being filled from the field

 private:
  bool inert_ = false;
  QPalette own_palette_;
};

class DBEdit : public QLineEdit, public DataAware {
  Q_OBJECT

 public:
  explicit DBEdit(QWidget* parent = nullptr);
  ~DBEdit() override;
  void UpdateRecord() override;
  void SetCharCase(CharCase char_case);
  CharCase GetCharCase() const { return char_case_; }

 protected:
  void ShowField() override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void UserEdited();
  CharCase char_case_ = CharCase::Normal;
};

class DBMemo : public QPlainTextEdit, public DataAware {
  Q_OBJECT

 public:
  explicit DBMemo(QWidget* parent = nullptr);
  ~DBMemo() override;
  void UpdateRecord() override;

 protected:
  void ShowField() override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void UserEdited();
};

// Checked when the field's text equals ValueChecked (ignoring case and
// trailing blanks; a logical field: when true); a click writes ValueChecked or
// ValueUnchecked (a logical field: true or false) at once.
class DBCheckBox : public QCheckBox, public DataAware {
  Q_OBJECT

 public:
  explicit DBCheckBox(QWidget* parent = nullptr);
  explicit DBCheckBox(const QString& text, QWidget* parent = nullptr);
  ~DBCheckBox() override;
  void UpdateRecord() override;
  void SetValueChecked(const QString& value) { value_checked_ = value; }
  void SetValueUnchecked(const QString& value) { value_unchecked_ = value; }
  const QString& ValueChecked() const { return value_checked_; }
  const QString& ValueUnchecked() const { return value_unchecked_; }

 protected:
  void ShowField() override;
  void nextCheckState() override;

 private:
  QString value_checked_ = QStringLiteral("Y");
  QString value_unchecked_ = QStringLiteral("N");
};

// A date picker that can be blank: a text box in DisplayFormat and a button
// that drops down a calendar. Empty text is the null date; emptying the text
// (Delete or Backspace) makes it blank at once. Typed text is read on leaving,
// on Enter and before a post: day, month and year in the order of the display
// format, any separators; a year of one or two digits falls in
// [TwoDigitYearEpoch, TwoDigitYearEpoch + 99] (by default from 80 years before
// this year). Text that is no date is an
// Exception "'<text>' is not a valid date" (to the handler), and the control
// shows its last date again. Bound, every date the user gives is written to
// the field (a null date clears it); SetDate writes too. Unbound, it is a
// plain date chooser: SetDate / Date and dateChanged.
class DBDateEdit : public QWidget, public DataAware {
  Q_OBJECT

 public:
  explicit DBDateEdit(QWidget* parent = nullptr);
  ~DBDateEdit() override;
  void UpdateRecord() override;

  QDate Date() const { return date_; }
  void SetDate(const QDate& date);  // null = blank
  void SetFirstDayOfWeek(Qt::DayOfWeek day);
  Qt::DayOfWeek FirstDayOfWeek() const;
  void SetTwoDigitYearEpoch(int year) { epoch_ = year; }
  int TwoDigitYearEpoch() const { return epoch_; }
  void SetCalendarColors(const QColor& month_background, const QColor& text);
  QColor CalendarBackground() const { return calendar_background_; }
  QColor CalendarText() const { return calendar_text_; }
  void SetDisplayFormat(const QString& qt_format);
  QString DisplayFormat() const { return format_; }
  void ShowPopup();
  void HidePopup();
  bool PopupVisible() const;
  QLineEdit* LineEdit() const { return edit_; }
  QCalendarWidget* Calendar() const { return calendar_; }
  // The date `text` stands for in this control's format and epoch: a null
  // date for blank text; false when it is no date.
  bool ParseDate(const QString& text, QDate* date) const;

 signals:
  void dateChanged(const QDate& date);

 protected:
  void ShowField() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowDate(const QDate& date);  // no write to the field
  void UserChose(const QDate& date);
  void TextEdited(const QString& text);
  void ApplyCalendarColors();

  QLineEdit* edit_;
  QToolButton* button_;
  QFrame* popup_;
  QCalendarWidget* calendar_;
  QDate date_;
  QString format_ = QStringLiteral("dd/MM/yyyy");
  int epoch_;
  QColor calendar_background_;
  QColor calendar_text_;
};

// A lookup combo. The drop-down lists the rows of a list data set, one column
// per display field; the combo shows the first display field of the row whose
// key field equals the bound field's value (blank when none does). Choosing a
// row writes its key to the field at once. The list is read again whenever
// the list data set changes (a row being added to it: once that is posted or
// cancelled). Unbound it is a plain key/display chooser.
class DBLookupCombo : public QComboBox, public DataAware {
  Q_OBJECT

 public:
  explicit DBLookupCombo(QWidget* parent = nullptr);
  ~DBLookupCombo() override;
  void UpdateRecord() override;

  // `display_fields`: "A;B". The list data set is not owned.
  void SetListSource(data::DataSet* list, const QString& key_field, const QString& display_fields);
  data::DataSet* ListSource() const;
  void SetSearchDialog(bool on) { search_dialog_ = on; }
  bool HasSearchDialog() const { return search_dialog_; }
  // Opens the search dialog of a search-dialog combo: OnSearchDialog when set,
  // else the drop-down list.
  void OpenSearch();
  std::function<void(DBLookupCombo&)> OnSearchDialog;
  void SetListColor(const QColor& color);
  QColor ListColor() const { return list_color_; }
  // The text colour of the list's current row as the list is read (an
  // invalid colour: the normal one); set before the list is read.
  std::function<QColor(data::DataSet& list)> OnListRowColor;
  // The text colour list row `row` (item order) is drawn with; invalid: normal.
  QColor ListRowColor(int row) const;
  void SetDropDownWidth(int width) { drop_down_width_ = width; }
  int DropDownWidth() const { return drop_down_width_; }  // 0: the combo's own width
  // A text not in the list may also be typed, for a list whose key is its
  // text (titles): typing edits the row, leaving the box or Enter writes the
  // text as the key (a listed row's key when it shows that text). Emptied
  // box: the field keeps its value, it cannot be cleared by typing.
  void SetTypedKeys(bool on);
  bool TypedKeys() const { return typed_keys_; }
  // On: typing opens the list, and what is typed (in quick succession) moves
  // to the first row whose text begins with it, ignoring case; Enter or a
  // click chooses, Escape keeps the key. Off (the default): typing chooses
  // the next matching row at once, the list stays closed.
  void SetDropDownOnTyping(bool on) { drop_down_on_typing_ = on; }
  bool DropDownOnTyping() const { return drop_down_on_typing_; }

  QVariant CurrentKey() const;              // null when nothing is chosen
  void SetCurrentKey(const QVariant& key);  // unbound: shows it; bound: writes it
  // The key of list row `row` (item order), null outside.
  QVariant KeyAt(int row) const;
  void ReloadList();

  void showPopup() override;

 signals:
  void keyChosen(const QVariant& key);

 protected:
  void ShowField() override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class ListLink;
  void Chosen(int index);
  void TextTyped();
  // Adds `text` to what is being typed and moves the open list to the first
  // row that begins with it.
  void TypedInList(const QString& text);
  void ShowKey(const QVariant& key);
  int FindKey(const QVariant& key) const;

  QStandardItemModel* items_;
  std::unique_ptr<data::DataSource> list_source_;
  std::unique_ptr<ListLink> list_link_;
  QString key_field_;
  QString display_fields_;
  bool search_dialog_ = false;
  QColor list_color_;
  int drop_down_width_ = 0;
  bool typed_keys_ = false;
  bool drop_down_on_typing_ = false;
  QString typed_;              // typed into the open list so far
  QElapsedTimer typed_timer_;  // since the last key typed into it
};

// F4 without modifiers opens the drop-down of the focused combo, date picker
// or lookup combo (the search dialog of a search-dialog combo); `focused` may
// be a child of such a control. True when it opened one.
bool DropDownOnF4(QWidget* focused, int key, Qt::KeyboardModifiers modifiers);

}  // namespace ui
