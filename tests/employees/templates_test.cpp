// The employee window's e-mail templates tab: the format list for approvers
// only, the memo on the chosen template, placeholders inserted by a
// double-click, the edit saved to the employee.
#include <QListWidget>
#include <QTest>

#include "employees_fixture.h"
#include "ui/dbcontrols.h"

namespace employees {
namespace {

using testing::EmployeesTest;
using testing::RowValues;

class TemplatesTest : public EmployeesTest {
 protected:
  void SetUp() override {
    EmployeesTest::SetUp();
    // The mail settings are global to the process, so TearDown puts them back to their defaults
    // for the tests that follow.
    core::GlobalSettings().SMTPSettings.Enabled = true;
    AddEmployee(5, "0005", "Ann", "Smith", {{"REQFORMAT", "Request"}, {"ACCFORMAT", "Granted"}});
    AddEmployee(6, "0006", "Bob", "Byrne");
    // This row alone makes employee 5 an approver; employee 6 has none and therefore gets no
    // format list.
    AddRow("SECEMP", {{"GROUP_ID", 1}, {"EMP_HID", 5}});
  }
  void TearDown() override {
    core::GlobalSettings().SMTPSettings = {};
    EmployeesTest::TearDown();
  }
  TfrmPersonDetails* OpenOnTemplates(int emp_hid) {
    TfrmPersonDetails* w = OpenWindow(emp_hid);
    w->show();
    // The tab has to be the current one, since isVisibleTo reports false for a control on a hidden
    // tab page.
    w->SelectTab(w->ui().tsEmail);
    return w;
  }
};

// Index 0 of the format list is the request text, which is also what the memo shows at first, and
// index 1 is the acceptance text. Employee 6 has no stored request text, so the memo is empty.
TEST_F(TemplatesTest, AnApproverChoosesTheFormatOthersSeeTheRequestText) {
  TfrmPersonDetails* approver = OpenOnTemplates(5);
  const auto& u = approver->ui();
  EXPECT_TRUE(u.cbFormat->isVisibleTo(approver));
  EXPECT_EQ(u.dmeTemplate->toPlainText(), "Request");
  u.cbFormat->setCurrentIndex(1);
  EXPECT_EQ(u.dmeTemplate->toPlainText(), "Granted");
  QStringList names;  // the shipped EMFIELD rows, in table order
  // The expected names come from the table itself, so the test follows the shipped rows in content
  // and order.
  for (const RowValues& row : Rows("EMFIELD")) names << Text(row, "DESCRIPT");
  ASSERT_FALSE(names.isEmpty());
  QStringList shown;
  for (int i = 0; i < u.lvEmail->count(); ++i) shown << u.lvEmail->item(i)->text();
  EXPECT_EQ(shown, names);

  TfrmPersonDetails* other = OpenOnTemplates(6);
  EXPECT_FALSE(other->ui().cbFormat->isVisibleTo(other));
  EXPECT_EQ(other->ui().dmeTemplate->toPlainText(), "");
}

TEST_F(TemplatesTest, ADoubleClickedFieldIsInsertedAndTheEditSaved) {
  TfrmPersonDetails* w = OpenOnTemplates(5);
  const auto& u = w->ui();
  // Index 2 edits REFFORMAT, as the saved row shows below.
  u.cbFormat->setCurrentIndex(2);
  u.dmeTemplate->setFocus();
  QTest::keyClicks(u.dmeTemplate, "Sorry: ");
  // The placeholder goes in at the cursor, so the cursor is put behind the typed text first. The
  // insertion adds its own trailing space.
  u.dmeTemplate->moveCursor(QTextCursor::End);
  const auto found = u.lvEmail->findItems("Absence Type", Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  w->lvEmailDblClick(found[0]);
  EXPECT_EQ(u.dmeTemplate->toPlainText(), "Sorry: <<Absence Type>> ");
  w->btnSaveClick();
  const auto rows = RowsOf("EMPLOYEE", 5);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("REFFORMAT").toString(), "Sorry: <<Absence Type>> ");
  // Saving the third format must leave the request text loaded before it unchanged.
  EXPECT_EQ(Text(rows[0], "REQFORMAT"), "Request");
}

}  // namespace
}  // namespace employees
