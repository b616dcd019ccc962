/*
 * Runs the main window: its menus and toolbar, the MDI children, and the log-on session around
 * them. The Build methods create the actions once, and UpdateMenus later works out their
 * visibility again from the user's rights, the open children and a few flags. Log-off and a change
 * of data directory share one order: close the children, write the audit row, then LogInAgain,
 * which ends the program if nobody logs on. The current user and the data directory live in
 * GlobalSettings(), so that order decides which user and directory a step sees.
 */
#include "shell/Main.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include "admin/admin.h"
#include "core/dialogs.h"
#include "core/dmDBF.h"
#include "core/dmDBFMain.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "shell/About.h"
#include "shell/Browser.h"
#include "shell/Login.h"
#include "shell/NotInstalled.h"
#include "shell/Password.h"
#include "ui/base/ini.h"

namespace shell {
namespace {

constexpr char kHelpFile[] = "RIZEVIZ.HLP";
constexpr char kHelpOnHelpFile[] = "WINHELP.HLP";
constexpr char kTutorialProgram[] = "KIVTUTOR.EXE";
// Compared with a child's object name, ignoring case, to recognise an employee window.
constexpr char kEmployeeWindow[] = "TfrmPersonDetails";
// Dynamic property that marks the Window menu entries BuildWindowMenu may throw away; the fixed
// items lack it.
constexpr char kGeneratedItem[] = "kivGenerated";
// Tag of the first entry in the window list, so the third window has tag 102.
constexpr int kFirstWindowTag = 100;
constexpr int kSmallScreenHeight = 500;

// The static sits inside a function so that it is built on first use, whatever the order in which
// other static objects start.
QString& ProgramDirectoryOverride() {
  static QString folder;
  return folder;
}

// Borrowed pointer, possibly null. A log-in replaces the record, so fetch it again rather than
// keep it across one.
const core::TUserRecord* User() { return core::GlobalSettings().User.get(); }

bool UserHas(uint16_t right) { return User() && User()->HasRight(right); }

bool UserCanUseBrowser() { return User() && User()->CanUseBrowser; }

// The data directory the settings object makes of `typed`: relative to the
// settings file's folder, ending with '/'.
QString DataFolderOf(const QString& typed) {
  // With a settings folder of /srv/kiv/, a typed "data" gives /srv/kiv/data/, "../data" gives
  // /srv/data/, an absolute path stays itself and empty text gives the settings folder. The
  // closing slash matters because ApplySetup compares the result with DataDir as plain text.
  QString folder = core::GlobalSettings().IniDir;
  if (!typed.isEmpty()) folder = QDir::cleanPath(QDir(folder).absoluteFilePath(typed));
  return folder.endsWith('/') ? folder : folder + '/';
}

// The settings file's "Location of Files"/"Data" key.
struct DataKey {
  // Kept apart from the value because a missing key and an empty one are restored differently.
  bool present = false;
  QString value;
};

const QString kDataKey = QStringLiteral("Data");

DataKey ReadDataKey() {
  const ui::IniFile ini(core::GlobalSettings().IniFileName());
  const QString section = QString::fromLatin1(core::kSectionLocation);
  return {ini.ValueExists(section, kDataKey), ini.ReadString(section, kDataKey, QString())};
}

void WriteDataKey(const QString& value) {
  ui::IniFile ini(core::GlobalSettings().IniFileName());
  if (!ini.WriteString(QString::fromLatin1(core::kSectionLocation), kDataKey, value))
    qWarning("Cannot write %s", qPrintable(ini.FileName()));
}

// Puts the key back as ReadDataKey found it. An unchanged key is not written again, and one that
// did not exist before is deleted rather than left empty.
void RestoreDataKey(const DataKey& before) {
  const DataKey now = ReadDataKey();
  if (now.present == before.present && now.value == before.value) return;
  if (before.present) {
    WriteDataKey(before.value);
    return;
  }
  ui::IniFile ini(core::GlobalSettings().IniFileName());
  if (!ini.DeleteKey(QString::fromLatin1(core::kSectionLocation), kDataKey))
    qWarning("Cannot write %s", qPrintable(ini.FileName()));
}

}  // namespace

// Callers append a bare file name to the result, so it must end in a slash.
QString ProgramDirectory() {
  QString folder = ProgramDirectoryOverride();
  if (folder.isEmpty()) folder = QCoreApplication::applicationDirPath();
  return folder.endsWith('/') ? folder : folder + '/';
}

// An empty folder brings back the directory of the executable.
void SetProgramDirectory(const QString& folder) { ProgramDirectoryOverride() = folder; }

TfrmMain::TfrmMain(QWidget* parent, BrowserPages pages)
    : QMainWindow(parent), pages_(std::move(pages)) {
  setObjectName("TfrmMain");
  ui_.rzbgMain = new QMdiArea(this);
  ui_.rzbgMain->setObjectName("rzbgMain");
  QLinearGradient gradient(0, 0, 0, 1000);
  gradient.setColorAt(0, QColor(0x2f, 0x4f, 0x7f));
  gradient.setColorAt(1, QColor(0x9f, 0xb7, 0xd7));
  ui_.rzbgMain->setBackground(gradient);
  setCentralWidget(ui_.rzbgMain);
  forms::SetMainForm(this);
  connect(ui_.rzbgMain, &QMdiArea::subWindowActivated, this, &TfrmMain::RefreshSoon);
  // FormCreate ends in UpdateMenus, which touches the actions without null checks, so the menus
  // must be built first.
  BuildMenus();
  FormCreate();
}

TfrmMain::~TfrmMain() {
  // Deleting the children can call back into this window; the flag makes UpdateMenus return at
  // once, and the disconnect below stops activation signals from queuing refreshes.
  destroying_ = true;
  disconnect(ui_.rzbgMain, nullptr, this, nullptr);
  // Another window may have registered itself since, and that registration must stay.
  if (forms::MainForm() == this) forms::SetMainForm(nullptr);
  // The children go first, while the window is whole.
  for (QMdiSubWindow* sub : ui_.rzbgMain->subWindowList()) delete sub;
}

void TfrmMain::FormCreate() {
  forms::PrepareFormControls(this);
  window_menu_ = false;
  FirstActivation = true;
  setWindowTitle(forms::ProductName());
  UpdateAddOnMenu();
  const QScreen* screen = QGuiApplication::primaryScreen();
  // A screen 480 pixels high hides the toolbar and one of 600 shows it; with no screen reported it
  // is shown.
  ui_.Toolbar->setVisible(!screen || screen->size().height() > kSmallScreenHeight);
  // Looked up once here, so the help items do not follow a file that is added or removed while the
  // window lives.
  help_file_ = QFileInfo(ProgramDirectory() + kHelpFile).isFile();
  employees_menu_ = false;
  browser_menu_ = false;
  UpdateMenus();
}

// --- building the bars

QAction* TfrmMain::AddItem(QMenu* menu, const char* name, const QString& caption,
                           const QKeySequence& shortcut) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(name);
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  return action;
}

