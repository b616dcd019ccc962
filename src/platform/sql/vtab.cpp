// The "xbase" virtual-table module: an SQLite table over one .DBF file.
//
// Parameters:
//   CREATE VIRTUAL TABLE temp."NAME" USING xbase('/path/to/FILE.DBF')
//   The one argument is the table's path as an SQL string literal; the file is
//   found without regard to case (".DBF" is added when it has no extension).
//
// Columns: the table's fields in file order, typed as values.h says; rowid is
// the record number. Deleted rows never appear.
//
// Index use (xBestIndex): tagplan.h lists the tags that can serve, namely a tag
// on a column itself (numeric, date or character key) for = and ranges, and a
// composite text tag STR(COL,n)+DTOS(COL2)+... / DTOS(COL) / C columns for =
// on its leading parts and a date range on a following DTOS part. IN lists use
// the tag through one = lookup per value. Every other constraint, tag shape and
// statement is a full scan in record order. Constraints are never omitted:
// SQLite checks each one again, so a scope needs only to hold every match.
//
// Order: an ORDER BY of one C column, ascending, with a tag on that column
// itself is consumed when the plan is a full scan: the tag is walked instead.
// (A plan on a tag reads few rows, which SQLite sorts for less than the check.)
// Its byte order is SQL's only while every key is printable ASCII, which is
// checked once per statement (PlainKeys); otherwise the rows read are sorted
// in the module (NULL first, then UTF-8 bytes, equal texts in record order).
//
// Lookup cache: in a table of at most kCacheTableRows rows (the code tables a
// report joins once per row of a big one), the rows of each distinct xFilter
// (plan and values) are read whole once per statement and served from memory
// afterwards. A write to the table drops its cache; Database drops all of them
// after every statement, so a statement sees other writers' rows as of its own
// first lookup, and the next statement sees them fresh.
//
// Writes (xUpdate) go through the engine: INSERT appends, UPDATE edits the row
// under its record lock and sets only the columns the statement changes, DELETE
// marks the row deleted; tags are maintained by the engine. A row locked
// elsewhere fails the statement with SQLITE_BUSY and the engine's 5035 Status
// in ModuleContext::last_error. Rows written before a failing row stay written.
//
// Scans run the engine cursors in statement mode (xbase.h): every xFilter seeks
// afresh and so sees what other writers did before it, while steps within an
// index leaf skip the check for their changes.
//
// Errors: no C++ exception leaves a module method; an engine Status becomes an
// SQLite code plus zErrMsg (Fail below).
#include "sql/internal/vtab.h"
#include "xbase/ascii.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "sql/internal/tagplan.h"
#include "sql/internal/values.h"
#include "xbase/xbase.h"

namespace sql::internal {

constexpr double kCacheTableRows = 1000;
constexpr size_t kCacheRowLimit = 50000;  // rows cached per table and statement
// idxNum flag of a plan that gives the rows in ORDER BY order (idxStr is then
// "COLUMN:TAG|" and the plan's own idxStr).
constexpr int kOrderedPlan = 1 << 20;

// A row read whole, for the lookup cache.
struct CachedRow {
  sqlite3_int64 rowid;
  std::vector<SqlValue> values;
};
using RowList = std::vector<CachedRow>;

struct VTable : sqlite3_vtab {
  ModuleContext* ctx = nullptr;
  std::string name;                     // SQL name
  std::string path;                     // the .DBF as found on disk
  std::vector<xbase::FieldDef> fields;  // the declared columns
  std::vector<TagShape> shapes;         // tags that can serve lookups
  double row_count = 0;                 // as of the last open, for costs
  std::unique_ptr<xbase::Table> table;  // open while statements use it
  std::unique_ptr<xbase::Cursor> writer;
  int cursors = 0;
  std::unordered_map<std::string, std::shared_ptr<const RowList>> lookups;  // this statement's
  size_t cached_rows = 0;
  uint64_t cache_generation = 0;  // counts DropCache calls
  // Per field, whether every record holds printable ASCII only (see PlainKeys):
  // -1 not known yet. Found once per statement, forgotten with the cache.
  std::vector<signed char> plain_keys;

