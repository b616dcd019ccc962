// Report layout and PDF output against Qt's own rich-text table printed to PDF,
// over the same rows of a real table.
//
//   BM_ReportPdf/N:    a two-level grouped list report (department, grade) with
//                      sums per group and in total, laid out and written as PDF
//   BM_QtTablePdf/N:   the same rows as a QTextDocument table, printed to PDF
//   BM_QtHtmlTablePdf/N: the same table handed to QTextDocument as HTML
//   BM_DirectPdf/N:    the baseline: the same laid-out texts, fonts, lines and
//                      pages drawn straight with QPainter onto a QPdfWriter
//                      (a font and a pen set only when they change; drawText
//                      itself clips a text that overflows its box)
//   BM_ReportLayout/N: layout alone
//   BM_ReportPaintPdf/N: painting alone: the laid-out pages written as PDF by
//                      the layer, to set against BM_DirectPdf
//   BM_RowTexts/N:     what drawing the rows costs before any drawing, which
//                      BM_DirectPdf leaves out: every row read once and its
//                      texts formatted as the report shows them
#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <map>
#include <memory>

#include <QPainter>

#include "data/data.h"
#include "report/output.h"
#include "report/paint.h"
#include "report/report.h"

namespace {

// The files stay for a look when KIV_BENCH_KEEP is set.
QTemporaryDir& Dir() {
  static QTemporaryDir dir = [] {
    QTemporaryDir d;
    // An empty KIV_BENCH_KEEP counts as not set, so the directory is then still removed at the
    // end.
    d.setAutoRemove(qEnvironmentVariableIsEmpty("KIV_BENCH_KEEP"));
    return d;
  }();
  return dir;
}

// STAFF<rows>: 10 departments of 5 grades, in that order.
data::Table& Staff(int rows) {
  // One open table per row count, kept for the whole run. The library may call a benchmark
  // function several times while it settles the number of iterations, and only the first call for
  // a size pays for filling the table.
  static std::map<int, std::unique_ptr<data::Table>> tables;
  auto& slot = tables[rows];
  if (slot) return *slot;
  slot = std::make_unique<data::Table>();
  slot->SetDatabaseName(Dir().path());
  slot->SetTableName(QStringLiteral("STAFF%1").arg(rows));
  slot->FieldDefs = {
      {"DEPT", data::FieldType::kString, 20, 0},    {"GRADE", data::FieldType::kString, 20, 0},
      {"EMP_NUM", data::FieldType::kString, 10, 0}, {"NAME", data::FieldType::kString, 30, 0},
      {"START", data::FieldType::kDate, 0, 0},      {"DAYS", data::FieldType::kFloat, 10, 2}};
  slot->CreateTable();
  slot->Open();
  for (int i = 0; i < rows; ++i) {
    // Whole-number division gives 50 equal runs in ascending order. With 10,000 rows a run is 200
    // long, so row 1999 is in group 9: Department 1, Grade 4. The report starts a new group where
    // a value changes, so equal values must stay next to each other.
    const int group = i * 50 / rows;
    slot->Append();
    slot->FieldByName("DEPT").SetAsString(QStringLiteral("Department %1").arg(group / 5));
    slot->FieldByName("GRADE").SetAsString(QStringLiteral("Grade %1").arg(group % 5));
    slot->FieldByName("EMP_NUM").SetAsString(QString::number(10000 + i));
    slot->FieldByName("NAME").SetAsString(QStringLiteral("Employee Number %1").arg(i));
    slot->FieldByName("START").SetAsDate(QDate(2000, 1, 1).addDays(i % 7000));
    // Quarters from 0 to 24 are exact in binary and in two decimals, so the sums carry no rounding
    // error.
    slot->FieldByName("DAYS").SetAsFloat((i % 97) * 0.25);
    slot->Post();
  }
  return *slot;
}

// Adds one level: a bold caption with the group's value in the header, and a rule with the sum of
// DAYS in the footer. Only the header is indented; the sum stays at 5.5, under the DAYS column of
// the detail band.
void AddGroup(report::Report& r, const QString& field, const QString& caption, double indent) {
  report::Group& g = r.AddGroup();
  g.breakField = field;
  g.Header().height = 0.25;
  report::Label& label = g.Header().AddLabel(indent, 0.03, 1.2, 0.2, caption);
  label.font.bold = true;
  report::DBText& value = g.Header().AddDBText(indent + 1.2, 0.03, 3, 0.2, field);
  value.font.bold = true;
  g.Footer().height = 0.25;
  g.Footer().AddLine(5.5, 0.02, 1.2, 0).weight = 0.75;
  report::Calc& sum = g.Footer().AddCalc(5.5, 0.04, 1.2, 0.18, report::CalcKind::Sum, "DAYS");
  // Starts the sum again for each group. The address is kept while further groups are added, so a
  // group must not move when the next AddGroup call is made.
  sum.resetGroup = &g;
  sum.displayFormat = "#,0.00;-#,0.00";
  sum.font.pointSize = 8;
}

std::unique_ptr<report::Report> ListReport(data::Table& table) {
  auto r = std::make_unique<report::Report>();
  r->title = "Staff Listing";
  // The report only points at the table, which therefore has to outlive it; the tables of Staff
  // do.
  r->dataSet = &table;
  r->page.marginTop = r->page.marginBottom = 0.25;
  r->page.marginLeft = 0.5;
  r->page.marginRight = 0.3;
  report::Band& header = r->PageHeader();
  header.height = 0.6;
  report::Label& title = header.AddLabel(0, 0, 4, 0.3, "Staff Listing");
  title.font.pointSize = 14;
  title.font.bold = true;
  // The two variables are stacked at the right, each ending at 5 + 2.4 = 7.4, which is also where
  // the line under the header ends.
  auto& when = header.AddSystemVariable(5, 0, 2.4, 0.2, report::SystemKind::PrintDateTime);
  when.alignment = report::HAlign::Right;
  when.font.pointSize = 8;
  auto& pages = header.AddSystemVariable(5, 0.2, 2.4, 0.2, report::SystemKind::PageNOfM);
  pages.alignment = report::HAlign::Right;
  pages.font.pointSize = 8;
  header.AddLine(0, 0.55, 7.4, 0);
  // The order of the calls sets the nesting, department outside and grade inside. Where a
  // department ends both values change at once, from Department 0, Grade 4 to Department 1, Grade
  // 0.
  AddGroup(*r, "DEPT", "Department :", 0);
  AddGroup(*r, "GRADE", "Grade :", 0.2);
  report::Band& detail = r->Detail();
  detail.height = 0.25;
  // Department and grade have no column here because the group headers show them. The left edge
  // and width of DAYS are repeated in the footers and the summary, so a change to one has to be
  // made in all three.
  const struct {
    const char* field;
    double left, width;
    const char* format;
    bool right;
  } columns[] = {{"EMP_NUM", 0.4, 0.8, "", false},
                 {"NAME", 1.3, 2.5, "", false},
                 {"START", 4.0, 1.2, "d mmm yyyy", false},
                 {"DAYS", 5.5, 1.2, "#,0.00;-#,0.00", true}};
  for (const auto& c : columns) {
    report::DBText& text = detail.AddDBText(c.left, 0.03, c.width, 0.2, c.field);
    text.displayFormat = c.format;
    text.font.pointSize = 8;
    if (c.right) text.alignment = report::HAlign::Right;
  }
  r->Summary().height = 0.3;
  r->Summary().AddLabel(0, 0.05, 1, 0.2, "Total").font.bold = true;
  // No resetGroup, so this sum runs over the whole report. For 10,000 rows the quarters add up to
  // 479,604, which makes 119,901.00.
  r->Summary().AddCalc(5.5, 0.05, 1.2, 0.2, report::CalcKind::Sum, "DAYS").displayFormat =
      "#,0.00;-#,0.00";
  return r;
}

void BM_ReportPdf(benchmark::State& state) {
  data::Table& table = Staff(int(state.range(0)));
  // The report is set up once and generated anew in each iteration. Nothing here takes the table
  // back to its first row, so the loop relies on Generate to start there.
  auto r = ListReport(table);
  const QString file = Dir().filePath("report.pdf");
  size_t pages = 0;
  for (auto _ : state) {
    const report::Document doc = r->Generate();
    report::WritePdf(doc, file);
    // Copied out because doc ends with the iteration, while the counter is set after the loop.
    pages = doc.pages.size();
  }
  state.counters["pages"] = double(pages);
  // The library multiplies this value by the iterations and divides by the time: 10,000 rows, 10
  // iterations and 2 seconds give 50,000 rows/s.
  state.counters["rows/s"] =
      benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReportPaintPdf(benchmark::State& state) {
  data::Table& table = Staff(int(state.range(0)));
  // The report is a temporary that is gone after this line; the loop works on the finished
  // document alone, so no layout is timed.
  const report::Document doc = ListReport(table)->Generate();
  const QString file = Dir().filePath("painted.pdf");
  for (auto _ : state) report::WritePdf(doc, file);
  state.counters["pages"] = double(doc.pages.size());
}

void BM_RowTexts(benchmark::State& state) {
  data::Table& table = Staff(int(state.range(0)));
  // The fields are looked up by name once, outside the loop, and give the values of whichever row
  // the table stands on.
  data::Field& dept = table.FieldByName("DEPT");
  data::Field& grade = table.FieldByName("GRADE");
  data::Field& number = table.FieldByName("EMP_NUM");
  data::Field& name = table.FieldByName("NAME");
  data::Field& start = table.FieldByName("START");
  data::Field& days = table.FieldByName("DAYS");
  for (auto _ : state) {
    for (table.First(); !table.Eof(); table.Next()) {
      benchmark::DoNotOptimize(dept.AsString());
      benchmark::DoNotOptimize(grade.AsString());
      benchmark::DoNotOptimize(number.AsString());
      benchmark::DoNotOptimize(name.AsString());
      // The formats here are those of the report's START and DAYS columns and have to follow them
      // if they change.
      benchmark::DoNotOptimize(data::FormatDate("d mmm yyyy", start.AsDate()));
      benchmark::DoNotOptimize(data::FormatFloat("#,0.00;-#,0.00", days.AsFloat()));
    }
  }
  state.counters["rows/s"] =
      benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReportLayout(benchmark::State& state) {
  data::Table& table = Staff(int(state.range(0)));
  auto r = ListReport(table);
  for (auto _ : state) benchmark::DoNotOptimize(r->Generate());
}

void BM_QtTablePdf(benchmark::State& state) {
  data::Table& table = Staff(int(state.range(0)));
  const QString file = Dir().filePath("qt.pdf");
  for (auto _ : state) {
    QTextDocument doc;
    QTextCursor cursor(&doc);
    QTextTableFormat format;
    format.setHeaderRowCount(1);
    format.setCellPadding(1);
    format.setBorder(0.5);
    const int rows = int(state.range(0));
    // One row more than the data, for the titles in row 0. Data rows therefore count from 1, and
    // the table must hold exactly as many rows as the argument says.
    QTextTable* t = cursor.insertTable(rows + 1, 6, format);
    const char* titles[] = {"Department", "Grade", "Number", "Name", "Start", "Days"};
    for (int c = 0; c < 6; ++c) t->cellAt(0, c).firstCursorPosition().insertText(titles[c]);
    table.First();
    for (int row = 1; !table.Eof(); ++row, table.Next()) {
      // The order must match the titles above, since both are placed by column number.
      const QString texts[] = {
          table.FieldByName("DEPT").AsString(),
          table.FieldByName("GRADE").AsString(),
          table.FieldByName("EMP_NUM").AsString(),
          table.FieldByName("NAME").AsString(),
          data::FormatDate("d mmm yyyy", table.FieldByName("START").AsDate()),
          data::FormatFloat("#,0.00;-#,0.00", table.FieldByName("DAYS").AsFloat())};
      for (int c = 0; c < 6; ++c) t->cellAt(row, c).firstCursorPosition().insertText(texts[c]);
    }
    QPdfWriter writer(file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // The document has no page size of its own, so it is laid out for the writer's page as part of
    // this call.
    doc.print(&writer);
  }
  state.counters["rows/s"] =
      benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}

// The laid-out pages of the list report drawn with no layer between: the
// least any renderer of these pages can cost.
void BM_DirectPdf(benchmark::State& state) {
  data::Table& table = Staff(int(state.range(0)));
  const report::Document doc = ListReport(table)->Generate();
  const QString file = Dir().filePath("direct.pdf");
  for (auto _ : state) {
    QPdfWriter writer(file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Without margins the painter's origin is the corner of the paper, from which the items are
    // placed.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    // Makes one unit a point, 1/72 inch, whatever the writer's resolution: at 1,200 dots per inch
    // the factor is about 16.67.
    const double scale = writer.resolution() / 72.0;
    painter.scale(scale, scale);
    report::FontSpec font;
    // Needed because the first text may use a font equal to a default FontSpec; the comparison
    // alone would then leave the painter's own font in place.
    bool first = true;
    QColor pen;
    for (size_t i = 0; i < doc.pages.size(); ++i) {
      // The writer starts with a page open, so a new one is asked for only from the second on.
      if (i > 0) writer.newPage();
      for (const report::Item& item : doc.pages[i].items) {
        if (const auto* t = std::get_if<report::TextItem>(&item)) {
          if (first || !(t->font == font)) {
            font = t->font;
            painter.setFont(report::ToQFont(font, 1.0 / scale));
            first = false;
          }
          // pen remembers the colour last set for text, and the assignment inside the call keeps
          // it in step with the painter.
          if (pen != t->color) painter.setPen(pen = t->color);
          const int align = t->align == report::HAlign::Right ? Qt::AlignRight : Qt::AlignLeft;
          painter.drawText(t->rect, align | Qt::AlignTop, t->text);
        } else if (const auto* l = std::get_if<report::LineItem>(&item)) {
          painter.setPen(QPen(l->color, l->width));
          // Forgets the text colour, because the painter now holds the line's pen. Otherwise a
          // black text, a grey line and another black text would leave the last one grey: the
          // remembered colour would still match.
          pen = QColor();
          painter.drawLine(l->from, l->to);
        }
      }
    }
  }
  state.counters["pages"] = double(doc.pages.size());
  state.counters["rows/s"] =
      benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}

// The same table given to QTextDocument as HTML, Qt's quicker way in.
void BM_QtHtmlTablePdf(benchmark::State& state) {
  data::Table& table = Staff(int(state.range(0)));
  const QString file = Dir().filePath("qthtml.pdf");
  for (auto _ : state) {
    // The text is built again in every iteration, so reading and formatting the rows is timed here
    // just as in BM_QtTablePdf.
    QString html = QStringLiteral(
        "<table border=0.5 cellpadding=1><thead><tr><th>Department</th><th>Grade</th>"
        "<th>Number</th><th>Name</th><th>Start</th><th>Days</th></tr></thead>");
    table.First();
    for (; !table.Eof(); table.Next()) {
      // All six values go into one arg call, which fills the places in a single pass; in a chain
      // of calls, a value containing %3 would itself be replaced. The four text columns are
      // escaped so that their content cannot be read as markup.
      html += QStringLiteral(
                  "<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td>"
                  "<td align=right>%6</td></tr>")
                  .arg(table.FieldByName("DEPT").AsString().toHtmlEscaped(),
                       table.FieldByName("GRADE").AsString().toHtmlEscaped(),
                       table.FieldByName("EMP_NUM").AsString().toHtmlEscaped(),
                       table.FieldByName("NAME").AsString().toHtmlEscaped(),
                       data::FormatDate("d mmm yyyy", table.FieldByName("START").AsDate()),
                       data::FormatFloat("#,0.00;-#,0.00", table.FieldByName("DAYS").AsFloat()));
    }
    html += QStringLiteral("</table>");
    QTextDocument doc;
    doc.setHtml(html);
    QPdfWriter writer(file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    doc.print(&writer);
  }
  state.counters["rows/s"] =
      benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}

// Each benchmark runs at both sizes, so that growth with the number of rows shows and the figures
// can be set side by side.
BENCHMARK(BM_ReportPdf)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectPdf)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtTablePdf)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtHtmlTablePdf)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportLayout)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportPaintPdf)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowTexts)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the application object, which picks its platform when it is made. A
  // platform the user has already chosen is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Initialize takes out the options it knows; anything left, such as a misspelt filter option,
  // ends the program with 1 instead of running every benchmark.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
