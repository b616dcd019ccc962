// The core tests' data fixture: a temporary folder with a new data directory
// made by CreateDataDirectory (the code kiv2000-newdata runs), a temporary
// folder and a settings folder, and GlobalSettings() pointed at them. Tests
// fill the tables through a TDBFDataModule so that the rules run.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include "core/catalogue.h"
#include "core/globals.h"

namespace core::testing {

class DataDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    data_dir_ = Folder("data");
    temp_dir_ = Folder("tmp");
    ini_dir_ = Folder("ini");
    setenv("KIV_TEMP_DIR", temp_dir_.toLocal8Bit().constData(), 1);
    setenv("KIV_REGISTRY_FILE", (ini_dir_ + "registry.ini").toLocal8Bit().constData(), 1);
    CreateDataDirectory(data_dir_);
    ResetGlobals();
  }
  void TearDown() override {
    FreeGlobalSettings();
    unsetenv("KIV_TEMP_DIR");
    unsetenv("KIV_REGISTRY_FILE");
  }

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

}  // namespace core::testing