  explicit VTable(ModuleContext* c) : sqlite3_vtab(), ctx(c) { ctx->tables_.push_back(this); }
  ~VTable() {
    writer.reset();
    table.reset();
    auto& v = ctx->tables_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  void Close() {
    writer.reset();
    table.reset();
  }
  void DropCache() {
    lookups.clear();
    cached_rows = 0;
    ++cache_generation;
    plain_keys.assign(fields.size(), -1);
  }
};

struct VCursor : sqlite3_vtab_cursor {
  std::unique_ptr<xbase::Cursor> cur;
  bool eof = true;
  std::shared_ptr<const RowList> rows;  // set: the cursor walks cached rows
  size_t at = 0;
  // The lookup key of the last cached xFilter and the cache it came from: a join
  // often asks for the same key many times in a row.
  std::string key, last_key;
  std::shared_ptr<const RowList> last_rows;
  uint64_t last_generation = 0;
  // The plan of the last xFilter, decoded once per idxStr of the statement.
  int plan_num = -1;
  const char* plan_str = nullptr;
  const TagShape* shape = nullptr;  // nullptr: full scan
  // An ordered plan (kOrderedPlan): the ORDER BY column, the tag it walks (nullptr
  // when the tag has gone), and whether the rows read must be sorted instead.
  bool ordered = false;
  int order_field = -1;
  const TagShape* order = nullptr;
  bool sort = false;
  std::vector<PlanTerm> terms;
  std::vector<SqlValue> values;
};

namespace {

VTable* Tab(sqlite3_vtab* v) { return static_cast<VTable*>(v); }
VCursor* Cur(sqlite3_vtab_cursor* c) { return static_cast<VCursor*>(c); }

int SqliteCode(const xbase::Status& st) {
  switch (st.code()) {
    case xbase::ErrorCode::kRecordLocked:
      return SQLITE_BUSY;
    case xbase::ErrorCode::kFileNotFound:
    case xbase::ErrorCode::kCannotOpen:
      return SQLITE_CANTOPEN;
    default:
      return SQLITE_ERROR;
  }
}

// Records `st` for Database and hands SQLite its code and message.
int Fail(VTable* t, const xbase::Status& st) {
  t->ctx->last_error = st;
  sqlite3_free(t->zErrMsg);
  t->zErrMsg = sqlite3_mprintf("%s", st.ToString().c_str());
  return SqliteCode(st);
}

// Runs `body` (returning a Status) with exceptions turned into an error.
template <typename F>
int Guard(VTable* t, F&& body) {
  try {
    xbase::Status st = body();
    return st.ok() ? SQLITE_OK : Fail(t, st);
  } catch (...) {
    return Fail(t, xbase::Status::Error(xbase::ErrorCode::kWrongState, t->path,
                                        "internal error in the SQL table module"));
  }
}

bool SameFields(const std::vector<xbase::FieldDef>& a, const std::vector<xbase::FieldDef>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.name == y.name && x.type == y.type && x.length == y.length && x.decimals == y.decimals;
  });
}

// Opens the engine table for a statement (once); refreshes tags and size.
xbase::Status EnsureOpen(VTable* t) {
  if (t->table) return xbase::Status::Ok();
  std::unique_ptr<xbase::Table> table;
  XBASE_RETURN_IF_ERROR(xbase::Table::Open(t->path, xbase::OpenMode::kShared, &table));
  if (!t->fields.empty() && !SameFields(t->fields, table->fields())) {
    t->ctx->stale_table = t->name;
    return xbase::Status::WrongState(t->path, "table structure changed since it was attached");
  }
  uint32_t count = 0;
  XBASE_RETURN_IF_ERROR(table->RecordCount(&count));
  t->row_count = count;
  t->fields = table->fields();
  t->shapes = UsableTags(table->Tags(), t->fields);
  t->path = table->path();
  t->table = std::move(table);
  return xbase::Status::Ok();
}

std::string Unquote(std::string_view s) {
  if (s.size() < 2 || s.front() != '\'' || s.back() != '\'') return std::string(s);
  std::string out;
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    out += s[i];
    if (s[i] == '\'' && s[i + 1] == '\'') ++i;
  }
  return out;
}

