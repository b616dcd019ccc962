// The Planning Report's layout for a number of weeks: a column 0.16 inches
// wide per week from 2.0 inches, titled with its Monday's day (and month at
// the first week of a month, where a solid rule stands; dotted rules
// elsewhere); a line per employee with the days away per week.
#include <QLocale>

#include "data/dataset.h"
#include "data/field.h"
#include "data/format.h"
#include "reports/RepExtPlanning.h"
#include "reports/RepLayout.h"

namespace reports {
namespace {

// Positions are in inches. Week w, counted from 1, starts at 2.0 + 0.16 * (w - 1), so week 5 is at
// 2.64.
constexpr double kFirstWeek = 2.0;
constexpr double kWeekWidth = 0.16;
constexpr double kHeaderHeight = 1.5;
constexpr double kLine = 0.167;

report::FontSpec Font(double size, bool bold = false) {
  report::FontSpec font = BodyFont(bold);
  font.pointSize = size;
  return font;
}

report::Label& Text(report::Band& band, double left, double top, double width, const QString& text,
                    double size) {
  // The height follows the type size: points / 72 gives inches, and 0.06 is added as room, so 10
  // points need about 0.2.
  report::Label& label = band.AddLabel(left, top, width, size / 72 + 0.06, text);
  label.font = Font(size);
  return label;
}

// Runs from `top` to the band's lower edge. The length uses band.height as it is now, so the
// band's height must be set before this is called.
report::Line& Vertical(report::Band& band, double left, double top) {
  report::Line& line = band.AddLine(left, top, 0.01, band.height - top);
  line.vertical = true;
  line.toBandBottom = true;
  line.weight = 0.5;
  return line;
}

void Horizontal(report::Band& band, double top, double width) {
  report::Line& line = band.AddLine(0, top, width, 0.01);
  line.weight = 0.5;
}

struct Week {
  double x;
  QDate date;  // its Monday, or From for a first week starting earlier
  bool month_start;
};

// Gives each week column its position, its title date and whether it opens a month. The header and
// the detail band both draw from this one list, which keeps their rules in line.
std::vector<Week> Weeks(const QDate& from, int count) {
  const QDate monday = from.addDays(1 - from.dayOfWeek());
  std::vector<Week> weeks;
  for (int w = 1; w <= count; ++w) {
    QDate d = monday.addDays(7 * (w - 1));
    // Only the first week can start before `from`; its title then shows the chosen date instead of
    // the Monday.
    if (d < from) d = from;
    // A day below 8 marks the first Monday of a month. The nine-day test stops a second title
    // right after the first: from Tuesday the 1st, the first column is titled, and Monday the 7th,
    // 6 days later, is not. The title is 0.6 wide and would run across its neighbour's.
    const bool first = d.day() < 8 && (from.daysTo(d) > 9 || d == from);
    weeks.push_back({kFirstWeek + kWeekWidth * (w - 1), d, first});
  }
  return weeks;
}

void PageHeader(report::Report& report, data::DataSet& rows, const QString& sort_criteria,
                const QDate& from, const std::vector<Week>& weeks, double right) {
  const report::PageSetup& page = report.page;
  report::Band& header = report.PageHeader();
  header.height = kHeaderHeight;
  header.keepTogether = true;
  Text(header, 0, 0.02, 3, QStringLiteral("Planning Report"), 14).font = Font(14, true);
  // Places the 2-inch boxes so that they end half an inch inside the right margin.
  const double left = page.Width() - (2 + page.marginLeft + page.marginRight + 0.5);
  for (auto [top, kind] :
       {std::pair{0.02, report::SystemKind::PrintDateTime}, {0.22, report::SystemKind::PageNOfM}}) {
    report::SystemVariable& v = header.AddSystemVariable(left, top, 2.0, 0.2, kind);
    v.font = Font(10);
    v.alignment = report::HAlign::Right;
  }
  report::Variable& heading = AddDeptGradeHeading(header, 0.35, rows, sort_criteria);
  heading.width = 3;
  heading.font = Font(10);
  Text(header, 0, 0.6, 4, "Period from " + QLocale::system().toString(from, QLocale::ShortFormat),
       10);
  for (const Week& w : weeks) {
    Text(header, w.x, 1.37, kWeekWidth, w.date.toString(QStringLiteral("dd")), 6);
    if (!w.month_start) continue;
    Text(header, w.x, 1.17, 0.6, data::FormatDate(QStringLiteral("mmm yyyy"), w.date), 6);
    // The rule stands 0.04 left of the text, the same offset as in the detail band, so the two
    // meet in one line.
    Vertical(header, w.x - 0.04, 1.12);
  }
  // Hatches the part of the header above the employee's number and name, about as far as the first
  // week's rule at 1.96.
  report::Shape& hatch = header.AddShape(0, 1.115, 1.97, header.height - 1.115);
  hatch.penWidth = 0;
  hatch.fill = report::FillPattern::ForwardDiagonal;
  hatch.fillColor = Qt::black;
  hatch.toBandBottom = true;
  Vertical(header, 0, 1.115);
  Vertical(header, right, 1.115);
  Horizontal(header, 1.112, right);
  Horizontal(header, header.height - 0.01, right);
}

}  // namespace

std::unique_ptr<report::Report> BuildPlanningReport(data::DataSet& rows,
                                                    const QString& sort_criteria, const QDate& from,
                                                    int weeks) {
  auto report = std::make_unique<report::Report>();
  report->page = report::PageSetup{};
  report->page.orientation = report::Orientation::Landscape;
  report->page.marginTop = report->page.marginBottom = 0.3;
  report->page.marginLeft = 0.3;
  report->page.marginRight = 0.4;
  report->title = QStringLiteral("Planning Report");
  report->dataSet = &rows;
  const std::vector<Week> columns = Weeks(from, weeks);
  const double right = kFirstWeek + kWeekWidth * weeks;
  PageHeader(*report, rows, sort_criteria, from, columns, right);
  report->PageFooter().height = 0.4;

  report::Group& group = report->AddGroup();
  group.breakField = BreakField(sort_criteria);
  group.newPage = true;

  report::Band& detail = report->Detail();
  detail.height = kLine;
  detail.keepTogether = true;
  report::DBText& number = detail.AddDBText(0.1, 0.02, 0.45, 0.13, QStringLiteral("EMP_NUM"));
  number.font = Font(6);
  report::Variable& name = detail.AddVariable(0.58, 0.02, 1.8, 0.13);
  name.font = Font(6);
  // Runs when a line is printed, reading the current row. Trimming the joined text as well removes
  // the space left over when one of the names is empty.
  name.onCalc = [&rows](report::Variable& v) {
    v.text = (rows.FieldByName("FIRSTNAME").AsString().trimmed() + " " +
              rows.FieldByName("SURNAME").AsString().trimmed())
                 .trimmed();
  };
  for (int w = 0; w < weeks; ++w) {
    const Week& week = columns[size_t(w)];
    // The box ends at x + 0.10, just short of the next week's rule at x + 0.12, so right-aligned
    // figures do not touch it.
    report::Variable& days = detail.AddVariable(week.x - 0.01, 0.02, 0.11, 0.13);
    days.font = Font(6);
    days.alignment = report::HAlign::Right;
    const QString field = QStringLiteral("WEEK%1").arg(w + 1, 2, 10, QLatin1Char('0'));
    // `field` is captured by value because it goes out of scope with this pass of the loop, while
    // the function is called later, during printing.
    days.onCalc = [&rows, field](report::Variable& v) {
      const double value = rows.FieldByName(field).AsFloat();
      // A week without absence stays blank instead of showing 0. Up to four significant digits are
      // shown without trailing zeros: 2.5 prints as 2.5 and 5 as 5.
      v.text = value == 0 ? QString() : QString::number(value, 'g', 4);
    };
    Vertical(detail, week.x - 0.04, 0).style =
        week.month_start ? report::LineStyle::Solid : report::LineStyle::Dotted;
  }
  Vertical(detail, 0, 0);
  Vertical(detail, right, 0);
  Horizontal(detail, detail.height - 0.01, right);
  return report;
}

}  // namespace reports