// The order of the calls is the order on the menu bar. The toolbar comes last because it reuses
// actions that the File and Help menus create.
void TfrmMain::BuildMenus() {
  BuildFileMenu();
  ui_.menuBrowser = menuBar()->addMenu("&Browser");
  ui_.menuBrowser->setObjectName("menuBrowser");
  // Filled on opening rather than here, because the entries come from a browser that does not
  // exist yet.
  connect(ui_.menuBrowser, &QMenu::aboutToShow, this, &TfrmMain::BuildBrowserMenu);
  BuildEmployeesMenu();
  BuildUtilitiesMenu();
  BuildWindowMenuItems();
  BuildHelpMenu();
  BuildToolbar();
}

void TfrmMain::BuildFileMenu() {
  ui_.menuFile = menuBar()->addMenu("&File");
  ui_.menuFile->setObjectName("menuFile");
  ui_.menuFileBrowser =
      AddItem(ui_.menuFile, "menuFileBrowser", "&Browser", QKeySequence("Ctrl+B"));
  ui_.menuFileBrowser->setCheckable(true);
  // Clicking a checkable action flips its check mark by itself, and a browser may refuse to close.
  // The mark is therefore set again from whether a browser is really there.
  connect(ui_.menuFileBrowser, &QAction::triggered, this, [this] {
    ToggleBrowser();
    SetBrowserDown(Browser() != nullptr);
  });
  ui_.menuTheCulvane = AddItem(ui_.menuFile, "menuTheCulvane", "The Culvane");
  connect(ui_.menuTheCulvane, &QAction::triggered, this, &TfrmMain::LaunchCulvane);
  ui_.menuFile->addSeparator();
  ui_.menuFileLogOff =
      AddItem(ui_.menuFile, "menuFileLogOff", "&Log Off", QKeySequence("Ctrl+Alt+L"));
  connect(ui_.menuFileLogOff, &QAction::triggered, this, &TfrmMain::menuFileLogOffClick);
  ui_.menuFile->addSeparator();
  ui_.menuFileExit = AddItem(ui_.menuFile, "menuFileExit", "E&xit");
  connect(ui_.menuFileExit, &QAction::triggered, this, &QWidget::close);
  connect(ui_.menuFile, &QMenu::aboutToShow, this, &TfrmMain::UpdateMenus);
}

