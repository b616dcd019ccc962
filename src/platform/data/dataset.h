// DataSet: the data-set model the business rules are written for; the base of
// Table (a cursor on one .DBF) and Query (the result of an SQL statement).
//
// States and the calls that move between them:
//
//                 Open                   Edit (locks, re-reads)
//   Inactive ------------> Browse ---------------------------> Edit
//      ^     <------------  |  ^  <---------------------------  |
//      |        Close       |  |     Post, Cancel, Delete       |
//      |                    |  |                                |
//      |   Append, Insert,  |  |  Post, Cancel, Delete          |
//      |   Edit when empty  v  |                                |
//      |                   Insert                               |
//      |                    |                                   |
//      +--------------------+-----------------------------------+
//             Close (drops a pending row without Cancel events)
//
// Moves (First, Next, Locate, ...) and Append/Insert/Edit first bring an edit
// to an end as the classic model does (CheckBrowseMode): a modified row is
// posted, an unmodified one cancelled.
//
// Order of events (each step runs the event's handlers in the order added):
//   Open:    BeforeOpen, open and fetch first row (OnCalcFields), AfterOpen,
//            AfterScroll (when not empty)
//   Close:   BeforeClose, close, AfterClose
//   moves:   BeforeScroll, move (OnCalcFields), AfterScroll; Next at Eof and
//            Prior at Bof fire BeforeScroll only; a Locate or key search that
//            misses leaves the row where it was and fires no AfterScroll
//   Append,
//   Insert:  BeforeInsert, BeforeScroll, new blank row (state Insert),
//            OnNewRecord, AfterInsert, AfterScroll
//   Edit:    BeforeEdit, lock and re-read the row (state Edit), AfterEdit
//   Post:    OnUpdateData of the sources, BeforePost, required-field check,
//            write (state Browse), AfterPost
//   Cancel:  BeforeCancel, [BeforeScroll when inserting], drop the buffer
//            (state Browse), AfterCancel, [AfterScroll when inserting]
//   Delete:  BeforeDelete, BeforeScroll, delete (the next row becomes
//            current, or the last), AfterDelete, AfterScroll; Delete while
//            inserting is Cancel
// A handler that throws stops the operation where it is, and the event's later
// handlers do not run: a BeforePost that throws leaves the row in Edit or
// Insert with its values and writes nothing; an OnNewRecord that throws
// cancels the new row; EAbort does the same without a message. The exception
// then reaches the caller unchanged.
//
// Positions follow the classic model: after First Bof() is true, after Last
// Eof() is true; Next on the last row stays there and sets Eof(); both are
// true on an empty data set. RecordCount and IsEmpty respect the range and
// the filter. Bookmarks name a row for GotoBookmark while the data set is open.
//
// Nesting: handlers may freely open, move, edit and post other data sets,
// including other Table objects on the same file, and may assign fields of this
// one (OnNewRecord, BeforePost, validators). A data set is not re-entrant in
// its own Post, Delete or Open: a handler must not call them on the data set
// whose event it handles.
//
// Filters: with Filtered on, OnFilterRecord decides for each row (it reads the
// candidate row through the fields, calculated fields included; it must not
// move this data set). Table adds a filter expression (Table::SetFilter).
//
// Ownership: the data set owns its fields; it does not own its data sources,
// the lookup data sets of its fields or a Table's master source. Any of them
// may go first: sources and links unhook themselves, and a lookup data set
// clears itself from the fields that name it (they then read null).
// Thread-safety: none.
// Failure: EDatabaseError for engine failures and misuse (closed data set,
// not in edit mode, read-only data set, unknown field); handler exceptions
// propagate.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>
#include <QVariant>

#include "data/datasource.h"
#include "data/event.h"
#include "data/field.h"

namespace data {

enum class DataSetState { kInactive, kBrowse, kEdit, kInsert };

struct LocateOptions {
  bool case_insensitive = false;  // text fields
  bool partial_key = false;       // text fields: the field begins with the value
};

// A row of an open data set, for GotoBookmark. Null when taken on no row.
class Bookmark {
 public:
  Bookmark() = default;
  bool IsNull() const { return !valid_; }
  friend bool operator==(const Bookmark&, const Bookmark&) = default;

 private:
  friend class DataSet;
  explicit Bookmark(uint64_t value) : valid_(true), value_(value) {}
  bool valid_ = false;
  uint64_t value_ = 0;
};

class DataSet {
 public:
  DataSet(const DataSet&) = delete;
  DataSet& operator=(const DataSet&) = delete;
  virtual ~DataSet();

  // For messages ("tblEmployee: Field 'X' not found").
  const QString& Name() const { return name_; }
  void SetName(const QString& name) { name_ = name; }

  // --- events (order above; each takes several handlers, see event.h)
  Event<DataSet&> BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  Event<DataSet&> BeforeInsert, AfterInsert, OnNewRecord;
  Event<DataSet&> BeforeEdit, AfterEdit, BeforePost, AfterPost;
  Event<DataSet&> BeforeCancel, AfterCancel, BeforeDelete, AfterDelete;
  Event<DataSet&> BeforeScroll, AfterScroll, OnCalcFields;
  // (DataSet&, bool& accept): every handler runs, in order, and sees `accept`
  // as the ones before it left it (true at the start); the row is accepted
  // only if no handler set it false.
  Event<DataSet&, bool&> OnFilterRecord;

