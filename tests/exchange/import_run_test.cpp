/*
 * Runs whole text-file imports against a new data directory and reads the tables back. Each line
 * is cut by the layout rows, its department, grade and marital codes are looked up in mapping
 * tables, and the record is then stored, dropped or put in the review table with a reason.
 * Reprocess takes the review rows up again, so its tests need a run first. Runs in one test share
 * the directory, and with it the mappings and review left by earlier runs. The last two tests
 * check the date and cutting functions alone, without tables.
 */
#include <gtest/gtest.h>

#include "core/dmDBF.h"
#include "core/globals.h"
#include "exchange/importrun.h"
#include "import_fixture.h"

namespace exchange {
namespace {

using testing::D;

// Shipped IMPFIELD ids.
constexpr int kNum = 1, kSurname = 2, kFirst = 3, kBirth = 5, kStart = 7, kDept = 8, kGrade = 9,
              kAddr1 = 19, kMarital = 13;

// Fills with blanks and also cuts text longer than n, so a long value can't push the later columns
// out of place.
QString Pad(const QString& s, int n) { return s.leftJustified(n, ' ', true); }

// One line of the standard layout below.
QString Line(const QString& num, const QString& surname, const QString& first, const QString& dept,
             const QString& grade, const QString& start = "01/02/24", const QString& birth = "",
             const QString& addr = "", const QString& marital = "") {
  // The widths must match the fixture's layout: grade is columns 31 to 35, start 36 to 43. The
  // marital code is last and not padded, so the line ends right after it.
  return Pad(num, 5) + Pad(surname, 10) + Pad(first, 10) + Pad(dept, 5) + Pad(grade, 5) +
         Pad(start, 8) + Pad(birth, 8) + Pad(addr, 20) + marital;
}

class ImportRunTest : public testing::ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    // FROM counts from 1, and each row starts where the one before ends: 6 + 10 = 16. There are
    // nine rows, so one added at the end by a test is row 10.
    Layout({{1, 5, kNum},
            {6, 10, kSurname},
            {16, 10, kFirst},
            {26, 5, kDept},
            {31, 5, kGrade},
            {36, 8, kStart},
            {44, 8, kBirth},
            {52, 20, kAddr1},
            {72, 5, kMarital}});
    // DUMP Y with IN_USE N marks a code whose records are to be dumped; IN_USE Y maps the code to
    // the _OUT value.
    Map("IMMARIT", "MARIT_IN", "X", "N", "Y", 0);
    Map("IMDEPT", "DEPT_IN", "SALES", "Y", "N", 1);
    Map("IMGRADE", "GRADE_IN", "G1", "Y", "N", 1);
    Map("IMGRADE", "GRADE_IN", "TEMP", "N", "Y", 0);
  }

  std::unique_ptr<TImportRun> Run(const QStringList& lines, bool simulated) {
    auto run = std::make_unique<TImportRun>();
    run->Settings.DataFile = WriteFile(lines);
    run->Settings.SimulatedImport = simulated;
    run->RunImport();
    return run;
  }
  QStringList Employees() {
    return Rows("EMPLOYEE", {"EMP_NUM", "SURNAME", "DEPT_CODE", "GRADE_CODE", "START_DATE"});
  }
  QStringList Review() { return Rows(kReviewFile, {"EMP_NUM", "DEPT_CODE", "DUMPED", "REASON"}); }
};