void TfrmMain::BuildEmployeesMenu() {
  ui_.EmployeeOption = menuBar()->addMenu("&Employees");
  ui_.EmployeeOption->setObjectName("EmployeeOption");
  ui_.DetailsOption =
      AddItem(ui_.EmployeeOption, "DetailsOption", "&Details", QKeySequence("Alt+D"));
  ui_.PrintOption = AddItem(ui_.EmployeeOption, "PrintOption", "&Print", QKeySequence("Ctrl+P"));
  ui_.EmployeeOption->addSeparator();
  ui_.NewEmployeeOption = AddItem(ui_.EmployeeOption, "NewEmployeeOption", "New Employee");
  ui_.DeleteEmployeeOption = AddItem(ui_.EmployeeOption, "DeleteEmployeeOption", "Delete Employee");
  using employees::EmployeeCommand;
  const std::pair<QAction*, EmployeeCommand> commands[] = {
      {ui_.DetailsOption, EmployeeCommand::Details},
      {ui_.PrintOption, EmployeeCommand::Print},
      {ui_.NewEmployeeOption, EmployeeCommand::NewEmployee},
      {ui_.DeleteEmployeeOption, EmployeeCommand::DeleteEmployee}};
  for (const auto& [action, command] : commands) {
    // The value is copied under a new name because C++17 lambdas cannot capture a structured
    // binding directly, and the array is gone once this method returns.
    connect(action, &QAction::triggered, this, [this, c = command] { EmployeeCommandClick(c); });
  }
  ui_.EmployeeOption->addSeparator();
  ui_.menuAbsenceTaken = AddItem(ui_.EmployeeOption, "menuAbsenceTaken", "&Absence Taken");
  ui_.menuAbsenceNotTaken =
      AddItem(ui_.EmployeeOption, "menuAbsenceNotTaken", "Absence &Not Taken");
  ui_.menuApproved = AddItem(ui_.EmployeeOption, "menuApproved", "A&bsence Approved");
  ui_.menuRejected = AddItem(ui_.EmployeeOption, "menuRejected", "Absence Re&jected");
  // The codes go unchanged through StatusClick to SetAbsenceStatus. Two items pass "N"; they
  // differ in who sees them, as UpdateStatusItems shows menuRejected only to a user with
  // kRightApprove.
  const std::pair<QAction*, const char*> statuses[] = {{ui_.menuAbsenceTaken, "Y"},
                                                       {ui_.menuAbsenceNotTaken, "N"},
                                                       {ui_.menuApproved, "U"},
                                                       {ui_.menuRejected, "N"}};
  for (const auto& [action, code] : statuses) {
    connect(action, &QAction::triggered, this, [this, c = code] { StatusClick(c); });
  }
  connect(ui_.EmployeeOption, &QMenu::aboutToShow, this, &TfrmMain::UpdateMenus);
}

void TfrmMain::BuildUtilitiesMenu() {
  ui_.menuUtilities = menuBar()->addMenu("&Utilities");
  ui_.menuUtilities->setObjectName("menuUtilities");
  ui_.menuUtilitiesSetup = AddItem(ui_.menuUtilities, "menuUtilitiesSetup", "&Setup");
  connect(ui_.menuUtilitiesSetup, &QAction::triggered, this, &TfrmMain::menuUtilitiesSetupClick);
  ui_.menuUtilitiesChangePassword =
      AddItem(ui_.menuUtilities, "menuUtilitiesChangePassword", "Change Password");
  connect(ui_.menuUtilitiesChangePassword, &QAction::triggered, this,
          &TfrmMain::menuUtilitiesChangePasswordClick);
  // This item and the next open the same dialog; the flag is true for recalculating and false for
  // reindexing only.
  ui_.menuUtilitiesRecalculateAbsences =
      AddItem(ui_.menuUtilities, "menuUtilitiesRecalculateAbsences", "&Recalculate Absences");
  connect(ui_.menuUtilitiesRecalculateAbsences, &QAction::triggered, this,
          [this] { admin::ShowRecalc(this, true); });
  ui_.menuUtilitiesReindex = AddItem(ui_.menuUtilities, "menuUtilitiesReindex", "Re&index Files");
  connect(ui_.menuUtilitiesReindex, &QAction::triggered, this,
          [this] { admin::ShowRecalc(this, false); });
  ui_.menuUtilities->addSeparator();
  ui_.menuImportFromQuenby =
      AddItem(ui_.menuUtilities, "menuImportFromQuenby", "&Import from Quenby");
  connect(ui_.menuImportFromQuenby, &QAction::triggered, this,
          &TfrmMain::menuImportFromQuenbyClick);
  connect(ui_.menuUtilities, &QMenu::aboutToShow, this, &TfrmMain::UpdateMenus);
}

void TfrmMain::BuildWindowMenuItems() {
  ui_.menuWindow = menuBar()->addMenu("&Window");
  ui_.menuWindow->setObjectName("menuWindow");
  ui_.menuWIndowTile = AddItem(ui_.menuWindow, "menuWIndowTile", "&Tile");
  connect(ui_.menuWIndowTile, &QAction::triggered, ui_.rzbgMain, &QMdiArea::tileSubWindows);
  ui_.menuWIndowCascade = AddItem(ui_.menuWindow, "menuWIndowCascade", "&Cascade");
  connect(ui_.menuWIndowCascade, &QAction::triggered, this,
          [this] { forms::CascadeChildren(*ui_.rzbgMain); });
  ui_.menuWIndowArrangeAll = AddItem(ui_.menuWindow, "menuWIndowArrangeAll", "&Arrange All");
  connect(ui_.menuWIndowArrangeAll, &QAction::triggered, this, [this] {
    // Minimised children in a row along the bottom of the area.
    int left = 0;
    // Each minimised child starts where the one before it ended: two that are 160 wide land at 0
    // and 160.
    for (QMdiSubWindow* sub : ui_.rzbgMain->subWindowList()) {
      if (!sub->isMinimized()) continue;
      sub->move(left, ui_.rzbgMain->viewport()->height() - sub->height());
      left += sub->width();
    }
  });
  ui_.RestoreWindows1 = AddItem(ui_.menuWindow, "RestoreWindows1", "Restore Windows");
  connect(ui_.RestoreWindows1, &QAction::triggered, this, &TfrmMain::RestoreWindows1Click);
  connect(ui_.menuWindow, &QMenu::aboutToShow, this, &TfrmMain::BuildWindowMenu);
}

