// Driving the first-run wizard as a user would: typing the user, adding a
// row on a lookup step, walking to the employee step and filling it. Shared
// by the wizard's tests and the program body's. Rows are read back from the
// data directory of GlobalSettings().
#pragma once

#include <gtest/gtest.h>

#include <QDate>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <utility>

#include "admin/GenericParameters.h"
#include "admin/NewEmployee.h"
#include "admin/Welcome.h"
#include "core/globals.h"
#include "data/table.h"

namespace admin::testing {

inline void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// The rows of `file` in the data directory.
inline int RowCount(const QString& file) {
  data::Table table;
  table.SetDatabaseName(core::GlobalSettings().DataDir);
  table.SetTableName(file);
  table.Open();
  return table.RecordCount();
}

// The value of `column` in the first row of `file` (0 when it has none).
inline qint64 FirstValue(const QString& file, const QString& column) {
  data::Table table;
  table.SetDatabaseName(core::GlobalSettings().DataDir);
  table.SetTableName(file);
  table.Open();
  table.First();
  return table.Eof() ? 0 : table.FieldByName(column).AsInteger();
}

inline void TypeUser(TfrmWelcome& w, const QString& name, const QString& password,
                     const QString& confirmation) {
  for (auto [edit, text] : {std::pair{w.ui().edUserName, name},
                            {w.ui().edPassword, password},
                            {w.ui().edPassword2, confirmation}}) {
    edit->clear();
    QTest::keyClicks(edit, text);
  }
}

// Adds a row on the shown lookup step: `text` in the first grid column, then
// `complete` on the row. It is posted by Next (or Save).
inline void AddLookupRow(TfrmWelcome& w, const QString& text,
                         const std::function<void(data::DataSet&)>& complete = nullptr) {
  TfrmGenericParameters* page = w.LookupPage(w.CurrentStep());
  ASSERT_NE(page, nullptr);
  page->ui().dbnMain->Click(ui::NavButton::kInsert);
  ui::DBGrid& grid = *page->ui().dbgMain;
  grid.WriteCell(grid.CurrentRow(), 0, text);
  if (complete) complete(*grid.GetDataSet());
}

// A holiday year around today.
inline void CompleteYear(data::DataSet& ds) {
  const QDate start = QDate::currentDate().addDays(-100);
  ds.FieldByName("YEAR_START").SetAsDate(start);
  ds.FieldByName("YEAR_END").SetAsDate(start.addYears(1).addDays(-1));
}

// From step 0 to the employee step with the user `name`/`password`, adding a
// row on each lookup step whose table has none (an empty list holds Next
// back; a filled one, like the shipped absence types, does not).
inline void WalkToEmployee(TfrmWelcome& w, const QString& name = "boss",
                           const QString& password = "secret") {
  TypeUser(w, name, password, password);
  Click(w.ui().btnNext);
  if (w.CurrentStep() == TfrmWelcome::kImport) Click(w.ui().btnNext);
  struct Step {
    TfrmWelcome::Step step;
    const char* file;
    const char* text;
    std::function<void(data::DataSet&)> complete;
  };
  const Step steps[] = {{TfrmWelcome::kHolidayYears, "YEARS.DBF", "2030/2031", CompleteYear},
                        {TfrmWelcome::kDepartments, "DEPTHEAD.DBF", "Accounts", nullptr},
                        {TfrmWelcome::kGradeCodes, "GRADES.DBF", "Clerical", nullptr},
                        {TfrmWelcome::kAbsenceCodes, "TRANSCOD.DBF", "Annual Leave", nullptr},
                        {TfrmWelcome::kLocations, "LOCATION.DBF", "Head Office", nullptr}};
  for (const Step& s : steps) {
    ASSERT_EQ(w.CurrentStep(), s.step);
    const bool empty = RowCount(s.file) == 0;
    EXPECT_EQ(w.ui().btnNext->isEnabled(), !empty) << s.file;
    if (empty) AddLookupRow(w, s.text, s.complete);
    Click(w.ui().btnNext);
  }
  ASSERT_EQ(w.CurrentStep(), TfrmWelcome::kEmployee);
}

// Fills the employee step with `surname`, the first grade and department.
inline void FillEmployee(TfrmWelcome& w, const QString& surname) {
  const TfrmNewEmployee::Ui& e = w.EmployeePage()->ui();
  QTest::keyClicks(e.dedSurname, surname);
  QTest::keyClicks(e.dedFirstName, "Ann");
  e.dblcGrade->SetCurrentKey(FirstValue("GRADES.DBF", "GRADE_CODE"));
  e.dblcDeptHead->SetCurrentKey(FirstValue("DEPTHEAD.DBF", "DEPT_CODE"));
}

}  // namespace admin::testing
