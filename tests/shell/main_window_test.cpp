// The main window: items by rights and state, the browser toggle, the window
// list, log off and on, the close confirmation, set-up, help, tutorial, the
// add-on program, the import library and the employee commands.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/catalogue.h"
#include "forms/MDI.h"
#include "main_fixture.h"
#include "shell/Browser.h"
#include "shell/Main.h"

namespace shell {
namespace {

using testing::AllRights;
using testing::AnswerLogin;
using testing::WaitFor;
using testing::WhenModal;

// An MDI child whose close query gives `may_close`.
class Child : public forms::TfrmMDI {
 public:
  // The name is set before the window is shown because the main window looks children up by object
  // name, while the Window menu shows the title. A main window must be open already, since
  // ShowAsChild places the child in it; the tests then hold plain pointers and leave the child to
  // its frame.
  explicit Child(const QString& name, bool may_close = true) : may_close_(may_close) {
    setObjectName(name);
    setWindowTitle(name + " window");
    resize(300, 200);
    FormCreate();
    ShowAsChild();
  }
  // Counts the close queries, so a test can tell a child that was not reached (0) from one that
  // was asked and refused (1).
  int asked = 0;

 protected:
  // The answer is fixed at construction, so a refusing child cannot be closed later; a test that
  // wants it gone has to delete its frame.
  bool FormCloseQuery() override {
    ++asked;
    return may_close_;
  }

 private:
  bool may_close_;
};

// An employee window: whether it shows absences comes from `shows`; the status
// codes set are appended to `codes`.
class EmployeeChild : public Child, public employees::EmployeeWindow {
 public:
  // Both pointers belong to the test and must outlive the window. Child's constructor opens the
  // window before shows_ and codes_ are set, which works because virtual calls made during it do
  // not reach this class's overrides.
  EmployeeChild(const QString& name, const bool* shows, std::vector<QString>* codes)
      : Child(name), shows_(shows), codes_(codes) {}
  // The expectation guards the order of checks in the main window: it has to compare the object
  // name before asking about absences. A window named "TfrmOther" that gets asked fails the test
  // here, even if the menu ends up right. The value is read through the pointer, so a test can
  // change it while the window is open.
  bool ShowsAbsences() const override {
    EXPECT_EQ(objectName(), "TfrmPersonDetails");
    return *shows_;
  }
  void SetAbsenceStatus(const QString& code) override { codes_->push_back(code); }

 private:
  const bool* shows_;
  std::vector<QString>* codes_;
};

using employees::EmployeeCommand;

// An employee list page recording the commands it is sent.
class ListPage : public forms::TfrmGenericChild, public employees::EmployeeListPage {
 public:
  ListPage(QWidget* parent, std::vector<std::pair<QObject*, EmployeeCommand>>* calls)
      : forms::TfrmGenericChild(parent), calls_(calls) {}
  // The page records itself along with the command, so a test can check that the command reached
  // the browser's own page and not merely some page.
  void RunEmployeeCommand(EmployeeCommand command) override { calls_->emplace_back(this, command); }
  void RefreshEmployees() override {}

