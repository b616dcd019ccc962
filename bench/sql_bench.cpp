// The reports' SELECT statements over our virtual tables, against the same SQL
// on native SQLite tables with equivalent indexes, on 10,000 employees and
// 500,000 absences: BM_<report>VirtualTables and BM_<report>NativeTables for
// the Holidays report (five outer joins, SUM, GROUP BY; first as it was, with
// its conditions in the WHERE clause, then as the report runs it, with them in
// the absences' join), the Employee List, the Departmental Analysis, the Non
// Attendance, the F.T.E. Detail and the Master Report (ten employees).
//
// The data is made once per run in a temporary folder (through the engine) and
// in an in-memory SQLite database, from one generator, so both hold the same
// rows. Both benchmarks read the whole result into memory.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "native.h"
#include "sql/sql.h"
#include "xbase/xbase.h"

namespace {

// Runs each report statement twice, once through sql::Database over table files and once on an
// in-memory SQLite database. main registers both benchmarks for every entry of kStatements; the
// first one to run calls Shared, which builds the Data object that they all read. Its constructor
// walks Specs and hands each TableSpec to WriteDbf and WriteNative, which call the same row
// generator. The generators depend only on the row number, and the statements' literal dates,
// codes and employee numbers rely on the ranges generated there.
constexpr int kEmployees = 10000;
constexpr int kAbsencesEach = 50;

// The WHERE clause filters after the outer joins. An employee with no absence in the period
// survives through the IS NULL tests, but one whose absences in it all have codes not linked to AL
// loses every row and is left out. YEAR_CODE=2 picks one of the employee's two EMPYEAR rows, so
// that join doesn't multiply the SUM.
const char kHolidaysSql[] =
    "SELECT EMPLOYEE.EMP_HID,EMPLOYEE.EMP_NUM,EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,"
    "EMPLOYEE.GRADE_CODE,GRADES.GRADE_DESC,"
    "EMPLOYEE.DEPT_CODE,DEPTHEAD.DEPT_DESC,EMPLOYEE.START_DATE,EMPYEAR.LEAVE,"
    "SUM(TRANSACT.DURATION) AS TAKEN "
    "FROM EMPLOYEE "
    "LEFT OUTER JOIN DEPTHEAD ON DEPTHEAD.DEPT_CODE=EMPLOYEE.DEPT_CODE "
    "LEFT OUTER JOIN GRADES ON GRADES.GRADE_CODE=EMPLOYEE.GRADE_CODE "
    "LEFT OUTER JOIN EMPYEAR ON EMPYEAR.EMP_HID=EMPLOYEE.EMP_HID AND EMPYEAR.YEAR_CODE=2 "
    "LEFT OUTER JOIN TRANSACT ON TRANSACT.EMP_HID=EMPLOYEE.EMP_HID AND "
    "TRANSACT.START_DATE BETWEEN '2024-04-01' AND '2024-09-30' "
    "LEFT OUTER JOIN TRANSCOD ON TRANSCOD.TRANS_CODE=TRANSACT.TRANS_CODE "
    "WHERE (TRANSCOD.LINKTO='AL' OR TRANSACT.TRANS_CODE IS NULL) "
    "AND (EMPLOYEE.END_DATE IS NULL OR EMPLOYEE.END_DATE >= '2024-09-30') "
    "AND (TRANSACT.TAKEN IS NULL OR TRANSACT.TAKEN NOT IN ('N','R')) "
    "GROUP BY EMPLOYEE.EMP_HID,EMPLOYEE.EMP_NUM,EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,"
    "EMPLOYEE.GRADE_CODE,GRADES.GRADE_DESC,"
    "EMPLOYEE.DEPT_CODE,DEPTHEAD.DEPT_DESC,EMPLOYEE.START_DATE,EMPYEAR.LEAVE "
    "ORDER BY EMPLOYEE.DEPT_CODE,EMPLOYEE.EMP_NUM";

// Here the absence conditions decide only which rows join, so an employee without a matching
// absence stays, with a NULL sum. This can return more rows than kHolidaysSql, so the two times
// don't cover the same result.
const char kHolidaysJoinSql[] =
    "SELECT EMPLOYEE.EMP_HID,EMPLOYEE.EMP_NUM,EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,"
    "EMPLOYEE.GRADE_CODE,GRADES.GRADE_DESC,"
    "EMPLOYEE.DEPT_CODE,DEPTHEAD.DEPT_DESC,EMPLOYEE.START_DATE,EMPYEAR.LEAVE,"
    "SUM(TRANSACT.DURATION) AS TAKEN "
    "FROM EMPLOYEE "
    "LEFT OUTER JOIN DEPTHEAD ON DEPTHEAD.DEPT_CODE=EMPLOYEE.DEPT_CODE "
    "LEFT OUTER JOIN GRADES ON GRADES.GRADE_CODE=EMPLOYEE.GRADE_CODE "
    "LEFT OUTER JOIN EMPYEAR ON EMPYEAR.EMP_HID=EMPLOYEE.EMP_HID AND EMPYEAR.YEAR_CODE=2 "
    "LEFT OUTER JOIN TRANSACT ON TRANSACT.EMP_HID=EMPLOYEE.EMP_HID AND "
    "TRANSACT.START_DATE BETWEEN '2024-04-01' AND '2024-09-30' AND "
    "(TRANSACT.TAKEN IS NULL OR TRANSACT.TAKEN NOT IN ('N','R')) AND TRANSACT.TRANS_CODE IN "
    "(SELECT TRANSCOD.TRANS_CODE FROM TRANSCOD WHERE TRANSCOD.LINKTO='AL') "
    "WHERE (EMPLOYEE.END_DATE IS NULL OR EMPLOYEE.END_DATE >= '2024-09-30') "
    "GROUP BY EMPLOYEE.EMP_HID,EMPLOYEE.EMP_NUM,EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,"
    "EMPLOYEE.GRADE_CODE,GRADES.GRADE_DESC,"
    "EMPLOYEE.DEPT_CODE,DEPTHEAD.DEPT_DESC,EMPLOYEE.START_DATE,EMPYEAR.LEAVE "
    "ORDER BY EMPLOYEE.DEPT_CODE,EMPLOYEE.EMP_NUM,EMPLOYEE.EMP_HID";

// Every tenth employee has an END_DATE: employee 1730 leaves on 2024-09-26 and is dropped,
// employee 1740 leaves on 2024-10-06 and stays. With the 9,000 who have no END_DATE and 30 late
// leavers, 9,030 rows remain.
const char kEmployeeListSql[] =
    "SELECT EMPLOYEE.EMP_NUM,EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,EMPLOYEE.GRADE_CODE,GRADE_DESC,"
    "EMPLOYEE.DEPT_CODE,DEPT_DESC,START_DATE FROM EMPLOYEE,DEPTHEAD,GRADES "
    "WHERE DEPTHEAD.DEPT_CODE=EMPLOYEE.DEPT_CODE AND GRADES.GRADE_CODE=EMPLOYEE.GRADE_CODE "
    "AND (EMPLOYEE.END_DATE IS NULL OR EMPLOYEE.END_DATE >= '2024-09-30') "
    "ORDER BY DEPT_DESC,SURNAME,FIRSTNAME,EMPLOYEE.EMP_HID";

// The generator ties TAKEN to TRANS_CODE: code 8 always has N and code 9 always R, so the TAKEN
// test removes exactly those two codes. With 20 departments and 8 remaining codes there are at
// most 160 groups.
const char kDeptAnalysisSql[] =
    "SELECT EMPLOYEE.DEPT_CODE,TRANSACT.TRANS_CODE,TRANSCOD.DESCRIPT,DEPTHEAD.DEPT_DESC,"
    "SUM(TRANSACT.DURATION) AS TOT FROM TRANSACT,EMPLOYEE,TRANSCOD,DEPTHEAD "
    "WHERE EMPLOYEE.EMP_HID=TRANSACT.EMP_HID AND EMPLOYEE.DEPT_CODE=DEPTHEAD.DEPT_CODE "
    "AND TRANSACT.TRANS_CODE=TRANSCOD.TRANS_CODE "
    "AND (TRANSACT.TAKEN IS NULL OR TRANSACT.TAKEN NOT IN ('N','R')) "
    "AND (TRANSACT.START_DATE >= '2024-04-01' AND TRANSACT.START_DATE <= '2024-09-30') "
    "AND (EMPLOYEE.END_DATE IS NULL OR EMPLOYEE.END_DATE >= '2024-09-30') "
    "GROUP BY EMPLOYEE.DEPT_CODE,TRANSACT.TRANS_CODE,TRANSCOD.DESCRIPT,DEPTHEAD.DEPT_DESC "
    "ORDER BY EMPLOYEE.DEPT_CODE";

const char kNonAttendanceSql[] =
    "SELECT TRANSACT.*,TRANSCOD.DESCRIPT,EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,"
    "EMPLOYEE.DEPT_CODE,DEPTHEAD.DEPT_DESC,EMPLOYEE.EMP_NUM,EMPLOYEE.START_DATE AS EMP_START,"
    "EMPLOYEE.GRADE_CODE,GRADES.GRADE_DESC FROM TRANSACT,TRANSCOD,EMPLOYEE,DEPTHEAD,GRADES "
    "WHERE TRANSACT.EMP_HID=EMPLOYEE.EMP_HID AND TRANSCOD.TRANS_CODE=TRANSACT.TRANS_CODE "
    "AND NOT (DEDUCTABLE='I') AND (TRANSACT.TAKEN IS NULL OR TRANSACT.TAKEN NOT IN ('N','R')) "
    "AND DEPTHEAD.DEPT_CODE=EMPLOYEE.DEPT_CODE AND GRADES.GRADE_CODE=EMPLOYEE.GRADE_CODE "
    "AND (TRANSACT.START_DATE >= '2024-04-01' AND TRANSACT.START_DATE <= '2024-09-30') "
    "ORDER BY EMPLOYEE.DEPT_CODE,SURNAME,FIRSTNAME,EMPLOYEE.EMP_HID";

// The counterpart of kNonAttendanceSql: DEDUCTABLE='I' keeps codes 9 and 10 and the TAKEN test
// removes 9, so every row has code 10.
const char kFteSql[] =
    "SELECT EMPLOYEE.EMP_HID,EMPLOYEE.EMP_NUM,EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,"
    "EMPLOYEE.DEPT_CODE,DEPTHEAD.DEPT_DESC,TRANSACT.TRANS_CODE,TRANSCOD.DESCRIPT,"
    "EMPLOYEE.GRADE_CODE,GRADES.GRADE_DESC,TRANSACT.START_DATE,TRANSACT.END_DATE,"
    "TRANSACT.DURATION FROM EMPLOYEE,TRANSACT,TRANSCOD,DEPTHEAD,GRADES "
    "WHERE TRANSACT.EMP_HID=EMPLOYEE.EMP_HID AND TRANSACT.TRANS_CODE=TRANSCOD.TRANS_CODE "
    "AND DEPTHEAD.DEPT_CODE=EMPLOYEE.DEPT_CODE AND GRADES.GRADE_CODE=EMPLOYEE.GRADE_CODE "
    "AND (TRANSACT.TAKEN IS NULL OR TRANSACT.TAKEN NOT IN ('N','R')) "
    "AND TRANSCOD.DEDUCTABLE='I' "
    "AND (TRANSACT.START_DATE >= '2024-04-01' AND TRANSACT.START_DATE <= '2024-09-30') "
    "AND (EMPLOYEE.END_DATE IS NULL OR EMPLOYEE.END_DATE >= '2024-09-30') "
    "ORDER BY EMPLOYEE.DEPT_CODE,EMPLOYEE.EMP_NUM,EMPLOYEE.EMP_HID";

// EMP_NUM is text, so the leading zeros must match the %06d of the EMPLOYEE generator.
const char kMasterSql[] =
    "SELECT EMPLOYEE.*,GRADES.GRADE_DESC,DEPTHEAD.DEPT_DESC FROM EMPLOYEE,GRADES,DEPTHEAD "
    "WHERE EMPLOYEE.GRADE_CODE=GRADES.GRADE_CODE AND EMPLOYEE.DEPT_CODE=DEPTHEAD.DEPT_CODE "
    "AND (EMPLOYEE.EMP_NUM='000010' OR EMPLOYEE.EMP_NUM='001010' OR EMPLOYEE.EMP_NUM='002010' "
    "OR EMPLOYEE.EMP_NUM='003010' OR EMPLOYEE.EMP_NUM='004010' OR EMPLOYEE.EMP_NUM='005010' "
    "OR EMPLOYEE.EMP_NUM='006010' OR EMPLOYEE.EMP_NUM='007010' OR EMPLOYEE.EMP_NUM='008010' "
    "OR EMPLOYEE.EMP_NUM='009010')";

struct Statement {
  const char* report;
  const char* sql;
};
constexpr Statement kStatements[] = {
    {"Holidays", kHolidaysSql},
    {"HolidaysJoin", kHolidaysJoinSql},
    {"EmployeeList", kEmployeeListSql},
    {"DeptAnalysis", kDeptAnalysisSql},
    {"NonAttendance", kNonAttendanceSql},
    {"FTE", kFteSql},
    {"Master", kMasterSql},
};

// One table: its field list, tags, native index columns, and a row generator
// giving the texts Cursor::SetString takes ("" blank, dates yyyymmdd).
struct TableSpec {
  const char* name;
  const char* fields;
  // Tag name and key expression. A compound key is one string, such as
  // STR(EMP_HID,10)+DTOS(START_DATE); native_indexes holds its equivalent as a column list. Change
  // the two together, or the comparison becomes uneven.
  std::vector<std::pair<const char*, const char*>> tags;
  std::vector<const char*> native_indexes;
  int rows;
  // Takes row numbers from 1 to `rows` and returns texts in the order of `fields`. Both writers
  // call it, so it must give the same texts each time.
  std::function<std::vector<std::string>(int)> row;
};

std::string Dtos(int32_t jd) { return xbase::JulianDayToDtos(jd); }
std::string Num(double d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", d);
  return buf;
}

std::vector<TableSpec> Specs() {
  // The generators capture these by value, because they run after Specs has returned.
  const int32_t y2000 = xbase::JulianDay(2000, 1, 1), y2020 = xbase::JulianDay(2020, 1, 1);
  const char* taken = "UUYYAUYNRU";
  return {
      {"EMPLOYEE",
       "EMP_HID,Numeric,10;EMP_NUM,Char,10;SURNAME,Char,30;FIRSTNAME,Char,30;GRADE_CODE,Numeric,10;"
       "DEPT_CODE,Numeric,10;START_DATE,Date;END_DATE,Date;DAYSLEFT,Numeric,6,2;GROUP_ID,Numeric,"
       "10;",
       {{"EMP_HID", "EMP_HID"}, {"EMP_NUM", "EMP_NUM"}},
       {"EMP_HID", "EMP_NUM"},
       kEmployees,
       [=](int i) {
         char num[16];
         std::snprintf(num, sizeof num, "%06d", i);
         // 997 and 101 share no factor and their product exceeds 10,000, so names repeat but no
         // two employees share both. START_DATE ends in 2013 and END_DATE begins in 2020, so
         // nobody leaves before starting.
         return std::vector<std::string>{std::to_string(i),
                                         num,
                                         "Surname" + std::to_string(i % 997),
                                         "First" + std::to_string(i % 101),
                                         std::to_string(1 + i % 10),
                                         std::to_string(1 + i % 20),
                                         Dtos(y2000 + i % 5000),
                                         i % 10 == 0 ? Dtos(y2020 + i % 1800) : "",
                                         Num(i % 25),
                                         std::to_string(1 + i % 5)};
       }},
      {"DEPTHEAD",
       "DEPT_CODE,Numeric,10;DEPT_DESC,Char,30;ABBREVIATE,Char,5;",
       {{"DEPT_CODE", "DEPT_CODE"}},
       {"DEPT_CODE"},
       20,
       [](int i) {
         return std::vector<std::string>{std::to_string(i), "Department " + std::to_string(i), "D"};
       }},
      {"GRADES",
       "GRADE_CODE,Numeric,10;GRADE_DESC,Char,30;ANNUAL,Numeric,6,2;",
       {{"GRADE_CODE", "GRADE_CODE"}},
       {"GRADE_CODE"},
       10,
       [](int i) {
         return std::vector<std::string>{std::to_string(i), "Grade " + std::to_string(i), "20"};
       }},
      {"TRANSCOD",
       "TRANS_CODE,Numeric,10;DESCRIPT,Char,30;DEDUCTABLE,Char,1;LINKTO,Char,2;",
       {{"TRANS_CODE", "TRANS_CODE"}},
       {"TRANS_CODE"},
       10,
       [](int i) {
         // Codes 1 to 3 link to AL, 4 and 5 to SL, and the rest are blank.
         return std::vector<std::string>{std::to_string(i), "Code " + std::to_string(i),
                                         i >= 9 ? "I" : "D",
                                         i <= 3   ? "AL"
                                         : i <= 5 ? "SL"
                                                  : ""};
       }},
      {"EMPYEAR",
       "EMP_HID,Numeric,10;YEAR_CODE,Numeric,10;LEAVE,Numeric,6,2;CARRYFWD,Numeric,6,2;",
       {{"EMP_HID", "STR(EMP_HID,10)+STR(YEAR_CODE,3)"}},
       {"EMP_HID,YEAR_CODE"},
       2 * kEmployees,
       [](int i) {
         // Two rows per employee, paired by the integer division: row 1 gives employee 1 year 2,
         // row 2 gives employee 1 year 1, and row 3 gives employee 2 year 2.
         return std::vector<std::string>{std::to_string(1 + (i - 1) / 2), std::to_string(1 + i % 2),
                                         Num(20 + i % 6), "0"};
       }},
      {"TRANSACT",
       "EMP_HID,Numeric,10;TRANS_HID,Numeric,10;TRANS_CODE,Numeric,10;START_DATE,Date;"
       "END_DATE,Date;PRD_CODE,Numeric,10;DURATION,Numeric,6,2;TAKEN,Char,2;",
       {{"EMP_HID", "STR(EMP_HID,10)+DTOS(START_DATE)"}},
       {"EMP_HID,START_DATE"},
       kEmployees * kAbsencesEach,
       [=](int r) {  // rows of one employee lie far apart, as years of appends leave them
         // Row 1 is absence 0 of employee 1, row 10,000 is absence 0 of employee 10,000, and row
         // 10,001 is absence 1 of employee 1.
         const int k = (r - 1) / kEmployees, i = 1 + (r - 1) % kEmployees;
         // The offset stays in 0 to 1799, so starts run from 2020-01-01 to 2024-12-04. 37 and 1800
         // share no factor, so an employee's 50 absences start on 50 different days: for employee
         // 1, k = 49 gives (1813 + 13) % 1800 = 26, or 2020-01-27.
         const int32_t start = y2020 + (k * 37 + i * 13) % 1800;
         // DURATION counts both end days: k % 5 = 2 ends two days after the start and lasts 3.
         // TRANS_CODE and TAKEN share (i + k) % 10, which is why a code always comes with the same
         // letter.
         return std::vector<std::string>{std::to_string(i),
                                         std::to_string(k + 1),
                                         std::to_string(1 + (i + k) % 10),
                                         Dtos(start),
                                         Dtos(start + k % 5),
                                         "",
                                         Num(1 + k % 5),
                                         std::string(1, taken[(i + k) % 10])};
       }},
  };
}

void Check(const xbase::Status& st, const char* what) {
  if (st.ok()) return;
  std::fprintf(stderr, "%s: %s\n", what, st.ToString().c_str());
  std::abort();
}

void WriteDbf(const std::string& dir, const TableSpec& table_layout) {
  std::vector<xbase::FieldDef> fields;
  Check(xbase::ParseFieldList(table_layout.fields, &fields), table_layout.name);
  Check(xbase::Table::Create(dir + "/" + table_layout.name, fields), table_layout.name);
  std::unique_ptr<xbase::Table> t;
  Check(xbase::Table::Open(dir + "/" + table_layout.name, xbase::OpenMode::kExclusive, &t),
        table_layout.name);
  auto c = t->NewCursor();
  for (int r = 1; r <= table_layout.rows; ++r) {
    Check(c->Append(), table_layout.name);
    const std::vector<std::string> row = table_layout.row(r);
    for (size_t f = 0; f < row.size(); ++f)
      if (!row[f].empty()) Check(c->SetString(static_cast<int>(f), row[f]), table_layout.name);
    Check(c->Post(), table_layout.name);
  }
  // The cursor is released before the tags are added, and the tags come after the rows so that the
  // appends have no index to maintain.
  c.reset();
  for (const auto& [name, expr] : table_layout.tags) Check(t->AddTag(name, expr), name);
}

// Native rows carry the values our virtual tables show: blank -> NULL, dates ISO.
void WriteNative(sqlite3* db, const TableSpec& table_layout) {
  std::vector<xbase::FieldDef> fields;
  Check(xbase::ParseFieldList(table_layout.fields, &fields), table_layout.name);
  std::string create = std::string("CREATE TABLE ") + table_layout.name + "(";
  std::string insert = std::string("INSERT INTO ") + table_layout.name + " VALUES(";
  for (size_t f = 0; f < fields.size(); ++f) {
    // INTEGER affinity turns the doubles bound below back into whole numbers, so 7.0 is stored as
    // 7.
    const char* type = fields[f].type == 'N' ? (fields[f].decimals ? "REAL" : "INTEGER") : "TEXT";
    create += (f ? "," : "") + fields[f].name + " " + type;
    insert += f ? ",?" : "?";
  }
  sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr);
  // One transaction for all rows, instead of a commit for each of up to 500,000 inserts.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &st, nullptr);
  for (int r = 1; r <= table_layout.rows; ++r) {
    const std::vector<std::string> row = table_layout.row(r);
    for (size_t f = 0; f < fields.size(); ++f) {
      const int p = static_cast<int>(f) + 1;
      const std::string v = f < row.size() ? row[f] : "";
      // An empty text would fail END_DATE IS NULL and also sort before '2024-09-30', so the 9,000
      // employees without an end date would vanish from the native results.
      if (v.empty()) {
        sqlite3_bind_null(st, p);
      } else if (fields[f].type == 'N') {
        sqlite3_bind_double(st, p, std::stod(v));
      } else if (fields[f].type == 'D') {
        // "20240401" becomes "2024-04-01", the form the statements compare as text. The string is
        // a temporary, so SQLITE_TRANSIENT makes SQLite copy it.
        sqlite3_bind_text(st, p, xbase::JulianDayToIso(xbase::DtosToJulianDay(v)).c_str(), -1,
                          SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_text(st, p, v.c_str(), -1, SQLITE_TRANSIENT);
      }
    }
    sqlite3_step(st);
    // A statement must be reset before new values can be bound. Old bindings survive the reset,
    // but the loop above sets every parameter again.
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  int n = 0;
  for (const char* cols : table_layout.native_indexes) {
    const std::string sql = std::string("CREATE INDEX ") + table_layout.name + "_" +
                            std::to_string(n++) + " ON " + table_layout.name + "(" + cols + ")";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
}

struct Data {
  std::string dir;
  std::unique_ptr<sql::Database> db;
  sqlite3* native = nullptr;

  Data() {
    char tmpl[] = "/tmp/sql_bench_XXXXXX";
    dir = mkdtemp(tmpl);
    // The folder is still empty here. Queries start only after the constructor has returned, when
    // WriteDbf has let go of each table it opened exclusively.
    Check(sql::Database::Open(dir, &db), "open");
    sqlite3_open(":memory:", &native);
    for (const TableSpec& table_layout : Specs()) {
      WriteDbf(dir, table_layout);
      WriteNative(native, table_layout);
    }
    // Gives SQLite's planner its statistics, so it has to follow the rows and the indexes.
    sqlite3_exec(native, "ANALYZE", nullptr, nullptr, nullptr);
  }
  // Both databases are closed before the folder is removed. The error_code overload keeps a failed
  // removal from throwing out of the destructor.
  ~Data() {
    sqlite3_close(native);
    db.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Built on first use, before the caller's timing loop, and reused by later benchmarks. If a filter
// matches none, no data is made.
Data& Shared() {
  static Data data;
  return data;
}

void VirtualTables(benchmark::State& state, const char* statement) {
  Data& d = Shared();
  size_t rows = 0;
  for (auto _ : state) {
    // Declared inside the loop, so freeing each result counts as part of the time.
    std::unique_ptr<sql::ResultSet> rs;
    Check(d.db->Query(statement, {}, &rs), "query");
    rows = rs->RowCount();
    benchmark::DoNotOptimize(rs);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void NativeTables(benchmark::State& state, const char* statement) {
  Data& d = Shared();
  size_t rows = 0;
  for (auto _ : state) {
    rows = bench::RunNative(d.native, statement);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

}  // namespace

int main(int argc, char** argv) {
  // Names are put together at run time, so the benchmarks are registered here, before
  // RunSpecifiedBenchmarks looks for them.
  for (const Statement& s : kStatements) {
    const std::string name = std::string("BM_") + s.report;
    benchmark::RegisterBenchmark((name + "VirtualTables").c_str(), VirtualTables, s.sql)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "NativeTables").c_str(), NativeTables, s.sql)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  // A mistyped option ends the program here, before any data is built.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
