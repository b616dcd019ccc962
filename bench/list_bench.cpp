// The employee list at its scale, 10,000 employees, against Qt's SQL models
// over the same rows in native SQLite: opening the list (the live query of the
// list page with its grid model, against QSqlQueryModel) and one edit posted
// while the list shows it (against QSqlTableModel's setData and submit).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlTableModel>
#include <QTemporaryDir>
#include <QVariant>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "data/dataset_model.h"
#include "data/query.h"
#include "xbase/xbase.h"

namespace {

constexpr int kEmployees = 10000;

// Stops the whole program on the first failure, so that no figure is taken over a half-made table.
void Check(const xbase::Status& s) {
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.ToString().c_str());
    std::abort();
  }
}

// Zero-padded to six digits so that the order of the texts is the order of the numbers: 42 gives
// 000042, which sorts before 000100.
std::string Number(int i) {
  char num[16];
  std::snprintf(num, sizeof num, "%06d", i);
  return num;
}

// EMPLOYEE with kEmployees rows and its EMP_NUM tag in `folder`.
void MakeEmployees(const QString& folder) {
  const std::string path = folder.toStdString() + "/EMPLOYEE";
  std::vector<xbase::FieldDef> fields;
  Check(xbase::ParseFieldList(
      "EMP_HID,Numeric,10;EMP_NUM,Char,10;SURNAME,Char,30;FIRSTNAME,Char,30;START_DATE,Date;"
      "END_DATE,Date;DAYSLEFT,Numeric,6,2;GROUP_ID,Numeric,10;",
      &fields));
  Check(xbase::Table::Create(path, fields));
  std::unique_ptr<xbase::Table> table;
  Check(xbase::Table::Open(path, xbase::OpenMode::kExclusive, &table));
  auto c = table->NewCursor();
  // The names repeat with periods of 997 and 101, so row 1000 is Surname3, First91. MakeSqlite
  // uses the same formulas, and the two must change together for the comparison to hold.
  for (int i = 1; i <= kEmployees; ++i) {
    Check(c->Append());
    Check(c->SetString("EMP_HID", std::to_string(i)));
    Check(c->SetString("EMP_NUM", Number(i)));
    Check(c->SetString("SURNAME", "Surname" + std::to_string(i % 997)));
    Check(c->SetString("FIRSTNAME", "First" + std::to_string(i % 101)));
    Check(c->SetString("START_DATE", "20100105"));
    Check(c->SetString("DAYSLEFT", "12.50"));
    Check(c->SetString("GROUP_ID", "1"));
    Check(c->Post());
  }
  // The cursor is let go before the table is changed. The tag is built once over the finished rows
  // instead of being kept up through 10,000 posts.
  c.reset();
  Check(table->AddTag("EMP_NUM", "EMP_NUM"));
}

// The same rows in a native SQLite file, with an index on EMP_NUM.
void MakeSqlite(const QString& file) {
  // Registers the connection under the name bench, by which the Qt benchmarks find it again. It
  // stays open after db goes out of scope.
  QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench");
  db.setDatabaseName(file);
  if (!db.open()) std::abort();
  QSqlQuery q(db);
  q.exec(
      "CREATE TABLE EMPLOYEE (EMP_HID INTEGER PRIMARY KEY, EMP_NUM TEXT, SURNAME TEXT, "
      "FIRSTNAME TEXT, START_DATE TEXT, END_DATE TEXT, DAYSLEFT REAL, GROUP_ID INTEGER)");
  q.exec("CREATE INDEX EMP_NUM ON EMPLOYEE (EMP_NUM)");
  // One transaction around all the inserts; otherwise SQLite would commit each row by itself.
  db.transaction();
  q.prepare("INSERT INTO EMPLOYEE VALUES (?, ?, ?, ?, '2010-01-05', NULL, 12.5, 1)");
  for (int i = 1; i <= kEmployees; ++i) {
    q.bindValue(0, i);
    q.bindValue(1, QString::fromStdString(Number(i)));
    q.bindValue(2, QString("Surname%1").arg(i % 997));
    q.bindValue(3, QString("First%1").arg(i % 101));
    q.exec();
  }
  db.commit();
}

