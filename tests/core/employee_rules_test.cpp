// The employee rules of tblEmployee and tblEmpYear on a fresh data directory:
// one grade, calendar holiday years from 2024 to next year, a deducting
// absence code and one employee, all entered through the data module. The
// module's owner and the dialogs are test doubles.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/dialogs.h"
#include "core/dmDBF.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "data/errors.h"
#include "fixture.h"
#include "scripted_dialogs.h"

namespace core {
namespace {

using testing::AddRows;
using testing::DataDirTest;
using testing::Row;

// Drives the defaults, checks and follow-up writes that run when employee and holiday-year rows
// are appended, edited or posted, and checks them in the fields, in the files and in the calls
// made to the doubles. The fixture writes its base rows past the rules; a test then asks Module()
// for a data module whose owner kind decides which rules apply. The fake owner records calls and
// supplies the selected year and import number, and dialogs_ gives scripted answers and keeps what
// was shown. Module() replaces owner and module together, so references from an earlier call end
// there.
constexpr int kEmp = 7;
constexpr int kGrade = 1;
constexpr int kLeave = 1;  // a deducting absence code

QDate D(int y, int m, int d) { return QDate(y, m, d); }
int ThisYear() { return QDate::currentDate().year(); }
// Year 2025 has code 25. The tests that write 24 or 25 directly depend on this mapping, as do the
// YEARS rows of SetUp.
int YearCode(int year) { return year - 2000; }

// Counts the notifications a module sends to its window and answers its questions from plain
// public members, which a test may set after Module() has built the owner. The kind is fixed at
// construction, so another kind needs another call to Module().
class FakeOwner : public ModuleOwner {
 public:
  explicit FakeOwner(OwnerKind kind) : kind_(kind) {}
  OwnerKind Kind() const override { return kind_; }
  void SetModified() override { ++modified; }
  void RefreshSummary() override { ++summaries; }
  int SelectedYearCode() const override { return selected_year; }
  void RefillYearList() override { ++year_lists; }
  void FocusField(const QString& field_name) override { focused.push_back(field_name); }
  // Only EMP_NUM can be supplied. For other columns, and while import_number is unset, the answer
  // is an invalid QVariant, meaning that the import has no value.
  QVariant ImportValue(const QString& field_name) const override {
    return field_name == "EMP_NUM" ? import_number : QVariant();
  }

  int modified = 0;
  int summaries = 0;
  int year_lists = 0;
  // -1 stands for "All Years"; a post then falls back to the year of the start date.
  int selected_year = -1;
  QVariant import_number;
  // Kept as a list, so a comparison also catches a second, unwanted focus call.
  std::vector<QString> focused;

 private:
  OwnerKind kind_;
};

using testing::ScriptedDialogs;

class EmployeeRulesTest : public DataDirTest {
 protected:
  // The base class goes first because the raw writes need data_dir_. The default answer Yes lets a
  // post get past a confirmation that a test has not scripted, and the previous services are kept
  // for TearDown.
  void SetUp() override {
    DataDirTest::SetUp();
    dialogs_.default_answer = Answer::Yes;
    dialogs_.confirmations_only = true;
    previous_ = InstallUiServices(&dialogs_);
    // The expected figures rest on this grade: 20 days of leave, 10 of sick leave, 40 weekly hours
    // and at most 5 days carried forward.
    AddRaw("GRADES", {{{"GRADE_CODE", kGrade},
                       {"GRADE_DESC", "Office"},
                       {"ANNUAL", 20.0},
                       {"UNSICK", 10.0},
                       {"WORK_HRS", 40.0},
                       {"CARRYFWD", 5.0}}});
    // Next year is the last one defined, so a start date two years ahead falls after every holiday
    // year.
    for (int year = 2024; year <= ThisYear() + 1; ++year)
      AddRaw("YEARS", {{{"YEAR_CODE", YearCode(year)},
                        {"DESCRIPT", QString::number(year)},
                        {"YEAR_START", D(year, 1, 1)},
                        {"YEAR_END", D(year, 12, 31)}}});
    AddRaw("TRANSCOD", {{{"TRANS_CODE", kLeave}, {"DESCRIPT", "Leave"}, {"DEDUCTABLE", "D"}}});
    AddRaw("EMPLOYEE", {{{"EMP_HID", kEmp},
                         {"EMP_NUM", "00007"},
                         {"SURNAME", "Byrne"},
                         {"FIRSTNAME", "Ann"},
                         {"GRADE_CODE", kGrade},
                         {"DEPT_CODE", 1},
                         {"START_DATE", D(2024, 1, 1)}}});
  }
  // The module goes first, while its dialogs and data directory still exist. Clearing the user
  // keeps the rights given by one test out of the next, and the base class cleans up last.
  void TearDown() override {
    dm_.reset();
    GlobalSettings().User.reset();
    InstallUiServices(previous_);
    DataDirTest::TearDown();
  }

