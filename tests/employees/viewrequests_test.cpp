// The pending requests page on a fixture data directory, with the replies
// going to a real SMTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QTest>

#include "data/query.h"
#include "employees/ViewRequests.h"
#include "employees_fixture.h"
#include "platform/mail/smtp_server.h"
#include "sql/sql.h"
#include "ui/application.h"
#include "ui/dbgrid.h"

namespace employees {
namespace {

using mail::testing::Received;
using mail::testing::SmtpServer;

// Approver 30 (Cara) approves group 2: requester 20 (Brian) and 21 (Ciara,
// leaving tomorrow) are in it, 22 (Dave) left today; 50 (Erin) is in group 3.
class ViewRequestsTest : public testing::EmployeesTest {
 protected:
  void SetUp() override {
    EmployeesTest::SetUp();
    std::string reason;
    ASSERT_TRUE(server_.Start(&reason)) << reason;
    const QDate today = QDate::currentDate();
    AddEmployee(20, "20", "Brian", "Nolan", {{"GROUP_ID", 2}, {"EMAIL", "brian@example.com"}});
    AddEmployee(21, "21", "Ciara", "Hayes",
                {{"GROUP_ID", 2}, {"EMAIL", "ciara@example.com"}, {"END_DATE", today.addDays(1)}});
    AddEmployee(22, "22", "Dave", "Quinn", {{"GROUP_ID", 2}, {"END_DATE", today}});
    AddEmployee(30, "30", "Cara", "Walsh", {{"EMAIL", "cara@example.com"}});
    AddEmployee(50, "50", "Erin", "Doyle", {{"GROUP_ID", 3}});
    AddRow("EMPYEAR", {{"EMP_HID", 20}, {"YEAR_CODE", 1}, {"LEAVE", 20.0}});
    AddRow("TRANSCOD", {{"TRANS_CODE", 1}, {"DESCRIPT", "Annual Leave"}, {"DEDUCTABLE", "D"}});
    AddRow("PERIOD", {{"PRD_CODE", 1}, {"PRD_DESC", "Full Day"}});
    // The start dates all differ and the list runs by date: 20/1 at +10 days, 21/1 at +15 and 20/2
    // at +20 are rows 0, 1 and 2 in the tests below.
    AddAbsence(20, 1, today.addDays(10), "A");
    AddAbsence(20, 2, today.addDays(20), "A");
    // Already decided, so it doesn't show in the list, but its two days still count in the
    // balance.
    AddAbsence(20, 3, today.addDays(5), "Y");
    AddAbsence(21, 1, today.addDays(15), "A");
    AddAbsence(22, 1, today.addDays(12), "A");
    AddAbsence(50, 1, today.addDays(11), "A");
    LogOn(core::kRightAllowedOn | core::kRightApprove, "2");
    core::GlobalSettings().User->PersonId = 30;
    ui::SetExceptionHandler([](std::exception_ptr e) { core::RoutineLibrary().AppException(e); });
    core::TGlobals& globals = core::GlobalSettings();
    globals.SMTPSettings.Enabled = true;
    globals.SMTPSettings.Host = QStringLiteral("127.0.0.1");
    globals.SMTPSettings.Port = server_.port();
  }
  // Drops the page first, while the exception handler and the data directory are still in place.
  void TearDown() override {
    view_.reset();
    ui::SetExceptionHandler({});
    EmployeesTest::TearDown();
  }

  // Each absence has DURATION 2.0 and the deductible code 1. TRANS_HID starts again for each
  // employee, so only the pair of ids names a request.
  void AddAbsence(int emp_hid, int trans_hid, const QDate& start, const char* taken) {
    AddRow("TRANSACT", {{"EMP_HID", emp_hid},
                        {"TRANS_HID", trans_hid},
                        {"TRANS_CODE", 1},
                        {"PRD_CODE", 1},
                        {"START_DATE", start},
                        {"END_DATE", start.addDays(1)},
                        {"DURATION", 2.0},
                        {"TAKEN", taken}});
  }
  // Sets TAKEN of one absence past the page, as another process would.
  void SetTaken(int emp_hid, int trans_hid, const char* taken) {
    data::Table table;
    table.SetDatabaseName(data_dir_);
    table.SetTableName("TRANSACT");
    table.Open();
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(table.Locate("EMP_HID;TRANS_HID", {emp_hid, trans_hid}));
    table.Edit();
    table.FieldByName("TAKEN").SetAsString(taken);
    table.Post();
  }
  // A missing row gives "?", which is none of the codes the tests expect, so it shows up as a
  // failed comparison.
  QString TakenOf(int emp_hid, int trans_hid) {
    for (const testing::RowValues& row : RowsOf("TRANSACT", emp_hid))
      if (row.at("TRANS_HID").toInt() == trans_hid) return Text(row, "TAKEN");
    return "?";
  }

