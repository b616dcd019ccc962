// Tables: the bytes Create writes, value round trips of every type, opening
// (names, modes, missing and corrupt files), tags, pack, zap and copies.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "test_util.h"
#include "xbase/internal/cdx_node.h"
#include "xbase/internal/coding.h"
#include "xbase/xbase.h"

namespace xbase {
namespace {

namespace fs = std::filesystem;

// Turns a field list string into definitions. A parse error is recorded with EXPECT, since a
// function that returns a value can't use ASSERT, so the calling test runs on with whatever was
// parsed.
std::vector<FieldDef> Fields(const char* text) {
  std::vector<FieldDef> f;
  Status s = ParseFieldList(text, &f);
  EXPECT_TRUE(s.ok()) << s.ToString();
  return f;
}

// Reads in binary, so bytes such as 0x1A and CR LF come through unchanged. A file that can't be
// opened gives an empty string, which the callers' size checks then catch.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file. The stream closes when the function returns, so the bytes are in the
// file before the caller opens it as a table.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Points into the string's own storage, so the result is valid only while that string lives and
// isn't resized.
const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

constexpr const char* kAllTypes =
    "NAME,Char,20;RATE,Numeric,10,2;WHEN,Date;OK,Logical;NOTES,Memo;DOC,Blob;";

class TableTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return dir_.path() + "/" + name; }

  // Creates and then opens under the same name. With the default mode the handle is a shared one,
  // so tests that pack or zap must ask for kExclusive or reopen.
  std::unique_ptr<Table> Make(const char* name, const char* fields,
                              OpenMode mode = OpenMode::kShared) {
    EXPECT_TRUE(Table::Create(Path(name), Fields(fields)).ok());
    return OpenOk(name, mode);
  }
  // A failed open is recorded but doesn't end the test, and what comes back is then whatever Open
  // left in the pointer.
  std::unique_ptr<Table> OpenOk(const char* name, OpenMode mode = OpenMode::kShared) {
    std::unique_ptr<Table> t;
    Status s = Table::Open(Path(name), mode, &t);
    EXPECT_TRUE(s.ok()) << s.ToString();
    return t;
  }
  // Appends rows NAME = names[i], RATE = i.
  void AddNames(Table* t, const std::vector<std::string>& names) {
    // The ASSERTs here return from this helper, not from the test that called it. RATE counts from
    // 0, so {"b", "a", "c"} gives b=0, a=1, c=2, which the tests with a FOR condition on RATE
    // build on.
    auto c = t->NewCursor();
    for (size_t i = 0; i < names.size(); ++i) {
      ASSERT_TRUE(c->Append().ok());
      ASSERT_TRUE(c->SetString("NAME", names[i]).ok());
      ASSERT_TRUE(c->SetNumber("RATE", double(i)).ok());
      ASSERT_TRUE(c->Post().ok());
    }
  }
  // Walks the table on a cursor of its own, so no other cursor's place or order changes. An empty
  // order means record order; with a tag, rows left out by its FOR condition don't appear.
  std::vector<std::string> NamesInOrder(Table* t, const std::string& order) {
    auto c = t->NewCursor();
    EXPECT_TRUE(c->SetOrder(order).ok());
    std::vector<std::string> out;
    EXPECT_TRUE(c->First().ok());
    while (!c->Eof()) {
      out.push_back(c->GetString("NAME"));
      EXPECT_TRUE(c->Next().ok());
    }
    return out;
  }

  // Each test runs on a new fixture object and so gets its own directory. Being a member, it
  // outlives the tables and cursors that a test body holds as locals.
  test::TempDir dir_;
};

TEST_F(TableTest, CreateWritesFoxProLayout) {
  ASSERT_TRUE(Table::Create(Path("PLAIN"), Fields("A,Char,5;B,Numeric,4,1;")).ok());
  std::string plain = ReadAll(Path("PLAIN.DBF"));
  // A 32-byte header, two 32-byte field descriptors, the terminator and the end-of-file mark: 98
  // bytes for a table with no rows. The offsets below follow from this, with the terminator at 96
  // and the end mark at 97.
  ASSERT_EQ(plain.size(), 32u + 2 * 32 + 1 + 1);
  EXPECT_EQ(uint8_t(plain[0]), 0x03);
  EXPECT_EQ(coding::GetLE32(U(plain) + 4), 0u);
  EXPECT_EQ(coding::GetLE16(U(plain) + 8), 32 + 64 + 1);
  // The record length counts one byte for the deletion flag ahead of the fields: 1 + 5 + 4 = 10.
  EXPECT_EQ(coding::GetLE16(U(plain) + 10), 1 + 5 + 4);
  EXPECT_EQ(uint8_t(plain[29]), 0x03);
  EXPECT_EQ(uint8_t(plain[96]), 0x0D);
  EXPECT_EQ(uint8_t(plain[97]), 0x1A);
  // Field names are padded with zero bytes, not blanks, so a zero must follow the one-letter name.
  EXPECT_EQ(plain.substr(32, 2), std::string("A\0", 2));
  EXPECT_EQ(plain[32 + 11], 'C');
  EXPECT_FALSE(fs::exists(Path("PLAIN.FPT")));

  CreateOptions o;
  o.memo_block_size = 5120;
  ASSERT_TRUE(Table::Create(Path("memo.dbf"), Fields("M,Memo;"), o).ok());
  std::string memo = ReadAll(Path("memo.dbf"));
  EXPECT_EQ(uint8_t(memo[0]), 0xF5);
  std::string fpt = ReadAll(Path("memo.fpt"));  // the extension follows the table's case
  // A new memo file is just its 512-byte header. That header fits within the first 5120-byte
  // block, so the next free block, stored big-endian at offset 0, is 1.
  ASSERT_EQ(fpt.size(), 512u);
  EXPECT_EQ(coding::GetBE16(U(fpt) + 6), 5120);
  EXPECT_EQ(coding::GetBE32(U(fpt)), 1u);
}

