// PDF output read back by poppler's pdftotext and pdfinfo.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "report/output.h"
#include "report/report.h"
#include "report_fixture.h"

namespace report {
namespace {

// Writes small reports to PDF files and reads them back with separate command-line tools, so the
// checks rest on what another program sees in the file and not on the writer's own view. The same
// two-page mixed document goes out through WritePdf, PrintDocument and Print, and one shared check
// judges all three results. A tool may run only after the writing call has returned, as it opens
// the finished file by path. A tool that times out or exits with an error fails the test, but its
// output is still returned.
QString RunTool(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Where each text stands in `haystack`, checking they come in this order.
void ExpectInOrder(const QString& haystack, const QStringList& texts) {
  // The search resumes behind each match, so a text listed twice must also occur twice. After a
  // miss the position stays where it was, and the remaining texts are still looked for.
  qsizetype from = 0;
  for (const QString& text : texts) {
    const qsizetype at = haystack.indexOf(text, from);
    EXPECT_GE(at, 0) << "missing after position " << from << ": " << text.toStdString() << "\n"
                     << haystack.toStdString();
    if (at >= 0) from = at + text.size();
  }
}

// GoogleTest builds a new fixture for each test, so every test has its own directory and fixed
// file names cannot clash. The directory is removed together with the fixture, and a failed SetUp
// keeps the test body from running.
class PdfTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString Path(const QString& name) const { return dir_.filePath(name); }
  QTemporaryDir dir_;
};

TEST_F(PdfTest, GroupedReportReadsBackInOrderOnePdfPagePerPage) {
  // The report receives only a raw pointer to this table, so the table has to stay alive until
  // Generate has returned.
  auto table = test::MakeStaffTable(
      dir_.path(),
      {{"Sales", "Ann Smith", 1.5}, {"Sales", "Bob Jones", 2}, {"Stores", "Cid Lee", 3}});
  Report r;
  r.title = "Staff";
  r.dataSet = table.get();
  r.PageHeader().height = 0.3;
  r.PageHeader().AddLabel(0, 0, 3, 0.3, "Staff Listing").font.pointSize = 14;
  r.PageHeader().AddSystemVariable(4.5, 0, 2, 0.2, SystemKind::PageNOfM).alignment = HAlign::Right;
  Group& g = r.AddGroup();
  g.breakField = "DEPT";
  // The rows are already sorted by DEPT, and the one change from Sales to Stores makes the second
  // page.
  g.newPage = true;
  g.Header().height = 0.25;
  g.Header().AddDBText(0, 0, 2, 0.25, "DEPT");
  g.Footer().height = 0.25;
  // 3.50 is in no row, so finding it on the first page proves the sum 1.5 + 2.
  g.Footer().AddCalc(3, 0, 1, 0.25, CalcKind::Sum, "DAYS").displayFormat = "0.00";
  r.Detail().height = 0.2;
  r.Detail().AddDBText(0, 0, 2, 0.2, "NAME");
  r.Detail().AddDBText(3, 0, 1, 0.2, "DAYS").displayFormat = "0.00";
  const QString file = Path("staff.pdf");
  WritePdf(r.Generate(), file);

  const QString text = RunTool("pdftotext", {"-layout", file, "-"});
  const QStringList pages = text.split(u'\f');
  // pdftotext ends every page with a form feed, so two pages split into three parts, the last one
  // empty. The exact page count is therefore taken from pdfinfo below.
  ASSERT_GE(pages.size(), 2);
  ExpectInOrder(pages[0], {"Staff Listing", "Page 1 of 2", "Sales", "Ann Smith", "1.50",
                           "Bob Jones", "2.00", "3.50"});
  ExpectInOrder(pages[1], {"Staff Listing", "Page 2 of 2", "Stores", "Cid Lee", "3.00"});
  EXPECT_FALSE(pages[0].contains("Cid Lee"));
  const QString info = RunTool("pdfinfo", {file});
  EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+2\\b"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+Staff"))) << info.toStdString();
}

// The sizes are A4 given in inches: 8.2708 × 72 is about 595.5 points and 11.6979 × 72 about
// 842.2, the numbers ExpectMixedPages compares with.
Document MixedDocument() {
  Document doc;
  Page portrait;
  portrait.size = QSizeF(Inches(8.2708), Inches(11.6979));
  portrait.items.push_back(test::Text(QRectF(72, 72, 300, 20), "upright page"));
  Page landscape;
  landscape.size = QSizeF(Inches(11.6979), Inches(8.2708));
  landscape.items.push_back(test::Text(QRectF(72, 72, 300, 20), "wide page"));
  doc.pages = {portrait, landscape};
  return doc;
}

