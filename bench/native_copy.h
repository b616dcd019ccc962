// Copies a table, every column and row as our SQL layer reads it, into a
// native SQLite database, so that a benchmark can run the same statement on
// both. Aborts when the table cannot be read.
#pragma once

#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <variant>

#include "sql/sql.h"

namespace bench {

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

}  // namespace bench
