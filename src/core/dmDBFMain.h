// TDBFMainDataModule: the connection module, one per program (owned by
// GlobalSettings().MainDataModule). It keeps the engine's program-wide
// settings, among them the server type that every routine sets before it
// opens a table (remote for data tables when GlobalSettings().UseRemoteServer
// holds, local for "_T" tables and otherwise), and proves at start-up that the
// data directory can be reached (ConnectToData).
//
// There is no database server: the engine opens the tables directly under
// either server type. The type is kept because the rules and the about box
// read it.
//
// Thread-safety: none (the user-interface thread). Failure: ConnectToData
// reports through core::Dialogs and returns false; errors other than engine
// errors (data::EDatabaseError) propagate to the caller.
#pragma once

#include <QString>

namespace core {

enum class ServerType { Local, Remote };

// The engine's global settings object; every table and query obeys it.
struct TAdsSettings {
  QString DateFormat = QStringLiteral("DD/MM/CCYY");
  int Decimals = 2;
  bool ShowDeleted = false;
  ServerType ServerTypes = ServerType::Local;
  int NumCachedTables = 0;
  int NumCachedCursors = 0;
};

class TDBFMainDataModule {
 public:
  TDBFMainDataModule() = default;
  virtual ~TDBFMainDataModule() = default;
  TDBFMainDataModule(const TDBFMainDataModule&) = delete;
  TDBFMainDataModule& operator=(const TDBFMainDataModule&) = delete;

  TAdsSettings AdsSettings;

  void SetServerType(::core::ServerType type) { AdsSettings.ServerTypes = type; }
  ::core::ServerType ServerType() const { return AdsSettings.ServerTypes; }

  // Opens and closes SETUP.DBF in GlobalSettings().DataDir until it opens
  // (true) or the user gives up (false):
  // - engine code 6060: asterisk beep, error "Advantage Database Server not
  //   found.", false;
  // - 5004 (no SETUP): asterisk beep, the information "Unable to locate the
  //   data files..." and the folder chooser "Select location of data files";
  //   a chosen folder becomes DataDir (with '/' appended) and is written to
  //   IniDir + "Kiv2000.INI", "Location of Files"/"Data", then it tries again;
  //   cancel gives false with the settings file unchanged;
  // - any other engine code: asterisk beep, the engine's message as an
  //   error, false.
  bool ConnectToData();

 protected:
  // Opens and closes the SETUP table of `data_dir` under the current server
  // type; throws data::EDatabaseError when it cannot. Tests override it to
  // reach the branches the engine cannot produce here (6060).
  virtual void OpenSetupTable(const QString& data_dir);
};

}  // namespace core
