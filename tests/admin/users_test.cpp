// The users and profiles pages: the password box never shows a stored
// password and only a typed one replaces it; the own row's greyed text,
// read-only name and locked profile; the employee list outside the tree; the
// profiles' check-box columns.
#include <gtest/gtest.h>

#include <QTest>

#include "admin/UserProf.h"
#include "admin/Users.h"
#include "admin_fixture.h"
#include "core/password.h"

namespace admin {
namespace {

// Drives the users and profiles pages through their widgets and grids, then checks the outcome in
// the DBF rows, the audit entries and the notices collected by dialogs_. SetUp logs on first and
// then seeds the user CLERK, so the tests can compare the own row, ADMIN, with somebody else's.
// Edits reach the table through SaveChanges, PostEdits or a move of the grid to another row, and
// the stored columns are read after that.
class UsersTest : public testing::AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    LogOnWith(testing::AllRights());
    AddEmployee(2, "Clerk");
    // The user row refers to the employee and the profile, so both are made before it.
    clerk_profile_ = AddProfile("Clerk", {"ALLOWED_ON"});
    AddUser("CLERK", "old", clerk_profile_, 2);
    // A child widget is visible only while its parent is, and the simulated mouse clicks need a
    // grid with a real size.
    host_.resize(800, 600);
    host_.show();
  }
  // Moves the page's grid to user `name`.
  static void GoTo(TfrmUsers& page, const QString& name) {
    ui::DBGrid& grid = *page.ui().dbgMain;
    for (int row = 0; row < grid.model()->rowCount(); ++row) {
      if (grid.FieldValue(row, "USER_NAME").toString().trimmed() == name) {
        grid.MoveToRow(row);
        return;
      }
    }
    // The failure is recorded but does not stop the test, and the grid stays on the row it was on.
    ADD_FAILURE() << "no user " << name.toStdString();
  }
  int clerk_profile_ = 0;
  QWidget host_;
};

TEST_F(UsersTest, APasswordIsReplacedOnlyWhenOneIsTyped) {
  TfrmUsers page(&host_);
  page.show();
  // The grid reads a row when it is shown: the rows a user sees on the screen.
  const auto draw = [&page] {
    ui::DBGrid& grid = *page.ui().dbgMain;
    // The values are thrown away; only the reading of every row matters here.
    for (int row = 0; row < grid.model()->rowCount(); ++row) grid.FieldValue(row, "USER_NAME");
  };
  QLineEdit* password = page.detail().edPassword;
  GoTo(page, "CLERK");
  EXPECT_TRUE(password->text().isEmpty()) << "a stored password is never shown";
  EXPECT_TRUE(password->isEnabled());

  // Entering the box and leaving it without typing: the row is posted and keeps its password.
  const QString stored = StoredPassword("CLERK");
  // The event is sent straight to the box, so its focus handling runs without depending on an
  // active window.
  QFocusEvent enter(QEvent::FocusIn);
  QApplication::sendEvent(password, &enter);
  page.SaveChanges();
  draw();
  // The stored text itself must be unchanged, a stricter check than "old" still matching. The
  // audit entry below proves that the row really was posted.
  EXPECT_EQ(StoredPassword("CLERK"), stored);
  EXPECT_TRUE(core::VerifyPassword("old", StoredPassword("CLERK")));
  EXPECT_TRUE(AuditActions().contains("ADMIN|Updated User : CLERK"));

  // Typed, then the grid moves to another row: the move posts the new password.
  QApplication::sendEvent(password, &enter);
  QTest::keyClicks(password, "new");
  EXPECT_EQ(password->displayText(), "***");
  GoTo(page, "ADMIN");
  // The box upper-cases what is typed, so the keys "new" verify as "NEW".
  EXPECT_TRUE(core::VerifyPassword("NEW", StoredPassword("CLERK")));
  EXPECT_FALSE(core::VerifyPassword("old", StoredPassword("CLERK")));
  EXPECT_TRUE(password->text().isEmpty()) << "nothing typed follows the row change";
  // The typed text belongs to the row being left; the row arrived at keeps its own password.
  EXPECT_TRUE(core::VerifyPassword("secret", StoredPassword("ADMIN")));
}

