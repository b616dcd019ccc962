// The table engine against SQLite on an absence table of a large organisation:
// 10,000 employees with 50 absences each (500,000 rows), the three tags of the
// absence table, a single posted edit of one absence, and the seek-and-scan
// of one employee's absences that every balance and employee window does.
//
//   build-rel/bench/xbase_bench [--benchmark_filter=...]
//
// Both engines make every commit durable (synced to disk) and run in one
// process. SQLite keeps its defaults (rollback journal, synchronous=FULL)
// and gets a memory mapping of the whole file and a page cache as large as
// the engine's node cache (96 MB); its bulk inserts run in one transaction
// through a prepared statement, its edit is an autocommit UPDATE. The engine
// appends in bulk in an exclusive open (the rows and keys held back and
// committed once); its edit is a shared open's Edit and Post.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "xbase/xbase.h"

namespace {

constexpr int kEmployees = 10000;
constexpr int kPerEmployee = 50;
constexpr int kRows = kEmployees * kPerEmployee;

const char* kFields =
    "EMP_HID,Numeric,10,0;TRANS_HID,Numeric,10,0;TRANS_CODE,Numeric,10,0;START_DATE,Date;"
    "END_DATE,Date;PRD_CODE,Numeric,10,0;DURATION,Numeric,8,2;TAKEN,Char,2;COMMENTS,Memo;"
    "SIGNATURE,Char,30;APPROVER,Numeric,10,0;";

struct Tag {
  const char* name;
  const char* expr;
  const char* sqlite_columns;
};
const Tag kTags[] = {
    {"EMP_HID", "STR(EMP_HID,10)+DTOS(START_DATE)", "emp_hid, start_date"},
    {"EMP_HID2", "STR(EMP_HID,10)+STR(TRANS_HID,5)", "emp_hid, trans_hid"},
    {"SIGNATURE", "SIGNATURE", "signature"},
};

std::string Dir() {
  static std::string dir = [] {
    std::string d = "/tmp/xbase_bench_" + std::to_string(getpid());
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// Row i of the table: absences arrive in time order, so one employee's rows
// are spread over the whole file.
struct Row {
  int emp, trans, code;
  int32_t start;
  double duration;
  std::string signature;
};
Row MakeRow(int i) {
  Row r;
  r.emp = 1 + i % kEmployees;
  r.trans = 1 + i / kEmployees;
  r.code = 1 + i % 7;
  r.start = xbase::JulianDay(2015, 1, 1) + (i / kEmployees) * 60 + i % 37;
  r.duration = 1 + (i % 4) * 0.5;
  char sig[32];
  std::snprintf(sig, sizeof sig, "%X-%X-%X", r.emp, r.trans, 0x47E94AE5u + unsigned(i));
  r.signature = sig;
  return r;
}

void Check(const xbase::Status& s, benchmark::State& state) {
  if (!s.ok()) state.SkipWithError(s.ToString().c_str());
}

std::string XbasePath(const char* name = "TRANSACT") { return Dir() + "/" + name + ".DBF"; }
std::string SqlitePath(const char* name = "transact") { return Dir() + "/" + name + ".db"; }

constexpr int kSqliteCacheKib = 96 * 1024;   // the engine's node cache (CdxFile)
constexpr long long kSqliteMap = 1LL << 30;  // the engine maps whole files

// The table with the tags when `indexed`, then every row appended.
void XbaseFill(benchmark::State& state, const char* name = "TRANSACT", bool indexed = false) {
  std::vector<xbase::FieldDef> fields;
  Check(xbase::ParseFieldList(kFields, &fields), state);
  Check(xbase::Table::Create(XbasePath(name), fields), state);
  std::unique_ptr<xbase::Table> t;
  Check(xbase::Table::Open(XbasePath(name), xbase::OpenMode::kExclusive, &t), state);
  if (indexed) {
    for (const Tag& tag : kTags) Check(t->AddTag(tag.name, tag.expr), state);
  }
  auto c = t->NewCursor();
  for (int i = 0; i < kRows; ++i) {
    Row r = MakeRow(i);
    (void)c->Append();
    (void)c->SetNumber(0, r.emp);
    (void)c->SetNumber(1, r.trans);
    (void)c->SetNumber(2, r.code);
    (void)c->SetDate(3, r.start);
    (void)c->SetDate(4, r.start + 2);
    (void)c->SetNumber(6, r.duration);
    (void)c->SetString(7, "U");
    (void)c->SetString(9, r.signature);
    xbase::Status s = c->Post();
    if (!s.ok()) return Check(s, state);
  }
  c.reset();
  Check(t->Flush(), state);
}

void XbaseIndex(benchmark::State& state) {
  std::unique_ptr<xbase::Table> t;
  Check(xbase::Table::Open(XbasePath(), xbase::OpenMode::kExclusive, &t), state);
  for (const Tag& tag : kTags) Check(t->AddTag(tag.name, tag.expr), state);
}

void Exec(sqlite3* db, const std::string& sql, benchmark::State& state) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    state.SkipWithError(err ? err : "sqlite error");
    sqlite3_free(err);
  }
}

sqlite3* SqliteOpen(const char* name = "transact") {
  sqlite3* db = nullptr;
  sqlite3_open(SqlitePath(name).c_str(), &db);
  const std::string pragmas = "PRAGMA mmap_size=" + std::to_string(kSqliteMap) +
                              "; PRAGMA cache_size=-" + std::to_string(kSqliteCacheKib);
  sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr);
  return db;
}

