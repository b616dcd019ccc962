// The weekly time sheet page on a fixture data directory: loading a week into
// lines, editing, adding and removing job lines, saving into TSHEET and
// reading it back, the refusals, a second writer in another process, the
// cursor rules, the colours and the printed grid read back from a PDF.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "employees/SelectDate.h"
#include "employees/TimeSheet.h"
#include "employees_fixture.h"
#include "forms/PrintPreview.h"
#include "report/output.h"
#include "report/viewer.h"
#include "ui/application.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"

namespace employees {
namespace {

// Monday 4 March 2024 starts the week the tests work in.
const QDate kMonday(2024, 3, 4);

// One line as the page shows it: "NAME|SEQUENCE|JOB_CODE|DAY1 .. DAY7" with
// empty days left out ("NOLANBRIAN|1|1|8,,,,,,").
using Lines = QStringList;

// Employees 20 (Brian Nolan) and 21 (Ciara Hayes) work in Cork (location 2,
// first day from the set-up row), 22 (Dan Byrne) in Galway (location 3).
// Job codes 1 Regular (the default), 2 Overtime, 3 Training, 4 Travel.
class TimeSheetTest : public testing::EmployeesTest {
 protected:
  void SetUp() override {
    EmployeesTest::SetUp();
    AddRow("LOCATION", {{"LOC_CODE", 3}, {"LOC_DESC", "Galway"}, {"FIRST_DAY", 0}});
    const char* jobs[] = {"Regular", "Overtime", "Training", "Travel"};
    for (int code = 1; code <= 4; ++code)
      AddRow("JOBCODE", {{"JOB_CODE", code}, {"DESCRIPT", jobs[code - 1]}});
    AddEmployee(20, "20", "Brian", "Nolan", {{"LOC_CODE", 2}});
    AddEmployee(21, "21", "Ciara", "Hayes", {{"LOC_CODE", 2}});
    AddEmployee(22, "22", "Dan", "Byrne", {{"LOC_CODE", 3}});
    core::TGlobals& globals = core::GlobalSettings();
    globals.DefaultJobCode = 1;
    globals.FirstDayOfWeek = 2;  // Monday
    globals.DefaultLocation = 0;
    ui::SetExceptionHandler([](std::exception_ptr e) { core::RoutineLibrary().AppException(e); });
  }
  void TearDown() override {
    sheet_.reset();
    ui::SetExceptionHandler({});
    EmployeesTest::TearDown();
  }

  void AddHours(int emp_hid, int job, const QDate& date, double hours) {
    AddRow("TSHEET",
           {{"EMP_HID", emp_hid}, {"JOB_CODE", job}, {"WORK_DATE", date}, {"HOURS", hours}});
  }
  // The TSHEET rows of `emp_hid` as "job/yyyy-MM-dd/hours", sorted.
  QStringList Stored(int emp_hid) {
    QStringList rows;
    for (const testing::RowValues& row : RowsOf("TSHEET", emp_hid))
      rows << QString("%1/%2/%3")
                  .arg(row.at("JOB_CODE").toInt())
                  .arg(row.at("WORK_DATE").toDate().toString("yyyy-MM-dd"))
                  .arg(row.at("HOURS").toDouble());
    rows.sort();
    return rows;
  }

  TfrmTimeSheet& Open() {
    sheet_ = std::make_unique<TfrmTimeSheet>();
    sheet_->resize(900, 400);
    sheet_->show();
    return *sheet_;
  }
  // Opens the page on `location` in the week of `day`.
  TfrmTimeSheet& OpenWeek(int location, const QDate& day = kMonday) {
    Open();
    ChooseLocation(location);
    GotoWeek(day);
    return *sheet_;
  }
  void ChooseLocation(int location) {
    sheet_->ui().dblcLocation->SetCurrentKey(location);
    Run([&] { sheet_->btnRefreshClick(); });
  }
  // "Goto Week" with `day` chosen in the dialog (OK), or cancelled.
  void GotoWeek(const QDate& day, bool ok = true) {
    QTimer::singleShot(0, [day, ok] {
      auto* dialog = qobject_cast<TfrmSelectDate*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      dialog->ui().dtpStart->setDate(day);
      QTest::mouseClick(ok ? dialog->ui().btnOK : dialog->ui().btnCancel, Qt::LeftButton);
    });
    Run([&] { sheet_->btnGotoWeekClick(); });
  }
  // Runs a command as a click does: errors go to the application's handler.
  void Run(const std::function<void()>& command) { ui::Guard(command); }

