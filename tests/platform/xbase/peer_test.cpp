// Our files read by tools nobody here wrote, and theirs read by us:
// python3-dbf for .DBF/.FPT, DBD::XBase for the .CDX tags.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"
#include "xbase/xbase.h"

namespace xbase {
namespace {

// Output of a command, and its exit code.
std::string Run(const std::string& cmd, int* exit_code) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  // exit_code is left untouched when the command cannot be started, so the caller must preset it
  // to a failing value, as Peer does with -1.
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  // pclose waits for the command and returns its wait status, so the output is read to its end
  // first. A command ended by a signal has no exit code and is reported as -1.
  int rc = pclose(p);
  *exit_code = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

// getline drops each newline and adds no empty item for a final one, so output ending in a newline
// equals a list without a blank last line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// args begins with the script's name and goes through the shell, so it is split at spaces. Error
// output is merged in, so a failing script's message appears in the test log. A nonzero exit is
// recorded as a failure, but the output is still returned.
std::string Peer(const std::string& args) {
  int rc = -1;
  std::string out = Run(std::string(XBASE_PEERS) + "/" + args + " 2>&1", &rc);
  EXPECT_EQ(rc, 0) << args << "\n" << out;
  return out;
}

// Literals here are UTF-8 while the columns are compared as code page 1252, where ë takes one byte
// instead of two and € one instead of three.
std::string Cp1252(const std::string& utf8) { return Utf8ToCp1252(utf8); }

TEST(PeerTest, Python3DbfReadsOurTable) {
  test::TempDir dir;
  const std::string path = dir.path() + "/PEOPLE.DBF";
  std::vector<FieldDef> fields;
  ASSERT_TRUE(
      ParseFieldList("NAME,Char,20;RATE,Numeric,10,2;BORN,Date;OK,Logical;NOTES,Memo;", &fields)
          .ok());
  ASSERT_TRUE(Table::Create(path, fields).ok());
  {
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::Open(path, OpenMode::kShared, &t).ok());
    auto c = t->NewCursor();
    struct Row {
      const char* name;
      double rate;
      int32_t born;
      bool ok;
      std::string notes;
    };
    // The values sit at limits: 9999999.99 fills all ten characters of RATE, one date is a leap
    // day, and a born of 0 stands for no date, which the peer prints as null.
    const std::vector<Row> rows = {
        {"Zoë Müller", 12.5, JulianDay(1980, 2, 29), true, std::string(3000, 'x')},
        {"Gone", 1, JulianDay(2001, 1, 1), false, "deleted"},
        {"Bob", -3.25, 0, false, ""},
        {"Ærøskøbing €", 9999999.99, JulianDay(1900, 1, 1), true, "two\r\nlines"},
    };
    for (const Row& r : rows) {
      ASSERT_TRUE(c->Append().ok());
      ASSERT_TRUE(c->SetString("NAME", Cp1252(r.name)).ok());
      ASSERT_TRUE(c->SetNumber("RATE", r.rate).ok());
      ASSERT_TRUE(c->SetDate("BORN", r.born).ok());
      ASSERT_TRUE(c->SetLogical("OK", r.ok).ok());
      ASSERT_TRUE(c->SetMemo("NOTES", r.notes).ok());
      ASSERT_TRUE(c->Post().ok());
    }
    ASSERT_TRUE(c->Go(2).ok());
    // Deleting only marks the record: it keeps its number, so the next row is still 3, and the
    // dump lists it with true in front.
    ASSERT_TRUE(c->Delete().ok());
    // A memo that grows past its blocks, and one that shrinks.
    ASSERT_TRUE(c->Go(3).ok());
    ASSERT_TRUE(c->Edit().ok());
    ASSERT_TRUE(c->SetMemo("NOTES", std::string(700, 'y')).ok());
    ASSERT_TRUE(c->Post().ok());
  }
  const std::vector<std::string> expected = {
      R"(["NAME C 20 0", "RATE N 10 2", "BORN D 8 0", "OK L 1 0", "NOTES M 10 0"])",
      R"([false, "Zo\u00eb M\u00fcller", 12.5, "1980-02-29", true, ")" + std::string(3000, 'x') +
          R"("])",
      R"([true, "Gone", 1.0, "2001-01-01", false, "deleted"])",
      R"([false, "Bob", -3.25, null, false, ")" + std::string(700, 'y') + R"("])",
      R"([false, "\u00c6r\u00f8sk\u00f8bing \u20ac", 9999999.99, "1900-01-01", true, "two\r\nlines"])",
  };
  EXPECT_EQ(Lines(Peer("dbf_peer.py dump " + path)), expected);
}