 private:
  std::vector<std::pair<QObject*, EmployeeCommand>>* calls_;
};

// Writes an executable shell script that touches `marker` when run.
void WriteMarkerScript(const QString& path, const QString& marker) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The path is in single quotes so that a directory name with spaces stays one argument. The
  // marker's existence is the proof that the script ran.
  file.write(QString("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
  // Closed before it is run: this flushes the text, and Linux refuses to execute a file that is
  // still open for writing.
  file.close();
  // setPermissions replaces the whole set, so reading and writing are listed again beside
  // executing; the shell needs to read the script it runs.
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

class MainWindowTest : public testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The employees come first and the profiles before the users, because AddUser takes the
    // profile number that AddProfile returned.
    AddEmployee(1);
    AddEmployee(2);
    admin_ = AddProfile("Admin", AllRights());
    // The three narrower profiles differ in one right beside ALLOWED_ON, so what their users see
    // can be put down to that right: PERSONNEL gives the browser and the recalculations, AUDIT
    // none of the items in Shown, REPORTS the browser and The Culvane.
    clerk_ = AddProfile("Clerk", {"ALLOWED_ON", "PERSONNEL"});
    auditor_ = AddProfile("Auditor", {"ALLOWED_ON", "AUDIT"});
    reports_ = AddProfile("Reports", {"ALLOWED_ON", "REPORTS"});
    AddUser("ADMIN", "secret", admin_, 1);
    AddUser("CLERK", "tulip", clerk_, 2);
    AddUser("AUDITOR", "eyes", auditor_, 2);
    AddUser("READER", "paper", reports_, 2);
  }

  int admin_ = 0, clerk_ = 0, auditor_ = 0, reports_ = 0;

  // "name:visible" of the items that depend on rights and state, each also
  // enabled exactly when visible.
  QStringList Shown() const {
    QStringList shown;
    // The names come out in the order of this list, not of the menus, so expected lists must keep
    // to it. It reads main_, so OpenMain has to come first, and the items under Utilities are up
    // to date only after that menu's aboutToShow.
    for (QAction* action :
         {main_->ui().menuFileBrowser, main_->ui().menuTheCulvane, main_->ui().menuUtilitiesSetup,
          main_->ui().menuUtilitiesRecalculateAbsences, main_->ui().menuUtilitiesReindex,
          main_->ui().menuImportFromQuenby}) {
      // An expectation rather than an assertion: a mismatch is reported with the item's name and
      // the remaining items are still collected.
      EXPECT_EQ(action->isVisible(), action->isEnabled()) << action->objectName().toStdString();
      if (action->isVisible()) shown << action->objectName();
    }
    return shown;
  }
};

TEST_F(MainWindowTest, ItemsAndCaptions) {
  LogOn("ADMIN");
  TfrmMain& main = OpenMain(false);
  EXPECT_EQ(main.objectName(), "TfrmMain");
  EXPECT_EQ(main.windowTitle(), "Kiv 2000");
  QStringList menus;
  // actions() also returns hidden menus, so "&Employees" is in the list although it is not visible
  // until SetEmployeesMenuVisible(true).
  for (QAction* action : main.menuBar()->actions()) menus << action->text();
  EXPECT_EQ(menus,
            (QStringList{"&File", "&Browser", "&Employees", "&Utilities", "&Window", "&Help"}));
  struct Item {
    const char* name;
    const char* caption;
    const char* shortcut;
  };
  const Item items[] = {
      {"menuFileBrowser", "&Browser", "Ctrl+B"},
      {"menuTheCulvane", "The Culvane", ""},
      {"menuFileLogOff", "&Log Off ADMIN", "Ctrl+Alt+L"},
      {"menuFileExit", "E&xit", ""},
      {"DetailsOption", "&Details", "Alt+D"},
      {"PrintOption", "&Print", "Ctrl+P"},
      {"NewEmployeeOption", "New Employee", ""},
      {"DeleteEmployeeOption", "Delete Employee", ""},
      {"menuAbsenceTaken", "&Absence Taken", ""},
      {"menuAbsenceNotTaken", "Absence &Not Taken", ""},
      {"menuApproved", "A&bsence Approved", ""},
      {"menuRejected", "Absence Re&jected", ""},
      {"menuUtilitiesSetup", "&Setup", ""},
      {"menuUtilitiesChangePassword", "Change Password", ""},
      {"menuUtilitiesRecalculateAbsences", "&Recalculate Absences", ""},
      {"menuUtilitiesReindex", "Re&index Files", ""},
      {"menuImportFromQuenby", "&Import from Quenby", ""},
      {"menuWIndowTile", "&Tile", ""},
      {"menuWIndowCascade", "&Cascade", ""},
      {"menuWIndowArrangeAll", "&Arrange All", ""},
      {"RestoreWindows1", "Restore Windows", ""},
      {"menuHelpContents", "&Contents", "Ctrl+F1"},
      {"menuHelpIndex", "&Index", "F1"},
      {"TutorialOption", "&Tutorial", ""},
      {"menuHelpHowToUseHelp", "&How to Use Help", ""},
      {"menuHelpAbout", "&About...", ""},
  };
  for (const Item& item : items) {
    SCOPED_TRACE(item.name);
    auto* action = main.findChild<QAction*>(item.name);
    // Stops the test before the null pointer is used when an item is missing or has been renamed.
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), item.caption);
    // Compared as key sequences, so the keys count and not the way the shortcut is spelled.
    EXPECT_EQ(action->shortcut(), QKeySequence(item.shortcut));
  }
  QStringList toolbar;
  for (QAction* action : main.ui().Toolbar->actions()) toolbar << action->objectName();
  EXPECT_EQ(toolbar, (QStringList{"menuFileBrowser", "menuTheCulvane", "menuHelpContents",
                                  "TutorialOption"}));
}