  data::Table& Work() { return sheet_->Module().tblTempTS; }
  Lines Shown() {
    Lines lines;
    data::Table& ts = Work();
    const data::Bookmark here = ts.GetBookmark();
    for (ts.First(); !ts.Eof(); ts.Next()) {
      QStringList days;
      for (int n = 1; n <= 7; ++n) {
        const data::Field& day = ts.FieldByName(QString("DAY%1").arg(n));
        days << (day.IsNull() || day.AsFloat() == 0 ? QString() : QString::number(day.AsFloat()));
      }
      lines << QString("%1|%2|%3|%4")
                   .arg(ts.FieldByName("NAME").AsString())
                   .arg(ts.FieldByName("SEQUENCE").AsInteger())
                   .arg(ts.FieldByName("JOB_CODE").AsInteger())
                   .arg(days.join(','));
    }
    if (!here.IsNull() && ts.BookmarkValid(here)) ts.GotoBookmark(here);
    return lines;
  }
  // Moves to the line of `emp_hid` with `job` (SEQUENCE `seq` when job is 0).
  void GoToLine(int emp_hid, int job, int seq = 0) {
    data::Table& ts = Work();
    for (ts.First(); !ts.Eof(); ts.Next()) {
      if (ts.FieldByName("EMP_HID").AsInteger() == emp_hid &&
          ts.FieldByName("JOB_CODE").AsInteger() == job &&
          (seq == 0 || ts.FieldByName("SEQUENCE").AsInteger() == seq))
        return;
    }
    ADD_FAILURE() << "no line " << emp_hid << "/" << job;
  }
  // Types `hours` into day `n` of the current line through the grid.
  void Type(int n, double hours) {
    ui::DBGrid* grid = sheet_->ui().dbgMain;
    Run([&] {
      grid->WriteCell(grid->CurrentRow(), TfrmTimeSheet::kColDay1 + n - 1, QString::number(hours));
    });
  }
  // Chooses job code `job` on the current line in the job-code combo.
  void ChooseJob(int job) {
    ui::DBLookupCombo* combo = sheet_->ui().dblcJobCode;
    combo->ReloadList();
    for (int i = 0; i < combo->count(); ++i) {
      if (combo->KeyAt(i).toInt() == job) {
        combo->setCurrentIndex(i);
        emit combo->activated(i);
        return;
      }
    }
    ADD_FAILURE() << "no job code " << job << " in the combo";
  }
  QString DayTitle(int n) {
    return sheet_->ui()
        .dbgMain->model()
        ->headerData(TfrmTimeSheet::kColDay1 + n - 1, Qt::Horizontal)
        .toString();
  }
  std::vector<QString> Errors() { return services_.Notices(); }