void TfrmMain::BuildHelpMenu() {
  ui_.menuHelp = menuBar()->addMenu("&Help");
  ui_.menuHelp->setObjectName("menuHelp");
  ui_.menuHelpContents =
      AddItem(ui_.menuHelp, "menuHelpContents", "&Contents", QKeySequence("Ctrl+F1"));
  connect(ui_.menuHelpContents, &QAction::triggered, this, [this] { OpenHelp(kHelpFile); });
  ui_.menuHelpIndex = AddItem(ui_.menuHelp, "menuHelpIndex", "&Index", QKeySequence("F1"));
  connect(ui_.menuHelpIndex, &QAction::triggered, this, [this] { OpenHelp(kHelpFile); });
  ui_.TutorialOption = AddItem(ui_.menuHelp, "TutorialOption", "&Tutorial");
  connect(ui_.TutorialOption, &QAction::triggered, this, &TfrmMain::TutorialOptionClick);
  ui_.menuHelp->addSeparator();
  ui_.menuHelpHowToUseHelp = AddItem(ui_.menuHelp, "menuHelpHowToUseHelp", "&How to Use Help");
  connect(ui_.menuHelpHowToUseHelp, &QAction::triggered, this,
          [this] { OpenHelp(kHelpOnHelpFile); });
  ui_.menuHelpAbout = AddItem(ui_.menuHelp, "menuHelpAbout", "&About...");
  connect(ui_.menuHelpAbout, &QAction::triggered, this, [this] {
    TfrmAbout about(this);
    about.exec();
  });
}

// Puts the menus' own actions on the bar instead of copies, so text, check mark, visibility and
// enabled state stay the same in both places. tbtnBrowser is just a second name for
// menuFileBrowser.
void TfrmMain::BuildToolbar() {
  ui_.Toolbar = addToolBar("Toolbar");
  ui_.Toolbar->setObjectName("Toolbar");
  ui_.Toolbar->setMovable(false);
  ui_.Toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  ui_.menuFileBrowser->setIcon(BrowserPicture(0));
  ui_.menuTheCulvane->setIcon(BrowserPicture(2));
  ui_.menuHelpContents->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
  ui_.TutorialOption->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  ui_.tbtnBrowser = ui_.menuFileBrowser;
  for (QAction* action :
       {ui_.menuFileBrowser, ui_.menuTheCulvane, ui_.menuHelpContents, ui_.TutorialOption})
    ui_.Toolbar->addAction(action);
}

// --- state of the items

void TfrmMain::ShowAction(QAction* action, bool visible) {
  // Both states move together, so this also undoes the disabling that ShowMenu applies to the
  // items of a hidden menu.
  action->setVisible(visible);
  action->setEnabled(visible);
}

// Works on the menu's entry in the bar. Showing a menu does not enable its items again;
// UpdateMenus has to do that before it calls this.
void TfrmMain::ShowMenu(QMenu* menu, bool visible) {
  menu->menuAction()->setVisible(visible);
  menu->menuAction()->setEnabled(visible);
  // The items of a hidden menu keep no live shortcut.
  if (!visible) {
    for (QAction* action : menu->actions()) action->setEnabled(false);
  }
}

// Works the whole state out afresh, so it may be called at any time and in any number. Items are
// set first and menus last: the reverse order would enable the items of a hidden menu again and
// bring their shortcuts back to life.
void TfrmMain::UpdateMenus() {
  // Also cancels a refresh still queued by RefreshSoon, since this pass does its work.
  refresh_pending_ = false;
  if (destroying_) return;
  // Recalculating, reindexing and importing are offered only while no child window is open.
  const bool no_child = OpenChildCount() == 0;
  const QString name = User() ? User()->UserName : QString();
  ui_.menuFileLogOff->setText("&Log Off " + name);
  ShowAction(ui_.menuFileBrowser, UserCanUseBrowser());
  ShowAction(ui_.menuTheCulvane, UserHas(core::kRightReports));
  ShowAction(ui_.menuFileLogOff, true);
  ShowAction(ui_.menuFileExit, true);
  for (QAction* action :
       {ui_.DetailsOption, ui_.PrintOption, ui_.NewEmployeeOption, ui_.DeleteEmployeeOption})
    ShowAction(action, true);
  UpdateStatusItems();
  // CorvelMode opens Setup to users without the right as well; menuUtilitiesSetupClick then gives
  // them a different dialog.
  ShowAction(ui_.menuUtilitiesSetup,
             core::GlobalSettings().CorvelMode || UserHas(core::kRightModUsers));
  ShowAction(ui_.menuUtilitiesChangePassword, true);
  ShowAction(ui_.menuUtilitiesRecalculateAbsences, UserHas(core::kRightPersonnel) && no_child);
  ShowAction(ui_.menuUtilitiesReindex, UserHas(core::kRightPersonnel) && no_child);
  ShowAction(ui_.menuImportFromQuenby,
             UserHas(core::kRightModUsers) && !ImportLibraryPath().isEmpty() && no_child);
  // Items that ShowMenu disabled while their menu was hidden are enabled again here, as no rights
  // apply to them one by one.
  for (QAction* action : ui_.menuWindow->actions()) action->setEnabled(true);
  for (QAction* action : ui_.menuBrowser->actions()) action->setEnabled(true);
  // Without the help file these two stay visible but greyed.
  ui_.menuHelpContents->setEnabled(help_file_);
  ui_.menuHelpIndex->setEnabled(help_file_);
  for (QAction* action : {ui_.TutorialOption, ui_.menuHelpHowToUseHelp, ui_.menuHelpAbout})
    ShowAction(action, true);
  // The flag alone is not enough: the menu's entries act on the browser, so one must be open.
  ShowMenu(ui_.menuBrowser, browser_menu_ && Browser() != nullptr);
  ShowMenu(ui_.EmployeeOption, employees_menu_);
  ShowMenu(ui_.menuWindow, window_menu_);
}

