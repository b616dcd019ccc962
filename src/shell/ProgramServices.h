// ProgramServices: the program's core::UiServices. Dialogs go to the given
// core::Dialogs (the program's message boxes, or a test's script); the open
// windows are looked up in the main form's browser; the upgrade wizard and the
// index rebuild are the administration windows'.
//
// Not owned: the dialogs outlive the services. User-interface thread only.
#pragma once

#include "core/uiservices.h"

namespace shell {

class ProgramServices : public core::UiServices {
 public:
  explicit ProgramServices(core::Dialogs* dialogs) : dialogs_(dialogs) {}

  void Beep(core::BeepKind kind) override { dialogs_->Beep(kind); }
  core::Answer Message(core::MessageKind kind, const QString& text, core::Buttons buttons,
                       const QString& caption = QString()) override {
    return dialogs_->Message(kind, text, buttons, caption);
  }
  bool SelectFolder(const QString& title, QString* folder) override {
    return dialogs_->SelectFolder(title, folder);
  }

  QObject* GetPersonsWindow() override;
  QObject* GetViewRequestsWindow() override;
  QObject* FindEmployeeWindow(int emp_hid) override;
  bool RunUpgradeWizard() override;
  void RebuildIndexes() override;
  int ScreenWidth() override;

 private:
  core::Dialogs* const dialogs_;
};

}  // namespace shell