  // Rows written straight to `file` of the data directory, past the rules.
  void AddRaw(const QString& file, const std::vector<Row>& rows) {
    data::Table raw;
    raw.SetDatabaseName(data_dir_);
    raw.SetTableName(file);
    AddRows(raw, rows);
  }

  // A module owned by a window of `kind`, tblEmployee open on kEmp.
  TDBFDataModule& Module(OwnerKind kind) {
    // The old module holds a pointer to the old owner, so it must be destroyed before owner_ is
    // replaced.
    dm_.reset();
    owner_ = std::make_unique<FakeOwner>(kind);
    dm_ = std::make_unique<TDBFDataModule>(owner_.get());
    dm_->tblEmployee.Open();
    // An EXPECT and not an ASSERT, since ASSERT macros return without a value and do not compile
    // in a function that returns a reference.
    EXPECT_TRUE(dm_->tblEmployee.Locate("EMP_HID", {kEmp}));
    return *dm_;
  }

  // The mask becomes the user's whole set of rights. A test that does not call this runs with
  // nobody logged on, hence without rights.
  void LogOnWithRights(uint16_t rights) {
    GlobalSettings().User = std::make_shared<TUserRecord>(1, "ADMIN", "", 0, 0);
    GlobalSettings().User->Rights = rights;
  }

  // The counter holds the last number used, so a value of 41 makes the next number 42. The module
  // made here is closed on return, before the test opens its own.
  void SetCounter(const QString& counter, int value) {
    TDBFDataModule dm;
    dm.tblNextNo.Open();
    dm.tblNextNo.Edit();
    dm.tblNextNo.FieldByName(counter).SetAsInteger(value);
    dm.tblNextNo.Post();
  }

  // The grade's entitlements, written past the grade rules.
  void SetGrade(double annual, double unsick) {
    data::Table raw;
    raw.SetDatabaseName(data_dir_);
    raw.SetTableName("GRADES");
    raw.Open();
    raw.Edit();
    raw.FieldByName("ANNUAL").SetAsFloat(annual);
    raw.FieldByName("UNSICK").SetAsFloat(unsick);
    raw.Post();
  }

  // The EMPYEAR row of `emp` and `year_code`, read straight from the file.
  bool ReadYearRow(int emp, int year_code, double* leave, double* carry, double* sick = nullptr) {
    data::Table raw;
    raw.SetDatabaseName(data_dir_);
    raw.SetTableName("EMPYEAR");
    raw.Open();
    if (!raw.Locate("EMP_HID;YEAR_CODE", {emp, year_code})) return false;
    *leave = raw.FieldByName("LEAVE").AsFloat();
    *carry = raw.FieldByName("CARRYFWD").AsFloat();
    if (sick) *sick = raw.FieldByName("SICK").AsFloat();
    return true;
  }

  // Walks the whole file and adds each comparison as 0 or 1, so a duplicate year row shows up,
  // which Locate in ReadYearRow would hide.
  int YearRowCount(int emp) {
    data::Table raw;
    raw.SetDatabaseName(data_dir_);
    raw.SetTableName("EMPYEAR");
    raw.Open();
    int count = 0;
    for (raw.First(); !raw.Eof(); raw.Next())
      count += raw.FieldByName("EMP_HID").AsInteger() == emp;
    return count;
  }

