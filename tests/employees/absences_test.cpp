// The employee window's absences tab over a fixture data directory: the year
// list and scope, the balance figures and their colours, the totals per code,
// status changes with their stored values and mails (after Save only, at a
// real SMTP server), the grade change's question, adding and deleting rows.
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include "../platform/mail/smtp_server.h"
#include "core/absencesummary.h"
#include "data/errors.h"
#include "employees_fixture.h"
#include "ui/application.h"
#include "ui/dbgrid.h"
#include "ui/navigator.h"

namespace employees {
namespace {

using testing::EmployeesTest;
using testing::RowValues;

// Employee 5 Ann (absentee, ann@example.com), employee 7 Mary (the logged-on
// user, mary@example.com). Holiday years: 1 around today, 3 the year before,
// 4 ending before Ann started (never listed). Codes: 1 Holiday (deducted),
// 2 Extra Day (added), 3 Sick (uncertified sick leave).
class AbsencesTest : public EmployeesTest {
 protected:
  void SetUp() override {
    EmployeesTest::SetUp();
    // The absences and the newer year are placed relative to today, so the split into past and
    // future days holds whenever the tests run.
    today_ = QDate::currentDate();
    AddEmployee(5, "0005", "Ann", "Smith", {{"EMAIL", "ann@example.com"}});
    AddEmployee(7, "0007", "Mary", "Boss", {{"EMAIL", "mary@example.com"}});
    // This year runs from 18 months ago to the day before the date six months ago, so the holiday
    // that AddBalanceExample puts ten months back falls inside it.
    AddRow("YEARS", {{"YEAR_CODE", 3},
                     {"DESCRIPT", "Last year"},
                     {"YEAR_START", today_.addMonths(-18)},
                     {"YEAR_END", today_.addMonths(-6).addDays(-1)}});
    AddRow("YEARS", {{"YEAR_CODE", 4},
                     {"DESCRIPT", "Long ago"},
                     {"YEAR_START", QDate(2019, 1, 1)},
                     {"YEAR_END", QDate(2019, 12, 31)}});
    AddRow("TRANSCOD", {{"TRANS_CODE", 1},
                        {"DESCRIPT", "Holiday"},
                        {"DEDUCTABLE", "D"},
                        {"LINKTO", "HO"},
                        {"ABBREVIATE", "HOL"}});
    AddRow(
        "TRANSCOD",
        {{"TRANS_CODE", 2}, {"DESCRIPT", "Extra Day"}, {"DEDUCTABLE", "I"}, {"ABBREVIATE", "EXT"}});
    // DEDUCTABLE "N" keeps these days out of the balance: in the summary test three sick days
    // raise the sick figure to 3 while the balance stays at 17.
    AddRow("TRANSCOD", {{"TRANS_CODE", 3},
                        {"DESCRIPT", "Sick"},
                        {"DEDUCTABLE", "N"},
                        {"LINKTO", "US"},
                        {"ABBREVIATE", "SCK"}});
    // The grade test expects these three values to arrive as LEAVE 25, SICK 4 and WGHOURS 7.5.
    AddRow("GRADES", {{"GRADE_CODE", 2},
                      {"GRADE_DESC", "Manager"},
                      {"ANNUAL", 25.0},
                      {"UNSICK", 4.0},
                      {"WORK_HRS", 7.5}});
  }

  // The arguments start with the entitlement, while Figures() lists the carry-forward first; mind
  // the order when comparing the two.
  void AddYearRow(int emp_hid, int year_code, double leave, double carry, double sick) {
    AddRow("EMPYEAR", {{"EMP_HID", emp_hid},
                       {"YEAR_CODE", year_code},
                       {"LEAVE", leave},
                       {"CARRYFWD", carry},
                       {"SICK", sick}});
  }
  // The end date is inclusive: 5 days from the start end at start + 4. `days` must be at least 1,
  // or the end would fall before the start. `trans_hid` has to be unique, because GoTo() and
  // Absence() find rows by it.
  void AddAbsence(int trans_hid, int code, const QDate& start, double days,
                  const QString& taken = "Y", int emp_hid = 5) {
    AddRow("TRANSACT", {{"EMP_HID", emp_hid},
                        {"TRANS_HID", trans_hid},
                        {"TRANS_CODE", code},
                        {"START_DATE", start},
                        {"END_DATE", start.addDays(int(days) - 1)},
                        {"DURATION", days},
                        {"TAKEN", taken},
                        {"SIGNATURE", QString("SIG%1").arg(trans_hid)}});
  }
  // The balance example: entitlement 20, carry-forward 3, a past holiday of
  // 5 days, a future one of 2, an extra day; and a holiday of 4 last year.
  void AddBalanceExample() {
    // For this year that makes 3 + 20 + 1 = 24 days available and 5 + 2 = 7 used, which leaves 17.
    AddYearRow(5, 1, 20, 3, 2);
    AddYearRow(5, 3, 10, 0, 2);
    AddAbsence(1, 1, today_.addDays(-20), 5);
    AddAbsence(2, 1, today_.addDays(20), 2, "A");
    AddAbsence(3, 2, today_.addDays(-30), 1);
    AddAbsence(4, 1, today_.addMonths(-10), 4);
  }

