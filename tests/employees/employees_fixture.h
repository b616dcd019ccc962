// The employee windows' fixture: a new data directory with approval groups, a
// holiday year around today and employees written past the rules, a logged-on
// user with chosen rights, scripted dialogs that also find the list page and
// the open employee windows, and helpers to read the shared tables back.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <map>
#include <memory>
#include <vector>

#include "core/dmDBF.h"
#include "core/fixture.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "core/scripted_dialogs.h"
#include "core/userrecord.h"
#include "data/table.h"
#include "employees/PersonDetails.h"
#include "employees/Persons.h"
#include "employees/employees.h"
#include "forms/info.h"

namespace employees::testing {

using RowValues = std::map<QString, QVariant>;

// Gives each test a filled data directory and a scripted user interface, and reads the results
// back from disk. SetUp installs Services in place of the real dialogs, writes the basic rows and
// logs a user on; a test then adds its own rows and opens the list page with OpenPage or an
// employee window with OpenWindow. Rows and RowsOf open the shared tables afresh, so they show
// what was really stored and not a window's own copy. TearDown undoes this in reverse: windows and
// page go first, then the services, then the directory.
class Services : public core::testing::ScriptedDialogs {
 public:
  QObject* GetPersonsWindow() override { return persons; }
  QObject* GetViewRequestsWindow() override { return requests; }
  QObject* FindEmployeeWindow(int emp_hid) override {
    // The qualified name is needed: a plain FindEmployeeWindow would find this member and call
    // itself without end.
    return employees::FindEmployeeWindow(emp_hid);
  }
  QObject* persons = nullptr;
  QPointer<QObject> requests;  // the pending requests page, when a test opens one
};

// Runs the event loop until `done` holds or about five seconds passed.
inline bool WaitFor(const std::function<bool()>& done) {
  // 500 waits of 10 ms make the five seconds. The condition is tested before each wait, so one
  // that already holds returns at once.
  for (int i = 0; i < 500 && !done(); ++i) QTest::qWait(10);
  return done();
}

class EmployeesTest : public core::testing::DataDirTest {
 protected:
  void SetUp() override {
    // The base class comes first because the rows added below need its data directory.
    DataDirTest::SetUp();
    previous_ = core::InstallUiServices(&services_);
    services_.default_answer = core::Answer::Yes;
    core::TDBFDataModule::SetNextNumberPause(1);
    // The three groups form a chain through PARENT_ID: North (3) is under Sales (2), which is
    // under Head Office (1).
    AddRow("SECGRP", {{"GROUP_ID", 1}, {"DESCRIPT", "Head Office"}, {"PARENT_ID", 0}});
    AddRow("SECGRP", {{"GROUP_ID", 2}, {"DESCRIPT", "Sales"}, {"PARENT_ID", 1}});
    AddRow("SECGRP", {{"GROUP_ID", 3}, {"DESCRIPT", "North"}, {"PARENT_ID", 2}});
    AddRow("GRADES", {{"GRADE_CODE", 1}, {"GRADE_DESC", "Clerk"}, {"ANNUAL", 20.0}});
    AddRow("DEPTHEAD", {{"DEPT_CODE", 1}, {"DEPT_DESC", "Accounts"}});
    AddRow("LOCATION", {{"LOC_CODE", 2}, {"LOC_DESC", "Cork"}});
    const QDate today = QDate::currentDate();
    // The year moves with the current date, six months each way. The calendar tests work out its
    // end as today plus six months, so a change here has to be made there too.
    AddRow("YEARS", {{"YEAR_CODE", 1},
                     {"DESCRIPT", "This year"},
                     {"YEAR_START", today.addMonths(-6)},
                     {"YEAR_END", today.addMonths(6)}});
    LogOn(kAll);
    // The saved notice is modal: close each one as soon as it shows.
    notice_timer_.setInterval(20);
    QObject::connect(&notice_timer_, &QTimer::timeout, [] {
      // The timer fires inside the notice's own event loop, which lets a blocked btnSaveClick
      // return. Only TfrmInfo is accepted; other modal dialogs are left to the test that opened
      // them.
      if (auto* info = qobject_cast<forms::TfrmInfo*>(QApplication::activeModalWidget())) {
        info->accept();
      }
    });
    notice_timer_.start();
  }
  void TearDown() override {
    notice_timer_.stop();
    // The windows are collected before the first is deleted, and hidden ones are included. Should
    // deleting one take another with it, its QPointer turns null and the delete does nothing.
    std::vector<QPointer<TfrmPersonDetails>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* window = qobject_cast<TfrmPersonDetails*>(w)) windows.emplace_back(window);
    for (const QPointer<TfrmPersonDetails>& window : windows) delete window.data();
    page_.reset();
    // The services stay installed until the windows and the page are gone, so code run by their
    // destructors can still reach them.
    core::InstallUiServices(previous_);
    DataDirTest::TearDown();
  }

  static constexpr uint16_t kAll = core::kRightAllowedOn | core::kRightModUsers |
                                   core::kRightPersonnel | core::kRightAbsences |
                                   core::kRightPayRecs;

