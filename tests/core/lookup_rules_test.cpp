// The rules of the lookup tables, titles, holiday years, profiles, users,
// approval groups, the per-employee detail tables, the time-sheet work table
// and the mapping tables, on a fresh data directory with a logged-on user.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/catalogue.h"
#include "core/dialogs.h"
#include "core/dmDBF.h"
#include "core/globals.h"
#include "core/password.h"
#include "core/userrecord.h"
#include "fixture.h"
#include "scripted_dialogs.h"

namespace core {
namespace {

using testing::DataDirTest;
using testing::Row;

// Checks the rules that TDBFDataModule applies when rows are appended, edited, posted or deleted.
// SetUp stores two profiles, one user and two employees and then logs that user on. A test takes a
// module from Module(), changes rows through its tables and looks at the stored fields, the audit
// rows and the dialogs that were shown. FakeOwner plays the window that owns the module, and its
// kind and document steer some of the rules. Refusals come in two forms: an exception that carries
// the text, or a dialog followed by EAbort.
QDate D(int y, int m, int d) { return QDate(y, m, d); }

// The kind is fixed at construction, while the other members are public so that a test can set
// them before a post. The password is not part of the ModuleOwner methods overridden here; tests
// hand it to PostUser themselves.
class FakeOwner : public ModuleOwner {
 public:
  explicit FakeOwner(OwnerKind kind) : kind_(kind) {}
  OwnerKind Kind() const override { return kind_; }
  void SetModified() override { ++modified; }
  // Hands over the bytes whatever the state is, so a rule has to go by the returned state and not
  // by whether bytes arrived.
  DocumentState Document(QByteArray* bytes) const override {
    *bytes = document;
    return document_state;
  }

  // Counts the SetModified calls, so a test can tell none from one.
  int modified = 0;
  QString password;
  QByteArray document;
  DocumentState document_state = DocumentState::Unchanged;

 private:
  OwnerKind kind_;
};

// These match the numbers the rules give out in SetUp, where the rows are added in this order and
// the result is checked. Changing that order breaks the constants.
constexpr int kAdminProfile = 1;
constexpr int kClerkProfile = 2;
constexpr int kAdminCode = 1;

class LookupRulesTest : public DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    // The former services are kept so that TearDown can put them back; dialogs_ dies with the
    // fixture and must not stay installed.
    previous_ = InstallUiServices(&dialogs_);
    {
      TDBFDataModule dm;
      // Numbered by the rules, so the counters stay ahead of the stored keys.
      Add(dm.tblUserProf, {{"PROF_DESC", "Admin"}});
      EXPECT_EQ(dm.tblUserProf.FieldByName("PROFILE_ID").AsInteger(), kAdminProfile);
      Add(dm.tblUserProf, {{"PROF_DESC", "Clerk"}});
      EXPECT_EQ(dm.tblUserProf.FieldByName("PROFILE_ID").AsInteger(), kClerkProfile);
      for (const char* right : {"ALLOWED_ON", "MOD_USERS", "MOD_PARAMS", "AUDIT"}) {
        // Goes back to the Admin row, the first one, before each edit. The last row added is
        // Clerk, and without this the rights could land there.
        dm.tblUserProf.First();
        dm.tblUserProf.Edit();
        dm.tblUserProf.FieldByName(right).SetAsString("Y");
        dm.tblUserProf.Post();
      }
      Add(dm.tblUsers, {{"USER_NAME", "ADMIN"},
                        {"PASSWRD", HashPassword("secret")},
                        {"PERSON_ID", 5},
                        {"PROFILE_ID", kAdminProfile}});
      EXPECT_EQ(dm.tblUsers.FieldByName("USER_CODE").AsInteger(), kAdminCode);
      Add(dm.tblEmployee, {{"EMP_HID", 5}, {"EMP_NUM", "E5"}, {"SURNAME", "Byrne"}});
      Add(dm.tblEmployee, {{"EMP_HID", 6}, {"EMP_NUM", "E6"}, {"SURNAME", "Walsh"}});
    }
    // Must agree with the USERS row stored above: same code, name, password, profile and employee.
    // The log-on comes after the setup rows, and the approval group test relies on those rows
    // leaving nothing in the audit list.
    GlobalSettings().User =
        std::make_shared<TUserRecord>(kAdminCode, "ADMIN", "secret", kAdminProfile, 5);
  }
  void TearDown() override {
    // The module goes first, while its owner, the scripted dialogs and the data directory still
    // exist.
    dm_.reset();
    InstallUiServices(previous_);
    DataDirTest::TearDown();
  }

  // Opens the table if needed, sets the columns in the order given and posts, so the table's rules
  // run. The cursor is then on the new row, which is how callers read the number it got. If Post
  // throws, the row stays in insert state and the caller has to cancel it.
  static void Add(data::Table& table, const Row& row) {
    table.EnsureOpen();
    table.Append();
    for (const auto& [column, value] : row) table.FieldByName(column).SetAsVariant(value);
    table.Post();
  }

