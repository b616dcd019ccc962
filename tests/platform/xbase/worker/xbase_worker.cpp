// A second (third, ...) process for the multi-user tests. Modes:
//   append DIR ID COUNT   appends COUNT absence-shaped rows for employee ID,
//                         re-dating every 5th and deleting every 7th (see
//                         ExpectedRows in multiprocess_test.cpp)
//   increment DIR COUNT   adds 1 to COUNTER of the row with EMP_HID 0, COUNT
//                         times, each under its record lock
//   chaos DIR SEED COUNT  makes COUNT random changes (0: until killed) to the
//                         table of chaos.h
// Exits 0 on success; otherwise prints the failed status and exits 1.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "chaos.h"
#include "xbase/xbase.h"

using namespace xbase;

namespace {

int Fail(const Status& s, const char* what) {
  std::fprintf(stderr, "worker %d: %s: %s\n", getpid(), what, s.ToString().c_str());
  return 1;
}

std::string Pad(long n, int width) {
  std::string s = std::to_string(n);
  return std::string(width > int(s.size()) ? width - s.size() : 0, ' ') + s;
}

// Edit with the retry a user's program makes on a locked row (for up to
// half a minute: every post of the others syncs the files).
Status EditWithRetry(Cursor& c) {
  for (int tries = 0;; ++tries) {
    Status s = c.Edit();
    if (s.code() != ErrorCode::kRecordLocked || tries > 60000) return s;
    usleep(tries % 16 == 15 ? 5000 : 200);
  }
}

int Append(const std::string& dir, long id, long count) {
  std::unique_ptr<Table> t;
  Status s = Table::Open(dir + "/TRANSACT.DBF", OpenMode::kShared, &t);
  if (!s.ok()) return Fail(s, "open");
  auto c = t->NewCursor();
  if (!(s = c->SetOrder("EMP_HID2")).ok()) return Fail(s, "order");
  const int32_t base = JulianDay(2020, 1, 1);
  for (long i = 1; i <= count; ++i) {
    if (!(s = c->Append()).ok()) return Fail(s, "append");
    (void)c->SetNumber("EMP_HID", double(id));
    (void)c->SetNumber("TRANS_HID", double(i));
    (void)c->SetDate("START_DATE", base + int32_t(i));
    (void)c->SetString("SIGNATURE", std::to_string(id) + "-" + std::to_string(i));
    if (i % 3 == 0) (void)c->SetMemo("COMMENTS", std::string(200 + i, char('a' + i % 26)));
    if (!(s = c->Post()).ok()) return Fail(s, "post");
    bool found = false;
    if (i % 5 == 0) {
      if (!(s = c->Seek(TextValue(Pad(id, 10) + Pad(i - 1, 5)), SeekMode::kExact, &found)).ok() ||
          !found)
        return Fail(s, "seek to re-date");
      if (!(s = EditWithRetry(*c)).ok()) return Fail(s, "edit");
      (void)c->SetDate("START_DATE", base + 1000 + int32_t(i));
      if (!(s = c->Post()).ok()) return Fail(s, "post edit");
    }
    if (i % 7 == 0) {
      if (!(s = c->Seek(TextValue(Pad(id, 10) + Pad(i - 2, 5)), SeekMode::kExact, &found)).ok() ||
          !found)
        return Fail(s, "seek to delete");
      if (!(s = c->Delete()).ok()) return Fail(s, "delete");
    }
  }
  return 0;
}

int Increment(const std::string& dir, long count) {
  std::unique_ptr<Table> t;
  Status s = Table::Open(dir + "/TRANSACT.DBF", OpenMode::kShared, &t);
  if (!s.ok()) return Fail(s, "open");
  auto c = t->NewCursor();
  if (!(s = c->SetOrder("EMP_HID")).ok()) return Fail(s, "order");
  for (long i = 0; i < count; ++i) {
    bool found = false;
    if (!(s = c->Seek(TextValue(Pad(0, 10)), SeekMode::kPrefix, &found)).ok() || !found)
      return Fail(s, "seek counter row");
    if (!(s = EditWithRetry(*c)).ok()) return Fail(s, "edit counter");
    (void)c->SetNumber("COUNTER", c->GetNumber("COUNTER") + 1);
    if (!(s = c->Post()).ok()) return Fail(s, "post counter");
  }
  return 0;
}

int Chaos(const std::string& dir, unsigned seed, long count) {
  std::unique_ptr<Table> t;
  Status s;
  // Another process may hold the table for a moment while it rolls back what
  // a killed one left.
  for (int tries = 0; tries < 2000; ++tries) {
    s = Table::Open(dir + "/" + chaos::kTable, OpenMode::kShared, &t);
    if (s.code() != ErrorCode::kCannotOpen) break;
    usleep(5000);
  }
  if (!s.ok()) return Fail(s, "open");
  auto c = t->NewCursor();
  std::mt19937 rng(seed);
  const std::string who = "P" + std::to_string(getpid());
  for (long i = 0; count == 0 || i < count; ++i) {
    if (!(s = chaos::RandomChange(*t, *c, rng, who)).ok()) return Fail(s, "change");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "append")
    return Append(argv[2], std::atol(argv[3]), std::atol(argv[4]));
  if (argc == 4 && std::string(argv[1]) == "increment")
    return Increment(argv[2], std::atol(argv[3]));
  if (argc == 5 && std::string(argv[1]) == "chaos")
    return Chaos(argv[2], unsigned(std::atol(argv[3])), std::atol(argv[4]));
  std::fprintf(stderr,
               "usage: xbase_worker append DIR ID COUNT | increment DIR COUNT | "
               "chaos DIR SEED COUNT\n");
  return 2;
}