  std::unique_ptr<TfrmTimeSheet> sheet_;
};

TEST_F(TimeSheetTest, WithoutALocationThePageOpensEmptyAndRefreshLoadsNothing) {
  AddHours(20, 1, kMonday, 8);
  TfrmTimeSheet& page = Open();
  EXPECT_EQ(page.LocationCode(), 0);
  EXPECT_TRUE(Shown().isEmpty());
  EXPECT_FALSE(page.ui().dbgMain->isEnabled());
  for (QWidget* off : {(QWidget*)page.ui().btnAdd, (QWidget*)page.ui().btnSave,
                       (QWidget*)page.ui().btnPrint, (QWidget*)page.ui().btnDelete})
    EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
  for (QWidget* on : {(QWidget*)page.ui().btnGotoWeek, (QWidget*)page.ui().sbPrev,
                      (QWidget*)page.ui().sbNext, (QWidget*)page.ui().btnRefresh})
    EXPECT_TRUE(on->isEnabled()) << on->objectName().toStdString();
  Run([&] { page.btnRefreshClick(); });
  EXPECT_TRUE(Shown().isEmpty());
  // Goto Week without a location lists every employee the user may see.
  GotoWeek(kMonday);
  EXPECT_EQ(Shown().size(), 3);
  EXPECT_TRUE(page.ui().dbgMain->isEnabled());
  EXPECT_TRUE(page.ui().btnSave->isEnabled());
  // Refresh with the combo empty leaves the lines as they are.
  Run([&] { page.btnRefreshClick(); });
  EXPECT_EQ(Shown().size(), 3);
  // Choosing a location in the combo loads its employees.
  ui::DBLookupCombo* combo = page.ui().dblcLocation;
  combo->ReloadList();
  int cork = -1;
  for (int i = 0; i < combo->count(); ++i)
    if (combo->KeyAt(i).toInt() == 2) cork = i;
  ASSERT_GE(cork, 0);
  combo->setCurrentIndex(cork);
  emit combo->activated(cork);
  EXPECT_EQ(page.LocationCode(), 2);
  EXPECT_EQ(Shown(), (Lines{"HAYESCIARA|1|1|,,,,,,", "NOLANBRIAN|1|1|8,,,,,,"}));
  EXPECT_TRUE(Errors().empty());
}

TEST_F(TimeSheetTest, AWeekLoadsAFirstLinePerEmployeeAndALinePerFurtherJobCode) {
  AddHours(20, 1, kMonday, 8);
  AddHours(20, 1, kMonday.addDays(1), 7.5);
  AddHours(20, 3, kMonday.addDays(2), 2);
  AddHours(20, 2, kMonday.addDays(6), 4);
  AddHours(20, 2, kMonday.addDays(7), 9);   // the next week
  AddHours(20, 1, kMonday.addDays(-1), 9);  // the week before
  AddHours(22, 1, kMonday, 6);              // another location
  TfrmTimeSheet& page = OpenWeek(2, kMonday.addDays(3));
  EXPECT_EQ(page.WeekStart(), kMonday);
  EXPECT_EQ(page.ui().lblDate->text(), "4 Mar 2024");
  EXPECT_EQ(Shown(), (Lines{"HAYESCIARA|1|1|,,,,,,", "NOLANBRIAN|1|1|8,7.5,,,,,",
                            "NOLANBRIAN|2|2|,,,,,,4", "NOLANBRIAN|3|3|,,2,,,,"}));
  EXPECT_FALSE(page.Modified());
  // The name shows on each employee's first line only; the total sums the days.
  ui::DBGrid* grid = page.ui().dbgMain;
  EXPECT_EQ(grid->model()->index(1, 0).data().toString(), "Brian Nolan");
  EXPECT_EQ(grid->model()->index(2, 0).data().toString(), "");
  EXPECT_EQ(grid->model()->index(1, 1).data().toString(), "Regular");
  EXPECT_DOUBLE_EQ(grid->FieldValue(1, "Total").toDouble(), 15.5);
}

TEST_F(TimeSheetTest, TheWeekStartsOnTheLocationsFirstDayElseTheSetUpRowsElseSunday) {
  struct Case {
    int location_first_day;
    int setup_first_day;
    QDate week_start;  // for Thursday 7 March 2024
    const char* first_title;
    const char* last_title;
  };
  const Case cases[] = {
      {0, 2, kMonday, "Mon", "Sun"},
      {2, 1, kMonday, "Mon", "Sun"},
      {5, 2, QDate(2024, 3, 7), "Thu", "Wed"},
      {0, 1, QDate(2024, 3, 3), "Sun", "Sat"},
      {7, 2, QDate(2024, 3, 2), "Sat", "Fri"},
      {9, 2, kMonday, "Mon", "Sun"},            // out of range: the set-up row's
      {8, 4, QDate(2024, 3, 6), "Wed", "Tue"},  // likewise
      {0, 0, QDate(2024, 3, 3), "Sun", "Sat"},  // neither: Sunday
      {9, 8, QDate(2024, 3, 3), "Sun", "Sat"},
  };
  data::Table location;
  location.SetDatabaseName(data_dir_);
  location.SetTableName("LOCATION");
  location.Open();
  ASSERT_TRUE(location.Locate("LOC_CODE", {3}));
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("%1/%2").arg(c.location_first_day).arg(c.setup_first_day).toStdString());
    location.Edit();
    location.FieldByName("FIRST_DAY").SetAsInteger(c.location_first_day);
    location.Post();
    core::GlobalSettings().FirstDayOfWeek = c.setup_first_day;
    TfrmTimeSheet& page = OpenWeek(3, QDate(2024, 3, 7));
    EXPECT_EQ(page.WeekStart(), c.week_start);
    EXPECT_EQ(DayTitle(1), c.first_title);
    EXPECT_EQ(DayTitle(7), c.last_title);
    EXPECT_EQ(Shown().size(), 1);
    // Previous and next move by whole weeks from there.
    Run([&] { page.sbNextClick(); });
    EXPECT_EQ(page.WeekStart(), c.week_start.addDays(7));
  }
}

