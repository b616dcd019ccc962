// The Time Taken report's template, built at run time: a column per absence
// code at 3.4 + 0.28 i inches, ruled; an absence per line, its number, name
// and dates printed once per run of equal values within one employee (and
// again at the top of a page); a line per employee with the count per code.
#include <QDate>

#include "data/dataset.h"
#include "data/field.h"
#include "reports/RepExtTimeTaken.h"
#include "reports/RepLayout.h"

namespace reports {
namespace {

// Positions in this template are in inches, and the code columns start here, after the name and
// the two dates.
constexpr double kFirstColumn = 3.4;
constexpr double kColumnStep = 0.28;
// Slightly wider than the step, so neighbouring cells overlap by 0.018 inch; the figures are
// right-aligned, so the overlap falls on the empty left part of a cell.
constexpr double kCellWidth = 0.298;
constexpr double kLine = 0.18;
// The highest number of codes that stays portrait. With 14 the table ends at 3.4 + 0.28 * 14 +
// 0.03 = 7.35 inches, just inside an A4 page less the 0.9 inch of side margins; a 15th would end
// at 7.63.
constexpr int kPortraitCodes = 14;

// What the lines above printed, within the current employee and page.
struct Printed {
  // Invalid after a reset, so the next row with a valid key counts as a new employee.
  QVariant emp_hid;
  QString number, name, start, end;
};

// Column 0 is at 3.4 and column 2 at 3.96. A cell starts 0.02 left of this position and a rule
// stands 0.03 right of it; passing the number of codes gives the table's right edge.
double ColumnX(int i) { return kFirstColumn + kColumnStep * i; }

report::Label& Text(report::Band& band, double left, double top, double width, const QString& text,
                    report::HAlign align = report::HAlign::Left) {
  report::Label& label = band.AddLabel(left, top, width, 0.16, text);
  label.font = BodyFont();
  label.alignment = align;
  return label;
}

void Rule(report::Band& band, double left, double top, double width) {
  report::Line& line = band.AddLine(left, top, width, 0.01);
  line.weight = 0.75;
}

// Vertical rules at `lefts`, the band's height.
void Rules(report::Band& band, double top, const std::vector<double>& lefts) {
  // The length is worked out here from band.height, so callers must set the band's height first.
  for (double left : lefts) {
    report::Line& line = band.AddLine(left, top, 0.01, band.height - top);
    line.vertical = true;
    line.toBandBottom = true;
  }
}

// Gives one rule more than there are codes, the last one closing the table on the right: two codes
// add 3.43, 3.71 and 3.99 after the rules passed in.
std::vector<double> ColumnRules(int codes, std::vector<double> lefts) {
  for (int i = 0; i <= codes; ++i) lefts.push_back(ColumnX(i) + 0.03);
  return lefts;
}

// The outer trim drops the joining space when one of the names is blank, so an empty first name
// with "Smith" gives "Smith" and not " Smith".
QString FullName(data::DataSet& rows) {
  return (rows.FieldByName("FIRSTNAME").AsString().trimmed() + " " +
          rows.FieldByName("SURNAME").AsString().trimmed())
      .trimmed();
}

// A text of the current row shown only when it differs from the line above
// of the same employee.
report::Variable& Once(report::Band& band, double left, double width,
                       const std::function<QString()>& value, QString Printed::*last,
                       std::shared_ptr<Printed> printed) {
  report::Variable& v = band.AddVariable(left, 0.02, width, 0.16);
  v.font = BodyFont();
  // The handler runs long after this function has returned, so it holds copies, with the shared
  // pointer keeping the printed values alive. `last` selects which text of Printed this column
  // compares with.
  v.onCalc = [value, last, printed](report::Variable& self) {
    const QString text = value();
    // The real text is remembered even when a blank is shown, so a third equal row stays blank
    // too. Each call uses up the value: calculating the same line twice would blank it.
    self.text = text == (*printed).*last ? QString() : text;
    (*printed).*last = text;
  };
  return v;
}

// Reads page.Width() for its positions, so margins and orientation must be settled before the
// call.
void PageHeader(report::Report& report, const QStringList& codes) {
  const report::PageSetup& page = report.page;
  report::Band& header = report.PageHeader();
  header.height = 1.0;
  report::Label& title = header.AddLabel(0, 0.02, 3.0, 0.3, QStringLiteral("Time Taken"));
  title.font = BodyFont(true);
  title.font.pointSize = 14;
  // Places the two boxes, each 2.0 wide, so that they end half an inch before the right margin.
  const double right = page.Width() - (2 + page.marginLeft + page.marginRight + 0.5);
  for (auto [top, kind] :
       {std::pair{0.02, report::SystemKind::PrintDateTime}, {0.22, report::SystemKind::PageNOfM}}) {
    report::SystemVariable& v = header.AddSystemVariable(right, top, 2.0, 0.2, kind);
    v.font = BodyFont();
    v.font.pointSize = 10;
    v.alignment = report::HAlign::Right;
  }
  // Ends the horizontal rules at the last vertical rule that ColumnRules gives.
  const double width = ColumnX(int(codes.size())) + 0.03;
  Rule(header, 0, 0.77, width);
  Text(header, 0.1, 0.8, 1.8, QStringLiteral("Name"));
  Text(header, 2.0, 0.8, 0.6, QStringLiteral("Start"));
  Text(header, 2.7, 0.8, 0.6, QStringLiteral("End"));
  for (int i = 0; i < codes.size(); ++i)
    Text(header, ColumnX(i) - 0.02, 0.8, kCellWidth, codes[i], report::HAlign::Right);
  Rules(header, 0.77, ColumnRules(int(codes.size()), {0}));
  Rule(header, 0, header.height - 0.01, width);
}

}  // namespace

// `rows` is held by reference in the handlers and must outlive the report. Its rows must come with
// each employee's together, and codes[i] is the heading over the field TimeTakenColumn(i + 1), so
// the list and the query must keep the same order.
void BuildTimeTakenReport(report::Report& report, data::DataSet& rows, const QStringList& codes) {
  report.page = report::PageSetup{};
  report.page.marginTop = report.page.marginBottom = 0.3;
  report.page.marginLeft = 0.5;
  report.page.marginRight = 0.4;
  if (codes.size() > kPortraitCodes) report.page.orientation = report::Orientation::Landscape;
  report.title = QStringLiteral("Time Taken");
  report.dataSet = &rows;
  PageHeader(report, codes);
  report.PageFooter().height = 0.4;
  const int n = int(codes.size());
  const double width = ColumnX(n) + 0.03;

  // One record shared by the handlers below; it lives as long as any of them does.
  auto printed = std::make_shared<Printed>();
  // Without this, generating the report a second time would start by comparing with the last line
  // of the first run.
  report.beforeGenerate = [printed](report::Report&) { *printed = Printed{}; };
  // Clearing the key along with the texts makes the first line of a page print in full, even in
  // the middle of an employee.
  report.onStartPage = [printed](report::Report&) { *printed = Printed{}; };

  report::Group& employee = report.AddGroup();
  employee.breakField = QStringLiteral("EMP_HID");
  employee.keepTogether = true;
  // The group is there for its footer and for keeping an employee's lines together; its header
  // takes no space.
  employee.Header().height = 0;

  report::Band& detail = report.Detail();
  detail.height = kLine;
  // A new employee prints all of the first line.
  detail.beforePrint = [&rows, printed](report::Band&) {
    // Has to run before the variables of the line are calculated, since they compare with what is
    // left here. Printed{hid} stores the new key and empties the four texts, so an employee with
    // the same name or dates as the one before still prints them.
    const QVariant hid = rows.FieldByName("EMP_HID").AsVariant();
    if (hid != printed->emp_hid) *printed = Printed{hid};
  };
  // `name` is kept as a pointer and read while the report is generated, so pass string literals.
  const auto field = [&rows](const char* name) {
    return [&rows, name] { return rows.FieldByName(name).AsString().trimmed(); };
  };
  const auto date = [&rows](const char* name) {
    // An invalid date formats to an empty text.
    return [&rows, name] {
      return rows.FieldByName(name).AsDate().toString(QStringLiteral("dd/MM/yyyy"));
    };
  };
  Once(detail, 0.1, 0.45, field("EMP_NUM"), &Printed::number, printed);
  Once(
      detail, 0.58, 1.8, [&rows] { return FullName(rows); }, &Printed::name, printed);
  Once(detail, 2.0, 0.6, date("START_DATE"), &Printed::start, printed);
  Once(detail, 2.7, 0.6, date("END_DATE"), &Printed::end, printed);
  for (int i = 0; i < n; ++i) {
    // The days do not go through Once: equal figures on successive lines are separate absences and
    // each must show.
    report::DBText& days =
        detail.AddDBText(ColumnX(i) - 0.02, 0.02, kCellWidth, 0.16, TimeTakenColumn(i + 1));
    days.font = BodyFont();
    days.alignment = report::HAlign::Right;
    days.displayFormat = QLatin1String(kDurationFormat);
  }
  Rules(detail, 0, ColumnRules(n, {0, 1.9, 2.6}));

  report::Band& footer = employee.Footer();
  footer.height = kLine;
  report::DBText& number = footer.AddDBText(0.1, 0.02, 0.45, 0.16, QStringLiteral("EMP_NUM"));
  number.font = BodyFont();
  report::Variable& name = footer.AddVariable(0.58, 0.02, 1.8, 0.16);
  name.font = BodyFont();
  name.onCalc = [&rows](report::Variable& v) { v.text = FullName(rows); };
  for (int i = 0; i < n; ++i) {
    report::Calc& count =
        footer.AddCalc(ColumnX(i) - 0.02, 0.02, kCellWidth, 0.16, report::CalcKind::Count);
    const QString column = TimeTakenColumn(i + 1);
    // A null figure is passed as no value and not as 0, so a row without a figure can be told from
    // an absence of zero days. `column` is copied because it ends with each turn of the loop.
    count.value = [&rows, column]() -> std::optional<double> {
      const data::Field& f = rows.FieldByName(column);
      if (f.IsNull()) return std::nullopt;
      return f.AsFloat();
    };
    // Ties the count to one employee; otherwise it would run on into the next.
    count.resetGroup = &employee;
    count.font = BodyFont();
    count.alignment = report::HAlign::Right;
  }
  Rules(footer, 0, ColumnRules(n, {0}));
  Rule(footer, 0, 0, width);
  Rule(footer, 0, footer.height - 0.01, width);
}

}  // namespace reports
