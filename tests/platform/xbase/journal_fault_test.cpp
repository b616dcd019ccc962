// Changes under failure: every call an edit, append, delete, exclusive edit,
// held-back appends or zap makes is failed once, and separately a crash is
// simulated right after it; the table reopened with the POSIX Env is then
// exactly as it was or fully changed: every row, memo and entry of every tag.
// Also a crash while a hot journal is rolled back, and the lock an append
// holds on its new row until it has every key.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fault_env.h"
#include "fault_rows.h"
#include "tag_check.h"
#include "test_util.h"
#include "xbase/ascii.h"
#include "xbase/internal/coding.h"
#include "xbase/xbase.h"

namespace xbase {
namespace {

namespace fs = std::filesystem;

using test::kMemoBlock;
using test::ReadAll;
using test::Row;
using test::RunPeer;
using test::TheRows;

struct TagCase {
  const char* name;
  const char* key;
  TagOptions options;
  uint8_t pad;
};
const TagCase kTags[] = {
    {"NAME", "UPPER(NAME)", {}, ' '},
    {"NUM", "NUM", {true, false, ""}, 0},
    {"BORN", "DTOS(BORN)", {false, true, "NUM > 1"}, ' '},
};

// The entries tag `tag` holds for `rows` (row i is record i + 1); a unique
// tag's entry is its key's lowest live row.
test::Entries ExpectedEntries(const TagCase& tag, const std::vector<Row>& rows) {
  test::Entries out;
  std::set<std::string> held;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    if (r.deleted) continue;
    std::string key;
    if (std::string(tag.name) == "NAME") {
      key = AsciiUpper(r.name);
      key.resize(20, ' ');
    } else if (std::string(tag.name) == "NUM") {
      key = coding::EncodeNumberKey(r.num);
      if (!held.insert(key).second) continue;
    } else {
      if (r.num <= 1) continue;
      key = r.born ? JulianDayToDtos(r.born) : std::string(8, ' ');
    }
    out.emplace_back(key, uint32_t(i + 1));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string RowLine(uint32_t recno, bool deleted, const std::string& name, const std::string& num,
                    const std::string& born, const std::string& notes) {
  return std::to_string(recno) + (deleted ? " * " : "   ") + name + "|" + num + "|" + born + "|" +
         notes + "\n";
}

// What a table holding `rows` reads as (StateAt's form).
std::string StateOf(const std::vector<Row>& rows) {
  std::string s = "rows " + std::to_string(rows.size()) + "\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    s += RowLine(uint32_t(i + 1), r.deleted, r.name, std::to_string(r.num),
                 r.born ? JulianDayToDtos(r.born) : "", r.deleted ? "" : r.notes);
  }
  for (const TagCase& tag : kTags)
    s += std::string("tag ") + tag.name + "\n" + test::Show(ExpectedEntries(tag, rows));
  return s;
}

std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

// The table at `dir` opened in `mode` (which rolls back what was cut short):
// every row as its bytes say, memos of live rows, and every tag as stored.
std::string StateAt(const std::string& dir, OpenMode mode) {
  std::unique_ptr<Table> t;
  Status st = Table::Open(dir + "/T.DBF", mode, &t);
  if (!st.ok()) return "open: " + st.ToString();
  uint32_t count = 0;
  if (!(st = t->RecordCount(&count)).ok()) return "count: " + st.ToString();
  const std::string bytes = ReadAll(dir + "/T.DBF");
  const size_t hl = coding::GetLE16(reinterpret_cast<const uint8_t*>(bytes.data()) + 8);
  const size_t rl = coding::GetLE16(reinterpret_cast<const uint8_t*>(bytes.data()) + 10);
  std::string s = "rows " + std::to_string(count) + "\n";
  if (bytes.size() < hl + count * rl + 1 || bytes[hl + count * rl] != 0x1A)
    s += "no end marker after the last row\n";
  auto c = t->NewCursor();
  for (uint32_t recno = 1; recno <= count; ++recno) {
    const char* rec = bytes.data() + hl + (recno - 1) * rl;
    const bool deleted = rec[0] == '*';
    std::string notes;
    if (!deleted) {
      if (!c->Go(recno).ok() || c->Eof() || !c->GetMemo("NOTES", &notes).ok())
        notes = "(cannot read)";
    }
    s += RowLine(recno, deleted, Trim(std::string(rec + 1, 20)), Trim(std::string(rec + 21, 6)),
                 Trim(std::string(rec + 27, 8)), notes);
  }
  for (const TagCase& tag : kTags) {
    test::Entries stored;
    st = test::RawEntries(dir + "/T.CDX", tag.name, tag.pad, &stored);
    s += std::string("tag ") + tag.name + "\n" + (st.ok() ? test::Show(stored) : st.ToString());
  }
  return s;
}

// What python3-dbf and DBD::XBase read of a table holding `rows`: the
// records (deleted ones too) and the live names in the order of tag NAME.
std::string PeerView(const std::vector<Row>& rows) {
  std::ostringstream out;
  out << R"(["NAME C 20 0", "NUM N 6 0", "BORN D 8 0", "NOTES M 10 0"])"
      << "\n";
  for (const Row& r : rows) {
    out << "[" << (r.deleted ? "true" : "false") << ", \"" << r.name << "\", " << r.num << ".0, "
        << (r.born ? "\"" + JulianDayToIso(r.born) + "\"" : "null") << ", \"" << r.notes << "\"]\n";
  }
  for (const auto& [key, recno] : ExpectedEntries(kTags[0], rows))
    out << rows[recno - 1].name << "\n";
  return out.str();
}

std::string PeerRead(const std::string& dir) {
  return RunPeer("dbf_peer.py dump " + dir + "/T.DBF") +
         RunPeer("cdx_peer.pl " + dir + "/T.DBF " + dir + "/T.CDX NAME char NAME");
}

// ---------------------------------------------------------------------------
// The changes

Status Set(Cursor& c, const Row& r) {
  XBASE_RETURN_IF_ERROR(c.SetString("NAME", r.name));
  XBASE_RETURN_IF_ERROR(c.SetNumber("NUM", r.num));
  XBASE_RETURN_IF_ERROR(c.SetDate("BORN", r.born));
  return c.SetMemo("NOTES", r.notes);
}

const Row kEdited{"edited 4", 77, JulianDay(1999, 9, 9), std::string(150, 'e'), false};
const Row kAppended{"appended", 78, JulianDay(2001, 2, 3), std::string(300, 'p'), false};
const Row kExclusive{"exclusive 10", 79, JulianDay(1970, 7, 7), "", false};

Row Held(int n) {
  return Row{"held " + std::to_string(n), 100 + n, JulianDay(1980, 1, 1) + n,
             n == 0 ? "the one memo of the appends held back" : "", false};
}
constexpr int kHeldRows = 60;

struct Op {
  const char* name;
  OpenMode mode;
  Status (*run)(Table&);
  void (*apply)(std::vector<Row>*);
};

const Op kOps[] = {
    {"edit", OpenMode::kShared,
     [](Table& t) -> Status {
       auto c = t.NewCursor();
       XBASE_RETURN_IF_ERROR(c->Go(4));
       XBASE_RETURN_IF_ERROR(c->Edit());
       XBASE_RETURN_IF_ERROR(Set(*c, kEdited));
       return c->Post();
     },
     [](std::vector<Row>* rows) { (*rows)[3] = kEdited; }},
    {"append", OpenMode::kShared,
     [](Table& t) -> Status {
       auto c = t.NewCursor();
       XBASE_RETURN_IF_ERROR(c->Append());
       XBASE_RETURN_IF_ERROR(Set(*c, kAppended));
       return c->Post();
     },
     [](std::vector<Row>* rows) { rows->push_back(kAppended); }},
    {"delete", OpenMode::kShared,
     [](Table& t) -> Status {
       auto c = t.NewCursor();
       XBASE_RETURN_IF_ERROR(c->Go(8));  // NUM 8: row 17 takes its unique entry
       return c->Delete();
     },
     [](std::vector<Row>* rows) { (*rows)[7].deleted = true; }},
    {"exclusive edit", OpenMode::kExclusive,
     [](Table& t) -> Status {
       auto c = t.NewCursor();
       XBASE_RETURN_IF_ERROR(c->Go(10));
       XBASE_RETURN_IF_ERROR(c->Edit());
       XBASE_RETURN_IF_ERROR(c->SetString("NAME", kExclusive.name));
       XBASE_RETURN_IF_ERROR(c->SetNumber("NUM", kExclusive.num));
       XBASE_RETURN_IF_ERROR(c->SetDate("BORN", kExclusive.born));
       return c->Post();
     },
     [](std::vector<Row>* rows) {
       Row& r = (*rows)[9];
       r.name = kExclusive.name;
       r.num = kExclusive.num;
       r.born = kExclusive.born;
     }},
    {"held appends", OpenMode::kExclusive,
     [](Table& t) -> Status {
       auto c = t.NewCursor();
       for (int n = 0; n < kHeldRows; ++n) {
         XBASE_RETURN_IF_ERROR(c->Append());
         XBASE_RETURN_IF_ERROR(Set(*c, Held(n)));
         XBASE_RETURN_IF_ERROR(c->Post());
       }
       return t.Flush();
     },
     [](std::vector<Row>* rows) {
       for (int n = 0; n < kHeldRows; ++n) rows->push_back(Held(n));
     }},
    {"zap", OpenMode::kExclusive, [](Table& t) { return t.Zap(); },
     [](std::vector<Row>* rows) { rows->clear(); }},
};

class JournalFaultTest : public ::testing::Test {
 protected:
  // The table to change, made once: its files are copied for every case.
  static void SetUpTestSuite() {
    golden_ = new test::TempDir;
    std::unique_ptr<Table> t;
    test::CreateRowsTable(golden_->path() + "/T.DBF", OpenMode::kShared, kTags, &t);
    if (HasFatalFailure()) return;
    auto c = t->NewCursor();
    const std::vector<Row> rows = TheRows();
    for (const Row& r : rows) {
      ASSERT_TRUE(c->Append().ok());
      ASSERT_TRUE(Set(*c, r).ok());
      ASSERT_TRUE(c->Post().ok());
    }
    test::DeleteMarkedRows(*c, rows);
  }
  static void TearDownTestSuite() {
    delete golden_;
    golden_ = nullptr;
  }

