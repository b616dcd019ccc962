// ScriptedDialogs: the core tests' UiServices. It records every beep, message
// (kind, text, buttons, caption), confirmation question and folder request,
// and answers from queues the test fills: messages from `answers` (then
// `default_answer`), the folder chooser from `folders` (nullopt or an empty
// queue: cancel). The other services are scripted by their members below.
// ScopedDialogs installs one for its lifetime and puts the previous one back.
//
// Not thread-safe, like Dialogs itself. Neither type owns the other: keep the
// ScriptedDialogs alive while it is installed.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/uiservices.h"

namespace core::testing {

class ScriptedDialogs : public UiServices {
 public:
  struct Shown {
    MessageKind kind;
    QString text;
    Buttons buttons;
    QString caption;
  };

  void Beep(BeepKind kind) override {
    beeps.push_back(kind);
    events.push_back("beep");
  }

  Answer Message(MessageKind kind, const QString& text, Buttons buttons,
                 const QString& caption) override {
    shown.push_back({kind, text, buttons, caption});
    events.push_back("message");
    const bool confirmation = kind == MessageKind::Confirmation;
    if (confirmation) questions.push_back(text);
    if (answers.empty() || (confirmations_only && !confirmation)) return default_answer;
    const Answer answer = answers.front();
    answers.pop_front();
    return answer;
  }

  bool SelectFolder(const QString& title, QString* folder) override {
    folder_titles.push_back(title);
    folder_starts.push_back(*folder);
    events.push_back("folder");
    if (folders.empty()) return false;
    const std::optional<QString> chosen = folders.front();
    folders.pop_front();
    if (!chosen) return false;
    *folder = *chosen;
    return true;
  }

  bool RunUpgradeWizard() override { return upgrade_wizard ? upgrade_wizard() : false; }
  void RebuildIndexes() override {
    if (rebuild_indexes) rebuild_indexes();
  }
  int ScreenWidth() override { return screen_width; }

  // The texts of every message shown, in order.
  std::vector<QString> Texts() const {
    std::vector<QString> texts;
    for (const Shown& s : shown) texts.push_back(s.text);
    return texts;
  }
  // The texts of the messages that were not confirmations.
  std::vector<QString> Notices() const {
    std::vector<QString> texts;
    for (const Shown& s : shown) {
      if (s.kind != MessageKind::Confirmation) texts.push_back(s.text);
    }
    return texts;
  }

  // The script.
  std::deque<Answer> answers;
  Answer default_answer = Answer::Ok;
  // When set, only confirmations take from `answers`; the rest get the default.
  bool confirmations_only = false;
  std::deque<std::optional<QString>> folders;
  std::function<bool()> upgrade_wizard;   // none: the upgrade is refused
  std::function<void()> rebuild_indexes;  // none: nothing is rebuilt
  int screen_width = 0;                   // 0: no screen

  // The record.
  std::vector<BeepKind> beeps;
  std::vector<Shown> shown;
  std::vector<QString> questions;  // confirmation texts
  QStringList folder_titles;
  QStringList folder_starts;        // the folder each chooser started in
  std::vector<std::string> events;  // "beep", "message", "folder" in order
};

using ScopedDialogs = ScopedUiServices;

}  // namespace core::testing
