// The Master Report of one employee, as the employee list prints it.
//
// ShowMasterReport runs the report dialog over `owner` for employee `emp_hid`
// and returns when it closed. Until the reports folder provides the report,
// it says the report is not part of this build and changes nothing.
// User-interface thread only. Failure: exceptions propagate to the caller.
#pragma once

class QWidget;

namespace employees {

void ShowMasterReport(QWidget* owner, int emp_hid);

}  // namespace employees
