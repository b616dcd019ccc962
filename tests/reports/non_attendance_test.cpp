// The Non Attendance report on the organisation: absences of codes that do
// not increase entitlement in the period, per employee, leavers included.
#include <gtest/gtest.h>

#include <QComboBox>

#include "reports/RepNonAttendance.h"
#include "reports_fixture.h"

namespace reports::testing {
namespace {

using NonAttendanceTest = ReportsTest;

// Presses Preview on the dialog through the fixture and matches patterns against the PDF's text,
// split at form feeds so that each string is one page. Accounts, Production and Sales fill the
// three pages in that order, and Research, without employees, gets none. The first test leaves the
// dialog as it opens; the second sets the sequence before the preview.
TEST_F(NonAttendanceTest, AbsencesPerEmployeeWithTheirTotal) {
  TfrmRepExtNonAttendance dialog(nullptr);
  const Output out = Preview(dialog, "non-attendance");
  ASSERT_TRUE(out.shown) << (errors_.empty() ? "" : errors_[0].toStdString());
  const QStringList pages = out.text.split('\f');
  ASSERT_EQ(out.doc.pages.size(), 3u);
  EXPECT_TRUE(pages[0].contains("Non Attendance"));
  EXPECT_TRUE(pages[0].contains("Department : Accounts"));
  const QString anne_start = org_.today.addMonths(-13).toString("dd/MM/yyyy");
  EXPECT_TRUE(pages[0].contains(
      QRegularExpression("E001\\s+Anne Murphy\\s+Start Date :\\s+" + anne_start)));
  const QString leave = org_.today.addDays(-60).toString("dd/MM/yyyy");
  EXPECT_TRUE(
      pages[0].contains(QRegularExpression("Annual Leave\\s+" + leave + "\\s+\\S+\\s+5\\.00")));
  EXPECT_TRUE(pages[0].contains(QRegularExpression("Uncertified Sick\\s+\\S+\\s+\\S+\\s+2\\.00")));
  EXPECT_FALSE(pages[0].contains("Extra Days"));
  // The match is case-sensitive, so the "certified Sick" inside "Uncertified Sick" does not trip
  // it.
  EXPECT_FALSE(pages[0].contains("Certified Sick")) << "not taken, or started before From";
  // Anne's total: 5 days of leave taken, 2 planned and 2 uncertified sick.
  EXPECT_TRUE(pages[0].contains(QRegularExpression("\\s9\\.00\\s*\\n")));
  // The leaver is listed.
  EXPECT_TRUE(pages[1].contains(QRegularExpression("E004\\s+Declan Byrne")));
  EXPECT_FALSE(pages[1].contains("5.00")) << "Ciara's rejected absence";
}

TEST_F(NonAttendanceTest, EmployeesOfOneNameEachGetOneBlock) {
  TfrmRepExtNonAttendance dialog(nullptr);
  dialog.ui().cbSequence->setCurrentText("Department / Employee Name");
  const Output out = Preview(dialog, "non-attendance-by-name");
  ASSERT_TRUE(out.shown);
  const QString sales = out.text.split('\f').value(2);
  EXPECT_EQ(sales.count("Eileen Ryan"), 2);
  // The header of E005, then its one sick day, then a total of 1.00 that takes in nothing of E006.
  EXPECT_TRUE(sales.contains(
      QRegularExpression("E005\\s+Eileen Ryan[^\\n]*\\n+[^\\n]*1\\.00[^\\n]*\\n+\\s*1\\.00")));
}

}  // namespace
}  // namespace reports::testing
