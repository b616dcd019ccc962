// The browser window inside a shown main window: the side bar by rights, the
// pages made once and kept, the calendar item, the single-item case, the
// small screen, the bar setting and the main window's Browser sub-menu.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <algorithm>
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
    const SideBar& bar = *browser.olMain;
    for (int g = 0; g < bar.GroupCount(); ++g) {
      QStringList items;
      for (int i = 0; i < bar.ItemCount(g); ++i) items << bar.Item(g, i).Caption;
      groups << bar.GroupCaption(g) + ":" + items.join(",");
    }
    return groups;
  }

  QStringList BrowserMenu() {
    emit main_->menuBrowser->aboutToShow();
    QStringList captions;
    for (QAction* action : main_->menuBrowser->actions())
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
    EXPECT_EQ(browser->lblFormName->text(), c.bar.front().section(':', 1).section(',', 0, 0));
    EXPECT_EQ(browser->windowTitle(), "Browser");
  }
}

TEST_F(BrowserTest, SingleItemHasNoSideBarAndNoBrowserMenu) {
  RegisterCountingPage(kTagEmployeeDetails);
  TfrmBrowser* browser = OpenFor({"ALLOWED_ON", "PAYRECS"});
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(Bar(*browser), QStringList{"Standard:Employee Details"});
  EXPECT_TRUE(browser->panLeft->isHidden());
  EXPECT_FALSE(main_->menuBrowser->menuAction()->isVisible());
  ASSERT_NE(browser->CurrentPage, nullptr);
  EXPECT_EQ(browser->CurrentPage->objectName(), "page0");
  EXPECT_TRUE(browser->CurrentPage->isVisible());
}

TEST_F(BrowserTest, SeveralItemsShowTheBarAndTheBrowserMenu) {
  TfrmBrowser* browser = OpenFor(AllRights());
  ASSERT_NE(browser, nullptr);
  EXPECT_FALSE(browser->panLeft->isHidden());
  EXPECT_TRUE(main_->menuBrowser->menuAction()->isVisible());
  EXPECT_EQ(main_->menuFileBrowser->text(), "Close Browser");
  EXPECT_TRUE(main_->menuFileBrowser->isChecked());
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
  auto* list = qobject_cast<QListWidget*>(browser->olMain->widget(0));
  auto click = [list](int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
  };
  click(5);
  EXPECT_EQ(browser->lblFormName->text(), "Reports");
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
  EXPECT_EQ(main_->menuFileBrowser->text(), "Browser");
  EXPECT_FALSE(main_->menuFileBrowser->isChecked());
  EXPECT_FALSE(main_->menuBrowser->menuAction()->isVisible());
}

TEST_F(BrowserTest, CalendarShowsNoPage) {
  RegisterCountingPage(kTagEmployeeDetails);
  TfrmBrowser* browser = OpenFor(AllRights());
  ASSERT_NE(browser, nullptr);
  forms::TfrmGenericChild* persons = browser->CurrentPage;
  ASSERT_NE(persons, nullptr);
  browser->ShowItem(kTagCalendar);
  EXPECT_EQ(browser->CurrentPage, nullptr);
  EXPECT_EQ(browser->lblFormName->text(), "Calendar");
  EXPECT_FALSE(browser->imgMain->pixmap().isNull());
  EXPECT_TRUE(persons->isHidden());
  // An item whose page nobody registered behaves alike.
  browser->ShowItem(kTagAuditTrail);
  EXPECT_EQ(browser->CurrentPage, nullptr);
  EXPECT_EQ(browser->lblFormName->text(), "Audit Trail");
}

TEST_F(BrowserTest, SmallScreenHasNoHeadingAndNamesTheItemInTheCaption) {
  SetBrowserScreenSize(QSize(640, 480));
  TfrmBrowser* browser = OpenFor(AllRights());
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->panFormName->isHidden());
  EXPECT_EQ(browser->windowTitle(), "Browser - Employee Details");
  browser->ShowItem(kTagTimeSheet);
  EXPECT_EQ(browser->windowTitle(), "Browser - Time Sheet Entry");
}

TEST_F(BrowserTest, BarSwitchedOffStillOffersEveryItemInTheMenu) {
  core::GlobalSettings().ShowBrowserBar = false;
  TfrmBrowser* browser = OpenFor(AllRights());
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->panLeft->isHidden());
  EXPECT_TRUE(main_->menuBrowser->menuAction()->isVisible());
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
  for (QAction* action : main_->menuBrowser->actions()) {
    if (action->text() != "&Audit Trail") continue;
    action->trigger();
  }
  EXPECT_EQ(browser->lblFormName->text(), "Audit Trail");
  EXPECT_EQ(browser->olMain->currentIndex(), 1);
}

}  // namespace
}  // namespace shell

namespace shell {
namespace {

// The items whose pages are still to be built; each page's issue takes its
// item off this list once the item table holds its factory.
constexpr int kPagesToCome[] = {kTagEmployeeDetails, kTagViewRequests, kTagTimeSheet,
                                kTagRequestAbsence,  kTagReports,      kTagParameters,
                                kTagAuditTrail};

// Pages open their tables when made, as in the program: a data directory is there.
class BrowserItemTableTest : public core::testing::DataDirTest {};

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
