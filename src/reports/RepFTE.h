// TfrmRepExtFTE: the F.T.E. Detail report: the entries of codes that increase
// entitlement in a period, one line each, per department or grade.
#pragma once

#include <memory>

#include "data/query.h"
#include "report/report.h"
#include "reports/RepExt.h"

namespace reports {

// The template over `rows`, grouped as `sort_criteria` says ("1": by grade).
std::unique_ptr<report::Report> BuildFTEReport(data::DataSet& rows, const QString& sort_criteria);

class TfrmRepExtFTE : public TfrmRepExtract {
  Q_OBJECT

 public:
  explicit TfrmRepExtFTE(QWidget* parent);
  ~TfrmRepExtFTE() override;

  void RunReport() override;

 private:
  data::Query qryResult;
  std::unique_ptr<report::Report> ppReport;
};

}  // namespace reports
