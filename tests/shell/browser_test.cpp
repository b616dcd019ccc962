// The browser window inside a shown main window: the side bar by rights, the
// pages made once and kept, the calendar item, the single-item case, the
// small screen, the bar setting and the main window's Browser sub-menu.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <array>
#include <iterator>
#include <map>

#include "core/funlib.h"
#include "main_fixture.h"
#include "shell/Browser.h"
#include "shell/Main.h"

namespace shell {
namespace {

using testing::AllRights;
using testing::WaitFor;

class BrowserTest : public testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    AddEmployee(1);
  }
  void TearDown() override {
    main_.reset();
    SetBrowserScreenSize(QSize());
    forms::SetScalingDpi(0);
    ShellTest::TearDown();
  }

  // Logs on a new user of a profile with `rights` and opens the main window,
  // which opens the browser.
  TfrmBrowser* OpenFor(const QStringList& rights, int person = 1) {
    const int profile = AddProfile("Profile", rights);
    AddUser("CLERK", "pw", profile, 1);
    LogOn("CLERK", person);
    OpenMain(true);
    return main_->Browser();
  }

  // A page for `tag` that counts how often it was made.
  void RegisterCountingPage(int tag) {
    pages_[tag] = [this, tag](QWidget* parent) {
      ++made_[tag];
      auto* page = new forms::TfrmGenericChild(parent);
      page->setObjectName(QString("page%1").arg(tag));
      return page;
    };
  }

  static QStringList Bar(const TfrmBrowser& browser) {
    QStringList groups;
    const SideBar& bar = *browser.ui().olMain;
    for (int g = 0; g < bar.GroupCount(); ++g) {
      QStringList items;
      for (int i = 0; i < bar.ItemCount(g); ++i) items << bar.Item(g, i).Caption;
      groups << bar.GroupCaption(g) + ":" + items.join(",");
    }
    return groups;
  }

  QStringList BrowserMenu() {
    emit main_->ui().menuBrowser->aboutToShow();
    QStringList captions;
    for (QAction* action : main_->ui().menuBrowser->actions())
      captions << (action->isSeparator() ? "-" : action->text());
    return captions;
  }

  std::map<int, int> made_;
};

