// The approval groups page: the tree from SECGRP, adding (named in the tree;
// a cancelled naming leaves nothing behind), renaming, deleting only what may
// go after a question, moves with their question and the refused drop onto a
// descendant, and the authorising employees' drop-down.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "admin/SecurityGroups.h"
#include "admin_fixture.h"

namespace admin {
namespace {

// Builds a small tree of approval groups with one approver, one member and one leaver, then drives
// the page through its own methods. Group 1 is the root, 2 and 3 lie under it, and 4 lies under 2.
// Most tests act on the page and then read SECGRP again through Groups, so they check what was
// stored as well as what the tree shows. Names are typed through AnswerEditor, which needs the
// host window to be active.
class SecurityGroupsTest : public testing::AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    LogOnWith(testing::AllRights());
    for (const auto& [id, parent, name] : std::vector<std::tuple<int, int, QString>>{
             {1, 0, "Head Office"}, {2, 1, "Sales"}, {3, 1, "Support"}, {4, 2, "Team"}})
      AddRow("SECGRP.DBF", {{"GROUP_ID", id}, {"PARENT_ID", parent}, {"DESCRIPT", name}});
    // Employee 1 approves for group 4. This is the only row of the table, which the delete test
    // relies on.
    AddRow("SECEMP.DBF", {{"GROUP_ID", 4}, {"EMP_HID", 1}, {"EMAIL", "Y"}});
    data::Table counters;
    counters.SetDatabaseName(data_dir_);
    counters.SetTableName("NEXTNO.DBF");
    counters.Open();
    counters.Edit();
    // The next group added therefore gets number 5, which the adding test looks for.
    counters.FieldByName("SEC_GROUP").SetAsInteger(4);  // the groups above were numbered
    counters.Post();
    AddEmployee(5, "Member");
    data::Table employees;
    employees.SetDatabaseName(data_dir_);
    employees.SetTableName("EMPLOYEE.DBF");
    employees.Open();
    ASSERT_TRUE(employees.Locate("EMP_HID", {5}));
    employees.Edit();
    // A member makes group 3 undeletable although it has no groups below it.
    employees.FieldByName("GROUP_ID").SetAsInteger(3);
    employees.Post();
    AddEmployee(6, "Leaver");
    // The table was opened before employee 6 was added, so this also needs the open table to see
    // the later row.
    ASSERT_TRUE(employees.Locate("EMP_HID", {6}));
    employees.Edit();
    // An end date of today already counts as having left.
    employees.FieldByName("END_DATE").SetAsDate(QDate::currentDate());
    employees.Post();
    host_.resize(800, 500);
    host_.show();
    host_.activateWindow();
    // Without an active window no widget has the keyboard focus, and AnswerEditor finds the
    // caption editor by that focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host_));
  }

  // "parent>caption" of every SECGRP row, by id.
  QStringList Groups() {
    // The three columns are read separately and joined by row number. Group 4 under group 2 gives
    // "4:2>Team".
    QStringList groups;
    const QStringList ids = Column("SECGRP.DBF", "GROUP_ID");
    const QStringList parents = Column("SECGRP.DBF", "PARENT_ID");
    const QStringList names = Column("SECGRP.DBF", "DESCRIPT");
    for (int i = 0; i < ids.size(); ++i) groups << ids[i] + ":" + parents[i] + ">" + names[i];
    return groups;
  }
  // Types `text` into the tree's open caption editor and ends with `key`.
  static void AnswerEditor(TfrmSecurityGroups& page, const QString& text, Qt::Key key) {
    // The editor exists only while a caption is being edited, so it is found through the focus and
    // then checked to belong to the tree.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(page.ui().tvGroups->isAncestorOf(editor));
    // Removes the caption the editor opened with; otherwise the typed text could be added to it.
    editor->clear();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, key);
    // Lets work queued by the closing editor finish before the caller looks at the table and the
    // tree.
    QApplication::processEvents();
  }

  QWidget host_;
};

TEST_F(SecurityGroupsTest, TheTreeAndWhatMayBeDeleted) {
  TfrmSecurityGroups page(&host_);
  page.show();
  QTreeWidget& tree = *page.ui().tvGroups;
  ASSERT_EQ(tree.topLevelItemCount(), 1);
  QTreeWidgetItem* root = tree.topLevelItem(0);
  EXPECT_EQ(root->text(0), "Head Office");
  ASSERT_EQ(root->childCount(), 2);
  EXPECT_EQ(root->child(0)->text(0), "Sales");
  EXPECT_EQ(root->child(1)->text(0), "Support");
  EXPECT_TRUE(root->isExpanded());
  struct Case {
    int group;
    bool deletable;
  } cases[] = {{1, false}, {2, false}, {3, false}, {4, true}};  // root, sub-groups, employees
  for (const Case& c : cases) {
    // PreparePopup sets the menu for the selected group, so the selection has to come first.
    page.SelectGroup(c.group);
    page.PreparePopup();
    EXPECT_EQ(page.ui().miDelete->isVisible(), c.deletable) << c.group;
  }
  page.SelectGroup(4);
  // The grid follows the selected group and shows the approver by name, not by number.
  EXPECT_EQ(page.ui().dbgEmployees->model()->rowCount(), 1);
  EXPECT_EQ(page.ui().dbgEmployees->model()->index(0, 0).data().toString(), "Ann Admin");
}

