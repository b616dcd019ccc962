// Database: one SQLite connection whose tables are virtual tables over .DBF files.
//
// A statement runs in these steps (Rep::RunOnce):
//   1. rewrite.h: quoted table paths become generated virtual-table names (made
//      on first use), and a live SELECT gets its table's rowid as a last column;
//   2. prepare; on "no such table: X" X.DBF of the data directory (any case) is
//      attached as virtual table X and the prepare tried again;
//   3. named parameters are bound from Params (names without regard to case);
//   4. every row is read into the ResultSet, then the statement is finalised and
//      the engine handles of the tables are closed (ModuleContext::ReleaseTables).
// A table whose file changed its columns since it was attached is dropped and
// the statement run again, unless it has written rows already.
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

#include "sql/internal/rewrite.h"
#include "sql/internal/vtab.h"
#include "sql/sql.h"
#include "xbase/ascii.h"
#include "xbase/xbase.h"

namespace sql {
namespace {

using xbase::Status;

Status SqlError(std::string_view message, std::string_view sql) {
  return Status::InvalidArgument(
      "", "SQL error: " + std::string(message) + "; statement: " + std::string(sql));
}

// The connection is opened without mutexes, so the column's value may be read
// through sqlite3_value_* directly: one column call per value instead of three.
Value ColumnValue(sqlite3_stmt* stmt, int col) {
  sqlite3_value* v = sqlite3_column_value(stmt, col);
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
      return static_cast<int64_t>(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
      return sqlite3_value_double(v);
    case SQLITE_NULL:
      return std::monostate();
    case SQLITE_BLOB: {
      const void* p = sqlite3_value_blob(v);
      return std::string(static_cast<const char*>(p), sqlite3_value_bytes(v));
    }
    default: {
      const unsigned char* p = sqlite3_value_text(v);
      return std::string(reinterpret_cast<const char*>(p), sqlite3_value_bytes(v));
    }
  }
}

// Finalises on every path out.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  ~Statement() { sqlite3_finalize(stmt); }
};

}  // namespace

int ResultSet::ColumnIndex(std::string_view name) const {
  for (size_t i = 0; i < names_.size(); ++i)
    if (xbase::EqualsIgnoreCase(names_[i], name)) return static_cast<int>(i);
  return -1;
}

struct Database::Rep {
  std::string data_dir;
  internal::ModuleContext ctx;  // outlives db (closed in the destructor body)
  sqlite3* db = nullptr;
  std::map<std::string, std::string> path_names;  // table path -> virtual table name
  int next_name = 1;

  explicit Rep(const std::string& dir) : data_dir(dir), ctx(dir) {}
  ~Rep() { sqlite3_close_v2(db); }

  Status Exec(const std::string& sql);
  Status BindPath(const std::string& path, std::string* name);
  Status AttachDataTable(const std::string& name);
  Status Prepare(std::string_view original, const std::string& sql, Statement* st);
  Status Bind(sqlite3_stmt* stmt, const Params& params);
  Status Step(std::string_view original, Statement* st, ResultSet* rs,
              const std::string& live_table, bool* retry);
  Status RunOnce(std::string_view sql, const Params& params, ResultSet* rs, bool* retry);
  Status Run(std::string_view sql, const Params& params, ResultSet* rs, int* changes);
};

Status Database::Rep::Exec(const std::string& sql) {
  ctx.last_error = Status::Ok();
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) == SQLITE_OK) return Status::Ok();
  std::string message = err ? err : sqlite3_errmsg(db);
  sqlite3_free(err);
  return ctx.last_error.ok() ? SqlError(message, sql) : ctx.last_error;
}

Status Database::Rep::BindPath(const std::string& path, std::string* name) {
  std::string key = path;
  if (std::filesystem::path(key).extension().empty()) key += ".DBF";
  if (auto it = path_names.find(key); it != path_names.end()) {
    *name = it->second;
    return Status::Ok();
  }
  *name = "xbase_path_" + std::to_string(next_name++);
  XBASE_RETURN_IF_ERROR(Exec(internal::CreateTableSql(*name, key)));
  path_names[key] = *name;
  return Status::Ok();
}

Status Database::Rep::AttachDataTable(const std::string& name) {
  if (!xbase::Table::Exists(data_dir, name))
    return Status::NotFound(data_dir + "/" + name + ".DBF", "Table not found: " + name);
  return Exec(internal::CreateTableSql(xbase::AsciiUpper(name), data_dir + "/" + name));
}