std::string SchemaSql(const std::vector<xbase::FieldDef>& fields) {
  std::string s = "CREATE TABLE x(";
  for (size_t i = 0; i < fields.size(); ++i) {
    s += (i ? ", \"" : "\"") + fields[i].name + "\" " + DeclaredType(fields[i]);
  }
  return s + ")";
}

SqlValue ToSqlValue(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
      return static_cast<int64_t>(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
      return sqlite3_value_double(v);
    case SQLITE_NULL:
      return std::monostate();
    default: {
      const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
      return std::string(p ? p : "", sqlite3_value_bytes(v));
    }
  }
}

// --- module slots

int ConnectTable(sqlite3* db, ModuleContext* ctx, int argc, const char* const* argv,
                 sqlite3_vtab** out, char** err) {
  if (argc != 4) {
    *err = sqlite3_mprintf("xbase: expected one argument, the table's path");
    return SQLITE_ERROR;
  }
  auto t = std::make_unique<VTable>(ctx);
  t->name = argv[2];
  t->path = Unquote(argv[3]);
  if (xbase::Status st = EnsureOpen(t.get()); !st.ok()) {
    ctx->last_error = st;
    *err = sqlite3_mprintf("%s", st.ToString().c_str());
    return SqliteCode(st);
  }
  int rc = sqlite3_declare_vtab(db, SchemaSql(t->fields).c_str());
  if (rc != SQLITE_OK) return rc;
  *out = t.release();
  return SQLITE_OK;
}

// xCreate / xConnect: opens the file once to declare its columns.
int Connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out,
            char** err) {
  try {
    return ConnectTable(db, static_cast<ModuleContext*>(aux), argc, argv, out, err);
  } catch (...) {
    *err = sqlite3_mprintf("xbase: internal error attaching the table");
    return SQLITE_ERROR;
  }
}

// xDisconnect / xDestroy: nothing on disk belongs to the virtual table.
int Disconnect(sqlite3_vtab* v) {
  delete Tab(v);
  return SQLITE_OK;
}

// The shape of a tag on the C column itself that an ORDER BY of that one
// column, ascending, names; -1 when there is none. Walked, it gives the rows in
// SQL's order when every key is printable ASCII (blanks sort first, as NULL
// does); Position sorts them otherwise.
int OrderTag(const VTable* t, const sqlite3_index_info* info) {
  if (info->nOrderBy != 1 || info->aOrderBy[0].desc) return -1;
  const int col = info->aOrderBy[0].iColumn;
  if (col < 0 || col >= static_cast<int>(t->fields.size()) || t->fields[size_t(col)].type != 'C')
    return -1;
  for (size_t s = 0; s < t->shapes.size(); ++s) {
    const TagShape& shape = t->shapes[s];
    if (shape.parts.size() == 1 && shape.parts[0].kind == PartKind::kColumn &&
        shape.parts[0].field == col && shape.column_type == 'C')
      return static_cast<int>(s);
  }
  return -1;
}

