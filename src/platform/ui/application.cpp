/*
 * Wraps each Qt event delivery in a catch-all and passes whatever escapes to one process-wide
 * handler, or to stderr while none is set. notify() goes through DeliverGuarded, which shares
 * Route with Guard.
 */
#include "ui/application.h"

#include <cstdio>
#include <utility>

namespace ui {
namespace {

// A static inside the function is built on first use, so it is ready even during static
// initialisation.
std::function<void(std::exception_ptr)>& Handler() {
  static std::function<void(std::exception_ptr)> handler;
  return handler;
}

void ReportToStderr(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Unhandled exception: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Unhandled exception\n");
  }
}

void Route(std::exception_ptr error) {
  if (Handler()) {
    // Called from a catch block with no try around it, so an exception thrown here would escape
    // the guard.
    Handler()(error);
  } else {
    ReportToStderr(error);
  }
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  return DeliverGuarded([&] { return QApplication::notify(receiver, event); });
}

void SetExceptionHandler(std::function<void(std::exception_ptr)> handler) {
  Handler() = std::move(handler);
}

void Guard(const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    Route(std::current_exception());
  }
}

bool DeliverGuarded(const std::function<bool()>& deliver) {
  try {
    return deliver();
  } catch (...) {
    Route(std::current_exception());
  }
  return true;
}

}  // namespace ui
