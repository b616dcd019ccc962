#include "admin/admin.h"

#include "admin/Convert01.h"

#include "forms/notavailable.h"

namespace admin {

std::optional<QString> ShowSetup(QWidget* /*owner*/) {
  forms::ShowNotAvailable(QStringLiteral("The system set-up"));
  return std::nullopt;
}

void ShowSetupCorvel(QWidget* /*owner*/) {
  forms::ShowNotAvailable(QStringLiteral("The multi-site set-up"));
}

void ShowRecalc(QWidget* /*owner*/, bool full) {
  forms::ShowNotAvailable(full ? QStringLiteral("The recalculation of absences")
                               : QStringLiteral("The index rebuild"));
}

void RebuildIndexes() {}

bool RunFirstRunWizard() { return false; }

bool RunUpgradeWizard() {
  TfrmConvert form;
  form.exec();
  return form.Completed();
}

}  // namespace admin