  // Writes to the shared table, so call it before the window opens and takes its copy. A failed
  // ASSERT returns from this helper only; the test itself goes on.
  void SetDaysLeft(int emp_hid, double days) {
    data::Table table;
    table.SetDatabaseName(data_dir_);
    table.SetTableName("EMPLOYEE");
    table.Open();
    ASSERT_TRUE(table.Locate("EMP_HID", {emp_hid}));
    table.Edit();
    table.FieldByName("DAYSLEFT").SetAsFloat(days);
    table.Post();
  }
  // Add the data rows first, because the window works on its own copy of them. It is really shown,
  // which the focus test needs.
  TfrmPersonDetails* Open(int emp_hid = 5) {
    TfrmPersonDetails* window = OpenWindow(emp_hid);
    window->resize(900, 600);
    window->show();
    return window;
  }
  // Callers compare the list by position and as displayed text, so the order of the labels and
  // their number format are both part of the expectation.
  static QStringList Figures(const TfrmPersonDetails& w) {
    const auto& u = w.ui();
    QStringList figures;
    for (QLabel* l : {u.lblCarryFwd, u.lblDaysDue, u.lblIncrements, u.lblSubTotal, u.lblTaken,
                      u.lblPlanned, u.lblUsed, u.lblBalance, u.lblUncertSick})
      figures << l->text();
    return figures;
  }
  static int Rows(const TfrmPersonDetails& w) { return w.ui().dbgTransaction->model()->rowCount(); }
  // An unknown text gives index -1, which clears the selection without failing. Choosing the year
  // already selected emits no change signal.
  static void ChooseYear(TfrmPersonDetails& w, const QString& text) {
    w.ui().cmbYear->setCurrentIndex(w.ui().cmbYear->findText(text));
  }
  static bool IsRed(const QLabel* label) { return label->styleSheet().contains("#ff0000"); }
  // The shared TRANSACT row `trans_hid` of Ann.
  RowValues Absence(qint64 trans_hid) {
    // Reads the shared table and not the window's copy, so it shows what has been saved. Without a
    // match the result is an empty map.
    for (RowValues& row : RowsOf("TRANSACT", 5))
      if (row["TRANS_HID"].toLongLong() == trans_hid) return row;
    return {};
  }
  // Moves the window's absence copy onto `trans_hid`.
  static void GoTo(TfrmPersonDetails& w, int trans_hid) {
    // The status commands and the delete button act on the current row, so the position has to be
    // set before they are used.
    ASSERT_TRUE(w.Module().tblTransaction.Locate("TRANS_HID", {trans_hid}));
  }
  void StartMail() {
    std::string reason;
    // The server must be running before the settings are filled in, because they take its port
    // from it. Turning the confirmation off keeps mail questions out of the scripted answers.
    ASSERT_TRUE(server_.Start(&reason)) << reason;
    auto& smtp = core::GlobalSettings().SMTPSettings;
    smtp.Enabled = true;
    smtp.Host = "127.0.0.1";
    smtp.Port = server_.port();
    smtp.ConfirmBeforeSending = false;
  }
  void TearDown() override {
    // Without this, later tests would run with mail still enabled and pointing at a server that no
    // longer exists.
    core::GlobalSettings().SMTPSettings = {};
    EmployeesTest::TearDown();
  }
  // Logs on in both cases; `approve` decides only about the approve right. The record belongs to
  // employee 7, which is why 7 is expected as the stored APPROVER. Profile 0 brings no rights, so
  // they are assigned by hand.
  void LogOnApprover(bool approve) {
    auto user = std::make_shared<core::TUserRecord>(1, QStringLiteral("MARY"), QString(), 0, 7);
    user->Rights = kAll | (approve ? core::kRightApprove : 0);
    core::GlobalSettings().User = user;
  }