QString Folder() {
  static QTemporaryDir dir;
  // The comma expression runs both builders in order, and a static is initialised once, so later
  // calls only return the path. dir has to be declared first because the builders write into it.
  static const bool made = (MakeEmployees(dir.path()), MakeSqlite(dir.path() + "/native.db"), true);
  (void)made;
  return dir.path();
}

// Worked out before main starts and fixed for the whole run. The ISO form matters to SQLite, which
// compares END_DATE as text; there the column is NULL in every row, so all 10,000 pass.
const QString kWhere = QString("WHERE ((END_DATE IS NULL) OR END_DATE > '%1')")
                           .arg(QDate::currentDate().toString("yyyy-MM-dd"));

// Returns the query set up but not open, so that the caller decides where the cost of opening
// falls.
std::unique_ptr<data::Query> ListQuery() {
  auto query = std::make_unique<data::Query>();
  query->SetDatabaseName(Folder());
  query->SetRequestLive(true);
  query->SetSQL(QStringList{"SELECT * FROM EMPLOYEE", kWhere, "ORDER BY EMP_NUM"});
  return query;
}

void BM_ListOpen(benchmark::State& state) {
  for (auto _ : state) {
    auto query = ListQuery();
    query->Open();
    // The model works on the query it is given, so it is declared after it and destroyed before
    // it.
    data::DataSetModel model(query.get());
    benchmark::DoNotOptimize(model.rowCount());
  }
  state.counters["rows"] = kEmployees;
}

void BM_ListOpen_QSqlQueryModel(benchmark::State& state) {
  // Called for its side effect: without it no connection named bench exists yet.
  Folder();
  QSqlDatabase db = QSqlDatabase::database("bench");
  for (auto _ : state) {
    QSqlQueryModel model;
    model.setQuery("SELECT * FROM EMPLOYEE " + kWhere + " ORDER BY EMP_NUM", db);
    while (model.canFetchMore()) model.fetchMore();  // every row, as the list reads them
    benchmark::DoNotOptimize(model.rowCount());
  }
  state.counters["rows"] = kEmployees;
}

void BM_ListEdit(benchmark::State& state) {
  auto query = ListQuery();
  query->Open();
  data::DataSetModel model(query.get());
  // From the first row this leads to EMP_NUM 005001, the row that index 5000 gives in the Qt
  // benchmark.
  query->MoveBy(5000);
  int n = 0;
  for (auto _ : state) {
    query->Edit();
    // The counter makes each text new, so every post really changes the row.
    query->FieldByName("FIRSTNAME").SetAsString(QString("Edited%1").arg(++n));
    query->Post();
  }
  benchmark::DoNotOptimize(model.rowCount());
}

void BM_ListEdit_QSqlTableModel(benchmark::State& state) {
  Folder();
  QSqlTableModel model(nullptr, QSqlDatabase::database("bench"));
  model.setTable("EMPLOYEE");
  model.setEditStrategy(QSqlTableModel::OnManualSubmit);
  // Column 1 is EMP_NUM. The sort is only noted here and takes effect with select.
  model.setSort(1, Qt::AscendingOrder);
  model.select();
  while (model.canFetchMore()) model.fetchMore();
  // The model fetches in batches, so this row can be edited only once all the rows are in. That is
  // why the fetch loop runs before the first edit and again after each submit.
  const int row = 5000;
  int n = 0;
  for (auto _ : state) {
    // Column 3 is FIRSTNAME. Under OnManualSubmit the change is only held in the model until
    // submitAll writes it.
    model.setData(model.index(row, 3), QString("Edited%1").arg(++n));
    if (!model.submitAll()) std::abort();
    while (model.canFetchMore()) model.fetchMore();  // submitAll selects again
  }
  benchmark::DoNotOptimize(model.rowCount());
}

}  // namespace

BENCHMARK(BM_ListOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListOpen_QSqlQueryModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListEdit_QSqlTableModel)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Qt's SQL drivers need an application object, so it is made before any benchmark can open the
  // connection.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