TEST_F(TableTest, CreateRefusesBadInputAndLeavesNothing) {
  // The two names differ in case alone, which still makes them duplicates.
  std::vector<FieldDef> twice = {{"A", 'C', 5, 0, 0}, {"a", 'D', 8, 0, 0}};
  EXPECT_EQ(Table::Create(Path("T"), twice).code(), ErrorCode::kInvalidArgument);
  EXPECT_EQ(Table::Create(Path("T"), {}).code(), ErrorCode::kInvalidArgument);
  CreateOptions o;
  o.memo_block_size = 0;
  EXPECT_EQ(Table::Create(Path("T"), Fields("M,Memo;"), o).code(), ErrorCode::kInvalidArgument);
  EXPECT_EQ(Table::Create(dir_.path() + "/missing/dir/T", Fields("A,Char,1;")).code(),
            ErrorCode::kIoError);
  // Holds for all the refusals above together: none may leave a half-made table or memo file
  // behind.
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(TableTest, CreateReplacesTableAndDropsItsIndex) {
  auto t = Make("OLD", "NAME,Char,10;RATE,Numeric,5,0;");
  AddNames(t.get(), {"a", "b"});
  ASSERT_TRUE(t->AddTag("NAME", "NAME").ok());
  // The name is spelled differently from OLD.DBF but means the same table, which t still has open
  // in this process.
  EXPECT_EQ(Table::Create(Path("old.DBF"), Fields("X,Char,3;")).code(),
            ErrorCode::kCannotOpen);  // in use
  t.reset();
  // Open in another process: refused too, and the table is left as it was.
  int fds[2];
  // The pipe puts the two processes in step: the child reports only after its open, so the
  // parent's Create can't run before the table is held. The fork comes after t.reset(), so the
  // child inherits no open table.
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  if (child == 0) {
    std::unique_ptr<Table> held;
    char go = Table::Open(Path("OLD"), OpenMode::kShared, &held).ok() ? 'y' : 'n';
    (void)!write(fds[1], &go, 1);
    pause();  // holding the table until the parent ends this process
    _exit(0);
  }
  // With the parent's write end closed, the read below returns 0 if the child dies early; left
  // open, it would wait forever.
  close(fds[1]);
  char go = 0;
  ASSERT_EQ(read(fds[0], &go, 1), 1);
  ASSERT_EQ(go, 'y');
  EXPECT_EQ(Table::Create(Path("OLD"), Fields("X,Char,3;")).number(), 7008);
  kill(child, SIGKILL);
  // Waiting until the child is gone matters: its files are closed and its locks dropped by then,
  // so the open and the Create that follow can't be refused because of it.
  waitpid(child, nullptr, 0);
  close(fds[0]);
  EXPECT_EQ(OpenOk("OLD")->fields().size(), 2u);
  ASSERT_TRUE(Table::Create(Path("old.DBF"), Fields("X,Char,3;")).ok());
  EXPECT_FALSE(fs::exists(Path("OLD.CDX")));
  EXPECT_FALSE(fs::exists(Path("old.DBF")));  // the existing spelling was reused
  t = OpenOk("OLD");
  EXPECT_EQ(t->fields().size(), 1u);
  EXPECT_TRUE(t->Tags().empty());
  // Starts at a value the table can't hold, so a RecordCount that reports success without setting
  // it would be noticed.
  uint32_t n = 9;
  ASSERT_TRUE(t->RecordCount(&n).ok());
  EXPECT_EQ(n, 0u);
}

TEST_F(TableTest, EveryTypeRoundTrips) {
  std::string long_text;
  for (int i = 0; i < 2000; ++i) long_text += "Zeile " + std::to_string(i) + " \xE4\xF6\xFC\r\n";
  // The explicit length of 9 is needed because a plain C string would stop at the first zero byte.
  // The zeros at the end check that a memo's stored length is kept exactly.
  const std::string blob("\0\x01\x02\xFF\0PK\0\0", 9);
  // The last row sits on a block boundary. A memo has 8 bytes in front of its data, so with
  // 64-byte blocks 56 bytes of notes fill one block exactly, while 57 bytes of doc run into a
  // second.
  struct Row {
    std::string name;
    double rate;
    int32_t when;
    int logical;  // -1 blank
    std::string notes, doc;
  } rows[] = {
      {"Zo\xEB M\xFCller \x80", 12.5, JulianDay(1980, 2, 29), 1, long_text, blob},
      {"", -3.25, 0, -1, "", ""},
      {"  lead blanks", 99999.99, JulianDay(1900, 1, 1), 0, "short", std::string(1, '\0')},
      {"x", -9999.99, JulianDay(9999, 12, 31), 1, std::string(64 - 8, 'b'),
       std::string(64 - 7, 'c')},
  };
  {
    // Table and cursor are closed at the end of this block, so the second half of the test reads
    // what reached the files and not values still held in memory.
    auto t = Make("ALL", kAllTypes);
    auto c = t->NewCursor();
    for (const Row& r : rows) {
      ASSERT_TRUE(c->Append().ok());
      ASSERT_TRUE(c->SetString("NAME", r.name).ok());
      ASSERT_TRUE(c->SetNumber("RATE", r.rate).ok());
      ASSERT_TRUE(c->SetDate("WHEN", r.when).ok());
      // A logical of -1 is not set at all, so the field stays blank. A blank and a stored false
      // both read as false from GetLogical; IsBlank tells them apart.
      if (r.logical >= 0) {
        ASSERT_TRUE(c->SetLogical("OK", r.logical == 1).ok());
      }
      ASSERT_TRUE(c->SetMemo("NOTES", r.notes).ok());
      ASSERT_TRUE(c->SetMemo("DOC", r.doc).ok());
      ASSERT_TRUE(c->Post().ok());
    }
  }
  auto t = OpenOk("all.dbf");  // found without regard to case
  auto c = t->NewCursor();
  ASSERT_TRUE(c->First().ok());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_FALSE(c->Eof());
    EXPECT_EQ(c->GetString("NAME"), std::string(r.name.substr(0, 20)));
    EXPECT_DOUBLE_EQ(c->GetNumber("RATE"), r.rate);
    // Day 0 stands for no date in both directions: setting it leaves the field blank, and a blank
    // field reads as 0.
    EXPECT_EQ(c->GetDate("WHEN"), r.when);
    EXPECT_EQ(c->IsBlank("WHEN"), r.when == 0);
    EXPECT_EQ(c->IsBlank("OK"), r.logical < 0);
    EXPECT_EQ(c->GetLogical("OK"), r.logical == 1);
    std::string notes, doc;
    ASSERT_TRUE(c->GetMemo("NOTES", &notes).ok());
    ASSERT_TRUE(c->GetMemo("DOC", &doc).ok());
    EXPECT_EQ(notes, r.notes);
    EXPECT_EQ(doc, r.doc);
    EXPECT_EQ(c->IsBlank("NOTES"), r.notes.empty());
    ASSERT_TRUE(c->Next().ok());
  }
  EXPECT_TRUE(c->Eof());
}

