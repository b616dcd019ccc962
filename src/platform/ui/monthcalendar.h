// MonthCalendar: one month of days with a run of days selected (a click picks
// a day; a drag or a Shift+click stretches the run from the first), arrows to
// the previous and next month, and days drawn bold where `bold_day` says so.
// DayAt maps a point to its day, and DayHovered reports the day under the
// pointer (an invalid date off the days) so that callers can set a hint.
//
// Ownership: a Qt widget (parent-owned). User-interface thread only.
#pragma once

#include <QDate>
#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

namespace ui {

class MonthCalendar : public QWidget {
  Q_OBJECT

 public:
  explicit MonthCalendar(QWidget* parent = nullptr);

  std::function<bool(const QDate&)> bold_day;

  // Shows the month of `date` and selects that one day.
  void SetDate(const QDate& date);
  QDate Date() const { return anchor_; }
  // Selects the days from `first` to `last` (either order) and shows the month of `last`.
  void SetSelection(const QDate& first, const QDate& last);
  QDate SelectionStart() const { return std::min(anchor_, end_); }
  QDate SelectionEnd() const { return std::max(anchor_, end_); }
  int Year() const { return year_; }
  int Month() const { return month_; }
  void ShowMonth(int year, int month);
  // The first day of the week shown (1 Monday .. 7 Sunday).
  void SetFirstDayOfWeek(Qt::DayOfWeek day);

  // The day drawn at `point` (in this widget), invalid off the days.
  QDate DayAt(const QPoint& point) const;
  // The cell of `date` when its month is shown (empty otherwise).
  QRect DayRect(const QDate& date) const;
  // Bold days are asked again and drawn.
  void Redraw() { update(); }

  QSize sizeHint() const override;

 signals:
  void SelectionChanged();
  void DayHovered(const QDate& date);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QRect DaysArea() const;
  QDate FirstShown() const;  // the day in the top-left cell
  void Select(const QDate& first, const QDate& last);

  int year_ = 2000;
  int month_ = 1;
  QDate anchor_;
  QDate end_;
  Qt::DayOfWeek first_day_ = Qt::Monday;
  QToolButton* prev_ = nullptr;
  QToolButton* next_ = nullptr;
  QLabel* title_ = nullptr;
  bool dragging_ = false;
};

}  // namespace ui