TEST_F(BrowserTest, SideBarKeepsWhatTheRightsAllow) {
  struct Case {
    QStringList rights;
    int person;
    bool multi_site;
    QStringList bar;
  };
  const QString standard_all =
      "Standard:Employee Details,View Requests,Time Sheet Entry,Request Absence,Calendar,Reports";
  const Case cases[] = {
      {AllRights(), 1, false, {standard_all, "Advanced:Parameters,Import,Audit Trail"}},
      {AllRights(), 1, true, {standard_all, "Advanced:Parameters,Import Export,Audit Trail"}},
      {{"ALLOWED_ON", "REQUEST", "CALENDAR", "REPORTS"},
       1,
       false,
       {"Standard:Request Absence,Calendar,Reports"}},
      // The request right without a linked employee keeps no request item.
      {{"ALLOWED_ON", "REQUEST", "CALENDAR", "REPORTS"}, 0, false, {"Standard:Calendar,Reports"}},
      {{"ALLOWED_ON", "MOD_PARAMS", "AUDIT"}, 1, false, {"Advanced:Parameters,Audit Trail"}},
      {{"ALLOWED_ON", "TIMESHEETS", "REPORTS"}, 1, false, {"Standard:Time Sheet Entry,Reports"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bar.join(" ").toStdString());
    main_.reset();
    ResetGlobals();
    core::GlobalSettings().CorvelMode = c.multi_site;
    const int profile = AddProfile("Profile", c.rights);
    core::GlobalSettings().User =
        std::make_shared<core::TUserRecord>(1, "CLERK", "", profile, c.person);
    OpenMain(true);
    TfrmBrowser* browser = main_->Browser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(Bar(*browser), c.bar);
    ASSERT_EQ(browser->Items.size(), 9u);
    EXPECT_EQ(browser->Items[kTagImport].Caption, c.multi_site ? "Import Export" : "Import");
    // The first item of the first group is shown at the first activation.
    EXPECT_EQ(browser->ui().lblFormName->text(), c.bar.front().section(':', 1).section(',', 0, 0));
    EXPECT_EQ(browser->windowTitle(), "Browser");
  }
}

// A page whose edits cannot be stored (PostEdits false) until `stored`.
class RefusingPage : public forms::TfrmGenericChild {
 public:
  using forms::TfrmGenericChild::TfrmGenericChild;
  bool PostEdits() override { return stored; }
  bool CanClose() override { return closable; }
  bool stored = false;
  bool closable = true;
};

TEST_F(BrowserTest, APageThatCannotStoreItsEditsKeepsTheUserOnIt) {
  pages_[kTagEmployeeDetails] = [](QWidget* parent) { return new RefusingPage(parent); };
  RegisterCountingPage(kTagReports);
  TfrmBrowser* browser = OpenFor(AllRights());
  ASSERT_NE(browser, nullptr);
  auto* refusing = dynamic_cast<RefusingPage*>(browser->CurrentPage);
  ASSERT_NE(refusing, nullptr);
  browser->ShowItem(kTagReports);
  EXPECT_EQ(browser->CurrentPage, refusing);
  EXPECT_TRUE(refusing->isVisible());
  EXPECT_EQ(made_[kTagReports], 0);
  EXPECT_FALSE(browser->CanClose());

  refusing->stored = true;
  browser->ShowItem(kTagReports);
  EXPECT_EQ(browser->CurrentPage->objectName(), "page5");
  EXPECT_TRUE(browser->CanClose());
}

// A page that refuses to close keeps the browser open and is brought forward.
TEST_F(BrowserTest, APageThatRefusesToCloseKeepsTheBrowserOpenOnIt) {
  pages_[kTagEmployeeDetails] = [](QWidget* parent) {
    auto* page = new RefusingPage(parent);
    page->stored = true;
    page->closable = false;
    return page;
  };
  RegisterCountingPage(kTagReports);
  TfrmBrowser* browser = OpenFor(AllRights());
  ASSERT_NE(browser, nullptr);
  auto* refusing = dynamic_cast<RefusingPage*>(browser->CurrentPage);
  ASSERT_NE(refusing, nullptr);
  browser->ShowItem(kTagReports);
  EXPECT_EQ(browser->CurrentPage->objectName(), "page5");
  EXPECT_FALSE(browser->CanClose());
  EXPECT_EQ(browser->CurrentPage, refusing);
  EXPECT_TRUE(refusing->isVisible());

  refusing->closable = true;
  EXPECT_TRUE(browser->CanClose());
}

TEST_F(BrowserTest, SingleItemHasNoSideBarAndNoBrowserMenu) {
  RegisterCountingPage(kTagEmployeeDetails);
  TfrmBrowser* browser = OpenFor({"ALLOWED_ON", "PAYRECS"});
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(Bar(*browser), QStringList{"Standard:Employee Details"});
  EXPECT_TRUE(browser->ui().panLeft->isHidden());
  EXPECT_FALSE(main_->ui().menuBrowser->menuAction()->isVisible());
  ASSERT_NE(browser->CurrentPage, nullptr);
  EXPECT_EQ(browser->CurrentPage->objectName(), "page0");
  EXPECT_TRUE(browser->CurrentPage->isVisible());
}

TEST_F(BrowserTest, SeveralItemsShowTheBarAndTheBrowserMenu) {
  TfrmBrowser* browser = OpenFor(AllRights());
  ASSERT_NE(browser, nullptr);
  EXPECT_FALSE(browser->ui().panLeft->isHidden());
  EXPECT_TRUE(main_->ui().menuBrowser->menuAction()->isVisible());
  EXPECT_EQ(main_->ui().menuFileBrowser->text(), "Close Browser");
  EXPECT_TRUE(main_->ui().menuFileBrowser->isChecked());
}

TEST_F(BrowserTest, PagesAreMadeOnceAndKeptUntilTheBrowserCloses) {
  for (int tag : {kTagEmployeeDetails, kTagViewRequests, kTagReports}) RegisterCountingPage(tag);
  TfrmBrowser* browser = OpenFor(AllRights());
  ASSERT_NE(browser, nullptr);
  QPointer<forms::TfrmGenericChild> persons = browser->CurrentPage;
  ASSERT_FALSE(persons.isNull());
  EXPECT_EQ(browser->PersonsPage, persons);
  EXPECT_EQ(core::RoutineLibrary().GetPersonsWindow(), persons.data());
  EXPECT_EQ(core::RoutineLibrary().GetViewRequestsWindow(), nullptr);

  // Clicks on the side bar: the reports, the requests, then back.
  auto* list = qobject_cast<QListWidget*>(browser->ui().olMain->widget(0));
  auto click = [list](int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
  };
  click(5);
  EXPECT_EQ(browser->ui().lblFormName->text(), "Reports");
  EXPECT_EQ(browser->CurrentPage->objectName(), "page5");
  EXPECT_TRUE(persons->isHidden());
  click(1);
  EXPECT_EQ(core::RoutineLibrary().GetViewRequestsWindow(), browser->CurrentPage);
  click(0);
  EXPECT_EQ(browser->CurrentPage, persons.data());
  EXPECT_FALSE(persons->isHidden());
  EXPECT_TRUE(browser->Items[kTagReports].Data->Form->isHidden());
  EXPECT_EQ(made_, (std::map<int, int>{{0, 1}, {1, 1}, {5, 1}}));

  main_->ToggleBrowser();
  EXPECT_TRUE(WaitFor([&] { return persons.isNull(); }));
  EXPECT_EQ(main_->Browser(), nullptr);
  EXPECT_EQ(core::RoutineLibrary().GetPersonsWindow(), nullptr);
  EXPECT_EQ(main_->ui().menuFileBrowser->text(), "Browser");
  EXPECT_FALSE(main_->ui().menuFileBrowser->isChecked());
  EXPECT_FALSE(main_->ui().menuBrowser->menuAction()->isVisible());
}

// The side bar opens its items from the keyboard as with the mouse: the
// arrows move on from the item shown, Return or Enter opens the one reached.
TEST_F(BrowserTest, SideBarOpensItemsWithTheKeyboard) {
  TfrmBrowser* browser = OpenFor(AllRights());
  ASSERT_NE(browser, nullptr);
  auto* list = qobject_cast<QListWidget*>(browser->ui().olMain->widget(0));
  ASSERT_NE(list, nullptr);
  list->setFocus();
  struct Case {
    std::vector<Qt::Key> keys;
    const char* shown;
  };
  const Case cases[] = {
      {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, "Time Sheet Entry"},
      {{Qt::Key_Up, Qt::Key_Enter}, "View Requests"},
      {{Qt::Key_Down}, "View Requests"},  // moving alone opens nothing
      {{Qt::Key_Return}, "Time Sheet Entry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    for (Qt::Key key : c.keys) QTest::keyClick(list, key);
    EXPECT_EQ(browser->ui().lblFormName->text(), c.shown);
  }
  // After a click the arrows go on from the item clicked.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(5)).center());
  ASSERT_EQ(browser->ui().lblFormName->text(), "Reports");
  QTest::keyClick(list, Qt::Key_Up);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(browser->ui().lblFormName->text(), "Calendar");
  // A page shown from the menu is where the arrows start too.
  browser->SelectItem(kTagViewRequests);
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(browser->ui().lblFormName->text(), "Time Sheet Entry");
}

TEST_F(BrowserTest, CalendarShowsNoPage) {
  RegisterCountingPage(kTagEmployeeDetails);
  TfrmBrowser* browser = OpenFor(AllRights());
  ASSERT_NE(browser, nullptr);
  forms::TfrmGenericChild* persons = browser->CurrentPage;
  ASSERT_NE(persons, nullptr);
  browser->ShowItem(kTagCalendar);
  EXPECT_EQ(browser->CurrentPage, nullptr);
  EXPECT_EQ(browser->ui().lblFormName->text(), "Calendar");
  EXPECT_FALSE(browser->ui().imgMain->pixmap().isNull());
  EXPECT_TRUE(persons->isHidden());
  // An item whose page nobody registered behaves alike.
  browser->ShowItem(kTagAuditTrail);
  EXPECT_EQ(browser->CurrentPage, nullptr);
  EXPECT_EQ(browser->ui().lblFormName->text(), "Audit Trail");
}

// Every picture of the side bar and of the heading is drawn at the size of
// its place, also where the style has only a smaller one (the import item).
TEST_F(BrowserTest, PicturesAreDrawnAtTheSizeOfTheirPlace) {
  TfrmBrowser* browser = OpenFor(AllRights());
  ASSERT_NE(browser, nullptr);
  const SideBar& bar = *browser->ui().olMain;
  QLabel* heading = browser->ui().imgMain;
  // As large as the place one way, within it the other (a picture keeps its shape).
  const auto fits = [](const QSize& picture, const QSize& place) {
    return picture.boundedTo(place) == picture &&
           (picture.width() == place.width() || picture.height() == place.height());
  };
  for (int g = 0; g < bar.GroupCount(); ++g) {
    auto* list = qobject_cast<QListWidget*>(bar.widget(g));
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->count(); ++i) {
      SCOPED_TRACE(list->item(i)->text().toStdString());
      EXPECT_TRUE(fits(list->item(i)->icon().pixmap(list->iconSize()).size(), list->iconSize()));
      browser->SelectItem(bar.Item(g, i).Tag);
      QCoreApplication::processEvents();  // the heading laid out again
      EXPECT_TRUE(
          fits(heading->pixmap().deviceIndependentSize().toSize(), heading->contentsRect().size()));
      EXPECT_TRUE(browser->ui().panFormName->rect().contains(heading->geometry()));
    }
  }
}

TEST_F(BrowserTest, SmallScreenHasNoHeadingAndNamesTheItemInTheCaption) {
  SetBrowserScreenSize(QSize(640, 480));
  TfrmBrowser* browser = OpenFor(AllRights());
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->ui().panFormName->isHidden());
  EXPECT_EQ(browser->windowTitle(), "Browser - Employee Details");
  browser->ShowItem(kTagTimeSheet);
  EXPECT_EQ(browser->windowTitle(), "Browser - Time Sheet Entry");
}