TEST_F(TableTest, MemoEditsGrowAndShrink) {
  auto t = Make("M", kAllTypes);
  auto c = t->NewCursor();
  ASSERT_TRUE(c->Append().ok());
  ASSERT_TRUE(c->SetMemo("NOTES", "first").ok());
  ASSERT_TRUE(c->Post().ok());
  // The lengths go from one block to many, back to one, to empty, and then twice to the same size.
  // The fill letter comes from the length, 'q' for 10000, 'd' for 3 and 'y' for 700, so leftovers
  // of an earlier value would show.
  for (size_t len : {size_t(10000), size_t(3), size_t(0), size_t(700), size_t(700)}) {
    SCOPED_TRACE(len);
    const std::string value(len, char('a' + len % 26));
    ASSERT_TRUE(c->Edit().ok());
    ASSERT_TRUE(c->SetMemo("NOTES", value).ok());
    std::string pending;
    ASSERT_TRUE(c->GetMemo("NOTES", &pending).ok());
    EXPECT_EQ(pending, value);  // the buffer shows the new value before the post
    ASSERT_TRUE(c->Post().ok());
    // Moving to the table's one row again makes the next GetMemo read the posted value, not the
    // edit buffer checked above.
    ASSERT_TRUE(c->First().ok());
    std::string got;
    ASSERT_TRUE(c->GetMemo("NOTES", &got).ok());
    EXPECT_EQ(got, value);
  }
  // Posting the same value again reuses its blocks: the memo file does not grow.
  const auto size = fs::file_size(Path("M.FPT"));
  ASSERT_TRUE(c->Edit().ok());
  // 700 bytes plus the 8 in front of them take 12 blocks of 64, the same as the stored memo, so
  // the new value fits where the old one lies.
  ASSERT_TRUE(c->SetMemo("NOTES", std::string(700, char('a' + 700 % 26))).ok());
  ASSERT_TRUE(c->Post().ok());
  EXPECT_EQ(fs::file_size(Path("M.FPT")), size);
  // A cancelled edit leaves the stored memo.
  ASSERT_TRUE(c->Edit().ok());
  ASSERT_TRUE(c->SetMemo("NOTES", "never").ok());
  ASSERT_TRUE(c->Cancel().ok());
  std::string got;
  ASSERT_TRUE(c->GetMemo("NOTES", &got).ok());
  EXPECT_EQ(got.size(), 700u);
}

TEST_F(TableTest, OpenFindsNamesAndReportsMissingFiles) {
  Make("Employee", "NAME,Char,10;NOTES,Memo;").reset();
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::Open(Path("EMPLOYEE"), OpenMode::kShared, &t).ok());
  // The path carries the spelling found on disk, not the one asked for. When no file matches, as
  // with HOLIDAY below, the error carries the requested name with .DBF added.
  EXPECT_EQ(t->path(), Path("Employee.DBF"));
  EXPECT_EQ(t->memo_block_size(), 64);
  EXPECT_TRUE(Table::Exists(dir_.path(), "employee"));
  EXPECT_TRUE(Table::Exists(dir_.path(), "EMPLOYEE.dbf"));
  EXPECT_FALSE(Table::Exists(dir_.path(), "HOLIDAY"));
  t.reset();

  Status s = Table::Open(Path("HOLIDAY"), OpenMode::kShared, &t);
  EXPECT_EQ(s.number(), 5004);
  EXPECT_EQ(s.file(), Path("HOLIDAY.DBF"));
  // A table with a memo field can't be opened without its memo file. The error number is the same
  // as for a missing table, so the file name is what tells the two apart.
  fs::remove(Path("Employee.FPT"));
  s = Table::Open(Path("EMPLOYEE"), OpenMode::kShared, &t);
  EXPECT_EQ(s.number(), 5004);
  EXPECT_NE(s.file().find(".FPT"), std::string::npos);
}

TEST_F(TableTest, ExclusiveAndSharedOpensRefuseEachOther) {
  Make("T", "NAME,Char,10;").reset();
  std::unique_ptr<Table> a, b;
  ASSERT_TRUE(Table::Open(Path("T"), OpenMode::kShared, &a).ok());
  // Both opens are in one process, where POSIX fcntl record locks don't conflict with each other,
  // so the refusal can't rest on such locks alone. The different spelling must also resolve to the
  // same table.
  EXPECT_EQ(Table::Open(Path("t.DBF"), OpenMode::kExclusive, &b).number(), 7008);
  ASSERT_TRUE(Table::Open(Path("T"), OpenMode::kShared, &b).ok());
  ASSERT_TRUE(Table::Open(Path("T"), OpenMode::kReadOnly, &b).ok());
  a.reset();
  b.reset();
  ASSERT_TRUE(Table::Open(Path("T"), OpenMode::kExclusive, &a).ok());
  EXPECT_EQ(Table::Open(Path("T"), OpenMode::kShared, &b).number(), 7008);
  // An exclusive open keeps out read-only users as well, not just those who could write.
  EXPECT_EQ(Table::Open(Path("T"), OpenMode::kReadOnly, &b).number(), 7008);
  EXPECT_EQ(Table::Open(Path("T"), OpenMode::kExclusive, &b).number(), 7008);
  a.reset();
  ASSERT_TRUE(Table::Open(Path("T"), OpenMode::kShared, &b).ok());
}

TEST_F(TableTest, ReadOnlyRefusesChanges) {
  auto w = Make("T", "NAME,Char,10;RATE,Numeric,5,0;");
  AddNames(w.get(), {"a"});
  w.reset();
  auto t = OpenOk("T", OpenMode::kReadOnly);
  auto c = t->NewCursor();
  // The cursor itself is given out for a read-only table; the refusal comes from each call that
  // would change something, while moving and reading work.
  EXPECT_EQ(c->Append().code(), ErrorCode::kWrongState);
  ASSERT_TRUE(c->First().ok());
  EXPECT_EQ(c->GetString("NAME"), "a");
  EXPECT_EQ(c->Edit().code(), ErrorCode::kWrongState);
  EXPECT_EQ(c->Delete().code(), ErrorCode::kWrongState);
  EXPECT_EQ(t->AddTag("NAME", "NAME").code(), ErrorCode::kWrongState);
  // With the cursor gone, the refusal of Zap below comes from how the table was opened and not
  // from a cursor in use.
  c.reset();
  EXPECT_EQ(t->Zap().code(), ErrorCode::kWrongState);
}