TEST(PeerTest, WeReadPython3DbfTable) {
  test::TempDir dir;
  const std::string path = dir.path() + "/THEIRS.DBF";
  Peer("dbf_peer.py make " + path);
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::Open(path, OpenMode::kShared, &t).ok());
  auto c = t->NewCursor();
  std::vector<std::string> got;
  ASSERT_TRUE(test::ForEachRow(*c, [&] {
                std::string memo;
                EXPECT_TRUE(c->GetMemo("NOTES", &memo).ok());
                std::ostringstream row;
                // A stream prints a double with six significant digits, so a value near a hundred
                // million appears as 1e+08. GetString shows a blank date or logical as empty text,
                // which keeps a blank logical distinct from F.
                row << Cp1252ToUtf8(c->GetString("NAME")) << "|" << c->GetNumber("RATE") << "|"
                    << c->GetString("BORN") << "|" << c->GetString("OK") << "|" << memo.size();
                got.push_back(row.str());
              }).ok());
  const std::vector<std::string> expected = {
      "Zoë Müller|12.5|19800229|T|1500",
      "Bob|-3.25||F|0",
      "Ærøskøbing €|1e+08|19000101||12",
  };
  EXPECT_EQ(got, expected);  // the deleted second row is not visible
  // Go takes record numbers, which count the deleted second row, so the third visible row is
  // record 4.
  ASSERT_TRUE(c->Go(4).ok());
  std::string memo;
  ASSERT_TRUE(c->GetMemo("NOTES", &memo).ok());
  EXPECT_EQ(memo, "short\r\nlines");
  // And we can go on writing their file.
  ASSERT_TRUE(c->Edit().ok());
  ASSERT_TRUE(c->SetMemo("NOTES", std::string(5000, 'z')).ok());
  ASSERT_TRUE(c->Post().ok());
  // The cursor goes before the table it came from, and both are gone before the peer opens the
  // file.
  c.reset();
  t.reset();
  std::vector<std::string> lines = Lines(Peer("dbf_peer.py dump " + path));
  // One line for the fields and one for each of four records, the deleted one included, so
  // lines[4] is the record just edited.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[4].find(std::string(5000, 'z')), std::string::npos);
}

// Reads bytes as unsigned so that those from 0x80 up index kDigits correctly: 0x1A gives "1a" and
// 0xFF gives "ff". Empty input gives "-", so an empty object still has a visible line.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out.empty() ? "-" : out;
}

// Stored objects in a General column: python3-dbf sees the type letter and
// every byte we wrote (NULs, 0x1A, high bytes, several blocks), and we read
// what it wrote the same way.
TEST(PeerTest, GeneralColumnsBothWays) {
  test::TempDir dir;
  std::string all;
  // 768 bytes run through every byte value three times, so a byte that ends or alters the data
  // early would show.
  for (int i = 0; i < 256 * 3; ++i) all += char(i % 256);
  const std::vector<std::pair<std::string, std::string>> objects = {
      {"all bytes", all}, {"empty", ""}, {"zeros", std::string(70, '\0')}};
  // The list starts with the column's type letter, followed by one hex line per object. It serves
  // both directions, so the peer's own table must hold the same three objects in the same order.
  std::vector<std::string> expected = {"G"};
  for (const auto& [desc, bytes] : objects) expected.push_back(Hex(bytes));

  const std::string ours = dir.path() + "/OURS.DBF";
  std::vector<FieldDef> fields;
  ASSERT_TRUE(ParseFieldList("DOC_DESC,Char,20;DOCUMENT,General;", &fields).ok());
  ASSERT_TRUE(Table::Create(ours, fields).ok());
  {
    std::unique_ptr<Table> t;
    ASSERT_TRUE(Table::Open(ours, OpenMode::kShared, &t).ok());
    auto c = t->NewCursor();
    for (const auto& [desc, bytes] : objects) {
      ASSERT_TRUE(c->Append().ok());
      ASSERT_TRUE(c->SetString("DOC_DESC", desc).ok());
      ASSERT_TRUE(c->SetMemo("DOCUMENT", bytes).ok());
      ASSERT_TRUE(c->Post().ok());
    }
  }
  EXPECT_EQ(Lines(Peer("dbf_peer.py objects " + ours + " DOCUMENT")), expected);

  const std::string theirs = dir.path() + "/THEIRS.DBF";
  Peer("dbf_peer.py general " + theirs);
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::Open(theirs, OpenMode::kShared, &t).ok());
  // The type letter is read from the second column, so the peer's table must have its General
  // column at index 1.
  std::vector<std::string> got = {std::string(1, t->fields()[1].type)};
  auto c = t->NewCursor();
  ASSERT_TRUE(test::ForEachRow(*c, [&] {
                std::string memo;
                EXPECT_TRUE(c->GetMemo("DOCUMENT", &memo).ok());
                got.push_back(Hex(memo));
              }).ok());
  EXPECT_EQ(got, expected);
}

