// mail::SendMail: hands one plain-text message to an SMTP server over libcurl.
//
// The message is UTF-8 text with the headers From, To, Subject (RFC 2047
// encoded words when not ASCII), Date, Message-ID, MIME-Version, Content-Type
// "text/plain; charset=UTF-8" and Content-Transfer-Encoding (8bit, or
// quoted-printable when the body is not ASCII or has a line too long for
// SMTP). Line ends become CRLF; libcurl does the dot-stuffing. STARTTLS and
// login are used when the settings ask for them.
//
// Thread-safety: SendMail may run on several threads at once (libcurl is
// initialised once). Ownership: nothing is kept after the call.
// Failure: never throws. A CR or LF in an address, a display name, the
// subject or the mailer name, a missing sender, recipient or host are refused
// before any connection; transport failures return libcurl's reason together
// with the server's last reply.
#pragma once

#include <string>
#include <vector>

namespace mail {

struct SmtpSettings {
  std::string host;
  int port = 25;
  bool start_tls = false;  // require STARTTLS before MAIL FROM
  std::string user;        // empty: no login
  std::string password;
  long timeout_seconds = 30;  // whole exchange
};

struct Mailbox {
  std::string address;  // "someone@example.com"
  std::string name;     // display name, UTF-8; may be empty
};

struct Message {
  Mailbox from;
  std::vector<Mailbox> to;
  std::string subject;  // UTF-8
  std::string body;     // UTF-8 text, any line ends
  std::string mailer;   // X-Mailer; empty: none
};

struct SendResult {
  bool ok = false;
  std::string error;         // empty when ok
  std::string server_reply;  // the server's last reply line(s), when any
};

// Sends `message` to every recipient of `message.to`.
SendResult SendMail(const SmtpSettings& settings, const Message& message);

// The message text as it goes to the server (headers, blank line, body),
// with the given Date and Message-ID header values. For tests and logging;
// REQUIRES: the message passed the checks of SendMail.
std::string ComposeMessage(const Message& message, const std::string& date,
                           const std::string& message_id);

// RFC 2047 "=?UTF-8?B?...?=" words for a non-ASCII header text (the text
// itself when ASCII). Words stay within 75 characters and never split a
// UTF-8 sequence.
std::string EncodeHeaderText(const std::string& text);

// Quoted-printable body (RFC 2045) with CRLF line ends.
std::string QuotedPrintable(const std::string& text);

}  // namespace mail
