// The Absence Report on the organisation: absences of the chosen codes, a
// block per code within a page per department, summed per code and per page;
// or the absences of employees picked from the list.
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include "reports/RepMatchingAbsences.h"
#include "reports_fixture.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"

namespace reports::testing {
namespace {

using AbsenceReportTest = ReportsTest;

// The page of `text` that holds `heading`, or an empty text.
QString PageWith(const QString& text, const QString& heading) {
  // A form feed parts the pages, so a sum found next to a heading can't come from another
  // department's page.
  for (const QString& page : text.split('\f'))
    if (page.contains(heading)) return page;
  // An empty text fails a contains() that must be true but satisfies one that must be false, so a
  // check that something is missing needs another beside it that something is there.
  return {};
}

// Rows of the code list, in description order.
enum CodeRow { kAnnual, kCertified, kExtra, kTraining, kUncertified };

// Goes through the grid's own key handling instead of its selection model, with Space acting on
// the row just made current. A second call for the same row undoes the first. `row` is a CodeRow
// and fits only while the list keeps that order.
void ToggleCode(ui::DBGrid& codes, int row) {
  codes.setFocus();
  codes.setCurrentIndex(codes.model()->index(row, 0));
  QTest::keyClick(&codes, Qt::Key_Space);
}

TEST_F(AbsenceReportTest, ChosenCodesAreSummedPerCodeAndDepartment) {
  TfrmRepExtMatchingAbsences dialog(nullptr);
  dialog.show();
  EXPECT_EQ(dialog.absenceUi().pcMain->currentWidget(), dialog.absenceUi().tsDept);
  ui::DBGrid& codes = *dialog.absenceUi().dbgTransCode;
  ToggleCode(codes, kAnnual);
  ToggleCode(codes, kUncertified);
  ToggleCode(codes, kExtra);
  ToggleCode(codes, kExtra);  // Space again releases it
  const Output out = Preview(dialog, "absence-report-codes");
  ASSERT_TRUE(out.shown) << (errors_.empty() ? "" : errors_[0].toStdString());
  // The second run below relies on this: with the selection cleared, it reaches the case of no
  // code chosen without touching the grid.
  EXPECT_FALSE(codes.selectionModel()->hasSelection()) << "the next run starts afresh";
  ASSERT_EQ(out.doc.pages.size(), 2u) << "Accounts and Sales; Production has none of the codes";
  const QString accounts = PageWith(out.text, "Department : Accounts");
  EXPECT_TRUE(accounts.contains("Attendance Report"));
  EXPECT_TRUE(accounts.contains(QRegularExpression("Name\\s+Start\\s+End\\s+Duration")));
  const QString start = org_.today.addDays(-60).toString("dd/MM/yyyy");
  EXPECT_TRUE(accounts.contains(
      QRegularExpression("E001\\s+Anne Murphy\\s+" + start + "\\s+\\S+\\s+5\\.00")));
  // Annual leave: 5 + 2 (Anne) + 5 + 1 (Brian); uncertified sick: 2.
  EXPECT_TRUE(
      accounts.contains(QRegularExpression("Annual Leave.*\\n\\s+13\\.00\\s*\\n.*Uncertified Sick.*"
                                           "\\n\\s+2\\.00\\s*\\n\\s+15\\.00\\s*\\n",
                                           QRegularExpression::DotMatchesEverythingOption)))
      << accounts.toStdString();
  EXPECT_FALSE(out.text.contains("Extra Days"));
  // The blank in front matters: the annual leave sum 13.00 also ends in "3.00" and would match
  // without it.
  EXPECT_FALSE(out.text.contains(QRegularExpression("\\s3\\.00"))) << "the rejected annual leave";
  const QString sales = PageWith(out.text, "Department : Sales");
  // Only one of the chosen codes adds to Sales, so its sum and the page's are the same 1.50,
  // printed one below the other.
  EXPECT_TRUE(sales.contains(QRegularExpression("\\n\\s+1\\.50\\s*\\n\\s+1\\.50\\s*\\n")));

  // Nothing chosen again: every code.
  const Output all = Preview(dialog, "absence-report-all");
  ASSERT_TRUE(all.shown);
  ASSERT_EQ(all.doc.pages.size(), 3u);
  const QString accounts_all = PageWith(all.text, "Department : Accounts");
  EXPECT_TRUE(accounts_all.contains("Extra Days"));
  // The two chosen codes made 13.00 + 2.00 = 15.00; those left out of the first run bring 1.00
  // more.
  EXPECT_TRUE(accounts_all.contains(QRegularExpression("\\n\\s+16\\.00\\s*\\n")));
  EXPECT_FALSE(all.text.contains("Declan Byrne")) << "a leaver";
  EXPECT_TRUE(PageWith(all.text, "Department : Production")
                  .contains(QRegularExpression("\\n\\s+4\\.00\\s*\\n")));
}

TEST_F(AbsenceReportTest, CtrlASelectsEveryCode) {
  TfrmRepExtMatchingAbsences dialog(nullptr);
  dialog.show();
  ui::DBGrid& codes = *dialog.absenceUi().dbgTransCode;
  codes.setFocus();
  QTest::keyClick(&codes, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(codes.selectionModel()->selectedRows().size(), 5);
  // A plain click releases a code, a click with Ctrl held changes nothing.
  const QPoint training = codes.visualRect(codes.model()->index(kTraining, 0)).center();
  // The clicks go to the viewport, since visualRect() gives its coordinates in that widget and an
  // item view gets its mouse events there. The count of selected codes runs 5, 4, 4 and, after the
  // last plain click, 5.
  QTest::mouseClick(codes.viewport(), Qt::LeftButton, {}, training);
  EXPECT_EQ(codes.selectionModel()->selectedRows().size(), 4);
  QTest::mouseClick(codes.viewport(), Qt::LeftButton, Qt::ControlModifier, training);
  EXPECT_EQ(codes.selectionModel()->selectedRows().size(), 4);
  // Takes the code back in, so the report has all five chosen and must match the run with none
  // chosen: three pages and 16.00 in Accounts.
  QTest::mouseClick(codes.viewport(), Qt::LeftButton, {}, training);
  const Output out = Preview(dialog, "absence-report-ctrl-a");
  ASSERT_TRUE(out.shown);
  EXPECT_EQ(out.doc.pages.size(), 3u);
  EXPECT_TRUE(out.text.contains(QRegularExpression("\\n\\s+16\\.00\\s*\\n")));
}

TEST_F(AbsenceReportTest, PickedEmployeesOnly) {
  TfrmRepExtMatchingAbsences dialog(nullptr);
  dialog.show();
  const TfrmRepExtMatchingAbsences::AbsenceUi& u = dialog.absenceUi();
  u.pcMain->setCurrentWidget(u.tsEmployee);
  ui::DBGrid& grid = *u.dbgMain;
  // The department selector on the other page is ignored.
  dialog.ui().dblcFromDept->setCurrentIndex(0);
  QItemSelectionModel& selection = *grid.selectionModel();
  // Starts from an empty selection, because Select adds rows to those already there and the report
  // must cover just the two picked in the loop.
  grid.clearSelection();
  for (int row = 0; row < grid.model()->rowCount(); ++row) {
    const QString number = grid.FieldValue(row, "EMP_NUM").toString().trimmed();
    if (number == "E003" || number == "E006")
      selection.select(grid.model()->index(row, 0),
                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  const Output out = Preview(dialog, "absence-report-employees");

  ASSERT_TRUE(out.shown) << (errors_.empty() ? "" : errors_[0].toStdString());
  ASSERT_EQ(out.doc.pages.size(), 2u);
  EXPECT_FALSE(out.text.contains("Anne Murphy"));
  const QString production = PageWith(out.text, "Department : Production");
  // Certified sick 3.00 and training 1.00 add up to the page's 4.00. The dot has to match line
  // ends too, as the pattern runs across both blocks down to the page sum.
  EXPECT_TRUE(production.contains(
      QRegularExpression("Certified Sick.*E003\\s+Ciara Walsh.*\\n\\s+3\\.00\\s*\\n.*Training.*"
                         "\\n\\s+1\\.00\\s*\\n\\s+4\\.00\\s*\\n",
                         QRegularExpression::DotMatchesEverythingOption)))
      << production.toStdString();
  EXPECT_FALSE(production.contains("5.00")) << "the rejected sickness";
  const QString sales = PageWith(out.text, "Department : Sales");
  // Shows that the page was found; on an empty text the two checks after it would pass as well.
  EXPECT_TRUE(sales.contains("E006"));
  EXPECT_FALSE(sales.contains("E005"));
  EXPECT_FALSE(sales.contains("E007"));
}

TEST_F(AbsenceReportTest, WithNoneSelectedTheEmployeeUnderTheCursor) {
  TfrmRepExtMatchingAbsences dialog(nullptr);
  dialog.show();
  const TfrmRepExtMatchingAbsences::AbsenceUi& u = dialog.absenceUi();
  u.pcMain->setCurrentWidget(u.tsEmployee);
  QTest::keyClicks(u.edNumber, "E00");
  QTest::keyClicks(u.edNumber, "2");
  EXPECT_EQ(dialog.EmployeeList().FieldByName("EMP_NUM").AsString().trimmed(), "E002");
  const Output out = Preview(dialog, "absence-report-current");
  ASSERT_TRUE(out.shown);
  EXPECT_TRUE(out.text.contains("Brian Kelly"));
  EXPECT_FALSE(out.text.contains("Anne Murphy"));
  // Brian's annual leave of 5 and 1 days gives 6.00, once for the code and once for the page.
  EXPECT_TRUE(out.text.contains(QRegularExpression("\\n\\s+6\\.00\\s*\\n\\s+6\\.00\\s*\\n")));
}

}  // namespace
}  // namespace reports::testing
