// The grades page: its captions from the locale, the working-hours title of
// the customer variant, the day check boxes and the standard-days rule, and
// the entitlement update with its question and exceptions report.
#include <gtest/gtest.h>

#include <QLocale>
#include <QTest>
#include <QTimer>

#include "admin/ErrorRep.h"
#include "admin/Grades.h"
#include "admin_fixture.h"

namespace admin {
namespace {

// Logs on with every right before a page is made, and shows the host so that its child pages can
// become visible.
class GradesTest : public testing::AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    LogOnWith(testing::AllRights());
    host_.resize(800, 600);
    host_.show();
  }
  QWidget host_;
};

TEST_F(GradesTest, CaptionsComeFromTheLocaleAndTheVariant) {
  const QLocale locale;
  for (bool corvel : {false, true}) {
    SCOPED_TRACE(corvel);
    // Set before the page is constructed, since the labels are read without showing it. A new page
    // is made for each value.
    core::GlobalSettings().CorvelMode = corvel;
    TfrmGrades page(&host_);
    EXPECT_EQ(page.ui().dbgMain->ColumnLabel(4),
              corvel ? "Working~Hours~Per Day" : "Work~Hours~Per Grade");
    // The day names come from the default locale, so the test holds in any language; in English
    // the text ends in "(Mon-Fri)".
    EXPECT_EQ(page.detail().cbStdHours->text(),
              QString("Works standard days (%1-%2)")
                  .arg(locale.dayName(Qt::Monday, QLocale::ShortFormat),
                       locale.dayName(Qt::Friday, QLocale::ShortFormat)));
    // Qt numbers Monday as 1, so box 0 is Monday, box 5 Saturday and box 6 Sunday.
    for (int i = 0; i < 7; ++i)
      EXPECT_EQ(page.detail().cbDays[size_t(i)]->text(), locale.dayName(Qt::Monday + i)) << i;
  }
  // The settings are global, so the flag is put back for the tests that follow.
  core::GlobalSettings().CorvelMode = false;
}

TEST_F(GradesTest, OnlyInTheTreeIsTheFirstColumnNarrowedAfterFitting) {
  AddRow("GRADES.DBF", {{"GRADE_CODE", 1}, {"GRADE_DESC", "Office"}});
  TfrmGrades tree(&host_);
  TfrmGrades wizard(&host_, PageHost::kWizard);
  for (TfrmGrades* page : {&tree, &wizard}) {
    // Without a parent each page is a window of its own, and both get the same 700 by 400 size,
    // which makes their column widths comparable.
    page->setParent(nullptr);
    page->resize(700, 400);
    page->show();
  }
  ui::DBGrid& fitted = *tree.ui().dbgMain;
  // Read before FitGrid, which sets the widths afresh. If fitting gives 200, the tree page must
  // have left the column at 195.
  const int before = fitted.columnWidth(0);
  fitted.FitGrid();
  EXPECT_EQ(before, fitted.columnWidth(0) - 5);
  EXPECT_LT(wizard.ui().dbgMain->columnWidth(0), before) << "the wizard's grid keeps its widths";
}

TEST_F(GradesTest, DayBoxesAndStandardDaysAreStored) {
  TfrmGrades page(&host_);
  page.show();
  page.ui().dbnMain->Click(ui::NavButton::kInsert);
  page.ui().dbgMain->WriteCell(page.ui().dbgMain->CurrentRow(), 0, QString("Clerical"));
  const auto& days = page.detail().cbDays;
  EXPECT_TRUE(page.detail().cbStdHours->isChecked()) << "a new grade works standard days";
  EXPECT_TRUE(days[0]->isChecked());
  EXPECT_FALSE(days[5]->isChecked());

  // One weekend day is enough to end the standard pattern: the check box clears itself, and SAT
  // and STDHOURS are stored to match.
  days[5]->click();  // Saturday
  EXPECT_FALSE(page.detail().cbStdHours->isChecked());
  page.SaveChanges();
  EXPECT_EQ(Column("GRADES.DBF", "SAT"), QStringList{"Y"});
  EXPECT_EQ(Column("GRADES.DBF", "STDHOURS"), QStringList{"N"});

  // Ticking the box again restores the pattern by clearing Saturday; Friday stays set. Comparing
  // whole columns also shows that the table still holds a single grade.
  page.detail().cbStdHours->click();
  EXPECT_FALSE(days[5]->isChecked());
  page.SaveChanges();
  EXPECT_EQ(Column("GRADES.DBF", "STDHOURS"), QStringList{"Y"});
  EXPECT_EQ(Column("GRADES.DBF", "SAT"), QStringList{"N"});
  EXPECT_EQ(Column("GRADES.DBF", "FRI"), QStringList{"Y"});
}

