// UiServices: everything the core needs from the windows without knowing
// them: the dialogs, the look-up of open windows, the upgrade wizard, the
// index rebuild and the screen's width.
//
// The program body installs its implementation once at start-up; tests
// install their own. Until one is installed, the quiet default answers every
// question with its default button (writing the text to stderr), finds no
// window, refuses an upgrade, rebuilds nothing and reports no screen.
//
// Not thread-safe: the user-interface thread only. The installed object is not
// owned: the caller keeps it alive while installed.
#pragma once

#include <QString>

#include "core/dialogs.h"

class QObject;

namespace core {

class UiServices : public Dialogs {
 public:
  // --- dialogs (the quiet default)
  void Beep(BeepKind kind) override;
  Answer Message(MessageKind kind, const QString& text, Buttons buttons,
                 const QString& caption = QString()) override;
  bool SelectFolder(const QString& title, QString* folder) override;

  // --- open windows
  // The browser's employee-list page, its pending-requests page (none until made).
  virtual QObject* GetPersonsWindow() { return nullptr; }
  virtual QObject* GetViewRequestsWindow() { return nullptr; }
  // The first employee window on `emp_hid`.
  virtual QObject* FindEmployeeWindow(int /*emp_hid*/) { return nullptr; }
  // The screen's colour count; negative above 256 colours.
  virtual int GetNumColors() { return -1; }

  // --- work that runs in windows
  // Runs the upgrade wizard modally; whether it finished. The data version read
  // again afterwards decides.
  virtual bool RunUpgradeWizard() { return false; }
  // Rebuilds every index (the recalculation window in index-only mode).
  virtual void RebuildIndexes() {}
  // The width of the screen in pixels; 0 when there is none (counted as wide).
  virtual int ScreenWidth() { return 0; }
};

// The installed services (the quiet default when none is).
UiServices& CurrentUiServices();
// Installs `services` (nullptr: back to the quiet default); returns the previous one.
UiServices* InstallUiServices(UiServices* services);

// Installs `services` for its lifetime and puts the previous ones back.
class ScopedUiServices {
 public:
  explicit ScopedUiServices(UiServices* services) : previous_(InstallUiServices(services)) {}
  ~ScopedUiServices() { InstallUiServices(previous_); }
  ScopedUiServices(const ScopedUiServices&) = delete;
  ScopedUiServices& operator=(const ScopedUiServices&) = delete;

 private:
  UiServices* previous_;
};

}  // namespace core
