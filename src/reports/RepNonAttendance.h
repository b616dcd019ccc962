// TfrmRepExtNonAttendance: the Non Attendance report: the absences of codes that do not
// increase entitlement in a period, employee by employee (leavers too), per
// department or grade, with a total per employee.
#pragma once

#include <memory>

#include "data/query.h"
#include "report/report.h"
#include "reports/RepExt.h"

namespace reports {

// The template over `rows`, grouped as `sort_criteria` says ("1": by grade).
std::unique_ptr<report::Report> BuildNonAttendanceReport(data::DataSet& rows,
                                                         const QString& sort_criteria);

class TfrmRepExtNonAttendance : public TfrmRepExtract {
  Q_OBJECT

 public:
  explicit TfrmRepExtNonAttendance(QWidget* parent);
  ~TfrmRepExtNonAttendance() override;

  void RunReport() override;

 private:
  data::Query qryTransactions;
  std::unique_ptr<report::Report> ppReport;
};

}  // namespace reports
