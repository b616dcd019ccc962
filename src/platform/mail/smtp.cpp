// SMTP over libcurl: message composition and the transfer.
#include "mail/smtp.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <random>
#include <string_view>
#include <utility>

namespace mail {
namespace {

// Turns a message and its settings into mail text, hands it to libcurl and reports the outcome as
// a value. SendMail drives the path: CheckMessage refuses bad input, ComposeMessage builds the
// text from the encoders, SetOptions ties libcurl to one Transfer, and curl_easy_perform then
// pulls the text through ReadBody while TraceReplies collects the server's answers. The checks
// must come first, because addresses are later pasted into headers without escaping. The mutable
// state shared between calls is the message-id generator, under a mutex, and the one-time libcurl
// setup.
bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

bool IsAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return (static_cast<unsigned char>(c)) < 0x80; });
}

// Refusals found before anything is sent; empty when the message may go.
std::string CheckMessage(const SmtpSettings& settings, const Message& message) {
  if (settings.host.empty()) return "no SMTP host given";
  if (HasLineBreak(settings.host)) return "line break in the SMTP host";
  if (message.from.address.empty()) return "no sender address";
  if (message.to.empty()) return "no recipient";
  // Covers one mailbox; an empty result means it passed. A CR or LF would end the header line and
  // turn the rest into a header of its own, and the address is later wrapped in <> as it stands,
  // so characters that would upset that wrapping are refused.
  auto check = [](const Mailbox& box, const char* role) -> std::string {
    if (HasLineBreak(box.address) || HasLineBreak(box.name))
      return std::string("line break in the ") + role + " address or name";
    if (box.address.find_first_of("<>\" ") != std::string::npos)
      return std::string("invalid ") + role + " address: " + box.address;
    return {};
  };
  if (std::string e = check(message.from, "sender"); !e.empty()) return e;
  for (const Mailbox& box : message.to) {
    if (box.address.empty()) return "empty recipient address";
    if (std::string e = check(box, "recipient"); !e.empty()) return e;
  }
  if (HasLineBreak(message.subject)) return "line break in the subject";
  if (HasLineBreak(message.mailer)) return "line break in the mailer name";
  return {};
}

// Packs three bytes into 24 bits and emits four 6-bit table indexes, padded with '=': "Man" gives
// "TWFu", "Ma" gives "TWE=" and "M" gives "TQ==". Bytes pass through unsigned char because a
// negative char would spread its sign over the other bits.
std::string Base64(const std::string& in) {
  static const char kTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(in[i]) << 16 |
                       static_cast<unsigned char>(in[i + 1]) << 8 |
                       static_cast<unsigned char>(in[i + 2]);
    out += {kTable[v >> 18], kTable[(v >> 12) & 63], kTable[(v >> 6) & 63], kTable[v & 63]};
  }
  if (i + 1 == in.size()) {
    const unsigned v = static_cast<unsigned char>(in[i]) << 16;
    out += {kTable[v >> 18], kTable[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == in.size()) {
    const unsigned v =
        static_cast<unsigned char>(in[i]) << 16 | static_cast<unsigned char>(in[i + 1]) << 8;
    out += {kTable[v >> 18], kTable[(v >> 12) & 63], kTable[(v >> 6) & 63], '='};
  }
  return out;
}

// A display name as a quoted string when it holds anything but atom text.
std::string PhraseOf(const std::string& name) {
  // Tested first, so isalnum below sees ASCII only and an encoded word never lands inside quotes,
  // where mail readers would not decode it.
  if (!IsAscii(name)) return EncodeHeaderText(name);
  const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == ' ' ||
           std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
  });
  if (plain) return name;
  std::string out = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string MailboxText(const Mailbox& box) {
  if (box.name.empty()) return "<" + box.address + ">";
  return PhraseOf(box.name) + " <" + box.address + ">";
}

// Text with every line ending in CRLF (CR, LF and CRLF all count as one end).
std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 2);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (text[i] == '\n') {
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  // Empty text becomes a single CRLF, while text that already ends in a line break gets no second
  // one.
  if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
  return out;
}

bool HasLongLine(const std::string& crlf_text) {
  size_t start = 0;
  while (start < crlf_text.size()) {
    size_t end = crlf_text.find("\r\n", start);
    if (end == std::string::npos) end = crlf_text.size();
    // The SMTP limit without the CRLF: a line of 998 bytes passes, one of 999 makes ComposeMessage
    // switch to quoted-printable.
    if (end - start > 998) return true;
    start = end + 2;
  }
  return false;
}

