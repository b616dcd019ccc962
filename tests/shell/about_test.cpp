// The about box: the information tree is built once, lists the user's
// rights, and shows the connection lines of the local engine or, for a
// server's information, the remote lines.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "core/fixture.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "shell/About.h"
#include "shell/NotInstalled.h"

namespace shell {
namespace {

// Opens the about box on a prepared user profile, asks for the information and compares the tree's
// texts level by level, using a helper that lists the child texts of an item and gives an empty
// list for a null one. The logged-on user is global state: tests that read the tree log on before
// they request it, and TearDown clears it. Server details have to be handed to the dialog before
// the request, since the tree is filled at that moment. The last test only opens and closes the
// dialogs, so it needs no user.
QStringList Children(const QTreeWidgetItem* item) {
  QStringList texts;
  for (int i = 0; item != nullptr && i < item->childCount(); ++i) texts << item->child(i)->text(0);
  return texts;
}

class AboutTest : public core::testing::DataDirTest {
 protected:
  // Two profiles at the extremes: the first has two rights to list, the second has none.
  // ALLOWED_ON does not appear among the rights that the tests expect.
  void PrepareData() override {
    DataDirTest::PrepareData();
    AddRow("USERPROF", {{"PROFILE_ID", 1},
                        {"PROF_DESC", "Some"},
                        {"ALLOWED_ON", "Y"},
                        {"AUDIT", "Y"},
                        {"REPORTS", "Y"}});
    AddRow("USERPROF", {{"PROFILE_ID", 2}, {"PROF_DESC", "None"}, {"ALLOWED_ON", "N"}});
  }
  // The user record lives in the global settings and would otherwise outlast the test, so it is
  // dropped before the base class tears down the data directory.
  void TearDown() override {
    core::GlobalSettings().User.reset();
    DataDirTest::TearDown();
  }
  // Replaces the current user with a new record for the given profile, whose row PrepareData must
  // have written.
  void LogOn(const char* name, int profile) {
    core::GlobalSettings().User = std::make_shared<core::TUserRecord>(1, name, "", profile, 0);
  }
};

TEST_F(AboutTest, InformationOnceWithTheUsersRights) {
  LogOn("ANNE", 1);
  TfrmAbout about;
  about.show();
  EXPECT_EQ(about.windowTitle(), "About");
  EXPECT_EQ(about.ui().lblVersion->text(), "2.4.1.0");
  // The tree does not exist until the button is pressed, so the pointer doubles as the sign of
  // whether it was built.
  EXPECT_EQ(about.ui().tvInfo, nullptr);
  QTest::mouseClick(about.ui().btnInfo, Qt::LeftButton);
  ASSERT_NE(about.ui().tvInfo, nullptr);
  EXPECT_FALSE(about.ui().btnInfo->isEnabled());
  EXPECT_FALSE(about.ui().imgAbout->isVisible());
  EXPECT_FALSE(about.ui().lblKiv->isVisible());
  EXPECT_TRUE(about.ui().tvInfo->isVisible());

  QTreeWidget* tree = about.ui().tvInfo;
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  QTreeWidgetItem* user = tree->topLevelItem(0);
  EXPECT_EQ(user->text(0), "User Information");
  EXPECT_EQ(Children(user), QStringList{"Current User : ANNE"});
  QTreeWidgetItem* current = user->child(0);
  EXPECT_EQ(Children(current), QStringList{"Profile Details"});
  // Checked twice: against the record's own list, and against literal texts so that an empty or
  // wrong list in the record cannot pass.
  EXPECT_EQ(Children(current->child(0)), core::GlobalSettings().User->RightsText);
  EXPECT_EQ(Children(current->child(0)), (QStringList{"View Audit Trail", "View Reports"}));
  EXPECT_TRUE(user->isExpanded());
  EXPECT_TRUE(tree->topLevelItem(1)->isExpanded());
  EXPECT_EQ(tree->currentItem(), user);

  EXPECT_EQ(tree->topLevelItem(1)->text(0), "Connection Information");
  EXPECT_EQ(
      Children(tree->topLevelItem(1)),
      (QStringList{"Advantage Server Version : " + LocalServerInfo().Version, "Server Type : Local",
                   "Location of Data : " + core::GlobalSettings().DataDir}));
  // The line labelled as the server version carries the SQLite version when the local engine is in
  // use.
  EXPECT_TRUE(LocalServerInfo().Version.startsWith("SQLite "));

  // A second request builds nothing more.
  QTreeWidget* first_tree = about.ui().tvInfo;
  // Called directly, because the first request disabled the button and a mouse click would no
  // longer reach it.
  about.btnInfoClick();
  EXPECT_EQ(about.ui().tvInfo, first_tree);
  // Counts the trees under the dialog as well, which would reveal a second one that tvInfo does
  // not point to.
  EXPECT_EQ(about.findChildren<QTreeWidget*>().size(), 1);
  EXPECT_EQ(about.ui().tvInfo->topLevelItemCount(), 2);
}

// The Profile Details item is still there for a user without rights; it just has no children.
TEST_F(AboutTest, NoRightsLeavesProfileDetailsEmpty) {
  LogOn("BOB", 2);
  TfrmAbout about;
  about.btnInfoClick();
  QTreeWidgetItem* profile = about.ui().tvInfo->topLevelItem(0)->child(0)->child(0);
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->text(0), "Profile Details");
  EXPECT_EQ(profile->childCount(), 0);
}

TEST_F(AboutTest, ServerTypesChooseTheConnectionLines) {
  LogOn("ANNE", 1);
  ServerInfo server;
  server.Version = "7.10";
  server.RegisteredOwner = "Dravenby";
  // 183845 seconds, put together from its parts so that each of the four units in the uptime line
  // has a different figure.
  server.UpSeconds = 2 * 86400 + 3 * 3600 + 4 * 60 + 5;
  server.MaxConnections = 50;
  server.ConnectionsInUse = 7;
  const QString data = "Location of Data : " + core::GlobalSettings().DataDir;
  const QStringList remote{
      "Registered to : Dravenby", "Server Uptime : 2 Days, 3 Hours, 4 Minutes, 5 Seconds.",
      "Maximum number of connections : 50", "Number of connections in use : 7"};
  // Type 3 leaves out the remote lines even though the server's figures are filled in. The unknown
  // type 9 loses only the Server Type line and keeps the remote ones.
  struct Case {
    int type;
    QStringList expected;
  } const cases[] = {
      {1, QStringList{"Advantage Server Version : 7.10", "Server Type : Novell Netware", data} +
              remote},
      {2,
       QStringList{"Advantage Server Version : 7.10", "Server Type : Windows NT", data} + remote},
      {3, {"Advantage Server Version : 7.10", "Server Type : Local", data}},
      {9, QStringList{"Advantage Server Version : 7.10", data} + remote},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    server.ServerType = c.type;
    // A new dialog for each case, as one that has built its tree would ignore the next server's
    // details.
    TfrmAbout about;
    about.SetServerInfo(server);
    about.btnInfoClick();
    EXPECT_EQ(Children(about.ui().tvInfo->topLevelItem(1)), c.expected);
  }
}

TEST_F(AboutTest, InformationDialogsCloseOnOk) {
  TfrmAbout about;
  // Shown without exec(), so the test goes on running and can click the button itself.
  about.show();
  QTest::mouseClick(about.ui().btnOK, Qt::LeftButton);
  EXPECT_EQ(about.result(), QDialog::Accepted);
  EXPECT_FALSE(about.isVisible());

  TfrmTutorial tutorial;
  EXPECT_EQ(tutorial.windowTitle(), "Tutorial");
  tutorial.show();
  QTest::mouseClick(tutorial.ui().BitBtn1, Qt::LeftButton);
  EXPECT_FALSE(tutorial.isVisible());

  TfrmCulvaneDemo demo;
  EXPECT_EQ(demo.windowTitle(), "The Culvane");
  demo.show();
  QTest::mouseClick(demo.ui().BitBtn1, Qt::LeftButton);
  EXPECT_FALSE(demo.isVisible());
}

}  // namespace
}  // namespace shell