  // A new USERS row posted with the password typed in the owner.
  void AddUser(TDBFDataModule& dm, const Row& row) {
    dm.tblUsers.EnsureOpen();
    dm.tblUsers.Append();
    for (const auto& [column, value] : row) dm.tblUsers.FieldByName(column).SetAsVariant(value);
    // PostUser takes the typed password as an argument, so the password is not among the row's
    // columns.
    dm.PostUser(owner_->password);
  }

  // Drops the old module before its owner is replaced, since the module was given a raw pointer to
  // that owner. References from an earlier call are dead afterwards, and owner_ is a new object,
  // so its password and document must be set after this call. A loop that calls it starts each
  // pass with a new module on the same files.
  TDBFDataModule& Module(OwnerKind kind = OwnerKind::None) {
    dm_.reset();
    owner_ = std::make_unique<FakeOwner>(kind);
    dm_ = std::make_unique<TDBFDataModule>(owner_.get());
    return *dm_;
  }

  testing::ScriptedDialogs dialogs_;
  UiServices* previous_ = nullptr;
  std::unique_ptr<FakeOwner> owner_;
  // Declared after owner_, so it is destroyed first if TearDown has not released it already.
  std::unique_ptr<TDBFDataModule> dm_;
};

// --- the lookup pattern

struct LookupCase {
  // A pointer to member, so one list of cases can be applied to the new module that every pass
  // creates.
  data::Table TDBFDataModule::*table;
  const char* key;
  const char* description;
  const char* noun;
};

TEST_F(LookupRulesTest, LookupTablesNumberNewRowsAndAuditAddsAndUpdates) {
  const LookupCase cases[] = {
      {&TDBFDataModule::tblTransCode, "TRANS_CODE", "DESCRIPT", "Absence Type"},
      {&TDBFDataModule::tblPeriod, "PRD_CODE", "PRD_DESC", "Period"},
      {&TDBFDataModule::tblLocation, "LOC_CODE", "LOC_DESC", "Location"},
      {&TDBFDataModule::tblHolidays, "HOL_CODE", "HOL_DESC", "Holiday"},
      {&TDBFDataModule::tblDeptHead, "DEPT_CODE", "DEPT_DESC", "Department"},
      {&TDBFDataModule::tblStatus, "STAT_CODE", "STAT_DESC", "Status"},
      {&TDBFDataModule::tblJob, "JOB_CODE", "DESCRIPT", "Job Title"},
      {&TDBFDataModule::tblJobCode, "JOB_CODE", "DESCRIPT", "Job Code"},
      {&TDBFDataModule::tblMarital, "MAR_HID", "DESCRIPT", "Marital Status"},
      {&TDBFDataModule::tblUserProf, "PROFILE_ID", "PROF_DESC", "User Profile"},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.noun);
    TDBFDataModule& dm = Module();
    // The member access in c.table binds tighter than ".*", so no brackets are needed.
    data::Table& table = dm.*c.table;
    Add(table, {{c.description, "First"}});
    const qint64 first = table.FieldByName(c.key).AsInteger();
    // A key of 0 counts as not given: the row gets the next number, just like the first row, which
    // set no key at all.
    Add(table, {{c.key, 0}, {c.description, "Second"}});
    const qint64 second = table.FieldByName(c.key).AsInteger();
    // Checked only to be above 0, since the profile table already holds rows 1 and 2 from SetUp
    // while other tables start empty.
    EXPECT_GT(first, 0);
    EXPECT_EQ(second, first + 1);
    // A key other than 0 is kept as it is, even far ahead of the counter.
    Add(table, {{c.key, 900}, {c.description, "Kept"}});
    EXPECT_EQ(table.FieldByName(c.key).AsInteger(), 900);

    ASSERT_TRUE(table.Locate(c.key, {second}));
    table.Edit();
    table.FieldByName(c.description).SetAsString("Renamed");
    table.Post();
    const QStringList audit = AuditActions();
    ASSERT_GE(audit.size(), 4);
    // The audit list grows over all passes, so just the last four rows belong to this table. The
    // size check before it keeps the start position from going negative. The update is logged
    // under the new description.
    EXPECT_EQ(audit.mid(audit.size() - 4),
              (QStringList{QString("ADMIN|Added %1 : First").arg(c.noun),
                           QString("ADMIN|Added %1 : Second").arg(c.noun),
                           QString("ADMIN|Added %1 : Kept").arg(c.noun),
                           QString("ADMIN|Updated %1 : Renamed").arg(c.noun)}));
  }
}

