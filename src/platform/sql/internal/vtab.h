// The "xbase" SQLite module: one virtual table per .DBF file (vtab.cpp).
//
// ModuleContext is the module's state for one connection: the virtual tables
// made so far, the engine Status of the last failing module call (so that
// Database can hand back the engine's own code, e.g. 5035), and counters the
// tests read. Tables keep an engine Table handle (and a lookup cache, vtab.cpp)
// only while statements run: Database calls ReleaseTables() after each
// statement, so exclusive opens, Pack and Create elsewhere in the process are
// not blocked by an idle connection, and each statement reads what others
// wrote before it.
//
// Thread-safety: that of its sqlite3 connection (none; one thread).
// Ownership: the context outlives the connection it is registered with.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/status.h"

namespace sql::internal {

struct VTable;

class ModuleContext {
 public:
  explicit ModuleContext(std::string data_dir) : data_dir_(std::move(data_dir)) {}
  ModuleContext(const ModuleContext&) = delete;
  ModuleContext& operator=(const ModuleContext&) = delete;

  const std::string& data_dir() const { return data_dir_; }

  // The .DBF behind the virtual table `name` (any case); "" when none.
  std::string PathOf(std::string_view name) const;
  // Records (deleted ones included) of the table `name` (any case) as of its
  // last open; 0 when there is no such table.
  uint32_t RecordCountOf(std::string_view name) const;
  // Closes the engine handles of tables that have no open cursor.
  void ReleaseTables();

  xbase::Status last_error;  // set by the module on failure; cleared by Database
  std::string stale_table;   // a table whose file no longer has the declared columns
  uint64_t rows_visited = 0;
  uint64_t rows_written = 0;

 private:
  friend struct VTable;
  std::string data_dir_;
  std::vector<VTable*> tables_;
};

// Registers the module "xbase" on `db`, its client data being `ctx`.
int RegisterModule(sqlite3* db, ModuleContext* ctx);

// CREATE VIRTUAL TABLE temp."name" USING xbase('path').
std::string CreateTableSql(std::string_view name, std::string_view path);

}  // namespace sql::internal
