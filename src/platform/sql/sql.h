// SQL over the xbase tables of one data directory.
//
// Database is one SQLite connection whose tables are the .DBF files of a data
// directory, presented through a virtual-table module (names without regard to
// case). Temporary tables elsewhere are named by their quoted path. SELECT results
// are read whole into a ResultSet; UPDATE / DELETE / INSERT are written through the
// engine (record locks, tags kept up to date).
//
// Thread-safety: a Database is not thread-safe; use one per thread. A ResultSet is
// an immutable value once returned and may be read from any thread.
// Ownership: Open() and Query() hand the new object to the caller in *out.
// Failure: every call returns xbase::Status. SQL errors are kInvalidArgument with
// SQLite's message and the statement; a table that is missing is kFileNotFound
// (5004) naming the table; engine errors (e.g. 5035 record locked) keep their code.
// Nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "xbase/status.h"

namespace sql {

// A value of a result column or a parameter. Text is UTF-8.
using Value = std::variant<std::monostate /*NULL*/, int64_t, double, std::string>;
// Named parameters: the name without ':' in any case, e.g. {"EMPNO", int64_t{12}}
// binds ":empno" or ":EMPNO".
using Params = std::vector<std::pair<std::string, Value>>;

// A whole result, materialised: all rows are read at Query time.
class ResultSet {
 public:
  int ColumnCount() const { return static_cast<int>(names_.size()); }
  // REQUIRES: 0 <= col < ColumnCount(). The name as SQLite gives it.
  const std::string& ColumnName(int col) const { return names_[col]; }
  // Column by name without regard to case; -1 if there is none.
  int ColumnIndex(std::string_view name) const;
  size_t RowCount() const { return ColumnCount() == 0 ? 0 : values_.size() / names_.size(); }
  // REQUIRES: row < RowCount(), 0 <= col < ColumnCount().
  const Value& ValueAt(size_t row, int col) const { return values_[row * names_.size() + col]; }

  // Live result: the statement was a single-table "select * from T [where ...]
  // [order by ...]" (no join, group, distinct, aggregate, limit). Then TablePath()
  // is T's .DBF and Recno(row) each row's record number; the caller edits and
  // deletes through the engine on that table. Otherwise TablePath() is empty.
  bool IsLive() const { return !table_path_.empty(); }
  const std::string& TablePath() const { return table_path_; }
  // REQUIRES: IsLive(), row < RowCount().
  uint32_t Recno(size_t row) const { return recnos_[row]; }

 private:
  friend class Database;
  std::vector<std::string> names_;
  std::vector<Value> values_;  // row-major, RowCount() * ColumnCount()
  std::string table_path_;     // non-empty only for a live result
  std::vector<uint32_t> recnos_;
};

// One SQLite connection over one data directory; not thread-safe.
class Database {
 public:
  // data_dir: the folder whose .DBF files are the tables (names without regard to
  // case, e.g. "employee", "EMPLOYEE", "Employee" all name EMPLOYEE.DBF).
  // Temporary tables elsewhere are named in statements by their quoted path, with
  // or without ".DBF", usually with an alias:
  //   select * from "/tmp/_T1A2F" TEMP where ...
  // On failure *out is left empty.
  static xbase::Status Open(const std::string& data_dir, std::unique_ptr<Database>* out);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::string& DataDir() const;
  // SELECT (or any statement returning rows). On failure *out is left empty.
  xbase::Status Query(std::string_view sql, const Params& params, std::unique_ptr<ResultSet>* out);
  // UPDATE / DELETE / INSERT: written through the engine; *changes = rows affected
  // (may be null).
  xbase::Status Execute(std::string_view sql, const Params& params, int* changes = nullptr);
  // Doubles single quotes and wraps in quotes: Quote("O'Neil") == "'O''Neil'".
  static std::string Quote(std::string_view text);

 private:
  struct Rep;
  explicit Database(std::unique_ptr<Rep> rep);
  std::unique_ptr<Rep> rep_;
};

}  // namespace sql