TEST_F(LookupRulesTest, NewRowsGetTheirDefaults) {
  TDBFDataModule& dm = Module();
  dm.tblPeriod.Open();
  dm.tblPeriod.Append();
  EXPECT_DOUBLE_EQ(dm.tblPeriod.FieldByName("RATIO").AsFloat(), 1.0);
  // Cancelled, like the other rows in this test: defaults are set by Append, so nothing has to be
  // stored to see them.
  dm.tblPeriod.Cancel();
  dm.tblLocation.Open();
  dm.tblLocation.Append();
  // The null check is needed because the default has to be a real 0 and not a blank.
  EXPECT_FALSE(dm.tblLocation.FieldByName("FIRST_DAY").IsNull());
  EXPECT_EQ(dm.tblLocation.FieldByName("FIRST_DAY").AsInteger(), 0);
  dm.tblLocation.Cancel();
  dm.tblUserProf.Open();
  dm.tblUserProf.Append();
  // Passes over the first two columns and expects "N" in all the rest, so a later column with
  // another default would fail here.
  for (int i = 2; i < dm.tblUserProf.FieldCount(); ++i)
    EXPECT_EQ(dm.tblUserProf.FieldAt(i).AsString(), "N")
        << dm.tblUserProf.FieldAt(i).FieldName().toStdString();
  dm.tblUserProf.Cancel();
  dm.tblEmployee.Open();
  dm.tblEmpRef.Open();
  dm.tblEmpRef.Append();
  EXPECT_EQ(dm.tblEmpRef.FieldByName("CONTACTED").AsString(), "N");
  dm.tblEmpRef.Cancel();

  for (data::Table* mapping :
       {&dm.tblimDept, &dm.tblImGrade, &dm.tblImJobT, &dm.tblImStat, &dm.tblImLoc}) {
    SCOPED_TRACE(mapping->TableName().toStdString());
    mapping->Open();
    mapping->Append();
    EXPECT_EQ(mapping->FieldByName("IN_USE").AsString(), "N");
    EXPECT_EQ(mapping->FieldByName("DUMP").AsString(), "N");
    mapping->Cancel();
  }
  dm.tblImMarit.Open();
  dm.tblImMarit.Append();
  // Unlike the five mapping tables above, this one gets no default, and IN_USE stays null.
  EXPECT_TRUE(dm.tblImMarit.FieldByName("IN_USE").IsNull());
  dm.tblImMarit.Cancel();
}

// --- titles

TEST_F(LookupRulesTest, TitlesRefuseDuplicatesAndBlanks) {
  TDBFDataModule& dm = Module();
  Add(dm.tblTitles, {{"TITLE", "MR"}});
  EXPECT_EQ(AuditActions().back(), "ADMIN|Added Title : MR");

  Add(dm.tblTitles, {{"TITLE", "Dr"}});
  // Case does not matter in the comparison: "Mr" clashes with the stored "MR", and "DR" with "Dr".
  for (const char* duplicate : {"MR", "Mr", "DR", "dr"}) {
    SCOPED_TRACE(duplicate);
    dm.tblTitles.Append();
    dm.tblTitles.FieldByName("TITLE").SetAsString(duplicate);
    try {
      dm.tblTitles.Post();
      // Reached only when Post did not throw. ADD_FAILURE records the failure and lets the loop go
      // on.
      ADD_FAILURE() << "duplicate title stored";
    } catch (const data::Exception& e) {
      EXPECT_EQ(e.Message(), "Duplicate Titles are not allowed.");
    }
    // A refused post leaves the row in insert state, so it has to be cancelled before the next
    // Append.
    EXPECT_EQ(dm.tblTitles.State(), data::DataSetState::kInsert);
    dm.tblTitles.Cancel();
  }
  dm.tblTitles.Append();
  dm.tblTitles.FieldByName("TITLE").SetAsString("");
  try {
    dm.tblTitles.Post();
    ADD_FAILURE() << "blank title stored";
  } catch (const data::Exception& e) {
    EXPECT_EQ(e.Message(), "Blank Titles are not allowed.");
  }
  dm.tblTitles.Cancel();

  ASSERT_TRUE(dm.tblTitles.Locate("TITLE", {"MR"}));
  dm.tblTitles.Edit();
  // "Mr" equals the row's own old title once case is ignored, so the check has to leave out the
  // row being edited.
  dm.tblTitles.FieldByName("TITLE").SetAsString("Mr");
  EXPECT_NO_THROW(dm.tblTitles.Post());  // the row itself is no duplicate
  EXPECT_EQ(dm.tblTitles.RecordCount(), 2);
}

// --- holiday years

