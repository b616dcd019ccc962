// The notice a command shows when the window it opens is not part of this
// build: "<what> is not available in this version." as an information
// message through core::Dialogs, so it can be answered like any other.
#pragma once

#include <QString>

namespace forms {

void ShowNotAvailable(const QString& what);

}  // namespace forms
