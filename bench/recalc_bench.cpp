// The index rebuild and the full recalculation (core::TRecalc) over a data
// directory of 10,000 employees, made once per run straight through the
// engine: two holiday years (last year and this one), an entitlement row per
// employee and year, five absence codes, ten grades, and the absences spread
// over the employees and both years.
//
//   build-rel/bench/recalc_bench [--benchmark_filter=...]
//
// BM_IndexRebuild/Ours: the index-only run at 500,000 absences (every .CDX
// deleted, every catalogue tag added again, every table packed).
// BM_IndexRebuild/SQLite: SQLite building one index per catalogue tag (on the
// columns of its key expression) over native copies of the same tables, every
// column and every row, in a database file beside them; SQLite keeps its
// defaults and gets the mapping and page cache xbase_bench gives it.
// BM_FullRecalc/<absences>: the full run at 50,000 and 500,000 absences; ten
// times the absences should cost at most eleven times the time. Every row is
// posted through the rules; a post that changes nothing writes nothing.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/globals.h"
#include "core/recalc.h"
#include "core/userrecord.h"
#include "native.h"
#include "sql/sql.h"
#include "xbase/xbase.h"

namespace {

constexpr int kEmployees = 10000;
constexpr int kRebuildAbsences = 500000;

void Check(const xbase::Status& s) {
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.ToString().c_str());
    std::abort();
  }
}

QTemporaryDir& Root() {
  static QTemporaryDir dir;
  return dir;
}

std::string Ymd(const QDate& d) { return d.toString("yyyyMMdd").toStdString(); }

// Appends `rows` rows to table `file` of `dir` in one exclusive open, each
// filled by `row` (1-based).
void Fill(const QString& dir, const char* file, int rows,
          const std::function<void(xbase::Cursor&, int)>& row) {
  std::unique_ptr<xbase::Table> table;
  Check(xbase::Table::Open((dir + file).toStdString(), xbase::OpenMode::kExclusive, &table));
  auto c = table->NewCursor();
  for (int i = 1; i <= rows; ++i) {
    Check(c->Append());
    row(*c, i);
    Check(c->Post());
  }
}

void WriteLookups(const QString& dir, int year) {
  Fill(dir, "YEARS", 2, [&](xbase::Cursor& c, int i) {
    Check(c.SetNumber("YEAR_CODE", i));
    Check(c.SetString("DESCRIPT", std::to_string(year - 2 + i)));
    Check(c.SetString("YEAR_START", Ymd(QDate(year - 2 + i, 1, 1))));
    Check(c.SetString("YEAR_END", Ymd(QDate(year - 2 + i, 12, 31))));
  });
  Fill(dir, "GRADES", 10, [](xbase::Cursor& c, int i) {
    Check(c.SetNumber("GRADE_CODE", i));
    Check(c.SetString("GRADE_DESC", "Grade " + std::to_string(i)));
    Check(c.SetNumber("WORK_HRS", 39));
    Check(c.SetNumber("ANNUAL", 20 + i % 3));
    Check(c.SetNumber("CARRYFWD", 5));
    for (const char* day : {"MON", "TUE", "WED", "THU", "FRI"}) Check(c.SetString(day, "Y"));
    for (const char* day : {"SAT", "SUN"}) Check(c.SetString(day, "N"));
  });
  Fill(dir, "DEPTHEAD", 20, [](xbase::Cursor& c, int i) {
    Check(c.SetNumber("DEPT_CODE", i));
    Check(c.SetString("DEPT_DESC", "Department " + std::to_string(i)));
  });
  const char* actions = "DNNIN";
  const char* links[] = {"AL", "SL", "US", "", ""};
  Fill(dir, "TRANSCOD", 5, [&](xbase::Cursor& c, int i) {
    Check(c.SetNumber("TRANS_CODE", i));
    Check(c.SetString("DESCRIPT", "Code " + std::to_string(i)));
    Check(c.SetString("DEDUCTABLE", std::string(1, actions[i - 1])));
    Check(c.SetString("LINKTO", links[i - 1]));
  });
}

// Signatures are filled, so that every run does the same work.
void WriteEmployees(const QString& dir, int year) {
  Fill(dir, "EMPLOYEE", kEmployees, [&](xbase::Cursor& c, int i) {
    Check(c.SetNumber("EMP_HID", i));
    Check(c.SetString("EMP_NUM", QString("%1").arg(i, 6, 10, QChar('0')).toStdString()));
    Check(c.SetString("SURNAME", "Surname" + std::to_string(i % 997)));
    Check(c.SetString("FIRSTNAME", "First" + std::to_string(i % 101)));
    Check(c.SetNumber("DEPT_CODE", 1 + i % 20));
    Check(c.SetNumber("GRADE_CODE", 1 + i % 10));
    Check(c.SetString("START_DATE", Ymd(QDate(year - 2, 1, 1).addDays(-(i % 3000)))));
    Check(c.SetNumber("GROUP_ID", 1));
    Check(c.SetString("SIGNATURE", QString("E%1").arg(i).toStdString()));
  });
  Fill(dir, "EMPYEAR", 2 * kEmployees, [](xbase::Cursor& c, int r) {
    Check(c.SetNumber("EMP_HID", 1 + (r - 1) / 2));
    Check(c.SetNumber("YEAR_CODE", 1 + (r - 1) % 2));
    Check(c.SetNumber("LEAVE", 20 + r % 6));
    Check(c.SetNumber("SICK", 3));
  });
}

