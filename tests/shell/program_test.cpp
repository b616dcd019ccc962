// The program body: log-in through the dialog or the command line, the main
// window's loop, a new or unreachable data directory, and the running-copy
// search against a real second copy of the program.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QUuid>
#include <cstdlib>
#include <functional>
#include <memory>

#include "admin/welcome_walk.h"
#include "main_fixture.h"
#include "shell/ProgramBody.h"
#include "ui/singleinstance.h"

namespace shell {
namespace {

using testing::AllRights;
using testing::AnswerLogin;
using testing::WaitFor;

// Rejects every modal window while alive and records its name.
class ModalGuard {
 public:
  ModalGuard() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      seen << modal->objectName();
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
    timer_.start(10);
  }
  QStringList seen;

 private:
  QTimer timer_;
};

// A running-copy name of this test's own.
class InstanceName {
 public:
  InstanceName() : name_("kiv-test-" + QUuid::createUuid().toString(QUuid::Id128)) {
    setenv("KIV_INSTANCE_NAME", name_.toLocal8Bit().constData(), 1);
  }
  ~InstanceName() { unsetenv("KIV_INSTANCE_NAME"); }
  const QString& name() const { return name_; }

 private:
  QString name_;
};

// The program's main window once it is shown and first activated.
TfrmMain* ShownMain() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* main = qobject_cast<TfrmMain*>(window);
    if (main && main->isVisible() && !main->FirstActivation) return main;
  }
  return nullptr;
}

// Closes the main window once its browser is open (or after some five
// seconds without it), calling `seen` first. Gives up after ten seconds
// without a main window.
void CloseMainWhenOpen(std::function<void(TfrmMain&)> seen) {
  auto* timer = new QTimer(qApp);
  auto looks = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, looks, seen] {
    TfrmMain* main = ShownMain();
    ++*looks;
    if (main && !main->Browser() && *looks <= 500) return;
    if (!main && *looks <= 1000) return;
    timer->stop();
    timer->deleteLater();
    if (!main) return;
    seen(*main);
    main->close();
  });
  timer->start(10);
}

class ProgramTest : public testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    AddEmployee(1);
    AddUser("ADMIN", "secret", AddProfile("Admin", AllRights()), 1);
    AddUser("LOCKED", "secret", AddProfile("No log-on", {"PERSONNEL"}), 1);
  }
};

TEST_F(ProgramTest, LogInThroughTheDialogRunsTheMainWindowUntilItCloses) {
  AnswerLogin("admin", "secret");
  QString title;
  bool browser = false;
  int looks = 0;
  std::function<void()> close_main = [&] {
    TfrmMain* main = ShownMain();
    // The browser opens just after the first activation.
    if (main && (main->Browser() || ++looks > 500)) {
      title = main->windowTitle();
      browser = main->Browser() != nullptr;
      main->close();
    } else {
      QTimer::singleShot(10, close_main);
    }
  };
  QTimer::singleShot(10, close_main);
  dialogs_.answers = {core::Answer::Yes};
  EXPECT_EQ(RunProgram({"/MULTI"}, &dialogs_), 0);
  EXPECT_EQ(title, "Kiv 2000");
  EXPECT_TRUE(browser);
  EXPECT_EQ(dialogs_.questions, std::vector<QString>{"Close Kiv 2000?"});
  EXPECT_EQ(AuditActions(), (QStringList{"ADMIN|Login", "ADMIN|Logoff"}));
}

