// SingleInstance: finds the program's other running copies of this user.
//
// Every running copy listens on a socket of its own in one folder per user
// and name (<temp>/<serverName>.copies, user-only access). A later start asks
// each copy in turn to come forward; a copy answers "1" when it brought a
// window forward (the later start should end) and "0" otherwise, and the
// search stops at the first "1". Socket files nobody answers on were left by
// copies that crashed; the search removes them. User-interface thread only;
// the object owns its server and removes its socket when destroyed.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

namespace ui {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(const QString& serverName, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Asks the running copies to come forward; true when one answered that it
  // did. False when none runs, none brought a window forward, or none answered
  // within timeoutMs (over all of them).
  bool RaiseRunningCopy(int timeoutMs = 2000);
  // Starts answering later starts; false when the socket cannot be made.
  bool Listen();

  // Called in a running copy when a later start asks; returns true when a
  // window was brought forward (the later copy then ends). Unset: false.
  std::function<bool()> OnRaiseRequest;

  // "Kiv2000-" + the user's name; the environment variable KIV_INSTANCE_NAME
  // overrides it (tests).
  static QString DefaultServerName();
  // The folder of the copies' sockets.
  QString Folder() const;

 private:
  void AnswerConnections();
  // Asks the copy listening at socketPath: 1 came forward, 0 stays, -1 nobody there.
  int Ask(const QString& socketPath, int timeoutMs) const;

  QString server_name_;
  QLocalServer* server_ = nullptr;
};

}  // namespace ui
