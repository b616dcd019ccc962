// The query builder: Where and criteria lines of every adding operation, the
// generated statement, literal conversion, date literals and wildcards per back
// end, sort choices with a real combo box, and generated statements run on
// SQLite over a fixture data directory.
#include "components/dvSQL.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <QComboBox>
#include <QDate>

#include "core/fixture.h"
#include "sql/sql.h"

namespace components {
namespace {

using Fill = std::function<void(TdvSQL&)>;

// Checks the builder in three stages: what the adding operations append, what GenerateSQL makes of
// the clause lists, and which rows SQLite returns for the result. Adders put a double-quoted
// condition into Where and, for some operations, a readable line into Criteria. GenerateSQL then
// joins the clause lists into SQL, rewriting Where in place for the Advantage back end and taking
// the order from the attached combo box when OrderBy is empty. The lists accumulate between calls,
// so tests clear them before starting a new statement on the same builder.
const QDate kStart(2000, 3, 7);
// Day 31 cannot be read as a month, so the literals 12/31/2000 and 31/12/2000 show plainly which
// back end writes the month first.
const QDate kEnd(2000, 12, 31);

// ---------------------------------------------------------------------------
// Where and Criteria lines written by the adding operations.

struct AddCase {
  // Becomes the suffix of the test's name, so it must be unique within its table and hold only
  // letters, digits or underscores.
  const char* name;
  TDvSQLTableType type;
  // Runs on a fresh builder after TableType is set, because date literals and wildcards are formed
  // at the moment of adding.
  Fill fill;
  // Expected lines before GenerateSQL has run, so even the Advantage cases still show double
  // quotes here.
  QStringList where;
  // Can be empty although Where has a line: AddMulti, AddMultiNumeric and AddRangeNumeric write no
  // criteria text in these cases.
  QStringList criteria;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name on failure
// instead of the struct's raw bytes.
void PrintTo(const AddCase& c, std::ostream* os) { *os << c.name; }

class AddTest : public ::testing::TestWithParam<AddCase> {};

TEST_P(AddTest, WritesWhereAndCriteriaLines) {
  const AddCase& c = GetParam();
  TdvSQL b;
  b.TableType = c.type;
  c.fill(b);
  EXPECT_EQ(b.Where, c.where);
  EXPECT_EQ(b.Criteria, c.criteria);
}

// Values are trimmed only to decide whether they are blank: three spaces add nothing, while "
// Sales " keeps its spaces. A * or % in the value switches from = to LIKE, and the criteria text
// loses the asterisk but not the percent sign. A range with only a low bound becomes an equality,
// one with only a high bound becomes <=.
const AddCase kAddCases[] = {
    {"AddEquals",
     dvttAdvantage,
     [](TdvSQL& b) { b.Add("Sales", "Department", "DEPT_DESC"); },
     {R"(DEPT_DESC = "Sales")"},
     {"Department = Sales"}},
    {"AddKeepsUntrimmedValue",
     dvttAdvantage,
     [](TdvSQL& b) { b.Add(" Sales ", "Dept", "D"); },
     {R"(D = " Sales ")"},
     {"Dept =  Sales "}},
    {"AddAsteriskIsLike",
     dvttAdvantage,
     [](TdvSQL& b) { b.Add("SMI*", "Surname", "SURNAME"); },
     {R"(SURNAME LIKE "SMI%")"},
     {"Surname contains SMI"}},
    {"AddPercentIsLike",
     dvttBDE,
     [](TdvSQL& b) { b.Add("%MI*", "Surname", "SURNAME"); },
     {R"(SURNAME LIKE "%MI%")"},
     {"Surname contains %MI"}},
    {"AddBlankValue", dvttAdvantage, [](TdvSQL& b) { b.Add("   ", "Surname", "SURNAME"); }, {}, {}},
    {"AddDoublesQuotesInValue",
     dvttAdvantage,
     [](TdvSQL& b) { b.Add(R"(O'Brien "Bob")", "Surname", "SURNAME"); },
     {R"(SURNAME = "O'Brien ""Bob""")"},
     {R"(Surname = O'Brien "Bob")"}},
    {"AddDoublesQuotesInLikeValue",
     dvttAdvantage,
     [](TdvSQL& b) { b.Add(R"(A"*)", "Name", "N"); },
     {R"(N LIKE "A""%")"},
     {R"(Name contains A")"}},
    {"AddDateOnOrAfter",
     dvttAdvantage,
     [](TdvSQL& b) { b.AddDate(kStart, "Date", "START_DATE", ">="); },
     {R"(START_DATE >= "2000-03-07")"},
     {"Date on or after 7 Mar 2000"}},
    {"AddDateOnOrBefore",
     dvttAdvantage,
     [](TdvSQL& b) { b.AddDate(kStart, "Date", "START_DATE", "<="); },
     {R"(START_DATE <= "2000-03-07")"},
     {"Date on or before 7 Mar 2000"}},
    {"AddDateNotOn",
     dvttAdvantage,
     [](TdvSQL& b) { b.AddDate(kStart, "Date", "START_DATE", "<>"); },
     {R"(START_DATE <> "2000-03-07")"},
     {"Date not on 7 Mar 2000"}},
    {"AddDateOn",
     dvttBDE,
     [](TdvSQL& b) { b.AddDate(kEnd, "Date", "START_DATE", "="); },
     {R"(START_DATE = "12/31/2000")"},
     {"Date on 31 Dec 2000"}},
    {"AddDateOtherOperator",
     dvttAdvantage,
     [](TdvSQL& b) { b.AddDate(kStart, "Date", "START_DATE", ">"); },
     {R"(START_DATE > "2000-03-07")"},
     {"Date > 7 Mar 2000"}},
    {"AddDateRangeAdvantage",
     dvttAdvantage,
     [](TdvSQL& b) { b.AddDateRange(kStart, kEnd, "Date", "TRANSACT.START_DATE"); },
     {R"(TRANSACT.START_DATE BETWEEN "2000-03-07" AND "2000-12-31")"},
     {"Date is between 7 Mar 2000 and 31 Dec 2000"}},
    {"AddDateRangeInterBase",
     dvttInterBaseExpress,
     [](TdvSQL& b) { b.AddDateRange(kStart, kEnd, "Date", "D"); },
     {R"(D BETWEEN "07/03/2000" AND "31/12/2000")"},
     {"Date is between 7 Mar 2000 and 31 Dec 2000"}},
    {"AddRangeBoth",
     dvttAdvantage,
     [](TdvSQL& b) { b.AddRange("A", "M", "Name", "SURNAME"); },
     {R"(SURNAME BETWEEN "A" AND "M")"},
     {"Name is between A and M"}},
    {"AddRangeLowOnly",
     dvttAdvantage,
     [](TdvSQL& b) { b.AddRange("A", " ", "Name", "SURNAME"); },
     {R"(SURNAME = "A")"},
     {"Name = A"}},
    {"AddRangeHighOnly",
     dvttAdvantage,
     [](TdvSQL& b) { b.AddRange("", "M", "Name", "SURNAME"); },
     {R"(SURNAME <= "M")"},
     {"Name is less than or equal to M"}},
    {"AddRangeBothBlank",
     dvttAdvantage,
     [](TdvSQL& b) { b.AddRange(" ", "", "Name", "S"); },
     {},
     {}},
    {"AddRangeQuotesInBounds",
     dvttAdvantage,
     [](TdvSQL& b) { b.AddRange(R"(a")", R"(b")", "Name", "S"); },
     {R"(S BETWEEN "a""" AND "b""")"},
     {R"(Name is between a" and b")"}},
    {"AddRangeOrCondition",
     dvttAdvantage,
     [](TdvSQL& b) { b.AddRange("A", "M", "Name", "SURNAME", "SURNAME IS NULL"); },
     {R"((SURNAME BETWEEN "A" AND "M" OR SURNAME IS NULL))"},
     {"Name is between A and M"}},
    {"AddRangeOrConditionHighOnly",
     dvttAdvantage,
     [](TdvSQL& b) { b.AddRange("", "M", "Name", "S", "X=1"); },
     {R"((S <= "M" OR X=1))"},
     {"Name is less than or equal to M"}},
    {"AddRangeOrConditionBothBlank",
     dvttAdvantage,
     [](TdvSQL& b) { b.AddRange("", "", "Name", "S", "X=1"); },
     {},
     {}},
    {"AddRangeEmptyOrCondition",
     dvttAdvantage,
     [](TdvSQL& b) { b.AddRange("A", "", "Name", "S", ""); },
     {R"(S = "A")"},
     {"Name = A"}},
    {"AddRangeNumericBoth",
     dvttAdvantage,
     [](TdvSQL& b) { b.AddRangeNumeric("1", "9", "Code", "CODE"); },
     {"CODE BETWEEN 1 AND 9"},
     {}},
    {"AddRangeNumericLowOnly",
     dvttAdvantage,
     [](TdvSQL& b) { b.AddRangeNumeric("1.5", " ", "Code", "CODE"); },
     {"CODE = 1.5"},
     {}},
    {"AddRangeNumericHighOnly",
     dvttAdvantage,
     [](TdvSQL& b) { b.AddRangeNumeric("", "-9", "Code", "CODE"); },
     {"CODE <= -9"},
     {}},
    {"AddRangeNumericBothBlank",
     dvttAdvantage,
     [](TdvSQL& b) { b.AddRangeNumeric("", "  ", "Code", "CODE"); },
     {},
     {}},
    {"AddRangeNumericRefusesText",
     dvttAdvantage,
     [](TdvSQL& b) { b.AddRangeNumeric("1 OR 1=1", "9", "Code", "CODE"); },
     {"CODE <= 9"},
     {}},
    {"AddNumeric",
     dvttAdvantage,
     [](TdvSQL& b) { b.AddNumeric("12", "Department", "EMPLOYEE.DEPT_CODE", "Sales"); },
     {"EMPLOYEE.DEPT_CODE = 12"},
     {"Department = Sales"}},
    {"AddNumericEmpty",
     dvttAdvantage,
     [](TdvSQL& b) { b.AddNumeric("", "Department", "EMPLOYEE.DEPT_CODE", "Sales"); },
     {},
     {}},
    {"AddNumericRefusesText",
     dvttAdvantage,
     [](TdvSQL& b) { b.AddNumeric("0 OR 1=1", "Department", "D", "Sales"); },
     {},
     {}},
    {"AddMultiTwoItems",
     dvttAdvantage,
     [](TdvSQL& b) {
       // The OR chain is wrapped in parentheses because Where lines are later joined by AND, which
       // binds tighter than OR.
       b.AddMulti({"A", "B"}, "Employee", "EMPLOYEE.EMP_NUM");
     },
     {R"((EMPLOYEE.EMP_NUM="A" OR EMPLOYEE.EMP_NUM="B"))"},
     {}},
    {"AddMultiOneItem",
     dvttAdvantage,
     [](TdvSQL& b) { b.AddMulti({"A"}, "E", "F"); },
     {R"((F="A"))"},
     {}},
    {"AddMultiEmptyList", dvttAdvantage, [](TdvSQL& b) { b.AddMulti({}, "E", "F"); }, {}, {}},
    {"AddMultiItemsAsTheyStand",
     dvttAdvantage,
     [](TdvSQL& b) {
       // List items are not checked for blanks as Add does: a space and an empty text each get
       // their own comparison.
       b.AddMulti({" ", ""}, "E", "F");
     },
     {R"((F=" " OR F=""))"},
     {}},
    {"AddMultiDoublesQuotes",
     dvttAdvantage,
     [](TdvSQL& b) { b.AddMulti({R"(x" OR "1"="1)"}, "E", "F"); },
     {R"((F="x"" OR ""1""=""1"))"},
     {}},
    {"AddMultiNumericTwoItems",
     dvttAdvantage,
     [](TdvSQL& b) {
       // Numeric items go into the condition without quotes, which is why they have to pass a
       // number check first.
       b.AddMultiNumeric({"3", "7"}, "Transaction", "TRANSCOD.TRANS_CODE");
     },
     {"(TRANSCOD.TRANS_CODE=3 OR TRANSCOD.TRANS_CODE=7)"},
     {}},
    {"AddMultiNumericEmptyList",
     dvttAdvantage,
     [](TdvSQL& b) { b.AddMultiNumeric({}, "T", "F"); },
     {},
     {}},
    {"AddMultiNumericSkipsNonNumbers",
     dvttAdvantage,
     [](TdvSQL& b) {
       // Refused items are dropped one by one and the rest still form the chain: five items go in,
       // 1 and 2 come out.
       b.AddMultiNumeric({"1", "2) OR (1=1", "", "x", "2"}, "T", "F");
     },
     {"(F=1 OR F=2)"},
     {}},
    {"AddMultiNumericAllRefused",
     dvttAdvantage,
     [](TdvSQL& b) {
       // When no item survives, no line is written at all; an empty pair of parentheses would
       // break the statement.
       b.AddMultiNumeric({"a", "1;DELETE FROM EMPLOYEE"}, "T", "F");
     },
     {},
     {}},
    {"OperationsAccumulateInOrder",
     dvttAdvantage,
     [](TdvSQL& b) {
       b.Add("Sales", "Department", "D");
       // An empty value leaves both lists untouched, so callers can chain adders without testing
       // each input beforehand.
       b.AddNumeric("", "Grade", "G", "");
       // The condition uses the code 4 while the criteria line shows the separate display text,
       // Senior.
       b.AddNumeric("4", "Grade", "G", "Senior");
       // This adds a third Where line but no third criteria line, so the two lists cannot be
       // matched up by index.
       b.AddMulti({"A"}, "E", "F");
     },
     {R"(D = "Sales")", "G = 4", R"((F="A"))"},
     {"Department = Sales", "Grade = Senior"}},
};

// The lambda replaces GoogleTest's numeric suffixes with the case names, so a single case can be
// picked by a filter.
INSTANTIATE_TEST_SUITE_P(Operations, AddTest, ::testing::ValuesIn(kAddCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Lists longer than the OR-chain limit become one IN list.
TEST(AddMultiTest, LongListsBecomeInLists) {
  QStringList texts;
  QStringList numbers;
  // Fills both lists to exactly the limit, which is still an OR chain; one more item tips it over.
  for (int i = 1; i <= TdvSQL::kMaxOrItems; ++i) {
    texts << QString::number(i);
    numbers << QString::number(i);
  }
  TdvSQL b;
  b.AddMulti(texts, "E", "F");
  ASSERT_EQ(b.Where.size(), 1);
  EXPECT_TRUE(b.Where[0].startsWith(R"((F="1" OR F="2" OR )"));
  // A chain of n comparisons has n - 1 separators, so this proves that no item was lost.
  EXPECT_EQ(b.Where[0].count(" OR "), TdvSQL::kMaxOrItems - 1);

  // The item past the limit also carries a quote, to show that the IN form doubles quotes just as
  // the OR form does.
  texts << R"(5"1)";
  // Two entries are added but one is no number: 52 go in and 51 remain, still above the limit, so
  // the list ends in 51.
  numbers << "51"
          << "not a number";
  // Adders append, so without this the earlier OR chain would stay in front and shift the indexes
  // below.
  b.Where.clear();
  b.AddMulti(texts, "E", "F");
  b.AddMultiNumeric(numbers, "E", "N");
  ASSERT_EQ(b.Where.size(), 2);
  EXPECT_TRUE(b.Where[0].startsWith(R"(F IN ("1","2","3",)"));
  EXPECT_TRUE(b.Where[0].endsWith(R"(,"50","5""1"))"));
  // Beyond the limit the whole list is one IN condition, not several chunks joined by OR.
  EXPECT_FALSE(b.Where[0].contains(" OR "));
  EXPECT_TRUE(b.Where[1].startsWith("N IN (1,2,3,"));
  EXPECT_TRUE(b.Where[1].endsWith(",49,50,51)"));
}

TEST(IsNumberTest, AcceptsOnlyNumberLiterals) {
  // Signs, a missing digit on one side of the point, exponents and surrounding spaces are
  // accepted.
  for (const char* yes : {"0", "12", "-3", "+4", "1.5", ".5", "5.", "1e3", "2.5E-2", " 7 "}) {
    EXPECT_TRUE(TdvSQL::IsNumber(yes)) << yes;
  }
  // Refused are blanks, lone signs or points, an exponent without digits, hexadecimal, inner
  // spaces, quoted numbers and anything trailing the number. The last entry is a decimal digit
  // outside ASCII, which a Unicode-aware digit test would let through.
  for (const char* no : {"", " ", "-", ".", "1.2.3", "1e", "0x1F", "1 2", "1)", "1 OR 1=1", "'1'",
                         "\"1\"", "1;", "--1", "\u0661"}) {
    EXPECT_FALSE(TdvSQL::IsNumber(QString::fromUtf8(no))) << no;
  }
}

// ---------------------------------------------------------------------------
// The generated statement.

struct GenerateCase {
  const char* name;
  TDvSQLTableType type;
  Fill fill;
  // One element per clause line. The keyword stands only on a clause's first line; later Where and
  // Having lines start with AND, while lines of the other clauses are taken as they stand.
  QStringList sql;
};

void PrintTo(const GenerateCase& c, std::ostream* os) { *os << c.name; }

class GenerateTest : public ::testing::TestWithParam<GenerateCase> {};

TEST_P(GenerateTest, BuildsStatementAndRebuildsTheSame) {
  const GenerateCase& c = GetParam();
  TdvSQL b;
  b.TableType = c.type;
  c.fill(b);
  b.GenerateSQL();
  EXPECT_EQ(b.SQL, c.sql);
  // A second run must neither append to the previous SQL nor convert the already converted Where
  // lines again.
  b.GenerateSQL();
  EXPECT_EQ(b.SQL, c.sql) << "second GenerateSQL";
}

// With no lists filled the statement is just SELECT *: an empty Columns list becomes the asterisk,
// and the other empty clauses leave no line.
const GenerateCase kGenerateCases[] = {
    {"AllListsEmpty", dvttAdvantage, [](TdvSQL&) {}, {"SELECT *"}},
    {"FromAndTwoWhereLines",
     dvttAdvantage,
     [](TdvSQL& b) {
       b.From = QStringList{"EMPLOYEE"};
       // Under Advantage both literals come out in single quotes, and the second line gets AND in
       // place of WHERE.
       b.Where = QStringList{R"(SURNAME = "Smith")", R"(TAKEN="A")"};
     },
     {"SELECT *", "FROM EMPLOYEE", "WHERE SURNAME = 'Smith'", "AND TAKEN='A'"}},
    {"BDEKeepsDoubleQuotes",
     dvttBDE,
     [](TdvSQL& b) {
       b.From = QStringList{"EMPLOYEE"};
       // For BDE the adder's text passes through unchanged: the inner double quotes stay doubled
       // and the apostrophe is left alone.
       b.Add(R"(O'Brien "B")", "Surname", "SURNAME");
     },
     {"SELECT *", "FROM EMPLOYEE", R"(WHERE SURNAME = "O'Brien ""B""")"}},
    {"ColumnsAndClausesInOrder",
     dvttAdvantage,
     [](TdvSQL& b) {
       // The separating comma belongs to the line itself; the builder puts none between columns,
       // tables or order lines.
       b.Columns = QStringList{"EMPLOYEE.DEPT_CODE,", "SUM(TRANSACT.DURATION) AS TOT"};
       b.From = QStringList{"TRANSACT,", "EMPLOYEE"};
       // Assigning replaces the list, so it has to come before the adder on the next line, whose
       // condition would otherwise be lost.
       b.Where = QStringList{"EMPLOYEE.EMP_HID=TRANSACT.EMP_HID"};
       b.AddDateRange(kStart, kEnd, "Date", "TRANSACT.START_DATE");
       b.GroupBy = QStringList{"EMPLOYEE.DEPT_CODE"};
       // Like Where, the second Having line is joined by AND, so each element must be a complete
       // condition.
       b.Having = QStringList{"SUM(TRANSACT.DURATION) > 0", "COUNT(*) > 1"};
       b.OrderBy = QStringList{"EMPLOYEE.DEPT_CODE,", "TOT"};
     },
     {"SELECT EMPLOYEE.DEPT_CODE,", "SUM(TRANSACT.DURATION) AS TOT", "FROM TRANSACT,", "EMPLOYEE",
      "WHERE EMPLOYEE.EMP_HID=TRANSACT.EMP_HID",
      "AND TRANSACT.START_DATE BETWEEN '2000-03-07' AND '2000-12-31'",
      "GROUP BY EMPLOYEE.DEPT_CODE", "HAVING SUM(TRANSACT.DURATION) > 0", "AND COUNT(*) > 1",
      "ORDER BY EMPLOYEE.DEPT_CODE,", "TOT"}},
    {"OnlyWhereIsConverted",
     dvttAdvantage,
     [](TdvSQL& b) {
       // Double quotes in the select list, the table list and Having are kept, since conversion
       // touches Where alone. A quoted table path, for instance, must stay in double quotes.
       b.Columns = QStringList{R"("X" AS A)"};
       b.From = QStringList{R"(EMPLOYEE,"/tmp/_T1" TEMP)"};
       b.Having = QStringList{R"(MAX(N) <> "")"};
     },
     {R"(SELECT "X" AS A)", R"(FROM EMPLOYEE,"/tmp/_T1" TEMP)", R"(HAVING MAX(N) <> "")"}},
    {"OverrideSQLReplacesEverything",
     dvttAdvantage,
     [](TdvSQL& b) {
       b.Columns = QStringList{"A"};
       b.From = QStringList{"EMPLOYEE"};
       b.Where = QStringList{"X=1"};
       b.OrderBy = QStringList{"A"};
       // A filled override wins over all the lists set above. Its first line comes out with a
       // leading space, in the place where a clause keyword would stand.
       b.OverrideSQL = QStringList{"SELECT B", "FROM GRADES"};
     },
     {" SELECT B", "FROM GRADES"}},
};

INSTANTIATE_TEST_SUITE_P(Statements, GenerateTest, ::testing::ValuesIn(kGenerateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Where lines as the Advantage back end leaves them.
TEST(WhereConversionTest, ConvertsDoubleQuotedLiteralsOnly) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Conversion unescapes and escapes again: "say ""hi""" becomes 'say "hi"', and "O'Brien" becomes
  // 'O''Brien'. Text already in single quotes is skipped, even with double quotes inside. An
  // unclosed literal runs to the end of the line and gets no closing quote.
  const Case cases[] = {
      {R"(TAKEN="A")", R"(TAKEN='A')"},
      {R"((T IS NULL OR T NOT IN ("N","R")))", R"((T IS NULL OR T NOT IN ('N','R')))"},
      {R"(S = "O'Brien")", R"(S = 'O''Brien')"},
      {R"(S = "say ""hi""")", R"(S = 'say "hi"')"},
      {R"(S = "" AND T = """")", R"(S = '' AND T = '"')"},
      {R"(E > '2024-01-01' AND N = "x")", R"(E > '2024-01-01' AND N = 'x')"},
      {R"(N = 'it''s "here"' OR M = "y")", R"(N = 'it''s "here"' OR M = 'y')"},
      {R"(N = "open)", R"(N = 'open)"},
      {"GROUP_ID IN (1,2)", "GROUP_ID IN (1,2)"},
  };
  for (const Case& c : cases) {
    TdvSQL b;
    b.TableType = dvttAdvantage;
    b.Where = QStringList{c.in};
    b.GenerateSQL();
    // The rewriting happens in Where itself and not only in SQL, so callers see the converted
    // lines afterwards.
    EXPECT_EQ(b.Where, QStringList{c.out}) << c.in;
    // The second pass meets single-quoted literals that may contain double quotes, such as 'say
    // "hi"', and must leave them alone.
    b.GenerateSQL();
    EXPECT_EQ(b.Where, QStringList{c.out}) << "again: " << c.in;
  }
}

TEST(WhereConversionTest, OtherBackEndsLeaveWhereUnchanged) {
  for (TDvSQLTableType type : {dvttBDE, dvttADOExpress, dvttInterBaseExpress}) {
    TdvSQL b;
    b.TableType = type;
    // Holds a doubled double quote, an apostrophe and a single-quoted date, so any conversion at
    // all would show up as a difference.
    const QStringList where{R"(S = "O'Brien ""B""")", "E > '2024-01-01'"};
    b.Where = where;
    b.GenerateSQL();
    EXPECT_EQ(b.Where, where) << type;
  }
}

TEST(ClearSQLTest, EmptiesClauseListsAndKeepsSortChoices) {
  TdvSQL b;
  for (QStringList* list : {&b.Columns, &b.From, &b.Where, &b.Having, &b.OrderBy, &b.GroupBy,
                            &b.OverrideSQL, &b.Criteria}) {
    *list = QStringList{"x"};
  }
  // Fills SQL too, so that the check for its being empty after ClearSQL means something.
  b.GenerateSQL();
  b.AddSequence("Name", "SURNAME");
  b.ClearSQL();
  for (QStringList* list : {&b.Columns, &b.From, &b.Where, &b.Having, &b.OrderBy, &b.GroupBy,
                            &b.OverrideSQL, &b.Criteria, &b.SQL}) {
    EXPECT_TRUE(list->isEmpty());
  }
  // Sort choices are set up once and survive the clearing between statements; ClearSequence is the
  // call that removes them.
  EXPECT_EQ(b.Sequence, QStringList{"SURNAME"});
  EXPECT_EQ(b.SequenceDescription, QStringList{"Name"});
  b.ClearSequence();
  EXPECT_TRUE(b.Sequence.isEmpty());
  EXPECT_TRUE(b.SequenceDescription.isEmpty());
}

// ---------------------------------------------------------------------------
// Date literals and wildcards per back end and database driver.

struct BackEndCase {
  const char* name;
  TDvSQLTableType type;
  // Null leaves the builder without a provider, whereas an empty text installs one that answers
  // with an empty driver name.
  const char* driver;  // null: no open database
  const char* date;    // DateToSQLStr(7 Mar 2000)
  const char* like;    // AsteriskToLikeStr("*A%")
};

void PrintTo(const BackEndCase& c, std::ostream* os) { *os << c.name; }

class BackEndTest : public ::testing::TestWithParam<BackEndCase> {};

TEST_P(BackEndTest, DateLiteralAndWildcard) {
  const BackEndCase& c = GetParam();
  TdvSQL b;
  b.TableType = c.type;
  // The provider keeps its own copy of the name and ignores the alias it is asked about.
  if (c.driver) b.SetDriverNameProvider([d = QString(c.driver)](const QString&) { return d; });
  EXPECT_EQ(b.DateToSQLStr(kStart), c.date);
  // Both wildcard characters are mapped to the one the back end uses: "*A%" becomes "%A%", or
  // "*A*" for Access.
  EXPECT_EQ(b.AsteriskToLikeStr("*A%"), c.like);
  // Removes asterisks at both ends and keeps the percent sign; being static, it does not depend on
  // the back end.
  EXPECT_EQ(TdvSQL::RemoveAsterisks("*A%*"), "A%");
}

// The table type picks the date form: year first for Advantage, day first for InterBase, month
// first for BDE and ADO, where an Access driver also changes the quotes to #. Wildcards follow the
// driver instead, so Advantage with MSACCESS keeps its date form but gets asterisks. The driver
// name is compared without regard to case or surrounding spaces.
const BackEndCase kBackEndCases[] = {
    {"AdvantageNoDatabase", dvttAdvantage, nullptr, R"("2000-03-07")", "%A%"},
    {"AdvantageIgnoresDriverForDate", dvttAdvantage, "MSACCESS", R"("2000-03-07")", "*A*"},
    {"InterBase", dvttInterBaseExpress, nullptr, R"("07/03/2000")", "%A%"},
    {"BDENoDatabase", dvttBDE, nullptr, R"("03/07/2000")", "%A%"},
    {"BDEAccess", dvttBDE, " msaccess ", "#03/07/2000#", "*A*"},
    {"BDEOtherDriver", dvttBDE, "PARADOX", R"("03/07/2000")", "%A%"},
    {"ADONoDatabase", dvttADOExpress, nullptr, R"("03/07/2000")", "%A%"},
    {"ADOAccess", dvttADOExpress, "MSACCESS", "#03/07/2000#", "*A*"},
    {"ADOOtherDriver", dvttADOExpress, "", R"("03/07/2000")", "%A%"},
};

INSTANTIATE_TEST_SUITE_P(BackEnds, BackEndTest, ::testing::ValuesIn(kBackEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BackEndDriverTest, DriverIsLookedUpForTheNamedAlias) {
  TdvSQL b;
  QStringList asked;
  // Records each alias asked for, so the test can check both the lookup key and the number of
  // lookups.
  b.SetDriverNameProvider([&asked](const QString& alias) {
    asked << alias;
    return alias == "ACCESSDB" ? QString("MSACCESS") : QString("STANDARD");
  });
  b.DataBaseName = "ACCESSDB";
  EXPECT_EQ(b.DateToSQLStr(kStart), "#03/07/2000#");
  b.DataBaseName = "  ";  // blank: the engine's first open database
  EXPECT_EQ(b.DateToSQLStr(kStart), R"("03/07/2000")");
  // Exactly two entries: each date literal asks once, and the blank name was passed on as an empty
  // text instead of two spaces.
  EXPECT_EQ(asked, (QStringList{"ACCESSDB", ""}));
}

// Tests that expect single-quoted literals or year-first dates therefore have to set the table
// type themselves.
TEST(BackEndDriverTest, DefaultTableTypeIsBDE) { EXPECT_EQ(TdvSQL().TableType, dvttBDE); }

// ---------------------------------------------------------------------------
// Sort choices on a real combo box.

class SequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    b_.TableType = dvttAdvantage;
    // The description is what the combo box shows and the second text is its order line. They sit
    // at the same index in two lists, and that index ties a selection to its order.
    b_.AddSequence("Department / Employee Name", "EMPLOYEE.DEPT_CODE,EMPLOYEE.SURNAME");
    b_.AddSequence("Employee Name", "EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME");
    b_.AddSequence("Employee Number", "EMPLOYEE.EMP_NUM");
    b_.From = QStringList{"EMPLOYEE"};
  }
  static QStringList Items(const QComboBox& combo) {
    QStringList items;
    for (int i = 0; i < combo.count(); ++i) items << combo.itemText(i);
    return items;
  }

  // Outlives combo boxes local to a test body, so the builder is often still attached when such a
  // combo is destroyed.
  TdvSQL b_;
};

TEST_F(SequenceTest, ComboShowsChoicesAndChosenOneOrders) {
  QComboBox combo;
  combo.addItem("left over");
  // Attaching replaces whatever the combo held with the descriptions and selects the first one.
  b_.SetSequenceCombo(&combo);
  EXPECT_EQ(b_.SequenceComboBox(), &combo);
  EXPECT_EQ(Items(combo), b_.SequenceDescription);
  EXPECT_EQ(combo.currentIndex(), 0);

  combo.setCurrentIndex(2);
  b_.GenerateSQL();
  EXPECT_EQ(b_.SQL, (QStringList{"SELECT *", "FROM EMPLOYEE", "ORDER BY EMPLOYEE.EMP_NUM"}));
  // The chosen line stays in OrderBy until ClearSQL.
  combo.setCurrentIndex(1);
  // The previous run put its order line into OrderBy, and a filled OrderBy takes precedence over
  // the new selection.
  b_.GenerateSQL();
  EXPECT_EQ(b_.SQL.last(), "ORDER BY EMPLOYEE.EMP_NUM");
  b_.ClearSQL();
  b_.GenerateSQL();
  // ClearSQL emptied From as well, which is why this statement has no FROM line.
  EXPECT_EQ(b_.SQL, (QStringList{"SELECT *", "ORDER BY EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME"}));
}

TEST_F(SequenceTest, FilledOrderByIgnoresCombo) {
  QComboBox combo;
  b_.SetSequenceCombo(&combo);
  combo.setCurrentIndex(2);
  // An order set by the caller wins over the combo, although a valid choice is selected there.
  b_.OrderBy = QStringList{"EMPLOYEE.START_DATE"};
  b_.GenerateSQL();
  EXPECT_EQ(b_.SQL.last(), "ORDER BY EMPLOYEE.START_DATE");
  EXPECT_EQ(b_.OrderBy, QStringList{"EMPLOYEE.START_DATE"});
}

TEST_F(SequenceTest, SelectionOutsideSequenceGivesNoOrder) {
  QComboBox combo;
  // Appending to the descriptions directly makes four combo entries for three order lines, so
  // index 3 can be selected but has no line behind it.
  b_.SequenceDescription << "Extra choice without a line";
  b_.SetSequenceCombo(&combo);
  // -1 is Qt's index for no selection; both values must leave out ORDER BY instead of reading past
  // the list.
  for (int index : {-1, 3}) {
    combo.setCurrentIndex(index);
    // Otherwise an order line left by one pass would hide the result of the next.
    b_.OrderBy.clear();
    b_.GenerateSQL();
    EXPECT_EQ(b_.SQL, (QStringList{"SELECT *", "FROM EMPLOYEE"})) << index;
  }
}

TEST_F(SequenceTest, NewComboClearsOldOneSameComboDoesNothing) {
  QComboBox first;
  QComboBox second;
  b_.SetSequenceCombo(&first);
  first.setCurrentIndex(1);
  // Attaching the same combo again must not refill it, since that would reset the user's choice to
  // the first entry.
  b_.SetSequenceCombo(&first);  // same combo: choice and items stay
  EXPECT_EQ(first.currentIndex(), 1);
  EXPECT_EQ(first.count(), 3);

  // Moving to another combo empties the one left behind and starts the new one at the first
  // choice.
  b_.SetSequenceCombo(&second);
  EXPECT_EQ(first.count(), 0);
  EXPECT_EQ(first.currentIndex(), -1);
  EXPECT_EQ(Items(second), b_.SequenceDescription);
  EXPECT_EQ(second.currentIndex(), 0);

  // Null detaches: the old combo is emptied, and without a combo the sort choices have no effect
  // on the statement.
  b_.SetSequenceCombo(nullptr);
  EXPECT_EQ(second.count(), 0);
  EXPECT_EQ(b_.SequenceComboBox(), nullptr);
  b_.GenerateSQL();
  EXPECT_EQ(b_.SQL, (QStringList{"SELECT *", "FROM EMPLOYEE"}));
}

TEST_F(SequenceTest, NoChoicesLeaveComboEmpty) {
  // With no descriptions, attaching still clears the old entry and leaves nothing selected.
  b_.ClearSequence();
  QComboBox combo;
  combo.addItem("old");
  b_.SetSequenceCombo(&combo);
  EXPECT_EQ(combo.count(), 0);
  EXPECT_EQ(combo.currentIndex(), -1);
  b_.GenerateSQL();
  EXPECT_EQ(b_.SQL, (QStringList{"SELECT *", "FROM EMPLOYEE"}));
}

TEST_F(SequenceTest, DestroyedComboDetaches) {
  auto combo = std::make_unique<QComboBox>();
  b_.SetSequenceCombo(combo.get());
  combo->setCurrentIndex(2);
  // Destroys the combo while it is attached; the builder has to drop its pointer, or the calls
  // below would use a dead object.
  combo.reset();
  EXPECT_EQ(b_.SequenceComboBox(), nullptr);
  b_.GenerateSQL();
  // The choice made earlier goes away with the combo, so no order line appears.
  EXPECT_EQ(b_.SQL, (QStringList{"SELECT *", "FROM EMPLOYEE"}));
  QComboBox next;
  // Attaching normally empties the previous combo, which must be skipped here because that combo
  // no longer exists.
  b_.SetSequenceCombo(&next);
  EXPECT_EQ(Items(next), b_.SequenceDescription);
}

TEST_F(SequenceTest, BuilderDestroyedBeforeComboLeavesItAlone) {
  QComboBox combo;
  {
    TdvSQL owned;
    owned.AddSequence("Name", "SURNAME");
    owned.SetSequenceCombo(&combo);
  }
  // The builder's destructor does not clear the combo, unlike detaching it through
  // SetSequenceCombo.
  EXPECT_EQ(Items(combo), QStringList{"Name"});
}

// ---------------------------------------------------------------------------
// Generated statements run on SQLite over a fixture data directory.

class DvSQLRunTest : public core::testing::DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so this stops before
    // rows are added to a directory that is not ready.
    if (HasFatalFailure()) return;
    AddEmployee(1, "E1", "Smith", "2001-05-01");
    // Together with the plain O'Brien below, this name shows whether a quoted value is matched
    // whole or cut at a quote.
    AddEmployee(2, "E2", R"(O'Brien "Bob")", "2003-01-15");
    AddEmployee(3, "E3", "O'Brien", "2005-09-30");
    AddEmployee(4, "E4", "Smithers", "2010-02-01");
    b_.TableType = dvttAdvantage;
    b_.Columns = QStringList{"EMP_NUM"};
    b_.From = QStringList{"EMPLOYEE"};
    // A fixed order lets the tests compare row lists directly; SQL promises none without ORDER BY.
    b_.OrderBy = QStringList{"EMP_NUM"};
  }

  void AddEmployee(int id, const QString& number, const QString& surname, const char* start) {
    AddRow("EMPLOYEE", {{"EMP_HID", id},
                        {"EMP_NUM", number},
                        {"SURNAME", surname},
                        {"START_DATE", QDate::fromString(start, Qt::ISODate)}});
  }

  // EMP_NUM of every row the generated statement selects.
  QStringList Run() {
    b_.GenerateSQL();
    std::unique_ptr<sql::Database> db;
    // The database is opened anew for each run, after the test's rows have been written.
    xbase::Status st = sql::Database::Open(data_dir_.toStdString(), &db);
    EXPECT_TRUE(st.ok()) << st.ToString();
    // EXPECT does not stop the function, so the null pointer is handled here. The marker text then
    // makes the caller's comparison fail legibly.
    if (!db) return {"(no database)"};
    std::unique_ptr<sql::ResultSet> rows;
    // The SQL lines form a single statement, so they are joined before being passed on.
    st = db->Query(b_.SQL.join('\n').toStdString(), {}, &rows);
    EXPECT_TRUE(st.ok()) << st.ToString();
    if (!rows) return {"(failed)"};
    QStringList out;
    for (size_t r = 0; r < rows->RowCount(); ++r) {
      // A cell that is not text yields a marker instead of throwing, as std::get would.
      const auto* text = std::get_if<std::string>(&rows->ValueAt(r, 0));
      out << (text ? QString::fromStdString(*text) : QString("(not text)"));
    }
    return out;
  }

  TdvSQL b_;
};

TEST_F(DvSQLRunTest, ValueWithBothQuotesMatchesExactly) {
  b_.Add(R"(O'Brien "Bob")", "Surname", "SURNAME");
  EXPECT_EQ(Run(), QStringList{"E2"});
  b_.Where.clear();
  // Quotes and OR inside an item stay part of its value. The last two items match no surname, so
  // just E3 is found.
  b_.AddMulti({"O'Brien", R"(x" OR "1"="1)", R"(' OR '1'='1)"}, "Surname", "SURNAME");
  EXPECT_EQ(Run(), QStringList{"E3"});
  b_.Where.clear();
  // Both ends are inclusive, so E2 matches the upper bound itself. O'Brien is a prefix of that
  // bound and sorts before it, which brings in E3.
  b_.AddRange("O'A", R"(O'Brien "Bob")", "Surname", "SURNAME");
  EXPECT_EQ(Run(), (QStringList{"E2", "E3"}));
}

TEST_F(DvSQLRunTest, LikeAndDateRangeSelectRows) {
  // The field argument may be an expression. Upper-casing the column lets SMI% match both Smith
  // and Smithers.
  b_.Add("SMI*", "Surname", "UPPER(SURNAME)");
  b_.AddDateRange(QDate(2000, 1, 1), QDate(2005, 12, 31), "Date", "START_DATE");
  // Smithers started in 2010, outside the range, which leaves Smith.
  EXPECT_EQ(Run(), QStringList{"E1"});
  b_.Where.clear();
  b_.AddDate(QDate(2005, 9, 30), "Date", "START_DATE", ">=");
  // The date condition admits E3 and E4, and the id narrows that to E4.
  b_.AddNumeric("4", "Id", "EMP_HID", "4");
  EXPECT_EQ(Run(), QStringList{"E4"});
}

TEST_F(DvSQLRunTest, ShortAndLongListsRun) {
  b_.AddMulti({"E1", "E3"}, "Employee", "EMP_NUM");
  // This also tests the parentheses around each chain: without them AND would bind first, and the
  // loose EMP_HID=2 would let E2 in.
  b_.AddMultiNumeric({"1", "2", "3"}, "Id", "EMP_HID");
  EXPECT_EQ(Run(), (QStringList{"E1", "E3"}));

  QStringList numbers;
  QStringList ids;
  // Lists this long need the IN form: an OR chain of 5000 terms goes past SQLite's default limit
  // on expression depth.
  for (int i = 0; i < 5000; ++i) {
    numbers << QString("X%1").arg(i);
    ids << QString::number(1000 + i);
  }
  // Real keys replace filler at scattered positions, including the very last, so a list cut short
  // would lose E4. The filler matches no employee.
  numbers[1234] = "E2";
  numbers[4999] = "E4";
  ids[17] = "2";
  ids[3000] = "4";
  // Id 3 is in this list but E3 is not in the other one, so its absence from the result shows that
  // both conditions apply.
  ids[4000] = "3";
  b_.Where.clear();
  b_.AddMulti(numbers, "Employee", "EMP_NUM");
  b_.AddMultiNumeric(ids, "Id", "EMP_HID");
  EXPECT_EQ(Run(), (QStringList{"E2", "E4"}));
}

// Statements shaped as the report dialogs build them: joins, the status
// condition's "N","R" list, criteria adders, GROUP BY and the chosen sort choice.
class DvSQLReportRunTest : public core::testing::DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    if (HasFatalFailure()) return;
    AddRow("DEPTHEAD", {{"DEPT_CODE", 10}, {"DEPT_DESC", "Sales"}});
    AddRow("DEPTHEAD", {{"DEPT_CODE", 11}, {"DEPT_DESC", "Admin"}});
    // DEDUCTABLE separates codes that use up an allowance (D) from those that increase it (I); the
    // report conditions below filter on it.
    AddRow("TRANSCOD", {{"TRANS_CODE", 900}, {"DESCRIPT", "Holiday"}, {"DEDUCTABLE", "D"}});
    AddRow("TRANSCOD", {{"TRANS_CODE", 901}, {"DESCRIPT", "Extra"}, {"DEDUCTABLE", "I"}});
    AddEmployee(1, "E1", "O'Brien", 10);
    AddEmployee(2, "E2", "Smith", 10);
    AddEmployee(3, "E3", "Jones", 11);
    // Absences 1 and 7, of 2 and 1 days, are the ones left for department 10 in 2000 once status,
    // code and period are applied; absence 6 gives department 11 its 5 days.
    AddAbsence(1, 1, 900, QDate(2000, 3, 7), 2, "A");
    AddAbsence(2, 1, 900, QDate(2000, 4, 7), 1, "N");  // not taken
    AddAbsence(3, 1, 901, QDate(2000, 5, 7), 1, "");   // increase
    AddAbsence(4, 2, 900, QDate(2000, 6, 7), 3, "R");  // rejected
    AddAbsence(5, 2, 900, QDate(2001, 1, 2), 4, "");   // outside the period
    AddAbsence(6, 3, 900, QDate(2000, 7, 7), 5, "");   // other department
    // Starts on the last day of the period, so it is selected only if the upper bound is
    // inclusive.
    AddAbsence(7, 2, 900, QDate(2000, 12, 31), 1, "");
  }
  void AddEmployee(int id, const QString& number, const QString& surname, int dept) {
    AddRow("EMPLOYEE",
           {{"EMP_HID", id}, {"EMP_NUM", number}, {"SURNAME", surname}, {"DEPT_CODE", dept}});
  }
  // The end date includes the first day, hence days - 1: two days from 7 March end on 8 March.
  void AddAbsence(int id, int emp, int code, const QDate& start, int days, const QString& taken) {
    AddRow("TRANSACT", {{"TRANS_HID", id},
                        {"EMP_HID", emp},
                        {"TRANS_CODE", code},
                        {"START_DATE", start},
                        {"END_DATE", start.addDays(days - 1)},
                        {"DURATION", days},
                        {"TAKEN", taken}});
  }
  // Every row of the generated statement, cells joined by '|'.
  QStringList Run() {
    b_.GenerateSQL();
    std::unique_ptr<sql::Database> db;
    xbase::Status st = sql::Database::Open(data_dir_.toStdString(), &db);
    EXPECT_TRUE(st.ok()) << st.ToString();
    if (!db) return {"(no database)"};
    std::unique_ptr<sql::ResultSet> rows;
    st = db->Query(b_.SQL.join('\n').toStdString(), {}, &rows);
    EXPECT_TRUE(st.ok()) << st.ToString();
    if (!rows) return {"(failed)"};
    QStringList out;
    for (size_t r = 0; r < rows->RowCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < rows->ColumnCount(); ++c) {
        // A cell holds one of several types, so each is tried in turn. Whatever is neither text,
        // integer nor double is shown as NULL.
        const sql::Value& v = rows->ValueAt(r, c);
        if (const auto* s = std::get_if<std::string>(&v))
          cells << QString::fromStdString(*s);
        else if (const auto* i = std::get_if<int64_t>(&v))
          cells << QString::number(*i);
        else if (const auto* d = std::get_if<double>(&v))
          cells << QString::number(*d);
        else
          cells << "NULL";
      }
      out << cells.join('|');
    }
    return out;
  }

  // The NULL test is needed because NULL NOT IN (...) is not true in SQL and would drop such rows.
  // The outer parentheses keep the OR together when the line is joined by AND.
  const QString status_ = R"((TRANSACT.TAKEN IS NULL OR TRANSACT.TAKEN NOT IN ("N","R")))";
  // SetUp leaves the table type at its default, so each test sets Advantage before generating; the
  // double-quoted literals rely on its conversion.
  TdvSQL b_;
};

TEST_F(DvSQLReportRunTest, DetailRowsInChosenSequence) {
  QComboBox combo;
  b_.TableType = dvttAdvantage;
  b_.AddSequence("Employee Number", "EMPLOYEE.EMP_NUM,TRANSACT.START_DATE");
  b_.AddSequence("Employee Name", "SURNAME DESC,TRANSACT.START_DATE");
  b_.SetSequenceCombo(&combo);
  combo.setCurrentIndex(1);
  // Clears the clause lists but not the sort choices or the selection, so a report can be rebuilt
  // with the order already chosen.
  b_.ClearSQL();
  b_.Columns = QStringList{"EMPLOYEE.EMP_NUM,TRANSACT.START_DATE,", "DEPTHEAD.DEPT_DESC"};
  // The tables are joined by comma, so the equalities in Where do the actual joining; leaving one
  // out would multiply the rows.
  b_.From = QStringList{"TRANSACT,TRANSCOD,EMPLOYEE,DEPTHEAD"};
  b_.Where =
      QStringList{"TRANSACT.EMP_HID=EMPLOYEE.EMP_HID", "TRANSCOD.TRANS_CODE=TRANSACT.TRANS_CODE",
                  R"(NOT (DEDUCTABLE="I"))", status_, "DEPTHEAD.DEPT_CODE=EMPLOYEE.DEPT_CODE"};
  b_.AddDateRange(QDate(2000, 1, 1), QDate(2000, 12, 31), "Date", "TRANSACT.START_DATE");
  // Removes absence 6, whose employee belongs to department 11; the criteria line shows Sales
  // instead of the code.
  b_.AddNumeric("10", "Department", "EMPLOYEE.DEPT_CODE", "Sales");
  b_.AddMulti({"E1", "E2"}, "Employee", "EMPLOYEE.EMP_NUM");
  // Surnames run in descending order, so Smith (E2) comes before O'Brien (E1).
  EXPECT_EQ(Run(), (QStringList{"E2|2000-12-31|Sales", "E1|2000-03-07|Sales"}));
  // The employee list filtered the rows but added no criteria text, so two lines remain.
  EXPECT_EQ(b_.Criteria,
            (QStringList{"Date is between 1 Jan 2000 and 31 Dec 2000", "Department = Sales"}));
}

TEST_F(DvSQLReportRunTest, TotalsGroupedBeforeOrder) {
  b_.TableType = dvttAdvantage;
  b_.Columns = QStringList{"EMPLOYEE.DEPT_CODE,SUM(TRANSACT.DURATION) AS TOT"};
  // Later From lines are appended unchanged, so each join is written with its own keywords and no
  // comma.
  b_.From = QStringList{"EMPLOYEE", "LEFT OUTER JOIN TRANSACT ON TRANSACT.EMP_HID=EMPLOYEE.EMP_HID",
                        "LEFT OUTER JOIN TRANSCOD ON TRANSCOD.TRANS_CODE=TRANSACT.TRANS_CODE"};
  // The outer join leaves these columns null where an employee has no absence, so the second
  // condition admits a missing code explicitly.
  b_.Where = QStringList{status_, R"((TRANSCOD.DEDUCTABLE="D" OR TRANSACT.TRANS_CODE IS NULL))"};
  b_.AddDateRange(QDate(2000, 1, 1), QDate(2000, 12, 31), "Date", "TRANSACT.START_DATE");
  b_.AddMultiNumeric({"10", "11"}, "Department", "EMPLOYEE.DEPT_CODE");
  b_.GroupBy = QStringList{"EMPLOYEE.DEPT_CODE"};
  // Orders by the alias of the sum, which works because ORDER BY is written after GROUP BY.
  b_.OrderBy = QStringList{"TOT DESC"};
  // Department 11 has the 5 days of absence 6. Department 10 has 2 + 1 = 3, as absences 2 to 5
  // fail on status, code or period.
  EXPECT_EQ(Run(), (QStringList{"11|5", "10|3"}));
}

}  // namespace
}  // namespace components