TEST_F(TimeSheetTest, WithoutModifyUsersOnlyTheManagedGroupsAreListed) {
  data::Table employee;
  employee.SetDatabaseName(data_dir_);
  employee.SetTableName("EMPLOYEE");
  employee.Open();
  ASSERT_TRUE(employee.Locate("EMP_HID", {21}));
  employee.Edit();
  employee.FieldByName("GROUP_ID").SetAsInteger(2);
  employee.Post();
  struct Case {
    uint16_t rights;
    QString groups;
    Lines listed;
  };
  const Case cases[] = {
      {core::kRightAllowedOn | core::kRightTimeSheets, "2", {"HAYESCIARA|1|1|,,,,,,"}},
      {core::kRightAllowedOn | core::kRightTimeSheets,
       "1,3",
       {"BYRNEDAN|1|1|,,,,,,", "NOLANBRIAN|1|1|,,,,,,"}},
      {core::kRightAllowedOn | core::kRightTimeSheets, "", {}},
      {core::kRightAllowedOn | core::kRightTimeSheets | core::kRightModUsers,
       "2",
       {"BYRNEDAN|1|1|,,,,,,", "HAYESCIARA|1|1|,,,,,,", "NOLANBRIAN|1|1|,,,,,,"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.groups.toStdString());
    LogOn(c.rights, c.groups);
    Open();
    GotoWeek(kMonday);  // no location: everyone the user may see
    EXPECT_EQ(Shown(), c.listed);
  }
  EXPECT_TRUE(Errors().empty());
}

TEST_F(TimeSheetTest, TheWeeksEdgesDecideWhoIsListed) {
  const QDate sunday = kMonday.addDays(6);
  AddEmployee(30, "30", "Ann", "Starts", {{"LOC_CODE", 3}, {"START_DATE", sunday}});
  AddEmployee(31, "31", "Bea", "Starts", {{"LOC_CODE", 3}, {"START_DATE", sunday.addDays(-1)}});
  AddEmployee(32, "32", "Cy", "Leaves", {{"LOC_CODE", 3}, {"END_DATE", kMonday}});
  AddEmployee(33, "33", "Di", "Leaves", {{"LOC_CODE", 3}, {"END_DATE", kMonday.addDays(1)}});
  OpenWeek(3);
  EXPECT_EQ(Shown(), (Lines{"BYRNEDAN|1|1|,,,,,,", "LEAVESDI|1|1|,,,,,,", "STARTSBEA|1|1|,,,,,,"}));
}

TEST_F(TimeSheetTest, EditedAddedAndRemovedLinesAreSavedAndReadBack) {
  AddHours(20, 1, kMonday, 8);
  AddHours(20, 1, kMonday.addDays(1), 8);
  AddHours(20, 3, kMonday.addDays(2), 2);
  AddHours(20, 2, kMonday.addDays(10), 5);  // another week: untouched
  TfrmTimeSheet& page = OpenWeek(2);
  GoToLine(20, 1);
  Type(2, 0);    // cleared: the row goes
  Type(3, 6.5);  // a new day
  EXPECT_TRUE(page.Modified());
  GoToLine(21, 1);
  Run([&] { page.AddJobLine(); });
  ChooseJob(4);
  Type(5, 3);
  GoToLine(20, 3);
  EXPECT_TRUE(page.ui().btnDelete->isEnabled());
  Run([&] { page.DeleteJobLine(); });
  EXPECT_EQ(Shown(), (Lines{"HAYESCIARA|1|1|,,,,,,", "HAYESCIARA|2|4|,,,,3,,",
                            "NOLANBRIAN|1|1|8,,6.5,,,,"}));
  Run([&] { page.btnSaveClick(); });
  EXPECT_TRUE(Errors().empty()) << Errors().front().toStdString();
  EXPECT_FALSE(page.Modified());
  EXPECT_EQ(Stored(20), (QStringList{"1/2024-03-04/8", "1/2024-03-06/6.5", "2/2024-03-14/5"}));
  EXPECT_EQ(Stored(21), (QStringList{"4/2024-03-08/3"}));
  // Away and back: the same lines from TSHEET, without a question.
  Run([&] { page.sbNextClick(); });
  Run([&] { page.sbPrevClick(); });
  EXPECT_TRUE(services_.questions.empty());
  EXPECT_EQ(Shown(), (Lines{"HAYESCIARA|1|1|,,,,,,", "HAYESCIARA|2|4|,,,,3,,",
                            "NOLANBRIAN|1|1|8,,6.5,,,,"}));
}

TEST_F(TimeSheetTest, ALineMovedToOtherCodesCarriesItsHoursWithoutLeavingAnyBehind) {
  AddHours(20, 2, kMonday, 4);
  AddHours(20, 2, kMonday.addDays(1), 3);
  TfrmTimeSheet& page = OpenWeek(2);
  // A loaded line and a line added this week, each moved twice with a save
  // after each move.
  GoToLine(20, 2);
  ChooseJob(3);
  GoToLine(21, 1);
  Run([&] { page.AddJobLine(); });
  ChooseJob(2);
  Type(7, 1.5);
  Run([&] { page.btnSaveClick(); });
  EXPECT_EQ(Stored(20), (QStringList{"3/2024-03-04/4", "3/2024-03-05/3"}));
  EXPECT_EQ(Stored(21), (QStringList{"2/2024-03-10/1.5"}));
  GoToLine(20, 3);
  ChooseJob(4);
  GoToLine(21, 2);
  ChooseJob(3);
  Run([&] { page.btnSaveClick(); });
  EXPECT_TRUE(Errors().empty()) << Errors().front().toStdString();
  EXPECT_EQ(Stored(20), (QStringList{"4/2024-03-04/4", "4/2024-03-05/3"}));
  EXPECT_EQ(Stored(21), (QStringList{"3/2024-03-10/1.5"}));
  // Removing a saved line after the moves removes its rows.
  GoToLine(20, 4);
  Run([&] { page.DeleteJobLine(); });
  Run([&] { page.btnSaveClick(); });
  EXPECT_TRUE(Stored(20).isEmpty());
}

TEST_F(TimeSheetTest, ARefusedSaveKeepsTheEditsAndTheNextWeekChangeAsksAgain) {
  TfrmTimeSheet& page = OpenWeek(2);
  GoToLine(20, 1);
  Type(1, 8);
  Run([&] { page.AddJobLine(); });
  Type(2, 2);  // a line with hours and no job code
  Run([&] { page.btnSaveClick(); });
  EXPECT_EQ(Errors(), std::vector<QString>{"Job Code must be entered"});
  EXPECT_TRUE(page.Modified());
  EXPECT_TRUE(Stored(20).isEmpty());
  // Next: Yes to saving is refused again and the week stays; No drops the edits.
  services_.answers = {core::Answer::Yes};
  Run([&] { page.sbNextClick(); });
  EXPECT_EQ(services_.questions, std::vector<QString>{"Save changes to timesheet"});
  EXPECT_EQ(page.WeekStart(), kMonday);
  EXPECT_EQ(Shown().size(), 3);
  services_.answers = {core::Answer::No};
  Run([&] { page.sbNextClick(); });
  EXPECT_EQ(services_.questions.size(), 2u);
  EXPECT_EQ(page.WeekStart(), kMonday.addDays(7));
  EXPECT_FALSE(page.Modified());
  EXPECT_TRUE(Stored(20).isEmpty());
}

TEST_F(TimeSheetTest, ASecondLineOfTheSameJobCodeIsRefusedAndKeepsTheChangesAsked) {
  AddHours(20, 2, kMonday, 4);
  TfrmTimeSheet& page = OpenWeek(2);
  GoToLine(20, 1);
  Run([&] { page.AddJobLine(); });
  ChooseJob(2);
  Run([&] { page.btnSaveClick(); });
  ASSERT_FALSE(Errors().empty());
  EXPECT_EQ(Errors().back(), "Brian Nolan already has entries for job code Overtime");
  EXPECT_TRUE(page.Modified());
  EXPECT_EQ(Stored(20), QStringList{"2/2024-03-04/4"});
  services_.answers = {core::Answer::No};
  Run([&] { page.sbNextClick(); });
  EXPECT_EQ(services_.questions, std::vector<QString>{"Save changes to timesheet"});
}

TEST_F(TimeSheetTest, ALineAddedAndRemovedBeforeItHadACodeNeverBlocksASave) {
  TfrmTimeSheet& page = OpenWeek(2);
  GoToLine(20, 1);
  for (int i = 0; i < 2; ++i) {  // twice: two removed lines without a code
    Run([&] { page.AddJobLine(); });
    Run([&] { page.DeleteJobLine(); });
  }
  GoToLine(20, 1);
  Type(4, 7);
  Run([&] { page.btnSaveClick(); });
  EXPECT_TRUE(Errors().empty()) << Errors().front().toStdString();
  EXPECT_EQ(Stored(20), QStringList{"1/2024-03-07/7"});
  EXPECT_EQ(Shown().size(), 2);
}

TEST_F(TimeSheetTest, WithoutADefaultJobCodeTheFirstLinesCodeIsChosen) {
  core::GlobalSettings().DefaultJobCode = 0;
  AddHours(21, 3, kMonday, 5);
  AddHours(21, 4, kMonday, 1);
  TfrmTimeSheet& page = OpenWeek(2);
  EXPECT_FALSE(page.ui().lblNoJobCode->isHidden());
  // The first code found fills the first line.
  EXPECT_EQ(Shown(),
            (Lines{"HAYESCIARA|1|3|5,,,,,,", "HAYESCIARA|2|4|1,,,,,,", "NOLANBRIAN|1|0|,,,,,,"}));
  // A first line without hours and code does not stop the save.
  Run([&] { page.btnSaveClick(); });
  EXPECT_TRUE(Errors().empty()) << Errors().front().toStdString();
  // Hours on a first line without a code do, until the code is chosen.
  GoToLine(20, 0, 1);
  Type(1, 8);
  Run([&] { page.btnSaveClick(); });
  EXPECT_EQ(Errors(), std::vector<QString>{"Job Code must be entered"});
  GoToLine(20, 0, 1);
  ui::DBGrid* grid = page.ui().dbgMain;
  grid->setCurrentIndex(grid->model()->index(grid->CurrentRow(), TfrmTimeSheet::kColJob));
  EXPECT_EQ(grid->currentIndex().column(), TfrmTimeSheet::kColJob);  // not sent back
  ChooseJob(2);
  Run([&] { page.btnSaveClick(); });
  EXPECT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Stored(20), QStringList{"2/2024-03-04/8"});
  EXPECT_EQ(Stored(21), (QStringList{"3/2024-03-04/5", "4/2024-03-04/1"}));
}

