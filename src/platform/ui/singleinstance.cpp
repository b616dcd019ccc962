/*
 * Lets running copies of a program find each other through local sockets in a common folder, so
 * that a new copy can ask an earlier one to come forward. Listen puts this copy's socket in the
 * folder, and RaiseRunningCopy goes through the sockets there, asking each in turn. The asked copy
 * runs OnRaiseRequest and replies with one byte, for which its event loop must be running.
 */
#include "ui/singleinstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <atomic>
#include <memory>

namespace ui {
namespace {

// The line break marks the end of the request; the receiver waits for it with canReadLine.
constexpr char kRaiseRequest[] = "raise\n";
constexpr char kRaised[] = "1";
constexpr char kNotRaised[] = "0";

// What one copy answered.
enum Answer { kNobody = -1, kStays = 0, kCameForward = 1 };

}  // namespace

SingleInstance::SingleInstance(const QString& serverName, QObject* parent)
    : QObject(parent), server_name_(serverName) {}

SingleInstance::~SingleInstance() {
  if (server_ != nullptr) {
    // Read before close(), which clears the name.
    const QString path = server_->fullServerName();
    server_->close();
    QFile::remove(path);
  }
}

QString SingleInstance::DefaultServerName() {
  const QString overridden = qEnvironmentVariable("KIV_INSTANCE_NAME");
  if (!overridden.isEmpty()) return overridden;
  QString user = qEnvironmentVariable("USER");
  if (user.isEmpty()) user = qEnvironmentVariable("USERNAME");
  return QStringLiteral("Kiv2000-") + user;
}

QString SingleInstance::Folder() const {
  return QDir::tempPath() + QLatin1Char('/') + server_name_ + QStringLiteral(".copies");
}

int SingleInstance::Ask(const QString& socketPath, int timeoutMs) const {
  QLocalSocket socket;
  // One deadline covers connecting, writing and reading together, so the three waits cannot add up
  // to more than timeoutMs.
  const QDeadlineTimer deadline(timeoutMs);
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(int(deadline.remainingTime()))) {
    const auto error = socket.error();
    // Only these two errors prove that no one listens. A timeout counts as kStays, because the
    // caller deletes the socket file on kNobody and a busy copy must keep its own.
    return error == QLocalSocket::ConnectionRefusedError ||
                   error == QLocalSocket::ServerNotFoundError
               ? kNobody
               : kStays;
  }
  socket.write(kRaiseRequest);
  if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) return kStays;
  while (socket.bytesAvailable() < 1) {
    if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
      return kStays;
  }
  return socket.read(1) == kRaised ? kCameForward : kStays;
}

bool SingleInstance::RaiseRunningCopy(int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  const QString own = server_ != nullptr ? server_->fullServerName() : QString();
  // Sockets are listed only with QDir::System. Time sorts the newest first, and Reversed turns
  // that round, so the oldest copy is asked first.
  const QFileInfoList copies =
      QDir(Folder()).entryInfoList(QDir::System | QDir::Files, QDir::Time | QDir::Reversed);
  for (const QFileInfo& copy : copies) {
    const QString path = copy.absoluteFilePath();
    // Asking itself would only run into the timeout, as this thread cannot answer while it waits.
    if (path == own) continue;
    if (deadline.hasExpired()) return false;
    // Each copy gets what is left of the total: if the first uses 300 of 1000 ms, the next has at
    // most 700.
    switch (Ask(path, int(deadline.remainingTime()))) {
      case kCameForward:
        return true;
      case kNobody:
        QFile::remove(path);
        break;  // left by a copy that crashed
      default:
        break;
    }
  }
  return false;
}

bool SingleInstance::Listen() {
  if (server_ != nullptr) return server_->isListening();
  const QString folder = Folder();
  if (!QDir().mkpath(folder)) return false;
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // One socket per object: the process id, and a count for several in one process.
  static std::atomic<int> count{0};
  const QString path = folder + QLatin1Char('/') +
                       QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-') +
                       QString::number(++count);
  QFile::remove(path);  // a crashed process of the same id
  // Held by the unique_ptr until listen succeeds; a failure frees it and leaves server_ null, so
  // Listen can be tried again.
  auto server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(path)) return false;
  server->setParent(this);
  server_ = server.release();
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::AnswerConnections);
  return true;
}

void SingleInstance::AnswerConnections() {
  // One signal may stand for several waiting connections, so all are taken.
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      // A request may arrive in pieces; readyRead comes again with the rest.
      if (!socket->canReadLine()) return;
      socket->readAll();
      const bool raised = OnRaiseRequest ? OnRaiseRequest() : false;
      socket->write(raised ? kRaised : kNotRaised);
      socket->flush();
      socket->disconnectFromServer();
    });
  }
}

}  // namespace ui
