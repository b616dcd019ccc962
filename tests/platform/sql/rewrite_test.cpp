// Statement rewriting: table paths and live statements.
#include "sql/internal/rewrite.h"

#include <gtest/gtest.h>

#include <map>

namespace sql::internal {
namespace {

// Tests rewriting on statement text alone, with no database behind it. Rewrite hands each quoted
// table path to a binder, puts the name it gets back into the statement, and adds a record number
// column when the statement can be live. RewriteTest::Run supplies a binder that keeps its names
// in names_, so state carries over between calls until a test clears it. The last test covers
// SingleStatement, which judges what follows the first statement.
struct Case {
  const char* in;
  const char* out;
  bool live;
  const char* live_table;
};

// Paths become P1, P2, ... in order of first use.
class RewriteTest : public ::testing::Test {
 protected:
  Rewritten Run(const std::string& sql) {
    Rewritten rw;
    // Looking the path up first gives a repeated path its old name. The comparison is by exact
    // text, so /t/x becomes P1 and /t/x.DBF becomes P2.
    auto binder = [this](const std::string& path, std::string* name) {
      auto it = names_.find(path);
      if (it == names_.end())
        it = names_.emplace(path, std::string("P").append(std::to_string(names_.size() + 1))).first;
      *name = it->second;
      return xbase::Status::Ok();
    };
    // Relative paths are joined to /data. A failed rewrite is recorded here, so tests that expect
    // an error call Rewrite directly.
    EXPECT_TRUE(Rewrite(sql, "/data", binder, &rw).ok());
    return rw;
  }
  std::map<std::string, std::string> names_;
};

TEST_F(RewriteTest, Cases) {
  // A quoted name counts as a path when it has a slash or the .DBF ending, and only where a table
  // may stand: "Employee" and the selected "a/b" stay as they are. String literals and comments
  // are left alone too. The added column is qualified by the alias if there is one, otherwise by
  // the table's new name.
  const Case cases[] = {
      {"select * from \"/tmp/_T1\" TEMP where TEMP.X = '\"/tmp/_T1\"'",
       "select *,TEMP._rowid_ from \"P1\" TEMP where TEMP.X = '\"/tmp/_T1\"'", true, "P1"},
      {"SELECT A FROM EMPLOYEE EMPLOYEE,\"/tmp/_T2\" TEMP,DEPTHEAD WHERE 1",
       "SELECT A FROM EMPLOYEE EMPLOYEE,\"P1\" TEMP,DEPTHEAD WHERE 1", false, ""},
      {"select * from \"/w/_T3.DBF\"", "select *,\"P1\"._rowid_ from \"P1\"", true, "P1"},
      {"select * from \"EMPLOYEE.DBF\" e", "select *,e._rowid_ from \"P1\" e", true, "P1"},
      {"select * from employee e order by surname",
       "select *,e._rowid_ from employee e order by surname", true, "employee"},
      {"select * from employee as e", "select *,e._rowid_ from employee as e", true, "employee"},
      {"select emp_hid, employee.surname from employee where x in (select y from t limit 1)",
       "select emp_hid, employee.surname,employee._rowid_ from employee where x in (select y "
       "from t limit 1)",
       true, "employee"},
      {"select count(*) from employee", "select count(*) from employee", false, ""},
      {"select distinct * from employee", "select distinct * from employee", false, ""},
      {"select * from employee limit 5", "select * from employee limit 5", false, ""},
      {"select * from a union select * from b", "select * from a union select * from b", false, ""},
      {"select * from a, b", "select * from a, b", false, ""},
      {"select * from a left outer join \"/t/x\" on 1",
       "select * from a left outer join \"P1\" on 1", false, ""},
      {"select * from (select * from \"/t/x\") s", "select * from (select * from \"P1\") s", false,
       ""},
      {"UPDATE \"/t/x\" SET A = '\"/t/y\"'", "UPDATE \"P1\" SET A = '\"/t/y\"'", false, ""},
      {"update or replace \"/t/x\" set a=1", "update or replace \"P1\" set a=1", false, ""},
      {"INSERT INTO [/t/x] (A) VALUES (\"/t/y\")", "INSERT INTO \"P1\" (A) VALUES (\"/t/y\")",
       false, ""},
      {"DELETE FROM `/t/x` WHERE 1", "DELETE FROM \"P1\" WHERE 1", false, ""},
      {"-- from \"/t/x\"\nselect \"a/b\" from t",
       "-- from \"/t/x\"\nselect \"a/b\",t._rowid_ from t", true, "t"},
      {"select 1 from \"/t/x\" a, \"/t/x.DBF\" b", "select 1 from \"P1\" a, \"P2\" b", false, ""},
      {"select * from \"/t/it\"\"s\"", "select *,\"P1\"._rowid_ from \"P1\"", true, "P1"},
      {"select * from \"Employee\" where :p = 1",
       "select *,\"Employee\"._rowid_ from \"Employee\" where :p = 1", true, "Employee"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // Without this, numbering would run on from the case before and P1 would be wrong from the
    // second path onwards.
    names_.clear();
    Rewritten rw = Run(c.in);
    EXPECT_EQ(rw.sql, c.out);
    EXPECT_EQ(rw.live, c.live);
    EXPECT_EQ(rw.live_table, c.live_table);
  }
}

TEST_F(RewriteTest, PathsAreMadeAbsoluteAgainstTheDataDirectory) {
  Run("select * from \"EMPLOYEE.DBF\", \"/tmp/_T9\", \"sub/_T8\"");
  // The ending stays as written: .DBF is kept here, and none is added to the two paths without it.
  EXPECT_EQ(names_.count("/data/EMPLOYEE.DBF"), 1u);
  EXPECT_EQ(names_.count("/tmp/_T9"), 1u);
  EXPECT_EQ(names_.count("/data/sub/_T8"), 1u);
}

TEST_F(RewriteTest, BinderErrorsAreReturned) {
  Rewritten rw;
  auto fail = [](const std::string& path, std::string*) { return xbase::Status::NotFound(path); };
  // The binder's own status must come through with its code and file intact, so that the caller
  // learns which table is missing.
  xbase::Status st = Rewrite("select * from \"/t/x\"", "/data", fail, &rw);
  EXPECT_EQ(st.code(), xbase::ErrorCode::kFileNotFound);
  EXPECT_EQ(st.file(), "/t/x");
}

TEST(SingleStatementTest, TailMayHoldOnlySemicolonsAndComments) {
  // The 8 is the offset just past "select 1", where the tail begins. The line break ends the
  // comment, so the last semicolon is read as part of the tail.
  EXPECT_TRUE(SingleStatement("select 1; -- done\n;", 8));
  EXPECT_TRUE(SingleStatement("select 1", 8));
  EXPECT_FALSE(SingleStatement("select 1; select 2", 8));
}

}  // namespace
}  // namespace sql::internal