// Writes hours for employee 20 from a child process, as another workstation
// saving the same week would.
bool SaveFromAnotherProcess(const QString& data_dir, int job, const QDate& date, double hours) {
  const pid_t child = fork();
  if (child == 0) {
    int rc = 0;
    try {
      data::Table sheet;
      sheet.SetDatabaseName(data_dir);
      sheet.SetTableName("TSHEET");
      sheet.Open();
      sheet.Append();
      sheet.FieldByName("EMP_HID").SetAsInteger(20);
      sheet.FieldByName("JOB_CODE").SetAsInteger(job);
      sheet.FieldByName("WORK_DATE").SetAsDate(date);
      sheet.FieldByName("HOURS").SetAsFloat(hours);
      sheet.Post();
    } catch (...) {
      rc = 1;
    }
    _exit(rc);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(TimeSheetTest, ASaveOverAWeekAnotherUserSavedMeanwhileIsRefused) {
  AddHours(20, 1, kMonday, 8);
  TfrmTimeSheet& page = OpenWeek(2);
  ASSERT_TRUE(SaveFromAnotherProcess(data_dir_, 1, kMonday.addDays(1), 6));
  GoToLine(20, 1);
  Type(1, 10);
  Type(2, 7);
  services_.answers = {core::Answer::No};  // do not load the week again
  Run([&] { page.btnSaveClick(); });
  ASSERT_EQ(services_.questions.size(), 1u);
  EXPECT_TRUE(services_.questions[0].startsWith(
      "The timesheet for this week was changed by another user after it was loaded"));
  EXPECT_EQ(Stored(20), (QStringList{"1/2024-03-04/8", "1/2024-03-05/6"}));
  EXPECT_TRUE(page.Modified());
  EXPECT_EQ(Shown()[1], "NOLANBRIAN|1|1|10,7,,,,,");
  // Loading again shows the other user's hours; a save from there goes through.
  services_.answers = {core::Answer::Yes};
  Run([&] { page.btnSaveClick(); });
  EXPECT_EQ(Shown()[1], "NOLANBRIAN|1|1|8,6,,,,,");
  EXPECT_FALSE(page.Modified());
  GoToLine(20, 1);
  Type(3, 1);
  Run([&] { page.btnSaveClick(); });
  EXPECT_EQ(services_.questions.size(), 2u);
  EXPECT_EQ(Stored(20), (QStringList{"1/2024-03-04/8", "1/2024-03-05/6", "1/2024-03-06/1"}));
  // After its own save the page's next save is not taken for someone else's.
  GoToLine(20, 1);
  Type(3, 2);
  Run([&] { page.btnSaveClick(); });
  EXPECT_EQ(services_.questions.size(), 2u);
  EXPECT_EQ(Stored(20), (QStringList{"1/2024-03-04/8", "1/2024-03-05/6", "1/2024-03-06/2"}));
}

TEST_F(TimeSheetTest, ClosingThePageSavesWithoutAQuestion) {
  TfrmTimeSheet& page = OpenWeek(2);
  GoToLine(21, 1);
  Type(5, 4);
  page.close();
  EXPECT_TRUE(services_.questions.empty());
  EXPECT_EQ(Stored(21), QStringList{"1/2024-03-08/4"});
}

// Another workstation's save in a child process, holding the record lock on
// the row of location 2 as a save does. With `hold_ms` >= 0 it writes 6 hours
// of employee 20 on Tuesday after that pause and lets the lock go; otherwise it
// holds the lock until Release.
class SaveInAnotherProcess {
 public:
  SaveInAnotherProcess(const QString& data_dir, int hold_ms) {
    if (pipe(locked_) != 0 || pipe(release_) != 0) ADD_FAILURE() << "no pipe";
    child_ = fork();
    if (child_ == 0) _exit(Child(data_dir, hold_ms));
    char c = 0;
    EXPECT_EQ(read(locked_[0], &c, 1), 1) << "the child took no lock";
  }
  ~SaveInAnotherProcess() { Release(); }
  bool Release() {
    if (child_ <= 0) return false;
    (void)!write(release_[1], "x", 1);
    int status = 0;
    waitpid(child_, &status, 0);
    child_ = 0;
    for (int fd : {locked_[0], locked_[1], release_[0], release_[1]}) close(fd);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  int Child(const QString& data_dir, int hold_ms) {
    try {
      data::Table location;
      location.SetDatabaseName(data_dir);
      location.SetTableName("LOCATION");
      location.Open();
      if (!location.Locate("LOC_CODE", {2})) return 2;
      location.Edit();
      (void)!write(locked_[1], "L", 1);
      if (hold_ms < 0) {
        char c = 0;
        (void)!read(release_[0], &c, 1);
      } else {
        QThread::msleep(unsigned(hold_ms));
        data::Table sheet;
        sheet.SetDatabaseName(data_dir);
        sheet.SetTableName("TSHEET");
        sheet.Open();
        sheet.Append();
        sheet.FieldByName("EMP_HID").SetAsInteger(20);
        sheet.FieldByName("JOB_CODE").SetAsInteger(1);
        sheet.FieldByName("WORK_DATE").SetAsDate(kMonday.addDays(1));
        sheet.FieldByName("HOURS").SetAsFloat(6);
        sheet.Post();
      }
      location.Cancel();
      return 0;
    } catch (...) {
      return 1;
    }
  }

  pid_t child_ = 0;
  int locked_[2] = {-1, -1};
  int release_[2] = {-1, -1};
};

TEST_F(TimeSheetTest, ASaveWaitsForAnotherUsersSaveOfTheWeekAndNeverOverwritesIt) {
  AddHours(20, 1, kMonday, 8);
  TfrmTimeSheet& page = OpenWeek(2);
  GoToLine(20, 1);
  Type(2, 7);
  {
    // Saving while the other save is still writing: this one waits for it,
    // then finds its row and writes nothing.
    SaveInAnotherProcess other(data_dir_, 300);
    services_.answers = {core::Answer::No};
    Run([&] { page.btnSaveClick(); });
    EXPECT_TRUE(other.Release());
  }
  ASSERT_EQ(services_.questions.size(), 1u);
  EXPECT_TRUE(services_.questions[0].startsWith(
      "The timesheet for this week was changed by another user after it was loaded"));
  EXPECT_EQ(Stored(20), (QStringList{"1/2024-03-04/8", "1/2024-03-05/6"}));
  EXPECT_TRUE(page.Modified());

  // A save that does not end in time refuses this one, keeping the edits;
  // once it has, this one goes through.
  services_.answers = {core::Answer::Yes};  // load the week again
  Run([&] { page.btnSaveClick(); });
  GoToLine(20, 1);
  Type(3, 5);
  {
    SaveInAnotherProcess other(data_dir_, -1);
    Run([&] { page.btnSaveClick(); });
    ASSERT_FALSE(Errors().empty());
    EXPECT_TRUE(Errors().back().startsWith("Another user is saving the timesheet for this week"));
    EXPECT_TRUE(page.Modified());
    EXPECT_EQ(Stored(20), (QStringList{"1/2024-03-04/8", "1/2024-03-05/6"}));
    EXPECT_TRUE(other.Release());
  }
  Run([&] { page.btnSaveClick(); });
  EXPECT_FALSE(page.Modified());
  EXPECT_EQ(Stored(20), (QStringList{"1/2024-03-04/8", "1/2024-03-05/6", "1/2024-03-06/5"}));
}

// A refused closing save shows its message and keeps the page open with
// its edits: once the line is given a free code the page closes and saves.
TEST_F(TimeSheetTest, AClosingSaveThatIsRefusedKeepsThePageOpenWithItsEdits) {
  struct Case {
    int emp;
    int job;  // the added line's code (0: none)
    const char* refusal;
  };
  const Case cases[] = {
      {20, 0, "Job Code must be entered"},
      {21, 2, "Ciara Hayes already has entries for job code Overtime"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    AddHours(c.emp, 2, kMonday.addDays(4), 4);
    TfrmTimeSheet& page = OpenWeek(2);
    GoToLine(c.emp, 1);
    Type(1, 8);
    Run([&] { page.AddJobLine(); });
    if (c.job) ChooseJob(c.job);
    Type(2, 2);
    EXPECT_FALSE(page.close());
    EXPECT_TRUE(page.isVisible());
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors().back(), c.refusal);
    EXPECT_TRUE(page.Modified());
    EXPECT_EQ(Stored(c.emp), QStringList{"2/2024-03-08/4"});
    // A refused line stays in its edit; otherwise the added line is found again.
    if (Work().State() == data::DataSetState::kBrowse) GoToLine(c.emp, c.job, 2);
    ChooseJob(3);
    EXPECT_TRUE(page.close());
    EXPECT_FALSE(page.isVisible());
    EXPECT_TRUE(services_.questions.empty());
    EXPECT_EQ(Stored(c.emp), (QStringList{"1/2024-03-04/8", "2/2024-03-08/4", "3/2024-03-05/2"}));
  }
}

TEST_F(TimeSheetTest, GotoWeekCancelledChangesNothingAndTheDialogStartsOnThisWeek) {
  TfrmTimeSheet& page = OpenWeek(2);
  QDate offered;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TfrmSelectDate*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Goto Date");
    offered = dialog->Date();
    QTest::mouseClick(dialog->ui().btnCancel, Qt::LeftButton);
  });
  Run([&] { page.btnGotoWeekClick(); });
  EXPECT_EQ(offered, core::RoutineLibrary().StartOfWeek(2, QDate::currentDate()));
  EXPECT_EQ(page.WeekStart(), kMonday);
}

TEST_F(TimeSheetTest, TheCursorKeepsOffTheTotalAndTheFirstLinesJobCode) {
  AddHours(20, 2, kMonday, 4);
  TfrmTimeSheet& page = OpenWeek(2);
  ui::DBGrid* grid = page.ui().dbgMain;
  auto go = [&](int column) {
    grid->setCurrentIndex(grid->model()->index(grid->CurrentRow(), column));
    return grid->currentIndex().column();
  };
  GoToLine(20, 1);
  EXPECT_FALSE(page.ui().btnDelete->isEnabled());
  const int day3 = TfrmTimeSheet::kColDay1 + 2;
  EXPECT_EQ(go(day3), day3);
  EXPECT_EQ(page.ui().lblDate->text(), "6 Mar 2024");
  EXPECT_EQ(go(TfrmTimeSheet::kColTotal), day3);
  EXPECT_EQ(go(TfrmTimeSheet::kColJob), day3);
  // On a further line the job code may be entered; a move to a first line
  // from there lands on the first day.
  GoToLine(20, 2);
  EXPECT_TRUE(page.ui().btnDelete->isEnabled());
  EXPECT_EQ(go(TfrmTimeSheet::kColJob), TfrmTimeSheet::kColJob);
  GoToLine(20, 1);
  EXPECT_EQ(grid->currentIndex().column(), TfrmTimeSheet::kColDay1);
  // Keys: Insert adds a line, Ctrl+Delete removes it, and on a first line
  // only drops an unposted edit.
  QTest::keyClick(grid, Qt::Key_Insert);
  EXPECT_EQ(Shown().size(), 4);
  QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(Shown().size(), 3);
  GoToLine(20, 1);
  Type(1, 9);
  QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(Shown(),
            (Lines{"HAYESCIARA|1|1|,,,,,,", "NOLANBRIAN|1|1|,,,,,,", "NOLANBRIAN|2|2|4,,,,,,"}));
  EXPECT_TRUE(Errors().empty());
}

TEST_F(TimeSheetTest, HolidaysShadeTheirDayAndNegativeHoursShowRed) {
  AddRow("HOLIDAY", {{"HOL_CODE", 1}, {"HOL_DESC", "Feast"}, {"HOL_DATE", kMonday.addDays(2)}});
  AddRow("HOLIDAY", {{"HOL_CODE", 2}, {"HOL_DESC", "Later"}, {"HOL_DATE", kMonday.addDays(9)}});
  AddHours(20, 2, kMonday, -2);
  TfrmTimeSheet& page = OpenWeek(2);
  ui::DBGrid* grid = page.ui().dbgMain;
  GoToLine(21, 1);  // row 0 current: rows 1 and 2 are drawn unselected
  const QColor holiday(255, 224, 224);
  for (int n = 1; n <= 7; ++n) {
    QColor background, text;
    grid->CellColors(2, TfrmTimeSheet::kColDay1 + n - 1, &background, &text);
    EXPECT_EQ(background == holiday, n == 3) << n;
    if (n == 1) {
      EXPECT_EQ(text, QColor(Qt::red));
    }
  }
  QColor background, text;
  grid->CellColors(2, TfrmTimeSheet::kColTotal, &background, &text);
  EXPECT_EQ(text, QColor(Qt::red));
  EXPECT_EQ(background, page.palette().color(QPalette::Button));
  grid->CellColors(1, TfrmTimeSheet::kColJob, &background, &text);
  EXPECT_EQ(background, page.palette().color(QPalette::Button));
  grid->CellColors(2, TfrmTimeSheet::kColJob, &background, &text);
  EXPECT_NE(background, page.palette().color(QPalette::Button));
}

bool HavePdfToText() { return !QStandardPaths::findExecutable("pdftotext").isEmpty(); }

TEST_F(TimeSheetTest, PrintingGivesTheGridUnderTheWeeksTitle) {
  if (!HavePdfToText()) GTEST_SKIP() << "no pdftotext";
  AddHours(20, 1, kMonday, 8);
  AddHours(20, 3, kMonday.addDays(4), 2.5);
  TfrmTimeSheet& page = OpenWeek(2);
  // The preview shows the printed pages: they are written to a PDF file.
  const QString pdf = temp_dir_ + "sheet.pdf";
  int pages = 0;
  QTimer::singleShot(0, [&] {
    QWidget* preview = QApplication::activeModalWidget();
    ASSERT_NE(preview, nullptr);
    if (auto* form = qobject_cast<forms::TfrmPrintPreview*>(preview)) form->FormActivate();
    if (auto* viewer = preview->findChild<report::Viewer*>()) {
      pages = viewer->PageCount();
      report::WritePdf(viewer->GetDocument(), pdf);
    }
    preview->close();
  });
  QTest::keyClick(page.ui().dbgMain, Qt::Key_P, Qt::ControlModifier);
  ASSERT_EQ(pages, 1);
  QProcess tool;
  tool.start("pdftotext", {"-layout", pdf, "-"});
  ASSERT_TRUE(tool.waitForFinished(20000));
  const QString text = QString::fromUtf8(tool.readAllStandardOutput());
  EXPECT_TRUE(text.contains("Timesheet for Week Commencing 4 Mar 2024")) << text.toStdString();
  for (const char* expected :
       {"Employee", "Job Code", "Mon", "Sun", "Total", "Brian Nolan", "Ciara Hayes"})
    EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
  // Each line with its job code, hours and total.
  const QStringList lines = text.split('\n');
  for (const QRegularExpression& line : {QRegularExpression("Ciara Hayes +Regular +0$"),
                                         QRegularExpression("Brian Nolan +Regular +8 +8$"),
                                         QRegularExpression("Brian Nolan +Training +2.5 +2.5$")})
    EXPECT_EQ(lines.filter(line).size(), 1) << line.pattern().toStdString() << "\n"
                                            << text.toStdString();
}

}  // namespace
}  // namespace employees