TEST_F(LookupRulesTest, HolidayYearsNeverOverlapAndStartBeforeTheyEnd) {
  {
    TDBFDataModule& dm = Module();
    Add(dm.tblYears,
        {{"DESCRIPT", "2025"}, {"YEAR_START", D(2025, 1, 1)}, {"YEAR_END", D(2025, 12, 31)}});
    EXPECT_GT(dm.tblYears.FieldByName("YEAR_CODE").AsInteger(), 0);
  }
  struct Case {
    const char* name;
    QString descript;
    QDate start, end;
    QString refusal;  // empty: stored
  };
  // Both end days belong to a year, so sharing one day is an overlap: a start on 31/12/2025 or an
  // end on 1/1/2025 hits the stored 2025. The 2026 row is stored on the first pass and stays for
  // the later ones. The cases on order and blanks use dates clear of both years, so that no
  // overlap can be the reason for their refusal.
  const Case cases[] = {
      {"next year", "2026", D(2026, 1, 1), D(2026, 12, 31), ""},
      {"starts on the last day", "X", D(2025, 12, 31), D(2026, 6, 30), "Overlaps other years"},
      {"inside", "X", D(2025, 3, 1), D(2025, 4, 1), "Overlaps other years"},
      {"enclosing", "X", D(2024, 6, 1), D(2027, 6, 1), "Overlaps other years"},
      {"ends on the first day", "X", D(2024, 6, 1), D(2025, 1, 1), "Overlaps other years"},
      {"start after end", "X", D(2024, 6, 1), D(2024, 1, 1), "Year start must be before year end"},
      {"one day", "X", D(2024, 6, 1), D(2024, 6, 1), "Year start must be before year end"},
      {"no description", "", D(2023, 1, 1), D(2023, 12, 31), "Year description must be entered"},
      {"no start", "X", QDate(), D(2023, 12, 31), "Year start must be entered"},
      {"no end", "X", D(2023, 1, 1), QDate(), "Year end must be entered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Messages of the previous pass would upset the count of exactly one below.
    dialogs_.shown.clear();
    TDBFDataModule& dm = Module();
    dm.tblYears.Open();
    const int before = dm.tblYears.RecordCount();
    dm.tblYears.Append();
    dm.tblYears.FieldByName("DESCRIPT").SetAsString(c.descript);
    // An invalid QDate stands for a start that was not entered.
    dm.tblYears.FieldByName("YEAR_START").SetAsDate(c.start);
    dm.tblYears.FieldByName("YEAR_END").SetAsDate(c.end);
    if (c.refusal.isEmpty()) {
      EXPECT_NO_THROW(dm.tblYears.Post());
      EXPECT_EQ(dm.tblYears.RecordCount(), before + 1);
      continue;
    }
    // The reason goes to an information dialog and Post throws EAbort, whereas a refused title
    // carries its text in the exception.
    EXPECT_THROW(dm.tblYears.Post(), data::EAbort);
    EXPECT_EQ(dm.tblYears.State(), data::DataSetState::kInsert);
    // An ASSERT, because the next lines index the first entry.
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].kind, MessageKind::Information);
    EXPECT_EQ(dialogs_.shown[0].text, c.refusal);
    dm.tblYears.Cancel();
  }
}

TEST_F(LookupRulesTest, SavingAYearDoesNotOverlapItself) {
  TDBFDataModule& dm = Module();
  Add(dm.tblYears,
      {{"DESCRIPT", "2025"}, {"YEAR_START", D(2025, 1, 1)}, {"YEAR_END", D(2025, 12, 31)}});
  dm.tblYears.Edit();
  // The new range, 1 January to 30 December, lies inside the row's own stored one, so a check that
  // counted the row itself would refuse it.
  dm.tblYears.FieldByName("YEAR_END").SetAsDate(D(2025, 12, 30));
  EXPECT_NO_THROW(dm.tblYears.Post());
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_EQ(AuditActions().back(), "ADMIN|Updated Year : 2025");
}

// --- profiles

TEST_F(LookupRulesTest, OwnProfileKeepsItsAdministrationRights) {
  TDBFDataModule& dm = Module();
  dm.tblUserProf.Open();
  // All five rights are taken from both profiles. The post is not refused: for the profile of the
  // logged-on user it puts four of them back to "Y", while Clerk loses them all.
  for (int profile : {kAdminProfile, kClerkProfile}) {
    SCOPED_TRACE(profile);
    ASSERT_TRUE(dm.tblUserProf.Locate("PROFILE_ID", {profile}));
    dm.tblUserProf.Edit();
    for (const char* right : {"ALLOWED_ON", "MOD_USERS", "MOD_PARAMS", "AUDIT", "REPORTS"})
      dm.tblUserProf.FieldByName(right).SetAsString("N");
    dm.tblUserProf.Post();
    const QString kept = profile == kAdminProfile ? "Y" : "N";
    for (const char* right : {"ALLOWED_ON", "MOD_USERS", "MOD_PARAMS", "AUDIT"})
      EXPECT_EQ(dm.tblUserProf.FieldByName(right).AsString(), kept) << right;
    // REPORTS is not among the protected rights, so it stays "N" on one's own profile too.
    EXPECT_EQ(dm.tblUserProf.FieldByName("REPORTS").AsString(), "N");
  }
}

TEST_F(LookupRulesTest, ProfileInUseCannotBeDeleted) {
  TDBFDataModule& dm = Module();
  dm.tblUserProf.Open();
  ASSERT_TRUE(dm.tblUserProf.Locate("PROFILE_ID", {kAdminProfile}));
  // The ADMIN user stored in SetUp still points to this profile.
  EXPECT_THROW(dm.tblUserProf.Delete(), data::Exception);
  EXPECT_EQ(dm.tblUserProf.RecordCount(), 2);
}

// --- users

