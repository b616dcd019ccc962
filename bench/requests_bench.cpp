// The pending requests page: opening it with 200 requests awaiting approval,
// with the absence table at 5,000 and at 500,000 rows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "core/catalogue.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "employees/ViewRequests.h"
#include "xbase/xbase.h"

namespace {

constexpr int kRequests = 200;
constexpr int kEmployees = 1000;

void Check(const xbase::Status& s) {
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.ToString().c_str());
    std::abort();
  }
}

// `rows` absences over kEmployees employees; the first kRequests await approval.
void Fill(const QString& dir, int rows) {
  std::unique_ptr<xbase::Table> employees;
  Check(xbase::Table::Open((dir + "EMPLOYEE").toStdString(), xbase::OpenMode::kExclusive,
                           &employees));
  auto e = employees->NewCursor();
  for (int i = 1; i <= kEmployees; ++i) {
    Check(e->Append());
    Check(e->SetString("EMP_HID", std::to_string(i)));
    Check(e->SetString("EMP_NUM", std::to_string(i)));
    Check(e->SetString("SURNAME", "Smith" + std::to_string(i)));
    Check(e->SetString("GROUP_ID", "1"));
    Check(e->Post());
  }
  std::unique_ptr<xbase::Table> table;
  Check(xbase::Table::Open((dir + "TRANSACT").toStdString(), xbase::OpenMode::kExclusive, &table));
  auto c = table->NewCursor();
  for (int i = 0; i < rows; ++i) {
    Check(c->Append());
    Check(c->SetString("EMP_HID", std::to_string(1 + i % kEmployees)));
    Check(c->SetString("TRANS_HID", std::to_string(i + 1)));
    Check(c->SetString("TRANS_CODE", "1"));
    Check(c->SetString("START_DATE", "20300102"));
    Check(c->SetString("END_DATE", "20300102"));
    Check(c->SetString("DURATION", "1"));
    Check(c->SetString("TAKEN", i < kRequests ? "A" : "Y"));
    Check(c->Post());
  }
}

QString DataDir(int rows) {
  static std::map<int, std::unique_ptr<QTemporaryDir>> dirs;
  auto& dir = dirs[rows];
  if (!dir) {
    dir = std::make_unique<QTemporaryDir>();
    const QString path = dir->path() + "/";
    core::CreateDataDirectory(path);
    Fill(path, rows);
  }
  return dir->path() + "/";
}

void Use(const QString& data_dir) {
  static QTemporaryDir ini;
  static QTemporaryDir temp;
  setenv("KIV_TEMP_DIR", temp.path().toLocal8Bit().constData(), 1);
  core::ResetGlobalSettings(ini.path() + "/", data_dir);
  auto user = std::make_shared<core::TUserRecord>(1, QStringLiteral("BENCH"), QString(), 0, 0);
  user->Rights = core::kRightAllowedOn | core::kRightApprove | core::kRightModUsers;
  core::GlobalSettings().User = user;
}

void BM_OpenPendingList(benchmark::State& state) {
  Use(DataDir(int(state.range(0))));
  for (auto _ : state) {
    employees::TfrmViewRequests page;
    benchmark::DoNotOptimize(&page);
  }
  state.counters["absences"] = double(state.range(0));
}

}  // namespace

BENCHMARK(BM_OpenPendingList)->Arg(5000)->Arg(500000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
