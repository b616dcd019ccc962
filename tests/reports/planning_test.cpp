// The Planning Report on the organisation, for four weeks around a month
// that starts on a Monday (the third week), clear of the organisation's own
// absences: the days away per employee and week.
#include <gtest/gtest.h>

#include <QLocale>

#include "data/table.h"
#include "reports/RepExtPlanning.h"
#include "reports_fixture.h"
#include "ui/dbcontrols.h"

namespace reports::testing {
namespace {

// Adds working days, one employee and three absences to the organisation, then runs the planning
// dialog and reads both the PDF text and the drawn lines of the pages. Dates hang on month_, which
// is derived from today, so SetUp must run the base set-up first and find month_ before it writes
// absences. The week count is also tested alone, on fixed dates, and again through the dialog with
// a period that gives no weeks.
class PlanningTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    // Every grade works Monday to Friday.
    data::Table grades;
    grades.SetDatabaseName(data_dir_);
    grades.SetTableName("GRADES.DBF");
    grades.Open();
    // The spread of an absence over its weeks relies on these flags: without them the grades would
    // not say that Saturday and Sunday are free.
    for (grades.First(); !grades.Eof(); grades.Next()) {
      grades.Edit();
      for (const char* day : {"MON", "TUE", "WED", "THU", "FRI"})
        grades.FieldByName(day).SetAsString("Y");
      grades.Post();
    }
    // Gerry's only absence was rejected.
    AddRow("EMPLOYEE.DBF", {{"EMP_HID", 40},
                            {"EMP_NUM", "E040"},
                            {"FIRSTNAME", "Gerry"},
                            {"SURNAME", "Nolan"},
                            {"DEPT_CODE", 2},
                            {"GRADE_CODE", 3},
                            {"START_DATE", QDate(2019, 5, 6)},
                            {"GROUP_ID", 2}});
    month_ = org_.today.addDays(45);
    month_ = QDate(month_.year(), month_.month(), 1);
    while (month_.dayOfWeek() != 1) month_ = month_.addMonths(1);
    Absence(40, month_.addDays(2), month_.addDays(2), 1, "R");
    Absence(1, month_.addDays(-7), month_.addDays(-7), 0.5, "Y");  // a Monday morning
    // Six calendar days but four working ones: two fall in the week before month_ and two in the
    // week it begins. With the half day above, the second week comes to 0.5 + 2 = 2.5 and the
    // third to 2.
    Absence(1, month_.addDays(-4), month_.addDays(1), 4, "Y");     // Thursday to Tuesday
  }

  QDate month_;  // the first of a month, a Monday

  // Writes an annual leave row as given: the duration is not worked out from the dates, so the
  // caller must keep them in step.
  void Absence(int emp, const QDate& from, const QDate& to, double days, const char* taken) {
    AddRow("TRANSACT.DBF", {{"EMP_HID", emp},
                            {"TRANS_HID", ++trans_},
                            {"TRANS_CODE", 1},
                            {"START_DATE", from},
                            {"END_DATE", to},
                            {"PRD_CODE", 1},
                            {"DURATION", days},
                            {"TAKEN", taken}});
  }

  // Starts above the organisation's own absences, which are numbered from 1 to 21, so the first
  // one added here is 101.
  int trans_ = 100;
};

// Gives the first page that holds the heading, or an empty string, on which a later contains()
// simply fails.
QString PageWith(const QString& text, const QString& heading) {
  for (const QString& page : text.split('\f'))
    if (page.contains(heading)) return page;
  return {};
}

// The expected counts fit the days between the dates divided by seven and rounded to the nearest:
// 27, 22, 25 and 3 days give 4, 3, 4 and 0. The second period touches four calendar weeks yet
// counts as three. The last, 800 days, would be 114 weeks and is held at 53.
TEST_F(PlanningTest, WeekCountFollowsTheRoundingOfThePeriod) {
  const QDate monday(2026, 2, 16);
  EXPECT_EQ(PlanningWeeks(monday, monday.addDays(27)), 4);
  EXPECT_EQ(PlanningWeeks(monday.addDays(2), monday.addDays(24)), 3) << "from a Wednesday";
  EXPECT_EQ(PlanningWeeks(monday, monday.addDays(25)), 4) << "To on a Friday";
  EXPECT_EQ(PlanningWeeks(monday, monday.addDays(3)), 0);
  EXPECT_EQ(PlanningWeeks(monday, monday.addDays(800)), 53);
}

TEST_F(PlanningTest, DaysPerWeekAcrossAMonthStart) {
  TfrmRepExtPlanning dialog(nullptr);
  dialog.ui().dtpFrom->SetDate(month_.addDays(-14));
  dialog.ui().dtpTo->SetDate(month_.addDays(13));
  const Output out = Preview(dialog, "planning-report");
  ASSERT_TRUE(out.shown) << (errors_.empty() ? "" : errors_[0].toStdString());
  ASSERT_FALSE(out.doc.pages.empty());
  EXPECT_GT(out.doc.pages[0].size.width(), out.doc.pages[0].size.height());
  const QString accounts = PageWith(out.text, "Department : Accounts");
  EXPECT_TRUE(accounts.contains("Planning Report"));
  EXPECT_TRUE(accounts.contains(QLocale::c().toString(month_, "MMM yyyy")));
  // The four week headings are the day numbers of their Mondays; the month's first week must read
  // 01 and the next 08, with nothing after it on the line.
  EXPECT_TRUE(accounts.contains(QRegularExpression(month_.addDays(-14).toString("dd") + "\\s+" +
                                                   month_.addDays(-7).toString("dd") +
                                                   "\\s+01\\s+08\\s*\\n")))
      << accounts.toStdString();
  // The half day and Thursday, Friday in the second week; Monday, Tuesday in
  // the third.
  EXPECT_TRUE(accounts.contains(QRegularExpression("E001\\s+Anne Murphy\\s+2\\.5\\s+2\\s*\\n")))
      << accounts.toStdString();
  EXPECT_TRUE(accounts.contains(QRegularExpression("E002\\s+Brian Kelly\\s*\\n")));
  EXPECT_TRUE(PageWith(out.text, "Department : Production")
                  .contains(QRegularExpression("E040\\s+Gerry Nolan\\s*\\n")))
      << "only a rejected absence: a blank line";
  // A solid rule at the month's first week, dotted ones elsewhere.
  int solid = 0, dotted = 0;
  for (const report::Item& item : out.doc.pages[0].items) {
    if (const auto* l = std::get_if<report::LineItem>(&item)) {
      // Only vertical solid lines count, which leaves out horizontal rules; dotted lines count
      // whatever their direction.
      solid += l->style == report::LineStyle::Solid && l->from.x() == l->to.x();
      dotted += l->style == report::LineStyle::Dotted;
    }
  }
  EXPECT_EQ(dotted, 3 * 2) << "three dotted weeks on each of Anne's and Brian's lines";
  EXPECT_GT(solid, 0);
}

// The dates are three days apart, which rounds to no weeks, so the dialog gives its one notice and
// opens no preview.
TEST_F(PlanningTest, APeriodShorterThanAWeekSaysSo) {
  TfrmRepExtPlanning dialog(nullptr);
  dialog.ui().dtpFrom->SetDate(QDate(2026, 2, 16));
  dialog.ui().dtpTo->SetDate(QDate(2026, 2, 19));
  const Output out = Preview(dialog, "planning-report-short");
  EXPECT_FALSE(out.shown);
  EXPECT_EQ(Notices(), std::vector<QString>{kNoWeeks});
}

}  // namespace
}  // namespace reports::testing