// Absence r of employee 1 + (r-1) % kEmployees, its k-th, alternately in last
// year and this one, lasting one to three days inside its year.
void WriteAbsences(const QString& dir, int year, int absences) {
  const char* taken = "UUYYAUYNRU";
  Fill(dir, "TRANSACT", absences, [&](xbase::Cursor& c, int r) {
    const int k = (r - 1) / kEmployees, i = 1 + (r - 1) % kEmployees;
    const QDate day = QDate(year - 1 + k % 2, 1, 1).addDays((k * 37 + i * 13) % 360);
    Check(c.SetNumber("EMP_HID", i));
    Check(c.SetNumber("TRANS_HID", k + 1));
    Check(c.SetNumber("TRANS_CODE", 1 + (i + k) % 5));
    Check(c.SetString("START_DATE", Ymd(day)));
    Check(c.SetString("END_DATE", Ymd(day.addDays(k % 3))));
    Check(c.SetNumber("DURATION", 1 + k % 3));
    Check(c.SetString("TAKEN", std::string(1, taken[(i + k) % 10])));
    Check(c.SetString("SIGNATURE", QString("S%1").arg(r).toStdString()));
  });
}

// The data directory with `absences` absences, made on first use.
QString DataDir(int absences) {
  static std::map<int, QString> dirs;
  QString& dir = dirs[absences];
  if (!dir.isEmpty()) return dir;
  dir = Root().filePath(QStringLiteral("data%1/").arg(absences));
  core::CreateDataDirectory(dir);
  const int year = QDate::currentDate().year();
  WriteLookups(dir, year);
  WriteEmployees(dir, year);
  WriteAbsences(dir, year, absences);
  return dir;
}

void LogOn(const QString& dir) {
  setenv("KIV_TEMP_DIR", Root().filePath("tmp").toLocal8Bit().constData(), 1);
  setenv("KIV_REGISTRY_FILE", Root().filePath("registry.ini").toLocal8Bit().constData(), 1);
  QDir().mkpath(Root().filePath("tmp"));
  core::ResetGlobalSettings(Root().filePath("ini/"), dir);
  core::GlobalSettings().User = std::make_shared<core::TUserRecord>(1, "BENCH", "", 0, 0);
}

// --- SQLite over native copies of the same tables

// "STR(EMP_HID,10)+DTOS(START_DATE)" -> "\"EMP_HID\",\"START_DATE\"".
std::string IndexColumns(const QString& expression) {
  std::string columns;
  for (QString part : expression.split('+')) {
    const int open = part.lastIndexOf('(');
    if (open >= 0) part = part.mid(open + 1).section(',', 0, 0).remove(')');
    columns += (columns.empty() ? "\"" : ",\"") + part.trimmed().toStdString() + "\"";
  }
  return columns;
}

void Exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), err ? err : "?");
    std::abort();
  }
}

// One index per catalogue tag: the statements that drop and make it.
struct NativeIndex {
  std::string drop, create;
};

std::vector<NativeIndex> NativeIndexes() {
  std::vector<NativeIndex> out;
  for (const core::TableSpec& table : core::Catalogue())
    for (const core::TagSpec& tag : table.tags) {
      const QString name = QString("I%1").arg(out.size());
      out.push_back(
          {QString("DROP INDEX IF EXISTS %1").arg(name).toStdString(),
           QString("CREATE INDEX %1 ON \"%2\"(%3)")
               .arg(name, table.file, QString::fromStdString(IndexColumns(tag.expression)))
               .toStdString()});
    }
  return out;
}

sqlite3* Native() {
  static sqlite3* db = [] {
    std::unique_ptr<sql::Database> ours;
    Check(sql::Database::Open(DataDir(kRebuildAbsences).toStdString(), &ours));
    sqlite3* native = nullptr;
    sqlite3_open(Root().filePath("native.db").toLocal8Bit().constData(), &native);
    Exec(native, "PRAGMA mmap_size=" + std::to_string(1LL << 30) + "; PRAGMA cache_size=-" +
                     std::to_string(96 * 1024));
    for (const core::TableSpec& table : core::Catalogue())
      bench::CopyToNative(*ours, native, table.file.toStdString());
    return native;
  }();
  return db;
}

void BM_IndexRebuild(benchmark::State& state) {
  if (state.range(0) == 0) {
    LogOn(DataDir(kRebuildAbsences));
    for (auto _ : state) core::TRecalc(false).Run({});
  } else {
    sqlite3* db = Native();
    const std::vector<NativeIndex> indexes = NativeIndexes();
    for (auto _ : state) {
      state.PauseTiming();
      for (const NativeIndex& i : indexes) Exec(db, i.drop);
      state.ResumeTiming();
      for (const NativeIndex& i : indexes) Exec(db, i.create);
    }
  }
  state.counters["absences"] = kRebuildAbsences;
}

// The first run on a directory fills in what its rows were made without (every
// employee's balance, last year's carry-forward), so every employee row is
// written; it is timed apart (first_run_ms). The runs measured find the rows
// as the rules leave them.
void BM_FullRecalc(benchmark::State& state) {
  const int absences = int(state.range(0));
  LogOn(DataDir(absences));
  static std::map<int, double> first_run_ms;
  if (!first_run_ms.count(absences)) {
    const auto start = std::chrono::steady_clock::now();
    core::TRecalc(true).Run({});
    first_run_ms[absences] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  for (auto _ : state) core::TRecalc(true).Run({});
  state.counters["absences"] = absences;
  state.counters["first_run_ms"] = first_run_ms[absences];
}

}  // namespace

BENCHMARK(BM_IndexRebuild)->ArgName("SQLite")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRecalc)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
