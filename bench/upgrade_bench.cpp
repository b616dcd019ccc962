// The upgrade of a 2.0 data directory (every step to 2.4) with 10,000
// employees and 50,000 or 500,000 absences. The directory is written once
// per size with the engine, in the 2.0 layouts the upgrade tests use, and
// copied afresh (untimed) before each run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <QDir>

#include "core/old_data.h"
#include "core/upgrade.h"

namespace {

namespace fs = std::filesystem;
using core::old_data::Writer;

fs::path Root() { return fs::temp_directory_path() / "kiv_upgrade_bench"; }

// A 2.0 directory with `employees` employees and `absences` absences.
std::string Master(int employees, int absences) {
  const fs::path dir =
      Root() / ("master_" + std::to_string(employees) + "_" + std::to_string(absences));
  const QString qdir = QString::fromStdString(dir.string() + "/");
  if (fs::exists(dir / "SETUP.DBF")) return dir.string();
  fs::remove_all(dir);
  core::CreateDataDirectory(qdir);
  core::old_data::WriteOldLayouts(qdir, 20);
  for (const auto& l : core::old_data::Lookups()) {
    Writer w(qdir, l.table);
    for (const auto& [code, desc] : l.rows) w.Add({{l.code, code}, {l.desc_column, desc}});
  }
  Writer(qdir, "GRADES").Add({{"GRADE_CODE", "G1"}, {"STDHOURS", "Y"}});
  {
    Writer w(qdir, "EMPLOYEE");
    for (int e = 1; e <= employees; ++e)
      w.Add({{"EMP_HID", std::to_string(e)},
             {"SURNAME", "Surname " + std::to_string(e)},
             {"GRADE_COD", "G1"},
             {"HEAD_CODE", e % 2 ? "D1" : "D2"},
             {"STATUS", "S1"},
             {"LOCATION", "L2"}});
  }
  Writer w(qdir, "TRANSACT");
  for (int a = 0; a < absences; ++a) {
    const int day = 2451545 + (a * 7919) % 3650;  // dates over ten years, not in order
    w.Add({{"EMP_HID", std::to_string(a % employees + 1)},
           {"TRANS_COD", a % 3 ? "HO" : "SK"},
           {"START_DATE", xbase::JulianDayToDtos(day)},
           {"PRD_CODE", "FD"},
           {"DURATION", "1"}});
  }
  return dir.string();
}

void BM_Upgrade20(benchmark::State& state) {
  const std::string master = Master(int(state.range(0)), int(state.range(1)));
  const fs::path work = Root() / "work";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(work);
    fs::copy(master, work);
    state.ResumeTiming();
    core::TDataUpgrade upgrade(QString::fromStdString(work.string() + "/"));
    upgrade.DeleteIndexes();
    upgrade.Run();
  }
  state.counters["absences"] = double(state.range(1));
}
BENCHMARK(BM_Upgrade20)
    ->Args({10000, 50000})
    ->Args({10000, 500000})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(Root());
  return 0;
}
