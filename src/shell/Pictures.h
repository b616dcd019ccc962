// The frame's pictures: the program's icon, compiled in from resources/ (its
// drawing is resources/kiv2000.svg), and the means to draw a picture at the
// size of its place.
//
// User-interface thread only; the functions need a QGuiApplication.
#pragma once

#include <QIcon>

class QLabel;

namespace shell {

// The program's icon (a calendar page with a K), 16 to 256 pixels.
QIcon ProgramIcon();

// `source` at every size asked for: where it has only smaller pictures, the
// largest is scaled up (smoothly, keeping its shape) instead of left small.
QIcon FittedIcon(const QIcon& source);

// Shows `icon` on `label` as large as the label's contents allow (scaled up
// where need be, as FittedIcon), keeping its shape, and again whenever the
// label's size changes; a null icon clears the
// label. The label's size no longer follows its picture (the layout or a fixed
// size decides it). Calling again replaces the icon.
void ShowPicture(QLabel* label, const QIcon& icon);

}  // namespace shell
