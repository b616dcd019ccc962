/*
 * Runs each administration dialog as a local object whose exec() blocks until it closes, so a
 * result is read while the form still exists. The two page functions instead return heap objects
 * parented to the caller's widget.
 */
#include "admin/admin.h"

#include "admin/AuditTrail.h"
#include "admin/Convert01.h"
#include "admin/Parameters.h"
#include "admin/Recalc.h"
#include "admin/Setup.h"
#include "admin/SetupCorvel.h"
#include "admin/Welcome.h"

namespace admin {

forms::TfrmGenericChild* NewParametersPage(QWidget* parent) { return new TfrmParameters(parent); }

forms::TfrmGenericChild* NewAuditTrailPage(QWidget* parent) { return new TfrmAuditTrail(parent); }

std::optional<QString> ShowSetup(QWidget* owner) {
  TfrmSetup form(owner);
  form.exec();
  // A dialog closed without acceptance gives nullopt, not an empty string, whatever was typed in
  // it.
  if (!form.Accepted()) return std::nullopt;
  return form.DataDirectory();
}

void ShowSetupCorvel(QWidget* owner) {
  TfrmSetupCorvel form(owner);
  form.exec();
}

void ShowRecalc(QWidget* owner, bool full) {
  TfrmRecalc form(owner, full);
  form.exec();
}

void RebuildIndexes() { ShowRecalc(nullptr, false); }

bool RunFirstRunWizard(const QString& program_dir) {
  TfrmWelcome wizard(nullptr, program_dir);
  wizard.exec();
  return true;
}

bool RunUpgradeWizard() {
  TfrmConvert form;
  form.exec();
  return form.Completed();
}

}  // namespace admin
