// TfrmRepExtDeptAnalysis: the Departmental Analysis: per department the days of each
// absence code in a period and their share of the department's days.
#pragma once

#include <functional>
#include <memory>

#include "data/query.h"
#include "report/report.h"
#include "reports/RepExt.h"

namespace reports {

// The template over `rows` headed `date_range`; `dept_total` gives the total of the
// department of the current row (read when its group header prints).
std::unique_ptr<report::Report> BuildDeptAnalysisReport(data::DataSet& rows,
                                                        const QString& date_range,
                                                        const std::function<double()>& dept_total);

class TfrmRepExtDeptAnalysis : public TfrmRepExtract {
  Q_OBJECT

 public:
  explicit TfrmRepExtDeptAnalysis(QWidget* parent);
  ~TfrmRepExtDeptAnalysis() override;

  void RunReport() override;

 private:
  data::Query qryEmployee;
  std::unique_ptr<report::Report> ppReport;
  data::Query qryDeptTotal;
  components::TdvSQL* dvSQL = nullptr;
};

}  // namespace reports
