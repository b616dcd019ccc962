// The data module frame: creation, destruction, the before-open rule and the
// calculated columns.
#include "core/dmDBF.h"

#include "core/absencesummary.h"
#include "core/dmDBFMain.h"
#include "core/globals.h"

namespace core {

TDBFDataModule::TDBFDataModule(ModuleOwner* owner) : owner_(owner) {
  DeclareComponents();
  rule_handles_.push_back(
      tblEmployee.OnCalcFields.Add([this](data::DataSet& ds) { tblEmployeeCalcFields(ds); }));
  rule_handles_.push_back(
      qryEmpPerson.OnCalcFields.Add([this](data::DataSet& ds) { qryEmpPersonCalcFields(ds); }));
  rule_handles_.push_back(
      qryResponsible.OnCalcFields.Add([this](data::DataSet& ds) { qryResponsibleCalcFields(ds); }));
  rule_handles_.push_back(
      tblTransaction.OnCalcFields.Add([this](data::DataSet& ds) { tblTransactionCalcFields(ds); }));
  rule_handles_.push_back(
      tblTempTS.OnCalcFields.Add([this](data::DataSet& ds) { tblTempTSCalcFields(ds); }));
  InstallDeleteGuards();
  InstallAbsenceRules();   // Absence rules (dmDBF_absence.cpp)
  InstallEmployeeRules();  // Employee rules (dmDBF_employee.cpp)
  InstallSaveRules();      // Employee save and delete (dmDBF_save.cpp)
  InstallLookupRules();    // Lookup, user and work-table rules (dmDBF_lookups.cpp)
  InstallGradeRules();     // Grade rules (dmDBF_grades.cpp)
  DBFDataModuleCreate();
}

TDBFDataModule::~TDBFDataModule() { DBFDataModuleDestroy(); }

// Every table and query is pointed at the data directory; every table gets the
// before-open rule. (All components carry tag 0, so all of them are set.)
void TDBFDataModule::DBFDataModuleCreate() {
  const QString data_dir = GlobalSettings().DataDir;
  for (data::Table* table : tables_) {
    table->Close();
    table->SetDatabaseName(data_dir);
    rule_handles_.push_back(
        table->BeforeOpen.Add([this](data::DataSet& ds) { TableBeforeOpen(ds); }));
  }
  for (data::Query* query : queries_) {
    query->Close();
    query->SetDatabaseName(data_dir);
  }
}

// Closes every table (clearing its folder), then every open query. Errors are
// dropped: the module is going away.
void TDBFDataModule::DBFDataModuleDestroy() {
  for (data::Table* table : tables_) {
    try {
      table->Close();
      table->SetDatabaseName(QString());
    } catch (const std::exception&) {
    }
  }
  for (data::Query* query : queries_) {
    try {
      if (query->Active()) query->Close();
    } catch (const std::exception&) {
    }
  }
}

void TDBFDataModule::TableBeforeOpen(data::DataSet& ds) {
  TDBFMainDataModule* connection = GlobalSettings().MainDataModule.get();
  if (!connection) return;
  auto* table = dynamic_cast<data::Table*>(&ds);
  const QString file = table ? table->TableName().section(QLatin1Char('/'), -1) : QString();
  if (file.startsWith(QLatin1String("_T"), Qt::CaseInsensitive))
    connection->SetServerType(ServerType::Local);
  else
    connection->SetServerType(GlobalSettings().UseRemoteServer ? ServerType::Remote
                                                               : ServerType::Local);
}

namespace {

QString FullNameOf(const data::DataSet& ds) {
  return (ds.FieldByName(QStringLiteral("FIRSTNAME")).AsString() + QLatin1Char(' ') +
          ds.FieldByName(QStringLiteral("SURNAME")).AsString())
      .trimmed();
}

// The `result` column of `lookup`'s row whose `key` equals `code`, with the
// cursor moved onto that row; empty when the code is 0 or matches nothing, or
// the lookup fails.
QString PositionAndRead(data::Table& lookup, const QString& key, qint64 code,
                        const QString& result) {
  try {
    if (code == 0) return QString();
    if (!lookup.Active()) {
      lookup.SetIndexName(key);
      lookup.Open();
    }
    const bool found = lookup.IndexName().compare(key, Qt::CaseInsensitive) == 0
                           ? lookup.FindKey({code})
                           : lookup.Locate(key, {code});
    return found ? lookup.FieldByName(result).AsString() : QString();
  } catch (const std::exception&) {
    return QString();
  }
}

}  // namespace

void TDBFDataModule::tblEmployeeCalcFields(data::DataSet& ds) {
  ds.FieldByName(QStringLiteral("FullName")).SetAsString(FullNameOf(ds));
  ds.FieldByName(QStringLiteral("DeptDesc"))
      .SetAsString(PositionAndRead(tblDeptHead, QStringLiteral("DEPT_CODE"),
                                   ds.FieldByName(QStringLiteral("DEPT_CODE")).AsInteger(),
                                   QStringLiteral("DEPT_DESC")));
  ds.FieldByName(QStringLiteral("GradeDesc"))
      .SetAsString(PositionAndRead(tblGrade, QStringLiteral("GRADE_CODE"),
                                   ds.FieldByName(QStringLiteral("GRADE_CODE")).AsInteger(),
                                   QStringLiteral("GRADE_DESC")));
}

void TDBFDataModule::qryEmpPersonCalcFields(data::DataSet& ds) {
  ds.FieldByName(QStringLiteral("FullName")).SetAsString(FullNameOf(ds));
}

void TDBFDataModule::qryResponsibleCalcFields(data::DataSet& ds) {
  ds.FieldByName(QStringLiteral("FullName")).SetAsString(FullNameOf(ds));
}

void TDBFDataModule::tblTransactionCalcFields(data::DataSet& ds) {
  ds.FieldByName(QStringLiteral("Status"))
      .SetAsString(AbsenceStatusText(ds.FieldByName(QStringLiteral("TAKEN")).AsString()));
}

void TDBFDataModule::tblTempTSCalcFields(data::DataSet& ds) {
  double total = 0;
  for (int day = 1; day <= 7; ++day)
    total += ds.FieldByName(QStringLiteral("DAY%1").arg(day)).AsFloat();
  ds.FieldByName(QStringLiteral("Total")).SetAsFloat(total);
}

QString AbsenceStatusText(const QString& taken) {
  switch (taken.isEmpty() ? QChar(' ').unicode() : taken[0].unicode()) {
    case 'A':
      return QStringLiteral("Awaiting Approval");
    case 'N':
      return QStringLiteral("Not Taken");
    case 'R':
      return QStringLiteral("Rejected");
    case 'U':
      return QStringLiteral("Approved");
    default:
      return QString();
  }
}

}  // namespace core