TEST_F(LookupRulesTest, UsersPageNeedsProfileAndEmployee) {
  struct Case {
    int profile, person;
    QString error;
  };
  // A link of 0 means none. Each case leaves out one link and fills in the other, so that just one
  // message can apply.
  for (const Case& c : {Case{0, 6, "A user profile must be linked to a user."},
                        Case{kClerkProfile, 0, "An employee must be linked to a user."}}) {
    dialogs_.shown.clear();
    TDBFDataModule& dm = Module(OwnerKind::Users);
    dm.tblUsers.Open();
    dm.tblUsers.Append();
    dm.tblUsers.FieldByName("USER_NAME").SetAsString("CLERK");
    dm.tblUsers.FieldByName("PROFILE_ID").SetAsInteger(c.profile);
    dm.tblUsers.FieldByName("PERSON_ID").SetAsInteger(c.person);
    EXPECT_THROW(dm.tblUsers.Post(), data::EAbort);
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    // Compared as a pair, so the kind and the text of the message are checked together.
    EXPECT_EQ(std::make_pair(dialogs_.shown[0].kind, dialogs_.shown[0].text),
              std::make_pair(MessageKind::Error, c.error));
    dm.tblUsers.Cancel();
  }
}

TEST_F(LookupRulesTest, UserNamesMustBeUniqueAndNotBlank) {
  struct Case {
    QString name, error;
  };
  for (const Case& c : {Case{"ADMIN", "Duplicate User Names are not allowed."},
                        Case{"admin", "Duplicate User Names are not allowed."},
                        Case{"", "Blank User Names are not allowed."}}) {
    SCOPED_TRACE(c.name.toStdString());
    TDBFDataModule& dm = Module(OwnerKind::Users);
    dm.tblUsers.Open();
    dm.tblUsers.Append();
    dm.tblUsers.FieldByName("USER_NAME").SetAsString(c.name);
    // Profile and employee are both filled in, so the name is the one thing left to refuse. These
    // refusals come as an exception with the text, not as a dialog like the missing links above.
    dm.tblUsers.FieldByName("PROFILE_ID").SetAsInteger(kClerkProfile);
    dm.tblUsers.FieldByName("PERSON_ID").SetAsInteger(6);
    try {
      dm.tblUsers.Post();
      ADD_FAILURE() << "stored";
    } catch (const data::Exception& e) {
      EXPECT_EQ(e.Message(), c.error);
    }
    dm.tblUsers.Cancel();
  }
}

TEST_F(LookupRulesTest, UsersPageStoresTheTypedPasswordAsAHash) {
  TDBFDataModule& dm = Module(OwnerKind::Users);
  // Set after Module(), which has just made a new owner.
  owner_->password = "Tulip9";
  AddUser(dm, {{"USER_NAME", "CLERK"}, {"PROFILE_ID", kClerkProfile}, {"PERSON_ID", 6}});
  const QString stored = dm.tblUsers.FieldByName("PASSWRD").AsString();
  EXPECT_GT(dm.tblUsers.FieldByName("USER_CODE").AsInteger(), 0);
  // Ignores case, so neither the typed text nor a folded copy of it may appear in the stored
  // value.
  EXPECT_FALSE(stored.contains("TULIP9", Qt::CaseInsensitive));
  // Typed as "Tulip9" and accepted as "tulip9": letter case does not count in passwords.
  EXPECT_TRUE(VerifyPassword("tulip9", stored));
  EXPECT_FALSE(VerifyPassword("secret", stored));
  EXPECT_EQ(AuditActions().back(), "ADMIN|Added User : CLERK");
}

TEST_F(LookupRulesTest, UserPostedFromElsewhereKeepsItsPassword) {
  // For these owner kinds PostUser has to ignore the password it is handed; the Users and Password
  // kinds used in the tests around this one store it.
  for (OwnerKind kind : {OwnerKind::None, OwnerKind::Import, OwnerKind::PersonDetails}) {
    TDBFDataModule& dm = Module(kind);
    owner_->password = "ignored";
    dm.tblUsers.Open();
    ASSERT_TRUE(dm.tblUsers.Locate("USER_CODE", {kAdminCode}));
    const QString before = dm.tblUsers.FieldByName("PASSWRD").AsString();
    dm.tblUsers.Edit();
    dm.tblUsers.FieldByName("PERSON_ID").SetAsInteger(6);
    dm.PostUser(owner_->password);
    EXPECT_EQ(dm.tblUsers.FieldByName("PASSWRD").AsString(), before);
    EXPECT_TRUE(VerifyPassword("secret", before));
    // The logged-on user edited their own row, so the record in memory takes the new employee,
    // while its password stays as it was.
    EXPECT_EQ(GlobalSettings().User->PersonId, 6);
    EXPECT_EQ(GlobalSettings().User->Password, "secret");
  }
}

