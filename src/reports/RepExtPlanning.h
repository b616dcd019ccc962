// TfrmRepExtPlanning: the Planning Report: for a period of up to 53 weeks, a
// line per employee with the days away in each week (Monday to Sunday), a
// page per department or grade, landscape. Each run writes the weeks into a
// new temporary table and builds the layout for that number of weeks.
#pragma once

#include <QDate>
#include <memory>

#include "data/query.h"
#include "data/table.h"
#include "report/report.h"
#include "reports/RepExt.h"

namespace reports {

// The message of a period too short for one week column.
inline constexpr char kNoWeeks[] = "The period is too short for one week column";

// The number of week columns from the Monday on or before `from` to `to`.
int PlanningWeeks(const QDate& from, const QDate& to);

std::unique_ptr<report::Report> BuildPlanningReport(data::DataSet& rows,
                                                    const QString& sort_criteria, const QDate& from,
                                                    int weeks);

class TfrmRepExtPlanning : public TfrmRepExtract {
  Q_OBJECT

 public:
  explicit TfrmRepExtPlanning(QWidget* parent);
  ~TfrmRepExtPlanning() override;

  void RunReport() override;

  // The statement that read the absences in the last run.
  QString ExtractionSQL() const { return extraction_sql_; }

 private:
  QString FillTempTable(const QDate& monday, const QDate& to);
  void AddAbsence(const QDate& monday, const QDate& to);

  int NumWeeks = 0;
  QString extraction_sql_;
  data::Query qryTemp;
  data::Query qryResult;
  data::Table tblTemp;
  std::unique_ptr<report::Report> ppReport;
};

}  // namespace reports
