// The grade rules of tblGrades2: weekday flags, numbering, audit, and the
// update of the current holiday year's entitlements after a change on the
// grades page, with its exceptions list and query.
#include <gtest/gtest.h>

#include <functional>

#include <memory>
#include <vector>

#include "core/dialogs.h"
#include "core/dmDBF.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "fixture.h"
#include "scripted_dialogs.h"

namespace core {
namespace {

using testing::DataDirTest;
using testing::Row;

// Checks what happens when a grade is changed through tblGrades2: employees still on the grade's
// old value move to the new one, while the others are collected as exceptions and reported. SetUp
// writes years, grades and six employees straight into the tables. ChangeGrade then edits through
// a TDBFDataModule, whose rules run at the post, and Of() reads the outcome back from disk to
// compare with Stored(). The scripted dialogs answer the question the module asks, and GradesOwner
// catches its report.
constexpr int kGrade = 1;
constexpr int kOtherGrade = 2;
constexpr int kThisYear = 7;
constexpr int kLastYear = 6;

// The module asks Kind() which page it serves and calls ShowExceptionsReport with itself. The
// callback is optional, so an owner without one ignores the report.
class GradesOwner : public ModuleOwner {
 public:
  explicit GradesOwner(OwnerKind kind) : kind_(kind) {}
  OwnerKind Kind() const override { return kind_; }
  void ShowExceptionsReport(TDBFDataModule& module) override {
    if (show_report) show_report(module);
  }
  std::function<void(TDBFDataModule&)> show_report;

 private:
  OwnerKind kind_;
};

using testing::ScriptedDialogs;

// The default for has_this_year lets the rows below leave it out; only employee 5 sets it to
// false.
struct Employee {
  int emp_hid, grade;
  double leave, sick, wghours, daysleft;
  bool has_this_year = true;
};

// 1 follows the grade, 2 has its own leave (pro rata), 3 its own sick days,
// 4 its own hours, 5 no row for this year, 6 another grade.
const Employee kEmployees[] = {
    {1, kGrade, 20, 3, 39, 10}, {2, kGrade, 18, 3, 39, 8},         {3, kGrade, 20, 4, 39, 10},
    {4, kGrade, 20, 3, 20, 10}, {5, kGrade, 20, 3, 39, 10, false}, {6, kOtherGrade, 20, 3, 39, 10},
};

class GradeRulesTest : public DataDirTest {
 protected:
  // The base set-up prepares the data folder that the rows below are written to. The previous UI
  // services are kept so that TearDown can put them back.
  void SetUp() override {
    DataDirTest::SetUp();
    dialogs_.default_answer = Answer::Yes;
    previous_ = InstallUiServices(&dialogs_);
    // The years follow the clock, so kThisYear is the current holiday year whenever the test is
    // run.
    const int year = QDate::currentDate().year();
    Add(Raw("YEARS"), {{"YEAR_CODE", kLastYear},
                       {"DESCRIPT", "Last"},
                       {"YEAR_START", QDate(year - 1, 1, 1)},
                       {"YEAR_END", QDate(year - 1, 12, 31)}});
    Add(Raw("YEARS"), {{"YEAR_CODE", kThisYear},
                       {"DESCRIPT", "This"},
                       {"YEAR_START", QDate(year, 1, 1)},
                       {"YEAR_END", QDate(year, 12, 31)}});
    // Both grades start with the same 20, 3 and 39. Any employee value that differs from these is
    // that employee's own.
    for (int grade : {kGrade, kOtherGrade})
      Add(Raw("GRADES"), {{"GRADE_CODE", grade},
                          {"GRADE_DESC", QString("Grade %1").arg(grade)},
                          {"ANNUAL", 20},
                          {"UNSICK", 3},
                          {"WORK_HRS", 39}});
    for (const Employee& e : kEmployees) {
      Add(Raw("EMPLOYEE"), {{"EMP_HID", e.emp_hid},
                            {"EMP_NUM", QString("E%1").arg(e.emp_hid)},
                            {"SURNAME", QString("Person%1").arg(e.emp_hid)},
                            {"GRADE_CODE", e.grade},
                            {"WGHOURS", e.wghours},
                            {"DAYSLEFT", e.daysleft}});
      // Each employee gets exactly one row, which for employee 5 belongs to last year.
      Add(Raw("EMPYEAR"), {{"EMP_HID", e.emp_hid},
                           {"YEAR_CODE", e.has_this_year ? kThisYear : kLastYear},
                           {"LEAVE", e.leave},
                           {"SICK", e.sick}});
    }
    auto counters = Raw("NEXTNO");  // the grades above were numbered
    counters->First();
    counters->Edit();
    // The counter holds the last number given. Left alone, it could lead a new grade to a code
    // already in use; with 2 stored, the next grade gets 3.
    counters->FieldByName("GRADE_CODE").SetAsInteger(kOtherGrade);
    counters->Post();
    GlobalSettings().User = std::make_shared<TUserRecord>(1, "ADMIN", "", 0, 0);
  }
  void TearDown() override {
    // The module goes first, while its owner, the dialogs and the data folder it uses still exist.
    dm_.reset();
    InstallUiServices(previous_);
    DataDirTest::TearDown();
  }

