// Table: a data set over one .DBF file through the engine (xbase::Cursor).
//
// The file is DatabaseName + "/" + TableName (TableName alone when absolute;
// ".DBF" added when there is no extension), found without regard to case.
// IndexName is the order: a tag of the .CDX, or "" for record-number order.
// Every move reads the row from the file, so posts of other Table objects on
// the same file (independent positions, as two workstations) and of other
// processes show at the next move. Edit takes the engine's record lock
// (EDatabaseError 5035 when someone else holds it).
//
// Keys (ranges, key searches, the master link) are lists of values, one per
// part of the tag's key expression ("STR(EMP_HID,10)+DTOS(START_DATE)" has two
// parts). A QString is taken as the key text itself (the padded texts the rules
// build, e.g. "         5" + "20240101"); a number is formatted as the part's
// STR(field,width) (right-aligned), a QDate as DTOS, for text keys; numeric and
// date tags take the number or date. Fewer values than parts make a partial
// key: a range then covers every key beginning with it.
//
// Master-detail: with MasterSource and MasterFields ("EMP_HID"), the table's
// range is the master's current values of those fields on IndexName; it
// follows every master scroll, post, insert and change of a master field
// (unless the master's controls are disabled) and goes to the first detail
// row. A master on no row leaves the detail empty.
//
// RecNo is the record number; bookmarks are record numbers.
// Lookups into a Table (lookup fields of other data sets) read through a
// second cursor: they never move this table and ignore its range and filters.
//
// Thread-safety: none. Ownership as DataSet. Failure: EDatabaseError with the
// engine's code and file (5004 missing file, 5016 unknown tag, 5035 locked,
// 7008 cannot open), or as DataSet.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>
#include <QVariant>

#include "data/dataset.h"
#include "xbase/status.h"

namespace xbase {
class Cursor;
class Table;
struct OpenOptions;
struct TagInfo;
struct Value;
}  // namespace xbase

namespace data {

enum class SeekMode {
  kExact,    // the whole key equals (a shorter text key is padded with blanks)
  kPrefix,   // the first key beginning with the given key
  kNearest,  // the first key at or after it; on the last row with Eof when none
};

struct FieldDef {
  QString name;
  FieldType type =
      FieldType::kString;  // kString C, kInteger/kFloat N, kDate, kBoolean, kMemo, kBlob
  int size = 0;            // C and N width
  int decimals = 0;        // N
};

struct IndexOptions {
  bool unique = false;
  bool descending = false;
  QString for_expression;
};

class Table : public DataSet {
 public:
  Table();
  ~Table() override;

  // --- where and how (set while closed; IndexName also while open)
  const QString& DatabaseName() const { return database_name_; }
  void SetDatabaseName(const QString& folder);
  const QString& TableName() const { return table_name_; }
  void SetTableName(const QString& name);
  // The file as named (DatabaseName joined with TableName); the engine finds its case.
  QString FilePath() const;
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool exclusive);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only);
  // A scratch table (a private copy in the temporary folder): its changes are
  // written as any other's but never made durable (no syncs); a crash may
  // lose them. Other handles on the file see them and meet its locks.
  bool Scratch() const { return scratch_; }
  void SetScratch(bool scratch);
  const QString& IndexName() const { return index_name_; }
  // Open: switches the order (keeping the row when it is in the new order),
  // drops the range (a master range is applied again). 5016 for an unknown tag.
  void SetIndexName(const QString& tag);
  bool Exists() const;
  bool CanModify() const override;

  // --- range on the current order (inclusive, partial keys allowed)
  void SetRangeStart(const QVariantList& key);
  void SetRangeEnd(const QVariantList& key);
  void ApplyRange();  // then First
  void SetRange(const QVariantList& start, const QVariantList& end);
  void CancelRange();  // keeps the current row
  bool HasRange() const { return has_range_; }

  // --- filter expression (engine syntax, e.g. "TAKEN = 'A'"), active while
  // Filtered, together with OnFilterRecord.
  const QString& Filter() const { return filter_; }
  void SetFilter(const QString& expression);

  // --- key searches on the current order. A miss leaves the row where it was
  // (BeforeScroll fires, AfterScroll only on a hit).
  bool FindKey(const QVariantList& key) { return Seek(key, SeekMode::kExact); }
  void FindNearest(const QVariantList& key) { Seek(key, SeekMode::kNearest); }
  // kNearest returns whether the row found begins with the key.
  bool Seek(const QVariantList& key, SeekMode mode);
  // The last row whose key begins with `prefix`.
  bool SeekLast(const QVariantList& prefix);

  // --- master-detail
  DataSource* MasterSource() const;
  void SetMasterSource(DataSource* source);
  const QString& MasterFields() const { return master_fields_; }  // "A;B"
  void SetMasterFields(const QString& fields);

  // --- maintenance (pass through to the engine)
  void EmptyTable();  // REQUIRES: open exclusively
  void Pack();        // REQUIRES: open exclusively
  void AddIndex(const QString& name, const QString& expression, const IndexOptions& options = {});
  QStringList IndexNames() const;  // open table: its tags
  // Writes a new empty table at FilePath() (replacing one there) from
  // FieldDefs, or from the engine's field-list text ("NAME,Char,30;...").
  std::vector<FieldDef> FieldDefs;
  void CreateTable();
  // memo_block_size: bytes per memo block of the new table (0: the engine's default).
  void CreateTable(const QString& field_list, int memo_block_size = 0);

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
  bool InternalLocate(const std::vector<Field*>& fields, const QVariantList& values,
                      LocateOptions options) override;
  QVariant InternalLookup(const std::vector<Field*>& keys, const QVariantList& values,
                          Field& result) override;

 private:
  class MasterLink;
  class Peek;

  void CheckClosed(const char* what) const;
  void Run(const xbase::Status& status) const;  // Check, after rethrowing a filter's exception
  std::string EnginePath() const;
  xbase::OpenOptions EngineOptions() const;
  bool OnRow() const;
  void ApplyOrder();
  void ApplyFilter();
  void ApplyScope();
  void ApplyMasterScope();
  void MasterChanged();
  bool FilterRow(const xbase::Cursor& candidate);
  bool StayAfterMiss(uint32_t recno);
  const xbase::TagInfo& CurrentTag() const;
  xbase::Value Key(const QVariantList& values) const;
  bool LookupSeek(const Field& key, const QVariant& value, bool* found);
  // Runs `fn` on the open engine table, or on one opened for it in `mode`.
  void WithTable(int mode, const std::function<void(xbase::Table&)>& fn);

  QString database_name_;
  QString table_name_;
  QString index_name_;
  QString filter_;
  bool exclusive_ = false;
  bool read_only_ = false;
  bool scratch_ = false;
  bool has_range_ = false;
  QVariantList range_start_;
  QVariantList range_end_;
  QString master_fields_;
  std::unique_ptr<MasterLink> master_link_;
  std::unique_ptr<xbase::Table> table_;
  std::unique_ptr<xbase::Cursor> cursor_;
  std::unique_ptr<xbase::Cursor> lookup_cursor_;  // Lookup: natural order or a key's tag
  std::string lookup_order_;
  std::unique_ptr<xbase::Cursor> peek_cursor_;  // VisitRow: natural order
  bool no_rows_ = false;                        // a detail whose master is on no row
  std::vector<xbase::TagInfo> tags_;
  const xbase::Cursor* peek_ = nullptr;  // the row field reads show, when not cursor_
  mutable std::exception_ptr filter_error_;
};

}  // namespace data