// Uses fixed English names, as mail headers require, where strftime would follow the process
// locale. gmtime_r yields UTC, matching the constant +0000, and fills a local tm, so concurrent
// sends share no buffer.
std::string DateNow() {
  static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[tm.tm_wday],
                tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                tm.tm_sec);
  return buf;
}

// Puts two 64-bit random numbers, as 32 hex digits, before the sender's domain. Both are drawn
// under the lock because threads share the generator and each draw changes it. An address without
// '@' gets "localhost".
std::string NewMessageId(const std::string& from_address) {
  static std::mt19937_64 generator{std::random_device{}()};
  static std::mutex mutex;
  unsigned long long a, b;
  {
    std::lock_guard<std::mutex> lock(mutex);
    a = generator();
    b = generator();
  }
  const size_t at = from_address.rfind('@');
  const std::string domain = at == std::string::npos ? "localhost" : from_address.substr(at + 1);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%016llx.%016llx", a, b);
  return "<" + std::string(buf) + "@" + domain + ">";
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Upload {
  const std::string* data;
  size_t pos = 0;
};

size_t ReadBody(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  // pos never exceeds the size, so the subtraction cannot wrap; once everything is handed out n is
  // 0, which tells libcurl the upload has ended.
  const size_t n = std::min(size * count, upload->data->size() - upload->pos);
  std::copy_n(upload->data->data() + upload->pos, n, buffer);
  upload->pos += n;
  return n;
}

// The server's replies as the trace shows them: the latest one, and the latest
// refusal (4xx, 5xx), which is what the caller needs after a failure (the
// goodbye to QUIT comes after it).
struct Replies {
  std::string latest;
  std::string refusal;
  bool complete = true;  // the latest reply's last line has arrived
};

int TraceReplies(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  if (type != CURLINFO_HEADER_IN) return 0;
  auto* replies = static_cast<Replies*>(user);
  std::string line(data, size);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // A new reply starts only after the previous one was complete; until then lines are joined, so
  // "250-first" and "250 last" become "250-first 250 last".
  if (replies->complete) replies->latest.clear();
  if (!replies->latest.empty()) replies->latest += ' ';
  replies->latest += line;
  // A '-' after the three-digit code announces more lines; anything else there, or a line too
  // short to tell, ends the reply.
  replies->complete = line.size() < 4 || line[3] != '-';
  if (replies->complete && !line.empty() && (line[0] == '4' || line[0] == '5'))
    replies->refusal = replies->latest;
  return 0;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

std::string EncodeHeaderText(const std::string& text) {
  if (IsAscii(text)) return text;
  // 75 characters per word: "=?UTF-8?B?" + "?=" leave 63, i.e. 45 bytes of input.
  constexpr size_t kChunk = 45;
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = std::min(pos + kChunk, text.size());
    // Backs up while the byte after the cut is a UTF-8 continuation byte (10xxxxxx): with a
    // two-byte character at offsets 44 and 45, end moves from 45 to 44 and the character opens the
    // next word.
    while (end < text.size() && end > pos && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
      --end;
    if (end == pos) end = std::min(pos + kChunk, text.size());  // not UTF-8: cut anyway
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(text.substr(pos, end - pos)) + "?=";
    pos = end;
  }
  return out;
}

std::string QuotedPrintable(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  const std::string crlf = WithCrLf(text);
  std::string out;
  size_t column = 0;
  // Inserts a soft break before a piece that would pass column 75, leaving room for the '=' within
  // the 76-character limit. An escape such as =C3 arrives as one piece, so it is never split.
  auto put = [&](const std::string& piece) {
    if (column + piece.size() > 75) {
      out += "=\r\n";
      column = 0;
    }
    out += piece;
    column += piece.size();
  };
  for (size_t i = 0; i < crlf.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(crlf[i]);
    if (c == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n') {
      out += "\r\n";
      column = 0;
      ++i;
      continue;
    }
    // White space before a line end must be escaped, since mail relays may strip it. WithCrLf
    // leaves no lone CR, so a '\r' here always starts a line end.
    const bool at_line_end = i + 1 >= crlf.size() || crlf[i + 1] == '\r';
    const bool literal =
        (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !at_line_end);
    // A leading '.' is encoded too, so no line can look like the end of data.
    if (literal && !(c == '.' && column == 0)) {
      put(std::string(1, static_cast<char>(c)));
    } else {
      put(std::string{'=', kHex[c >> 4], kHex[c & 15]});
    }
  }
  return out;
}

std::string ComposeMessage(const Message& message, const std::string& date,
                           const std::string& message_id) {
  std::string to;
  for (const Mailbox& box : message.to) {
    if (!to.empty()) to += ",\r\n ";
    to += MailboxText(box);
  }
  const std::string crlf_body = WithCrLf(message.body);
  // Decided on the normalised body, so lines are measured as they would be sent. The 8bit label
  // therefore goes only with ASCII text free of overlong lines.
  const bool qp = !IsAscii(crlf_body) || HasLongLine(crlf_body);
  std::string out;
  out += "From: " + MailboxText(message.from) + "\r\n";
  out += "To: " + to + "\r\n";
  out += "Subject: " + EncodeHeaderText(message.subject) + "\r\n";
  out += "Date: " + date + "\r\n";
  out += "Message-ID: " + message_id + "\r\n";
  if (!message.mailer.empty()) out += "X-Mailer: " + EncodeHeaderText(message.mailer) + "\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: text/plain; charset=UTF-8\r\n";
  out += std::string("Content-Transfer-Encoding: ") + (qp ? "quoted-printable" : "8bit") + "\r\n";
  out += "\r\n";
  out += qp ? QuotedPrintable(message.body) : crlf_body;
  return out;
}

namespace {

// "<address>" of every recipient, as libcurl wants them; null when out of memory.
std::unique_ptr<curl_slist, ListDeleter> RecipientList(const Message& message) {
  curl_slist* list = nullptr;
  for (const Mailbox& box : message.to) {
    // The string is copied, so the temporary may go. On failure the old list stays allocated and
    // has to be freed here. No recipients would also give null, which CheckMessage rules out
    // beforehand.
    curl_slist* grown = curl_slist_append(list, ("<" + box.address + ">").c_str());
    if (!grown) {
      curl_slist_free_all(list);
      return nullptr;
    }
    list = grown;
  }
  return std::unique_ptr<curl_slist, ListDeleter>(list);
}

std::string ServerUrl(const SmtpSettings& settings) {
  const bool ipv6 = settings.host.find(':') != std::string::npos;
  return "smtp://" + (ipv6 ? "[" + settings.host + "]" : settings.host) + ":" +
         std::to_string(settings.port > 0 ? settings.port : 25);
}

// Everything one transfer needs, alive until curl_easy_perform returns.
struct Transfer {
  std::string url, from, text;
  std::unique_ptr<curl_slist, ListDeleter> recipients;
  // Points at the sibling member, so a Transfer must stay at one address. Filling text later is
  // fine, because the pointer is to the string object and not to its characters.
  Upload upload{&text};
  Replies replies;
  char error_buffer[CURL_ERROR_SIZE] = {};
};

// Needs t filled already: libcurl copies the strings at once and the upload size is read here,
// while the recipient list, upload, error buffer and replies are kept as bare pointers. The call
// is variadic, so numbers must have exactly the type libcurl reads, hence 1L and the casts.
void SetOptions(CURL* c, const SmtpSettings& settings, Transfer& t) {
  curl_easy_setopt(c, CURLOPT_URL, t.url.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, t.from.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, t.recipients.get());
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadBody);
  curl_easy_setopt(c, CURLOPT_READDATA, &t.upload);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(t.text.size()));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, t.error_buffer);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, settings.timeout_seconds);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, std::min(settings.timeout_seconds, 15L));
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);  // the trace below reads the replies
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, TraceReplies);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &t.replies);
  // CURLUSESSL_ALL makes the transfer fail when TLS cannot be had, instead of going on in plain
  // text.
  if (settings.start_tls) curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  if (!settings.user.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, settings.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, settings.password.c_str());
  }
}

}  // namespace

SendResult SendMail(const SmtpSettings& settings, const Message& message) {
  SendResult result;
  result.error = CheckMessage(settings, message);
  if (!result.error.empty()) return result;

  InitCurlOnce();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  auto transfer = std::make_unique<Transfer>();
  transfer->recipients = RecipientList(message);
  if (!curl || !transfer->recipients) {
    result.error = "cannot start the mail transfer";
    return result;
  }
  transfer->url = ServerUrl(settings);
  transfer->from = "<" + message.from.address + ">";
  transfer->text = ComposeMessage(message, DateNow(), NewMessageId(message.from.address));
  SetOptions(curl.get(), settings, *transfer);

  const CURLcode code = curl_easy_perform(curl.get());
  const Replies& replies = transfer->replies;
  result.server_reply = replies.refusal.empty() ? replies.latest : replies.refusal;
  if (code == CURLE_OK) {
    result.ok = true;
    return result;
  }
  // The buffer starts zeroed and libcurl may leave it so; its first character then selects the
  // generic text for the code.
  result.error = transfer->error_buffer[0] ? transfer->error_buffer : curl_easy_strerror(code);
  if (!result.server_reply.empty()) result.error += " (server: " + result.server_reply + ")";
  return result;
}

}  // namespace mail
