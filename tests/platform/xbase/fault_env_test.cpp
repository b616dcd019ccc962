// The test Env itself: the n-th call fails without effect, a crash stops
// everything after its call, and a restart keeps synced bytes and names only.
#include "fault_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "test_util.h"

namespace xbase::test {
namespace {

namespace fs = std::filesystem;

// Drives a FaultEnv over real files in a temporary folder and compares what is on disk with what
// its crash model promises. Contents reads through a plain stream, past the Env, so it adds no
// counted call and works even when the Env is dead. Put makes its changes through the Env, with or
// without a final Sync, which decides whether they outlive SimulateRestart.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Open keeps the old content, so the Truncate is needed to leave exactly `bytes`. It is also the
// first change, the point where the Env copies the synced content.
Status Put(Env* env, const std::string& path, const std::string& bytes, bool sync) {
  std::unique_ptr<File> f;
  XBASE_RETURN_IF_ERROR(env->Open(path, true, &f));
  XBASE_RETURN_IF_ERROR(f->Truncate(0));
  XBASE_RETURN_IF_ERROR(f->WriteAt(0, bytes.data(), bytes.size()));
  return sync ? f->Sync() : Status::Ok();
}

TEST(FaultEnvTest, TheChosenCallFailsAloneAndChangesNothing) {
  TempDir dir;
  const std::string a = dir.path() + "/A", b = dir.path() + "/B";
  FaultEnv env;
  std::unique_ptr<File> f;
  ASSERT_TRUE(env.Create(a, &f).ok());
  f.reset();
  // Only renames and removals count here: the first Rename is call 1, the failing one call 2, and
  // Remove call 3, while the Open between them adds nothing.
  env.FailCall(2, FaultEnv::kRename | FaultEnv::kRemove);
  EXPECT_TRUE(env.Rename(a, b).ok());
  Status s = env.Rename(b, a);  // the second counted call
  EXPECT_EQ(s.code(), ErrorCode::kIoError);
  EXPECT_NE(s.ToString().find("injected failure"), std::string::npos);
  EXPECT_TRUE(fs::exists(b) && !fs::exists(a));
  EXPECT_TRUE(env.Open(b, false, &f).ok()) << "an open is not counted";
  EXPECT_TRUE(env.Remove(b).ok());
  EXPECT_EQ(env.calls(), 3u);
  EXPECT_EQ(env.failures(), 1u);
  EXPECT_EQ(env.log()[1], "rename B");
}

TEST(FaultEnvTest, ACrashLetsItsCallHappenAndNothingAfter) {
  TempDir dir;
  const std::string a = dir.path() + "/A";
  FaultEnv env;
  std::unique_ptr<File> f;
  ASSERT_TRUE(env.Create(a, &f).ok());
  env.CrashAfterCall(1, FaultEnv::kWrite);
  ASSERT_TRUE(f->WriteAt(0, "one", 3).ok());
  // Already true although no call has been refused yet, because dead() also reports a crash that
  // is due at the next call.
  EXPECT_TRUE(env.dead());
  EXPECT_EQ(f->WriteAt(3, "two", 3).code(), ErrorCode::kIoError);
  EXPECT_EQ(f->Sync().code(), ErrorCode::kIoError) << "every kind of call, counted or not";
  EXPECT_EQ(env.Remove(a).code(), ErrorCode::kIoError);
  EXPECT_EQ(Contents(a), "one");
  // A restart requires that no File of the Env is open.
  f.reset();
  ASSERT_TRUE(env.SimulateRestart().ok());
  EXPECT_EQ(Contents(a), "") << "the write was never synced";
  EXPECT_FALSE(env.dead());
}

TEST(FaultEnvTest, ARestartKeepsSyncedBytesUnderTheirNamesOfNow) {
  TempDir dir;
  const std::string synced = dir.path() + "/SYNCED", moved = dir.path() + "/MOVED",
                    moved_to = dir.path() + "/MOVED2", gone = dir.path() + "/GONE",
                    fresh = dir.path() + "/FRESH", old = dir.path() + "/OLD";
  FaultEnv env;
  {
    std::unique_ptr<File> f;
    for (const std::string& p : {synced, moved, gone, fresh}) ASSERT_TRUE(env.Create(p, &f).ok());
  }
  // The stream goes past the Env, which first sees this file in the Put below and takes "before"
  // as its durable bytes.
  std::ofstream(old) << "before";  // written before the Env knew it: durable
  ASSERT_TRUE(Put(&env, synced, "durable", true).ok());
  ASSERT_TRUE(Put(&env, synced, "lost", false).ok());
  ASSERT_TRUE(Put(&env, moved, "moved along", true).ok());
  ASSERT_TRUE(env.Rename(moved, moved_to).ok());
  // The copy taken here is "moved along", kept by inode, so the restart writes it back under the
  // new name.
  ASSERT_TRUE(Put(&env, moved_to, "lost too", false).ok());
  ASSERT_TRUE(Put(&env, gone, "x", true).ok());
  ASSERT_TRUE(env.Remove(gone).ok());
  ASSERT_TRUE(Put(&env, fresh, "never synced", false).ok());
  ASSERT_TRUE(Put(&env, old, "changed", false).ok());
  {
    std::unique_ptr<File> f;
    // "lost" is in the file at this point, but the copy from the earlier Put still holds
    // "durable", and Create must not replace it.
    ASSERT_TRUE(env.Create(synced, &f).ok());  // truncation is a change like any other
  }
  ASSERT_TRUE(env.SimulateRestart().ok());
  EXPECT_EQ(Contents(synced), "durable");
  EXPECT_FALSE(fs::exists(moved));
  EXPECT_EQ(Contents(moved_to), "moved along");
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_EQ(Contents(fresh), "");
  EXPECT_EQ(Contents(old), "before");
}

}  // namespace
}  // namespace xbase::test
