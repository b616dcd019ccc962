// WindowDialogs: the program's core::Dialogs, built on real message boxes.
//
// Beeps go to ui::Beep, messages to ui::ShowMessageBox (an empty caption
// becomes "Kiv 2000"), the folder chooser to QFileDialog. Installed by the
// program body at start-up. User-interface thread only.
#pragma once

#include "core/dialogs.h"

namespace forms {

class WindowDialogs : public core::Dialogs {
 public:
  void Beep(core::BeepKind kind) override;
  core::Answer Message(core::MessageKind kind, const QString& text, core::Buttons buttons,
                       const QString& caption = QString()) override;
  bool SelectFolder(const QString& title, QString* folder) override;
};

}  // namespace forms