// xBestIndex: offers the cheapest tag plan (tagplan.h) for the usable =, <,
// <=, >, >= constraints; argv order is the plan's term order.
int BestIndex(sqlite3_vtab* v, sqlite3_index_info* info) {
  VTable* t = Tab(v);
  return Guard(t, [&] {
    std::vector<Constraint> usable;
    std::vector<int> where;  // index into aConstraint of each usable entry
    for (int i = 0; i < info->nConstraint; ++i) {
      const auto& c = info->aConstraint[i];
      if (!c.usable || c.iColumn < 0) continue;
      // Tags order bytes: a text comparison under another collation cannot use them.
      if (std::string_view(DeclaredType(t->fields[c.iColumn])) == "TEXT" &&
          sqlite3_stricmp(sqlite3_vtab_collation(info, i), "BINARY") != 0)
        continue;
      Op op;
      switch (c.op) {
        case SQLITE_INDEX_CONSTRAINT_EQ:
          op = Op::kEq;
          break;
        case SQLITE_INDEX_CONSTRAINT_GT:
          op = Op::kGt;
          break;
        case SQLITE_INDEX_CONSTRAINT_GE:
          op = Op::kGe;
          break;
        case SQLITE_INDEX_CONSTRAINT_LT:
          op = Op::kLt;
          break;
        case SQLITE_INDEX_CONSTRAINT_LE:
          op = Op::kLe;
          break;
        default:
          continue;
      }
      usable.push_back({c.iColumn, op});
      where.push_back(i);
    }
    const Plan plan = ChoosePlan(t->shapes, usable, t->row_count);
    for (size_t k = 0; k < plan.terms.size(); ++k) {
      info->aConstraintUsage[where[plan.terms[k].constraint]].argvIndex = static_cast<int>(k) + 1;
    }
    info->idxNum = plan.tag + 1;
    std::string idx_str = EncodePlan(t->shapes, plan);
    if (const int order = OrderTag(t, info); order >= 0 && plan.tag < 0) {
      info->orderByConsumed = 1;
      info->idxNum |= kOrderedPlan;
      idx_str = std::to_string(info->aOrderBy[0].iColumn) + ":" + t->shapes[size_t(order)].tag +
                "|" + idx_str;
    }
    if (!idx_str.empty()) {
      info->idxStr = sqlite3_mprintf("%s", idx_str.c_str());
      info->needToFreeIdxStr = 1;
    }
    info->estimatedCost = plan.cost;
    info->estimatedRows = static_cast<sqlite3_int64>(plan.rows);
    return xbase::Status::Ok();
  });
}

// xOpen: a fresh engine cursor of the table, in natural order.
int Open(sqlite3_vtab* v, sqlite3_vtab_cursor** out) {
  VTable* t = Tab(v);
  return Guard(t, [&] {
    XBASE_RETURN_IF_ERROR(EnsureOpen(t));
    auto c = std::make_unique<VCursor>();
    c->cur = t->table->NewCursor();
    c->cur->SetStatementMode(true);  // one statement's scans: see the top
    ++t->cursors;
    *out = c.release();
    return xbase::Status::Ok();
  });
}

// xClose
int Close(sqlite3_vtab_cursor* c) {
  --Tab(c->pVtab)->cursors;
  delete Cur(c);
  return SQLITE_OK;
}

const TagShape* ShapeNamed(const VTable* t, std::string_view tag) {
  for (const TagShape& s : t->shapes)
    if (s.tag == tag) return &s;
  return nullptr;
}

// The tag and terms of idxStr (shape stays nullptr for a full scan), and the
// tag of an ordered plan (order stays nullptr when it has gone).
void DecodePlan(VTable* t, VCursor* c, int idx_num, const char* idx_str, int argc) {
  c->plan_num = idx_num;
  c->plan_str = idx_str;
  c->shape = nullptr;
  c->order = nullptr;
  c->ordered = (idx_num & kOrderedPlan) != 0;
  c->order_field = -1;
  if (c->ordered) {
    const char* colon = idx_str ? std::strchr(idx_str, ':') : nullptr;
    const char* bar = colon ? std::strchr(colon, '|') : nullptr;
    if (!bar) return;
    c->order_field = std::atoi(idx_str);
    c->order = ShapeNamed(t, std::string_view(colon + 1, size_t(bar - colon - 1)));
    idx_str = bar + 1;
    idx_num &= ~kOrderedPlan;
  }
  if (idx_num <= 0 || !DecodeTerms(idx_str, &c->terms) || static_cast<int>(c->terms.size()) != argc)
    return;
  c->shape = ShapeNamed(t, std::string_view(idx_str, std::string_view(idx_str).rfind(' ')));
}