TEST_F(LookupRulesTest, ChangingOneselfTakesEffectAtOnce) {
  TDBFDataModule& dm = Module(OwnerKind::Password);
  owner_->password = "newpass";
  dm.tblUsers.Open();
  ASSERT_TRUE(dm.tblUsers.Locate("USER_CODE", {kAdminCode}));
  dm.tblUsers.Edit();
  dm.tblUsers.FieldByName("USER_NAME").SetAsString("BOSS");
  dm.PostUser(owner_->password);
  EXPECT_EQ(GlobalSettings().User->UserName, "BOSS");
  EXPECT_EQ(GlobalSettings().User->Password, "newpass");
  // The changed record must still give the rights of the Admin profile.
  EXPECT_TRUE(GlobalSettings().User->HasRight(kRightModUsers));
  EXPECT_TRUE(VerifyPassword("newpass", dm.tblUsers.FieldByName("PASSWRD").AsString()));
  // The row already names BOSS as the one who acted, so the log-on record has to be updated before
  // the audit row is written.
  EXPECT_EQ(AuditActions().back(), "BOSS|Updated User : BOSS");
}

TEST_F(LookupRulesTest, LoggedOnUserCannotBeDeleted) {
  TDBFDataModule& dm = Module(OwnerKind::Users);
  owner_->password = "x";
  AddUser(dm, {{"USER_NAME", "CLERK"}, {"PROFILE_ID", kClerkProfile}, {"PERSON_ID", 6}});
  // Adding CLERK left the cursor on that row, so it has to move to the logged-on user before the
  // refused delete.
  ASSERT_TRUE(dm.tblUsers.Locate("USER_CODE", {kAdminCode}));
  try {
    dm.tblUsers.Delete();
    ADD_FAILURE() << "deleted";
  } catch (const data::Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot delete currently logged on user");
  }
  ASSERT_TRUE(dm.tblUsers.Locate("USER_NAME", {"CLERK"}));
  dm.tblUsers.Delete();
  EXPECT_EQ(dm.tblUsers.RecordCount(), 1);
  EXPECT_EQ(AuditActions().back(), "ADMIN|Deleted User : CLERK");
}

// --- approval groups

TEST_F(LookupRulesTest, NewApprovalGroupIsNumberedAtOnceAndPostsItsMember) {
  TDBFDataModule& dm = Module();
  dm.tblSecGroup.Open();
  dm.tblSecEmp.Open();
  dm.tblSecGroup.Append();
  // The number is there right after Append, before any post, so that members can refer to the
  // group while it is still being entered.
  const qint64 group = dm.tblSecGroup.FieldByName("GROUP_ID").AsInteger();
  EXPECT_GT(group, 0);
  dm.tblSecGroup.FieldByName("DESCRIPT").SetAsString("Office");
  dm.tblSecEmp.Append();
  dm.tblSecEmp.FieldByName("GROUP_ID").SetAsInteger(group);
  dm.tblSecEmp.FieldByName("EMP_HID").SetAsInteger(5);
  // Only the group is posted here. The member row is still in insert state, and posting the group
  // has to post it too.
  dm.tblSecGroup.Post();
  EXPECT_EQ(dm.tblSecEmp.State(), data::DataSetState::kBrowse);
  // A separate table on the same file shows that the member was really written and is not just
  // held by the module's cursor.
  data::Table members;
  members.SetDatabaseName(data_dir_);
  members.SetTableName("SECEMP.DBF");
  members.Open();
  EXPECT_EQ(members.RecordCount(), 1);
  const int audit_rows = int(AuditActions().size());
  EXPECT_EQ(audit_rows, 0);  // approval groups write no audit rows
}

// --- per-employee detail tables

TEST_F(LookupRulesTest, DetailRowsTakeTheNextSubNumberOfTheirEmployee) {
  TDBFDataModule& dm = Module();
  dm.tblEmployee.Open();
  // Numbering needs this cursor to be open; the end of the test closes it to show the difference.
  dm.tblCheck2.Open();
  const auto add_location = [&](int emp) -> qint64 {
    // EXPECT and not ASSERT, because ASSERT returns without a value and would not compile in a
    // lambda that returns one.
    EXPECT_TRUE(dm.tblEmployee.Locate("EMP_HID", {emp}));
    // A LOC_HID of 0 asks for a number. Numbers count per employee, so the calls for 5, 5, 6 and 5
    // give 1, 2, 1 and 3.
    Add(dm.tblEmpLoc, {{"EMP_HID", emp}, {"LOC_HID", 0}, {"LOC_CODE", 1}});
    return dm.tblEmpLoc.FieldByName("LOC_HID").AsInteger();
  };
  EXPECT_EQ(add_location(5), 1);
  EXPECT_EQ(add_location(5), 2);
  EXPECT_EQ(add_location(6), 1);
  EXPECT_EQ(add_location(5), 3);
  Add(dm.tblEmpLoc, {{"EMP_HID", 5}, {"LOC_HID", 9}});
  EXPECT_EQ(dm.tblEmpLoc.FieldByName("LOC_HID").AsInteger(), 9);  // a number given stays
  dm.tblCheck2.Close();
  EXPECT_EQ(add_location(6), 0);  // without the cursor no number is given
}

