// The Monthly Absences calendar on the organisation, for March 2026 (six week
// rows: day 1 is a Sunday, day 31 a Tuesday) with a public holiday on Tuesday
// the 17th: names per day, the marker past 12 lines, weekends and holidays.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>

#include "reports/RepMonthCalendar.h"
#include "reports_fixture.h"

namespace reports::testing {
namespace {

const QDate kFirst(2026, 3, 1);

// Adds a fixed set of absences around the 11th and the 17th of March 2026 to the organisation, so
// the expected cells do not move with the current date as other reports' figures do.
class MonthCalendarTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    AddRow("HOLIDAY.DBF",
           {{"HOL_CODE", 3}, {"HOL_DESC", "Founders Day"}, {"HOL_DATE", QDate(2026, 3, 17)}});
    // Thirteen people on annual leave on Wednesday the 11th.
    for (int i = 1; i <= 13; ++i) {
      // The ids run from 21 to 33, clear of the low ids of the organisation's own employees.
      const int hid = 20 + i;
      AddRow("EMPLOYEE.DBF", {{"EMP_HID", hid},
                              {"EMP_NUM", QString("P%1").arg(i, 2, 10, QChar('0'))},
                              {"FIRSTNAME", "Pat"},
                              {"SURNAME", QString("Zed%1").arg(i, 2, 10, QChar('0'))},
                              {"DEPT_CODE", 1},
                              {"GRADE_CODE", 1},
                              {"START_DATE", QDate(2020, 1, 6)},
                              {"GROUP_ID", 1}});
      // Period 0 makes the calendar print the bare name, "Pat Zed01", with no period in brackets
      // after it.
      Absence(hid, 1, QDate(2026, 3, 11), QDate(2026, 3, 11), "Y", 0);  // no period
    }
    // One absence crosses every kind of day: working days on the 13th and 16th, a weekend on the
    // 14th and 15th, and the public holiday on the 17th.
    Absence(1, 1, QDate(2026, 3, 13), QDate(2026, 3, 17), "Y");     // Friday to Tuesday
    Absence(1, 1, QDate(2026, 3, 18), QDate(2026, 3, 18), "Y", 2);  // a morning
    // This and the next absence share the 11th with the thirteen, so a filter that let them
    // through would show in the busiest cell.
    Absence(2, 1, QDate(2026, 3, 11), QDate(2026, 3, 11), "R");     // rejected
    Absence(3, 2, QDate(2026, 3, 11), QDate(2026, 3, 11), "Y");     // sickness never shows
  }

  // Stores one absence under the next free number. The duration counts both end days and does not
  // skip weekends: Friday the 13th to Tuesday the 17th is 4 + 1 = 5.
  void Absence(int emp, int code, const QDate& from, const QDate& to, const char* taken,
               int period = 1) {
    AddRow("TRANSACT.DBF", {{"EMP_HID", emp},
                            {"TRANS_HID", ++trans_},
                            {"TRANS_CODE", code},
                            {"START_DATE", from},
                            {"END_DATE", to},
                            {"PRD_CODE", period},
                            {"DURATION", from.daysTo(to) + 1},
                            {"TAKEN", taken}});
  }

  Output Run(bool include_weekends, const QString& name) {
    TfrmRepMonthCalendar dialog(nullptr);
    const TfrmRepMonthCalendar::CalendarUi& u = dialog.calendarUi();
    // The index counts from zero, so 2 is March.
    u.cmbMonth->setCurrentIndex(2);
    u.cmbYear->setCurrentText("2026");
    u.cbIncludeWeekends->setChecked(include_weekends);
    return Preview(dialog, name);
  }

  int trans_ = 100;
};

// The texts in day `day`'s cell, below its number, and its shading.
struct Cell {
  QStringList lines;  // 6 pt texts
  QStringList notes;  // the holiday text
  std::vector<report::TextItem> markers;
  QColor shade;
};

// Reads a day's cell back from the drawn items. It finds the day number first, works out the
// cell's box from its position, then sorts the texts starting inside that box by size and style.
Cell CellOf(const report::Page& page, int day) {
  Cell cell;
  QRectF number;
  // The 14 pt size tells the day number from other texts that happen to consist of the same
  // digits.
  for (const report::TextItem& t : Texts(page))
    if (t.text == QString::number(day) && t.font.pointSize == 14) number = t.rect;
  // The number stands 0.1 inch right of and 0.03 inch below the cell's corner. At 72 points to the
  // inch the cell is 72 wide and 1.5 * 72 = 108 high.
  const QRectF box(number.left() - 0.1 * 72, number.top() - 0.03 * 72, 72, 1.5 * 72);
  for (const report::TextItem& t : Texts(page)) {
    // A text belongs to the cell where its top left corner lies, even if it runs on past the edge.
    // The corner is moved in by one point so that a text starting exactly on a border does not
    // count for the neighbouring cell.
    if (!box.contains(t.rect.topLeft() + QPointF(1, 1)) || t.text == QString::number(day)) continue;
    if (t.text == QString(kMoreMarker))
      cell.markers.push_back(t);
    else if (t.font.pointSize == 6 && !t.font.italic)
      cell.lines << t.text;
    else
      cell.notes << t.text;
  }
  // The last solid rectangle over the cell's centre wins, as it is drawn on top. With none the
  // colour stays invalid, which is how an unshaded day is recognised.
  for (const report::Item& item : page.items)
    if (const auto* r = std::get_if<report::RectItem>(&item))
      if (r->fill == report::FillPattern::Solid && r->rect.contains(box.center()))
        cell.shade = r->fillColor;
  return cell;
}