TEST_F(TableTest, CorruptTablesAreRefused) {
  Make("GOOD", "NAME,Char,10;RATE,Numeric,5,0;").reset();
  const std::string good = ReadAll(Path("GOOD.DBF"));
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"half a header", good.substr(0, 20)},
      {"header cut in the descriptors", good.substr(0, 50)},
      {"no terminator",
       [&] {
         // Two descriptors end at byte 96, where the terminator belongs; a blank there leaves the
         // field list without an end.
         std::string b = good;
         b[32 + 64] = ' ';
         return b;
       }()},
      {"record length off",
       [&] {
         // The fields add up to 1 + 10 + 5 = 16 bytes, so a record length of 40 contradicts them.
         std::string b = good;
         b[10] = 40;
         return b;
       }()},
      {"zero-length field",
       [&] {
         // Byte 16 of a descriptor is the field length, here that of NAME.
         std::string b = good;
         b[32 + 16] = 0;
         return b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(Path("BAD.DBF"), c.bytes);
    std::unique_ptr<Table> t;
    Status s = Table::Open(Path("BAD"), OpenMode::kShared, &t);
    EXPECT_EQ(s.code(), ErrorCode::kCorrupt) << s.ToString();
    EXPECT_EQ(s.file(), Path("BAD.DBF"));
  }
}

// Every file of `dir` by name, with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  // Keyed by name, so the order in which the directory is listed doesn't matter, and comparing two
  // snapshots shows a file that was added, removed or changed.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    out[e.path().filename().string()] = ReadAll(e.path().string());
  return out;
}

