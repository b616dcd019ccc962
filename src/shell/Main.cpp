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
#include "core/globals.h"
#include "core/userrecord.h"
#include "shell/About.h"
#include "shell/Browser.h"
#include "shell/Login.h"
#include "shell/NotInstalled.h"
#include "shell/Password.h"

namespace shell {
namespace {

constexpr char kHelpFile[] = "RIZEVIZ.HLP";
constexpr char kHelpOnHelpFile[] = "WINHELP.HLP";
constexpr char kTutorialProgram[] = "KIVTUTOR.EXE";
constexpr char kEmployeeWindow[] = "TfrmPersonDetails";
constexpr char kGeneratedItem[] = "kivGenerated";
constexpr int kFirstWindowTag = 100;
constexpr int kSmallScreenHeight = 500;

QString& ProgramDirectoryOverride() {
  static QString folder;
  return folder;
}

const core::TUserRecord* User() { return core::GlobalSettings().User.get(); }

bool UserHas(uint16_t right) { return User() && User()->HasRight(right); }

bool UserCanUseBrowser() { return User() && User()->CanUseBrowser; }

}  // namespace

QString ProgramDirectory() {
  QString folder = ProgramDirectoryOverride();
  if (folder.isEmpty()) folder = QCoreApplication::applicationDirPath();
  return folder.endsWith('/') ? folder : folder + '/';
}

void SetProgramDirectory(const QString& folder) { ProgramDirectoryOverride() = folder; }

TfrmMain::TfrmMain(QWidget* parent, BrowserPages pages)
    : QMainWindow(parent), pages_(std::move(pages)) {
  setObjectName("TfrmMain");
  mdi_area_ = new QMdiArea(this);
  mdi_area_->setObjectName("rzbgMain");
  QLinearGradient gradient(0, 0, 0, 1000);
  gradient.setColorAt(0, QColor(0x2f, 0x4f, 0x7f));
  gradient.setColorAt(1, QColor(0x9f, 0xb7, 0xd7));
  mdi_area_->setBackground(gradient);
  setCentralWidget(mdi_area_);
  forms::SetMainForm(this);
  connect(mdi_area_, &QMdiArea::subWindowActivated, this, &TfrmMain::RefreshSoon);
  BuildMenus();
  FormCreate();
}

TfrmMain::~TfrmMain() {
  destroying_ = true;
  disconnect(mdi_area_, nullptr, this, nullptr);
  if (forms::MainForm() == this) forms::SetMainForm(nullptr);
  // The children go first, while the window is whole.
  for (QMdiSubWindow* sub : mdi_area_->subWindowList()) delete sub;
}

void TfrmMain::FormCreate() {
  forms::PrepareFormControls(this);
  window_menu_ = false;
  FirstActivation = true;
  setWindowTitle(forms::ProductName());
  UpdateAddOnMenu();
  const QScreen* screen = QGuiApplication::primaryScreen();
  Toolbar->setVisible(!screen || screen->size().height() > kSmallScreenHeight);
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

void TfrmMain::BuildMenus() {
  BuildFileMenu();
  menuBrowser = menuBar()->addMenu("&Browser");
  menuBrowser->setObjectName("menuBrowser");
  connect(menuBrowser, &QMenu::aboutToShow, this, &TfrmMain::BuildBrowserMenu);
  BuildEmployeesMenu();
  BuildUtilitiesMenu();
  BuildWindowMenuItems();
  BuildHelpMenu();
  BuildToolbar();
}

void TfrmMain::BuildFileMenu() {
  menuFile = menuBar()->addMenu("&File");
  menuFile->setObjectName("menuFile");
  menuFileBrowser = AddItem(menuFile, "menuFileBrowser", "&Browser", QKeySequence("Ctrl+B"));
  menuFileBrowser->setCheckable(true);
  connect(menuFileBrowser, &QAction::triggered, this, [this] {
    ToggleBrowser();
    SetBrowserDown(Browser() != nullptr);
  });
  menuTheCulvane = AddItem(menuFile, "menuTheCulvane", "The Culvane");
  connect(menuTheCulvane, &QAction::triggered, this, &TfrmMain::LaunchCulvane);
  menuFile->addSeparator();
  menuFileLogOff = AddItem(menuFile, "menuFileLogOff", "&Log Off", QKeySequence("Ctrl+Alt+L"));
  connect(menuFileLogOff, &QAction::triggered, this, &TfrmMain::menuFileLogOffClick);
  menuFile->addSeparator();
  menuFileExit = AddItem(menuFile, "menuFileExit", "E&xit");
  connect(menuFileExit, &QAction::triggered, this, &QWidget::close);
  connect(menuFile, &QMenu::aboutToShow, this, &TfrmMain::UpdateMenus);
}

void TfrmMain::BuildEmployeesMenu() {
  EmployeeOption = menuBar()->addMenu("&Employees");
  EmployeeOption->setObjectName("EmployeeOption");
  DetailsOption = AddItem(EmployeeOption, "DetailsOption", "&Details", QKeySequence("Alt+D"));
  PrintOption = AddItem(EmployeeOption, "PrintOption", "&Print", QKeySequence("Ctrl+P"));
  EmployeeOption->addSeparator();
  NewEmployeeOption = AddItem(EmployeeOption, "NewEmployeeOption", "New Employee");
  DeleteEmployeeOption = AddItem(EmployeeOption, "DeleteEmployeeOption", "Delete Employee");
  using employees::EmployeeCommand;
  const std::pair<QAction*, EmployeeCommand> commands[] = {
      {DetailsOption, EmployeeCommand::Details},
      {PrintOption, EmployeeCommand::Print},
      {NewEmployeeOption, EmployeeCommand::NewEmployee},
      {DeleteEmployeeOption, EmployeeCommand::DeleteEmployee}};
  for (const auto& [action, command] : commands) {
    connect(action, &QAction::triggered, this, [this, c = command] { EmployeeCommandClick(c); });
  }
  EmployeeOption->addSeparator();
  menuAbsenceTaken = AddItem(EmployeeOption, "menuAbsenceTaken", "&Absence Taken");
  menuAbsenceNotTaken = AddItem(EmployeeOption, "menuAbsenceNotTaken", "Absence &Not Taken");
  menuApproved = AddItem(EmployeeOption, "menuApproved", "A&bsence Approved");
  menuRejected = AddItem(EmployeeOption, "menuRejected", "Absence Re&jected");
  const std::pair<QAction*, const char*> statuses[] = {{menuAbsenceTaken, "Y"},
                                                       {menuAbsenceNotTaken, "N"},
                                                       {menuApproved, "U"},
                                                       {menuRejected, "N"}};
  for (const auto& [action, code] : statuses) {
    connect(action, &QAction::triggered, this, [this, c = code] { StatusClick(c); });
  }
  connect(EmployeeOption, &QMenu::aboutToShow, this, &TfrmMain::UpdateMenus);
}

void TfrmMain::BuildUtilitiesMenu() {
  menuUtilities = menuBar()->addMenu("&Utilities");
  menuUtilities->setObjectName("menuUtilities");
  menuUtilitiesSetup = AddItem(menuUtilities, "menuUtilitiesSetup", "&Setup");
  connect(menuUtilitiesSetup, &QAction::triggered, this, &TfrmMain::menuUtilitiesSetupClick);
  menuUtilitiesChangePassword =
      AddItem(menuUtilities, "menuUtilitiesChangePassword", "Change Password");
  connect(menuUtilitiesChangePassword, &QAction::triggered, this,
          &TfrmMain::menuUtilitiesChangePasswordClick);
  menuUtilitiesRecalculateAbsences =
      AddItem(menuUtilities, "menuUtilitiesRecalculateAbsences", "&Recalculate Absences");
  connect(menuUtilitiesRecalculateAbsences, &QAction::triggered, this,
          [this] { admin::ShowRecalc(this, true); });
  menuUtilitiesReindex = AddItem(menuUtilities, "menuUtilitiesReindex", "Re&index Files");
  connect(menuUtilitiesReindex, &QAction::triggered, this,
          [this] { admin::ShowRecalc(this, false); });
  menuUtilities->addSeparator();
  menuImportFromQuenby = AddItem(menuUtilities, "menuImportFromQuenby", "&Import from Quenby");
  connect(menuImportFromQuenby, &QAction::triggered, this, &TfrmMain::menuImportFromQuenbyClick);
  connect(menuUtilities, &QMenu::aboutToShow, this, &TfrmMain::UpdateMenus);
}

void TfrmMain::BuildWindowMenuItems() {
  menuWindow = menuBar()->addMenu("&Window");
  menuWindow->setObjectName("menuWindow");
  menuWIndowTile = AddItem(menuWindow, "menuWIndowTile", "&Tile");
  connect(menuWIndowTile, &QAction::triggered, mdi_area_, &QMdiArea::tileSubWindows);
  menuWIndowCascade = AddItem(menuWindow, "menuWIndowCascade", "&Cascade");
  connect(menuWIndowCascade, &QAction::triggered, mdi_area_, &QMdiArea::cascadeSubWindows);
  menuWIndowArrangeAll = AddItem(menuWindow, "menuWIndowArrangeAll", "&Arrange All");
  connect(menuWIndowArrangeAll, &QAction::triggered, this, [this] {
    // Minimised children in a row along the bottom of the area.
    int left = 0;
    for (QMdiSubWindow* sub : mdi_area_->subWindowList()) {
      if (!sub->isMinimized()) continue;
      sub->move(left, mdi_area_->viewport()->height() - sub->height());
      left += sub->width();
    }
  });
  RestoreWindows1 = AddItem(menuWindow, "RestoreWindows1", "Restore Windows");
  connect(RestoreWindows1, &QAction::triggered, this, &TfrmMain::RestoreWindows1Click);
  connect(menuWindow, &QMenu::aboutToShow, this, &TfrmMain::BuildWindowMenu);
}

void TfrmMain::BuildHelpMenu() {
  menuHelp = menuBar()->addMenu("&Help");
  menuHelp->setObjectName("menuHelp");
  menuHelpContents = AddItem(menuHelp, "menuHelpContents", "&Contents", QKeySequence("Ctrl+F1"));
  connect(menuHelpContents, &QAction::triggered, this, [this] { OpenHelp(kHelpFile); });
  menuHelpIndex = AddItem(menuHelp, "menuHelpIndex", "&Index", QKeySequence("F1"));
  connect(menuHelpIndex, &QAction::triggered, this, [this] { OpenHelp(kHelpFile); });
  TutorialOption = AddItem(menuHelp, "TutorialOption", "&Tutorial");
  connect(TutorialOption, &QAction::triggered, this, &TfrmMain::TutorialOptionClick);
  menuHelp->addSeparator();
  menuHelpHowToUseHelp = AddItem(menuHelp, "menuHelpHowToUseHelp", "&How to Use Help");
  connect(menuHelpHowToUseHelp, &QAction::triggered, this, [this] { OpenHelp(kHelpOnHelpFile); });
  menuHelpAbout = AddItem(menuHelp, "menuHelpAbout", "&About...");
  connect(menuHelpAbout, &QAction::triggered, this, [this] {
    TfrmAbout about(this);
    about.exec();
  });
}

void TfrmMain::BuildToolbar() {
  Toolbar = addToolBar("Toolbar");
  Toolbar->setObjectName("Toolbar");
  Toolbar->setMovable(false);
  Toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  menuFileBrowser->setIcon(BrowserPicture(0));
  menuTheCulvane->setIcon(BrowserPicture(2));
  menuHelpContents->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
  TutorialOption->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  tbtnBrowser = menuFileBrowser;
  for (QAction* action : {menuFileBrowser, menuTheCulvane, menuHelpContents, TutorialOption})
    Toolbar->addAction(action);
}

// --- state of the items

void TfrmMain::ShowAction(QAction* action, bool visible) {
  action->setVisible(visible);
  action->setEnabled(visible);
}

void TfrmMain::ShowMenu(QMenu* menu, bool visible) {
  menu->menuAction()->setVisible(visible);
  menu->menuAction()->setEnabled(visible);
  // The items of a hidden menu keep no live shortcut.
  if (!visible) {
    for (QAction* action : menu->actions()) action->setEnabled(false);
  }
}

void TfrmMain::UpdateMenus() {
  refresh_pending_ = false;
  if (destroying_) return;
  const bool no_child = OpenChildCount() == 0;
  const QString name = User() ? User()->UserName : QString();
  menuFileLogOff->setText("&Log Off " + name);
  ShowAction(menuFileBrowser, UserCanUseBrowser());
  ShowAction(menuTheCulvane, UserHas(core::kRightReports));
  ShowAction(menuFileLogOff, true);
  ShowAction(menuFileExit, true);
  for (QAction* action : {DetailsOption, PrintOption, NewEmployeeOption, DeleteEmployeeOption})
    ShowAction(action, true);
  UpdateStatusItems();
  ShowAction(menuUtilitiesSetup,
             core::GlobalSettings().CorvelMode || UserHas(core::kRightModUsers));
  ShowAction(menuUtilitiesChangePassword, true);
  ShowAction(menuUtilitiesRecalculateAbsences, UserHas(core::kRightPersonnel) && no_child);
  ShowAction(menuUtilitiesReindex, UserHas(core::kRightPersonnel) && no_child);
  ShowAction(menuImportFromQuenby,
             UserHas(core::kRightModUsers) && !ImportLibraryPath().isEmpty() && no_child);
  for (QAction* action : menuWindow->actions()) action->setEnabled(true);
  for (QAction* action : menuBrowser->actions()) action->setEnabled(true);
  menuHelpContents->setEnabled(help_file_);
  menuHelpIndex->setEnabled(help_file_);
  for (QAction* action : {TutorialOption, menuHelpHowToUseHelp, menuHelpAbout})
    ShowAction(action, true);
  ShowMenu(menuBrowser, browser_menu_ && Browser() != nullptr);
  ShowMenu(EmployeeOption, employees_menu_);
  ShowMenu(menuWindow, window_menu_);
}

void TfrmMain::UpdateStatusItems() {
  const employees::EmployeeWindow* window = ActiveEmployeeWindow();
  const bool shows = window && window->ShowsAbsences();
  const bool approver = UserHas(core::kRightApprove);
  ShowAction(menuAbsenceTaken, shows);
  ShowAction(menuAbsenceNotTaken, shows);
  ShowAction(menuApproved, shows && approver);
  ShowAction(menuRejected, shows && approver);
}

void TfrmMain::RefreshSoon() {
  if (refresh_pending_) return;
  refresh_pending_ = true;
  QTimer::singleShot(0, this, [this] {
    if (refresh_pending_) UpdateMenus();
  });
}

void TfrmMain::SetWindowMenuVisible(bool visible) {
  window_menu_ = visible;
  UpdateMenus();
  RefreshSoon();  // a closing child still counts until it is gone
}

void TfrmMain::SetBrowserDown(bool down) {
  menuFileBrowser->setChecked(down);
  menuFileBrowser->setText(down ? "Close Browser" : "Browser");
}

void TfrmMain::SetBrowserMenuVisible(bool visible) {
  browser_menu_ = visible;
  UpdateMenus();
}

void TfrmMain::SetEmployeesMenuVisible(bool visible) {
  employees_menu_ = visible;
  UpdateMenus();
}

void TfrmMain::UpdateAddOnMenu() {
  ShowAction(menuTheCulvane, UserHas(core::kRightReports));
  if (TfrmBrowser* browser = Browser()) browser->UpdateBarVisibility();
}

// --- children

int TfrmMain::OpenChildCount() const {
  int count = 0;
  for (QMdiSubWindow* sub : mdi_area_->subWindowList()) count += sub->isHidden() ? 0 : 1;
  return count;
}

forms::TfrmMDI* TfrmMain::FindMDIChild(const QString& className) const {
  for (QMdiSubWindow* sub : mdi_area_->subWindowList(QMdiArea::CreationOrder)) {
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
  QMdiSubWindow* sub = mdi_area_->activeSubWindow();
  if (!sub) sub = mdi_area_->currentSubWindow();
  QWidget* child = sub && !sub->isHidden() ? sub->widget() : nullptr;
  if (!child || child->objectName().compare(kEmployeeWindow, Qt::CaseInsensitive) != 0)
    return nullptr;
  return dynamic_cast<employees::EmployeeWindow*>(child);
}

void TfrmMain::ToggleBrowser() {
  if (TfrmBrowser* browser = Browser()) {
    if (browser->SubWindow()) {
      browser->SubWindow()->close();
    } else {
      browser->close();
    }
    SetBrowserDown(false);
  } else {
    auto* created = new TfrmBrowser(nullptr, pages_);
    created->ShowAsChild();
    SetBrowserDown(true);
  }
  UpdateMenus();
}

bool TfrmMain::CloseAllChildren() {
  const QList<QMdiSubWindow*> children = mdi_area_->subWindowList(QMdiArea::CreationOrder);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if ((*it)->isHidden()) continue;
    if (!(*it)->close()) return false;
  }
  UpdateMenus();
  return true;
}

void TfrmMain::BuildWindowMenu() {
  for (QAction* action : menuWindow->actions()) {
    if (action->property(kGeneratedItem).toBool()) {
      menuWindow->removeAction(action);
      action->deleteLater();
    }
  }
  const std::vector<forms::TfrmMDI*> windows = forms::GetWindowList();
  for (int i = 0; i < static_cast<int>(windows.size()); ++i) {
    if (i == 0) menuWindow->addSeparator()->setProperty(kGeneratedItem, true);
    QAction* item = menuWindow->addAction(windows[i]->windowTitle());
    item->setProperty(kGeneratedItem, true);
    item->setData(kFirstWindowTag + i);
    const bool browser = windows[i]->objectName().compare("TfrmBrowser", Qt::CaseInsensitive) == 0;
    item->setIcon(BrowserPicture(browser ? 0 : 3));
    const int tag = kFirstWindowTag + i;
    connect(item, &QAction::triggered, this, [this, tag] { WindowItemClick(tag); });
  }
}

void TfrmMain::WindowItemClick(int tag) {
  const std::vector<forms::TfrmMDI*> windows = forms::GetWindowList();
  const int index = tag - kFirstWindowTag;
  if (index < 0 || index >= static_cast<int>(windows.size())) return;
  forms::TfrmMDI* window = windows[index];
  if (window->SubWindow()) {
    mdi_area_->setActiveSubWindow(window->SubWindow());
  } else {
    window->raise();
    window->activateWindow();
  }
}

void TfrmMain::RestoreWindows1Click() {
  for (forms::TfrmMDI* window : forms::GetWindowList()) window->RestoreGeometry();
}

void TfrmMain::BuildBrowserMenu() {
  if (!menuBrowser->actions().isEmpty()) return;
  TfrmBrowser* browser = Browser();
  if (!browser) return;
  const SideBar& bar = *browser->olMain;
  for (int g = 0; g < bar.GroupCount(); ++g) {
    for (int i = 0; i < bar.ItemCount(g); ++i) {
      if (g > 0 && i == 0) menuBrowser->addSeparator();
      const SideBarItem item = bar.Item(g, i);
      const QString caption = item.Caption == "Request Absence" ? QStringLiteral("Re&quest Absence")
                                                                : "&" + item.Caption;
      QAction* action = menuBrowser->addAction(BrowserPicture(item.Picture), caption);
      action->setData(item.Tag);
      connect(action, &QAction::triggered, this, [this, tag = item.Tag] { BrowserItemClick(tag); });
    }
  }
}

void TfrmMain::BrowserItemClick(int tag) {
  TfrmBrowser* browser = Browser();
  int group = 0;
  int index = 0;
  if (!browser || !browser->olMain->FindTag(tag, &group, &index)) return;
  browser->olMain->SetActiveGroup(group);
  browser->ShowItem(tag);
}

// --- activation and closing

void TfrmMain::FormActivate() {
  if (!FirstActivation) return;
  FirstActivation = false;
  repaint();
  QCoreApplication::processEvents();
  if (UserCanUseBrowser()) ToggleBrowser();
}

void TfrmMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && FirstActivation) {
    QTimer::singleShot(0, this, &TfrmMain::FormActivate);
  }
}

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A display without a window manager may never activate the window.
  if (FirstActivation) QTimer::singleShot(0, this, &TfrmMain::FormActivate);
}