TEST_F(MainWindowTest, ItemsFollowTheRights) {
  struct Case {
    const char* user;
    bool multi_site;
    bool import_library;
    QStringList shown;
  };
  // The rows are meant to be read in pairs. For ADMIN the library alone adds menuImportFromQuenby;
  // CLERK does not get that item even with the library there. For CLERK multi-site mode adds
  // menuUtilitiesSetup, which ADMIN has without it.
  const Case cases[] = {
      {"ADMIN",
       false,
       false,
       {"menuFileBrowser", "menuTheCulvane", "menuUtilitiesSetup",
        "menuUtilitiesRecalculateAbsences", "menuUtilitiesReindex"}},
      {"ADMIN",
       false,
       true,
       {"menuFileBrowser", "menuTheCulvane", "menuUtilitiesSetup",
        "menuUtilitiesRecalculateAbsences", "menuUtilitiesReindex", "menuImportFromQuenby"}},
      {"CLERK",
       false,
       true,
       {"menuFileBrowser", "menuUtilitiesRecalculateAbsences", "menuUtilitiesReindex"}},
      {"CLERK",
       true,
       false,
       {"menuFileBrowser", "menuUtilitiesSetup", "menuUtilitiesRecalculateAbsences",
        "menuUtilitiesReindex"}},
      // The audit right alone gives no browser.
      {"AUDITOR", false, true, {}},
      {"READER", false, false, {"menuFileBrowser", "menuTheCulvane"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + (c.multi_site ? " multi-site" : "") +
                 (c.import_library ? " library" : ""));
    // The cases share one program directory, so a library left by the case before has to go first:
    // the fourth case expects none, and the third created one.
    QFile::remove(program_dir_ + "QUIMPORT.DLL");
    // The temporary QFile closes at the end of the statement and leaves an empty file. That is
    // enough to show the item, so its visibility depends on the file being there and not on its
    // loading.
    if (c.import_library) QFile(program_dir_ + "QUIMPORT.DLL").open(QIODevice::WriteOnly);
    // Mode and library are in place before the log on and the opening, so the window finds them
    // whichever moment it reads them.
    core::GlobalSettings().CorvelMode = c.multi_site;
    LogOn(c.user);
    OpenMain(false);
    // The menu is not really popped up here, so its signal is sent by hand; the Utilities items
    // are brought up to date in answer to it.
    emit main_->ui().menuUtilities->aboutToShow();
    EXPECT_EQ(Shown(), c.shown);
  }
}

TEST_F(MainWindowTest, UtilitiesHideWhileAChildIsOpen) {
  // The library is also recognised under this name, not just as QUIMPORT.DLL.
  QFile(program_dir_ + "libquimport.so").open(QIODevice::WriteOnly);
  LogOn("ADMIN");
  TfrmMain& main = OpenMain(true);  // opens the browser
  ASSERT_NE(main.Browser(), nullptr);
  emit main.ui().menuUtilities->aboutToShow();
  // ADMIN has the rights and the library is present, so the three items missing here are hidden
  // because of the open browser alone. Set-up stays, as it closes the children itself.
  EXPECT_EQ(Shown(), (QStringList{"menuFileBrowser", "menuTheCulvane", "menuUtilitiesSetup"}));
  main.ToggleBrowser();
  // The closed browser's frame goes later, from the event loop, and until then it still counts as
  // an open child. Asking the menu again without this wait could give the old answer.
  EXPECT_TRUE(WaitFor([&] { return main.MdiArea()->subWindowList().isEmpty(); }));
  emit main.ui().menuUtilities->aboutToShow();
  EXPECT_EQ(Shown(), (QStringList{"menuFileBrowser", "menuTheCulvane", "menuUtilitiesSetup",
                                  "menuUtilitiesRecalculateAbsences", "menuUtilitiesReindex",
                                  "menuImportFromQuenby"}));
}

TEST_F(MainWindowTest, CtrlBTogglesTheBrowser) {
  LogOn("ADMIN");
  TfrmMain& main = OpenMain(true);
  // Shortcuts act only in the active window, so a key sent before activation would be lost and the
  // test would fail without cause.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  ASSERT_NE(main.Browser(), nullptr);
  QTest::keyClick(&main, Qt::Key_B, Qt::ControlModifier);
  EXPECT_TRUE(WaitFor([&] { return main.Browser() == nullptr; }));
  EXPECT_EQ(main.ui().menuFileBrowser->text(), "Browser");
  EXPECT_FALSE(main.ui().menuFileBrowser->isChecked());
  QTest::keyClick(&main, Qt::Key_B, Qt::ControlModifier);
  // No wait is needed here: the key handler opens the browser before keyClick returns.
  ASSERT_NE(main.Browser(), nullptr);
  EXPECT_EQ(main.ui().menuFileBrowser->text(), "Close Browser");
  EXPECT_TRUE(main.ui().menuFileBrowser->isChecked());
  // The lookup ignores case: the browser is found under a name in small letters.
  EXPECT_EQ(main.FindMDIChild("tfrmbrowser"), main.Browser());
}

TEST_F(MainWindowTest, NoBrowserForTheAuditRightAlone) {
  LogOn("AUDITOR");
  // A browser is asked for at the opening, yet the right has the last word and none appears.
  TfrmMain& main = OpenMain(true);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  EXPECT_EQ(main.Browser(), nullptr);
  QTest::keyClick(&main, Qt::Key_B, Qt::ControlModifier);
  // That nothing happens cannot be waited for, so the test gives a wrongly opened browser a moment
  // to show up before it looks again.
  QTest::qWait(50);
  EXPECT_EQ(main.Browser(), nullptr);
  EXPECT_TRUE(main.MdiArea()->subWindowList().isEmpty());
}

// After a change of password, refused or not, the main window is active
// again: its shortcuts work without a click.
TEST_F(MainWindowTest, ChangeOfPasswordGivesTheMainWindowItsKeysBack) {
  struct Case {
    const char* old_password;
    const char* notice;
  };
  // The refused attempt has to come first, because the second one really changes the password.
  // "SECRET" is accepted for the user added with "secret".
  const Case cases[] = {{"WRONG", "Incorrect password"},
                        {"SECRET", "Password Successfully Changed"}};
  LogOn("ADMIN");
  TfrmMain& main = OpenMain(true);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old_password);
    dialogs_.shown.clear();
    // Ctrl+B flips the browser in each round, so the second round starts from the opposite state:
    // open to closed in the first, closed to open in the second. The check is therefore made
    // against the state before.
    const bool had_browser = main.Browser() != nullptr;
    // The answer is arranged before the item is triggered, because trigger() returns only when the
    // modal dialog has closed.
    WhenModal("TfrmPassword", [&](QWidget* window) {
      QTest::keyClicks(window->findChild<QLineEdit*>("edOldPassword"), c.old_password);
      QTest::mouseClick(window->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    });
    main.ui().menuUtilitiesChangePassword->trigger();
    EXPECT_EQ(dialogs_.Notices(), std::vector<QString>{c.notice});
    // The window system hands the activation back in its own time, and the shortcut below needs
    // it.
    EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &main; }));
    QTest::keyClick(&main, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(main.Browser() != nullptr, !had_browser);
  }
}

