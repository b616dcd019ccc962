// TfrmRepExtHolidays: the Holidays report: each current employee's annual-leave
// entitlement for the current holiday year and the annual leave taken in it up
// to today, per department or grade.
#pragma once

#include <memory>

#include "data/query.h"
#include "report/report.h"
#include "reports/RepExt.h"

namespace reports {

// The template over `rows`, grouped as `sort_criteria` says ("1": by grade).
std::unique_ptr<report::Report> BuildHolidaysReport(data::DataSet& rows,
                                                    const QString& sort_criteria);

class TfrmRepExtHolidays : public TfrmRepExtract {
  Q_OBJECT

 public:
  explicit TfrmRepExtHolidays(QWidget* parent);
  ~TfrmRepExtHolidays() override;

  void RunReport() override;

 private:
  data::Query qryEmployee;
  std::unique_ptr<report::Report> ppReport;
};

}  // namespace reports
