// What every report dialog shares: the selection page, the default period,
// the date check, the empty-report message, the group restriction, the sort
// choice's grouping and F4.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMainWindow>
#include <QTest>

#include "reports/RepDeptAnalysis.h"
#include "reports/RepEmployeeList.h"
#include "reports/RepFTE.h"
#include "reports/RepHolidays.h"
#include "reports/RepNonAttendance.h"
#include "reports/Reports.h"
#include "reports_fixture.h"
#include "ui/dbcontrols.h"

namespace reports::testing {
namespace {

using CriteriaDialogTest = ReportsTest;

// The title of the modal dialog that opens while `act` runs (closed at once).
QString DialogOpenedBy(const std::function<void()>& act) {
  QString title;
  // A zero timer fires only once events are processed. If `act` opens a modal dialog, that happens
  // in the dialog's own event loop, and closing it here lets act() return.
  QTimer::singleShot(0, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      title = modal->windowTitle();
      modal->close();
    }
  });
  act();
  // If no dialog opened, the timer may still be pending. It has to run before the return, since
  // its lambda refers to the local `title`, which then stays empty.
  QApplication::processEvents();
  return title;
}

TEST_F(CriteriaDialogTest, SelectionPageListsTheReportsThenTheCulvane) {
  TfrmReports page;
  QStringList captions;
  for (int i = 0; i < page.ui().lvReports->count(); ++i)
    captions << page.ui().lvReports->item(i)->text();
  // The order counts, as the tests below pick entries by row: 4 is Departmental Analysis, 12 is
  // The Culvane.
  EXPECT_EQ(captions, QStringList({"Master Report", "Employee List", "Holidays", "Non Attendance",
                                   "Departmental Analysis", "Planning Report", "Time Taken",
                                   "F.T.E. Detail", "Absence Report", "Attendance Sheets",
                                   "Monthly Absences", "Holiday Summary", "The Culvane"}));
}

TEST_F(CriteriaDialogTest, EnterAndDoubleClickOpenTheSameDialog) {
  TfrmReports page;
  page.show();
  QListWidget& list = *page.ui().lvReports;
  EXPECT_EQ(list.currentRow(), 0);
  list.setCurrentRow(4);
  EXPECT_EQ(DialogOpenedBy([&] { QTest::keyClick(&list, Qt::Key_Return); }), "Department Analysis");
  const QRect cell = list.visualItemRect(list.item(4));
  EXPECT_EQ(DialogOpenedBy([&] {
              // An item view accepts a double click only if the press before it hit the same item,
              // so a press and a release are sent first.
              QTest::mousePress(list.viewport(), Qt::LeftButton, {}, cell.center());
              QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, cell.center());
              QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell.center());
            }),
            "Department Analysis");
  // Clearing the selection leaves the current row in place, so this shows that Enter needs a
  // selected report, not just a current one.
  list.clearSelection();
  EXPECT_EQ(DialogOpenedBy([&] { QTest::keyClick(&list, Qt::Key_Return); }), "");
}

TEST_F(CriteriaDialogTest, TheCulvaneStartsTheMainWindowsAddOnCommand) {
  QMainWindow main;
  auto* command = new QAction("The Culvane", &main);
  command->setObjectName("menuTheCulvane");
  int started = 0;
  QObject::connect(command, &QAction::triggered, [&] { ++started; });
  main.show();
  TfrmReports page;
  page.ui().lvReports->setCurrentRow(12);
  page.OpenSelectedReport();
  EXPECT_EQ(started, 1);
}

TEST_F(CriteriaDialogTest, DatesProposeTheCurrentHolidayYear) {
  TfrmRepExtNonAttendance dialog(nullptr);
  EXPECT_EQ(dialog.ui().dtpFrom->Date(), org_.year_start);
  EXPECT_EQ(dialog.ui().dtpTo->Date(), org_.year_end);
  // isVisibleTo() tells whether the panel would show along with its dialog; isVisible() would be
  // false here, as the dialog itself is not shown.
  EXPECT_TRUE(dialog.ui().panDeptSel->isVisibleTo(&dialog));
  TfrmRepExtDeptAnalysis analysis(nullptr);
  EXPECT_FALSE(analysis.ui().panGradeSel->isVisibleTo(&analysis));
}