// Each kind of damage, in a table with tags and memos: refused with 5010
// naming the file and the fault, where it is met (at open, or at the read or
// change that reaches it), and never followed: nothing is written.
TEST_F(TableTest, DamagedFilesAreRefusedWithTheFileAndTheFaultAndNothingWritten) {
  {
    auto t = Make("GOOD", "NAME,Char,10;RATE,Numeric,5,0;WHEN,Date;OK,Logical;NOTES,Memo;");
    ASSERT_TRUE(t->AddTag("NAME", "UPPER(NAME)").ok());
    ASSERT_TRUE(t->AddTag("RATE", "RATE").ok());
    auto c = t->NewCursor();
    for (int i = 0; i < 300; ++i) {
      ASSERT_TRUE(c->Append().ok());
      // 7919 and 1000 share no factor, so the 300 names are all different and arrive out of order:
      // N0, N919, N838 and so on. That gives the NAME tag enough scattered keys to need several
      // leaf pages.
      ASSERT_TRUE(c->SetString("NAME", "N" + std::to_string((i * 7919) % 1000)).ok());
      ASSERT_TRUE(c->SetNumber("RATE", i).ok());
      ASSERT_TRUE(c->SetDate("WHEN", JulianDay(2020, 1, 1) + i).ok());
      ASSERT_TRUE(c->SetMemo("NOTES", std::string(size_t(10 + i % 90), 'm')).ok());
      ASSERT_TRUE(c->Post().ok());
    }
  }
  // Taken after the table is closed, these are the undamaged bytes that each case starts from and
  // that are put back after it.
  const std::string dbf = ReadAll(Path("GOOD.DBF")), fpt = ReadAll(Path("GOOD.FPT")),
                    cdx = ReadAll(Path("GOOD.CDX"));
  auto u8 = [](std::string& s, size_t at) { return reinterpret_cast<uint8_t*>(s.data()) + at; };
  // Where tag NAME's header and pages are.
  const size_t hl = coding::GetLE16(U(dbf) + 8);
  cdx::Node dir_node, root, leaf;
  std::string error;
  // The page at 1024 is the directory of tags, laid out like any index page: its keys are tag
  // names of 10 bytes, and in place of record numbers it holds the offsets of the tag headers.
  ASSERT_TRUE(cdx::DecodeNode(U(cdx) + 1024, 1024, 10, ' ', &dir_node, &error)) << error;
  ASSERT_EQ(dir_node.count(), 2);
  const int name_at =
      std::string(reinterpret_cast<const char*>(dir_node.key(0)), 4) == "NAME" ? 0 : 1;
  const uint32_t header = dir_node.recnos[size_t(name_at)];
  // A tag header begins with the offset of the tag's root page, little-endian.
  const uint32_t root_at = coding::GetLE32(U(cdx) + header);
  ASSERT_TRUE(cdx::DecodeNode(U(cdx) + root_at, root_at, 10, ' ', &root, &error)) << error;
  // The child and sibling cases patch a pointer to a lower page, which a tag held in a single leaf
  // wouldn't have.
  ASSERT_FALSE(root.leaf) << "the tag should have more than one leaf";
  ASSERT_TRUE(cdx::DecodeNode(U(cdx) + root.children[0], root.children[0], 10, ' ', &leaf, &error));
  // NOTES starts at byte 25 of the record: the deletion flag, then 10 + 5 + 8 + 1 for the fields
  // before it. This is the memo pointer of record 1, ten digits of text, which is why the memo
  // case below goes to record 1.
  const uint32_t memo_block = uint32_t(std::stoul(dbf.substr(hl + 25, 10)));

  // The point at which the damage is first noticed: while opening, while walking the NAME order,
  // or when the memo is read.
  enum class Met { kOpen, kWalk, kMemo };
  struct Case {
    const char* name;
    const char* file;  // the one damaged and named
    std::function<void(std::string*)> damage;
    Met met;
    const char* says;
    bool post_refused;  // a post that needs the damaged page fails too
  };
  // The length of field n is at 32 + 32 * n + 16, so for WHEN, field 2, it is byte 112. The lambda
  // copies its arguments because it is called long after this function has returned.
  auto field_length = [](int field, int length) {
    return [=](std::string* b) { (*b)[size_t(32 + 32 * field + 16)] = char(length); };
  };
  // The bad offset 0x7FFFFC00 is 2147482624, a multiple of 1024, so it is wrong for lying past the
  // end of the file and not for its alignment. In the branch page the child pointer follows a
  // 12-byte page header, the 10-byte key and a 4-byte record number, and is big-endian; the root
  // and sibling offsets are little-endian.
  const std::vector<Case> cases = {
      {"date field of 6 bytes", "GOOD.DBF", field_length(2, 6), Met::kOpen,
       "field WHEN of type D has length 6, not 8", false},
      {"logical field of 2 bytes", "GOOD.DBF", field_length(3, 2), Met::kOpen,
       "field OK of type L has length 2, not 1", false},
      {"memo field of 8 bytes", "GOOD.DBF", field_length(4, 8), Met::kOpen,
       "field NOTES of type M has length 8, not 10 or 4", false},
      {"numeric field of 25 bytes", "GOOD.DBF", field_length(1, 25), Met::kOpen,
       "field RATE of type N has length 25, not 1 to 20", false},
      {"character field of 255 bytes", "GOOD.DBF", field_length(0, 255), Met::kOpen,
       "field NAME of type C has length 255, not 1 to 254", false},
      {"record length off", "GOOD.DBF",
       [&](std::string* b) {
         coding::PutLE16(u8(*b, 10), uint16_t(coding::GetLE16(u8(*b, 10)) + 3));
       },
       Met::kOpen, "does not match the fields", false},
      {"next free memo block beyond the file", "GOOD.FPT",
       [&](std::string* b) { coding::PutBE32(u8(*b, 0), 0x00FFFFFF); }, Met::kOpen,
       "next free block 16777215 is beyond the end of the file", false},
      {"memo length past the end of the file", "GOOD.FPT",
       [&](std::string* b) { coding::PutBE32(u8(*b, size_t(memo_block) * 64 + 4), 0x7FFFFFF0); },
       Met::kMemo, "impossible length", false},
      {"tag header outside the file", "GOOD.CDX",
       [&](std::string* b) {
         // The entry is changed in a decoded copy and the whole page encoded again, because a leaf
         // page packs its record numbers into bits and they can't be patched as plain integers.
         cdx::Node d = dir_node;
         d.recnos[size_t(name_at)] = 0x7FFFFC00;
         cdx::EncodeNode(d, ' ', u8(*b, 1024));
       },
       Met::kOpen, "header of tag NAME outside the file", false},
      {"root page outside the file", "GOOD.CDX",
       [&](std::string* b) { coding::PutLE32(u8(*b, header), 0x7FFFFC00); }, Met::kOpen,
       "root node offset 2147482624 outside the file", false},
      {"child page outside the file", "GOOD.CDX",
       [&](std::string* b) { coding::PutBE32(u8(*b, root_at + 12 + 10 + 4), 0x7FFFFC00); },
       Met::kWalk, "index node offset 2147482624 outside the file", true},
      {"sibling page outside the file", "GOOD.CDX",
       [&](std::string* b) { coding::PutLE32(u8(*b, root.children[0] + 8), 0x7FFFFC00); },
       Met::kWalk, "index node offset 2147482624 outside the file", false},
  };
  // The row whose key lies under the first child: the lowest name.
  const std::string lowest(reinterpret_cast<const char*>(leaf.key(0)), 10);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::string bytes = std::string(k.file) == "GOOD.DBF"   ? dbf
                        : std::string(k.file) == "GOOD.FPT" ? fpt
                                                            : cdx;
    k.damage(&bytes);
    WriteAll(Path(k.file), bytes);
    // Taken after the damage is in place, so any later difference is a write made by the library.
    const auto before = Snapshot(dir_.path());
    auto refused = [&](const Status& s) {
      EXPECT_EQ(s.code(), ErrorCode::kCorrupt) << s.ToString();
      EXPECT_EQ(s.file(), Path(k.file)) << s.ToString();
      EXPECT_NE(s.text().find(k.says), std::string::npos) << s.ToString();
    };
    {
      // This block closes the cursor and table before the snapshots are compared, so a write made
      // while closing is caught too.
      std::unique_ptr<Table> t;
      Status s = Table::Open(Path("GOOD"), OpenMode::kShared, &t);
      if (k.met == Met::kOpen) {
        refused(s);
      } else {
        ASSERT_TRUE(s.ok()) << s.ToString();
        auto c = t->NewCursor();
        if (k.met == Met::kMemo) {
          ASSERT_TRUE(c->Go(1).ok());
          std::string memo;
          refused(c->GetMemo("NOTES", &memo));
        } else {
          // Choosing the order succeeds, because the damaged pointer lies below the root page; it
          // is met when the walk follows it. A walk that reached the end without an error would
          // fail in refused().
          ASSERT_TRUE(c->SetOrder("NAME").ok());
          s = c->First();
          while (s.ok() && !c->Eof()) s = c->Next();
          refused(s);
          // Back in record order, the cursor no longer moves through the damaged tag and can reach
          // the row to edit.
          ASSERT_TRUE(c->SetOrder("").ok());
          if (k.post_refused) {
            // The key is padded to 10 bytes, so the blanks are cut before the search: "N0"
            // followed by eight blanks becomes "N0", the name of the first row appended.
            bool found = false;
            ASSERT_TRUE(
                c->Locate({{"NAME", TextValue(lowest.substr(0, lowest.find_last_not_of(' ') + 1))}},
                          {}, &found)
                    .ok());
            ASSERT_TRUE(found);
            ASSERT_TRUE(c->Edit().ok());
            ASSERT_TRUE(c->SetString("NAME", "ZZZ").ok());
            ASSERT_TRUE(c->SetMemo("NOTES", "a new memo").ok());
            // Renaming N0 to ZZZ means taking the old key out of the page that can't be reached.
            // The post has to fail before the new memo or the row is written, which the snapshot
            // comparison below checks.
            refused(c->Post());
            ASSERT_TRUE(c->Cancel().ok());
          }
        }
      }
    }
    // Compared inside EXPECT_TRUE, so a failure prints the short message and not the contents of
    // every file.
    EXPECT_TRUE(Snapshot(dir_.path()) == before) << "a file was written";
    // Each case damages one file and relies on the other two being intact, so all three are
    // restored.
    WriteAll(Path("GOOD.DBF"), dbf);
    WriteAll(Path("GOOD.FPT"), fpt);
    WriteAll(Path("GOOD.CDX"), cdx);
  }
}