  // Opens a plain table, so the module's numbering, audit and update rules do not run for rows
  // written this way.
  std::unique_ptr<data::Table> Raw(const QString& file) {
    auto table = std::make_unique<data::Table>();
    table->SetDatabaseName(data_dir_);
    table->SetTableName(file + ".DBF");
    table->Open();
    return table;
  }
  static void Add(const std::unique_ptr<data::Table>& table, const Row& row) {
    table->Append();
    for (const auto& [column, value] : row) table->FieldByName(column).SetAsVariant(value);
    table->Post();
  }

  TDBFDataModule& Module(OwnerKind kind = OwnerKind::Grades) {
    // The old module has to go before owner_ is replaced, since it was built with a pointer to
    // that owner.
    dm_.reset();
    owner_ = std::make_unique<GradesOwner>(kind);
    dm_ = std::make_unique<TDBFDataModule>(owner_.get());
    // Counts the reports and notes the employees in the query's order. The query is read here,
    // during the report, as the page would read it.
    owner_->show_report = [this](TDBFDataModule& dm) {
      ++reports_;
      for (dm.qryExceptions.First(); !dm.qryExceptions.Eof(); dm.qryExceptions.Next())
        listed_.push_back(int(dm.qryExceptions.FieldByName("EMP_HID").AsInteger()));
    };
    dm_->tblGrades2.Open();
    return *dm_;
  }

  // Edits grade kGrade on the grades page: `column` := `value`, then posts.
  void ChangeGrade(const QString& column, const QVariant& value) {
    // Each change gets a new module, so GradeExceptions and the query start afresh, while reports_
    // and listed_ add up over a whole test.
    TDBFDataModule& dm = Module();
    ASSERT_TRUE(dm.tblGrades2.Locate("GRADE_CODE", {kGrade}));
    dm.tblGrades2.Edit();
    dm.tblGrades2.FieldByName(column).SetAsVariant(value);
    dm.tblGrades2.Post();
  }

  struct Entitlement {
    double leave, sick, wghours, daysleft;
    // Compares the numbers exactly, which works because the values used, 37.5 included, have exact
    // binary forms.
    bool operator==(const Entitlement&) const = default;
  };
  // EMP_HID alone finds the right EMPYEAR row because each employee has only one. Both tables are
  // opened anew, so the values are those on disk.
  Entitlement Of(int emp_hid) {
    auto employees = Raw("EMPLOYEE");
    auto years = Raw("EMPYEAR");
    EXPECT_TRUE(employees->Locate("EMP_HID", {emp_hid}));
    EXPECT_TRUE(years->Locate("EMP_HID", {emp_hid}));
    return {years->FieldByName("LEAVE").AsFloat(), years->FieldByName("SICK").AsFloat(),
            employees->FieldByName("WGHOURS").AsFloat(),
            employees->FieldByName("DAYSLEFT").AsFloat()};
  }
  Entitlement Stored(int emp_hid) const {
    for (const Employee& e : kEmployees)
      if (e.emp_hid == emp_hid) return {e.leave, e.sick, e.wghours, e.daysleft};
    return {};
  }

