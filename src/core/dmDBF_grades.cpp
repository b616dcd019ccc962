// The grade rules (tblGrades2): the weekday flags that follow "standard
// hours", numbering and audit, and the update of the current holiday year's
// entitlements of the grade's employees after its leave, sick days or hours
// changed, with the list of employees whose own values were left alone.
#include <cmath>

#include <QDate>
#include <QStringList>

#include "core/dialogs.h"
#include "core/dmDBF.h"
#include "core/globals.h"

namespace core {
namespace {

using data::DataSet;

const QString kYes = QStringLiteral("Y");
const QString kNo = QStringLiteral("N");

bool Same(double a, double b) { return std::llround(a * 100) == std::llround(b * 100); }

double Amount(const DataSet& ds, const char* column) {
  return ds.FieldByName(QLatin1String(column)).AsFloat();
}

bool FlagIs(const data::Field& field, const QString& value) {
  return field.AsString().trimmed() == value;
}

// YEAR_CODE of the holiday year holding today (the first ending on or after
// it; the last year when all ended); 0 without years.
qint64 CurrentYearCode() {
  data::Table years;
  years.SetDatabaseName(GlobalSettings().DataDir);
  years.SetTableName(QStringLiteral("YEARS.DBF"));
  years.SetIndexName(QStringLiteral("YEAR_END"));
  years.SetReadOnly(true);
  years.Open();
  if (years.IsEmpty()) return 0;
  // Only the end date is searched, so a day in a gap between two years gives the year that follows
  // the gap.
  years.FindNearest({QDate::currentDate()});
  return years.FieldByName(QStringLiteral("YEAR_CODE")).AsInteger();
}

// Leaves the passed table on the EMPGRADE index and moves its position, so callers must not count
// on the row they were on.
bool GradeHasEmployees(data::Table& employees, qint64 grade) {
  employees.SetIndexName(QStringLiteral("EMPGRADE"));
  return employees.FindKey({grade});
}

// One entitlement: moves to `now` when it still holds `old`; otherwise, when
// the grade's value changed, the row is an exception. True when it moved.
bool Follow(data::Field& value, double old, double now, bool* exception) {
  // With a grade going from 20 to 22, a row holding 20 becomes 22, while a row holding 25 stays
  // and is flagged. If the grade's value did not change, a differing row is left alone without a
  // flag.
  if (Same(value.AsFloat(), old)) {
    value.SetAsFloat(now);
    return true;
  }
  if (!Same(old, now)) *exception = true;
  return false;
}

}  // namespace

// The rules work as a chain: BeforeEdit keeps the three old amounts, BeforePost compares them with
// the new ones, and UpdateEntitlements uses the same old amounts to tell which employees still
// follow the grade.
void TDBFDataModule::InstallGradeRules() {
  data::Table& t = tblGrades2;
  rule_handles_.push_back(t.OnNewRecord.Add(
      [](DataSet& ds) { ds.FieldByName(QStringLiteral("STDHOURS")).SetAsString(kYes); }));
  rule_handles_.push_back(t.BeforeEdit.Add([this](DataSet& ds) {
    OldAnnual = Amount(ds, "ANNUAL");
    OldUnsick = Amount(ds, "UNSICK");
    OldWorkHrs = Amount(ds, "WORK_HRS");
  }));
  rule_handles_.push_back(
      t.AddField(QStringLiteral("STDHOURS")).OnValidate.Add([](data::Field& field) {
        // Only "Y" acts here, and the values written below are the ones the weekday rules ignore.
        // Those rules in turn write "N", which is ignored here, so the two directions cannot chase
        // each other.
        if (!FlagIs(field, kYes)) return;
        DataSet& ds = field.OwnerDataSet();
        for (const char* day : {"MON", "TUE", "WED", "THU", "FRI"})
          ds.FieldByName(QLatin1String(day)).SetAsString(kYes);
        for (const char* day : {"SAT", "SUN"}) ds.FieldByName(QLatin1String(day)).SetAsString(kNo);
      }));
  // Builds the handler for one deviating value: MON set to "N" or SAT set to "Y" turns STDHOURS to
  // "N". Restoring the day does not turn it back to "Y".
  const auto clear_standard_when = [](const QString& value) {
    return [value](data::Field& field) {
      if (FlagIs(field, value))
        field.OwnerDataSet().FieldByName(QStringLiteral("STDHOURS")).SetAsString(kNo);
    };
  };
  for (const char* day : {"MON", "TUE", "WED", "THU", "FRI"})
    rule_handles_.push_back(
        t.AddField(QLatin1String(day)).OnValidate.Add(clear_standard_when(kNo)));
  for (const char* day : {"SAT", "SUN"})
    rule_handles_.push_back(
        t.AddField(QLatin1String(day)).OnValidate.Add(clear_standard_when(kYes)));

  rule_handles_.push_back(t.BeforePost.Add([this](DataSet& ds) {
    const bool inserting = ds.State() == data::DataSetState::kInsert;
    data::Field& code = ds.FieldByName(QStringLiteral("GRADE_CODE"));
    if (code.IsNull() || code.AsInteger() == 0) code.SetAsInteger(NextNumber("GRADE_CODE"));
    WriteAudit(QStringLiteral("%1 Grade : %2")
                   .arg(inserting ? QStringLiteral("Added") : QStringLiteral("Updated"),
                        ds.FieldByName(QStringLiteral("GRADE_DESC")).AsString().trimmed()));
    // The old amounts are captured on edit only, so for a new grade they would belong to some
    // earlier row.
    if (inserting) return;
    if (Same(Amount(ds, "ANNUAL"), OldAnnual) && Same(Amount(ds, "UNSICK"), OldUnsick) &&
        Same(Amount(ds, "WORK_HRS"), OldWorkHrs))
      return;
    tblUpdateEmployee.EnsureOpen();
    // The question is put only from the grades window and only if someone holds the grade;
    // otherwise the post goes on without touching employees.
    if (OwnerClass() != OwnerKind::Grades ||
        !GradeHasEmployees(tblUpdateEmployee, code.AsInteger()))
      return;
    // The new amounts are read from the grade row still being posted. Answering no stores the
    // grade and leaves its employees as they were.
    if (CurrentDialogs().Message(MessageKind::Confirmation,
                                 QStringLiteral("Update entitlements for employees."),
                                 Buttons::YesNo) == Answer::Yes)
      UpdateEntitlements();
  }));
}

void TDBFDataModule::UpdateEntitlements() {
  GradeExceptions.clear();
  const qint64 grade = tblGrades2.FieldByName(QStringLiteral("GRADE_CODE")).AsInteger();
  const double annual = Amount(tblGrades2, "ANNUAL");
  const double unsick = Amount(tblGrades2, "UNSICK");
  const double work_hrs = Amount(tblGrades2, "WORK_HRS");
  data::Table& employees = tblUpdateEmployee;
  employees.EnsureOpen();
  employees.SetIndexName(QStringLiteral("EMPGRADE"));
  tblEmpYear.EnsureOpen();
  tblEmpYear.SetIndexName(QStringLiteral("EMP_HID"));
  const qint64 year = CurrentYearCode();

  employees.SetRange({grade}, {grade});
  for (employees.First(); !employees.Eof(); employees.Next()) {
    const qint64 emp_hid = employees.FieldByName(QStringLiteral("EMP_HID")).AsInteger();
    const QString listed = QString::number(emp_hid) + QLatin1Char(',');
    // The index is searched by employee and year together. An employee without a row for the year
    // is listed and skipped whole, so the working hours stay unchanged too.
    if (!tblEmpYear.FindKey({emp_hid, year})) {
      GradeExceptions += listed;
      continue;
    }
    // Shared by the three Follow calls, so an employee with several differing values is still
    // listed once.
    bool exception = false;
    tblEmpYear.Edit();
    const bool leave_moved =
        Follow(tblEmpYear.FieldByName(QStringLiteral("LEAVE")), OldAnnual, annual, &exception);
    Follow(tblEmpYear.FieldByName(QStringLiteral("SICK")), OldUnsick, unsick, &exception);
    tblEmpYear.Post();

    employees.Edit();
    Follow(employees.FieldByName(QStringLiteral("WGHOURS")), OldWorkHrs, work_hrs, &exception);
    // The balance moves by the difference, not to the new total, so what it already reflects is
    // kept: with leave going from 20 to 22, 7.5 days left become 9.5. It stays put when LEAVE was
    // the employee's own value.
    if (leave_moved) {
      data::Field& days_left = employees.FieldByName(QStringLiteral("DAYSLEFT"));
      days_left.SetAsFloat(days_left.AsFloat() + (annual - OldAnnual));
    }
    employees.Post();
    if (exception) GradeExceptions += listed;
  }
  // The table is shared by the module, so the range must not outlive the loop.
  employees.CancelRange();

  if (GradeExceptions.isEmpty()) return;
  tblEmployee.EnsureOpen();  // the report's names
  qryExceptions.Close();
  // Each listed number ends in a comma, so the last one is cut off for the IN list: "12,15,"
  // becomes "12,15".
  qryExceptions.SetSQL(QStringList{
      QStringLiteral("SELECT EMPYEAR.*,EMPLOYEE.WGHOURS FROM EMPYEAR,EMPLOYEE"),
      QStringLiteral("WHERE EMPLOYEE.EMP_HID=EMPYEAR.EMP_HID AND EMPYEAR.YEAR_CODE=%1 AND "
                     "EMPLOYEE.EMP_HID IN (%2)")
          .arg(year)
          .arg(GradeExceptions.chopped(1))});
  qryExceptions.Open();
  if (owner_) owner_->ShowExceptionsReport(*this);
}

}  // namespace core
