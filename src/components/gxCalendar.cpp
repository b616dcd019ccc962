// TgxCalendar: geometry, labels, painting and scrolling.
#include "components/gxCalendar.h"

#include <cmath>

#include <QFontDatabase>
#include <QLocale>
#include <QPainter>
#include <QScrollBar>

namespace components {
namespace {

int RoundEven(double v) { return int(std::nearbyint(v)); }

}  // namespace

TgxCalendar::TgxCalendar(QWidget* parent)
    : QFrame(parent), scroll_bar_(new QScrollBar(Qt::Vertical, this)) {
  resize(400, 400);
  PlaceScrollBar();
  // first_day_ is derived from date_, and every box, label and colour counts its day from
  // first_day_, so the two are set together here and in SetDate.
  date_ = QDateTime::currentDateTime();
  first_day_ = LastMonday(date_);
  // The bar sits in the middle of a short range so both arrows always act.
  scroll_bar_->setRange(0, 2);
  scroll_bar_->setValue(1);
  // actionTriggered tells which arrow was clicked, which a change of value would not.
  connect(scroll_bar_, &QScrollBar::actionTriggered, this, &TgxCalendar::ScrollAction);
  QFont f(QFontDatabase::families().contains(QStringLiteral("Tahoma")) ? QStringLiteral("Tahoma")
                                                                       : QStringLiteral("Arial"));
  f.setPointSize(8);
  setFont(f);
}

// An equal date returns before any work. Otherwise the first shown day is recomputed before the
// repaint, which is immediate here, while the limit setters only queue one with update().
void TgxCalendar::SetDate(const QDateTime& date) {
  if (date == date_) return;
  date_ = date;
  first_day_ = LastMonday(date_);
  repaint();
}

void TgxCalendar::SetMinDate(const QDate& date) {
  if (date == min_date_) return;
  min_date_ = date;
  update();
}

void TgxCalendar::SetMaxDate(const QDate& date) {
  if (date == max_date_) return;
  max_date_ = date;
  update();
}

// Steps back one day at a time, six at most, and keeps the time of day; a Monday comes back
// unchanged. Thursday 1 January 2026 gives Monday 29 December 2025.
QDateTime TgxCalendar::LastMonday(const QDateTime& date) {
  QDateTime d = date;
  while (d.date().dayOfWeek() != Qt::Monday) d = d.addDays(-1);
  return d;
}

QString TgxCalendar::ShowDate(const QDate& d) const {
  const QLocale locale;
  // New Year's Day also passes the next test, so it must be tried first to get its year. A view
  // starting on 29 December 2025 reads "December 29", "30", "31", "January 1 2026", "2".
  if (d.day() == 1 && d.month() == 1) return locale.toString(d, QStringLiteral("MMMM d yyyy"));
  if (d.day() == 1 || d == first_day_.date()) return locale.toString(d, QStringLiteral("MMMM d"));
  return QString::number(d.day());
}

// Computed afresh on each call, so it follows the current size. R and S are rounded separately and
// 2 * S need not equal R: at height 400, D is 375, R is 75 and S is 38 (37.5 to even).
TgxCalendar::Geometry TgxCalendar::Layout() const {
  Geometry g;
  g.W = width() - scroll_bar_->sizeHint().width();
  g.D = height() - g.H;
  g.C = RoundEven(g.W / 6.0);
  g.R = RoundEven(g.D / 5.0);
  g.S = RoundEven(g.D / 10.0);
  return g;
}

// Boxes are numbered from 1 and first_day_ is a Monday, so (n - 1) / 7 is the week row and the
// weekday picks the column. Box 13 is in row 1 on a Saturday: column 5, upper half. The extra
// pixel of width and height lets neighbours overlap instead of leaving gaps after rounding.
QRect TgxCalendar::DayBoxRect(int n) const {
  const Geometry g = Layout();
  const QDate d = first_day_.date().addDays(n - 1);
  const int w = (n - 1) / 7;
  const int weekday = d.dayOfWeek();  // 1 Monday .. 7 Sunday
  if (weekday <= 5) return QRect(g.C * (weekday - 1), g.H + w * g.R, g.C + 1, g.R + 1);
  if (weekday == 6) return QRect(5 * g.C, g.H + w * g.R, g.C + 1, g.S + 1);
  return QRect(5 * g.C, g.H + w * g.R + g.S + 1, g.C + 1, g.S + 1);
}

// Ten pixels in and five down from the cell's corner. Rows step by 2 * S here, not by R as in
// DayBoxRect; Sunday goes one half week lower in Saturday's column.
QPoint TgxCalendar::DayLabelPos(int n) const {
  const Geometry g = Layout();
  const QDate d = first_day_.date().addDays(n - 1);
  const int week = (n - 1) / 7;
  const int weekday = d.dayOfWeek();
  if (weekday == 7) return {5 * g.C + 10, g.H + 5 + week * 2 * g.S + g.S};
  return {g.C * (weekday - 1) + 10, g.H + 5 + week * 2 * g.S};
}

// The month is that of the day itself, so the colour can change in the middle of a week.
QColor TgxCalendar::DayBoxColor(int n) const {
  const QDate d = first_day_.date().addDays(n - 1);
  return palette().color(d.month() % 2 == 1 ? QPalette::Button : QPalette::Base);
}

QStringList TgxCalendar::HeaderCaptions() const {
  const QLocale locale;
  QStringList captions;
  for (int day = Qt::Monday; day <= Qt::Friday; ++day)
    captions << locale.dayName(day, QLocale::ShortFormat);
  captions << locale.dayName(Qt::Saturday, QLocale::ShortFormat) + "/" +
                  locale.dayName(Qt::Sunday, QLocale::ShortFormat);
  return captions;
}

void TgxCalendar::DrawDayBox(QPainter& p, int n) const {
  p.fillRect(DayBoxRect(n), DayBoxColor(n));
}

void TgxCalendar::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  const Geometry g = Layout();
  QPainter p(this);
  p.setFont(font());
  // All boxes are filled before any label is drawn, because the overlapping fills would otherwise
  // paint over text already drawn.
  for (int n = 1; n <= 35; ++n) DrawDayBox(p, n);
  p.setPen(Qt::black);
  for (int n = 1; n <= 35; ++n) {
    // From the label's top left, wrapped within its box so that a long label
    // ("January 1 2027") does not run into the next day's.
    const QPoint pos = DayLabelPos(n);
    const QRect box = DayBoxRect(n);
    const QRect room(pos, QPoint(box.right() - 2, box.bottom() - 1));
    p.drawText(room, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               ShowDate(first_day_.date().addDays(n - 1)));
  }
  // drawRect fills with the current brush, so this gives the header strip its background. The
  // captions come later, or the strip would cover them.
  p.setBrush(palette().color(QPalette::Button));
  p.drawRect(0, 0, g.W, g.H);
  for (int j = 1; j <= 6; ++j) p.drawLine(j * g.C, 0, j * g.C, height());
  const QStringList captions = HeaderCaptions();
  // This drawText takes a baseline, not a top edge; adding the ascent puts the top of the text
  // five pixels down.
  for (int j = 1; j <= 6; ++j)
    p.drawText(g.C * (j - 1) + 10, 5 + p.fontMetrics().ascent(), captions[j - 1]);
  for (int j = 1; j <= 4; ++j) p.drawLine(0, g.H + j * g.R, g.W, g.H + j * g.R);
  // The line between Saturday and Sunday, measured up from the bottom of week j. With R 75 and S
  // 38, the first lies at 25 + 75 - 38 = 62.
  for (int j = 1; j <= 5; ++j) p.drawLine(5 * g.C, g.H + j * g.R - g.S, g.W, g.H + j * g.R - g.S);
  // Without this the closing frame would be filled with the header's brush and hide the whole
  // grid.
  p.setBrush(Qt::NoBrush);
  p.drawRect(0, 0, g.W, height() - 1);
}

// The scroll bar is in no layout, so it has to be moved by hand whenever the panel changes size.
void TgxCalendar::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  PlaceScrollBar();
}

void TgxCalendar::PlaceScrollBar() {
  const int w = scroll_bar_->sizeHint().width();
  scroll_bar_->setGeometry(width() - w, 0, w, height());
}

// Qt emits actionTriggered after moving the slider position but before the value takes it over.
// Putting the position back to 1 therefore cancels the move, and the next click on either arrow
// still has room to act.
void TgxCalendar::ScrollAction(int action) {
  if (action == QAbstractSlider::SliderSingleStepSub) SetDate(date_.addDays(-7));
  if (action == QAbstractSlider::SliderSingleStepAdd) SetDate(date_.addDays(7));
  scroll_bar_->setSliderPosition(1);  // stays in the middle
}

}  // namespace components
