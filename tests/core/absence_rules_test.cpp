// The absence rules of tblTransaction on a fresh data directory: a grade that
// works Monday to Friday, calendar holiday years, absence codes with and
// without a link type, periods and a public holiday, all entered through the
// data module. The module's owner and the dialogs are test doubles.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/dialogs.h"
#include "core/dmDBF.h"
#include "fixture.h"
#include "scripted_dialogs.h"

namespace core {
namespace {

using testing::AddRows;
using testing::DataDirTest;
using testing::Row;

// The tests use the numbers next to this one, 6 and 8, for other employees. These have absences
// but no EMPLOYEE row. The expected signatures also begin with this 7.
constexpr int kEmp = 7;
constexpr int kAnnual = 1;    // LINKTO "AL"
constexpr int kSick = 2;      // LINKTO "SL"
constexpr int kTraining = 3;  // no LINKTO
constexpr int kFullDay = 1;
constexpr int kHalfDay = 2;  // ratio 0.5
// This is a Monday, so the holiday takes a day that the grade would otherwise count as worked.
const QDate kMayHoliday(2025, 5, 5);

QDate D(int y, int m, int d) { return QDate(y, m, d); }

// Stands in for the window that owns the module. It counts the calls it gets and keeps the whole
// sequence of button states, so a test can look at the latest one. The kind is fixed when it is
// built, so another kind needs a new owner and a new module.
class FakeOwner : public ModuleOwner {
 public:
  explicit FakeOwner(OwnerKind kind) : kind_(kind) {}
  OwnerKind Kind() const override { return kind_; }
  void SetModified() override { ++modified; }
  void RefreshSummary() override { ++summaries; }
  void EnableTakenButtons(bool enabled) override { buttons.push_back(enabled); }

  int modified = 0;
  int summaries = 0;
  std::vector<bool> buttons;

 private:
  OwnerKind kind_;
};

using testing::ScriptedDialogs;

class AbsenceRulesTest : public DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    // A question without a scripted answer gets Yes, so the post goes through. A test that expects
    // no question must therefore check the questions list, as the post alone would not show it.
    dialogs_.default_answer = Answer::Yes;
    previous_ = InstallUiServices(&dialogs_);
    // This module only fills the tables and is gone when SetUp ends. The tests get theirs from
    // Module().
    TDBFDataModule dm;
    AddRows(dm.tblGrade, {{{"GRADE_CODE", 1},
                           {"GRADE_DESC", "Office"},
                           {"MON", "Y"},
                           {"TUE", "Y"},
                           {"WED", "Y"},
                           {"THU", "Y"},
                           {"FRI", "Y"},
                           {"SAT", "N"},
                           {"SUN", "N"}}});
    const int this_year = QDate::currentDate().year();
    // Some tests enter absences around today's date, so the holiday years have to reach past the
    // current one. The codes are the last digits of the year: 2024 gives 24.
    for (int year = 2024; year <= this_year + 2; ++year)
      AddRows(dm.tblYears, {{{"YEAR_CODE", year - 2000},
                             {"DESCRIPT", QString::number(year)},
                             {"YEAR_START", D(year, 1, 1)},
                             {"YEAR_END", D(year, 12, 31)}}});
    AddRows(dm.tblTransCode,
            {{{"TRANS_CODE", kAnnual}, {"DESCRIPT", "Annual Leave"}, {"LINKTO", "AL"}},
             {{"TRANS_CODE", kSick}, {"DESCRIPT", "Sick Leave"}, {"LINKTO", "SL"}},
             {{"TRANS_CODE", kTraining}, {"DESCRIPT", "Training"}}});
    AddRows(dm.tblPeriod, {{{"PRD_CODE", kFullDay}, {"PRD_DESC", "Full Day"}, {"RATIO", 1.0}},
                           {{"PRD_CODE", kHalfDay}, {"PRD_DESC", "Half Day"}, {"RATIO", 0.5}}});
    AddRows(dm.tblHolidays,
            {{{"HOL_CODE", 1}, {"HOL_DESC", "May Holiday"}, {"HOL_DATE", kMayHoliday}}});
    // The start date is also the first day of the first holiday year. An absence in 2023 is thus
    // outside the years as well, yet the test expects the message about the start date.
    AddRows(dm.tblEmployee, {{{"EMP_HID", kEmp},
                              {"EMP_NUM", "E7"},
                              {"SURNAME", "Byrne"},
                              {"GRADE_CODE", 1},
                              {"START_DATE", D(2024, 1, 1)}}});
  }
  void TearDown() override {
    // The module goes first, while its owner, the dialogs and the data directory are still there.
    dm_.reset();
    InstallUiServices(previous_);
    DataDirTest::TearDown();
  }

