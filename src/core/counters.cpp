// Counters (NEXTNO), the audit trail (AUDIT) and the delete guards.
#include <QDateTime>
#include <QThread>

#include <atomic>

#include "core/catalogue.h"
#include "core/dmDBF.h"
#include "core/globals.h"
#include "core/userrecord.h"

namespace core {
namespace {

// The catalogue tag of `file` ("EMPLOYEE.DBF") keyed on `column` alone (the
// column itself or STR(column,n)); empty when there is none.
QString TagOnColumn(const QString& file, const QString& column) {
  // For column "emp_hid", both EMP_HID and STR(EMP_HID,10) match, while STR(EMP_HID,10)+YEAR_CODE
  // does not: a compound key cannot be searched with this column's value alone. The first match in
  // catalogue order wins.
  const TableSpec* layout = FindTableSpec(file);
  if (layout == nullptr) return QString();
  const QString name = column.toUpper();
  for (const TagSpec& tag : layout->tags) {
    const QString expression = tag.expression.toUpper();
    if (expression == name) return tag.name;
    if (expression.startsWith(QStringLiteral("STR(") + name + QLatin1Char(',')) &&
        expression.endsWith(QLatin1Char(')')) && !expression.contains(QLatin1Char('+')))
      return tag.name;
  }
  return QString();
}

// With the default pause of 20 ms, 100 attempts wait 99 times, so a blocked row costs about two
// seconds before NextNumber gives up.
constexpr int kNextNumberAttempts = 100;
std::atomic<int> next_number_pause_ms{20};

// A fresh table object on `file` of the data directory.
void PointAtData(data::Table* table, const QString& file) {
  table->SetDatabaseName(GlobalSettings().DataDir);
  table->SetTableName(file);
}

// One attempt: the row's lock, +1, post. 0 when the row could not be edited.
int TryIncrement(data::Table& nextno, const QString& counter) {
  // Only moving to the row and locking it may fail quietly and be retried. An error from the field
  // lookup or from Post goes on to the caller.
  try {
    nextno.First();
    nextno.Edit();
  } catch (const data::EDatabaseError&) {
    return 0;
  }
  data::Field& field = nextno.FieldByName(counter);
  // The value is read after Edit, under the row's lock, so two stations cannot raise the same old
  // value. A stored 41 becomes 42, which is both posted and returned.
  field.SetAsInteger(field.AsInteger() + 1);
  nextno.Post();
  return int(field.AsInteger());
}

}  // namespace

// An empty linked_file means the delete is never blocked (HOLIDAY, TITLES); an empty
// description_column means it is not audited (SECGRP). Key and link columns may differ in name, as
// MAR_HID and MARITAL do. The installed handlers keep references to these entries, so the list
// must stay static and unchanged.
const std::vector<DeleteGuard>& DeleteGuards() {
  static const std::vector<DeleteGuard> guards{
      {"DEPTHEAD", "DEPT_CODE", "EMPLOYEE.DBF", "DEPT_CODE", "Department", "Employee", "DEPT_DESC"},
      {"LOCATION", "LOC_CODE", "EMPLOYEE.DBF", "LOC_CODE", "Location", "Employee", "LOC_DESC"},
      {"STATUS", "STAT_CODE", "EMPLOYEE.DBF", "STAT_CODE", "Status", "Employee", "STAT_DESC"},
      {"JOB", "JOB_CODE", "EMPLOYEE.DBF", "JOB_CODE", "Job Title", "Employee", "DESCRIPT"},
      {"MARITAL", "MAR_HID", "EMPLOYEE.DBF", "MARITAL", "Marital Status", "Employee", "DESCRIPT"},
      {"GRADES", "GRADE_CODE", "EMPLOYEE.DBF", "GRADE_CODE", "Grade", "Employee", "GRADE_DESC"},
      {"SECGRP", "GROUP_ID", "EMPLOYEE.DBF", "GROUP_ID", "Security Group", "Employee", ""},
      {"PERIOD", "PRD_CODE", "TRANSACT.DBF", "PRD_CODE", "Period", "Absence", "PRD_DESC"},
      {"TRANSCOD", "TRANS_CODE", "TRANSACT.DBF", "TRANS_CODE", "Absence Type", "Absence",
       "DESCRIPT"},
      {"YEARS", "YEAR_CODE", "EMPYEAR.DBF", "YEAR_CODE", "Year", "Employee", "DESCRIPT"},
      {"USERPROF", "PROFILE_ID", "USERS.DBF", "PROFILE_ID", "User Profile", "User", "PROF_DESC"},
      {"JOBCODE", "JOB_CODE", "TSHEET.DBF", "JOB_CODE", "Job Code", "Timesheet Entry", "DESCRIPT"},
      {"HOLIDAY", "", "", "", "Holiday", "", "HOL_DESC"},
      {"TITLES", "", "", "", "Title", "", "TITLE"},
  };
  return guards;
}

void TDBFDataModule::SetNextNumberPause(int milliseconds) { next_number_pause_ms = milliseconds; }

int TDBFDataModule::NextNumber(const QString& counter_name) {
  int number = 0;
  {
    data::Table nextno;
    PointAtData(&nextno, QStringLiteral("NEXTNO.DBF"));
    nextno.Open();
    // 0 stands for "no number yet", which works because counters start at 0 and the first number
    // given out is 1.
    for (int attempt = 0; attempt < kNextNumberAttempts && number == 0; ++attempt) {
      if (attempt > 0) QThread::msleep(unsigned(next_number_pause_ms.load()));
      number = TryIncrement(nextno, counter_name);
    }
  }
  if (number == 0) throw data::Exception(QStringLiteral("Unable to assign unique number"));
  return number;
}

void TDBFDataModule::AddAuditEntry(const QString& action, const QString& user_name) {
  // The table is left as it was found: a caller that already has it open keeps it open.
  const bool was_open = tblAudit.Active();
  if (!was_open) tblAudit.Open();
  tblAudit.Append();
  // Taken once so that DATE and TIME belong to the same moment, even around midnight.
  const QDateTime now = QDateTime::currentDateTime();
  tblAudit.FieldByName(QStringLiteral("USER")).SetAsString(user_name);
  tblAudit.FieldByName(QStringLiteral("DATE")).SetAsDate(now.date());
  tblAudit.FieldByName(QStringLiteral("TIME")).SetAsString(now.time().toString("hh:mm:ss"));
  // Longer texts are cut to their first 40 characters, so the start of an action should say what
  // matters.
  tblAudit.FieldByName(QStringLiteral("ACTION")).SetAsString(action.left(40));
  tblAudit.Post();
  if (!was_open) tblAudit.Close();
}

void TDBFDataModule::WriteAudit(const QString& action) {
  // With no user set there is nobody to name in the entry, so nothing is written.
  if (!GlobalSettings().User) return;
  AddAuditEntry(action, CurrentUserName());
}

void TDBFDataModule::CheckNoLinkedRecords(data::DataSet& row, const QString& linked_file,
                                          const QString& key_column, const QString& linked_noun,
                                          const QString& owner_noun, const QString& link_column) {
  const data::Field& key = row.FieldByName(key_column);
  // A row without a key value cannot be referred to, so the delete may go on.
  if (key.IsNull()) return;
  bool found = false;
  {
    data::Table linked;
    PointAtData(&linked, linked_file);
    linked.Open();
    const QString tag = TagOnColumn(linked_file, link_column);
    // The tag must be in the catalogue and also in the file itself, since older data may lack it.
    // Otherwise Locate answers the same question without that index.
    if (!tag.isEmpty() && linked.IndexNames().contains(tag, Qt::CaseInsensitive)) {
      linked.SetIndexName(tag);
      found = linked.FindKey({key.AsVariant()});
    } else {
      found = linked.Locate(link_column, {key.AsVariant()});
    }
  }
  if (found)
    throw data::Exception(
        QStringLiteral("Cannot delete %1 with linked %2 records").arg(owner_noun, linked_noun));
}

// Runs before the row is deleted, and an exception from the link check stops the delete. That
// check comes first so that a refused delete removes no memberships and writes no audit entry.
void TDBFDataModule::GuardedDelete(data::DataSet& ds, const DeleteGuard& guard) {
  if (!guard.linked_file.isEmpty())
    CheckNoLinkedRecords(ds, guard.linked_file, guard.key_column, guard.linked_noun,
                         guard.owner_noun, guard.link_column);
  if (guard.table == QLatin1String("SECGRP")) {
    const QVariant group = ds.FieldByName(QStringLiteral("GROUP_ID")).AsVariant();
    data::Table members;
    PointAtData(&members, QStringLiteral("SECEMP.DBF"));
    members.SetIndexName(QStringLiteral("GROUP_ID"));
    members.Open();
    members.SetRange({group}, {group});
    // Each delete shrinks the range, so the loop takes the first remaining row again instead of
    // stepping forward, and ends when the group has no SECEMP rows left.
    while (!members.IsEmpty()) {
      members.First();
      members.Delete();
    }
  }
  // The row still exists at this point, so its description can be read for the audit text.
  if (!guard.description_column.isEmpty())
    WriteAudit(QStringLiteral("Deleted %1 : %2")
                   .arg(guard.owner_noun, ds.FieldByName(guard.description_column).AsString()));
}

void TDBFDataModule::InstallDeleteGuards() {
  const std::pair<data::Table*, const char*> guarded[] = {
      {&tblDeptHead, "DEPTHEAD"}, {&tblLocation, "LOCATION"}, {&tblStatus, "STATUS"},
      {&tblJob, "JOB"},           {&tblMarital, "MARITAL"},   {&tblGrades2, "GRADES"},
      {&tblSecGroup, "SECGRP"},   {&tblPeriod, "PERIOD"},     {&tblTransCode, "TRANSCOD"},
      {&tblYears, "YEARS"},       {&tblUserProf, "USERPROF"}, {&tblJobCode, "JOBCODE"},
      {&tblHolidays, "HOLIDAY"},  {&tblTitles, "TITLES"},
  };
  // Pairs each table object with its guard by file name; a name absent from DeleteGuards would
  // install no handler. The handlers capture this module, and their handles are kept in
  // rule_handles_.
  for (const auto& [table, file] : guarded) {
    for (const DeleteGuard& guard : DeleteGuards()) {
      if (guard.table != QLatin1String(file)) continue;
      rule_handles_.push_back(
          table->BeforeDelete.Add([this, &guard](data::DataSet& ds) { GuardedDelete(ds, guard); }));
    }
  }
}

}  // namespace core
