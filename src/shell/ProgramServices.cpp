/*
 * Connects the core's service interface to the program's real windows. Requests for open pages go
 * through the main form to its browser, so without a main window they give null; the others pass
 * to the employee and administration modules.
 */
#include "shell/ProgramServices.h"

#include <QGuiApplication>
#include <QScreen>

#include "admin/admin.h"
#include "employees/employees.h"
#include "shell/Browser.h"
#include "shell/Main.h"

namespace shell {
namespace {

// The cast gives null both when there is no main form and when it is not a TfrmMain, so callers
// test one pointer.
TfrmBrowser* OpenBrowser() {
  auto* main = dynamic_cast<TfrmMain*>(forms::MainForm());
  return main ? main->Browser() : nullptr;
}

}  // namespace

QObject* ProgramServices::GetPersonsWindow() {
  TfrmBrowser* browser = OpenBrowser();
  return browser ? browser->PersonsPage.data() : nullptr;
}

QObject* ProgramServices::GetViewRequestsWindow() {
  TfrmBrowser* browser = OpenBrowser();
  return browser ? browser->ViewRequestsPage.data() : nullptr;
}

QObject* ProgramServices::FindEmployeeWindow(int emp_hid) {
  return employees::FindEmployeeWindow(emp_hid);
}

bool ProgramServices::RunUpgradeWizard() { return admin::RunUpgradeWizard(); }

void ProgramServices::RebuildIndexes() { admin::RebuildIndexes(); }

// Falls back to 1024 when Qt reports no primary screen.
int ProgramServices::ScreenWidth() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->size().width() : 1024;
}

}  // namespace shell