// Whether field `field` holds printable ASCII (0x20-0x7E) in every record:
// then its tag's byte order is SQL's text order (blank padding sorting below
// every other byte, as a shorter text does, and a blank field first, as NULL).
// Read once per statement through a cursor of its own.
xbase::Status PlainKeys(VTable* t, int field, bool* plain) {
  if (t->plain_keys.size() != t->fields.size()) t->plain_keys.assign(t->fields.size(), -1);
  signed char& known = t->plain_keys[size_t(field)];
  if (known < 0) {
    const xbase::FieldDef& f = t->fields[size_t(field)];
    auto cur = t->table->NewCursor();
    cur->SetStatementMode(true);
    XBASE_RETURN_IF_ERROR(cur->First());
    bool all = true;
    while (all && !cur->Eof()) {
      const char* rec = cur->record().data;
      for (int i = 0; rec && i < f.length; ++i) {
        const unsigned char ch = static_cast<unsigned char>(rec[f.offset + i]);
        if (ch < 0x20 || ch > 0x7E) all = false;
      }
      XBASE_RETURN_IF_ERROR(cur->Next());
    }
    known = all ? 1 : 0;
  }
  *plain = known == 1;
  return xbase::Status::Ok();
}

xbase::Status Position(VTable* t, VCursor* c, int idx_num, const char* idx_str, int argc,
                       sqlite3_value** argv) {
  xbase::Cursor& cur = *c->cur;
  if (idx_num != c->plan_num || idx_str != c->plan_str || !idx_str)
    DecodePlan(t, c, idx_num, idx_str, argc);
  c->sort = false;
  if (c->ordered && (c->order_field < 0 || c->order_field >= static_cast<int>(t->fields.size())))
    return xbase::Status::WrongState(t->path, "bad ordered plan");
  ScanKeys keys;
  const TagShape* shape = c->shape;
  if (shape) {
    c->values.clear();
    for (int i = 0; i < argc; ++i) c->values.push_back(ToSqlValue(argv[i]));
    keys = BuildKeys(*shape, c->terms, c->values);
  }
  c->eof = true;
  if (keys.kind == ScanKeys::kEmpty) return xbase::Status::Ok();
  std::string order = keys.kind == ScanKeys::kScope ? shape->tag : std::string();
  if (c->order) order = c->order->tag;                      // an ordered plan has no scope
  if (cur.order() != order && !cur.SetOrder(order).ok()) {  // the tag went: scan instead
    keys.kind = ScanKeys::kFullScan;
    XBASE_RETURN_IF_ERROR(cur.SetOrder(""));
  }
  if (c->ordered) {  // the rows must come in ORDER BY order: walked, or sorted after
    bool plain = false;
    if (c->order && cur.order() == c->order->tag)
      XBASE_RETURN_IF_ERROR(PlainKeys(t, c->order->parts[0].field, &plain));
    c->sort = !plain;
  }
  if (keys.kind == ScanKeys::kScope) {
    XBASE_RETURN_IF_ERROR(cur.SetScope(keys.lo, keys.hi));
  } else {
    cur.ClearScope();
  }
  XBASE_RETURN_IF_ERROR(cur.First());
  c->eof = cur.Eof();
  t->ctx->rows_visited += c->eof ? 0 : 1;
  return xbase::Status::Ok();
}

// Appends the 4 bytes of n.
void AppendLength(uint32_t n, std::string* key) {
  char bytes[sizeof n];
  std::memcpy(bytes, &n, sizeof n);
  key->append(bytes, sizeof n);
}