// The program's windows carry its own icon, set before the first one shows.
TEST_F(ProgramTest, TheProgramAndItsWindowsCarryItsIcon) {
  qint64 login_icon = 0;
  qint64 main_icon = 0;
  qint64 browser_icon = 0;
  AnswerLogin("ADMIN", "secret", 1,
              [&] { login_icon = QApplication::activeModalWidget()->windowIcon().cacheKey(); });
  std::function<void()> close_main = [&] {
    TfrmMain* main = ShownMain();
    if (main && main->Browser()) {
      main_icon = main->windowIcon().cacheKey();
      browser_icon = main->Browser()->SubWindow()->windowIcon().cacheKey();
      main->close();
    } else {
      QTimer::singleShot(10, close_main);
    }
  };
  QTimer::singleShot(10, close_main);
  dialogs_.answers = {core::Answer::Yes};
  EXPECT_EQ(RunProgram({"/MULTI"}, &dialogs_), 0);
  const QIcon icon = QApplication::windowIcon();
  ASSERT_FALSE(icon.isNull());
  // Our own pictures, not the toolkit's.
  EXPECT_EQ(
      icon.availableSizes(),
      (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
  EXPECT_EQ(login_icon, icon.cacheKey());
  EXPECT_EQ(main_icon, icon.cacheKey());
  EXPECT_EQ(browser_icon, icon.cacheKey());
}

TEST_F(ProgramTest, ThreeWrongPasswordsEndTheProgram) {
  AnswerLogin("ADMIN", "wrong", 3);
  EXPECT_EQ(RunProgram({"/multi"}, &dialogs_), 0);
  EXPECT_EQ(dialogs_.Notices(),
            (std::vector<QString>{"Invalid Username or Password", "Invalid Username or Password",
                                  "Invalid Username or Password"}));
  EXPECT_EQ(AuditActions().filter("Invalid Login Attempt").size(), 3);
  EXPECT_EQ(ShownMain(), nullptr);
  EXPECT_TRUE(core::CurrentUserName().isEmpty());
}

TEST_F(ProgramTest, CommandLineLogIn) {
  struct Case {
    QString user, password;
    bool logged_in;
  };
  const Case cases[] = {
      {"ADMIN", "secret", true},
      // Upper-cased and trimmed before the check.
      {"admin", "  Secret ", true},
      {"ADMIN", "wrong", false},
      {"NOBODY", "secret", false},
      // The right password without the log-on right.
      {"LOCKED", "secret", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.user + "/" + c.password).toStdString());
    core::GlobalSettings().User.reset();
    dialogs_.shown.clear();
    dialogs_.beeps.clear();
    const int audit_rows = AuditActions().size();
    EXPECT_EQ(CommandLineLogin(c.user, c.password), c.logged_in);
    EXPECT_EQ(core::CurrentUserName(), c.logged_in ? "ADMIN" : "");
    if (c.logged_in) {
      EXPECT_TRUE(dialogs_.shown.empty());
      EXPECT_EQ(AuditActions().mid(audit_rows), QStringList{"ADMIN|Login"});
    } else {
      EXPECT_EQ(dialogs_.Notices(), std::vector<QString>{"Unable to log in."});
      EXPECT_EQ(dialogs_.beeps, std::vector<core::BeepKind>{core::BeepKind::Asterisk});
      EXPECT_EQ(AuditActions().size(), audit_rows);
    }
  }
}

TEST_F(ProgramTest, CommandLineFailureEndsWithoutTheDialog) {
  InstanceName instance;
  ModalGuard guard;
  EXPECT_EQ(RunProgram({"ADMIN", "wrong"}, &dialogs_), 0);
  EXPECT_EQ(dialogs_.Notices(), std::vector<QString>{"Unable to log in."});
  EXPECT_TRUE(guard.seen.isEmpty());
}

TEST_F(ProgramTest, OnlyAUserNameShowsTheDialog) {
  ModalGuard guard;
  EXPECT_EQ(RunProgram({"/MULTI", ""}, &dialogs_), 0);
  EXPECT_EQ(guard.seen, QStringList{"TfrmLogin"});
}

TEST_F(ProgramTest, UnreachableDataEndsTheProgram) {
  core::ResetGlobalSettings(ini_dir_, Folder("nothing here"));
  ModalGuard guard;
  EXPECT_EQ(RunProgram({"/MULTI"}, &dialogs_), 1);
  ASSERT_EQ(dialogs_.folder_titles, QStringList{"Select location of data files"});
  EXPECT_TRUE(guard.seen.isEmpty());
}

// An engine error in a start-up step goes to the application's handler, and
// the program ends; it does not escape the program body.
TEST_F(ProgramTest, AnErrorInAStartUpStepIsShownAndEndsTheProgram) {
  for (const QString& name : QDir(data_dir_).entryList({"USERS.*"}, QDir::Files))
    ASSERT_TRUE(QFile::remove(data_dir_ + name));
  ModalGuard guard;
  int result = -1;
  EXPECT_NO_THROW(result = RunProgram({"/MULTI", "ADMIN", "secret"}, &dialogs_));
  EXPECT_EQ(result, 1);
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].kind, core::MessageKind::Error);
  EXPECT_TRUE(guard.seen.isEmpty());
  EXPECT_TRUE(core::CurrentUserName().isEmpty());
}

// A data directory as ./run makes it, with the tool.
class NewDataTest : public testing::ShellTest {
 protected:
  void PrepareData() override {
    const QString command = QString("'%1' '%2' >/dev/null").arg(KIV_NEWDATA, data_dir_);
    ASSERT_EQ(std::system(command.toLocal8Bit().constData()), 0);
  }
};

