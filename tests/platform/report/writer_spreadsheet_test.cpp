// The spreadsheet writers (Excel, Lotus, Quattro) read back by LibreOffice:
// every file is converted to CSV in one call, with all text cells quoted, so a
// bare field is a number cell and a quoted one a label; a second conversion
// writes the cells as shown, so number formats come back too.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <functional>

#include "report/output.h"
#include "writer_sample.h"

namespace report::testing {
namespace {

CsvField L(const QString& s) { return {s, true}; }
CsvField N(const QString& s) { return {s, false}; }
const CsvField kEmpty{};

// Rows are listed without trailing empty fields, as TrimRows leaves the rows read back, so the
// title row has one field. The three empty fields in the footer must stay, because they hold its
// page number in the fifth column.
std::vector<CsvRow> SamplePageGrid(const QString& department, const std::vector<CsvRow>& rows,
                                   const QString& total, int pageNo) {
  std::vector<CsvRow> grid = {{L("Employee List")},
                              {L("Department : " + department)},
                              {L("Employee Number"), L("Name"), L("Start Date"), L("Amount")}};
  grid.insert(grid.end(), rows.begin(), rows.end());
  // N makes the total a bare field, so a writer that stores the total as a label fails the
  // comparison.
  grid.push_back({kEmpty, kEmpty, L("Total"), N(total)});
  grid.push_back({L("Printed 19/12/2026 10:15"), kEmpty, kEmpty, kEmpty,
                  L(QStringLiteral("Page %1 of 2").arg(pageNo))});
  return grid;
}

// Amounts are stored values, not shown texts: 1234.5 here is the cell that shows as 1,234.50. The
// first total is the sum of its page: 1234.5 - 42 - 0.25 + 40000 = 41192.25.
std::vector<CsvRow> SampleGrid() {
  std::vector<CsvRow> grid =
      SamplePageGrid("Sales & Marketing",
                     {{L("1001"), L(QString::fromUtf8("Zoë Brontë")), L("01/02/2003"), N("1234.5")},
                      {L("1002"), L("Smith & <Sons> \"Ltd\""), L("15/11/1999"), N("-42")},
                      {L("1003"), L("O'Neil"), L("31/12/2020"), N("-0.25")},
                      {L("1004"), L("Large"), L("05/06/2010"), N("40000")}},
                     "41192.25", 1);
  std::vector<CsvRow> second =
      SamplePageGrid("Support", {{L("2001"), L("Ann Lee"), L("02/03/2004"), N("7")}}, "7", 2);
  grid.insert(grid.end(), second.begin(), second.end());
  return grid;
}

// Cuts empty fields at the end of a row only. Inner ones stay, because they fix the column of what
// follows, and a wholly empty row stays as an empty row, so an extra blank line still shows as a
// difference.
std::vector<CsvRow> TrimRows(std::vector<CsvRow> rows) {
  for (CsvRow& row : rows)
    while (!row.empty() && row.back() == kEmpty) row.pop_back();
  return rows;
}

// Puts labels in quotes and numbers in angle brackets, so a failure shows a cell of the wrong kind
// even when its text is right.
std::string Describe(const std::vector<CsvRow>& rows) {
  std::string s;
  for (const CsvRow& row : rows) {
    for (const CsvField& f : row)
      s += (f.quoted ? "\"" + f.text.toStdString() + "\"" : "<" + f.text.toStdString() + ">") + " ";
    s += "\n";
  }
  return s;
}

struct SheetCase {
  const char* name;
  const char* extension;
  std::function<void(const Document&, const QString&)> write;
  bool separatorsShown;  // LibreOffice shows Quattro's comma format without them
};

// The name is also the base name of the written file and of its CSV, so it must be unique:
// excel.xls comes back as excel.csv.
const SheetCase kSheets[] = {
    {"excel", "xls", WriteXls, true},
    {"lotus", "wks", WriteWks, true},
    {"quattro", "wq1", WriteWq1, false},
};

class SpreadsheetWriters : public ::testing::Test {
 protected:
  // Converts once for the whole suite. Without LibreOffice dir_ stays null, and SetUp then skips
  // each test before its body can use it.
  static void SetUpTestSuite() {
    if (!HaveProgram("libreoffice")) return;
    dir_ = new QTemporaryDir;
    QStringList files;
    for (const SheetCase& c : kSheets) {
      const QString file = dir_->filePath(QStringLiteral("%1.%2").arg(c.name, c.extension));
      c.write(SampleDocument(), file);
      files << file;
    }
    // The option string is completed by its last token: "false" gives stored values and "true"
    // gives cells as shown. Both runs produce the same file names, hence the two output
    // directories.
    const QString csv = "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,true,true,";
    converted_ = LibreOfficeConvert(dir_->path(), csv + "false", files, dir_->filePath("csv"));
    shown_ = LibreOfficeConvert(dir_->path(), csv + "true", files, dir_->filePath("shown"));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!HaveProgram("libreoffice")) GTEST_SKIP() << "libreoffice is not installed";
  }
  static QTemporaryDir* dir_;
  static ProcessResult converted_;
  static ProcessResult shown_;
};

QTemporaryDir* SpreadsheetWriters::dir_ = nullptr;
ProcessResult SpreadsheetWriters::converted_;
ProcessResult SpreadsheetWriters::shown_;

TEST_F(SpreadsheetWriters, LibreOfficeReadsTheGridWithNumberCells) {
  ASSERT_EQ(converted_.exitCode, 0) << converted_.err.toStdString();
  const std::vector<CsvRow> expected = SampleGrid();
  for (const SheetCase& c : kSheets) {
    SCOPED_TRACE(c.name);
    const QByteArray csv = ReadAll(dir_->filePath(QStringLiteral("csv/%1.csv").arg(c.name)));
    ASSERT_FALSE(csv.isEmpty()) << converted_.out.toStdString() << converted_.err.toStdString();
    const std::vector<CsvRow> rows = TrimRows(ParseCsv(QString::fromUtf8(csv)));
    EXPECT_EQ(rows, expected) << "read back:\n"
                              << Describe(rows) << "expected:\n"
                              << Describe(expected);
  }
}

TEST_F(SpreadsheetWriters, NumbersShowAsTheReportShowedThem) {
  ASSERT_EQ(shown_.exitCode, 0) << shown_.err.toStdString();
  // Column order down both pages: four amounts and the total of page one, then the single amount
  // and the total of page two, both 7.00.
  const QStringList amounts = {"1,234.50",  "-42.00", "-0.25", "40,000.00",
                               "41,192.25", "7.00",   "7.00"};
  for (const SheetCase& c : kSheets) {
    SCOPED_TRACE(c.name);
    const QByteArray csv = ReadAll(dir_->filePath(QStringLiteral("shown/%1.csv").arg(c.name)));
    QStringList got;
    // Keeps the fourth column without its heading. Title rows and footers drop out because they
    // have nothing there.
    for (const CsvRow& row : ParseCsv(QString::fromUtf8(csv)))
      if (row.size() > 3 && !row[3].text.isEmpty() && row[3].text != "Amount") got << row[3].text;
    QStringList expected = amounts;
    if (!c.separatorsShown) expected.replaceInStrings(",", "");
    EXPECT_EQ(got, expected) << csv.toStdString();
  }
}

TEST(SpreadsheetLimits, TooManyColumnsIsAnErrorAndLeavesNoFile) {
  Document doc;
  Page page;
  page.size = QSizeF(20000, 842);
  // Items are 50 wide and start 60 apart, so none overlap and each needs a column of its own. The
  // last one ends at 299 * 60 + 50 = 17990, inside the page width of 20000.
  for (int i = 0; i < 300; ++i) page.items.emplace_back(Text(i * 60.0, 10, 50, QString::number(i)));
  doc.pages.push_back(page);
  QTemporaryDir dir;
  for (const SheetCase& c : kSheets) {
    SCOPED_TRACE(c.name);
    const QString file = dir.filePath(QStringLiteral("wide.%1").arg(c.extension));
    try {
      c.write(doc, file);
      ADD_FAILURE() << "no error for 300 columns";
    } catch (const OutputError& e) {
      EXPECT_TRUE(QString::fromStdString(e.what()).contains(file)) << e.what();
    }
    EXPECT_FALSE(QFile::exists(file));
  }
  // Hidden files are listed too, so a leftover temporary file with a dot name is also caught.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

}  // namespace
}  // namespace report::testing
