// The month calendar: a title row with the month's arrows, a row of weekday
// names, then six rows of seven days (the days of the neighbouring months in
// grey), painted by the widget itself.
#include "ui/monthcalendar.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace ui {
namespace {

// Six rows hold any month: FirstShown puts at most seven days ahead of the first, and 7 + 31 = 38
// fits in the 42 cells.
constexpr int kRows = 6;
constexpr int kColumns = 7;

}  // namespace

MonthCalendar::MonthCalendar(QWidget* parent) : QWidget(parent) {
  // Without tracking, move events would come only while a button is held, and DayHovered would
  // miss plain hovering.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
  prev_ = new QToolButton(this);
  prev_->setObjectName("prevMonth");
  prev_->setArrowType(Qt::LeftArrow);
  prev_->setAutoRaise(true);
  next_ = new QToolButton(this);
  next_->setObjectName("nextMonth");
  next_->setArrowType(Qt::RightArrow);
  next_->setAutoRaise(true);
  title_ = new QLabel(this);
  title_->setAlignment(Qt::AlignCenter);
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  // Moving from the days onto a child sends this widget no leave event, so eventFilter watches the
  // children's Enter events to report that the pointer is off the days.
  for (QWidget* child :
       {static_cast<QWidget*>(prev_), static_cast<QWidget*>(next_), static_cast<QWidget*>(title_)})
    child->installEventFilter(this);
  connect(prev_, &QToolButton::clicked, this, [this] {
    // Counting from the first of the month keeps the date valid and carries the year: January 2000
    // goes back to December 1999. The selection stays as it is.
    const QDate d = QDate(year_, month_, 1).addMonths(-1);
    ShowMonth(d.year(), d.month());
  });
  connect(next_, &QToolButton::clicked, this, [this] {
    const QDate d = QDate(year_, month_, 1).addMonths(1);
    ShowMonth(d.year(), d.month());
  });
  // Comes last because ShowMonth writes to title_.
  SetDate(QDate::currentDate());
}

QSize MonthCalendar::sizeHint() const {
  const int cell = fontMetrics().horizontalAdvance("Wed") * 2 + 8;
  const int row = fontMetrics().height() * 2;
  return QSize(cell * kColumns + 4, prev_->sizeHint().height() + (kRows + 1) * row + 8);
}

void MonthCalendar::SetFirstDayOfWeek(Qt::DayOfWeek day) {
  first_day_ = day;
  update();
}

// Changes only the month on view: the selection stays and no signal is sent. The month must be 1
// to 12, as the other methods build dates from it.
void MonthCalendar::ShowMonth(int year, int month) {
  year_ = year;
  month_ = month;
  title_->setText(QLocale::c().monthName(month) + " " + QString::number(year));
  update();
}

void MonthCalendar::resizeEvent(QResizeEvent*) {
  const int h = prev_->sizeHint().height();
  prev_->setGeometry(2, 2, h, h);
  next_->setGeometry(width() - h - 2, 2, h, h);
  title_->setGeometry(h + 4, 2, width() - 2 * h - 8, h);
}

void MonthCalendar::SetDate(const QDate& date) { SetSelection(date, date); }

void MonthCalendar::SetSelection(const QDate& first, const QDate& last) {
  // One invalid date leaves the selection and the month untouched, with no signal.
  if (!first.isValid() || !last.isValid()) return;
  Select(first, last);
  ShowMonth(last.year(), last.month());
}

// anchor_ is the fixed end of the run and end_ the moving one. They are stored unsorted, so a run
// can be stretched backwards and then forwards again from the same day; SelectionStart and
// SelectionEnd put them in order. SelectionChanged is sent even when the run is the same as
// before.
void MonthCalendar::Select(const QDate& first, const QDate& last) {
  anchor_ = first;
  end_ = last;
  update();
  emit SelectionChanged();
}

// The height below the title is cut into seven equal rows, the first of them for the weekday
// names. Rounding leaves spare pixels at the bottom: a height of 150 gives rows of 21, a days area
// of 126 and 3 pixels over.
QRect MonthCalendar::DaysArea() const {
  const int top = prev_->sizeHint().height() + 4;
  const QRect all = rect().adjusted(2, top, -2, -2);
  const int row = all.height() / (kRows + 1);
  return QRect(all.left(), all.top() + row, all.width(), row * kRows);
}

// Goes back from the first of the month to the start of its week, or a full week when it already
// is the start, so the previous month always shows. With Monday first, a month starting on
// Wednesday goes back (3 - 1 + 7) % 7 = 2 days, one starting on Monday 7.
QDate MonthCalendar::FirstShown() const {
  const QDate first(year_, month_, 1);
  const int back = (first.dayOfWeek() - int(first_day_) + kColumns) % kColumns;
  return first.addDays(-(back == 0 ? kColumns : back));
}

