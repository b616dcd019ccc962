// The change of password: the new password is stored as a hash that verifies
// (and the old one no longer does), and the two refusals change nothing.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <vector>

#include "core/fixture.h"
#include "core/globals.h"
#include "core/password.h"
#include "core/scripted_dialogs.h"
#include "core/userrecord.h"
#include "data/table.h"
#include "shell/Password.h"

namespace shell {
namespace {

// Drives the password window through simulated typing and clicks, then checks what it left in the
// USERS table, the global user record, the audit trail and the scripted dialogs. PrepareData()
// writes two users with hashed passwords, and SetUp() puts a matching record for ANNE in the
// global settings, standing in for a log-in. Tests install scripted dialogs first, since Change()
// clicks OK and the window then reports its result through them. Stored() reads the table before
// and after, so a test can compare the hash itself.
class PasswordTest : public core::testing::DataDirTest {
 protected:
  void PrepareData() override {
    DataDirTest::PrepareData();
    AddRow("USERPROF", {{"PROFILE_ID", 1}, {"PROF_DESC", "Profile"}, {"ALLOWED_ON", "Y"}});
    AddRow("USERS", {{"USER_CODE", 1},
                     {"USER_NAME", "ANNE"},
                     {"PASSWRD", core::HashPassword("OLD")},
                     {"PROFILE_ID", 1},
                     {"PERSON_ID", 0}});
    // A bystander: tests verify BOBS against this row afterwards to show that a change for ANNE,
    // or a refused one, left other users alone.
    AddRow("USERS", {{"USER_CODE", 2},
                     {"USER_NAME", "BOB"},
                     {"PASSWRD", core::HashPassword("BOBS")},
                     {"PROFILE_ID", 1},
                     {"PERSON_ID", 0}});
  }
  void SetUp() override {
    DataDirTest::SetUp();
    // Code, name and password agree with ANNE's row above; the record holds the plain password
    // while the table holds its hash.
    core::GlobalSettings().User = std::make_shared<core::TUserRecord>(1, "ANNE", "OLD", 1, 0);
  }
  void TearDown() override {
    // The settings are global, so the user is dropped here to keep it from reaching the next test.
    core::GlobalSettings().User.reset();
    DataDirTest::TearDown();
  }

  // Opens its own table on each call, so it reads the row as it is now. A missing name fails the
  // test but does not stop it.
  QString Stored(const QString& name) {
    data::Table users;
    users.SetDatabaseName(data_dir_);
    users.SetTableName("USERS");
    users.Open();
    EXPECT_TRUE(users.Locate("USER_NAME", {name}));
    return users.FieldByName("PASSWRD").AsString();
  }

  // Types the three passwords and clicks OK; whether the window closed.
  bool Change(const QString& old_password, const QString& new_password, const QString& confirm) {
    TfrmPassword window;
    // Must exist before the click, because a spy counts only signals emitted after its creation.
    QSignalSpy finished(&window, &QDialog::finished);
    window.show();
    QTest::keyClicks(window.ui().edOldPassword, old_password);
    QTest::keyClicks(window.ui().edNewPassword, new_password);
    QTest::keyClicks(window.ui().edConfirm, confirm);
    QTest::mouseClick(window.ui().btnOK, Qt::LeftButton);
    // True says only that the window finished once and is hidden. Refusals close it too, so
    // callers tell success from refusal by the dialogs and the stored data.
    return finished.count() == 1 && !window.isVisible();
  }

