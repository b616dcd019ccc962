// The statements the program sends, on the fixture data directory.
#include <algorithm>

#include "fixture.h"

namespace sql::test {
namespace {

// Sends the program's statements to the fixture database and compares the rows as text, with cells
// joined by | and nulls written NULL. Cases builds the table of statements, partly from
// HolidaysSql and the shared conditions kCurrent and kStatus, and one test runs them in turn. The
// other tests look at what that text hides: value types, column lookup, parameter binding, quoting
// and error statuses. They only read, so they do not depend on one another's order.
struct Case {
  const char* name;
  std::string sql;
  std::vector<std::string> rows;
  bool ordered = true;  // false: compare as sets (no ORDER BY)
};

// The IS NULL half is needed because NULL >= '2024-06-15' is not true, and people without an end
// date would vanish. Dates compare as year-first text, so Byrne, who ends on 2024-06-30, still
// counts as current.
const char kCurrent[] = "(EMPLOYEE.END_DATE IS NULL OR EMPLOYEE.END_DATE >= '2024-06-15')";
// NULL NOT IN (...) is not true either, so a blank TAKEN needs its own test. That test also keeps
// employees whose outer join found no absence at all, such as employee 5 in the holidays report.
const char kStatus[] = "(TRANSACT.TAKEN IS NULL OR TRANSACT.TAKEN NOT IN ('N','R'))";

// The Holidays report's statement for year 2 (from 2024-04-01) up to today.
std::string HolidaysSql(const std::string& extra_where) {
  // The date range belongs in the ON clause: in WHERE it would drop employees with no absence in
  // the period. Employee 5 stays, with a NULL sum and, as department 9 has no DEPTHEAD row, a NULL
  // department. Employee 4 drops out because its absence joins but is not linked to 'AL'. The
  // extra_where text lands between the conditions and GROUP BY, so it must bring its own leading
  // AND.
  return std::string(
             "SELECT EMPLOYEE.EMP_HID,EMPLOYEE.EMP_NUM,EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,\n"
             "EMPLOYEE.GRADE_CODE,GRADES.GRADE_DESC,\n"
             "EMPLOYEE.DEPT_CODE,DEPTHEAD.DEPT_DESC,EMPLOYEE.START_DATE,EMPYEAR.LEAVE,"
             "SUM(TRANSACT.DURATION) AS TAKEN\n"
             "FROM EMPLOYEE\n"
             "LEFT OUTER JOIN DEPTHEAD ON DEPTHEAD.DEPT_CODE=EMPLOYEE.DEPT_CODE\n"
             "LEFT OUTER JOIN GRADES ON GRADES.GRADE_CODE=EMPLOYEE.GRADE_CODE\n"
             "LEFT OUTER JOIN EMPYEAR ON EMPYEAR.EMP_HID=EMPLOYEE.EMP_HID AND EMPYEAR.YEAR_CODE=2\n"
             "LEFT OUTER JOIN TRANSACT ON TRANSACT.EMP_HID=EMPLOYEE.EMP_HID AND "
             "TRANSACT.START_DATE BETWEEN '2024-04-01' AND '2024-06-15'\n"
             "LEFT OUTER JOIN TRANSCOD ON TRANSCOD.TRANS_CODE=TRANSACT.TRANS_CODE\n"
             "WHERE (TRANSCOD.LINKTO='AL' OR TRANSACT.TRANS_CODE IS NULL)\n"
             "AND ") +
         kCurrent + "\nAND " + kStatus + extra_where +
         "\nGROUP BY EMPLOYEE.EMP_HID,EMPLOYEE.EMP_NUM,EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,\n"
         "EMPLOYEE.GRADE_CODE,GRADES.GRADE_DESC,\n"
         "EMPLOYEE.DEPT_CODE,DEPTHEAD.DEPT_DESC,EMPLOYEE.START_DATE,EMPYEAR.LEAVE\n"
         "ORDER BY EMPLOYEE.DEPT_CODE,EMPLOYEE.EMP_NUM";
}

// Expected rows follow from the fixture data, so a change there must be carried through here.
// Compare how the joins treat employee 5, whose department has no row: the comma join of the
// employee report leaves it out, while the left joins of the holidays report keep it with NULL.
std::vector<Case> Cases() {
  // Copies as std::string let the cases join them to literals with +, which two plain character
  // arrays do not allow.
  const std::string s = std::string(kStatus), cur = std::string(kCurrent);
  // Whole REAL values print without a decimal part, so WGHOURS 39.0 is expected as 39. A SUM over
  // nothing but blanks is NULL and not 0, as in the Uncertified Sick row of the department
  // analysis.
  return {
      // Queries of the data module.
      {"employee list of groups",
       "select emp_hid, surname from employee where group_id in (1,2)",
       {"1|Murphy", "2|O'Neil", "3|Byrne", "5|Walsh"},
       false},
      {"pending requests",
       "select emp_hid, trans_hid from transact where taken='A'",
       {"1|2", "2|1"},
       false},
      {"responsible",
       "select emp_hid,surname,firstname,depthead.dept_desc\nfrom employee,depthead\n"
       "where employee.dept_code=depthead.dept_code\nand employee.end_date is null \n"
       "order by employee.surname,employee.firstname",
       {"4|Kelly|Mary|Warehouse", "1|Murphy|Seán|Sales", "2|O'Neil|Áine|Sales"}},
      {"exceptions",
       "SELECT EMPYEAR.*,EMPLOYEE.WGHOURS FROM EMPYEAR,EMPLOYEE\nWHERE EMPLOYEE.EMP_HID="
       "EMPYEAR.EMP_HID AND EMPYEAR.YEAR_CODE=2 AND EMPLOYEE.EMP_HID IN (1,2,5)",
       {"1|2|20|2|5|39", "2|2|25|NULL|5|37.5", "5|2|22.5|0|5|NULL"},
       false},
      {"employee list page",
       "SELECT EMP_HID,EMP_NUM,SURNAME,FIRSTNAME,START_DATE,END_DATE,DAYSLEFT\nFROM EMPLOYEE\n"
       "WHERE GROUP_ID IN (-1,1)\nAND ((END_DATE IS NULL) OR END_DATE > '2024-06-15')",
       {"1|0001|Murphy|Seán|2010-01-04|NULL|12.5", "3|0003|Byrne|Peter|2012-03-01|2024-06-30|0",
        "5|0005|Walsh|Zoë|2021-01-01|NULL|1"},
       false},
      {"requests list",
       "SELECT TRANSACT.* FROM TRANSACT,EMPLOYEE WHERE EMPLOYEE.EMP_HID=TRANSACT.EMP_HID AND "
       "TAKEN='A' AND ((EMPLOYEE.END_DATE IS NULL) OR EMPLOYEE.END_DATE > '2024-06-15') "
       "ORDER BY TRANSACT.START_DATE",
       {"2|1|1|2024-04-15|2024-04-19|NULL|5|A|NULL|NULL",
        "1|2|1|2024-07-01|2024-07-02|NULL|2|A|NULL|NULL"}},
      {"request approval target",
       "SELECT TRANS_HID FROM TRANSACT WHERE EMP_HID=1 AND TRANS_HID=2",
       {"2"}},
      {"non-working day",
       "SELECT COUNT(*) AS TOT FROM HOLIDAY WHERE HOL_DATE = '2024-03-18'",
       {"1"}},
      {"not a holiday", "SELECT COUNT(*) AS TOT FROM HOLIDAY WHERE HOL_DATE = '2024-03-19'", {"0"}},
      // Absence e-mail.
      {"mail recipient of a reply",
       "SELECT EMPLOYEE.EMAIL FROM TRANSACT,EMPLOYEE WHERE TRANSACT.EMP_HID=EMPLOYEE.EMP_HID "
       "AND TRANSACT.EMP_HID=1 AND TRANS_HID=1",
       {"sean@x.ie"}},
      {"requester's group", "SELECT GROUP_ID FROM EMPLOYEE WHERE EMP_HID=1", {"1"}},
      {"approvers of group 1",
       "SELECT EMPLOYEE.EMAIL FROM SECEMP,EMPLOYEE WHERE SECEMP.EMP_HID=EMPLOYEE.EMP_HID AND "
       "SECEMP.GROUP_ID=1",
       {"NULL", "mary@x.ie"},
       false},
      {"sender",
       "SELECT SURNAME,FIRSTNAME,EMAIL,REQFORMAT,REFFORMAT,ACCFORMAT FROM EMPLOYEE WHERE "
       "EMP_HID=1",
       {"Murphy|Seán|sean@x.ie|<<Requester First Name>> asks for leave|NULL|NULL"}},
      {"template values with a period",
       "SELECT EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,TRANSCOD.DESCRIPT,\n"
       "TRANSACT.START_DATE,TRANSACT.END_DATE,PERIOD.PRD_DESC,TRANSACT.DURATION,"
       "TRANSACT.COMMENTS\nFROM EMPLOYEE \n"
       "LEFT OUTER JOIN TRANSACT ON EMPLOYEE.EMP_HID=TRANSACT.EMP_HID \n"
       "LEFT OUTER JOIN TRANSCOD ON TRANSCOD.TRANS_CODE=TRANSACT.TRANS_CODE \n"
       "LEFT OUTER JOIN PERIOD ON TRANSACT.PRD_CODE=PERIOD.PRD_CODE \n"
       "WHERE TRANSACT.EMP_HID=1 AND TRANSACT.TRANS_HID=3",
       {"Murphy|Seán|Sick Leave|2024-06-03|2024-06-03|Full Day|1|NULL"}},
      {"template values without a period",
       "SELECT EMPLOYEE.SURNAME,TRANSACT.END_DATE,PERIOD.PRD_DESC,TRANSACT.COMMENTS\n"
       "FROM EMPLOYEE LEFT OUTER JOIN TRANSACT ON EMPLOYEE.EMP_HID=TRANSACT.EMP_HID "
       "LEFT OUTER JOIN PERIOD ON TRANSACT.PRD_CODE=PERIOD.PRD_CODE "
       "WHERE TRANSACT.EMP_HID=1 AND TRANSACT.TRANS_HID=1",
       {"Murphy|2024-05-10|NULL|Family holiday"}},
      // Report shapes.
      {"holidays report",
       HolidaysSql(""),
       {"1|0001|Murphy|Seán|1|Clerk|1|Sales|2010-01-04|20|5",
        "2|0002|O'Neil|Áine|2|Manager|1|Sales|2015-06-01|25|5",
        "3|0003|Byrne|Peter|1|Clerk|2|Accounts|2012-03-01|20|2",
        "5|0005|Walsh|Zoë|2|Manager|9|NULL|2021-01-01|22.5|NULL"}},
      {"holidays report, one department and group restriction",
       HolidaysSql("\nAND EMPLOYEE.DEPT_CODE = 1\nAND GROUP_ID IN (-1,2)"),
       {"2|0002|O'Neil|Áine|2|Manager|1|Sales|2015-06-01|25|5"}},
      {"absences between dates",
       "SELECT EMP_HID,TRANS_HID FROM TRANSACT WHERE TRANSACT.START_DATE BETWEEN '2024-05-01' "
       "AND '2024-06-30' ORDER BY EMP_HID,TRANS_HID",
       {"1|1", "1|3", "4|1"}},
      {"absences overlapping June",
       "SELECT TRANSACT.EMP_HID,TRANS_HID FROM TRANSACT,EMPLOYEE WHERE "
       "TRANSACT.EMP_HID=EMPLOYEE.EMP_HID "
       "AND " +
           s +
           " AND TRANSACT.START_DATE <= '2024-06-30' AND TRANSACT.END_DATE >= "
           "'2024-06-01' AND " +
           cur,
       {"1|3"},
       false},
      {"department analysis",
       "SELECT EMPLOYEE.DEPT_CODE,TRANSACT.TRANS_CODE,TRANSCOD.DESCRIPT,DEPTHEAD.DEPT_DESC,"
       "SUM(TRANSACT.DURATION) AS TOT FROM TRANSACT,EMPLOYEE,TRANSCOD,DEPTHEAD WHERE "
       "EMPLOYEE.EMP_HID=TRANSACT.EMP_HID AND EMPLOYEE.DEPT_CODE=DEPTHEAD.DEPT_CODE AND "
       "TRANSACT.TRANS_CODE=TRANSCOD.TRANS_CODE AND " +
           s +
           " AND TRANSACT.START_DATE BETWEEN "
           "'2024-04-01' AND '2024-06-30' GROUP BY EMPLOYEE.DEPT_CODE,TRANSACT.TRANS_CODE,"
           "TRANSCOD.DESCRIPT,DEPTHEAD.DEPT_DESC",
       {"1|1|Annual Leave|Sales|10", "1|2|Sick Leave|Sales|1", "2|1|Annual Leave|Accounts|2",
        "3|3|Uncertified Sick|Warehouse|NULL"},
       false},
      {"employee report inner joins skip a missing department",
       "SELECT EMPLOYEE.EMP_NUM,GRADE_DESC,DEPT_DESC FROM EMPLOYEE,DEPTHEAD,GRADES WHERE "
       "DEPTHEAD.DEPT_CODE=EMPLOYEE.DEPT_CODE AND GRADES.GRADE_CODE=EMPLOYEE.GRADE_CODE AND " +
           cur + " ORDER BY EMPLOYEE.GRADE_CODE,EMPLOYEE.EMP_NUM",
       {"0001|Clerk|Sales", "0003|Clerk|Accounts", "0004|Clerk|Warehouse", "0002|Manager|Sales"}},
      {"names without regard to case",
       "select Employee.EMP_NUM from employee Employee, Depthead where "
       "EMPLOYEE.dept_code = DEPTHEAD.Dept_Code and depthead.dept_desc = 'Accounts'",
       {"0003"}},
      {"LIKE from the builder", "SELECT EMP_NUM FROM EMPLOYEE WHERE SURNAME LIKE 'MUR%'", {"0001"}},
  };
}

TEST_F(SqlTest, StatementsReturnTheRightRows) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got = Select(c.sql);
    std::vector<std::string> want = c.rows;
    // Without ORDER BY the engine may return rows in any order, so both sides are sorted. A
    // duplicate or missing row still shows, as the vectors would differ.
    if (!c.ordered) {
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
    }
    EXPECT_EQ(got, want) << c.sql;
  }
}

