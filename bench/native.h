// The native side of the SQL benchmarks: a table copied, every column and row
// as our SQL layer reads it, into a native SQLite database, and a statement
// run there with its whole result read, as our layer reads it.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "sql/sql.h"

namespace bench {

// Aborts when the table cannot be read.
inline void CopyToNative(sql::Database& from, sqlite3* to, const std::string& name) {
  std::unique_ptr<sql::ResultSet> rs;
  if (!from.Query("SELECT * FROM " + name, {}, &rs).ok()) std::abort();
  std::string create = "CREATE TABLE \"" + name + "\"(";
  std::string insert = "INSERT INTO \"" + name + "\" VALUES(";
  for (int c = 0; c < rs->ColumnCount(); ++c) {
    create += std::string(c ? "," : "") + "\"" + rs->ColumnName(c) + "\"";
    insert += c ? ",?" : "?";
  }
  sqlite3_exec(to, (create + ")").c_str(), nullptr, nullptr, nullptr);
  sqlite3_exec(to, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(to, (insert + ")").c_str(), -1, &st, nullptr);
  for (size_t r = 0; r < rs->RowCount(); ++r) {
    for (int c = 0; c < rs->ColumnCount(); ++c) {
      const sql::Value& v = rs->ValueAt(r, c);
      if (const auto* i = std::get_if<int64_t>(&v)) {
        sqlite3_bind_int64(st, c + 1, *i);
      } else if (const auto* d = std::get_if<double>(&v)) {
        sqlite3_bind_double(st, c + 1, *d);
      } else if (const auto* t = std::get_if<std::string>(&v)) {
        sqlite3_bind_text(st, c + 1, t->c_str(), -1, SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_null(st, c + 1);
      }
    }
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(to, "COMMIT", nullptr, nullptr, nullptr);
}

// Runs `statement` on `db` and reads every value; the number of rows.
inline size_t RunNative(sqlite3* db, const std::string& statement) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, statement.c_str(), -1, &st, nullptr);
  std::vector<sql::Value> values;
  size_t rows = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    ++rows;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER:
          values.emplace_back(int64_t{sqlite3_column_int64(st, c)});
          break;
        case SQLITE_FLOAT:
          values.emplace_back(sqlite3_column_double(st, c));
          break;
        case SQLITE_NULL:
          values.emplace_back();
          break;
        default:
          values.emplace_back(
              std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
      }
    }
  }
  sqlite3_finalize(st);
  benchmark::DoNotOptimize(values);
  return rows;
}

}  // namespace bench