TEST_F(MainWindowTest, WindowMenuListsTheChildrenInOpeningOrder) {
  LogOn("ADMIN");
  TfrmMain& main = OpenMain(true);
  ASSERT_NE(main.Browser(), nullptr);
  EXPECT_TRUE(main.ui().menuWindow->menuAction()->isVisible());
  auto* employee = new Child("TfrmPersonDetails");
  // Sends the signal that rebuilds the list, then picks out the child items. Those carry 100 plus
  // their place in the opening order as data; an item without data gives 0 and is left out.
  auto generated = [&] {
    emit main.ui().menuWindow->aboutToShow();
    QStringList items;
    for (QAction* action : main.ui().menuWindow->actions()) {
      if (action->data().toInt() >= 100)
        items << QString("%1 %2").arg(action->data().toInt()).arg(action->text());
    }
    return items;
  };
  EXPECT_EQ(generated(), (QStringList{"100 Browser", "101 TfrmPersonDetails window"}));
  EXPECT_EQ(generated().size(), 2);  // rebuilt, not added again
  // The employee window was opened last and may already be active. Activating the browser first
  // makes the check below depend on item 101.
  main.MdiArea()->setActiveSubWindow(main.Browser()->SubWindow());
  for (QAction* action : main.ui().menuWindow->actions()) {
    if (action->data().toInt() == 101) action->trigger();
  }
  EXPECT_EQ(main.MdiArea()->activeSubWindow(), employee->SubWindow());
  EXPECT_EQ(main.FindMDIChild("TFRMPERSONDETAILS"), employee);

  // Closing the last child hides the Window menu, and with it its items.
  ASSERT_TRUE(main.CloseAllChildren());
  // The browser and the employee window have both agreed to close, so no child is left and the
  // menu goes at once, without a turn of the event loop.
  EXPECT_FALSE(main.ui().menuWindow->menuAction()->isVisible());
  EXPECT_FALSE(main.ui().menuWIndowTile->isEnabled());
}

// Cascade moves the children down the diagonal, a caption's height apart,
// and leaves their sizes; the one that would pass the bottom starts again at
// the top left; a minimised child stays where it is.
TEST_F(MainWindowTest, CascadeMovesTheChildrenWithoutResizingThem) {
  LogOn("AUDITOR");  // no browser
  TfrmMain& main = OpenMain(false);
  main.resize(800, 600);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  std::vector<QMdiSubWindow*> subs;
  for (int i = 0; i < 4; ++i) subs.push_back((new Child("TfrmPersonDetails"))->SubWindow());
  // Sizes are made to differ so that a cascade that gave the children one common size would be
  // noticed.
  subs[1]->resize(420, 260);
  // The fourth child is 20 pixels lower than the view. At three steps down it would end at 3 *
  // step - 20 below the bottom, so with a step of 30 it would stick out by 70, and it must start
  // again at the top left.
  subs[3]->resize(500, main.MdiArea()->viewport()->height() - 20);
  auto* minimised = (new Child("TfrmPersonDetails"))->SubWindow();
  minimised->showMinimized();
  // Taken after minimising, which moves the window by itself; what is checked later is that the
  // cascade adds no further move.
  const QPoint minimised_at = minimised->pos();
  std::vector<QSize> sizes;
  for (QMdiSubWindow* sub : subs) {
    // All start from one spot that is no expected place, so a child the cascade skipped would
    // show.
    sub->move(150, 100);
    sizes.push_back(sub->size());
  }
  main.ui().menuWIndowCascade->trigger();
  const QMargins frame = subs[0]->contentsMargins();
  // The step is what the frame adds to the height, caption and borders together. With 26 above and
  // 4 below it would be 30, placing the first three children at 0, 30 and 60 on both axes.
  const int step = frame.top() + frame.bottom();
  // With a step of zero the expected places would all be the top left corner, and the test would
  // prove nothing about the diagonal.
  ASSERT_GT(step, 0);
  const std::vector<QPoint> expected{{0, 0}, {step, step}, {2 * step, 2 * step}, {0, 0}};
  for (size_t i = 0; i < subs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(subs[i]->pos(), expected[i]);
    EXPECT_EQ(subs[i]->size(), sizes[i]);
  }
  EXPECT_TRUE(minimised->isMinimized());
  EXPECT_EQ(minimised->pos(), minimised_at);
}

TEST_F(MainWindowTest, CloseAllChildrenStopsAtTheFirstRefusal) {
  LogOn("CLERK");
  TfrmMain& main = OpenMain(false);
  auto* first = new Child("TfrmPersonDetails");
  auto* refusing = new Child("TfrmPersonDetails", false);
  auto* last = new Child("TfrmPersonDetails");
  // These two may be deleted during the test, and a QPointer turns null then where a plain pointer
  // would dangle. The refusing child stays, so its plain pointer remains usable.
  QPointer<Child> first_alive(first), last_alive(last);
  // The children are asked from the last opened back to the first: the last one closes, the middle
  // one refuses, and the first is not asked.
  EXPECT_FALSE(main.CloseAllChildren());
  // A closed child is deleted from the event loop, so it needs a turn before the QPointer can be
  // null.
  QTest::qWait(20);
  EXPECT_TRUE(last_alive.isNull());
  EXPECT_EQ(refusing->asked, 1);
  EXPECT_FALSE(first_alive.isNull());
  EXPECT_EQ(first->asked, 0);
}

TEST_F(MainWindowTest, ClosingAsksAndWritesLogoff) {
  LogOn("ADMIN");
  TfrmMain& main = OpenMain(true);
  // The answer must be ready before close(), which asks within the call.
  dialogs_.answers = {core::Answer::No};
  EXPECT_FALSE(main.close());
  EXPECT_TRUE(main.isVisible());
  ASSERT_EQ(dialogs_.questions, std::vector<QString>{"Close Kiv 2000?"});
  EXPECT_EQ(dialogs_.beeps, std::vector<core::BeepKind>{core::BeepKind::Question});
  EXPECT_FALSE(AuditActions().contains("ADMIN|Logoff"));

  int closed = 0;
  // Connected after the refused attempt, so the count covers the second close alone.
  QObject::connect(&main, &TfrmMain::Closed, [&] { ++closed; });
  dialogs_.answers = {core::Answer::Yes};
  EXPECT_TRUE(main.close());
  EXPECT_EQ(closed, 1);
  // Filtering for any user's "Logoff" and comparing the whole list also shows that the entry was
  // written once, not by both the close event and a later step.
  EXPECT_EQ(AuditActions().filter("Logoff"), QStringList{"ADMIN|Logoff"});
}

