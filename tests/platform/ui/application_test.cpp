// The last net: exceptions thrown by event handlers and guarded code reach
// the installed handler instead of the event loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/application.h"

namespace ui {
namespace {

// Records what reached the handler, as text.
class HandlerRecord {
 public:
  HandlerRecord() {
    SetExceptionHandler([this](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        messages.push_back(e.what());
      } catch (...) {
        messages.push_back("<unknown>");
      }
    });
  }
  ~HandlerRecord() { SetExceptionHandler({}); }
  std::vector<std::string> messages;
};

// A receiver whose slot and event handler throw.
class Thrower : public QObject {
 public:
  void Slot() { throw std::runtime_error("from a slot"); }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) throw std::logic_error("from an event");
    return QObject::event(event);
  }
};

// Delivers `event` to `receiver` the way Application::notify does.
bool Deliver(QObject* receiver, QEvent* event) {
  return DeliverGuarded([&] { return QApplication::instance()->notify(receiver, event); });
}

TEST(ApplicationTest, ExceptionFromASlotGoesToTheHandler) {
  HandlerRecord record;
  Thrower thrower;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &thrower, &Thrower::Slot);
  // The timer's event runs the connected slot inside the delivery.
  timer.start(60000);
  QTimerEvent tick(timer.timerId());
  EXPECT_TRUE(Deliver(&timer, &tick));
  EXPECT_EQ(record.messages, std::vector<std::string>{"from a slot"});
}

TEST(ApplicationTest, ExceptionFromAnEventHandlerGoesToTheHandler) {
  HandlerRecord record;
  Thrower thrower;
  QEvent user(QEvent::User);
  EXPECT_TRUE(Deliver(&thrower, &user));
  // Nothing thrown: the delivery's own result.
  QEvent other(QEvent::None);
  EXPECT_FALSE(Deliver(&thrower, &other));
  EXPECT_EQ(record.messages, std::vector<std::string>{"from an event"});
}

TEST(ApplicationTest, GuardRoutesEveryKindOfException) {
  HandlerRecord record;
  Guard([] { throw std::runtime_error("first"); });
  Guard([] { throw 42; });
  bool ran = false;
  Guard([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(record.messages, (std::vector<std::string>{"first", "<unknown>"}));
}

TEST(ApplicationTest, WithoutAHandlerNothingEscapes) {
  SetExceptionHandler({});
  EXPECT_NO_THROW(Guard([] { throw std::runtime_error("to stderr"); }));
}

}  // namespace
}  // namespace ui