TEST_F(CriteriaDialogTest, StartAfterEndIsRefusedBeforeAnyQueryRuns) {
  TfrmRepExtNonAttendance non_attendance(nullptr);
  TfrmRepExtDeptAnalysis analysis(nullptr);
  TfrmRepExtFTE fte(nullptr);
  for (TfrmRepExtract* dialog :
       std::initializer_list<TfrmRepExtract*>{&non_attendance, &analysis, &fte}) {
    SCOPED_TRACE(dialog->windowTitle().toStdString());
    // The fixture's error list outlives each pass of the loop, so it is emptied for the count of
    // one below to be this dialog's alone.
    errors_.clear();
    dialog->show();
    QApplication::setActiveWindow(dialog);
    // The end lies 20 days back and the start 19, so the period is out of order by a single day.
    dialog->ui().dtpTo->SetDate(org_.today.addDays(-20));
    dialog->ui().dtpFrom->SetDate(org_.today.addDays(-19));
    // Once a pass has removed the file, remove() fails in the next one, which the second condition
    // accepts.
    ASSERT_TRUE(QFile::remove(data_dir_ + "GRADES.DBF") ||
                !QFile::exists(data_dir_ + "GRADES.DBF"));
    EXPECT_FALSE(Preview(*dialog, "refused").shown);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], kDateOrder);  // not the missing table: nothing ran
    // The focus may rest on an editor inside the date control or on the control itself, and
    // isAncestorOf() doesn't count a widget as its own ancestor.
    EXPECT_TRUE(dialog->ui().dtpFrom->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == dialog->ui().dtpFrom);
  }
}

TEST_F(CriteriaDialogTest, EqualDatesPassTheCheck) {
  TfrmRepExtFTE fte(nullptr);
  fte.ui().dtpFrom->SetDate(org_.today.addDays(-40));
  fte.ui().dtpTo->SetDate(org_.today.addDays(-40));
  const Output out = Preview(fte, "fte-one-day");
  EXPECT_TRUE(errors_.empty());
  ASSERT_TRUE(out.shown);
  EXPECT_TRUE(out.text.contains("Anne Murphy"));
  EXPECT_FALSE(out.text.contains("Fiona O'Brien"));
}

TEST_F(CriteriaDialogTest, AnEmptyDepartmentSaysNoDataAndPrintsNothing) {
  TfrmRepEmployeeList dialog(nullptr);
  dialog.ui().dblcFromDept->SetCurrentKey(kResearch);
  EXPECT_EQ(dialog.ui().dblcFromDept->currentText(), "Research");
  EXPECT_FALSE(Preview(dialog, "empty").shown);
  EXPECT_FALSE(Print(dialog, "empty").shown);
  EXPECT_EQ(Notices(), std::vector<QString>({kNoData, kNoData}));
  EXPECT_TRUE(errors_.empty());
}

TEST_F(CriteriaDialogTest, AUserWithoutModifyUsersSeesOnlyTheGroupsHeApprovesFor) {
  LogOn(kReportsOnly, kBrianKelly);
  TfrmRepEmployeeList dialog(nullptr);
  const Output out = Preview(dialog, "employee-list-north");
  ASSERT_TRUE(out.shown);
  EXPECT_TRUE(out.text.contains("Anne Murphy"));
  EXPECT_TRUE(out.text.contains("Fiona O'Brien"));
  EXPECT_FALSE(out.text.contains("Ciara Walsh"));
  EXPECT_FALSE(out.text.contains("Eileen Ryan"));

  // The dialog for this user is made after the second logon. Having no group to approve for must
  // lead to the no-data message, not to an unrestricted list.
  LogOn(kReportsOnly);  // approves for no group
  TfrmRepEmployeeList nobody(nullptr);
  EXPECT_FALSE(Preview(nobody, "employee-list-nobody").shown);
  EXPECT_EQ(Notices(), std::vector<QString>({kNoData}));
}

TEST_F(CriteriaDialogTest, NoHolidayYearEndingTodayOrLaterRunsNothing) {
  data::Table years;
  years.SetDatabaseName(data_dir_);
  years.SetTableName("YEARS.DBF");
  years.Open();
  // The last row is the year that covers today; with it gone, no year ends today or later. The
  // table is changed and closed before the dialog is made, so the dialog finds the row already
  // deleted.
  years.Last();
  years.Delete();
  years.Close();
  TfrmRepExtHolidays dialog(nullptr);
  EXPECT_FALSE(dialog.HasCurrentYear());
  EXPECT_FALSE(Preview(dialog, "no-year").shown);
  EXPECT_EQ(Notices(), std::vector<QString>({kNoCurrentYear}));
}

TEST_F(CriteriaDialogTest, F4DropsDownTheFocusedLookupCombo) {
  TfrmRepEmployeeList dialog(nullptr);
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  dialog.ui().dblcFromGrade->setFocus();
  // The key goes to the dialog, not to the combo, so it is the focus set above that decides which
  // list drops down.
  QTest::keyClick(&dialog, Qt::Key_F4);
  QApplication::processEvents();
  EXPECT_TRUE(dialog.ui().dblcFromGrade->view()->isVisible());
  dialog.ui().dblcFromGrade->hidePopup();
}

}  // namespace
}  // namespace reports::testing