  // --- open and close
  void Open();
  // Opens the data set unless it is open already.
  void EnsureOpen() {
    if (!Active()) Open();
  }
  void Close();
  bool Active() const { return state_ != DataSetState::kInactive; }
  void SetActive(bool active);
  DataSetState State() const { return state_; }
  bool Modified() const { return modified_; }
  // Whether Edit, Append and Delete are possible at all.
  virtual bool CanModify() const = 0;

  // --- moving
  void First();
  void Last();
  void Next();
  void Prior();
  int MoveBy(int distance);  // rows actually moved, negative backwards
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool IsEmpty();
  int RecordCount();
  // Table: the record number; Query: the 1-based row; 0 on no row.
  int RecNo() const;
  Bookmark GetBookmark() const;
  void GotoBookmark(const Bookmark& bookmark);  // EDatabaseError when the row is gone
  bool BookmarkValid(const Bookmark& bookmark);
  // The first row of the current order whose `fields` ("A;B") equal `values`;
  // it becomes current. False, and no move, when there is none.
  bool Locate(const QString& fields, const QVariantList& values, LocateOptions options = {});
  // The `result_field` of the first row whose `key_fields` equal `values`,
  // without moving; null when there is none (or the data set is closed).
  QVariant Lookup(const QString& key_fields, const QVariantList& values,
                  const QString& result_field);
  // Visits every row of the current order without making it current: no
  // scroll events, no notices (OnCalcFields runs for each); the current row is
  // the same afterwards. `visit` reads the fields. REQUIRES: state Browse.
  void ForEachRow(const std::function<void()>& visit);
  // The bookmarks of every row of the current order, without making any
  // current and without OnCalcFields. REQUIRES: state Browse.
  void ForEachBookmark(const std::function<void(const Bookmark&)>& visit);
  // Runs `visit` on the row of `bookmark` as ForEachRow runs it on each row
  // (silently, OnCalcFields first), in any state: the row is read beside the
  // current one, which does not move, and a row being edited or inserted
  // keeps its buffer. The current row of an edit is visited as it is being
  // edited. False, without visiting, when closed or the row is gone.
  bool VisitRow(const Bookmark& bookmark, const std::function<void()>& visit);
  // While the notices of a post of an edited row go out: that row's bookmark
  // (null otherwise: an insert, a delete, a refresh, a scroll). A model of the
  // rows then re-reads that row alone when it kept its place in the order.
  const Bookmark& PostedRow() const { return posted_row_; }
  // The bookmarks of the rows before and after the current one in the current
  // order (null at either end), without moving. REQUIRES: state Browse.
  std::pair<Bookmark, Bookmark> Neighbours();

  // --- editing
  void Append();
  void Insert();  // as Append: the row takes its place in the order when posted
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  // Reads the current row again and tells the sources the whole set changed.
  void Refresh();
  // Posts a modified row, cancels an unmodified one; nothing in Browse.
  void CheckBrowseMode();

  // --- filter
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool filtered);  // re-applies the filter and goes to the first row