TEST_F(MainWindowTest, AChildThatRefusesKeepsTheProgramOpenWithoutAQuestion) {
  LogOn("ADMIN");
  TfrmMain& main = OpenMain(true);
  auto* refusing = new Child("TfrmPersonDetails", false);
  // With a Yes at hand a question asked by mistake would be answered and recorded, so the empty
  // list of questions below means that the refusal came first.
  dialogs_.answers = {core::Answer::Yes};
  EXPECT_FALSE(main.close());
  EXPECT_EQ(refusing->asked, 1);
  EXPECT_TRUE(dialogs_.questions.empty());
  // The children that agreed are still open: nothing was closed.
  EXPECT_NE(main.Browser(), nullptr);
}

TEST_F(MainWindowTest, LogOffAndOnAsAnotherUser) {
  LogOn("ADMIN");
  TfrmMain& main = OpenMain(true);
  emit main.ui().menuBrowser->aboutToShow();
  // The sub-menu is filled when it is about to show; a user with all rights gets ten items, which
  // the clerk's single item is compared with below.
  EXPECT_EQ(main.ui().menuBrowser->actions().size(), 10);
  EXPECT_TRUE(main.ui().menuTheCulvane->isVisible());

  // No: nothing happens.
  dialogs_.answers = {core::Answer::No};
  main.menuFileLogOffClick();
  EXPECT_EQ(dialogs_.questions, std::vector<QString>{"Log Off ADMIN?"});
  EXPECT_EQ(core::CurrentUserName(), "ADMIN");

  dialogs_.answers = {core::Answer::Yes};
  // Arranged before the click, because the log-in opens inside the click's handler, which returns
  // only once the new user is on.
  AnswerLogin("CLERK", "tulip");
  main.menuFileLogOffClick();
  EXPECT_EQ(core::CurrentUserName(), "CLERK");
  const QStringList audit = AuditActions();
  // Guards the mid() below, which would start at a negative index if fewer than two entries were
  // written.
  ASSERT_GE(audit.size(), 2);
  // The order matters: the old user's "Logoff" is written while that user is still current, before
  // the new log-in.
  EXPECT_EQ(audit.mid(audit.size() - 2), (QStringList{"ADMIN|Logoff", "CLERK|Login"}));
  EXPECT_FALSE(main.ui().menuTheCulvane->isVisible());
  EXPECT_EQ(main.ui().menuFileLogOff->text(), "&Log Off CLERK");
  // The clerk's browser has the one item: no sub-menu, and a rebuilt one
  // holds only the clerk's item.
  ASSERT_NE(main.Browser(), nullptr);
  EXPECT_FALSE(main.ui().menuBrowser->menuAction()->isVisible());
  emit main.ui().menuBrowser->aboutToShow();
  QStringList items;
  for (QAction* action : main.ui().menuBrowser->actions()) items << action->text();
  EXPECT_EQ(items, QStringList{"&Employee Details"});
}

// The browser closed by the log off goes only after the new one opened: its
// going must leave the new browser's "&Browser" item and sub-menu as they are.
TEST_F(MainWindowTest, BrowserClosedByLogOffLeavesTheNewOneAlone) {
  LogOn("ADMIN");
  TfrmMain& main = OpenMain(true);
  // Browser() names the new browser once the log off is done, so the old one is followed by a
  // QPointer that turns null when it is deleted.
  QPointer<TfrmBrowser> old = main.Browser();
  ASSERT_FALSE(old.isNull());
  dialogs_.answers = {core::Answer::Yes};
  AnswerLogin("ADMIN", "secret");
  // From the event loop, as a menu click comes.
  QTimer::singleShot(0, &main, [&main] { main.ui().menuFileLogOff->trigger(); });
  // The checks below have to come after this moment, as it is the old browser's deletion that
  // could reset the item and the sub-menu.
  ASSERT_TRUE(WaitFor([&] { return old.isNull(); }));
  TfrmBrowser* browser = main.Browser();
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(main.ui().menuFileBrowser->text(), "Close Browser");
  EXPECT_TRUE(main.ui().menuFileBrowser->isChecked());
  EXPECT_TRUE(main.ui().menuBrowser->menuAction()->isVisible());
  emit main.ui().menuBrowser->aboutToShow();
  EXPECT_EQ(main.ui().menuBrowser->actions().size(), 10);

  // The main window going with a child opened before the browser.
  main.ToggleBrowser();
  ASSERT_TRUE(WaitFor([&] { return main.MdiArea()->subWindowList().isEmpty(); }));
  new Child("TfrmPersonDetails");
  main.ToggleBrowser();
  ASSERT_NE(main.Browser(), nullptr);
  // Destroys the main window while both children are still open. There is no expectation after it:
  // the test passes if the destruction itself goes through. The reference `main` must not be used
  // from here on.
  main_.reset();
}