void SqliteIndexes(sqlite3* db, benchmark::State& state) {
  for (const Tag& tag : kTags) {
    Exec(db, std::string("DROP INDEX IF EXISTS ix_") + tag.name, state);
    Exec(db,
         std::string("CREATE INDEX ix_") + tag.name + " ON transact(" + tag.sqlite_columns + ")",
         state);
  }
}

// The table (with the indexes when `indexed`), then every row inserted in one transaction.
void SqliteFill(benchmark::State& state, const char* name = "transact", bool indexed = false) {
  std::filesystem::remove(SqlitePath(name));
  sqlite3* db = SqliteOpen(name);
  Exec(db,
       "CREATE TABLE transact(emp_hid INTEGER, trans_hid INTEGER, trans_code INTEGER, "
       "start_date TEXT, end_date TEXT, prd_code INTEGER, duration REAL, taken TEXT, "
       "comments TEXT, signature TEXT, approver INTEGER)",
       state);
  if (indexed) SqliteIndexes(db, state);
  Exec(db, "BEGIN", state);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO transact(emp_hid,trans_hid,trans_code,start_date,end_date,"
                     "duration,taken,signature) VALUES(?,?,?,?,?,?,'U',?)",
                     -1, &ins, nullptr);
  for (int i = 0; i < kRows; ++i) {
    Row r = MakeRow(i);
    std::string start = xbase::JulianDayToIso(r.start), end = xbase::JulianDayToIso(r.start + 2);
    sqlite3_bind_int(ins, 1, r.emp);
    sqlite3_bind_int(ins, 2, r.trans);
    sqlite3_bind_int(ins, 3, r.code);
    sqlite3_bind_text(ins, 4, start.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 5, end.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(ins, 6, r.duration);
    sqlite3_bind_text(ins, 7, r.signature.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  Exec(db, "COMMIT", state);
  sqlite3_close(db);
}

void SqliteIndex(benchmark::State& state) {
  sqlite3* db = SqliteOpen();
  SqliteIndexes(db, state);
  sqlite3_close(db);
}

// --- bulk append -----------------------------------------------------------

void BM_BulkAppend_Xbase(benchmark::State& state) {
  for (auto _ : state) XbaseFill(state);
  state.SetItemsProcessed(state.iterations() * kRows);
}
void BM_BulkAppend_Sqlite(benchmark::State& state) {
  for (auto _ : state) SqliteFill(state);
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Appends to a table that has its tags (indexes) already: the import's case.
void BM_BulkAppendIndexed_Xbase(benchmark::State& state) {
  for (auto _ : state) XbaseFill(state, "INDEXED", true);
  state.SetItemsProcessed(state.iterations() * kRows);
}
void BM_BulkAppendIndexed_Sqlite(benchmark::State& state) {
  for (auto _ : state) SqliteFill(state, "indexed", true);
  state.SetItemsProcessed(state.iterations() * kRows);
}

// --- index build (the tables stay filled for the scans below) -------------

void BM_IndexBuild_Xbase(benchmark::State& state) {
  for (auto _ : state) XbaseIndex(state);
  state.SetItemsProcessed(state.iterations() * kRows * 3);
}
void BM_IndexBuild_Sqlite(benchmark::State& state) {
  for (auto _ : state) SqliteIndex(state);
  state.SetItemsProcessed(state.iterations() * kRows * 3);
}

// --- one absence edited: a new start date and signature (keys of two tags) -

void EnsureXbaseFilled(benchmark::State& state) {
  if (!std::filesystem::exists(Dir() + "/TRANSACT.CDX")) {
    XbaseFill(state);
    XbaseIndex(state);
  }
}

void EnsureSqliteFilled(benchmark::State& state) {
  if (!std::filesystem::exists(SqlitePath())) {
    SqliteFill(state);
    SqliteIndex(state);
  }
}

void BM_PostEdit_Xbase(benchmark::State& state) {
  EnsureXbaseFilled(state);
  ::sync();  // the fill's writes are not left for the edits' syncs to wait for
  std::unique_ptr<xbase::Table> t;
  Check(xbase::Table::Open(XbasePath(), xbase::OpenMode::kShared, &t), state);
  auto c = t->NewCursor();
  std::mt19937 rng(7);
  int64_t n = 0;
  for (auto _ : state) {
    const Row r = MakeRow(int(rng() % kRows));
    (void)c->Go(uint32_t(1 + rng() % kRows));
    (void)c->Edit();
    (void)c->SetDate(3, r.start + 1);
    (void)c->SetString(9, r.signature + "E");
    xbase::Status s = c->Post();
    if (!s.ok()) return Check(s, state);
    ++n;
  }
  state.SetItemsProcessed(n);
}

void BM_PostEdit_Sqlite(benchmark::State& state) {
  EnsureSqliteFilled(state);
  ::sync();
  sqlite3* db = SqliteOpen();
  sqlite3_stmt* up = nullptr;
  sqlite3_prepare_v2(db, "UPDATE transact SET start_date=?, signature=? WHERE rowid=?", -1, &up,
                     nullptr);
  std::mt19937 rng(7);
  int64_t n = 0;
  for (auto _ : state) {
    const Row r = MakeRow(int(rng() % kRows));
    const std::string start = xbase::JulianDayToIso(r.start + 1), sig = r.signature + "E";
    sqlite3_bind_text(up, 1, start.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(up, 2, sig.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(up, 3, int(1 + rng() % kRows));
    if (sqlite3_step(up) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
    sqlite3_reset(up);
    ++n;
  }
  sqlite3_finalize(up);
  sqlite3_close(db);
  state.SetItemsProcessed(n);
}

// --- seek one employee, scan their absences in date order -----------------

void BM_SeekScan_Xbase(benchmark::State& state) {
  EnsureXbaseFilled(state);
  std::unique_ptr<xbase::Table> t;
  Check(xbase::Table::Open(XbasePath(), xbase::OpenMode::kShared, &t), state);
  auto c = t->NewCursor();
  Check(c->SetOrder("EMP_HID"), state);
  std::mt19937 rng(42);
  int64_t rows = 0;
  double sum = 0;
  for (auto _ : state) {
    char key[16];
    std::snprintf(key, sizeof key, "%10d", 1 + int(rng() % kEmployees));
    bool found = false;
    (void)c->Seek(xbase::TextValue(key), xbase::SeekMode::kPrefix, &found);
    for (; found && !c->Eof(); (void)c->Next()) {
      if (c->Key().compare(0, 10, key) != 0) break;
      sum += c->GetNumber(6) + c->GetDate(3);
      ++rows;
    }
  }
  benchmark::DoNotOptimize(sum);
  if (rows != int64_t(state.iterations()) * kPerEmployee)
    state.SkipWithError("wrong number of rows");
  state.SetItemsProcessed(rows);
}

void BM_SeekScan_Sqlite(benchmark::State& state) {
  EnsureSqliteFilled(state);
  sqlite3* db = SqliteOpen();
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(
      db, "SELECT start_date, duration FROM transact WHERE emp_hid=? ORDER BY start_date", -1, &q,
      nullptr);
  std::mt19937 rng(42);
  int64_t rows = 0;
  double sum = 0;
  for (auto _ : state) {
    sqlite3_bind_int(q, 1, 1 + int(rng() % kEmployees));
    while (sqlite3_step(q) == SQLITE_ROW) {
      sum += sqlite3_column_double(q, 1) + double(sqlite3_column_bytes(q, 0));
      ++rows;
    }
    sqlite3_reset(q);
  }
  benchmark::DoNotOptimize(sum);
  sqlite3_finalize(q);
  sqlite3_close(db);
  if (rows != int64_t(state.iterations()) * kPerEmployee)
    state.SkipWithError("wrong number of rows");
  state.SetItemsProcessed(rows);
}

BENCHMARK(BM_BulkAppend_Xbase)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BulkAppend_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BulkAppendIndexed_Xbase)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BulkAppendIndexed_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_IndexBuild_Xbase)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IndexBuild_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PostEdit_Xbase)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_PostEdit_Sqlite)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_SeekScan_Xbase)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SeekScan_Sqlite)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Dir());
  return 0;
}