TEST_F(TableTest, RandomHeaderDamageNeverCrashes) {
  auto t = Make("GOOD", "NAME,Char,10;RATE,Numeric,5,0;WHEN,Date;NOTES,Memo;");
  AddNames(t.get(), {"a", "b", "c"});
  t.reset();
  const std::string good = ReadAll(Path("GOOD.DBF"));
  const std::string fpt = ReadAll(Path("GOOD.FPT"));
  // The fixed seed gives the same damage on every run, so a round that fails can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::string bytes = good;
    // Four fields make a header of 161 bytes, so positions below 140 cover the fixed part, three
    // descriptors and part of the fourth. Every tenth round also cuts the file to a random shorter
    // length, possibly to nothing.
    for (int k = 0; k < 3; ++k) bytes[rng() % 140] = char(rng());
    if (round % 10 == 0) bytes.resize(rng() % bytes.size());
    WriteAll(Path("BAD.DBF"), bytes);
    WriteAll(Path("BAD.FPT"), fpt);
    std::unique_ptr<Table> bad;
    // A refusal is a good outcome. A table that still opens is counted, walked and read in full
    // with the results ignored, because what is tested is that this ends without a crash.
    if (!Table::Open(Path("BAD"), OpenMode::kShared, &bad).ok()) continue;
    auto c = bad->NewCursor();
    uint32_t n = 0;
    (void)c->Count(&n);
    for (Status s = c->First(); s.ok() && !c->Eof(); s = c->Next()) {
      std::string memo;
      // The damage may have changed any field's type or length, so both getters are called on each
      // field, whatever its type.
      for (int f = 0; f < int(bad->fields().size()); ++f) {
        (void)c->GetString(f);
        (void)c->GetMemo(f, &memo);
      }
    }
  }
}

TEST_F(TableTest, ShortFileShowsTheRowsThatAreThere) {
  auto t = Make("T", "NAME,Char,10;RATE,Numeric,5,0;");
  AddNames(t.get(), {"a", "b", "c"});
  t.reset();
  std::string bytes = ReadAll(Path("T.DBF"));
  coding::PutLE32(reinterpret_cast<uint8_t*>(bytes.data()) + 4, 10);  // header says 10 rows
  // The file had 97 + 3 * 16 + 1 = 146 bytes and keeps 137. After the header that leaves 40 bytes,
  // two whole rows and a half, so the count comes from the file's size and not from the 10 in the
  // header.
  bytes.resize(bytes.size() - 1 - 8);  // the end marker and half of row 3
  WriteAll(Path("T.DBF"), bytes);
  t = OpenOk("T");
  uint32_t n = 0;
  ASSERT_TRUE(t->RecordCount(&n).ok());
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(NamesInOrder(t.get(), ""), (std::vector<std::string>{"a", "b"}));
  auto c = t->NewCursor();
  ASSERT_TRUE(c->Last().ok());
  EXPECT_EQ(c->RecNo(), 2u);
  // An append goes after the rows present and repairs the count.
  ASSERT_TRUE(c->Append().ok());
  ASSERT_TRUE(c->SetString("NAME", "d").ok());
  ASSERT_TRUE(c->Post().ok());
  // The new row becomes record 3, taking the place of the half row.
  EXPECT_EQ(c->RecNo(), 3u);
  ASSERT_TRUE(t->RecordCount(&n).ok());
  EXPECT_EQ(n, 3u);
}

TEST_F(TableTest, BadFieldTextIsBlankAndBadMemoPointerIsCorrupt) {
  auto t = Make("T", "NAME,Char,10;RATE,Numeric,5,1;WHEN,Date;NOTES,Memo;");
  auto c = t->NewCursor();
  ASSERT_TRUE(c->Append().ok());
  ASSERT_TRUE(c->SetString("NAME", "x").ok());
  ASSERT_TRUE(c->Post().ok());
  c.reset();
  t.reset();
  std::string bytes = ReadAll(Path("T.DBF"));
  // The header length is also the offset of record 1. Within the record RATE starts at 11, WHEN at
  // 16 and NOTES at 24, and each replacement has its field's exact width, so the file keeps its
  // layout and still opens.
  const size_t rec = coding::GetLE16(U(bytes) + 8);
  bytes.replace(rec + 11, 5, "ab.c ");
  bytes.replace(rec + 16, 8, "2024x231");
  // A well-formed pointer to a block far beyond the memo file. Unlike the bad number and date,
  // which read as 0 without an error, it is reported as corruption, while GetString, having no
  // status to return, gives an empty string.
  bytes.replace(rec + 24, 10, "     99999");
  WriteAll(Path("T.DBF"), bytes);
  t = OpenOk("T");
  c = t->NewCursor();
  ASSERT_TRUE(c->First().ok());
  EXPECT_EQ(c->GetNumber("RATE"), 0);
  EXPECT_EQ(c->GetDate("WHEN"), 0);
  std::string memo;
  Status s = c->GetMemo("NOTES", &memo);
  EXPECT_EQ(s.code(), ErrorCode::kCorrupt);
  EXPECT_NE(s.file().find(".FPT"), std::string::npos);
  EXPECT_EQ(c->GetString("NOTES"), "");
}