bool TfrmMain::FormCloseQuery() {
  for (QMdiSubWindow* sub : mdi_area_->subWindowList(QMdiArea::CreationOrder)) {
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
  if (!closing_ && !FormCloseQuery()) {
    event->ignore();
    return;
  }
  closing_ = true;
  event->accept();
  emit Closed();
}

void TfrmMain::Terminate() {
  closing_ = true;
  close();
}

// --- commands

void TfrmMain::WriteLogoff() {
  core::TDBFDataModule module;
  module.WriteAudit("Logoff");
}

void TfrmMain::menuFileLogOffClick() {
  const QString name = User() ? User()->UserName.trimmed() : QString();
  const QString question = QStringLiteral("Log Off %1?").arg(name);
  if (core::CurrentDialogs().Message(core::MessageKind::Confirmation, question,
                                     core::Buttons::YesNo) != core::Answer::Yes)
    return;
  if (!CloseAllChildren()) return;
  WriteLogoff();
  LogInAgain();
}

void TfrmMain::LogInAgain() {
  {
    TfrmLogin login;
    login.exec();
  }
  if (core::CurrentUserName().isEmpty()) {
    Terminate();
    return;
  }
  UpdateAddOnMenu();
  if (UserCanUseBrowser() && !Browser()) ToggleBrowser();
  // Rebuilt from the new user's browser the next time it opens.
  menuBrowser->clear();
  UpdateMenus();
}

void TfrmMain::menuUtilitiesSetupClick() {
  core::TGlobals& settings = core::GlobalSettings();
  if (settings.CorvelMode && !UserHas(core::kRightModUsers)) {
    admin::ShowSetupCorvel(this);
    return;
  }
  ApplySetup(admin::ShowSetup(this));
}

void TfrmMain::ApplySetup(const std::optional<QString>& typed) {
  core::TGlobals& settings = core::GlobalSettings();
  const QString folder = typed ? *typed : settings.DataDir;
  UpdateAddOnMenu();
  if (folder == settings.DataDir || !CloseAllChildren()) return;
  settings.DataDir = folder.endsWith('/') ? folder : folder + '/';
  WriteLogoff();
  settings.MainDataModule->ConnectToData();
  LogInAgain();
}

void TfrmMain::menuUtilitiesChangePasswordClick() {
  TfrmPassword password(this);
  password.exec();
}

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
  if (!import_library_.isLoaded()) {
    import_library_.setFileName(path);
    if (!import_library_.load()) return;
  }
  using ImportEntry = int (*)();
  auto entry = reinterpret_cast<ImportEntry>(import_library_.resolve("QuenbyImport"));
  if (!entry) return;
  const int result = entry();
  core::GlobalSettings().MainDataModule->AdsSettings.ShowDeleted = false;
  if (result == 1) admin::ShowRecalc(this, true);
}

