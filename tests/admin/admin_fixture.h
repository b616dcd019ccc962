// The fixture of the settings pages' tests: a new data directory, scripted
// dialogs (also behind the application's exception handler, so refusals are
// recorded as the user would see them), and helpers that write profiles,
// users and employees through a data module so that the rules run.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <memory>
#include <ostream>

#include "core/dmDBF.h"
#include "core/fixture.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "core/scripted_dialogs.h"
#include "core/userrecord.h"
#include "ui/application.h"

// QString in test failures as text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace admin::testing {

class PasswordOwner : public core::ModuleOwner {
 public:
  core::OwnerKind Kind() const override { return core::OwnerKind::Welcome; }
};

inline QStringList AllRights() {
  return {"ALLOWED_ON", "MOD_USERS",  "MOD_PARAMS", "AUDIT",   "PERSONNEL", "ABSENCES",
          "PAYRECS",    "TIMESHEETS", "REQUEST",    "REPORTS", "CALENDAR"};
}

class AdminTest : public core::testing::DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    previous_ = core::InstallUiServices(&dialogs_);
    ui::SetExceptionHandler([](std::exception_ptr e) { core::RoutineLibrary().AppException(e); });
  }
  void TearDown() override {
    ui::SetExceptionHandler({});
    core::InstallUiServices(previous_);
    DataDirTest::TearDown();
  }

  int AddProfile(const QString& description, const QStringList& rights) {
    core::TDBFDataModule module;
    module.tblUserProf.Open();
    module.tblUserProf.Append();
    module.tblUserProf.FieldByName("PROF_DESC").SetAsString(description);
    for (const QString& right : rights) module.tblUserProf.FieldByName(right).SetAsString("Y");
    module.tblUserProf.Post();
    return int(module.tblUserProf.FieldByName("PROFILE_ID").AsInteger());
  }
  void AddEmployee(int hid, const QString& surname, int grade = 0) {
    core::TDBFDataModule module;
    core::testing::AddRows(module.tblEmployee, {{{"EMP_HID", hid},
                                                 {"EMP_NUM", QString("E%1").arg(hid)},
                                                 {"FIRSTNAME", "Ann"},
                                                 {"SURNAME", surname},
                                                 {"GRADE_CODE", grade}}});
  }
  int AddUser(const QString& name, const QString& password, int profile, int person) {
    PasswordOwner owner;
    core::TDBFDataModule module(&owner);
    module.tblUsers.Open();
    module.tblUsers.Append();
    module.tblUsers.FieldByName("USER_NAME").SetAsString(name);
    module.tblUsers.FieldByName("PROFILE_ID").SetAsInteger(profile);
    module.tblUsers.FieldByName("PERSON_ID").SetAsInteger(person);
    module.PostUser(password);
    return int(module.tblUsers.FieldByName("USER_CODE").AsInteger());
  }
  // Logs on a new user "ADMIN" (employee 1) of a profile holding `rights`.
  void LogOnWith(const QStringList& rights) {
    AddEmployee(1, "Admin");
    const int profile = AddProfile("Administrator", rights);
    const int code = AddUser("ADMIN", "secret", profile, 1);
    core::GlobalSettings().User =
        std::make_shared<core::TUserRecord>(code, "ADMIN", "secret", profile, 1);
  }
  // The stored PASSWRD of user `name`.
  QString StoredPassword(const QString& name) {
    data::Table users;
    users.SetDatabaseName(data_dir_);
    users.SetTableName("USERS.DBF");
    users.Open();
    EXPECT_TRUE(users.Locate("USER_NAME", {name}));
    return users.FieldByName("PASSWRD").AsString();
  }
  // Column `column` of every row of `file`, in file order.
  QStringList Column(const QString& file, const QString& column) {
    data::Table table;
    table.SetDatabaseName(data_dir_);
    table.SetTableName(file);
    table.Open();
    QStringList values;
    for (table.First(); !table.Eof(); table.Next())
      values << table.FieldByName(column).AsString().trimmed();
    return values;
  }

  core::testing::ScriptedDialogs dialogs_;
  core::UiServices* previous_ = nullptr;
};

}  // namespace admin::testing
