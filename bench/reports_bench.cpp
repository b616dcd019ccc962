// Whole reports: each report dialog's Print (query, layout and the PDF the
// printer writes) over a data directory of 10,000 employees with 50,000 or
// 500,000 absences in the current holiday year, made once per run through the
// data layer. BM_<report>/<absences>; ten times the absences should cost at
// most eleven times the time.
//
// The Master Report prints every employee (the whole pick list selected), in
// its report and in its statement. For the Time Taken, Attendance Sheets and
// Planning reports, which print a temporary table their dialog writes, the
// statement measured is the one that reads the absences.
//
// Statements: BM_<report>Query/Virtual runs the SELECT the dialog built (taken
// from its query builder after a run) through our virtual tables over the
// catalogue's full tables at 500,000 absences; BM_<report>Query/Native runs it
// on native SQLite copies of the same tables (every column, every row) with
// one index per tag. Both read the whole result.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>

#include "core/catalogue.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "data/table.h"
#include "native.h"
#include "reports/RepDeptAnalysis.h"
#include "reports/RepEmployeeList.h"
#include "reports/RepExtAttendance.h"
#include "reports/RepExtPlanning.h"
#include "reports/RepExtTimeTaken.h"
#include "reports/RepFTE.h"
#include "reports/RepHolidaySummary.h"
#include "reports/RepHolidays.h"
#include "reports/RepMaster.h"
#include "reports/RepMatchingAbsences.h"
#include "reports/RepMonthCalendar.h"
#include "reports/RepNonAttendance.h"
#include "sql/sql.h"
#include "ui/dbgrid.h"

