// The absence e-mail against a real SMTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDate>
#include <QString>
#include <QVariant>

#include "../platform/mail/smtp_server.h"
#include "core/dialogs.h"
#include "core/dmDBF.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "data/table.h"
#include "fixture.h"
#include "scripted_dialogs.h"

namespace core {
namespace {

using mail::testing::Received;
using mail::testing::SmtpServer;

using testing::ScriptedDialogs;

// Employees: 10 Anna (the logged-on user, in group 6), 20 Brian (requester,
// group 5), 30 Cara and 50 Erin (approvers of 5 with addresses), 40 Dan
// (approver of 5 without one), 60 Fiona (group 7, which has no approver).
// Group 6 is the parent of group 5. Absence 1 of Brian and absence 1 of Fiona.
class AbsenceMailTest : public testing::DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    std::string reason;
    ASSERT_TRUE(server_.Start(&reason)) << reason;
    // The services in place before are kept so that TearDown can put them back. dialogs_ is a
    // member of the fixture, so it must not stay installed after the fixture is gone.
    previous_ = InstallUiServices(&dialogs_);

    AddEmployee(10, "Anna", "Byrne", "anna@example.com", 6);
    AddEmployee(20, "Brian", "Nolan", "brian@example.com", 5);
    AddEmployee(30, "Cara", "Walsh", "cara@example.com", 0);
    AddEmployee(40, "Dan", "Kelly", "", 0);
    AddEmployee(50, "Erin", "Doyle", "erin@example.com", 0);
    AddEmployee(60, "Fiona", "Ryan", "fiona@example.com", 7);
    AddRow("SECGRP.DBF", {{"GROUP_ID", 5}, {"DESCRIPT", "Sales"}, {"PARENT_ID", 6}});
    AddRow("SECGRP.DBF", {{"GROUP_ID", 6}, {"DESCRIPT", "Management"}, {"PARENT_ID", 0}});
    AddRow("SECGRP.DBF", {{"GROUP_ID", 7}, {"DESCRIPT", "Nobody"}, {"PARENT_ID", 0}});
    // Approvers come from these rows, not from the employees' own GROUP_ID, which is 0 for Cara,
    // Dan and Erin. Group 7 gets no row, which the test of missing addresses depends on.
    for (int emp : {30, 40, 50}) AddRow("SECEMP.DBF", {{"GROUP_ID", 5}, {"EMP_HID", emp}});
    AddRow("SECEMP.DBF", {{"GROUP_ID", 6}, {"EMP_HID", 10}});
    AddRow("TRANSCOD.DBF", {{"TRANS_CODE", 1}, {"DESCRIPT", "Annual Leave"}});
    AddRow("PERIOD.DBF", {{"PRD_CODE", 2}, {"PRD_DESC", "Morning"}});
    // Both absences get TRANS_HID 1, so an absence is identified only by employee and number
    // together.
    AddAbsence(20, "Back on Monday");
    AddAbsence(60, "");

    TGlobals& globals = GlobalSettings();
    globals.SMTPSettings.Enabled = true;
    globals.SMTPSettings.Host = QStringLiteral("127.0.0.1");
    // The port is known only once the server runs, so Start must come before this.
    globals.SMTPSettings.Port = server_.port();
    // The last argument is Anna's EMP_HID. It makes her employee row the source of the sender's
    // name and address and of her own templates.
    globals.User = std::make_shared<TUserRecord>(1, QStringLiteral("ANNA"), QString(), 0, 10);
  }
  void TearDown() override {
    InstallUiServices(previous_);
    DataDirTest::TearDown();
  }

  void AddEmployee(int emp_hid, const char* first, const char* surname, const char* email,
                   int group) {
    AddRow("EMPLOYEE.DBF", {{"EMP_HID", emp_hid},
                            {"EMP_NUM", QString::number(emp_hid)},
                            {"FIRSTNAME", first},
                            {"SURNAME", surname},
                            {"EMAIL", email},
                            {"GROUP_ID", group}});
  }
  // The dates, period, duration and code are fixed because the tests look for them in the message,
  // for example 02/03/2026, Morning and 4.5. The duration is written as given, not worked out from
  // the dates.
  void AddAbsence(int emp_hid, const char* comments) {
    AddRow("TRANSACT.DBF", {{"EMP_HID", emp_hid},
                            {"TRANS_HID", 1},
                            {"TRANS_CODE", 1},
                            {"START_DATE", QDate(2026, 3, 2)},
                            {"END_DATE", QDate(2026, 3, 6)},
                            {"PRD_CODE", 2},
                            {"DURATION", 4.5},
                            {"TAKEN", "A"},
                            {"COMMENTS", comments}});
  }
  // Sets a column of one employee row (or of the SETUP row when emp_hid is 0).
  void SetColumn(int emp_hid, const char* column, const QString& value) {
    data::Table table;
    table.SetDatabaseName(data_dir_);
    table.SetTableName(emp_hid ? QStringLiteral("EMPLOYEE.DBF") : QStringLiteral("SETUP.DBF"));
    table.Open();
    // SETUP is not searched: the edit lands on the row that is current after Open. A failed ASSERT
    // leaves only this helper, so the calling test would go on with the column unchanged.
    if (emp_hid) {
      ASSERT_TRUE(table.Locate(QStringLiteral("EMP_HID"), {emp_hid}));
    }
    table.Edit();
    table.FieldByName(QString::fromLatin1(column)).SetAsString(value);
    table.Post();
    table.Close();
  }

