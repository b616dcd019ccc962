// A real SMTP server for tests: /usr/bin/python3 -m aiosmtpd on 127.0.0.1 at
// a free port, with a small handler of ours that stores every message it
// accepts as a file (envelope sender, envelope recipients, then the data)
// and refuses recipients whose address starts with "refuse".
//
// Header-only, shared by the mail tests and the core's absence-mail tests.
// Not thread-safe. The destructor stops the server (by its own process id)
// and removes its folder; a test process that dies takes its server along. Failure: Start returns
// false with a reason.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace mail::testing {

// One message as the server received it.
struct Received {
  std::string mail_from;
  std::vector<std::string> rcpt_to;
  std::string data;  // headers and body as sent (CRLF line ends)

  // The value of header `name` (first occurrence, folded lines joined).
  std::string Header(const std::string& name) const {
    const std::string key = name + ":";
    size_t pos = 0;
    while (pos < data.size()) {
      size_t end = data.find("\r\n", pos);
      if (end == std::string::npos || end == pos) break;  // blank line: end of headers
      if (data.compare(pos, key.size(), key) == 0) {
        std::string value = data.substr(pos + key.size(), end - pos - key.size());
        while (end + 2 < data.size() && (data[end + 2] == ' ' || data[end + 2] == '\t')) {
          const size_t next = data.find("\r\n", end + 2);
          value += data.substr(end + 2, next - end - 2);
          end = next;
        }
        return value.erase(0, value.find_first_not_of(' '));
      }
      pos = end + 2;
    }
    return {};
  }
  std::string Body() const {
    const size_t pos = data.find("\r\n\r\n");
    return pos == std::string::npos ? std::string() : data.substr(pos + 4);
  }
};

// A port nothing listens on right now.
inline int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

inline bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

class SmtpServer {
 public:
  SmtpServer() = default;
  SmtpServer(const SmtpServer&) = delete;
  SmtpServer& operator=(const SmtpServer&) = delete;
  ~SmtpServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

  bool Start(std::string* reason) {
    char pattern[] = "/tmp/smtp_server_XXXXXX";
    if (!mkdtemp(pattern)) return Fail(reason, "mkdtemp failed");
    folder_ = pattern;
    std::filesystem::create_directory(folder_ / "mail");
    std::ofstream(folder_ / "kivsink.py") << kHandler;
    port_ = FreePort();
    const std::string listen = "127.0.0.1:" + std::to_string(port_);
    const std::string mail_dir = (folder_ / "mail").string();
    const std::string python_path = "PYTHONPATH=" + folder_.string();
    const std::string log = (folder_ / "server.log").string();
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) return Fail(reason, "fork failed");
    if (pid_ == 0) {
      // The server goes with the test, even when the test is killed.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(1);
      putenv(const_cast<char*>(python_path.c_str()));
      freopen(log.c_str(), "w", stdout);
      freopen(log.c_str(), "a", stderr);
      execl("/usr/bin/python3", "python3", "-m", "aiosmtpd", "-n", "-l", listen.c_str(), "-c",
            "kivsink.Sink", mail_dir.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 200; ++i) {
      if (Accepts(port_)) return true;
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return Fail(reason, "the server exited: " + Slurp(log));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Fail(reason, "the server did not start: " + Slurp(log));
  }

  int port() const { return port_; }

  // Every message received so far, in arrival order.
  std::vector<Received> Messages() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / "mail"))
      if (entry.path().extension() == ".eml") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<Received> out;
    for (const auto& file : files) {
      const std::string text = Slurp(file.string());
      Received r;
      const size_t first = text.find('\n');
      const size_t second = text.find('\n', first + 1);
      r.mail_from = text.substr(0, first);
      std::istringstream to(text.substr(first + 1, second - first - 1));
      for (std::string word; to >> word;) r.rcpt_to.push_back(word);
      r.data = text.substr(second + 1);
      out.push_back(std::move(r));
    }
    return out;
  }

 private:
  static bool Fail(std::string* reason, const std::string& text) {
    if (reason) *reason = text;
    return false;
  }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static constexpr const char* kHandler = R"PY(
import os


class Sink:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    @classmethod
    def from_cli(cls, parser, *args):
        return cls(args[0])

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().startswith("refuse"):
            return "550 5.1.1 mailbox " + address + " unknown"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        path = os.path.join(self.folder, "%06d.eml" % self.count)
        with open(path + ".part", "wb") as f:
            f.write((envelope.mail_from + "\n").encode())
            f.write((" ".join(envelope.rcpt_tos) + "\n").encode())
            f.write(envelope.original_content)
        os.rename(path + ".part", path)
        return "250 Message accepted"
)PY";

  std::filesystem::path folder_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace mail::testing