void TfrmMain::UpdateStatusItems() {
  // The four status items need an active employee window that currently shows absences; the last
  // two need the approval right as well.
  const employees::EmployeeWindow* window = ActiveEmployeeWindow();
  const bool shows = window && window->ShowsAbsences();
  const bool approver = UserHas(core::kRightApprove);
  ShowAction(ui_.menuAbsenceTaken, shows);
  ShowAction(ui_.menuAbsenceNotTaken, shows);
  ShowAction(ui_.menuApproved, shows && approver);
  ShowAction(ui_.menuRejected, shows && approver);
}

void TfrmMain::RefreshSoon() {
  // Gathers several requests in one turn of the event loop into a single UpdateMenus. The timer is
  // bound to this window, so it cannot fire after the window is destroyed.
  if (refresh_pending_) return;
  refresh_pending_ = true;
  QTimer::singleShot(0, this, [this] {
    if (refresh_pending_) UpdateMenus();
  });
}

// The order counts: UpdateMenus clears refresh_pending_, so a refresh requested before it would be
// cancelled instead of run later.
void TfrmMain::SetWindowMenuVisible(bool visible) {
  window_menu_ = visible;
  UpdateMenus();
  RefreshSoon();  // a closing child still counts until it is gone
}

// Changes the shared action, so the File menu and the toolbar button switch together.
void TfrmMain::SetBrowserDown(bool down) {
  ui_.menuFileBrowser->setChecked(down);
  ui_.menuFileBrowser->setText(down ? "Close Browser" : "Browser");
}

void TfrmMain::SetBrowserMenuVisible(bool visible) {
  browser_menu_ = visible;
  UpdateMenus();
}

void TfrmMain::SetEmployeesMenuVisible(bool visible) {
  employees_menu_ = visible;
  UpdateMenus();
}

// Called again after a log-in and after Setup, because both can change the user's rights; an open
// browser adjusts its bar at the same time.
void TfrmMain::UpdateAddOnMenu() {
  ShowAction(ui_.menuTheCulvane, UserHas(core::kRightReports));
  if (TfrmBrowser* browser = Browser()) browser->UpdateBarVisibility();
}

// --- children

int TfrmMain::OpenChildCount() const {
  // Hidden subwindows are left out: a closed child can stay in the list, hidden, until it is
  // deleted.
  int count = 0;
  for (QMdiSubWindow* sub : ui_.rzbgMain->subWindowList()) count += sub->isHidden() ? 0 : 1;
  return count;
}

// Compares the child's object name, not its C++ class, and ignores case, so "TFRMBROWSER" finds
// "TfrmBrowser". With several matches the one created first wins. Hidden children are passed over,
// so a browser just closed is no longer found.
forms::TfrmMDI* TfrmMain::FindMDIChild(const QString& className) const {
  for (QMdiSubWindow* sub : ui_.rzbgMain->subWindowList(QMdiArea::CreationOrder)) {
    auto* child = qobject_cast<forms::TfrmMDI*>(sub->widget());
    if (sub->isHidden() || !child) continue;
    if (child->objectName().compare(className, Qt::CaseInsensitive) == 0) return child;
  }
  return nullptr;
}

TfrmBrowser* TfrmMain::Browser() const {
  return qobject_cast<TfrmBrowser*>(FindMDIChild("TFRMBROWSER"));
}

employees::EmployeeWindow* TfrmMain::ActiveEmployeeWindow() const {
  QMdiSubWindow* sub = ui_.rzbgMain->activeSubWindow();
  // There may be no active subwindow while the focus is elsewhere; the current one is then the
  // best answer.
  if (!sub) sub = ui_.rzbgMain->currentSubWindow();
  QWidget* child = sub && !sub->isHidden() ? sub->widget() : nullptr;
  if (!child || child->objectName().compare(kEmployeeWindow, Qt::CaseInsensitive) != 0)
    return nullptr;
  // Gives null for a widget that has the name but is not an EmployeeWindow, so callers test the
  // result.
  return dynamic_cast<employees::EmployeeWindow*>(child);
}

