// The Holiday Summary on the organisation: a line per current employee with
// the year's position and the leave of the period, summed per department.
#include <gtest/gtest.h>

#include <QLocale>

#include "data/table.h"
#include "reports/RepHolidaySummary.h"
#include "reports/RepLayout.h"
#include "reports_fixture.h"
#include "ui/dbcontrols.h"

namespace reports::testing {
namespace {

class HolidaySummaryTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    // Exam leave and a deducting code of no kind; Anne takes one day of each
    // and a certified sick day.
    AddRow("TRANSCOD.DBF",
           {{"TRANS_CODE", 6}, {"DESCRIPT", "Exam Leave"}, {"DEDUCTABLE", "N"}, {"LINKTO", "EX"}});
    AddRow("TRANSCOD.DBF", {{"TRANS_CODE", 7}, {"DESCRIPT", "Compassionate"}, {"DEDUCTABLE", "D"}});
    int trans = 100;
    for (const auto& [code, offset] : {std::pair{6, -12}, {7, -8}, {2, -3}}) {
      const QDate day = org_.today.addDays(offset);
      AddRow("TRANSACT.DBF", {{"EMP_HID", 1},
                              {"TRANS_HID", ++trans},
                              {"TRANS_CODE", code},
                              {"START_DATE", day},
                              {"END_DATE", day},
                              {"PRD_CODE", 1},
                              {"DURATION", 1},
                              {"TAKEN", "Y"}});
    }
    SetDaysLeft({{1, 17}, {2, -2}, {3, -4}});
  }

  // The stored balances (EMPLOYEE.DAYSLEFT) by EMP_HID.
  void SetDaysLeft(const std::vector<std::pair<int, double>>& balances) {
    data::Table employees;
    employees.SetDatabaseName(data_dir_);
    employees.SetTableName("EMPLOYEE.DBF");
    employees.Open();
    for (const auto& [hid, days] : balances) {
      ASSERT_TRUE(employees.Locate("EMP_HID", {hid}));
      employees.Edit();
      employees.FieldByName("DAYSLEFT").SetAsFloat(days);
      employees.Post();
    }
  }
};

QString PageWith(const QString& text, const QString& heading) {
  for (const QString& page : text.split('\f'))
    if (page.contains(heading)) return page;
  return {};
}

TEST_F(HolidaySummaryTest, EmployeeFiguresAndDepartmentTotals) {
  TfrmRepHolidaySummary dialog(nullptr);
  const Output out = Preview(dialog, "holiday-summary");
  ASSERT_TRUE(out.shown) << (errors_.empty() ? "" : errors_[0].toStdString());
  ASSERT_EQ(out.doc.pages.size(), 3u) << "Accounts, Production, Sales";
  const QString accounts = PageWith(out.text, "Department : Accounts");
  EXPECT_TRUE(accounts.contains("Holiday Leave Summary"));
  // Taken: 5 days of annual leave and the compassionate day; planned: the
  // annual leave in 20 days, whose month is "When".
  const QString month = QLocale::c().toString(org_.today.addDays(20), "MMM");
  EXPECT_TRUE(accounts.contains(QRegularExpression(
      "E001\\s+Anne Murphy\\s+3\\.00\\s+20\\.00\\s+23\\.00\\s+6\\.00\\s+2\\.00\\s+" + month +
      "\\s+17\\.00\\s+1\\.00\\s+2\\.00\\s+1\\.00\\s+1\\.00\\s*\\n")))
      << accounts.toStdString();
  // Nothing carried forward and a negative balance leave blanks; the absence
  // starting today is taken.
  EXPECT_TRUE(accounts.contains(
      QRegularExpression("E002\\s+Brian Kelly\\s+6\\.00\\s+6\\.00\\s+6\\.00\\s*\\n")))
      << accounts.toStdString();
  EXPECT_TRUE(
      accounts.contains(QRegularExpression("Total\\s+3\\.00\\s+26\\.00\\s+29\\.00\\s+12\\.00\\s+"
                                           "2\\.00\\s+15\\.00\\s+1\\.00\\s+2\\.00\\s+"
                                           "1\\.00\\s+1\\.00\\s*\\n")))
      << accounts.toStdString();
  const QString production = PageWith(out.text, "Department : Production");
  EXPECT_TRUE(production.contains(
      QRegularExpression("E003\\s+Ciara Walsh\\s+22\\.00\\s+22\\.00\\s+3\\.00\\s*\\n")))
      << production.toStdString();
  EXPECT_TRUE(production.contains(QRegularExpression(
      "Total\\s+0\\.00\\s+22\\.00\\s+22\\.00\\s+0\\.00\\s+0\\.00\\s+-4\\.00\\s+3\\.00\\s+0\\.00\\s+"
      "0\\.00\\s+0\\.00\\s*\\n")))
      << "totals start again per department" << production.toStdString();
  EXPECT_FALSE(out.text.contains("Declan Byrne")) << "a leaver";
}

TEST_F(HolidaySummaryTest, AnEmployeeWithOnlyRejectedAbsencesKeepsALine) {
  TfrmRepHolidaySummary dialog(nullptr);
  // Only Ciara's rejected sickness starts in this period.
  dialog.ui().dtpFrom->SetDate(org_.today.addDays(-72));
  dialog.ui().dtpTo->SetDate(org_.today.addDays(-68));
  const Output out = Preview(dialog, "holiday-summary-rejected");
  ASSERT_TRUE(out.shown);
  const QString production = PageWith(out.text, "Department : Production");
  EXPECT_TRUE(
      production.contains(QRegularExpression("E003\\s+Ciara Walsh\\s+22\\.00\\s+22\\.00\\s*\\n")))
      << production.toStdString();
  EXPECT_FALSE(production.contains(QRegularExpression("\\s5\\.00")));
}

TEST_F(HolidaySummaryTest, EmployeesOfOneNameStayApartInNameOrder) {
  TfrmRepHolidaySummary dialog(nullptr);
  dialog.ui().cbSequence->setCurrentIndex(2);  // Department / Employee Name
  // Both Eileen Ryans have absences; E005's starts after E006's.
  const Output out = Preview(dialog, "holiday-summary-names");
  ASSERT_TRUE(out.shown);
  const QString sales = PageWith(out.text, "Department : Sales");
  EXPECT_EQ(sales.count("Eileen Ryan"), 2) << sales.toStdString();
  EXPECT_TRUE(
      sales.contains(QRegularExpression("E005\\s+Eileen Ryan\\s+0\\.00\\s+\\S+\\s+1\\.00\\s+")))
      << sales.toStdString();
  EXPECT_TRUE(sales.contains(
      QRegularExpression("E006\\s+Eileen Ryan\\s+10\\.00\\s+10\\.00\\s+0\\.50\\s+1\\.00")))
      << sales.toStdString();
}

}  // namespace
}  // namespace reports::testing