  // --- controls
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disable_count_ > 0; }

  // --- fields
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  Field& FieldAt(int index) const { return *fields_[size_t(index)]; }
  Field* FindField(const QString& name) const;    // without regard to case
  Field& FieldByName(const QString& name) const;  // EDatabaseError when missing
  // Declares a data field (a column of the table or result) before Open so that
  // handlers, labels and formats can be set on it; Open binds it to its column
  // (EDatabaseError when the column is missing). Declaring twice returns the same.
  Field& AddField(const QString& name);
  Field& AddCalculatedField(const QString& name, FieldType type, int size = 0);
  Field& AddLookupField(const QString& name, FieldType type, int size, DataSet* lookup_dataset,
                        const QString& key_fields, const QString& lookup_key_fields,
                        const QString& lookup_result_field);

 protected:
  DataSet();

  // --- what Table and Query provide. Moves return whether a row is current;
  // a move that cannot go on (Next on the last row) returns false and stays.
  virtual void InternalOpen() = 0;   // calls BindDataField for every column
  virtual void InternalClose() = 0;  // also drops a pending edit
  virtual bool InternalFirst() = 0;
  virtual bool InternalLast() = 0;
  virtual bool InternalNext() = 0;
  virtual bool InternalPrior() = 0;
  virtual uint64_t InternalBookmark() const = 0;             // 0 on no row
  virtual bool InternalGotoBookmark(uint64_t bookmark) = 0;  // false: not there, no move
  // Runs `visit` with the data field reads showing the row of `bookmark`,
  // without moving or touching the current row's buffer; false when the row
  // is not there.
  virtual bool InternalPeekRow(uint64_t bookmark, const std::function<void()>& visit) = 0;
  virtual int InternalRecordCount() = 0;
  virtual bool InternalIsEmpty() = 0;
  virtual int InternalRecNo() const = 0;
  virtual void InternalInsert() = 0;
  virtual void InternalEdit() = 0;
  virtual void InternalPost() = 0;
  virtual bool InternalCancel() = 0;  // whether a row is current afterwards
  virtual bool InternalDelete() = 0;  // likewise
  virtual bool InternalRefresh() = 0;
  virtual void FilterChanged() = 0;  // Filtered or the filter changed: apply it
  // Data field values, canonical per DataType (see field.h); null for blank.
  virtual QVariant GetFieldData(const Field& field) const = 0;
  virtual void SetFieldData(const Field& field, const QVariant& value) = 0;
  // Finds a row for Locate and makes it current; false leaves the
  // position. The default scans the rows (silently) and compares fields.
  virtual bool InternalLocate(const std::vector<Field*>& fields, const QVariantList& values,
                              LocateOptions options);
  // The `result` of the first row matching; must not move this data set.
  virtual QVariant InternalLookup(const std::vector<Field*>& keys, const QVariantList& values,
                                  Field& result) = 0;

  // --- helpers for Table and Query
  // Binds (or makes) the data field `name` to column `column` during InternalOpen.
  void BindDataField(const QString& name, FieldType type, int size, int decimals, int column);
  // Runs OnFilterRecord on the row the subclass's field reads show now.
  // Calculated fields are computed for that row and put back afterwards.
  bool RunFilterRecord();
  // The value of `field` on the row the subclass's field reads show now,
  // computing calculated and lookup fields for it when `field` is one.
  QVariant PeekValue(const Field& field);
  // After a subclass operation that kept (or lost) the row, such as a new
  // order: recompute the calculated fields and send a whole-set notice.
  void Resync(bool has_row);
  enum class MoveResult { kStay, kRow, kRowAtEof };
  // A subclass's own move (key searches): CheckBrowseMode, BeforeScroll,
  // `move`; when it reached a row, the calculated fields, a scroll notice and
  // AfterScroll follow; kStay means the row is the one before, nothing more
  // fires. Returns whether a row was reached.
  bool MoveWith(const std::function<MoveResult()>& move);
  // The column of a data field, the slot of a computed one.
  static int ColumnOf(const Field& field) { return field.column_; }
  bool HasRow() const { return has_row_; }
  bool Silent() const { return silent_ > 0; }
  [[noreturn]] void Fail(const QString& text) const;  // EDatabaseError "<Name>: <text>"
  void CheckActive() const;
  static bool ValuesMatch(const Field& field, const QVariant& have, const QVariant& want,
                          LocateOptions options);
  // Every Table/Query destructor calls this first (closes without events).
  void Destroying();
  void Notify(Notice notice, Field* field = nullptr);

 private:
  friend class Field;
  friend class DataSource;
  // No scroll events and no notices while it lives (internal scans).
  class SilentScope {
   public:
    explicit SilentScope(DataSet* ds) : ds_(ds) { ++ds_->silent_; }
    ~SilentScope() { --ds_->silent_; }
    SilentScope(const SilentScope&) = delete;
    SilentScope& operator=(const SilentScope&) = delete;

   private:
    DataSet* ds_;
  };

  void CheckCanModify() const;
  void CheckEditing(const Field& field) const;
  void SetState(DataSetState state);
  void FireScroll(const Event<DataSet&>& event);
  void BeginInsert();
  void PostRow();  // Post after the sources wrote their pending edits
  void CloseNow();
  void CalcFields(bool on_row);
  QVariant ComputeLookup(const Field& field);
  void PrepareBinding();
  void FinishBinding();
  void Renumber();
  void CheckRequiredFields();
  std::vector<Field*> FieldList(const QString& names) const;
  void SetPosition(bool has_row, bool bof, bool eof);
  void EnterBrowse(bool has_row);
  void RestorePosition(uint64_t bookmark);
  QVariantList CanonicalValues(const std::vector<Field*>& fields, const QVariantList& values) const;

  // Field access (field.cpp).
  QVariant ReadField(const Field& field) const;
  void AssignField(Field& field, const QVariant& value);
  void AssignLookupField(Field& field, const QVariant& value);
  void MoveField(Field& field, int index);

  QString name_;
  DataSetState state_ = DataSetState::kInactive;
  bool modified_ = false;
  bool has_row_ = false;
  Bookmark posted_row_;  // see PostedRow
  bool bof_ = true;
  bool eof_ = true;
  bool filtered_ = false;
  int disable_count_ = 0;
  DataSetState disable_state_ = DataSetState::kInactive;
  int silent_ = 0;                // ForEachRow and internal scans: no scroll events, no notices
  int calc_mode_ = 0;             // inside OnCalcFields: computed fields take assignments
  int filtering_ = 0;             // inside OnFilterRecord: no assignments
  std::vector<Field*> binding_;   // data fields in column order, during Open
  bool binding_changed_ = false;  // Open made or dropped a field
  std::vector<std::unique_ptr<Field>> fields_;
  std::vector<QVariant> calc_values_;  // by Field::column_ of computed fields
  std::vector<DataSource*> sources_;
  std::vector<Field*> lookup_users_;  // fields of other data sets that look up here
};

}  // namespace data
