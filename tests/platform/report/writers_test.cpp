// Reading order, and the text, RTF, HTML and CSS writers read back by
// independent readers: the text file itself, unrtf and LibreOffice for RTF,
// python3's html.parser for HTML and CSS.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>

#include "report/internal/readingorder.h"
#include "report/output.h"
#include "writer_sample.h"

namespace report::testing {
namespace {

// --- reading order

QStringList LineTexts(const ReadingLine& line) {
  QStringList t;
  for (const TextItem* item : line.items) t << CellText(*item);
  return t;
}

// The outer vector of lines goes from top to bottom, each inner list from left to right.
struct LinesCase {
  const char* name;
  std::vector<TextItem> items;
  std::vector<QStringList> lines;
};

TEST(ReadingLines, GroupsItemsIntoLinesLeftToRight) {
  // The height cases work on vertical overlap. Rows at 100 and 112 just touch, so an item is 12
  // high: tops 100 and 107 overlap by 5, under half of 12, and split, while 98 and 102 overlap by
  // 8 and share a line. The heading passes its height of 24 explicitly, covers 80 to 104 and so
  // takes in the item at 80 but not the one at 110.
  const LinesCase cases[] = {
      {"emitted out of order",
       {Text(200, 50, 40, "c"), Text(10, 10, 40, "a"), Text(100, 50, 40, "b")},
       {{"a"}, {"b", "c"}}},
      {"small vertical offsets share a line",
       {Text(10, 100, 40, "x"), Text(60, 102, 40, "y"), Text(110, 98, 40, "z")},
       {{"x", "y", "z"}}},
      {"touching rows stay apart",
       {Text(10, 100, 40, "r1"), Text(10, 112, 40, "r2"), Text(60, 112, 40, "r2b")},
       {{"r1"}, {"r2", "r2b"}}},
      {"a two-line heading shares the line of single-line headings",
       {Text(10, 80, 40, "Employee\nNumber", HAlign::Left, {}, true, 24), Text(60, 80, 40, "Name"),
        Text(10, 110, 40, "1001")},
       {{"Employee Number", "Name"}, {"1001"}}},
      {"overlap under half the smaller height starts a new line",
       {Text(10, 100, 40, "first"), Text(60, 107, 40, "second")},
       {{"first"}, {"second"}}},
      {"blank items are left out",
       {Text(10, 10, 40, "  "), Text(60, 10, 40, "\n"), Text(110, 10, 40, "kept")},
       {{"kept"}}},
  };
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    for (const TextItem& t : c.items) page.items.emplace_back(t);
    page.items.emplace_back(LineItem{});  // not text: ignored
    std::vector<QStringList> got;
    for (const ReadingLine& line : ReadingLines(page)) got.push_back(LineTexts(line));
    // Compares the number of lines as well as their texts, so a blank item that produced an empty
    // line would fail here.
    EXPECT_EQ(got, c.lines);
  }
}

// Spreads the cells of each row over the full column count. A row holds only the cells it has,
// each with its column index, so a slot nobody fills keeps a null QString, which compares equal to
// "". Every cell's column must be below columnCount.
std::vector<QStringList> GridTexts(const TextGrid& grid) {
  std::vector<QStringList> rows;
  for (const GridRow& row : grid.rows) {
    QStringList cells(grid.columnCount);
    for (const GridCell& cell : row.cells) cells[cell.column] = cell.text;
    rows.push_back(cells);
  }
  return rows;
}

TEST(BuildGrid, ListColumnsLineUpAcrossPages) {
  const TextGrid grid = BuildGrid(SampleDocument());
  ASSERT_EQ(grid.columnCount, 5);
  const std::vector<QStringList> rows = GridTexts(grid);
  // Page one gives nine rows (title, department, heading, four employees, total, footer) and page
  // two gives six. Row 12 is therefore 9 + 3, the one employee of page two, and its zero-based
  // page is 1.
  ASSERT_EQ(rows.size(), 15u);
  EXPECT_EQ(rows[0], (QStringList{"Employee List", "", "", "", ""}));
  EXPECT_EQ(rows[2], (QStringList{"Employee Number", "Name", "Start Date", "Amount", ""}));
  EXPECT_EQ(rows[3],
            (QStringList{"1001", QString::fromUtf8("Zoë Brontë"), "01/02/2003", "1,234.50", ""}));
  EXPECT_EQ(rows[7], (QStringList{"", "", "Total", "41,192.25", ""}));
  // The page number has a column to itself, which is why the other rows end in an empty fifth
  // cell.
  EXPECT_EQ(rows[8], (QStringList{"Printed 19/12/2026 10:15", "", "", "", "Page 1 of 2"}));
  EXPECT_EQ(rows[12], (QStringList{"2001", "Ann Lee", "02/03/2004", "7.00", ""}));
  EXPECT_EQ(grid.rows[12].page, 1);
  // The cell keeps the value beside the shown text "1,234.50". The employee number 1001 looks
  // numeric but carries no value, so it has to stay a text.
  EXPECT_EQ(grid.rows[3].cells[3].number, 1234.5);
  EXPECT_FALSE(grid.rows[3].cells[0].number.has_value());
}

struct GridCase {
  const char* name;
  std::vector<TextItem> items;
  std::vector<QStringList> rows;
};

TEST(BuildGrid, ColumnCases) {
  // In the first case the left edges are 100 and 80, but both right edges are 160 (100 + 60 and 80
  // + 80), and alignment by that edge makes one column. Left edges 10 and 11 are close enough to
  // share a cell, while 10 and 60 stay apart although the first item reaches to 110 and overlaps
  // the second.
  const GridCase cases[] = {
      {"right-aligned numbers of different widths share their right edge",
       {Text(10, 10, 50, "a"), Text(100, 10, 60, "1.00", HAlign::Right, 1), Text(10, 30, 50, "b"),
        Text(80, 30, 80, "1,000.00", HAlign::Right, 1000)},
       {{"a", "1.00"}, {"b", "1,000.00"}}},
      {"a column missing from a row leaves its cell empty",
       {Text(10, 10, 50, "a"), Text(100, 10, 50, "b"), Text(200, 10, 50, "c"),
        Text(10, 30, 50, "d"), Text(200, 30, 50, "f")},
       {{"a", "b", "c"}, {"d", "", "f"}}},
      {"two items at one position on a line share a cell",
       {Text(10, 10, 50, "one"), Text(11, 10, 50, "two"), Text(100, 10, 50, "x")},
       {{"one two", "x"}}},
      {"columns side by side on one line never merge",
       {Text(10, 10, 100, "left"), Text(60, 10, 100, "overlapping")},
       {{"left", "overlapping"}}},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    doc.pages.emplace_back();
    for (const TextItem& t : c.items) doc.pages[0].items.emplace_back(t);
    EXPECT_EQ(GridTexts(BuildGrid(doc)), c.rows);
  }
}

TEST(BuildGrid, JoinedCellIsNoLongerANumber) {
  Document doc;
  doc.pages.emplace_back();
  // Both items have the same position, so they must end up in one cell. The joined text "1 2"
  // matches neither value, and keeping one of them would let a number stand for a text it does not
  // represent.
  doc.pages[0].items.emplace_back(Text(10, 10, 50, "1", HAlign::Left, 1));
  doc.pages[0].items.emplace_back(Text(10, 10, 50, "2", HAlign::Left, 2));
  const TextGrid grid = BuildGrid(doc);
  ASSERT_EQ(grid.rows.size(), 1u);
  ASSERT_EQ(grid.rows[0].cells.size(), 1u);
  EXPECT_EQ(grid.rows[0].cells[0].text, "1 2");
  EXPECT_FALSE(grid.rows[0].cells[0].number.has_value());
}

TEST(NumberFormatOf, ReadsDecimalsAndSeparatorsOfPlainNumbers) {
  // The expected values are, in order, whether the text is a plain number, its count of decimals
  // and whether it has thousands separators. The default {} means not plain. "1,23" is refused
  // because a comma must be followed by a group of three digits, and "12." because no digit
  // follows the point; spaces around a number do no harm.
  const struct {
    const char* shown;
    NumberFormat format;
  } cases[] = {
      {"1,234.50", {true, 2, true}},
      {"-0.25", {true, 2, false}},
      {"7", {true, 0, false}},
      {"40,000", {true, 0, true}},
      {" 3.125 ", {true, 3, false}},
      {"1234", {true, 0, false}},
      {"\u00a312.00", {}},
      {"12%", {}},
      {"1,23", {}},
      {"(12.00)", {}},
      {"12.", {}},
      {"", {}},
      {"1.2.3", {}},
      {"abc", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(NumberFormatOf(QString::fromUtf8(c.shown)), c.format);
  }
}

// --- text file

TEST(TextWriter, LinesInReadingOrderWithAlignedColumns) {
  QTemporaryDir dir;
  const QString file = dir.filePath("report.txt");
  WriteText(SampleDocument(), file);
  const QByteArray bytes = ReadAll(file);
  // The byte order mark is asserted first because the next line cuts off three bytes without
  // looking at them.
  ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  const QString text = QString::fromUtf8(bytes.mid(3));
  // The two-line heading keeps its column: "Number" goes on the next line.
  const QStringList texts = SampleLineTexts();
  EXPECT_TRUE(FoundInOrder(text, texts));

  // A form feed separates the pages, so two parts mean exactly one of them; another after the last
  // page would give three.
  const QStringList pages = text.split('\f');
  ASSERT_EQ(pages.size(), 2);
  // The texts after the first footer must all be found in the second part, which pins the break to
  // the place between the two pages.
  EXPECT_TRUE(FoundInOrder(pages[1], texts.mid(texts.indexOf("Page 1 of 2") + 1)));
  EXPECT_FALSE(text.contains(QRegularExpression("[^\r]\n"))) << "every line ends in CRLF";

  // Left-aligned fields start, right-aligned amounts end, at one column.
  const QStringList lines = pages[0].split("\r\n");
  // Returns the first line that contains the text, or an empty string. First matters for "Number":
  // the heading line holds only "Employee", so the match is the continuation line below it.
  auto lineWith = [&](const QString& s) {
    for (const QString& l : lines)
      if (l.contains(s)) return l;
    return QString();
  };
  const QString heading = lineWith("Start Date");
  EXPECT_TRUE(heading.startsWith("Employee ")) << heading.toStdString();
  EXPECT_TRUE(lineWith("Number").trimmed() == "Number");
  EXPECT_EQ(lines.indexOf(lineWith("Number")), lines.indexOf(heading) + 1);
  const QString zoe = lineWith(QString::fromUtf8("Zoë"));
  const QString smith = lineWith("Smith");
  const QString total = lineWith("Total");
  EXPECT_EQ(heading.indexOf("Name"), zoe.indexOf(QString::fromUtf8("Zoë")));
  EXPECT_EQ(heading.indexOf("Start Date"), smith.indexOf("15/11/1999"));
  // "Total" stands in the column of the start dates, so it must begin where that heading begins.
  EXPECT_EQ(heading.indexOf("Start Date"), total.indexOf("Total"));
  // Right edges are compared as start plus length: 8 characters for "1,234.50", 6 for "-42.00" and
  // 9 for "41,192.25".
  EXPECT_EQ(zoe.indexOf("1,234.50") + 8, smith.indexOf("-42.00") + 6);
  EXPECT_EQ(zoe.indexOf("1,234.50") + 8, total.indexOf("41,192.25") + 9);
  EXPECT_TRUE(zoe.startsWith("1001 ")) << zoe.toStdString();
  EXPECT_TRUE(lineWith("Employee List").trimmed() == "Employee List");
  EXPECT_GT(lineWith("Employee List").indexOf("Employee"), 20) << "centred title";
}

// --- RTF

class RtfWriter : public ::testing::Test {
 protected:
  // Runs for each test, and each test has its own fixture object, so every test reads a freshly
  // written report in a directory of its own.
  void SetUp() override {
    file_ = dir_.filePath("report.rtf");
    WriteRtf(SampleDocument(), file_);
  }
  QTemporaryDir dir_;
  QString file_;
};

TEST_F(RtfWriter, UnrtfFindsTheTextsInOrder) {
  if (!HaveProgram("unrtf")) GTEST_SKIP() << "unrtf is not installed";
  const ProcessResult r = RunProgram("unrtf", {"--text", file_});
  // Decoding the output as Latin-1 works for this sample because the accented letter in "Zoë
  // Brontë" has the same byte there as in Windows-1252.
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // unrtf prints Windows-1252 text as its bytes.
  EXPECT_TRUE(FoundInOrder(QString::fromLatin1(r.out), SampleLineTexts()));
}

TEST_F(RtfWriter, LibreOfficeKeepsPagesAndPositions) {
  if (!HaveProgram("libreoffice") || !HaveProgram("pdftotext")) GTEST_SKIP() << "no libreoffice";
  const ProcessResult r = LibreOfficeConvert(dir_.path(), "pdf", {file_}, dir_.filePath("pdf"));
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QString pdf = dir_.filePath("pdf/report.pdf");
  // One page each, the footer at the foot of its own page.
  for (int page : {1, 2}) {
    SCOPED_TRACE(page);
    // Setting the first and last page to the same number extracts that page alone. A footer pushed
    // onto another page, or two titles on one page, then fails the checks below.
    const ProcessResult t = RunProgram(
        "pdftotext", {"-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
    const QString text = QString::fromUtf8(t.out);
    EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of 2").arg(page))) << text.toStdString();
    EXPECT_EQ(text.count("Employee List"), 1);
  }
  // The page count catches what the loop cannot see, such as a blank third page caused by text
  // that overflows.
  const ProcessResult info = RunProgram("pdfinfo", {pdf});
  EXPECT_TRUE(QString::fromUtf8(info.out).contains(QRegularExpression("Pages:\\s+2\\n")))
      << info.out.toStdString();
}

TEST_F(RtfWriter, LibreOfficeReadsOneParagraphPerLineWithTabs) {
  if (!HaveProgram("libreoffice")) GTEST_SKIP() << "libreoffice is not installed";
  const ProcessResult r =
      LibreOfficeConvert(dir_.path(), "txt:Text (encoded):UTF8", {file_}, dir_.filePath("txt"));
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  QString text = QString::fromUtf8(ReadAll(dir_.filePath("txt/report.txt")));
  // The mark and the carriage returns are removed so that the patterns below, which include the
  // line feeds around a paragraph, match with either kind of line ending.
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  text.remove('\r');
  EXPECT_TRUE(FoundInOrder(text, SampleLineTexts()));
  // The line feeds at both ends make this the whole paragraph: one tab between neighbouring fields
  // and nothing before or after them.
  EXPECT_TRUE(text.contains(QString::fromUtf8("\n1001\tZoë Brontë\t01/02/2003\t1,234.50\n")))
      << text.toStdString();
  // One tab leads to "Total" although two grid columns to its left are empty. Tabs go to the
  // positions of the texts on the line and do not count skipped columns.
  EXPECT_TRUE(text.contains("\n\tTotal\t41,192.25\n")) << text.toStdString();
  // The second line of the heading becomes a paragraph of its own, so "Number" follows the last
  // heading field instead of the word "Employee".
  EXPECT_TRUE(text.contains("\nEmployee\tName\tStart Date\tAmount\nNumber\n"));
  EXPECT_TRUE(text.contains("\nSmith & <Sons> \"Ltd\"") ||
              text.contains("\tSmith & <Sons> \"Ltd\""));
}

// --- HTML and CSS, through python3's html.parser

constexpr char kHtmlReader[] = R"PY(
import sys, json, html.parser
VOID = {'meta', 'br', 'img', 'hr', 'link', 'input', 'col', 'wbr'}
class Reader(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.errors, self.texts = [], [], []
        self.tables, self.divs, self.doctype, self.skip = [], [], False, 0
        self.cell, self.open_divs = None, []
    def handle_decl(self, decl):
        self.doctype = self.doctype or decl.lower() == 'doctype html'
    def handle_starttag(self, tag, attrs):
        if tag not in VOID: self.stack.append(tag)
        if tag in ('style', 'title'): self.skip += 1
        if tag == 'table': self.tables.append([])
        if tag == 'tr': self.tables[-1].append([])
        if tag == 'td': self.cell = ''
        if tag == 'div':
            self.open_divs.append(len(self.divs))
            self.divs.append([dict(attrs).get('style', ''), ''])
    def handle_endtag(self, tag):
        if tag in VOID: return
        if not self.stack or self.stack[-1] != tag:
            self.errors.append('unexpected </%s> in %s' % (tag, self.stack))
            return
        self.stack.pop()
        if tag in ('style', 'title'): self.skip -= 1
        if tag == 'div': self.open_divs.pop()
        if tag == 'td':
            self.tables[-1][-1].append(self.cell)
            self.cell = None
    def handle_data(self, data):
        if self.skip: return
        if data.strip(): self.texts.append(data.strip())
        if self.cell is not None: self.cell += data
        if self.open_divs and self.stack[-1] == 'div': self.divs[self.open_divs[-1]][1] += data
r = Reader()
r.feed(open(sys.argv[1], encoding='utf-8').read())
r.close()
if r.stack: r.errors.append('unclosed %s' % r.stack)
print(json.dumps({'errors': r.errors, 'doctype': r.doctype, 'texts': r.texts,
                  'tables': r.tables, 'divs': r.divs}))
)PY";

// Saves the Python reader beside the report, runs it and parses the JSON it prints. "errors" lists
// end tags that do not match the innermost open tag and tags never closed; "texts" leaves out
// style and title; "tables" nests tables, rows and cells; "divs" holds pairs of style and text. If
// the script cannot be written the result is an empty object, and the doctype check of the caller
// fails.
QJsonObject ReadHtml(const QTemporaryDir& dir, const QString& file) {
  const QString script = dir.filePath("read_html.py");
  QFile f(script);
  if (!f.open(QIODevice::WriteOnly) || f.write(kHtmlReader) < 0) return {};
  // Closing flushes the script to disk, which has to happen before python3 opens it.
  f.close();
  const ProcessResult r = RunProgram("python3", {script, file});
  // This has to be EXPECT, because the ASSERT macros return without a value and cannot be used in
  // a function that returns an object.
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return QJsonDocument::fromJson(r.out).object();
}

QStringList Strings(const QJsonArray& a) {
  QStringList s;
  for (const QJsonValue& v : a) s << v.toString();
  return s;
}

class HtmlWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
  }
  QTemporaryDir dir_;
};

TEST_F(HtmlWriters, HtmlIsOneTablePerPageOfTheGrid) {
  const QString file = dir_.filePath("report.html");
  WriteHtml(SampleDocument(), file);
  const QJsonObject html = ReadHtml(dir_, file);
  EXPECT_TRUE(html["doctype"].toBool());
  EXPECT_EQ(Strings(html["errors"].toArray()), QStringList());
  // The texts arrive as separate pieces, so they are joined with spaces before the search for the
  // sample texts in order.
  EXPECT_TRUE(FoundInOrder(Strings(html["texts"].toArray()).join(' '), SampleTexts()));

  const QJsonArray tables = html["tables"].toArray();
  ASSERT_EQ(tables.size(), 2);
  const QJsonArray first = tables[0].toArray();
  // Nine rows here and six in the second table are the same split as in the grid. Empty cells are
  // written too, so each row compared below has all five columns.
  ASSERT_EQ(first.size(), 9);
  EXPECT_EQ(Strings(first[2].toArray()),
            (QStringList{"Employee Number", "Name", "Start Date", "Amount", ""}));
  EXPECT_EQ(Strings(first[4].toArray()),
            (QStringList{"1002", "Smith & <Sons> \"Ltd\"", "15/11/1999", "-42.00", ""}));
  EXPECT_EQ(Strings(first[7].toArray()), (QStringList{"", "", "Total", "41,192.25", ""}));
  const QJsonArray second = tables[1].toArray();
  ASSERT_EQ(second.size(), 6);
  EXPECT_EQ(Strings(second[3].toArray()),
            (QStringList{"2001", "Ann Lee", "02/03/2004", "7.00", ""}));
  // Looks at the raw bytes because the parser has already decoded character references, and it
  // tolerates a bare ampersand. The parsed cells alone would not show that the text was escaped.
  EXPECT_TRUE(ReadAll(file).contains("Smith &amp; &lt;Sons&gt;"));
}

TEST_F(HtmlWriters, CssPlacesEveryTextAtItsPosition) {
  // The output is a complete HTML document with positioned elements despite the extension, so the
  // same reader serves for it.
  const QString file = dir_.filePath("report.css");
  WriteCss(SampleDocument(), file);
  const QJsonObject html = ReadHtml(dir_, file);
  EXPECT_TRUE(html["doctype"].toBool());
  EXPECT_EQ(Strings(html["errors"].toArray()), QStringList());
  EXPECT_TRUE(FoundInOrder(Strings(html["texts"].toArray()).join(' '), SampleTexts()));

  QStringList pageStyles;
  QString zoeStyle, smithStyle;
  // The reader adds text to a div only while that div is the innermost open element. A page div
  // therefore does not collect the texts of the divs inside it, and an exact comparison finds the
  // div of a single item.
  for (const QJsonValue& v : html["divs"].toArray()) {
    const QString style = v.toArray()[0].toString();
    const QString text = v.toArray()[1].toString();
    if (style.contains("width:595.50pt;height:842.20pt")) pageStyles << style;
    if (text == QString::fromUtf8("Zoë Brontë")) zoeStyle = style;
    if (text == "Smith & <Sons> \"Ltd\"") smithStyle = style;
  }
  EXPECT_EQ(pageStyles.size(), 2);
  EXPECT_TRUE(zoeStyle.contains("left:110.00pt;top:110.00pt;width:150.00pt;height:12.00pt"))
      << zoeStyle.toStdString();
  // The row after Zoë's starts 14 points lower, 124 against 110, so positions really follow the
  // items.
  EXPECT_TRUE(smithStyle.contains("top:124.00pt")) << smithStyle.toStdString();
  const QByteArray bytes = ReadAll(file);
  EXPECT_TRUE(bytes.contains("font-weight:bold"));
  // One embedded PNG is expected for each of the two pages.
  EXPECT_EQ(
      bytes.count("<img alt=\"\" style=\"width:100%;height:100%\" src=\"data:image/png;base64,"),
      2);
  // A horizontal rule is a box of zero height that is visible only through its top border.
  EXPECT_TRUE(bytes.contains("left:40.00pt;top:44.00pt;width:515.00pt;height:0.00pt;border-top:"));
}

// --- failures and the file left behind

struct WriterCase {
  // Also used as the file extension in the tests below, so two writers with one name would
  // overwrite each other's file and upset the directory listing.
  const char* name;
  std::function<void(const Document&, const QString&)> write;
};

const WriterCase kWriters[] = {
    {"text", WriteText}, {"rtf", WriteRtf}, {"html", WriteHtml}, {"css", WriteCss},
    {"xls", WriteXls},   {"wks", WriteWks}, {"wq1", WriteWq1},
};

TEST(Writers, UnwritableTargetThrowsNamingTheFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir("taken"));
  // Two ways to fail: the target is an existing directory, or its parent directory does not exist.
  const QString targets[] = {dir.filePath("taken"), dir.filePath("missing/report.out")};
  for (const WriterCase& w : kWriters) {
    for (const QString& target : targets) {
      SCOPED_TRACE(std::string(w.name) + " " + target.toStdString());
      try {
        w.write(SampleDocument(), target);
        ADD_FAILURE() << "no error";
      } catch (const OutputError& e) {
        EXPECT_TRUE(QString::fromStdString(e.what()).contains(target)) << e.what();
      }
    }
  }
  // After the failures the directory must still be there, the missing parent must not have been
  // created, and the listing, hidden entries included, must show no leftover from any writer.
  EXPECT_TRUE(QFileInfo(dir.filePath("taken")).isDir());
  EXPECT_FALSE(QDir(dir.filePath("missing")).exists());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"taken"});
}