  // An absence written straight to TRANSACT, past the rules.
  void AddAbsence(int emp, int trans_hid, int code, const QDate& start, const QDate& end) {
    // A plain table has none of the module's handlers, so no rule runs, no question is asked and
    // the values are stored as given. This lets a test set up rows that the rules might refuse or
    // ask about.
    data::Table raw;
    raw.SetDatabaseName(data_dir_);
    raw.SetTableName("TRANSACT");
    AddRows(raw, {{{"EMP_HID", emp},
                   {"TRANS_HID", trans_hid},
                   {"TRANS_CODE", code},
                   {"START_DATE", start},
                   {"END_DATE", end},
                   {"TAKEN", "U"}}});
  }

  // A module owned by a window of `kind`, on employee kEmp, TRANSACT open.
  TDBFDataModule& Module(OwnerKind kind = OwnerKind::None, bool open_check = false) {
    // The old module holds a plain pointer to its owner, so it must be destroyed before owner_ is
    // replaced. A reference returned by an earlier call is dead from here on.
    dm_.reset();
    owner_ = std::make_unique<FakeOwner>(kind);
    dm_ = std::make_unique<TDBFDataModule>(owner_.get());
    dm_->tblEmployee.Open();
    // The employee is made current before the absences are opened, because a new absence takes its
    // EMP_HID from there.
    EXPECT_TRUE(dm_->tblEmployee.Locate("EMP_HID", {kEmp}));
    // Numbering needs tblCheck: with it closed a new absence is posted with an empty TRANS_HID.
    if (open_check) dm_->tblCheck.Open();
    dm_->tblTransaction.Open();
    return *dm_;
  }

  // Appends a new absence and assigns its fields in order (validators run).
  static void NewAbsence(TDBFDataModule& dm, int code, const QDate& start, const QDate& end) {
    data::Table& t = dm.tblTransaction;
    // On a new row the start date also fills the end date, so END_DATE is assigned after it. The
    // row is left in insert, and the caller has to post or cancel it.
    t.Append();
    t.FieldByName("TRANS_CODE").SetAsInteger(code);
    t.FieldByName("START_DATE").SetAsDate(start);
    t.FieldByName("END_DATE").SetAsDate(end);
  }

  // The message of the post's refusal; empty when it posted.
  static QString PostError(data::Table& t) {
    // A cancelled question ends in EAbort and gets its own mark, so a test can tell it from a
    // refusal with a message and from a successful post, which gives an empty string.
    try {
      t.Post();
    } catch (const data::EAbort&) {
      return "<abort>";
    } catch (const data::Exception& e) {
      return e.Message();
    }
    return QString();
  }

  void ClearAbsences() {
    data::Table raw;
    raw.SetDatabaseName(data_dir_);
    raw.SetTableName("TRANSACT");
    raw.Open();
    // Going back to the first row before each delete means that no position has to be kept while
    // the table shrinks.
    while (!raw.IsEmpty()) {
      raw.First();
      raw.Delete();
    }
  }

  int CountAbsences() {
    // A separate table counts the stored rows, so an absence still in insert in the module is not
    // included.
    data::Table raw;
    raw.SetDatabaseName(data_dir_);
    raw.SetTableName("TRANSACT");
    raw.Open();
    return raw.RecordCount();
  }

  ScriptedDialogs dialogs_;
  UiServices* previous_ = nullptr;
  // Declared before dm_ so that it is destroyed after it: members go in reverse order, and the
  // module points to its owner.
  std::unique_ptr<FakeOwner> owner_;
  std::unique_ptr<TDBFDataModule> dm_;
};