TEST_F(LookupRulesTest, DocumentPostFollowsTheWindowsContainer) {
  TDBFDataModule& dm = Module(OwnerKind::PersonDetails);
  dm.tblEmployee.Open();
  dm.tblCheck4.Open();
  owner_->document_state = DocumentState::Changed;
  // Two control bytes and six letters, 8 in all, to show that the column takes raw bytes and not
  // just text.
  owner_->document = QByteArray("\x01\x02object", 8);
  Add(dm.tblEmpDocs, {{"EMP_HID", 5}, {"DOC_DESC", "Contract"}});
  EXPECT_EQ(dm.tblEmpDocs.FieldByName("DOC_HID").AsInteger(), 1);
  EXPECT_EQ(dm.tblEmpDocs.FieldByName("DOCUMENT").AsBytes(), owner_->document);

  // With Unchanged the post stores the new description and leaves the document column as it was.
  owner_->document_state = DocumentState::Unchanged;
  dm.tblEmpDocs.Edit();
  dm.tblEmpDocs.FieldByName("DOC_DESC").SetAsString("Signed contract");
  dm.tblEmpDocs.Post();
  EXPECT_EQ(dm.tblEmpDocs.FieldByName("DOCUMENT").AsBytes(), owner_->document);

  // The owner still hands over its eight bytes, yet the column must be cleared: the state decides,
  // not the bytes.
  owner_->document_state = DocumentState::Empty;
  dm.tblEmpDocs.Edit();
  dm.tblEmpDocs.Post();
  EXPECT_TRUE(dm.tblEmpDocs.FieldByName("DOCUMENT").AsBytes().isEmpty());
}

TEST_F(LookupRulesTest, EditingAnAddressMarksTheEmployeeWindowModified) {
  TDBFDataModule& dm = Module(OwnerKind::PersonDetails);
  Add(dm.tblEmpAddr, {{"EMP_HID", 5}, {"ADDR_TYPE", "HOME"}});
  // Appending and posting an address does not mark the window; the Edit below does so at once,
  // before a field is changed.
  EXPECT_EQ(owner_->modified, 0);
  dm.tblEmpAddr.Edit();
  EXPECT_EQ(owner_->modified, 1);
  dm.tblEmpAddr.Cancel();
}

// --- time-sheet work table

TEST_F(LookupRulesTest, WorkTableHasOneLiveLinePerEmployeeAndJobCode) {
  {
    // The work file is made by hand in the temporary directory and let go at the end of this
    // block, before the module opens it.
    data::Table work;
    work.SetDatabaseName(temp_dir_);
    work.SetTableName("_T47.DBF");
    work.CreateTable(TimeSheetWorkTable().FieldList());
  }
  TDBFDataModule& dm = Module();
  Add(dm.tblJobCode, {{"JOB_CODE", 3}, {"DESCRIPT", "Packing"}});
  dm.tblEmployee.Open();
  dm.tblTempTS.SetDatabaseName(temp_dir_);
  dm.tblTempTS.SetTableName("_T47.DBF");
  Add(dm.tblTempTS, {{"EMP_HID", 5}, {"JOB_CODE", 3}, {"DAY1", 7.5}, {"DAY5", 2.0}});
  // The test never sets Total; it has to come from the day columns, 7.5 + 2.0 = 9.5.
  EXPECT_DOUBLE_EQ(dm.tblTempTS.FieldByName("Total").AsFloat(), 9.5);
  // The same code for another employee, and another code for the same employee, are both allowed:
  // the pair has to be unique.
  Add(dm.tblTempTS, {{"EMP_HID", 6}, {"JOB_CODE", 3}});
  Add(dm.tblTempTS, {{"EMP_HID", 5}, {"JOB_CODE", 4}});

  dm.tblTempTS.Append();
  dm.tblTempTS.FieldByName("EMP_HID").SetAsInteger(5);
  dm.tblTempTS.FieldByName("JOB_CODE").SetAsInteger(3);
  try {
    dm.tblTempTS.Post();
    ADD_FAILURE() << "second line stored";
  } catch (const data::Exception& e) {
    // The text joins the employee's surname and the job code's description, which is why both
    // tables are filled and the employee table is open.
    EXPECT_EQ(e.Message(), "Byrne already has entries for job code Packing");
  }
  dm.tblTempTS.Cancel();

  // A line marked deleted does not count.
  ASSERT_TRUE(dm.tblTempTS.Locate("EMP_HID;JOB_CODE", {5, 3}));
  dm.tblTempTS.Edit();
  dm.tblTempTS.FieldByName("DELETED").SetAsString("Y");
  dm.tblTempTS.Post();
  EXPECT_NO_THROW(Add(dm.tblTempTS, {{"EMP_HID", 5}, {"JOB_CODE", 3}}));
}