  ScriptedDialogs dialogs_;
  UiServices* previous_ = nullptr;
  // Declared before dm_ and therefore destroyed after it, because the module points to this owner.
  std::unique_ptr<FakeOwner> owner_;
  std::unique_ptr<TDBFDataModule> dm_;
};

// --- new employee rows

TEST_F(EmployeeRulesTest, NewRowIsNumberedByItsOwner) {
  struct Case {
    const char* name;
    OwnerKind owner;
    bool private_copy;
    QVariant import_number;  // what the import supplies for EMP_NUM
    int counter;             // EMPNO before the insert
    qint64 emp_hid;          // expected; 0: left empty
    const char* emp_num;     // expected; "": left empty
    bool start_today;
  };
  // Numbers are padded to five digits, 41 giving "00042", but a longer one such as 123456 is not
  // cut. A number supplied by the import leaves EMPNO unused and EMP_NUM empty at this stage. The
  // private copy gets an EMP_NUM but no EMP_HID.
  const std::vector<Case> cases = {
      {"quick form", OwnerKind::NewEmployee, false, {}, 41, 4, "00042", true},
      {"long number in full", OwnerKind::NewEmployee, false, {}, 123455, 4, "123456", true},
      {"private copy", OwnerKind::PersonDetails, true, {}, 41, 0, "00042", true},
      {"import without number", OwnerKind::Import, false, {}, 41, 4, "00042", false},
      {"import with number", OwnerKind::Import, false, QString("X1"), 41, 4, "", false},
      {"other owner on the live table", OwnerKind::Persons, false, {}, 41, 0, "", false},
  };
  GlobalSettings().DefaultLocation = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An insert may use up numbers, so both counters are set again for each case. EMPLOYEE at 3
    // makes the next EMP_HID 4.
    SetCounter("EMPNO", c.counter);
    SetCounter("EMPLOYEE", 3);
    TDBFDataModule& dm = Module(c.owner);
    owner_->import_number = c.import_number;
    // The component is closed before it is pointed at the copy, and Append then runs on the
    // temporary table instead of the live one.
    if (c.private_copy) {
      const QString copy = RoutineLibrary().CopyToTempTable("EMPLOYEE", "EMP_NUM", "none");
      dm.tblEmployee.Close();
      dm.tblEmployee.SetDatabaseName(RoutineLibrary().GetTempDir());
      dm.tblEmployee.SetTableName(copy);
      dm.tblEmployee.Open();
    }
    dm.tblEmployee.Append();
    const data::Table& t = dm.tblEmployee;
    EXPECT_EQ(t.FieldByName("EMP_HID").AsInteger(), c.emp_hid);
    EXPECT_EQ(t.FieldByName("EMP_NUM").AsString(), c.emp_num);
    EXPECT_EQ(t.FieldByName("START_DATE").AsDate(), c.start_today ? QDate::currentDate() : QDate());
    // Persons is the one owner in the list whose new row gets no defaults at all: no location, no
    // group and no signature.
    const bool filled = c.owner != OwnerKind::Persons;
    EXPECT_EQ(t.FieldByName("LOC_CODE").AsInteger(), filled ? 3 : 0);
    EXPECT_EQ(t.FieldByName("GROUP_ID").AsInteger(), filled ? 1 : 0);
    // The signature starts with EMP_HID in uppercase hexadecimal and a dash, so 4 gives "4-" and
    // the private copy, without a number, gives "0-".
    EXPECT_EQ(t.FieldByName("SIGNATURE")
                  .AsString()
                  .startsWith(QString::number(c.emp_hid, 16).toUpper() + "-"),
              filled);
    // The row is dropped unposted, so each case starts from the same employees.
    dm.tblEmployee.Cancel();
  }
}

// --- field checks of the employee window and the quick form

TEST_F(EmployeeRulesTest, EachCheckRefusesWithItsControl) {
  // A second employee whose only part is to own number 00008 for the uniqueness case.
  AddRaw("EMPLOYEE", {{{"EMP_HID", 8}, {"EMP_NUM", "00008"}, {"SURNAME", "Kelly"}}});
  // The end of the last year written by SetUp, in the long form the message uses.
  const QString last_end = QStringLiteral("31 December %1").arg(ThisYear() + 1);
  struct Case {
    const char* name;
    Row changes;
    QString message;
    const char* focus;  // "": none
  };
  // Each row of changes breaks one rule, except the last, which breaks two: the name is checked
  // before the grade, so only the name is reported. A first name of one blank counts as empty.
  const std::vector<Case> cases = {
      {"end before start",
       {{"END_DATE", D(2023, 12, 31)}},
       "End Date must be later than Start Date",
       ""},
      {"no name",
       {{"SURNAME", ""}, {"FIRSTNAME", " "}},
       "Employee Name must be entered",
       "SURNAME"},
      {"no start date",
       {{"START_DATE", QDate()}},
       "Employee start date must be entered",
       "START_DATE"},
      {"start after the last year",
       {{"START_DATE", D(ThisYear() + 2, 1, 1)}},
       "Employee start date must be before " + last_end,
       "START_DATE"},
      {"no number", {{"EMP_NUM", ""}}, "Employee Number must be entered", "EMP_NUM"},
      {"number of another employee", {{"EMP_NUM", "00008"}}, "Employee Number must be unique", ""},
      {"no grade", {{"GRADE_CODE", 0}}, "Grade Code must be entered", "GRADE_CODE"},
      {"no department",
       {{"DEPT_CODE", QVariant()}},
       "Department Head must be entered",
       "DEPT_CODE"},
      {"first failure wins",
       {{"SURNAME", ""}, {"FIRSTNAME", ""}, {"GRADE_CODE", 0}},
       "Employee Name must be entered",
       "SURNAME"},
  };
  // Both owners must refuse in the same way. Module() brings a new owner with an empty focus list
  // for every case, but dialogs_ lives as long as the test, so its messages are cleared by hand.
  for (OwnerKind kind : {OwnerKind::PersonDetails, OwnerKind::NewEmployee}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      TDBFDataModule& dm = Module(kind);
      dialogs_.shown.clear();
      dm.tblEmployee.Edit();
      for (const auto& [column, value] : c.changes)
        dm.tblEmployee.FieldByName(column).SetAsVariant(value);
      EXPECT_THROW(dm.tblEmployee.Post(), data::EAbort);
      // The refused row stays in edit state with its changes, so the user can correct it and post
      // again.
      EXPECT_EQ(dm.tblEmployee.State(), data::DataSetState::kEdit);
      EXPECT_EQ(dialogs_.Notices(), std::vector<QString>{c.message});
      EXPECT_EQ(owner_->focused, *c.focus ? std::vector<QString>{c.focus} : std::vector<QString>{});
      // The first case sets an END_DATE and still must not ask about leaving: a failed check comes
      // before the confirmation.
      EXPECT_TRUE(dialogs_.questions.empty());
      dm.tblEmployee.Cancel();
    }
  }
}

