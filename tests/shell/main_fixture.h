// The fixture of the main-window, browser and program-body tests: a new data
// directory with profiles, employees and users written through a data module
// (so the users' rules store the password hashes), scripted dialogs, an empty
// program folder, and helpers that answer modal windows and wait for state.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "core/dialogs.h"
#include "core/dmDBF.h"
#include "core/fixture.h"
#include "core/globals.h"
#include "core/scripted_dialogs.h"
#include "core/userrecord.h"
#include "shell/Browser.h"
#include "shell/Login.h"
#include "shell/Main.h"
#include "shell/ProgramServices.h"

namespace shell::testing {

// Calls `act` with the modal window named `name` once it is the active modal
// window; gives up after `attempts` looks.
inline void WhenModal(const QString& name, std::function<void(QWidget*)> act, int attempts = 1000) {
  QTimer::singleShot(10, qApp, [=] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->objectName() == name) {
      act(modal);
    } else if (attempts > 0) {
      WhenModal(name, act, attempts - 1);
    }
  });
}

// Types `user` and `password` into the next log-in window and presses OK
// `presses` times; an empty `user` presses Cancel instead. `first`, when
// given, runs as the window comes up.
inline void AnswerLogin(const QString& user, const QString& password, int presses = 1,
                        std::function<void()> first = {}) {
  WhenModal("TfrmLogin", [=](QWidget* login) {
    if (first) first();
    if (user.isEmpty()) {
      QTest::mouseClick(qobject_cast<TfrmLogin*>(login)->ui().btnCancel, Qt::LeftButton);
      return;
    }
    const TfrmLogin::Ui& controls = qobject_cast<TfrmLogin*>(login)->ui();
    for (int i = 0; i < presses && login->isVisible(); ++i) {
      controls.edUserName->clear();
      QTest::keyClicks(controls.edUserName, user);
      controls.edPassword->clear();
      QTest::keyClicks(controls.edPassword, password);
      QTest::mouseClick(controls.btnOK, Qt::LeftButton);
    }
  });
}

// Runs the event loop until `done` holds or about ten seconds passed.
inline bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i) QTest::qWait(10);
  return done();
}

class UsersOwner : public core::ModuleOwner {
 public:
  core::OwnerKind Kind() const override { return core::OwnerKind::Users; }
};

class ShellTest : public core::testing::DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    previous_dialogs_ = core::InstallUiServices(&services_);
    program_dir_ = Folder("program");
    SetProgramDirectory(program_dir_);
  }
  void TearDown() override {
    main_.reset();
    SetProgramDirectory(QString());
    core::InstallUiServices(previous_dialogs_);
    DataDirTest::TearDown();
  }

  // A profile holding `rights` (USERPROF columns); returns its id.
  int AddProfile(const QString& description, const QStringList& rights) {
    core::TDBFDataModule module;
    module.tblUserProf.Open();
    module.tblUserProf.Append();
    module.tblUserProf.FieldByName("PROF_DESC").SetAsString(description);
    for (const QString& right : rights) module.tblUserProf.FieldByName(right).SetAsString("Y");
    module.tblUserProf.Post();
    return int(module.tblUserProf.FieldByName("PROFILE_ID").AsInteger());
  }
  void AddEmployee(int hid) {
    core::TDBFDataModule module;
    core::testing::AddRows(module.tblEmployee, {{{"EMP_HID", hid},
                                                 {"EMP_NUM", QString("E%1").arg(hid)},
                                                 {"SURNAME", QString("Surname%1").arg(hid)}}});
  }
  // A user as the users page stores one; returns its code.
  int AddUser(const QString& name, const QString& password, int profile, int person) {
    UsersOwner owner;
    core::TDBFDataModule module(&owner);
    module.tblUsers.Open();
    module.tblUsers.Append();
    module.tblUsers.FieldByName("USER_NAME").SetAsString(name);
    module.tblUsers.FieldByName("PROFILE_ID").SetAsInteger(profile);
    module.tblUsers.FieldByName("PERSON_ID").SetAsInteger(person);
    module.PostUser(password);
    return int(module.tblUsers.FieldByName("USER_CODE").AsInteger());
  }
  // The user of USERS row `name` becomes the logged-on user (no audit row).
  void LogOn(const QString& name, int person_override = -1) {
    core::TDBFDataModule module;
    module.tblUsers.Open();
    ASSERT_TRUE(module.tblUsers.Locate("USER_NAME", {name}));
    const int person = person_override >= 0
                           ? person_override
                           : int(module.tblUsers.FieldByName("PERSON_ID").AsInteger());
    core::GlobalSettings().User = std::make_shared<core::TUserRecord>(
        int(module.tblUsers.FieldByName("USER_CODE").AsInteger()), name, QString(),
        int(module.tblUsers.FieldByName("PROFILE_ID").AsInteger()), person);
  }

  // The main window for the logged-on user; shown (and so first activated,
  // which opens the browser for a user who may use it) when `show`.
  TfrmMain& OpenMain(bool show) {
    main_ = std::make_unique<TfrmMain>(nullptr, pages_);
    if (show) {
      main_->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
      main_->activateWindow();
      EXPECT_TRUE(WaitFor([this] { return !main_->FirstActivation; }));
    }
    return *main_;
  }

  core::testing::ScriptedDialogs dialogs_;
  ProgramServices services_{&dialogs_};  // the program's, answering from the script
  core::UiServices* previous_dialogs_ = nullptr;
  QString program_dir_;
  BrowserPages pages_;  // the pages of the main window's browsers (none: no page)
  std::unique_ptr<TfrmMain> main_;
};

// The rights of a profile that holds every one.
inline QStringList AllRights() {
  return {"ALLOWED_ON", "MOD_USERS",  "MOD_PARAMS", "AUDIT",   "PERSONNEL", "ABSENCES",
          "PAYRECS",    "TIMESHEETS", "REQUEST",    "REPORTS", "CALENDAR"};
}

}  // namespace shell::testing