  // Each call builds its own module, so it reads what SetColumn posted before. The absence number
  // is fixed at 1, the one AddAbsence writes. With confirm left false the user is not asked.
  bool Send(int emp_hid, char kind, bool confirm = false) {
    TDBFDataModule module;
    return module.SendAbsenceMail(emp_hid, 1, kind, confirm);
  }
  static std::string Utf8(const QString& s) { return s.toStdString(); }

  SmtpServer server_;
  ScriptedDialogs dialogs_;
  UiServices* previous_ = nullptr;
};

// Brian is in group 5, so the request goes to Cara and Erin. Dan is left out because his address
// is empty, and Anna, who approves for the parent group 6, gets no copy.
TEST_F(AbsenceMailTest, RequestGoesToTheGroupsApproversWithAnAddress) {
  ASSERT_TRUE(Send(20, 'R'));
  const std::vector<Received> got = server_.Messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].rcpt_to, (std::vector<std::string>{"cara@example.com", "erin@example.com"}));
  EXPECT_EQ(got[0].mail_from, "anna@example.com");
  EXPECT_EQ(got[0].Header("From"), "Anna Byrne <anna@example.com>");
  EXPECT_EQ(got[0].Header("Subject"), "Absence Request");
  EXPECT_EQ(got[0].Header("X-Mailer"), "Kiv 2000 Mailer");
  // Anna has no template of her own: SETUP's default, every name resolved.
  const std::string body = got[0].Body();
  for (const char* part : {"Brian", "Nolan", "Annual Leave", "02/03/2026", "06/03/2026", "4.5"})
    EXPECT_NE(body.find(part), std::string::npos) << part << " in " << body;
  // An opening mark left in the body would mean that a name in the default template was not
  // resolved.
  EXPECT_EQ(body.find("<<"), std::string::npos) << body;
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(AbsenceMailTest, RepliesUseTheSendersTemplateOfTheKind) {
  // This template tries the edges of the matching. "absence TYPE" must match in spite of its case,
  // and the start date appears twice and must be filled both times. The unknown name Nobody stays
  // as typed, and so does "<<Comments", which has no closing marks although the absence has a
  // comment.
  SetColumn(10, "ACCFORMAT",
            "Granted: <<absence TYPE>> <<Absence Start Date>>-<<Absence End Date>> "
            "(<<Absence Period>>), <<Absence Start Date>>; <<Nobody>> <<Comments");
  SetColumn(10, "REFFORMAT", "Declined: <<Requester First Name>> <<Requester Surname>>");
  struct Case {
    char kind;
    const char* body;
  } cases[] = {
      {'G',
       "Granted: Annual Leave 02/03/2026-06/03/2026 (Morning), 02/03/2026; <<Nobody>> "
       "<<Comments\r\n"},
      {'D', "Declined: Brian Nolan\r\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Send(20, c.kind)) << c.kind;
    // The server keeps the messages of earlier rounds, so only the last one belongs to this case.
    // The replies go to the requester, not to the approvers.
    const std::vector<Received> got = server_.Messages();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().rcpt_to, std::vector<std::string>{"brian@example.com"}) << c.kind;
    EXPECT_EQ(got.back().Header("Subject"), "Absence Reply") << c.kind;
    EXPECT_EQ(got.back().Body(), c.body) << c.kind;
  }
}

TEST_F(AbsenceMailTest, InsertedValuesAreNotExpandedAgain) {
  // Values naming placeholders of later and of earlier EMFIELD rows.
  SetColumn(20, "SURNAME", "Nolan <<Comments>>");
  {
    // The inner scope ends this table before the module below reads the absence.
    data::Table t;
    t.SetDatabaseName(data_dir_);
    t.SetTableName(QStringLiteral("TRANSACT.DBF"));
    t.Open();
    ASSERT_TRUE(t.Locate(QStringLiteral("EMP_HID"), {20}));
    t.Edit();
    t.FieldByName(QStringLiteral("COMMENTS")).SetAsString("Ask <<Requester Surname>>");
    t.Post();
  }
  // Replacing one name after another over the whole text would fail here. The surname brings in
  // "<<Comments>>" and the comment brings in "<<Requester Surname>>", and both must stay as plain
  // text in the result.
  const QString text = "<<Requester Surname>> / <<Comments>>";
  const QString filled = "Nolan <<Comments>> / Ask <<Requester Surname>>";
  TDBFDataModule module;
  EXPECT_EQ(Utf8(FillEmailTemplate(20, 1, module, text)), Utf8(filled));
  EXPECT_EQ(Utf8(FillEmailTemplate(20, 99, module, text)), "");  // no such absence
  // Anna has no request template, so SETUP's is used and the same filling is checked through a
  // real send.
  SetColumn(0, "REQFORMAT", text);
  ASSERT_TRUE(Send(20, 'R'));
  EXPECT_EQ(server_.Messages().back().Body(), Utf8(filled) + "\r\n");
}

