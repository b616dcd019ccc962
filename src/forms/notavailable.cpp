/*
 * Puts up an information message with a single OK button and ignores the answer.
 */
#include "forms/notavailable.h"

#include "core/dialogs.h"

namespace forms {

void ShowNotAvailable(const QString& what) {
  core::CurrentDialogs().Message(core::MessageKind::Information,
                                 what + QStringLiteral(" is not available in this version."),
                                 core::Buttons::Ok);
}

}  // namespace forms
