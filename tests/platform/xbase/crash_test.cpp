// Real processes change one table with tags and memos at random: killed with
// SIGKILL at random moments, or eight of them at once. Afterwards every tag
// holds exactly the live rows, each under its key, in key order, as stored
// in the file and as DBD::XBase reads it, and every row its own memo; no tag
// is rebuilt.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tag_check.h"
#include "test_util.h"
#include "worker/chaos.h"
#include "xbase/ascii.h"
#include "xbase/internal/coding.h"
#include "xbase/xbase.h"

extern char** environ;

namespace xbase {
namespace {

pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, XBASE_WORKER, nullptr, nullptr, argv.data(), environ), 0);
  return pid;
}

pid_t SpawnChaos(const std::string& dir, unsigned seed, long count) {
  return Spawn({"xbase_worker", "chaos", dir, std::to_string(seed), std::to_string(count)});
}

// Waits for `pid`; true when it ended as `killed` says (by SIGKILL, or exit 0).
bool Reap(pid_t pid, bool killed) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  if (WIFSIGNALED(status)) return killed && WTERMSIG(status) == SIGKILL;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Pad(long n, size_t width) {
  std::string s = std::to_string(n);
  return std::string(width > s.size() ? width - s.size() : 0, ' ') + s;
}

// The key a row has in a tag, worked out here from its fields; false when the
// tag has no entry for it.
bool KeyOf(const std::string& tag, const chaos::Row& r, std::string* key) {
  if (tag == "EMP_HID") {
    *key = Pad(r.emp, 10) + JulianDayToDtos(r.start);
  } else if (tag == "TRANS") {
    *key = coding::EncodeNumberKey(double(r.trans));
  } else if (tag == "SIGNATURE") {
    *key = AsciiUpper(r.sig);
    key->resize(24, ' ');
  } else if (tag == "TAKEN") {
    if (!r.taken) return false;
    *key = JulianDayToDtos(r.start);
  } else {  // UEMP
    *key = coding::EncodeNumberKey(double(r.emp));
  }
  return true;
}

std::vector<std::string> PeerLines(const std::string& args) {
  std::string out;
  FILE* p = popen((std::string(XBASE_PEERS) + "/" + args + " 2>&1").c_str(), "r");
  if (!p) return {"cannot run " + args};
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int rc = pclose(p);
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << args << "\n" << out;
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Opens the table (rolling back whatever a killed writer left) and checks it.
void ExpectExact(const std::string& dir) {
  const std::string path = dir + "/" + chaos::kTable;
  std::unique_ptr<Table> t;
  Status s = Table::Open(path, OpenMode::kShared, &t);
  ASSERT_TRUE(s.ok()) << s.ToString();
  auto c = t->NewCursor();
  std::map<uint32_t, chaos::Row> live;
  ASSERT_TRUE(test::ForEachRow(*c, [&] {
                const chaos::Row r = chaos::Get(*c);
                std::string memo;
                EXPECT_TRUE(c->GetMemo("COMMENTS", &memo).ok());
                EXPECT_EQ(memo, chaos::MemoOf(r)) << "row " << c->RecNo();
                live[c->RecNo()] = r;
              }).ok());
  EXPECT_GT(live.size(), 0u);

  const std::string cdx = dir + "/CHAOS.CDX";
  for (const chaos::TagDef& tag : chaos::Tags()) {
    SCOPED_TRACE(tag.name);
    test::Entries stored;
    s = test::RawEntries(cdx, tag.name, tag.text ? ' ' : 0, &stored);
    ASSERT_TRUE(s.ok()) << s.ToString();
    test::Entries want;
    std::string key;
    for (const auto& [recno, row] : live) {
      if (KeyOf(tag.name, row, &key)) want.emplace_back(key, recno);
    }
    std::sort(want.begin(), want.end());
    if (!tag.options.unique) {
      EXPECT_EQ(test::Show(stored), test::Show(want));
      continue;
    }
    // One entry per key the live rows have, each on a live row with that key.
    std::set<std::string> keys, stored_keys;
    for (const auto& e : want) keys.insert(e.first);
    for (const auto& [k, recno] : stored) {
      EXPECT_TRUE(stored_keys.insert(k).second) << "key twice";
      auto row = live.find(recno);
      ASSERT_NE(row, live.end()) << "entry of a row that is not live: " << recno;
      ASSERT_TRUE(KeyOf(tag.name, row->second, &key));
      EXPECT_EQ(key, k) << "stale key of row " << recno;
    }
    EXPECT_EQ(stored_keys, keys);
  }

  // DBD::XBase walks the tags in the same order.
  for (const char* tag : {"EMP_HID", "TRANS"}) {
    ASSERT_TRUE(c->SetOrder(tag).ok());
    std::vector<std::string> ours;
    ASSERT_TRUE(test::ForEachRow(*c, [&] {
                  ours.push_back(std::to_string(long(c->GetNumber("TRANS_HID"))));
                }).ok());
    const std::string type = std::string(tag) == "TRANS" ? "num" : "char";
    EXPECT_EQ(PeerLines("cdx_peer.pl " + path + " " + cdx + " " + tag + " " + type + " TRANS_HID"),
              ours)
        << tag;
  }
}

TEST(CrashTest, WritersKilledAtRandomMomentsLeaveEveryTagExact) {
  test::TempDir dir;
  ASSERT_TRUE(chaos::Create(dir.path()).ok());
  constexpr int kRounds = 5, kWriters = 4, kKillsPerRound = 20;
  std::mt19937 rng(20261219);
  unsigned seed = 1;
  int kills = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<pid_t> writers;
    for (int i = 0; i < kWriters; ++i) writers.push_back(SpawnChaos(dir.path(), seed++, 0));
    for (int k = 0; k < kKillsPerRound; ++k) {
      usleep(useconds_t(10000 + rng() % 50000));
      pid_t& victim = writers[rng() % writers.size()];
      ASSERT_EQ(kill(victim, SIGKILL), 0);
      EXPECT_TRUE(Reap(victim, true)) << "a writer failed";
      ++kills;
      victim = SpawnChaos(dir.path(), seed++, 0);
    }
    usleep(30000);
    for (pid_t pid : writers) {
      ASSERT_EQ(kill(pid, SIGKILL), 0);
      EXPECT_TRUE(Reap(pid, true)) << "a writer failed";
      ++kills;
    }
    ExpectExact(dir.path());
    if (HasFailure()) return;
  }
  EXPECT_GE(kills, 100);
}

TEST(CrashTest, EightWritersAtOnceLeaveEveryTagExact) {
  test::TempDir dir;
  ASSERT_TRUE(chaos::Create(dir.path()).ok());
  std::vector<pid_t> writers;
  for (unsigned i = 0; i < 8; ++i) writers.push_back(SpawnChaos(dir.path(), 100 + i, 120));
  for (pid_t pid : writers) EXPECT_TRUE(Reap(pid, false)) << "a writer failed";
  ExpectExact(dir.path());
}

}  // namespace
}  // namespace xbase
