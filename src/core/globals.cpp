/*
 * Keeps the one settings object of the program, created by the first GlobalSettings() call or by
 * ResetGlobalSettings with given folders. Its constructor finds the ini folder, reads the settings
 * from there, takes the program's version record and then looks in the data folder for the
 * remote-server marker. The defaults kept in the SETUP table are loaded separately by
 * LoadSetupDefaults, which CheckDataVersion calls once the data version is accepted. Temporary
 * names registered during the run are deleted with the object, while DeleteOldTempFiles clears
 * what earlier runs left behind.
 */
#include "core/globals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/dmDBFMain.h"
#include "core/funlib.h"
#include "core/uiservices.h"
#include "data/format.h"
#include "data/table.h"
#include "ui/base/ini.h"

namespace core {

namespace {

constexpr qint64 kOneDayMs = 24LL * 60 * 60 * 1000;
constexpr int kNarrowScreen = 700;

// A static inside a function is built on first use, so the order in which source files are
// initialised does not matter.
std::unique_ptr<TGlobals>& Instance() {
  static std::unique_ptr<TGlobals> instance;
  return instance;
}

QString WithSlash(QString folder) {
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

// The full form of `path` (relative paths from `base`), keeping a trailing '/'.
QString FullPath(const QString& path, const QString& base) {
  // With base "/opt/app/", "../data/" becomes "/opt/data/". cleanPath drops the final slash, so it
  // is put back when `path` had one; an absolute path ignores `base`.
  if (path.isEmpty()) return base;
  QString full = QDir::cleanPath(QDir(base).absoluteFilePath(path));
  if (path.endsWith(QLatin1Char('/'))) full = WithSlash(full);
  return full;
}

bool MarkerExists(const QString& data_dir) {
  // An empty QDir means the current directory, where a marker would say nothing about the data.
  if (data_dir.isEmpty()) return false;
  return !QDir(data_dir)
              .entryList({QString::fromLatin1(kRemoteServerMarker)}, QDir::Files | QDir::Hidden)
              .isEmpty();
}

QString Key(const char* name) { return QString::fromLatin1(name); }

}  // namespace

TGlobals::TGlobals(const QString& ini_dir) {
  // The program's short date format is fixed (data::ShortDateFormat) and
  // already has four year digits; the field keeps the derived form.
  FourDigitDateFormat = FourDigitYearFormat(data::ShortDateFormat());
  MainDataModule = std::make_unique<TDBFMainDataModule>();
  IniDir = ini_dir.isEmpty() ? QString() : WithSlash(QDir(ini_dir).absolutePath());
  // IniDir must be set before this call, and the marker test at the end needs the DataDir it
  // reads.
  ReadSettings();
  TempFiles.clear();
  // The record is compiled in; the file name only matters to the resource reader.
  const QString program = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                       : QStringLiteral("Kiv2000");
  VersionInfo = RoutineLibrary().GetVersionInfo(program);
  FormCounter = 0;
  UseRemoteServer = MarkerExists(DataDir);
}

TGlobals::~TGlobals() {
  // Released here because members are otherwise destroyed only after this body, which would be
  // after the temporary files are deleted.
  User.reset();
  DeleteTempFiles();
}

QString TGlobals::IniFileName() const { return IniDir + Key(kIniFileName); }

QString TGlobals::RegistryFileName() {
  QString path = qEnvironmentVariable("KIV_REGISTRY_FILE");
  if (!path.isEmpty()) return path;
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Dravenby Software/Kiv 2000.ini");
}

void TGlobals::ReadSettings() {
  if (IniDir.isEmpty()) IniDir = WithSlash(QDir::currentPath());
  const ui::IniFile ini(IniFileName());
  const QString location = Key(kSectionLocation);
  // DataDir is forced to end with a slash because file names are appended to it directly;
  // AddOnPath keeps the form it was given. Both fall back to the ini folder.
  DataDir = WithSlash(FullPath(ini.ReadString(location, QStringLiteral("Data"), IniDir), IniDir));
  AddOnPath = FullPath(ini.ReadString(location, QStringLiteral("The Culvane"), IniDir), IniDir);

  const QString other = Key(kSectionOther);
  CorvelMode = ini.ReadBool(other, QStringLiteral("Corvel"), false);
  EmployeeNumberLength = ini.ReadInteger(other, QStringLiteral("Employee Number Length"), 5);

  const QString colours = Key(kSectionColours);
  // A default-constructed set supplies the colour for any entry missing from the ini file.
  const TStatusColours defaults;
  StatusColours.Planned = ini.ReadInteger(colours, QStringLiteral("Planned"), defaults.Planned);
  StatusColours.Awaiting = ini.ReadInteger(colours, QStringLiteral("Awaiting"), defaults.Awaiting);
  StatusColours.Approved = ini.ReadInteger(colours, QStringLiteral("Approved"), defaults.Approved);
  StatusColours.Rejected = ini.ReadInteger(colours, QStringLiteral("Rejected"), defaults.Rejected);

  const QString smtp = Key(kSectionSmtp);
  SMTPSettings.Host = ini.ReadString(smtp, QStringLiteral("Host"), QString());
  SMTPSettings.Enabled = ini.ReadBool(smtp, QStringLiteral("Enabled"), false);
  SMTPSettings.ConfirmBeforeSending =
      ini.ReadBool(smtp, QStringLiteral("Confirm before sending"), false);
  SMTPSettings.Port = ini.ReadInteger(smtp, QStringLiteral("Port"), 25);

  const ui::IniFile registry(RegistryFileName());
  const int width = CurrentUiServices().ScreenWidth();
  // Width 0 does not count as narrow. A width of 640 hides the bar even when the stored setting is
  // on, 700 does too, and 800 leaves the setting in force.
  const bool wide = width == 0 || width > kNarrowScreen;
  ShowBrowserBar =
      registry.ReadBool(Key(kSectionDisplay), QStringLiteral("Show Browser Bar"), true) && wide;
}

void TGlobals::LoadSetupDefaults() {
  data::Table setup;
  setup.SetName(QStringLiteral("SETUP"));
  setup.SetDatabaseName(DataDir);
  setup.SetTableName(QStringLiteral("SETUP.DBF"));
  setup.SetReadOnly(true);
  // If the table cannot be opened the exception leaves the three defaults as they were.
  setup.Open();
  setup.First();
  DefaultJobCode = int(setup.FieldByName(QStringLiteral("JOB_CODE")).AsInteger());
  FirstDayOfWeek = int(setup.FieldByName(QStringLiteral("FIRSTDAY")).AsInteger());
  DefaultLocation = int(setup.FieldByName(QStringLiteral("LOCATION")).AsInteger());
  setup.Close();
}

int TGlobals::NextFormNumber() { return ++FormCounter; }

void TGlobals::AddTempFile(const QString& path) { TempFiles.append(path); }

void TGlobals::DeleteTempFiles() {
  for (const QString& entry : TempFiles) {
    const QFileInfo info(entry);
    const QString name = info.fileName();
    // An entry ending in a slash has no name, and the pattern would become ".*", matching hidden
    // files that were never registered.
    if (name.isEmpty()) continue;
    const QFileInfoList files =
        QDir(info.absolutePath())
            .entryInfoList({name + QStringLiteral(".*"), name}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : files) QFile::remove(file.absoluteFilePath());
  }
  TempFiles.clear();
}

void TGlobals::DeleteOldTempFiles() {
  const TFunlib& funlib = RoutineLibrary();
  // Without the remote server both folders are the same, and the second pass finds nothing more to
  // delete.
  DeleteOldTempFiles({funlib.GetTempDir(), funlib.GetWorkDir()}, QDateTime::currentDateTime());
}

void TGlobals::DeleteOldTempFiles(const QStringList& folders, const QDateTime& now) {
  for (const QString& folder : folders) {
    if (folder.isEmpty()) continue;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("_T*")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : files) {
      // Only files more than 24 hours old go, since a younger one may belong to a program still
      // running. A file time later than `now` gives a negative age and is kept.
      if (file.lastModified().msecsTo(now) > kOneDayMs) QFile::remove(file.absoluteFilePath());
    }
  }
}

QString TGlobals::FourDigitYearFormat(const QString& format) {
  // Tested first, because "yy" would also be found inside "yyyy". "dd/mm/yy" becomes "dd/mm/YYYY";
  // a format without a year stays unchanged.
  if (format.contains(QStringLiteral("yyyy"), Qt::CaseInsensitive)) return format;
  QString result = format;
  int at = result.indexOf(QStringLiteral("yy"), 0, Qt::CaseInsensitive);
  if (at >= 0) result.replace(at, 2, QStringLiteral("YYYY"));
  return result;
}

TGlobals& GlobalSettings() {
  std::unique_ptr<TGlobals>& instance = Instance();
  // The pointer is still empty while the constructor runs, so nothing called from there may call
  // GlobalSettings(): it would start building another object.
  if (!instance) instance = std::make_unique<TGlobals>();
  return *instance;
}

TGlobals& ResetGlobalSettings(const QString& ini_dir, const QString& data_dir) {
  std::unique_ptr<TGlobals>& instance = Instance();
  // The old object goes first, so its temporary files are deleted before the new one is built.
  // References obtained from GlobalSettings() earlier are invalid from here on.
  instance.reset();
  instance = std::make_unique<TGlobals>(ini_dir);
  if (!data_dir.isEmpty()) {
    instance->DataDir = WithSlash(FullPath(data_dir, instance->IniDir));
    // The constructor tested the folder named in the ini file, so the marker is looked for again
    // in the one that replaces it.
    instance->UseRemoteServer = MarkerExists(instance->DataDir);
  }
  return *instance;
}

// A later GlobalSettings() call builds a new object from the default folder.
void FreeGlobalSettings() { Instance().reset(); }

}  // namespace core