  QDate today_;
  mail::testing::SmtpServer server_;
};

TEST_F(AbsencesTest, TheYearListOffersTheYearsSinceTheStartAndAllYears) {
  AddBalanceExample();
  TfrmPersonDetails* w = Open();
  QStringList items;
  for (int i = 0; i < w->ui().cmbYear->count(); ++i) items << w->ui().cmbYear->itemText(i);
  // Year 4 is missing although its row exists, the listed years run from older to newer, and the
  // entry for all years closes the list.
  EXPECT_EQ(items, (QStringList{"Last year", "This year", "All Years"}));
  EXPECT_EQ(w->ui().cmbYear->currentText(), "This year");
  EXPECT_EQ(w->ui().pcPerson->currentWidget(), w->ui().tsAbsences);
}

TEST_F(AbsencesTest, TheSummaryShowsTheYearsBalanceAndAllYearsTotals) {
  AddBalanceExample();
  AddAbsence(5, 3, today_.addDays(-3), 3);  // uncertified sick, SICK is 2
  TfrmPersonDetails* w = Open();
  const auto& u = w->ui();
  // Absences 1, 2, 3 and 5; number 4 belongs to last year.
  EXPECT_EQ(Rows(*w), 4);
  // In order: carry-forward 3, entitlement 20, extra 1, subtotal 24, taken 5, planned 2, used 7,
  // balance 17, uncertified sick 3. The sick days are in neither the used figure nor the balance.
  EXPECT_EQ(Figures(*w), (QStringList{"3", "20", "1", "24", "5", "2", "7", "17", "3"}));
  EXPECT_EQ(u.lblBalanceCaption->text(), "Days Remaining");
  EXPECT_FALSE(IsRed(u.lblBalance));
  EXPECT_TRUE(IsRed(u.lblUncertSick));
  EXPECT_FALSE(u.lblPlanned->isHidden());
  QStringList lines;
  for (int i = 0; i < u.lvSummary->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = u.lvSummary->topLevelItem(i);
    lines << item->text(0) + "|" + item->text(1) + "|" + item->text(2);
  }
  // The totals per code join taken and planned days: 5 + 2 = 7 for Holiday.
  EXPECT_EQ(lines, (QStringList{"HOL|Holiday|7", "EXT|Extra Day|1", "SCK|Sick|3"}));

  ChooseYear(*w, "All Years");
  EXPECT_EQ(Rows(*w), 5);
  EXPECT_EQ(u.lblBalanceCaption->text(), "Total");
  EXPECT_TRUE(u.lblPlanned->isHidden());
  EXPECT_TRUE(u.lblPlannedCaption->isHidden());
  // The entitlements of both years are added: 20 + 10.
  EXPECT_EQ(u.lblDaysDue->text(), "30");
  EXPECT_EQ(u.lblBalance->text(), "23");  // 3 + 30 + 1 - (9 + 2)
  // Holiday over all years: 5 + 4 taken and 2 planned.
  EXPECT_EQ(u.lvSummary->topLevelItem(0)->text(2), "11");

  ChooseYear(*w, "Last year");
  EXPECT_EQ(Rows(*w), 1);
  // Last year stands alone: 0 + 10 - 4.
  EXPECT_EQ(u.lblBalance->text(), "6");
  EXPECT_EQ(u.lblCarryFwd->text(), "0");
}

TEST_F(AbsencesTest, BalanceAndSickFiguresTurnRedAtTheirLimits) {
  struct Case {
    double leave, sick_days;
    const char* balance;
    bool balance_red, sick_red;
  };
  // The two limits differ. A balance of 5 - 5 = 0 is already red, while 0.5 is not; sick days
  // equal to the allowance of 2 are not red, while 3 are.
  const Case cases[] = {{5, 2, "0", true, false}, {5.5, 3, "0.5", false, true}};
  int emp_hid = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.balance);
    ++emp_hid;
    AddEmployee(emp_hid, QString::number(emp_hid), "Case", "Employee");
    AddYearRow(emp_hid, 1, c.leave, 0, 2);
    // Ten numbers per employee keep the ids apart: 111 and 112 for employee 11, 121 and 122 for
    // employee 12.
    AddAbsence(emp_hid * 10 + 1, 1, today_.addDays(-10), 5, "Y", emp_hid);
    AddAbsence(emp_hid * 10 + 2, 3, today_.addDays(-5), c.sick_days, "Y", emp_hid);
    TfrmPersonDetails* w = Open(emp_hid);
    EXPECT_EQ(w->ui().lblBalance->text(), c.balance);
    EXPECT_EQ(IsRed(w->ui().lblBalance), c.balance_red);
    EXPECT_EQ(IsRed(w->ui().lblUncertSick), c.sick_red);
  }
}