// A new Annual Leave absence from 3 to 5 May against one other absence.
TEST_F(AbsenceRulesTest, OverlapWarningCoversEverySharedDay) {
  // Two absences overlap when they share at least one day, end days included. Against 3 to 5 May,
  // one that ends on 3 May is reported and one that ends on 2 May is not. An absence of a single
  // day is worded with "on" instead of "between".
  struct Case {
    const char* name;
    int code;
    QDate start, end;
    const char* warning;  // nullptr: no question
  } cases[] = {
      {"covers", kAnnual, D(2025, 5, 1), D(2025, 5, 10),
       "Overlaps Annual Leave between 01 May 2025 and 10 May 2025"},
      {"inside, one day", kSick, D(2025, 5, 4), D(2025, 5, 4),
       "Overlaps Sick Leave on 04 May 2025"},
      {"ends on the start", kAnnual, D(2025, 4, 28), D(2025, 5, 3),
       "Overlaps Annual Leave between 28 Apr 2025 and 03 May 2025"},
      {"starts on the end", kAnnual, D(2025, 5, 5), D(2025, 5, 9),
       "Overlaps Annual Leave between 05 May 2025 and 09 May 2025"},
      {"ends the day before", kAnnual, D(2025, 4, 28), D(2025, 5, 2), nullptr},
      {"other code has no link type", kTraining, D(2025, 5, 1), D(2025, 5, 10), nullptr},
      {"another employee's", -1, D(2025, 5, 1), D(2025, 5, 10), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The code -1 is never stored. It marks the case where the same kind of absence belongs to the
    // next employee.
    if (c.code > 0)
      AddAbsence(kEmp, 50, c.code, c.start, c.end);
    else
      AddAbsence(kEmp + 1, 50, kAnnual, c.start, c.end);
    // The dialogs live as long as the test, so the questions of the case before must be dropped
    // first.
    dialogs_.questions.clear();
    TDBFDataModule& dm = Module();
    NewAbsence(dm, kAnnual, D(2025, 5, 3), D(2025, 5, 5));
    EXPECT_EQ(PostError(dm.tblTransaction), "");
    if (c.warning) {
      ASSERT_EQ(dialogs_.questions.size(), 1u);
      EXPECT_EQ(dialogs_.questions[0], QString(c.warning) + ".\r\n\r\nSave absence anyway");
    } else {
      EXPECT_TRUE(dialogs_.questions.empty());
    }
    // The module is closed before the rows are removed. Both rows have to go, because the absence
    // just posted would itself overlap the one of the next case.
    dm_.reset();
    ClearAbsences();
  }
}

TEST_F(AbsenceRulesTest, TwoOverlapsAreJoinedInOneQuestionAndNoCancelsSilently) {
  AddAbsence(kEmp, 1, kAnnual, D(2025, 5, 1), D(2025, 5, 3));
  AddAbsence(kEmp, 2, kSick, D(2025, 5, 5), D(2025, 5, 5));
  AddAbsence(kEmp, 3, kTraining, D(2025, 5, 4), D(2025, 5, 4));
  TDBFDataModule& dm = Module();
  dialogs_.answers = {Answer::No};
  // The new absence covers all three others, but the training day on 4 May is not named because
  // its code has no link type. The two remaining warnings are joined into one question.
  NewAbsence(dm, kAnnual, D(2025, 5, 2), D(2025, 5, 6));
  EXPECT_EQ(PostError(dm.tblTransaction), "<abort>");
  ASSERT_EQ(dialogs_.questions.size(), 1u);
  EXPECT_EQ(dialogs_.questions[0],
            "Overlaps Annual Leave between 01 May 2025 and 03 May 2025 and\n\r"
            "Overlaps Sick Leave on 05 May 2025.\r\n\r\nSave absence anyway");
  EXPECT_EQ(dialogs_.beeps.size(), 1u);
  // After No the row is still in insert with its values, so the same row can be posted again. The
  // second post asks anew, gets Yes, and the count goes from 3 to 4.
  EXPECT_EQ(dm.tblTransaction.State(), data::DataSetState::kInsert);
  EXPECT_EQ(CountAbsences(), 3);

  dialogs_.answers = {Answer::Yes};
  EXPECT_EQ(PostError(dm.tblTransaction), "");
  EXPECT_EQ(CountAbsences(), 4);
}

TEST_F(AbsenceRulesTest, EditingAnExistingAbsenceNeverWarns) {
  AddAbsence(kEmp, 1, kAnnual, D(2025, 5, 1), D(2025, 5, 10));
  AddAbsence(kEmp, 2, kAnnual, D(2025, 6, 2), D(2025, 6, 3));
  TDBFDataModule& dm = Module();
  ASSERT_TRUE(dm.tblTransaction.Locate("TRANS_HID", {2}));
  dm.tblTransaction.Edit();
  // The second absence now runs from 6 May to 3 June and shares 6 to 10 May with the first. A new
  // absence with these dates would raise the question.
  dm.tblTransaction.FieldByName("START_DATE").SetAsDate(D(2025, 5, 6));
  EXPECT_EQ(PostError(dm.tblTransaction), "");
  EXPECT_TRUE(dialogs_.questions.empty());
}

TEST_F(AbsenceRulesTest, RefusalsNameTheirCheck) {
  // The date named is the end of the holiday year in which the absence starts: 30 December 2024
  // gives 31/12/2024.
  const QString year_message =
      "Absence must occur within one holiday year.\r\n"
      "Please split absence into two separate absences.\r\n"
      "The first absence must end on or before 31/12/2024.";
  struct Case {
    const char* name;
    int code;
    QDate start, end;
    double duration;  // assigned last when not 0
    QString message;
  } cases[] = {
      {"two holiday years", kAnnual, D(2024, 12, 30), D(2025, 1, 2), 0, year_message},
      {"before the employee's start", kAnnual, D(2023, 12, 29), D(2023, 12, 29), 0,
       "Absence must start on or after employee's start date"},
      {"negative duration", kAnnual, D(2025, 6, 2), D(2025, 6, 2), -1,
       "Duration of absence cannot be negative"},
      {"no code", 0, D(2025, 6, 2), D(2025, 6, 2), 0, "Absence Code must be entered"},
  };
  TDBFDataModule& dm = Module();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewAbsence(dm, c.code, c.start, c.end);
    // NewAbsence has stored 0 as the code, and this turns it into an empty field.
    if (c.code == 0) dm.tblTransaction.FieldByName("TRANS_CODE").Clear();
    // Assigned after the dates, because setting a date works out the duration again and would
    // overwrite the -1.
    if (c.duration != 0) dm.tblTransaction.FieldByName("DURATION").SetAsFloat(c.duration);
    EXPECT_EQ(PostError(dm.tblTransaction), c.message);
    // The row stays in insert with the user's values and the filled columns.
    EXPECT_EQ(dm.tblTransaction.State(), data::DataSetState::kInsert);
    EXPECT_EQ(dm.tblTransaction.FieldByName("START_DATE").AsDate(), c.start);
    EXPECT_EQ(dm.tblTransaction.FieldByName("EMP_HID").AsInteger(), kEmp);
    // The refused row is still in insert and has to be dropped before the next case appends its
    // own.
    dm.tblTransaction.Cancel();
  }
  EXPECT_EQ(CountAbsences(), 0);
}

