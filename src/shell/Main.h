// TfrmMain: the program's MDI frame ("Kiv 2000"): the menu bar and toolbar,
// the area of the MDI children (the browser, the employee windows), log off,
// set-up, change of password, index rebuild and recalculation, the import
// library, the add-on report program, the tutorial, the window list and help.
//
// Every item's visibility follows the logged-on user's rights and the state
// (open children, the browser, the employee list page). It is computed when a
// menu opens and again whenever the state changes, so the shortcut of a hidden
// item never fires: a hidden item is also disabled.
//
// Commands whose windows live in the feature folders call those folders'
// headers; the Employees menu and the absence status items talk to the
// employee list page and the employee window through their roles
// (employees/employees.h). The browsers it opens get the page factories given
// at construction.
//
// The controls live in Ui (tests reach them through ui()); callers use the
// methods. Ownership: the program body keeps the window; the MDI children
// belong to the area. Registered as MainForm() (MDI.h) while alive.
// User-interface thread only. Failure: errors of the commands propagate to the
// application's handler.
#pragma once

#include <QAction>
#include <QLibrary>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QString>
#include <QToolBar>
#include <functional>
#include <optional>

#include "employees/employees.h"
#include "forms/MDI.h"
#include "shell/Browser.h"

namespace shell {

// The folder the help file, the tutorial and the import library are looked for
// in: the program's directory unless one is set (tests). Ends with '/'.
QString ProgramDirectory();
void SetProgramDirectory(const QString& folder);  // empty: the program's again

class TfrmMain : public QMainWindow, public forms::MdiHost {
  Q_OBJECT

 public:
  // The window's controls, named as their objectName: the MDI area, the menus
  // and their items, the toolbar (whose browser button is menuFileBrowser).
  struct Ui {
    QMdiArea* rzbgMain = nullptr;
    QMenu* menuFile = nullptr;
    QMenu* menuBrowser = nullptr;
    QMenu* EmployeeOption = nullptr;
    QMenu* menuUtilities = nullptr;
    QMenu* menuWindow = nullptr;
    QMenu* menuHelp = nullptr;
    QToolBar* Toolbar = nullptr;
    QAction* menuFileBrowser = nullptr;
    QAction* menuTheCulvane = nullptr;
    QAction* menuFileLogOff = nullptr;
    QAction* menuFileExit = nullptr;
    QAction* DetailsOption = nullptr;
    QAction* PrintOption = nullptr;
    QAction* NewEmployeeOption = nullptr;
    QAction* DeleteEmployeeOption = nullptr;
    QAction* menuAbsenceTaken = nullptr;
    QAction* menuAbsenceNotTaken = nullptr;
    QAction* menuApproved = nullptr;
    QAction* menuRejected = nullptr;
    QAction* menuUtilitiesSetup = nullptr;
    QAction* menuUtilitiesChangePassword = nullptr;
    QAction* menuUtilitiesRecalculateAbsences = nullptr;
    QAction* menuUtilitiesReindex = nullptr;
    QAction* menuImportFromQuenby = nullptr;
    QAction* menuWIndowTile = nullptr;
    QAction* menuWIndowCascade = nullptr;
    QAction* menuWIndowArrangeAll = nullptr;
    QAction* RestoreWindows1 = nullptr;
    QAction* menuHelpContents = nullptr;
    QAction* menuHelpIndex = nullptr;
    QAction* TutorialOption = nullptr;
    QAction* menuHelpHowToUseHelp = nullptr;
    QAction* menuHelpAbout = nullptr;
    QAction* tbtnBrowser = nullptr;  // the toolbar's copy of menuFileBrowser
  };

  explicit TfrmMain(QWidget* parent = nullptr, BrowserPages pages = ProgramBrowserPages());
  ~TfrmMain() override;

  // --- MdiHost
  QMdiArea* MdiArea() override { return ui_.rzbgMain; }
  void SetWindowMenuVisible(bool visible) override;