TEST_F(MonthCalendarTest, NamesOnWorkingDaysTheMarkerAndTheHoliday) {
  const Output out = Run(false, "monthly-absences");
  ASSERT_TRUE(out.shown) << (errors_.empty() ? "" : errors_[0].toStdString());
  ASSERT_EQ(out.doc.pages.size(), 1u) << "six week rows on one page";
  const report::Page& page = out.doc.pages[0];
  EXPECT_TRUE(out.text.contains("March 2026"));
  EXPECT_TRUE(out.text.contains("Founders Day"));
  EXPECT_TRUE(out.text.contains(QString(kMoreMarker))) << "the marker reads back from the PDF";

  const Cell busy = CellOf(page, 11);
  // Thirteen names do not fit in 12 lines, so the marker takes the last one and 11 names remain,
  // Zed01 to Zed11.
  ASSERT_EQ(busy.lines.size(), 11);
  EXPECT_EQ(busy.lines.front(), "Pat Zed01");
  EXPECT_EQ(busy.lines.back(), "Pat Zed11");
  ASSERT_EQ(busy.markers.size(), 1u);
  EXPECT_EQ(busy.markers[0].color, QColor(Qt::red));
  EXPECT_FALSE(out.text.contains("Brian Kelly")) << "rejected";
  EXPECT_FALSE(out.text.contains("Ciara Walsh")) << "sickness";

  EXPECT_EQ(CellOf(page, 13).lines, QStringList({"Anne Murphy (FD)"}));
  EXPECT_TRUE(CellOf(page, 14).lines.isEmpty());
  EXPECT_EQ(CellOf(page, 14).shade, QColor(255, 224, 224));
  EXPECT_TRUE(CellOf(page, 15).lines.isEmpty());
  EXPECT_EQ(CellOf(page, 16).lines, QStringList({"Anne Murphy (FD)"}));
  const Cell holiday = CellOf(page, 17);
  EXPECT_TRUE(holiday.lines.isEmpty());
  EXPECT_EQ(holiday.notes, QStringList({"Founders Day"}));
  EXPECT_EQ(holiday.shade, QColor(224, 255, 255));
  EXPECT_EQ(CellOf(page, 18).lines, QStringList({"Anne Murphy (AM)"}));
  // The 12th is an ordinary Thursday, the counterpart to the shaded weekend and holiday.
  EXPECT_FALSE(CellOf(page, 12).shade.isValid());

  // The sixth row is whole on the page: day 31 and the grid's last rule.
  EXPECT_TRUE(CellOf(page, 31).lines.isEmpty());
  // Page coordinates grow downwards, so the largest y belongs to the lowest line.
  double lowest = 0;
  for (const report::Item& item : page.items)
    if (const auto* l = std::get_if<report::LineItem>(&item)) lowest = std::max(lowest, l->to.y());
  // Six rows of 1.5 inches below 1.2 inches end at 10.2 inches, or 734.4 points; 0.05 inch is
  // allowed for rounding. The next check keeps that line at least 0.3 inch above the page's lower
  // edge.
  EXPECT_GT(lowest, (0.3 + 0.5 + 0.4 + 1.5 * 6 - 0.05) * 72);
  EXPECT_LT(lowest, page.size.height() - 0.3 * 72);
}

TEST_F(MonthCalendarTest, WithWeekendsAndHolidaysNamesStandThereToo) {
  const Output out = Run(true, "monthly-absences-weekends");
  ASSERT_TRUE(out.shown);
  const report::Page& page = out.doc.pages[0];
  // The weekend days 14 and 15 now carry the name just like the working days on either side.
  for (int day : {13, 14, 15, 16})
    EXPECT_EQ(CellOf(page, day).lines, QStringList({"Anne Murphy (FD)"}));
  const Cell holiday = CellOf(page, 17);
  EXPECT_EQ(holiday.lines, QStringList({"Anne Murphy (FD)"}));
  EXPECT_EQ(holiday.notes, QStringList({"Founders Day"}));
  EXPECT_EQ(CellOf(page, 14).shade, QColor(255, 224, 224)) << "still shaded";
}

// The footer's date follows the check box, which the next dialog remembers.
TEST_F(MonthCalendarTest, PrintDateSettingIsKeptBetweenDialogs) {
  // Uses the real current date, not the organisation's today.
  const QString stamp = QDate::currentDate().toString("dd MMMM yyyy");
  {
    // The inner block destroys this dialog before the next one is built, so the setting has to
    // outlive the dialog to be found again.
    TfrmRepMonthCalendar dialog(nullptr);
    EXPECT_TRUE(dialog.calendarUi().cbPrintDate->isChecked()) << "the default";
    const Output out = Preview(dialog, "monthly-absences-dated");
    EXPECT_TRUE(out.text.contains(stamp));
    dialog.calendarUi().cbPrintDate->setChecked(false);
    const Output bare = Preview(dialog, "monthly-absences-undated");
    // Needed before the check below, since an empty text would also lack the date.
    ASSERT_TRUE(bare.shown);
    EXPECT_FALSE(bare.text.contains(stamp));
  }
  TfrmRepMonthCalendar again(nullptr);
  EXPECT_FALSE(again.calendarUi().cbPrintDate->isChecked());
}

}  // namespace
}  // namespace reports::testing