  // Must run before Listed, RowPoint, Click or SelectedRows, which use view_ unchecked. The page
  // is sized and shown so that its rows have real positions for the mouse.
  TfrmViewRequests& Open() {
    view_ = std::make_unique<TfrmViewRequests>();
    view_->resize(700, 400);
    view_->show();
    return *view_;
  }
  // The listed requests as "emp_hid/trans_hid", in the list's order.
  QStringList Listed() {
    QStringList keys;
    // This is the page's own query, so walking it moves the page's cursor. It is put back on the
    // first row at the end, and the first test reads that row's fields.
    data::Query& query = view_->Module().qryViewRequests;
    for (query.First(); !query.Eof(); query.Next())
      keys << QString("%1/%2")
                  .arg(query.FieldByName("EMP_HID").AsInteger())
                  .arg(query.FieldByName("TRANS_HID").AsInteger());
    query.First();
    return keys;
  }
  // The point is in viewport coordinates, which is why the mouse events go to viewport() and not
  // to the grid itself.
  QPoint RowPoint(int row) {
    ui::DBGrid* grid = view_->ui().dbgMain;
    return grid->visualRect(grid->model()->index(row, 1)).center();
  }
  void Click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(view_->ui().dbgMain->viewport(), Qt::LeftButton, modifiers, RowPoint(row));
  }
  // selectedRows() promises no order, so the rows are sorted to compare with a fixed list.
  QList<int> SelectedRows() {
    QList<int> rows;
    for (const QModelIndex& i : view_->ui().dbgMain->selectionModel()->selectedRows())
      rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  SmtpServer server_;
  std::unique_ptr<TfrmViewRequests> view_;
};

// Three rows are left out: 20/3 is already decided, 22/1 belongs to someone leaving today and 50/1
// is in group 3. Ciara, leaving tomorrow, still counts as current.
TEST_F(ViewRequestsTest, ListsTheAwaitingRequestsOfCurrentEmployeesInTheApproversGroups) {
  Open();
  EXPECT_EQ(Listed(), (QStringList{"20/1", "21/1", "20/2"}));
  data::Query& query = view_->Module().qryViewRequests;
  EXPECT_EQ(query.FieldByName("Employee").AsString(), "Brian Nolan");
  EXPECT_EQ(query.FieldByName("Description").AsString(), "Annual Leave");
  // With the Modify Users right every group is listed.
  view_.reset();
  // Group 3's 50/1 now comes in second by its start date, while 22/1 stays out: the right lifts
  // the group limit and not the leaving date.
  LogOn(core::kRightAllowedOn | core::kRightApprove | core::kRightModUsers, "2");
  Open();
  EXPECT_EQ(Listed(), (QStringList{"20/1", "50/1", "21/1", "20/2"}));
}

// With many employees and most absences decided, as the list is used, its
// statement seeks the awaiting requests on their tag rather than reading every
// absence.
TEST_F(ViewRequestsTest, TheListSeeksTheAwaitingRequestsOnTheirTag) {
  data::Table employees, absences;
  for (auto [table, file] : {std::pair{&employees, "EMPLOYEE"}, {&absences, "TRANSACT"}}) {
    table->SetDatabaseName(data_dir_);
    table->SetTableName(file);
    table->SetExclusive(true);  // the rows go in at once
  }
  // Adds 50 employees with 10 decided absences each, 500 rows against the five awaiting ones.
  for (int emp = 100; emp < 150; ++emp) {
    core::testing::AddRows(employees,
                           {{{"EMP_HID", emp}, {"SURNAME", "Decided"}, {"GROUP_ID", 2}}});
    for (int n = 1; n <= 10; ++n)
      core::testing::AddRows(absences, {{{"EMP_HID", emp},
                                         {"TRANS_HID", n},
                                         {"TRANS_CODE", 1},
                                         {"START_DATE", QDate(2024, 1, n)},
                                         {"TAKEN", "Y"}}});
  }
  // Exclusive tables must be closed before the page opens the same files.
  employees.Close();
  absences.Close();
  Open();
  EXPECT_EQ(Listed(), (QStringList{"20/1", "21/1", "20/2"}));
  std::unique_ptr<sql::Database> db;
  ASSERT_TRUE(sql::Database::Open(data_dir_.toStdString(), &db).ok());
  std::unique_ptr<sql::ResultSet> plan;
  const std::string statement = view_->Module().qryViewRequests.Text().toStdString();
  ASSERT_TRUE(db->Query("EXPLAIN QUERY PLAN " + statement, {}, &plan).ok()) << statement;
  std::string details;
  // Column 3 of a plan row holds its description; get_if passes over a value that isn't text.
  for (size_t row = 0; row < plan->RowCount(); ++row)
    if (const auto* text = std::get_if<std::string>(&plan->ValueAt(row, 3)))
      details += *text + "; ";
  // An equality on TAKEN in the plan shows a seek; a full scan would name no such condition.
  EXPECT_NE(details.find("TAKEN 0="), std::string::npos) << details;
}

TEST_F(ViewRequestsTest, ClickAndSpaceToggleShiftClickSelectsARange) {
  Open();
  // Plain clicks add to the selection rather than replace it, so rows 0 and 2 are both selected
  // without Ctrl.
  Click(0);
  Click(2);
  EXPECT_EQ(SelectedRows(), (QList<int>{0, 2}));
  // Deselects row 0 but leaves it the current one, which the Space key below acts on.
  Click(0);
  EXPECT_EQ(SelectedRows(), QList<int>{2});
  QTest::keyClick(view_->ui().dbgMain, Qt::Key_Space);  // the current row, 0
  EXPECT_EQ(SelectedRows(), (QList<int>{0, 2}));
  QTest::keyClick(view_->ui().dbgMain, Qt::Key_Space);
  EXPECT_EQ(SelectedRows(), QList<int>{2});
  Click(2);
  EXPECT_EQ(SelectedRows(), QList<int>{});
  // With nothing selected, this click sets the start of the range that the Shift click extends to
  // row 2, taking in row 1.
  Click(0);
  Click(2, Qt::ShiftModifier);
  EXPECT_EQ(SelectedRows(), (QList<int>{0, 1, 2}));
}

TEST_F(ViewRequestsTest, ApprovingAsksOnceMailsEachRequesterAndStoresTheBalance) {
  Open();
  Click(0);
  Click(2);
  // One scripted answer covers both requests, and comparing the whole list of questions would
  // catch a second one.
  services_.answers = {core::Answer::Yes};
  QTest::mouseClick(view_->ui().sbApproved, Qt::LeftButton);
  EXPECT_EQ(services_.questions, std::vector<QString>{"Send e-mail confirmations."});
  EXPECT_EQ(TakenOf(20, 1), "U");
  EXPECT_EQ(TakenOf(20, 2), "U");
  EXPECT_EQ(TakenOf(21, 1), "A");
  for (const testing::RowValues& row : RowsOf("TRANSACT", 20))
    if (Text(row, "TAKEN") == "U") EXPECT_EQ(row.at("APPROVER").toInt(), 30);
  const std::vector<Received> got = server_.Messages();
  // Both requests are Brian's, yet each gets its own mail: they are not merged by address.
  ASSERT_EQ(got.size(), 2u);
  for (const Received& mail : got) {
    EXPECT_EQ(mail.rcpt_to, std::vector<std::string>{"brian@example.com"});
    EXPECT_EQ(mail.Header("Subject"), "Absence Reply");
  }
  // Both requests deduct: 20 less the two of each (the taken "Y" counts too).
  EXPECT_DOUBLE_EQ(RowsOf("EMPLOYEE", 20).at(0).at("DAYSLEFT").toDouble(), 20 - 6.0);
  EXPECT_EQ(Listed(), QStringList{"21/1"});
  EXPECT_TRUE(SelectedRows().isEmpty());
}

TEST_F(ViewRequestsTest, ConfirmBeforeSendingPreviewsOnlyASingleRequest) {
  struct Case {
    const char* what;
    bool confirm_setting;
    int rows;
    QStringList questions;  // in order: the question, then a preview per mail
    size_t mails;
  } cases[] = {
      {"one request, confirm on: only its preview", true, 1, {"From : "}, 1},
      {"one request, confirm off: the question only", false, 1, {"Send e-mail"}, 1},
      {"two requests, confirm on: the question only", true, 2, {"Send e-mail"}, 2},
  };
  // The cases use up 1 + 1 + 2 = 4 requests and the setup lists only three, so a fourth is added.
  AddAbsence(20, 4, QDate::currentDate().addDays(30), "A");
  services_.default_answer = core::Answer::Yes;
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    core::GlobalSettings().SMTPSettings.ConfirmBeforeSending = c.confirm_setting;
    services_.questions.clear();
    // The server keeps its messages over all cases, so each case counts the difference.
    const size_t mails_before = server_.Messages().size();
    // Approved requests leave the list, so each case starts again at row 0: first 20/1, then 21/1,
    // then 20/2 with 20/4.
    for (int row = 0; row < c.rows; ++row) Click(row);
    QTest::mouseClick(view_->ui().sbApproved, Qt::LeftButton);
    ASSERT_EQ(services_.questions.size(), size_t(c.questions.size()));
    for (int i = 0; i < c.questions.size(); ++i)
      EXPECT_TRUE(services_.questions[i].startsWith(c.questions[i]))
          << services_.questions[i].toStdString();
    EXPECT_EQ(server_.Messages().size() - mails_before, c.mails);
  }
  EXPECT_TRUE(Listed().isEmpty());
  core::GlobalSettings().SMTPSettings.ConfirmBeforeSending = false;
}

TEST_F(ViewRequestsTest, RejectingWithoutMail) {
  Open();
  Click(1);
  // No turns down only the mail; the rejection itself goes ahead.
  services_.answers = {core::Answer::No};
  QTest::mouseClick(view_->ui().btnReject, Qt::LeftButton);
  EXPECT_EQ(TakenOf(21, 1), "R");
  EXPECT_TRUE(server_.Messages().empty());
  EXPECT_EQ(Listed(), (QStringList{"20/1", "20/2"}));
}

TEST_F(ViewRequestsTest, ARequestDecidedElsewhereIsSkippedAndNamed) {
  Open();
  Click(0);
  Click(1);
  // Both rows were selected while still awaiting, so the approval has to go by the stored TAKEN
  // and not the listed one. The newer "R" is kept, Ciara gets no mail and one notice names her.
  SetTaken(21, 1, "R");  // another approver rejected it meanwhile
  services_.answers = {core::Answer::Yes};
  QTest::mouseClick(view_->ui().sbApproved, Qt::LeftButton);
  EXPECT_EQ(TakenOf(20, 1), "U");
  EXPECT_EQ(TakenOf(21, 1), "R");
  const std::vector<Received> got = server_.Messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].rcpt_to, std::vector<std::string>{"brian@example.com"});
  const std::vector<QString> notices = services_.Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].contains("Ciara Hayes")) << notices[0].toStdString();
  EXPECT_EQ(Listed(), QStringList{"20/2"});
}