TEST_F(TableTest, AddTagDescribesAndReplacesTags) {
  auto t = Make("T", "NAME,Char,10;RATE,Numeric,5,0;WHEN,Date;");
  EXPECT_TRUE(t->Tags().empty());
  AddNames(t.get(), {"b", "a", "c"});
  ASSERT_TRUE(t->AddTag("name", "UPPER(NAME)").ok());
  TagOptions o;
  o.descending = true;
  o.unique = true;
  // Of b=0, a=1 and c=2 the condition leaves out b, and descending order puts c before a, which is
  // the result expected from this tag below.
  o.for_expr = "RATE > 0";
  ASSERT_TRUE(t->AddTag("RATE", "RATE", o).ok());
  ASSERT_TRUE(t->AddTag("WHEN", "WHEN").ok());
  EXPECT_TRUE(fs::exists(Path("T.CDX")));
  // Bit 0 of header byte 28 marks a table that has an index file.
  EXPECT_EQ(ReadAll(Path("T.DBF"))[28] & 0x01, 0x01);
  std::vector<TagInfo> tags = t->Tags();
  ASSERT_EQ(tags.size(), 3u);
  std::map<std::string, TagInfo> by_name;
  for (const TagInfo& i : tags) by_name[i.name] = i;
  EXPECT_EQ(by_name["NAME"].key_expr, "UPPER(NAME)");
  EXPECT_EQ(by_name["NAME"].key_length, 10);
  EXPECT_EQ(by_name["NAME"].key_type, ValueType::kChar);
  EXPECT_FALSE(by_name["NAME"].unique);
  EXPECT_TRUE(by_name["RATE"].unique);
  EXPECT_TRUE(by_name["RATE"].descending);
  EXPECT_EQ(by_name["RATE"].for_expr, "RATE > 0");
  // Number keys take 8 bytes whatever the field's width, here 5, while a character key is as long
  // as its expression's result.
  EXPECT_EQ(by_name["RATE"].key_length, 8);
  EXPECT_EQ(by_name["RATE"].key_type, ValueType::kNumber);
  EXPECT_EQ(by_name["WHEN"].key_type, ValueType::kDate);
  EXPECT_TRUE(t->HasTag("when"));
  EXPECT_EQ(NamesInOrder(t.get(), "NAME"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(NamesInOrder(t.get(), "RATE"), (std::vector<std::string>{"c", "a"}));  // FOR RATE > 0

  ASSERT_TRUE(t->AddTag("NAME", "NAME", {false, true, ""}).ok());  // replaced
  // Adding a tag under an existing name takes that tag's place, so there are still three, and the
  // walk below follows the new options.
  EXPECT_EQ(t->Tags().size(), 3u);
  EXPECT_EQ(NamesInOrder(t.get(), "NAME"), (std::vector<std::string>{"c", "b", "a"}));

  // Reopened, the tags and their options come back from the .CDX.
  t.reset();
  t = OpenOk("T");
  EXPECT_EQ(t->Tags().size(), 3u);
  EXPECT_EQ(NamesInOrder(t.get(), "name"), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(NamesInOrder(t.get(), "RATE"), (std::vector<std::string>{"c", "a"}));
}

TEST_F(TableTest, AddTagRefusesBadInput) {
  auto t = Make("T", "NAME,Char,10;RATE,Numeric,5,0;");
  // "RATE + 1" is a valid expression but gives a number, and a FOR condition has to be logical.
  // TOOLONGNAME has 11 characters, one more than a tag name may have.
  struct Case {
    const char* name;
    const char* expr;
    const char* for_expr;
    ErrorCode code;
  } cases[] = {
      {"BAD", "NOSUCH", "", ErrorCode::kBadExpression},
      {"BAD", "STR(NAME", "", ErrorCode::kBadExpression},
      {"BAD", "NAME", "NOSUCH > 1", ErrorCode::kBadExpression},
      {"BAD", "NAME", "RATE + 1", ErrorCode::kBadExpression},
      {"TOOLONGNAME", "NAME", "", ErrorCode::kInvalidArgument},
      {"", "NAME", "", ErrorCode::kInvalidArgument},
      {"A-B", "NAME", "", ErrorCode::kInvalidArgument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.expr);
    TagOptions o;
    o.for_expr = c.for_expr;
    EXPECT_EQ(t->AddTag(c.name, c.expr, o).code(), c.code);
  }
  EXPECT_TRUE(t->Tags().empty());
  // The index file comes into being with the first tag that succeeds, so refused tags must not
  // leave one.
  EXPECT_FALSE(fs::exists(Path("T.CDX")));
}

TEST_F(TableTest, MissingIndexMeansNoTags) {
  auto t = Make("T", "NAME,Char,10;RATE,Numeric,5,0;");
  AddNames(t.get(), {"a"});
  ASSERT_TRUE(t->AddTag("NAME", "NAME").ok());
  t.reset();
  fs::remove(Path("T.CDX"));  // as the index rebuild does
  t = OpenOk("T", OpenMode::kExclusive);
  // A missing memo file stops an open, but a missing index doesn't: the table opens without tags,
  // and they can be added again.
  EXPECT_TRUE(t->Tags().empty());
  auto c = t->NewCursor();
  EXPECT_EQ(c->SetOrder("NAME").number(), 5016);
  ASSERT_TRUE(t->AddTag("NAME", "NAME").ok());
  // The cursor was made before the tag was added and can still use it.
  ASSERT_TRUE(c->SetOrder("NAME").ok());
}

TEST_F(TableTest, PackDropsDeletedRowsCompactsMemosAndRebuildsTags) {
  auto t = Make("T", "NAME,Char,10;RATE,Numeric,5,0;NOTES,Memo;");
  {
    auto c = t->NewCursor();
    for (int i = 0; i < 50; ++i) {
      ASSERT_TRUE(c->Append().ok());
      // Names run from n100 down to n51. As text "n100" sorts before "n51", so row 0 comes first
      // in the NAME order after the pack.
      ASSERT_TRUE(c->SetString("NAME", "n" + std::to_string(100 - i)).ok());
      ASSERT_TRUE(c->SetNumber("RATE", i).ok());
      ASSERT_TRUE(c->SetMemo("NOTES", std::string(500, char('a' + i % 26))).ok());
      ASSERT_TRUE(c->Post().ok());
    }
    ASSERT_TRUE(t->AddTag("NAME", "NAME").ok());
    ASSERT_TRUE(c->First().ok());
    while (!c->Eof()) {
      if (int(c->GetNumber("RATE")) % 3 != 0) {
        // Delete leaves the cursor on the following row, so only the other branch steps on; a Next
        // here would pass over a row. Rows 0, 3, ... 48 remain, 17 in all.
        ASSERT_TRUE(c->Delete().ok());
      } else {
        ASSERT_TRUE(c->Next().ok());
      }
    }
    EXPECT_EQ(t->Pack().code(), ErrorCode::kWrongState);  // shared open
  }
  t.reset();
  const auto fpt_before = fs::file_size(Path("T.FPT"));
  t = OpenOk("T", OpenMode::kExclusive);
  auto before = t->NewCursor();  // a cursor from before the pack loses its place, keeps its order
  ASSERT_TRUE(before->SetOrder("NAME").ok());
  ASSERT_TRUE(before->Last().ok());
  ASSERT_TRUE(before->Edit().ok());
  // The table is now open exclusively, so what stands in the way is the unfinished edit; once it
  // is cancelled, the same call succeeds with the cursor still open.
  EXPECT_EQ(t->Pack().code(), ErrorCode::kWrongState);  // it is editing
  ASSERT_TRUE(before->Cancel().ok());
  ASSERT_TRUE(t->Pack().ok());
  EXPECT_TRUE(before->Eof() || before->RecNo() == 0);
  ASSERT_TRUE(before->First().ok());
  EXPECT_EQ(before->order(), "NAME");
  EXPECT_EQ(before->GetString("NAME"), "n100");
  before.reset();
  uint32_t n = 0;
  ASSERT_TRUE(t->RecordCount(&n).ok());
  EXPECT_EQ(n, 17u);
  // A 500-byte memo with its 8 leading bytes takes 8 blocks, or 512 bytes. Fifty of them and the
  // header make 26112 bytes, seventeen make 9216, which is under half.
  EXPECT_LT(fs::file_size(Path("T.FPT")), fpt_before / 2);
  // 129 bytes of header, 17 records of 26 and the end mark: 572 bytes, so no space of a deleted
  // row is left.
  EXPECT_EQ(fs::file_size(Path("T.DBF")), 32u + 3 * 32 + 1 + 17u * (1 + 10 + 5 + 10) + 1);
  auto c = t->NewCursor();
  ASSERT_TRUE(c->First().ok());
  for (int i = 0; i < 50; i += 3) {
    ASSERT_FALSE(c->Eof());
    EXPECT_EQ(c->GetNumber("RATE"), i);
    // Records are renumbered without gaps in their old order: the row with RATE 48 was record 49
    // and is now 17.
    EXPECT_EQ(c->RecNo(), uint32_t(i / 3 + 1));
    std::string memo;
    ASSERT_TRUE(c->GetMemo("NOTES", &memo).ok());
    EXPECT_EQ(memo, std::string(500, char('a' + i % 26)));
    ASSERT_TRUE(c->Next().ok());
  }
  EXPECT_TRUE(c->Eof());
  std::vector<std::string> names = NamesInOrder(t.get(), "NAME");
  EXPECT_EQ(names.size(), 17u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // The pack must not leave its working file behind.
  EXPECT_FALSE(fs::exists(Path("__pack_T.DBF")));
  c.reset();
  t.reset();
  t = OpenOk("T");  // the packed files are a normal table to a later open
  EXPECT_EQ(NamesInOrder(t.get(), "NAME"), names);
}

TEST_F(TableTest, ZapEmptiesRowsMemosAndTags) {
  auto t = Make("T", "NAME,Char,10;RATE,Numeric,5,0;NOTES,Memo;", OpenMode::kExclusive);
  AddNames(t.get(), {"a", "b", "c"});
  ASSERT_TRUE(t->AddTag("NAME", "NAME").ok());
  ASSERT_TRUE(t->Zap().ok());
  uint32_t n = 9;
  ASSERT_TRUE(t->RecordCount(&n).ok());
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(fs::file_size(Path("T.FPT")), 512u);
  EXPECT_TRUE(NamesInOrder(t.get(), "NAME").empty());
  EXPECT_TRUE(NamesInOrder(t.get(), "").empty());
  // The tag's definition outlives the zap: rows added afterwards go into it and come back as y, z.
  AddNames(t.get(), {"z", "y"});
  EXPECT_EQ(NamesInOrder(t.get(), "NAME"), (std::vector<std::string>{"y", "z"}));
  t.reset();
  t = OpenOk("T");
  // Reopened with the default shared mode, the table refuses the call that worked under the
  // exclusive open.
  EXPECT_EQ(t->Zap().code(), ErrorCode::kWrongState);
}

TEST_F(TableTest, CopyStructureAndCopyTo) {
  CreateOptions o;
  // Different from the default of 64, so the check on EMPTY shows that the block size was carried
  // over.
  o.memo_block_size = 512;
  ASSERT_TRUE(Table::Create(Path("SRC"), Fields(kAllTypes), o).ok());
  auto t = OpenOk("SRC");
  {
    auto c = t->NewCursor();
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(c->Append().ok());
      ASSERT_TRUE(c->SetString("NAME", "row" + std::to_string(i)).ok());
      // Row 0 gets an empty memo and the later ones 300 bytes more each, so the copy meets memos
      // of no block, one block and several.
      ASSERT_TRUE(c->SetMemo("NOTES", std::string(size_t(300 * i), 'm')).ok());
      ASSERT_TRUE(c->SetMemo("DOC", std::string(3, '\0') + std::to_string(i)).ok());
      ASSERT_TRUE(c->Post().ok());
    }
    ASSERT_TRUE(c->Go(2).ok());
    // Record 2 is the row with i = 1, which is why the copy is expected to hold 0, 2, 3 and 4:
    // CopyTo leaves deleted rows out.
    ASSERT_TRUE(c->Delete().ok());
  }
  ASSERT_TRUE(t->AddTag("NAME", "NAME").ok());

  ASSERT_TRUE(t->CopyStructure(Path("EMPTY")).ok());
  auto e = OpenOk("EMPTY");
  EXPECT_EQ(FormatFieldList(e->fields()), FormatFieldList(t->fields()));
  EXPECT_EQ(e->memo_block_size(), 512);
  EXPECT_TRUE(e->Tags().empty());
  EXPECT_TRUE(NamesInOrder(e.get(), "").empty());

  ASSERT_TRUE(t->CopyTo(Path("COPY")).ok());
  auto copy = OpenOk("COPY");
  EXPECT_TRUE(copy->Tags().empty());
  EXPECT_FALSE(fs::exists(Path("COPY.CDX")));
  // The source has the index bit set by now, so the copy can't simply take over the source's
  // header byte.
  EXPECT_EQ(ReadAll(Path("COPY.DBF"))[28] & 0x01, 0);
  auto c = copy->NewCursor();
  ASSERT_TRUE(c->First().ok());
  for (int i : {0, 2, 3, 4}) {
    ASSERT_FALSE(c->Eof());
    EXPECT_EQ(c->GetString("NAME"), "row" + std::to_string(i));
    std::string notes, doc;
    ASSERT_TRUE(c->GetMemo("NOTES", &notes).ok());
    ASSERT_TRUE(c->GetMemo("DOC", &doc).ok());
    EXPECT_EQ(notes, std::string(size_t(300 * i), 'm'));
    EXPECT_EQ(doc, std::string(3, '\0') + std::to_string(i));
    ASSERT_TRUE(c->Next().ok());
  }
  EXPECT_TRUE(c->Eof());
  c.reset();
  // The copy is still open through its own handle, so writing over it is refused even though the
  // call is made on the source.
  EXPECT_EQ(t->CopyTo(Path("COPY")).code(), ErrorCode::kCannotOpen);  // open here
}

}  // namespace
}  // namespace xbase
