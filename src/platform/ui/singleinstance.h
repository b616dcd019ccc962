// SingleInstance: one running copy of the program per user.
//
// The running copy listens on a named local socket. A later start connects,
// asks it to come forward and reads the answer: "1" when the running copy
// brought a window forward (the later start should end), "0" otherwise.
// A socket left by a crashed copy is removed when Listen finds nobody behind
// it. User-interface thread only; the object owns its server.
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

  // Asks a running copy to come forward; true when one answered that it did.
  // False when no copy runs, it did not answer within timeoutMs, or it let
  // this copy run.
  bool RaiseRunningCopy(int timeoutMs = 2000);
  // Starts answering later starts. A stale socket of a crashed copy is taken
  // over; false when the name cannot be listened on (another copy listens).
  bool Listen();

  // Called in the running copy when a later start asks; returns true when a
  // window was brought forward (the later copy then ends). Unset: false.
  std::function<bool()> OnRaiseRequest;

  // "Kiv2000-" + the user's name; the environment variable KIV_INSTANCE_NAME
  // overrides it (tests).
  static QString DefaultServerName();

 private:
  void AnswerConnections();

  QString server_name_;
  QLocalServer* server_ = nullptr;
};

}  // namespace ui
