// The date picker that can be blank.
#include <algorithm>
#include <array>
#include <utility>

#include <QCalendarWidget>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/dataset.h"
#include "data/errors.h"
#include "ui/dbcontrols.h"

namespace ui {

// `popup_` is declared before `calendar_` and so exists when it becomes the calendar's parent.
// With 2024 as the current year the epoch is 1944, so two-digit years fall in 1944 to 2043.
DBDateEdit::DBDateEdit(QWidget* parent)
    : QWidget(parent),
      edit_(new QLineEdit(this)),
      button_(new QToolButton(this)),
      popup_(new QFrame(this, Qt::Popup)),
      calendar_(new QCalendarWidget(popup_)),
      epoch_(QDate::currentDate().year() - 80) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(edit_);
  row->addWidget(button_);
  button_->setArrowType(Qt::DownArrow);
  // Keeps the button out of the tab order; Alt+Down or F4 opens the calendar from the keyboard.
  button_->setFocusPolicy(Qt::NoFocus);
  setFocusProxy(edit_);
  setFocusPolicy(Qt::StrongFocus);
  edit_->installEventFilter(this);

  popup_->setFrameShape(QFrame::Box);
  auto* box = new QVBoxLayout(popup_);
  box->setContentsMargins(1, 1, 1, 1);
  box->addWidget(calendar_);
  calendar_->setGridVisible(false);

  connect(button_, &QToolButton::clicked, this, [this] { ShowPopup(); });
  connect(edit_, &QLineEdit::textEdited, this, [this](const QString& t) { TextEdited(t); });
  // Closes the calendar before writing, so an error is not reported underneath an open popup.
  auto pick = [this](QDate date) {
    HidePopup();
    Guarded([&] { UserChose(date); });
  };
  connect(calendar_, &QCalendarWidget::clicked, this, pick);
  connect(calendar_, &QCalendarWidget::activated, this, pick);
  ShowField();
}

DBDateEdit::~DBDateEdit() = default;

// Not guarded: when bound, an error from Edit or from the field reaches the caller, unlike a date
// picked in the calendar.
void DBDateEdit::SetDate(const QDate& date) {
  if (Bound()) {
    UserChose(date);
  } else {
    ShowDate(date);
  }
}

void DBDateEdit::SetFirstDayOfWeek(Qt::DayOfWeek day) { calendar_->setFirstDayOfWeek(day); }

Qt::DayOfWeek DBDateEdit::FirstDayOfWeek() const { return calendar_->firstDayOfWeek(); }

void DBDateEdit::SetCalendarColors(const QColor& month_background, const QColor& text) {
  calendar_background_ = month_background;
  calendar_text_ = text;
  ApplyCalendarColors();
}

// An invalid colour leaves its part of the palette as it stands.
void DBDateEdit::ApplyCalendarColors() {
  QPalette p = calendar_->palette();
  if (calendar_background_.isValid()) {
    p.setColor(QPalette::Base, calendar_background_);
    p.setColor(QPalette::Window, calendar_background_);
  }
  if (calendar_text_.isValid()) {
    p.setColor(QPalette::Text, calendar_text_);
    p.setColor(QPalette::WindowText, calendar_text_);
    // The calendar draws day numbers with per-weekday formats, by default red at weekends, so the
    // palette alone would not recolour them all.
    for (Qt::DayOfWeek day : {Qt::Monday, Qt::Tuesday, Qt::Wednesday, Qt::Thursday, Qt::Friday,
                              Qt::Saturday, Qt::Sunday}) {
      QTextCharFormat format = calendar_->weekdayTextFormat(day);
      format.setForeground(calendar_text_);
      calendar_->setWeekdayTextFormat(day, format);
    }
  }
  calendar_->setPalette(p);
}

// Redrawing drops pending typing. The format also sets the order in which ParseDate reads day,
// month and year.
void DBDateEdit::SetDisplayFormat(const QString& qt_format) {
  format_ = qt_format;
  ShowDate(date_);
}

void DBDateEdit::ShowPopup() {
  // A blank control opens on today without becoming today: selecting a date from code does not
  // emit the signals that choose one.
  calendar_->setSelectedDate(date_.isNull() ? QDate::currentDate() : date_);
  popup_->adjustSize();
  popup_->move(mapToGlobal(QPoint(0, height())));
  popup_->show();
  calendar_->setFocus();
}

void DBDateEdit::HidePopup() { popup_->hide(); }

bool DBDateEdit::PopupVisible() const { return popup_->isVisible(); }

// Unbound, the control keeps its own date and stays editable. Bound to a field that cannot be
// found, it turns blank, read-only and grey.
void DBDateEdit::ShowField() {
  const data::Field* f = GetField();
  const bool unbound = !Bound();
  if (!unbound) ShowDate(f == nullptr ? QDate() : f->AsDate());
  edit_->setReadOnly(!unbound && !link_.CanModify());
  button_->setEnabled(unbound || link_.CanModify());
  ShowInert(edit_, !unbound && f == nullptr);
}

void DBDateEdit::ShowDate(const QDate& date) {
  const bool changed = date != date_;
  date_ = date;
  loading_ = true;
  edit_->setText(date.isNull() ? QString() : date.toString(format_));
  loading_ = false;
  modified_ = false;
  // Emitted last, so a slot that calls Date() or Modified() sees the new state. Showing the same
  // date again emits nothing.
  if (changed) emit dateChanged(date_);
}