TEST_F(ImportRunTest, LiveRunWritesValidRecordsAndReviewsTheRest) {
  AddRow("EMPLOYEE",
         {{"EMP_HID", 50}, {"EMP_NUM", "00042"}, {"SURNAME", "Old"}, {"FIRSTNAME", "Ann"}});
  // Codes match whatever their case or trailing blanks: "sales", "SALES " and "g1" all find their
  // mapping. HR has none, so Nolan is the one error.
  auto run = Run({Line("42", "Byrne", "Ann", "sales", "G1", "03/15/07", "", "1 Main St"),
                  Line("", "Kelly", "Tom", "SALES ", "g1"), Line("9", "Nolan", "Sue", "HR", "G1")},
                 false);
  EXPECT_EQ(run->ProcessedCount, 3);
  EXPECT_EQ(run->ImportedCount, 2);
  EXPECT_EQ(run->ErrorCount, 1);
  // "42" found "00042" and updated it in place; the blank number took the counter's.
  const QStringList employees = Employees();
  ASSERT_EQ(employees.size(), 2);
  EXPECT_EQ(employees[0], "00042|Byrne|1|1|2007-03-15");
  EXPECT_TRUE(employees[1].startsWith("00001|Kelly|1|1|2024-01-02")) << employees[1].toStdString();
  // An address cut as blanks is a value: the second employee gets an empty row.
  EXPECT_EQ(Rows("EMPADDR", {"EMP_HID", "ADDR_TYPE", "ADDR1"}),
            (QStringList{"50|PRES|1 Main St", "1|PRES|"}));
  // The unknown code got one unmapped row and the record went to review marked.
  EXPECT_EQ(Review(), QStringList{"9|}HR|N|Department is not mapped"});
  EXPECT_EQ(Rows("IMDEPT", {"DEPT_IN", "IN_USE", "DUMP"}), (QStringList{"SALES|Y|N", "HR|N|N"}));
}

TEST_F(ImportRunTest, SimulatedRunWritesOnlyTheReviewAndMappings) {
  auto run = Run({Line("1", "Byrne", "Ann", "SALES", "G1"), Line("2", "Kelly", "Tom", "NEW", "G1"),
                  Line("3", "Nolan", "Sue", "SALES", "G1", "", "", "", "x"),
                  Line("4", "Walsh", "Joe", "SALES", "TEMP")},
                 true);
  EXPECT_EQ(run->ImportedCount, 0);
  // Records 1, 2 and 4 are the errors; record 3 is the dumped one, as its marital code x matches
  // the X mapping.
  EXPECT_EQ(run->ErrorCount, 3);  // a valid record counts as an error in a simulation
  EXPECT_EQ(run->DumpedCount, 1);
  EXPECT_TRUE(Employees().isEmpty());
  EXPECT_TRUE(Rows("EMPADDR", {"EMP_HID"}).isEmpty());
  // The mark in front of a code tells the case: } for one without a mapping, ) for one mapped to
  // be dumped. The valid record is listed without a mark.
  const QStringList review = Rows(kReviewFile, {"EMP_NUM", "DEPT_CODE", "GRADE_CODE", "DUMPED"});
  // A dumped grade still ends as an error: the grade is required.
  EXPECT_EQ(review,
            (QStringList{"1|SALES|G1|N", "2|}NEW|G1|N", "3|SALES|G1|Y", "4|SALES|)TEMP|N"}));
}

TEST_F(ImportRunTest, LiveRunKeepsNoDumpedRecord) {
  // The dumped record is counted but stored nowhere, not even in the review, where a simulated run
  // lists it with DUMPED Y.
  auto run = Run({Line("3", "Nolan", "Sue", "SALES", "G1", "01/02/24", "", "", "X")}, false);
  EXPECT_EQ(run->DumpedCount, 1);
  EXPECT_TRUE(Employees().isEmpty());
  EXPECT_TRUE(Review().isEmpty());
}

