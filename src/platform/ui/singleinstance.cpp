#include "ui/singleinstance.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <memory>

namespace ui {
namespace {

constexpr char kRaiseRequest[] = "raise\n";
constexpr char kRaised[] = "1";
constexpr char kNotRaised[] = "0";
constexpr int kAnswerTimeoutMs = 1000;

}  // namespace

SingleInstance::SingleInstance(const QString& serverName, QObject* parent)
    : QObject(parent), server_name_(serverName) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::DefaultServerName() {
  const QString overridden = qEnvironmentVariable("KIV_INSTANCE_NAME");
  if (!overridden.isEmpty()) return overridden;
  QString user = qEnvironmentVariable("USER");
  if (user.isEmpty()) user = qEnvironmentVariable("USERNAME");
  return QStringLiteral("Kiv2000-") + user;
}

bool SingleInstance::RaiseRunningCopy(int timeoutMs) {
  QLocalSocket socket;
  const QDeadlineTimer deadline(timeoutMs);
  socket.connectToServer(server_name_);
  if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) return false;
  socket.write(kRaiseRequest);
  if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) return false;
  while (socket.bytesAvailable() < 1) {
    if (deadline.hasExpired() ||
        !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
      return false;
  }
  return socket.read(1) == kRaised;
}

bool SingleInstance::Listen() {
  if (server_ != nullptr) return server_->isListening();
  // Asked first: a server restricted to the user replaces an existing socket
  // file when it listens, so listening cannot tell a running copy apart.
  QLocalSocket probe;
  probe.connectToServer(server_name_);
  if (probe.waitForConnected(kAnswerTimeoutMs)) return false;
  // Nobody answered: whatever file is left is a crashed copy's.
  QLocalServer::removeServer(server_name_);
  auto server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(server_name_)) return false;
  server->setParent(this);
  server_ = server.release();
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::AnswerConnections);
  return true;
}

void SingleInstance::AnswerConnections() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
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
