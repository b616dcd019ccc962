// TUpdateDBF: rebuilds one table of a folder with a changed list of fields,
// carrying its rows over by field name.
//
// The caller loads the current field list (constructor), edits it (Add,
// Insert, Rename, Move, SetFieldSize, Delete) and calls Apply once. The list
// operations touch nothing on disk. Names compare without regard to case.
// Type "A" is a numeric field that Apply fills with running numbers 1, 2, 3
// in file order (written to the table as Numeric).
//
// Apply never removes the only copy of the rows: it writes the new table
// beside the old one ("_U_<name>.DBF", with its .FPT), syncs it, writes the
// marker "_U_<name>.UPD" and only then replaces the old .DBF and .FPT by
// renames (the old .CDX is removed: the upgrade rebuilds the indexes). A
// failure or a crash at any moment leaves the old table or the new one
// whole: RecoverUpdates (called by the constructor for its table) finishes a
// replacement whose marker exists and removes the new files of one whose
// marker does not.
//
// Not thread-safe. The table must not be open anywhere else (Apply opens it
// exclusively: kCannotOpen when it is in use). Failure: data::EDatabaseError
// for engine errors; EListError for Insert before or Delete of a name that is
// not in the list.
#pragma once

#include <functional>
#include <vector>

#include <QChar>
#include <QString>

#include "data/errors.h"

namespace xbase {
class Env;
class Table;
}  // namespace xbase

namespace core {

// A list position that does not exist.
class EListError : public data::Exception {
 public:
  using data::Exception::Exception;
};

struct TDBFFieldDef {
  TDBFFieldDef(QString source_name, QString name, QChar field_type, int length, int decimals)
      : SourceName(std::move(source_name)),
        Name(std::move(name)),
        FieldType(field_type),
        Length(length),
        Decimals(decimals) {}
  QString SourceName;  // column of the existing table; empty for a new field
  QString Name;        // name in the new table
  QChar FieldType;     // C, N, D, L, M or A
  int Length = 0;
  int Decimals = 0;
};

class TUpdateDBF {
 public:
  // Progress of Apply: rows copied so far of `total`.
  using Progress = std::function<void(int done, int total)>;

  // `file_name`: the full path of a ".DBF" file (the extension may be left
  // out). Reads its fields when it exists. `env`: the file system (nullptr:
  // the machine's).
  explicit TUpdateDBF(const QString& file_name, xbase::Env* env = nullptr);
  virtual ~TUpdateDBF();
  TUpdateDBF(const TUpdateDBF&) = delete;
  TUpdateDBF& operator=(const TUpdateDBF&) = delete;

  void AddField(const QString& name, QChar field_type, int length, int decimals = 0);
  void InsertField(const QString& before_name, const QString& new_name, QChar field_type,
                   int length, int decimals = 0);
  bool RenameField(const QString& old_name, const QString& new_name);
  // Empty `before_name`: to the end; otherwise to the position `before_name` holds.
  void MoveField(const QString& name, const QString& before_name);
  bool SetFieldSize(const QString& name, int length, int decimals);
  void DeleteField(const QString& name);
  int IndexOfField(const QString& name) const;  // -1 when absent
  // "NAME,Char,30;" "NAME,Numeric,10,0;" "NAME,Date;" "NAME,Logical;" "NAME,Memo;"
  QString FieldSpec(const TDBFFieldDef& field) const;
  const std::vector<TDBFFieldDef>& Fields() const { return fields_; }

  void Apply(const Progress& progress = {});

  const QString& TableName() const { return table_name_; }
  const QString& Folder() const { return folder_; }
  bool NewTable() const { return new_table_; }

 private:
  int MustFind(const QString& name) const;  // EListError when absent
  void CopyRows(xbase::Table& source, xbase::Table* target, const Progress& progress);

  std::vector<TDBFFieldDef> fields_;
  QString table_name_;  // file name part, without ".DBF"
  QString folder_;      // ends with '/'
  bool new_table_ = false;
  xbase::Env* env_;
};

// Finishes or undoes every replacement of TUpdateDBF::Apply in `folder` that
// was cut short (see above); `name` restricts it to one table. Throws
// data::EDatabaseError when a file operation fails.
void RecoverUpdates(const QString& folder, xbase::Env* env = nullptr,
                    const QString& name = QString());

}  // namespace core