// A tag built in bulk and then changed row by row (splits, emptied leaves,
// compressed keys) reads in the same order through DBD::XBase as through us.
TEST(PeerTest, DbdXBaseWalksOurTagsInOurOrder) {
  test::TempDir dir;
  const std::string path = dir.path() + "/TRANSACT.DBF";
  std::vector<FieldDef> fields;
  ASSERT_TRUE(
      ParseFieldList("EMP_HID,Numeric,10,0;TRANS_HID,Numeric,10,0;START_DATE,Date;NAME,Char,20;",
                     &fields)
          .ok());
  ASSERT_TRUE(Table::Create(path, fields).ok());
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::Open(path, OpenMode::kShared, &t).ok());
  auto c = t->NewCursor();
  // A fixed seed makes every run use the same rows and edits, so a failure can be repeated.
  std::mt19937 rng(7);
  // TRANS_HID gets the row's own number, which identifies it in the comparison below. EMP_HID has
  // 300 possible values and NAME 50, so many keys repeat in the NAME tag and the order of equal
  // keys is compared too.
  auto add = [&](int i) {
    ASSERT_TRUE(c->Append().ok());
    ASSERT_TRUE(c->SetNumber("EMP_HID", double(rng() % 300)).ok());
    ASSERT_TRUE(c->SetNumber("TRANS_HID", double(i)).ok());
    ASSERT_TRUE(c->SetDate("START_DATE", JulianDay(2024, 1, 1) + int32_t(rng() % 700)).ok());
    ASSERT_TRUE(c->SetString("NAME", "NAME" + std::to_string(rng() % 50)).ok());
    ASSERT_TRUE(c->Post().ok());
  };
  for (int i = 1; i <= 1500; ++i) add(i);
  // The tags are added with 1500 rows present; the 2500 rows after that go into the existing tags
  // one at a time.
  ASSERT_TRUE(t->AddTag("EMP_HID", "STR(EMP_HID,10)+DTOS(START_DATE)").ok());
  ASSERT_TRUE(t->AddTag("TRANS_HID", "TRANS_HID").ok());
  ASSERT_TRUE(t->AddTag("NAME", "UPPER(NAME)").ok());
  for (int i = 1501; i <= 4000; ++i) add(i);
  for (int i = 0; i < 800; ++i) {
    ASSERT_TRUE(c->Go(1 + rng() % 4000).ok());
    // The same number can be drawn again after its row was deleted; a draw that leaves the cursor
    // at Eof has no row to change.
    if (c->Eof()) continue;
    // Odd turns delete, even turns change the date. Original dates end by 2025-11-30, so a date
    // from June 2026 on moves the row's EMP_HID key behind the original dates of the same
    // employee, while its other two keys stay the same.
    if (i % 2) {
      ASSERT_TRUE(c->Delete().ok());
    } else {
      ASSERT_TRUE(c->Edit().ok());
      ASSERT_TRUE(c->SetDate("START_DATE", JulianDay(2026, 6, 1) + int32_t(rng() % 30)).ok());
      ASSERT_TRUE(c->Post().ok());
    }
  }
  const std::string cdx = dir.path() + "/TRANSACT.CDX";
  struct Case {
    const char* tag;
    const char* type;
  };
  for (const Case& k : {Case{"EMP_HID", "char"}, Case{"TRANS_HID", "num"}, Case{"NAME", "char"}}) {
    ASSERT_TRUE(c->SetOrder(k.tag).ok());
    std::vector<std::string> ours;
    ASSERT_TRUE(test::ForEachRow(*c, [&] {
                  // Each row is written as its whole TRANS_HID, without decimals, to match the
                  // text the peer prints for that column.
                  ours.push_back(std::to_string(long(c->GetNumber("TRANS_HID"))));
                }).ok());
    // t is still open while the peer reads, so posted changes must already be visible in the files
    // to another process. The peer is given the key type along with the tag name.
    std::vector<std::string> theirs = Lines(Peer(std::string("cdx_peer.pl ") + path + " " + cdx +
                                                 " " + k.tag + " " + k.type + " TRANS_HID"));
    // Comparing the lists as vectors checks order as well as content, so a missing, extra or
    // swapped row fails.
    EXPECT_EQ(theirs, ours) << k.tag;
  }
}

}  // namespace
}  // namespace xbase
