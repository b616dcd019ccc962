// The absence request page on a fixture data directory, with the request mail
// going to a real SMTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QTest>

#include "core/absencesummary.h"
#include "data/format.h"
#include "employees/Request.h"
#include "employees_fixture.h"
#include "platform/mail/smtp_server.h"
#include "ui/application.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"

namespace employees {
namespace {

using mail::testing::Received;
using mail::testing::SmtpServer;

// Employee 20 (Brian, group 2) is the logged-on requester; 30 (Cara) and 40
// (Dan, no address) approve group 2; 50 (Erin) approves group 3 only.
class RequestTest : public testing::EmployeesTest {
 protected:
  // Everything the page reads is stored before a test calls Open. The server must be running
  // before its port goes into the settings, and the page logic is tied to employee 20 through
  // PersonId.
  void SetUp() override {
    EmployeesTest::SetUp();
    std::string reason;
    ASSERT_TRUE(server_.Start(&reason)) << reason;
    // Grade 2 marks Monday to Friday, so a request starting on NextMonday covers working days and
    // gets a duration above zero.
    AddRow("GRADES", {{"GRADE_CODE", 2},
                      {"GRADE_DESC", "Weekdays"},
                      {"MON", "Y"},
                      {"TUE", "Y"},
                      {"WED", "Y"},
                      {"THU", "Y"},
                      {"FRI", "Y"}});
    AddEmployee(20, "20", "Brian", "Nolan",
                {{"GROUP_ID", 2}, {"GRADE_CODE", 2}, {"EMAIL", "brian@example.com"}});
    AddEmployee(30, "30", "Cara", "Walsh", {{"EMAIL", "cara@example.com"}});
    AddEmployee(40, "40", "Dan", "Kelly");
    AddEmployee(50, "50", "Erin", "Doyle", {{"EMAIL", "erin@example.com"}});
    // SECEMP links a group to its approvers. Of the two for group 2 only Cara has an address, and
    // Erin belongs to group 3, so a request by Brian must reach exactly one mailbox.
    AddRow("SECEMP", {{"GROUP_ID", 2}, {"EMP_HID", 30}});
    AddRow("SECEMP", {{"GROUP_ID", 2}, {"EMP_HID", 40}});
    AddRow("SECEMP", {{"GROUP_ID", 3}, {"EMP_HID", 50}});
    // The 20 days here differ on purpose from the 10 in DAYSLEFT before any submit: a balance
    // counted down from 20 proves that it was worked out again.
    AddRow("EMPYEAR", {{"EMP_HID", 20}, {"YEAR_CODE", 1}, {"LEAVE", 20.0}});
    AddRow("TRANSCOD", {{"TRANS_CODE", 1}, {"DESCRIPT", "Annual Leave"}, {"DEDUCTABLE", "D"}});
    AddRow("TRANSCOD", {{"TRANS_CODE", 2}, {"DESCRIPT", "Training"}, {"DEDUCTABLE", " "}});
    AddRow("PERIOD", {{"PRD_CODE", 1}, {"PRD_DESC", "Full Day"}});
    LogOn(core::kRightAllowedOn | core::kRightRequest);
    core::GlobalSettings().User->PersonId = 20;
    // Errors raised inside a click end up in AppException, and the tests read their texts from
    // services_.Notices().
    ui::SetExceptionHandler([](std::exception_ptr e) { core::RoutineLibrary().AppException(e); });
    core::TGlobals& globals = core::GlobalSettings();
    globals.SMTPSettings.Enabled = true;
    globals.SMTPSettings.Host = QStringLiteral("127.0.0.1");
    globals.SMTPSettings.Port = server_.port();
  }
  // The page goes first, while the handler and the fixture data it works on still exist.
  void TearDown() override {
    request_.reset();
    ui::SetExceptionHandler({});
    EmployeesTest::TearDown();
  }

