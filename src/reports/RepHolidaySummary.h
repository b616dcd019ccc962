// TfrmRepHolidaySummary: the Holiday Summary: a line per current employee with
// the leave position of the current holiday year (carried forward, due,
// available, balance) and the leave, sickness and study leave in a period,
// with a total line per department or grade. The query gives a row per
// absence; the figures are summed while the report is generated.
#pragma once

#include <QDate>
#include <memory>

#include "data/query.h"
#include "report/report.h"
#include "reports/RepExt.h"

namespace reports {

// The template over `rows` (one row per employee and absence, ordered by
// group and employee), grouped as `sort_criteria` says ("1": by grade).
// Absences starting after `today` count as planned.
std::unique_ptr<report::Report> BuildHolidaySummaryReport(data::DataSet& rows,
                                                          const QString& sort_criteria,
                                                          const QDate& today);

class TfrmRepHolidaySummary : public TfrmRepExtract {
  Q_OBJECT

 public:
  explicit TfrmRepHolidaySummary(QWidget* parent);
  ~TfrmRepHolidaySummary() override;

  void RunReport() override;

 private:
  data::Query qryResult;
  std::unique_ptr<report::Report> ppReport;
};

}  // namespace reports
