// The absence rules: the events of tblTransaction. Every absence row, in
// whichever window it is entered, gets its status, its length in working days
// (or the ratio of its period for a single day), stays inside one holiday year
// and after the employee's start, is checked for overlaps with the employee's
// other linked absences, is numbered within the employee and, in the request
// and recalculation windows, stamped with a signature.
#include <vector>

#include "core/columns.h"
#include "core/dialogs.h"
#include "core/dmDBF.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "data/format.h"

namespace core {

namespace {

[[noreturn]] void Refuse(const QString& message) { throw data::Exception(message); }

// Moves `codes` (TRANSCOD, any order) onto the row of `code`; false when none.
bool PositionOnCode(data::Table& codes, qint64 code) {
  codes.EnsureOpen();
  return codes.Locate(kTransCode, {code});
}

bool LinkToSet(data::Table& codes, bool found) {
  return found && !codes.FieldByName(kLinkTo).AsString().trimmed().isEmpty();
}

QString OverlapText(const QString& description, const QDate& start, const QDate& end) {
  const QString format = QStringLiteral("dd mmm yyyy");
  if (end != start)
    return QStringLiteral("Overlaps %1 between %2 and %3")
        .arg(description, data::FormatDate(format, start), data::FormatDate(format, end));
  return QStringLiteral("Overlaps %1 on %2").arg(description, data::FormatDate(format, start));
}

// The request window's date checks.
void CheckRequestDates(const data::DataSet& ds) {
  const QDate start = ds.FieldByName(kStartDate).AsDate();
  const QDate end = ds.FieldByName(kEndDate).AsDate();
  if (start.isValid() && start < QDate::currentDate())
    Refuse(QStringLiteral("Requested absence must be today or later."));
  if (end.isValid() && start > end)
    Refuse(QStringLiteral("End Date must be later than Start Date"));
}

// The year the absence starts in is the first whose YEAR_END is on or after its
// start; past the last year the search ends on the last one. No years: no check.
void CheckHolidayYear(data::Table& years, const data::DataSet& ds) {
  const QDate start = ds.FieldByName(kStartDate).AsDate();
  const QDate end = ds.FieldByName(kEndDate).AsDate();
  years.EnsureOpen();
  years.SetIndexName(QStringLiteral("YEAR_END"));
  if (start.isValid())
    years.FindNearest({start});
  else
    years.First();
  if (!years.IsEmpty()) {
    const QDate year_end = years.FieldByName(QStringLiteral("YEAR_END")).AsDate();
    if (end > year_end)
      Refuse(QStringLiteral("Absence must occur within one holiday year.\r\n"
                            "Please split absence into two separate absences.\r\n"
                            "The first absence must end on or before ") +
             data::FormatDate(GlobalSettings().FourDigitDateFormat, year_end) + ".");
  }
  years.Close();
}

// The overlap warning's text for the posted row `ds` of `posted`: one entry per
// other row of the employee, with a linked code, sharing a day with it.
QString OverlapWarning(TDBFDataModule& dm, const data::Table& posted, const data::DataSet& ds) {
  data::Table& scan = dm.tblTransactCalc;
  scan.Close();
  scan.SetDatabaseName(posted.DatabaseName());
  scan.SetTableName(posted.TableName());
  scan.SetIndexName(kEmpHid);
  scan.Open();
  const qint64 emp_hid = ds.FieldByName(kEmpHid).AsInteger();
  const QDate start = ds.FieldByName(kStartDate).AsDate();
  const QDate end = ds.FieldByName(kEndDate).AsDate();
  // A row being inserted is not in the file yet; RecNo then names another row.
  const int own_recno = ds.State() == data::DataSetState::kInsert ? 0 : ds.RecNo();
  if (emp_hid >= 1) scan.SetRange({emp_hid}, {emp_hid});  // a saved employee's rows only

  QString warning;
  for (scan.First(); !scan.Eof(); scan.Next()) {
    if (!LinkToSet(dm.tblTransCode,
                   PositionOnCode(dm.tblTransCode, scan.FieldByName(kTransCode).AsInteger())))
      continue;
    if (own_recno != 0 && scan.RecNo() == own_recno) continue;
    const QDate row_start = scan.FieldByName(kStartDate).AsDate();
    const QDate row_end = scan.FieldByName(kEndDate).AsDate();
    if (row_start > end || row_end < start) continue;
    if (!warning.trimmed().isEmpty()) warning += QStringLiteral(" and\n\r");
    warning += OverlapText(dm.tblTransCode.FieldByName(QStringLiteral("DESCRIPT")).AsString(),
                           row_start, row_end);
  }
  scan.CancelRange();
  return warning;
}

// Asks whether an overlapping new absence is saved anyway; No aborts silently.
void ConfirmOverlaps(const QString& warning) {
  Dialogs& dialogs = CurrentDialogs();
  dialogs.Beep(BeepKind::Asterisk);  // the information sound
  const QString question = warning + QStringLiteral(".\r\n\r\nSave absence anyway");
  if (dialogs.Message(MessageKind::Confirmation, question, Buttons::YesNo) != Answer::Yes)
    data::Abort();
}

// TRANS_HID := the employee's highest number in `check` (order EMP_HID2) + 1.
void AssignAbsenceNumber(data::Table& check, data::DataSet& ds) {
  const qint64 emp_hid = ds.FieldByName(kEmpHid).AsInteger();
  if (check.IndexName().compare(QStringLiteral("EMP_HID2"), Qt::CaseInsensitive) != 0)
    check.SetIndexName(QStringLiteral("EMP_HID2"));
  const QString prefix = RoutineLibrary().PadLeftSpaces(QString::number(emp_hid), 10);
  const qint64 last = check.SeekLast({prefix}) ? check.FieldByName(kTransHid).AsInteger() : 0;
  ds.FieldByName(kTransHid).SetAsInteger(last + 1);
}

bool SignatureBlank(const data::DataSet& ds) {
  return ds.FieldByName(kSignature).AsString().trimmed().isEmpty();
}

}  // namespace

void TDBFDataModule::InstallAbsenceRules() {
  data::Table& t = tblTransaction;
  rule_handles_.push_back(
      t.AfterOpen.Add([this](data::DataSet& ds) { tblTransactionAfterOpen(ds); }));
  rule_handles_.push_back(
      t.OnNewRecord.Add([this](data::DataSet& ds) { tblTransactionNewRecord(ds); }));
  rule_handles_.push_back(
      t.BeforeEdit.Add([this](data::DataSet& ds) { tblTransactionBeforeEdit(ds); }));
  rule_handles_.push_back(
      t.BeforePost.Add([this](data::DataSet& ds) { tblTransactionBeforePost(ds); }));
  rule_handles_.push_back(
      t.AfterPost.Add([this](data::DataSet& ds) { tblTransactionAfterPost(ds); }));
  rule_handles_.push_back(
      t.AfterDelete.Add([this](data::DataSet& ds) { tblTransactionAfterDelete(ds); }));
  rule_handles_.push_back(t.AddField(kStartDate).OnValidate.Add([this](data::Field& f) {
    tblTransactionSTART_DATEValidate(f);
  }));
  data::Field& end_date = t.AddField(kEndDate);
  rule_handles_.push_back(
      end_date.OnValidate.Add([this](data::Field& f) { tblTransactionEND_DATEValidate(f); }));
  rule_handles_.push_back(
      end_date.OnChange.Add([this](data::Field& f) { tblTransactionEND_DATEChange(f); }));
  rule_handles_.push_back(
      t.AddField(QStringLiteral("PRD_CODE")).OnValidate.Add([this](data::Field& f) {
        tblTransactionPRD_CODEValidate(f);
      }));
  rule_handles_.push_back(
      dsTransaction.OnDataChange.Add([this](data::Field* f) { dsTransactionDataChange(f); }));
}

void TDBFDataModule::tblTransactionAfterOpen(data::DataSet&) { ValidateFields = 1; }

void TDBFDataModule::tblTransactionNewRecord(data::DataSet& ds) {
  ds.FieldByName(kTaken).SetAsString(QStringLiteral("U"));
}

void TDBFDataModule::tblTransactionBeforeEdit(data::DataSet&) {
  if (OwnerClass() == OwnerKind::PersonDetails) owner_->SetModified();
}

void TDBFDataModule::CalcDuration() {
  const QDate start = tblTransaction.FieldByName(kStartDate).AsDate();
  const QDate end = tblTransaction.FieldByName(kEndDate).AsDate();
  if (!start.isValid() || !end.isValid()) return;
  tblGrade.EnsureOpen();
  tblGrade.Locate(QStringLiteral("GRADE_CODE"),
                  {tblEmployee.FieldByName(QStringLiteral("GRADE_CODE")).AsInteger()});
  tblTransaction.FieldByName(kDuration).SetAsFloat(
      RoutineLibrary().CountWorkingDays(tblGrade, start, end));
}

void TDBFDataModule::tblTransactionSTART_DATEValidate(data::Field& field) {
  if (ValidateFields != 1) return;
  CalcDuration();
  data::Field& end_date = tblTransaction.FieldByName(kEndDate);
  if (end_date.IsNull()) end_date.SetAsDate(field.AsDate());
}

void TDBFDataModule::tblTransactionEND_DATEValidate(data::Field&) {
  if (ValidateFields == 1) CalcDuration();
}

void TDBFDataModule::tblTransactionEND_DATEChange(data::Field&) {
  if (OwnerClass() == OwnerKind::PersonDetails) owner_->SetModified();
}

void TDBFDataModule::tblTransactionPRD_CODEValidate(data::Field& field) {
  if (ValidateFields != 1) return;
  if (tblTransaction.FieldByName(kEndDate).AsDate() !=
      tblTransaction.FieldByName(kStartDate).AsDate())
    return;
  tblPeriod.EnsureOpen();
  if (tblPeriod.Locate(QStringLiteral("PRD_CODE"), {field.AsInteger()}))
    tblTransaction.FieldByName(kDuration).SetAsFloat(
        tblPeriod.FieldByName(QStringLiteral("RATIO")).AsFloat());
}

void TDBFDataModule::tblTransactionBeforePost(data::DataSet& ds) {
  const bool inserting = ds.State() == data::DataSetState::kInsert;
  if (OwnerClass() == OwnerKind::Request) CheckRequestDates(ds);
  ds.FieldByName(kEmpHid).SetAsInteger(tblEmployee.FieldByName(kEmpHid).AsInteger());
  if (ds.FieldByName(kTaken).AsString().trimmed().isEmpty())
    ds.FieldByName(kTaken).SetAsString(QStringLiteral("U"));
  // Dates hold no time of day here, so there is nothing to cut; the validators
  // are on after the post whatever its outcome.
  ValidateFields = 1;

  CheckHolidayYear(tblYears2, ds);
  if (tblEmployee.FieldByName(kStartDate).AsDate() > ds.FieldByName(kStartDate).AsDate())
    Refuse(QStringLiteral("Absence must start on or after employee's start date"));
  if (ds.FieldByName(kDuration).AsFloat() < 0)
    Refuse(QStringLiteral("Duration of absence cannot be negative"));
  if (ds.FieldByName(kTransCode).AsString().trimmed().isEmpty())
    Refuse(QStringLiteral("Absence Code must be entered"));

  const bool linked =
      LinkToSet(tblTransCode, PositionOnCode(tblTransCode, ds.FieldByName(kTransCode).AsInteger()));
  if (inserting && linked) {
    const QString warning = OverlapWarning(*this, tblTransaction, ds);
    if (!warning.trimmed().isEmpty()) ConfirmOverlaps(warning);
  }

  if (tblCheck.Active() && SignatureBlank(ds)) AssignAbsenceNumber(tblCheck, ds);
  const OwnerKind owner = OwnerClass();
  if ((owner == OwnerKind::Request || owner == OwnerKind::Recalc) && SignatureBlank(ds)) {
    const TOurRecordSignature signature(
        {ds.FieldByName(kEmpHid).AsInteger(), ds.FieldByName(kTransHid).AsInteger()});
    ds.FieldByName(kSignature).SetAsString(signature.Signature());
  }
}

void TDBFDataModule::tblTransactionAfterPost(data::DataSet&) {
  if (OwnerClass() == OwnerKind::PersonDetails) owner_->RefreshSummary();
}

void TDBFDataModule::tblTransactionAfterDelete(data::DataSet&) {
  if (OwnerClass() == OwnerKind::PersonDetails) owner_->RefreshSummary();
}

void TDBFDataModule::dsTransactionDataChange(data::Field* field) {
  if (field != nullptr || OwnerClass() != OwnerKind::PersonDetails) return;
  owner_->EnableTakenButtons(tblTransaction.Active() && !tblTransaction.IsEmpty());
}

}  // namespace core