TEST_F(AbsenceRulesTest, RequestWindowChecksTheDates) {
  // The cases are relative to today because the rule compares with the current date. Yesterday is
  // refused in the request window but accepted in the employee window, so the owner's kind decides
  // whether this check runs.
  const QDate today = QDate::currentDate();
  struct Case {
    const char* name;
    OwnerKind owner;
    QDate start, end;
    QString message;
  } cases[] = {
      {"yesterday, request", OwnerKind::Request, today.addDays(-1), today.addDays(-1),
       "Requested absence must be today or later."},
      {"today, request", OwnerKind::Request, today, today, ""},
      {"end before start, request", OwnerKind::Request, today.addDays(3), today.addDays(2),
       "End Date must be later than Start Date"},
      {"yesterday, employee window", OwnerKind::PersonDetails, today.addDays(-1), today.addDays(-1),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDBFDataModule& dm = Module(c.owner, true);
    NewAbsence(dm, kTraining, c.start, c.end);
    EXPECT_EQ(PostError(dm.tblTransaction), c.message);
    if (!c.message.isEmpty()) dm.tblTransaction.Cancel();
  }
}

TEST_F(AbsenceRulesTest, AbsenceNumberFollowsTheEmployeesHighest) {
  AddAbsence(kEmp - 1, 9, kTraining, D(2025, 1, 6), D(2025, 1, 6));
  AddAbsence(kEmp + 1, 5, kTraining, D(2025, 1, 6), D(2025, 1, 6));
  TDBFDataModule& dm = Module(OwnerKind::Request, true);
  const QDate start = QDate::currentDate().addDays(1);
  // The neighbours' highest numbers are 9 and 5, so a count over the whole table would give 10.
  // This employee has no absence yet and gets 1, then 2.
  for (int expected : {1, 2}) {
    NewAbsence(dm, kTraining, start, start);
    ASSERT_EQ(PostError(dm.tblTransaction), "");
    EXPECT_EQ(dm.tblTransaction.FieldByName("TRANS_HID").AsInteger(), expected);
  }

  // Without tblCheck open no number is given.
  TDBFDataModule& plain = Module(OwnerKind::PersonDetails, false);
  // Building this module destroyed the one dm refers to, so only plain may be used from here.
  NewAbsence(plain, kTraining, start, start);
  ASSERT_EQ(PostError(plain.tblTransaction), "");
  EXPECT_TRUE(plain.tblTransaction.FieldByName("TRANS_HID").IsNull());
}

TEST_F(AbsenceRulesTest, SignatureGivenInRequestAndRecalcWindowsOnly) {
  const QDate start = QDate::currentDate().addDays(1);
  struct Case {
    OwnerKind owner;
    bool signed_;
  } cases[] = {{OwnerKind::Request, true},
               {OwnerKind::Recalc, true},
               {OwnerKind::PersonDetails, false},
               {OwnerKind::None, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.owner));
    TDBFDataModule& dm = Module(c.owner, true);
    NewAbsence(dm, kTraining, start, start);
    ASSERT_EQ(PostError(dm.tblTransaction), "");
    // The signature holds the absence number in upper-case hexadecimal, after the employee's. Only
    // this beginning is checked, not what follows the second dash. The rows of earlier cases stay
    // stored, so the number is read back instead of being assumed.
    const QString hid = QString::number(dm.tblTransaction.FieldByName("TRANS_HID").AsInteger(), 16);
    const QString signature = dm.tblTransaction.FieldByName("SIGNATURE").AsString();
    if (c.signed_)
      EXPECT_TRUE(signature.startsWith(QStringLiteral("7-%1-").arg(hid.toUpper())))
          << signature.toStdString();
    else
      EXPECT_EQ(signature, "");
  }

  // A row that already has a signature keeps it and its number.
  TDBFDataModule& dm = Module(OwnerKind::Request, true);
  NewAbsence(dm, kTraining, start, start);
  // 40 is 28 in hexadecimal, so the given signature agrees with the number. Without these values
  // the request window would fill in both.
  dm.tblTransaction.FieldByName("TRANS_HID").SetAsInteger(40);
  dm.tblTransaction.FieldByName("SIGNATURE").SetAsString("7-28-ABC");
  ASSERT_EQ(PostError(dm.tblTransaction), "");
  EXPECT_EQ(dm.tblTransaction.FieldByName("TRANS_HID").AsInteger(), 40);
  EXPECT_EQ(dm.tblTransaction.FieldByName("SIGNATURE").AsString(), "7-28-ABC");
}

