// Application: the program's QApplication. Every exception that escapes an
// event handler (a slot, a timer, a paint) is routed by notify() to the
// installed exception handler, the program's last net, and the event counts
// as handled. Guard() does the same for code run outside an event.
//
// The handler is process-wide; without one, the exception's message goes to
// stderr. The handler must not throw. User-interface thread only.
#pragma once

#include <QApplication>
#include <exception>
#include <functional>

namespace ui {

class Application : public QApplication {
  Q_OBJECT

 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Installs the handler (an empty function: back to stderr).
void SetExceptionHandler(std::function<void(std::exception_ptr)> handler);
// Runs fn; an exception it throws goes to the handler.
void Guard(const std::function<void()>& fn);
// Runs deliver (an event delivery) under Guard; its result, or true (handled)
// when it threw. Application::notify is built on it.
bool DeliverGuarded(const std::function<bool()>& deliver);

}  // namespace ui
