// The settings tree: its nodes by the user's rights, sorted; the heading the
// browser shows; pages made once and kept; an edit posted when the topic
// changes, and a refused post that keeps the user on the topic.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "admin/LookupPages.h"
#include "admin/Parameters.h"
#include "admin_fixture.h"

namespace admin {
namespace {

// "caption" per node, children indented by two blanks, in display order.
QStringList Nodes(const TfrmParameters& page) {
  QStringList nodes;
  // The iterator goes depth first, a parent before its children, and stops at a null item. The
  // indent only tells whether a node has a parent, so a third level would look like the second.
  for (QTreeWidgetItemIterator it(page.ui().tvParams); *it; ++it)
    nodes << ((*it)->parent() ? "  " : "") + (*it)->text(0);
  return nodes;
}

// A stand-in of the browser: the heading label and the page area, found by name.
struct Browser {
  // Both widgets are children of the window, which deletes them with itself; the bare pointers own
  // nothing. A page given the area as its parent can climb to the window and find the label by its
  // object name.
  Browser() {
    window.setObjectName("TfrmBrowser");
    heading = new QLabel(&window);
    heading->setObjectName("lblFormName");
    area = new QWidget(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(heading);
    layout->addWidget(area);
    window.resize(900, 600);
  }
  QWidget window;
  QLabel* heading;
  QWidget* area;
};

class ParametersTest : public testing::AdminTest {};

TEST_F(ParametersTest, NodesFollowTheModifyUsersRight) {
  // The sorting ignores case: "e-mail Formats" stands between "Departments" and "Employee Status
  // Types". Children are sorted under their own parent, not among the top nodes.
  const QStringList every{"Departments",
                          "e-mail Formats",
                          "Employee Status Types",
                          "Grades & Entitlements",
                          "Holidays",
                          "Job Codes",
                          "Job Titles",
                          "Leave & Absence Types",
                          "Locations",
                          "Marital Status",
                          "Period Types",
                          "Security",
                          "  Security Groups",
                          "  User Access",
                          "  User Profiles",
                          "Titles",
                          "Years"};
  QStringList without = every;
  // The texts must match whole, indent included, or removeAll leaves them in the list. The e-mail
  // formats go away together with the security branch.
  for (const QString& gone :
       {"e-mail Formats", "Security", "  Security Groups", "  User Access", "  User Profiles"})
    without.removeAll(gone);
  struct Case {
    const char* name;
    QStringList rights;
    QStringList nodes;
  } cases[] = {{"all rights", testing::AllRights(), every},
               {"parameters only", {"ALLOWED_ON", "MOD_PARAMS"}, without}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::GlobalSettings().User = std::make_shared<core::TUserRecord>(
        90 + round, "U", "", AddProfile(QString("P%1").arg(round++), c.rights), 0);
    TfrmParameters page;
    EXPECT_EQ(Nodes(page), c.nodes);
    // The first page shown is the holidays', and its node is the one selected.
    EXPECT_EQ(page.ui().tvParams->currentItem()->text(0), "Holidays");
    EXPECT_NE(dynamic_cast<TfrmHolidays*>(page.CurrentPage()), nullptr);
  }
}

TEST_F(ParametersTest, HeadingPagesKeptAndTheSecurityNodeShowsNone) {
  LogOnWith(testing::AllRights());
  Browser browser;
  auto* page = new TfrmParameters(browser.area);
  browser.window.show();
  EXPECT_EQ(browser.heading->text(), "Parameters - Holidays");

  QTreeWidget* tree = page->ui().tvParams;
  // Node takes the topic's fixed number, not its place in the sorted tree: 3 is "Leave & Absence
  // Types", which is displayed eighth. The heading spells out the "&" of the caption as "and".
  tree->setCurrentItem(page->Node(3));
  EXPECT_EQ(browser.heading->text(), "Parameters - Leave and Absence Types");
  forms::TfrmGenericChild* codes = page->CurrentPage();
  ASSERT_NE(dynamic_cast<TfrmAbsenceCodes*>(codes), nullptr);
  EXPECT_TRUE(codes->isVisible());
  // The holidays page was the first one shown. Leaving it hides it but does not delete it.
  EXPECT_FALSE(page->Page(0)->isVisible());

  tree->setCurrentItem(page->Node(2));
  EXPECT_EQ(browser.heading->text(), "Parameters - Grades and Entitlements");
  EXPECT_FALSE(codes->isVisible());

  // The address taken on the first visit is compared, so a page made afresh would fail here even
  // if it looked the same.
  tree->setCurrentItem(page->Node(3));
  EXPECT_EQ(page->CurrentPage(), codes) << "a topic chosen again keeps its page";

  // Topic 7 only groups the nodes under it. Choosing it must also hide the page that was showing,
  // while the heading still changes.
  tree->setCurrentItem(page->Node(7));
  EXPECT_EQ(page->CurrentPage(), nullptr);
  for (int i = 0; i < kParameterPageCount; ++i) {
    // A topic may have no page, so the pointer is tested before it is used.
    if (page->Page(i)) EXPECT_FALSE(page->Page(i)->isVisible()) << i;
  }
  EXPECT_EQ(browser.heading->text(), "Parameters - Security");
}

TEST_F(ParametersTest, EveryTopicShowsItsPage) {
  LogOnWith(testing::AllRights());
  TfrmParameters page;
  page.show();
  // The position in this array is the topic number, and nullptr at 7 stands for the Security node.
  // A topic added without a name here would leave a null at the end, and the loop would then
  // expect it to show no page.
  const char* classes[kParameterPageCount] = {
      "TfrmHolidays",       "TfrmDeptHead",    "TfrmGrades", "TfrmAbsenceCodes", "TfrmLocation",
      "TfrmPeriods",        "TfrmStatus",      nullptr,      "TfrmUsers",        "TfrmUserProf",
      "TfrmSecurityGroups", "TfrmYearStart",   "TfrmTitles", "TfrmJobTitles",    "TfrmJobCode",
      "TfrmMarital",        "TfrmEmailFormats"};
  for (int i = 0; i < kParameterPageCount; ++i) {
    SCOPED_TRACE(i);
    page.ui().tvParams->setCurrentItem(page.Node(i));
    if (classes[i] == nullptr) {
      EXPECT_EQ(page.CurrentPage(), nullptr);
      continue;
    }
    ASSERT_NE(page.CurrentPage(), nullptr);
    EXPECT_EQ(page.CurrentPage()->objectName(), classes[i]);
    EXPECT_TRUE(page.CurrentPage()->isVisible());
  }
}

TEST_F(ParametersTest, ChangingTopicPostsAnEditAndARefusalKeepsTheTopic) {
  LogOnWith(testing::AllRights());
  TfrmParameters page;
  page.resize(900, 500);
  page.show();
  QTreeWidget* tree = page.ui().tvParams;

  tree->setCurrentItem(page.Node(12));  // Titles
  // Pages are kept when the topic changes, so this pointer and the data set reference below stay
  // good for the second half of the test.
  auto* titles = static_cast<TfrmGenericParameters*>(page.CurrentPage());
  data::DataSet& ds = *titles->ui().dbgMain->GetDataSet();
  ds.Append();
  ds.FieldByName("TITLE").SetAsString("Dr");
  tree->setCurrentItem(page.Node(15));  // Marital Status
  // The column is read from the table file, so the row must have been posted by the change of
  // topic alone; nothing here calls Post.
  EXPECT_EQ(Column("TITLES.DBF", "TITLE"), QStringList{"Dr"});
  EXPECT_EQ(tree->currentItem(), page.Node(15));

  tree->setCurrentItem(page.Node(12));
  ds.Append();
  // "DR" differs from the stored "Dr" only in case, and that is enough to count as a duplicate.
  ds.FieldByName("TITLE").SetAsString("DR");
  tree->setCurrentItem(page.Node(15));
  EXPECT_EQ(dialogs_.Notices().back(), "Duplicate Titles are not allowed.");
  // The tree was told to go to Marital Status, so the refusal has to put the selection back as
  // well as keep the page. Otherwise the highlighted node and the visible page would disagree.
  EXPECT_EQ(tree->currentItem(), page.Node(12)) << "the user stays where the edit is";
  EXPECT_EQ(page.CurrentPage(), titles);
  // The insert state shows that the new row is still open for correction after the refused post.
  EXPECT_EQ(ds.State(), data::DataSetState::kInsert) << "nothing typed is lost";
  EXPECT_EQ(ds.FieldByName("TITLE").AsString(), "DR");
}

}  // namespace
}  // namespace admin
