// The month calendar: the grid of days for each first weekday, selecting a
// run of days by click, Shift+click, drag and keys (also backwards and across
// months), and the day reported under the pointer.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "ui/monthcalendar.h"

namespace ui {
namespace {

class MonthCalendarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calendar_.resize(280, 220);
    calendar_.SetDate(QDate(2026, 2, 11));
    calendar_.show();
  }
  QPoint At(const QDate& day) const { return calendar_.DayRect(day).center(); }
  MonthCalendar calendar_;
};

TEST_F(MonthCalendarTest, TheGridStartsOnTheChosenWeekday) {
  // February 2026 begins on a Sunday; a month starting on the first cell shows
  // the week before it in full.
  const struct {
    Qt::DayOfWeek first_day;
    QDate top_left;
  } cases[] = {{Qt::Monday, QDate(2026, 1, 26)},
               {Qt::Sunday, QDate(2026, 1, 25)},
               {Qt::Saturday, QDate(2026, 1, 31)}};
  for (const auto& c : cases) {
    calendar_.SetFirstDayOfWeek(c.first_day);
    EXPECT_EQ(calendar_.DayAt(calendar_.DayRect(c.top_left).topLeft() + QPoint(1, 1)), c.top_left)
        << int(c.first_day);
    EXPECT_TRUE(calendar_.DayRect(c.top_left.addDays(-1)).isEmpty());
    EXPECT_FALSE(calendar_.DayRect(c.top_left.addDays(41)).isEmpty());
    EXPECT_TRUE(calendar_.DayRect(c.top_left.addDays(42)).isEmpty());
  }
  EXPECT_FALSE(calendar_.DayAt(QPoint(calendar_.width() / 2, 3)).isValid());  // the title row
}

TEST_F(MonthCalendarTest, ARunOfDaysIsSelectedByMouseAndKeys) {
  const QDate d10(2026, 2, 10), d12(2026, 2, 12), d5(2026, 2, 5);
  QSignalSpy changed(&calendar_, &MonthCalendar::SelectionChanged);
  QTest::mouseClick(&calendar_, Qt::LeftButton, {}, At(d10));
  QTest::mouseClick(&calendar_, Qt::LeftButton, Qt::ShiftModifier, At(d12));
  EXPECT_EQ(calendar_.SelectionStart(), d10);
  EXPECT_EQ(calendar_.SelectionEnd(), d12);
  EXPECT_GE(changed.count(), 2);

  QTest::mouseClick(&calendar_, Qt::LeftButton, Qt::ShiftModifier, At(d5));  // backwards
  EXPECT_EQ(calendar_.SelectionStart(), d5);
  EXPECT_EQ(calendar_.SelectionEnd(), d10);

  QTest::mousePress(&calendar_, Qt::LeftButton, {}, At(d12));  // a drag
  QMouseEvent move(QEvent::MouseMove, At(d12.addDays(7)), calendar_.mapToGlobal(At(d12.addDays(7))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&calendar_, &move);
  QTest::mouseRelease(&calendar_, Qt::LeftButton, {}, At(d12.addDays(7)));
  EXPECT_EQ(calendar_.SelectionStart(), d12);
  EXPECT_EQ(calendar_.SelectionEnd(), d12.addDays(7));

  calendar_.SetDate(QDate(2026, 2, 27));
  QTest::keyClick(&calendar_, Qt::Key_Down, Qt::ShiftModifier);  // into March
  EXPECT_EQ(calendar_.SelectionStart(), QDate(2026, 2, 27));
  EXPECT_EQ(calendar_.SelectionEnd(), QDate(2026, 3, 6));
  EXPECT_EQ(calendar_.Month(), 3);
  QTest::keyClick(&calendar_, Qt::Key_Left);
  EXPECT_EQ(calendar_.SelectionStart(), QDate(2026, 3, 5));
  EXPECT_EQ(calendar_.SelectionEnd(), QDate(2026, 3, 5));
}

TEST_F(MonthCalendarTest, ThePointerReportsItsDay) {
  QSignalSpy hovered(&calendar_, &MonthCalendar::DayHovered);
  const QDate day(2026, 2, 18);
  QTest::mouseMove(&calendar_, At(day));
  ASSERT_FALSE(hovered.isEmpty());
  EXPECT_EQ(hovered.last().at(0).toDate(), day);
  QTest::mouseMove(&calendar_, QPoint(calendar_.width() / 2, 3));
  EXPECT_FALSE(hovered.last().at(0).toDate().isValid());
}

}  // namespace
}  // namespace ui