// Page sizes in points as pdfinfo reports them, and the text of each page.
void ExpectMixedPages(const QString& file) {
  const QString info = RunTool("pdfinfo", {"-f", "1", "-l", "2", file});
  // The first group is the page number and is not used; groups 2 and 3 are width and height.
  const QRegularExpression size("Page\\s+(\\d) size:\\s+([\\d.]+) x ([\\d.]+) pts");
  std::vector<std::pair<double, double>> sizes;
  for (auto it = size.globalMatch(info); it.hasNext();) {
    const auto m = it.next();
    sizes.emplace_back(m.captured(2).toDouble(), m.captured(3).toDouble());
  }
  // The indexing below needs two entries. A failed assertion leaves only this helper, and the
  // calling test goes on.
  ASSERT_EQ(sizes.size(), 2u) << info.toStdString();
  EXPECT_NEAR(sizes[0].first, 595.5, 1.0);
  EXPECT_NEAR(sizes[0].second, 842.2, 1.0);
  EXPECT_NEAR(sizes[1].first, 842.2, 1.0);
  EXPECT_NEAR(sizes[1].second, 595.5, 1.0);
  const QStringList pages = RunTool("pdftotext", {"-layout", file, "-"}).split(u'\f');
  ASSERT_GE(pages.size(), 2);
  EXPECT_TRUE(pages[0].contains("upright page"));
  EXPECT_TRUE(pages[1].contains("wide page"));
}

TEST_F(PdfTest, EachPageKeepsItsOwnPaperAndOrientation) {
  const QString file = Path("mixed.pdf");
  WritePdf(MixedDocument(), file);
  ExpectMixedPages(file);
}

TEST_F(PdfTest, PrinterGetsEachPageWithItsOwnPaperAndOrientation) {
  const QString file = Path("printed.pdf");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(file);
  PrintDocument(MixedDocument(), printer);
  ExpectMixedPages(file);
}

// Counts the calls of Generate, so a test can tell whether Print refused a device before or after
// building the report.
class TwoLines : public Printable {
 public:
  int generated = 0;
  Document Generate() override {
    ++generated;
    Document doc = MixedDocument();
    doc.title = "Two";
    return doc;
  }
};

TEST_F(PdfTest, PrintSendsTheReportToItsFileDeviceAndRefusesUnknownDevices) {
  TwoLines report;
  report.deviceType = kDevicePdf;
  report.textFileName = Path("sent.pdf");
  report.showPrintDialog = true;  // file devices never show it
  EXPECT_TRUE(Print(report));
  ExpectMixedPages(report.textFileName);

  report.deviceType = "PAPERTAPE";
  report.textFileName = Path("tape.out");
  EXPECT_THROW(Print(report), OutputError);
  // Still 1 from the PDF above: the refused call threw without generating anything.
  EXPECT_EQ(report.generated, 1);
  EXPECT_THROW(ExportDocument(MixedDocument(), "PAPERTAPE", report.textFileName), OutputError);
  EXPECT_FALSE(QFile::exists(report.textFileName));

  // A graphic device gives one file per page, with a four-digit page number put before the
  // extension, whose case is kept.
  ExportDocument(MixedDocument(), kDeviceGraphic, Path("pic.JPG"));
  EXPECT_TRUE(QFile::exists(Path("pic0001.JPG")));
  EXPECT_TRUE(QFile::exists(Path("pic0002.JPG")));
}

// Read back as a picture: a text too wide for its box is cut at the box, one
// that fits is whole.
TEST_F(PdfTest, OverflowingTextIsCutAtItsBoxOnThePdfPage) {
  Document doc;
  Page& page = doc.pages.emplace_back();
  page.size = QSizeF(300, 100);
  TextItem wide = test::Text(QRectF(10, 10, 40, 20), "WWWWWWWWWWWWWWWW");
  wide.font.pointSize = 12;
  TextItem fits = test::Text(QRectF(10, 50, 200, 20), "WWWW");
  fits.font.pointSize = 12;
  TextItem right = test::Text(QRectF(100, 75, 40, 20), "WWWWWWWWWWWWWWWW");
  right.font.pointSize = 12;
  right.align = HAlign::Right;
  page.items = {wide, fits, right};
  const QString file = Path("cut.pdf");
  WritePdf(doc, file);
  // At 72 dpi one pixel is one point, so the boxes above serve as pixel rectangles. With
  // -singlefile the name gets no page number, and -gray makes it cut.pgm.
  RunTool("pdftoppm", {"-r", "72", "-gray", "-singlefile", file, Path("cut")});
  const QImage image(Path("cut.pgm"));
  ASSERT_EQ(image.size(), QSize(300, 100));
  auto ink = [&](const QRect& rect) {
    int dark = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      for (int x = rect.left(); x <= rect.right(); ++x) dark += qGray(image.pixel(x, y)) < 160;
    }
    return dark;
  };
  EXPECT_GT(ink(QRect(10, 10, 40, 20)), 0);
  // The box ends at x = 50; starting at 52 leaves room for smoothed edges.
  EXPECT_EQ(ink(QRect(52, 8, 240, 24)), 0) << "drawn past its box";
  EXPECT_GT(ink(QRect(10, 50, 60, 20)), 0);
  EXPECT_GT(ink(QRect(100, 75, 40, 20)), 0);
  // Right-aligned text overflows to the left, so the strip before x = 100 is checked. It starts at
  // y = 73, below the fitting text's box, which ends at 70.
  EXPECT_EQ(ink(QRect(0, 73, 98, 24)), 0) << "right-aligned text drawn before its box";
}

TEST_F(PdfTest, UnwritableFileThrowsAndLeavesNothing) {
  Document doc;
  doc.pages.push_back(Page{QSizeF(595, 842), {}});
  const QString file = Path("missing/folder/out.pdf");
  // The parent folders are never created, so the file cannot be opened.
  EXPECT_THROW(WritePdf(doc, file), OutputError);
  EXPECT_FALSE(QFile::exists(file));
}

}  // namespace
}  // namespace report