TEST_F(GradesTest, ChangedLeaveUpdatesEmployeesAndListsTheExceptions) {
  AddEmployee(2, "Full");
  AddEmployee(3, "ProRata");
  const QDate today = QDate::currentDate();
  // The year spans today, so it is the current one whenever the test runs.
  AddRow("YEARS.DBF", {{"YEAR_CODE", 1},
                       {"DESCRIPT", "This year"},
                       {"YEAR_START", QDate(today.year(), 1, 1)},
                       {"YEAR_END", QDate(today.year(), 12, 31)}});
  AddRow("GRADES.DBF", {{"GRADE_CODE", 5}, {"GRADE_DESC", "Office"}, {"ANNUAL", 20}});
  for (int hid : {2, 3}) {
    data::Table employees;
    employees.SetDatabaseName(data_dir_);
    employees.SetTableName("EMPLOYEE.DBF");
    employees.Open();
    ASSERT_TRUE(employees.Locate("EMP_HID", {hid}));
    employees.Edit();
    employees.FieldByName("GRADE_CODE").SetAsInteger(5);
    employees.FieldByName("DAYSLEFT").SetAsFloat(10);
    employees.Post();
    // Employee 2 has exactly the grade's 20 days, while employee 3 has 18 and so departs from the
    // grade. That difference decides who is updated and who is listed.
    AddRow("EMPYEAR.DBF", {{"EMP_HID", hid}, {"YEAR_CODE", 1}, {"LEAVE", hid == 2 ? 20 : 18}});
  }
  TfrmGrades page(&host_);
  page.show();
  QStringList listed;
  // The report is modal and would block SaveChanges, so the timer is started beforehand. It fires
  // in the report's own event loop, collects the listed names and closes the window.
  QTimer::singleShot(50, [&] {
    auto* report = qobject_cast<TfrmErrorRep*>(QApplication::activeModalWidget());
    ASSERT_NE(report, nullptr);
    QAbstractItemModel* rows = report->ui().dbgMain->model();
    for (int row = 0; row < rows->rowCount(); ++row)
      listed << rows->index(row, 0).data().toString();
    QTest::mouseClick(report->ui().btnClose, Qt::LeftButton);
  });
  dialogs_.answers = {core::Answer::Yes};
  // Raises the grade's annual leave from 20 to 22. The question is answered from the script when
  // SaveChanges posts the row.
  page.ui().dbgMain->WriteCell(page.ui().dbgMain->CurrentRow(), 1, 22);
  page.SaveChanges();
  EXPECT_EQ(dialogs_.questions, std::vector<QString>{"Update entitlements for employees."});
  EXPECT_EQ(listed, QStringList{"Ann ProRata"});
  EXPECT_EQ(Column("EMPYEAR.DBF", "LEAVE"), (QStringList{"22", "18"}));
  // The two extra days are added to what is left: 10 becomes 12 for employee 2, while employee 3
  // keeps 10. mid(1) skips the first row, the administrator added by SetUp.
  EXPECT_EQ(Column("EMPLOYEE.DBF", "DAYSLEFT").mid(1), (QStringList{"12", "10"}));
}

}  // namespace
}  // namespace admin