QDate MonthCalendar::DayAt(const QPoint& point) const {
  const QRect area = DaysArea();
  // An area of zero width or height contains no point, so this test also keeps the divisions below
  // from dividing by zero.
  if (!area.contains(point)) return QDate();
  const int column = (point.x() - area.left()) * kColumns / area.width();
  const int row = (point.y() - area.top()) * kRows / area.height();
  return FirstShown().addDays(row * kColumns + column);
}

// Gives a cell to any of the 42 days on view, those of the neighbouring months included.
QRect MonthCalendar::DayRect(const QDate& date) const {
  const qint64 index = FirstShown().daysTo(date);
  if (index < 0 || index >= kRows * kColumns) return QRect();
  const QRect area = DaysArea();
  const int column = int(index % kColumns);
  const int row = int(index / kColumns);
  const int left = area.left() + column * area.width() / kColumns;
  const int top = area.top() + row * area.height() / kRows;
  // The size is the next cell's edge minus this one's, so rounding leaves no gaps. In a width of
  // 100, columns 2, 3 and 4 start at 28, 42 and 57, making column 2 14 wide and column 3 15.
  return QRect(left, top, area.left() + (column + 1) * area.width() / kColumns - left,
               area.top() + (row + 1) * area.height() / kRows - top);
}

void MonthCalendar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = DaysArea();
  const int row_height = area.height() / kRows;
  for (int c = 0; c < kColumns; ++c) {
    // Qt numbers the days 1 (Monday) to 7 (Sunday). With Sunday first, column 0 gives 6 % 7 + 1 =
    // 7 and column 1 gives 7 % 7 + 1 = 1.
    const int day = (int(first_day_) - 1 + c) % kColumns + 1;
    const QRect cell(area.left() + c * area.width() / kColumns, area.top() - row_height,
                     area.width() / kColumns, row_height);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(cell, Qt::AlignCenter, QLocale::c().dayName(day, QLocale::ShortFormat));
  }
  painter.drawLine(area.left(), area.top() - 1, area.right(), area.top() - 1);
  const QDate first = FirstShown();
  const QFont normal = font();
  QFont bold = normal;
  bold.setBold(true);
  for (int i = 0; i < kRows * kColumns; ++i) {
    const QDate day = first.addDays(i);
    const QRect cell = DayRect(day);
    const bool selected = day >= SelectionStart() && day <= SelectionEnd();
    if (selected) painter.fillRect(cell.adjusted(1, 1, -1, -1), palette().highlight());
    // drawRect's outline reaches one pixel past the given size, so taking off one more here makes
    // the frame match the edge of the selection fill.
    if (day == QDate::currentDate()) painter.drawRect(cell.adjusted(1, 1, -2, -2));
    // bold_day is asked for each of the 42 cells at every paint, so it should be quick.
    painter.setFont(bold_day && bold_day(day) ? bold : normal);
    painter.setPen(selected                ? palette().color(QPalette::HighlightedText)
                   : day.month() == month_ ? palette().color(QPalette::Text)
                                           : palette().color(QPalette::PlaceholderText));
    painter.drawText(cell, Qt::AlignCenter, QString::number(day.day()));
  }
}

void MonthCalendar::mousePressEvent(QMouseEvent* event) {
  const QDate day = DayAt(event->position().toPoint());
  if (!day.isValid() || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  dragging_ = true;
  if (event->modifiers() & Qt::ShiftModifier)
    Select(anchor_, day);
  else
    Select(day, day);
  if (day.month() != month_) ShowMonth(day.year(), day.month());
}

void MonthCalendar::mouseMoveEvent(QMouseEvent* event) {
  const QDate day = DayAt(event->position().toPoint());
  emit DayHovered(day);
  // Comparing with end_ keeps SelectionChanged from firing for every pixel moved inside one cell.
  if (dragging_ && (event->buttons() & Qt::LeftButton) && day.isValid() && day != end_)
    Select(anchor_, day);
  // No release handler exists; a drag ends at the first move seen without the left button.
  if (!(event->buttons() & Qt::LeftButton)) dragging_ = false;
}

bool MonthCalendar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Enter) emit DayHovered(QDate());  // off the days
  return QWidget::eventFilter(watched, event);
}

void MonthCalendar::leaveEvent(QEvent* event) {
  emit DayHovered(QDate());
  QWidget::leaveEvent(event);
}

void MonthCalendar::keyPressEvent(QKeyEvent* event) {
  int step = 0;
  switch (event->key()) {
    case Qt::Key_Left:
      step = -1;
      break;
    case Qt::Key_Right:
      step = 1;
      break;
    case Qt::Key_Up:
      step = -kColumns;
      break;
    case Qt::Key_Down:
      step = kColumns;
      break;
    default:
      return QWidget::keyPressEvent(event);
  }
  // Steps start from the moving end, so repeated Shift+arrow presses keep stretching the run. Down
  // from 28 January gives 4 February, and the view follows.
  const QDate day = end_.addDays(step);
  if (event->modifiers() & Qt::ShiftModifier)
    Select(anchor_, day);
  else
    Select(day, day);
  ShowMonth(day.year(), day.month());
}

}  // namespace ui
