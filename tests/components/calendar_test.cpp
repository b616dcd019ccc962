// TgxCalendar: first shown day, geometry, labels, shading and scrolling.
#include "components/gxCalendar.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>
#include <QScrollBar>

namespace components {
namespace {

// Pins down how the calendar turns one current date into a five-week panel. Setting a date yields
// the Monday on or before it; the numbered day boxes, labels and colours are counted from that
// Monday, and a scroll bar step moves the date itself by a week. Each test builds its own
// TgxCalendar, while the fixture fixes the default locale around it, because month and weekday
// texts are compared as English strings.
class CalendarTest : public ::testing::Test {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
  // The default locale is shared by the whole process, so it is put back for tests that run later.
  void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(CalendarTest, FirstShownDayIsTheMondayOnOrBefore) {
  TgxCalendar cal;
  EXPECT_EQ(cal.size(), QSize(400, 400));
  EXPECT_EQ(cal.FirstShownDay().date().dayOfWeek(), Qt::Monday);
  const QTime time(13, 45);
  struct Case {
    QDate date, monday;
  } cases[] = {{{2026, 12, 14}, {2026, 12, 14}},  // a Monday
               {{2026, 12, 20}, {2026, 12, 14}},  // a Sunday: six days back
               {{2027, 1, 1}, {2026, 12, 28}}};
  for (const Case& c : cases) {
    // The time of day travels with the date: Sunday 20 December 2026 at 13:45 goes back six days
    // to Monday the 14th, still at 13:45.
    cal.SetDate(QDateTime(c.date, time));
    EXPECT_EQ(cal.FirstShownDay(), QDateTime(c.monday, time)) << c.date.toString().toStdString();
  }
  // MinDate later than Date changes nothing in the view.
  cal.SetMinDate({2030, 1, 1});
  EXPECT_EQ(cal.FirstShownDay().date(), QDate(2026, 12, 28));
  EXPECT_EQ(cal.MinDate(), QDate(2030, 1, 1));
}

TEST_F(CalendarTest, GeometryOfTheDefaultPanel) {
  TgxCalendar cal;
  cal.SetDate(QDateTime({2027, 1, 1}, {}));
  // The bar's width depends on the platform style, so the expected widths are derived from it
  // instead of being written as numbers.
  const int sb = cal.ScrollBar()->sizeHint().width();
  const TgxCalendar::Geometry g = cal.Layout();
  EXPECT_EQ(g.H, 25);
  EXPECT_EQ(g.W, 400 - sb);
  EXPECT_EQ(g.D, 375);
  EXPECT_EQ(g.C, int(std::nearbyint((400 - sb) / 6.0)));
  // Five week rows share the 375 pixels below the header: 375 / 5 = 75.
  EXPECT_EQ(g.R, 75);
  EXPECT_EQ(g.S, 38);  // 37.5: halves to the even neighbour
  // Box 1: Monday 28 December; 6 and 7 share the sixth column.
  EXPECT_EQ(cal.DayBoxRect(1), QRect(0, 25, g.C + 1, 76));
  EXPECT_EQ(cal.DayBoxRect(5), QRect(4 * g.C, 25, g.C + 1, 76));
  EXPECT_EQ(cal.DayBoxRect(6), QRect(5 * g.C, 25, g.C + 1, 39));
  // Box 6 covers pixel rows 25 to 63, so box 7 starts at 64, directly below it.
  EXPECT_EQ(cal.DayBoxRect(7), QRect(5 * g.C, 25 + 38 + 1, g.C + 1, 39));
  EXPECT_EQ(cal.DayBoxRect(9), QRect(g.C, 100, g.C + 1, 76));  // Tuesday of week 2
  EXPECT_EQ(cal.DayLabelPos(1), QPoint(10, 30));
  EXPECT_EQ(cal.DayLabelPos(7), QPoint(5 * g.C + 10, 30 + 38));
  EXPECT_EQ(cal.DayLabelPos(8), QPoint(10, 30 + 76));
  EXPECT_EQ(cal.HeaderCaptions(), QStringList({"Mon", "Tue", "Wed", "Thu", "Fri", "Sat/Sun"}));
}

TEST_F(CalendarTest, LabelsAndShadingOfAMonthTurn) {
  TgxCalendar cal;
  cal.SetDate(QDateTime({2027, 1, 1}, {}));
  EXPECT_EQ(cal.ShowDate({2026, 12, 28}), "December 28");  // the first shown day
  EXPECT_EQ(cal.ShowDate({2026, 12, 29}), "29");
  EXPECT_EQ(cal.ShowDate({2027, 1, 1}), "January 1 2027");
  EXPECT_EQ(cal.ShowDate({2027, 2, 1}), "February 1");
  EXPECT_EQ(cal.ShowDate({2027, 1, 2}), "2");
  const QColor button = cal.palette().color(QPalette::Button);
  const QColor window = cal.palette().color(QPalette::Base);
  EXPECT_EQ(cal.DayBoxColor(4), window);  // 31 December: an even month
  EXPECT_EQ(cal.DayBoxColor(5), button);  // 1 January: odd
  // Box 35 lies 34 days after 28 December, which is 31 January.
  EXPECT_EQ(cal.DayBoxColor(35), button);
  // The painted panel: box colours inside, black frame and header.
  cal.setPalette([&] {
    // Fixed, clearly different colours keep the pixel checks independent of the platform's own
    // palette.
    QPalette p = cal.palette();
    p.setColor(QPalette::Button, QColor(200, 200, 200));
    p.setColor(QPalette::Base, QColor(255, 255, 255));
    return p;
  }());
  const QImage img = cal.grab().toImage();
  const QRect dec31 = cal.DayBoxRect(4), jan1 = cal.DayBoxRect(5);
  EXPECT_EQ(img.pixelColor(dec31.center() + QPoint(0, 20)), QColor(255, 255, 255));
  EXPECT_EQ(img.pixelColor(jan1.center() + QPoint(0, 20)), QColor(200, 200, 200));
  EXPECT_EQ(img.pixelColor(0, 200), QColor(Qt::black));
}

TEST_F(CalendarTest, EachArrowClickMovesOneWeek) {
  TgxCalendar cal;
  cal.SetDate(QDateTime({2027, 1, 1}, {9, 0}));
  QScrollBar* bar = cal.ScrollBar();
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(cal.Date(), QDateTime({2027, 1, 8}, {9, 0}));
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(cal.FirstShownDay().date(), QDate(2027, 1, 11));
  bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  // Three steps back from 15 January are 21 days: 25 December, with 9:00 kept.
  EXPECT_EQ(cal.Date(), QDateTime({2026, 12, 25}, {9, 0}));
  // Page moves are ignored.
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(cal.Date(), QDateTime({2026, 12, 25}, {9, 0}));
}

}  // namespace
}  // namespace components
