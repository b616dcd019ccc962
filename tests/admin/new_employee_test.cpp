// The quick new-employee form on its own: its lookup lists open as the user
// types and choose what was typed.
#include "admin/NewEmployee.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QTest>
#include <memory>
#include <string>
#include <utility>

#include "admin_fixture.h"

namespace admin {
namespace {

// Fills the grade, department and location lookup tables and types into the form's three drop-down
// lists. PrepareData adds its rows after the base class's own data, so the form finds both sets.
// The single test puts each list through the same steps: focus, first letter, remaining letters,
// Enter.
class NewEmployeeTest : public testing::AdminTest {
 protected:
  void PrepareData() override {
    AdminTest::PrepareData();
    for (const auto& [code, name] : {std::pair{1, "Clerical"}, {2, "Manager"}, {3, "Machinist"}})
      AddRow("GRADES.DBF", {{"GRADE_CODE", code}, {"GRADE_DESC", name}});
    for (const auto& [code, name] : {std::pair{1, "Accounts"}, {2, "Sales"}, {3, "Stores"}})
      AddRow("DEPTHEAD.DBF", {{"DEPT_CODE", code}, {"DEPT_DESC", name}});
    for (const auto& [code, name] : {std::pair{1, "Head Office"}, {2, "Harbour"}})
      AddRow("LOCATION.DBF", {{"LOC_CODE", code}, {"LOC_DESC", name}});
  }
};

TEST_F(NewEmployeeTest, TheLookupListsOpenAsTheUserTypesAndEnterChooses) {
  auto form = std::make_unique<TfrmNewEmployee>(nullptr);
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  const TfrmNewEmployee::Ui& ui = form->ui();
  struct Case {
    ui::DBLookupCombo* combo;
    const char* typed;
    int key;
    const char* shown;
  };
  const Case cases[] = {
      {ui.dblcGrade, "mac", 3, "Machinist"},
      {ui.dblcDeptHead, "ST", 3, "Stores"},
      {ui.dblcLocation, "har", 2, "Harbour"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.combo->objectName().toStdString() + " " + c.typed);
    const QString typed = QString::fromLatin1(c.typed);
    c.combo->setFocus();
    // Only the first letter goes to the combo, which must open its list; the rest goes to the list
    // itself. "mac" is sent as "m" and then "ac", and its third letter is what tells Machinist
    // from Manager.
    QTest::keyClicks(c.combo, typed.left(1));
    ASSERT_TRUE(c.combo->view()->isVisible()) << "the list did not open";
    QTest::keyClicks(c.combo->view(), typed.mid(1));
    // Typing in the open list only moves through it. Both a null key and 0 count as nothing chosen
    // yet.
    EXPECT_TRUE(c.combo->CurrentKey().isNull() || c.combo->CurrentKey().toInt() == 0)
        << "chosen before Enter";
    QTest::keyClick(c.combo->view(), Qt::Key_Return);
    EXPECT_FALSE(c.combo->view()->isVisible());
    EXPECT_EQ(c.combo->CurrentKey().toInt(), c.key);
    EXPECT_EQ(c.combo->currentText(), c.shown);
  }
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(dialogs_.Texts().empty()) << dialogs_.Texts().front().toStdString();
}

}  // namespace
}  // namespace admin
