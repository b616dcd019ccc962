// The employee windows as the frame reaches them: the browser's pages
// (employee list, pending requests, time sheet, absence request) and the
// roles through which the main window's Employees menu and status items talk
// to the employee list page and to an employee window.
//
// A page factory makes its page as a child of `parent` (the browser's page
// area), which owns it from then on; nullptr where the page is not built.
// User-interface thread only. Failure: exceptions propagate to the caller
// (the application's handler).
#pragma once

#include <QString>

class QObject;
class QWidget;

namespace forms {
class TfrmGenericChild;
}

namespace employees {

enum class EmployeeCommand { Details, Print, NewEmployee, DeleteEmployee };

// The employee list page, as the main window's Employees menu drives it.
class EmployeeListPage {
 public:
  virtual ~EmployeeListPage() = default;
  virtual void RunEmployeeCommand(EmployeeCommand command) = 0;
  // Reads the list again on its current employee (after an import wrote rows).
  virtual void RefreshEmployees() = 0;
};

// Refreshes the open browser's employee list page, if one is open.
void RefreshEmployeeList();

// An employee window (an MDI child named "TfrmPersonDetails"), as the main
// window's absence status items reach it.
class EmployeeWindow {
 public:
  virtual ~EmployeeWindow() = default;
  // Whether the absences tab is shown with at least one absence.
  virtual bool ShowsAbsences() const = 0;
  // SetAbsenceStatus: "Y" taken, "N" not taken, "U" approved, "R" rejected.
  virtual void SetAbsenceStatus(const QString& code) = 0;
};

// TfrmPersons, the browser's employee list page.
forms::TfrmGenericChild* NewPersonsPage(QWidget* parent);

// TfrmRequest, the browser's absence request page.
forms::TfrmGenericChild* NewRequestPage(QWidget* parent);

// TfrmViewRequests, the browser's pending requests page.
forms::TfrmGenericChild* NewViewRequestsPage(QWidget* parent);

// TfrmTimeSheet, the browser's weekly time sheet page.
forms::TfrmGenericChild* NewTimeSheetPage(QWidget* parent);

// The first open employee window on `emp_hid` (nullptr: none); for
// core::UiServices::FindEmployeeWindow.
QObject* FindEmployeeWindow(int emp_hid);

}  // namespace employees
