// The Employee List on the organisation: a page per department or grade, the
// current employees with their length of service, and the criteria.
#include <gtest/gtest.h>

#include <QComboBox>

#include "reports/RepEmployeeList.h"
#include "reports_fixture.h"
#include "ui/dbcontrols.h"

namespace reports::testing {
namespace {

using EmployeeListTest = ReportsTest;

TEST_F(EmployeeListTest, APagePerDepartmentWithGradeAndLengthOfService) {
  TfrmRepEmployeeList dialog(nullptr);
  const Output out = Preview(dialog, "employee-list");
  ASSERT_TRUE(out.shown);
  ASSERT_EQ(out.doc.pages.size(), 3u);
  const QStringList pages = out.text.split('\f');
  // At least three rather than exactly three, because a form feed closing the last page would
  // leave one more, empty piece after the split.
  ASSERT_GE(pages.size(), 3);
  EXPECT_TRUE(pages[0].contains("Employee List"));
  EXPECT_TRUE(pages[0].contains("Page 1 of 3"));
  EXPECT_TRUE(pages[0].contains("Department : Accounts"));
  EXPECT_TRUE(
      pages[0].contains(QRegularExpression("Name\\s+Grade\\s+Start Date\\s+Length Of Service")));
  // Counted back from the organisation's today, so the expected length of service stays 13 months,
  // that is 1 year 1 month, whenever the test runs. The line break straight after "month" in the
  // pattern also rejects a plural.
  const QString anne_start = org_.today.addMonths(-13).toString("dd/MM/yyyy");
  EXPECT_TRUE(pages[0].contains(QRegularExpression("E001\\s+Anne Murphy\\s+Clerical\\s+" +
                                                   anne_start + "\\s+1 year 1 month\\n")));
  EXPECT_TRUE(pages[0].contains(QRegularExpression("E002\\s+Brian Kelly\\s+Management")));
  EXPECT_TRUE(pages[1].contains("Department : Production"));
  EXPECT_TRUE(pages[1].contains("Ciara Walsh"));
  // Together with Fiona below this fixes the boundary of "current": someone who left yesterday is
  // dropped, someone whose last day is today is still listed.
  EXPECT_FALSE(out.text.contains("Declan Byrne")) << "left yesterday";
  EXPECT_TRUE(pages[2].contains("Department : Sales"));
  // After the start date the pattern allows only white space up to the line end, so any length of
  // service printed there would break the match.
  EXPECT_TRUE(
      pages[2].contains(QRegularExpression("E005\\s+Eileen Ryan\\s+Clerical\\s+\\S+\\s*\\n")))
      << "a future start has no length of service";
  // Two employees are called Eileen Ryan, so the number has to be part of the pattern to tell
  // their lines apart.
  EXPECT_TRUE(pages[2].contains(
      QRegularExpression("E006\\s+Eileen Ryan\\s+Operative\\s+\\S+\\s+5 months")));
  EXPECT_TRUE(pages[2].contains("Fiona O'Brien")) << "leaves today";
}

TEST_F(EmployeeListTest, AGradeSequenceGivesAPagePerGradeWithTheDepartment) {
  TfrmRepEmployeeList dialog(nullptr);
  // The text has to match the combo box entry exactly, here without spaces around the slash; a
  // combo box that is not editable keeps its old choice when nothing matches.
  dialog.ui().cbSequence->setCurrentText("Grade/Employee Name");
  const Output out = Preview(dialog, "employee-list-by-grade");
  ASSERT_TRUE(out.shown);
  const QStringList pages = out.text.split('\f');
  ASSERT_EQ(out.doc.pages.size(), 3u);
  EXPECT_TRUE(pages[0].contains("Grade : Clerical"));
  // The grade has moved into the page heading, so the department takes its column.
  EXPECT_TRUE(pages[0].contains(QRegularExpression("Name\\s+Department\\s+Start Date")));
  // By name: Murphy, O'Brien, Ryan.
  EXPECT_TRUE(pages[0].contains(QRegularExpression(
      "Anne Murphy\\s+Accounts[^\\n]*\\n+\\s*E007\\s+Fiona O'Brien\\s+Sales[^\\n]*\\n+\\s*E005\\s+"
      "Eileen Ryan\\s+Sales")));
  EXPECT_TRUE(pages[1].contains("Grade : Management"));
  EXPECT_TRUE(pages[2].contains("Grade : Operative"));
}

// Gerry's department code 9 leads to no department, so a join that kept unmatched employees would
// print him.
TEST_F(EmployeeListTest, DepartmentAndGradeTogetherAndInnerJoins) {
  AddRow("EMPLOYEE.DBF", {{"EMP_HID", 8},
                          {"EMP_NUM", "E008"},
                          {"FIRSTNAME", "Gerry"},
                          {"SURNAME", "Nolan"},
                          {"DEPT_CODE", 9},
                          {"GRADE_CODE", 1}});
  TfrmRepEmployeeList all(nullptr);
  const Output everyone = Preview(all, "employee-list-all");
  ASSERT_TRUE(everyone.shown);
  EXPECT_FALSE(everyone.text.contains("Gerry Nolan")) << "no such department";

  TfrmRepEmployeeList dialog(nullptr);
  dialog.ui().dblcFromDept->SetCurrentKey(3);
  // Sales (3) and Clerical (1) must both hold: E006 is in Sales too but is an Operative, and so
  // drops out.
  dialog.ui().dblcFromGrade->SetCurrentKey(1);
  const Output out = Preview(dialog, "employee-list-sales-clerical");
  ASSERT_TRUE(out.shown);
  EXPECT_EQ(out.doc.pages.size(), 1u);
  EXPECT_TRUE(out.text.contains("E005"));
  EXPECT_TRUE(out.text.contains("E007"));
  EXPECT_FALSE(out.text.contains("E006"));
}

}  // namespace
}  // namespace reports::testing
