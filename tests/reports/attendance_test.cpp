// The Attendance Sheets report on the organisation: a week from a chosen day,
// a line per employee with the code's first two letters on each day away.
#include <gtest/gtest.h>

#include <QComboBox>

#include "data/format.h"
#include "reports/RepExtAttendance.h"
#include "reports_fixture.h"
#include "ui/dbcontrols.h"

namespace reports::testing {
namespace {

using AttendanceTest = ReportsTest;

QString PageWith(const QString& text, const QString& heading) {
  for (const QString& page : text.split('\f'))
    if (page.contains(heading)) return page;
  return {};
}

TEST_F(AttendanceTest, AWeekHoldingATwoDayAbsence) {
  TfrmRepExtAttendance dialog(nullptr);
  EXPECT_EQ(dialog.ui().dtpFrom->Date().dayOfWeek(), 1) << "a Monday at first";
  EXPECT_LE(dialog.ui().dtpFrom->Date(), org_.today);
  // Anne's planned annual leave starts in 20 days, for two days.
  const QDate from = org_.today.addDays(19);
  dialog.ui().dtpFrom->SetDate(from);
  const Output out = Preview(dialog, "attendance-sheet");
  ASSERT_TRUE(out.shown) << (errors_.empty() ? "" : errors_[0].toStdString());
  ASSERT_EQ(out.doc.pages.size(), 3u);
  const QString accounts = PageWith(out.text, "Department : Accounts");
  EXPECT_TRUE(accounts.contains("Attendance Sheet"));
  EXPECT_TRUE(accounts.contains("Week Commencing " + data::FormatDate("dddd dd mmmm yyyy", from)));
  QString titles = "Employee";
  for (int i = 0; i < 7; ++i) titles += "\\s+" + data::FormatDate("ddd dd", from.addDays(i));
  EXPECT_TRUE(accounts.contains(QRegularExpression(titles))) << accounts.toStdString();
  // Day 1 empty, days 2 and 3 "HO" (HOL cut to two letters), the rest empty.
  EXPECT_TRUE(accounts.contains(QRegularExpression("E001\\s+Anne Murphy {10,}HO {5,}HO\\s*\\n")))
      << accounts.toStdString();
  EXPECT_TRUE(accounts.contains(QRegularExpression("E002\\s+Brian Kelly\\s*\\n")))
      << "a line without absences";
  EXPECT_FALSE(out.text.contains("Declan Byrne")) << "a leaver";
  EXPECT_TRUE(PageWith(out.text, "Department : Sales").contains("E005"));
}

TEST_F(AttendanceTest, RejectedAbsencesFillTheirDaysAndGradesGetPages) {
  TfrmRepExtAttendance dialog(nullptr);
  // Anne's rejected annual leave: three days from the second day on; her
  // certified sickness not taken starts on the seventh.
  dialog.ui().dtpFrom->SetDate(org_.today.addDays(-51));
  dialog.ui().cbSequence->setCurrentIndex(3);  // Grade / Employee Number
  const Output out = Preview(dialog, "attendance-sheet-grades");
  ASSERT_TRUE(out.shown);
  const QString clerical = PageWith(out.text, "Grade : Clerical");
  EXPECT_TRUE(clerical.contains(
      QRegularExpression("E001\\s+Anne Murphy {10,}HO {5,}HO {5,}HO {10,}SI\\s*\\n")))
      << clerical.toStdString();
  EXPECT_TRUE(PageWith(out.text, "Grade : Management").contains("Brian Kelly"));
}

}  // namespace
}  // namespace reports::testing
