/*
 * Opens report windows under their base type, and previews one employee's report through a dialog
 * living only for the call.
 */
#include "reports/reports.h"

#include "reports/RepMaster.h"
#include "reports/Reports.h"

namespace reports {

forms::TfrmGenericChild* NewReportsPage(QWidget* parent) { return new TfrmReports(parent); }

void PreviewMasterReport(QWidget* owner, const QString& emp_num) {
  TfrmRepDBFMasterReport dialog(owner);
  dialog.PreviewFor(emp_num);
}

}  // namespace reports