  // Stores a one-day absence of employee 20. Callers pass a different trans_hid for each row, and
  // `taken` is the raw status letter that the list turns into text and colour.
  void AddAbsence(int trans_hid, const QDate& start, const char* taken, int code = 1) {
    AddRow("TRANSACT", {{"EMP_HID", 20},
                        {"TRANS_HID", trans_hid},
                        {"TRANS_CODE", code},
                        {"START_DATE", start},
                        {"END_DATE", start},
                        {"DURATION", 1.0},
                        {"TAKEN", taken}});
  }

  // The returned reference lasts until the next Open or TearDown. Rows that the list should show
  // from the start have to be added before this call.
  TfrmRequest& Open() {
    request_ = std::make_unique<TfrmRequest>();
    request_->resize(700, 500);
    request_->show();
    return *request_;
  }
  // Fills the form: the code of list row `code_row`, the two dates.
  void Fill(const QDate& start, const QDate& end, int code_row = 0) {
    // Needs an open page. The start date is set before the end date because a start date also
    // fills a blank end date; set last, `end` has the final word.
    const TfrmRequest::Ui& ui = request_->ui();
    ui.dblcTransCode->SetCurrentKey(ui.dblcTransCode->KeyAt(code_row));
    ui.dtpStart->SetDate(start);
    ui.dtpEnd->SetDate(end);
  }
  // A real click rather than a direct call, so a disabled button lets nothing through.
  void Submit() { QTest::mouseClick(request_->ui().btnSubmit, Qt::LeftButton); }
  // Status texts of the list, in its order.
  QStringList Statuses() {
    // Walks the page's own query, not a copy, and leaves its cursor at the end of the list.
    QStringList texts;
    data::Query& list = request_->List();
    for (list.First(); !list.Eof(); list.Next()) texts << list.FieldByName("Status").AsString();
    return texts;
  }
  // Gives a Monday 7 to 13 days ahead, so the request is never in the past. Run on a Monday it
  // returns the day 7 days on; run on a Tuesday it steps 6 days further, to 13.
  static QDate NextMonday() {
    QDate day = QDate::currentDate().addDays(7);
    while (day.dayOfWeek() != Qt::Monday) day = day.addDays(1);
    return day;
  }