// "Close Browser" is pressed exactly while a browser is open: not at the
// start, not as soon as the browser closed (its frame goes later), not while
// the log-in of a log off is up; after it as the new user's browser says.
TEST_F(MainWindowTest, BrowserItemIsPressedOnlyWhileABrowserIsOpen) {
  LogOn("ADMIN");
  TfrmMain& main = OpenMain(false);
  QAction* item = main.ui().menuFileBrowser;
  EXPECT_FALSE(item->isChecked());
  main.ToggleBrowser();
  ASSERT_NE(main.Browser(), nullptr);
  EXPECT_TRUE(item->isChecked());
  // Closes the browser past ToggleBrowser, so the item has to follow the browser's own closing.
  // The checks below come without a wait on purpose.
  main.Browser()->SubWindow()->close();  // the frame's close button
  EXPECT_EQ(main.Browser(), nullptr);
  EXPECT_FALSE(item->isChecked());
  EXPECT_EQ(item->text(), "Browser");
  EXPECT_FALSE(main.ui().menuBrowser->menuAction()->isVisible());

  struct Case {
    const char* user;
    const char* password;
    bool browser;
  };
  // Both outcomes of a log-in are covered: ADMIN gets a browser again, AUDITOR has no right to
  // one, and the item must agree with each.
  const Case cases[] = {{"ADMIN", "secret", true}, {"AUDITOR", "eyes", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    LogOn("ADMIN");
    // ToggleBrowser would close a browser that is already open. The first round starts without
    // one, the second with the one opened after ADMIN's log-in.
    if (!main.Browser()) main.ToggleBrowser();
    ASSERT_TRUE(item->isChecked());
    // Starts as true, the wrong answer, so the test fails if the function given to AnswerLogin is
    // never run.
    bool pressed_at_login = true;
    QString caption_at_login;
    dialogs_.answers = {core::Answer::Yes};
    AnswerLogin(c.user, c.password, 1, [&] {
      pressed_at_login = item->isChecked();
      caption_at_login = item->text();
    });
    // From the event loop, as a menu click comes: the closed browser's frame
    // goes only after the log-in.
    bool logged_off = false;
    // The flag is set after trigger() returns, which is after the log-in has been answered, so
    // waiting for it covers the whole log off.
    QTimer::singleShot(0, &main, [&] {
      main.ui().menuFileLogOff->trigger();
      logged_off = true;
    });
    ASSERT_TRUE(WaitFor([&] { return logged_off; }));
    EXPECT_FALSE(pressed_at_login);
    EXPECT_EQ(caption_at_login, "Browser");
    EXPECT_EQ(main.Browser() != nullptr, c.browser);
    EXPECT_EQ(item->isChecked(), c.browser);
  }
}

TEST_F(MainWindowTest, LogOffWithoutANewUserEndsTheProgram) {
  LogOn("ADMIN");
  TfrmMain& main = OpenMain(true);
  int closed = 0;
  QObject::connect(&main, &TfrmMain::Closed, [&] { ++closed; });
  dialogs_.answers = {core::Answer::Yes};
  AnswerLogin("", "");
  main.menuFileLogOffClick();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(main.isVisible());
  EXPECT_EQ(dialogs_.questions, std::vector<QString>{"Log Off ADMIN?"});  // no close question
}

TEST_F(MainWindowTest, SetupWithAnotherDirectoryLogsOnAgainThere) {
  const QString other = Folder("other");
  core::CreateDataDirectory(other);
  {
    // The same users in the other directory.
    const QString here = core::GlobalSettings().DataDir;
    // AddEmployee and AddUser write to the current data directory, so it points to the other one
    // for a moment and is put back before the log on.
    core::GlobalSettings().DataDir = other;
    AddEmployee(1);
    AddUser("ADMIN", "secret", AddProfile("Admin", AllRights()), 1);
    core::GlobalSettings().DataDir = here;
  }
  LogOn("ADMIN");
  TfrmMain& main = OpenMain(true);
  QString typed = other.chopped(1);  // the dialog's text has no trailing '/'
  // A child that refuses to close stops the change of directory, so the first ApplySetup must
  // leave the setting as it was.
  auto* refusing = new Child("TfrmPersonDetails", false);
  main.ApplySetup(typed);
  EXPECT_EQ(core::GlobalSettings().DataDir, data_dir_);  // kept for this run
  ASSERT_TRUE(refusing->close() == false);
  // The child will not close by itself, so its frame is deleted, and the child with it; otherwise
  // it would stop the second attempt too.
  delete refusing->SubWindow();

  AnswerLogin("ADMIN", "secret");
  main.ApplySetup(typed);
  // The typed text lacks the final '/', and the stored directory has it again.
  EXPECT_EQ(core::GlobalSettings().DataDir, other);
  // "Logoff" goes to the directory being left.
  EXPECT_EQ(AuditActions(other), (QStringList{"ADMIN|Login"}));
  // There is no "Login" in this list: the fixture's LogOn writes none, unlike a log-in through the
  // dialog.
  EXPECT_EQ(AuditActions(data_dir_), (QStringList{"ADMIN|Logoff"}));
  EXPECT_NE(main.Browser(), nullptr);

  // The same directory again: nothing more.
  const QStringList before = AuditActions(other);
  // The dialog is accepted as it opens, with the directory now in use. No log-in answer is
  // arranged, because none may be asked for.
  WhenModal("TfrmSetup", [](QWidget* setup) {
    QTest::mouseClick(setup->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
  });
  main.menuUtilitiesSetupClick();
  EXPECT_EQ(AuditActions(other), before);
}

// The about box's picture fills its place, whatever size the box is given.
TEST_F(MainWindowTest, AboutPictureFillsItsPlace) {
  LogOn("ADMIN");
  TfrmMain& main = OpenMain(false);
  std::vector<std::pair<QSize, QSize>> seen;  // place, picture
  WhenModal("TfrmAbout", [&](QWidget* about) {
    auto* picture = about->findChild<QLabel*>("imgAbout");
    // Both sizes are worked out before the loop starts, so the second is the original size plus
    // 200 by 150, not a size that builds on the first resize.
    for (const QSize size : {about->size(), about->size() + QSize(200, 150)}) {
      about->resize(size);
      // The layout and the new scaling of the picture follow the resize through events, which need
      // a turn of the event loop.
      QTest::qWait(20);
      // The pixmap's size is taken in device-independent pixels, since the label's is, and on a
      // high-density screen the raw pixel count would be larger.
      seen.emplace_back(picture->contentsRect().size(),
                        picture->pixmap().deviceIndependentSize().toSize());
    }
    about->close();
  });
  main.ui().menuHelpAbout->trigger();
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& [place, picture] : seen) {
    SCOPED_TRACE(QString("%1x%2").arg(place.width()).arg(place.height()).toStdString());
    // Square, as large as the place's shorter side.
    EXPECT_EQ(picture, QSize(1, 1) * std::min(place.width(), place.height()));
    EXPECT_GE(picture.width(), 150);
  }
  // The box grew in both directions, so the shorter side grew as well. A picture of fixed size
  // would fail here.
  EXPECT_GT(seen[1].second.width(), seen[0].second.width());
}

TEST_F(MainWindowTest, HelpItemsNeedTheHelpFile) {
  for (bool present : {false, true}) {
    SCOPED_TRACE(present);
    // An empty file will do. It is created before the window opens, and the absent case runs first
    // because the file then stays.
    if (present) QFile(program_dir_ + "RIZEVIZ.HLP").open(QIODevice::WriteOnly);
    LogOn("CLERK");
    TfrmMain& main = OpenMain(false);
    EXPECT_EQ(main.ui().menuHelpContents->isEnabled(), present);
    EXPECT_EQ(main.ui().menuHelpIndex->isEnabled(), present);
    EXPECT_TRUE(main.ui().TutorialOption->isEnabled());
    EXPECT_TRUE(main.ui().menuHelpAbout->isEnabled());
  }
}

TEST_F(MainWindowTest, TutorialAndAddOnProgramStartOrShowTheirNotice) {
  LogOn("ADMIN");
  TfrmMain& main = OpenMain(false);
  struct Case {
    const char* window;
    std::function<void()> command;
  };
  // Missing programs: a default beep and the notice.
  for (const Case& c : {Case{"TfrmTutorial", [&] { main.TutorialOptionClick(); }},
                        Case{"TfrmCulvaneDemo", [&] { main.LaunchCulvane(); }}}) {
    SCOPED_TRACE(c.window);
    // The beeps add up over the cases, and the comparison below allows exactly one.
    dialogs_.beeps.clear();
    bool shown = false;
    WhenModal(c.window, [&](QWidget* notice) {
      shown = true;
      notice->close();
    });
    c.command();
    EXPECT_TRUE(shown);
    EXPECT_EQ(dialogs_.beeps, std::vector<core::BeepKind>{core::BeepKind::Default});
  }
  // Present programs are started.
  const QString tutorial_ran = program_dir_ + "tutorial.ran";
  // Despite its name this is a shell script: its first line, not the file's ending, decides how it
  // is run.
  WriteMarkerScript(program_dir_ + "KIVTUTOR.EXE", tutorial_ran);
  main.TutorialOptionClick();
  // The program runs on its own after the click has returned, so its marker appears some time
  // later.
  EXPECT_TRUE(WaitFor([&] { return QFile::exists(tutorial_ran); }));
  const QString addon_ran = program_dir_ + "addon.ran";
  // Set while the main window is already open, so the launch has to read the path at the time of
  // the call.
  core::GlobalSettings().AddOnPath = Folder("addon") + "culvane.sh";
  WriteMarkerScript(core::GlobalSettings().AddOnPath, addon_ran);
  main.LaunchCulvane();
  EXPECT_TRUE(WaitFor([&] { return QFile::exists(addon_ran); }));
}

// A running add-on is not started a second time; once it has ended it is.
TEST_F(MainWindowTest, RunningAddOnIsNotStartedAgain) {
  const QString starts = program_dir_ + "addon.starts";
  const QString release = program_dir_ + "addon.release";
  core::GlobalSettings().AddOnPath = Folder("addon") + "culvane.sh";
  QFile script(core::GlobalSettings().AddOnPath);
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  // Adds one "x" per start, then stays alive until the release file exists, which lets the test
  // decide when the add-on ends. Both paths go into one arg() call, so a "%2" inside the first
  // path would not be replaced.
  script.write(QString("#!/bin/sh\necho x >> '%1'\nwhile [ ! -e '%2' ]; do sleep 0.05; done\n")
                   .arg(starts, release)
                   .toUtf8());
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Gives 0 while the file does not exist, as before the script's first start.
  const auto start_count = [&] {
    QFile file(starts);
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('x') : 0;
  };
  LogOn("ADMIN");
  TfrmMain& main = OpenMain(false);
  main.LaunchCulvane();
  ASSERT_TRUE(WaitFor([&] { return start_count() == 1; }));
  main.LaunchCulvane();
  // A second start would need time to write its "x", so the count is read after a pause rather
  // than at once.
  QTest::qWait(200);
  EXPECT_EQ(start_count(), 1);
  QFile(release).open(QIODevice::WriteOnly);
  // The script notices the release file at its next look, and the main window learns of the end
  // through the event loop. A launch before that would be ignored.
  ASSERT_TRUE(WaitFor([&] { return !main.AddOnRunning(); }));
  main.LaunchCulvane();
  // The release file is still there, so this second run ends by itself.
  EXPECT_TRUE(WaitFor([&] { return start_count() == 2; }));
}

TEST_F(MainWindowTest, ImportLibraryThatCannotLoadImportsNothing) {
  QFile library(program_dir_ + "QUIMPORT.DLL");
  ASSERT_TRUE(library.open(QIODevice::WriteOnly));
  // The file has to exist for the item to be visible, while its content makes the loading fail.
  library.write("not a library");
  library.close();
  // Each recalculation window shown is counted and closed by OK once its run ended.
  int shown = 0;
  QTimer closer;
  // The window is modal, so trigger() does not return until something closes it; a repeating timer
  // goes on firing inside it and does that. It leaves other modal windows alone and waits until OK
  // is enabled, which marks the end of the run.
  QObject::connect(&closer, &QTimer::timeout, [&shown] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal->objectName() != "TfrmRecalc") return;
    auto* ok = modal->findChild<QPushButton*>("btnOK");
    if (!ok || !ok->isEnabled()) return;
    ++shown;
    ok->click();
  });
  closer.start(10);
  const auto recalculations = [&shown] { return shown; };
  LogOn("ADMIN");
  TfrmMain& main = OpenMain(false);
  emit main.ui().menuUtilities->aboutToShow();
  ASSERT_TRUE(main.ui().menuImportFromQuenby->isVisible());
  main.ui().menuImportFromQuenby->trigger();
  // A failed import must not go on to a recalculation.
  EXPECT_EQ(recalculations(), 0);
  main.ui().menuUtilitiesRecalculateAbsences->trigger();
  main.ui().menuUtilitiesReindex->trigger();
  // Recalculating and reindexing show the window once each. This also proves that the timer does
  // count, so the 0 above was not an idle counter.
  EXPECT_EQ(recalculations(), 2);
}