// On a screen of 800 x 600 the browser opens whole inside the main window's
// work area, and stays whole while the area settles smaller under it (a
// window manager maximising the main window late); once moved it is left be.
TEST_F(BrowserTest, OpensWholeInsideTheWorkArea) {
  SetBrowserScreenSize(QSize(800, 600));
  forms::SetScalingDpi(96);
  const int profile = AddProfile("Profile", AllRights());
  AddUser("CLERK", "pw", profile, 1);
  LogOn("CLERK");
  struct Case {
    QSize main;
    QSize later;
  };
  const Case cases[] = {
      {{800, 600}, {800, 581}}, {{700, 560}, {640, 540}}, {{800, 600}, {800, 600}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("%1x%2").arg(c.later.width()).arg(c.later.height()).toStdString());
    OpenMain(false);
    main_->resize(c.main);
    main_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
    ASSERT_TRUE(WaitFor([this] { return main_->Browser() != nullptr; }));
    QMdiSubWindow* frame = main_->Browser()->SubWindow();
    const auto whole = [&] {
      return QRect(QPoint(0, 0), main_->MdiArea()->viewport()->size()).contains(frame->geometry());
    };
    EXPECT_TRUE(whole());
    main_->resize(c.later);
    EXPECT_TRUE(WaitFor(whole));
    // Only as narrow as the area makes it: its design is 780 wide.
    const QMargins border = frame->contentsMargins();
    EXPECT_EQ(frame->width(), std::min(main_->MdiArea()->viewport()->width(),
                                       780 + border.left() + border.right()));
  }
  QMdiSubWindow* frame = main_->Browser()->SubWindow();
  frame->move(10, 10);
  const QRect moved = frame->geometry();
  main_->resize(700, 500);
  QTest::qWait(20);
  EXPECT_EQ(frame->geometry(), moved);
}