TEST_F(AbsencesTest, RowsAreDrawnInTheStatusColours) {
  AddYearRow(5, 1, 20, 0, 2);
  AddAbsence(1, 1, today_.addDays(-10), 1, "Y");
  AddAbsence(2, 1, today_.addDays(1), 1, "A");
  AddAbsence(3, 1, today_.addDays(5), 1, "Y");
  AddAbsence(4, 1, today_.addDays(-5), 1, "R");
  TfrmPersonDetails* w = Open();
  const core::TStatusColours& colours = core::GlobalSettings().StatusColours;
  // The settings hold a colour with red in the lowest byte, then green, then blue: 0x0000ff is
  // pure red.
  const auto colour = [](int c) { return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff); };
  std::map<QString, QColor> expected = {{"Y-past", colour(colours.Approved)},
                                        {"A", colour(colours.Awaiting)},
                                        {"Y-future", colour(colours.Planned)},
                                        {"R", colour(colours.Rejected)}};
  ui::DBGrid* grid = w->ui().dbgTransaction;
  grid->setFocus();
  for (int row = 0; row < Rows(*w); ++row) {
    const QString taken = grid->FieldValue(row, "TAKEN").toString().trimmed();
    const bool future = grid->FieldValue(row, "START_DATE").toDate() > today_;
    // Only "Y" is split by date. An awaiting or rejected absence keeps its own colour whether it
    // lies ahead or not.
    const QString key = taken == "Y" ? (future ? "Y-future" : "Y-past") : taken;
    QColor background, text;
    grid->CellColors(row, 2, &background, &text);
    // A highlighted cell is not compared with the status colours, so the row under the cursor may
    // go unchecked.
    if (grid->IsHighlighted(row, 2)) continue;
    EXPECT_EQ(text, expected[key]) << key.toStdString();
  }
}

