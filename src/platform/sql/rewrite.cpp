// Statement rewriting: quoted table paths and the rowid of live results.
#include "sql/internal/rewrite.h"
#include "xbase/ascii.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

namespace sql::internal {
namespace {

// Cuts an SQL statement into tokens, finds the ones standing where a table is named, and swaps
// quoted file paths there for the names the binder returns. For a plain single-table SELECT it
// also adds the table's _rowid_ as a last column, so that result rows can be traced back to
// records. Rewrite drives this in a fixed order: tokens, table positions, binder calls, the live
// check, then the edits in one pass. Edits are collected first because token offsets refer to the
// original text, which is never changed in place.
bool IsIdentStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool IsIdentChar(unsigned char c) { return IsIdentStart(c) || std::isdigit(c) || c == '$'; }

// End of a run delimited by `close` where a doubled `close` stands for itself.
size_t QuotedEnd(std::string_view s, size_t i, char close) {
  // i comes in on the opening delimiter, so the scan starts one byte after it.
  for (++i; i < s.size(); ++i) {
    if (s[i] != close) continue;
    // A doubled delimiter is passed over as a pair, so 'O''Neil' stays one token. Brackets have no
    // such escape: the first ] ends the name.
    if (close != ']' && i + 1 < s.size() && s[i + 1] == close) {
      ++i;
      continue;
    }
    return i + 1;
  }
  return s.size();  // unterminated: SQLite reports it
}

// Takes one comment or one run of blanks, not a mix; blanks after a comment become a token of
// their own. An unterminated comment runs to the end of the text.
size_t SpaceEnd(std::string_view s, size_t i) {
  if (s.compare(i, 2, "--") == 0) {
    size_t nl = s.find('\n', i);
    return nl == std::string_view::npos ? s.size() : nl + 1;
  }
  if (s.compare(i, 2, "/*") == 0) {
    size_t e = s.find("*/", i + 2);
    return e == std::string_view::npos ? s.size() : e + 2;
  }
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

size_t NumberEnd(std::string_view s, size_t i) {
  while (i < s.size()) {
    unsigned char c = s[i];
    // A sign belongs to the number only right after an e, so 1e-5 is one token while 1-5 is three.
    // Reading s[i - 1] needs i >= 1, which holds because NextToken passes the position after the
    // first digit or point.
    if ((c == '+' || c == '-') && (s[i - 1] == 'e' || s[i - 1] == 'E')) {
      ++i;
    } else if (std::isalnum(c) || c == '.' || c == '_') {
      ++i;
    } else {
      break;
    }
  }
  return i;
}

Token NextToken(std::string_view s, size_t i) {
  const unsigned char c = s[i];
  // The end is at least one past the start, so Tokenize advances on each round and cannot loop
  // forever.
  auto tok = [&](TokenKind k, size_t end) { return Token{k, i, std::max(end, i + 1)}; };
  if (std::isspace(c) || s.compare(i, 2, "--") == 0 || s.compare(i, 2, "/*") == 0)
    return tok(TokenKind::kSpace, SpaceEnd(s, i));
  if (c == '\'') return tok(TokenKind::kString, QuotedEnd(s, i, '\''));
  if (c == '"') return tok(TokenKind::kQuoted, QuotedEnd(s, i, '"'));
  if (c == '`') return tok(TokenKind::kQuoted, QuotedEnd(s, i, '`'));
  if (c == '[') return tok(TokenKind::kQuoted, QuotedEnd(s, i, ']'));
  if (std::isdigit(c) || (c == '.' && i + 1 < s.size() && std::isdigit((unsigned char)s[i + 1])))
    return tok(TokenKind::kNumber, NumberEnd(s, i + 1));
  if (IsIdentStart(c)) {
    size_t e = i + 1;
    while (e < s.size() && IsIdentChar(s[e])) ++e;
    return tok(TokenKind::kWord, e);
  }
  // A marker with no name or number behind it, such as a bare ?, falls through to punctuation.
  if ((c == ':' || c == '@' || c == '$' || c == '?') && i + 1 < s.size() && IsIdentChar(s[i + 1])) {
    size_t e = i + 1;
    while (e < s.size() && IsIdentChar(s[e])) ++e;
    return tok(TokenKind::kParam, e);
  }
  // Operators of two characters come out as two tokens. That is enough here, since the parser
  // looks only at single characters such as brackets, commas, dots, stars and semicolons.
  return tok(TokenKind::kPunct, i + 1);
}

bool OneOf(const std::string& w, std::initializer_list<const char*> words) {
  for (const char* x : words)
    if (w == x) return true;
  return false;
}

// Words that end a table reference instead of naming its alias.
bool IsClauseWord(const std::string& w) {
  // The comparison is exact, so w must already be in upper case, as Parser::word returns it.
  return OneOf(
      w, {"WHERE",  "GROUP",     "ORDER",  "HAVING",  "LIMIT",   "JOIN",    "LEFT",  "RIGHT",
          "FULL",   "INNER",     "OUTER",  "CROSS",   "NATURAL", "ON",      "USING", "UNION",
          "EXCEPT", "INTERSECT", "WINDOW", "SET",     "VALUES",  "INDEXED", "NOT",   "RETURNING",
          "SELECT", "FROM",      "AS",     "DEFAULT", "OFFSET"});
}

// A slash of either kind, or a .DBF ending with something before it. A quoted name such as
// "employee" is no path and stays an ordinary identifier.
bool IsPathLike(const std::string& name) {
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return true;
  return name.size() > 4 && xbase::AsciiUpper(name.substr(name.size() - 4)) == ".DBF";
}

// Replaces the bytes from begin up to, not including, end of the original statement; begin == end
// inserts without removing anything.
struct Edit {
  size_t begin, end;
  std::string text;
};

// One parse over the significant tokens of a statement.
class Parser {
 public:
  // Dropping the blanks makes neighbouring tokens neighbours by index, which the look-ahead in the
  // methods below relies on. Only a view of the statement is kept, so its text must outlive the
  // parser.
  Parser(std::string_view sql, const std::vector<Token>& all) : sql_(sql) {
    for (const Token& t : all)
      if (t.kind != TokenKind::kSpace) toks_.push_back(t);
  }

  // Indexes (into toks_) of tokens in table positions.
  std::vector<size_t> TableTokens() const;
  // For a live statement: index of its FROM, its table and its alias (or npos).
  bool LiveShape(size_t* from, size_t* table, size_t* alias) const;

  const Token& tok(size_t i) const { return toks_[i]; }
  std::string_view text(size_t i) const {
    return sql_.substr(toks_[i].begin, toks_[i].end - toks_[i].begin);
  }
  // Empty past the end and for tokens that are not words, so callers can look ahead without a
  // bounds check.
  std::string word(size_t i) const {
    return i < toks_.size() && toks_[i].kind == TokenKind::kWord ? xbase::AsciiUpper(text(i))
                                                                 : std::string();
  }
  bool punct(size_t i, char c) const {
    return i < toks_.size() && toks_[i].kind == TokenKind::kPunct && sql_[toks_[i].begin] == c;
  }
  // A quoted token counts as a name even when it spells a keyword; a bare word must not be a
  // clause word.
  bool name(size_t i) const {
    return i < toks_.size() && (toks_[i].kind == TokenKind::kQuoted ||
                                (toks_[i].kind == TokenKind::kWord && !IsClauseWord(word(i))));
  }
  size_t size() const { return toks_.size(); }

 private:
  bool SelectListIsPlain(size_t from) const;

  std::string_view sql_;
  std::vector<Token> toks_;
};

std::vector<size_t> Parser::TableTokens() const {
  // One level per open parenthesis, so a subquery does not disturb the FROM list around it.
  // in_from says that a comma leads to another table, expect_table that the next name is one.
  struct Level {
    bool in_from = false;
    bool expect_table = false;
  };
  std::vector<Level> levels(1);
  std::vector<size_t> out;
  for (size_t i = 0; i < toks_.size(); ++i) {
    Level& lv = levels.back();
    const Token& t = toks_[i];
    if (t.kind == TokenKind::kPunct) {
      const char c = sql_[t.begin];
      if (c == '(') {
        lv.expect_table = false;
        // The new level starts outside any FROM, so in "insert into t (a, b)" the column names are
        // not taken for tables.
        levels.emplace_back();
      } else if (c == ')') {
        if (levels.size() > 1) levels.pop_back();
      } else if (c == ',') {
        lv.expect_table = lv.in_from;
      } else if (c == ';') {
        levels.assign(1, Level());
      } else if (c == '.' && !out.empty() && out.back() + 1 == i) {
        out.pop_back();  // schema.table: the table follows
        lv.expect_table = true;
      }
      continue;
    }
    const std::string w = word(i);
    // The conflict words are passed over with expect_table still set, so "update or ignore t"
    // arrives at t. Once a table is taken the flag drops, which keeps its alias out of the list.
    if (lv.expect_table &&
        (t.kind == TokenKind::kQuoted ||
         (t.kind == TokenKind::kWord && !IsClauseWord(w) && w != "OR" && w != "REPLACE" &&
          w != "ABORT" && w != "FAIL" && w != "IGNORE" && w != "ROLLBACK" && w != "WITH"))) {
      out.push_back(i);
      lv.expect_table = false;
      continue;
    }
    if (t.kind != TokenKind::kWord) continue;
    if (w == "FROM") {
      lv.in_from = lv.expect_table = true;
    } else if (w == "JOIN" || w == "INTO" || w == "UPDATE") {
      lv.expect_table = true;
    } else if (w == "ON" || w == "USING" || w == "AS") {
      // in_from survives here, so in "from a join b on a.x = b.x, c" the comma still leads to
      // table c.
      lv.expect_table = false;
    } else if (IsClauseWord(w) && w != "LEFT" && w != "RIGHT" && w != "FULL" && w != "INNER" &&
               w != "OUTER" && w != "CROSS" && w != "NATURAL" && w != "NOT") {
      // A word such as WHERE or SET ends the list, so the commas of "order by a, b" name no
      // tables.
      lv.in_from = lv.expect_table = false;
    }
  }
  return out;
}

// "*" | "T.*" | name | T.name, separated by commas, between SELECT and FROM.
bool Parser::SelectListIsPlain(size_t from) const {
  // Token 0 is SELECT. A function call, an expression, a column alias or DISTINCT fails because
  // something other than a comma follows the name.
  size_t i = 1;
  while (i < from) {
    if (punct(i, '*')) {
      ++i;
    } else if (name(i)) {
      ++i;
      if (punct(i, '.')) {
        ++i;
        if (!(punct(i, '*') || name(i))) return false;
        ++i;
      }
    } else {
      return false;
    }
    if (i == from) return true;
    if (!punct(i, ',')) return false;
    ++i;
  }
  // Reached for an empty list or one that ends in a comma.
  return false;
}

// The outputs may be set even when the result is false, so they are to be read only after true.
bool Parser::LiveShape(size_t* from, size_t* table, size_t* alias) const {
  if (word(0) != "SELECT") return false;
  size_t f = 1;
  while (f < toks_.size() && word(f) != "FROM") ++f;
  if (f >= toks_.size() || !SelectListIsPlain(f)) return false;
  size_t i = f + 1;
  if (!name(i)) return false;
  *from = f;
  *table = i++;
  *alias = std::string::npos;
  if (word(i) == "AS") ++i;
  if (name(i)) *alias = i++;
  // Turns away a second table after a comma, a join and a schema-qualified name, since each leaves
  // some other token here.
  if (i < toks_.size() && !punct(i, ';') && word(i) != "WHERE" && word(i) != "ORDER") return false;
  int depth = 0;
  for (; i < toks_.size(); ++i) {
    if (punct(i, '(')) ++depth;
    if (punct(i, ')')) --depth;
    // Words inside parentheses belong to a subquery: "where x in (select y from u limit 1)" does
    // not stop the outer statement from being live.
    if (depth != 0) continue;
    const std::string w = word(i);
    if (OneOf(w, {"GROUP", "HAVING", "LIMIT", "UNION", "EXCEPT", "INTERSECT", "WINDOW", "JOIN"}))
      return false;
    if (punct(i, ';')) break;
  }
  return true;
}

}  // namespace

std::vector<Token> Tokenize(std::string_view sql) {
  std::vector<Token> out;
  for (size_t i = 0; i < sql.size();) {
    out.push_back(NextToken(sql, i));
    i = out.back().end;
  }
  return out;
}

std::string IdentifierText(std::string_view sql, const Token& t) {
  std::string_view raw = sql.substr(t.begin, t.end - t.begin);
  if (t.kind != TokenKind::kQuoted || raw.size() < 2) return std::string(raw);
  const char close = raw[0] == '[' ? ']' : raw[0];
  std::string out;
  // An unterminated name has no closing delimiter to drop, so its last byte is kept.
  const size_t end = raw.back() == close ? raw.size() - 1 : raw.size();
  for (size_t i = 1; i < end; ++i) {
    out += raw[i];
    // The first of two doubled delimiters was just copied; this skips the second.
    if (raw[i] == close && close != ']' && i + 1 < end && raw[i + 1] == close) ++i;
  }
  return out;
}

std::string QuoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

xbase::Status Rewrite(std::string_view sql, const std::string& data_dir, const PathBinder& binder,
                      Rewritten* out, bool allow_live) {
  const Parser p(sql, Tokenize(sql));
  std::vector<Edit> edits;
  // Bound names by token index, so the live part below can use the new name where the path stood.
  std::vector<std::optional<std::string>> bound(p.size());
  for (size_t i : p.TableTokens()) {
    if (p.tok(i).kind != TokenKind::kQuoted) continue;
    std::string path = IdentifierText(sql, p.tok(i));
    if (!IsPathLike(path)) continue;
    if (std::filesystem::path(path).is_relative()) path = data_dir + "/" + path;
    std::string name;
    // A binder failure returns before *out has been touched.
    XBASE_RETURN_IF_ERROR(binder(path, &name));
    bound[i] = name;
    edits.push_back({p.tok(i).begin, p.tok(i).end, QuoteIdentifier(name)});
  }
  size_t from, table, alias;
  out->live = allow_live && p.LiveShape(&from, &table, &alias);
  if (out->live) {
    out->live_table = bound[table] ? *bound[table] : IdentifierText(sql, p.tok(table));
    // An alias hides the table's own name in SQL, so it comes first; next the bound name, since
    // the path is gone from the rewritten text; else the name as written, quotes included.
    const std::string qualifier = alias != std::string::npos ? std::string(p.text(alias))
                                  : bound[table]             ? QuoteIdentifier(*bound[table])
                                                             : std::string(p.text(table));
    const size_t at = p.tok(from - 1).end;  // after the select list
    // With alias T, "select * from ..." becomes "select *,T._rowid_ from ...".
    edits.push_back({at, at, "," + qualifier + "._rowid_"});
  }
  // The select-list insertion was added last but lies before the table's edit, and the copy loop
  // needs ascending positions.
  std::sort(edits.begin(), edits.end(),
            [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
  out->sql.clear();
  size_t pos = 0;
  for (const Edit& e : edits) {
    out->sql.append(sql.substr(pos, e.begin - pos));
    out->sql += e.text;
    pos = e.end;
  }
  out->sql.append(sql.substr(pos));
  return xbase::Status::Ok();
}

bool SingleStatement(std::string_view sql, size_t tail_offset) {
  if (tail_offset >= sql.size()) return true;
  for (const Token& t : Tokenize(sql.substr(tail_offset))) {
    if (t.kind == TokenKind::kSpace) continue;
    // Token offsets count from tail_offset, so it is added back before looking into sql.
    if (t.kind == TokenKind::kPunct && sql[tail_offset + t.begin] == ';') continue;
    return false;
  }
  return true;
}

}  // namespace sql::internal