TEST_F(ViewRequestsTest, AMailServerThatIsDownLeavesTheDecisionStored) {
  Open();
  Click(0);
  // Changes the port after the page is open, which works because it is read when mail is sent. The
  // failed mail gives one notice and doesn't undo the stored "U".
  core::GlobalSettings().SMTPSettings.Port = mail::testing::FreePort();
  services_.answers = {core::Answer::Yes};
  QTest::mouseClick(view_->ui().sbApproved, Qt::LeftButton);
  EXPECT_EQ(TakenOf(20, 1), "U");
  const std::vector<QString> notices = services_.Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].startsWith("Unable to send e-mail.")) << notices[0].toStdString();
}

TEST_F(ViewRequestsTest, DoubleClickOpensTheEmployeeOnlyInACurrentHolidayYear) {
  Open();
  ui::DBGrid* grid = view_->ui().dbgMain;
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(1));
  ASSERT_EQ(Windows().size(), 1u);
  EXPECT_EQ(Windows()[0]->EmployeeNumber(), "21");
  // Again on the same employee: the open window comes forward, no second one.
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(1));
  EXPECT_EQ(Windows().size(), 1u);
  EXPECT_TRUE(services_.Notices().empty());
}

TEST_F(ViewRequestsTest, DoubleClickOutsideAHolidayYearOnlySaysSo) {
  {
    // The block ends the table's use before the page opens. With its end at yesterday, the first
    // year no longer covers today.
    data::Table years;
    years.SetDatabaseName(data_dir_);
    years.SetTableName("YEARS");
    years.Open();
    years.First();
    years.Edit();
    years.FieldByName("YEAR_END").SetAsDate(QDate::currentDate().addDays(-1));
    years.Post();
  }
  Open();
  QTest::mouseDClick(view_->ui().dbgMain->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(0));
  EXPECT_TRUE(Windows().empty());
  ASSERT_EQ(services_.Notices().size(), 1u);
  EXPECT_TRUE(services_.Notices()[0].startsWith("The holiday year ended on "));
}

}  // namespace
}  // namespace employees