TEST_F(UsersTest, TheOwnRowIsGreyedItsNameFixedAndItsProfileLocked) {
  TfrmUsers page(&host_);
  page.show();
  ui::DBGrid& grid = *page.ui().dbgMain;
  GoTo(page, "ADMIN");
  EXPECT_FALSE(page.detail().cbProfile->isEnabled());
  EXPECT_TRUE(page.detail().edUserName->isReadOnly());
  EXPECT_TRUE(page.detail().edPassword->isEnabled()) << "the own password may still change";
  const int own_row = grid.CurrentRow();
  GoTo(page, "CLERK");
  EXPECT_TRUE(page.detail().cbProfile->isEnabled());
  EXPECT_FALSE(page.detail().edUserName->isReadOnly());
  QColor background, own_text, other_text;
  // The own row is sampled while CLERK is current, so the selection's highlight colour cannot hide
  // the greying.
  grid.CellColors(own_row, 0, &background, &own_text);
  grid.CellColors(grid.CurrentRow(), 0, &background, &other_text);
  EXPECT_NE(own_text, grid.palette().color(QPalette::Text)) << "the own row is greyed";
  EXPECT_EQ(other_text, grid.palette().color(QPalette::HighlightedText));

  dialogs_.answers = {core::Answer::Yes};
  GoTo(page, "ADMIN");
  ui::Guard([&] { page.ui().dbnMain->Click(ui::NavButton::kDelete); });
  EXPECT_EQ(dialogs_.Notices().back(), "Cannot delete currently logged on user");
}

TEST_F(UsersTest, ANewUserNeedsAProfileAndAnEmployeeInTheTree) {
  TfrmUsers page(&host_);
  page.show();
  page.ui().dbnMain->Click(ui::NavButton::kInsert);
  page.ui().dbgMain->WriteCell(page.ui().dbgMain->CurrentRow(), 0, QString("TEMP"));
  // With both links missing the profile is reported first; the employee is reported only once a
  // profile is chosen.
  EXPECT_FALSE(page.PostEdits());
  EXPECT_EQ(dialogs_.Notices().back(), "A user profile must be linked to a user.");
  page.detail().cbProfile->SetCurrentKey(clerk_profile_);
  EXPECT_FALSE(page.PostEdits());
  EXPECT_EQ(dialogs_.Notices().back(), "An employee must be linked to a user.");
  page.detail().cbEmployee->SetCurrentKey(2);
  QTest::keyClicks(page.detail().edPassword, "first");
  EXPECT_TRUE(page.PostEdits());
  EXPECT_TRUE(core::VerifyPassword("FIRST", StoredPassword("TEMP")));
  EXPECT_TRUE(page.detail().cbEmployee->isVisibleTo(&page));

  // This page is never shown, so isVisibleTo is used: it tells whether the widget would appear if
  // the page did.
  TfrmUsers wizard(&host_, PageHost::kWizard);
  EXPECT_FALSE(wizard.detail().cbEmployee->isVisibleTo(&wizard));
  EXPECT_FALSE(wizard.detail().lblEmployee->isVisibleTo(&wizard));
}

TEST_F(UsersTest, ProfileRightsAreCheckBoxes) {
  TfrmUserProf page(&host_);
  page.show();
  ui::DBGrid& grid = *page.ui().dbgMain;
  const auto columns = grid.VisibleColumns();
  // An assertion, because the clicks below rely on column 10 being the last: column 0 is the name
  // and 1 to 10 are check boxes.
  ASSERT_EQ(columns.size(), 11u);
  EXPECT_EQ(grid.ColumnLabel(3), "Modify~Parameters");
  for (size_t i = 1; i < columns.size(); ++i) EXPECT_TRUE(columns[i].checkBox) << i;

  page.ui().dbnMain->Click(ui::NavButton::kInsert);
  const int row = grid.CurrentRow();
  grid.WriteCell(row, 0, QString("Reports only"));
  // visualRect gives viewport coordinates, so the click goes to the viewport and not to the grid.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                    grid.visualRect(grid.model()->index(row, 10)).center());
  page.SaveChanges();
  EXPECT_EQ(Column("USERPROF.DBF", "REPORTS").last(), "Y");
  // A box that was never clicked is stored as "N", not left blank.
  EXPECT_EQ(Column("USERPROF.DBF", "AUDIT").last(), "N");
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                    grid.visualRect(grid.model()->index(row, 10)).center());
  page.SaveChanges();
  EXPECT_EQ(Column("USERPROF.DBF", "REPORTS").last(), "N");
}

}  // namespace
}  // namespace admin
