// Dialogs: the one way the rules and routines of the core reach the user —
// beeps, message boxes, confirmations and the folder chooser.
//
// The core never includes a widget header: the dialogs are part of the
// installed core::UiServices (uiservices.h), whose quiet default answers every
// question with its default button (OK, No, Cancel) and writes the text to
// stderr.
//
// Not thread-safe: used from the user-interface thread only.
#pragma once

#include <QString>

namespace core {

enum class BeepKind { Asterisk, Question, Exclamation, Default };
enum class MessageKind { Error, Information, Warning, Confirmation };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void Beep(BeepKind kind) = 0;
  // A modal message box; `caption` empty means the program's title.
  virtual Answer Message(MessageKind kind, const QString& text, Buttons buttons,
                         const QString& caption = QString()) = 0;
  // The system's folder chooser; false when the user cancels. `folder` holds
  // the starting folder on entry and the chosen one on return.
  virtual bool SelectFolder(const QString& title, QString* folder) = 0;
};

// The dialogs of the installed UiServices.
Dialogs& CurrentDialogs();

}  // namespace core
