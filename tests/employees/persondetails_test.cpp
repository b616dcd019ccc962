// The employee window over a fixture data directory: its copies, tabs by
// rights and settings, the details and address tabs, save, close and the
// give-back of a new employee's number.
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>

#include "data/errors.h"
#include "employees/GroupPicker.h"
#include "employees/ViewRequests.h"
#include "employees_fixture.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"

namespace employees {
namespace {

using testing::EmployeesTest;
using testing::RowValues;
using testing::WaitFor;

// Drives employee windows over tables in a data directory and checks both what the widgets show
// and what the shared tables hold. Each test starts with employees 5 and 6, opens a window by key
// (0 for a new employee), edits it, then saves or closes it. Edits stay in the window's own copy
// until a save, so the shared side is read through RowsOf and the window's side through its
// Module(). services_ scripts the answers to questions and records the questions and notices.
// Loops that open the same employee again run the event loop after closing, so that the old window
// is gone first.
class PersonDetailsTest : public EmployeesTest {
 protected:
  void SetUp() override {
    EmployeesTest::SetUp();
    // Group 3 is the one whose full path AgeGroupPathAndDefaultLocation expects; Bob is given no
    // group.
    AddEmployee(5, "0005", "Ann", "Smith", {{"GROUP_ID", 3}});
    AddEmployee(6, "0006", "Bob", "Byrne");
  }
  // Types `text` over what `edit` holds, as a user.
  static void Retype(QLineEdit* edit, const QString& text) {
    // The change is made with key events, so the control sees an edit by a user and not a
    // programmatic setText. Selecting everything first lets one Delete clear the whole old value;
    // an empty `text` leaves the field cleared.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }
  static void ChooseAddress(TfrmPersonDetails& window, int index) {
    // Qt emits activated only for a choice made by the user, so it is emitted by hand after
    // setCurrentIndex. It also fires when `index` is already the current one, as with the first
    // address in the save test.
    window.ui().cmbAddressType->setCurrentIndex(index);
    emit window.ui().cmbAddressType->activated(index);
  }
  // Closes `window` answering the save question with `answer`; whether it closed.
  bool CloseAnswering(TfrmPersonDetails* window, core::Answer answer) {
    QPointer<TfrmPersonDetails> alive(window);
    // Replaces whatever an earlier call left, so an answer that no question used up cannot reach a
    // later close.
    services_.answers = {answer};
    window->close();
    // Read straight after close(), while the window object still exists. A caller that needs it
    // destroyed runs the event loop afterwards with qWait(0).
    return window->isHidden();
  }
  static bool IsTabShown(const TfrmPersonDetails& window, QWidget* tab) {
    // Visibility is asked by index, so the page is looked up first; a hidden tab keeps its index
    // and can still be found.
    return window.ui().pcPerson->isTabVisible(window.ui().pcPerson->indexOf(tab));
  }
  // Finds the employee's first address of `type` in the shared table, or returns an empty
  // RowValues when there is none. An address that exists only in an unsaved window is not found.
  RowValues Address(qint64 emp_hid, const QString& type) {
    for (RowValues& row : RowsOf("EMPADDR", emp_hid))
      if (Text(row, "ADDR_TYPE") == type) return row;
    return {};
  }
};

// Follows one set of edits from the widgets into the window's copy and, at Save, on to the shared
// tables, the audit trail and the open list page.
TEST_F(PersonDetailsTest, EditsDetailsAndAnAddressOfEachTypeAndSaves) {
  // The list page is opened before the save so that the test can check that its query picks up the
  // new name.
  TfrmPersons& page = OpenPage();
  TfrmPersonDetails* window = OpenWindow(5);
  const TfrmPersonDetails::Ui& ui = window->ui();
  EXPECT_EQ(ui.pcPerson->currentWidget(), ui.tsAbsences);
  EXPECT_EQ(window->windowTitle(), "Employee Details for Ann Smith");
  window->SelectTab(ui.tsDetails);
  ASSERT_EQ(ui.pcPerson->currentWidget(), ui.tsDetails);
  EXPECT_TRUE(ui.panDetails->isVisible());
  EXPECT_EQ(window->Module().tblEmpAddr.RecordCount(), 1);  // the present address, made on showing

  Retype(ui.dedSurname, "Smyth");
  Retype(ui.dedEmail, "ann@example.com");
  // `index` is the position in cmbAddressType, `type` the stored ADDR_TYPE, and `kin` tells
  // whether the name of the next of kin must show; only KIN has it.
  const struct {
    int index;
    const char* type;
    const char* line;
    bool kin;
  } addresses[] = {
      {0, "PRES", "1 High St", false}, {1, "HOME", "2 Farm Rd", false}, {2, "KIN", "3 Quay", true}};
  for (const auto& a : addresses) {
    SCOPED_TRACE(a.type);
    ChooseAddress(*window, a.index);
    EXPECT_EQ(ui.dedKinName->isVisibleTo(window), a.kin);
    EXPECT_EQ(ui.lblKinName->isVisibleTo(window), a.kin);
    // This name is stored in the EMPLOYEE row, as KIN_NAME, and not in the address row.
    if (a.kin) Retype(ui.dedKinName, "Joe Smith");
    Retype(ui.dedAddr[0], a.line);
    // Gives 01-0, 01-1 and 01-2, so a value that lands in another type's row is noticed.
    Retype(ui.dedPhone, QString("01-%1").arg(a.index));
  }
  ChooseAddress(*window, 0);  // found again, not made twice
  EXPECT_EQ(ui.dedAddr[0]->text(), "1 High St");
  // Four choices over three types leave three rows: the return to index 0 used the existing row.
  EXPECT_EQ(window->Module().tblEmpAddr.RecordCount(), 3);
  EXPECT_TRUE(RowsOf("EMPADDR", 5).empty());  // nothing shared before Save

  QTest::mouseClick(ui.btnSave, Qt::LeftButton);
  EXPECT_FALSE(window->Modified());
  // at(0) throws when the row is missing, which fails the test instead of reading past the end.
  const RowValues employee = RowsOf("EMPLOYEE", 5).at(0);
  EXPECT_EQ(Text(employee, "SURNAME"), "Smyth");
  EXPECT_EQ(Text(employee, "EMAIL"), "ann@example.com");
  EXPECT_EQ(Text(employee, "KIN_NAME"), "Joe Smith");
  for (const auto& a : addresses) {
    SCOPED_TRACE(a.type);
    EXPECT_EQ(Text(Address(5, a.type), "ADDR1"), a.line);
    EXPECT_EQ(Text(Address(5, a.type), "PHONE"), QString("01-%1").arg(a.index));
  }
  EXPECT_EQ(RowsOf("EMPADDR", 5).size(), 3u);
  EXPECT_TRUE(AuditActions().last().startsWith("TESTER|"))
      << AuditActions().join(";").toStdString();
  // The test never asks the page to refresh, so finding the new surname here shows that the save
  // did it.
  ASSERT_TRUE(page.Module().qryEmpPerson.Locate("EMP_HID", {5}));
  EXPECT_EQ(page.Module().qryEmpPerson.FieldByName("FullName").AsString(), "Ann Smyth");
  // Showing the tab again returns to the present address.
  window->SelectTab(ui.tsEmploymentDetails);
  // Leaves the box on index 1 while another tab is showing, so the 0 found afterwards can only
  // come from showing the details tab again.
  ChooseAddress(*window, 1);
  window->SelectTab(ui.tsDetails);
  EXPECT_EQ(ui.cmbAddressType->currentIndex(), 0);
  EXPECT_EQ(ui.dedAddr[0]->text(), "1 High St");
}

// Makes the same edit once for each answer: Yes stores it and closes, No drops it and closes,
// Cancel keeps both the window and the edit.
TEST_F(PersonDetailsTest, CloseAsksAndEachAnswerDoesItsPart) {
  struct Case {
    core::Answer answer;
    bool closes;
    const char* surname;  // in the shared table afterwards
  };
  const Case cases[] = {{core::Answer::Yes, true, "Smyth"},
                        {core::Answer::No, true, "Smith"},
                        {core::Answer::Cancel, false, "Smith"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.answer));
    // Questions add up across the cases; clearing them lets each case expect exactly one.
    services_.questions.clear();
    TfrmPersonDetails* window = OpenWindow(5);
    window->SelectTab(window->ui().tsDetails);
    Retype(window->ui().dedSurname, "Smyth");
    EXPECT_EQ(CloseAnswering(window, c.answer), c.closes);
    ASSERT_EQ(services_.questions.size(), 1u);
    // The question names the employee with the typed surname, although the shared table still
    // holds Smith at that moment.
    EXPECT_EQ(services_.questions[0], "Save changes for Ann Smyth before closing");
    EXPECT_EQ(Text(RowsOf("EMPLOYEE", 5).at(0), "SURNAME"), c.surname);
    if (!c.closes) {
      EXPECT_EQ(window->ui().dedSurname->text(), "Smyth");  // the edit is kept
      // After Cancel the window is still open, so it is closed for good with No before the next
      // case opens employee 5 again.
      EXPECT_TRUE(CloseAnswering(window, core::Answer::No));
    }
    // Lets the event loop destroy the closed window. The next OpenWindow(5) depends on that, as
    // the following check confirms.
    QTest::qWait(0);
    EXPECT_EQ(FindEmployeeWindow(5), nullptr);
    // Put the name back for the next case.
    data::Table employees;
    employees.SetDatabaseName(data_dir_);
    employees.SetTableName("EMPLOYEE");
    employees.Open();
    // Only Yes has stored Smyth; after No and Cancel this writes Smith over Smith.
    ASSERT_TRUE(employees.Locate("EMP_HID", {5}));
    employees.Edit();
    employees.FieldByName("SURNAME").SetAsString("Smith");
    employees.Post();
  }
}

TEST_F(PersonDetailsTest, AnUntouchedWindowClosesWithoutAQuestion) {
  LogOn(core::kRightAllowedOn | core::kRightPersonnel);  // no absences: no holiday-year row made
  TfrmPersonDetails* window = OpenWindow(5);
  // Cancel is scripted on purpose: had the window asked anything, it would have stayed open and
  // failed the check.
  EXPECT_TRUE(CloseAnswering(window, core::Answer::Cancel));
  EXPECT_TRUE(services_.questions.empty());
}

// Opening a new employee raises the counter and takes the new value as its number. Closing it
// unsaved lowers the counter by one, but only while the counter still equals that number.
TEST_F(PersonDetailsTest, ANewEmployeeClosedUnsavedGivesItsNumberBack) {
  // With the counter at 7 the window takes 8; closing it finds 8 still in the counter and puts
  // back 7.
  SetCounter(7);
  TfrmPersonDetails* first = OpenWindow(0);
  EXPECT_EQ(first->windowTitle(), "New Employee Details");
  EXPECT_EQ(first->EmployeeNumber().toInt(), 8);
  EXPECT_EQ(Counter(), 8);
  EXPECT_TRUE(CloseAnswering(first, core::Answer::Cancel));  // nobody filled it in: no question
  EXPECT_TRUE(services_.questions.empty());
  EXPECT_EQ(Counter(), 7);

  TfrmPersonDetails* a = OpenWindow(0);  // 8
  TfrmPersonDetails* b = OpenWindow(0);  // 9
  // Window a holds 8 but the counter is already 9, so it stays. Window b then holds 9, which
  // matches, and the counter drops to 8. The next window therefore gets 9 again.
  EXPECT_TRUE(CloseAnswering(a, core::Answer::No));
  EXPECT_EQ(Counter(), 9);  // a later number was issued: 8 stays used
  EXPECT_TRUE(CloseAnswering(b, core::Answer::No));
  EXPECT_EQ(Counter(), 8);

  // A filled-in new employee answered No gives its number back too.
  TfrmPersonDetails* c = OpenWindow(0);  // 9
  c->SelectTab(c->ui().tsDetails);
  Retype(c->ui().dedSurname, "Kelly");
  EXPECT_TRUE(CloseAnswering(c, core::Answer::No));
  // The list has not been cleared since the start, so a count of one also shows that a and b
  // closed without asking.
  EXPECT_EQ(services_.questions.size(), 1u);
  EXPECT_EQ(Counter(), 8);
  // Only the two employees from SetUp are left: no unsaved employee reached the shared table.
  EXPECT_TRUE(Rows("EMPLOYEE").size() == 2u);
}

// The counter is compared and lowered under its row lock: while another user
// holds the row nothing is given back, silently.
TEST_F(PersonDetailsTest, TheNumberIsGivenBackOnlyUnderTheCountersLock) {
  SetCounter(3);
  // The window raises the counter from 3 to 4, so without the lock its close would put 3 back.
  TfrmPersonDetails* window = OpenWindow(0);  // 4
  data::Table other;
  other.SetDatabaseName(data_dir_);
  other.SetTableName("NEXTNO");
  other.Open();
  other.First();
  other.Edit();  // holds the row's lock
  // The close still succeeds although the counter row cannot be locked; giving the number back is
  // optional.
  EXPECT_TRUE(CloseAnswering(window, core::Answer::No));
  other.FieldByName("EMPNO").SetAsInteger(5);  // another user took the next number meanwhile
  other.Post();
  EXPECT_EQ(Counter(), 5);
  // Failing to get the lock must not show the user a message.
  EXPECT_TRUE(services_.Notices().empty());
}

// A new employee has no key of its own until the save, which stores the record and its address
// under a real key and keeps the issued number.
TEST_F(PersonDetailsTest, ANewEmployeeSavedGetsItsKeyAndRows) {
  SetCounter(20);
  TfrmPersons& page = OpenPage();
  TfrmPersonDetails* window = OpenWindow(0);
  window->SelectTab(window->ui().tsDetails);
  Retype(window->ui().dedSurname, "Kelly");
  Retype(window->ui().dedFirstName, "Pat");
  Retype(window->ui().dedAddr[0], "9 Bridge St");
  // Surname, grade and department are all filled in before saving, the same three that
  // ATabChangeWaitsForAPost fills in before its post goes through.
  window->ui().dlcGrade->SetCurrentKey(1);
  window->ui().dlcDepartment->SetCurrentKey(1);
  QTest::mouseClick(window->ui().btnSave, Qt::LeftButton);
  const int emp_hid = window->CurrentEmpHid();
  ASSERT_GT(emp_hid, 0);  // from the EMPLOYEE counter
  // The open window must be found under the new key, so that the employee is not opened a second
  // time.
  EXPECT_EQ(FindEmployeeWindow(emp_hid), window);
  EXPECT_EQ(Text(RowsOf("EMPLOYEE", emp_hid).at(0), "SURNAME"), "Kelly");
  EXPECT_EQ(Text(Address(emp_hid, "PRES"), "ADDR1"), "9 Bridge St");
  EXPECT_TRUE(page.Module().qryEmpPerson.Locate("EMP_HID", {emp_hid}));
  // After a save nothing is pending, so the scripted Cancel is not asked for and the window
  // closes.
  EXPECT_TRUE(CloseAnswering(window, core::Answer::Cancel));
  EXPECT_EQ(Counter(), 21);  // a saved employee keeps its number
}

// A tab change posts first; a refused post keeps the tab and shows the rule's message.
TEST_F(PersonDetailsTest, ATabChangeWaitsForAPost) {
  TfrmPersonDetails* window = OpenWindow(0);
  const TfrmPersonDetails::Ui& ui = window->ui();
  // A new employee opens on the details tab, whereas employee 5 with all rights opens on the
  // absences.
  ASSERT_EQ(ui.pcPerson->currentWidget(), ui.tsDetails);
  // The surname is still empty, so the post is refused. The tab must stay, its target's panel must
  // stay hidden, and exactly one notice must appear.
  window->SelectTab(ui.tsExtraInformation);
  EXPECT_EQ(ui.pcPerson->currentWidget(), ui.tsDetails);
  EXPECT_EQ(services_.Notices(), std::vector<QString>{"Employee Name must be entered"});
  EXPECT_FALSE(ui.panExtra->isVisibleTo(window));
  Retype(ui.dedSurname, "Kelly");
  ui.dlcGrade->SetCurrentKey(1);
  ui.dlcDepartment->SetCurrentKey(1);
  window->SelectTab(ui.tsExtraInformation);
  EXPECT_EQ(ui.pcPerson->currentWidget(), ui.tsExtraInformation);
  EXPECT_TRUE(ui.panExtra->isVisibleTo(window));
  // Posting on a tab change goes to the window's copy and does not count as a save, so the window
  // still has changes to ask about.
  EXPECT_TRUE(window->Modified());
  EXPECT_TRUE(RowsOf("EMPLOYEE", 0).empty());  // posted to the copy only
  EXPECT_TRUE(CloseAnswering(window, core::Answer::No));
}

// Both windows are open before either is saved, so the second save works from a copy taken before
// the first one. Writing whole tables back would lose the other window's rows.
TEST_F(PersonDetailsTest, TwoWindowsSavedInEitherOrderLoseNothing) {
  for (const bool first_five : {true, false}) {
    SCOPED_TRACE(first_five);
    TfrmPersonDetails* five = OpenWindow(5);
    TfrmPersonDetails* six = OpenWindow(6);
    const QString suffix = first_five ? "A" : "B";
    for (TfrmPersonDetails* w : {five, six}) {
      w->SelectTab(w->ui().tsDetails);
      Retype(w->ui().dedEmail, w->EmployeeNumber() + suffix + "@example.com");
      Retype(w->ui().dedAddr[0], w->EmployeeNumber() + suffix);
    }
    for (TfrmPersonDetails* w : first_five ? std::vector{five, six} : std::vector{six, five})
      QTest::mouseClick(w->ui().btnSave, Qt::LeftButton);
    for (const auto& [hid, num] : {std::pair{5, "0005"}, std::pair{6, "0006"}}) {
      EXPECT_EQ(Text(RowsOf("EMPLOYEE", hid).at(0), "EMAIL"), num + suffix + "@example.com");
      EXPECT_EQ(Text(Address(hid, "PRES"), "ADDR1"), num + suffix);
      // Still one row after the second pass: the present address was found and changed, not added
      // again.
      EXPECT_EQ(RowsOf("EMPADDR", hid).size(), 1u);
    }
    EXPECT_TRUE(CloseAnswering(five, core::Answer::No));
    EXPECT_TRUE(CloseAnswering(six, core::Answer::No));
    QTest::qWait(0);
  }
}

// Changes absence `signature` to `duration` and appends `added`, through a
// cursor of this process or from a child process (another workstation).
bool WriteAbsencesElsewhere(const QString& data_dir, bool other_process, const char* signature,
                            double duration, const core::testing::Row& added) {
  // Both branches run the same steps. The table is opened inside the lambda, so a child process
  // opens its own cursor after the fork and does not share one with the parent. An unknown
  // signature returns false before anything is written.
  const auto write = [&] {
    data::Table other;
    other.SetDatabaseName(data_dir);
    other.SetTableName("TRANSACT");
    other.Open();
    if (!other.Locate("SIGNATURE", {signature})) return false;
    other.Edit();
    other.FieldByName("DURATION").SetAsFloat(duration);
    other.Post();
    other.Append();
    for (const auto& [field, value] : added) other.FieldByName(field).SetAsVariant(value);
    other.Post();
    return true;
  };
  if (!other_process) return write();
  const pid_t child = fork();
  if (child == 0) {
    // `ok` stays false when write() throws. The exception is held here because otherwise it would
    // unwind into the child's copy of the test runner.
    bool ok = false;
    try {
      ok = write();
    } catch (...) {
    }
    // _exit ends the child without running exit handlers or static destructors copied from the
    // parent. The status carries the result: 0 for success, 1 for failure.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // True only if the fork worked and the child ended normally with status 0; a child killed by a
  // signal counts as failed.
  return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Another writer changed and added absences of the same employee while the
// window was open; saving the window's details keeps both.
TEST_F(PersonDetailsTest, ASaveKeepsAbsencesChangedMeanwhile) {
  // Builds a one-day absence. `trans_hid` is also the day of the month, so 1 falls on 1 March 2024
  // and 2 on 2 March.
  const auto absence = [](int emp_hid, int trans_hid, const char* signature, double duration) {
    return core::testing::Row{{"EMP_HID", emp_hid},
                              {"TRANS_HID", trans_hid},
                              {"TRANS_CODE", 1},
                              {"START_DATE", QDate(2024, 3, trans_hid)},
                              {"END_DATE", QDate(2024, 3, trans_hid)},
                              {"PRD_CODE", 1},
                              {"DURATION", duration},
                              {"TAKEN", "U"},
                              {"SIGNATURE", signature}};
  };
  // Each way of writing gets its own employee, so the absences of the first round do not enter the
  // counts of the second.
  for (const auto& [emp_hid, other_process] : {std::pair{5, false}, std::pair{6, true}}) {
    SCOPED_TRACE(other_process ? "another process" : "another cursor");
    const QString sig1 = QString("SIG-%1-1").arg(emp_hid), sig2 = QString("SIG-%1-2").arg(emp_hid);
    // Added before the window opens, so the window starts out knowing this absence with a duration
    // of 1.0.
    AddRow("TRANSACT", absence(emp_hid, 1, qPrintable(sig1), 1.0));
    TfrmPersonDetails* window = OpenWindow(emp_hid);
    window->SelectTab(window->ui().tsDetails);
    Retype(window->ui().dedEmail, "new@example.com");
    // Changes the first absence from 1.0 to 0.5 and adds one of 2.0 while the window is open with
    // an unsaved edit.
    ASSERT_TRUE(WriteAbsencesElsewhere(data_dir_, other_process, qPrintable(sig1), 0.5,
                                       absence(emp_hid, 2, qPrintable(sig2), 2.0)));
    QTest::mouseClick(window->ui().btnSave, Qt::LeftButton);
    const std::vector<RowValues> absences = RowsOf("TRANSACT", emp_hid);
    // Writing the window's older state back would leave one absence of 1.0 here. The checks below
    // also count on the changed row coming before the added one.
    ASSERT_EQ(absences.size(), 2u);
    EXPECT_DOUBLE_EQ(absences[0].at("DURATION").toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(absences[1].at("DURATION").toDouble(), 2.0);
    EXPECT_EQ(Text(RowsOf("EMPLOYEE", emp_hid).at(0), "EMAIL"), "new@example.com");
    EXPECT_TRUE(CloseAnswering(window, core::Answer::No));
    QTest::qWait(0);
  }
}

// An absence approved in the window leaves the open pending requests page
// when the window saves, not before.
TEST_F(PersonDetailsTest, SaveReadsTheOpenPendingRequestsAgain) {
  AddRow("TRANSCOD", {{"TRANS_CODE", 1}, {"DESCRIPT", "Annual Leave"}, {"DEDUCTABLE", "D"}});
  const QDate start = QDate::currentDate().addDays(10);
  // Gives each employee one absence, 15 and 16 days from today.
  for (const int emp_hid : {5, 6})
    AddRow("TRANSACT", {{"EMP_HID", emp_hid},
                        {"TRANS_HID", 1},
                        {"TRANS_CODE", 1},
                        {"START_DATE", start.addDays(emp_hid)},
                        {"END_DATE", start.addDays(emp_hid)},
                        {"DURATION", 1.0},
                        {"TAKEN", "A"},
                        {"SIGNATURE", QString("SIG%1").arg(emp_hid)}});
  LogOn(kAll | core::kRightApprove);
  TfrmViewRequests requests;
  requests.show();
  // Gives the services the open requests page, which the save is expected to read again.
  services_.requests = &requests;
  // Starts from the first row each time, so it can be called repeatedly; it leaves the query's
  // cursor at the end.
  const auto listed = [&requests] {
    QList<qint64> emp_hids;
    data::Query& query = requests.Module().qryViewRequests;
    for (query.First(); !query.Eof(); query.Next())
      emp_hids << query.FieldByName("EMP_HID").AsInteger();
    return emp_hids;
  };
  ASSERT_EQ(listed(), (QList<qint64>{5, 6}));

  TfrmPersonDetails* window = OpenWindow(5);
  ASSERT_TRUE(window->Module().tblTransaction.Locate("TRANS_HID", {1}));
  // Changes TAKEN from A to U in the window's copy only, which is why the page must still list
  // both employees on the next line.
  window->SetAbsenceStatus("U");
  EXPECT_EQ(listed(), (QList<qint64>{5, 6}));
  QTest::mouseClick(window->ui().btnSave, Qt::LeftButton);
  EXPECT_EQ(Text(RowsOf("TRANSACT", 5).at(0), "TAKEN"), "U");
  EXPECT_EQ(listed(), (QList<qint64>{6}));
  // The grid's model must have followed the query, not just the query itself.
  EXPECT_EQ(requests.ui().dbgMain->model()->rowCount(), 1);
}

TEST_F(PersonDetailsTest, TabsAndFieldsFollowRightsAndSettings) {
  struct Case {
    const char* name;
    uint16_t rights;
    bool corvel;
    bool email;
  };
  const uint16_t base = core::kRightAllowedOn | core::kRightPersonnel;
  // The second case has neither extra right, while the third has pay without absences, so the two
  // rights are seen to act separately.
  const Case cases[] = {{"everything", kAll, true, true},
                        {"no absences, no pay", base, false, false},
                        {"pay only", base | core::kRightPayRecs, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rights and settings are put in place before the window opens, since each pass checks a newly
    // opened window.
    LogOn(c.rights);
    core::GlobalSettings().CorvelMode = c.corvel;
    core::GlobalSettings().SMTPSettings.Enabled = c.email;
    TfrmPersonDetails* window = OpenWindow(5);
    const TfrmPersonDetails::Ui& ui = window->ui();
    EXPECT_EQ(window->ui().pcPerson->currentWidget(),
              c.rights & core::kRightAbsences ? ui.tsAbsences : ui.tsDetails);
    // isVisibleTo is false for a widget on a page that is not showing, so the employment page must
    // be current before its fields are checked.
    window->SelectTab(ui.tsEmploymentDetails);
    const bool absences = c.rights & core::kRightAbsences;
    const bool pay = c.rights & core::kRightPayRecs;
    EXPECT_EQ(IsTabShown(*window, ui.tsAbsences), absences);
    EXPECT_EQ(IsTabShown(*window, ui.tsCalendar), absences);
    EXPECT_EQ(IsTabShown(*window, ui.tsEmail), c.email);
    EXPECT_TRUE(IsTabShown(*window, ui.tsDetails));
    EXPECT_EQ(window->windowTitle(), "Employee Details for Ann Smith");
    for (QWidget* w : std::initializer_list<QWidget*>{ui.dedPRSINo, ui.lblPRSINo, ui.dedPRSIClass,
                                                      ui.dedTaxCode, ui.dedRate, ui.dcbP45})
      EXPECT_EQ(w->isVisibleTo(window), pay) << w->objectName().toStdString();
    // These two fields show in all three cases; they do not depend on the pay right.
    EXPECT_TRUE(ui.dedWorkDays->isVisibleTo(window));
    EXPECT_TRUE(ui.dedLeave->isVisibleTo(window));
    EXPECT_EQ(ui.lblPRSINo->text(), c.corvel ? "PRSI Number" : "Insurance Number");
    EXPECT_EQ(ui.lblPRSIClass->text(), c.corvel ? "PRSI Class" : "Insurance Class");
    EXPECT_EQ(ui.lblWGHours->text(), c.corvel ? "Paid hours per day" : "Working hours per Grade");
    EXPECT_EQ(ui.dedWholetime->isVisibleTo(window), !c.corvel);
    EXPECT_EQ(ui.tvluGroupID->ReadOnly(), !(c.rights & core::kRightModUsers));
    // With the absences right, opening can already add a holiday-year row, so No is ready in case
    // the window asks.
    EXPECT_TRUE(CloseAnswering(window, core::Answer::No));
    QTest::qWait(0);
  }
}

TEST_F(PersonDetailsTest, AgeGroupPathAndDefaultLocation) {
  // Set before the window opens; with a default location in force the location box must be
  // disabled.
  core::GlobalSettings().DefaultLocation = 2;
  TfrmPersonDetails* window = OpenWindow(5);
  const TfrmPersonDetails::Ui& ui = window->ui();
  window->SelectTab(ui.tsDetails);
  // Without a birth date the age reads 0. The two trailing spaces are part of the text.
  EXPECT_EQ(ui.edAge->text(), "0  ");
  // Exactly 30 years ago plus one day puts the thirtieth birthday tomorrow, so the age must still
  // be 29.
  const QDate birth = QDate::currentDate().addYears(-30).addDays(1);
  ui.dedDateOfBirth->SetDate(birth);
  EXPECT_EQ(ui.edAge->text(), "29  ");
  EXPECT_EQ(ui.tvluGroupID->Text(), "Head Office\\Sales\\North");
  EXPECT_EQ(ui.tvluGroupID->toolTip(), "Head Office\\Sales\\North");
  // Group 2 is the parent of group 3, so the path loses its last part.
  ui.tvluGroupID->Choose(2);
  EXPECT_EQ(ui.tvluGroupID->Text(), "Head Office\\Sales");
  EXPECT_FALSE(ui.dlcLocation->isEnabled());
  ASSERT_TRUE(window->SaveEmployee());
  EXPECT_EQ(RowsOf("EMPLOYEE", 5).at(0).at("GROUP_ID").toInt(), 2);
  EXPECT_EQ(RowsOf("EMPLOYEE", 5).at(0).at("DATE_BIRTH").toDate(), birth);
}

// The title is chosen from TITLES or typed; a typed listed title takes the
// list's spelling.
TEST_F(PersonDetailsTest, ATitleIsChosenOrTyped) {
  AddRow("TITLES", {{"TITLE", "Mr"}});
  AddRow("TITLES", {{"TITLE", "Ms"}});
  TfrmPersonDetails* window = OpenWindow(5);
  const TfrmPersonDetails::Ui& ui = window->ui();
  window->SelectTab(ui.tsDetails);
  EXPECT_EQ(ui.dlcTitle->count(), 2);
  // Dr is not in the list and is stored as typed; ms matches Ms apart from case and is stored as
  // Ms.
  for (const auto& [typed, stored] : {std::pair{"Dr", "Dr"}, std::pair{"ms", "Ms"}}) {
    SCOPED_TRACE(typed);
    Retype(ui.dlcTitle->lineEdit(), typed);
    ASSERT_TRUE(window->SaveEmployee());
    EXPECT_EQ(Text(RowsOf("EMPLOYEE", 5).at(0), "TITLE"), stored);
    // The box must show the stored spelling too, so after typing ms it reads Ms.
    EXPECT_EQ(ui.dlcTitle->currentText(), stored);
  }
}

}  // namespace
}  // namespace employees