  // Googletest builds a new fixture object for each test, so the message counts start at zero.
  SmtpServer server_;
  std::unique_ptr<TfrmRequest> request_;
};

// The label shows the stored DAYSLEFT of 10, not the 20 days of leave in EMPYEAR: opening the page
// does not recalculate the balance.
TEST_F(RequestTest, CaptionNameAndRemainingDays) {
  TfrmRequest& page = Open();
  EXPECT_EQ(page.windowTitle(), "Absence request for Brian Nolan");
  EXPECT_EQ(page.ui().lblName->text(), "Brian Nolan");
  EXPECT_EQ(page.ui().lblRemaining->text(), "10");
  EXPECT_FALSE(page.ui().btnSubmit->isEnabled());
}

TEST_F(RequestTest, ListIsNewestFirstWithStatusTexts) {
  const QDate base(2026, 1, 5);
  const char* takens[] = {"A", "N", "R", "U", "Y", " "};
  // The letters run from 5 January (A) to 10 January (blank), so newest first reads them
  // backwards: blank and Y give no text, then U, R, N and A give the other four.
  for (int i = 0; i < 6; ++i) AddAbsence(i + 1, base.addDays(i), takens[i]);
  // Another employee's row with the same TRANS_HID; it would add a seventh status if the list were
  // not limited to employee 20.
  AddRow("TRANSACT", {{"EMP_HID", 30},
                      {"TRANS_HID", 1},
                      {"TRANS_CODE", 1},
                      {"START_DATE", base},
                      {"END_DATE", base},
                      {"TAKEN", "A"}});
  Open();
  EXPECT_EQ(Statuses(),
            (QStringList{"", "", "Approved", "Rejected", "Not Taken", "Awaiting Approval"}));
}

TEST_F(RequestTest, RowColoursFollowTheStatus) {
  const core::TStatusColours& colours = core::GlobalSettings().StatusColours;
  // The colour settings keep red in the lowest byte and blue in the third, so 0x0000FF becomes
  // QColor(255, 0, 0).
  auto colour = [](int v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); };
  const QDate today = QDate::currentDate();
  // The cases run from the latest start date to the earliest, which makes the case index equal to
  // the grid row. Y depends on the date as well: planned when 30 days ahead, approved when it
  // starts today.
  struct Case {
    QDate start;
    const char* taken;
    int expected;
  } cases[] = {
      {today.addDays(40), "A", colours.Awaiting},  {today.addDays(30), "Y", colours.Planned},
      {today.addDays(20), "R", colours.Rejected},  {today, "Y", colours.Approved},
      {today.addDays(-10), "N", colours.Rejected}, {today.addDays(-20), "U", colours.Approved},
  };
  int hid = 1;
  for (const Case& c : cases) AddAbsence(hid++, c.start, c.taken);
  TfrmRequest& page = Open();
  page.ui().dbgMain->clearSelection();
  for (int row = 0; row < 6; ++row) {
    SCOPED_TRACE(row);
    QColor background, text;
    page.ui().dbgMain->CellColors(row, 1, &background, &text);
    // A highlighted cell is drawn for the selection, so its text colour is not compared with the
    // status colour.
    if (page.ui().dbgMain->IsHighlighted(row, 1)) continue;
    EXPECT_EQ(text, colour(cases[row].expected));
  }
}

TEST_F(RequestTest, SubmitNeedsACodeAndBothDatesAfterEverySubmitAndCancel) {
  TfrmRequest& page = Open();
  const TfrmRequest::Ui& ui = page.ui();
  const QDate start = NextMonday();
  // The start date also gives a blank end date its value.
  ui.dtpStart->SetDate(start);
  EXPECT_EQ(ui.dtpEnd->Date(), start);
  EXPECT_FALSE(ui.btnSubmit->isEnabled());
  ui.dblcTransCode->SetCurrentKey(ui.dblcTransCode->KeyAt(0));
  EXPECT_TRUE(ui.btnSubmit->isEnabled());
  // Only the start date is cleared. The end date keeps its value, which is why putting the start
  // back enables the button at once.
  ui.dtpStart->SetDate(QDate());
  EXPECT_FALSE(ui.btnSubmit->isEnabled());
  ui.dtpStart->SetDate(start);
  EXPECT_TRUE(ui.btnSubmit->isEnabled());
  ui.dtpEnd->SetDate(QDate());
  EXPECT_FALSE(ui.btnSubmit->isEnabled());
  // Makes the form complete again, so that the disabled button after Cancel is the work of Cancel
  // and not of a missing date.
  ui.dtpEnd->SetDate(start);
  QTest::mouseClick(ui.btnCancel, Qt::LeftButton);
  EXPECT_FALSE(ui.btnSubmit->isEnabled());
  EXPECT_TRUE(ui.dblcTransCode->currentText().isEmpty());
  EXPECT_EQ(page.Module().tblTransaction.State(), data::DataSetState::kInsert);
  // A request submitted after Cancel is an ordinary request.
  Fill(start, start);
  Submit();
  EXPECT_FALSE(ui.btnSubmit->isEnabled());
  ASSERT_EQ(RowsOf("TRANSACT", 20).size(), 1u);
  EXPECT_EQ(Text(RowsOf("TRANSACT", 20)[0], "TAKEN"), "A");
}

TEST_F(RequestTest, SubmitStoresTheRequestMailsTheApproversAndUpdatesTheBalance) {
  TfrmRequest& page = Open();
  const QDate start = NextMonday();
  Fill(start, start.addDays(2));
  Submit();
  EXPECT_TRUE(services_.Notices().empty());

  const std::vector<testing::RowValues> rows = RowsOf("TRANSACT", 20);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Text(rows[0], "TAKEN"), "A");
  EXPECT_EQ(rows[0].at("TRANS_CODE").toInt(), 1);
  EXPECT_EQ(rows[0].at("START_DATE").toDate(), start);
  // The duration is taken from the stored row instead of being fixed here, and the balance must
  // follow it: a duration of 3 would leave 17, shown as "17" without decimals.
  const double duration = rows[0].at("DURATION").toDouble();
  EXPECT_GT(duration, 0);
  const double days_left = RowsOf("EMPLOYEE", 20).at(0).at("DAYSLEFT").toDouble();
  EXPECT_DOUBLE_EQ(days_left, 20 - duration);
  EXPECT_EQ(page.ui().lblRemaining->text(), data::FormatFloat("#####0.##", days_left));

