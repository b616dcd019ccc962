// The core tests' fixtures.
// SettingsDirTest: a temporary root with a data folder, a temporary folder and
// a settings folder, and GlobalSettings() pointed at them.
// DataDirTest: the same with a new data directory made by CreateDataDirectory
// (the code kiv2000-newdata runs). Tests fill the tables through a
// TDBFDataModule so that the rules run, or through AddRow past the rules.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include "core/catalogue.h"
#include "core/globals.h"
#include "data/table.h"

namespace core::testing {

// Column/value pairs of one row.
using Row = std::vector<std::pair<QString, QVariant>>;

// Appends `rows` to `table` (opened first when closed), posting each.
inline void AddRows(data::Table& table, const std::vector<Row>& rows) {
  table.EnsureOpen();
  for (const Row& row : rows) {
    table.Append();
    for (const auto& [column, value] : row) table.FieldByName(column).SetAsVariant(value);
    table.Post();
  }
}

class SettingsDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    data_dir_ = Folder("data");
    temp_dir_ = Folder("tmp");
    ini_dir_ = Folder("ini");
    setenv("KIV_TEMP_DIR", temp_dir_.toLocal8Bit().constData(), 1);
    setenv("KIV_REGISTRY_FILE", (ini_dir_ + "registry.ini").toLocal8Bit().constData(), 1);
    PrepareData();
    ResetGlobals();
  }
  void TearDown() override {
    FreeGlobalSettings();
    unsetenv("KIV_TEMP_DIR");
    unsetenv("KIV_REGISTRY_FILE");
  }

  // Fills the data folder before the settings are made (nothing here).
  virtual void PrepareData() {}

  // A new GlobalSettings() for the data directory (after a marker file changed).
  TGlobals& ResetGlobals() { return ResetGlobalSettings(ini_dir_, data_dir_); }

  // A folder under the fixture's root, made when missing, ending with '/'.
  QString Folder(const QString& name) const {
    const QString path = root_.path() + "/" + name + "/";
    QDir().mkpath(path);
    return path;
  }

  QTemporaryDir root_;
  QString data_dir_;  // each ends with '/'
  QString temp_dir_;
  QString ini_dir_;
};

class DataDirTest : public SettingsDirTest {
 protected:
  void PrepareData() override { CreateDataDirectory(data_dir_); }

  // Appends one row to `file` of the data directory through a plain table,
  // past the data module's rules.
  void AddRow(const QString& file, const Row& values) {
    data::Table table;
    table.SetDatabaseName(data_dir_);
    table.SetTableName(file);
    AddRows(table, {values});
  }

  // "user|action" of every AUDIT row of `dir` (the data directory when empty).
  QStringList AuditActions(const QString& dir = QString()) const {
    data::Table audit;
    audit.SetDatabaseName(dir.isEmpty() ? data_dir_ : dir);
    audit.SetTableName("AUDIT.DBF");
    audit.Open();
    QStringList actions;
    for (audit.First(); !audit.Eof(); audit.Next())
      actions << audit.FieldByName("USER").AsString().trimmed() + "|" +
                     audit.FieldByName("ACTION").AsString().trimmed();
    return actions;
  }
};

}  // namespace core::testing