// Reads the variants directly, since the text form cannot tell 39 from 39.0. std::get throws on
// another type, so a wrong type fails the test even when the number is right.
TEST_F(SqlTest, ValuesHaveTheirSqlTypes) {
  std::unique_ptr<ResultSet> rs;
  ASSERT_TRUE(db_->Query("SELECT EMP_HID, DAYSLEFT, WGHOURS, START_DATE, END_DATE, SURNAME, "
                         "REFFORMAT, typeof(DAYSLEFT), typeof(EMP_HID) FROM EMPLOYEE WHERE "
                         "EMP_HID = 4",
                         {}, &rs)
                  .ok());
  // Must stop here if no row came back, as each check below reads row 0.
  ASSERT_EQ(rs->RowCount(), 1u);
  EXPECT_EQ(std::get<int64_t>(rs->ValueAt(0, 0)), 4);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(rs->ValueAt(0, 1)));  // blank number
  EXPECT_EQ(std::get<double>(rs->ValueAt(0, 2)), 39.0);                    // N 6,2 stays REAL
  EXPECT_EQ(std::get<std::string>(rs->ValueAt(0, 3)), "2020-09-01");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(rs->ValueAt(0, 4)));  // blank date
  EXPECT_EQ(std::get<std::string>(rs->ValueAt(0, 5)), "Kelly");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(rs->ValueAt(0, 6)));  // no memo
  // The type belongs to the value and not to the column: a blank DAYSLEFT is "null" here, while
  // employee 1's 12.5 in the same column is "real" below.
  EXPECT_EQ(std::get<std::string>(rs->ValueAt(0, 7)), "null");
  EXPECT_EQ(std::get<std::string>(rs->ValueAt(0, 8)), "integer");
  EXPECT_EQ(Select("SELECT typeof(DAYSLEFT), DAYSLEFT FROM EMPLOYEE WHERE EMP_HID = 1"),
            std::vector<std::string>{"real|12.5"});
}