  const std::vector<Received> got = server_.Messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].rcpt_to, std::vector<std::string>{"cara@example.com"});
  EXPECT_EQ(got[0].Header("Subject"), "Absence Request");
  const std::string body = got[0].Body();
  for (const QString& part :
       {QString("Brian"), QString("Nolan"), QString("Annual Leave"), start.toString("dd/MM/yyyy")})
    EXPECT_NE(body.find(part.toStdString()), std::string::npos) << body;

  // The list shows the request at once; the form holds a fresh row.
  EXPECT_EQ(Statuses(), QStringList{"Awaiting Approval"});
  // After posting, the page already stands on a new insert row whose TAKEN is preset to A, so the
  // next request needs no reopening.
  EXPECT_EQ(page.Module().tblTransaction.State(), data::DataSetState::kInsert);
  EXPECT_FALSE(page.ui().dtpStart->Date().isValid());
  EXPECT_EQ(page.Module().tblTransaction.FieldByName("TAKEN").AsString(), "A");

  // A second request gets its own number.
  Fill(start.addDays(7), start.addDays(7));
  Submit();
  const std::vector<testing::RowValues> two = RowsOf("TRANSACT", 20);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_NE(two[0].at("TRANS_HID").toInt(), two[1].at("TRANS_HID").toInt());
  // Messages holds all mail since the test began, so 2 means one for each request.
  EXPECT_EQ(server_.Messages().size(), 2u);
}

// The refusal must come before anything is written or mailed, and it leaves the form filled so
// that the user can correct the dates and submit again.
TEST_F(RequestTest, ARefusedRequestStaysPendingAndSendsNothing) {
  TfrmRequest& page = Open();
  const QDate yesterday = QDate::currentDate().addDays(-1);
  Fill(yesterday, yesterday);
  Submit();
  ASSERT_FALSE(services_.Notices().empty());
  EXPECT_EQ(services_.Notices().back(), "Requested absence must be today or later.");
  EXPECT_TRUE(RowsOf("TRANSACT", 20).empty());
  EXPECT_TRUE(server_.Messages().empty());
  EXPECT_EQ(page.ui().dtpStart->Date(), yesterday);
  EXPECT_TRUE(page.ui().btnSubmit->isEnabled());
  // Still the initial 10: a refused request must not trigger the recalculation from 20.
  EXPECT_EQ(RowsOf("EMPLOYEE", 20).at(0).at("DAYSLEFT").toDouble(), 10.0);
  // Mended, the same row posts.
  const QDate start = NextMonday();
  Fill(start, start);
  Submit();
  EXPECT_EQ(RowsOf("TRANSACT", 20).size(), 1u);
  EXPECT_EQ(server_.Messages().size(), 1u);
}

// Storing does not depend on mailing: a failed send gives one notice, while the row stays, the
// list shows it and the form moves on to a new row. The port is changed after Open, so the page
// has to use the settings as they are when it sends.
TEST_F(RequestTest, AMailServerThatIsDownLeavesTheRequestStored) {
  TfrmRequest& page = Open();
  // Nothing listens on the port the settings name.
  core::GlobalSettings().SMTPSettings.Port = mail::testing::FreePort();
  const QDate start = NextMonday();
  Fill(start, start);
  Submit();
  ASSERT_EQ(RowsOf("TRANSACT", 20).size(), 1u);
  const std::vector<QString> notices = services_.Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].startsWith("Unable to send e-mail.")) << notices[0].toStdString();
  EXPECT_EQ(Statuses(), QStringList{"Awaiting Approval"});
  EXPECT_EQ(page.Module().tblTransaction.State(), data::DataSetState::kInsert);
}

}  // namespace
}  // namespace employees
