// TgxCalendar: a panel showing five weeks from the Monday on or before Date
// as a grid of day boxes: Monday to Friday in columns 0 to 4, Saturday above
// Sunday in column 5; the boxes of odd months (January, March, ...) in the
// button colour, of even months in the window colour; each box labelled
// (ShowDate). A vertical scroll bar on the right moves Date a week per arrow
// click; page and thumb moves are ignored. MinDate and MaxDate are stored
// (a change repaints) and limit nothing.
//
// Geometry, from the client size: header height H 25; grid width W = width
// less the scroll bar; D = height - H; column width C = W / 6, week height
// R = D / 5, half week S = D / 10, each rounded to the nearest pixel (halves
// to even). Font "Tahoma" when installed, else "Arial", 8 points.
//
// A widget: user-interface thread only; owned by its Qt parent.
#pragma once

#include <QDateTime>
#include <QFrame>
#include <QPoint>
#include <QRect>
#include <QStringList>

class QScrollBar;

namespace components {

class TgxCalendar : public QFrame {
  Q_OBJECT

 public:
  struct Geometry {
    int H = 25, W = 0, D = 0, C = 0, R = 0, S = 0;
  };

  explicit TgxCalendar(QWidget* parent = nullptr);

  QDateTime Date() const { return date_; }
  QDate MinDate() const { return min_date_; }
  QDate MaxDate() const { return max_date_; }
  void SetDate(const QDateTime& date);
  void SetMinDate(const QDate& date);
  void SetMaxDate(const QDate& date);

  // The first shown day: LastMonday(Date), with Date's time of day.
  QDateTime FirstShownDay() const { return first_day_; }
  static QDateTime LastMonday(const QDateTime& date);
  // The label of day box `d`: "mmmm d yyyy" on 1 January, "mmmm d" on the
  // first of any other month and on the first shown day, else "d".
  QString ShowDate(const QDate& d) const;

  Geometry Layout() const;
  // Day box N (1..35) and where its label is drawn.
  QRect DayBoxRect(int n) const;
  QPoint DayLabelPos(int n) const;
  QColor DayBoxColor(int n) const;
  // The six header captions: the short names of Monday to Friday, then
  // Saturday's and Sunday's joined by "/".
  QStringList HeaderCaptions() const;
  QScrollBar* ScrollBar() const { return scroll_bar_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceScrollBar();
  void ScrollAction(int action);
  void DrawDayBox(class QPainter& p, int n) const;

  QDateTime date_;
  QDateTime first_day_;
  QDate min_date_, max_date_;
  QScrollBar* scroll_bar_;
};

}  // namespace components
