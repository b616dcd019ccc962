// Query: the rows of an SQL result, editable through the engine when live.
//
// Invariants (while active):
// - rows_ is the result as read (plus rows posted through this query, at the
//   end); visible_ the indexes of the rows OnFilterRecord accepted, in order;
//   pos_ indexes visible_ (-1 exactly when there is no row).
// - live_ is set exactly when RequestLive was on and the result is live; its
//   cursor is in Edit/Insert exactly when the data set is.
// - peek_ >= 0 only inside the filter, lookups and VisitRow: field reads show
//   that row.
// - rows_ ids rise with the index; visible_ indexes rise.
// - a row not read yet takes its values from result_ (Row::source) when first
//   read; rows posted through the query are read from the table.
#include "data/query.h"

#include <algorithm>
#include <map>

#include <QDir>
#include <QFileInfo>

#include "data/errors.h"
#include "data/internal/values.h"
#include "sql/sql.h"
#include "xbase/xbase.h"

namespace data {
namespace {

// One connection per data folder, shared by the queries that name it.
std::shared_ptr<sql::Database> SharedDatabase(const QString& folder) {
  static std::map<QString, std::weak_ptr<sql::Database>> registry;
  const QString key = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  if (auto db = registry[key].lock()) return db;
  std::unique_ptr<sql::Database> db;
  Check(sql::Database::Open(QFile::encodeName(key).toStdString(), &db));
  std::shared_ptr<sql::Database> shared(std::move(db));
  registry[key] = shared;
  return shared;
}

bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// The ":NAME" words of an SQL text, outside quotes and comments.
QStringList ParamNames(const QString& text) {
  QStringList names;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c == u'\'' || c == u'"') {
      const qsizetype end = text.indexOf(c, i + 1);
      i = end < 0 ? n : end;
    } else if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
      const qsizetype end = text.indexOf(u'\n', i);
      i = end < 0 ? n : end;
    } else if (c == u':' && i + 1 < n && (text[i + 1].isLetter() || text[i + 1] == u'_') &&
               (i == 0 || text[i - 1] != u':')) {
      qsizetype j = i + 1;
      while (j < n && IsNameChar(text[j])) ++j;
      const QString name = text.mid(i + 1, j - i - 1);
      if (!names.contains(name, Qt::CaseInsensitive)) names.append(name);
      i = j - 1;
    }
  }
  return names;
}

bool IsIsoDate(const std::string& s) {
  int32_t jd = 0;
  return s.size() == 10 && s[4] == '-' && s[7] == '-' && xbase::ParseIso(s, &jd);
}

// Type and width of a non-live result column, from its values.
FieldType InferType(const sql::ResultSet& rs, int col, int* size) {
  bool numbers = false, fractions = false, texts = false, dates = true;
  int width = 1;
  for (size_t r = 0; r < rs.RowCount(); ++r) {
    const sql::Value& v = rs.ValueAt(r, col);
    if (std::holds_alternative<int64_t>(v)) {
      numbers = true;
    } else if (std::holds_alternative<double>(v)) {
      numbers = fractions = true;
    } else if (const auto* s = std::get_if<std::string>(&v)) {
      texts = true;
      dates = dates && IsIsoDate(*s);
      width = std::max(width, int(QString::fromStdString(*s).size()));
    }
  }
  if (texts) {
    *size = numbers ? std::max(width, 20) : width;
    return !numbers && dates ? FieldType::kDate : FieldType::kString;
  }
  *size = numbers ? 15 : width;
  if (!numbers) return FieldType::kString;
  return fractions ? FieldType::kFloat : FieldType::kInteger;
}

}  // namespace

struct Query::Live {
  std::unique_ptr<xbase::Table> table;
  std::unique_ptr<xbase::Cursor> cursor;
  std::vector<int> columns;  // engine field of each result column, -1 for none
};

// Field reads show rows_[index] while it lives.
class QueryPeek {
 public:
  QueryPeek(long* peek, long index) : peek_(peek), saved_(*peek) { *peek_ = index; }
  ~QueryPeek() { *peek_ = saved_; }
  QueryPeek(const QueryPeek&) = delete;
  QueryPeek& operator=(const QueryPeek&) = delete;

