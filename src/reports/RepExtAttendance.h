// TfrmRepExtAttendance: the Attendance Sheets report: for the week starting
// at a chosen date, a line per employee with the abbreviation of the absence
// code on each day away, a page per department (or grade). Each run writes
// the week into a new temporary table, one row per employee, which the
// template prints.
#pragma once

#include <QDate>
#include <array>
#include <memory>

#include "components/dvSQL.h"
#include "data/query.h"
#include "data/table.h"
#include "report/report.h"
#include "reports/RepExt.h"

namespace reports {

// The parts of the template the dialog fills on each run.
struct AttendanceLayout {
  std::array<report::Label*, 7> days{};  // Label1 ... Label7
  report::Label* lblWeekCommencing = nullptr;
};

AttendanceLayout BuildAttendanceReport(report::Report& report, data::DataSet& rows,
                                       const QString& sort_criteria);

class TfrmRepExtAttendance : public TfrmRepExtract {
  Q_OBJECT

 public:
  explicit TfrmRepExtAttendance(QWidget* parent);
  ~TfrmRepExtAttendance() override;

  void RunReport() override;

  // The statement that read the absences in the last run.
  QString ExtractionSQL() const { return dvSQL->SQL.join(u'\n'); }

 private:
  QString FillTempTable(const QDate& from);
  void SetDayHeadings(const QDate& from);

  components::TdvSQL* dvSQL = nullptr;
  data::Query qryTemp;
  data::Query qryResult;
  data::Table tblTemp;
  std::unique_ptr<report::Report> ppReport;
  AttendanceLayout layout_;
};

}  // namespace reports
