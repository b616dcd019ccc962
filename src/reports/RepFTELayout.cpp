// The F.T.E. Detail report's template: a page per department (or grade), one
// line per entry, the days summed per page.
#include "data/dataset.h"
#include "reports/RepFTE.h"
#include "reports/RepLayout.h"

namespace reports {

// `rows` must outlive the report and be sorted by the break field first, or one department would
// be spread over several groups and pages.
std::unique_ptr<report::Report> BuildFTEReport(data::DataSet& rows, const QString& sort_criteria) {
  auto report = std::make_unique<report::Report>();
  const double top = SetUpPageFrame(*report, QStringLiteral("F.T.E. Detail"));
  report->dataSet = &rows;
  report::Band& header = report->PageHeader();
  AddDeptGradeHeading(header, top, rows, sort_criteria);
  // Replaces the 0.36 left by SetUpPageFrame: the heading is 0.2 high, so 0.36 + 0.28 = 0.64
  // leaves 0.08 below it.
  header.height = top + 0.28;

  report::Group& group = report->AddGroup();
  group.breakField = BreakField(sort_criteria);
  group.newPage = true;
  report::Band& titles = group.Header();
  // Room for two rows, since "Employee\nNumber" takes both; the other titles start one row down to
  // line up with its second line.
  titles.height = 2 * kRowHeight + 0.08;
  AddTitle(titles, 0, 0, 0.9, QStringLiteral("Employee\nNumber"));
  AddTitle(titles, 1.0, kRowHeight, 2.6, QStringLiteral("Name"));
  AddTitle(titles, 3.7, kRowHeight, 0.9, QStringLiteral("Start"));
  AddTitle(titles, 4.7, kRowHeight, 0.9, QStringLiteral("End"));
  AddTitle(titles, 5.7, kRowHeight, 0.9, QStringLiteral("Duration"), report::HAlign::Right);

  report::Band& detail = report->Detail();
  detail.height = kRowHeight;
  AddField(detail, 0, 0, 0.9, QStringLiteral("EMP_NUM"));
  AddFullName(detail, 1.0, 0, 2.6, rows);
  AddDate(detail, 3.7, 0, 0.9, QStringLiteral("START_DATE"));
  AddDate(detail, 4.7, 0, 0.9, QStringLiteral("END_DATE"));
  AddDuration(detail, 5.7, 0, 0.9, QStringLiteral("DURATION"));

  report::Band& footer = group.Footer();
  footer.height = 0.26;
  // Same left edge and width as the Duration column, so the sum stands under its figures; it
  // restarts with each group.
  AddSum(footer, 5.7, 0.03, 0.9, QStringLiteral("DURATION"), &group);
  return report;
}

}  // namespace reports