// The plan and its values as one byte string (into *key, reusing its space):
// the plan's number, its length and text, then per value its type and 8 bytes of a number
// or the length and bytes of a text.
void CacheKey(int idx_num, const char* idx_str, int argc, sqlite3_value** argv, std::string* key) {
  key->clear();
  AppendLength(static_cast<uint32_t>(idx_num), key);
  const std::string_view plan = idx_str ? idx_str : "";
  AppendLength(static_cast<uint32_t>(plan.size()), key);
  key->append(plan);
  for (int i = 0; i < argc; ++i) {
    const int type = sqlite3_value_type(argv[i]);
    key->push_back(static_cast<char>('0' + type));
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
      char bytes[8];
      if (type == SQLITE_INTEGER) {
        const sqlite3_int64 v = sqlite3_value_int64(argv[i]);
        std::memcpy(bytes, &v, sizeof bytes);
      } else {
        const double v = sqlite3_value_double(argv[i]);
        std::memcpy(bytes, &v, sizeof bytes);
      }
      key->append(bytes, sizeof bytes);
    } else if (type != SQLITE_NULL) {
      const void* p =
          type == SQLITE_BLOB ? sqlite3_value_blob(argv[i]) : sqlite3_value_text(argv[i]);
      const uint32_t n = p ? static_cast<uint32_t>(sqlite3_value_bytes(argv[i])) : 0;
      AppendLength(n, key);
      if (n) key->append(static_cast<const char*>(p), n);
    }
  }
}

// Reads the rows from the cursor's position to its end.
xbase::Status ReadRows(VTable* t, VCursor* c, RowList* rows) {
  while (!c->eof) {
    CachedRow& row = rows->emplace_back();
    row.rowid = c->cur->RecNo();
    row.values.resize(t->fields.size());
    for (size_t f = 0; f < t->fields.size(); ++f)
      XBASE_RETURN_IF_ERROR(FieldValue(*c->cur, static_cast<int>(f), t->fields[f], &row.values[f]));
    XBASE_RETURN_IF_ERROR(c->cur->Next());
    c->eof = c->cur->Eof();
    t->ctx->rows_visited += c->eof ? 0 : 1;
  }
  return xbase::Status::Ok();
}

// Rows in SQL's order of `field` (NULL first, then UTF-8 bytes), equal values
// in record order, as SQLite's sorter gives them after a scan.
void SortRows(int field, RowList* rows) {
  std::sort(rows->begin(), rows->end(), [field](const CachedRow& a, const CachedRow& b) {
    const SqlValue& x = a.values[size_t(field)];
    const SqlValue& y = b.values[size_t(field)];
    if (x != y) return x < y;  // monostate first; texts compare as unsigned bytes
    return a.rowid < b.rowid;
  });
}

// Position, then an ordered plan's rows read and sorted when its tag could not
// give them in order.
xbase::Status OrderedPosition(VTable* t, VCursor* c, int idx_num, const char* idx_str, int argc,
                              sqlite3_value** argv) {
  XBASE_RETURN_IF_ERROR(Position(t, c, idx_num, idx_str, argc, argv));
  if (!c->sort) return xbase::Status::Ok();
  auto rows = std::make_shared<RowList>();
  XBASE_RETURN_IF_ERROR(ReadRows(t, c, rows.get()));
  SortRows(c->order_field, rows.get());
  c->rows = std::move(rows);
  c->at = 0;
  c->eof = c->rows->empty();
  return xbase::Status::Ok();
}

xbase::Status CachedPosition(VTable* t, VCursor* c, int idx_num, const char* idx_str, int argc,
                             sqlite3_value** argv) {
  c->rows.reset();
  if (t->row_count > kCacheTableRows) return OrderedPosition(t, c, idx_num, idx_str, argc, argv);
  CacheKey(idx_num, idx_str, argc, argv, &c->key);
  if (c->last_rows && c->last_generation == t->cache_generation && c->key == c->last_key) {
    c->rows = c->last_rows;  // the same lookup as the last one
  } else {
    auto it = t->lookups.find(c->key);
    if (it == t->lookups.end()) {
      XBASE_RETURN_IF_ERROR(Position(t, c, idx_num, idx_str, argc, argv));
      if (t->cached_rows >= kCacheRowLimit && !c->sort) return xbase::Status::Ok();
      auto rows = std::make_shared<RowList>();
      XBASE_RETURN_IF_ERROR(ReadRows(t, c, rows.get()));
      if (c->sort) SortRows(c->order_field, rows.get());
      t->cached_rows += rows->size();
      it = t->lookups.emplace(c->key, std::move(rows)).first;
    }
    c->rows = it->second;
    c->last_rows = it->second;
    c->last_key.swap(c->key);
    c->last_generation = t->cache_generation;
  }
  c->at = 0;
  c->eof = c->rows->empty();
  return xbase::Status::Ok();
}

