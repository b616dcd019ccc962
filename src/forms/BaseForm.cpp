/*
 * Holds the shared set-up and small factories that windows use: preparing date pickers and lookup
 * combos, building buttons and edits, and giving title font and version texts. FormCreate hands
 * the window to PrepareFormControls, which searches its descendants and sends each date picker or
 * lookup combo to its own helper. The widgets must therefore exist before FormCreate runs. The
 * remaining functions keep no state; they read the global settings or make widgets owned by the
 * given parent.
 */
#include "forms/BaseForm.h"

#include <QHBoxLayout>

#include <QApplication>
#include <QDate>
#include <QFontDatabase>
#include <QPalette>
#include <QVariant>

#include "core/globals.h"
#include "core/version.h"
#include "ui/dbcontrols.h"

namespace forms {
namespace {

// The program's date format ("dd/mm/yyyy") in Qt's notation ("dd/MM/yyyy").
QString QtDateFormat(const QString& format) {
  // Qt reads a lower-case m as minutes, so both cases become M, and Y becomes the y that Qt
  // expects. "dd/mm/YYYY" gives "dd/MM/yyyy"; other characters pass through unchanged.
  QString result;
  for (const QChar c : format) {
    if (c == u'm' || c == u'M') {
      result += u'M';
    } else if (c == u'Y') {
      result += u'y';
    } else {
      result += c;
    }
  }
  return result;
}

void PrepareDateEdit(ui::DBDateEdit& edit, const QPalette& palette) {
  // The epoch moves with the clock: in 2025 it is 1945.
  edit.SetTwoDigitYearEpoch(QDate::currentDate().year() - 80);
  const int first_day = core::GlobalSettings().FirstDayOfWeek;
  // A setting outside 1 to 7 leaves the picker's own first day in place.
  if (first_day >= 1 && first_day <= 7) {
    // 1 Sunday .. 7 Saturday; Qt counts Monday 1 .. Sunday 7.
    edit.SetFirstDayOfWeek(static_cast<Qt::DayOfWeek>(first_day == 1 ? 7 : first_day - 1));
  }
  edit.SetCalendarColors(palette.color(QPalette::Base), palette.color(QPalette::Text));
  edit.SetDisplayFormat(QtDateFormat(core::GlobalSettings().FourDigitDateFormat));
}

void PrepareLookupCombo(ui::DBLookupCombo& combo, const QPalette& palette) {
  combo.SetListColor(palette.color(QPalette::Base));
  if (combo.HasSearchDialog()) return;
  // An absent "tag" property also reads as 0. A combo with another tag or with a search dialog
  // keeps its own drop-down width.
  if (combo.property("tag").toInt() == 0) combo.SetDropDownWidth(combo.width());
}

}  // namespace

TfrmBase::TfrmBase(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TfrmBase"));
  setWindowTitle(QStringLiteral("Base Form"));
}

void TfrmBase::FormCreate() { PrepareFormControls(this); }

void PrepareFormControls(QWidget* form) {
  // One palette, the form's, colours all the controls, even a child that has a palette of its own.
  const QPalette palette = form->palette();
  // findChildren walks in creation order, the order the window built them.
  for (QObject* child : form->findChildren<QObject*>()) {
    if (auto* date_edit = qobject_cast<ui::DBDateEdit*>(child)) {
      PrepareDateEdit(*date_edit, palette);
    } else if (auto* combo = qobject_cast<ui::DBLookupCombo*>(child)) {
      PrepareLookupCombo(*combo, palette);
    }
  }
}

QFont GetTitleFont() {
  // The printers here print with the system's fonts, so their list is that one.
  const bool comic = QFontDatabase::families().contains(QStringLiteral("Comic Sans MS"));
  QFont font(comic ? QStringLiteral("Comic Sans MS") : QStringLiteral("Arial"));
  font.setBold(true);
  const int base_size = QApplication::font().pointSize();
  // pointSize() is -1 when the application font is sized in pixels, hence the fixed fallback. A 9
  // point font gives an 18 point title.
  font.setPointSize(base_size > 0 ? base_size * 2 : 18);
  return font;
}

QHBoxLayout* NewOkCancelButtons(QWidget* parent, QPushButton** ok, QPushButton** cancel) {
  *ok = new QPushButton(QStringLiteral("OK"), parent);
  (*ok)->setObjectName(QStringLiteral("btnOK"));
  (*ok)->setDefault(true);
  *cancel = new QPushButton(QStringLiteral("Cancel"), parent);
  (*cancel)->setObjectName(QStringLiteral("btnCancel"));
  (*cancel)->setAutoDefault(false);
  // The row has no parent yet, so the caller must add it to a layout; the buttons already belong
  // to `parent`.
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(*ok);
  row->addWidget(*cancel);
  return row;
}

QToolButton* NewToolButton(QWidget* parent, const char* name, const QString& text,
                           const QString& hint, QStyle::StandardPixmap picture) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setText(text);
  button->setToolTip(hint);
  // The icon comes from the parent's style, so `parent` must not be null here.
  button->setIcon(parent->style()->standardIcon(picture));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setAutoRaise(true);
  return button;
}

QLineEdit* NewUpperCaseEdit(QWidget* parent, const char* name, bool masked, int max_length) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  // Zero or a negative limit leaves Qt's own maximum length.
  if (max_length > 0) edit->setMaxLength(max_length);
  if (masked) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // '*', not a bullet
  }
  // textEdited fires for the user's edits but not for setText, so the setText below does not call
  // this handler again. Text set by the program is likewise left in the case it was given.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
    const QString upper = text.toUpper();
    if (upper == text) return;
    // setText moves the cursor to the end, so without this a letter typed in the middle would
    // throw the user out of place.
    const int cursor = edit->cursorPosition();
    edit->setText(upper);
    edit->setCursorPosition(cursor);
  });
  return edit;
}

QString ProductName() {
  const QString name = core::GlobalSettings().VersionInfo.ProductName;
  // A missing name can be empty or the "not defined" text; both lead to the default.
  if (name.isEmpty() || name == core::NotDefinedText()) return QStringLiteral("Kiv 2000");
  return name;
}

QString VersionText() {
  const core::TGlobals& settings = core::GlobalSettings();
  QString text = settings.VersionInfo.FileVersion;
  if (settings.UseRemoteServer) text += QStringLiteral(" ADS");
  return text;
}

}  // namespace forms