void TfrmMain::LaunchCulvane() {
  const QFileInfo program(core::GlobalSettings().AddOnPath);
  if (!program.isFile()) {
    core::CurrentDialogs().Beep(core::BeepKind::Default);
    TfrmCulvaneDemo demo(this);
    demo.exec();
    return;
  }
  // A running add-on is not started again. Its window cannot be raised from
  // here: the desktop has no window-lookup by title that every session offers.
  if (AddOnRunning()) return;
  qint64 pid = 0;
  if (QProcess::startDetached(program.absoluteFilePath(), {}, program.absolutePath(), &pid))
    addon_pid_ = pid;
}

bool TfrmMain::AddOnRunning() const {
  if (addon_pid_ <= 0) return false;
  // A detached program is not our child once it runs: ask the process table.
  // A zombie (ended, not yet reaped) counts as ended.
  QFile stat(QStringLiteral("/proc/%1/stat").arg(addon_pid_));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray line = stat.readAll();
  const qsizetype close = line.lastIndexOf(')');
  return close >= 0 && close + 2 < line.size() && line[close + 2] != 'Z';
}

void TfrmMain::TutorialOptionClick() {
  const QString program = ProgramDirectory() + kTutorialProgram;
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
  if (QFileInfo(path).isFile()) QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TfrmMain::EmployeeCommandClick(employees::EmployeeCommand command) {
  TfrmBrowser* browser = Browser();
  auto* page =
      browser ? dynamic_cast<employees::EmployeeListPage*>(browser->PersonsPage.data()) : nullptr;
  if (page) page->RunEmployeeCommand(command);
}

void TfrmMain::StatusClick(const QString& code) {
  employees::EmployeeWindow* window = ActiveEmployeeWindow();
  if (window) window->SetAbsenceStatus(code);
}

}  // namespace shell