 private:
  long* peek_;
  long saved_;
};

Query::Query() = default;

Query::~Query() { Destroying(); }

void Query::SetDatabaseName(const QString& folder) {
  if (Active()) Fail(QStringLiteral("Cannot change the folder of an open query"));
  if (folder != database_name_) database_.reset();
  database_name_ = folder;
}

void Query::SetSQL(const QStringList& lines) {
  Close();
  sql_ = lines;
  ParseParams();
}

void Query::AddSQL(const QString& line) {
  QStringList lines = sql_;
  lines.append(line);
  SetSQL(lines);
}

void Query::SetRequestLive(bool live) {
  if (Active()) Fail(QStringLiteral("Cannot change RequestLive of an open query"));
  request_live_ = live;
}

void Query::ParseParams() {
  std::vector<std::unique_ptr<Param>> params;
  for (const QString& name : ParamNames(Text())) {
    auto p = std::make_unique<Param>(name);
    if (const Param* old = FindParam(name)) p->SetValue(old->Value());
    params.push_back(std::move(p));
  }
  params_ = std::move(params);
}

Param* Query::FindParam(const QString& name) const {
  for (const auto& p : params_) {
    if (p->Name().compare(name, Qt::CaseInsensitive) == 0) return p.get();
  }
  return nullptr;
}

Param& Query::ParamByName(const QString& name) const {
  Param* p = FindParam(name);
  if (p == nullptr) Fail(QStringLiteral("Parameter '%1' not found").arg(name));
  return *p;
}

std::unique_ptr<sql::ResultSet> Query::Run() {
  if (database_name_.isEmpty()) Fail(QStringLiteral("No database folder is set"));
  if (!database_) database_ = SharedDatabase(database_name_);
  sql::Params params;
  for (const auto& p : params_) {
    params.emplace_back(p->Name().toStdString(), internal::ToSql(p->Value()));
  }
  std::unique_ptr<sql::ResultSet> result;
  Check(database_->Query(Text().toStdString(), params, &result));
  return result;
}

void Query::ExecSQL() {
  if (database_name_.isEmpty()) Fail(QStringLiteral("No database folder is set"));
  if (!database_) database_ = SharedDatabase(database_name_);
  sql::Params params;
  for (const auto& p : params_) {
    params.emplace_back(p->Name().toStdString(), internal::ToSql(p->Value()));
  }
  int changes = 0;
  Check(database_->Execute(Text().toStdString(), params, &changes));
  rows_affected_ = changes;
}

// --- open and close

void Query::InternalOpen() {
  std::unique_ptr<sql::ResultSet> result = Run();
  live_.reset();
  if (request_live_ && result->IsLive()) {
    auto live = std::make_unique<Live>();
    Check(xbase::Table::Open(result->TablePath(), xbase::OpenMode::kShared, &live->table));
    live->cursor = live->table->NewCursor();
    live_ = std::move(live);
  }
  DefineFields(*result);
  Load(std::move(result));
  filter_pending_ = true;  // the filter reads fields: once the data set is open
}

void Query::DefineFields(const sql::ResultSet& result) {
  column_types_.clear();
  if (live_) live_->columns.clear();
  QStringList names;
  for (int col = 0; col < result.ColumnCount(); ++col) {
    QString name = QString::fromStdString(result.ColumnName(col));
    for (int n = 1; names.contains(name, Qt::CaseInsensitive); ++n) {
      name = QString::fromStdString(result.ColumnName(col)) + QStringLiteral("_%1").arg(n);
    }
    names.append(name);
    int size = 0, decimals = 0;
    FieldType type = FieldType::kUnknown;
    const int engine = live_ ? live_->table->FieldIndex(result.ColumnName(col)) : -1;
    if (engine >= 0) {
      const xbase::FieldDef& d = live_->table->fields()[size_t(engine)];
      type = internal::EngineFieldType(d);
      size = d.length;
      decimals = d.decimals;
    } else {
      type = InferType(result, col, &size);
    }
    if (live_) live_->columns.push_back(engine);
    column_types_.push_back(type);
    BindDataField(name, type, size, decimals, col);
  }
}

