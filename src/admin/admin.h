// The administration windows as the frame opens them: the set-up dialogs, the
// index rebuild and recalculation, the first-run and upgrade wizards, and the
// browser's settings and audit-trail pages.
//
// Each runs modally over `owner` and returns when it closed. A window not
// part of this build says so (forms::ShowNotAvailable) and changes nothing.
// User-interface thread only. Failure: exceptions propagate to the caller
// (the application's handler).
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace forms {
class TfrmGenericChild;
}

namespace admin {

// The browser's pages, made as children of `parent`: the settings tree
// (TfrmParameters) and the audit trail (TfrmAuditTrail).
forms::TfrmGenericChild* NewParametersPage(QWidget* parent);
forms::TfrmGenericChild* NewAuditTrailPage(QWidget* parent);

// TfrmSetup: the data directory typed when the dialog accepted its settings;
// nullopt when it did not.
std::optional<QString> ShowSetup(QWidget* owner);
// TfrmSetupCorvel: the multi-site set-up.
void ShowSetupCorvel(QWidget* owner);
// TfrmRecalc: `full` rebuilds the indexes and recalculates the absences,
// otherwise it rebuilds the indexes only.
void ShowRecalc(QWidget* owner, bool full);
// The index rebuild at start-up, when the users' index is missing; nothing
// where the rebuild is not part of this build (the program then goes on with
// the files as they are).
void RebuildIndexes();
// TfrmWelcome on a data directory with neither employees nor users, looking
// for the import library and the help file in `program_dir`: true when the
// wizard ran (whatever its outcome; GlobalSettings().User says whether its
// first user is logged on), false when it is not available.
bool RunFirstRunWizard(const QString& program_dir);
// The upgrade wizard: whether it finished (the data version read afterwards
// decides whether the program goes on).
bool RunUpgradeWizard();

}  // namespace admin
