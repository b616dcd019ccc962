// The Attendance Sheet's template, in millimetres: the week's day titles over
// eight ruled columns, a line per employee with the day abbreviations, a page
// per department (or grade).
#include "data/dataset.h"
#include "reports/RepExtAttendance.h"
#include "reports/RepLayout.h"

namespace reports {
namespace {

// The report takes its positions in inches: 25.4 mm becomes 1.0 and the 6.35 mm detail band 0.25.
constexpr double Mm(double mm) { return mm / 25.4; }

constexpr double kDayLefts[7] = {67.73, 84.67, 101.6, 118.53, 136.26, 154.52, 171.45};
// Nine edges for eight columns: the employee, then the seven days.
constexpr double kRules[9] = {0, 65.62, 82.81, 100.01, 117.21, 134.41, 151.61, 168.81, 186.27};

report::Label& Text(report::Band& band, double left_mm, double top_mm, double width_mm,
                    const QString& text) {
  report::Label& label = band.AddLabel(Mm(left_mm), Mm(top_mm), Mm(width_mm), kRowHeight, text);
  label.font = BodyFont();
  return label;
}

void HorizontalRule(report::Band& band, double top_mm, double width_mm) {
  AddRule(band, 0, Mm(top_mm), Mm(width_mm));
}

void ColumnRules(report::Band& band) {
  // The length comes from band.height at this moment, so the caller sets the height first.
  for (double left : kRules) {
    report::Line& line = band.AddLine(Mm(left), 0, 0.01, band.height);
    line.vertical = true;
    line.toBandBottom = true;
  }
}

}  // namespace

// The returned layout points at labels owned by `report` and is valid only while that report
// lives. Those labels start empty, and the dialog writes the week into them afterwards.
AttendanceLayout BuildAttendanceReport(report::Report& report, data::DataSet& rows,
                                       const QString& sort_criteria) {
  AttendanceLayout layout;
  SetUpPageFrame(report, QStringLiteral("Attendance Sheet"));
  report.dataSet = &rows;
  report::Band& header = report.PageHeader();
  header.height = Mm(21.43);
  layout.lblWeekCommencing = &Text(header, 0, 8.47, 120, QString());
  AddDeptGradeHeading(header, Mm(14.82), rows, sort_criteria).font = BodyFont();

  report::Group& group = report.AddGroup();
  group.breakField = BreakField(sort_criteria);
  group.newPage = true;
  report::Band& titles = group.Header();
  titles.height = Mm(9.79);
  Text(titles, 2.12, 2.91, 60, QStringLiteral("Employee"));
  for (int i = 0; i < 7; ++i) layout.days[size_t(i)] = &Text(titles, kDayLefts[i], 2.91, 15, {});
  HorizontalRule(titles, 0, 186.53);
  // Drawn 0.25 mm above the band's lower edge, at 9.54 mm, so that it stays inside the band.
  HorizontalRule(titles, 9.79 - 0.25, 186.53);
  ColumnRules(titles);

  report::Band& detail = report.Detail();
  detail.height = Mm(6.35);
  report::DBText& number =
      detail.AddDBText(Mm(2.12), Mm(1.59), Mm(12), kRowHeight, QStringLiteral("EMP_NUM"));
  number.font = BodyFont();
  AddFullName(detail, Mm(14.82), Mm(1.59), Mm(50), rows);
  // The names DAY1 to DAY7 must match the fields that the dialog creates in its temporary table.
  for (int i = 0; i < 7; ++i) {
    report::DBText& day = detail.AddDBText(Mm(kDayLefts[i]), Mm(1.59), Mm(14), kRowHeight,
                                           QStringLiteral("DAY%1").arg(i + 1));
    day.font = BodyFont();
  }
  ColumnRules(detail);
  HorizontalRule(detail, 6.35 - 0.25, 186.27);
  return layout;
}

}  // namespace reports