// The values of the rows are made when each is first read: a list shows a
// few of many.
void Query::Load(std::unique_ptr<sql::ResultSet> result) {
  rows_.clear();
  rows_.reserve(result->RowCount());
  for (size_t r = 0; r < result->RowCount(); ++r) {
    Row row;
    row.id = next_id_++;
    row.recno = result->IsLive() ? result->Recno(r) : 0;
    row.source = r;
    rows_.push_back(std::move(row));
  }
  result_ = std::move(result);
}

const std::vector<QVariant>& Query::ValuesOf(const Row& row) const {
  if (!row.read) {
    row.values.reserve(column_types_.size());
    for (size_t col = 0; col < column_types_.size(); ++col) {
      row.values.push_back(
          internal::FromSql(result_->ValueAt(row.source, int(col)), column_types_[col]));
    }
    row.read = true;
  }
  return row.values;
}

void Query::ApplyFilter() {
  filter_pending_ = false;
  visible_.clear();
  pos_ = -1;
  for (size_t i = 0; i < rows_.size(); ++i) {
    QueryPeek peek(&peek_, long(i));
    if (RunFilterRecord()) visible_.push_back(i);
  }
}

void Query::InternalClose() {
  rows_.clear();
  result_.reset();
  visible_.clear();
  pos_ = -1;
  peek_ = -1;
  live_.reset();  // cancels an edit and releases its lock
  column_types_.clear();
}

void Query::FilterChanged() { ApplyFilter(); }

// --- moves

const Query::Row* Query::CurrentRow() const {
  return pos_ < 0 ? nullptr : &rows_[visible_[size_t(pos_)]];
}

bool Query::InternalFirst() {
  if (filter_pending_) ApplyFilter();
  pos_ = visible_.empty() ? -1 : 0;
  return pos_ >= 0;
}

bool Query::InternalLast() {
  pos_ = long(visible_.size()) - 1;
  return pos_ >= 0;
}

bool Query::InternalNext() {
  if (pos_ + 1 >= long(visible_.size())) return false;
  ++pos_;
  return true;
}

bool Query::InternalPrior() {
  if (pos_ <= 0) return false;
  --pos_;
  return true;
}

uint64_t Query::InternalBookmark() const {
  const Row* row = CurrentRow();
  return row == nullptr ? 0 : row->id;
}

// Rows keep rising ids (Load numbers them in order, a posted row takes the
// next) and visible_ rising indexes, so both are searched by halving.
long Query::VisibleIndexOf(uint64_t bookmark) const {
  const auto row = std::lower_bound(rows_.begin(), rows_.end(), bookmark,
                                    [](const Row& r, uint64_t id) { return r.id < id; });
  if (row == rows_.end() || row->id != bookmark) return -1;
  const size_t index = size_t(row - rows_.begin());
  const auto visible = std::lower_bound(visible_.begin(), visible_.end(), index);
  if (visible == visible_.end() || *visible != index) return -1;
  return long(visible - visible_.begin());
}

bool Query::InternalGotoBookmark(uint64_t bookmark) {
  const long at = VisibleIndexOf(bookmark);
  if (at < 0) return false;
  pos_ = at;
  return true;
}

bool Query::InternalPeekRow(uint64_t bookmark, const std::function<void()>& visit) {
  const long at = VisibleIndexOf(bookmark);
  if (at < 0) return false;
  QueryPeek peek(&peek_, long(visible_[size_t(at)]));
  visit();
  return true;
}

int Query::InternalRecordCount() { return int(visible_.size()); }

bool Query::InternalIsEmpty() { return visible_.empty(); }

int Query::InternalRecNo() const { return int(pos_ + 1); }

