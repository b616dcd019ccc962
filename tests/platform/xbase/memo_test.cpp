// .FPT memo file: round trips across block sizes, appends from two handles,
// and corrupt pointers and headers.
#include "xbase/internal/memo.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "xbase/internal/coding.h"

namespace xbase {
namespace {

namespace fs = std::filesystem;

// Runs MemoFile against real files through the default Env. Every test works on one path in a
// temporary folder of its own: it creates the memo file with a chosen block size, appends memos
// and reads them back by the block numbers Append handed out. Damage goes straight into the file's
// bytes through a separate File, so the next Read or Open has to notice it there.
class MemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so the template must be a writable array.
    char tmpl[] = "/tmp/xbase_memo_XXXXXX";
    dir_ = mkdtemp(tmpl);
    path_ = dir_ + "/T.FPT";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Uses EXPECT because gtest's ASSERT macros cannot return from a non-void function; a caller may
  // therefore get null.
  std::unique_ptr<MemoFile> Make(int block_size) {
    EXPECT_TRUE(MemoFile::Create(Env::Default(), path_, block_size).ok());
    std::unique_ptr<MemoFile> m;
    EXPECT_TRUE(MemoFile::Open(Env::Default(), path_, true, &m).ok());
    return m;
  }
  // A failed ASSERT here leaves only Poke; the calling test runs on.
  void Poke(uint64_t off, const std::string& bytes) {
    std::unique_ptr<File> f;
    ASSERT_TRUE(Env::Default()->Open(path_, true, &f).ok());
    ASSERT_TRUE(f->WriteAt(off, bytes.data(), bytes.size()).ok());
  }

  std::string dir_, path_;
};

TEST_F(MemoTest, RoundTripsAcrossBlockSizes) {
  // The explicit length keeps the zero bytes: built from the bare literal, the string would end at
  // its first byte and be empty.
  std::string binary("\0\x01\xFF\0zz\0", 7);
  std::string long_text;
  // 31890 bytes in all, so the text spans several blocks even at the largest size, 5120.
  for (int i = 0; i < 3000; ++i) long_text += "line " + std::to_string(i) + "\r\n";
  for (int bs : {1, 33, 64, 512, 5120}) {
    SCOPED_TRACE(bs);
    auto m = Make(bs);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->block_size(), bs);
    uint32_t b1 = 0, b2 = 0, b3 = 0;
    ASSERT_TRUE(m->Append(long_text, kMemoTypeText, this, &b1).ok());
    ASSERT_TRUE(m->Append(binary, kMemoTypeBinary, this, &b2).ok());
    ASSERT_TRUE(m->Append("", kMemoTypeText, this, &b3).ok());
    // The header size rounded up to whole blocks; with bs = 1, b1 equals the header size itself.
    EXPECT_EQ(uint64_t(b1) * bs,
              (uint64_t(kMemoHeaderSize) + bs - 1) / bs * bs);  // first block after the header
    EXPECT_GT(b2, b1);
    EXPECT_GT(b3, b2);
    std::string got;
    uint32_t type = 9;
    ASSERT_TRUE(m->Read(b1, &got, &type).ok());
    EXPECT_EQ(got, long_text);
    EXPECT_EQ(type, kMemoTypeText);
    ASSERT_TRUE(m->Read(b2, &got, &type).ok());
    EXPECT_EQ(got, binary);
    EXPECT_EQ(type, kMemoTypeBinary);
    ASSERT_TRUE(m->Read(b3, &got).ok());
    EXPECT_EQ(got, "");

    // Reopened: the header's next free block and block size carry over.
    m.reset();
    ASSERT_TRUE(MemoFile::Open(Env::Default(), path_, true, &m).ok());
    uint32_t b4 = 0;
    ASSERT_TRUE(m->Append("after", kMemoTypeText, this, &b4).ok());
    EXPECT_GT(b4, b3);
    ASSERT_TRUE(m->Read(b1, &got).ok());
    EXPECT_EQ(got, long_text);
    uint64_t size = 0;
    std::unique_ptr<File> f;
    ASSERT_TRUE(Env::Default()->Open(path_, false, &f).ok());
    ASSERT_TRUE(f->Size(&size).ok());
    EXPECT_EQ(size % uint64_t(bs), 0u);  // memos end on a block boundary
  }
}

