// Statement text before SQLite sees it: table paths and live results.
//
// Tokenize() splits SQL into tokens without interpreting it (string literals,
// quoted identifiers, comments and parameters are single tokens). Rewrite()
// replaces a quoted table path in a table position (after FROM, JOIN, a comma of
// a FROM list, INTO, UPDATE) by the name a binder gives it; string literals and
// every other identifier are left as written. It also recognises a live
// statement: a single-table "SELECT * | col, ... FROM T [alias] [WHERE ...]
// [ORDER BY ...]" without joins, grouping, DISTINCT, function calls in the select
// list, LIMIT or compound parts; for one it appends the table's rowid as the
// last result column.
//
// Plain functions without state: thread-safe. Failure: the binder's Status is
// passed back; the text itself is never rejected here (SQLite reports errors).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/status.h"

namespace sql::internal {

enum class TokenKind {
  kSpace,   // blanks and comments
  kWord,    // keyword or bare identifier
  kQuoted,  // "ident", [ident] or `ident`
  kString,  // 'literal'
  kNumber,
  kParam,  // :NAME @NAME $NAME ?NNN
  kPunct,  // one character of anything else
};

struct Token {
  TokenKind kind;
  size_t begin;  // byte offsets into the statement
  size_t end;
};

std::vector<Token> Tokenize(std::string_view sql);

// The identifier a kQuoted token stands for (quotes removed, doubled ones
// undone); a kWord token's text as is.
std::string IdentifierText(std::string_view sql, const Token& t);

// A double-quoted identifier for SQL text: "a""b".
std::string QuoteIdentifier(std::string_view name);

// Gives the SQL name of the virtual table over `path` (already made absolute
// against the data directory).
using PathBinder = std::function<xbase::Status(const std::string& path, std::string* name)>;

struct Rewritten {
  std::string sql;
  bool live = false;
  std::string live_table;  // the live statement's table as SQL names it after rewriting
};

// A quoted identifier names a table path when it holds '/' or '\\' or ends
// with ".DBF" (any case). Relative paths are taken against data_dir. With
// allow_live false the statement is never treated as live.
xbase::Status Rewrite(std::string_view sql, const std::string& data_dir, const PathBinder& binder,
                      Rewritten* out, bool allow_live = true);

// True when what follows the first statement is only blanks, comments and ';'.
bool SingleStatement(std::string_view sql, size_t tail_offset);

}  // namespace sql::internal
