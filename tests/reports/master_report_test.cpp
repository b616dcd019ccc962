// The Master Report on the organisation: the particulars, the balance block
// with its red figures, the absences of the period, several employees, the
// report for one employee from the employee list, and a failing query.
#include <gtest/gtest.h>

#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>

#include "data/query.h"
#include "reports/RepMaster.h"
#include "reports/reports.h"
#include "reports_fixture.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"

namespace reports::testing {
namespace {

// Adds the picking of employees to the common fixture; the tests select rows in the grid as a user
// would, then preview or print the same dialog.
class MasterReportTest : public ReportsTest {
 protected:
  // The dialog shown (so its pick list is filled) with `numbers` selected.
  void Select(TfrmRepDBFMasterReport& dialog, const QStringList& numbers) {
    dialog.show();
    ui::DBGrid& grid = *dialog.masterUi().dbgMain;
    // Drops whatever selection showing the dialog may have left, so an empty list of numbers
    // really means that nothing is selected.
    grid.clearSelection();
    for (int row = 0; row < grid.model()->rowCount(); ++row) {
      // Trimmed so that padding around the stored number cannot prevent a match.
      if (numbers.contains(grid.FieldValue(row, "EMP_NUM").toString().trimmed()))
        grid.selectionModel()->select(grid.model()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
};

TEST_F(MasterReportTest, PrintsParticularsBalanceAndAbsencesOfThePeriod) {
  TfrmRepDBFMasterReport dialog(nullptr);
  Select(dialog, {"E001"});
  const Output out = Preview(dialog, "master-report");
  ASSERT_TRUE(out.shown) << (errors_.empty() ? "" : errors_.front().toStdString());
  const QString& t = out.text;
  EXPECT_TRUE(t.contains("Master Report"));
  EXPECT_TRUE(t.contains("Page 1 of 1"));
  EXPECT_TRUE(t.contains(QRegularExpression("Employee No :\\s+E001")));
  EXPECT_TRUE(t.contains(QRegularExpression("Name :\\s+Anne Murphy")));
  EXPECT_TRUE(t.contains(QRegularExpression("Department :\\s+Accounts")));
  EXPECT_TRUE(t.contains(QRegularExpression("Grade :\\s+Clerical")));
  // Carried forward 3, due 20, other 1: 24; planned 2 and taken 5: 7.
  EXPECT_TRUE(t.contains(QRegularExpression("Days C/F :\\s+3\\.00\\s+Planned :\\s+2\\.00")));
  EXPECT_TRUE(t.contains(QRegularExpression("Days Due :\\s+20\\.00")));
  EXPECT_TRUE(t.contains(QRegularExpression("24\\.00")));
  EXPECT_TRUE(t.contains(QRegularExpression("7\\.00")));
  // 24 days available less the 7 planned and taken leave 17.
  EXPECT_TRUE(t.contains(QRegularExpression("Days Remaining :\\s+17\\.00")));
  EXPECT_TRUE(t.contains(QRegularExpression("Uncertified Sick :\\s+2\\.00")));
  // The absences starting in the period, not "R", "N" nor increasing ones.
  const QString start = org_.today.addDays(-60).toString("dd/MM/yyyy");
  EXPECT_TRUE(
      t.contains(QRegularExpression("Annual Leave\\s+" + start + "\\s+\\S+\\s+5\\.00\\s+FD")));
  EXPECT_TRUE(t.contains(QRegularExpression("Uncertified Sick\\s+\\S+\\s+\\S+\\s+2\\.00")));
  EXPECT_FALSE(t.contains("Extra Days"));
  // The comparison is case-sensitive, so the "certified Sick" inside "Uncertified Sick", which is
  // listed, does not count as a hit.
  EXPECT_FALSE(t.contains("Certified Sick "));  // the "N" one, and the one before the year
  EXPECT_FALSE(t.contains("3.00 FD"));          // the rejected one
  // 5 + 2 + 2 listed.
  EXPECT_TRUE(t.contains(QRegularExpression("\\s9\\.00\\s*\\n")));
  ASSERT_EQ(out.doc.pages.size(), 1u);
}

// The colours are not in the extracted text, so this test reads the drawn items of the generated
// document instead. Anne comes first, then Brian, and the indexes below rely on that order.
TEST_F(MasterReportTest, ZeroBalanceAndSickDaysOverTheLimitPrintRed) {
  TfrmRepDBFMasterReport dialog(nullptr);
  Select(dialog, {"E001", "E002"});
  const Output out = Preview(dialog, "master-report-two");
  ASSERT_TRUE(out.shown);
  EXPECT_TRUE(out.text.contains("Anne Murphy"));
  EXPECT_TRUE(out.text.contains("Brian Kelly"));
  // Each figure is drawn right after its caption.
  std::vector<report::TextItem> remaining, sick;
  for (const report::Page& page : out.doc.pages) {
    const std::vector<report::TextItem> texts = Texts(page);
    // Written as i + 1 < size because the size is unsigned: size - 1 would wrap round on a page
    // without texts. It also keeps texts[i + 1] in range.
    for (size_t i = 0; i + 1 < texts.size(); ++i) {
      if (texts[i].text == "Days Remaining :") remaining.push_back(texts[i + 1]);
      if (texts[i].text == "Uncertified Sick :") sick.push_back(texts[i + 1]);
    }
  }
  ASSERT_EQ(remaining.size(), 2u);
  ASSERT_EQ(sick.size(), 2u);
  EXPECT_EQ(remaining[0].text, "17.00");
  EXPECT_EQ(remaining[0].color, QColor(Qt::black));
  EXPECT_EQ(remaining[1].text, "0.00");
  // Zero is already red for the balance: Brian has 6 days and has taken 6. A zero count of sick
  // days, checked below, stays black.
  EXPECT_EQ(remaining[1].color, QColor(Qt::red)) << "Brian's balance";
  EXPECT_EQ(sick[0].color, QColor(Qt::red)) << "Anne's 2 days over her limit of 1";
  EXPECT_EQ(sick[1].text, "0.00");
  EXPECT_EQ(sick[1].color, QColor(Qt::black));
}
// The start date alone decides. Anne's five days of leave start on day -60, one day before From,
// and are left out; the leave on day 20 starts on To itself and is listed, so the upper limit is
// inclusive.
TEST_F(MasterReportTest, AbsenceStartingBeforeFromIsLeftOutOneStartingOnToIsListed) {
  TfrmRepDBFMasterReport dialog(nullptr);
  Select(dialog, {"E001"});
  dialog.ui().dtpFrom->SetDate(org_.today.addDays(-59));
  dialog.ui().dtpTo->SetDate(org_.today.addDays(20));
  const Output out = Preview(dialog, "master-report-period");
  ASSERT_TRUE(out.shown);
  EXPECT_FALSE(out.text.contains(org_.today.addDays(-60).toString("dd/MM/yyyy")));
  EXPECT_TRUE(out.text.contains(org_.today.addDays(20).toString("dd/MM/yyyy")));
  // The balance still covers the whole year.
  EXPECT_TRUE(out.text.contains(QRegularExpression("Days Remaining :\\s+17\\.00")));
}

TEST_F(MasterReportTest, NothingSelectedPrintsTheEmployeeUnderTheCursor) {
  TfrmRepDBFMasterReport dialog(nullptr);
  Select(dialog, {});
  // Moves the cursor of the query behind the grid, which the report falls back on when no row is
  // selected. It has to follow Select, since showing the dialog is what fills the list.
  dialog.EmployeeList().Locate("EMP_NUM", {"E003"});
  const Output out = Preview(dialog, "master-report-cursor");
  ASSERT_TRUE(out.shown);
  EXPECT_TRUE(out.text.contains("Ciara Walsh"));
  EXPECT_FALSE(out.text.contains("Anne Murphy"));
}

TEST_F(MasterReportTest, TypingANumberMovesThePickList) {
  TfrmRepDBFMasterReport dialog(nullptr);
  dialog.show();
  // A partial number goes to the first employee it fits, E001; the full number then moves on to
  // E006.
  dialog.masterUi().edNumber->setText("E00");
  EXPECT_EQ(dialog.EmployeeList().FieldByName("EMP_NUM").AsString(), "E001");
  dialog.masterUi().edNumber->setText("E006");
  EXPECT_EQ(dialog.EmployeeList().FieldByName("EMP_NUM").AsString(), "E006");
  // No number fits, so the cursor stays where the last match put it.
  dialog.masterUi().edNumber->setText("X");
  EXPECT_EQ(dialog.EmployeeList().FieldByName("EMP_NUM").AsString(), "E006");
}

TEST_F(MasterReportTest, PickListKeepsToCurrentEmployeesOfTheUsersGroups) {
  LogOn(kReportsOnly, kBrianKelly);
  TfrmRepDBFMasterReport dialog(nullptr);
  dialog.show();
  QStringList numbers;
  data::Query& list = dialog.EmployeeList();
  for (list.First(); !list.Eof(); list.Next()) numbers << list.FieldByName("EMP_NUM").AsString();
  // Comparing whole lists checks the order by number as well as who is in it.
  EXPECT_EQ(numbers, QStringList({"E001", "E002", "E007"}));  // North; Declan has left
}

TEST_F(MasterReportTest, TheEmployeeListPreviewsOneEmployeeWithoutTheDialog) {
  QString text;
  // Queued before the call below, because that call does not return while the modal preview is
  // open. The timer fires inside the preview's event loop, saves and reads the report, and closes
  // the window so that the test can go on.
  QTimer::singleShot(0, [&] {
    auto* preview = qobject_cast<forms::TfrmPrintPreview*>(QApplication::activeModalWidget());
    // Without a preview the text stays empty and the first expectation after the call fails.
    if (preview == nullptr) return;
    const QString file = OutputFile("master-report-one.pdf");
    report::WritePdf(preview->Report()->Generate(), file);
    text = PdfText(file);
    preview->reject();
  });
  PreviewMasterReport(nullptr, "E006");
  EXPECT_TRUE(text.contains("E006"));
  EXPECT_TRUE(text.contains("Sales"));
  EXPECT_FALSE(text.contains("E005"));  // the other Eileen Ryan
}

TEST_F(MasterReportTest, AFailingQueryShowsItsErrorNotTheEmptyMessage) {
  TfrmRepDBFMasterReport dialog(nullptr);
  Select(dialog, {"E001"});
  // Removed only after Select has filled the pick list, so that the failure falls on the report's
  // own query. The assertion matters, as with the file still there the query would succeed.
  ASSERT_TRUE(QFile::remove(data_dir_ + "GRADES.DBF"));
  const Output out = Preview(dialog, "master-report-failed");
  EXPECT_FALSE(out.shown);
  EXPECT_TRUE(Notices().empty());
  ASSERT_EQ(errors_.size(), 1u);
  // Exactly one message, and not the one for an empty result: a query that failed must not be
  // reported as having found nothing.
  EXPECT_NE(errors_[0], kNoData);
}

TEST_F(MasterReportTest, PrintGoesToThePrinter) {
  TfrmRepDBFMasterReport dialog(nullptr);
  Select(dialog, {"E002"});
  const Output out = Print(dialog, "master-report");
  ASSERT_TRUE(out.shown);
  EXPECT_TRUE(out.text.contains("Brian Kelly"));
  // The dialog still carries the choice of direct printing after the run.
  EXPECT_TRUE(dialog.DirectPrint);
}

}  // namespace
}  // namespace reports::testing
