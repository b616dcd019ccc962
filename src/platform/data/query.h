// Query: a data set over the result of an SQL statement (sql::Database).
//
// SQL is a list of lines, sent joined by line breaks to the one sql::Database
// of DatabaseName (shared by every Query naming the same folder). Parameters
// are the ":NAME" words of the text (outside quotes), found without regard to
// case; ParamByName("NAME").SetAsInteger(5) and so on set them before Open or
// ExecSQL (an unset one is NULL). Changing the SQL closes the query and keeps
// the values of parameters whose names remain.
//
// Open reads the whole result. Field types: for a live result those of the
// table's columns; otherwise from the values (whole numbers -> kInteger, any
// fraction -> kFloat, texts that are all 'yyyy-mm-dd' dates -> kDate, other
// texts -> kString).
//
// RequestLive: when the result is live (a single-table "select * from T ...",
// sql::ResultSet::isLive) Edit, Append, Post and Delete go to T through the
// engine at the row's record number, with this query's events (BeforeDelete,
// BeforePost, ...), and the row in the result is updated or removed; a posted
// new row is added at the end. Otherwise the result is read-only and Edit,
// Append and Delete raise EDatabaseError. RecNo is the 1-based row and
// OnFilterRecord filters the rows read.
//
// Thread-safety: none. Ownership as DataSet; Param references stay valid
// until the SQL no longer names them. Failure: EDatabaseError (SQL errors carry
// SQLite's message and the statement), or as DataSet.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "data/dataset.h"

namespace sql {
class Database;
class ResultSet;
}  // namespace sql

namespace xbase {
class Cursor;
class Table;
}  // namespace xbase

namespace data {

class Param {
 public:
  explicit Param(QString name) : name_(std::move(name)) {}
  const QString& Name() const { return name_; }
  bool IsNull() const { return value_.isNull(); }
  const QVariant& Value() const { return value_; }
  void SetValue(const QVariant& value) { value_ = value; }
  void SetAsString(const QString& value) { value_ = value; }
  void SetAsInteger(qint64 value) { value_ = value; }
  void SetAsFloat(double value) { value_ = value; }
  void SetAsDate(const QDate& value) { value_ = value; }  // bound as 'yyyy-mm-dd'
  void SetAsBoolean(bool value) { value_ = value; }       // bound as 'T' / 'F'
  void Clear() { value_ = QVariant(); }
  QString AsString() const { return value_.toString(); }
  qint64 AsInteger() const { return value_.toLongLong(); }

 private:
  QString name_;
  QVariant value_;
};

class Query : public DataSet {
 public:
  Query();
  ~Query() override;

  const QString& DatabaseName() const { return database_name_; }
  void SetDatabaseName(const QString& folder);
  const QStringList& SQL() const { return sql_; }
  void SetSQL(const QStringList& lines);
  void SetSQL(const QString& text) { SetSQL(QStringList{text}); }
  void AddSQL(const QString& line);
  void ClearSQL() { SetSQL(QStringList{}); }
  QString Text() const { return sql_.join(QLatin1Char('\n')); }

  bool RequestLive() const { return request_live_; }
  void SetRequestLive(bool live);
  // Open and editable through the engine.
  bool IsLive() const { return live_ != nullptr; }
  bool CanModify() const override { return IsLive(); }

  int ParamCount() const { return static_cast<int>(params_.size()); }
  Param& ParamAt(int index) const { return *params_[size_t(index)]; }
  Param* FindParam(const QString& name) const;
  Param& ParamByName(const QString& name) const;  // EDatabaseError when missing

  // Runs an UPDATE, DELETE or INSERT (through the engine); RowsAffected after.
  void ExecSQL();
  int RowsAffected() const { return rows_affected_; }

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  bool InternalFirst() override;
  bool InternalLast() override;
  bool InternalNext() override;
  bool InternalPrior() override;
  uint64_t InternalBookmark() const override;
  bool InternalGotoBookmark(uint64_t bookmark) override;
  bool InternalPeekRow(uint64_t bookmark, const std::function<void()>& visit) override;
  int InternalRecordCount() override;
  bool InternalIsEmpty() override;
  int InternalRecNo() const override;
  void InternalInsert() override;
  void InternalEdit() override;
  void InternalPost() override;
  bool InternalCancel() override;
  bool InternalDelete() override;
  bool InternalRefresh() override;
  void FilterChanged() override;
  QVariant GetFieldData(const Field& field) const override;
  void SetFieldData(const Field& field, const QVariant& value) override;
  QVariant InternalLookup(const std::vector<Field*>& keys, const QVariantList& values,
                          Field& result) override;

 private:
  struct Row {
    uint64_t id = 0;     // bookmark
    uint32_t recno = 0;  // live results
    size_t source = 0;   // the row of result_ it comes from, until read
    // The field values, made from result_ when the row is first read.
    mutable bool read = false;
    mutable std::vector<QVariant> values;
  };
  struct Live;

  void ParseParams();
  std::unique_ptr<sql::ResultSet> Run();
  void Load(std::unique_ptr<sql::ResultSet> result);
  const std::vector<QVariant>& ValuesOf(const Row& row) const;
  void DefineFields(const sql::ResultSet& result);
  void ApplyFilter();
  const Row* CurrentRow() const;
  long VisibleIndexOf(uint64_t bookmark) const;  // -1 when not visible
  void ReadBack(Row* row) const;
  void EraseCurrent();

  QString database_name_;
  QStringList sql_;
  bool request_live_ = false;
  int rows_affected_ = 0;
  std::vector<std::unique_ptr<Param>> params_;
  std::shared_ptr<sql::Database> database_;
  std::vector<FieldType> column_types_;
  std::unique_ptr<sql::ResultSet> result_;  // the rows as read, converted when first read
  std::vector<Row> rows_;                   // in rising id order
  std::vector<size_t> visible_;             // rows_ passing the filter, in order
  long pos_ = -1;                           // index into visible_, -1 on no row
  long peek_ = -1;  // rows_ index field reads show while filtering or looking up
  uint64_t next_id_ = 1;
  bool filter_pending_ = false;  // Open read the rows; InternalFirst filters them
  std::unique_ptr<Live> live_;   // the table of a live result, opened for edits
};

}  // namespace data
