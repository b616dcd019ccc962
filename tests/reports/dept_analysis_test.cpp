// The Departmental Analysis on the organisation: days per code and their
// share of the department's total, a page per department.
#include <gtest/gtest.h>

#include "reports/RepDeptAnalysis.h"
#include "reports_fixture.h"
#include "ui/dbcontrols.h"

namespace reports::testing {
namespace {

using DeptAnalysisTest = ReportsTest;

TEST_F(DeptAnalysisTest, DaysPerCodeAndTheirShareOfTheDepartment) {
  TfrmRepExtDeptAnalysis dialog(nullptr);
  const Output out = Preview(dialog, "departmental-analysis");
  ASSERT_TRUE(out.shown) << (errors_.empty() ? "" : errors_[0].toStdString());
  const QStringList pages = out.text.split('\f');
  // The page count is asserted, not just expected, because pages[1] and pages[2] are indexed
  // below.
  ASSERT_EQ(out.doc.pages.size(), 3u);
  EXPECT_TRUE(pages[0].contains("Departmental Analysis"));
  EXPECT_TRUE(pages[0].contains("Department : Accounts"));
  // The month names are forced to English so that the expected range does not depend on the locale
  // of the machine running the test.
  const QString range = QLocale(QLocale::English).toString(org_.year_start, "dd MMM yyyy") +
                        " to " + QLocale(QLocale::English).toString(org_.year_end, "dd MMM yyyy");
  EXPECT_TRUE(pages[0].contains(range));
  EXPECT_TRUE(pages[0].contains(QRegularExpression("Absence Type\\s+No\\. Days\\s+Total")));
  // Accounts: leave 5 + 2 + 5 + 1, one extra day, two uncertified sick.
  EXPECT_TRUE(pages[0].contains(QRegularExpression("Annual Leave\\s+13\\.00\\s+81\\.25")));
  EXPECT_TRUE(pages[0].contains(QRegularExpression("Extra Days\\s+1\\.00\\s+6\\.25")));
  EXPECT_TRUE(pages[0].contains(QRegularExpression("Uncertified Sick\\s+2\\.00\\s+12\\.50")));
  // Production: 3 and 1 days; the rejected absence and the leaver count in neither.
  EXPECT_TRUE(pages[1].contains("Department : Production"));
  EXPECT_TRUE(pages[1].contains(QRegularExpression("Certified Sick\\s+3\\.00\\s+75\\.00")));
  EXPECT_TRUE(pages[1].contains(QRegularExpression("Training\\s+1\\.00\\s+25\\.00")));
  // The total line is matched by its figures alone: 3 + 1 = 4 days, and the shares add up to 100.
  EXPECT_TRUE(pages[1].contains(QRegularExpression("\\s4\\.00\\s+100\\.00")));
  EXPECT_TRUE(pages[2].contains("Department : Sales"));
}

TEST_F(DeptAnalysisTest, ADepartmentChosenLimitsTheReport) {
  TfrmRepExtDeptAnalysis dialog(nullptr);
  // Key 2 is Production. Its sickness share stays 3 / 4 = 75.00, as in the full report, since the
  // base is the department's total.
  dialog.ui().dblcFromDept->SetCurrentKey(2);
  const Output out = Preview(dialog, "departmental-analysis-production");
  ASSERT_TRUE(out.shown);
  EXPECT_EQ(out.doc.pages.size(), 1u);
  EXPECT_TRUE(out.text.contains("Department : Production"));
  EXPECT_TRUE(out.text.contains("75.00"));
}

TEST_F(DeptAnalysisTest, EmployeesOutsideTheUsersGroupsCountInNeither) {
  LogOn(kReportsOnly, kBrianKelly);
  TfrmRepExtDeptAnalysis dialog(nullptr);
  const Output out = Preview(dialog, "departmental-analysis-north");
  ASSERT_TRUE(out.shown);
  EXPECT_FALSE(out.text.contains("Production"));
  // Sales for North is Fiona alone: leave 1, extra 2.
  const QString sales = out.text.split('\f').value(1);
  // The base shrinks with the visible employees: 1 + 2 = 3 days, so 1 / 3 = 33.33 and 2 / 3 =
  // 66.67. With Production gone, Sales is the second page.
  EXPECT_TRUE(sales.contains(QRegularExpression("Annual Leave\\s+1\\.00\\s+33\\.33")));
  EXPECT_TRUE(sales.contains(QRegularExpression("Extra Days\\s+2\\.00\\s+66\\.67")));
}

}  // namespace
}  // namespace reports::testing
