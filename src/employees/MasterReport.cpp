#include "employees/MasterReport.h"

#include "forms/notavailable.h"

namespace employees {

void ShowMasterReport(QWidget* /*owner*/, int /*emp_hid*/) {
  forms::ShowNotAvailable("Master Report");
}

}  // namespace employees
