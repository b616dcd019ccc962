// Message boxes and beeps of the window layer.
//
// ShowMessageBox runs a real modal QMessageBox and returns the button pressed
// (the Escape button when the box is closed otherwise). Beep sounds the system
// bell; a test may install a recorder that receives each sound instead.
// Thread-safety: the user-interface thread only.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

namespace ui {

enum class BoxIcon { None, Information, Warning, Error, Question };

QMessageBox::StandardButton ShowMessageBox(BoxIcon icon, const QString& caption,
                                           const QString& text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton dflt);

enum class Sound { Default, Asterisk, Question, Exclamation };

// Sounds the bell (QApplication::beep) or hands the sound to the recorder.
void Beep(Sound sound);
// Installs a recorder that receives every Beep instead of the bell (an empty
// function: back to the bell). Returns the previous recorder.
std::function<void(Sound)> SetBeepRecorder(std::function<void(Sound)> recorder);

}  // namespace ui
