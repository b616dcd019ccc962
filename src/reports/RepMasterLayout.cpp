// The Master Report's template: a framed box of particulars per employee, then
// the balance block beside the list of absences.
#include "reports/RepLayout.h"
#include "reports/RepMaster.h"

namespace reports {
namespace {

// In inches, like all positions here; the list starts 0.1 to the right of the balance box.
constexpr double kBoxWidth = 3.2;  // the balance block
constexpr double kListLeft = 3.3;  // the absence list
constexpr double kTitlesHeight = 0.22;

// Two lines of particulars inside a frame that leaves 0.04 free above and below it in the band.
// The lines start at 0.08 and 0.26, just over one 0.17 row apart.
void AddParticulars(report::Band& header, data::DataSet& result, double width) {
  header.height = 0.5;
  report::Shape& box = header.AddShape(0, 0.04, width, 0.42);
  box.penWidth = 0.75;
  AddText(header, 0.08, 0.08, 1.0, QStringLiteral("Employee No :"), true);
  AddField(header, 1.1, 0.08, 2.0, QStringLiteral("EMP_NUM"));
  AddText(header, 3.6, 0.08, 0.9, QStringLiteral("Name :"), true);
  AddFullName(header, 4.5, 0.08, 2.9, result);
  AddText(header, 0.08, 0.26, 1.0, QStringLiteral("Department :"), true);
  AddField(header, 1.1, 0.26, 2.4, QStringLiteral("DEPT_DESC"));
  AddText(header, 3.6, 0.26, 0.9, QStringLiteral("Grade :"), true);
  AddField(header, 4.5, 0.26, 2.9, QStringLiteral("GRADE_DESC"));
}

// A caption and its figure; the figure's label carries the tag.
report::Label* AddFigure(report::Band& band, double left, double top, const QString& caption) {
  report::Label& text = AddText(band, left, top, 0.95, caption);
  // A caption with a line break takes two rows and its figure sits beside the second: a caption at
  // 0.40 puts the figure at 0.57. The figure starts empty and is filled by DetailBeforePrint.
  if (caption.contains(u'\n')) text.height = 2 * kRowHeight;
  const double figure_top = caption.contains(u'\n') ? top + kRowHeight : top;
  return &AddText(band, left + 0.95, figure_top, 0.55, QString(), false, report::HAlign::Right);
}

// The balance indexes must match the values array in DetailBeforePrint, which fills the labels by
// number. Each column is 0.95 of caption and 0.55 of figure, so the left one ends at 1.56, before
// the right one starts at 1.62, and the right one ends at 3.12, inside the 3.2 box.
void AddBalanceBlock(report::Band& detail, MasterLayout& layout) {
  report::Shape& box = detail.AddShape(0, 0, kBoxWidth, 1.3);
  box.penWidth = 0.75;
  // The detail band stretches with the absence list, so the frame follows the band's bottom rather
  // than stopping at 1.3.
  box.toBandBottom = true;
  constexpr double kLeft = 0.06, kRight = 1.62;
  layout.balance[1] = AddFigure(detail, kLeft, 0.06, QStringLiteral("Days C/F :"));
  layout.balance[2] = AddFigure(detail, kLeft, 0.23, QStringLiteral("Days Due :"));
  layout.balance[3] = AddFigure(detail, kLeft, 0.40, QStringLiteral("Other\nTransactions :"));
  // Lies just under the last figure of the column, which ends at 0.57 + 0.17 = 0.74, and above the
  // total at 0.78.
  AddRule(detail, kLeft + 0.95, 0.76, 0.55);
  layout.balance[7] =
      &AddText(detail, kLeft + 0.95, 0.78, 0.55, QString(), false, report::HAlign::Right);
  layout.balance[4] = AddFigure(detail, kRight, 0.06, QStringLiteral("Planned :"));
  layout.balance[5] = AddFigure(detail, kRight, 0.23, QStringLiteral("Other\nTransactions :"));
  AddRule(detail, kRight + 0.95, 0.76, 0.55);
  layout.balance[8] =
      &AddText(detail, kRight + 0.95, 0.78, 0.55, QString(), false, report::HAlign::Right);
  layout.balance[6] = AddFigure(detail, kLeft, 1.0, QStringLiteral("Days Remaining :"));
  layout.balance[9] = AddFigure(detail, kRight, 1.0, QStringLiteral("Uncertified Sick :"));
}

void AddAbsenceList(report::Band& detail, data::DataSet& absences, double width) {
  const double list_width = width - kListLeft;
  report::Shape& box = detail.AddShape(kListLeft, 0, list_width, 1.3);
  box.penWidth = 0.75;
  box.toBandBottom = true;
  const double x = kListLeft + 0.06;
  // The title offsets from x repeat those of the fields in the subreport, which also starts at x;
  // move a column in both places.
  AddTitle(detail, x, 0.04, 1.5, QStringLiteral("Absence"));
  AddTitle(detail, x + 1.5, 0.04, 0.7, QStringLiteral("Start"));
  AddTitle(detail, x + 2.2, 0.04, 0.7, QStringLiteral("End"));
  AddTitle(detail, x + 2.9, 0.04, 0.55, QStringLiteral("Duration"), report::HAlign::Right);
  AddTitle(detail, x + 3.55, 0.04, 0.5, QStringLiteral("Period"));
  AddRule(detail, x, kTitlesHeight, list_width - 0.12);

  report::SubReport& list = detail.AddSubReport(x, kTitlesHeight + 0.02, list_width - 0.12, 0.2);
  report::Body& body = list.body();
  // Nothing here ties the absences to the employee being printed. The dialog does that, by setting
  // the table's range whenever the result row changes.
  body.dataSet = &absences;
  report::Band& line = body.Detail();
  line.height = kRowHeight;
  AddField(line, 0, 0, 1.5, QStringLiteral("Descript"));
  AddDate(line, 1.5, 0, 0.7, QStringLiteral("START_DATE"));
  AddDate(line, 2.2, 0, 0.7, QStringLiteral("END_DATE"));
  AddDuration(line, 2.9, 0, 0.55, QStringLiteral("DURATION"));
  AddField(line, 3.55, 0, 0.5, QStringLiteral("PeriodAbbrev"));
  // The range holds one employee at a time, so this group closes once, after the last absence, and
  // its footer prints that employee's total duration.
  report::Group& employee = body.AddGroup();
  employee.breakField = QStringLiteral("EMP_HID");
  employee.keepTogether = true;
  employee.Footer().height = 0.24;
  AddSum(employee.Footer(), 2.9, 0.02, 0.55, QStringLiteral("DURATION"), &employee);
}

}  // namespace

// The returned layout only points into `report` and is valid as long as the report keeps these
// bands and labels.
MasterLayout BuildMasterReport(report::Report& report, data::DataSet& result,
                               data::DataSet& absences) {
  MasterLayout layout;
  SetUpPageFrame(report, QStringLiteral("Master Report"));
  report.dataSet = &result;
  const double width = report.page.PrintableWidth();
  report::Group& employee = report.AddGroup();
  // Breaking on the employee gives each one a header with the particulars above the detail.
  employee.breakField = QStringLiteral("EMP_HID");
  employee.keepTogether = true;
  layout.employee = &employee;
  AddParticulars(employee.Header(), result, width);
  report::Band& detail = report.Detail();
  // The starting height, enough for the 1.3 boxes; a longer absence list stretches the band.
  detail.height = 1.4;
  detail.stretch = true;
  AddBalanceBlock(detail, layout);
  AddAbsenceList(detail, absences, width);
  // 13.2 mm in inches, about 0.52.
  report.PageFooter().height = 13.2 / 25.4;
  return layout;
}

}  // namespace reports
