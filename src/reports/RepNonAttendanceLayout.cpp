// The Non Attendance report's template: a page per department (or grade), a
// block per employee (kept together) with the absences and their total.
#include "data/dataset.h"
#include "reports/RepLayout.h"
#include "reports/RepNonAttendance.h"

namespace reports {

// The report refers to rows without copying them, so the data set must outlive it. The groups also
// rely on the order of the rows: those of one department or grade, and within it of one employee,
// have to arrive together.
std::unique_ptr<report::Report> BuildNonAttendanceReport(data::DataSet& rows,
                                                         const QString& sort_criteria) {
  auto report = std::make_unique<report::Report>();
  const double top = SetUpPageFrame(*report, QStringLiteral("Non Attendance"));
  report->dataSet = &rows;
  report::Band& header = report->PageHeader();
  AddDeptGradeHeading(header, top, rows, sort_criteria);
  header.height = top + 0.3;

  report::Group& outer = report->AddGroup();
  outer.breakField = BreakField(sort_criteria);
  outer.newPage = true;
  report::Group& employee = report->AddGroup();
  // Breaking on EMP_HID rather than on the name keeps two employees of the same name in separate
  // blocks with separate totals.
  employee.breakField = QStringLiteral("EMP_HID");
  employee.keepTogether = true;
  report::Band& particulars = employee.Header();
  particulars.height = kRowHeight + 0.06;
  AddField(particulars, 0, 0.04, 0.9, QStringLiteral("EMP_NUM")).font = BodyFont(true);
  AddFullName(particulars, 1.0, 0.04, 2.8, rows).font = BodyFont(true);
  AddText(particulars, 4.0, 0.04, 0.8, QStringLiteral("Start Date :"), true);
  // EMP_START is the employee's own start date; START_DATE in the detail band is that of the
  // absence.
  AddDate(particulars, 4.8, 0.04, 0.9, QStringLiteral("EMP_START"));

  report::Band& detail = report->Detail();
  detail.height = kRowHeight;
  AddField(detail, 0.3, 0, 2.6, QStringLiteral("DESCRIPT"));
  AddDate(detail, 3.0, 0, 0.9, QStringLiteral("START_DATE"));
  AddDate(detail, 4.0, 0, 0.9, QStringLiteral("END_DATE"));
  AddDuration(detail, 5.0, 0, 0.9, QStringLiteral("DURATION"));

  report::Band& footer = employee.Footer();
  footer.height = 0.3;
  // Same left edge and width as DURATION in the detail band, so the total stands under its column;
  // move both together.
  AddSum(footer, 5.0, 0.03, 0.9, QStringLiteral("DURATION"), &employee);
  return report;
}

}  // namespace reports