TEST_F(SecurityGroupsTest, AddRenameAndACancelledNaming) {
  TfrmSecurityGroups page(&host_);
  page.show();
  page.SelectGroup(2);
  page.AddGroup();
  AnswerEditor(page, "North", Qt::Key_Return);
  EXPECT_TRUE(Groups().contains("5:2>North")) << Groups().join(" ").toStdString();
  ASSERT_NE(page.Node(5), nullptr);
  EXPECT_EQ(page.Node(5)->parent(), page.Node(2));

  page.SelectGroup(3);
  page.AddGroup();
  AnswerEditor(page, "Never", Qt::Key_Escape);
  // Four groups from the start plus "North" make five; a row left by the cancelled one would make
  // six.
  EXPECT_EQ(Groups().size(), 5) << "a cancelled new group is not left behind";
  EXPECT_EQ(page.Node(6), nullptr);

  page.SelectGroup(4);
  page.RenameGroup();
  AnswerEditor(page, "Team A", Qt::Key_Return);
  EXPECT_TRUE(Groups().contains("4:2>Team A"));
  EXPECT_EQ(page.Node(4)->text(0), "Team A");
}

TEST_F(SecurityGroupsTest, DeleteAsksFirstAndTakesTheApproversAlong) {
  TfrmSecurityGroups page(&host_);
  page.show();
  page.SelectGroup(4);
  // The answers are replaced before each call, so a question is answered by this test and not by a
  // leftover.
  dialogs_.answers = {core::Answer::No};
  page.DeleteGroup();
  EXPECT_EQ(dialogs_.questions.back(), "Delete Team ?");
  EXPECT_EQ(Groups().size(), 4);
  dialogs_.answers = {core::Answer::Yes};
  page.DeleteGroup();
  EXPECT_FALSE(Groups().join(" ").contains(">Team"));
  // Group 4 had the only approver row, so an empty column means it went with the group.
  EXPECT_TRUE(Column("SECEMP.DBF", "GROUP_ID").isEmpty());
  EXPECT_EQ(page.Node(4), nullptr);

  page.SelectGroup(1);
  // The list still holds the questions asked about group 4, so the count is compared rather than
  // tested for being empty.
  const size_t asked = dialogs_.questions.size();
  page.DeleteGroup();
  EXPECT_EQ(dialogs_.questions.size(), asked) << "a root is not offered for deleting";
  EXPECT_EQ(Groups().size(), 3);
}

TEST_F(SecurityGroupsTest, MovesAskAndADropOntoADescendantIsRefused) {
  TfrmSecurityGroups page(&host_);
  page.show();
  // The first number is the group to move and the second its new parent. Group 4 lies under 2, so
  // the move would cut both off from the root. It is refused before any question is asked, as is a
  // move onto itself.
  EXPECT_FALSE(page.MoveGroup(2, 4)) << "Sales under its own Team would be a loop";
  EXPECT_FALSE(page.MoveGroup(2, 2));
  EXPECT_TRUE(dialogs_.questions.empty());

  dialogs_.answers = {core::Answer::No};
  EXPECT_FALSE(page.MoveGroup(4, 3));
  EXPECT_EQ(dialogs_.questions.back(), "Move Team to Support");
  // After the answer No the stored parent is still 2; only Yes below changes it to 3.
  EXPECT_TRUE(Groups().contains("4:2>Team"));

  dialogs_.answers = {core::Answer::Yes};
  EXPECT_TRUE(page.MoveGroup(4, 3));
  EXPECT_TRUE(Groups().contains("4:3>Team"));
  EXPECT_EQ(page.Node(4)->parent(), page.Node(3));
}

TEST_F(SecurityGroupsTest, TheDropDownListsCurrentEmployeesWithoutUsersInRed) {
  TfrmSecurityGroups page(&host_);
  page.show();
  ui::DBLookupCombo& combo = *page.ui().cbEmployee;
  QStringList names;
  for (int row = 0; row < combo.count(); ++row) names << combo.itemText(row);
  EXPECT_EQ(names, (QStringList{"Ann Admin", "Ann Member"})) << "the leaver is not offered";
  // An invalid colour means that the row has none of its own.
  EXPECT_FALSE(combo.ListRowColor(0).isValid());
  EXPECT_EQ(combo.ListRowColor(1), QColor(Qt::red));
  EXPECT_FALSE(page.DropDownTextColor(0, true).isValid());
  EXPECT_EQ(page.DropDownTextColor(1, false), QColor(Qt::red));
  // For the employee without a user, the second argument turns the red into yellow.
  EXPECT_EQ(page.DropDownTextColor(1, true), QColor(Qt::yellow));
}

}  // namespace
}  // namespace admin
