// TfrmRepEmployeeList: the Employee List: current employees, one page per department or grade,
// with start date and length of service.
#pragma once

#include <memory>

#include "data/query.h"
#include "report/report.h"
#include "reports/RepExt.h"

namespace reports {

// The template over `rows`, grouped as `sort_criteria` says ("1": by grade).
std::unique_ptr<report::Report> BuildEmployeeListReport(data::DataSet& rows,
                                                        const QString& sort_criteria);

class TfrmRepEmployeeList : public TfrmRepExtract {
  Q_OBJECT

 public:
  explicit TfrmRepEmployeeList(QWidget* parent);
  ~TfrmRepEmployeeList() override;

  void RunReport() override;

 private:
  data::Query qryEmployee;
  std::unique_ptr<report::Report> ppReport;
};

}  // namespace reports