TEST_F(ImportRunTest, BlankUnreadableAndMissingValuesGoToReviewWithTheirReason) {
  // Records 3, 5 and 6 are stored: 3 has a surname of ten blanks, 5 an unreadable birth date, and
  // 6 ends after the grade, so its start date is cut as empty text. Record 1 goes to review for
  // month 13, 2 for eight blanks as start date, which differ from an empty cut, and 4 because its
  // line stops within the surname and leaves no department.
  auto run = Run(
      {Line("1", "Byrne", "Ann", "SALES", "G1", "13/45/24"),
       Line("2", "Kelly", "Tom", "SALES", "G1", "        "), Line("3", "", "Sue", "SALES", "G1"),
       QString("4    Nolan"), Line("5", "Walsh", "Joe", "SALES", "G1", "01/02/24", "99/99/99"),
       Pad("6", 5) + Pad("Ryan", 10) + Pad("Ed", 10) + Pad("SALES", 5) + "G1"},
      false);
  // Blanks pass the required test; a bad birth date is stored empty; a start
  // date cut empty becomes the year's start.
  EXPECT_EQ(run->ImportedCount, 3);
  EXPECT_EQ(Rows("EMPLOYEE", {"EMP_NUM", "SURNAME", "DATE_BIRTH", "START_DATE"}),
            (QStringList{"00003|||2024-01-02", "00005|Walsh||2024-01-02",
                         "00006|Ryan||" + run->YearStart.toString("yyyy-MM-dd")}));
  EXPECT_EQ(Rows(kReviewFile, {"EMP_NUM", "START_DATE", "REASON"}),
            (QStringList{"1|}13/45/24|Unreadable Start Date", "2||Blank Start Date",
                         "4||Department is not mapped"}));
}

TEST_F(ImportRunTest, EveryDateFormatReadsTheStartDate) {
  struct Case {
    const char* mask;
    const char* text;
    const char* want;
  };
  const Case cases[] = {{"MM/DD/YY", "03/15/07", "2007-03-15"},
                        {"DD/MM/YY", "15/03/45", "1945-03-15"},
                        {"YYYYMMDD", "20240229", "2024-02-29"},
                        {"DD.MM.YY", "01.02.30", "2030-02-01"}};
  // Each case takes a new number, so it adds an employee instead of updating the last one, and its
  // row comes last.
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    TImportRun run;
    run.Settings.DataFile =
        WriteFile({Line(QString::number(++number), "Byrne", "Ann", "SALES", "G1", c.text)});
    run.Settings.SimulatedImport = false;
    run.Settings.DateFormat = c.mask;
    run.RunImport();
    EXPECT_EQ(run.ImportedCount, 1);
    EXPECT_EQ(Employees().last(),
              QString("%1|Byrne|1|1|%2").arg(number, 5, 10, QChar('0')).arg(c.want));
  }
}

TEST_F(ImportRunTest, RunWhoseFileHasGoneClearsTheReviewAndReadsNothing) {
  TImportRun first;
  // NEW has no mapping, so this run leaves a review row and an unmapped IMDEPT row for the next
  // run to clear.
  first.Settings.DataFile = WriteFile({Line("1", "Byrne", "Ann", "NEW", "G1")});
  first.RunImport();
  ASSERT_TRUE(first.ReviewExists());
  TImportRun run;
  run.Settings.DataFile = root_.path() + "/gone.txt";
  EXPECT_FALSE(run.RunImport());
  EXPECT_EQ(run.ProcessedCount, 0);
  EXPECT_FALSE(run.ReviewExists());
  EXPECT_EQ(Rows("IMDEPT", {"DEPT_IN"}), QStringList{"SALES"});  // the unmapped NEW was purged
}

TEST_F(ImportRunTest, NewEmployeesNeverTakeANumberAnotherHolds) {
  AddRow("EMPLOYEE", {{"EMP_HID", 50}, {"EMP_NUM", "00001"}, {"SURNAME", "Held"}});
  AddRow("EMPLOYEE", {{"EMP_HID", 51}, {"EMP_NUM", "00002"}, {"SURNAME", "Held"}});
  // The blank number asks for one from the counter. 00001 and 00002 are held, so the new employee
  // gets 00003.
  Run({Line("", "Byrne", "Ann", "SALES", "G1")}, false);
  EXPECT_TRUE(Employees().contains("00003|Byrne|1|1|2024-01-02"));
}