  std::string Dir() const { return work_.path() + "/case"; }

  // A fresh copy of the table (and of anything else `from` holds) in Dir().
  void Fresh(const std::string& from = std::string()) {
    std::error_code ec;
    fs::remove_all(Dir(), ec);
    fs::create_directories(Dir());
    for (const auto& e : fs::directory_iterator(from.empty() ? golden_->path() : from))
      fs::copy_file(e.path(), Dir() + "/" + e.path().filename().string());
  }

  std::unique_ptr<Table> OpenOn(Env* env, OpenMode mode) {
    std::unique_ptr<Table> t;
    OpenOptions o;
    o.env = env;
    Status s = Table::Open(Dir() + "/T.DBF", mode, &t, o);
    EXPECT_TRUE(s.ok()) << s.ToString();
    return t;
  }

  // The calls `op` makes on a fresh table, by name.
  std::vector<std::string> CallsOf(const Op& op) {
    Fresh();
    test::FaultEnv env;
    std::unique_ptr<Table> t = OpenOn(&env, op.mode);
    if (!t) return {};
    env.CountCalls();
    Status s = op.run(*t);
    EXPECT_TRUE(s.ok()) << s.ToString();
    std::vector<std::string> calls = env.log();
    env.CountCalls(0);
    return calls;
  }

