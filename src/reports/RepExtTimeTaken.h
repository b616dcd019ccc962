// TfrmRepExtTimeTaken: the Time Taken report: each absence of the period on a
// row with its days in the column of its code, and a line per employee with
// the number of absences per code. The columns, one per absence code, are
// fixed when the dialog is made; each run writes the absences into a new
// temporary table with one numeric column per code, which the report reads.
#pragma once

#include <QStringList>
#include <memory>
#include <vector>

#include "core/funlib.h"
#include "data/query.h"
#include "data/table.h"
#include "report/report.h"
#include "reports/RepExt.h"

namespace reports {

// The name of the temporary table's column of code number `column` (from 1).
QString TimeTakenColumn(int column);

// Builds the template over `rows` with a column per entry of `codes` (the
// codes' abbreviations); landscape past 14 codes.
void BuildTimeTakenReport(report::Report& report, data::DataSet& rows, const QStringList& codes);

class TfrmRepExtTimeTaken : public TfrmRepExtract {
  Q_OBJECT

 public:
  explicit TfrmRepExtTimeTaken(QWidget* parent);
  ~TfrmRepExtTimeTaken() override;

  void RunReport() override;

  // The statement that read the absences in the last run.
  QString ExtractionSQL() const { return dvSQL->SQL.join(u'\n'); }

  const QStringList& Codes() const { return CodeList; }
  report::Report& Report() { return BuiltReport; }

 private:
  QString FillTempTable();

  QStringList CodeList;
  std::vector<core::TDBFStruct> TempFields;
  components::TdvSQL* dvSQL = nullptr;
  data::Query qryTemp;
  data::Query qryResult;
  data::Table tblTemp;
  report::Report BuiltReport;
};

}  // namespace reports
