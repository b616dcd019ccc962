// The text import's code mapping, review table and reprocessing.
#include <QDir>
#include <QFileInfo>

#include "core/dmDBF.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "data/data.h"
#include "exchange/importrun.h"

namespace exchange {
namespace {

bool IsYes(const QVariant& v) { return v.toString().trimmed().toUpper() == QLatin1String("Y"); }

}  // namespace

// One entry for each coded field of the import. The list is built once and never changed, so the
// pointers MappingForField returns stay valid. Marital status is the entry whose target key,
// MAR_HID, differs from its import field, MARITAL.
const std::vector<MappingDef>& MappingDefs() {
  static const std::vector<MappingDef> defs{
      {"IMDEPT", "DEPT_IN", 30, "DEPT_OUT", "DEPTHEAD", "DEPT_CODE", "DEPT_DESC", "DEPT_CODE",
       "Departments", "Dept"},
      {"IMGRADE", "GRADE_IN", 30, "GRADE_OUT", "GRADES", "GRADE_CODE", "GRADE_DESC", "GRADE_CODE",
       "Grades", "Grade"},
      {"IMJOBT", "JOB_IN", 30, "JOB_OUT", "JOB", "JOB_CODE", "DESCRIPT", "JOB_CODE", "Job Titles",
       "Job"},
      {"IMLOC", "LOC_IN", 20, "LOC_OUT", "LOCATION", "LOC_CODE", "LOC_DESC", "LOC_CODE",
       "Locations", "Location"},
      {"IMMARIT", "MARIT_IN", 10, "MARIT_OUT", "MARITAL", "MAR_HID", "DESCRIPT", "MARITAL",
       "Marital Status", "Marital Status"},
      {"IMSTAT", "STAT_IN", 30, "STAT_OUT", "STATUS", "STAT_CODE", "STAT_DESC", "STAT_CODE",
       "Status", "Status"},
  };
  return defs;
}

const MappingDef* MappingForField(const QString& field_name) {
  for (const MappingDef& m : MappingDefs())
    if (field_name.compare(QLatin1String(m.import_field), Qt::CaseInsensitive) == 0) return &m;
  return nullptr;
}

// The last return serves IMSTAT and any name not listed above, so a new entry in MappingDefs needs
// its own line here and in TargetTable.
data::Table& TImportRun::MappingTable(const MappingDef& mapping) {
  const QString file = QLatin1String(mapping.file);
  if (file == "IMDEPT") return module_->tblimDept;
  if (file == "IMGRADE") return module_->tblImGrade;
  if (file == "IMJOBT") return module_->tblImJobT;
  if (file == "IMLOC") return module_->tblImLoc;
  if (file == "IMMARIT") return module_->tblImMarit;
  return module_->tblImStat;
}

data::Table& TImportRun::TargetTable(const MappingDef& mapping) {
  const QString file = QLatin1String(mapping.target_file);
  if (file == "DEPTHEAD") return module_->tblDeptHead;
  if (file == "GRADES") return module_->tblGrade;
  if (file == "JOB") return module_->tblJob;
  if (file == "LOCATION") return module_->tblLocation;
  if (file == "MARITAL") return module_->tblMarital;
  return module_->tblStatus;
}

// The row of `text` (trimmed, cut to the in column, any case) as the mapping
// table held it when first asked in this run, with what the run added since.
TImportRun::CodeEntry& TImportRun::CachedCode(const MappingDef& mapping, const QString& text,
                                              bool* found) {
  const QString file = QLatin1String(mapping.file);
  // The table is read whole on the first question about it and then answered from memory.
  // PrepareRun empties the cache, so mappings the user changes take effect with the next run.
  if (!code_cache_.contains(file)) {
    QHash<QString, CodeEntry>& codes = code_cache_[file];
    data::Table& table = MappingTable(mapping);
    table.EnsureOpen();
    table.ForEachRow([&] {
      const QString key = table.FieldByName(mapping.in_column).AsString().trimmed().toUpper();
      if (codes.contains(key)) return;  // the first row of a code wins
      CodeEntry entry;
      // DUMP outranks IN_USE. A row with neither keeps the defaults of CodeEntry and counts as not
      // mapped.
      if (IsYes(table.FieldByName("DUMP").AsVariant())) {
        entry.status = 2;
      } else if (IsYes(table.FieldByName("IN_USE").AsVariant())) {
        entry.status = 0;
        entry.value = table.FieldByName(mapping.out_column).AsInteger();
      }
      codes.insert(key, entry);
    });
  }
  QHash<QString, CodeEntry>& codes = code_cache_[file];
  // The same cut as for the stored code: with a width of 20 for IMLOC, a text of 25 characters is
  // sought by its first 20.
  const QString key = text.trimmed().left(mapping.in_width).toUpper();
  *found = codes.contains(key);
  // The lookup adds a default entry for an unknown code, so `found` has to be taken before it. The
  // caller fills that entry through the reference.
  return codes[key];
}

// Replaces a text code by the local code and sets the field's status: 0 mapped, 1 not mapped, 2
// dumped.
void TImportRun::TranslateCode(const MappingDef& mapping, TImportFieldSpec& layout_field) {
  bool found = false;
  CodeEntry& entry = CachedCode(mapping, layout_field.Text, &found);
  // An unknown code is added to the mapping table for the user to map. It is in the cache from now
  // on, so further lines with the same code add no second row.
  if (!found) {
    data::Table& table = MappingTable(mapping);
    table.Append();
    table.FieldByName(mapping.in_column)
        .SetAsString(layout_field.Text.trimmed().left(mapping.in_width));
    // With IN_USE at N, a row the user never maps is removed again by PurgeMappings.
    table.FieldByName("IN_USE").SetAsString(QStringLiteral("N"));
    table.Post();
    entry = CodeEntry{};
  }
  layout_field.Status = entry.status;
  layout_field.Value = entry.status == 0 ? entry.value : QVariant();
  // The marker goes into the text that the review table stores. ReprocessRow strips it again
  // before the next try.
  if (entry.status == 1) layout_field.Text = "}" + layout_field.Text;
  if (entry.status == 2) layout_field.Text = ")" + layout_field.Text;
  // A code mapped to 0 counts as blank, so it passes only where the layout field allows blanks.
  if (entry.status == 0 && layout_field.Value.toLongLong() == 0 && !layout_field.AllowBlank) {
    layout_field.Value = QVariant();
    layout_field.Status = 1;
  }
}

// Clears out codes that were neither mapped nor dumped, so that the coming run lists only those it
// meets itself.
void TImportRun::PurgeMappings() {
  data::Query& q = module_->qryDeleteImpFiles;
  for (const char* sql : {"DELETE FROM IMLOC WHERE DUMP<>'Y' AND IN_USE<>'Y'",
                          "DELETE FROM IMDEPT WHERE DUMP<>'Y' AND IN_USE<>'Y'",
                          "DELETE FROM IMSTAT WHERE DUMP<>'Y' AND IN_USE<>'Y'",
                          "DELETE FROM IMJOBT WHERE NOT (DUMP='Y' OR IN_USE='Y')",
                          "DELETE FROM IMGRADE WHERE DUMP<>'Y' AND IN_USE<>'Y'"}) {
    q.Close();
    q.SetSQL(QString::fromLatin1(sql));
    q.ExecSQL();
  }
  // The deletes ran through a query, past the open tables, which therefore have to read their rows
  // again.
  for (const MappingDef& m : MappingDefs()) {
    data::Table& t = MappingTable(m);
    if (t.Active()) t.Refresh();
  }
}

QString TImportRun::ReviewPath() const {
  return core::GlobalSettings().DataDir + QLatin1String(kReviewFile);
}

bool TImportRun::ReviewExists() const {
  const QDir dir(core::GlobalSettings().DataDir);
  // Name filters of QDir ignore case by default, so the file is found however its name is written
  // on disk.
  return !dir.entryList({QLatin1String(kReviewFile)}, QDir::Files).isEmpty();
}

void TImportRun::DeleteReview() {
  // Closed first, since a file still open may resist removal. The loop then removes every file
  // with the base name IMERRORS, whatever its extension, so companion files go with the table.
  module_->tblimErrors.Close();
  QDir dir(core::GlobalSettings().DataDir);
  for (const QString& f : dir.entryList(QDir::Files))
    if (f.section('.', 0, 0).compare(QLatin1String("IMERRORS"), Qt::CaseInsensitive) == 0)
      dir.remove(f);
}

data::Table& TImportRun::ReviewTable() {
  data::Table& review = module_->tblimErrors;
  // Without a review file the table comes back closed; callers have to ask Active() before they
  // read it.
  if (!review.Active() && ReviewExists()) review.Open();
  return review;
}

void TImportRun::WriteReviewRecord(bool append, int status, const QString& reason) {
  data::Table& review = module_->tblimErrors;
  // The first record to be stored creates the table from the current layout. Each text column is
  // one wider than its field to hold the marker: length 10 gives 11, and a field added with length
  // 0 still gets 1.
  if (!ReviewExists()) {
    std::vector<core::TDBFStruct> fields;
    for (const TImportFieldSpec& layout_field : FieldSpecs)
      fields.emplace_back(layout_field.FieldName, 'C', layout_field.Length + 1);
    fields.emplace_back("DUMPED", 'C', 1);
    fields.emplace_back(kReasonColumn, 'C', kReasonWidth);
    review.Close();
    core::RoutineLibrary().CreateDBF(QLatin1String(kReviewFile), core::GlobalSettings().DataDir,
                                     fields);
  }
  review.EnsureOpen();
  // A live run does not keep dumped records. ProcessRecord reports them as finished, so Reprocess
  // deletes the row they came from.
  if (!Settings.SimulatedImport && status == 2) return;
  if (append)
    review.Append();
  else
    review.Edit();
  // The table may date from an earlier layout, so fields without a column are passed over.
  for (const TImportFieldSpec& layout_field : FieldSpecs)
    if (data::Field* field = review.FindField(layout_field.FieldName))
      field->SetAsString(layout_field.Text);
  review.FieldByName("DUMPED").SetAsString(status == 2 ? "Y" : "N");
  if (data::Field* field = review.FindField(kReasonColumn))
    field->SetAsString(status == 0 ? QString() : reason.left(kReasonWidth));
  review.Post();
}

// Feeds a review row through ProcessRecord in place of a line of the file: the columns take the
// part of CutLine and fill the texts of FieldSpecs.
void TImportRun::ReprocessRow(data::Table& review, bool& finished) {
  for (TImportFieldSpec& layout_field : FieldSpecs) {
    data::Field* field = review.FindField(layout_field.FieldName);
    const QString text = field ? field->AsString() : QString();
    const QString bare = StripMarker(text);
    if (field && bare != text) {
      // The first marker found puts the row in edit; later ones find it there already.
      if (review.State() == data::DataSetState::kBrowse) review.Edit();
      field->SetAsString(bare);
    }
    // A field without a column in the review table is processed as blank text.
    layout_field.Text = bare;
    layout_field.Value = bare;
    layout_field.Status = 0;
  }
  // The row must be back in browse, because WriteReviewRecord opens it for editing again if the
  // record fails once more.
  if (review.State() != data::DataSetState::kBrowse) review.Post();
  finished = ProcessRecord(false);
}

bool TImportRun::Reprocess() {
  // Comes first, as it drops the cached codes: mappings made since the last run are the point of
  // reprocessing.
  PrepareRun();
  BuildFieldSpecs();
  data::Table& review = ReviewTable();
  if (!review.Active()) return false;
  // The places are collected beforehand, since rows are edited and deleted on the way and would
  // disturb a plain scan.
  std::vector<data::Bookmark> rows;
  for (review.First(); !review.Eof(); review.Next()) rows.push_back(review.GetBookmark());
  if (OnProgressMaximum) OnProgressMaximum(int(rows.size()));
  // Resets the progress display on each way out of the loop, an exception included.
  struct Finish {
    TImportRun* run;
    ~Finish() {
      if (run->OnProgressMaximum) run->OnProgressMaximum(0);
    }
  } finish{this};
  for (const data::Bookmark& row : rows) {
    review.GotoBookmark(row);
    bool finished = false;
    ReprocessRow(review, finished);
    // The row is done with: its employee was written, or the record was dumped in a live run.
    if (finished) review.Delete();
  }
  review.First();
  // True while rows remain to be reviewed.
  return !review.IsEmpty();
}

}  // namespace exchange