TEST_F(AbsenceRulesTest, BlankStatusIsStoredAsApproved) {
  TDBFDataModule& dm = Module();
  NewAbsence(dm, kTraining, D(2025, 6, 2), D(2025, 6, 2));
  EXPECT_EQ(dm.tblTransaction.FieldByName("TAKEN").AsString(), "U");  // new row
  // A new row starts with "U", so the field has to be emptied to show that the post itself puts
  // the value back.
  dm.tblTransaction.FieldByName("TAKEN").Clear();
  ASSERT_EQ(PostError(dm.tblTransaction), "");
  EXPECT_EQ(dm.tblTransaction.FieldByName("TAKEN").AsString(), "U");
  EXPECT_EQ(dm.tblTransaction.FieldByName("Status").AsString(), "Approved");
}

TEST_F(AbsenceRulesTest, StatusTextFromTheFirstCharacter) {
  const std::pair<const char*, const char*> cases[] = {
      {"A", "Awaiting Approval"}, {"N", "Not Taken"}, {"R", "Rejected"}, {"U", "Approved"},
      {"UX", "Approved"},         {"Y", ""},          {"", ""}};
  // "UX" shows that the characters after the first are ignored. An unknown letter and an empty
  // value both give an empty text.
  for (const auto& [taken, text] : cases) EXPECT_EQ(AbsenceStatusText(taken), text) << taken;
}