TEST_F(ImportRunTest, LayoutThatCannotBeBuiltIsRefusedBeforeAnythingChanges) {
  struct Case {
    const char* name;
    std::array<int, 3> row;
    const char* message;
  };
  // Each row breaks one limit: SURNAME is already there, 254 is one over 253, and 65534 + 5 runs
  // past 65536.
  const Case cases[] = {
      {"twice", {80, 5, kSurname}, "Row 10 of the layout: SURNAME is in the layout twice."},
      {"too long",
       {80, 254, 4},
       "Row 10 of the layout: the length of TITLE must be from 1 to 253."},
      {"past the line", {65534, 5, 4}, "Row 10 of the layout: TITLE ends past the 65536"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TImportRun first;
    first.Settings.DataFile = WriteFile({Line("1", "Byrne", "Ann", "NEW", "G1")});
    // Leaves a review behind, to show that the refusal comes before the old review is cleared.
    first.RunImport();
    ASSERT_TRUE(first.ReviewExists());
    data::Table layout;
    layout.SetDatabaseName(data_dir_);
    layout.SetTableName("IMPORT");
    core::testing::AddRows(layout,
                           {{{"FROM", c.row[0]}, {"LENGTH", c.row[1]}, {"FIELD", c.row[2]}}});
    TImportRun run;
    run.Settings.DataFile = first.Settings.DataFile;
    try {
      run.RunImport();
      ADD_FAILURE() << "not refused";
    } catch (const data::Exception& e) {
      EXPECT_TRUE(e.Message().startsWith(c.message)) << e.Message().toStdString();
    }
    EXPECT_TRUE(run.ReviewExists());
    // Takes the added row out again, or the next case's first run would be refused too.
    layout.Last();
    layout.Delete();
  }
}

TEST_F(ImportRunTest, EditedReviewRowIsReprocessedAndLeavesTheReview) {
  Run({Line("1", "Byrne", "Ann", "NEW", "G1"), Line("2", "Kelly", "Tom", "SALES", "NOPE")}, false);
  ASSERT_EQ(Review().size(), 2);
  {
    data::Table map;
    map.SetDatabaseName(data_dir_);
    map.SetTableName("IMDEPT");
    map.Open();
    ASSERT_TRUE(map.Locate("DEPT_IN", {"NEW"}));
    map.Edit();
    map.FieldByName("DEPT_OUT").SetAsInteger(2);
    map.FieldByName("IN_USE").SetAsString("Y");
    map.Post();
  }
  // This run has no DataFile: Reprocess works on the stored review rows.
  TImportRun run;
  run.Settings.SimulatedImport = false;
  data::Table& review = run.ReviewTable();
  review.First();
  review.Edit();
  // The leading ] is a marker and not part of the name. It is stripped before storing, so the
  // employee is Burns.
  review.FieldByName("SURNAME").SetAsString("]Burns");
  review.Post();
  EXPECT_TRUE(run.Reprocess());  // the second row still has an unmapped grade
  EXPECT_EQ(run.ImportedCount, 1);
  EXPECT_TRUE(Employees().contains("00001|Burns|2|1|2024-01-02"));
  EXPECT_EQ(Review(), QStringList{"2|SALES|N|Grade is not mapped"});
}

TEST_F(ImportRunTest, ReprocessingPairsReviewColumnsByName) {
  Run({Line("1", "Byrne", "Ann", "NEW", "G1")}, false);
  {  // the layout's order changes after the run: department first
    data::Table layout;
    layout.SetDatabaseName(data_dir_);
    layout.SetTableName("IMPORT");
    layout.Open();
    ASSERT_TRUE(layout.Locate("FIELD", {kDept}));
    layout.Edit();
    // 0 sorts ahead of the number's 1. The review table was made with the old column order, so
    // pairing by position would mix up the values.
    layout.FieldByName("FROM").SetAsInteger(0);
    layout.Post();
  }
  Map("IMDEPT", "DEPT_IN", "new", "Y", "N", 2);
  TImportRun run;
  run.Settings.SimulatedImport = false;
  run.Reprocess();
  EXPECT_TRUE(Employees().contains("00001|Byrne|2|1|2024-01-02"))
      << Employees().join(";").toStdString();
}

TEST_F(ImportRunTest, MappedEmptyCodeGivesEveryRecordTheSameGrade) {
  // A layout without the grade: every record carries the empty code.
  data::Table layout;
  layout.SetDatabaseName(data_dir_);
  layout.SetTableName("IMPORT");
  layout.Open();
  ASSERT_TRUE(layout.Locate("FIELD", {kGrade}));
  layout.Delete();
  layout.Close();
  // Without a layout row the grade is empty text, which is looked up like any code: not mapped at
  // first, so it gives one error and a new unmapped row.
  auto first = Run({Line("1", "Byrne", "Ann", "SALES", "")}, false);
  EXPECT_EQ(first->ErrorCount, 1);
  EXPECT_EQ(Rows("IMGRADE", {"GRADE_IN", "IN_USE"}).last(), "|N");
  Map("IMGRADE", "GRADE_IN", "", "Y", "N", 2);
  // The first record was not stored, so number 1 is still new here and gets grade 2 from the
  // mapping just added.
  auto second = Run({Line("1", "Byrne", "Ann", "SALES", "")}, false);
  EXPECT_EQ(second->ImportedCount, 1);
  EXPECT_TRUE(Employees().contains("00001|Byrne|1|2|2024-01-02"));
}

TEST(ImportDateTest, MasksAndTheSlidingCentury) {
  // A fixed day keeps the century cases stable. They put the limit ten years ahead: in 2026, 36 is
  // read as 2036 but 37 as 1937.
  const QDate today(2026, 12, 19);
  struct Case {
    const char* mask;
    const char* text;
    QDate want;
  };
  const Case cases[] = {
      {"MM/DD/YY", "03/15/07", D(2007, 3, 15)},
      {"MM/DD/YY", "03/15/45", D(1945, 3, 15)},
      {"MM/DD/YY", "03/15/36", D(2036, 3, 15)},
      {"MM/DD/YY", "03/15/37", D(1937, 3, 15)},
      {"DD/MM/YY", "15/03/99", D(1999, 3, 15)},
      {"YYYYMMDD", "20240229", D(2024, 2, 29)},
      {"YYYYMMDD", "20230229", QDate()},
      {"MM/DD/YY", "13/01/20", QDate()},
      {"DD.MM.YYYY", "01.02.1960", D(1960, 2, 1)},
      {"MM/DD/YY", "ab/cd/ef", QDate()},
      {"MM/DD/YY", "", QDate()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " " + c.text);
    EXPECT_EQ(ImportDate(c.mask, c.text, today), c.want);
  }
}

TEST(ImportCutTest, SelectionsAndCuts) {
  // Selections count from 0 and FROM from 1: 4 to 9 gives from 5 and length 5, in either
  // direction.
  EXPECT_EQ(SpanOfSelection(4, 9).from, 5);
  EXPECT_EQ(SpanOfSelection(9, 4).from, 5);  // made right to left
  EXPECT_EQ(SpanOfSelection(9, 4).length, 5);
  EXPECT_EQ(CutField("abcdef", 3, 2), "cd");
  // A cut running past the end gives what is there; a start past the end or at 0 gives empty text.
  EXPECT_EQ(CutField("abcdef", 5, 10), "ef");
  EXPECT_EQ(CutField("abcdef", 7, 2), "");
  EXPECT_EQ(CutField("abcdef", 0, 2), "");
  EXPECT_TRUE(HasMarker("}x", kAllMarkers));
  EXPECT_FALSE(HasMarker("", kAllMarkers));
  EXPECT_EQ(StripMarker("]abc"), "abc");
}

}  // namespace
}  // namespace exchange
