// The log-in window against a fixture data directory: accepted log-ins, the
// three refused attempts, the missing log-on right, cancel, and the typing
// rules of the two edits.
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
#include "shell/Login.h"

namespace shell {
namespace {

using core::testing::Row;

// Drives a real log-in window with key and mouse events and checks what it leaves in three places:
// the shared user record in the global settings, the audit trail and the recorded dialogs.
// PrepareData stores three users over two profiles, Attempt fills both edits and presses OK, and
// LoggedOn reads back the name in the user record. Tests in which messages matter put a script in
// place before they create the window, then compare its texts, beeps and their order.
class LoginTest : public core::testing::DataDirTest {
 protected:
  void PrepareData() override {
    DataDirTest::PrepareData();
    AddProfile(1, "Y");
    AddProfile(2, "N");
    AddUser(1, "ANNE", "SECRET", 1);
    AddUser(2, "BOB", "", 1);        // blank stored value: the empty password
    AddUser(3, "CAROL", "PASS", 2);  // no log-on right
  }
  void TearDown() override {
    // The user record sits in the global settings, not in the fixture, so it is dropped here lest
    // one test's user carry over into the next.
    core::GlobalSettings().User.reset();
    DataDirTest::TearDown();
  }

  // Only ALLOWED_ON varies between the profiles, so a difference in outcome between their users
  // comes from the log-on right.
  void AddProfile(int id, const char* allowed) {
    AddRow("USERPROF",
           {{"PROFILE_ID", id}, {"PROF_DESC", "Profile"}, {"ALLOWED_ON", allowed}, {"AUDIT", "Y"}});
  }
  // The password is hashed exactly as given, so callers write it in capitals to match what the
  // edits produce. An empty one is stored as a blank value, not as the hash of an empty text.
  void AddUser(int code, const char* name, const QString& password, int profile) {
    AddRow("USERS", {{"USER_CODE", code},
                     {"USER_NAME", name},
                     {"PASSWRD", password.isEmpty() ? QString() : core::HashPassword(password)},
                     {"PROFILE_ID", profile},
                     {"PERSON_ID", 0}});
  }

  // Types into the two edits (through the keyboard) and clicks OK.
  void Attempt(TfrmLogin& login, const QString& name, const QString& password) {
    // Key clicks add to the text already there: without clearing, NOBODY typed after ANNE could
    // become ANNENOBODY.
    login.ui().edUserName->clear();
    login.ui().edPassword->clear();
    QTest::keyClicks(login.ui().edUserName, name);
    QTest::keyClicks(login.ui().edPassword, password);
    // The click is delivered before this call returns, so callers can check the outcome at once
    // without waiting.
    QTest::mouseClick(login.ui().btnOK, Qt::LeftButton);
  }

  QString LoggedOn() const {
    const auto& user = core::GlobalSettings().User;
    return user ? user->UserName : QStringLiteral("<none>");
  }

  core::testing::ScriptedDialogs dialogs_;
};

TEST_F(LoginTest, CreationShowsTheProductAndLeavesNobodyLoggedOn) {
  // A user is logged on beforehand so that the last check proves the constructor clears the name
  // and does not merely find it blank.
  core::GlobalSettings().User = std::make_shared<core::TUserRecord>(1, "ANNE", "", 1, 0);
  TfrmLogin login;
  EXPECT_EQ(login.objectName(), "TfrmLogin");
  EXPECT_EQ(login.windowTitle(), "Kiv 2000");
  EXPECT_EQ(login.ui().lblVersion->text(), "2.4.1.0");
  EXPECT_EQ(login.Attempts, 0);
  ASSERT_TRUE(core::GlobalSettings().User);
  EXPECT_EQ(LoggedOn(), "");
}

TEST_F(LoginTest, AcceptedLogins) {
  struct Case {
    const char* name;
    const char* password;
    const char* user;
  } const cases[] = {
      {"ANNE", "SECRET", "ANNE"},
      {"anne", "secret", "ANNE"},     // the edits upper-case what is typed
      {"ANNE", "  SECRET ", "ANNE"},  // the password is trimmed
      {"BOB", "", "BOB"},             // blank stored password
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.password);
    core::testing::ScopedDialogs scoped(&dialogs_);
    TfrmLogin login;
    QSignalSpy accepted(&login, &QDialog::accepted);
    login.show();
    Attempt(login, c.name, c.password);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(LoggedOn(), c.user);
    EXPECT_TRUE(dialogs_.shown.empty());
    ASSERT_FALSE(AuditActions().empty());
    // The cases share one data directory and their audit rows pile up, so only the newest is
    // compared.
    EXPECT_EQ(AuditActions().back(), QString(c.user) + "|Login");
  }
}

TEST_F(LoginTest, AcceptedNameAndPasswordAreWhatWasChecked) {
  struct Case {
    const char* name;
    const char* password;
    const char* accepted_name;  // "": none accepted
    const char* accepted_password;
  } const cases[] = {
      {"anne", "  secret ", "ANNE", "SECRET"},
      {"BOB", "", "BOB", ""},
      {"ANNE", "WRONG", "", ""},
      {"CAROL", "PASS", "", ""},  // no log-on right
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.password);
    core::testing::ScriptedDialogs dialogs;
    core::testing::ScopedDialogs scoped(&dialogs);
    TfrmLogin login;
    login.show();
    Attempt(login, c.name, c.password);
    // Both values are those left after upper-casing and trimming: "  secret " comes back as
    // SECRET. A refusal leaves them empty, even for CAROL, whose password is right.
    EXPECT_EQ(login.AcceptedUserName(), c.accepted_name);
    EXPECT_EQ(login.AcceptedPassword(), c.accepted_password);
  }
}

