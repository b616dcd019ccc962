/*
 * Shows modal message boxes through Qt and sounds beeps, which go to an installed recorder instead
 * of the system bell while one is set.
 */
#include "ui/messagebox.h"

#include <QApplication>
#include <utility>

namespace ui {
namespace {

// Beep and SetBeepRecorder share this one slot through the returned reference; it is built on
// first use, and an empty function in it means the bell.
std::function<void(Sound)>& BeepRecorder() {
  static std::function<void(Sound)> recorder;
  return recorder;
}

QMessageBox::Icon ToQtIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Information:
      return QMessageBox::Information;
    case BoxIcon::Warning:
      return QMessageBox::Warning;
    case BoxIcon::Error:
      return QMessageBox::Critical;
    case BoxIcon::Question:
      return QMessageBox::Question;
    case BoxIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

QMessageBox::StandardButton ShowMessageBox(BoxIcon icon, const QString& caption,
                                           const QString& text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton dflt) {
  QMessageBox box(ToQtIcon(icon), caption, text, buttons, QApplication::activeWindow());
  box.setDefaultButton(dflt);
  const int result = box.exec();
  return static_cast<QMessageBox::StandardButton>(result);
}

void Beep(Sound sound) {
  if (BeepRecorder()) {
    BeepRecorder()(sound);
    return;
  }
  QApplication::beep();
}

std::function<void(Sound)> SetBeepRecorder(std::function<void(Sound)> recorder) {
  // The old recorder is moved out to the caller, who can hand it back later to restore it.
  return std::exchange(BeepRecorder(), std::move(recorder));
}

}  // namespace ui