  ScriptedDialogs dialogs_;
  UiServices* previous_ = nullptr;
  // Declared before dm_, so the module is destroyed first if both are still alive.
  std::unique_ptr<GradesOwner> owner_;
  std::unique_ptr<TDBFDataModule> dm_;
  int reports_ = 0;
  std::vector<int> listed_;
};

TEST_F(GradeRulesTest, RaisingAnnualLeaveMovesOnlyEmployeesOnTheOldValue) {
  // The rise of two days goes to the balance as well: employee 1 moves from 20 to 22 days of leave
  // and from 10 to 12 days left.
  ChangeGrade("ANNUAL", 22);
  EXPECT_EQ(dialogs_.questions, std::vector<QString>{"Update entitlements for employees."});
  EXPECT_EQ(Of(1), (Entitlement{22, 3, 39, 12}));
  EXPECT_EQ(Of(2), Stored(2));  // pro rata: keeps its leave and balance
  EXPECT_EQ(Of(3), (Entitlement{22, 4, 39, 12}));
  EXPECT_EQ(Of(4), (Entitlement{22, 3, 20, 12}));
  EXPECT_EQ(Of(5), Stored(5));  // only last year's row
  EXPECT_EQ(Of(6), Stored(6));  // another grade
  // The text lists each exception with a comma after it. Employee 5 is in it for want of a row to
  // update, but the query behind the report leaves that employee out.
  EXPECT_EQ(dm_->GradeExceptions, "2,5,");
  EXPECT_EQ(reports_, 1);
  EXPECT_EQ(listed_, std::vector<int>{2});  // this year's rows only
}

TEST_F(GradeRulesTest, ChangingSickDaysLeavesLeaveAndBalanceAlone) {
  ChangeGrade("UNSICK", 5);
  EXPECT_EQ(Of(1), (Entitlement{20, 5, 39, 10}));
  // The exception is judged by the changed column alone: employee 2 has its own leave but the
  // standard 3 sick days, so the sick days move.
  EXPECT_EQ(Of(2), (Entitlement{18, 5, 39, 8}));
  EXPECT_EQ(Of(3), Stored(3));
  EXPECT_EQ(Of(4), (Entitlement{20, 5, 20, 10}));
  EXPECT_EQ(dm_->GradeExceptions, "3,5,");
  EXPECT_EQ(listed_, std::vector<int>{3});
}

TEST_F(GradeRulesTest, ChangingWorkHoursMovesTheEmployeesHours) {
  // The hours are stored in EMPLOYEE, not in the year row, yet employee 5 without a row for this
  // year is still an exception.
  ChangeGrade("WORK_HRS", 37.5);
  EXPECT_EQ(Of(1), (Entitlement{20, 3, 37.5, 10}));
  EXPECT_EQ(Of(2), (Entitlement{18, 3, 37.5, 8}));
  EXPECT_EQ(Of(4), Stored(4));
  EXPECT_EQ(dm_->GradeExceptions, "4,5,");
  EXPECT_EQ(listed_, std::vector<int>{4});
}

TEST_F(GradeRulesTest, NoUpdateWithoutAChangeAYesOrTheGradesPage) {
  ChangeGrade("GRADE_DESC", "Renamed");  // description only: no question
  EXPECT_TRUE(dialogs_.questions.empty());

  // The queued No is used ahead of the default Yes.
  dialogs_.answers = {Answer::No};
  ChangeGrade("ANNUAL", 22);
  EXPECT_EQ(dialogs_.questions.size(), 1u);
  EXPECT_EQ(Of(1), Stored(1));
  auto grades = Raw("GRADES");
  ASSERT_TRUE(grades->Locate("GRADE_CODE", {kGrade}));
  EXPECT_DOUBLE_EQ(grades->FieldByName("ANNUAL").AsFloat(), 22);  // stored either way

  // Another kind of owner: this post really changes ANNUAL from 22 back to 20, yet the count of
  // questions stays at one.
  TDBFDataModule& dm = Module(OwnerKind::None);
  ASSERT_TRUE(dm.tblGrades2.Locate("GRADE_CODE", {kGrade}));
  dm.tblGrades2.Edit();
  dm.tblGrades2.FieldByName("ANNUAL").SetAsFloat(20);
  dm.tblGrades2.Post();
  EXPECT_EQ(dialogs_.questions.size(), 1u);
  EXPECT_EQ(Of(1), Stored(1));
  EXPECT_EQ(reports_, 0);
}

TEST_F(GradeRulesTest, GradeWithoutEmployeesAsksNothing) {
  TDBFDataModule& dm = Module();
  dm.tblGrades2.Append();
  dm.tblGrades2.FieldByName("GRADE_DESC").SetAsString("Empty");
  dm.tblGrades2.FieldByName("ANNUAL").SetAsFloat(20);
  dm.tblGrades2.Post();
  // The second post changes a stored value, which would normally raise the question; nobody has
  // the new grade, so there is nothing to ask.
  dm.tblGrades2.Edit();
  dm.tblGrades2.FieldByName("ANNUAL").SetAsFloat(25);
  dm.tblGrades2.Post();
  EXPECT_TRUE(dialogs_.questions.empty());
}

TEST_F(GradeRulesTest, NewGradesAreNumberedAuditedAndGuarded) {
  TDBFDataModule& dm = Module();
  dm.tblGrades2.Append();
  dm.tblGrades2.FieldByName("GRADE_DESC").SetAsString("Night");
  dm.tblGrades2.Post();
  EXPECT_EQ(dm.tblGrades2.FieldByName("GRADE_CODE").AsInteger(), kOtherGrade + 1);
  // Posting without changing a field still counts as an update and is audited.
  dm.tblGrades2.Edit();
  dm.tblGrades2.Post();
  // Employees 1 to 5 are on this grade, so the delete has to be refused.
  ASSERT_TRUE(dm.tblGrades2.Locate("GRADE_CODE", {kGrade}));
  try {
    dm.tblGrades2.Delete();
    ADD_FAILURE() << "grade in use deleted";
  } catch (const data::Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot delete Grade with linked Employee records");
  }
  auto audit = Raw("AUDIT");
  QStringList actions;
  for (audit->First(); !audit->Eof(); audit->Next())
    actions << audit->FieldByName("ACTION").AsString().trimmed();
  // The refused delete leaves no entry, so only the two posts appear.
  EXPECT_EQ(actions, (QStringList{"Added Grade : Night", "Updated Grade : Night"}));
}

TEST_F(GradeRulesTest, WeekdayFlagsFollowStandardHours) {
  TDBFDataModule& dm = Module();
  data::Table& g = dm.tblGrades2;
  // Joins the eight flags into one text, STDHOURS first and then Monday to Sunday.
  const auto days = [&g] {
    QString s;
    for (const char* day : {"STDHOURS", "MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"})
      s += g.FieldByName(day).AsString();
    return s;
  };
  g.Append();
  EXPECT_EQ(days(), "YYYYYYNN");  // a new grade works Monday to Friday
  struct Step {
    const char* column;
    const char* value;
    const char* after;  // STDHOURS, MON..SUN
  };
  // The steps build on each other. Setting a day turns STDHOURS to N, and restoring the day does
  // not bring it back: WED to N and then to Y ends at "NYYYYYNN". Setting STDHOURS to Y restores
  // Monday to Friday and clears the weekend; setting it to N leaves the days alone.
  const Step steps[] = {
      {"SAT", "Y", "NYYYYYYN"}, {"STDHOURS", "Y", "YYYYYYNN"}, {"SUN", "Y", "NYYYYYNY"},
      {"SUN", "N", "NYYYYYNN"}, {"STDHOURS", "Y", "YYYYYYNN"}, {"WED", "N", "NYYNYYNN"},
      {"WED", "Y", "NYYYYYNN"}, {"STDHOURS", "N", "NYYYYYNN"}, {"STDHOURS", "Y", "YYYYYYNN"},
      {"FRI", "N", "NYYYYNNN"}, {"SAT", "N", "NYYYYNNN"},
  };
  for (const Step& step : steps) {
    // The flags follow as soon as a field is set, before any post.
    g.FieldByName(step.column).SetAsString(step.value);
    EXPECT_EQ(days(), step.after) << step.column << " := " << step.value;
  }
  // Drops the appended row, so the grade is never stored.
  g.Cancel();
}

}  // namespace
}  // namespace core