// The handles take turns, so one that relied on its own remembered next free block would write
// over the other's last memo.
TEST_F(MemoTest, TwoHandlesAppendWithoutOverlap) {
  auto a = Make(64);
  std::unique_ptr<MemoFile> b;
  ASSERT_TRUE(MemoFile::Open(Env::Default(), path_, true, &b).ok());
  uint32_t blocks[6];
  for (int i = 0; i < 6; ++i) {
    MemoFile* m = (i % 2) ? b.get() : a.get();
    ASSERT_TRUE(m->Append(std::string(100 + i, char('a' + i)), kMemoTypeText, m, &blocks[i]).ok());
  }
  // Read back only after all six appends, so that a later memo overwriting an earlier one shows.
  for (int i = 0; i < 6; ++i) {
    std::string got;
    ASSERT_TRUE(a->Read(blocks[i], &got).ok());
    EXPECT_EQ(got, std::string(100 + i, char('a' + i)));
  }
}

TEST_F(MemoTest, ResetDropsEverything) {
  auto m = Make(64);
  uint32_t b = 0;
  ASSERT_TRUE(m->Append(std::string(1000, 'x'), kMemoTypeText, this, &b).ok());
  ASSERT_TRUE(m->Reset().ok());
  std::string got;
  EXPECT_EQ(m->Read(b, &got).code(), ErrorCode::kCorrupt);
  uint32_t again = 0;
  ASSERT_TRUE(m->Append("y", kMemoTypeText, this, &again).ok());
  // The same block number again shows that the next free block went back to the first one.
  EXPECT_EQ(again, b);
}

TEST_F(MemoTest, CorruptPointersAndHeaders) {
  auto m = Make(64);
  uint32_t b = 0;
  ASSERT_TRUE(m->Append("hello", kMemoTypeText, this, &b).ok());
  std::string got;
  EXPECT_EQ(m->Read(1, &got).code(), ErrorCode::kCorrupt);  // inside the header
  // "hello" fills a single block, so b + 1 starts exactly where the file ends.
  Status s = m->Read(b + 1, &got);                          // past the end
  EXPECT_EQ(s.code(), ErrorCode::kCorrupt);
  EXPECT_NE(s.text().find("beyond"), std::string::npos);
  EXPECT_EQ(m->Read(1000000, &got).code(), ErrorCode::kCorrupt);

  std::string len(4, '\0');
  coding::PutBE32(reinterpret_cast<uint8_t*>(len.data()), 0x7FFFFFFF);
  // The big-endian length sits 4 bytes into the memo's block, after its type.
  Poke(uint64_t(b) * 64 + 4, len);
  s = m->Read(b, &got);
  EXPECT_EQ(s.code(), ErrorCode::kCorrupt);
  EXPECT_NE(s.text().find("impossible length"), std::string::npos);
  // A 64-byte block less 8 bytes of type and length leaves 56, the largest length that still fits.
  coding::PutBE32(reinterpret_cast<uint8_t*>(len.data()), 56);  // exactly to the end of the file
  Poke(uint64_t(b) * 64 + 4, len);
  EXPECT_TRUE(m->Read(b, &got).ok());
  EXPECT_EQ(got.size(), 56u);

  m.reset();
  // Zeroes the header's two-byte block size, which Open must refuse.
  Poke(6, std::string(2, '\0'));
  EXPECT_EQ(MemoFile::Open(Env::Default(), path_, true, &m).code(), ErrorCode::kCorrupt);
  // Five bytes end the file before the block size field.
  fs::resize_file(path_, 5);
  EXPECT_EQ(MemoFile::Open(Env::Default(), path_, true, &m).code(), ErrorCode::kCorrupt);
  EXPECT_EQ(MemoFile::Open(Env::Default(), dir_ + "/NONE.FPT", true, &m).code(),
            ErrorCode::kFileNotFound);
  EXPECT_EQ(MemoFile::Create(Env::Default(), path_, 0).code(), ErrorCode::kInvalidArgument);
  // One more than a two-byte block size can hold.
  EXPECT_EQ(MemoFile::Create(Env::Default(), path_, 65536).code(), ErrorCode::kInvalidArgument);
}

}  // namespace
}  // namespace xbase
