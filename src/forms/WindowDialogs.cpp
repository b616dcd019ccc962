/*
 * Translates the core's dialog requests into real beeps, message boxes and a folder chooser, and
 * the results back. Message turns the kind into an icon and the button choice into a button set
 * with a default, shows the box, and gives the pressed button to ToAnswer. The requested choice
 * goes along, because the pressed button alone does not always settle the answer.
 */
#include "forms/WindowDialogs.h"

#include <QApplication>
#include <QFileDialog>

#include "ui/messagebox.h"

namespace forms {
namespace {

ui::Sound ToSound(core::BeepKind kind) {
  switch (kind) {
    case core::BeepKind::Asterisk:
      return ui::Sound::Asterisk;
    case core::BeepKind::Question:
      return ui::Sound::Question;
    case core::BeepKind::Exclamation:
      return ui::Sound::Exclamation;
    case core::BeepKind::Default:
      break;
  }
  return ui::Sound::Default;
}

ui::BoxIcon ToIcon(core::MessageKind kind) {
  switch (kind) {
    case core::MessageKind::Error:
      return ui::BoxIcon::Error;
    case core::MessageKind::Information:
      return ui::BoxIcon::Information;
    case core::MessageKind::Warning:
      return ui::BoxIcon::Warning;
    case core::MessageKind::Confirmation:
      return ui::BoxIcon::Question;
  }
  return ui::BoxIcon::None;
}

struct ButtonSet {
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton dflt;
};

// The default, which Enter presses, is the agreeing button in each set: Ok or Yes.
ButtonSet ToButtons(core::Buttons buttons) {
  switch (buttons) {
    case core::Buttons::Ok:
      return {QMessageBox::Ok, QMessageBox::Ok};
    case core::Buttons::OkCancel:
      return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok};
    case core::Buttons::YesNo:
      return {QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes};
    case core::Buttons::YesNoCancel:
      return {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes};
  }
  return {QMessageBox::Ok, QMessageBox::Ok};
}

// A box closed without a button (Escape, the close box) answers as its
// cancelling button would.
core::Answer ToAnswer(QMessageBox::StandardButton button, core::Buttons buttons) {
  switch (button) {
    case QMessageBox::Ok:
      return core::Answer::Ok;
    case QMessageBox::Yes:
      return core::Answer::Yes;
    case QMessageBox::No:
      return core::Answer::No;
    case QMessageBox::Cancel:
      return core::Answer::Cancel;
    default:
      break;
  }
  // Reached when no known button was pressed. A Yes/No box then gives No, since its caller never
  // offered Cancel, and a box with Ok alone gives Ok.
  switch (buttons) {
    case core::Buttons::Ok:
      return core::Answer::Ok;
    case core::Buttons::YesNo:
      return core::Answer::No;
    case core::Buttons::OkCancel:
    case core::Buttons::YesNoCancel:
      break;
  }
  return core::Answer::Cancel;
}

}  // namespace

void WindowDialogs::Beep(core::BeepKind kind) { ui::Beep(ToSound(kind)); }

core::Answer WindowDialogs::Message(core::MessageKind kind, const QString& text,
                                    core::Buttons buttons, const QString& caption) {
  const ButtonSet set = ToButtons(buttons);
  const QString title = caption.isEmpty() ? QStringLiteral("Kiv 2000") : caption;
  return ToAnswer(ui::ShowMessageBox(ToIcon(kind), title, text, set.buttons, set.dflt), buttons);
}

// On entry `folder` holds the folder to start in, so it must not be null. It is overwritten only
// when one is chosen; cancelling returns false and leaves it alone.
bool WindowDialogs::SelectFolder(const QString& title, QString* folder) {
  const QString chosen =
      QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, *folder);
  if (chosen.isEmpty()) return false;
  *folder = chosen;
  return true;
}

}  // namespace forms