TEST_F(BrowserTest, BarSwitchedOffStillOffersEveryItemInTheMenu) {
  core::GlobalSettings().ShowBrowserBar = false;
  TfrmBrowser* browser = OpenFor(AllRights());
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->ui().panLeft->isHidden());
  EXPECT_TRUE(main_->ui().menuBrowser->menuAction()->isVisible());
  EXPECT_EQ(BrowserMenu(), (QStringList{"&Employee Details", "&View Requests", "&Time Sheet Entry",
                                        "Re&quest Absence", "&Calendar", "&Reports", "-",
                                        "&Parameters", "&Import", "&Audit Trail"}));
}

TEST_F(BrowserTest, BrowserMenuItemsShowTheirItem) {
  TfrmBrowser* browser = OpenFor(AllRights());
  ASSERT_NE(browser, nullptr);
  const QStringList menu = BrowserMenu();
  ASSERT_EQ(menu.size(), 10);
  EXPECT_EQ(BrowserMenu(), menu);  // built once
  for (QAction* action : main_->ui().menuBrowser->actions()) {
    if (action->text() != "&Audit Trail") continue;
    action->trigger();
  }
  EXPECT_EQ(browser->ui().lblFormName->text(), "Audit Trail");
  EXPECT_EQ(browser->ui().olMain->currentIndex(), 1);
}

