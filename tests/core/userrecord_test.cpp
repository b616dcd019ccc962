// The logged-on user: rights of the profile, the approve right, the approval
// group walk, the stored password and the audit name.
#include "core/userrecord.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>
#include <QVariant>

#include "core/dmDBF.h"
#include "core/globals.h"
#include "core/password.h"
#include "data/data.h"
#include "fixture.h"

namespace core {
namespace {

using testing::Row;

class UserRecordTest : public testing::DataDirTest {
 protected:
  // The logged-on user is a process-wide shared pointer. Clearing it here also covers a test that
  // leaves early on a failed ASSERT, before its own reset, so no later test starts with somebody
  // logged on.
  void TearDown() override {
    GlobalSettings().User.reset();
    DataDirTest::TearDown();
  }

  // A profile granting the listed columns ("Y"); the others hold "N".
  void AddProfile(int id, const QStringList& granted) {
    // A name in `granted` that matches none of the columns below is ignored without a failure, so
    // a misspelled column grants nothing.
    Row row{{"PROFILE_ID", id}, {"PROF_DESC", "Profile"}};
    for (const char* column :
         {"ALLOWED_ON", "MOD_USERS", "MOD_PARAMS", "AUDIT", "PERSONNEL", "ABSENCES", "PAYRECS",
          "TIMESHEETS", "REQUEST", "REPORTS", "CALENDAR"})
      row.push_back({column, granted.contains(column) ? "Y" : "N"});
    AddRow("USERPROF", row);
  }
  // Parent 0 makes a top group. Rows are simply appended, so calling this twice with one id gives
  // that group two rows, which the loop test relies on.
  void AddGroup(int id, int parent) {
    AddRow("SECGRP", {{"GROUP_ID", id}, {"DESCRIPT", "Group"}, {"PARENT_ID", parent}});
  }
  void AddApprover(int group, int employee) {
    AddRow("SECEMP", {{"GROUP_ID", group}, {"EMP_HID", employee}, {"EMAIL", "N"}});
  }
  // Groups 1 (top) -> 4 -> 7 and 1 -> 5, and an unrelated top group 2.
  void AddGroupTree() {
    // Group 7 is added last, yet the expected lists put it straight after its parent 4 and before
    // 4's sibling 5, because the walk goes down a branch before it moves sideways.
    AddGroup(1, 0);
    AddGroup(4, 1);
    AddGroup(5, 1);
    AddGroup(2, 0);
    AddGroup(7, 4);
  }
};

constexpr int kPerson = 42;

TEST_F(UserRecordTest, RightsCaptionsAndFlagsOfProfiles) {
  const QStringList all{"ALLOWED_ON", "MOD_USERS", "MOD_PARAMS", "AUDIT",
                        "PERSONNEL",  "ABSENCES",  "PAYRECS",    "TIMESHEETS",
                        "REQUEST",    "REPORTS",   "CALENDAR"};
  // The masks are sums of single bits: MOD_USERS alone gives 0x0102, its own 0x0002 plus the
  // approve bit 0x0100. REQUEST counts only for a user linked to an employee: 0x0201 for kPerson,
  // but just 0x0001 and no caption for person 0. Captions are compared in order, so a new right
  // needs its caption in the right place.
  const struct {
    QStringList granted;
    int person_id;
    uint16_t rights;
    QStringList captions;
    bool browser;
    bool employees;
  } cases[] = {
      {{"ALLOWED_ON", "AUDIT"}, 0, 0x0009, {"View Audit Trail"}, false, false},
      {{"ALLOWED_ON", "REQUEST"}, 0, 0x0001, {}, false, false},
      {{"ALLOWED_ON", "REQUEST"},
       kPerson,
       0x0201,
       {"Submit personal holiday requests"},
       true,
       false},
      {{"CALENDAR"}, kPerson, 0x2000, {"View Calendar"}, false, false},
      {{"PAYRECS"}, 0, 0x0040, {"View / Modify Pay Records"}, true, true},
      {{"ABSENCES"}, 0, 0x0020, {"View / Modify Absneces"}, true, true},
      {{"REPORTS"}, 0, 0x1000, {"View Reports"}, true, false},
      {{"MOD_PARAMS"}, 0, 0x0004, {"Modify Parameters"}, true, false},
      {{"TIMESHEETS"}, 0, 0x0080, {"View / Modify Timesheets"}, true, false},
      {{"MOD_USERS"}, 0, 0x0102, {"Modify Users", "Can Approve Absences"}, true, false},
      {all,
       kPerson,
       0x33ff,
       {"Modify Users", "Modify Parameters", "View Audit Trail", "View / Modify Employee Records",
        "View Reports", "View / Modify Absneces", "View / Modify Timesheets",
        "View / Modify Pay Records", "Submit personal holiday requests", "View Calendar",
        "Can Approve Absences"},
       true,
       true},
  };
  // Each case gets a profile id of its own, since the rows of earlier cases stay in the table.
  int profile_id = 0;
  for (const auto& c : cases) {
    AddProfile(++profile_id, c.granted);
    const TUserRecord user(1, "ALICE", "pw", profile_id, c.person_id);
    SCOPED_TRACE(c.granted.join(",").toStdString());
    EXPECT_EQ(user.Rights, c.rights);
    EXPECT_EQ(user.RightsText, c.captions);
    EXPECT_EQ(user.CanUseBrowser, c.browser);
    EXPECT_EQ(user.CanSeeEmployees, c.employees);
    // No groups exist in this test, so the list holds only its fixed first entry, even for the
    // cases that have an employee.
    EXPECT_EQ(user.ManagedGroupIds, "-1");
  }
}

TEST_F(UserRecordTest, OnlyAnExactYGrantsARight) {
  // AUDIT is the control: its "Y" shows that the row was found and read, so the missing rights
  // come from the values "y" and "T". Columns left unset grant nothing either.
  AddRow("USERPROF", {{"PROFILE_ID", 1}, {"ALLOWED_ON", "y"}, {"AUDIT", "Y"}, {"REPORTS", "T"}});
  const TUserRecord user(1, "ALICE", "", 1, 0);
  EXPECT_EQ(user.Rights, kRightAudit);
}

TEST_F(UserRecordTest, NoProfileRowOrProfileZeroGivesNoRights) {
  // Profile 1 has rights and the employee authorises the top group, so a fallback to another
  // profile or a stray walk would show up in the checks below.
  AddProfile(1, {"ALLOWED_ON", "PERSONNEL"});
  AddGroupTree();
  AddApprover(1, kPerson);
  // 0 stands for no profile at all, 99 for an id without a row; both must end the same way.
  for (int profile_id : {0, 99}) {
    const TUserRecord user(7, "BOB", "pw", profile_id, kPerson);
    SCOPED_TRACE(profile_id);
    EXPECT_EQ(user.Rights, 0);
    EXPECT_TRUE(user.RightsText.isEmpty());
    EXPECT_FALSE(user.CanUseBrowser);
    EXPECT_FALSE(user.CanSeeEmployees);
    EXPECT_EQ(user.ManagedGroupIds, "-1");  // no group walk either
    EXPECT_EQ(user.UserCode, 7);
    EXPECT_EQ(user.UserName, "BOB");
    EXPECT_EQ(user.Password, "pw");
    EXPECT_EQ(user.PersonId, kPerson);
    EXPECT_EQ(user.ProfileId, profile_id);
  }
}

TEST_F(UserRecordTest, ManagedGroupsFromTheGroupTree) {
  AddProfile(1, {"ALLOWED_ON", "REQUEST"});
  AddGroupTree();
  // Each case is another employee, so one tree serves them all.
  const struct {
    int person_id;
    std::vector<int> authorises;
    // Authorising a group brings in everything below it: employee 10 has a row for group 4 only,
    // yet also gets its child 7.
    QString ids;
  } cases[] = {
      {10, {4}, "-1,4,7"},
      {11, {1}, "-1,1,4,7,5"},
      {12, {7, 1}, "-1,1,4,7,5"},  // listed once, in walk order
      {13, {5, 2}, "-1,5,2"},
      {14, {7}, "-1,7"},
      {15, {}, "-1"},
  };
  // All approver rows are stored before the first user is built, so each case also shows that
  // other employees' rows are left out.
  for (const auto& c : cases)
    for (int group : c.authorises) AddApprover(group, c.person_id);
  AddApprover(1, 0);  // a row for "no employee" must not count
  for (const auto& c : cases) {
    const TUserRecord user(1, "ALICE", "", 1, c.person_id);
    SCOPED_TRACE(c.ids.toStdString());
    EXPECT_EQ(user.ManagedGroupIds, c.ids);
    EXPECT_EQ(user.ManagedGroups.join(","), c.ids);
    EXPECT_EQ(user.ManagedGroups.front(), "-1");
    const bool approves = c.ids != "-1";
    EXPECT_EQ(user.HasRight(kRightApprove), approves);
    EXPECT_EQ(user.RightsText.contains("Can Approve Absences"), approves);
    if (approves) {
      // The approve right is known only after the walk, and its caption comes after those of the
      // profile.
      EXPECT_EQ(user.RightsText.back(), "Can Approve Absences");
    }
  }
  const TUserRecord nobody(1, "ALICE", "", 1, 0);  // no employee of one's own: no walk
  EXPECT_EQ(nobody.ManagedGroupIds, "-1");
  EXPECT_FALSE(nobody.HasRight(kRightApprove));
}

TEST_F(UserRecordTest, ModifyUsersSkipsTheWalkAndApproves) {
  AddProfile(1, {"ALLOWED_ON", "MOD_USERS"});
  AddGroupTree();
  // With this row a walk would give "-1,1,4,7,5". The bare "-1" below proves that none took place,
  // so the approve right comes from MOD_USERS itself.
  AddApprover(1, kPerson);
  const TUserRecord user(1, "ADMIN", "", 1, kPerson);
  EXPECT_EQ(user.ManagedGroupIds, "-1");
  EXPECT_EQ(user.ManagedGroups, QStringList{"-1"});
  EXPECT_EQ(user.Rights, kRightAllowedOn | kRightModUsers | kRightApprove);
}

TEST_F(UserRecordTest, LoopsInParentIdEnd) {
  AddProfile(1, {"ALLOWED_ON"});
  AddGroup(1, 0);
  AddGroup(2, 1);
  AddGroup(1, 2);  // a second row for group 1 closes the loop 1 -> 2 -> 1
  AddGroup(8, 9);  // 8 <-> 9, not reachable from the top
  AddGroup(9, 8);
  AddGroup(3, 3);  // its own parent
  AddApprover(1, kPerson);

  TUserRecord user(1, "ALICE", "", 1, kPerson);
  EXPECT_EQ(user.ManagedGroupIds, "-1,1,2");
  EXPECT_TRUE(user.HasRight(kRightApprove));

  // Person 0 keeps the constructor from walking, so the direct calls below start from a list that
  // holds only "-1".
  TUserRecord loose(1, "ALICE", "", 1, 0);
  // The group passed in is the parent whose children are visited, and true treats them as already
  // authorised. From 8 the walk lists its child 9, then 9's child 8, and stops at the repeat.
  // Later calls add to the list and do not restart it.
  loose.LoadManagedGroups(kPerson, 8, true);
  EXPECT_EQ(loose.ManagedGroupIds, "-1,9,8");
  loose.LoadManagedGroups(kPerson, 3, true);
  EXPECT_EQ(loose.ManagedGroupIds, "-1,9,8,3");
  loose.LoadManagedGroups(kPerson, 8, false);  // nobody authorises: nothing new
  EXPECT_EQ(loose.ManagedGroups.join(","), "-1,9,8,3");
}

TEST_F(UserRecordTest, StoredPasswordSurvivesTheUsersTable) {
  const TUserRecord typed(1, "ALICE", "Secret", 0, 0);
  AddRow("USERS", {{"USER_CODE", 1},
                   {"USER_NAME", "ALICE"},
                   {"PASSWRD", typed.EncodePassword()},
                   {"PROFILE_ID", 0}});
  // The value is read back through the table, not taken from EncodePassword, so the check covers
  // what the column does to it, padding included.
  data::Table users;
  users.SetDatabaseName(data_dir_);
  users.SetTableName("USERS");
  users.Open();
  const QString stored = users.FieldByName("PASSWRD").AsString();
  EXPECT_EQ(stored.trimmed().size(), kStoredPasswordLength);
  // The stored text must differ from the upper-cased password padded to 20 characters.
  EXPECT_NE(stored.toUpper(), QString("SECRET").leftJustified(20));
  for (const char* attempt : {"Secret", "SECRET", "secret"})
    EXPECT_TRUE(TUserRecord(1, "ALICE", attempt, 0, 0).CheckPassword(stored)) << attempt;
  // A correct beginning is not enough; the whole password has to match.
  EXPECT_FALSE(TUserRecord(1, "ALICE", "Secre", 0, 0).CheckPassword(stored));
  EXPECT_TRUE(TUserRecord(1, "ALICE", "", 0, 0).CheckPassword(""));
}

TEST_F(UserRecordTest, AuditRowsCarryTheLoggedOnUsersName) {
  AddProfile(1, {"ALLOWED_ON"});
  // WriteAudit takes no user, so the name in the audit row has to come from this global.
  GlobalSettings().User = std::make_shared<TUserRecord>(3, "CAROL", "", 1, 0);
  EXPECT_EQ(CurrentUserName(), "CAROL");
  {
    // The inner scope destroys the module before the audit table is opened for reading.
    TDBFDataModule module;
    module.WriteAudit("Logged On");
  }
  data::Table audit;
  audit.SetDatabaseName(data_dir_);
  audit.SetTableName("AUDIT");
  audit.Open();
  ASSERT_EQ(audit.RecordCount(), 1);
  audit.First();
  EXPECT_EQ(audit.FieldByName("USER").AsString().trimmed(), "CAROL");
  EXPECT_EQ(audit.FieldByName("ACTION").AsString().trimmed(), "Logged On");
  GlobalSettings().User.reset();
  // With nobody logged on the name is empty; the null pointer is not dereferenced.
  EXPECT_EQ(CurrentUserName(), "");
}

}  // namespace
}  // namespace core