Status Database::Rep::Prepare(std::string_view original, const std::string& sql, Statement* st) {
  std::vector<std::string> attached;
  for (;;) {
    ctx.last_error = Status::Ok();
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st->stmt, &tail);
    if (rc == SQLITE_OK) {
      if (!st->stmt) return SqlError("empty statement", original);
      if (!internal::SingleStatement(sql, tail - sql.c_str()))
        return SqlError("only one statement at a time", original);
      return Status::Ok();
    }
    if (!ctx.last_error.ok()) return ctx.last_error;
    const std::string message = sqlite3_errmsg(db);
    const std::string prefix = "no such table: ";
    if (message.rfind(prefix, 0) != 0) return SqlError(message, original);
    const std::string name = message.substr(prefix.size());
    if (name.find('.') != std::string::npos ||
        std::find_if(attached.begin(), attached.end(), [&](const std::string& a) {
          return xbase::EqualsIgnoreCase(a, name);
        }) != attached.end())
      return SqlError(message, original);
    XBASE_RETURN_IF_ERROR(AttachDataTable(name));
    attached.push_back(name);
  }
}

Status Database::Rep::Bind(sqlite3_stmt* stmt, const Params& params) {
  const int n = sqlite3_bind_parameter_count(stmt);
  for (int i = 1; i <= n; ++i) {
    const char* raw = sqlite3_bind_parameter_name(stmt, i);
    if (!raw)
      return Status::InvalidArgument("", "SQL error: only named parameters (:NAME) are supported");
    const std::string_view name = std::string_view(raw).substr(1);
    auto it = std::find_if(params.begin(), params.end(), [&](const auto& p) {
      const std::string_view given = p.first;
      return xbase::EqualsIgnoreCase(given.substr(given.rfind(':', 0) == 0 ? 1 : 0), name);
    });
    if (it == params.end())
      return Status::InvalidArgument("", "SQL error: no value for parameter " + std::string(raw));
    const Value& v = it->second;
    int rc = SQLITE_OK;
    if (const int64_t* x = std::get_if<int64_t>(&v)) {
      rc = sqlite3_bind_int64(stmt, i, *x);
    } else if (const double* d = std::get_if<double>(&v)) {
      rc = sqlite3_bind_double(stmt, i, *d);
    } else if (const std::string* s = std::get_if<std::string>(&v)) {
      rc = sqlite3_bind_text(stmt, i, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    } else {
      rc = sqlite3_bind_null(stmt, i);
    }
    if (rc != SQLITE_OK) return SqlError(sqlite3_errmsg(db), raw);
  }
  return Status::Ok();
}

namespace {

// A live result has at most one row per record of its table. Room for that
// many rows (up to kReservedValues values) is made at the first row, so that a
// large result is not copied as it grows: each copy wrote fresh memory, which
// cost more than reading the rows. Room left over is given back at the end.
constexpr size_t kReservedValues = size_t{1} << 19;

void ReserveLiveRows(size_t records, int columns, std::vector<Value>* values,
                     std::vector<uint32_t>* recnos) {
  if (columns <= 0) return;
  const size_t rows = std::min(records, kReservedValues / size_t(columns));
  values->reserve(rows * size_t(columns));
  recnos->reserve(rows);
}

void GiveBackRoom(std::vector<Value>* values, std::vector<uint32_t>* recnos) {
  if (values->capacity() > 2 * values->size() + 1024) values->shrink_to_fit();
  if (recnos->capacity() > 2 * recnos->size() + 1024) recnos->shrink_to_fit();
}

}  // namespace

Status Database::Rep::Step(std::string_view original, Statement* st, ResultSet* rs,
                           const std::string& live_table, bool* retry) {
  sqlite3_stmt* stmt = st->stmt;
  const bool live = !live_table.empty();
  const int shown = sqlite3_column_count(stmt) - (live ? 1 : 0);
  for (int c = 0; c < shown; ++c) rs->names_.push_back(sqlite3_column_name(stmt, c));
  const uint64_t written = ctx.rows_written;
  ctx.last_error = Status::Ok();
  ctx.stale_table.clear();
  for (bool first = true;; first = false) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) {
      if (live) GiveBackRoom(&rs->values_, &rs->recnos_);
      return Status::Ok();
    }
    if (rc != SQLITE_ROW) break;
    if (first && live)  // the table is open now: its record count is current
      ReserveLiveRows(ctx.RecordCountOf(live_table), shown, &rs->values_, &rs->recnos_);
    for (int c = 0; c < shown; ++c) rs->values_.push_back(ColumnValue(stmt, c));
    if (live) rs->recnos_.push_back(static_cast<uint32_t>(sqlite3_column_int64(stmt, shown)));
  }
  const std::string message = sqlite3_errmsg(db);
  Status error = ctx.last_error.ok() ? SqlError(message, original) : ctx.last_error;
  sqlite3_finalize(stmt);
  st->stmt = nullptr;
  if (!ctx.stale_table.empty() && ctx.rows_written == written) {
    const std::string stale = ctx.stale_table;
    for (auto it = path_names.begin(); it != path_names.end();)
      it = xbase::EqualsIgnoreCase(it->second, stale) ? path_names.erase(it) : std::next(it);
    XBASE_RETURN_IF_ERROR(Exec("DROP TABLE temp." + internal::QuoteIdentifier(stale)));
    *retry = true;
  }
  return error;
}

