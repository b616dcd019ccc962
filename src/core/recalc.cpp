#include "core/recalc.h"

#include <QDir>
#include <QFile>
#include <vector>

#include "core/catalogue.h"
#include "core/dmDBF.h"
#include "core/globals.h"
#include "data/data.h"

namespace core {
namespace {

const QString kEmpHid = QStringLiteral("EMP_HID");

void Report(const RecalcCallback& progress, RecalcStep step, int count = 0,
            const QString& text = QString()) {
  if (progress) progress(RecalcProgress{step, count, text});
}

// Deletes `file` in `dir`, found without regard to case.
void DeleteFileNoCase(const QString& dir, const QString& file) {
  const QDir folder(dir);
  for (const QString& entry : folder.entryList(QDir::Files))
    if (entry.compare(file, Qt::CaseInsensitive) == 0) QFile::remove(folder.filePath(entry));
}

// Rebuilds the index of table `name` from its catalogue lists. The table is
// opened exclusively before its .CDX is deleted, so a table in use elsewhere
// keeps its index; it is packed, then its tags are added.
void IndexTable(const QString& dir, const QString& name, const QStringList& tags,
                const QStringList& expressions) {
  const QString file = name + QStringLiteral(".DBF");
  for (qsizetype i = 0; i < tags.size(); ++i)
    if (i >= expressions.size())
      throw data::Exception(
          QStringLiteral("No key expression for tag %1 of %2").arg(tags[i], file));
  data::Table table;
  table.SetDatabaseName(dir);
  table.SetTableName(file);
  table.SetExclusive(true);
  if (!table.Exists()) {
    DeleteFileNoCase(dir, name + QStringLiteral(".CDX"));
    return;
  }
  table.Open();
  table.Close();
  DeleteFileNoCase(dir, name + QStringLiteral(".CDX"));
  table.Open();
  // Packed before its tags are added, so that the pack copies the rows only
  // and each tag is built once, from the packed rows.
  table.Pack();
  for (qsizetype i = 0; i < tags.size(); ++i) table.AddIndex(tags[i], expressions[i]);
  table.Close();
}

}  // namespace

TRecalc::TRecalc(bool recalc_absences)
    : recalc_absences_(recalc_absences), module_(std::make_unique<TDBFDataModule>(this)) {}

TRecalc::~TRecalc() = default;

void TRecalc::Run(const RecalcCallback& progress) {
  RebuildIndexes(progress);
  Report(progress, RecalcStep::kIndexesDone);
  if (recalc_absences_) {
    RecalculateEmployees(progress);
    RecalculateAbsences();
    DeleteOrphanYears();
    Report(progress, RecalcStep::kAbsencesDone);
  }
  module_->WriteAudit(recalc_absences_ ? QStringLiteral("Recalculated Absences")
                                       : QStringLiteral("Indexed Files"));
}

void TRecalc::RebuildIndexes(const RecalcCallback& progress) {
  struct Entry {
    QString name, description;
    QStringList tags, expressions;
  };
  const QString dir = GlobalSettings().DataDir;
  // Data made before a tag joined the catalogue get it too.
  AddMissingCatalogueTags(dir);
  // The catalogue is read first and closed, so that it can be indexed too.
  std::vector<Entry> entries;
  data::Table ifiles;
  ifiles.SetDatabaseName(dir);
  ifiles.SetTableName(QStringLiteral("IFILES.DBF"));
  ifiles.SetReadOnly(true);
  ifiles.Open();
  for (ifiles.First(); !ifiles.Eof(); ifiles.Next())
    entries.push_back(
        {ifiles.FieldByName(QStringLiteral("FILE_NAME")).AsString().trimmed(),
         ifiles.FieldByName(QStringLiteral("FILE_DESC")).AsString().trimmed(),
         CatalogueTokens(ifiles.FieldByName(QStringLiteral("FILE_INDEX")).AsString()),
         CatalogueTokens(ifiles.FieldByName(QStringLiteral("FIELD_IND")).AsString())});
  ifiles.Close();
  Report(progress, RecalcStep::kFilesCounted, static_cast<int>(entries.size()));
  for (const Entry& entry : entries) {
    Report(progress, RecalcStep::kIndexingFile, 0, entry.description);
    IndexTable(dir, entry.name, entry.tags, entry.expressions);
  }
}

void TRecalc::RecalculateEmployees(const RecalcCallback& progress) {
  data::Table& employees = module_->tblEmployee;
  employees.EnsureOpen();
  employees.SetIndexName(kEmpHid);
  Report(progress, RecalcStep::kEmployeesCounted, employees.RecordCount());
  for (employees.First(); !employees.Eof(); employees.Next()) {
    employees.Edit();
    employees.Post();
    Report(progress, RecalcStep::kEmployeeDone);
  }
}

void TRecalc::RecalculateAbsences() {
  data::Table& employees = module_->tblEmployee;
  data::Table& absences = module_->tblTransaction;
  absences.EnsureOpen();
  absences.First();
  while (!absences.Eof()) {
    // The absence rules read the employee row: it must be this absence's own.
    if (employees.FindKey({absences.FieldByName(kEmpHid).AsInteger()})) {
      absences.Edit();
      absences.Post();
      absences.Next();
    } else {
      absences.Delete();  // the next row becomes current
    }
  }
}

void TRecalc::DeleteOrphanYears() {
  data::Table& employees = module_->tblEmployee;
  data::Table& years = module_->tblEmpYear;
  years.EnsureOpen();
  years.SetIndexName(kEmpHid);
  years.First();
  while (!years.Eof()) {
    if (employees.FindKey({years.FieldByName(kEmpHid).AsInteger()}))
      years.Next();
    else
      years.Delete();
  }
}

}  // namespace core
