// TfrmAbout: the about box ("About") — the program's version and, after
// "Information", a tree of the logged-on user's rights and the database
// connection.
//
// The tree (tvInfo, made by btnInfoClick) is built once per opening. What the
// connection part shows comes from a ServerInfo: our engine is local (server
// type 3), so only the version, "Server Type : Local" and the data directory
// appear; the remote types' lines are kept for a ServerInfo given with
// SetServerInfo. Its controls are private; tests reach them through ui().
// Ownership: Qt parent ownership.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "forms/BaseForm.h"

namespace shell {

// What the engine reports about its server.
struct ServerInfo {
  int ServerType = 3;  // 1 Novell Netware, 2 Windows NT, 3 local
  QString Version;     // the engine's version text
  QString RegisteredOwner;
  qint64 UpSeconds = 0;
  int MaxConnections = 0;
  int ConnectionsInUse = 0;
};

// Our engine's information: local, with its version text.
ServerInfo LocalServerInfo();

class TfrmAbout : public forms::TfrmBase {
  Q_OBJECT

 public:
  struct Ui {
    QLabel* lblKiv = nullptr;
    QLabel* lbl2000 = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* imgAbout = nullptr;
    QWidget* rzbgMain = nullptr;
    QFrame* bevMain = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnInfo = nullptr;
    QTreeWidget* tvInfo = nullptr;  // nullptr until btnInfoClick
  };

  explicit TfrmAbout(QWidget* parent = nullptr);

  const Ui& ui() const { return ui_; }

  void SetServerInfo(const ServerInfo& info) { server_ = info; }

  void btnOKClick();
  // Builds the information tree; later calls do nothing.
  void btnInfoClick();

 protected:
  void FormCreate() override;

 private:
  void AddUserNodes();
  void AddConnectionNodes();

  Ui ui_;
  ServerInfo server_ = LocalServerInfo();
};

}  // namespace shell