Status Database::Rep::RunOnce(std::string_view sql, const Params& params, ResultSet* rs,
                              bool* retry) {
  auto binder = [this](const std::string& path, std::string* name) { return BindPath(path, name); };
  internal::Rewritten rw;
  XBASE_RETURN_IF_ERROR(internal::Rewrite(sql, data_dir, binder, &rw));
  Statement st;
  Status prepared = Prepare(sql, rw.sql, &st);
  if (!prepared.ok() && rw.live) {  // a shape the live rewrite misjudged: run it as written
    sqlite3_finalize(st.stmt);
    st.stmt = nullptr;
    XBASE_RETURN_IF_ERROR(internal::Rewrite(sql, data_dir, binder, &rw, /*allow_live=*/false));
    prepared = Prepare(sql, rw.sql, &st);
  }
  XBASE_RETURN_IF_ERROR(prepared);
  XBASE_RETURN_IF_ERROR(Bind(st.stmt, params));
  XBASE_RETURN_IF_ERROR(Step(sql, &st, rs, rw.live ? rw.live_table : std::string(), retry));
  if (rw.live) rs->table_path_ = ctx.PathOf(rw.live_table);
  if (rs->table_path_.empty()) rs->recnos_.clear();
  return Status::Ok();
}

Status Database::Rep::Run(std::string_view sql, const Params& params, ResultSet* rs, int* changes) {
  Status st;
  for (int attempt = 0; attempt < 3; ++attempt) {
    *rs = ResultSet();
    bool retry = false;
    const int before = sqlite3_total_changes(db);
    st = RunOnce(sql, params, rs, &retry);
    ctx.ReleaseTables();
    if (changes) *changes = sqlite3_total_changes(db) - before;
    if (!retry) break;
  }
  return st;
}

Database::Database(std::unique_ptr<Rep> rep) : rep_(std::move(rep)) {}
Database::~Database() = default;

Status Database::Open(const std::string& data_dir, std::unique_ptr<Database>* out) {
  out->reset();
  std::error_code ec;
  if (!std::filesystem::is_directory(data_dir, ec))
    return Status::NotFound(data_dir, "Data directory not found");
  auto rep = std::make_unique<Rep>(data_dir);
  // One thread per Database: SQLite's own locking per call would only cost.
  int rc =
      sqlite3_open_v2(":memory:", &rep->db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK) rc = internal::RegisterModule(rep->db, &rep->ctx);
  if (rc != SQLITE_OK)
    return Status::Error(xbase::ErrorCode::kCannotOpen, data_dir,
                         std::string("cannot start SQLite: ") + sqlite3_errstr(rc));
  out->reset(new Database(std::move(rep)));
  return Status::Ok();
}

const std::string& Database::DataDir() const { return rep_->data_dir; }

Status Database::Query(std::string_view sql, const Params& params,
                       std::unique_ptr<ResultSet>* out) {
  out->reset();
  auto rs = std::make_unique<ResultSet>();
  XBASE_RETURN_IF_ERROR(rep_->Run(sql, params, rs.get(), nullptr));
  *out = std::move(rs);
  return Status::Ok();
}

Status Database::Execute(std::string_view sql, const Params& params, int* changes) {
  ResultSet ignored;
  int n = 0;
  Status st = rep_->Run(sql, params, &ignored, &n);
  if (changes) *changes = n;
  return st;
}

std::string Database::Quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

}  // namespace sql
