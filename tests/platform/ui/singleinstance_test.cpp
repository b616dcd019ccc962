// The single-instance service: a later start asks every running copy, which
// answers from OnRaiseRequest; a socket left by a crashed copy is removed.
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
    // The later copy listens beside the first and does not ask itself.
    EXPECT_TRUE(second.Listen());
    EXPECT_EQ(second.RaiseRunningCopy(), raise);
    EXPECT_EQ(running.requests, 2);
  }
}

// A copy whose window no longer matches (a failed log-in changed its title)
// lets a second copy run; a third start must still find the second.
TEST(SingleInstanceTest, EveryRunningCopyIsAsked) {
  const QString name = UniqueName();
  RunningCopy at_login(name, false);
  ASSERT_TRUE(at_login.listening);
  RunningCopy main_window(name, true);
  ASSERT_TRUE(main_window.listening);
  SingleInstance third(name);
  EXPECT_TRUE(third.RaiseRunningCopy());
  EXPECT_EQ(main_window.requests, 1);
}

TEST(SingleInstanceTest, ClosingACopyRemovesItsSocket) {
  const QString name = UniqueName();
  {
    SingleInstance copy(name);
    ASSERT_TRUE(copy.Listen());
    EXPECT_EQ(QDir(copy.Folder()).entryList(QDir::System | QDir::Files).size(), 1);
  }
  SingleInstance later(name);
  EXPECT_TRUE(QDir(later.Folder()).entryList(QDir::System | QDir::Files).isEmpty());
  EXPECT_FALSE(later.RaiseRunningCopy(500));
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

TEST(SingleInstanceTest, StaleSocketIsRemoved) {
  const QString name = UniqueName();
  SingleInstance later(name);
  ASSERT_TRUE(QDir().mkpath(later.Folder()));
  // A copy that crashed leaves its bound socket file with nobody behind it.
  const QByteArray path = (later.Folder() + "/4242-1").toLocal8Bit();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
  std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  ASSERT_TRUE(QFileInfo::exists(QString::fromLocal8Bit(path)));

  EXPECT_FALSE(later.RaiseRunningCopy(500));
  EXPECT_FALSE(QFileInfo::exists(QString::fromLocal8Bit(path)));
  EXPECT_TRUE(later.Listen());
  EXPECT_TRUE(later.Listen());  // already listening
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