TEST(Writers, ReplaceAnEarlierFileAndLeaveNothingElse) {
  QTemporaryDir dir;
  QStringList expected;
  for (const WriterCase& w : kWriters) {
    SCOPED_TRACE(w.name);
    const QString file = dir.filePath(QStringLiteral("report.%1").arg(w.name));
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old content is a long run of one letter. A writer that overwrote the start without
    // truncating a longer file would leave a tail of it, which the search for twenty in a row
    // finds.
    old.write(QByteArray(100000, 'x'));
    old.close();
    w.write(SampleDocument(), file);
    const QByteArray bytes = ReadAll(file);
    EXPECT_FALSE(bytes.contains("xxxxxxxxxxxxxxxxxxxx"));
    EXPECT_FALSE(bytes.isEmpty());
    expected << QFileInfo(file).fileName();
  }
  // The names were gathered in the order of kWriters, while the listing is sorted by name, so both
  // need the same order to be compared.
  expected.sort();
  EXPECT_EQ(QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
            expected);
}

TEST(Writers, EmptyDocumentGivesAValidEmptyFile) {
  QTemporaryDir dir;
  Document empty;
  // The document has one page with a size but no items, so the writers meet a page without lines,
  // rows or columns.
  empty.pages.emplace_back();
  empty.pages.back().size = QSizeF(595.5, 842.2);
  for (const WriterCase& w : kWriters) {
    SCOPED_TRACE(w.name);
    const QString file = dir.filePath(QStringLiteral("empty.%1").arg(w.name));
    EXPECT_NO_THROW(w.write(empty, file));
    EXPECT_TRUE(QFile::exists(file));
  }
}

}  // namespace
}  // namespace report::testing
