// Live results and temporary tables named by their path.
#include "fixture.h"

namespace sql::test {
namespace {

// Checks which query results are live, meaning that a row can be traced to a numbered record in
// one table file. Selects of plain columns from a single table must be live and report the file's
// path and record numbers, while joins, grouping, limits and computed columns must not.
// TempTableTest then writes a table in a second folder and reaches it by a quoted path in reads
// and an update. Its last test replaces that table file between statements, so the order of its
// steps matters.
TEST_F(SqlTest, SelectStarIsLiveWithRecordNumbers) {
  struct LiveCase {
    const char* sql;
    std::vector<uint32_t> recnos;
  };
  // The descending case expects records 2, 1, so numbers counted off from the row position would
  // fail. In the last case the LIMIT sits inside the subquery and does not stop the outer select
  // from being live.
  const LiveCase cases[] = {
      {"select * from employee where group_id in (1,2)", {1, 2, 3, 5}},
      {"SELECT * FROM EMPLOYEE ORDER BY SURNAME", {3, 4, 1, 2, 5}},
      {"select * from Employee E where E.DEPT_CODE = 1 order by E.EMP_NUM desc;", {2, 1}},
      {"select emp_hid, surname from employee where emp_hid in (select emp_hid from transact "
       "where taken = 'A' limit 5)",
       {1, 2}},
  };
  for (const LiveCase& c : cases) {
    SCOPED_TRACE(c.sql);
    std::unique_ptr<ResultSet> rs;
    xbase::Status st = db_->Query(c.sql, {}, &rs);
    ASSERT_TRUE(st.ok()) << st.ToString();
    ASSERT_TRUE(rs->IsLive());
    // The path is the same however the statement spells the table: employee, EMPLOYEE or Employee.
    EXPECT_EQ(rs->TablePath(), dir_.path() + "/EMPLOYEE.DBF");
    ASSERT_EQ(rs->RowCount(), c.recnos.size());
    const int hid = rs->ColumnIndex("EMP_HID");
    for (size_t r = 0; r < rs->RowCount(); ++r) {
      EXPECT_EQ(rs->Recno(r), c.recnos[r]);
      EXPECT_EQ(std::get<int64_t>(rs->ValueAt(r, hid)), c.recnos[r]);  // rows written in order
    }
  }
}

// A live result of thousands of rows, all of a table or a few of them, every
// other record deleted: each row holds its record's values and number.
TEST_F(SqlTest, LargeLiveResultsHoldEachRecordsValues) {
  constexpr int kRecords = 3000;
  std::vector<std::vector<std::string>> rows;
  // Counting from 1 makes i equal to the record number, so later checks can work out a record's
  // values from Recno alone.
  for (int i = 1; i <= kRecords; ++i) {
    // An even i gets "-" and stands for a deleted record. NAME runs against the record order
    // (record 1 is N2999), so ordering by name really moves rows. Each seventh date is blank.
    rows.push_back({i % 2 ? std::to_string(i) : "-", "N" + std::to_string(kRecords - i),
                    i % 7 ? "20240101" : ""});
  }
  ASSERT_NO_FATAL_FAILURE(
      MakeTable(dir_.path(), "BIG", "ID,Numeric,10;NAME,Char,12;WHEN,Date;", {}, rows));
  struct BigCase {
    const char* sql;
    size_t rows;
  };
  // Of 3000 records the 1500 odd ones remain. Above 2990 these are 2991, 2993, 2995, 2997 and
  // 2999, hence 5. A result with no rows must still be live and have its three columns.
  const BigCase cases[] = {
      {"select * from big", kRecords / 2},
      {"select * from big order by name", kRecords / 2},
      {"select * from big where id > 2990", 5},
      {"select * from big where id = 0", 0},
  };
  for (const BigCase& c : cases) {
    SCOPED_TRACE(c.sql);
    std::unique_ptr<ResultSet> rs;
    xbase::Status st = db_->Query(c.sql, {}, &rs);
    ASSERT_TRUE(st.ok()) << st.ToString();
    ASSERT_TRUE(rs->IsLive());
    ASSERT_EQ(rs->ColumnCount(), 3);
    ASSERT_EQ(rs->RowCount(), c.rows);
    for (size_t r = 0; r < rs->RowCount(); ++r) {
      const uint32_t recno = rs->Recno(r);
      ASSERT_EQ(recno % 2, 1u) << r;
      EXPECT_EQ(std::get<int64_t>(rs->ValueAt(r, 0)), int64_t(recno));
      // Expected values come from recno and not from r, because under ORDER BY NAME row r is not
      // the r-th remaining record.
      EXPECT_EQ(std::get<std::string>(rs->ValueAt(r, 1)), "N" + std::to_string(kRecords - recno));
      if (recno % 7) {
        EXPECT_EQ(std::get<std::string>(rs->ValueAt(r, 2)), "2024-01-01");
      } else {
        EXPECT_TRUE(std::holds_alternative<std::monostate>(rs->ValueAt(r, 2)));
      }
    }
  }
}

TEST_F(SqlTest, LiveSelectStarKeepsTheTablesColumns) {
  std::unique_ptr<ResultSet> rs;
  ASSERT_TRUE(db_->Query("select * from transact where taken='A'", {}, &rs).ok());
  ASSERT_TRUE(rs->IsLive());
  const char* names[] = {"EMP_HID",  "TRANS_HID", "TRANS_CODE", "START_DATE", "END_DATE",
                         "PRD_CODE", "DURATION",  "TAKEN",      "COMMENTS",   "APPROVER"};
  // Ten and not eleven: the column added to fetch the record number must not show in the result.
  ASSERT_EQ(rs->ColumnCount(), 10);
  for (int c = 0; c < 10; ++c) EXPECT_EQ(rs->ColumnName(c), names[c]);
  EXPECT_EQ(rs->Recno(0), 2u);
  EXPECT_EQ(rs->Recno(1), 5u);
}

TEST_F(SqlTest, OtherShapesAreNotLive) {
  // Rows of a count, join, grouping or union have no single record behind them. LIMIT 2, EMP_HID +
  // 1 and the nested select do, yet they are refused as well.
  const char* cases[] = {
      "SELECT COUNT(*) FROM EMPLOYEE",
      "SELECT DISTINCT DEPT_CODE FROM EMPLOYEE",
      "SELECT * FROM EMPLOYEE LIMIT 2",
      "SELECT * FROM EMPLOYEE, DEPTHEAD WHERE EMPLOYEE.DEPT_CODE = DEPTHEAD.DEPT_CODE",
      "SELECT * FROM EMPLOYEE JOIN DEPTHEAD USING (DEPT_CODE)",
      "SELECT DEPT_CODE FROM EMPLOYEE GROUP BY DEPT_CODE",
      "SELECT EMP_HID + 1 FROM EMPLOYEE",
      "SELECT * FROM EMPLOYEE UNION SELECT * FROM EMPLOYEE",
      "SELECT * FROM (SELECT * FROM EMPLOYEE)",
  };
  for (const char* sql : cases) {
    SCOPED_TRACE(sql);
    std::unique_ptr<ResultSet> rs;
    xbase::Status st = db_->Query(sql, {}, &rs);
    ASSERT_TRUE(st.ok()) << st.ToString();
    EXPECT_FALSE(rs->IsLive());
    EXPECT_TRUE(rs->TablePath().empty());
  }
}

class TempTableTest : public SqlTest {
 protected:
  // The base SetUp must come first, as these tests join the new table with the fixture's own
  // tables through db_.
  void SetUp() override {
    SqlTest::SetUp();
    // The extension is left off so that tests can try the path both with and without it.
    path_ = work_.path() + "/_T1A2F";
    // Blank cells are there on purpose: they must read back as NULL, as DAY1 does for employee 3.
    ASSERT_NO_FATAL_FAILURE(MakeTable(
        work_.path(), "_T1A2F", "EMP_HID,Numeric,10;DAY1,Char,3;HOURS,Numeric,6,2;DONE,Logical;",
        {}, {{"1", "AL", "7.5", "T"}, {"3", "", "0", "F"}, {"5", "SL", "", ""}}));
  }
  TempDir work_;  // a temporary folder outside the data directory
  std::string path_;
};

TEST_F(TempTableTest, QuotedPathWithAlias) {
  // The report shape: an employee without a department row drops out.
  const std::vector<std::string> want = {"0001|AL|7.5|T|Sales", "0003|NULL|0|F|Accounts"};
  // One file under three spellings: no extension, the extension added, and lower case. Each must
  // give the same rows.
  for (const std::string& name : {path_, path_ + ".DBF", work_.path() + "/_t1a2f.dbf"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Select("SELECT EMPLOYEE.EMP_NUM,TEMP.DAY1,TEMP.HOURS,TEMP.DONE,DEPT_DESC FROM "
                     "EMPLOYEE EMPLOYEE,\"" +
                     name +
                     "\" TEMP,DEPTHEAD WHERE "
                     "EMPLOYEE.EMP_HID=TEMP.EMP_HID AND DEPTHEAD.DEPT_CODE=EMPLOYEE.DEPT_CODE "
                     "ORDER BY EMPLOYEE.EMP_NUM"),
              want);
  }
  EXPECT_EQ(Select("SELECT TEMP.* FROM \"" + path_ + "\" TEMP WHERE TEMP.EMP_HID = 1"),
            std::vector<std::string>{"1|AL|7.5|T"});
}

TEST_F(TempTableTest, StringLiteralsAreNotRewritten) {
  const std::string literal = "\"" + path_ + "\"";
  // The path in quotes also appears inside string literals, which must come back unchanged. The
  // count is 2 because employee 3 has a null DAY1, and NULL <> 'text' is not true.
  EXPECT_EQ(Select("SELECT '" + literal + "', COUNT(*) FROM \"" + path_ +
                   "\" TEMP WHERE "
                   "TEMP.DAY1 <> '" +
                   literal + "'"),
            std::vector<std::string>{literal + "|2"});
}

TEST_F(TempTableTest, LiveOverATemporaryTable) {
  std::unique_ptr<ResultSet> rs;
  ASSERT_TRUE(
      db_->Query("select * from \"" + path_ + "\" TEMP where TEMP.DONE = 'F'", {}, &rs).ok());
  ASSERT_TRUE(rs->IsLive());
  EXPECT_EQ(rs->TablePath(), path_ + ".DBF");
  ASSERT_EQ(rs->RowCount(), 1u);
  // Record 2 holds EMP_HID 3, so a record number mixed up with the id would fail here.
  EXPECT_EQ(rs->Recno(0), 2u);
  EXPECT_EQ(rs->ColumnCount(), 4);
}

TEST_F(TempTableTest, WritesToATemporaryTable) {
  int changes = 0;
  ASSERT_TRUE(db_->Execute("UPDATE \"" + path_ + "\" SET DAY1 = 'X', DONE = 'T' WHERE EMP_HID = 3",
                           {}, &changes)
                  .ok());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Select("SELECT DAY1, DONE FROM \"" + path_ + "\" T WHERE EMP_HID = 3"),
            std::vector<std::string>{"X|T"});
}

// The connection holds no table open between statements, so others may open it
// exclusively or write a new one; a new file with other columns is picked up.
TEST_F(TempTableTest, TablesAreReleasedAfterEachStatement) {
  // Reading the table first gives the connection a chance to keep it open or remember its columns,
  // which the next steps would reveal.
  ASSERT_EQ(Select("SELECT COUNT(*) FROM \"" + path_ + "\" T"), std::vector<std::string>{"3"});
  std::unique_ptr<xbase::Table> t;
  ASSERT_TRUE(xbase::Table::Open(dir_.path() + "/EMPLOYEE", xbase::OpenMode::kExclusive, &t).ok());
  t.reset();
  // Same path, other columns. A remembered column list would no longer fit the new file in the
  // last query.
  ASSERT_NO_FATAL_FAILURE(
      MakeTable(work_.path(), "_T1A2F", "EMP_HID,Numeric,10;NAME,Char,20;", {}, {{"7", "Seven"}}));
  EXPECT_EQ(Select("SELECT * FROM \"" + path_ + "\" T"), std::vector<std::string>{"7|Seven"});
}

}  // namespace
}  // namespace sql::test