TEST_F(LoginTest, ThreeFailuresCloseWithNobodyLoggedOn) {
  core::testing::ScopedDialogs scoped(&dialogs_);
  TfrmLogin login;
  QSignalSpy finished(&login, &QDialog::finished);
  login.show();

  Attempt(login, "ANNE", "WRONG");
  // The title names the attempt to come: one failure since creation makes it 2.
  EXPECT_EQ(login.windowTitle(), "Kiv 2000 Login attempt 2");
  EXPECT_EQ(LoggedOn(), "");
  EXPECT_TRUE(login.isVisible());
  Attempt(login, "NOBODY", "SECRET");
  EXPECT_EQ(login.windowTitle(), "Kiv 2000 Login attempt 3");
  EXPECT_TRUE(login.isVisible());
  EXPECT_EQ(finished.count(), 0);
  // The password is right here, so the trailing space in the name alone causes this third failure,
  // which closes the window.
  Attempt(login, "ANNE ", "SECRET");  // the user name is not trimmed

  EXPECT_EQ(finished.count(), 1);
  EXPECT_EQ(login.result(), QDialog::Rejected);
  EXPECT_FALSE(login.isVisible());
  EXPECT_EQ(login.Attempts, 3);
  EXPECT_EQ(LoggedOn(), "");
  EXPECT_EQ(dialogs_.Texts(), std::vector<QString>(3, "Invalid Username or Password"));
  for (const auto& shown : dialogs_.shown) {
    EXPECT_EQ(shown.kind, core::MessageKind::Information);
    EXPECT_EQ(shown.buttons, core::Buttons::Ok);
  }
  EXPECT_EQ(dialogs_.beeps, std::vector<core::BeepKind>(3, core::BeepKind::Asterisk));
  // Each beep must come before its message, which the separate lists of beeps and texts cannot
  // show.
  EXPECT_EQ(dialogs_.events,
            (std::vector<std::string>{"beep", "message", "beep", "message", "beep", "message"}));
  // The space typed after ANNE in the third attempt does not appear in its audit entry.
  EXPECT_EQ(AuditActions(),
            (QStringList{"ANNE|Invalid Login Attempt", "NOBODY|Invalid Login Attempt",
                         "ANNE|Invalid Login Attempt"}));
}

TEST_F(LoginTest, MissingLogOnRightIsDeniedWithoutAudit) {
  core::testing::ScopedDialogs scoped(&dialogs_);
  TfrmLogin login;
  login.show();
  Attempt(login, "CAROL", "PASS");
  EXPECT_EQ(dialogs_.Texts(), std::vector<QString>{"Access Denied"});
  EXPECT_EQ(dialogs_.beeps, std::vector<core::BeepKind>{core::BeepKind::Asterisk});
  EXPECT_TRUE(AuditActions().empty());
  EXPECT_EQ(LoggedOn(), "");
  // A denial for want of the right uses up an attempt just as a wrong password does.
  EXPECT_EQ(login.windowTitle(), "Kiv 2000 Login attempt 2");
  EXPECT_TRUE(login.isVisible());
  EXPECT_EQ(login.focusWidget(), login.ui().edUserName);

  // The same user with a wrong password is an invalid attempt, audited.
  Attempt(login, "CAROL", "NOPE");
  // The password is judged before the right: with a wrong one CAROL gets the general message, not
  // Access Denied.
  EXPECT_EQ(dialogs_.Texts().back(), "Invalid Username or Password");
  EXPECT_EQ(AuditActions(), QStringList{"CAROL|Invalid Login Attempt"});
}

TEST_F(LoginTest, CancelAfterAFailureLeavesNobody) {
  core::testing::ScopedDialogs scoped(&dialogs_);
  TfrmLogin login;
  login.show();
  // A wrong password still builds the user's record (with its name cleared).
  Attempt(login, "ANNE", "WRONG");
  ASSERT_TRUE(core::GlobalSettings().User);
  EXPECT_EQ(core::GlobalSettings().User->UserCode, 1);
  QTest::mouseClick(login.ui().btnCancel, Qt::LeftButton);
  EXPECT_EQ(login.result(), QDialog::Rejected);
  EXPECT_FALSE(login.isVisible());
  ASSERT_TRUE(core::GlobalSettings().User);
  EXPECT_EQ(LoggedOn(), "");
  // Cancel leaves a record in place but with code and rights at zero, so a non-null User does not
  // mean that somebody is logged on.
  EXPECT_EQ(core::GlobalSettings().User->UserCode, 0);
  EXPECT_EQ(core::GlobalSettings().User->Rights, 0);
}

TEST_F(LoginTest, EditsUpperCaseAndTakeNineteenCharacters) {
  TfrmLogin login;
  login.show();
  QTest::keyClicks(login.ui().edUserName, "abcdefghijklmnopqrstuvwxyz");
  QTest::keyClicks(login.ui().edPassword, "pass word");
  // Of the 26 letters typed the first 19, A to S, are kept and the rest are dropped.
  EXPECT_EQ(login.ui().edUserName->text(), "ABCDEFGHIJKLMNOPQRS");
  EXPECT_EQ(login.ui().edPassword->text(), "PASS WORD");
  EXPECT_EQ(login.ui().edPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(login.ui().edPassword->maxLength(), 19);
}

}  // namespace
}  // namespace shell
