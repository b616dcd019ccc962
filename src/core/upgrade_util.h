// Helpers of the upgrade steps (upgrade.cpp and upgrade22.cpp only):
// restructure a table, walk and post its rows, look codes up by ABBREVIATE.
// Failures throw as upgrade.h says.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QString>

#include "core/updatedbf.h"
#include "xbase/xbase.h"

namespace core::upgrade_util {

using Rows = std::function<void(int, int)>;

inline std::unique_ptr<xbase::Table> OpenTable(const QString& path, xbase::Env* env,
                                               xbase::OpenMode mode = xbase::OpenMode::kExclusive) {
  std::unique_ptr<xbase::Table> table;
  data::Check(xbase::Table::Open(path.toStdString(), mode, &table, xbase::OpenOptions{env}));
  return table;
}

// The steps change tables of the directory; one that is missing is an error
// (TUpdateDBF alone would make a new table of the few listed columns).
inline void MustExist(const TUpdateDBF& u) {
  if (u.NewTable())
    throw data::EDatabaseError(int(xbase::ErrorCode::kFileNotFound),
                               u.Folder() + u.TableName() + ".DBF", "Table not found");
}

// Loads `path`, lets `edit` change the field list, applies it.
inline void Restructure(const QString& path, xbase::Env* env, const Rows& rows,
                        const std::function<void(TUpdateDBF&)>& edit) {
  TUpdateDBF update(path, env);
  MustExist(update);
  edit(update);
  update.Apply(rows);
}

// A column added at the end only when the table has none of that name.
inline void AddMissing(TUpdateDBF& u, const QString& name, QChar type, int length,
                       int decimals = 0) {
  if (u.IndexOfField(name) < 0) u.AddField(name, type, length, decimals);
}

// Every row of `path` in the order `tag` ("" natural): edit, `fn`, post.
inline void EditRows(const QString& path, xbase::Env* env, const Rows& rows,
                     const std::function<void(xbase::Cursor&)>& fn, const std::string& tag = {}) {
  std::unique_ptr<xbase::Table> table = OpenTable(path, env);
  std::unique_ptr<xbase::Cursor> c = table->NewCursor();
  if (!tag.empty()) data::Check(c->SetOrder(tag));
  uint32_t total = 0;
  data::Check(c->Count(&total));
  int done = 0;
  for (data::Check(c->First()); !c->Eof(); data::Check(c->Next())) {
    data::Check(c->Edit());
    fn(*c);
    data::Check(c->Post());
    if (rows) rows(++done, int(total));
  }
}

// ABBREVIATE -> the first column (the new numeric code) of every row of `path`.
inline std::map<std::string, double> CodesByAbbreviation(const QString& path, xbase::Env* env) {
  std::unique_ptr<xbase::Table> table = OpenTable(path, env, xbase::OpenMode::kReadOnly);
  std::unique_ptr<xbase::Cursor> c = table->NewCursor();
  std::map<std::string, double> codes;
  for (data::Check(c->First()); !c->Eof(); data::Check(c->Next()))
    codes.emplace(c->GetString("ABBREVIATE"), c->GetNumber(0));
  return codes;
}

inline void Set(const xbase::Status& status) { data::Check(status); }

// SETUP.DBVERSION := `version`.
void SetDataVersion(const QString& dir, xbase::Env* env, const char* version);
// Removes the file `name` of `dir` (found without regard to case) when it is there.
void RemoveTableFile(const QString& dir, xbase::Env* env, const QString& name);

}  // namespace core::upgrade_util
