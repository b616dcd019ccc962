// The Holidays report's template: a page per department (or grade), the
// entitlement and the leave taken per employee, summed per page.
#include "data/dataset.h"
#include "reports/RepHolidays.h"
#include "reports/RepLayout.h"

namespace reports {

// Expects one row per employee, sorted by the break field first; `rows` must outlive the report.
std::unique_ptr<report::Report> BuildHolidaysReport(data::DataSet& rows,
                                                    const QString& sort_criteria) {
  auto report = std::make_unique<report::Report>();
  const double top = SetUpPageFrame(*report, QStringLiteral("Holiday Report"));
  report->dataSet = &rows;
  report::Band& header = report->PageHeader();
  AddDeptGradeHeading(header, top, rows, sort_criteria);
  report::Variable& title = header.AddVariable(0, top + 0.22, 5.0, 0.2);
  title.font = BodyFont(true);
  title.font.pointSize = 10;
  // Captures the plain pointer, which stays valid when the unique_ptr is returned, as the Report
  // itself does not move. The year is that of the print time, read when the header prints.
  title.onCalc = [report = report.get()](report::Variable& v) {
    v.text = "Holiday Report for Year " + report->PrintTime().toString(QStringLiteral("yyyy"));
  };
  // The title ends at top + 0.42, so 0.08 is left below it.
  header.height = top + 0.5;

  report::Group& group = report->AddGroup();
  group.breakField = BreakField(sort_criteria);
  group.newPage = true;
  report::Band& titles = group.Header();
  titles.height = 2 * kRowHeight + 0.08;
  AddTitle(titles, 0, 0, 0.9, QStringLiteral("Employee\nNumber"));
  AddTitle(titles, 1.0, kRowHeight, 2.8, QStringLiteral("Name"));
  AddTitle(titles, 3.9, kRowHeight, 1.0, QStringLiteral("Leave"), report::HAlign::Right);
  AddTitle(titles, 5.0, kRowHeight, 1.2, QStringLiteral("Amount Taken"), report::HAlign::Right);

  report::Band& detail = report->Detail();
  detail.height = kRowHeight;
  AddField(detail, 0, 0, 0.9, QStringLiteral("EMP_NUM"));
  AddFullName(detail, 1.0, 0, 2.8, rows);
  AddDuration(detail, 3.9, 0, 1.0, QStringLiteral("LEAVE"));
  // Null for an employee with no annual leave taken.
  AddDuration(detail, 5.0, 0, 1.2, QStringLiteral("TAKEN"));

  report::Band& footer = group.Footer();
  footer.height = 0.26;
  // Summing LEAVE works because each employee has one row; with a row per absence, 20 days would
  // count 60 for three absences.
  AddSum(footer, 3.9, 0.03, 1.0, QStringLiteral("LEAVE"), &group);
  AddSum(footer, 5.0, 0.03, 1.2, QStringLiteral("TAKEN"), &group);
  return report;
}

}  // namespace reports