  // Runs `op` on a fault Env armed by `arm` for every call n, and checks the
  // table as it is found afterwards.
  template <typename Arm>
  void ForEveryCall(const Op& op, bool crash, Arm arm) {
    SCOPED_TRACE(op.name);
    const std::vector<std::string> calls = CallsOf(op);
    ASSERT_GT(calls.size(), 5u);
    std::vector<Row> after = TheRows();
    op.apply(&after);
    const std::string old_state = StateOf(TheRows()), new_state = StateOf(after);
    std::set<bool> seen;  // changed or not
    for (size_t n = 1; n <= calls.size() + 1; ++n) {
      const std::string what =
          "call " + std::to_string(n) + " (" + (n <= calls.size() ? calls[n - 1] : "none") + ")";
      SCOPED_TRACE(what);
      Fresh();
      test::FaultEnv env;
      std::unique_ptr<Table> t = OpenOn(&env, op.mode);
      ASSERT_TRUE(t);
      arm(env, n);
      const Status s = op.run(*t);
      const std::string failed = env.failures() > 0 ? env.log()[n - 1] : "";
      env.CountCalls(0);  // nothing more fails (a crashed Env stays dead)
      t.reset();
      if (crash) ASSERT_TRUE(env.SimulateRestart().ok());
      const std::string state = StateAt(Dir(), n % 2 ? OpenMode::kShared : OpenMode::kReadOnly);
      if (state != old_state && state != new_state) {
        ADD_FAILURE() << "neither as it was nor changed:\n"
                      << state << "\nwas:\n"
                      << old_state << "\nchanged:\n"
                      << new_state;
        return;
      }
      const bool changed = state == new_state;
      if (s.ok()) EXPECT_TRUE(changed) << "the change said OK: " << s.ToString();
      // A failure passes only where the engine could work round it (a name
      // looked up again by listing the folder).
      if (s.ok() && !failed.empty())
        EXPECT_TRUE(failed.rfind("stat ", 0) == 0 || failed.rfind("list ", 0) == 0) << failed;
      if (n > calls.size()) EXPECT_TRUE(s.ok()) << "nothing failed: " << s.ToString();
      seen.insert(changed);
      if (n == calls.size() / 2 || n == calls.size() + 1)
        EXPECT_EQ(PeerRead(Dir()), PeerView(changed ? after : TheRows()));
      if (HasFailure()) return;
    }
    EXPECT_EQ(seen, (std::set<bool>{false, true}));
  }

