/*
 * Checks the mail sender from both ends: a local SMTP server records what arrives, and the tests
 * compare the recorded envelope, headers and body with the message handed to SendMail. The fixture
 * starts the server first, because the settings need its port, and fills in a complete message
 * that a test alters before sending. Refused messages are checked twice, by the returned error and
 * by the server having received nothing. The tests at the end work without a server, on refusals
 * and on the text encoders directly. Two small decoders turn encoded headers back into text, so
 * that the tests need not depend on where the encoder splits it.
 */
#include "mail/smtp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "smtp_server.h"

namespace mail {
namespace {

using testing::Received;
using testing::SmtpServer;

// Gathers 6 bits per character and emits a byte once 8 are there; "QQ==" gives 16<<6|16 = 1040
// with 12 bits, and 1040>>4 = 65, "A". The 4 bits left over are dropped. Padding and other
// characters outside the table are skipped.
std::string DecodeBase64(const std::string& in) {
  static const std::string kTable =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : in) {
    const size_t v = kTable.find(c);
    if (v == std::string::npos) continue;
    bits = bits << 6 | unsigned(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += char((bits >> count) & 0xFF);
    }
  }
  return out;
}

// The text of a header made of "=?UTF-8?B?...?=" words.
std::string DecodeWords(const std::string& header) {
  std::string out;
  size_t pos = 0;
  // The prefix is 10 characters long, hence the offsets. Text between or after the words is
  // dropped, such as folding blanks or the address behind an encoded name.
  while ((pos = header.find("=?UTF-8?B?", pos)) != std::string::npos) {
    const size_t end = header.find("?=", pos + 10);
    out += DecodeBase64(header.substr(pos + 10, end - pos - 10));
    pos = end + 2;
  }
  return out;
}

class SmtpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    ASSERT_TRUE(server_.Start(&reason)) << reason;
    settings_.host = "127.0.0.1";
    settings_.port = server_.port();
    settings_.timeout_seconds = 20;
    message_.from = {"anna.byrne@example.com", "Anna Byrne"};
    // One recipient without a name and one whose name holds a comma, which has to be quoted in the
    // To header or it would read as two addresses.
    message_.to = {{"boss@example.com", ""}, {"deputy@example.com", "Deputy, Head"}};
    message_.subject = "Absence Request";
    message_.body = "Line one\nLine two";
    message_.mailer = "Kiv 2000 Mailer";
  }

  // Expects exactly one message on the server, so a test can call this once. If nothing arrived it
  // returns an empty Received, and the caller's comparisons fail instead of reading from an empty
  // vector.
  Received SendOne() {
    const SendResult result = SendMail(settings_, message_);
    EXPECT_TRUE(result.ok) << result.error;
    const std::vector<Received> got = server_.Messages();
    EXPECT_EQ(got.size(), 1u);
    return got.empty() ? Received{} : got.front();
  }

  SmtpServer server_;
  SmtpSettings settings_;
  Message message_;
};

TEST_F(SmtpTest, DeliversToEveryRecipientWithHeaders) {
  const Received got = SendOne();
  EXPECT_EQ(got.mail_from, "anna.byrne@example.com");
  EXPECT_EQ(got.rcpt_to, (std::vector<std::string>{"boss@example.com", "deputy@example.com"}));
  EXPECT_EQ(got.Header("From"), "Anna Byrne <anna.byrne@example.com>");
  EXPECT_EQ(got.Header("To"), "<boss@example.com>, \"Deputy, Head\" <deputy@example.com>");
  EXPECT_EQ(got.Header("Subject"), "Absence Request");
  EXPECT_EQ(got.Header("MIME-Version"), "1.0");
  EXPECT_EQ(got.Header("Content-Type"), "text/plain; charset=UTF-8");
  EXPECT_EQ(got.Header("Content-Transfer-Encoding"), "8bit");
  EXPECT_EQ(got.Header("X-Mailer"), "Kiv 2000 Mailer");
  // The date and the message id differ from run to run, so their fixed parts alone are compared.
  EXPECT_NE(got.Header("Date").find(" +0000"), std::string::npos);
  EXPECT_NE(got.Header("Message-ID").find("@example.com>"), std::string::npos);
  // Bare line feeds go out as CRLF, and the unfinished last line gets its own line end.
  EXPECT_EQ(got.Body(), "Line one\r\nLine two\r\n");
}

TEST_F(SmtpTest, LinesOfDotsArriveIntact) {
  // A line holding a single dot ends the message in SMTP. The sender therefore doubles a leading
  // dot and the receiver takes it off again; an undoubled "." would cut this body after "a".
  message_.body = "a\n.\n..b\n.";
  EXPECT_EQ(SendOne().Body(), "a\r\n.\r\n..b\r\n.\r\n");
}

TEST_F(SmtpTest, NonAsciiTextIsEncoded) {
  message_.from.name = "Siobhán Ó Sé";
  message_.subject = "Absence Request – Siobhán";
  // "é" is the bytes C3 A9 in UTF-8. The equals sign is the escape character of quoted-printable,
  // so it must be escaped too, as =3D.
  message_.body = "Café closed = holiday\n";
  const Received got = SendOne();
  EXPECT_EQ(DecodeWords(got.Header("Subject")), message_.subject);
  EXPECT_EQ(DecodeWords(got.Header("From")), message_.from.name);
  EXPECT_NE(got.Header("From").find("<anna.byrne@example.com>"), std::string::npos);
  EXPECT_EQ(got.Header("Content-Transfer-Encoding"), "quoted-printable");
  EXPECT_EQ(got.Body(), "Caf=C3=A9 closed =3D holiday\r\n");
}