TEST_F(SqlTest, DeletedRowsNeverAppear) {
  EXPECT_EQ(Select("SELECT COUNT(*) FROM EMPLOYEE"), std::vector<std::string>{"5"});
  // The total alone could be right with the wrong record left out, so the deleted one is also
  // looked for by name.
  EXPECT_EQ(Select("SELECT COUNT(*) FROM EMPLOYEE WHERE SURNAME = 'Deleted'"),
            std::vector<std::string>{"0"});
}

TEST_F(SqlTest, ColumnsAreFoundWithoutRegardToCase) {
  std::unique_ptr<ResultSet> rs;
  ASSERT_TRUE(db_->Query("SELECT emp_hid, Surname AS FullName FROM EMPLOYEE", {}, &rs).ok());
  EXPECT_EQ(rs->ColumnIndex("EMP_HID"), 0);
  EXPECT_EQ(rs->ColumnIndex("fullname"), 1);
  // Lookup ignores case, but the name is returned as the statement wrote it.
  EXPECT_EQ(rs->ColumnName(1), "FullName");
  // Once a column has an alias, its source name no longer finds it and the lookup gives -1.
  EXPECT_EQ(rs->ColumnIndex("SURNAME"), -1);
}

TEST_F(SqlTest, NamedParametersBindInAnyCase) {
  // Both values go to each of the next two statements, though the first one uses only :DEPT_CODE.
  // A value the statement does not mention is no error.
  Params p = {{"dept_code", int64_t{1}}, {"Since", std::string("2015-01-01")}};
  EXPECT_EQ(Select("SELECT SUM(DURATION) AS SUMDUR FROM TRANSACT,EMPLOYEE WHERE "
                   "EMPLOYEE.EMP_HID = TRANSACT.EMP_HID AND EMPLOYEE.DEPT_CODE=:DEPT_CODE AND " +
                       std::string(kStatus),
                   p),
            std::vector<std::string>{"16"});
  // The date is bound as text and compared as text. In department 1 Murphy started in 2010 and
  // O'Neil on 2015-06-01, so only 0002 passes.
  EXPECT_EQ(Select("SELECT EMP_NUM FROM EMPLOYEE WHERE START_DATE >= :since AND DEPT_CODE = "
                   ":Dept_Code",
                   p),
            std::vector<std::string>{"0002"});
  // An empty value binds as NULL. IS is needed to match it, since = NULL is true for no row. Four
  // of the five employees have no end date.
  EXPECT_EQ(Select("SELECT COUNT(*) FROM EMPLOYEE WHERE END_DATE IS :none", {{"NONE", {}}}),
            std::vector<std::string>{"4"});
  // Employees 3 and 5 have 0 and 1 days left and employee 4 has a blank, which compares as NULL.
  // That leaves employees 1 and 2.
  EXPECT_EQ(Select("SELECT COUNT(*) FROM EMPLOYEE WHERE DAYSLEFT > :x", {{"X", 2.5}}),
            std::vector<std::string>{"2"});

  std::unique_ptr<ResultSet> rs;
  // SQL engines such as SQLite read an unbound parameter as NULL, and the query would then quietly
  // find nothing. Query has to refuse it instead, name the parameter and leave rs null.
  xbase::Status st = db_->Query("SELECT * FROM EMPLOYEE WHERE EMP_HID = :MISSING", p, &rs);
  EXPECT_EQ(st.code(), xbase::ErrorCode::kInvalidArgument);
  EXPECT_NE(st.text().find(":MISSING"), std::string::npos) << st.text();
  EXPECT_EQ(rs, nullptr);
}