TEST_F(EmployeeRulesTest, OwnNumberPassesAndOtherOwnersAreNotChecked) {
  TDBFDataModule& dm = Module(OwnerKind::PersonDetails);
  dm.tblEmployee.Edit();
  dm.tblEmployee.FieldByName("KIN_NAME").SetAsString("Joe");
  // The row still carries 00007, so the uniqueness check must not count the employee's own record
  // as a clash.
  dm.tblEmployee.Post();
  EXPECT_TRUE(dialogs_.Notices().empty());
  EXPECT_GE(owner_->modified, 1);

  // From here the first module is gone. An owner of kind None gets no checks, so an empty surname
  // and grade 0 are posted without a message.
  TDBFDataModule& plain = Module(OwnerKind::None);
  plain.tblEmployee.Edit();
  plain.tblEmployee.FieldByName("SURNAME").SetAsString("");
  plain.tblEmployee.FieldByName("GRADE_CODE").SetAsInteger(0);
  plain.tblEmployee.Post();
  EXPECT_TRUE(dialogs_.Notices().empty());
}

TEST_F(EmployeeRulesTest, LeavingIsConfirmedOnceWhenTheEndDateIsFirstSet) {
  TDBFDataModule& dm = Module(OwnerKind::PersonDetails);
  dm.tblEmployee.Edit();
  dm.tblEmployee.FieldByName("END_DATE").SetAsDate(D(2025, 1, 31));
  dialogs_.answers = {Answer::No};
  EXPECT_THROW(dm.tblEmployee.Post(), data::EAbort);
  EXPECT_EQ(dialogs_.questions,
            std::vector<QString>{"Are you sure that Ann Byrne finished on Friday 31 January 2025"});
  EXPECT_TRUE(dialogs_.Notices().empty());  // a No is silent
  EXPECT_TRUE(owner_->focused.empty());
  EXPECT_EQ(dm.tblEmployee.State(), data::DataSetState::kEdit);

  // The end date is still in the edit buffer after the No, so it is not set again. The list of
  // questions keeps growing, hence 2 in total after this post.
  dialogs_.answers = {Answer::Yes};
  dm.tblEmployee.Post();
  EXPECT_EQ(dialogs_.questions.size(), 2u);

  dm.tblEmployee.Edit();
  dm.tblEmployee.FieldByName("END_DATE").SetAsDate(D(2025, 2, 28));
  dm.tblEmployee.Post();
  EXPECT_EQ(dialogs_.questions.size(), 2u);  // had an end date already
  EXPECT_TRUE(dialogs_.Notices().empty());
}