// A line break inside a header text would begin a header or command of its own. The cases use CR,
// LF and both together, in the middle and at the end of a text.
TEST_F(SmtpTest, LineBreaksInHeaderTextsAreRefusedBeforeSending) {
  struct Case {
    const char* what;
    void (*spoil)(Message&);
  } cases[] = {
      {"from address", [](Message& m) { m.from.address = "a@x.com\r\nRCPT TO:<b@x.com>"; }},
      {"from name", [](Message& m) { m.from.name = "Anna\nBcc: evil@x.com"; }},
      {"to address", [](Message& m) { m.to[1].address = "c@x.com\n"; }},
      {"to name", [](Message& m) { m.to[0].name = "Boss\r"; }},
      {"subject", [](Message& m) { m.subject = "Hi\r\nBcc: evil@x.com"; }},
  };
  for (const Case& c : cases) {
    // A fresh copy per case, so that a refusal can come from the one spoilt field alone.
    Message spoilt = message_;
    c.spoil(spoilt);
    const SendResult result = SendMail(settings_, spoilt);
    EXPECT_FALSE(result.ok) << c.what;
    EXPECT_NE(result.error.find("line break"), std::string::npos) << c.what << ": " << result.error;
  }
  EXPECT_TRUE(server_.Messages().empty());
}

TEST_F(SmtpTest, ServerRefusalCarriesItsReply) {
  message_.to = {{"refuse.me@example.com", ""}};
  const SendResult result = SendMail(settings_, message_);
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("550"), std::string::npos) << result.error;
  EXPECT_NE(result.error.find("unknown"), std::string::npos) << result.error;
  EXPECT_TRUE(server_.Messages().empty());
}

TEST_F(SmtpTest, StartTlsNotOfferedFails) {
  // The server does not offer STARTTLS. Sending has to fail then, not go on unencrypted.
  settings_.start_tls = true;
  const SendResult result = SendMail(settings_, message_);
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.empty());
  EXPECT_TRUE(server_.Messages().empty());
}

TEST(SmtpDownTest, NoServerGivesAReason) {
  SmtpSettings settings;
  settings.host = "127.0.0.1";
  // Nothing is started on this port, so the connection finds no server.
  settings.port = testing::FreePort();
  const Message message{{"a@example.com", "A"}, {{"b@example.com", ""}}, "s", "b", ""};
  const SendResult result = SendMail(settings, message);
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.empty());
}

TEST(SmtpComposeTest, MissingPartsAreRefused) {
  SmtpSettings settings;
  settings.host = "127.0.0.1";
  Message message{{"a@example.com", "A"}, {{"b@example.com", ""}}, "s", "b", ""};
  Message no_from = message, no_to = message;
  no_from.from.address.clear();
  no_to.to.clear();
  EXPECT_FALSE(SendMail(settings, no_from).ok);
  EXPECT_FALSE(SendMail(settings, no_to).ok);
  // The message is complete here; what is missing is the host in the settings.
  EXPECT_FALSE(SendMail(SmtpSettings{}, message).ok);
}

TEST(SmtpComposeTest, LongNonAsciiHeaderSplitsIntoShortWords) {
  std::string text;
  // A repeat is 6 bytes long. A 75-character word has room for 60 base64 characters, or 45 bytes;
  // 45 = 7 * 6 + 3, so cutting there would leave the first byte of "€" at the end of a word.
  for (int i = 0; i < 40; ++i) text += "é€x";  // 2-, 3- and 1-byte characters
  const std::string encoded = EncodeHeaderText(text);
  size_t start = 0;
  while (start < encoded.size()) {
    size_t end = encoded.find("\r\n ", start);
    if (end == std::string::npos) end = encoded.size();
    EXPECT_LE(end - start, 75u);
    // Each word alone is whole UTF-8: its last byte is not a lead byte.
    const std::string part = DecodeWords(encoded.substr(start, end - start));
    ASSERT_FALSE(part.empty());
    // The top two bits are 11 in a lead byte, 10 in a continuation byte, and 00 or 01 in ASCII.
    EXPECT_NE(static_cast<unsigned char>(part.back()) & 0xC0, 0xC0);
    // Steps over CR, LF and the folding blank, or ends the loop after the last word.
    start = end == encoded.size() ? end : end + 3;
  }
  EXPECT_EQ(DecodeWords(encoded), text);
  EXPECT_EQ(EncodeHeaderText("plain"), "plain");
}

TEST(SmtpComposeTest, QuotedPrintableKeepsLinesShort) {
  const std::string long_line(200, 'x');
  // The line is too long for the limit of 76 and must be broken softly. Blanks at a line's end
  // could be lost on the way, so the space and the tab must be encoded.
  const std::string qp = QuotedPrintable(long_line + " \nend\t");
  size_t start = 0;
  while (start < qp.size()) {
    const size_t end = qp.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - start, 76u);
    start = end + 2;
  }
  // Soft breaks removed, the trailing blanks encoded.
  std::string joined;
  for (size_t i = 0; i < qp.size(); ++i) {
    // With the loop's own step this passes over the three characters of a soft break.
    if (qp.compare(i, 3, "=\r\n") == 0) {
      i += 2;
      continue;
    }
    joined += qp[i];
  }
  EXPECT_EQ(joined, long_line + "=20\r\nend=09\r\n");
}

}  // namespace
}  // namespace mail