// The rule seeks the work table's line tag when the file has it and reads the
// file from the top otherwise: both must refuse the same posts.
TEST_F(LookupRulesTest, WorkTableRuleRefusesTheSameWithAndWithoutItsLineTag) {
  TDBFDataModule& dm = Module();
  Add(dm.tblJobCode, {{"JOB_CODE", 3}, {"DESCRIPT", "Packing"}});
  Add(dm.tblJobCode, {{"JOB_CODE", 4}, {"DESCRIPT", "Driving"}});
  dm.tblEmployee.Open();
  for (const bool tagged : {false, true}) {
    SCOPED_TRACE(tagged ? "with the line tag" : "without tags");
    // Each pass has its own file, so neither lines nor tags carry over to the other.
    const QString file = tagged ? "_T48.DBF" : "_T49.DBF";
    {
      data::Table work;
      work.SetDatabaseName(temp_dir_);
      work.SetTableName(file);
      work.CreateTable(TimeSheetWorkTable().FieldList());
      if (tagged) {
        work.Open();
        for (const TagSpec& tag : TimeSheetWorkTable().tags)
          work.AddIndex(tag.name, tag.expression);
        // Without this check a tag that failed to be made could leave the tagged pass testing the
        // same path as the other one.
        EXPECT_EQ(work.IndexNames().size(), qsizetype(TimeSheetWorkTable().tags.size()));
      }
    }
    data::Table& lines = dm.tblTempTS;
    // The table still points to the file of the previous pass and is closed before its name is
    // changed.
    lines.Close();
    lines.SetDatabaseName(temp_dir_);
    lines.SetTableName(file);
    // Lines of employee 5 under 3, 4 and no code, one of 6 under 3, and a
    // removed line of 6 under 4.
    Add(lines, {{"EMP_HID", 5}, {"JOB_CODE", 3}, {"DAY1", 8.0}});
    Add(lines, {{"EMP_HID", 5}, {"JOB_CODE", 4}});
    Add(lines, {{"EMP_HID", 5}});
    Add(lines, {{"EMP_HID", 6}, {"JOB_CODE", 3}});
    Add(lines, {{"EMP_HID", 6}, {"JOB_CODE", 4}, {"DELETED", "Y"}});

    struct Case {
      int emp;
      // No code is a value of its own here: employee 5 already has a line without one, so a second
      // is refused, and the message ends where the description would stand.
      QVariant job;         // null: no code
      const char* refusal;  // nullptr: stored
    };
    const Case appends[] = {
        {5, 3, "Byrne already has entries for job code Packing"},
        {5, 4, "Byrne already has entries for job code Driving"},
        {5, QVariant(), "Byrne already has entries for job code "},
        {6, 3, "Walsh already has entries for job code Packing"},
        {6, 4, nullptr},           // only a removed line there
        {6, QVariant(), nullptr},  // 6 has no line without a code
    };
    for (const Case& c : appends) {
      SCOPED_TRACE(QString("append %1/%2").arg(c.emp).arg(c.job.toString()).toStdString());
      lines.Append();
      lines.FieldByName("EMP_HID").SetAsInteger(c.emp);
      // With no code the column is left untouched, so it stays null rather than becoming 0.
      if (!c.job.isNull()) lines.FieldByName("JOB_CODE").SetAsVariant(c.job);
      QString refused;
      try {
        lines.Post();
      } catch (const data::Exception& e) {
        refused = e.Message();
      }
      // An empty text means the line was stored. The cases with nullptr really add lines, and the
      // last steps below build on them.
      EXPECT_EQ(refused, c.refusal ? QString(c.refusal) : QString());
      // After a refusal the row is still in insert state and has to be dropped; after a successful
      // post there is nothing to cancel.
      if (lines.State() != data::DataSetState::kBrowse) lines.Cancel();
    }

    // A line edited in place is not its own duplicate; moved onto another
    // live line's code it is refused, onto a free code it is stored.
    ASSERT_TRUE(lines.Locate("EMP_HID;JOB_CODE", {5, 3}));
    lines.Edit();
    lines.FieldByName("DAY2").SetAsFloat(4);
    EXPECT_NO_THROW(lines.Post());
    lines.Edit();
    // Employee 5 has a live line under 4, so the move from 3 is refused. Cancel brings 3 back
    // before the next try.
    lines.FieldByName("JOB_CODE").SetAsInteger(4);
    EXPECT_THROW(lines.Post(), data::Exception);
    lines.Cancel();
    lines.Edit();
    // No job code 7 was added to the job code table, yet the line is stored: the rule looks for a
    // second line and not for the code itself.
    lines.FieldByName("JOB_CODE").SetAsInteger(7);
    EXPECT_NO_THROW(lines.Post());
    // A removed line brought back next to a live line of its code is refused.
    ASSERT_TRUE(lines.Locate("EMP_HID;JOB_CODE;DELETED", {6, 4, "Y"}));
    lines.Edit();
    lines.FieldByName("DELETED").SetAsString("");
    EXPECT_THROW(lines.Post(), data::Exception);
    lines.Cancel();
    // A line without an employee is refused as blank.
    lines.Append();
    lines.FieldByName("JOB_CODE").SetAsInteger(9);
    EXPECT_THROW(lines.Post(), data::Exception);
    lines.Cancel();
    lines.Close();
  }
}

}  // namespace
}  // namespace core