  // A test may call this again to replace the user that SetUp logged on, for example with fewer
  // rights than kAll.
  void LogOn(uint16_t rights, const QString& managed_groups = "-1") {
    auto user = std::make_shared<core::TUserRecord>(1, QStringLiteral("TESTER"), QString(), 0, 0);
    user->Rights = rights;
    user->ManagedGroupIds = managed_groups;
    core::GlobalSettings().User = user;
  }

  void AddEmployee(int hid, const QString& num, const QString& first, const QString& last,
                   const RowValues& more = {}) {
    core::testing::Row row{{"EMP_HID", hid},     {"EMP_NUM", num},
                           {"FIRSTNAME", first}, {"SURNAME", last},
                           {"GRADE_CODE", 1},    {"DEPT_CODE", 1},
                           {"STAT_CODE", 1},     {"GROUP_ID", 1},
                           {"DAYSLEFT", 10.0},   {"START_DATE", QDate(2020, 1, 6)}};
    // A value in `more` replaces the default of the same column, and an unknown column is
    // appended: STAT_CODE 2 overwrites the 1 above, so no column appears twice in the row.
    for (const auto& [column, value] : more) {
      bool replaced = false;
      for (auto& [c, v] : row) {
        if (c == column) {
          v = value;
          replaced = true;
        }
      }
      if (!replaced) row.emplace_back(column, value);
    }
    AddRow("EMPLOYEE", row);
  }
  void SetCounter(int empno) {
    data::Table nextno;
    nextno.SetDatabaseName(data_dir_);
    nextno.SetTableName("NEXTNO");
    nextno.Open();
    nextno.First();
    nextno.Edit();
    nextno.FieldByName("EMPNO").SetAsInteger(empno);
    nextno.Post();
  }
  // at(0) throws if NEXTNO has no row, which ends the test with an error.
  int Counter() { return int(Rows("NEXTNO").at(0).at("EMPNO").toLongLong()); }

  // The rows of `file` of the data directory (natural order).
  std::vector<RowValues> Rows(const QString& file) const {
    data::Table table;
    table.SetDatabaseName(data_dir_);
    table.SetTableName(file);
    table.Open();
    std::vector<RowValues> rows;
    for (table.First(); !table.Eof(); table.Next()) {
      RowValues row;
      for (int i = 0; i < table.FieldCount(); ++i)
        row[table.FieldAt(i).FieldName()] = table.FieldAt(i).AsVariant();
      rows.push_back(row);
    }
    return rows;
  }
  std::vector<RowValues> RowsOf(const QString& file, qint64 emp_hid) const {
    std::vector<RowValues> rows;
    // In a table without an EMP_HID column the lookup yields an empty value that converts to 0, so
    // no row matches a real employee.
    for (RowValues& row : Rows(file))
      if (row["EMP_HID"].toLongLong() == emp_hid) rows.push_back(row);
    return rows;
  }
  QString Text(const RowValues& row, const QString& column) const {
    const auto it = row.find(column);
    // Trimming drops the blanks that pad fixed-width Char columns; a column not in the row gives
    // an empty string.
    return it == row.end() ? QString() : it->second.toString().trimmed();
  }

  TfrmPersons& OpenPage() {
    page_ = std::make_unique<TfrmPersons>();
    // page_ owns the page and Services only points to it. ListNumbers and CurrentNumber use page_
    // unchecked, so OpenPage has to come before them.
    services_.persons = page_.get();
    page_->resize(600, 400);
    page_->show();
    return *page_;
  }
  // The employee numbers of the list, in its order.
  QStringList ListNumbers() const {
    QStringList numbers;
    data::Query& query = page_->Module().qryEmpPerson;
    // The walk moves the query the page itself uses, so the current row is remembered and restored
    // afterwards.
    const data::Bookmark here = query.GetBookmark();
    for (query.First(); !query.Eof(); query.Next())
      numbers << query.FieldByName("EMP_NUM").AsString();
    if (!here.IsNull()) query.GotoBookmark(here);
    return numbers;
  }
  QString CurrentNumber() const {
    return page_->Module().qryEmpPerson.FieldByName("EMP_NUM").AsString();
  }

  // The open employee windows.
  static std::vector<QPointer<TfrmPersonDetails>> Windows() {
    std::vector<QPointer<TfrmPersonDetails>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* window = qobject_cast<TfrmPersonDetails*>(w);
      // A closed window can remain among the top level widgets until it is deleted, so hidden ones
      // are not counted as open.
      if (window && !window->testAttribute(Qt::WA_WState_Hidden)) windows.emplace_back(window);
    }
    return windows;
  }

  TfrmPersonDetails* OpenWindow(int emp_hid) {
    // The caller need not delete the window: TearDown deletes those that still exist.
    auto* window = TfrmPersonDetails::CreateForEmployee(emp_hid);
    return window;
  }

  Services services_;
  core::UiServices* previous_ = nullptr;
  std::unique_ptr<TfrmPersons> page_;
  QTimer notice_timer_;
};

}  // namespace employees::testing