  // The first open MDI child (creation order) whose objectName equals
  // `className` ignoring case; nullptr when none.
  forms::TfrmMDI* FindMDIChild(const QString& className) const;
  TfrmBrowser* Browser() const;
  // Opens the browser, or closes it when it is open.
  void ToggleBrowser();
  // Asks every child from the last to the first; one that agrees is closed,
  // the first that refuses stops the walk (false).
  bool CloseAllChildren();
  // "The Culvane" by the reports right; the browser's bar visibility.
  void UpdateAddOnMenu();
  // Whether the add-on program started by LaunchCulvane is still running.
  bool AddOnRunning() const;
  // Starts the add-on report program, or shows the demonstration notice.
  void LaunchCulvane();
  // Visibility and enabled state of every item for the user and the state now.
  void UpdateMenus();

  // For the browser: the "&Browser" item's two states, the Browser sub-menu.
  void SetBrowserDown(bool down);
  void SetBrowserMenuVisible(bool visible);
  // Builds the Browser sub-menu from the open browser's side bar (when empty).
  void BuildBrowserMenu();
  // For the employee list page: the "&Employees" menu shown or hidden.
  void SetEmployeesMenuVisible(bool visible) override;

  // --- commands
  void menuFileLogOffClick();
  void menuUtilitiesSetupClick();
  // After the set-up dialog: a data directory `typed` other than DataDir
  // (relative ones from IniDir), once every child agreed to close, gets
  // "Logoff" in the directory being left, then start-up's checks (connection,
  // data version, index rebuild when USERS.CDX is missing). Passed, it becomes
  // DataDir and the settings file's "Data" key; failed, both stay as they
  // were. Then the user logs in again.
  void ApplySetup(const std::optional<QString>& typed);
  void menuUtilitiesChangePasswordClick();
  void menuImportFromQuenbyClick();
  void TutorialOptionClick();
  void RestoreWindows1Click();
  // The Window menu's generated items (tag 100 + position in GetWindowList).
  void BuildWindowMenu();

  // The controls, for tests; other callers use the methods above.
  const Ui& ui() const { return ui_; }

  bool FirstActivation = true;

 signals:
  // The window agreed to close (the program body then ends its loop).
  void Closed();

 protected:
  void FormCreate();
  void FormActivate();
  // Children first, then "Close Kiv 2000?"; Yes writes "Logoff".
  bool FormCloseQuery();
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildMenus();
  void BuildFileMenu();
  void BuildEmployeesMenu();
  void BuildUtilitiesMenu();
  void BuildWindowMenuItems();
  void BuildHelpMenu();
  void BuildToolbar();
  QAction* AddItem(QMenu* menu, const char* name, const QString& caption,
                   const QKeySequence& shortcut = QKeySequence());
  void ShowAction(QAction* action, bool visible);
  void ShowMenu(QMenu* menu, bool visible);
  void UpdateStatusItems();
  void RefreshSoon();
  // Log-in after log off or a change of data directory (log off steps 4 to 6).
  void LogInAgain();
  void WriteLogoff();
  // DataDir := `folder` when it passes start-up's checks (true); otherwise
  // DataDir and the settings file stay as they were.
  bool SwitchDataDirectory(const QString& folder, const QString& typed);
  void Terminate();
  void EmployeeCommandClick(employees::EmployeeCommand command);
  void StatusClick(const QString& code);
  void BrowserItemClick(int tag);
  void WindowItemClick(int tag);
  // A minimised child back to its normal state, then made the active one.
  void BringForward(forms::TfrmMDI* window);
  void OpenHelp(const QString& file);
  int OpenChildCount() const;
  employees::EmployeeWindow* ActiveEmployeeWindow() const;
  QString ImportLibraryPath() const;

  Ui ui_;
  const BrowserPages pages_;     // the page factories of the browsers it opens
  QLibrary import_library_;      // stays loaded until the program ends
  qint64 addon_pid_ = 0;         // the add-on program started last, while it runs
  bool employees_menu_ = false;  // the employee list page is shown
  bool browser_menu_ = false;    // the browser wants its sub-menu
  bool window_menu_ = false;
  bool help_file_ = false;  // RIZEVIZ.HLP was there at creation
  bool closing_ = false;    // no confirmation: log-in failed, or already asked
  bool refresh_pending_ = false;
  bool destroying_ = false;
};

}  // namespace shell
