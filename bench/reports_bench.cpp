// Whole reports: each report dialog's Print (query, layout and the PDF the
// printer writes) over a data directory of 10,000 employees with 50,000 or
// 500,000 absences in the current holiday year, made once per run through the
// data layer. BM_<report>/<absences>; ten times the absences should cost at
// most eleven times the time.
//
// The Master Report prints every employee (the whole pick list selected).
#include <benchmark/benchmark.h>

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
#include "reports/RepDeptAnalysis.h"
#include "reports/RepEmployeeList.h"
#include "reports/RepFTE.h"
#include "reports/RepHolidays.h"
#include "reports/RepMaster.h"
#include "reports/RepNonAttendance.h"
#include "ui/dbgrid.h"

namespace {

constexpr int kEmployees = 10000;

QTemporaryDir& Root() {
  static QTemporaryDir dir;
  return dir;
}

// Appends `rows` rows to `file` of `dir`, each filled by `row`.
void Fill(const QString& dir, const char* file, int rows,
          const std::function<void(data::Table&, int)>& row) {
  data::Table table;
  table.SetDatabaseName(dir);
  table.SetTableName(file);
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

template <class Dialog>
void BM_Report(benchmark::State& state) {
  const QString dir = DataDir(int(state.range(0)));
  core::ResetGlobalSettings(Root().filePath("ini/"), dir);
  auto& user = core::GlobalSettings().User;
  user = std::make_shared<core::TUserRecord>(1, "BENCH", "", 0, 0);
  user->Rights |= core::kRightModUsers;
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