TEST_F(AbsencesTest, EachStatusCommandStoresItsCodeAndMailsOnlyAfterSave) {
  StartMail();
  LogOnApprover(true);
  AddYearRow(5, 1, 20, 0, 2);
  AddAbsence(1, 1, today_.addDays(10), 2, "A");
  AddAbsence(2, 1, today_.addDays(30), 1, "A");
  TfrmPersonDetails* w = Open();
  const auto& u = w->ui();
  ASSERT_TRUE(u.sbApproved->isVisibleTo(w));

  struct Case {
    std::function<void()> command;
    const char* stored;
    int pending;
  };
  // The commands run one after another on the same absence, and `pending` is the total after each.
  // Approving after the rejection still leaves 1, since the new mail takes the place of the old
  // one. The button's reject stores "R", the pop-up's "N".
  const Case cases[] = {
      {[&] { u.sbTaken->click(); }, "Y", 0},
      {[&] { u.AbsenceNOTTaken1->trigger(); }, "N", 0},
      {[&] { u.RejectHoliday1->trigger(); }, "N", 0},  // the pop-up's reject mails nothing
      {[&] { u.sbRejected->click(); }, "R", 1},
      {[&] { u.ApproveHolidayOption->trigger(); }, "U", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    GoTo(*w, 1);
    c.command();
    EXPECT_EQ(w->Module().tblTransaction.FieldByName("TAKEN").AsString().trimmed(), c.stored);
    EXPECT_EQ(w->Module().tblTransaction.FieldByName("APPROVER").AsInteger(), 7);
    EXPECT_EQ(w->PendingMails(), c.pending);
  }
  GoTo(*w, 2);
  u.sbRejected->click();
  EXPECT_TRUE(server_.Messages().empty());  // nothing before Save
  // The changes so far are in the window's copy only; the shared row keeps its first status.
  EXPECT_EQ(Text(Absence(1), "TAKEN"), "A");

  w->btnSaveClick();
  EXPECT_EQ(Text(Absence(1), "TAKEN"), "U");
  EXPECT_EQ(Text(Absence(2), "TAKEN"), "R");
  const auto got = server_.Messages();
  // One mail per absence, not per command: absence 1 went through five commands and ends as
  // approved, absence 2 was rejected once.
  ASSERT_EQ(got.size(), 2u);
  for (const auto& m : got) EXPECT_EQ(m.rcpt_to, (std::vector<std::string>{"ann@example.com"}));
  EXPECT_NE(got[0].Body(), got[1].Body());  // granted and declined
  EXPECT_EQ(w->PendingMails(), 0);
}

TEST_F(AbsencesTest, AWindowClosedWithNoSendsNoMail) {
  StartMail();
  LogOnApprover(true);
  AddYearRow(5, 1, 20, 0, 2);
  AddAbsence(1, 1, today_.addDays(10), 2, "A");
  TfrmPersonDetails* w = Open();
  w->ui().sbApproved->click();
  EXPECT_EQ(w->PendingMails(), 1);
  // Closing a changed window asks a question first, and this is the answer it will get.
  services_.answers = {core::Answer::No};
  w->close();
  // Runs the event loop for a moment, so that a mail sent late would still reach the server before
  // the check.
  QTest::qWait(50);
  EXPECT_TRUE(server_.Messages().empty());
  EXPECT_EQ(Text(Absence(1), "TAKEN"), "A");
}

TEST_F(AbsencesTest, WithoutTheApproveRightThereIsNoApproveOrReject) {
  LogOnApprover(false);
  AddYearRow(5, 1, 20, 0, 2);
  TfrmPersonDetails* w = Open();
  const auto& u = w->ui();
  EXPECT_FALSE(u.sbApproved->isVisibleTo(w));
  EXPECT_FALSE(u.sbRejected->isVisibleTo(w));
  // Runs the menu's preparation directly, without opening the menu; the item states are read after
  // it.
  w->PopupMenuPopup();
  EXPECT_FALSE(u.ApproveHolidayOption->isVisible());
  EXPECT_FALSE(u.RejectHoliday1->isVisible());
  // No absence in the year: both taken items disabled.
  EXPECT_FALSE(u.AbsenceTakenasPlanned1->isEnabled());
  EXPECT_FALSE(u.AbsenceNOTTaken1->isEnabled());
  // The window opens on the absences tab, yet with no absence in the year this is false.
  EXPECT_FALSE(w->ShowsAbsences());
}

TEST_F(AbsencesTest, TheMainWindowsStatusItemsReachTheWindowThroughItsRole) {
  AddYearRow(5, 1, 20, 0, 2);
  AddAbsence(1, 1, today_.addDays(10), 2, "A");
  TfrmPersonDetails* w = Open();
  // The calls go through the base type, which is all the main window needs to know about this
  // window.
  EmployeeWindow* role = w;
  EXPECT_TRUE(role->ShowsAbsences());
  role->SetAbsenceStatus("Y");
  EXPECT_EQ(w->Module().tblTransaction.FieldByName("TAKEN").AsString().trimmed(), "Y");
  w->SelectTab(w->ui().tsDetails);
  EXPECT_FALSE(role->ShowsAbsences());
}

TEST_F(AbsencesTest, AnAbsenceAddedAndDeletedMovesTheSummaryAndIsSaved) {
  AddYearRow(5, 1, 20, 0, 2);
  AddAbsence(1, 1, today_.addDays(-10), 5);
  TfrmPersonDetails* w = Open();
  data::Table& absences = w->Module().tblTransaction;
  // The test sets neither the employee nor the id of the new row. The window supplies the
  // employee, as the saved row is later found under employee 5.
  w->ui().dbnTransaction->Click(ui::NavButton::kInsert);
  absences.FieldByName("TRANS_CODE").SetAsInteger(1);
  absences.FieldByName("START_DATE").SetAsDate(today_.addDays(-3));
  absences.FieldByName("END_DATE").SetAsDate(today_.addDays(-2));
  absences.FieldByName("DURATION").SetAsFloat(2);
  absences.Post();
  EXPECT_EQ(Rows(*w), 2);
  EXPECT_EQ(w->ui().lblTaken->text(), "7");
  // 20 - (5 + 2) = 13; posting alone refreshes the figures.
  EXPECT_EQ(w->ui().lblBalance->text(), "13");
  // After the post the cursor is no longer on the old absence, so it has to be moved back or the
  // wrong row would be deleted.
  GoTo(*w, 1);
  services_.default_answer = core::Answer::Yes;
  w->ui().dbnTransaction->Click(ui::NavButton::kDelete);
  EXPECT_EQ(Rows(*w), 1);
  EXPECT_EQ(w->ui().lblBalance->text(), "18");
  w->btnSaveClick();
  const auto rows = RowsOf("TRANSACT", 5);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(rows[0].at("DURATION").toDouble(), 2.0);
  // Saving also writes the remaining days to the employee's row: 20 - 2 = 18.
  EXPECT_DOUBLE_EQ(RowsOf("EMPLOYEE", 5).at(0).at("DAYSLEFT").toDouble(), 18.0);
}

TEST_F(AbsencesTest, TheGradeQuestionResetsEntitlementsOnYesOnly) {
  // 13 and 1 differ from the grade's 25 and 4, so a reset cannot go unnoticed.
  AddYearRow(5, 1, 13, 0, 1);
  TfrmPersonDetails* w = Open();
  data::Table& year_row = w->Module().tblEmpYear;
  // No has to come first, since Yes overwrites the values that No must leave alone.
  for (const core::Answer answer : {core::Answer::No, core::Answer::Yes}) {
    services_.answers = {answer};
    w->ui().dlcGrade->SetCurrentKey(2);
    // Cleared after the key is set, so only questions asked by the close-up are counted.
    services_.questions.clear();
    w->dblcGradeCloseUp();
    ASSERT_EQ(services_.questions, (std::vector<QString>{"Update entitlements ?"}));
    ASSERT_TRUE(year_row.FindKey({5, 1}));
    const bool yes = answer == core::Answer::Yes;
    EXPECT_DOUBLE_EQ(year_row.FieldByName("LEAVE").AsFloat(), yes ? 25.0 : 13.0);
    EXPECT_DOUBLE_EQ(year_row.FieldByName("SICK").AsFloat(), yes ? 4.0 : 1.0);
  }
  // Read after both answers, so this does not tell which of them set the hours.
  EXPECT_DOUBLE_EQ(w->Module().tblEmployee.FieldByName("WGHOURS").AsFloat(), 7.5);
  EXPECT_EQ(w->ui().lblDaysDue->text(), "25");
}

TEST_F(AbsencesTest, AnUnchangedEmployeeIsNotPostedAgainOnATabChange) {
  AddYearRow(5, 1, 20, 0, 2);
  AddAbsence(1, 1, today_.addDays(-10), 5);
  AddAbsence(2, 1, today_.addDays(-5), 1, "N");  // counted by no balance rule
  // 20 - 5 = 15 is just what the window works out, so going back and forth between the tabs finds
  // nothing to write. The "N" absence must not lower it to 14.
  SetDaysLeft(5, 15.0);
  TfrmPersonDetails* w = Open();
  EXPECT_DOUBLE_EQ(w->CalcDaysLeft(), 15.0);
  w->SelectTab(w->ui().tsDetails);
  w->SelectTab(w->ui().tsAbsences);
  EXPECT_FALSE(w->Modified());
}

// Entering the absence grid posts an employee row being edited, so its rules
// run first; a refusal is shown and leaves the row in edit.
TEST_F(AbsencesTest, EnteringTheAbsenceGridPostsTheEmployeeRow) {
  struct ShownErrors {  // the application's handler shows errors through the dialogs
    // Installed for the life of this object. The destructor removes the handler even when an
    // ASSERT ends the test early.
    ShownErrors() {
      ui::SetExceptionHandler([](std::exception_ptr e) { core::RoutineLibrary().AppException(e); });
    }
    ~ShownErrors() { ui::SetExceptionHandler({}); }
  } shown_errors;
  AddYearRow(5, 1, 20, 0, 2);
  TfrmPersonDetails* w = Open();
  w->activateWindow();
  // Focus events arrive only in an active window, and the post below hangs on them.
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  const auto& u = w->ui();
  data::Table& employee = w->Module().tblEmployee;
  const struct {
    QLineEdit* edit;
    const char* text;
    const char* refusal;  // nullptr: posted
  } cases[] = {{u.dedSurname, "Smyth", nullptr},
               {u.dedEmpNum, "", "Employee Number must be entered"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    services_.shown.clear();
    c.edit->setFocus();
    c.edit->selectAll();
    QTest::keyClick(c.edit, Qt::Key_Delete);
    // The empty text types nothing, so after the Delete key the second case leaves the employee
    // number blank.
    QTest::keyClicks(c.edit, c.text);
    ASSERT_EQ(employee.State(), data::DataSetState::kEdit);
    u.dbgTransaction->setFocus();
    // Lets the events raised by the focus change finish before the outcome is read.
    QApplication::processEvents();
    if (c.refusal) {
      EXPECT_EQ(services_.Notices(), std::vector<QString>{c.refusal});
      EXPECT_EQ(employee.State(), data::DataSetState::kEdit);
    } else {
      EXPECT_TRUE(services_.Notices().empty());
      EXPECT_EQ(employee.State(), data::DataSetState::kBrowse);
      EXPECT_EQ(employee.FieldByName("SURNAME").AsString(), "Smyth");
      EXPECT_TRUE(w->Modified());
    }
  }
  // The refused row is still in edit; this drops the blank number.
  employee.Cancel();
  EXPECT_EQ(Text(RowsOf("EMPLOYEE", 5).at(0), "SURNAME"), "Smith");  // the copy only
}

}  // namespace
}  // namespace employees

