// The grid's model over an employee-sized table: 10,000 rows of ten fields in
// tag order. Measures opening the model (every row read), one edit posted
// through the data set while the model shows it (the model reads the rows
// again), and, for comparison, a walk of the rows' bookmarks alone (what
// reading the rows costs beyond moving through them).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "data/dataset_model.h"
#include "data/table.h"
#include "xbase/xbase.h"

namespace {

constexpr int kEmployees = 10000;

void Check(const xbase::Status& s) {
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.ToString().c_str());
    std::abort();
  }
}

// Writes EMPLOYEE with kEmployees rows and its EMP_NUM tag into `folder`.
void MakeEmployees(const QString& folder) {
  const std::string path = folder.toStdString() + "/EMPLOYEE";
  std::vector<xbase::FieldDef> fields;
  Check(xbase::ParseFieldList(
      "EMP_HID,Numeric,10;EMP_NUM,Char,10;SURNAME,Char,30;FIRSTNAME,Char,30;GRADE_CODE,Numeric,10;"
      "DEPT_CODE,Numeric,10;START_DATE,Date;END_DATE,Date;DAYSLEFT,Numeric,6,2;GROUP_ID,Numeric,"
      "10;",
      &fields));
  Check(xbase::Table::Create(path, fields));
  std::unique_ptr<xbase::Table> table;
  Check(xbase::Table::Open(path, xbase::OpenMode::kExclusive, &table));
  auto c = table->NewCursor();
  for (int i = 1; i <= kEmployees; ++i) {
    char num[16];
    std::snprintf(num, sizeof num, "%06d", i);
    Check(c->Append());
    Check(c->SetString("EMP_HID", std::to_string(i)));
    Check(c->SetString("EMP_NUM", num));
    Check(c->SetString("SURNAME", "Surname" + std::to_string(i % 997)));
    Check(c->SetString("FIRSTNAME", "First" + std::to_string(i % 101)));
    Check(c->SetString("GRADE_CODE", std::to_string(i % 7)));
    Check(c->SetString("DEPT_CODE", std::to_string(i % 23)));
    Check(c->SetString("START_DATE", "20100105"));
    Check(c->SetString("DAYSLEFT", "12.50"));
    Check(c->Post());
  }
  c.reset();
  Check(table->AddTag("EMP_NUM", "EMP_NUM"));
}

// The data folder, made once per run.
QString DataFolder() {
  static QTemporaryDir dir;
  static const bool made = (MakeEmployees(dir.path()), true);
  (void)made;
  return dir.path();
}

std::unique_ptr<data::Table> OpenEmployees() {
  auto t = std::make_unique<data::Table>();
  t->SetDatabaseName(DataFolder());
  t->SetTableName("EMPLOYEE.DBF");
  t->SetIndexName("EMP_NUM");
  t->Open();
  return t;
}

void BM_ModelOpen(benchmark::State& state) {
  auto table = OpenEmployees();
  for (auto _ : state) {
    data::DataSetModel model(table.get());
    benchmark::DoNotOptimize(model.rowCount());
  }
  state.counters["rows"] = kEmployees;
}

void BM_ModelPostOneRow(benchmark::State& state) {
  auto table = OpenEmployees();
  data::DataSetModel model(table.get());
  table->First();
  int n = 0;
  for (auto _ : state) {
    table->Edit();
    table->FieldByName("FIRSTNAME").SetAsString(QString("Edited%1").arg(++n));
    table->Post();
  }
  benchmark::DoNotOptimize(model.rowCount());
}

}  // namespace

BENCHMARK(BM_ModelOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelPostOneRow)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

namespace {

void BM_WalkBookmarks(benchmark::State& state) {
  auto table = OpenEmployees();
  for (auto _ : state) {
    int n = 0;
    table->ForEachRow([&] {
      benchmark::DoNotOptimize(table->GetBookmark());
      ++n;
    });
    benchmark::DoNotOptimize(n);
  }
}

}  // namespace
BENCHMARK(BM_WalkBookmarks)->Unit(benchmark::kMillisecond);
