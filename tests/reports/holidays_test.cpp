// The Holidays report on the organisation: entitlement and leave taken this
// holiday year up to today, per department, with the year in the title.
#include <gtest/gtest.h>

#include <QComboBox>

#include "reports/RepHolidays.h"
#include "reports_fixture.h"

namespace reports::testing {
namespace {

using HolidaysTest = ReportsTest;

TEST_F(HolidaysTest, EntitlementAndLeaveTakenUpToTodayPerDepartment) {
  TfrmRepExtHolidays dialog(nullptr);
  const Output out = Preview(dialog, "holidays");
  ASSERT_TRUE(out.shown) << (errors_.empty() ? "" : errors_[0].toStdString());
  const QStringList pages = out.text.split('\f');
  ASSERT_EQ(out.doc.pages.size(), 3u);
  EXPECT_TRUE(pages[0].contains("Holiday Report"));
  EXPECT_TRUE(
      pages[0].contains("Holiday Report for Year " + QString::number(QDate::currentDate().year())));
  EXPECT_TRUE(pages[0].contains("Department : Accounts"));
  EXPECT_TRUE(pages[0].contains(QRegularExpression("Name\\s+Leave\\s+Amount Taken")));
  EXPECT_TRUE(pages[0].contains(QRegularExpression("E001\\s+Anne Murphy\\s+20\\.00\\s+5\\.00\\n")));
  // Leave starting today counts.
  EXPECT_TRUE(pages[0].contains(QRegularExpression("E002\\s+Brian Kelly\\s+6\\.00\\s+6\\.00\\n")));
  EXPECT_TRUE(pages[0].contains(QRegularExpression("\\s26\\.00\\s+11\\.00\\s*\\n")));
  // Only other codes and a rejected absence: listed with nothing taken.
  EXPECT_TRUE(pages[1].contains(QRegularExpression("E003\\s+Ciara Walsh\\s+22\\.00\\s*\\n")));
  EXPECT_FALSE(out.text.contains("Declan Byrne"));
  // No entitlement row; tomorrow's leave is not taken yet.
  EXPECT_TRUE(pages[2].contains(QRegularExpression("E007\\s+Fiona O'Brien\\s*\\n")));
  EXPECT_TRUE(pages[2].contains(QRegularExpression("E006\\s+Eileen Ryan\\s+10\\.00\\s+0\\.50\\n")));
}

TEST_F(HolidaysTest, EmployeesOfOneNameStayApartInNameOrder) {
  TfrmRepExtHolidays dialog(nullptr);
  dialog.ui().cbSequence->setCurrentText("Department / Employee Name");
  const Output out = Preview(dialog, "holidays-by-name");
  ASSERT_TRUE(out.shown);
  const QString sales = out.text.split('\f').value(2);
  EXPECT_TRUE(sales.contains(
      QRegularExpression("Fiona O'Brien[^\\n]*\\n+\\s*E005\\s+Eileen Ryan[^\\n]*\\n+\\s*"
                         "E006\\s+Eileen Ryan")));
}

TEST_F(HolidaysTest, AGradeSequenceGivesAPagePerGrade) {
  TfrmRepExtHolidays dialog(nullptr);
  dialog.ui().cbSequence->setCurrentText("Grade / Employee Number");
  const Output out = Preview(dialog, "holidays-by-grade");
  ASSERT_TRUE(out.shown);
  const QStringList pages = out.text.split('\f');
  ASSERT_EQ(out.doc.pages.size(), 3u);
  EXPECT_TRUE(pages[0].contains("Grade : Clerical"));
  EXPECT_TRUE(pages[1].contains("Grade : Management"));
  EXPECT_TRUE(pages[2].contains("Grade : Operative"));
}

}  // namespace
}  // namespace reports::testing
