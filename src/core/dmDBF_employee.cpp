// The employee rules: the events of tblEmployee and tblEmpYear. New employees
// are numbered by the window that makes them; a post from the employee window
// or the quick form is checked field by field, asks before recording a leaver,
// and every post makes sure the employee has a row for the holiday year in
// question, with an entitlement pro rata to the start date. The recalculation
// carries last year's balance forward; the stored balance DAYSLEFT and the
// whole-time equivalent follow.
#include <cmath>
#include <memory>
#include <typeinfo>

#include "core/absencesummary.h"
#include "core/columns.h"
#include "core/dialogs.h"
#include "core/dmDBF.h"
#include "core/exceptions.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "data/format.h"
#include "data/table.h"

namespace core {

namespace {

const QString kEmpYearKey = QStringLiteral("EMP_HID;YEAR_CODE");

// The employee's EMPYEAR row of `year_code`: sought on the EMP_HID tag
// (employee, then year) when the table is in that order, else located.
bool FindEmpYear(data::Table& years, qint64 emp_hid, qint64 year_code) {
  if (years.IndexName().compare(kEmpHid, Qt::CaseInsensitive) == 0)
    return years.FindKey({emp_hid, year_code});
  return years.Locate(kEmpYearKey, {emp_hid, year_code});
}

bool IsEmployeeForm(OwnerKind owner) {
  return owner == OwnerKind::PersonDetails || owner == OwnerKind::NewEmployee;
}

bool HasAbsencesRight() {
  const auto& user = GlobalSettings().User;
  return user && user->HasRight(kRightAbsences);
}

// n zero-padded to EmployeeNumberLength digits; longer numbers in full.
QString EmployeeNumberText(qint64 n) {
  return QString::number(n).rightJustified(GlobalSettings().EmployeeNumberLength, QLatin1Char('0'));
}

// Whether `ds` is the shared EMPLOYEE table rather than a window's private copy.
bool IsLiveEmployeeTable(const data::DataSet& ds) {
  const auto* table = dynamic_cast<const data::Table*>(&ds);
  if (!table) return true;
  QString file = table->TableName().section(QLatin1Char('/'), -1).toUpper();
  if (file.endsWith(QLatin1String(".DBF"))) file.chop(4);
  return file == QLatin1String("EMPLOYEE");
}

void Sign(data::DataSet& ds) {
  const TOurRecordSignature signature({ds.FieldByName(kEmpHid).AsInteger()});
  ds.FieldByName(kSignature).SetAsString(signature.Signature());
}

bool PositionOnGrade(data::Table& grades, qint64 grade_code) {
  grades.EnsureOpen();
  return grade_code != 0 && grades.Locate(kGradeCode, {grade_code});
}

QString FullNameOf(const data::DataSet& ds) {
  if (const data::Field* name = ds.FindField(QStringLiteral("FullName"))) return name->AsString();
  return (ds.FieldByName(QStringLiteral("FIRSTNAME")).AsString() + QLatin1Char(' ') +
          ds.FieldByName(QStringLiteral("SURNAME")).AsString())
      .trimmed();
}

// Another row of the shared EMPLOYEE.DBF with the same EMP_NUM is a duplicate.
void CheckNumberUnique(const data::DataSet& ds) {
  const QString number = ds.FieldByName(kEmpNum).AsString();
  const qint64 emp_hid = ds.FieldByName(kEmpHid).AsInteger();
  std::unique_ptr<data::Table> live = RoutineLibrary().NewDataTable(QStringLiteral("EMPLOYEE"));
  live->SetIndexName(kEmpNum);
  live->Open();
  if (!live->FindKey({number})) return;
  for (; !live->Eof() && live->FieldByName(kEmpNum).AsString() == number; live->Next()) {
    if (live->FieldByName(kEmpHid).AsInteger() != emp_hid)
      throw data::Exception(QStringLiteral("Employee Number must be unique"));
  }
}

// Checks a to i of the employee window and the quick form, in their order.
// Leaves `years` (order YEAR_END) on the year of the start date.
void CheckEmployeeFields(const data::DataSet& ds, data::Table& years) {
  const QDate start = ds.FieldByName(kStartDate).AsDate();
  const QDate end = ds.FieldByName(kEndDate).AsDate();
  if (end.isValid() && start > end)
    throw ExceptionEmployeeEndDate(QStringLiteral("End Date must be later than Start Date"));
  const QString name = ds.FieldByName(QStringLiteral("SURNAME")).AsString() +
                       ds.FieldByName(QStringLiteral("FIRSTNAME")).AsString();
  if (name.trimmed().isEmpty())
    throw ExceptionEmployeeName(QStringLiteral("Employee Name must be entered"));
  // Dates carry no time of day here, so there is nothing to cut off.
  if (!start.isValid())
    throw ExceptionStartDate(QStringLiteral("Employee start date must be entered"));
  years.SetIndexName(kYearEnd);
  years.FindNearest({start});
  if (!years.IsEmpty()) {  // without holiday years there is nothing to check against
    const QDate last_end = years.FieldByName(kYearEnd).AsDate();
    if (last_end < start)
      throw ExceptionStartDate(QStringLiteral("Employee start date must be before ") +
                               data::FormatDate(QStringLiteral("d mmmm yyyyy"), last_end));
  }
  if (ds.FieldByName(kEmpNum).AsString().trimmed().isEmpty())
    throw ExceptionEmpNo(QStringLiteral("Employee Number must be entered"));
  CheckNumberUnique(ds);
  if (ds.FieldByName(kGradeCode).AsInteger() == 0)
    throw ExceptionGrade(QStringLiteral("Grade Code must be entered"));
  if (ds.FieldByName(QStringLiteral("DEPT_CODE")).AsInteger() == 0)
    throw ExceptionDeptHead(QStringLiteral("Department Head must be entered"));
}

// A leaver's end date is confirmed once: when the row had none as editing began.
void ConfirmLeaving(const data::DataSet& ds, const QDate& old_end) {
  const QDate end = ds.FieldByName(kEndDate).AsDate();
  if (old_end.isValid() || !end.isValid()) return;
  const QString question =
      QStringLiteral("Are you sure that %1 finished on %2")
          .arg(FullNameOf(ds), data::FormatDate(QStringLiteral("dddd d mmmm yyyy"), end));
  if (CurrentDialogs().Message(MessageKind::Confirmation, question, Buttons::YesNo) != Answer::Yes)
    data::Abort();
}

// Moves dm.tblYears onto the holiday year the post makes sure of: the year
// chosen in the employee window (for a user with the absences right; "All
// Years" keeps the year of the start date the checks found), else today's.
void SelectYearToEnsure(TDBFDataModule& dm) {
  ModuleOwner* owner = dm.Owner();
  if (dm.OwnerClass() == OwnerKind::PersonDetails && HasAbsencesRight()) {
    const int chosen = owner->SelectedYearCode();
    if (chosen != -1) {
      dm.tblYears.SetIndexName(kYearCode);
      dm.tblYears.FindNearest({chosen});
    }
    return;
  }
  dm.tblYears.SetIndexName(kYearEnd);
  dm.tblYears.FindNearest({QDate::currentDate()});
}

// Adds the employee's row of that year when there is none (filled by the
// new-row rule); the contracted hours then become the grade's. Returns the
// year's code, -1 while YEARS has no row.
qint64 EnsureYearRow(TDBFDataModule& dm, data::DataSet& ds) {
  SelectYearToEnsure(dm);
  if (dm.tblYears.IsEmpty()) return -1;
  const qint64 year_code = dm.tblYears.FieldByName(kYearCode).AsInteger();
  if (FindEmpYear(dm.tblEmpYear, ds.FieldByName(kEmpHid).AsInteger(), year_code)) return year_code;
  dm.tblEmpYear.Append();
  dm.tblEmpYear.Post();
  if (PositionOnGrade(dm.tblGrade, ds.FieldByName(kGradeCode).AsInteger()))
    ds.FieldByName(kWgHours).SetAsFloat(
        dm.tblGrade.FieldByName(QStringLiteral("WORK_HRS")).AsFloat());
  return year_code;
}

// The recalculation's carry forward into `year_code` (today's year): last
// year's balance, at most the grade's CARRYFWD; a negative balance carries.
void CarryForward(TDBFDataModule& dm, const data::DataSet& ds, qint64 year_code) {
  const qint64 emp_hid = ds.FieldByName(kEmpHid).AsInteger();
  dm.tblYears.SetIndexName(kYearEnd);
  dm.tblYears.FindNearest({QDate::currentDate()});  // a year ending today is today's
  if (dm.tblYears.MoveBy(-1) != -1) return;         // no year before
  if (!PositionOnGrade(dm.tblGrade, ds.FieldByName(kGradeCode).AsInteger())) return;
  std::unique_ptr<TAbsenceSummary> fresh;
  TAbsenceSummary& summary = dm.RulesSummary(&fresh);
  summary.Calculate(emp_hid, int(dm.tblYears.FieldByName(kYearCode).AsInteger()));
  const double allowed = dm.tblGrade.FieldByName(kCarryFwd).AsFloat();
  const double carry = allowed > summary.Balance ? summary.Balance : allowed;
  if (!FindEmpYear(dm.tblEmpYear, emp_hid, year_code)) return;
  if (dm.tblEmpYear.FieldByName(kCarryFwd).AsFloat() == carry) return;
  dm.tblEmpYear.Edit();
  dm.tblEmpYear.FieldByName(kCarryFwd).SetAsFloat(carry);
  dm.tblEmpYear.Post();
}

// The EMPLOYEE column whose control shows the failure `e`; empty for none.
QString FocusFieldFor(const std::exception& e) {
  const std::type_info& type = typeid(e);
  if (type == typeid(ExceptionEmployeeName)) return QStringLiteral("SURNAME");
  if (type == typeid(ExceptionStartDate)) return kStartDate;
  if (type == typeid(ExceptionEmpNo)) return kEmpNum;
  if (type == typeid(ExceptionGrade)) return kGradeCode;
  if (type == typeid(ExceptionDeptHead)) return QStringLiteral("DEPT_CODE");
  return QString();
}

// Ends a refused employee post: focus, message (none for the silent abort),
// then the silent abort. The row stays in edit.
[[noreturn]] void FocusEmployeeError(ModuleOwner* owner, OwnerKind kind, const std::exception& e) {
  if (owner && IsEmployeeForm(kind)) {
    const QString field = FocusFieldFor(e);
    if (!field.isEmpty()) owner->FocusField(field);
  }
  if (!dynamic_cast<const data::EAbort*>(&e)) {
    const auto* finished = dynamic_cast<const data::Exception*>(&e);
    RoutineLibrary().ErrorMsg(finished ? finished->Message() : QString::fromUtf8(e.what()));
  }
  data::Abort();
}

}  // namespace

void TDBFDataModule::InstallEmployeeRules() {
  rule_handles_.push_back(
      tblEmployee.OnNewRecord.Add([this](data::DataSet& ds) { tblEmployeeNewRecord(ds); }));
  rule_handles_.push_back(
      tblEmployee.BeforeEdit.Add([this](data::DataSet& ds) { tblEmployeeBeforeEdit(ds); }));
  rule_handles_.push_back(
      tblEmployee.BeforePost.Add([this](data::DataSet& ds) { tblEmployeeBeforePost(ds); }));
  rule_handles_.push_back(
      tblEmployee.AddField(QStringLiteral("PAIDHOURS")).OnValidate.Add([this](data::Field& f) {
        tblEmployeePAIDHOURSValidate(f);
      }));
  rule_handles_.push_back(tblEmployee.AddField(kWgHours).OnValidate.Add(
      [this](data::Field& f) { tblEmployeeWGHOURSValidate(f); }));
  rule_handles_.push_back(
      tblEmpYear.OnNewRecord.Add([this](data::DataSet& ds) { tblEmpYearNewRecord(ds); }));
  rule_handles_.push_back(
      tblEmpYear.BeforeEdit.Add([this](data::DataSet& ds) { tblEmpYearBeforeEdit(ds); }));
  rule_handles_.push_back(
      tblEmpYear.BeforePost.Add([this](data::DataSet& ds) { tblEmpYearBeforePost(ds); }));
}

void TDBFDataModule::tblEmployeeNewRecord(data::DataSet& ds) {
  // A new row had no dates when editing began.
  OldStartDate = QDate();
  OldEndDate = QDate();
  const OwnerKind owner = OwnerClass();
  const bool live = IsLiveEmployeeTable(ds);
  if (owner != OwnerKind::Import && live && owner != OwnerKind::NewEmployee) return;

  if (owner == OwnerKind::Import || owner == OwnerKind::NewEmployee)
    ds.FieldByName(kEmpHid).SetAsInteger(NextNumber(QStringLiteral("EMPLOYEE")));
  // The private copy's EMP_HID stays empty until the save.
  Sign(ds);
  if (owner != OwnerKind::Import || owner_->ImportValue(kEmpNum).isNull())
    ds.FieldByName(kEmpNum).SetAsString(EmployeeNumberText(NextNumber(QStringLiteral("EMPNO"))));
  if (owner != OwnerKind::Import) ds.FieldByName(kStartDate).SetAsDate(QDate::currentDate());
  ds.FieldByName(QStringLiteral("LOC_CODE")).SetAsInteger(GlobalSettings().DefaultLocation);
  ds.FieldByName(QStringLiteral("GROUP_ID")).SetAsInteger(1);
}

TAbsenceSummary& TDBFDataModule::RulesSummary(std::unique_ptr<TAbsenceSummary>* fresh) {
  if (OwnerClass() != OwnerKind::Recalc) {
    *fresh = std::make_unique<TAbsenceSummary>(this);
    return **fresh;
  }
  if (!kept_summary_) kept_summary_ = std::make_unique<TAbsenceSummary>(this);
  return *kept_summary_;
}

void TDBFDataModule::tblEmployeeBeforeEdit(data::DataSet& ds) {
  OldStartDate = ds.FieldByName(kStartDate).AsDate();
  OldEndDate = ds.FieldByName(kEndDate).AsDate();
  if (OwnerClass() == OwnerKind::PersonDetails) owner_->SetModified();
}

void TDBFDataModule::tblEmployeeBeforePost(data::DataSet& ds) {
  const OwnerKind owner = OwnerClass();
  try {
    tblYears.EnsureOpen();
    tblEmpYear.EnsureOpen();
    if (IsEmployeeForm(owner)) {
      if (owner == OwnerKind::PersonDetails) owner_->SetModified();
      CheckEmployeeFields(ds, tblYears);
      ConfirmLeaving(ds, OldEndDate);
    } else if (owner == OwnerKind::Recalc &&
               ds.FieldByName(kSignature).AsString().trimmed().isEmpty()) {
      Sign(ds);
    }
    const qint64 year_code = EnsureYearRow(*this, ds);
    if (owner == OwnerKind::Recalc && year_code >= 0) CarryForward(*this, ds, year_code);
    if (owner == OwnerKind::NewEmployee || owner == OwnerKind::Recalc || HasAbsencesRight()) {
      tblTransaction.EnsureOpen();
      tblTransCode.EnsureOpen();
      std::unique_ptr<TAbsenceSummary> fresh;
      TAbsenceSummary& summary = RulesSummary(&fresh);
      summary.CalculateForDate(ds.FieldByName(kEmpHid).AsInteger(), QDate::currentDate());
      ds.FieldByName(QStringLiteral("DAYSLEFT")).SetAsFloat(summary.Balance);
      if (owner == OwnerKind::PersonDetails) owner_->RefreshSummary();
    }
    if (owner == OwnerKind::PersonDetails && ds.FieldByName(kStartDate).AsDate() != OldStartDate)
      owner_->RefillYearList();
  } catch (const std::exception& e) {
    FocusEmployeeError(owner_, owner, e);
  }
}

void TDBFDataModule::tblEmployeePAIDHOURSValidate(data::Field& field) {
  if (GlobalSettings().CorvelMode) return;
  const double contracted = field.OwnerDataSet().FieldByName(kWgHours).AsFloat();
  if (contracted > 0)
    field.OwnerDataSet()
        .FieldByName(QStringLiteral("WHOLETIME"))
        .SetAsFloat(field.AsFloat() / contracted);
}

void TDBFDataModule::tblEmployeeWGHOURSValidate(data::Field& field) {
  if (GlobalSettings().CorvelMode || field.AsFloat() <= 0) return;
  data::DataSet& ds = field.OwnerDataSet();
  ds.FieldByName(QStringLiteral("WHOLETIME"))
      .SetAsFloat(ds.FieldByName(QStringLiteral("PAIDHOURS")).AsFloat() / field.AsFloat());
}

// The entitlement is cut by the part of the year before the start date; a
// year that ends on its first day and starts before the employee gives none.
// Rows added while tblEmployee or tblYears is closed are left to their writer.
void TDBFDataModule::tblEmpYearNewRecord(data::DataSet& ds) {
  if (!tblEmployee.Active() || !tblYears.Active()) return;
  const QDate start = tblEmployee.FieldByName(kStartDate).AsDate();
  const QDate year_start = tblYears.FieldByName(kYearStart).AsDate();
  const QDate year_end = tblYears.FieldByName(kYearEnd).AsDate();
  double factor = 1;
  if (year_start < start) {
    const double span = double(year_start.daysTo(year_end));
    factor = span > 0 ? 1 - double(year_start.daysTo(start)) / span : 0;
    if (factor < 0) factor = 0;
  }
  ds.FieldByName(kEmpHid).SetAsInteger(tblEmployee.FieldByName(kEmpHid).AsInteger());
  ds.FieldByName(kYearCode).SetAsInteger(tblYears.FieldByName(kYearCode).AsInteger());
  double annual = 0, sick = 0;
  if (PositionOnGrade(tblGrade, tblEmployee.FieldByName(kGradeCode).AsInteger())) {
    annual = tblGrade.FieldByName(QStringLiteral("ANNUAL")).AsFloat();
    sick = tblGrade.FieldByName(QStringLiteral("UNSICK")).AsFloat();
  }
  // Halves go to the even number (the default rounding mode).
  ds.FieldByName(QStringLiteral("LEAVE")).SetAsFloat(std::nearbyint(annual * factor));
  ds.FieldByName(QStringLiteral("SICK")).SetAsFloat(std::nearbyint(sick * factor));
}

void TDBFDataModule::tblEmpYearBeforeEdit(data::DataSet&) {
  if (OwnerClass() == OwnerKind::PersonDetails) owner_->SetModified();
}

void TDBFDataModule::tblEmpYearBeforePost(data::DataSet&) {
  if (OwnerClass() == OwnerKind::PersonDetails) owner_->SetModified();
}

}  // namespace core