  core::testing::ScriptedDialogs dialogs_;
};

TEST_F(PasswordTest, ChangeStoresTheNewHash) {
  core::testing::ScopedDialogs scoped(&dialogs_);
  const QString before = Stored("ANNE");
  // Mixed case is deliberate: "old" must pass for OLD, and "new one" must match "NEW ONE".
  EXPECT_TRUE(Change("old", "new one", "NEW ONE"));
  EXPECT_EQ(dialogs_.Texts(), std::vector<QString>{"Password Successfully Changed"});
  EXPECT_EQ(dialogs_.beeps, std::vector<core::BeepKind>{core::BeepKind::Default});

  const QString after = Stored("ANNE");
  EXPECT_TRUE(core::IsPasswordHash(after)) << after.toStdString();
  EXPECT_TRUE(core::VerifyPassword("NEW ONE", after));
  EXPECT_FALSE(core::VerifyPassword("OLD", after));
  EXPECT_NE(after, before);
  // Only the logged-on user's row changed.
  EXPECT_TRUE(core::VerifyPassword("BOBS", Stored("BOB")));
  // The user record was renewed with the new password, and the change audited.
  ASSERT_TRUE(core::GlobalSettings().User);
  EXPECT_EQ(core::GlobalSettings().User->UserName, "ANNE");
  EXPECT_EQ(core::GlobalSettings().User->Password, "NEW ONE");
  EXPECT_EQ(AuditActions(), QStringList{"ANNE|Updated User : ANNE"});
}

TEST_F(PasswordTest, RefusalsChangeNothingAndClose) {
  struct Case {
    const char* old_password;
    const char* new_password;
    const char* confirm;
    const char* message;
  } const cases[] = {
      {"WRONG", "NEW", "NEW", "Incorrect password"},
      {"", "NEW", "NEW", "Incorrect password"},
      {"OLD ", "NEW", "NEW", "Incorrect password"},  // the old one matches exactly: no trimming
      {" OLD", "NEW", "NEW", "Incorrect password"},
      {"OLD", "NEW", "NEWER", "New passwords do not match"},
      {"OLD", "NEW", "", "New passwords do not match"},
  };
  const QString before = Stored("ANNE");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Fresh for each case, so the texts and beeps compared below belong to that case alone.
    core::testing::ScriptedDialogs dialogs;
    core::testing::ScopedDialogs scoped(&dialogs);
    EXPECT_TRUE(Change(c.old_password, c.new_password, c.confirm));
    EXPECT_EQ(dialogs.Texts(), std::vector<QString>{c.message});
    EXPECT_EQ(dialogs.beeps, std::vector<core::BeepKind>{core::BeepKind::Asterisk});
    EXPECT_EQ(Stored("ANNE"), before);
    EXPECT_EQ(core::GlobalSettings().User->Password, "OLD");
  }
  EXPECT_TRUE(AuditActions().empty());
}

TEST_F(PasswordTest, UserWithoutARowCannotChange) {
  // Code 9 has no USERS row, and the record's own password is blank, so the blank typed below
  // equals it; the refusal cannot come from a mismatch with the record.
  core::GlobalSettings().User = std::make_shared<core::TUserRecord>(9, "GHOST", "", 1, 0);
  core::testing::ScopedDialogs scoped(&dialogs_);
  // Even the blank password (what a blank stored value would accept) is refused.
  EXPECT_TRUE(Change("", "NEW", "NEW"));
  EXPECT_EQ(dialogs_.Texts(), std::vector<QString>{"Incorrect password"});
  EXPECT_TRUE(core::VerifyPassword("OLD", Stored("ANNE")));
  EXPECT_TRUE(core::VerifyPassword("BOBS", Stored("BOB")));
}

TEST_F(PasswordTest, TypedPasswordIsTheNewOne) {
  TfrmPassword window;
  EXPECT_EQ(window.Kind(), core::OwnerKind::Password);
  EXPECT_EQ(window.objectName(), "TfrmPassword");
  EXPECT_EQ(window.windowTitle(), "Change Password");
  window.show();
  QTest::keyClicks(window.ui().edNewPassword, "abc");
  // Lower-case keys come back in capitals, which is why the hash stored by a change verifies
  // against "NEW ONE".
  EXPECT_EQ(window.TypedPassword(), "ABC");
  for (QLineEdit* edit :
       {window.ui().edOldPassword, window.ui().edNewPassword, window.ui().edConfirm})
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
}

}  // namespace
}  // namespace shell
