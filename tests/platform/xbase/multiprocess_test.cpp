// Several real processes append, edit, delete and increment in one table at
// once; nothing may be lost and every tag must stay consistent.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "test_util.h"
#include "xbase/xbase.h"

// Runs appending and incrementing workers as separate processes on one shared table, then checks
// the result from the parent. The parent creates the table, a counter row and three tags, spawns
// the workers and waits for them all before it opens the table again. It then walks the rows in
// natural order against a model of each worker's edits, and walks each tag to compare its entries
// with the number of live rows.
extern char** environ;

namespace xbase {
namespace {

constexpr long kRowsPerWorker = 250;

// What `xbase_worker append DIR id n` leaves: TRANS_HID -> START_DATE offset
// from 2020-01-01 (re-dated rows moved by 1000 + i).
std::map<long, int> ExpectedRows(long n) {
  std::map<long, int> rows;
  for (long i = 1; i <= n; ++i) {
    rows[i] = int(i);
    // Step 5 re-dates row 4 to 1005 and step 7 erases row 5. The order matters: step 20 re-dates
    // row 19 and step 21 then erases it.
    if (i % 5 == 0) rows[i - 1] = 1000 + int(i);
    if (i % 7 == 0) rows.erase(i - 2);
  }
  return rows;
}

// Returns without waiting, so that workers overlap; the caller must wait for the pid. The
// const_cast only fits the argv type, and args needs to live no longer than this call.
pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, XBASE_WORKER, nullptr, nullptr, argv.data(), environ), 0);
  return pid;
}

TEST(MultiProcessTest, ConcurrentWritersLoseNothing) {
  test::TempDir dir;
  const std::string path = dir.path() + "/TRANSACT.DBF";
  std::vector<FieldDef> fields;
  ASSERT_TRUE(ParseFieldList("EMP_HID,Numeric,10,0;TRANS_HID,Numeric,10,0;START_DATE,Date;"
                             "COUNTER,Numeric,10,0;SIGNATURE,Char,30;COMMENTS,Memo;",
                             &fields)
                  .ok());
  ASSERT_TRUE(Table::Create(path, fields).ok());
  {
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::Open(path, OpenMode::kShared, &t).ok());
    auto c = t->NewCursor();
    ASSERT_TRUE(c->Append().ok());
    // Employee 0 marks the row whose COUNTER the incrementers share; the appending workers have
    // ids from 11 up, so their rows cannot be mistaken for it.
    ASSERT_TRUE(c->SetNumber("EMP_HID", 0).ok());
    ASSERT_TRUE(c->SetNumber("COUNTER", 0).ok());
    ASSERT_TRUE(c->Post().ok());
    ASSERT_TRUE(t->AddTag("EMP_HID", "STR(EMP_HID,10)+DTOS(START_DATE)").ok());
    ASSERT_TRUE(t->AddTag("EMP_HID2", "STR(EMP_HID,10)+STR(TRANS_HID,5)").ok());
    ASSERT_TRUE(t->AddTag("SIGNATURE", "SIGNATURE").ok());
  }

  const std::vector<long> ids = {11, 22, 33, 44};
  const int incrementers = 3;
  const long increments = 150;
  std::vector<pid_t> pids;
  for (long id : ids)
    pids.push_back(Spawn({"xbase_worker", "append", dir.path(), std::to_string(id),
                          std::to_string(kRowsPerWorker)}));
  for (int k = 0; k < incrementers; ++k)
    pids.push_back(Spawn({"xbase_worker", "increment", dir.path(), std::to_string(increments)}));
  // All workers must have ended before the checks, or the rows and tags could still change during
  // a walk.
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a worker failed";
  }

  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::Open(path, OpenMode::kShared, &t).ok());
  auto c = t->NewCursor();

  // Every row in natural order, against what each worker did.
  const int32_t base = JulianDay(2020, 1, 1);
  std::map<long, std::map<long, int>> seen;
  // Stays negative if the counter row is never met, so a missing row fails the check below.
  double counter = -1;
  ASSERT_TRUE(test::ForEachRow(*c, [&] {
                long emp = long(c->GetNumber("EMP_HID"));
                if (emp == 0) {
                  counter = c->GetNumber("COUNTER");
                  return;
                }
                long trans = long(c->GetNumber("TRANS_HID"));
                // emplace refuses a key that is already there, so a row stored twice is caught
                // where plain assignment would hide it.
                EXPECT_TRUE(seen[emp].emplace(trans, c->GetDate("START_DATE") - base).second)
                    << "duplicate row";
                EXPECT_EQ(c->GetString("SIGNATURE"),
                          std::to_string(emp) + "-" + std::to_string(trans));
                std::string memo;
                EXPECT_TRUE(c->GetMemo("COMMENTS", &memo).ok());
                // Every third row has a memo whose length and letter depend on its number: row 3
                // holds 203 times 'd'.
                if (trans % 3 == 0) {
                  EXPECT_EQ(memo, std::string(200 + trans, char('a' + trans % 26)));
                } else {
                  EXPECT_EQ(memo, "");
                }
              }).ok());
  // Three workers adding 150 each must leave 450.
  EXPECT_EQ(counter, double(incrementers * increments)) << "an increment was lost";
  // seen[id] yields an empty map for a worker with no rows, so a total loss fails here too.
  for (long id : ids) EXPECT_EQ(seen[id], ExpectedRows(kRowsPerWorker)) << "employee " << id;

  // Each tag walks every live row once, in key order.
  for (const TagInfo& tag : t->Tags()) {
    ASSERT_TRUE(c->SetOrder(tag.name).ok());
    std::vector<std::string> keys;
    std::set<uint32_t> recnos;
    ASSERT_TRUE(test::ForEachRow(*c, [&] {
                  keys.push_back(c->Key());
                  recnos.insert(c->RecNo());
                }).ok());
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << tag.name;
    // A record visited twice adds a second key but no second record number, so the sizes would
    // differ.
    EXPECT_EQ(recnos.size(), keys.size()) << tag.name;
    // Of 250 rows, 35 are erased (steps 7 to 245), leaving 215 per worker; with the counter row
    // that is 1 + 4 * 215 = 861 entries.
    EXPECT_EQ(keys.size(), 1 + ids.size() * ExpectedRows(kRowsPerWorker).size()) << tag.name;
  }
}

}  // namespace
}  // namespace xbase