// A minimised browser comes back to its normal state, showing the page, from
// the Window menu's item and from the Browser menu's.
TEST_F(BrowserTest, MenusBringAMinimisedBrowserBack) {
  for (int tag : {kTagEmployeeDetails, kTagReports}) RegisterCountingPage(tag);
  TfrmBrowser* browser = OpenFor(AllRights());
  ASSERT_NE(browser, nullptr);
  QMdiSubWindow* sub = browser->SubWindow();
  struct Case {
    QMenu* menu;
    const char* item;
    const char* page;
  };
  const Case cases[] = {{main_->ui().menuWindow, "Browser", "page0"},
                        {main_->ui().menuBrowser, "&Reports", "page5"},
                        {main_->ui().menuWindow, "Browser", "page5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    sub->showMinimized();
    ASSERT_TRUE(sub->isMinimized());
    emit c.menu->aboutToShow();
    QAction* item = nullptr;
    for (QAction* action : c.menu->actions()) {
      if (action->text() == c.item) item = action;
    }
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_FALSE(sub->isMinimized());
    EXPECT_FALSE(sub->isMaximized());
    EXPECT_EQ(main_->MdiArea()->activeSubWindow(), sub);
    ASSERT_NE(browser->CurrentPage, nullptr);
    EXPECT_EQ(browser->CurrentPage->objectName(), c.page);
    EXPECT_TRUE(browser->CurrentPage->isVisible());
  }
}

}  // namespace
}  // namespace shell

namespace shell {
namespace {

// The items whose pages are still to be built; each page's issue takes its
// item off this list once the item table holds its factory (an empty list
// when every page is built).
constexpr std::array<int, 0> kPagesToCome{};

// Pages open their data: they are made in a fixture's data directory.
class BrowserItemTableTest : public testing::ShellTest {};

TEST_F(BrowserItemTableTest, EveryItemButTheCalendarHasAPage) {
  const BrowserPages pages = ProgramBrowserPages();
  QWidget parent;
  for (int tag = 0; tag < kBrowserItemCount; ++tag) {
    SCOPED_TRACE(tag);
    const bool to_come =
        std::find(std::begin(kPagesToCome), std::end(kPagesToCome), tag) != std::end(kPagesToCome);
    if (tag == kTagCalendar || to_come) {
      EXPECT_FALSE(pages[tag]) << "a page to come is built: take it off kPagesToCome";
      continue;
    }
    ASSERT_TRUE(pages[tag]);
    forms::TfrmGenericChild* page = pages[tag](&parent);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->parentWidget(), &parent);
  }
}

}  // namespace
}  // namespace shell
