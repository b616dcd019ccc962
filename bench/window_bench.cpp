// The employee window: opening it on one employee with 50 absences, alone
// and with a save of it unchanged, and posting one new absence in it (its
// summary refreshed by the post), with the shared absence table at 5,000 and
// at 500,000 rows.
// The private copies are read by the employee's key and the merge seeks by
// it, so the cost should follow the employee's rows, not the table.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

#include "core/catalogue.h"
#include "core/dmDBF.h"
#include "core/globals.h"
#include "core/uiservices.h"
#include "core/userrecord.h"
#include "data/table.h"
#include "employees/PersonDetails.h"
#include "forms/info.h"
#include "xbase/xbase.h"

namespace {

constexpr int kOwnAbsences = 50;
constexpr int kEmployee = 7;

void Check(const xbase::Status& s) {
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.ToString().c_str());
    std::abort();
  }
}

// Appends `rows` absences spread over 1,000 employees, `kOwnAbsences` of them
// employee kEmployee's, straight through the engine.
void FillAbsences(const QString& dir, int rows) {
  std::unique_ptr<xbase::Table> table;
  Check(xbase::Table::Open((dir + "TRANSACT").toStdString(), xbase::OpenMode::kExclusive, &table));
  auto c = table->NewCursor();
  for (int i = 0; i < rows; ++i) {
    const int emp = i < kOwnAbsences ? kEmployee : 1000 + i % 1000;
    Check(c->Append());
    Check(c->SetString("EMP_HID", std::to_string(emp)));
    Check(c->SetString("TRANS_HID", std::to_string(i + 1)));
    Check(c->SetString("TRANS_CODE", "1"));
    Check(c->SetString("START_DATE", "20240102"));
    Check(c->SetString("END_DATE", "20240102"));
    Check(c->SetString("DURATION", "1"));
    Check(c->SetString("TAKEN", "Y"));
    Check(c->SetString("SIGNATURE", "S" + std::to_string(i)));
    Check(c->Post());
  }
}

void AddEmployee(const QString& dir) {
  std::unique_ptr<xbase::Table> table;
  Check(xbase::Table::Open((dir + "EMPLOYEE").toStdString(), xbase::OpenMode::kExclusive, &table));
  auto c = table->NewCursor();
  Check(c->Append());
  Check(c->SetString("EMP_HID", std::to_string(kEmployee)));
  Check(c->SetString("EMP_NUM", "0007"));
  Check(c->SetString("SURNAME", "Smith"));
  Check(c->SetString("GRADE_CODE", "1"));
  Check(c->SetString("DEPT_CODE", "1"));
  Check(c->SetString("START_DATE", "20200106"));
  Check(c->SetString("GROUP_ID", "1"));
  Check(c->Post());
}

void AddYear(const QString& dir) {
  std::unique_ptr<xbase::Table> table;
  Check(xbase::Table::Open((dir + "YEARS").toStdString(), xbase::OpenMode::kExclusive, &table));
  auto c = table->NewCursor();
  Check(c->Append());
  Check(c->SetString("YEAR_CODE", "1"));
  Check(c->SetString("DESCRIPT", "2024"));
  Check(c->SetString("YEAR_START", "20240101"));
  Check(c->SetString("YEAR_END", "20241231"));
  Check(c->Post());
}

// A data directory per table size, made once per run.
QString DataDir(int rows) {
  static std::map<int, std::unique_ptr<QTemporaryDir>> dirs;
  auto& dir = dirs[rows];
  if (!dir) {
    dir = std::make_unique<QTemporaryDir>();
    const QString path = dir->path() + "/";
    core::CreateDataDirectory(path);
    AddEmployee(path);
    AddYear(path);
    FillAbsences(path, rows);
    ::sync();  // the fixture written out before anything is measured
  }
  return dir->path() + "/";
}

void Use(const QString& data_dir) {
  static QTemporaryDir ini;
  static QTemporaryDir temp;
  setenv("KIV_TEMP_DIR", temp.path().toLocal8Bit().constData(), 1);
  core::ResetGlobalSettings(ini.path() + "/", data_dir);
  auto user = std::make_shared<core::TUserRecord>(1, QStringLiteral("BENCH"), QString(), 0, 0);
  user->Rights =
      core::kRightAllowedOn | core::kRightPersonnel | core::kRightAbsences | core::kRightModUsers;
  core::GlobalSettings().User = user;
}

// Opening alone: the seven private copies and the tabs' first reads.
void BM_OpenWindow(benchmark::State& state) {
  Use(DataDir(int(state.range(0))));
  for (auto _ : state) {
    employees::TfrmPersonDetails window(kEmployee);
    benchmark::DoNotOptimize(&window);
  }
  state.counters["absences"] = double(state.range(0));
}

void BM_OpenAndSaveWindow(benchmark::State& state) {
  Use(DataDir(int(state.range(0))));
  for (auto _ : state) {
    employees::TfrmPersonDetails window(kEmployee);
    if (!window.Module().SaveEmployeeDetails()) std::abort();
  }
  state.counters["absences"] = double(state.range(0));
}

// One absence appended and posted in the window's copy; the post's rules
// refresh the window's balance summary. The posted row is deleted again
// outside the timing, so every post finds the employee's 50 absences.
void BM_PostAbsence(benchmark::State& state) {
  Use(DataDir(int(state.range(0))));
  employees::TfrmPersonDetails window(kEmployee);
  data::Table& absences = window.Module().tblTransaction;
  const QDate first(2024, 3, 4);
  int day = 0;
  for (auto _ : state) {
    absences.Append();
    const QDate date = first.addDays(day++ % 200);
    absences.FieldByName("TRANS_CODE").SetAsInteger(1);
    absences.FieldByName("START_DATE").SetAsDate(date);
    absences.FieldByName("END_DATE").SetAsDate(date);
    absences.FieldByName("DURATION").SetAsFloat(1);
    absences.Post();
    state.PauseTiming();
    absences.Delete();
    state.ResumeTiming();
  }
  state.counters["absences"] = double(state.range(0));
}

}  // namespace

BENCHMARK(BM_OpenWindow)->Arg(5000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndSaveWindow)->Arg(5000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostAbsence)->Arg(5000)->Arg(500000)->Unit(benchmark::kMillisecond);