// A quote inside a value cannot end the literal, neither through Quote nor Params.
TEST_F(SqlTest, QuotesInValuesStayInsideTheLiteral) {
  // Each inner quote is doubled and a pair is put around the whole, so the result can be placed
  // straight into a statement.
  EXPECT_EQ(Database::Quote("O'Neil"), "'O''Neil'");
  // Empty text becomes an empty literal, not NULL, so it can still be compared with =.
  EXPECT_EQ(Database::Quote(""), "''");
  EXPECT_EQ(Select("SELECT EMP_HID FROM EMPLOYEE WHERE SURNAME = " + Database::Quote("O'Neil")),
            std::vector<std::string>{"2"});
  // Quoted, this is the single literal 'x'' OR ''1''=''1', which matches no surname. Were the
  // quotes not doubled, the condition would end in OR '1'='1' and return all five employees.
  const std::string attack = "x' OR '1'='1";
  EXPECT_TRUE(
      Select("SELECT EMP_HID FROM EMPLOYEE WHERE SURNAME = " + Database::Quote(attack)).empty());
  EXPECT_TRUE(Select("SELECT EMP_HID FROM EMPLOYEE WHERE SURNAME = :S", {{"S", attack}}).empty());
  // Bound values are passed as they are. Running one through Quote first would search for a
  // surname that contains the added quotes.
  EXPECT_EQ(Select("SELECT EMP_HID FROM EMPLOYEE WHERE SURNAME = :S", {{"S", "O'Neil"}}),
            std::vector<std::string>{"2"});
}

