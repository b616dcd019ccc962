// The Holiday Summary's template: a page per department (or grade), a line
// per employee with figures summed from the employee's absence rows (the
// detail prints nothing), a total line per page. Figures show only when
// above zero.
#include <array>

#include "data/dataset.h"
#include "data/field.h"
#include "data/format.h"
#include "reports/RepHolidaySummary.h"
#include "reports/RepLayout.h"

namespace reports {
namespace {

// The columns after the name, left to right.
enum Col { kCarry, kLeave, kAvail, kTaken, kPlanned, kWhen, kLeft, kCert, kUncert, kExam, kOther };
// Must equal the number of values in Col. Those values index Figures and kTitles and also set the
// position on the page, so a new column has to be added at the same place in the enum and the
// titles.
constexpr int kColumns = 11;
const char* const kTitles[kColumns] = {"Days C/F",      "Days due to year end",
                                       "Total Avail",   "Leave Taken",
                                       "Leave Planned", "When",
                                       "Leave Bal",     "Cert Sick",
                                       "Uncert Sick",   "Exam & Study Leave",
                                       "Other Leave"};

constexpr double kNumberWidth = 0.6;
// The number's width plus a gap of 0.02.
constexpr double kNameLeft = 0.62;
constexpr double kFirstColumn = 2.2;
constexpr double kColumnWidth = 0.5;
constexpr double kLineHeight = 0.19;

using Figures = std::array<double, kColumns>;  // kWhen unused

// `employee` gathers the rows of the current employee, `total` the finished employees of the
// current page group, and `when` the month of the first planned absence, empty until one is found.
struct State {
  Figures employee{};
  Figures total{};
  QString when;
};

report::FontSpec Font(double size, bool bold = false) {
  report::FontSpec font = BodyFont(bold);
  font.pointSize = size;
  return font;
}

// Columns stand 0.52 apart: kCarry (0) is at 2.2 and kWhen (5) at 2.2 + 5 * 0.52 = 4.8.
double ColumnLeft(int col) { return kFirstColumn + col * (kColumnWidth + 0.02); }

// Zero and negative values give an empty text.
QString Positive(double value) {
  return value > 0 ? data::FormatFloat(QLatin1String(kDurationFormat), value) : QString();
}

// One row's absence into the employee's figures.
void AddRow(data::DataSet& rows, const QDate& today, State& s) {
  Figures& f = s.employee;
  // These four belong to the employee and repeat on each of the employee's rows, so they are
  // assigned and not added: LEAVE 20 on three absence rows stays 20.
  f[kCarry] = rows.FieldByName("CARRYFWD").AsFloat();
  f[kLeave] = rows.FieldByName("LEAVE").AsFloat();
  f[kAvail] = f[kLeave] + f[kCarry];
  f[kLeft] = rows.FieldByName("DAYSLEFT").AsFloat();
  const QDate start = rows.FieldByName("START_DATE").AsDate();
  // The row of an employee without absences ends here, after the entitlement and balance are set,
  // so the line still shows them.
  if (!start.isValid()) return;
  const double days = rows.FieldByName("DURATION").AsFloat();
  const bool deducts = rows.FieldByName("DEDUCTABLE").AsString().trimmed() == QLatin1String("D");
  // The start date decides for the whole absence: five days starting today all count as taken,
  // five starting tomorrow all as planned.
  if (deducts) f[start <= today ? kTaken : kPlanned] += days;
  // The first row past today wins, which gives the earliest month only while the employee's rows
  // come in order of start date.
  if (s.when.isEmpty() && start > today) s.when = data::FormatDate(QStringLiteral("mmm"), start);
  const QString link = rows.FieldByName("LINKTO").AsString().trimmed();
  // These columns overlap with Taken and Planned. A deductible absence of 2 days that started
  // yesterday and has no link adds 2 to kTaken and 2 to kOther; one linked to "SL" that is not
  // deductible adds to kCert alone.
  if (link == QLatin1String("SL")) f[kCert] += days;
  if (link == QLatin1String("US")) f[kUncert] += days;
  if (link == QLatin1String("EX")) f[kExam] += days;
  if (link.isEmpty() && deducts) f[kOther] += days;
}

void AfterEmployee(State& s) {
  // The kWhen slot is added along with the rest; AddRow does not write to it, so it stays 0.
  for (int col = 0; col < kColumns; ++col) s.total[size_t(col)] += s.employee[size_t(col)];
  s.employee = {};
  s.when.clear();
}

void PageHeader(report::Report& report, data::DataSet& rows, const QString& sort_criteria) {
  report.page = report::PageSetup{};
  // 6.35 mm in inches, which is 0.25.
  const double margin = 6.35 / 25.4;
  report.page.marginTop = report.page.marginBottom = margin;
  report.page.marginLeft = report.page.marginRight = margin;
  report.title = QStringLiteral("Holiday Leave Summary");
  report::Band& header = report.PageHeader();
  const double width = report.page.PrintableWidth();
  report::Label& title =
      header.AddLabel(width / 2 - 1.6, 0, 3.2, 0.34, QStringLiteral("Holiday Leave Summary"));
  title.font = Font(18, true);
  title.alignment = report::HAlign::Center;
  report::SystemVariable& when =
      header.AddSystemVariable(width - 2.0, 0, 2.0, 0.2, report::SystemKind::PrintDateTime);
  when.font = Font(10);
  when.alignment = report::HAlign::Right;
  report::SystemVariable& page =
      header.AddSystemVariable(width - 2.0, 0.2, 2.0, 0.18, report::SystemKind::PageNOfM);
  page.font = Font(8);
  page.alignment = report::HAlign::Right;
  // Clears the title, which ends at 0.34, and the page number, which ends at 0.38.
  AddDeptGradeHeading(header, 0.42, rows, sort_criteria);
  header.height = 0.7;
}

void ColumnTitles(report::Band& band) {
  band.height = 0.42;
  report::Label& name = band.AddLabel(kNameLeft, 0.28, 1.5, 0.13, QStringLiteral("Name"));
  name.font = Font(7, true);
  for (int col = 0; col < kColumns; ++col) {
    report::Label& title =
        band.AddLabel(ColumnLeft(col), 0, kColumnWidth, 0.41, QLatin1String(kTitles[col]));
    title.font = Font(7, true);
    title.alignment = report::HAlign::Right;
    title.wordWrap = true;
  }
  // Runs to the right edge of the last column.
  AddRule(band, 0, 0.41, ColumnLeft(kColumns - 1) + kColumnWidth);
}

// A figure column of `figures` (read when it prints).
void Figure(report::Band& band, int col, const Figures& figures) {
  report::Variable& v = band.AddVariable(ColumnLeft(col), 0.02, kColumnWidth, kLineHeight);
  v.font = Font(10);
  v.alignment = report::HAlign::Right;
  // Holds a reference to the array inside State. That works because resets assign into the same
  // State and do not replace it, and because other handlers of the report own it.
  v.onCalc = [&figures, col](report::Variable& self) {
    const double value = figures[size_t(col)];
    // The entitlement always shows; the balance is red when none is left.
    self.text =
        col == kLeave ? data::FormatFloat(QLatin1String(kDurationFormat), value) : Positive(value);
    self.color = col == kLeft && value <= 0 ? Qt::red : Qt::black;
  };
}

}  // namespace

std::unique_ptr<report::Report> BuildHolidaySummaryReport(data::DataSet& rows,
                                                          const QString& sort_criteria,
                                                          const QDate& today) {
  auto report = std::make_unique<report::Report>();
  auto state = std::make_shared<State>();
  report->dataSet = &rows;
  PageHeader(*report, rows, sort_criteria);
  // Clears what an earlier or broken-off generation left behind.
  report->beforeGenerate = [state](report::Report&) { *state = State{}; };

  // Added before the employee group so that it encloses it: an employee's figures must have moved
  // into `total` before this group's footer prints.
  report::Group& outer = report->AddGroup();
  outer.breakField = BreakField(sort_criteria);
  outer.newPage = true;
  ColumnTitles(outer.Header());

  report::Group& employee = report->AddGroup();
  employee.breakField = QStringLiteral("EMP_HID");
  employee.keepTogether = true;
  report::Band& detail = report->Detail();
  // The detail takes no space, but its beforePrint must still run for each row, as that is where
  // the figures are summed.
  detail.height = 0;
  detail.beforePrint = [&rows, today, state](report::Band&) { AddRow(rows, today, *state); };

  report::Band& line = employee.Footer();
  line.height = kLineHeight + 0.04;
  report::DBText& number = line.AddDBText(0, 0.02, kNumberWidth, kLineHeight, "EMP_NUM");
  number.font = Font(10);
  report::Variable& name = AddFullName(line, kNameLeft, 0.02, 1.56, rows);
  name.font = Font(10);
  for (int col = 0; col < kColumns; ++col) {
    // The month is a text and gets its own variable below.
    if (col != kWhen) Figure(line, col, state->employee);
  }
  report::Variable& when = line.AddVariable(ColumnLeft(kWhen), 0.02, kColumnWidth, kLineHeight);
  when.font = Font(10);
  when.alignment = report::HAlign::Right;
  when.onCalc = [state](report::Variable& v) { v.text = state->when; };
  // Waits until the line has printed, as its variables read the figures that this adds to the
  // totals and clears.
  line.afterPrint = [state](report::Band&) { AfterEmployee(*state); };

  report::Band& totals = outer.Footer();
  totals.height = kLineHeight + 0.1;
  AddRule(totals, 0, 0.02, ColumnLeft(kColumns - 1) + kColumnWidth);
  report::Label& caption = totals.AddLabel(kNameLeft, 0.06, 1.0, kLineHeight, "Total");
  caption.font = Font(10, true);
  for (int col = 0; col < kColumns; ++col) {
    if (col == kWhen) continue;
    report::Variable& v = totals.AddVariable(ColumnLeft(col), 0.06, kColumnWidth, kLineHeight);
    v.font = Font(10);
    v.alignment = report::HAlign::Right;
    v.displayFormat = QLatin1String(kDurationFormat);
    // Sets the number and leaves the formatting to displayFormat, so the blanking done by Positive
    // does not apply to totals.
    v.onCalc = [state, col](report::Variable& self) { self.number = state->total[size_t(col)]; };
  }
  // The next department or grade starts again from zero; clearing any earlier would lose the
  // totals before they print.
  totals.afterPrint = [state](report::Band&) { state->total = {}; };
  return report;
}

}  // namespace reports
