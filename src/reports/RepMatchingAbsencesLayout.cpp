// The Absence Report's template: a page per department (or grade), a block
// per absence code with its lines and days, the days summed per code and per
// page.
#include "data/dataset.h"
#include "reports/RepLayout.h"
#include "reports/RepMatchingAbsences.h"

namespace reports {

// The report keeps a pointer to rows, not a copy, so the data set has to outlive the returned
// report.
std::unique_ptr<report::Report> BuildAbsenceReport(data::DataSet& rows,
                                                   const QString& sort_criteria) {
  auto report = std::make_unique<report::Report>();
  const double top = SetUpPageFrame(*report, QStringLiteral("Attendance Report"));
  report->dataSet = &rows;
  report::Band& header = report->PageHeader();
  AddDeptGradeHeading(header, top, rows, sort_criteria);
  // The extra 0.28 below top makes room for the department or grade heading placed there.
  header.height = top + 0.28;

  report::Group& outer = report->AddGroup();
  // Only "1" selects the grade; any other value, an empty one included, groups by department.
  outer.breakField = sort_criteria == QLatin1String("1") ? QStringLiteral("GRADE_DESC")
                                                         : QStringLiteral("DEPT_DESC");
  outer.newPage = true;
  report::Band& outer_footer = outer.Footer();
  outer_footer.height = 0.3;
  AddSum(outer_footer, 5.7, 0.06, 0.9, QStringLiteral("DURATION"), &outer);

  // Added after the outer group and therefore nested inside it; swapping the two AddGroup calls
  // would turn the nesting round. Blocks break on the description text, not on the code's number.
  report::Group& code = report->AddGroup();
  code.breakField = QStringLiteral("DESCRIPT");
  code.keepTogether = true;
  report::Band& titles = code.Header();
  titles.height = 3 * kRowHeight + 0.1;
  AddField(titles, 0, 0.04, 3.0, QStringLiteral("DESCRIPT")).font = BodyFont(true);
  // The two-line "Employee Number" title starts at this height. The one-line titles start a row
  // lower, level with its second line. Two rows from here end at 3 * kRowHeight + 0.06, just
  // inside the band.
  const double line = kRowHeight + 0.06;
  AddTitle(titles, 0, line, 0.9, QStringLiteral("Employee\nNumber"));
  AddTitle(titles, 1.0, line + kRowHeight, 2.6, QStringLiteral("Name"));
  AddTitle(titles, 3.7, line + kRowHeight, 0.9, QStringLiteral("Start"));
  AddTitle(titles, 4.7, line + kRowHeight, 0.9, QStringLiteral("End"));
  AddTitle(titles, 5.7, line + kRowHeight, 0.9, QStringLiteral("Duration"), report::HAlign::Right);

  // The left edges and widths repeat those of the titles above, and both sums use 5.7 and 0.9 like
  // DURATION here. Move a column in all of these places together.
  report::Band& detail = report->Detail();
  detail.height = kRowHeight;
  AddField(detail, 0, 0, 0.9, QStringLiteral("EMP_NUM"));
  AddFullName(detail, 1.0, 0, 2.6, rows);
  AddDate(detail, 3.7, 0, 0.9, QStringLiteral("START_DATE"));
  AddDate(detail, 4.7, 0, 0.9, QStringLiteral("END_DATE"));
  AddDuration(detail, 5.7, 0, 0.9, QStringLiteral("DURATION"));

  report::Band& code_footer = code.Footer();
  code_footer.height = 0.26;
  AddSum(code_footer, 5.7, 0.03, 0.9, QStringLiteral("DURATION"), &code);
  return report;
}

}  // namespace reports