QVariant Query::GetFieldData(const Field& field) const {
  const size_t col = size_t(ColumnOf(field));
  if (peek_ >= 0) return ValuesOf(rows_[size_t(peek_)])[col];
  if (live_ && State() != DataSetState::kBrowse && live_->columns[col] >= 0) {
    return internal::ReadEngine(*live_->cursor, live_->columns[col], field.DataType());
  }
  const Row* row = CurrentRow();
  return row == nullptr || State() == DataSetState::kInsert ? QVariant() : ValuesOf(*row)[col];
}

void Query::SetFieldData(const Field& field, const QVariant& value) {
  const int engine = live_ ? live_->columns[size_t(ColumnOf(field))] : -1;
  if (engine < 0) Fail(QStringLiteral("Field '%1' cannot be modified").arg(field.FieldName()));
  internal::WriteEngine(live_->cursor.get(), engine, field.DataType(), value);
}

QVariant Query::InternalLookup(const std::vector<Field*>& keys, const QVariantList& values,
                               Field& result) {
  for (size_t index : visible_) {
    QueryPeek peek(&peek_, long(index));
    bool all = true;
    for (size_t i = 0; i < keys.size() && all; ++i) {
      all = ValuesMatch(*keys[i], PeekValue(*keys[i]), values[qsizetype(i)], {});
    }
    if (all) return PeekValue(result);
  }
  return {};
}

// --- editing (live results only: CanModify)

void Query::InternalInsert() { Check(live_->cursor->Append()); }

void Query::InternalEdit() {
  Check(live_->cursor->Go(CurrentRow()->recno));
  if (live_->cursor->Eof()) {
    throw EDatabaseError(int(xbase::ErrorCode::kWrongState),
                         QString::fromStdString(live_->table->path()),
                         QStringLiteral("The row was deleted by another user"));
  }
  Check(live_->cursor->Edit());
}

void Query::ReadBack(Row* row) const {
  ValuesOf(*row);  // the result's values of the columns the table lacks
  row->values.resize(column_types_.size());
  for (size_t col = 0; col < column_types_.size(); ++col) {
    const int engine = live_->columns[col];
    if (engine >= 0) {
      row->values[col] = internal::ReadEngine(*live_->cursor, engine, column_types_[col]);
    }
  }
}

void Query::InternalPost() {
  const bool inserting = State() == DataSetState::kInsert;
  Check(live_->cursor->Post());
  if (!inserting) {
    ReadBack(&rows_[visible_[size_t(pos_)]]);
    return;
  }
  Row row;
  row.id = next_id_++;
  row.recno = live_->cursor->RecNo();
  row.read = true;  // not in the result: all from the table
  ReadBack(&row);
  rows_.push_back(std::move(row));
  visible_.push_back(rows_.size() - 1);
  pos_ = long(visible_.size()) - 1;
}

bool Query::InternalCancel() {
  Check(live_->cursor->Cancel());
  return pos_ >= 0;
}

void Query::EraseCurrent() {
  const size_t index = visible_[size_t(pos_)];
  rows_.erase(rows_.begin() + long(index));
  visible_.erase(visible_.begin() + pos_);
  for (size_t& v : visible_) {
    if (v > index) --v;
  }
  if (pos_ >= long(visible_.size())) pos_ = long(visible_.size()) - 1;
}

bool Query::InternalDelete() {
  if (State() == DataSetState::kBrowse) {
    Check(live_->cursor->Go(CurrentRow()->recno));
    if (live_->cursor->Eof()) {  // deleted meanwhile: it only leaves the result
      EraseCurrent();
      return pos_ >= 0;
    }
  }
  Check(live_->cursor->Delete());
  EraseCurrent();
  return pos_ >= 0;
}

bool Query::InternalRefresh() {
  const Row* row = CurrentRow();
  const uint32_t recno = row == nullptr ? 0 : row->recno;
  const long index = pos_;
  Load(Run());
  ApplyFilter();
  if (visible_.empty()) return false;
  pos_ = std::min(std::max(index, 0L), long(visible_.size()) - 1);
  if (recno != 0) {
    for (size_t i = 0; i < visible_.size(); ++i) {
      if (rows_[visible_[i]].recno == recno) pos_ = long(i);
    }
  }
  return true;
}

}  // namespace data
