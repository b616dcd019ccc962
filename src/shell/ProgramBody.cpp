#include "shell/ProgramBody.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <memory>

#include "admin/admin.h"
#include "core/dialogs.h"
#include "core/dmDBF.h"
#include "core/dmDBFMain.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "data/table.h"
#include "forms/BaseForm.h"
#include "forms/WindowDialogs.h"
#include "shell/Login.h"
#include "shell/Main.h"
#include "shell/Pictures.h"
#include "shell/ProgramServices.h"
#include "ui/application.h"
#include "ui/singleinstance.h"

namespace shell {
namespace {

constexpr int kScreenshotDelayMs = 2000;

// In the running copy: brings its main window (maximised) or its log-in
// window (normal) forward; false when it shows neither.
bool RaiseOwnWindow() {
  QWidget* login = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible() || window->windowTitle() != forms::ProductName()) continue;
    if (window->objectName() == "TfrmMain") {
      window->showMaximized();
      window->raise();
      window->activateWindow();
      return true;
    }
    if (window->objectName() == "TfrmLogin") login = window;
  }
  if (!login) return false;
  login->showNormal();
  login->raise();
  login->activateWindow();
  return true;
}

bool LoggedIn() { return !core::CurrentUserName().isEmpty(); }

// Without any user nobody could pass the log-in, whatever employees the data
// hold (say an import whose first user was never made): the wizard makes one.
bool HasNoUsers() {
  std::unique_ptr<data::Table> users = core::RoutineLibrary().NewDataTable("USERS");
  users->Open();
  return users->IsEmpty();
}

void LogIn(const QStringList& args) {
  if (args.size() >= 2 && !args[0].isEmpty() && !args[1].isEmpty()) {
    CommandLineLogin(args[0], args[1]);
    return;
  }
  TfrmLogin login;
  login.exec();
}

int RunMainWindow() {
  TfrmMain main;
  QObject::connect(&main, &TfrmMain::Closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  // Without a window manager "maximised" is only a request: take the screen too.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    main.setGeometry(screen->availableGeometry());
  main.showMaximized();
  const QString screenshot = qEnvironmentVariable("KIV_SCREENSHOT");
  if (!screenshot.isEmpty()) {
    QTimer::singleShot(kScreenshotDelayMs, &main, [&main, screenshot] {
      main.grab().save(screenshot);
      QCoreApplication::exit(0);
    });
  }
  return QApplication::exec();
}

// Start-up steps from the running-copy search on; the program's exit code.
int RunSteps(const QStringList& args) {
  ui::SingleInstance instance(ui::SingleInstance::DefaultServerName());
  if ((args.isEmpty() || args[0].toUpper() != "/MULTI") && instance.RaiseRunningCopy()) return 0;
  // Every copy, "/MULTI" ones too, can be found by later starts.
  instance.OnRaiseRequest = RaiseOwnWindow;
  instance.Listen();

  core::TGlobals& settings = core::GlobalSettings();
  if (!settings.MainDataModule->ConnectToData()) return 1;
  if (!core::RoutineLibrary().CheckDataVersion()) return 1;
  settings.DeleteOldTempFiles();

  if (core::RoutineLibrary().IsNewDatabase() || HasNoUsers()) {
    if (!admin::RunFirstRunWizard(ProgramDirectory())) {
      core::RoutineLibrary().ErrorMsg(
          "The data directory holds no users or employees: the first-run set-up is not "
          "available.");
      return 1;
    }
  } else {
    LogIn(args);
  }
  if (!LoggedIn()) return 0;
  return RunMainWindow();
}

}  // namespace

bool CommandLineLogin(const QString& userName, const QString& password) {
  const QString name = userName.toUpper();
  core::TDBFDataModule module;
  module.tblUsers.SetIndexName(QString());
  module.tblUsers.Open();
  core::Dialogs& dialogs = core::CurrentDialogs();
  // Exact match: Locate alone would accept the name with trailing blanks.
  if (!module.tblUsers.Locate("USER_NAME", {name}) ||
      module.tblUsers.FieldByName("USER_NAME").AsString() != name) {
    dialogs.Beep(core::BeepKind::Asterisk);
    dialogs.Message(core::MessageKind::Information, "Unable to log in.", core::Buttons::Ok);
    return false;
  }
  core::TGlobals& settings = core::GlobalSettings();
  settings.User.reset();
  settings.User = std::make_shared<core::TUserRecord>(
      int(module.tblUsers.FieldByName("USER_CODE").AsInteger()), name, password.toUpper().trimmed(),
      int(module.tblUsers.FieldByName("PROFILE_ID").AsInteger()),
      int(module.tblUsers.FieldByName("PERSON_ID").AsInteger()));
  core::TUserRecord& user = *settings.User;
  if (user.CheckPassword(module.tblUsers.FieldByName("PASSWRD").AsString()) &&
      user.HasRight(core::kRightAllowedOn)) {
    module.WriteAudit("Login");
    return true;
  }
  dialogs.Beep(core::BeepKind::Asterisk);
  dialogs.Message(core::MessageKind::Information, "Unable to log in.", core::Buttons::Ok);
  user.UserName.clear();
  return false;
}

int RunProgram(const QStringList& args, core::Dialogs* dialogs) {
  // Every window carries it, from the log-in on.
  QApplication::setWindowIcon(ProgramIcon());
  ui::SetExceptionHandler([](std::exception_ptr e) { core::RoutineLibrary().AppException(e); });
  forms::WindowDialogs window_dialogs;
  ProgramServices services(dialogs ? dialogs : &window_dialogs);
  core::ScopedUiServices installed(&services);
  // The steps run outside any event delivery: an error that escapes one is
  // shown here, and the program ends.
  try {
    return RunSteps(args);
  } catch (...) {
    core::RoutineLibrary().AppException(std::current_exception());
    return 1;
  }
}

}  // namespace shell