void TfrmMain::ToggleBrowser() {
  if (TfrmBrowser* browser = Browser()) {
    // A browser inside the MDI area is closed through its frame; closing only the inner widget
    // would not go through the subwindow.
    if (browser->SubWindow()) {
      browser->SubWindow()->close();
    } else {
      browser->close();
    }
    SetBrowserDown(false);
  } else {
    // pages_ is kept rather than moved away, since a browser opened later needs it again.
    auto* created = new TfrmBrowser(nullptr, pages_);
    created->ShowAsChild();
    SetBrowserDown(true);
  }
  UpdateMenus();
}

// Closes from the newest child to the oldest and stops at the first that refuses. On false, the
// children closed before it stay closed, so callers must give up their own step but cannot count
// on the old set of windows.
bool TfrmMain::CloseAllChildren() {
  const QList<QMdiSubWindow*> children = ui_.rzbgMain->subWindowList(QMdiArea::CreationOrder);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if ((*it)->isHidden()) continue;
    if (!(*it)->close()) return false;
  }
  UpdateMenus();
  return true;
}

// Runs each time the menu is about to open. The old generated entries are taken out at once but
// deleted later, when control is back in the event loop; the fixed items above them stay.
void TfrmMain::BuildWindowMenu() {
  for (QAction* action : ui_.menuWindow->actions()) {
    if (action->property(kGeneratedItem).toBool()) {
      ui_.menuWindow->removeAction(action);
      action->deleteLater();
    }
  }
  const std::vector<forms::TfrmMDI*> windows = forms::GetWindowList();
  for (int i = 0; i < static_cast<int>(windows.size()); ++i) {
    // The separator is marked too, or one more would pile up at each opening. With no windows
    // there is none.
    if (i == 0) ui_.menuWindow->addSeparator()->setProperty(kGeneratedItem, true);
    QAction* item = ui_.menuWindow->addAction(windows[i]->windowTitle());
    item->setProperty(kGeneratedItem, true);
    item->setData(kFirstWindowTag + i);
    const bool browser = windows[i]->objectName().compare("TfrmBrowser", Qt::CaseInsensitive) == 0;
    item->setIcon(BrowserPicture(browser ? 0 : 3));
    const int tag = kFirstWindowTag + i;
    // Captures the tag instead of the window pointer, so that a click does not follow a pointer to
    // a window that has since been deleted.
    connect(item, &QAction::triggered, this, [this, tag] { WindowItemClick(tag); });
  }
}

void TfrmMain::WindowItemClick(int tag) {
  const std::vector<forms::TfrmMDI*> windows = forms::GetWindowList();
  const int index = tag - kFirstWindowTag;
  // With two windows open, tags 100 and 101 pass and 102 is ignored.
  if (index < 0 || index >= static_cast<int>(windows.size())) return;
  BringForward(windows[index]);
}

void TfrmMain::BringForward(forms::TfrmMDI* window) {
  QMdiSubWindow* sub = window->SubWindow();
  // Without a frame the window stands on its own, so it is raised as a top-level window.
  if (!sub) {
    window->raise();
    window->activateWindow();
    return;
  }
  if (sub->isMinimized()) sub->showNormal();
  ui_.rzbgMain->setActiveSubWindow(sub);
}

void TfrmMain::RestoreWindows1Click() {
  for (forms::TfrmMDI* window : forms::GetWindowList()) window->RestoreGeometry();
}

void TfrmMain::BuildBrowserMenu() {
  // Built once and then reused. LogInAgain empties the menu when the user changes, which makes the
  // next opening build it again.
  if (!ui_.menuBrowser->actions().isEmpty()) return;
  TfrmBrowser* browser = Browser();
  if (!browser) return;
  const std::vector<std::vector<SideBarItem>> groups = browser->BarItems();
  for (size_t g = 0; g < groups.size(); ++g) {
    for (size_t i = 0; i < groups[g].size(); ++i) {
      // Separates a group from the one before it; the first group gets none, and neither does an
      // empty group.
      if (g > 0 && i == 0) ui_.menuBrowser->addSeparator();
      const SideBarItem& item = groups[g][i];
      // The first letter becomes the access key, except that "Request Absence" uses Q instead of
      // R.
      const QString caption = item.Caption == "Request Absence" ? QStringLiteral("Re&quest Absence")
                                                                : "&" + item.Caption;
      QAction* action = ui_.menuBrowser->addAction(BrowserPicture(item.Picture), caption);
      action->setData(item.Tag);
      connect(action, &QAction::triggered, this, [this, tag = item.Tag] { BrowserItemClick(tag); });
    }
  }
}

void TfrmMain::BrowserItemClick(int tag) {
  TfrmBrowser* browser = Browser();
  if (!browser) return;
  // The browser comes to the front first, so the chosen page opens where the user can see it.
  BringForward(browser);
  browser->SelectItem(tag);
}

// --- activation and closing

void TfrmMain::FormActivate() {
  // showEvent and changeEvent can both queue this call, and only the first may open the browser.
  // The flag is cleared before processEvents because the second call can run inside it, and a
  // second toggle would close the browser again.
  if (!FirstActivation) return;
  FirstActivation = false;
  repaint();
  QCoreApplication::processEvents();
  if (UserCanUseBrowser()) ToggleBrowser();
}

void TfrmMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Queued rather than called directly, so that Qt finishes handling the activation before windows
  // are opened.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && FirstActivation) {
    QTimer::singleShot(0, this, &TfrmMain::FormActivate);
  }
}

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A display without a window manager may never activate the window.
  if (FirstActivation) QTimer::singleShot(0, this, &TfrmMain::FormActivate);
}

// Asks the children first, so the user is not asked to confirm a close that a child would refuse.
// CanClose only asks; nothing is closed here. The audit row is written last, once the answer is
// Yes.
bool TfrmMain::FormCloseQuery() {
  for (QMdiSubWindow* sub : ui_.rzbgMain->subWindowList(QMdiArea::CreationOrder)) {
    auto* child = qobject_cast<forms::TfrmMDI*>(sub->widget());
    if (!sub->isHidden() && child && !child->CanClose()) return false;
  }
  core::Dialogs& dialogs = core::CurrentDialogs();
  dialogs.Beep(core::BeepKind::Question);
  const QString question = QStringLiteral("Close %1?").arg(forms::ProductName());
  if (dialogs.Message(core::MessageKind::Confirmation, question, core::Buttons::YesNo) !=
      core::Answer::Yes)
    return false;
  WriteLogoff();
  return true;
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // With closing_ set, the question and the "Logoff" row are skipped, both for Terminate and for a
  // further close after an accepted one.
  if (!closing_ && !FormCloseQuery()) {
    event->ignore();
    return;
  }
  closing_ = true;
  event->accept();
  emit Closed();
}

// Closes without asking. LogInAgain uses it when nobody logged on; its callers have already
// written the audit row.
void TfrmMain::Terminate() {
  closing_ = true;
  close();
}

// --- commands

void TfrmMain::WriteLogoff() {
  // Uses a data module of its own that lives only for this call. Callers run it before LogInAgain,
  // because creating TfrmLogin replaces the current user with an empty one.
  core::TDBFDataModule module;
  module.WriteAudit("Logoff");
}

void TfrmMain::menuFileLogOffClick() {
  const QString name = User() ? User()->UserName.trimmed() : QString();
  const QString question = QStringLiteral("Log Off %1?").arg(name);
  if (core::CurrentDialogs().Message(core::MessageKind::Confirmation, question,
                                     core::Buttons::YesNo) != core::Answer::Yes)
    return;
  // A child that refuses to close stops the log-off: no audit row is written and the user stays
  // logged on.
  if (!CloseAllChildren()) return;
  WriteLogoff();
  LogInAgain();
}

void TfrmMain::LogInAgain() {
  {
    // The inner block destroys the log-in window, and the data module it owns, before the program
    // goes on as the new user.
    TfrmLogin login;
    login.exec();
  }
  if (core::CurrentUserName().isEmpty()) {
    Terminate();
    return;
  }
  UpdateAddOnMenu();
  // A browser can still be open here only if it was not closed before; toggling it then would shut
  // it.
  if (UserCanUseBrowser() && !Browser()) ToggleBrowser();
  // Rebuilt from the new user's browser the next time it opens.
  ui_.menuBrowser->clear();
  UpdateMenus();
}

void TfrmMain::menuUtilitiesSetupClick() {
  core::TGlobals& settings = core::GlobalSettings();
  // Such a user gets the reduced path: this dialog returns nothing to ApplySetup, so the data
  // directory cannot change through it.
  if (settings.CorvelMode && !UserHas(core::kRightModUsers)) {
    admin::ShowSetupCorvel(this);
    return;
  }
  ApplySetup(admin::ShowSetup(this));
}

// Takes the directory text from the Setup dialog; no value means there is nothing to switch. The
// add-on items are refreshed in either case. Text that leads to the present directory, such as
// "data" when /srv/kiv/data/ is in use, changes nothing and closes no windows.
void TfrmMain::ApplySetup(const std::optional<QString>& typed) {
  core::TGlobals& settings = core::GlobalSettings();
  UpdateAddOnMenu();
  if (!typed) return;
  const QString folder = DataFolderOf(*typed);
  if (folder == settings.DataDir || !CloseAllChildren()) return;
  WriteLogoff();  // to the directory being left
  // The result is not needed: after false the previous directory is set again, and the log-in has
  // to follow either way because the user was just logged off.
  SwitchDataDirectory(folder, *typed);
  LogInAgain();
}

// Moves to the new directory as one step: if connecting, the version check or the new-database
// check fails, the old directory and settings key are put back, and an exception is passed on. On
// success the key stores the text as typed, so a relative folder stays relative to the settings
// file.
bool TfrmMain::SwitchDataDirectory(const QString& folder, const QString& typed) {
  core::TGlobals& settings = core::GlobalSettings();
  const QString previous = settings.DataDir;
  // Read before connecting, because the connection's own prompt may write the key.
  const DataKey key_before = ReadDataKey();
  // Tells restore how far the switch got: the setup defaults are loaded again only if the version
  // check had passed.
  bool version_read = false;
  const auto restore = [&] {
    settings.DataDir = previous;
    RestoreDataKey(key_before);
    if (version_read) settings.LoadSetupDefaults();
  };
  // ConnectToData takes no folder, so DataDir must hold the new one before the call.
  settings.DataDir = folder;
  try {
    if (!settings.MainDataModule->ConnectToData() || !core::RoutineLibrary().CheckDataVersion()) {
      restore();
      return false;
    }
    version_read = true;
    core::RoutineLibrary().IsNewDatabase();  // for its index rebuild when USERS.CDX is missing
  } catch (...) {
    restore();
    throw;
  }
  // A folder chosen at the connection's prompt was written there already.
  if (settings.DataDir == folder) WriteDataKey(typed);
  return true;
}