namespace employees {
namespace {

TEST_F(AbsencesTest, AnOverlappingAbsenceIsKeptOnYesAndRefusedOnNo) {
  AddYearRow(5, 1, 20, 0, 2);
  AddAbsence(1, 1, today_.addDays(-10), 5);
  TfrmPersonDetails* w = Open();
  data::Table& absences = w->Module().tblTransaction;
  // No comes first and leaves the table unchanged, so the second round meets the same single
  // absence and again asks one question.
  for (const core::Answer answer : {core::Answer::No, core::Answer::Yes}) {
    const bool yes = answer == core::Answer::Yes;
    SCOPED_TRACE(yes ? "Yes" : "No");
    services_.answers = {answer};
    services_.questions.clear();
    w->ui().dbnTransaction->Click(ui::NavButton::kInsert);
    absences.FieldByName("TRANS_CODE").SetAsInteger(1);
    // Days -8 to -7 lie inside the existing holiday, which covers -10 to -6.
    absences.FieldByName("START_DATE").SetAsDate(today_.addDays(-8));
    absences.FieldByName("END_DATE").SetAsDate(today_.addDays(-7));
    absences.FieldByName("DURATION").SetAsFloat(2);
    if (yes) {
      absences.Post();
    } else {
      EXPECT_THROW(absences.Post(), data::EAbort);
      // The refusal leaves the new row in insert state with its values, so it must be cancelled
      // before the next insert.
      EXPECT_EQ(absences.State(), data::DataSetState::kInsert);
      absences.Cancel();
    }
    ASSERT_EQ(services_.questions.size(), 1u);
    EXPECT_TRUE(services_.questions[0].startsWith("Overlaps Holiday"));
    EXPECT_EQ(Rows(*w), yes ? 2 : 1);
    // A refused row adds nothing to the figure; an accepted one makes it 5 + 2 = 7.
    EXPECT_EQ(w->ui().lblTaken->text(), yes ? "7" : "5");
  }
}

TEST_F(AbsencesTest, AYearChangeMakesTheYearsEntitlementRowAndMarksTheWindow) {
  AddYearRow(5, 1, 20, 0, 2);
  TfrmPersonDetails* w = Open();
  EXPECT_FALSE(w->Modified());
  data::Table& year_rows = w->Module().tblEmpYear;
  EXPECT_FALSE(year_rows.FindKey({5, 3}));
  ChooseYear(*w, "Last year");
  // Looking at another year is enough to mark the window as changed, because the missing
  // entitlement row is created on the way.
  EXPECT_TRUE(w->Modified());
  EXPECT_TRUE(year_rows.FindKey({5, 3}));
  EXPECT_EQ(w->Module().tblYears.FieldByName("YEAR_CODE").AsInteger(), 3);
  ChooseYear(*w, "All Years");  // YEARS stays on the last year chosen
  EXPECT_EQ(w->Module().tblYears.FieldByName("YEAR_CODE").AsInteger(), 3);
  w->btnSaveClick();
  bool stored = false;
  // The row made by the year change must reach the shared table on Save, although nobody typed
  // anything into it.
  for (const RowValues& row : RowsOf("EMPYEAR", 5)) stored |= row.at("YEAR_CODE").toInt() == 3;
  EXPECT_TRUE(stored);
}

}  // namespace
}  // namespace employees
