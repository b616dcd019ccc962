// Saving the employee window: merging its private copies back into the data
// directory, and the delete cascade of the employee list.
//
// Every merged row is keyed within the employee: absences by SIGNATURE (a
// blank one never matches), holiday years, locations, referees and documents
// by their sub-number, addresses by ADDR_TYPE. MarkEmployeeCopies records each
// copy's rows by key; the merge compares against that record, so it writes
// only what the window changed and deletes only what the window removed.
#include <map>
#include <memory>
#include <optional>

#include <QDir>
#include <QFileInfo>

#include "core/columns.h"
#include "core/dialogs.h"
#include "core/dmDBF.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "data/errors.h"
#include "data/table.h"

namespace core {

// The rows of one copy by key: column names, then each row's values in that order.
struct CopiedRows {
  QStringList columns;
  std::map<QString, QVariantList> rows;
  bool marked = false;  // false: nothing is known of what was copied out
};

struct EmployeeCopies {
  qint64 emp_hid = 0;  // 0: a new employee (nothing was copied out)
  std::optional<CopiedRows> employee;
  std::map<QString, CopiedRows> tables;  // by live file name
};

namespace {

// How the rows of one per-employee table are keyed.
struct Dependent {
  data::Table TDBFDataModule::*copy;
  const char* file;
  const char* sub_key;  // SIGNATURE, ADDR_TYPE or a sub-number column
};

constexpr Dependent kDependents[] = {
    {&TDBFDataModule::tblTransaction, "TRANSACT", "SIGNATURE"},
    {&TDBFDataModule::tblEmpYear, "EMPYEAR", "YEAR_CODE"},
    {&TDBFDataModule::tblEmpLoc, "EMPLOC", "LOC_HID"},
    {&TDBFDataModule::tblEmpRef, "EMPREF", "REF_HID"},
    {&TDBFDataModule::tblEmpDocs, "EMPDOCS", "DOC_HID"},
    {&TDBFDataModule::tblEmpAddr, "EMPADDR", "ADDR_TYPE"},
};

bool IsTextKey(const QString& sub_key) { return sub_key == kSignature || sub_key == "ADDR_TYPE"; }

// The key of the current row; nullopt for a row that can never match (a blank SIGNATURE).
std::optional<QString> RowKey(const data::DataSet& ds, const QString& sub_key) {
  const data::Field& field = ds.FieldByName(sub_key);
  if (!IsTextKey(sub_key)) return QString::number(field.AsInteger());
  const QString text = field.AsString().trimmed();
  if (sub_key == kSignature && text.isEmpty()) return std::nullopt;
  return text;
}

QStringList ColumnNames(const data::DataSet& ds) {
  QStringList names;
  for (int i = 0; i < ds.FieldCount(); ++i)
    if (!ds.FieldAt(i).IsComputed()) names << ds.FieldAt(i).FieldName();
  return names;
}

QVariantList RowValues(const data::DataSet& ds, const QStringList& columns) {
  QVariantList values;
  for (const QString& column : columns) values << ds.FieldByName(column).AsVariant();
  return values;
}

// A bare cursor (no rules) on the file `module_table` is pointed at.
std::unique_ptr<data::Table> CopyCursor(const data::Table& module_table) {
  const QString data_dir = QDir(GlobalSettings().DataDir).canonicalPath();
  const QString folder = QFileInfo(module_table.FilePath()).absoluteDir().canonicalPath();
  if (!folder.isEmpty() && folder == data_dir)
    throw data::Exception(module_table.Name() + QStringLiteral(" is not on a private copy"));
  auto table = std::make_unique<data::Table>();
  table->SetDatabaseName(module_table.DatabaseName());
  table->SetTableName(module_table.TableName());
  table->Open();
  return table;
}

std::unique_ptr<data::Table> LiveCursor(const QString& file, const QString& order) {
  std::unique_ptr<data::Table> table = RoutineLibrary().NewDataTable(file);
  table->SetIndexName(order);
  table->Open();
  return table;
}

bool EmpDocsExists() { return RoutineLibrary().NewDataTable(QStringLiteral("EMPDOCS"))->Exists(); }

// Every row of `table` (opened on a copy) by key; rows of other employees and
// rows that cannot match are left out.
CopiedRows ReadRows(data::Table& table, const QString& sub_key, qint64 emp_hid) {
  CopiedRows copied{ColumnNames(table), {}, true};
  for (table.First(); !table.Eof(); table.Next()) {
    if (table.FieldByName(kEmpHid).AsInteger() != emp_hid) continue;
    if (std::optional<QString> key = RowKey(table, sub_key))
      copied.rows[*key] = RowValues(table, copied.columns);
  }
  return copied;
}

// Writes the copy's current row into `live` (in Edit or Insert): every column
// when `before` is null, else only the columns whose value differs from it.
void WriteColumns(const data::DataSet& copy, const QStringList& columns, const QVariantList* before,
                  data::DataSet& live) {
  for (int i = 0; i < columns.size(); ++i) {
    const QVariant value = copy.FieldByName(columns[i]).AsVariant();
    if (before && i < before->size() && (*before)[i] == value) continue;
    if (data::Field* field = live.FindField(columns[i])) field->SetAsVariant(value);
  }
}

// Makes `live` current on the employee's row with `key`.
bool FindLive(data::Table& live, qint64 emp_hid, const QString& sub_key, const QString& key) {
  if (sub_key == kSignature)
    return live.FindKey({key}) && live.FieldByName(kEmpHid).AsInteger() == emp_hid;
  if (IsTextKey(sub_key)) return live.FindKey({emp_hid, key});
  return live.FindKey({emp_hid, key.toLongLong()});
}

// A number for a row new in the window whose number the employee already
// has in the shared table (added there by someone else): one past the
// employee's highest in `tag` (STR(EMP_HID,10) + the number).
qint64 FreeNumber(const QString& file, const QString& tag, const QString& column, qint64 emp_hid) {
  std::unique_ptr<data::Table> numbers = LiveCursor(file, tag);
  numbers->SeekLast({emp_hid});
  return numbers->FieldByName(column).AsInteger() + 1;
}

QString EmployeeText(const data::DataSet& ds) {
  const QString name = (ds.FieldByName(QStringLiteral("FIRSTNAME")).AsString().trimmed() + ' ' +
                        ds.FieldByName(QStringLiteral("SURNAME")).AsString().trimmed())
                           .trimmed();
  return ds.FieldByName(QStringLiteral("EMP_NUM")).AsString() + ' ' + name;
}

// Gives the copy's current row `emp_hid`; a new absence also gets a free
// TRANS_HID and a new signature, and with `renumber` a sub-number one past
// the employee's highest in the shared table.
void PrepareCopyRow(data::Table& copy, const QString& file, const QString& sub_key, qint64 emp_hid,
                    bool new_row, bool renumber) {
  const bool new_absence = new_row && sub_key == kSignature;
  if (!new_absence && !renumber && copy.FieldByName(kEmpHid).AsInteger() == emp_hid) return;
  copy.Edit();
  copy.FieldByName(kEmpHid).SetAsInteger(emp_hid);
  if (new_absence) {
    qint64 trans_hid = copy.FieldByName(kTransHid).AsInteger();
    std::unique_ptr<data::Table> numbers = LiveCursor(file, QStringLiteral("EMP_HID2"));
    if (numbers->FindKey({emp_hid, trans_hid}))
      trans_hid = FreeNumber(file, QStringLiteral("EMP_HID2"), kTransHid, emp_hid);
    copy.FieldByName(kTransHid).SetAsInteger(trans_hid);
    copy.FieldByName(kSignature).SetAsString(TOurRecordSignature({emp_hid, trans_hid}).Signature());
  } else if (renumber) {
    copy.FieldByName(sub_key).SetAsInteger(FreeNumber(file, kEmpHid, sub_key, emp_hid));
  }
  copy.Post();
}

// Merges one per-employee copy into its live table. `copied` is what the copy
// held when it was marked (or last merged) and becomes what it holds now.
// A copied row unchanged in the window writes nothing; a changed one writes
// the columns that changed. A row new in the window is inserted, except that
// a holiday year or address type the employee already has is taken over.
// Live rows are deleted only when they were copied out and are gone from the copy.
// Each merged row is entered in `copied` at once, so that a save repeated after
// a failure finds it merged.
void MergeDependent(data::Table& module_copy, const QString& file, const QString& sub_key,
                    qint64 emp_hid, CopiedRows& copied) {
  std::unique_ptr<data::Table> copy = CopyCursor(module_copy);
  std::unique_ptr<data::Table> live =
      LiveCursor(file, sub_key == kSignature ? kSignature : kEmpHid);
  CopiedRows now{ColumnNames(*copy), {}, true};
  const bool same_columns = copied.columns == now.columns;
  const bool sub_number = !IsTextKey(sub_key) && sub_key != QLatin1String("YEAR_CODE");
  for (copy->First(); !copy->Eof(); copy->Next()) {
    std::optional<QString> key = RowKey(*copy, sub_key);
    const QVariantList* before = nullptr;
    if (key && same_columns) {
      auto it = copied.rows.find(*key);
      if (it != copied.rows.end()) before = &it->second;
    }
    if (before && *before == RowValues(*copy, now.columns)) {  // unchanged in the window
      now.rows[*key] = *before;
      continue;
    }
    bool found = key && FindLive(*live, emp_hid, sub_key, *key);
    // A sub-number new in the window that someone else has used meanwhile.
    const bool renumber = found && sub_number && copied.marked && !before;
    if (!found || renumber) {
      PrepareCopyRow(*copy, file, sub_key, emp_hid, true, renumber);
      found = false;
      live->Append();
    } else {
      PrepareCopyRow(*copy, file, sub_key, emp_hid, false, false);
      live->Edit();
    }
    key = RowKey(*copy, sub_key);
    WriteColumns(*copy, now.columns, found ? before : nullptr, *live);
    live->FieldByName(kEmpHid).SetAsInteger(emp_hid);
    live->Post();
    if (!key) continue;
    now.rows[*key] = RowValues(*copy, now.columns);
    if (same_columns) copied.rows[*key] = now.rows[*key];  // a failure further on keeps this
  }
  if (copied.marked) {
    for (const auto& [key, values] : copied.rows)
      if (!now.rows.count(key) && FindLive(*live, emp_hid, sub_key, key)) live->Delete();
  }
  copied = std::move(now);
}

}  // namespace

void TDBFDataModule::InstallSaveRules() {
  rule_handles_.push_back(
      qryEmpPerson.BeforeDelete.Add([this](data::DataSet& ds) { qryEmpPersonBeforeDelete(ds); }));
}

void TDBFDataModule::MarkEmployeeCopies() {
  auto copies = std::make_shared<EmployeeCopies>();
  std::unique_ptr<data::Table> employee = CopyCursor(tblEmployee);
  if (!employee->IsEmpty()) {
    employee->First();
    copies->emp_hid = employee->FieldByName(kEmpHid).AsInteger();
    if (copies->emp_hid > 0) {
      CopiedRows row{ColumnNames(*employee), {}, true};
      row.rows[QString()] = RowValues(*employee, row.columns);
      copies->employee = std::move(row);
    }
  }
  if (copies->emp_hid > 0) {
    const bool has_docs = EmpDocsExists();
    const std::shared_ptr<TUserRecord> user = GlobalSettings().User;
    const bool absences = user && user->HasRight(kRightAbsences);  // TRANSACT is copied only then
    for (const Dependent& dependent : kDependents) {
      if (QLatin1String(dependent.file) == QLatin1String("EMPDOCS") && !has_docs) continue;
      if (QLatin1String(dependent.file) == QLatin1String("TRANSACT") && !absences) continue;
      std::unique_ptr<data::Table> copy = CopyCursor(this->*dependent.copy);
      copies->tables[dependent.file] = ReadRows(*copy, dependent.sub_key, copies->emp_hid);
    }
  }
  employee_copies_ = std::move(copies);
}

bool TDBFDataModule::SaveEmployeeDetails() {
  if (!employee_copies_) employee_copies_ = std::make_shared<EmployeeCopies>();
  EmployeeCopies& copies = *employee_copies_;
  // The window's pending edits go first (through its rules).
  for (const Dependent& dependent : kDependents)
    if ((this->*dependent.copy).Active()) (this->*dependent.copy).CheckBrowseMode();
  if (tblEmployee.Active()) tblEmployee.CheckBrowseMode();

  // The employee row.
  std::unique_ptr<data::Table> copy = CopyCursor(tblEmployee);
  if (copy->IsEmpty()) return false;
  copy->First();
  std::unique_ptr<data::Table> live = LiveCursor(QStringLiteral("EMPLOYEE"), kEmpHid);
  qint64 emp_hid = copy->FieldByName(kEmpHid).AsInteger();
  const bool found = emp_hid > 0 && live->FindKey({emp_hid});
  const QStringList columns = ColumnNames(*copy);
  const QVariantList* before = nullptr;
  if (found && copies.employee && copies.emp_hid == emp_hid && copies.employee->columns == columns)
    before = &copies.employee->rows[QString()];
  if (found) {
    live->Edit();
  } else {
    emp_hid = NextNumber(QStringLiteral("EMPLOYEE"));
    copy->Edit();
    copy->FieldByName(kEmpHid).SetAsInteger(emp_hid);
    copy->Post();
    live->Append();
  }
  WriteColumns(*copy, columns, before, *live);
  live->FieldByName(kEmpHid).SetAsInteger(emp_hid);
  live->Post();
  WriteAudit((found ? QStringLiteral("Updated Employee : ") : QStringLiteral("Added Employee : ")) +
             EmployeeText(*copy));
  if (copies.emp_hid != emp_hid) copies.tables.clear();  // nothing of this id was copied out
  copies.emp_hid = emp_hid;
  copies.employee = CopiedRows{columns, {{QString(), RowValues(*copy, columns)}}, true};

  // The per-employee tables.
  const std::shared_ptr<TUserRecord> user = GlobalSettings().User;
  const bool absences = user && user->HasRight(kRightAbsences);
  const bool has_docs = EmpDocsExists();
  for (const Dependent& dependent : kDependents) {
    const QString file = QLatin1String(dependent.file);
    if ((file == "TRANSACT" && !absences) || (file == "EMPDOCS" && !has_docs)) continue;
    MergeDependent(this->*dependent.copy, file, dependent.sub_key, emp_hid, copies.tables[file]);
  }
  for (const Dependent& dependent : kDependents) {
    data::Table& table = this->*dependent.copy;
    if (table.Active() && table.State() == data::DataSetState::kBrowse && !table.IsEmpty())
      table.Refresh();
  }
  if (tblEmployee.Active() && !tblEmployee.IsEmpty()) tblEmployee.Refresh();
  return true;
}

void TDBFDataModule::qryEmpPersonBeforeDelete(data::DataSet& ds) {
  const qint64 emp_hid = ds.FieldByName(kEmpHid).AsInteger();
  if (RoutineLibrary().FindEmployeeWindow(int(emp_hid))) data::Abort();
  const QString full_name = ds.FieldByName(QStringLiteral("FullName")).AsString();
  if (CurrentDialogs().Message(MessageKind::Confirmation, "Delete " + full_name + " ?",
                               Buttons::YesNo) != Answer::Yes)
    data::Abort();
  if (OwnerClass() == OwnerKind::Persons && !owner_->DeleteEnabled()) data::Abort();
  for (const char* file :
       {"TRANSACT", "TSHEET", "EMPYEAR", "EMPADDR", "EMPREF", "EMPLOC", "EMPDOCS"}) {
    std::unique_ptr<data::Table> table = RoutineLibrary().NewDataTable(file);
    if (QLatin1String(file) == QLatin1String("EMPDOCS") && !table->Exists()) continue;
    table->SetIndexName(kEmpHid);
    table->Open();
    table->SetRange({emp_hid}, {emp_hid});
    while (!table->IsEmpty()) {
      table->First();
      table->Delete();
    }
  }
  WriteAudit("Deleted Employee : " + EmployeeText(ds));
}

}  // namespace core
