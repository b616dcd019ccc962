// The reports as the frame and the other windows open them: the browser's
// report selection page and the reports run for one employee.
//
// User-interface thread only. Failure: exceptions propagate to the caller,
// except in PreviewMasterReport, whose errors go to the application's handler.
#pragma once

#include <QString>

class QWidget;

namespace forms {
class TfrmGenericChild;
}

namespace reports {

// The "Reports" page of the browser, made as a child of `parent`.
forms::TfrmGenericChild* NewReportsPage(QWidget* parent);

// Previews the Master Report of the employee numbered `emp_num` (EMP_NUM)
// without showing its criteria dialog; `owner` (may be null) owns the preview.
void PreviewMasterReport(QWidget* owner, const QString& emp_num);

}  // namespace reports
