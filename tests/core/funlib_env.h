// Shared by the routine-library tests: a fixture with a scripted Dialogs that
// records what was shown, with its own data, temporary and settings folders
// (GlobalSettings() pointed at them) plus helpers that make small tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "core/dialogs.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "data/table.h"
#include "fixture.h"
#include "scripted_dialogs.h"

namespace core::funlib_testing {

class FunlibTest : public testing::SettingsDirTest {
 protected:
  void SetUp() override {
    SettingsDirTest::SetUp();
    previous_ = InstallUiServices(&dialogs_);
  }
  void TearDown() override {
    InstallUiServices(previous_);
    SettingsDirTest::TearDown();
  }

  // Creates `dir` + `name` from a field list with the tags {name, expression}
  // and fills it with `rows` (each a list of values in field order, "" blank).
  static void MakeTable(const QString& dir, const QString& name, const QString& fields,
                        const std::vector<std::pair<QString, QString>>& tags,
                        const std::vector<QVariantList>& rows = {}) {
    data::Table table;
    table.SetDatabaseName(dir);
    table.SetTableName(name);
    table.CreateTable(fields);
    table.Open();
    for (const auto& [tag, expression] : tags) table.AddIndex(tag, expression);
    for (const QVariantList& row : rows) {
      table.Append();
      for (int i = 0; i < row.size(); ++i) {
        if (!(row[i].typeId() == QMetaType::QString && row[i].toString().isEmpty())) {
          table.FieldAt(i).SetAsVariant(row[i]);
        }
      }
      table.Post();
    }
    table.Close();
  }

  static QStringList FilesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files, QDir::Name);
  }

  testing::ScriptedDialogs dialogs_;
  UiServices* previous_ = nullptr;
};

}  // namespace core::funlib_testing