TEST_F(AbsenceRulesTest, DurationCountsTheGradesWorkingDaysLessPublicHolidays) {
  // From Friday 2 May to Tuesday 6 May there are five days. The weekend is not worked under the
  // grade and Monday is the public holiday, which leaves 2. An absence with no working day has a
  // duration of 0 and can still be posted.
  struct Case {
    const char* name;
    QDate start, end;
    double days;
  } cases[] = {
      {"Monday to Friday", D(2025, 6, 2), D(2025, 6, 6), 5},
      {"over a weekend", D(2025, 6, 6), D(2025, 6, 9), 2},
      {"weekend only", D(2025, 6, 7), D(2025, 6, 8), 0},
      {"over a public holiday", D(2025, 5, 2), D(2025, 5, 6), 2},
      {"the public holiday", kMayHoliday, kMayHoliday, 0},
  };
  TDBFDataModule& dm = Module();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewAbsence(dm, kTraining, c.start, c.end);
    // Read before the post, since the duration is filled in as soon as the dates are assigned.
    EXPECT_DOUBLE_EQ(dm.tblTransaction.FieldByName("DURATION").AsFloat(), c.days);
    ASSERT_EQ(PostError(dm.tblTransaction), "");
  }
}

TEST_F(AbsenceRulesTest, StartDateAloneMakesAOneDayAbsence) {
  TDBFDataModule& dm = Module();
  dm.tblTransaction.Append();
  dm.tblTransaction.FieldByName("START_DATE").SetAsDate(D(2025, 6, 4));
  EXPECT_EQ(dm.tblTransaction.FieldByName("END_DATE").AsDate(), D(2025, 6, 4));
  EXPECT_DOUBLE_EQ(dm.tblTransaction.FieldByName("DURATION").AsFloat(), 1);
}

TEST_F(AbsenceRulesTest, HalfDayPeriodSetsTheRatioUntilADateChanges) {
  TDBFDataModule& dm = Module();
  data::Table& t = dm.tblTransaction;
  NewAbsence(dm, kTraining, D(2025, 6, 2), D(2025, 6, 2));
  // The single day counts 1, and the ratio of 0.5 makes it 0.5. The post must not work it out
  // again from the dates alone.
  t.FieldByName("PRD_CODE").SetAsInteger(kHalfDay);
  EXPECT_DOUBLE_EQ(t.FieldByName("DURATION").AsFloat(), 0.5);
  ASSERT_EQ(PostError(t), "");
  EXPECT_DOUBLE_EQ(t.FieldByName("DURATION").AsFloat(), 0.5);

  t.Edit();
  // Monday and Tuesday are two working days. The new date replaces the duration with 2, and the
  // earlier half-day ratio is not applied to it.
  t.FieldByName("END_DATE").SetAsDate(D(2025, 6, 3));
  EXPECT_DOUBLE_EQ(t.FieldByName("DURATION").AsFloat(), 2);
  // Over more than one day the period leaves the working days alone.
  t.FieldByName("PRD_CODE").SetAsInteger(kHalfDay);
  EXPECT_DOUBLE_EQ(t.FieldByName("DURATION").AsFloat(), 2);
  t.Cancel();
}

TEST_F(AbsenceRulesTest, EmployeeWindowIsToldOfChanges) {
  AddAbsence(kEmp, 1, kTraining, D(2025, 6, 2), D(2025, 6, 2));
  TDBFDataModule& dm = Module(OwnerKind::PersonDetails);
  data::Table& t = dm.tblTransaction;
  // Opening the absences already reports to the owner: with one absence present the last state is
  // enabled.
  ASSERT_FALSE(owner_->buttons.empty());
  EXPECT_TRUE(owner_->buttons.back());

  t.Edit();
  EXPECT_EQ(owner_->modified, 1);
  t.FieldByName("END_DATE").SetAsDate(D(2025, 6, 3));
  // Entering edit counted once and the new date once more. The duration that changes along with
  // the date adds no further call.
  EXPECT_EQ(owner_->modified, 2);
  ASSERT_EQ(PostError(t), "");
  EXPECT_EQ(owner_->summaries, 1);
  t.Delete();
  EXPECT_EQ(owner_->summaries, 2);
  // The only absence has been deleted, so there is nothing left for the buttons to act on.
  EXPECT_FALSE(owner_->buttons.back());
}

}  // namespace
}  // namespace core