// Cancelled, the wizard ends the program with nobody logged on; a user name
// and password on the command line change nothing.
TEST_F(NewDataTest, TheWizardTakesThePlaceOfTheLogIn) {
  for (const QStringList& args : {QStringList{"/MULTI"}, QStringList{"/MULTI", "ADMIN"},
                                  QStringList{"/MULTI", "ADMIN", "x"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    dialogs_.shown.clear();
    ModalGuard guard;
    EXPECT_EQ(RunProgram(args, &dialogs_), 0);
    EXPECT_EQ(guard.seen, QStringList{"TfrmWelcome"});
    EXPECT_TRUE(dialogs_.shown.empty());
    EXPECT_TRUE(core::CurrentUserName().isEmpty());
  }
}

// Employees without any user (an import whose user was never made) would
// leave a log-in nobody can pass: the wizard comes instead.
TEST_F(NewDataTest, EmployeesWithoutAnyUserStillStartTheWizard) {
  AddEmployee(1);
  ModalGuard guard;
  EXPECT_EQ(RunProgram({"/MULTI"}, &dialogs_), 0);
  EXPECT_EQ(guard.seen, QStringList{"TfrmWelcome"});
}

// Finish opens the main window for the new user without a log-in; the next
// start asks for the log-in, which that user passes.
TEST_F(NewDataTest, AfterTheWizardTheMainWindowOpensAndTheNextStartLogsIn) {
  testing::WhenModal("TfrmWelcome", [](QWidget* modal) {
    auto* wizard = qobject_cast<admin::TfrmWelcome*>(modal);
    admin::testing::WalkToEmployee(*wizard, "boss", "secret");
    admin::testing::FillEmployee(*wizard, "Smith");
    admin::testing::Click(wizard->ui().btnNext);
  });
  QString user;
  bool browser = false;
  CloseMainWhenOpen([&](TfrmMain& main) {
    user = core::CurrentUserName();
    browser = main.Browser() != nullptr;
  });
  dialogs_.answers = {core::Answer::Yes};
  EXPECT_EQ(RunProgram({"/MULTI"}, &dialogs_), 0);
  EXPECT_EQ(user, "BOSS");
  EXPECT_TRUE(browser);
  EXPECT_EQ(AuditActions().filter("Login"), QStringList{}) << "the wizard's user logs in unasked";

  core::GlobalSettings().User.reset();
  user.clear();
  AnswerLogin("boss", "secret");
  CloseMainWhenOpen([&](TfrmMain&) { user = core::CurrentUserName(); });
  dialogs_.answers = {core::Answer::Yes};
  EXPECT_EQ(RunProgram({"/MULTI"}, &dialogs_), 0);
  EXPECT_EQ(user, "BOSS");
  EXPECT_EQ(AuditActions().filter("Login"), QStringList{"BOSS|Login"});
}

#ifdef KIV2000_EXE
// A real copy at its log-in window: a second copy ends at once, and so does
// this process's program body, unless "/MULTI" (any case) is given.
TEST_F(ProgramTest, ARunningCopyAtItsLogInWindowIsBroughtForward) {
  InstanceName instance;
  const QString work = Folder("work");
  QFile ini(work + "Kiv2000.INI");
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write(("[Location of Files]\nData=" + data_dir_ + "\n").toUtf8());
  ini.close();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("ASAN_OPTIONS", "detect_leaks=0");
  auto start = [&](QProcess& process) {
    process.setProgram(KIV2000_EXE);
    process.setWorkingDirectory(work);
    process.setProcessEnvironment(env);
    process.start();
    ASSERT_TRUE(process.waitForStarted());
  };
  QProcess first;
  start(first);
  ui::SingleInstance probe(instance.name());
  ASSERT_TRUE(WaitFor([&] { return probe.RaiseRunningCopy(500); }));

  QProcess second;
  start(second);
  ASSERT_TRUE(second.waitForFinished(30000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(first.state(), QProcess::Running);

  {
    ModalGuard guard;
    EXPECT_EQ(RunProgram({}, &dialogs_), 0);
    EXPECT_TRUE(guard.seen.isEmpty());
  }
  for (const char* multi : {"/multi", "/Multi"}) {
    ModalGuard guard;
    EXPECT_EQ(RunProgram({multi}, &dialogs_), 0);
    EXPECT_EQ(guard.seen, QStringList{"TfrmLogin"});
  }
  EXPECT_EQ(first.state(), QProcess::Running);
  first.kill();
  first.waitForFinished();
}
#endif

}  // namespace
}  // namespace shell