// xFilter: positions on the first row of the plan's scope (or of the table).
int Filter(sqlite3_vtab_cursor* vc, int idx_num, const char* idx_str, int argc,
           sqlite3_value** argv) {
  VTable* t = Tab(vc->pVtab);
  return Guard(t, [&] { return CachedPosition(t, Cur(vc), idx_num, idx_str, argc, argv); });
}

// xNext
int Next(sqlite3_vtab_cursor* vc) {
  VTable* t = Tab(vc->pVtab);
  VCursor* c = Cur(vc);
  if (c->rows) {
    c->eof = ++c->at >= c->rows->size();
    return SQLITE_OK;
  }
  return Guard(t, [&] {
    XBASE_RETURN_IF_ERROR(c->cur->Next());
    c->eof = c->cur->Eof();
    t->ctx->rows_visited += c->eof ? 0 : 1;
    return xbase::Status::Ok();
  });
}

// xEof
int Eof(sqlite3_vtab_cursor* vc) { return Cur(vc)->eof ? 1 : 0; }

// xColumn: the field's value; nothing for a column an UPDATE leaves alone.
int Column(sqlite3_vtab_cursor* vc, sqlite3_context* ctx, int col) {
  VTable* t = Tab(vc->pVtab);
  if (sqlite3_vtab_nochange(ctx)) return SQLITE_OK;
  if (col < 0 || col >= static_cast<int>(t->fields.size())) {
    sqlite3_result_null(ctx);
    return SQLITE_OK;
  }
  VCursor* c = Cur(vc);
  if (c->rows) {
    ResultValue(ctx, (*c->rows)[c->at].values[col], t->fields[col]);
    return SQLITE_OK;
  }
  const char* rec = c->cur->record().data;
  if (rec && ResultFromRecord(rec, t->fields[col], ctx)) return SQLITE_OK;
  return Guard(t, [&] { return ReadField(*c->cur, col, t->fields[col], ctx); });
}

// xRowid: the record number.
int Rowid(sqlite3_vtab_cursor* vc, sqlite3_int64* rowid) {
  VCursor* c = Cur(vc);
  *rowid = c->rows ? (*c->rows)[c->at].rowid : c->cur->RecNo();
  return SQLITE_OK;
}

xbase::Status SetFields(VTable* t, int argc, sqlite3_value** argv) {
  for (int i = 0; i + 2 < argc && i < static_cast<int>(t->fields.size()); ++i) {
    if (sqlite3_value_nochange(argv[i + 2])) continue;
    xbase::Status st = WriteField(t->writer.get(), i, t->fields[i], argv[i + 2]);
    if (!st.ok())
      return xbase::Status::Error(st.code(), t->path,
                                  "field " + t->fields[i].name + ": " + st.text());
  }
  return xbase::Status::Ok();
}

// Posts the writer's buffer; on failure the edit is dropped (and its lock).
xbase::Status FillAndPost(VTable* t, int argc, sqlite3_value** argv) {
  xbase::Status st = SetFields(t, argc, argv);
  if (st.ok()) st = t->writer->Post();
  if (!st.ok()) {
    (void)t->writer->Cancel();
    return st;
  }
  ++t->ctx->rows_written;
  return xbase::Status::Ok();
}

xbase::Status GoTo(VTable* t, sqlite3_int64 rowid) {
  if (rowid < 1 || rowid > UINT32_MAX) return xbase::Status::InvalidArgument(t->path, "bad rowid");
  XBASE_RETURN_IF_ERROR(t->writer->Go(static_cast<uint32_t>(rowid)));
  if (t->writer->Eof())
    return xbase::Status::WrongState(t->path, "record " + std::to_string(rowid) + " has gone");
  return xbase::Status::Ok();
}