// --- the holiday-year row

TEST_F(EmployeeRulesTest, NewYearRowIsProRataToTheStartDate) {
  // A year with 10 days between its first and last day. A start on 6 January is 5 of 10 days in
  // and gives exactly one half, which is what the rounding cases need.
  AddRaw("YEARS", {{{"YEAR_CODE", 90},
                    {"DESCRIPT", "Short"},
                    {"YEAR_START", D(2030, 1, 1)},
                    {"YEAR_END", D(2030, 1, 11)}}});
  struct Case {
    const char* name;
    int year_code;
    QDate start;
    double annual, unsick;
    double leave, sick;
  };
  // The share is 1 minus the days before the start over the days from year start to year end. For
  // 1 July 2025 that is 1 - 181/364, about 0.503, so 20 gives 10 and 10 gives 5. At one half, 10.5
  // goes to 10 and 2.5 to 2, but 11.5 goes to 12 and 3.5 to 4. The share stays between 0 and 1 for
  // starts outside the year.
  const std::vector<Case> cases = {
      {"1 July: 20 x (1 - 181/364)", 25, D(2025, 7, 1), 20, 10, 10, 5},
      {"start before the year", 25, D(2024, 3, 1), 20, 10, 20, 10},
      {"start on the first day", 25, D(2025, 1, 1), 20, 10, 20, 10},
      {"start after the year", 25, D(2026, 2, 1), 20, 10, 0, 0},
      {"halves to even, down", 90, D(2030, 1, 6), 21, 5, 10, 2},
      {"halves to even, up", 90, D(2030, 1, 6), 23, 7, 12, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetGrade(c.annual, c.unsick);
    TDBFDataModule& dm = Module(OwnerKind::None);
    // The start date is set but not posted, so the new year row has to take it from the employee's
    // edit buffer.
    dm.tblEmployee.Edit();
    dm.tblEmployee.FieldByName("START_DATE").SetAsDate(c.start);
    dm.tblYears.Open();
    // Append takes its year from the current record of tblYears and its employee from tblEmployee,
    // so both must be positioned first.
    ASSERT_TRUE(dm.tblYears.Locate("YEAR_CODE", {c.year_code}));
    dm.tblEmpYear.Open();
    dm.tblEmpYear.Append();
    EXPECT_EQ(dm.tblEmpYear.FieldByName("EMP_HID").AsInteger(), kEmp);
    EXPECT_EQ(dm.tblEmpYear.FieldByName("YEAR_CODE").AsInteger(), c.year_code);
    EXPECT_EQ(dm.tblEmpYear.FieldByName("LEAVE").AsFloat(), c.leave);
    EXPECT_EQ(dm.tblEmpYear.FieldByName("SICK").AsFloat(), c.sick);
    // The carry-over of a new row is left null, which is not the same as a stored 0.
    EXPECT_TRUE(dm.tblEmpYear.FieldByName("CARRYFWD").IsNull());
    dm.tblEmpYear.Cancel();
    dm.tblEmployee.Cancel();
  }
}

TEST_F(EmployeeRulesTest, PostEnsuresTheRowOfTheChosenYear) {
  LogOnWithRights(kRightAbsences);
  TDBFDataModule& dm = Module(OwnerKind::PersonDetails);
  owner_->selected_year = 25;
  dm.tblEmployee.Edit();
  dm.tblEmployee.FieldByName("START_DATE").SetAsDate(D(2025, 7, 1));
  dm.tblEmployee.Post();
  // Starts at -1, which is none of the values expected below, so an output that was never filled
  // cannot pass.
  double leave = -1, carry = -1, sick = -1;
  ASSERT_TRUE(ReadYearRow(kEmp, 25, &leave, &carry, &sick));
  EXPECT_EQ(leave, 10);
  EXPECT_EQ(sick, 5);
  EXPECT_EQ(dm.tblEmployee.FieldByName("WGHOURS").AsFloat(), 40);  // the grade's hours
  EXPECT_EQ(owner_->year_lists, 1);                                // the start date changed
  EXPECT_EQ(owner_->summaries, 1);

  // A second post finds the row; an unchanged start date keeps the year list.
  dm.tblEmployee.Edit();
  dm.tblEmployee.FieldByName("KIN_NAME").SetAsString("Joe");
  dm.tblEmployee.Post();
  EXPECT_EQ(YearRowCount(kEmp), 1);
  EXPECT_EQ(owner_->year_lists, 1);

  // "All Years": the year of the start date.
  owner_->selected_year = -1;
  dm.tblEmployee.Edit();
  dm.tblEmployee.FieldByName("START_DATE").SetAsDate(D(2024, 2, 1));
  dm.tblEmployee.Post();
  EXPECT_TRUE(ReadYearRow(kEmp, 24, &leave, &carry));
  // The row of year 25 from the first post stays, and the one for year 24 is added to it.
  EXPECT_EQ(YearRowCount(kEmp), 2);
}

TEST_F(EmployeeRulesTest, WithoutTheAbsencesRightTodaysYearIsEnsured) {
  TDBFDataModule& dm = Module(OwnerKind::PersonDetails);
  // The chosen year counts only with the absences right. Here it is ignored and the row of the
  // current year is made, with the full 20 days because the employee started in 2024.
  owner_->selected_year = 25;
  dm.tblEmployee.Edit();
  dm.tblEmployee.FieldByName("KIN_NAME").SetAsString("Joe");
  dm.tblEmployee.Post();
  double leave = -1, carry = -1;
  EXPECT_TRUE(ReadYearRow(kEmp, YearCode(ThisYear()), &leave, &carry));
  EXPECT_EQ(leave, 20);
  EXPECT_EQ(YearRowCount(kEmp), 1);
  EXPECT_TRUE(dm.tblEmployee.FieldByName("DAYSLEFT").IsNull());  // no right: not stored
  EXPECT_EQ(owner_->summaries, 0);
}

// --- DAYSLEFT and the recalculation

TEST_F(EmployeeRulesTest, QuickFormStoresTheNewEmployeesBalance) {
  // With the counter at 20 the new employee becomes 21, the number used to find the year row
  // below.
  SetCounter("EMPLOYEE", 20);
  TDBFDataModule& dm = Module(OwnerKind::NewEmployee);  // nobody logged on: no rights
  data::Table& t = dm.tblEmployee;
  t.Append();
  t.FieldByName("SURNAME").SetAsString("Nolan");
  t.FieldByName("GRADE_CODE").SetAsInteger(kGrade);
  t.FieldByName("DEPT_CODE").SetAsInteger(1);
  // A start on the first day of the year gives the full 20 days, and a new employee has no
  // absences, so DAYSLEFT must equal the leave. The quick form stores it even though nobody is
  // logged on.
  t.FieldByName("START_DATE").SetAsDate(D(ThisYear(), 1, 1));
  t.Post();
  EXPECT_TRUE(dialogs_.Notices().empty());
  double leave = -1, carry = -1;
  ASSERT_TRUE(ReadYearRow(21, YearCode(ThisYear()), &leave, &carry));
  EXPECT_EQ(leave, 20);
  EXPECT_EQ(t.FieldByName("DAYSLEFT").AsFloat(), leave);
  EXPECT_EQ(t.FieldByName("WGHOURS").AsFloat(), 40);
}

TEST_F(EmployeeRulesTest, DaysLeftIsTodaysBalance) {
  AddRaw("TRANSACT", {{{"EMP_HID", kEmp},
                       {"TRANS_HID", 1},
                       {"TRANS_CODE", kLeave},
                       {"START_DATE", D(ThisYear(), 1, 5)},
                       {"END_DATE", D(ThisYear(), 1, 7)},
                       {"DURATION", 3.0},
                       {"TAKEN", "U"}}});
  LogOnWithRights(kRightAbsences);
  TDBFDataModule& dm = Module(OwnerKind::None);
  dm.tblEmployee.Edit();
  dm.tblEmployee.FieldByName("KIN_NAME").SetAsString("Joe");
  dm.tblEmployee.Post();
  // 20 days of leave less the 3 days of the deducting, approved absence.
  EXPECT_EQ(dm.tblEmployee.FieldByName("DAYSLEFT").AsFloat(), 17);
}

TEST_F(EmployeeRulesTest, RecalculationCarriesTheSmallerOfBalanceAndGradeLimit) {
  struct Case {
    const char* name;
    double last_leave;
    double last_taken;
    double carry;
  };
  // Last year's balance is its leave less what was taken: 7 is cut to the grade's limit of 5, 4
  // stays, and 3 - 5 = -2 is carried as it is, since there is no floor at zero.
  const std::vector<Case> cases = {
      {"balance 7, limit 5", 7, 0, 5},
      {"balance 4 under the limit", 4, 0, 4},
      {"negative balance carries", 3, 5, -2},
  };
  const int last_year = ThisYear() - 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The index comes from the address of c, so c must remain a reference into cases. Each case
    // gets its own employee, 100 to 102, and the year rows cannot mix.
    const int emp = 100 + int(&c - cases.data());
    AddRaw("EMPLOYEE", {{{"EMP_HID", emp},
                         {"EMP_NUM", QString::number(emp)},
                         {"SURNAME", "Walsh"},
                         {"GRADE_CODE", kGrade},
                         {"START_DATE", D(2024, 1, 1)}}});
    // Only last year's row is written. This year's row, with the carry-over, has to come from the
    // post.
    AddRaw("EMPYEAR",
           {{{"EMP_HID", emp}, {"YEAR_CODE", YearCode(last_year)}, {"LEAVE", c.last_leave}}});
    if (c.last_taken > 0)
      AddRaw("TRANSACT", {{{"EMP_HID", emp},
                           {"TRANS_HID", 1},
                           {"TRANS_CODE", kLeave},
                           {"START_DATE", D(last_year, 3, 2)},
                           {"END_DATE", D(last_year, 3, 8)},
                           {"DURATION", c.last_taken},
                           {"TAKEN", "U"}}});
    TDBFDataModule& dm = Module(OwnerKind::Recalc);
    ASSERT_TRUE(dm.tblEmployee.Locate("EMP_HID", {emp}));
    // Nothing is changed between Edit and Post: with this owner the post alone must do the
    // recalculation.
    dm.tblEmployee.Edit();
    dm.tblEmployee.Post();
    double leave = -1, carry = -1;
    ASSERT_TRUE(ReadYearRow(emp, YearCode(ThisYear()), &leave, &carry));
    EXPECT_EQ(carry, c.carry);
    // With 20 days of leave for this year, the three cases give 25, 24 and 18.
    EXPECT_EQ(dm.tblEmployee.FieldByName("DAYSLEFT").AsFloat(), leave + c.carry);
    EXPECT_TRUE(dm.tblEmployee.FieldByName("SIGNATURE")
                    .AsString()
                    .startsWith(QString::number(emp, 16).toUpper() + "-"));
  }
}

