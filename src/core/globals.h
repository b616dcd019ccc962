// TGlobals: the one object holding the installation's settings and the state
// of the running program: the data directory, the settings of "Kiv2000.INI"
// (the copy in IniDir) and of the per-user registry file, SETUP's defaults,
// the logged-on user, the version record, the temporary tables to delete at
// exit and the child-window counter. GlobalSettings() returns it.
//
// Folders end with '/'. The registry key "Software\Dravenby Software\Kiv 2000"
// is the INI file RegistryFileName() (environment KIV_REGISTRY_FILE, else the
// user's config folder + "/Dravenby Software/Kiv 2000.ini"); its sections are
// the key's sub-keys.
//
// Lifetime: GlobalSettings() creates the object on first use, reading the
// settings file of the current working directory; ResetGlobalSettings makes a
// new one for another folder (tests, start-up). Destroying it (reset, program
// exit) frees User and deletes the registered temporary tables.
//
// Ownership: owns User, the connection module MainDataModule and TempFiles.
// Thread-safety: none; the user-interface thread only. Failure: missing files
// and keys give the defaults, deletions that fail are skipped silently;
// LoadSetupDefaults throws data::EDatabaseError when SETUP cannot be read.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/version.h"

namespace core {

class TDBFMainDataModule;
class TUserRecord;  // the logged-on user (its own unit)

// Names in the settings file and the registry file.
inline constexpr char kIniFileName[] = "Kiv2000.INI";
inline constexpr char kSectionLocation[] = "Location of Files";
inline constexpr char kSectionOther[] = "Other Settings";
inline constexpr char kSectionColours[] = "Colours";
inline constexpr char kSectionSmtp[] = "SMTP";
inline constexpr char kSectionDisplay[] = "Display Settings";
inline constexpr char kSectionReport[] = "Report Settings";
inline constexpr char kRemoteServerMarker[] = "USEADS.SET";

// 24-bit colour numbers as the settings file stores them: blue, green, red
// from the high byte down (red 255, green 32768, blue 16711680).
struct TStatusColours {
  int Approved = 32768;
  int Awaiting = 16711680;
  int Planned = 128;
  int Rejected = 255;
};

struct TSMTPSettings {
  bool Enabled = false;
  bool ConfirmBeforeSending = false;
  QString Host;
  int Port = 25;
};

class TGlobals {
 public:
  // Reads the settings of `ini_dir` + "Kiv2000.INI" (the current working
  // directory when empty) and decides UseRemoteServer from the DataDir read.
  explicit TGlobals(const QString& ini_dir = QString());
  ~TGlobals();
  TGlobals(const TGlobals&) = delete;
  TGlobals& operator=(const TGlobals&) = delete;

  // --- fields, in declaration order of the settings object
  QString DataDir;  // ends with '/' once read
  QString IniDir;   // folder of the settings file, ends with '/'
  int EmployeeNumberLength = 5;
  std::shared_ptr<TUserRecord> User;  // none until the first log-in
  TVersionInfo VersionInfo;
  QStringList TempFiles;  // full paths without extension
  QString AddOnPath;
  int FormCounter = 0;
  bool CorvelMode = false;
  int DefaultJobCode = 0;
  int DefaultLocation = 0;  // 0: none
  bool UseRemoteServer = false;
  bool ShowBrowserBar = true;
  TStatusColours StatusColours;
  TSMTPSettings SMTPSettings;
  QString FourDigitDateFormat;  // the program's short date format, four-digit year
  int FirstDayOfWeek = 1;       // 1 Sunday .. 7 Saturday
  std::unique_ptr<TDBFMainDataModule> MainDataModule;

  // IniDir + "Kiv2000.INI".
  QString IniFileName() const;
  static QString RegistryFileName();

  // Reads the settings file and the registry's display setting into the
  // fields (defaults for what is missing). "Data" and "The Culvane" are made
  // full paths (relative ones from IniDir; empty gives IniDir), DataDir with a
  // '/' appended. Writes nothing.
  void ReadSettings();
  // DefaultJobCode, FirstDayOfWeek, DefaultLocation from SETUP's first row in
  // DataDir. Throws data::EDatabaseError when SETUP cannot be opened or read.
  void LoadSetupDefaults();
  // Adds 1 to FormCounter and returns it (the first window gets 1).
  int NextFormNumber();

  // Registers a temporary table: `path` is folder + name without extension.
  void AddTempFile(const QString& path);
  // Deletes every file "<name>.*" (and "<name>") of every registered entry in
  // its folder, names compared without regard to case; empties TempFiles.
  void DeleteTempFiles();
  // Deletes the "_T*" files of the temporary folder and of the work
  // directory whose last write is more than one day before now.
  void DeleteOldTempFiles();
  // The same for given folders and a given now (the clock of tests).
  static void DeleteOldTempFiles(const QStringList& folders, const QDateTime& now);

  // The short date format with a four-digit year: when `format` has no
  // "yyyy" (any case), its first "yy" (any case) becomes "YYYY".
  static QString FourDigitYearFormat(const QString& format);
};

// The one settings object (created on first use).
TGlobals& GlobalSettings();
// Destroys the current object (deleting its temporary tables) and makes a new
// one reading `ini_dir` + "Kiv2000.INI"; a non-empty `data_dir` then replaces
// DataDir (with '/' appended) and UseRemoteServer is decided from it.
TGlobals& ResetGlobalSettings(const QString& ini_dir, const QString& data_dir = QString());
// Destroys the object at program exit (the next GlobalSettings() makes a new one).
void FreeGlobalSettings();

}  // namespace core
