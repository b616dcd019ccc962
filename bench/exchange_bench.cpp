// The text import and the transfer packets at the sizes of a large
// organisation: a live import of 10,000 and 100,000 new employees, and the
// export and import of the packet of a location of 1,000 and 10,000 employees
// with 5 absences, a holiday-year row, an address and 4 time-sheet rows each.
// Each iteration starts from a new data directory (made while the clock is paused).
//
//   build-rel/bench/exchange_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/catalogue.h"
#include "core/dmDBF.h"
#include "core/globals.h"
#include "data/data.h"
#include "exchange/dmExport.h"
#include "exchange/dmImport.h"
#include "exchange/importrun.h"

namespace {

// root stands before data because members are initialised in order of declaration and data is
// built from root's path. The directory is removed with the Site, so a file that has to outlast it
// must be kept elsewhere.
struct Site {
  QTemporaryDir root;
  QString data = root.path() + "/data/";
  explicit Site() {
    core::CreateDataDirectory(data);
    // The import and export calls below are given no data directory, so these process-wide
    // settings have to point at the new one before they run.
    core::ResetGlobalSettings(root.path() + "/", data);
  }
};

// Appends one record per entry of rows, each a list of column and value pairs, in a single opening
// of the table. A column that is not listed stays as Append leaves it.
void Add(const QString& dir, const QString& file,
         const std::vector<std::vector<std::pair<QString, QVariant>>>& rows) {
  data::Table t;
  t.SetDatabaseName(dir);
  t.SetTableName(file);
  t.Open();
  for (const auto& row : rows) {
    t.Append();
    for (const auto& [c, v] : row) t.FieldByName(c).SetAsVariant(v);
    t.Post();
  }
}

// The layout rows cut a line by a 1-based start and a length: 1-10, 11-20, 21-25, 26-29, 30-37 and
// 38-57. The line written below must keep exactly these widths, 57 characters before the line end.
void PrepareImport(const Site& site, int lines, QString* file) {
  Add(site.data, "IMPORT",
      {{{"FROM", 1}, {"LENGTH", 10}, {"FIELD", 2}},
       {{"FROM", 11}, {"LENGTH", 10}, {"FIELD", 3}},
       {{"FROM", 21}, {"LENGTH", 5}, {"FIELD", 8}},
       {{"FROM", 26}, {"LENGTH", 4}, {"FIELD", 9}},
       {{"FROM", 30}, {"LENGTH", 8}, {"FIELD", 7}},
       {{"FROM", 38}, {"LENGTH", 20}, {"FIELD", 19}}});
  // SALES and G1 are the texts the file carries at positions 21 and 26. Both lead to code 1, the
  // code of the rows put in DEPTHEAD and GRADES.
  Add(site.data, "IMDEPT",
      {{{"DEPT_IN", "SALES"}, {"IN_USE", "Y"}, {"DUMP", "N"}, {"DEPT_OUT", 1}}});
  Add(site.data, "IMGRADE",
      {{{"GRADE_IN", "G1"}, {"IN_USE", "Y"}, {"DUMP", "N"}, {"GRADE_OUT", 1}}});
  Add(site.data, "DEPTHEAD", {{{"DEPT_CODE", 1}, {"DEPT_DESC", "Sales"}}});
  Add(site.data, "GRADES", {{{"GRADE_CODE", 1}, {"GRADE_DESC", "Office"}}});
  const int year = QDate::currentDate().year();
  Add(site.data, "YEARS",
      {{{"YEAR_CODE", 1}, {"YEAR_START", QDate(year, 1, 1)}, {"YEAR_END", QDate(year, 12, 31)}}});
  *file = site.root.path() + "/staff.txt";
  QFile f(*file);
  // Opened without the Text flag, so the carriage return and line feed go out unchanged on every
  // platform. The file is closed when f goes out of scope, before the import reads it.
  f.open(QIODevice::WriteOnly);
  for (int i = 0; i < lines; ++i)
    f.write(QStringLiteral("S%1Ann       SALESG1  01/02/24%2 Main St\r\n")
                .arg(i, -9)
                .arg(i, -12)
                .toLatin1());
}

void BM_LiveImport(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Site site;
    QString file;
    PrepareImport(site, int(state.range(0)), &file);
    exchange::TImportRun run;
    run.Settings.DataFile = file;
    run.Settings.SimulatedImport = false;
    state.ResumeTiming();
    run.RunImport();
    // A run that left lines out would look faster than it is, so it is reported as an error.
    if (run.ImportedCount != state.range(0)) state.SkipWithError("not every line imported");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LiveImport)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The rows are gathered first so that each table is opened once. An employee gives 12 rows: 1,000
// employees make 5,000 in TRANSACT, 4,000 in TSHEET and 1,000 in each of the other three.
void FillLocation(const Site& site, int employees) {
  std::vector<std::vector<std::pair<QString, QVariant>>> emp, trans, years, addr, sheets;
  for (int e = 1; e <= employees; ++e) {
    emp.push_back({{"EMP_HID", e},
                   {"EMP_NUM", QString::number(e).rightJustified(5, '0')},
                   {"SURNAME", "Byrne"},
                   {"LOC_CODE", 1},
                   {"SIGNATURE", QString("E%1").arg(e)}});
    // 1 to 5 March 2024, inside the period from 1 January to 31 December 2024 that both exports
    // ask for.
    for (int n = 1; n <= 5; ++n)
      trans.push_back({{"EMP_HID", e},
                       {"TRANS_HID", n},
                       {"START_DATE", QDate(2024, 3, n)},
                       {"DURATION", 1.0},
                       {"SIGNATURE", QString("T%1-%2").arg(e).arg(n)}});
    years.push_back({{"EMP_HID", e}, {"YEAR_CODE", 24}, {"LEAVE", 20.0}});
    addr.push_back({{"EMP_HID", e}, {"ADDR_TYPE", "PRES"}, {"ADDR1", "1 Main St"}});
    for (int d = 1; d <= 4; ++d)
      sheets.push_back(
          {{"EMP_HID", e}, {"WORK_DATE", QDate(2024, 5, d)}, {"JOB_CODE", 1}, {"HOURS", 7.5}});
  }
  Add(site.data, "EMPLOYEE", emp);
  Add(site.data, "TRANSACT", trans);
  Add(site.data, "EMPYEAR", years);
  Add(site.data, "EMPADDR", addr);
  Add(site.data, "TSHEET", sheets);
}

void BM_PacketExport(benchmark::State& state) {
  Site site;
  FillLocation(site, int(state.range(0)));
  const QString file = site.root.path() + "/EXTDUB.XML";
  for (auto _ : state)
    exchange::TExportDataModule().ExportLocation(1, QDate(2024, 1, 1), QDate(2024, 12, 31), file);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PacketExport)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PacketImport(benchmark::State& state) {
  QString file;
  // Holds the packet apart from source, whose directory is gone when the inner block ends.
  QTemporaryDir keep;
  {
    Site source;
    FillLocation(source, int(state.range(0)));
    file = keep.path() + "/EXTDUB.XML";
    exchange::TExportDataModule().ExportLocation(1, QDate(2024, 1, 1), QDate(2024, 12, 31), file);
  }
  for (auto _ : state) {
    state.PauseTiming();
    Site target;
    // Made after target, whose constructor moves the global settings from the source's directory
    // to the new one.
    core::TDBFDataModule dm;
    state.ResumeTiming();
    exchange::TImportDataModule(dm).ImportPacket(file);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PacketImport)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