TEST_F(MainWindowTest, EmployeeCommandsActOnTheListPage) {
  std::vector<std::pair<QObject*, EmployeeCommand>> calls;
  // The page maker is replaced before OpenMain(true), because that call builds the browser and its
  // pages.
  pages_[kTagEmployeeDetails] = [&](QWidget* parent) { return new ListPage(parent, &calls); };
  LogOn("ADMIN");
  TfrmMain& main = OpenMain(true);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  ASSERT_NE(main.Browser(), nullptr);
  QObject* page = main.Browser()->PersonsPage;
  ASSERT_NE(page, nullptr);

  // Hidden menu: its shortcut does nothing.
  EXPECT_FALSE(main.ui().EmployeeOption->menuAction()->isVisible());
  QTest::keyClick(&main, Qt::Key_D, Qt::AltModifier);
  EXPECT_TRUE(calls.empty());

  main.SetEmployeesMenuVisible(true);
  EXPECT_TRUE(main.ui().EmployeeOption->menuAction()->isVisible());
  // One command comes by shortcut and one by its item, so both ways are seen to reach the same
  // page, in the order given.
  QTest::keyClick(&main, Qt::Key_D, Qt::AltModifier);
  main.ui().DeleteEmployeeOption->trigger();
  EXPECT_EQ(calls, (std::vector<std::pair<QObject*, EmployeeCommand>>{
                       {page, EmployeeCommand::Details}, {page, EmployeeCommand::DeleteEmployee}}));
}

