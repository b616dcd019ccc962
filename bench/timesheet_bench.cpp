// The weekly time sheet: loading and saving one week of a location with 1,000
// employees, with the hours table at 50,000 and at 500,000 rows. Each
// employee has five days of hours in every week of the table; the week loaded
// (this week) holds the same rows at both sizes.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "core/catalogue.h"
#include "core/dmDBF.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "data/table.h"
#include "employees/TimeSheet.h"
#include "xbase/xbase.h"

namespace {

constexpr int kEmployees = 1000;
constexpr int kDaysPerWeek = 5;
constexpr int kLocation = 2;

void Check(const xbase::Status& s) {
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.ToString().c_str());
    std::abort();
  }
}

std::string Dtos(const QDate& date) { return date.toString("yyyyMMdd").toStdString(); }

// kEmployees employees of kLocation; `rows` hours rows, five days a week per
// employee, going back week by week from this week (Monday first).
void Fill(const QString& dir, int rows) {
  std::unique_ptr<xbase::Table> location;
  Check(
      xbase::Table::Open((dir + "LOCATION").toStdString(), xbase::OpenMode::kExclusive, &location));
  auto l = location->NewCursor();
  Check(l->Append());
  Check(l->SetString("LOC_CODE", std::to_string(kLocation)));
  Check(l->SetString("LOC_DESC", "Cork"));
  Check(l->SetString("FIRST_DAY", "2"));
  Check(l->Post());
  std::unique_ptr<xbase::Table> employees;
  Check(xbase::Table::Open((dir + "EMPLOYEE").toStdString(), xbase::OpenMode::kExclusive,
                           &employees));
  auto e = employees->NewCursor();
  for (int i = 1; i <= kEmployees; ++i) {
    Check(e->Append());
    Check(e->SetString("EMP_HID", std::to_string(i)));
    Check(e->SetString("EMP_NUM", std::to_string(i)));
    Check(e->SetString("SURNAME", "Smith" + std::to_string(i)));
    Check(e->SetString("FIRSTNAME", "Pat"));
    Check(e->SetString("LOC_CODE", std::to_string(kLocation)));
    Check(e->SetString("GROUP_ID", "1"));
    Check(e->SetString("START_DATE", "20000103"));
    Check(e->Post());
  }
  QDate monday = QDate::currentDate();
  while (monday.dayOfWeek() != Qt::Monday) monday = monday.addDays(-1);
  std::unique_ptr<xbase::Table> sheet;
  Check(xbase::Table::Open((dir + "TSHEET").toStdString(), xbase::OpenMode::kExclusive, &sheet));
  auto c = sheet->NewCursor();
  const int per_employee = rows / kEmployees;
  for (int emp = 1; emp <= kEmployees; ++emp) {
    for (int i = 0; i < per_employee; ++i) {
      const QDate day = monday.addDays(-7 * (i / kDaysPerWeek) + i % kDaysPerWeek);
      Check(c->Append());
      Check(c->SetString("EMP_HID", std::to_string(emp)));
      Check(c->SetString("WORK_DATE", Dtos(day)));
      Check(c->SetString("JOB_CODE", std::to_string(1 + (i / kDaysPerWeek) % 2)));
      Check(c->SetString("HOURS", "8"));
      Check(c->Post());
    }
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

// The settings for `data_dir`: the location fixed, so the page loads this
// week at once; job code 1 the default.
void Use(const QString& data_dir) {
  static QTemporaryDir ini;
  static QTemporaryDir temp;
  setenv("KIV_TEMP_DIR", temp.path().toLocal8Bit().constData(), 1);
  core::ResetGlobalSettings(ini.path() + "/", data_dir);
  auto user = std::make_shared<core::TUserRecord>(1, QStringLiteral("BENCH"), QString(), 0, 0);
  user->Rights = core::kRightAllowedOn | core::kRightTimeSheets | core::kRightModUsers;
  core::GlobalSettings().User = user;
  core::GlobalSettings().DefaultLocation = kLocation;
  core::GlobalSettings().DefaultJobCode = 1;
}

void BM_LoadWeek(benchmark::State& state) {
  Use(DataDir(int(state.range(0))));
  employees::TfrmTimeSheet page;
  for (auto _ : state) page.LoadWeek(false);
  state.counters["lines"] = double(page.Module().tblTempTS.RecordCount());
  state.counters["tsheet_rows"] = double(state.range(0));
}

// One line's hours changed, then the week saved (the check that nobody else
// saved it, the writes, and the new reading of the week).
void BM_SaveWeek(benchmark::State& state) {
  Use(DataDir(int(state.range(0))));
  employees::TfrmTimeSheet page;
  data::Table& lines = page.Module().tblTempTS;
  double hours = 7;
  for (auto _ : state) {
    lines.First();
    lines.Edit();
    lines.FieldByName("DAY1").SetAsFloat(hours);
    lines.Post();
    hours = hours == 7 ? 6 : 7;
    if (!page.SaveWeek(true)) state.SkipWithError("the save was refused");
  }
  state.counters["tsheet_rows"] = double(state.range(0));
}

}  // namespace

BENCHMARK(BM_LoadWeek)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveWeek)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);