void TfrmMain::menuUtilitiesChangePasswordClick() {
  {
    // The inner block destroys the dialog before activateWindow runs.
    TfrmPassword password(this);
    password.exec();
  }
  // A closed dialog leaves the activation to the window system, which may give
  // it to nobody once the dialog's own message box went first.
  activateWindow();
}

// Returns the first of the two names that exists beside the program, or empty text. UpdateMenus
// hides the import item on an empty result, so the files are looked for at each refresh.
QString TfrmMain::ImportLibraryPath() const {
  for (const char* name : {"libquimport.so", "QUIMPORT.DLL"}) {
    const QString path = ProgramDirectory() + name;
    if (QFileInfo(path).isFile()) return path;
  }
  return QString();
}

void TfrmMain::menuImportFromQuenbyClick() {
  const QString path = ImportLibraryPath();
  if (path.isEmpty()) return;
  // Once loaded, the library stays loaded, and a later import goes straight to the entry point.
  if (!import_library_.isLoaded()) {
    import_library_.setFileName(path);
    if (!import_library_.load()) return;
  }
  using ImportEntry = int (*)();
  // The cast is not checked by the compiler: the exported function must take no arguments and
  // return int.
  auto entry = reinterpret_cast<ImportEntry>(import_library_.resolve("QuenbyImport"));
  if (!entry) return;
  const int result = entry();
  core::GlobalSettings().MainDataModule->AdsSettings.ShowDeleted = false;
  // Only a result of 1 starts the recalculation; other results end the import here.
  if (result == 1) admin::ShowRecalc(this, true);
}

void TfrmMain::LaunchCulvane() {
  const QFileInfo program(core::GlobalSettings().AddOnPath);
  // An empty path, a folder or a missing file all lead to the notice instead of a start.
  if (!program.isFile()) {
    core::CurrentDialogs().Beep(core::BeepKind::Default);
    TfrmCulvaneDemo demo(this);
    demo.exec();
    return;
  }
  // A running add-on is not started again. Its window cannot be raised from
  // here: the desktop has no window-lookup by title that every session offers.
  if (AddOnRunning()) return;
  // The process number is kept only after a successful start, as AddOnRunning relies on it.
  qint64 pid = 0;
  if (QProcess::startDetached(program.absoluteFilePath(), {}, program.absolutePath(), &pid))
    addon_pid_ = pid;
}

bool TfrmMain::AddOnRunning() const {
  // Zero or less means that this window has started no add-on yet.
  if (addon_pid_ <= 0) return false;
  // A detached program is not our child once it runs: ask the process table.
  // A zombie (ended, not yet reaped) counts as ended.
  QFile stat(QStringLiteral("/proc/%1/stat").arg(addon_pid_));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray line = stat.readAll();
  // The line looks like "4321 (a) b) S 1": the program name sits in brackets and may itself hold
  // spaces and brackets. Only the last closing bracket is sure to end it; here it is at index 10,
  // and the state letter follows at 12.
  const qsizetype close = line.lastIndexOf(')');
  return close >= 0 && close + 2 < line.size() && line[close + 2] != 'Z';
}

void TfrmMain::TutorialOptionClick() {
  const QString program = ProgramDirectory() + kTutorialProgram;
  // The tutorial runs as a separate program in its own folder; if the file is absent, a dialog
  // takes its place.
  if (QFileInfo(program).isFile()) {
    QProcess::startDetached(program, {}, ProgramDirectory());
    return;
  }
  core::CurrentDialogs().Beep(core::BeepKind::Default);
  TfrmTutorial tutorial(this);
  tutorial.exec();
}

void TfrmMain::OpenHelp(const QString& file) {
  const QString path = ProgramDirectory() + file;
  // A missing file is passed over silently. That matters for the help-on-help item, which stays
  // enabled without a check.
  if (QFileInfo(path).isFile()) QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TfrmMain::EmployeeCommandClick(employees::EmployeeCommand command) {
  TfrmBrowser* browser = Browser();
  // Stays null without a browser, or when its persons page is absent or of another type; the
  // command is then dropped.
  auto* page =
      browser ? dynamic_cast<employees::EmployeeListPage*>(browser->PersonsPage.data()) : nullptr;
  if (page) page->RunEmployeeCommand(command);
}

void TfrmMain::StatusClick(const QString& code) {
  // Looked up again at the click, since the active window may have changed since the menu was
  // updated.
  employees::EmployeeWindow* window = ActiveEmployeeWindow();
  if (window) window->SetAbsenceStatus(code);
}

}  // namespace shell
