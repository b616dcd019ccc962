/*
 * Checks that the data folder is usable by opening one table in it, and lets the user pick another
 * folder while the table's file is missing. Each choice goes into the global settings first, so
 * the next pass of the loop probes it. The loop ends on success, on cancel or on any other
 * database error.
 */
#include "core/dmDBFMain.h"

#include <QDir>

#include "core/dialogs.h"
#include "core/globals.h"
#include "data/errors.h"
#include "data/table.h"
#include "ui/base/ini.h"

namespace core {

namespace {

constexpr int kNoServerCode = 6060;
constexpr int kFileNotFoundCode = 5004;

// The chosen folder as an absolute, clean path (no trailing '/' but for "/").
QString FullFolder(const QString& folder) {
  // A relative folder is taken from IniDir: with "/app", "x/../db/" gives "/app/db". An absolute
  // one ignores IniDir.
  return QDir::cleanPath(QDir(GlobalSettings().IniDir).absoluteFilePath(folder));
}

QString WithSlash(QString folder) {
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

void ShowError(MessageKind kind, const QString& text) {
  Dialogs& dialogs = CurrentDialogs();
  dialogs.Beep(BeepKind::Asterisk);
  dialogs.Message(kind, text, Buttons::Ok);
}

}  // namespace

void TDBFMainDataModule::OpenSetupTable(const QString& data_dir) {
  // Set again on each probe, because this bare table lacks the TableBeforeOpen handler that
  // chooses the server type for the module's tables.
  SetServerType(GlobalSettings().UseRemoteServer ? ServerType::Remote : ServerType::Local);
  data::Table setup;
  setup.SetName(QStringLiteral("SETUP"));
  setup.SetDatabaseName(data_dir);
  setup.SetTableName(QStringLiteral("SETUP.DBF"));
  setup.Open();
  setup.Close();
}

bool TDBFMainDataModule::ConnectToData() {
  TGlobals& globals = GlobalSettings();
  for (;;) {
    try {
      OpenSetupTable(globals.DataDir);
      return true;
    } catch (const data::EDatabaseError& error) {
      if (error.Code() == kNoServerCode) {
        ShowError(MessageKind::Error, QStringLiteral("Advantage Database Server not found."));
        return false;
      }
      // Only a missing file leads on to the folder question; another folder would not cure other
      // errors.
      if (error.Code() != kFileNotFoundCode) {
        ShowError(MessageKind::Error, error.Message());
        return false;
      }
    }
    ShowError(MessageKind::Information,
              QStringLiteral("Unable to locate the data files.\n"
                             "Please select the directory containing the data files."));
    QString folder = globals.DataDir;
    if (!CurrentDialogs().SelectFolder(QStringLiteral("Select location of data files"), &folder))
      return false;
    folder = FullFolder(folder);
    // DataDir in memory ends in a slash, while the settings file gets the path without it.
    globals.DataDir = WithSlash(folder);
    // A settings file that cannot be written leaves the choice for this run only.
    ui::IniFile ini(globals.IniFileName());
    if (!ini.WriteString(QString::fromLatin1(kSectionLocation), QStringLiteral("Data"), folder))
      qWarning("Cannot write %s", qPrintable(ini.FileName()));
  }
}

}  // namespace core