namespace {

constexpr int kEmployees = 10000;

QTemporaryDir& Root() {
  static QTemporaryDir dir;
  return dir;
}

// Appends `rows` rows to `file` of `dir`, each filled by `row`. The table is
// open exclusively, so the appends are committed together when it closes
// (row by row, each append a synced commit, 500,000 rows take most of an hour).
void Fill(const QString& dir, const char* file, int rows,
          const std::function<void(data::Table&, int)>& row) {
  data::Table table;
  table.SetDatabaseName(dir);
  table.SetTableName(file);
  table.SetExclusive(true);
  table.Open();
  for (int i = 1; i <= rows; ++i) {
    table.Append();
    row(table, i);
    table.Post();
  }
  table.Close();
}

void WriteLookups(const QString& dir, const QDate& start, const QDate& end) {
  Fill(dir, "DEPTHEAD.DBF", 20, [](data::Table& t, int i) {
    t.FieldByName("DEPT_CODE").SetAsInteger(i);
    t.FieldByName("DEPT_DESC").SetAsString(QStringLiteral("Department %1").arg(i));
  });
  Fill(dir, "GRADES.DBF", 10, [](data::Table& t, int i) {
    t.FieldByName("GRADE_CODE").SetAsInteger(i);
    t.FieldByName("GRADE_DESC").SetAsString(QStringLiteral("Grade %1").arg(i));
  });
  Fill(dir, "YEARS.DBF", 1, [&](data::Table& t, int) {
    t.FieldByName("YEAR_CODE").SetAsInteger(1);
    t.FieldByName("YEAR_START").SetAsDate(start);
    t.FieldByName("YEAR_END").SetAsDate(end);
  });
  const char* actions = "DNNIN";
  const char* links[] = {"AL", "SL", "US", "", ""};
  Fill(dir, "TRANSCOD.DBF", 5, [&](data::Table& t, int i) {
    t.FieldByName("TRANS_CODE").SetAsInteger(i);
    t.FieldByName("DESCRIPT").SetAsString(QStringLiteral("Code %1").arg(i));
    t.FieldByName("DEDUCTABLE").SetAsString(QString(QChar(actions[i - 1])));
    t.FieldByName("LINKTO").SetAsString(links[i - 1]);
  });
}

void WriteEmployees(const QString& dir, const QDate& today) {
  Fill(dir, "EMPLOYEE.DBF", kEmployees, [&](data::Table& t, int i) {
    t.FieldByName("EMP_HID").SetAsInteger(i);
    t.FieldByName("EMP_NUM").SetAsString(QStringLiteral("%1").arg(i, 6, 10, QChar('0')));
    t.FieldByName("SURNAME").SetAsString(QStringLiteral("Surname%1").arg(i % 997));
    t.FieldByName("FIRSTNAME").SetAsString(QStringLiteral("First%1").arg(i % 101));
    t.FieldByName("DEPT_CODE").SetAsInteger(1 + i % 20);
    t.FieldByName("GRADE_CODE").SetAsInteger(1 + i % 10);
    t.FieldByName("START_DATE").SetAsDate(today.addDays(-(i % 5000) - 30));
  });
  Fill(dir, "EMPYEAR.DBF", kEmployees, [](data::Table& t, int i) {
    t.FieldByName("EMP_HID").SetAsInteger(i);
    t.FieldByName("YEAR_CODE").SetAsInteger(1);
    t.FieldByName("LEAVE").SetAsFloat(20 + i % 6);
    t.FieldByName("SICK").SetAsFloat(3);
  });
}

void WriteAbsences(const QString& dir, const QDate& start, int absences) {
  const char* taken = "UUYYAUYNRU";
  Fill(dir, "TRANSACT.DBF", absences, [&](data::Table& t, int r) {
    const int k = (r - 1) / kEmployees, i = 1 + (r - 1) % kEmployees;
    const QDate day = start.addDays((k * 37 + i * 13) % 360);
    t.FieldByName("EMP_HID").SetAsInteger(i);
    t.FieldByName("TRANS_HID").SetAsInteger(k + 1);
    t.FieldByName("TRANS_CODE").SetAsInteger(1 + (i + k) % 5);
    t.FieldByName("START_DATE").SetAsDate(day);
    t.FieldByName("END_DATE").SetAsDate(day.addDays(k % 3));
    t.FieldByName("DURATION").SetAsFloat(1 + k % 3);
    t.FieldByName("TAKEN").SetAsString(QString(QChar(taken[(i + k) % 10])));
  });
}

// The data directory with `absences` absences, made on first use.
QString DataDir(int absences) {
  static std::map<int, QString> dirs;
  QString& dir = dirs[absences];
  if (!dir.isEmpty()) return dir;
  dir = Root().filePath(QStringLiteral("data%1/").arg(absences));
  QDir().mkpath(dir);
  core::CreateDataDirectory(dir);
  const QDate today = QDate::currentDate();
  const QDate start = today.addDays(-200);
  WriteLookups(dir, start, today.addDays(165));
  WriteEmployees(dir, today);
  WriteAbsences(dir, start, absences);
  return dir;
}

void LogOn(const QString& dir) {
  core::ResetGlobalSettings(Root().filePath("ini/"), dir);
  auto& user = core::GlobalSettings().User;
  user = std::make_shared<core::TUserRecord>(1, "BENCH", "", 0, 0);
  user->Rights |= core::kRightModUsers;
}

constexpr int kQueryAbsences = 500000;

// The statement `Dialog` builds with its default criteria.
template <class Dialog>
std::string StatementOf() {
  LogOn(DataDir(kQueryAbsences));
  Dialog dialog(nullptr);
  if constexpr (std::is_same_v<Dialog, reports::TfrmRepDBFMasterReport>) {
    dialog.show();
    dialog.masterUi().dbgMain->selectAll();
  }
  dialog.SetPrintToFile(Root().filePath("statement.pdf"));
  dialog.btnPrintClick();
  // Reports on a temporary table: the statement that reads the absences.
  if constexpr (requires { dialog.ExtractionSQL(); }) return dialog.ExtractionSQL().toStdString();
  return dialog.RepSQL().SQL.join('\n').toStdString();
}

// Tables the reports read, with the columns of each of their tags.
const std::vector<std::pair<const char*, std::vector<const char*>>> kNativeTables = {
    {"EMPLOYEE",
     {"EMP_HID", "EMP_NUM", "FIRSTNAME", "GRADE_CODE", "FIRSTNAME,SURNAME", "START_DATE",
      "DAYSLEFT"}},
    {"TRANSACT", {"EMP_HID,START_DATE", "EMP_HID,TRANS_HID", "SIGNATURE"}},
    {"TRANSCOD", {"TRANS_CODE", "DESCRIPT"}},
    {"DEPTHEAD", {"DEPT_CODE", "DEPT_DESC"}},
    {"GRADES", {"GRADE_CODE", "GRADE_DESC"}},
    {"EMPYEAR", {"EMP_HID,YEAR_CODE"}},
};

sqlite3* Native() {
  static sqlite3* db = [] {
    std::unique_ptr<sql::Database> ours;
    if (!sql::Database::Open(DataDir(kQueryAbsences).toStdString(), &ours).ok()) std::abort();
    sqlite3* native = nullptr;
    sqlite3_open(":memory:", &native);
    int n = 0;
    for (const auto& [table, indexes] : kNativeTables) {
      bench::CopyToNative(*ours, native, table);
      for (const char* columns : indexes) {
        const std::string sql = std::string("CREATE INDEX I") + std::to_string(n++) + " ON " +
                                table + "(" + columns + ")";
        sqlite3_exec(native, sql.c_str(), nullptr, nullptr, nullptr);
      }
    }
    sqlite3_exec(native, "ANALYZE", nullptr, nullptr, nullptr);
    return native;
  }();
  return db;
}

template <class Dialog>
void BM_Query(benchmark::State& state) {
  static const std::string statement = StatementOf<Dialog>();
  size_t rows = 0;
  if (state.range(0) == 0) {  // our virtual tables
    std::unique_ptr<sql::Database> db;
    if (!sql::Database::Open(DataDir(kQueryAbsences).toStdString(), &db).ok()) std::abort();
    for (auto _ : state) {
      std::unique_ptr<sql::ResultSet> rs;
      if (!db->Query(statement, {}, &rs).ok()) state.SkipWithError("query failed");
      rows = rs ? rs->RowCount() : 0;
    }
  } else {
    sqlite3* db = Native();
    for (auto _ : state) {
      rows = bench::RunNative(db, statement);
    }
  }
  state.counters["rows"] = double(rows);
}

#define QUERY_BENCH(Dialog)                     \
  BENCHMARK_TEMPLATE(BM_Query, reports::Dialog) \
      ->ArgName("native")                       \
      ->Arg(0)                                  \
      ->Arg(1)                                  \
      ->Unit(benchmark::kMillisecond)

QUERY_BENCH(TfrmRepDBFMasterReport);
QUERY_BENCH(TfrmRepEmployeeList);
QUERY_BENCH(TfrmRepExtHolidays);
QUERY_BENCH(TfrmRepExtDeptAnalysis);
QUERY_BENCH(TfrmRepExtNonAttendance);
QUERY_BENCH(TfrmRepExtFTE);
QUERY_BENCH(TfrmRepExtMatchingAbsences);
QUERY_BENCH(TfrmRepHolidaySummary);
QUERY_BENCH(TfrmRepMonthCalendar);
QUERY_BENCH(TfrmRepExtTimeTaken);
QUERY_BENCH(TfrmRepExtAttendance);
QUERY_BENCH(TfrmRepExtPlanning);

template <class Dialog>
void BM_Report(benchmark::State& state) {
  LogOn(DataDir(int(state.range(0))));
  const QString file = Root().filePath("report.pdf");
  for (auto _ : state) {
    Dialog dialog(nullptr);
    if constexpr (std::is_same_v<Dialog, reports::TfrmRepDBFMasterReport>) {
      dialog.show();
      dialog.masterUi().dbgMain->selectAll();
    }
    dialog.SetPrintToFile(file);
    dialog.btnPrintClick();
  }
  state.counters["PDF MB"] = double(QFileInfo(file).size()) / 1e6;
}

#define REPORT_BENCH(Dialog)                     \
  BENCHMARK_TEMPLATE(BM_Report, reports::Dialog) \
      ->Arg(50000)                               \
      ->Arg(500000)                              \
      ->Iterations(1)                            \
      ->Unit(benchmark::kMillisecond)

REPORT_BENCH(TfrmRepEmployeeList);
REPORT_BENCH(TfrmRepExtHolidays);
REPORT_BENCH(TfrmRepExtDeptAnalysis);
REPORT_BENCH(TfrmRepExtNonAttendance);
REPORT_BENCH(TfrmRepExtFTE);
REPORT_BENCH(TfrmRepDBFMasterReport);
REPORT_BENCH(TfrmRepExtMatchingAbsences);
REPORT_BENCH(TfrmRepHolidaySummary);
REPORT_BENCH(TfrmRepExtTimeTaken);
REPORT_BENCH(TfrmRepMonthCalendar);
REPORT_BENCH(TfrmRepExtAttendance);
REPORT_BENCH(TfrmRepExtPlanning);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  setenv("KIV_TEMP_DIR", Root().filePath("tmp/").toLocal8Bit().constData(), 1);
  setenv("KIV_REGISTRY_FILE", Root().filePath("registry.ini").toLocal8Bit().constData(), 1);
  QDir().mkpath(Root().filePath("tmp"));
  QDir().mkpath(Root().filePath("ini"));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