TEST_F(SqlTest, BadStatementsGiveAClearStatus) {
  struct Bad {
    const char* sql;
    xbase::ErrorCode code;
    const char* text;  // part of the Status text
  };
  // A table without a file gives kFileNotFound, whether named plainly or by path, while faults in
  // the statement itself give kInvalidArgument. Callers can thus tell missing data from bad SQL by
  // the code.
  const Bad cases[] = {
      {"SELEC * FROM EMPLOYEE", xbase::ErrorCode::kInvalidArgument, "syntax error"},
      {"SELECT NOPE FROM EMPLOYEE", xbase::ErrorCode::kInvalidArgument, "no such column: NOPE"},
      {"SELECT * FROM EMPDOCS", xbase::ErrorCode::kFileNotFound, "EMPDOCS"},
      {"SELECT * FROM \"/no/such/dir/_T99\" TEMP", xbase::ErrorCode::kFileNotFound, "_T99"},
      {"SELECT 1; SELECT 2", xbase::ErrorCode::kInvalidArgument, "one statement"},
      {"  ", xbase::ErrorCode::kInvalidArgument, "empty statement"},
      {"SELECT * FROM 'EMPLOYEE", xbase::ErrorCode::kInvalidArgument, "unrecognized token"},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.sql);
    std::unique_ptr<ResultSet> rs;
    xbase::Status st = db_->Query(b.sql, {}, &rs);
    EXPECT_EQ(st.code(), b.code) << st.ToString();
    // Status can hold a file name beside its text, so the whole ToString output is searched for
    // the expected part.
    EXPECT_NE(st.ToString().find(b.text), std::string::npos) << st.ToString();
  }
  // The count of changes is optional, so Execute is called without it.
  xbase::Status st = db_->Execute("SELEC 1", {});
  EXPECT_NE(st.text().find("SELEC 1"), std::string::npos) << "the statement is named";
}

// Opening must fail at once, not at the first query, and must leave db null. No fixture is needed
// because the folder does not exist.
TEST(SqlOpen, MissingDataDirectory) {
  std::unique_ptr<Database> db;
  xbase::Status st = Database::Open("/no/such/dir", &db);
  EXPECT_EQ(st.code(), xbase::ErrorCode::kFileNotFound);
  EXPECT_EQ(db, nullptr);
}

}  // namespace
}  // namespace sql::test