  static test::TempDir* golden_;
  test::TempDir work_;
};

test::TempDir* JournalFaultTest::golden_ = nullptr;

TEST_F(JournalFaultTest, AFailedCallLeavesTheTableAsItWasOrChanged) {
  for (const Op& op : kOps) {
    ForEveryCall(op, false, [](test::FaultEnv& env, size_t n) { env.FailCall(n); });
    if (HasFailure()) return;
  }
}

TEST_F(JournalFaultTest, ACrashAfterAnyCallLeavesTheTableAsItWasOrChanged) {
  for (const Op& op : kOps) {
    ForEveryCall(op, true, [](test::FaultEnv& env, size_t n) { env.CrashAfterCall(n); });
    if (HasFailure()) return;
  }
}

// The files an edit leaves when the machine goes down after its .DBF was
// synced but before its .CDX was: the row changed, the tags not, the journal
// hot. Rolling that back is cut short at every call in turn, by a failure or
// a crash; the next open still finds the table as it was.
TEST_F(JournalFaultTest, ARollbackCutShortIsFinishedByTheNextOpen) {
  const Op& edit = kOps[0];
  const std::vector<std::string> calls = CallsOf(edit);
  const auto hardened = std::find(calls.begin(), calls.end(), "sync T.JNL");
  ASSERT_NE(hardened, calls.end());
  const auto torn_at = std::find(hardened, calls.end(), "sync T.DBF");
  ASSERT_NE(torn_at, calls.end());
  test::TempDir torn;
  {
    Fresh();
    test::FaultEnv env;
    std::unique_ptr<Table> t = OpenOn(&env, edit.mode);
    env.CrashAfterCall(uint64_t(torn_at - calls.begin()) + 1);
    EXPECT_FALSE(edit.run(*t).ok());
    t.reset();
    ASSERT_TRUE(env.SimulateRestart().ok());
    for (const auto& e : fs::directory_iterator(Dir()))
      fs::copy_file(e.path(), torn.path() + "/" + e.path().filename().string());
  }
  ASSERT_NE(ReadAll(torn.path() + "/T.DBF").find(kEdited.name), std::string::npos)
      << "the row should have reached the file";

  Fresh(torn.path());
  test::FaultEnv counter;
  counter.CountCalls();
  std::unique_ptr<Table> t;
  OpenOptions o;
  o.env = &counter;
  ASSERT_TRUE(Table::Open(Dir() + "/T.DBF", OpenMode::kShared, &t, o).ok());
  t.reset();
  const size_t open_calls = counter.log().size();
  const std::string old_state = StateOf(TheRows());
  for (bool crash : {false, true}) {
    for (size_t m = 1; m <= open_calls; ++m) {
      SCOPED_TRACE((crash ? "crash after call " : "failed call ") + std::to_string(m) + " (" +
                   counter.log()[m - 1] + ")");
      Fresh(torn.path());
      test::FaultEnv env;
      if (crash) {
        env.CrashAfterCall(m);
      } else {
        env.FailCall(m);
      }
      o.env = &env;
      (void)Table::Open(Dir() + "/T.DBF", OpenMode::kShared, &t, o);
      t.reset();
      if (crash) ASSERT_TRUE(env.SimulateRestart().ok());
      EXPECT_EQ(StateAt(Dir(), OpenMode::kShared), old_state);
      if (HasFailure()) return;
    }
  }
}

// At every call an append makes, another user of the table tries the new
// row: until the row has every key it is either not counted yet or locked.
TEST_F(JournalFaultTest, AnAppendedRowIsLockedUntilItHasEveryKey) {
  const std::vector<std::string> calls = CallsOf(kOps[1]);
  const uint32_t row = uint32_t(TheRows().size() + 1);
  bool locked_seen = false;
  for (size_t n = 1; n <= calls.size(); ++n) {
    SCOPED_TRACE("before call " + std::to_string(n) + " (" + calls[n - 1] + ")");
    Fresh();
    test::FaultEnv env;
    std::unique_ptr<Table> t = OpenOn(&env, OpenMode::kShared);
    std::unique_ptr<Table> other = OpenOn(Env::Default(), OpenMode::kShared);
    ASSERT_TRUE(t && other);
    auto c = t->NewCursor();
    auto oc = other->NewCursor();
    ASSERT_TRUE(c->Append().ok());
    ASSERT_TRUE(Set(*c, kAppended).ok());
    env.BeforeCall(n, [&] {
      uint32_t count = 0;
      ASSERT_TRUE(other->RecordCount(&count).ok());
      if (count < row) return;  // not counted yet: nobody can reach it
      ASSERT_TRUE(oc->Go(row).ok());
      if (oc->Eof()) return;
      locked_seen = true;
      EXPECT_EQ(oc->Edit().code(), ErrorCode::kRecordLocked);
      EXPECT_EQ(oc->Delete().code(), ErrorCode::kRecordLocked);
    });
    ASSERT_TRUE(c->Post().ok());
    ASSERT_TRUE(oc->Go(row).ok());
    ASSERT_TRUE(oc->Edit().ok());
    ASSERT_TRUE(oc->Cancel().ok());
    const Value keys[] = {TextValue("APPENDED"), NumberValue(kAppended.num),
                          TextValue(JulianDayToDtos(kAppended.born))};
    for (size_t i = 0; i < std::size(kTags); ++i) {
      bool found = false;
      ASSERT_TRUE(oc->SetOrder(kTags[i].name).ok());
      ASSERT_TRUE(oc->Seek(keys[i], SeekMode::kExact, &found).ok());
      EXPECT_TRUE(found) << kTags[i].name;
      EXPECT_EQ(oc->RecNo(), row) << kTags[i].name;
    }
    if (HasFailure()) return;
  }
  EXPECT_TRUE(locked_seen) << "the count never showed the row before the append was done";
}

}  // namespace
}  // namespace xbase
