// The Monthly Absences calendar, drawn at run time in the detail band (which
// prints once): the day names, a cell per day 1 x 1.5 inches with its number
// and absentee lines, fillers before day 1 and after the last day, shading of
// non-working days and the rules. The band is as tall as the month's rows.
#include <QDateTime>
#include <QLocale>
#include <algorithm>

#include "data/format.h"
#include "reports/RepLayout.h"
#include "reports/RepMonthCalendar.h"

namespace reports {
namespace {

// Sizes and positions in the drawing are in inches. The day-name row occupies 0.1 to 0.4, and the
// first week starts at kGridTop.
constexpr double kWeekHeight = 1.5;
constexpr double kGridTop = 0.4;
const QColor kDayNames(255, 255, 192);
const QColor kFiller(224, 255, 224);
const QColor kWeekend(255, 224, 224);
const QColor kHoliday(224, 255, 255);
const QColor kNavy(0, 0, 128);

report::FontSpec Font(double size, bool bold = false, bool italic = false) {
  report::FontSpec font = BodyFont(bold);
  font.pointSize = size;
  font.italic = italic;
  return font;
}

void Fill(report::Band& band, double left, double top, double width, double height,
          const QColor& colour) {
  report::Shape& shape = band.AddShape(left, top, width, height);
  shape.penWidth = 0;
  shape.fill = report::FillPattern::Solid;
  shape.fillColor = colour;
}

// Returns the label itself, so that callers can still set its colour or alignment.
report::Label& Text(report::Band& band, double left, double top, double width, double height,
                    const QString& text, const report::FontSpec& font) {
  report::Label& label = band.AddLabel(left, top, width, height, text);
  label.font = font;
  return label;
}

// Zero-based week row of a day in first's month. If the 1st is a Wednesday (column 3), Sunday the
// 5th gives (3 + 5 - 2) / 7 = 0 and Monday the 6th gives 7 / 7 = 1.
int RowOf(const QDate& first, const QDate& day) { return (DayColumn(first) + day.day() - 2) / 7; }

// Day d's number, shading, holiday text and absentee lines.
void DayCell(report::Band& band, const MonthCalendar& cal, const QDate& d) {
  // Column c spans c - 0.6 to c + 0.4, so Monday starts at 0.4, the left edge of the grid; text is
  // inset by 0.1.
  const int c = DayColumn(d);
  const double top = kWeekHeight * RowOf(cal.first, d);
  // Drawn before the cell's text so that the shading lies beneath it. A holiday on a Saturday or
  // Sunday takes the weekend colour.
  if (cal.non_working.contains(d))
    Fill(band, c - 0.6, kGridTop + top, 1, kWeekHeight, c >= 6 ? kWeekend : kHoliday);
  const QString holiday = cal.holidays.value(d);
  if (!holiday.isEmpty()) {
    // With weekends and holidays included, absentee lines can fall on a holiday, so its text
    // shrinks and moves beside the day number. Otherwise AddAbsence puts no lines on such a day
    // and the text may use the space below.
    const bool small = cal.include_weekends;
    report::Memo& memo = band.AddMemo(small ? c - 0.22 : c - 0.5, top + (small ? 0.43 : 0.8),
                                      small ? 0.6 : 0.9, 1, {holiday});
    memo.font = small ? Font(6, false, true) : Font(8, true);
  }
  report::Label& number =
      Text(band, c - 0.5, top + 0.43, 0.4, 0.24, QString::number(d.day()), Font(14, true));
  number.color = kNavy;
  // The key has to match the one AddAbsence files lines under; a day without absentees gives an
  // empty list.
  const QStringList lines = cal.lines.value(d.toString(QStringLiteral("yyyyMMdd")));
  for (int i = 0; i < lines.size(); ++i) {
    // The twelfth line (i = 11) starts at top + 1.75 and ends at 1.85, while the cell ends at
    // kGridTop + top + 1.5, that is top + 1.9.
    const double y = top + 0.65 + 0.1 * i;
    if (lines[i] == QLatin1String("#MORE#")) {
      report::FontSpec font = Font(6);
      font.family = QStringLiteral("DejaVu Sans");
      report::Label& more = Text(band, c - 0.5, y, 0.3, 0.1, QString(kMoreMarker), font);
      more.color = Qt::red;
    } else {
      Text(band, c - 0.5, y, 0.95, 0.1, lines[i], Font(6));
    }
  }
}

void Rule(report::Band& band, double left, double top, double width, double height) {
  report::Line& line = band.AddLine(left, top, width, height);
  line.weight = 0.75;
  line.vertical = height > width;
}

// Rows + 1 horizontal rules close the weeks and eight vertical ones bound the seven columns. With
// 5 rows the verticals run from 0.1 for 7.8 inches to 7.9, which is the bottom rule at 0.4 + 5 *
// 1.5.
void Grid(report::Band& band, int rows) {
  Rule(band, 0.4, 0.1, 7, 0.01);
  for (int k = 0; k <= rows; ++k) Rule(band, 0.4, kGridTop + kWeekHeight * k, 7, 0.01);
  for (int k = 0; k <= 7; ++k) Rule(band, 0.4 + k, 0.1, 0.01, kWeekHeight * rows + 0.3);
}

void Headers(report::Report& report, const MonthCalendar& cal) {
  report::Band& header = report.PageHeader();
  header.height = 0.5;
  // The criteria memo starts only 0.1 high and stretches with its lines, so the band has to
  // stretch with it.
  header.stretch = true;
  Text(header, 0.4, 0.1, 4, 0.3, data::FormatDate(QStringLiteral("mmmm yyyy"), cal.first),
       Font(16, true));
  if (!cal.criteria.isEmpty()) {
    report::Memo& memo = header.AddMemo(0.4, 0.4, 7, 0.1, cal.criteria);
    memo.font = Font(10);
    memo.stretch = true;
  }
  report::Band& footer = report.PageFooter();
  footer.height = 0.4;
  // The footer keeps its height even when the date is left out.
  if (!cal.print_date) return;
  const report::PageSetup& page = report.page;
  report::FontSpec font = Font(7, false, true);
  font.family = QStringLiteral("Times New Roman");
  // Subtracting both margins as well as the label's width of 5 puts its right edge at the right
  // margin. The page margins must therefore be set before Headers is called.
  report::Label& when =
      Text(footer, page.Width() - 5 - page.marginLeft - page.marginRight, 0.1, 5, 0.15,
           data::FormatDateTime(QStringLiteral("dd mmmm yyyy hh:nn"), QDateTime::currentDateTime()),
           font);
  when.alignment = report::HAlign::Right;
}

}  // namespace

// An invalid date gives 0, which is no column.
int DayColumn(const QDate& date) { return date.dayOfWeek(); }

std::unique_ptr<report::Report> BuildMonthCalendarReport(const MonthCalendar& cal) {
  auto report = std::make_unique<report::Report>();
  report->page = report::PageSetup{};
  report->page.marginTop = report->page.marginBottom = 0.3;
  report->page.marginLeft = 0.3;
  report->page.marginRight = 0.4;
  Headers(*report, cal);
  const QDate last = cal.first.addMonths(1).addDays(-1);
  // Ranges from 4 to 6. A 28-day February starting on Monday gives 27 / 7 + 1 = 4, a 31-day month
  // starting on Saturday gives 35 / 7 + 1 = 6. Four rows need only 6.42 inches, so the band height
  // then falls back to 7.
  const int rows = RowOf(cal.first, last) + 1;
  report::Band& band = report->Detail();
  // Tall enough for five and six week rows, so the month prints on one page.
  band.height = std::max(7.0, kGridTop + kWeekHeight * rows + 0.02);
  Fill(band, 0.4, 0.1, 7, 0.3, kDayNames);
  for (int c = 1; c <= 7; ++c)
    Text(band, c - 0.5, 0.15, 0.9, 0.25, QLocale::system().dayName(c, QLocale::ShortFormat).left(3),
         Font(14, true));
  // Covers the cells before day 1: for a month starting on Wednesday, two columns from the left
  // edge.
  if (DayColumn(cal.first) > 1)
    Fill(band, 0.4, kGridTop, DayColumn(cal.first) - 1, kWeekHeight, kFiller);
  // Covers the rest of the last week: if the month ends on Friday, two columns from 5.4.
  if (DayColumn(last) < 7)
    Fill(band, DayColumn(last) + 0.4, kGridTop + kWeekHeight * (rows - 1), 7 - DayColumn(last),
         kWeekHeight, kFiller);
  for (QDate d = cal.first; d <= last; d = d.addDays(1)) DayCell(band, cal, d);
  // Drawn last, so that the rules lie over the shading of the cells.
  Grid(band, rows);
  return report;
}

}  // namespace reports
