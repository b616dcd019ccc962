// The work of the upgrade wizard (TfrmConvert): the steps that bring a data
// directory of data version 2.0, 2.1, 2.2 or 2.3 to 2.4, with the checks
// and the backup made before the first one. No widgets: the wizard shows the
// progress texts and the row counts it is given through Callbacks.
//
// Each step restructures tables with TUpdateDBF, converts rows and ends by
// writing its version into SETUP.DBVERSION, so an upgrade cut short resumes
// at the step after the last one finished. Columns that a step adds at the
// end are added only when missing, so a step cut short can run again.
//
// Not thread-safe. The tables are opened exclusively. Failure: exceptions
// (data::EDatabaseError for the engine, data::Exception with a finished
// message for a directory in use or a backup that failed, EListError for a
// column a step expects and does not find).
#pragma once

#include <functional>
#include <utility>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "core/version.h"

namespace xbase {
class Env;
}

namespace core {

// The stored password of the versions before 2.2 (the constants are in
// upgrade.cpp). The level is the user's old access level.
struct OldPassword {
  int level = 0;
  int flags = 0;  // two old flags no step uses
  QString password;
};
OldPassword DecodeOldPassword(const QString& stored);
// The old form of `password` (upper-cased, at most 19 characters) with
// `level` and `flags`: what versions before 2.2 stored (fixtures).
QString EncodeOldPassword(const QString& password, int level, int flags = 0);

// The steps ("2.1.0.0" ... "2.4.0.0") that data of version `data` still
// need, in order: every step above (major, minor) of the data.
QStringList UpgradeStepsFor(const TVersionNumbers& data);

class TDataUpgrade {
 public:
  struct Callbacks {
    std::function<void(const QString&)> text;  // the step being done
    std::function<void(int, int)> rows;        // rows done of total in the table being converted
  };

  // `data_dir` ends with '/'. `env`: the file system (nullptr: the machine's).
  explicit TDataUpgrade(QString data_dir, Callbacks callbacks = {}, xbase::Env* env = nullptr);

  // SETUP.DBVERSION.
  QString ReadDataVersion() const;
  // data::Exception naming the table when another program has a table of
  // the directory open.
  void CheckNotInUse() const;
  // Copies every file of the directory into a new folder beside it,
  // "<dir>-backup-yyyyMMdd-hhmmss"; returns that folder (ending with '/').
  QString MakeBackup(const QDateTime& when) const;
  // Removes every .CDX file of the directory.
  void DeleteIndexes() const;
  // Finishes or undoes a restructuring cut short, then runs every step the
  // data version asks for (Run's caller has checked and backed up first).
  // `step_started` is told each step's version before it runs.
  void Run(const std::function<void(const QString&)>& step_started = {});

  void UpdateTo21();
  void UpdateTo22();
  void UpdateTo23();
  void UpdateTo24();

 private:
  void ConvertRows22();
  void ConvertCountersAndUsers22();
  void Text(const QString& text) const;
  QString Path(const QString& table) const { return data_dir_ + table; }

  QString data_dir_;
  Callbacks callbacks_;
  xbase::Env* env_;
};

}  // namespace core