// --- whole-time equivalent

TEST_F(EmployeeRulesTest, WholeTimeFollowsPaidAndContractedHours) {
  TDBFDataModule& dm = Module(OwnerKind::None);
  data::Table& t = dm.tblEmployee;
  t.Edit();
  t.FieldByName("WGHOURS").SetAsFloat(40);
  t.FieldByName("PAIDHOURS").SetAsFloat(20);
  // Setting either field updates the figure at once, before any post: 20 / 40 = 0.5, and then 20 /
  // 25 = 0.8.
  EXPECT_DOUBLE_EQ(t.FieldByName("WHOLETIME").AsFloat(), 0.5);
  t.FieldByName("WGHOURS").SetAsFloat(25);
  EXPECT_DOUBLE_EQ(t.FieldByName("WHOLETIME").AsFloat(), 0.8);
  t.FieldByName("WGHOURS").SetAsFloat(0);  // cleared: unchanged
  EXPECT_DOUBLE_EQ(t.FieldByName("WHOLETIME").AsFloat(), 0.8);
  // The contracted hours are still 0, so new paid hours have nothing to be divided by and the last
  // figure stays.
  t.FieldByName("PAIDHOURS").SetAsFloat(10);
  EXPECT_DOUBLE_EQ(t.FieldByName("WHOLETIME").AsFloat(), 0.8);

  GlobalSettings().CorvelMode = true;  // the customer variant keeps its own figure
  // Without CorvelMode, 10 / 40 would give 0.25; in this mode the 0.8 must stay.
  t.FieldByName("WGHOURS").SetAsFloat(40);
  EXPECT_DOUBLE_EQ(t.FieldByName("WHOLETIME").AsFloat(), 0.8);
  t.Cancel();
}

}  // namespace
}  // namespace core
