// The rules of the small tables: the lookup tables (a number from NEXTNO for a
// new key, an audit row per add and update), titles, holiday years, users and
// profiles, approval groups, the per-employee detail tables of the employee
// window, the weekly time-sheet work table and the import's mapping tables.
// The delete guards and "Deleted" audit rows of the lookup tables are those of
// counters.cpp.
#include <memory>

#include "core/catalogue.h"
#include "core/dmDBF.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "core/password.h"
#include "core/userrecord.h"

namespace core {
namespace {

using data::DataSet;
using data::DataSetState;

// The table is a pointer to member, so one constant list can serve whichever module instance
// installs the rules. The key column and its NEXTNO counter are named separately because they can
// differ, as HOL_CODE and HOLIDAY do.
struct LookupRule {
  data::Table TDBFDataModule::*table;
  const char* key;
  const char* counter;
  const char* noun;
  const char* description;
};

// The installed handlers keep references to these rows, so the array must live as long as they do.
// Two tables have a JOB_CODE key but draw from different counters, JOB_TIT and JOB_CODE, so their
// numbers run independently.
const LookupRule kLookupRules[] = {
    {&TDBFDataModule::tblTransCode, "TRANS_CODE", "TRANS_CODE", "Absence Type", "DESCRIPT"},
    {&TDBFDataModule::tblPeriod, "PRD_CODE", "PRD_CODE", "Period", "PRD_DESC"},
    {&TDBFDataModule::tblLocation, "LOC_CODE", "LOC_CODE", "Location", "LOC_DESC"},
    {&TDBFDataModule::tblHolidays, "HOL_CODE", "HOLIDAY", "Holiday", "HOL_DESC"},
    {&TDBFDataModule::tblDeptHead, "DEPT_CODE", "DEPT_CODE", "Department", "DEPT_DESC"},
    {&TDBFDataModule::tblStatus, "STAT_CODE", "STAT_CODE", "Status", "STAT_DESC"},
    {&TDBFDataModule::tblJob, "JOB_CODE", "JOB_TIT", "Job Title", "DESCRIPT"},
    {&TDBFDataModule::tblJobCode, "JOB_CODE", "JOB_CODE", "Job Code", "DESCRIPT"},
    {&TDBFDataModule::tblMarital, "MAR_HID", "MARITAL", "Marital Status", "DESCRIPT"},
    {&TDBFDataModule::tblUserProf, "PROFILE_ID", "USER_PROF", "User Profile", "PROF_DESC"},
};

QString Text(const DataSet& ds, const char* column) {
  return ds.FieldByName(QLatin1String(column)).AsString().trimmed();
}

bool Inserting(const DataSet& ds) { return ds.State() == DataSetState::kInsert; }

// Sets `column` from NEXTNO `counter` when it is 0 or empty.
void NumberWhenZero(TDBFDataModule& dm, DataSet& ds, const char* column, const char* counter) {
  data::Field& key = ds.FieldByName(QLatin1String(column));
  if (key.IsNull() || key.AsInteger() == 0) key.SetAsInteger(dm.NextNumber(counter));
}

// Picks the verb from the row's state, so it must run while the row is still in insert or edit.
// Callers put it after their checks, so that a refused post writes no audit row.
void AuditPost(TDBFDataModule& dm, const DataSet& ds, const QString& noun, const char* column) {
  dm.WriteAudit(QStringLiteral("%1 %2 : %3")
                    .arg(Inserting(ds) ? QStringLiteral("Added") : QStringLiteral("Updated"), noun,
                         Text(ds, column)));
}

// The message comes first, then Abort leaves the handler, so the numbering and audit steps that
// follow in the caller are not reached.
[[noreturn]] void InfoAndAbort(const QString& message) {
  RoutineLibrary().InfoMsg(message);
  data::Abort();
}

[[noreturn]] void ErrorAndAbort(const QString& message) {
  RoutineLibrary().ErrorMsg(message);
  data::Abort();
}

// The logged-on user's own profile keeps log-on, user maintenance, settings
// and the audit trail.
void KeepOwnAdministrationRights(DataSet& ds) {
  const auto& user = GlobalSettings().User;
  // Without a logged-on user, or for another profile, the rights stay as entered. For the user's
  // own profile the four rights are put back to "Y" at each post, whatever was chosen in the row.
  if (!user || ds.FieldByName(QStringLiteral("PROFILE_ID")).AsInteger() != user->ProfileId) return;
  for (const char* right : {"ALLOWED_ON", "MOD_USERS", "MOD_PARAMS", "AUDIT"})
    ds.FieldByName(QLatin1String(right)).SetAsString(QStringLiteral("Y"));
}

void ProfileNewRecord(DataSet& ds) {
  // Depends on the field order: the first two fields are left alone and every later one that is
  // not computed starts as "N". A column added after them gets "N" too, while one inserted before
  // them would shift the start.
  for (int i = 2; i < ds.FieldCount(); ++i)
    if (!ds.FieldAt(i).IsComputed()) ds.FieldAt(i).SetAsString(QStringLiteral("N"));
}

// Titles are unique whatever their case ("Mr" and "MR" are one title).
void TitlesBeforePost(TDBFDataModule& dm, DataSet& ds) {
  const QString title = Text(ds, "TITLE").toUpper();
  bool duplicate = false;
  if (!title.isEmpty()) {
    // A second cursor does the scan, so the position of the table being posted does not move.
    data::Table titles;
    titles.SetDatabaseName(GlobalSettings().DataDir);
    titles.SetTableName(QStringLiteral("TITLES.DBF"));
    titles.SetReadOnly(true);
    titles.Open();
    // Record 0 matches no stored row, so a new title is compared with all of them. An edited title
    // skips its own record, which lets "Mr" be changed to "MR" in place.
    const int own = Inserting(ds) ? 0 : ds.RecNo();
    for (titles.First(); !titles.Eof() && !duplicate; titles.Next())
      duplicate =
          titles.RecNo() != own &&
          titles.FieldByName(QStringLiteral("TITLE")).AsString().trimmed().toUpper() == title;
  }
  if (duplicate) throw data::Exception(QStringLiteral("Duplicate Titles are not allowed."));
  RoutineLibrary().CheckUnique(ds, QStringLiteral("TITLES.DBF"), QStringLiteral("TITLE"), {title},
                               QStringLiteral("Titles"));
  AuditPost(dm, ds, QStringLiteral("Title"), "TITLE");
}

// Whether a stored year shares a day with [start, end], the posted row's own
// stored row (same YEAR_CODE) left out.
bool OverlapsStoredYear(qint64 own_code, const QDate& start, const QDate& end) {
  data::Table years;
  years.SetDatabaseName(GlobalSettings().DataDir);
  years.SetTableName(QStringLiteral("YEARS.DBF"));
  years.SetIndexName(QStringLiteral("YEAR_START"));
  years.SetReadOnly(true);
  years.Open();
  for (years.First(); !years.Eof(); years.Next()) {
    // A code of 0 means the row is not numbered yet, so nothing is left out of the comparison.
    if (own_code != 0 && years.FieldByName(QStringLiteral("YEAR_CODE")).AsInteger() == own_code)
      continue;
    // Both ends belong to the year. A year starting on the very day another ends overlaps it; one
    // starting the day after does not.
    if (years.FieldByName(QStringLiteral("YEAR_START")).AsDate() <= end &&
        years.FieldByName(QStringLiteral("YEAR_END")).AsDate() >= start)
      return true;
  }
  return false;
}

// A year needs a description and both dates, starts before it ends and shares
// no day with another year.
void YearsBeforePost(TDBFDataModule& dm, DataSet& ds) {
  const QDate start = ds.FieldByName(QStringLiteral("YEAR_START")).AsDate();
  const QDate end = ds.FieldByName(QStringLiteral("YEAR_END")).AsDate();
  if (Text(ds, "DESCRIPT").isEmpty())
    InfoAndAbort(QStringLiteral("Year description must be entered"));
  if (!start.isValid()) InfoAndAbort(QStringLiteral("Year start must be entered"));
  if (!end.isValid()) InfoAndAbort(QStringLiteral("Year end must be entered"));
  // Equality is refused as well, so a year covers at least two days.
  if (start >= end) InfoAndAbort(QStringLiteral("Year start must be before year end"));
  data::Field& code = ds.FieldByName(QStringLiteral("YEAR_CODE"));
  // Runs after the date checks, since the comparison needs two valid dates in order. It also comes
  // before numbering, so a refused year does not draw a number.
  if (OverlapsStoredYear(code.AsInteger(), start, end))
    InfoAndAbort(QStringLiteral("Overlaps other years"));
  if (Inserting(ds)) NumberWhenZero(dm, ds, "YEAR_CODE", "YEARS");
  AuditPost(dm, ds, QStringLiteral("Year"), "DESCRIPT");
}

bool OwnerTypesPassword(OwnerKind kind) {
  return kind == OwnerKind::Users || kind == OwnerKind::Welcome || kind == OwnerKind::Password;
}

// The order matters: links and name are checked first, then the code is numbered, then the
// password is stored, and last the logged-on user's record is refreshed from the finished row.
void UsersBeforePost(TDBFDataModule& dm, DataSet& ds) {
  const OwnerKind owner = dm.OwnerClass();
  // Only the user maintenance window insists on both links; posts from other owners, such as a
  // password change, pass without this check.
  if (owner == OwnerKind::Users) {
    if (ds.FieldByName(QStringLiteral("PROFILE_ID")).AsInteger() == 0)
      ErrorAndAbort(QStringLiteral("A user profile must be linked to a user."));
    if (ds.FieldByName(QStringLiteral("PERSON_ID")).AsInteger() == 0)
      ErrorAndAbort(QStringLiteral("An employee must be linked to a user."));
  }
  // A new row's code counts as 0 until it is numbered; the name is what must
  // not be blank.
  data::Field& code = ds.FieldByName(QStringLiteral("USER_CODE"));
  if (code.IsNull()) code.SetAsInteger(0);
  const QString name = Text(ds, "USER_NAME");
  RoutineLibrary().CheckUnique(ds, QStringLiteral("USERS.DBF"), QStringLiteral("USER_NAME"),
                               {name.toUpper()}, QStringLiteral("User Names"));
  if (name.isEmpty()) throw data::Exception(QStringLiteral("Blank User Names are not allowed."));
  NumberWhenZero(dm, ds, "USER_CODE", "USERS");

  const std::optional<QString> handed = dm.HandedPassword();
  // What counts is that a password was handed over, not that it has text, so an empty one is
  // stored too. One handed over under any other owner is not stored, and the row keeps its
  // PASSWRD.
  const bool typed = OwnerTypesPassword(owner) && handed;
  const QString password = typed ? *handed : QString();
  if (typed) ds.FieldByName(QStringLiteral("PASSWRD")).SetAsString(HashPassword(password));
  dm.HandPassword(std::nullopt);  // stored in the row: a repeated post keeps it

  auto& user = GlobalSettings().User;
  const int user_code = int(code.AsInteger());
  // When the posted row is the logged-on user's own, the session gets a new record, so a changed
  // name, profile or employee applies at once. The password already held is kept if none was
  // typed.
  if (user && user->UserCode == user_code) {
    user =
        std::make_shared<TUserRecord>(user_code, name, typed ? password : user->Password,
                                      int(ds.FieldByName(QStringLiteral("PROFILE_ID")).AsInteger()),
                                      int(ds.FieldByName(QStringLiteral("PERSON_ID")).AsInteger()));
  }
  AuditPost(dm, ds, QStringLiteral("User"), "USER_NAME");
}

void UsersBeforeDelete(TDBFDataModule& dm, DataSet& ds) {
  const QString name = Text(ds, "USER_NAME");
  // The comparison is by trimmed name and respects case. It throws before the audit row is
  // written, so a refused deletion leaves no "Deleted" entry.
  if (GlobalSettings().User && name == CurrentUserName().trimmed())
    throw data::Exception(QStringLiteral("Cannot delete currently logged on user"));
  dm.WriteAudit(QStringLiteral("Deleted User : ") + name);
}

// A new detail row of the current employee gets the number after the
// employee's last one in `cursor` (1 for the first), while the cursor is open.
void NextSubNumber(TDBFDataModule& dm, data::Table& cursor, DataSet& ds, const char* column) {
  data::Field& sub = ds.FieldByName(QLatin1String(column));
  // A row that already has a number keeps it, so editing does not renumber. With the cursor closed
  // the column is left as it is.
  if (!cursor.Active() || sub.AsInteger() != 0) return;
  // The employee comes from the current row of tblEmployee, not from the detail row, so that table
  // must be on the right employee when the detail is posted.
  const qint64 emp_hid = dm.tblEmployee.FieldByName(QStringLiteral("EMP_HID")).AsInteger();
  // Needs the cursor on an index ordered by employee and then by this column, so that the last
  // match holds the highest number: after 3 the new row gets 4.
  const bool found = cursor.SeekLast({emp_hid});
  sub.SetAsInteger(found ? cursor.FieldByName(QLatin1String(column)).AsInteger() + 1 : 1);
}

void DocumentBeforePost(TDBFDataModule& dm, DataSet& ds) {
  if (dm.OwnerClass() != OwnerKind::PersonDetails) return;
  QByteArray bytes;
  // The window reports what happened to its document, and bytes are used only when it changed.
  // Unchanged leaves the stored field untouched, so posting other columns does not rewrite it.
  switch (dm.Owner()->Document(&bytes)) {
    case DocumentState::Empty:
      ds.FieldByName(QStringLiteral("DOCUMENT")).Clear();
      break;
    case DocumentState::Changed:
      ds.FieldByName(QStringLiteral("DOCUMENT")).LoadFromBytes(bytes);
      break;
    case DocumentState::Unchanged:
      break;
  }
}

// One live line per employee and job code in a week's work table. The file
// is read through its line tag when it has one (a seek), else from the top.
void TempTSBeforePost(TDBFDataModule& dm, DataSet& ds) {
  const QString message = QStringLiteral("%1 already has entries for job code %2")
                              .arg(Text(ds, "FullName"), Text(ds, "JobDesc"));
  const QVariantList key{ds.FieldByName(QStringLiteral("EMP_HID")).AsVariant(),
                         ds.FieldByName(QStringLiteral("JOB_CODE")).AsVariant(), QString()};
  // The second cursor must read the same file as tblTempTS, so folder, name and scratch setting
  // are all taken over from it. Without a folder of its own the work table is looked for in the
  // temporary directory.
  const QString folder = dm.tblTempTS.DatabaseName();
  data::Table lines;
  lines.SetDatabaseName(folder.isEmpty() ? RoutineLibrary().GetTempDir() : folder);
  lines.SetTableName(dm.tblTempTS.TableName());
  lines.SetScratch(dm.tblTempTS.Scratch());
  lines.SetReadOnly(true);
  lines.Open();
  // The seek relies on the first tag of the work table's definition having its key parts in the
  // same order as the key above: employee, job code, deleted mark. Reordering the tags or the
  // parts would break it.
  const QString tag = TimeSheetWorkTable().tags.front().name;
  bool found = false;
  if (lines.IndexNames().contains(tag, Qt::CaseInsensitive)) {
    lines.SetIndexName(tag);
    found = lines.FindKey(key);
  } else {
    found = lines.Locate(QStringLiteral("EMP_HID;JOB_CODE;DELETED"), key);
  }
  // A line being inserted has no record number yet.
  const int own = ds.State() == DataSetState::kInsert ? 0 : ds.RecNo();
  // Finding the line itself is no clash: an edited line at record 5 that finds record 5 passes,
  // while finding record 3 is refused.
  const bool duplicate = found && lines.RecNo() != own;
  // Closed before either exception can be thrown; the message was built beforehand from the row
  // being posted.
  lines.Close();
  if (duplicate) throw data::Exception(message);
  if (ds.FieldCount() > 0 && ds.FieldAt(0).IsNull())
    throw data::Exception(QStringLiteral("Blank %1 are not allowed.").arg(message));
}

void MappingNewRecord(DataSet& ds) {
  ds.FieldByName(QStringLiteral("IN_USE")).SetAsString(QStringLiteral("N"));
  ds.FieldByName(QStringLiteral("DUMP")).SetAsString(QStringLiteral("N"));
}

}  // namespace

void TDBFDataModule::PostUser(const QString& typed_password) {
  handed_password_ = typed_password;
  // Clears the handed password on every way out, also when Post throws. UsersBeforePost clears it
  // too, but a post refused before that point would otherwise leave it waiting for the next user
  // row.
  struct Clear {
    std::optional<QString>& handed;
    ~Clear() { handed.reset(); }
  } clear{handed_password_};
  tblUsers.Post();
}

void TDBFDataModule::InstallLookupRules() {
  for (const LookupRule& rule : kLookupRules) {
    // Within the handler the key is numbered first, because the check for the user's own profile
    // compares PROFILE_ID. The audit row comes last and so shows the description as it will be
    // stored.
    rule_handles_.push_back((this->*rule.table).BeforePost.Add([this, &rule](DataSet& ds) {
      NumberWhenZero(*this, ds, rule.key, rule.counter);
      if (rule.table == &TDBFDataModule::tblUserProf) KeepOwnAdministrationRights(ds);
      AuditPost(*this, ds, QLatin1String(rule.noun), rule.description);
    }));
  }
  rule_handles_.push_back(tblPeriod.OnNewRecord.Add(
      [](DataSet& ds) { ds.FieldByName(QStringLiteral("RATIO")).SetAsFloat(1); }));
  rule_handles_.push_back(tblLocation.OnNewRecord.Add(
      [](DataSet& ds) { ds.FieldByName(QStringLiteral("FIRST_DAY")).SetAsInteger(0); }));
  rule_handles_.push_back(tblUserProf.OnNewRecord.Add(ProfileNewRecord));
  rule_handles_.push_back(
      tblTitles.BeforePost.Add([this](DataSet& ds) { TitlesBeforePost(*this, ds); }));
  rule_handles_.push_back(
      tblYears.BeforePost.Add([this](DataSet& ds) { YearsBeforePost(*this, ds); }));
  rule_handles_.push_back(
      tblUsers.BeforePost.Add([this](DataSet& ds) { UsersBeforePost(*this, ds); }));
  rule_handles_.push_back(
      tblUsers.BeforeDelete.Add([this](DataSet& ds) { UsersBeforeDelete(*this, ds); }));

  // Unlike the lookup tables, a group is numbered when the row is created, not when it is posted,
  // so GROUP_ID is available while the group is still being filled in.
  rule_handles_.push_back(tblSecGroup.OnNewRecord.Add([this](DataSet& ds) {
    ds.FieldByName(QStringLiteral("GROUP_ID")).SetAsInteger(NextNumber("SEC_GROUP"));
  }));
  // A member row still in edit or insert is posted along with its group, so saving the group does
  // not leave that row pending.
  rule_handles_.push_back(tblSecGroup.BeforePost.Add([this](DataSet&) {
    if (tblSecEmp.State() == DataSetState::kEdit || tblSecEmp.State() == DataSetState::kInsert)
      tblSecEmp.Post();
  }));

  // Each detail table is paired with its own check cursor, used only to find the employee's last
  // number: tblCheck2 for locations, tblCheck3 for references and tblCheck4 for documents. The
  // pairs must stay matched, because the same column is read from the cursor and written to the
  // row.
  rule_handles_.push_back(tblEmpLoc.BeforePost.Add(
      [this](DataSet& ds) { NextSubNumber(*this, tblCheck2, ds, "LOC_HID"); }));
  rule_handles_.push_back(tblEmpRef.OnNewRecord.Add([](DataSet& ds) {
    ds.FieldByName(QStringLiteral("CONTACTED")).SetAsString(QStringLiteral("N"));
  }));
  rule_handles_.push_back(tblEmpRef.BeforePost.Add(
      [this](DataSet& ds) { NextSubNumber(*this, tblCheck3, ds, "REF_HID"); }));
  rule_handles_.push_back(tblEmpDocs.BeforePost.Add([this](DataSet& ds) {
    NextSubNumber(*this, tblCheck4, ds, "DOC_HID");
    DocumentBeforePost(*this, ds);
  }));
  // Marks the employee window as modified as soon as an address goes into edit, before any value
  // has changed. Edits under another owner do not touch that state.
  rule_handles_.push_back(tblEmpAddr.BeforeEdit.Add([this](DataSet&) {
    if (OwnerClass() == OwnerKind::PersonDetails) owner_->SetModified();
  }));
  rule_handles_.push_back(
      tblTempTS.BeforePost.Add([this](DataSet& ds) { TempTSBeforePost(*this, ds); }));
  // All five mapping tables share one handler, so each must have both the IN_USE and the DUMP
  // column.
  for (data::Table* mapping : {&tblimDept, &tblImGrade, &tblImJobT, &tblImStat, &tblImLoc})
    rule_handles_.push_back(mapping->OnNewRecord.Add(MappingNewRecord));
}

}  // namespace core
