/*
 * Finds the persons window and refreshes it if it has the EmployeeListPage role.
 */
#include "employees/employees.h"

#include "core/funlib.h"

namespace employees {

void RefreshEmployeeList() {
  auto* page = dynamic_cast<EmployeeListPage*>(core::RoutineLibrary().GetPersonsWindow());
  if (page) page->RefreshEmployees();
}

}  // namespace employees