TEST_F(AbsenceMailTest, ConfirmationListsTheMessageAndNoKeepsItBack) {
  SetColumn(10, "REQFORMAT", "Please approve <<Requester First Name>>");
  // The answers are used in order: No for the first send, Yes for the second. The single message
  // at the end therefore comes from the second.
  dialogs_.answers = {Answer::No, Answer::Yes};
  EXPECT_FALSE(Send(20, 'R', true));
  EXPECT_TRUE(server_.Messages().empty());
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].kind, MessageKind::Confirmation);
  // The second recipient stands on its own line, indented to line up under the first. The text
  // shows the filled template, not the placeholders.
  EXPECT_EQ(Utf8(dialogs_.shown[0].text),
            "From : Anna Byrne\nAddress : anna@example.com\nTo : cara@example.com\n"
            "       erin@example.com\n\nMessage : Please approve Brian\nSend email ?");
  EXPECT_TRUE(Send(20, 'R', true));
  EXPECT_EQ(server_.Messages().size(), 1u);
}

TEST_F(AbsenceMailTest, NothingIsSentOrShown) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
  } cases[] = {
      {"sending off", [] { GlobalSettings().SMTPSettings.Enabled = false; }},
      {"both templates blank",
       [this] {
         SetColumn(10, "REQFORMAT", "  ");
         SetColumn(0, "REQFORMAT", "");
       }},
      {"no host", [] { GlobalSettings().SMTPSettings.Host.clear(); }},
  };
  for (const Case& c : cases) {
    c.prepare();
    // Confirmation is requested, so a send that got as far as the question would leave a dialog in
    // shown. The empty list proves that it stopped earlier and without a message.
    EXPECT_FALSE(Send(20, 'R', true)) << c.what;
    EXPECT_TRUE(server_.Messages().empty()) << c.what;
    EXPECT_TRUE(dialogs_.shown.empty()) << c.what;
  }
}

TEST_F(AbsenceMailTest, MissingAddressesAreTold) {
  // Fiona's group has no approver.
  EXPECT_FALSE(Send(60, 'R'));
  // The logged-on user's employee row has no address.
  SetColumn(10, "EMAIL", "");
  // Brian has an address, so here only the sender's is missing. The request for Fiona ran before
  // Anna's address was cleared, which keeps the two causes apart.
  EXPECT_FALSE(Send(20, 'G'));
  EXPECT_TRUE(server_.Messages().empty());
  ASSERT_EQ(dialogs_.shown.size(), 2u);
  EXPECT_EQ(dialogs_.shown[0].kind, MessageKind::Information);
  EXPECT_EQ(Utf8(dialogs_.shown[0].text), "No e-mail address specified. Unable to send e-mail.");
  EXPECT_EQ(Utf8(dialogs_.shown[1].text), "No from address specified. Unable to send e-mail.");
}

TEST_F(AbsenceMailTest, FailedSendShowsTheReason) {
  SetColumn(20, "EMAIL", "refuse.brian@example.com");
  EXPECT_FALSE(Send(20, 'G'));
  GlobalSettings().SMTPSettings.Port = mail::testing::FreePort();  // nobody listens
  EXPECT_FALSE(Send(20, 'G'));
  EXPECT_TRUE(server_.Messages().empty());
  ASSERT_EQ(dialogs_.shown.size(), 2u);
  EXPECT_EQ(dialogs_.shown[0].kind, MessageKind::Error);
  // 550 is the SMTP reply code for a refused mailbox. Finding it in the dialog shows that the
  // server's own answer reaches the user.
  EXPECT_TRUE(dialogs_.shown[0].text.contains("550")) << Utf8(dialogs_.shown[0].text);
  EXPECT_TRUE(dialogs_.shown[1].text.startsWith("Unable to send e-mail.\n"));
  // The fixed first line with its line break takes 23 characters, so a size above 24 means that
  // some reason follows it.
  EXPECT_GT(dialogs_.shown[1].text.size(), 24) << Utf8(dialogs_.shown[1].text);
}

}  // namespace
}  // namespace core
