// The single-instance service: a later start asks the running copy, which
// answers from OnRaiseRequest; a socket left by a crashed copy is taken over.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QThread>
#include <QUuid>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ui/singleinstance.h"

namespace ui {
namespace {

QString UniqueName() {
  return QStringLiteral("kiv-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The running copy: a SingleInstance listening in its own thread (a later
// start blocks while it waits for the answer).
class RunningCopy {
 public:
  RunningCopy(const QString& name, bool raise) {
    thread_.start();
    instance_ = new SingleInstance(name);
    instance_->OnRaiseRequest = [this, raise] {
      ++requests;
      return raise;
    };
    instance_->moveToThread(&thread_);
    QMetaObject::invokeMethod(
        instance_, [this] { listening = instance_->Listen(); }, Qt::BlockingQueuedConnection);
  }
  ~RunningCopy() {
    QMetaObject::invokeMethod(instance_, &QObject::deleteLater, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }
  bool listening = false;
  std::atomic<int> requests{0};

 private:
  QThread thread_;
  SingleInstance* instance_;
};

TEST(SingleInstanceTest, NoRunningCopy) {
  SingleInstance second(UniqueName());
  EXPECT_FALSE(second.RaiseRunningCopy(500));
}

TEST(SingleInstanceTest, RunningCopyAnswersFromItsHandler) {
  for (bool raise : {true, false}) {
    SCOPED_TRACE(raise);
    const QString name = UniqueName();
    RunningCopy running(name, raise);
    ASSERT_TRUE(running.listening);
    SingleInstance second(name);
    EXPECT_EQ(second.RaiseRunningCopy(), raise);
    EXPECT_EQ(running.requests, 1);
    // A second start while the first still runs finds it listening.
    EXPECT_FALSE(second.Listen());
  }
}

TEST(SingleInstanceTest, UnsetHandlerLetsTheNewCopyRun) {
  const QString name = UniqueName();
  QThread thread;
  thread.start();
  auto* first = new SingleInstance(name);
  first->moveToThread(&thread);
  bool listening = false;
  QMetaObject::invokeMethod(
      first, [&] { listening = first->Listen(); }, Qt::BlockingQueuedConnection);
  ASSERT_TRUE(listening);
  SingleInstance second(name);
  EXPECT_FALSE(second.RaiseRunningCopy());
  QMetaObject::invokeMethod(first, &QObject::deleteLater, Qt::BlockingQueuedConnection);
  thread.quit();
  thread.wait();
}

TEST(SingleInstanceTest, StaleSocketIsTakenOver) {
  const QString name = UniqueName();
  // A copy that crashed leaves its bound socket file with nobody behind it.
  const QByteArray path = (QDir::tempPath() + "/" + name).toLocal8Bit();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
  std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  ASSERT_TRUE(QFileInfo::exists(QString::fromLocal8Bit(path)));

  SingleInstance second(name);
  EXPECT_FALSE(second.RaiseRunningCopy(500));
  EXPECT_TRUE(second.Listen());
  EXPECT_TRUE(second.Listen());  // already listening
  // It now answers later starts itself.
  QThread thread;
  thread.start();
  auto* third = new SingleInstance(name);
  third->moveToThread(&thread);
  bool answered = true;
  QMetaObject::invokeMethod(
      third, [&] { answered = third->RaiseRunningCopy(); }, Qt::BlockingQueuedConnection);
  QMetaObject::invokeMethod(third, &QObject::deleteLater, Qt::BlockingQueuedConnection);
  thread.quit();
  thread.wait();
  EXPECT_FALSE(answered);  // second has no handler: the later copy may run
}

TEST(SingleInstanceTest, DefaultNameIsPerUserUnlessOverridden) {
  const QByteArray saved = qgetenv("KIV_INSTANCE_NAME");
  unsetenv("KIV_INSTANCE_NAME");
  const QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
  EXPECT_EQ(SingleInstance::DefaultServerName(), "Kiv2000-" + user);
  setenv("KIV_INSTANCE_NAME", "kiv-test-name", 1);
  EXPECT_EQ(SingleInstance::DefaultServerName(), "kiv-test-name");
  if (saved.isEmpty()) {
    unsetenv("KIV_INSTANCE_NAME");
  } else {
    setenv("KIV_INSTANCE_NAME", saved.constData(), 1);
  }
}

}  // namespace
}  // namespace ui
