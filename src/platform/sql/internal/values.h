// Field values of the current row <-> SQLite values, for the virtual tables.
//
// Reading (SQL sees): C right-trimmed, Windows-1252 -> UTF-8, blank -> NULL;
// N/F with no decimals INTEGER (REAL if the text holds a fraction), else REAL,
// blank -> NULL; D 'yyyy-mm-dd', blank -> NULL; L 'T'/'F', blank -> NULL; M text
// (UTF-8), B bytes as a BLOB, no memo -> NULL. I INTEGER, Y REAL, other types
// their text.
// Writing: NULL blanks a field; text is converted UTF-8 -> Windows-1252; numbers
// for N are formatted by the engine (text must be a number); D takes
// 'yyyy-mm-dd' (or 'yyyymmdd'); L takes T/F/Y/N or a number (0 false).
//
// Thread-compatible. Failure: a value that does not fit the field is
// kInvalidArgument saying why; engine errors pass through. The caller names
// the field.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string_view>

#include "sql/sql.h"
#include "xbase/xbase.h"

namespace sql::internal {

// Receives one field value (ReadField calls exactly one method).
class ValueSink {
 public:
  virtual void Null() = 0;
  virtual void Integer(int64_t i) = 0;
  virtual void Real(double d) = 0;
  virtual void Text(std::string_view utf8) = 0;
  virtual void Blob(std::string_view bytes) = 0;

 protected:
  ~ValueSink() = default;
};

// Field `field` of the cursor's current row as SQL sees it.
xbase::Status ReadField(const xbase::Cursor& cursor, int field, const xbase::FieldDef& def,
                        ValueSink* sink);
// The same as the result of `ctx`.
xbase::Status ReadField(const xbase::Cursor& cursor, int field, const xbase::FieldDef& def,
                        sqlite3_context* ctx);
// The same for C, N, F and D fields read straight from `rec`, the cursor's
// record bytes (xbase::Cursor::record().data, not null): true when done, false
// when the value needs the cursor (ReadField then gives it).
bool ResultFromRecord(const char* rec, const xbase::FieldDef& def, sqlite3_context* ctx);
// The same as a Value (B and G bytes as a string; ResultValue makes them a
// BLOB again).
xbase::Status FieldValue(const xbase::Cursor& cursor, int field, const xbase::FieldDef& def,
                         sql::Value* out);
// Sets the result of `ctx` to a value FieldValue gave for a field like `def`.
void ResultValue(sqlite3_context* ctx, const sql::Value& value, const xbase::FieldDef& def);

// REQUIRES: cursor.state() != kBrowse.
xbase::Status WriteField(xbase::Cursor* cursor, int field, const xbase::FieldDef& def,
                         sqlite3_value* value);

// The SQLite column type for a field ("TEXT", "INTEGER", "REAL", "BLOB").
const char* DeclaredType(const xbase::FieldDef& def);

}  // namespace sql::internal