xbase::Status Write(VTable* t, int argc, sqlite3_value** argv, sqlite3_int64* rowid) {
  t->DropCache();
  XBASE_RETURN_IF_ERROR(EnsureOpen(t));
  if (!t->writer) t->writer = t->table->NewCursor();
  xbase::Cursor& w = *t->writer;
  if (argc == 1) {  // DELETE
    XBASE_RETURN_IF_ERROR(GoTo(t, sqlite3_value_int64(argv[0])));
    XBASE_RETURN_IF_ERROR(w.Delete());
    ++t->ctx->rows_written;
    return xbase::Status::Ok();
  }
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {  // INSERT
    if (sqlite3_value_type(argv[1]) != SQLITE_NULL)
      return xbase::Status::InvalidArgument(t->path, "record numbers cannot be chosen");
    XBASE_RETURN_IF_ERROR(w.Append());
    XBASE_RETURN_IF_ERROR(FillAndPost(t, argc, argv));
    *rowid = w.RecNo();
    return xbase::Status::Ok();
  }
  const sqlite3_int64 old = sqlite3_value_int64(argv[0]);  // UPDATE
  if (sqlite3_value_int64(argv[1]) != old)
    return xbase::Status::InvalidArgument(t->path, "record numbers cannot be changed");
  XBASE_RETURN_IF_ERROR(GoTo(t, old));
  XBASE_RETURN_IF_ERROR(w.Edit());
  return FillAndPost(t, argc, argv);
}

// xUpdate: INSERT, UPDATE and DELETE through the engine (see the top).
int Update(sqlite3_vtab* v, int argc, sqlite3_value** argv, sqlite3_int64* rowid) {
  VTable* t = Tab(v);
  return Guard(t, [&] { return Write(t, argc, argv, rowid); });
}

const sqlite3_module kModule = {
    /* iVersion */ 0,
    /* xCreate */ Connect,
    /* xConnect */ Connect,
    /* xBestIndex */ BestIndex,
    /* xDisconnect */ Disconnect,
    /* xDestroy */ Disconnect,
    /* xOpen */ Open,
    /* xClose */ Close,
    /* xFilter */ Filter,
    /* xNext */ Next,
    /* xEof */ Eof,
    /* xColumn */ Column,
    /* xRowid */ Rowid,
    /* xUpdate */ Update,
    /* xBegin, xSync, xCommit, xRollback: the engine commits each write itself */
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    /* xFindFunction */ nullptr,
    /* xRename */ nullptr,
    /* xSavepoint, xRelease, xRollbackTo */ nullptr,
    nullptr,
    nullptr,
    /* xShadowName */ nullptr,
};

}  // namespace

std::string ModuleContext::PathOf(std::string_view name) const {
  for (const VTable* t : tables_)
    if (xbase::EqualsIgnoreCase(t->name, name)) return t->path;
  return std::string();
}

uint32_t ModuleContext::RecordCountOf(std::string_view name) const {
  for (const VTable* t : tables_)
    if (xbase::EqualsIgnoreCase(t->name, name)) return static_cast<uint32_t>(t->row_count);
  return 0;
}

void ModuleContext::ReleaseTables() {
  for (VTable* t : tables_) {
    t->DropCache();
    if (t->cursors == 0) t->Close();
  }
}

int RegisterModule(sqlite3* db, ModuleContext* ctx) {
  return sqlite3_create_module_v2(db, "xbase", &kModule, ctx, nullptr);
}

std::string CreateTableSql(std::string_view name, std::string_view path) {
  std::string quoted_name = "\"", literal = "'";
  for (char c : name) quoted_name += c == '"' ? std::string("\"\"") : std::string(1, c);
  for (char c : path) literal += c == '\'' ? std::string("''") : std::string(1, c);
  return "CREATE VIRTUAL TABLE temp." + quoted_name + "\" USING xbase(" + literal + "')";
}

}  // namespace sql::internal