TEST_F(MainWindowTest, StatusItemsNeedAnEmployeeWindowShowingAbsences) {
  bool shows = true;
  std::vector<QString> codes;
  struct Case {
    const char* user;
    bool employee_window;
    bool absences;
    QStringList shown;
  };
  const QStringList all{"menuAbsenceTaken", "menuAbsenceNotTaken", "menuApproved", "menuRejected"};
  // Against the first row each of the others changes one thing: the clerk's rights leave out
  // approving and rejecting, a window without absences gives no items, and neither does a window
  // of another name, though it would say that it shows absences.
  const Case cases[] = {
      {"ADMIN", true, true, all},
      {"CLERK", true, true, {"menuAbsenceTaken", "menuAbsenceNotTaken"}},
      {"ADMIN", true, false, {}},
      {"ADMIN", false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + (c.employee_window ? " window" : "") +
                 (c.absences ? " absences" : ""));
    LogOn(c.user);
    TfrmMain& main = OpenMain(false);
    main.SetEmployeesMenuVisible(true);
    new EmployeeChild(c.employee_window ? "TfrmPersonDetails" : "TfrmOther", &shows, &codes);
    // Changed after the window has opened, so the right answer comes only if the menu asks the
    // window each time it is about to show.
    shows = c.absences;
    emit main.ui().EmployeeOption->aboutToShow();
    QStringList shown;
    for (const QString& name : all) {
      auto* action = main.findChild<QAction*>(name);
      EXPECT_EQ(action->isVisible(), action->isEnabled());
      if (action->isVisible()) shown << name;
    }
    EXPECT_EQ(shown, c.shown);
  }
  // The rejected item sets "N", as not taken does.
  codes.clear();
  // A new main window with one employee window, so the codes recorded below come from that window
  // alone.
  LogOn("ADMIN");
  TfrmMain& main = OpenMain(false);
  main.SetEmployeesMenuVisible(true);
  new EmployeeChild("TfrmPersonDetails", &shows, &codes);
  shows = true;
  emit main.ui().EmployeeOption->aboutToShow();
  for (QAction* action : {main.ui().menuAbsenceTaken, main.ui().menuAbsenceNotTaken,
                          main.ui().menuApproved, main.ui().menuRejected})
    action->trigger();
  // One code per item in the order triggered: taken "Y", not taken "N", approved "U", rejected "N"
  // again.
  EXPECT_EQ(codes, (std::vector<QString>{"Y", "N", "U", "N"}));
}

}  // namespace
}  // namespace shell