// The path for every date the user gives, and for SetDate when bound. If the field cannot be
// modified, nothing is written and the stored date is shown again.
void DBDateEdit::UserChose(const QDate& date) {
  if (!Bound()) {
    ShowDate(date);
    return;
  }
  data::Field* f = GetField();
  if (f == nullptr || !link_.CanModify()) {
    ShowField();
    return;
  }
  link_.Edit();
  // Looked up again because Edit notifies the controls and the earlier pointer may no longer be
  // the current field.
  f = GetField();
  if (f != nullptr) f->SetAsDate(date);  // its notice shows the date
  // Shows what the field really holds, even if the assignment sent no notice. An exception from
  // Edit or SetAsDate skips this.
  ShowField();
}

void DBDateEdit::TextEdited(const QString& text) {
  if (loading_) return;
  // The first keystroke starts the edit. Edit's refresh puts the old date back in the box, so the
  // typed text and cursor position are restored afterwards.
  if (Bound() && !link_.Editing()) {
    const int pos = edit_->cursorPosition();
    if (!link_.CanModify() || !Guarded([this] { link_.Edit(); })) {
      ShowField();
      return;
    }
    loading_ = true;
    edit_->setText(text);
    edit_->setCursorPosition(pos);
    loading_ = false;
  }
  // Set after Edit, because the refresh clears it.
  modified_ = true;
  if (text.trimmed().isEmpty()) Guarded([this] { UserChose(QDate()); });  // cleared: blank now
}

// Parses the pending text and hands the date to UserChose. Errors are thrown, so the key and focus
// handlers wrap the call in Guarded, while a post gets them directly.
void DBDateEdit::UpdateRecord() {
  if (!modified_) return;
  const QString text = edit_->text();
  QDate date;
  if (!ParseDate(text, &date)) {
    // The old date is restored before throwing; the message uses the copy of the text taken above.
    // "31/02/2024" ends here.
    ShowDate(date_);
    throw data::Exception(QStringLiteral("'%1' is not a valid date").arg(text));
  }
  UserChose(date);
  modified_ = false;
}

bool DBDateEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier) {
        ShowPopup();
        return true;
      }
      if (key->key() == Qt::Key_Escape && modified_) {
        // Goes back to the last date shown; the data set stays in Edit.
        ShowDate(date_);
        return true;
      }
      // The event is not consumed, so the line edit still receives Enter after the date has been
      // written.
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        Guarded([this] { UpdateRecord(); });
      }
    } else if (event->type() == QEvent::FocusOut && !PopupVisible()) {
      Guarded([this] { UpdateRecord(); });
    }
  }
  return QWidget::eventFilter(watched, event);
}

namespace {

// Where day, month and year stand in a display format: their order.
std::array<char, 3> PartOrder(const QString& format) {
  // Sorting by first position gives the order: "MM/dd/yyyy" has M at 0, d at 3 and y at 6, hence
  // M, d, y.
  std::array<std::pair<qsizetype, char>, 3> parts = {
      {{format.indexOf(u'd'), 'd'}, {format.indexOf(u'M'), 'M'}, {format.indexOf(u'y'), 'y'}}};
  for (auto& part : parts) {
    // Adding the letter's code keeps the keys of missing parts distinct. "MM/yyyy" gives d the key
    // 1100, so the order is M, y, d.
    if (part.first < 0) part.first = 1000 + part.second;  // missing: last
  }
  std::sort(parts.begin(), parts.end());
  return {parts[0].second, parts[1].second, parts[2].second};
}

}  // namespace

// Only runs of digits count, so "31.12.2024" and "31-12-2024" read alike. `*date` is left
// untouched when the result is false.
bool DBDateEdit::ParseDate(const QString& text, QDate* date) const {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) {
    *date = QDate();
    return true;
  }
  QStringList groups;
  static const QRegularExpression kDigits(QStringLiteral("\\d+"));
  for (auto it = kDigits.globalMatch(trimmed); it.hasNext();) groups.append(it.next().captured());
  if (groups.size() == 1 && (groups[0].size() == 6 || groups[0].size() == 8)) {
    const QString all = groups[0];  // "311224", "31122024": in the format's order
    // Two digits each go to day and month, the rest to the year: 2 of 6 or 4 of 8. With
    // "dd/MM/yyyy", "311224" splits into 31, 12 and 24.
    const int year_len = int(all.size()) - 4;
    groups.clear();
    int at = 0;
    for (char part : PartOrder(format_)) {
      const int len = part == 'y' ? year_len : 2;
      groups.append(all.mid(at, len));
      at += len;
    }
  }
  // No part is filled in by default: "31/12" is refused.
  if (groups.size() != 3) return false;
  int day = 0, month = 0, year = 0;
  const std::array<char, 3> order = PartOrder(format_);
  for (int i = 0; i < 3; ++i) {
    const int value = groups[i].toInt();
    if (order[size_t(i)] == 'd') day = value;
    if (order[size_t(i)] == 'M') month = value;
    if (order[size_t(i)] == 'y') {
      year = value;
      if (groups[i].size() <= 2) {
        // Starts in the epoch's century and moves up one if that is too early. With epoch 1944,
        // "50" gives 1950, while "24" gives 1924 and then 2024. Years of three or more digits are
        // taken as written.
        year = epoch_ / 100 * 100 + value;
        if (year < epoch_) year += 100;
      }
    }
  }
  const QDate parsed(year, month, day);
  // Refuses days that do not exist, such as 29 February 2023. A number too long for an int was
  // read as 0 and fails here too.
  if (!parsed.isValid()) return false;
  *date = parsed;
  return true;
}

}  // namespace ui
