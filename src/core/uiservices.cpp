/*
 * Routes requests to the object in g_installed, or to a quiet fallback while it is null; the
 * pointer is read afresh on every call.
 */
#include "core/uiservices.h"

#include <cstdio>

namespace core {

namespace {

UiServices* g_installed = nullptr;

UiServices& Quiet() {
  static UiServices quiet;
  return quiet;
}

}  // namespace

void UiServices::Beep(BeepKind) {}

Answer UiServices::Message(MessageKind, const QString& text, Buttons buttons, const QString&) {
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  // With nobody to ask, the answer declines: Ok is returned only when it is the sole button.
  switch (buttons) {
    case Buttons::Ok:
      return Answer::Ok;
    case Buttons::OkCancel:
      return Answer::Cancel;
    case Buttons::YesNo:
      return Answer::No;
    case Buttons::YesNoCancel:
      return Answer::Cancel;
  }
  return Answer::Cancel;
}

bool UiServices::SelectFolder(const QString&, QString*) { return false; }

UiServices& CurrentUiServices() { return g_installed ? *g_installed : Quiet(); }

UiServices* InstallUiServices(UiServices* services) {
  // May be null; installing that again brings the fallback back.
  UiServices* previous = g_installed;
  g_installed = services;
  return previous;
}

Dialogs& CurrentDialogs() { return CurrentUiServices(); }

}  // namespace core
