/*
 * Keeps one process-wide pointer to the dialogs in use and falls back to a quiet object that never
 * waits for a user, so callers get a usable reference even before anything is installed.
 */
#include "dialogs.h"

#include <cstdio>

namespace core {

namespace {

class QuietDialogs : public Dialogs {
 public:
  void Beep(BeepKind) override {}
  Answer Message(MessageKind, const QString& text, Buttons buttons, const QString&) override {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    switch (buttons) {
      case Buttons::Ok: return Answer::Ok;
      case Buttons::OkCancel: return Answer::Cancel;
      case Buttons::YesNo: return Answer::No;
      case Buttons::YesNoCancel: return Answer::Cancel;
    }
    // Reached only for a value outside the enum.
    return Answer::Cancel;
  }
  bool SelectFolder(const QString&, QString*) override { return false; }
};

QuietDialogs& Quiet() {
  static QuietDialogs quiet;
  return quiet;
}

Dialogs* g_installed = nullptr;

}  // namespace

Dialogs& CurrentDialogs() { return g_installed ? *g_installed : Quiet(); }

// Takes no ownership, so `dialogs` must outlive its installation. Null brings back the quiet
// default; passing the returned pointer back later restores the earlier state.
Dialogs* InstallDialogs(Dialogs* dialogs) {
  Dialogs* previous = g_installed;
  g_installed = dialogs;
  return previous;
}

}  // namespace core
