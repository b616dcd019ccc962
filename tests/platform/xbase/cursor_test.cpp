// Cursors: moves, orders, scopes, filters, every seek kind, editing and its
// locks, several cursors and several table handles, and tags kept right
// through random changes (checked against a sort of the rows).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "test_util.h"
#include "xbase/internal/coding.h"
#include "xbase/xbase.h"

namespace xbase {
namespace {

namespace fs = std::filesystem;

// The lock offsets in RecordLocksSitAtFoxProOffsets are worked out from these five fields and
// their widths (a 193-byte header, 38-byte records), so a change here has to be carried over
// there.
constexpr const char* kFields =
    "NAME,Char,10;NUM,Numeric,8,2;WHEN,Date;EMP,Numeric,10,0;OK,Logical;";

// Values for one row as Add writes them. OK has no member here, so it stays as Append left it.
struct Row {
  std::string name;
  double num;
  int32_t when;
  int emp;
};

// Computed at start-up, and kPeople further down uses it. Within one source file such objects are
// initialised from top to bottom, so this has to stay above kPeople.
const int32_t kDay = JulianDay(2024, 1, 1);

// GoogleTest makes a new fixture object for each test, so a test starts with its own directory and
// an empty table without tags, opened shared as t_.
class CursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<FieldDef> f;
    ASSERT_TRUE(ParseFieldList(kFields, &f).ok());
    path_ = dir_.path() + "/T.DBF";
    ASSERT_TRUE(Table::Create(path_, f).ok());
    t_ = Open();
  }
  void TearDown() override {
    // Cursors go before the handles that made them, because a cursor dropped in the middle of an
    // edit still has a record lock to release on its table.
    cursors_.clear();
    others_.clear();
    t_.reset();
  }

  std::unique_ptr<Table> Open(OpenMode mode = OpenMode::kShared) {
    std::unique_ptr<Table> t;
    Status s = Table::Open(path_, mode, &t);
    EXPECT_TRUE(s.ok()) << s.ToString();
    return t;
  }
  // A second handle of the table, as another process has; lives to the end.
  Table* OpenOther() {
    // The vector owns the handle and the caller gets a plain pointer. Growth of the vector moves
    // the owning pointers, not the tables, so pointers handed out earlier stay valid until
    // TearDown.
    others_.push_back(Open());
    return others_.back().get();
  }
  // The cursor is owned by cursors_ and opened on t_ unless another handle is given. Tests that
  // call cursors_.pop_back() destroy the cursor made last, and Add makes one too, so no call to
  // either may slip in between.
  Cursor* NewCursor(Table* t = nullptr) {
    cursors_.push_back((t ? t : t_.get())->NewCursor());
    return cursors_.back().get();
  }
  // Appends the rows in the order given, so in a new table the first one becomes record 1. A
  // failed ASSERT here leaves this helper but not the test that called it.
  void Add(const std::vector<Row>& rows, Table* t = nullptr) {
    Cursor* c = NewCursor(t);
    for (const Row& r : rows) {
      ASSERT_TRUE(c->Append().ok());
      ASSERT_TRUE(c->SetString("NAME", r.name).ok());
      ASSERT_TRUE(c->SetNumber("NUM", r.num).ok());
      ASSERT_TRUE(c->SetDate("WHEN", r.when).ok());
      ASSERT_TRUE(c->SetNumber("EMP", r.emp).ok());
      ASSERT_TRUE(c->Post().ok());
    }
  }
  // NAME of every visible row from the current position on.
  static std::vector<std::string> Rest(Cursor* c) {
    // Begins with the row the cursor stands on, without moving first, and leaves the cursor at
    // Eof. That lets a test check where a walk goes on after a seek.
    std::vector<std::string> out;
    while (!c->Eof()) {
      out.push_back(c->GetString("NAME"));
      EXPECT_TRUE(c->Next().ok());
    }
    return out;
  }
  static std::vector<std::string> Walk(Cursor* c) {
    EXPECT_TRUE(c->First().ok());
    return Rest(c);
  }
  // The names come out in the order walked, last row first, so the result is the reverse of Walk,
  // and the cursor ends at Bof.
  static std::vector<std::string> WalkBack(Cursor* c) {
    std::vector<std::string> out;
    EXPECT_TRUE(c->Last().ok());
    while (!c->Bof()) {
      out.push_back(c->GetString("NAME"));
      EXPECT_TRUE(c->Prior().ok());
    }
    return out;
  }
  static uint32_t CountOf(Cursor* c) {
    uint32_t n = 0;
    EXPECT_TRUE(c->Count(&n).ok());
    return n;
  }
  // Marks row `recno` deleted behind the engine's back, as a tool that
  // leaves deleted rows in its tags does.
  void MarkDeletedInFile(uint32_t recno) {
    // The header holds its own length at byte 8 and the record length at byte 10, both
    // little-endian 16-bit. With 193 and 38, record 4 begins at 193 + 3 * 38 = 307, and its first
    // byte is the deletion flag, set by '*'. The seek is also what lets the stream change from
    // reading to writing.
    std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
    char h[12];
    f.read(h, sizeof h);
    uint16_t hl = coding::GetLE16(reinterpret_cast<uint8_t*>(h) + 8);
    uint16_t rl = coding::GetLE16(reinterpret_cast<uint8_t*>(h) + 10);
    f.seekp(hl + std::streamoff(recno - 1) * rl);
    f.put('*');
  }

  // Members are destroyed in reverse order, so the directory, declared first, outlives the tables
  // and cursors that have files open in it.
  test::TempDir dir_;
  std::string path_;
  std::unique_ptr<Table> t_;
  std::vector<std::unique_ptr<Table>> others_;
  std::vector<std::unique_ptr<Cursor>> cursors_;
};

// Tests name these rows by record number, 1 to 6, so their order matters. CLARK appears twice (1
// and 6) to test duplicates, BAKER is a prefix of BAKERY to test padding and partial keys, and
// DAVIS has a negative NUM to test number ordering.
const std::vector<Row> kPeople = {
    {"CLARK", 3, kDay + 30, 2}, {"ADAMS", 1, kDay + 10, 1}, {"BAKERY", 2.5, kDay + 20, 1},
    {"DAVIS", -4, kDay + 5, 3}, {"BAKER", 2, kDay, 2},      {"CLARK", 7, kDay + 40, 1},
};

using Names = std::vector<std::string>;

TEST_F(CursorTest, NaturalOrderMovesAndEnds) {
  Cursor* c = NewCursor();
  // Bof and Eof are both true when there is no row to stand on, before the first move as well as
  // in an empty table. Once rows exist, the checks below see one of them at a time.
  EXPECT_TRUE(c->Bof() && c->Eof());  // not positioned yet
  ASSERT_TRUE(c->First().ok());
  EXPECT_TRUE(c->Bof() && c->Eof());  // empty table
  Add(kPeople);
  EXPECT_EQ(Walk(c), (Names{"CLARK", "ADAMS", "BAKERY", "DAVIS", "BAKER", "CLARK"}));
  EXPECT_TRUE(c->Eof());
  EXPECT_FALSE(c->Bof());
  // Past the last row the record number is 0, which the seek tables below use to mean Eof.
  EXPECT_EQ(c->RecNo(), 0u);
  EXPECT_EQ(c->GetString("NAME"), "");  // no row: blank values
  EXPECT_EQ(c->GetNumber("NUM"), 0);
  EXPECT_TRUE(c->IsBlank("WHEN"));
  ASSERT_TRUE(c->Next().ok());
  EXPECT_TRUE(c->Eof());  // stays
  ASSERT_TRUE(c->Prior().ok());
  EXPECT_EQ(c->RecNo(), 6u);  // from Eof to the last row
  ASSERT_TRUE(c->First().ok());
  ASSERT_TRUE(c->Prior().ok());
  EXPECT_TRUE(c->Bof());
  EXPECT_FALSE(c->Eof());
  // A second Prior at Bof succeeds and stays there, the mirror image of Next at Eof above.
  ASSERT_TRUE(c->Prior().ok());
  EXPECT_TRUE(c->Bof());
  ASSERT_TRUE(c->Next().ok());
  EXPECT_EQ(c->RecNo(), 1u);  // from Bof to the first row
  EXPECT_EQ(WalkBack(c), (Names{"CLARK", "BAKER", "DAVIS", "BAKERY", "ADAMS", "CLARK"}));
}

TEST_F(CursorTest, DeletedRowsAreNeverVisible) {
  Add(kPeople);
  ASSERT_TRUE(t_->AddTag("NAME", "NAME").ok());
  Cursor* c = NewCursor();
  ASSERT_TRUE(c->Go(1).ok());
  // Row 1 is deleted through the cursor, which keeps the tag in step. Row 4 is flagged in the
  // table file alone, so its tag entry remains, and the walk, count and seek have to look at the
  // row itself to leave it out.
  ASSERT_TRUE(c->Delete().ok());
  MarkDeletedInFile(4);  // DAVIS: still in the tag, deleted in the table
  EXPECT_EQ(Walk(c), (Names{"ADAMS", "BAKERY", "BAKER", "CLARK"}));
  EXPECT_EQ(CountOf(c), 4u);
  ASSERT_TRUE(c->SetOrder("NAME").ok());
  EXPECT_EQ(Walk(c), (Names{"ADAMS", "BAKER", "BAKERY", "CLARK"}));
  EXPECT_EQ(WalkBack(c), (Names{"CLARK", "BAKERY", "BAKER", "ADAMS"}));
  EXPECT_EQ(CountOf(c), 4u);
  // Starts as the opposite of the expected answer, so a Seek that returned without setting it
  // would fail the check.
  bool found = true;
  ASSERT_TRUE(c->Seek(TextValue("DAVIS"), SeekMode::kExact, &found).ok());
  EXPECT_FALSE(found);
  // Rows 1 and 4 are deleted, while 0, 7 and 1000 lie outside records 1 to 6. Go treats them
  // alike: it succeeds and leaves the cursor at Eof.
  for (uint32_t r : {1u, 4u, 0u, 7u, 1000u}) {
    SCOPED_TRACE(r);
    ASSERT_TRUE(c->Go(r).ok());
    EXPECT_TRUE(c->Eof());
  }
  ASSERT_TRUE(c->Go(6).ok());
  EXPECT_EQ(c->GetNumber("NUM"), 7);
  // Go picks a row by number and still works under the NAME order, so the key is there to read,
  // padded with blanks to the field's ten characters.
  EXPECT_EQ(c->Key(), "CLARK     ");
}

// One seek and its expected outcome. Value carries both a text and a number, so one table can
// serve character, number and date tags.
struct SeekCase {
  const char* tag;
  SeekMode mode;
  Value key;
  bool found;
  int recno;  // where the cursor is after the seek, 0 = Eof
};

TEST_F(CursorTest, EverySeekKind) {
  Add(kPeople);  // rows 1..6: CLARK ADAMS BAKERY DAVIS BAKER CLARK
  ASSERT_TRUE(t_->AddTag("NAME", "NAME").ok());
  // The tag options are given by position: unique, descending, then a condition that a row must
  // meet to be in the tag.
  ASSERT_TRUE(t_->AddTag("DNAME", "NAME", {false, true, ""}).ok());
  ASSERT_TRUE(t_->AddTag("NUM", "NUM").ok());
  ASSERT_TRUE(t_->AddTag("WHEN", "WHEN").ok());
  // Ascending, the names run ADAMS, BAKER, BAKERY, CLARK, CLARK, DAVIS. An exact key is padded to
  // full width, so "BAK" finds nothing, and a failed exact or prefix seek ends at Eof. A nearest
  // seek goes on to the next key in walking order: "BZ" lands on CLARK (row 1) ascending but on
  // BAKERY (row 3) descending, with found false. Nearest "B" reports found because BAKER begins
  // with it.
  const SeekCase cases[] = {
      {"NAME", SeekMode::kExact, TextValue("BAKER"), true, 5},
      {"NAME", SeekMode::kExact, TextValue("BAKER     "), true, 5},
      {"NAME", SeekMode::kExact, TextValue("BAK"), false, 0},
      {"NAME", SeekMode::kExact, TextValue("CLARK"), true, 1},  // duplicates: lowest record first
      {"NAME", SeekMode::kExact, TextValue("ZULU"), false, 0},
      {"NAME", SeekMode::kPrefix, TextValue("BAK"), true, 5},
      {"NAME", SeekMode::kPrefix, TextValue("BAKERY"), true, 3},
      {"NAME", SeekMode::kPrefix, TextValue("BZ"), false, 0},
      {"NAME", SeekMode::kPrefix, TextValue(""), true, 2},
      {"NAME", SeekMode::kNearest, TextValue("BZ"), false, 1},
      {"NAME", SeekMode::kNearest, TextValue("AAA"), false, 2},  // before the first key
      {"NAME", SeekMode::kNearest, TextValue("B"), true, 5},
      {"NAME", SeekMode::kNearest, TextValue("ZZZ"), false, 0},  // past the last key
      {"DNAME", SeekMode::kExact, TextValue("BAKER"), true, 5},
      {"DNAME", SeekMode::kExact, TextValue("CLARK"), true,
       6},  // walked backwards: highest record first
      {"DNAME", SeekMode::kPrefix, TextValue("BAK"), true, 3},  // first in descending order
      {"DNAME", SeekMode::kPrefix, TextValue("BZ"), false, 0},
      {"DNAME", SeekMode::kNearest, TextValue("BZ"), false, 3},  // first key at or below
      {"DNAME", SeekMode::kNearest, TextValue("ZZZ"), false, 4},
      {"DNAME", SeekMode::kNearest, TextValue("AAA"), false, 0},
      {"NUM", SeekMode::kExact, NumberValue(2.5), true, 3},
      {"NUM", SeekMode::kExact, NumberValue(2.6), false, 0},
      {"NUM", SeekMode::kExact, NumberValue(-4), true, 4},
      {"NUM", SeekMode::kNearest, NumberValue(2.6), false, 1},
      {"NUM", SeekMode::kNearest, NumberValue(-100), false, 4},
      {"NUM", SeekMode::kNearest, NumberValue(7), true, 6},
      {"NUM", SeekMode::kNearest, NumberValue(7.01), false, 0},
      {"WHEN", SeekMode::kExact, DateValue(kDay + 20), true, 3},
      {"WHEN", SeekMode::kNearest, DateValue(kDay + 11), false, 3},  // the YEAR_END kind of search
      {"WHEN", SeekMode::kNearest, NumberValue(kDay + 11), false, 3},
      {"WHEN", SeekMode::kNearest, DateValue(kDay + 41), false, 0},
  };
  Cursor* c = NewCursor();
  for (const SeekCase& sc : cases) {
    SCOPED_TRACE(std::string(sc.tag) + " " + sc.key.str + " " + std::to_string(sc.key.num) + " " +
                 std::to_string(int(sc.mode)));
    ASSERT_TRUE(c->SetOrder(sc.tag).ok());
    // Puts the cursor on a row before the seek, so that Eof after a miss is the work of the seek
    // and not a leftover from the case before.
    ASSERT_TRUE(c->First().ok());
    bool found = !sc.found;
    ASSERT_TRUE(c->Seek(sc.key, sc.mode, &found).ok());
    EXPECT_EQ(found, sc.found);
    EXPECT_EQ(c->RecNo(), uint32_t(sc.recno));
    EXPECT_EQ(c->Eof(), sc.recno == 0);
  }
  // After a seek, the walk goes on in the order.
  ASSERT_TRUE(c->SetOrder("NAME").ok());
  bool found = false;
  ASSERT_TRUE(c->Seek(TextValue("BAKERY"), SeekMode::kExact, &found).ok());
  EXPECT_EQ(Rest(c), (Names{"BAKERY", "CLARK", "CLARK", "DAVIS"}));
  // A number cannot be a key in a character tag, so the seek is refused with an error instead of
  // reporting that nothing was found.
  EXPECT_EQ(c->Seek(NumberValue(1), SeekMode::kExact, &found).code(), ErrorCode::kInvalidArgument);
  ASSERT_TRUE(c->SetOrder("").ok());
  // An empty tag name goes back to record order, where there are no keys to seek.
  EXPECT_EQ(c->Seek(TextValue("A"), SeekMode::kExact, &found).number(), 5016);
}

TEST_F(CursorTest, SeekLastWithinPrefix) {
  Add(kPeople);
  ASSERT_TRUE(t_->AddTag("NAME", "NAME").ok());
  ASSERT_TRUE(t_->AddTag("DNAME", "NAME", {false, true, ""}).ok());
  // Last means last in walking order: "BAK" gives BAKERY (row 3) ascending but BAKER (row 5)
  // descending. The blank in "BAKER " counts, since it matches the padding of BAKER and shuts out
  // BAKERY. An empty prefix matches the whole tag, so the ascending answer is its last entry,
  // DAVIS.
  struct Case {
    const char* tag;
    const char* prefix;
    bool found;
    int recno;
  } cases[] = {
      {"NAME", "CLARK", true, 6},  {"NAME", "BAK", true, 3},  {"NAME", "B", true, 3},
      {"NAME", "BAKER ", true, 5}, {"NAME", "Q", false, 0},   {"NAME", "ZZ", false, 0},
      {"NAME", "", true, 4},       {"DNAME", "BAK", true, 5}, {"DNAME", "CLARK", true, 1},
      {"DNAME", "A0", false, 0},
  };
  Cursor* c = NewCursor();
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.tag) + " '" + k.prefix + "'");
    ASSERT_TRUE(c->SetOrder(k.tag).ok());
    bool found = !k.found;
    ASSERT_TRUE(c->SeekLast(TextValue(k.prefix), &found).ok());
    EXPECT_EQ(found, k.found);
    EXPECT_EQ(c->RecNo(), uint32_t(k.recno));
  }
}

TEST_F(CursorTest, ScopesWithPartialKeys) {
  // The absence tag's shape: employee id in 10 characters, then yyyymmdd.
  Add(kPeople);
  Add({{"EVANS", 5, kDay + 15, 1}, {"FOX", 6, kDay + 25, 11}});
  // STR pads the number on the left, so text order agrees with number order: employee 2 sorts
  // before 11. The key is 10 + 8 = 18 characters, and a scope may give just the first part of it.
  ASSERT_TRUE(t_->AddTag("EMP_HID", "STR(EMP,10)+DTOS(WHEN)").ok());
  ASSERT_TRUE(t_->AddTag("DEMP", "STR(EMP,10)+DTOS(WHEN)", {false, true, ""}).ok());
  Cursor* c = NewCursor();
  EXPECT_EQ(c->SetScope(TextValue("a"), TextValue("b")).number(), 5016);  // natural order
  ASSERT_TRUE(c->SetOrder("EMP_HID").ok());
  const std::string one = "         1";
  // With the same partial key at both ends, the scope takes in the keys that begin with it. The
  // upper bound therefore covers longer keys too, not just those that sort at or below the ten
  // characters.
  ASSERT_TRUE(c->SetScope(TextValue(one), TextValue(one)).ok());
  EXPECT_TRUE(c->has_scope());
  EXPECT_EQ(Walk(c), (Names{"ADAMS", "EVANS", "BAKERY", "CLARK"}));
  EXPECT_EQ(WalkBack(c), (Names{"CLARK", "BAKERY", "EVANS", "ADAMS"}));
  EXPECT_EQ(CountOf(c), 4u);
  bool empty = true;
  ASSERT_TRUE(c->IsEmpty(&empty).ok());
  EXPECT_FALSE(empty);

  // A date range inside one employee, as the holiday-year scope does.
  ASSERT_TRUE(c->SetScope(TextValue(one + JulianDayToDtos(kDay + 11)),
                          TextValue(one + JulianDayToDtos(kDay + 20)))
                  .ok());
  EXPECT_EQ(Walk(c), (Names{"EVANS", "BAKERY"}));
  // Seeks stay inside the scope: before it lands on its first row, after it is Eof.
  bool found = true;
  // The bare employee key sorts before the scope's lower bound. Without the scope the nearest row
  // would be ADAMS; with it the seek begins at EVANS.
  ASSERT_TRUE(c->Seek(TextValue(one), SeekMode::kNearest, &found).ok());
  EXPECT_EQ(c->GetString("NAME"), "EVANS");
  // This key does exist, as the CLARK in row 6, but it lies beyond the upper bound, so the seek
  // must report a miss.
  ASSERT_TRUE(c->Seek(TextValue(one + JulianDayToDtos(kDay + 40)), SeekMode::kExact, &found).ok());
  EXPECT_FALSE(found);
  EXPECT_TRUE(c->Eof());
  // An employee without rows, and "1" must not take in "11".
  ASSERT_TRUE(c->SetScope(TextValue("         7"), TextValue("         7")).ok());
  EXPECT_EQ(CountOf(c), 0u);
  ASSERT_TRUE(c->IsEmpty(&empty).ok());
  EXPECT_TRUE(empty);
  ASSERT_TRUE(c->First().ok());
  // A scope without rows looks like an empty table: both ends are true at once.
  EXPECT_TRUE(c->Eof() && c->Bof());
  // Employee 11 is eight blanks and "11", employee 1 is nine blanks and "1", so neither padded key
  // is a prefix of the other.
  ASSERT_TRUE(c->SetScope(TextValue("        11"), TextValue("        11")).ok());
  EXPECT_EQ(Walk(c), (Names{"FOX"}));
  // Partial keys as a range: from the first entry of employee 2 to the last of employee 3, by date
  // within each employee.
  ASSERT_TRUE(c->SetScope(TextValue("         2"), TextValue("         3")).ok());
  EXPECT_EQ(Walk(c), (Names{"BAKER", "CLARK", "DAVIS"}));
  c->ClearScope();
  EXPECT_EQ(CountOf(c), 8u);

  // Descending: the scope is given in the walking order, high end first.
  ASSERT_TRUE(c->SetOrder("DEMP").ok());
  EXPECT_FALSE(c->has_scope());  // SetOrder clears it
  ASSERT_TRUE(c->SetScope(TextValue("         3"), TextValue("         2")).ok());
  EXPECT_EQ(Walk(c), (Names{"DAVIS", "CLARK", "BAKER"}));
  EXPECT_EQ(WalkBack(c), (Names{"BAKER", "CLARK", "DAVIS"}));
}

TEST_F(CursorTest, FiltersAndCounts) {
  Add(kPeople);
  ASSERT_TRUE(t_->AddTag("NAME", "NAME").ok());
  Cursor* c = NewCursor();
  int calls = 0;
  // The callback holds a reference to a local variable, so it must not run once this test body has
  // returned; ClearFilter below drops it while calls still exists.
  c->SetFilter([&calls](const Cursor& row) {
    ++calls;
    return row.GetNumber("NUM") > 1.5;
  });
  EXPECT_EQ(Walk(c), (Names{"CLARK", "BAKERY", "BAKER", "CLARK"}));
  EXPECT_GT(calls, 0);
  EXPECT_EQ(CountOf(c), 4u);
  ASSERT_TRUE(c->SetOrder("NAME").ok());
  EXPECT_EQ(Walk(c), (Names{"BAKER", "BAKERY", "CLARK", "CLARK"}));
  bool found = true;
  ASSERT_TRUE(c->Seek(TextValue("ADAMS"), SeekMode::kExact, &found).ok());
  EXPECT_FALSE(found);  // filtered out
  // ADAMS is the nearest key to "A" but the filter hides it, so the seek goes on along the order
  // to the next row that passes, BAKER.
  ASSERT_TRUE(c->Seek(TextValue("A"), SeekMode::kNearest, &found).ok());
  EXPECT_EQ(c->GetString("NAME"), "BAKER");

  // The expression alone would admit DAVIS with NUM -4, but the callback still demands more than
  // 1.5. The two CLARK rows, with 3 and 7, pass both. In the expression, 'CL' matches a longer
  // name that begins with it.
  ASSERT_TRUE(c->SetFilterExpression("NAME = 'CL' .OR. NUM < 0").ok());  // both filters apply
  EXPECT_EQ(Walk(c), (Names{"CLARK", "CLARK"}));
  EXPECT_EQ(CountOf(c), 2u);
  c->ClearFilter();
  // DAVIS appearing here shows that ClearFilter removed the callback as well as the expression,
  // since -4 would fail the callback.
  ASSERT_TRUE(c->SetFilterExpression("NUM < 0").ok());
  EXPECT_EQ(Walk(c), (Names{"DAVIS"}));
  // The first expression breaks off and cannot be parsed. The second is complete but yields a
  // number, and a filter has to yield a logical value.
  EXPECT_EQ(c->SetFilterExpression("NUM +").code(), ErrorCode::kBadExpression);
  EXPECT_EQ(c->SetFilterExpression("NUM + 1").code(), ErrorCode::kBadExpression);
  c->ClearFilter();
  EXPECT_EQ(CountOf(c), 6u);
}

TEST_F(CursorTest, DeleteMovesOn) {
  Add(kPeople);
  ASSERT_TRUE(t_->AddTag("NAME", "NAME").ok());
  ASSERT_TRUE(t_->AddTag("DNAME", "NAME", {false, true, ""}).ok());
  Cursor* c = NewCursor();
  ASSERT_TRUE(c->Go(3).ok());
  ASSERT_TRUE(c->Delete().ok());
  EXPECT_EQ(c->RecNo(), 4u);  // natural order: the next record
  ASSERT_TRUE(c->SetOrder("NAME").ok());
  bool found = false;
  // Equal keys are ordered by record number, so the seek stops on row 1, and deleting it moves to
  // row 6, the next entry in the tag, rather than to record 2.
  ASSERT_TRUE(c->Seek(TextValue("CLARK"), SeekMode::kExact, &found).ok());
  ASSERT_TRUE(c->Delete().ok());
  EXPECT_EQ(c->RecNo(), 6u);  // the other CLARK
  ASSERT_TRUE(c->Delete().ok());
  EXPECT_EQ(c->GetString("NAME"), "DAVIS");
  ASSERT_TRUE(c->Delete().ok());
  EXPECT_TRUE(c->Eof());
  EXPECT_EQ(c->Delete().code(), ErrorCode::kWrongState);  // no row
  ASSERT_TRUE(c->SetOrder("DNAME").ok());
  // Rows 3, 1, 6 and 4 are gone by now, which leaves BAKER (row 5) and ADAMS (row 2) in descending
  // order.
  EXPECT_EQ(Walk(c), (Names{"BAKER", "ADAMS"}));
  ASSERT_TRUE(c->First().ok());
  ASSERT_TRUE(c->Edit().ok());
  ASSERT_TRUE(c->Delete().ok());  // from edit state, under the edit's lock
  EXPECT_EQ(c->GetString("NAME"), "ADAMS");
  // Delete ends the edit, so the cursor can move again without a Post or Cancel.
  EXPECT_EQ(c->state(), CursorState::kBrowse);
  EXPECT_EQ(CountOf(c), 1u);
}

TEST_F(CursorTest, EditingStatesAndErrors) {
  Add(kPeople);
  ASSERT_TRUE(t_->AddTag("NAME", "NAME").ok());
  Cursor* c = NewCursor();
  ASSERT_TRUE(c->Go(2).ok());
  // Field setters and Post need an open edit or append; in browse state they are refused and the
  // row stays as it was.
  EXPECT_EQ(c->SetString("NAME", "X").code(), ErrorCode::kWrongState);
  EXPECT_EQ(c->Post().code(), ErrorCode::kWrongState);
  ASSERT_TRUE(c->Edit().ok());
  EXPECT_EQ(c->state(), CursorState::kEdit);
  // While an edit is open, a move, a change of order or an append is refused instead of silently
  // posting or dropping the changes. The edit itself stays open, as the setters below show.
  EXPECT_EQ(c->Next().code(), ErrorCode::kWrongState);
  EXPECT_EQ(c->SetOrder("NAME").code(), ErrorCode::kWrongState);
  EXPECT_EQ(c->Append().code(), ErrorCode::kWrongState);
  // With two decimals the number needs ten characters, "1234567.50", and the field has eight.
  // Numbers that do not fit are refused, while text that is too long, as in the NAME set below, is
  // cut to the field width.
  EXPECT_EQ(c->SetNumber("NUM", 1234567.5).code(),
            ErrorCode::kInvalidArgument);  // too wide for N 8,2
  EXPECT_EQ(c->GetNumber("NUM"), 1);       // unchanged
  EXPECT_EQ(c->SetNumber("NAME", 1).code(), ErrorCode::kInvalidArgument);
  EXPECT_EQ(c->SetString(99, "x").code(), ErrorCode::kInvalidArgument);
  EXPECT_EQ(c->SetString("NOSUCH", "x").code(), ErrorCode::kInvalidArgument);
  // Text given to a typed field has to parse as that type: "abc" is no number, and a date is
  // written yyyymmdd without dashes.
  EXPECT_EQ(c->SetString("NUM", "abc").code(), ErrorCode::kInvalidArgument);
  EXPECT_EQ(c->SetString("WHEN", "2024-01-01").code(), ErrorCode::kInvalidArgument);
  // Blanks around the number are ignored and it is rounded to the field's two decimals, so it
  // reads back as -12.35 further down.
  ASSERT_TRUE(c->SetString("NUM", " -12.345 ").ok());
  ASSERT_TRUE(c->SetString("WHEN", "20240229").ok());
  ASSERT_TRUE(c->SetString("OK", "Y").ok());
  ASSERT_TRUE(c->SetString("NAME", "AARON LONGER THAN TEN").ok());
  EXPECT_EQ(c->GetString("NAME"), "AARON LONG");
  ASSERT_TRUE(c->Post().ok());
  EXPECT_EQ(c->state(), CursorState::kBrowse);
  EXPECT_EQ(c->RecNo(), 2u);
  // Goes to the row again so that the checks below look at what Post stored and not at the values
  // left from editing.
  ASSERT_TRUE(c->Go(2).ok());
  EXPECT_DOUBLE_EQ(c->GetNumber("NUM"), -12.35);
  EXPECT_EQ(c->GetDate("WHEN"), JulianDay(2024, 2, 29));
  EXPECT_TRUE(c->GetLogical("OK"));
  // The logical field was set with "Y" but reads back as "T": different spellings of true come
  // back in one form.
  EXPECT_EQ(c->GetString("OK"), "T");

  // Cancel of an edit restores the buffer; of an append, the position.
  ASSERT_TRUE(c->Edit().ok());
  ASSERT_TRUE(c->SetString("NAME", "TEMP").ok());
  ASSERT_TRUE(c->Cancel().ok());
  EXPECT_EQ(c->GetString("NAME"), "AARON LONG");
  ASSERT_TRUE(c->SetOrder("NAME").ok());
  EXPECT_EQ(c->RecNo(), 2u);  // SetOrder kept the row
  ASSERT_TRUE(c->Next().ok());
  EXPECT_EQ(c->GetString("NAME"), "BAKER");  // ADAMS was the row renamed AARON
  ASSERT_TRUE(c->Append().ok());
  EXPECT_EQ(c->GetString("NAME"), "");  // a blank buffer
  EXPECT_TRUE(c->IsBlank("WHEN"));
  ASSERT_TRUE(c->SetString("NAME", "NEVER").ok());
  // The cursor stood on BAKER when Append began. Cancel returns there, Next goes on to BAKERY as
  // if nothing had happened, and the count below is still six.
  ASSERT_TRUE(c->Cancel().ok());
  EXPECT_EQ(c->GetString("NAME"), "BAKER");
  ASSERT_TRUE(c->Next().ok());
  EXPECT_EQ(c->GetString("NAME"), "BAKERY");
  ASSERT_TRUE(c->Prior().ok());
  EXPECT_EQ(CountOf(c), 6u);

  // A posted append is the current row, and moves go on from its key.
  ASSERT_TRUE(c->Append().ok());
  // BAKERX sorts between BAKER and BAKERY. From the new row Next therefore reaches BAKERY, and two
  // steps back pass BAKERX and reach BAKER, although the new record is number 7.
  ASSERT_TRUE(c->SetString("NAME", "BAKERX").ok());
  ASSERT_TRUE(c->Post().ok());
  EXPECT_EQ(c->RecNo(), 7u);
  EXPECT_EQ(c->Key(), "BAKERX    ");
  ASSERT_TRUE(c->Next().ok());
  EXPECT_EQ(c->GetString("NAME"), "BAKERY");
  ASSERT_TRUE(c->Prior().ok());
  ASSERT_TRUE(c->Prior().ok());
  EXPECT_EQ(c->GetString("NAME"), "BAKER");
}

TEST_F(CursorTest, LocateFromTheTop) {
  Add(kPeople);
  // Row 7 is in lower case, to show that comparison is by exact case unless options say otherwise,
  // and its date 0 is what the DateValue(0) case finds.
  Add({{"clarkson", 9, 0, 4}});
  Cursor* c = NewCursor();
  ASSERT_TRUE(t_->AddTag("NAME", "NAME").ok());
  ASSERT_TRUE(c->SetOrder("NAME").ok());
  // The terms must all hold in one row: NUM -4 is DAVIS and EMP 2 belongs to others, so that pair
  // finds nothing. Field names match in either case, and trailing blanks in a text value do not
  // count. The first option permits a match on the beginning of a field: "CLAR" fails without it
  // and finds row 1 with it.
  struct Case {
    std::vector<LocateTerm> terms;
    LocateOptions options;
    bool found;
    int recno;
  } cases[] = {
      {{{"NAME", TextValue("CLARK")}}, {}, true, 1},
      {{{"name", TextValue("CLARK  ")}, {"EMP", NumberValue(1)}}, {}, true, 6},
      {{{"NAME", TextValue("CLAR")}}, {}, false, 0},
      {{{"NAME", TextValue("CLAR")}}, {true, false}, true, 1},
      {{{"NAME", TextValue("clarks")}}, {true, true}, true, 7},
      {{{"NAME", TextValue("clarkson")}}, {}, true, 7},
      {{{"NAME", TextValue("CLARKSON")}}, {}, false, 0},
      {{{"NUM", NumberValue(2.5)}}, {}, true, 3},
      {{{"WHEN", DateValue(kDay + 5)}}, {}, true, 4},
      {{{"WHEN", DateValue(0)}}, {}, true, 7},
      {{{"NUM", NumberValue(-4)}, {"EMP", NumberValue(2)}}, {}, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.terms[0].field + " " + k.terms[0].value.str);
    bool found = !k.found;
    // The cases share one cursor and run one after another, some starting from the last row or
    // from Eof. Each search has to start again at the first row, or later cases would miss rows
    // that lie behind the cursor.
    ASSERT_TRUE(c->Locate(k.terms, k.options, &found).ok());
    EXPECT_EQ(found, k.found);
    EXPECT_EQ(c->RecNo(), uint32_t(k.recno));
  }
  bool found = false;
  // An unknown field, or a text value for a numeric field, is an error and not merely a search
  // without result.
  EXPECT_EQ(c->Locate({{"NOSUCH", TextValue("x")}}, {}, &found).code(),
            ErrorCode::kInvalidArgument);
  EXPECT_EQ(c->Locate({{"NUM", TextValue("x")}}, {}, &found).code(), ErrorCode::kInvalidArgument);
}

TEST_F(CursorTest, TwoCursorsAreIndependent) {
  Add(kPeople);
  ASSERT_TRUE(t_->AddTag("NAME", "NAME").ok());
  Cursor* a = NewCursor();
  Cursor* b = NewCursor();
  ASSERT_TRUE(a->SetOrder("NAME").ok());
  ASSERT_TRUE(a->First().ok());
  ASSERT_TRUE(b->Last().ok());
  // The filter is set while b already stands on row 6. That row has EMP 1 and passes, and setting
  // the filter does not move the cursor, as the checks on b below show.
  b->SetFilter([](const Cursor& r) { return r.GetNumber("EMP") == 1; });
  ASSERT_TRUE(a->Next().ok());
  EXPECT_EQ(a->GetString("NAME"), "BAKER");
  EXPECT_EQ(b->GetString("NAME"), "CLARK");
  EXPECT_EQ(b->RecNo(), 6u);
  EXPECT_EQ(CountOf(a), 6u);
  // Rows 2, 3 and 6 have EMP 1. The filter belongs to b, so a still counts six.
  EXPECT_EQ(CountOf(b), 3u);
  // a edits its row; b sees the change at its next move onto it.
  ASSERT_TRUE(a->Edit().ok());
  ASSERT_TRUE(a->SetNumber("EMP", 1).ok());
  // Row 5 has EMP 2 in the table while the new value sits in a's buffer. The filter judges the
  // stored row and hides it, so Go ends at Eof; after Post the same call finds it.
  ASSERT_TRUE(b->Go(5).ok());
  EXPECT_TRUE(b->Eof());  // not yet posted: EMP is still 2
  ASSERT_TRUE(a->Post().ok());
  ASSERT_TRUE(b->Go(5).ok());
  EXPECT_EQ(b->GetString("NAME"), "BAKER");
  // Count did not move either cursor.
  EXPECT_EQ(a->GetString("NAME"), "BAKER");
}

TEST_F(CursorTest, TwoHandlesSeeEachOthersChanges) {
  Add(kPeople);
  ASSERT_TRUE(t_->AddTag("NAME", "NAME").ok());
  Table* other = OpenOther();
  Cursor* mine = NewCursor();
  Cursor* theirs = NewCursor(other);
  Cursor* theirs_idx = NewCursor(other);
  ASSERT_TRUE(theirs_idx->SetOrder("NAME").ok());
  // Both cursors of the other handle stand on their last row before the append, so the next move
  // has to notice that the table and the tag have grown instead of stopping at Eof.
  ASSERT_TRUE(theirs->Last().ok());
  ASSERT_TRUE(theirs_idx->Last().ok());
  EXPECT_EQ(theirs_idx->GetString("NAME"), "DAVIS");

  // An append: the other handle's natural walk reaches it past its known
  // count, its index walk at the next move.
  Add({{"ZED", 8, kDay, 9}});
  ASSERT_TRUE(theirs->Next().ok());
  EXPECT_EQ(theirs->GetString("NAME"), "ZED");
  ASSERT_TRUE(theirs_idx->Next().ok());
  EXPECT_EQ(theirs_idx->GetString("NAME"), "ZED");
  uint32_t n = 0;
  ASSERT_TRUE(other->RecordCount(&n).ok());
  EXPECT_EQ(n, 7u);

  // An edit that moves the row in the order.
  ASSERT_TRUE(mine->Go(2).ok());
  ASSERT_TRUE(mine->Edit().ok());
  ASSERT_TRUE(mine->SetString("NAME", "YOUNG").ok());
  ASSERT_TRUE(mine->Post().ok());
  // YOUNG was ADAMS, formerly the first entry. If the other handle went on using an old copy of
  // the tag, First would still find the row at the front.
  ASSERT_TRUE(theirs_idx->First().ok());
  EXPECT_EQ(theirs_idx->GetString("NAME"), "BAKER");
  EXPECT_EQ(Walk(theirs_idx),
            (Names{"BAKER", "BAKERY", "CLARK", "CLARK", "DAVIS", "YOUNG", "ZED"}));

  // A delete under the other handle's current row: its next move skips it,
  // a refresh moves on.
  bool found = false;
  ASSERT_TRUE(theirs_idx->Seek(TextValue("CLARK"), SeekMode::kExact, &found).ok());
  // The seek stops on row 1. The row deleted next, 6, is the entry right after it, so the move
  // must skip it and reach DAVIS.
  ASSERT_EQ(theirs_idx->RecNo(), 1u);
  ASSERT_TRUE(mine->Go(6).ok());  // the second CLARK
  ASSERT_TRUE(mine->Delete().ok());
  ASSERT_TRUE(theirs_idx->Next().ok());
  EXPECT_EQ(theirs_idx->GetString("NAME"), "DAVIS");
  ASSERT_TRUE(mine->Go(4).ok());  // DAVIS
  ASSERT_TRUE(mine->Delete().ok());
  // DAVIS is the current row and has just been deleted. Refresh cannot show it again, so it takes
  // the next row in the order, YOUNG.
  ASSERT_TRUE(theirs_idx->Refresh().ok());
  EXPECT_EQ(theirs_idx->GetString("NAME"), "YOUNG");
  // Seven rows less the two deleted: BAKER, BAKERY, one CLARK, YOUNG and ZED.
  EXPECT_EQ(CountOf(theirs_idx), 5u);

  // Editing a row that went meanwhile is refused (and leaves no lock behind).
  ASSERT_TRUE(mine->Go(2).ok());  // YOUNG
  ASSERT_TRUE(mine->Delete().ok());
  EXPECT_EQ(theirs_idx->Edit().code(), ErrorCode::kWrongState);
  EXPECT_EQ(theirs_idx->state(), CursorState::kBrowse);
  // The refused edit leaves the cursor its place in the order, so the walk goes on from YOUNG's
  // key to ZED.
  ASSERT_TRUE(theirs_idx->Next().ok());
  EXPECT_EQ(theirs_idx->GetString("NAME"), "ZED");
}

TEST_F(CursorTest, TagsAddedByAnotherHandleAreKept) {
  Add(kPeople);
  Table* other = OpenOther();
  Cursor* mine = NewCursor();  // this handle opened the table without a .CDX
  ASSERT_TRUE(other->AddTag("NAME", "NAME").ok());
  // This append goes through the first handle, which had no index when it was opened. It must
  // notice the new tag and add its key there, or AAA would be missing from the walk below.
  Add({{"AAA", 1, kDay, 1}});
  ASSERT_TRUE(mine->SetOrder("NAME").ok());  // found although added elsewhere
  EXPECT_EQ(Walk(mine), (Names{"AAA", "ADAMS", "BAKER", "BAKERY", "CLARK", "CLARK", "DAVIS"}));
  // The first handle knows NAME by now but not NUM. Its edit of row 2 must still move the entry in
  // the new tag: 100 is the highest NUM, so ADAMS has to come last there.
  ASSERT_TRUE(other->AddTag("NUM", "NUM").ok());
  ASSERT_TRUE(mine->Go(2).ok());
  ASSERT_TRUE(mine->Edit().ok());
  ASSERT_TRUE(mine->SetNumber("NUM", 100).ok());
  ASSERT_TRUE(mine->Post().ok());
  Cursor* theirs = NewCursor(other);
  ASSERT_TRUE(theirs->SetOrder("NUM").ok());
  ASSERT_TRUE(theirs->Last().ok());
  EXPECT_EQ(theirs->GetString("NAME"), "ADAMS");
  EXPECT_EQ(CountOf(theirs), 7u);
}

TEST_F(CursorTest, RecordLocksRefuseOtherEditors) {
  Add(kPeople);
  Table* other = OpenOther();
  Cursor* a = NewCursor();
  Cursor* a2 = NewCursor();
  Cursor* b = NewCursor(other);
  ASSERT_TRUE(a->Go(1).ok());
  ASSERT_TRUE(a2->Go(1).ok());
  ASSERT_TRUE(b->Go(1).ok());
  // The record lock belongs to the cursor that edits. Another cursor is turned away with the same
  // error number whether it shares the handle or not, and Delete needs the lock just as Edit does.
  ASSERT_TRUE(a->Edit().ok());
  EXPECT_EQ(b->Edit().number(), 5035);   // another handle, as another process
  EXPECT_EQ(a2->Edit().number(), 5035);  // another cursor of the same handle
  EXPECT_EQ(b->Delete().number(), 5035);
  ASSERT_TRUE(b->Go(2).ok());
  ASSERT_TRUE(b->Edit().ok());  // other rows are free
  ASSERT_TRUE(b->Cancel().ok());
  ASSERT_TRUE(a->SetString("NAME", "CHANGED").ok());
  ASSERT_TRUE(a->Post().ok());
  // b's buffer is stale; Edit re-reads the row once it holds the lock.
  ASSERT_TRUE(b->Go(1).ok());
  // a changes the row again after b has loaded it. b goes on showing its buffered "CHANGED" until
  // Edit takes the lock and reads the row anew, so an edit cannot begin from old values.
  ASSERT_TRUE(a->Go(1).ok());
  ASSERT_TRUE(a->Edit().ok());
  ASSERT_TRUE(a->SetString("NAME", "LATEST").ok());
  ASSERT_TRUE(a->Post().ok());
  EXPECT_EQ(b->GetString("NAME"), "CHANGED");
  ASSERT_TRUE(b->Edit().ok());
  EXPECT_EQ(b->GetString("NAME"), "LATEST");
  // Destroying an editing cursor lets go of its lock.
  cursors_.pop_back();
  ASSERT_TRUE(a->Edit().ok());
  ASSERT_TRUE(a->Cancel().ok());
}

// Whether another process could lock one byte at `off` of the table (it asks
// the kernel itself, on a descriptor of its own).
bool OtherProcessCanLock(const std::string& path, uint64_t off) {
  // A child process is needed because ordinary fcntl locks do not conflict within one process and
  // are not inherited through fork. Opening and closing the file in the child also matters:
  // closing it in the parent could drop the parent's own locks.
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(path.c_str(), O_RDWR);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(off);
    fl.l_len = 1;
    // F_SETLK fails at once instead of waiting when the byte is taken. _exit ends the child
    // without running the parent's clean-up code, and the lock it may have gained goes with it. A
    // failed open counts as not lockable.
    _exit(fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0 ? 0 : 1);
  }
  int status = 0;
  // Waiting for the child gives the answer and makes sure its lock is gone before the test takes
  // its next step.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(CursorTest, RecordLocksSitAtFoxProOffsets) {
  Add(kPeople);
  Cursor* c = NewCursor();
  // Without a .CDX: 0x40000000 + header length + (recno - 1) x record length.
  const uint64_t header_length = 32 + 5 * 32 + 1, record_length = 1 + 10 + 8 + 8 + 10 + 1;
  const uint64_t row3 = 0x40000000ULL + header_length + 2 * record_length;
  ASSERT_TRUE(c->Go(3).ok());
  // Checked while free first, so that the refusal after Edit can only come from the edit's lock.
  EXPECT_TRUE(OtherProcessCanLock(path_, row3));
  ASSERT_TRUE(c->Edit().ok());
  EXPECT_FALSE(OtherProcessCanLock(path_, row3));
  // The next record's position must stay free, which shows that the lock does not reach beyond row
  // 3.
  EXPECT_TRUE(OtherProcessCanLock(path_, row3 + record_length));
  ASSERT_TRUE(c->Cancel().ok());
  EXPECT_TRUE(OtherProcessCanLock(path_, row3));
  // With a .CDX: 0x7FFFFFFE - recno.
  ASSERT_TRUE(t_->AddTag("NAME", "NAME").ok());
  // Adding the first tag changes the lock positions for a handle that is already open. Records now
  // count downwards one byte apart: row 3 is at 0x7FFFFFFB and row 4 at 0x7FFFFFFA.
  ASSERT_TRUE(c->Go(3).ok());
  ASSERT_TRUE(c->Edit().ok());
  EXPECT_FALSE(OtherProcessCanLock(path_, 0x7FFFFFFEULL - 3));
  EXPECT_TRUE(OtherProcessCanLock(path_, 0x7FFFFFFEULL - 4));
  ASSERT_TRUE(c->Post().ok());
  EXPECT_TRUE(OtherProcessCanLock(path_, 0x7FFFFFFEULL - 3));
  // An exclusive open holds every record and the header.
  cursors_.clear();
  // The shared handle is closed before the exclusive open is asked for, after its cursors, so c
  // must not be used from here on.
  t_.reset();
  t_ = Open(OpenMode::kExclusive);
  EXPECT_FALSE(OtherProcessCanLock(path_, 0x7FFFFFFEULL - 1));
  EXPECT_FALSE(OtherProcessCanLock(path_, 0x7FFFFFFEULL));
  // The exclusive open covers the positions used without an index as well, so programs that lock
  // by either scheme are kept out.
  EXPECT_FALSE(OtherProcessCanLock(path_, row3));
}

TEST_F(CursorTest, ExclusiveOpenStillLocksBetweenCursors) {
  Add(kPeople);
  // The cursors and the shared handle from SetUp have to go before the table is opened again for
  // exclusive use.
  cursors_.clear();
  t_.reset();
  t_ = Open(OpenMode::kExclusive);
  Cursor* a = NewCursor();
  Cursor* b = NewCursor();
  ASSERT_TRUE(a->Go(3).ok());
  ASSERT_TRUE(b->Go(3).ok());
  ASSERT_TRUE(a->Edit().ok());
  // No other process can edit here, yet two cursors of one handle could still overwrite each
  // other's changes, so the record lock between them must hold in this mode too.
  EXPECT_EQ(b->Edit().number(), 5035);
  ASSERT_TRUE(a->SetNumber("NUM", 42).ok());
  ASSERT_TRUE(a->Post().ok());
  ASSERT_TRUE(b->Edit().ok());
  // b loaded the row when NUM was 2.5. Seeing 42 shows that Edit reads the row again under an
  // exclusive open as well.
  EXPECT_EQ(b->GetNumber("NUM"), 42);
  ASSERT_TRUE(b->Post().ok());
  Add({{"NEW", 1, kDay, 1}});
  EXPECT_EQ(CountOf(a), 7u);
}

TEST_F(CursorTest, UniqueTagKeepsOneRowPerKeyAndRefills) {
  Add(kPeople);  // CLARK at rows 1 and 6
  // Rows 1 and 6 share the key CLARK, and the tag gets one entry for them, on the lower record, so
  // its walk has five rows for six in the table.
  ASSERT_TRUE(t_->AddTag("UNAME", "NAME", {true, false, ""}).ok());
  Cursor* c = NewCursor();
  ASSERT_TRUE(c->SetOrder("UNAME").ok());
  EXPECT_EQ(Walk(c), (Names{"ADAMS", "BAKER", "BAKERY", "CLARK", "DAVIS"}));
  bool found = false;
  ASSERT_TRUE(c->Seek(TextValue("CLARK"), SeekMode::kExact, &found).ok());
  EXPECT_EQ(c->RecNo(), 1u);
  ASSERT_TRUE(c->Delete().ok());  // the other CLARK takes its place
  ASSERT_TRUE(c->Seek(TextValue("CLARK"), SeekMode::kExact, &found).ok());
  ASSERT_TRUE(found);
  EXPECT_EQ(c->RecNo(), 6u);
  ASSERT_TRUE(c->Edit().ok());
  // Row 5 already holds the BAKER entry, so row 6 gives up CLARK and gets no entry at all. The row
  // still exists in the table but the walk through this tag has four names.
  ASSERT_TRUE(c->SetString("NAME", "BAKER").ok());  // a key another row holds
  ASSERT_TRUE(c->Post().ok());
  EXPECT_EQ(Walk(c), (Names{"ADAMS", "BAKER", "BAKERY", "DAVIS"}));
  ASSERT_TRUE(c->Seek(TextValue("BAKER"), SeekMode::kExact, &found).ok());
  EXPECT_EQ(c->RecNo(), 5u);
  ASSERT_TRUE(c->Edit().ok());
  // Row 5 gives up BAKER for ABLE. Another live row has that key, so the entry must pass to row 6
  // and not vanish.
  ASSERT_TRUE(c->SetString("NAME", "ABLE").ok());  // row 6 now holds BAKER
  ASSERT_TRUE(c->Post().ok());
  ASSERT_TRUE(c->Seek(TextValue("BAKER"), SeekMode::kExact, &found).ok());
  EXPECT_EQ(c->RecNo(), 6u);
  EXPECT_EQ(Walk(c), (Names{"ABLE", "ADAMS", "BAKER", "BAKERY", "DAVIS"}));
}

// Random appends, edits and deletes through two handles; after every batch
// each tag's walk (both ways) must equal a sort of the live rows.
TEST_F(CursorTest, TagsStayRightThroughRandomChanges) {
  ASSERT_TRUE(t_->AddTag("NAME", "NAME").ok());
  ASSERT_TRUE(t_->AddTag("NUM", "NUM", {false, true, ""}).ok());
  ASSERT_TRUE(t_->AddTag("EMP_HID", "STR(EMP,10)+DTOS(WHEN)").ok());
  // A conditional tag: an edit that takes NUM across zero must add or remove the row's entry, not
  // just move it.
  ASSERT_TRUE(t_->AddTag("POS", "NUM", {false, false, "NUM >= 0"}).ok());
  ASSERT_TRUE(t_->AddTag("UEMP", "EMP", {true, false, ""}).ok());
  Table* other = OpenOther();
  Table* handles[] = {t_.get(), other};
  std::map<uint32_t, Row> model;   // live rows by record number
  std::map<int, uint32_t> holder;  // UEMP: the row each EMP's entry belongs to
  // emplace does nothing when the key is there already, which is the rule for a unique tag: the
  // row that has the entry keeps it.
  auto unique_add = [&](uint32_t recno, int emp) { holder.emplace(emp, recno); };
  auto unique_remove = [&](uint32_t recno, int emp) {
    // A row that did not hold the entry can go without any change to the tag. Otherwise the scan
    // below looks for a successor; the map is sorted by record number, so the first match is the
    // lowest. Call this after the model has been updated.
    if (holder[emp] != recno) return;
    holder.erase(emp);
    for (const auto& [r, row] : model) {
      if (r != recno && row.emp == emp) {
        holder[emp] = r;  // the lowest other row takes the entry
        break;
      }
    }
  };
  // The fixed seed gives the same changes on each run, so a failing step can be repeated.
  std::mt19937 rng(20240229);
  auto random_row = [&] {
    // Names of one to six letters from A to D collide often and are often prefixes of each other,
    // which exercises duplicate keys and padding.
    std::string name(1 + rng() % 6, ' ');
    for (char& ch : name) ch = char('A' + rng() % 4);
    // NUM is a multiple of 0.25 from -250 to 249.75. Such values are exact in binary and fit in
    // two decimals, so what the table stores equals what the model holds. The members in braces
    // are evaluated left to right, which keeps the random sequence fixed.
    return Row{name, double(int(rng() % 2000) - 1000) / 4, kDay + int32_t(rng() % 50),
               int(rng() % 30)};
  };
  auto put = [](Cursor* c, const Row& r) {
    ASSERT_TRUE(c->SetString("NAME", r.name).ok());
    ASSERT_TRUE(c->SetNumber("NUM", r.num).ok());
    ASSERT_TRUE(c->SetDate("WHEN", r.when).ok());
    ASSERT_TRUE(c->SetNumber("EMP", r.emp).ok());
  };
  for (int step = 0; step < 1500; ++step) {
    // Each change goes through a handle picked at random, so either one must cope with tags the
    // other has just altered.
    Cursor* c = NewCursor(handles[rng() % 2]);
    int op = int(rng() % 10);
    // Out of ten draws five append, three edit and two delete, so the table grows over the run; an
    // empty table forces an append.
    if (model.empty() || op < 5) {
      Row r = random_row();
      ASSERT_TRUE(c->Append().ok());
      put(c, r);
      ASSERT_TRUE(c->Post().ok());
      model[c->RecNo()] = r;
      unique_add(c->RecNo(), r.emp);
    } else {
      auto it = model.begin();
      std::advance(it, long(rng() % model.size()));
      ASSERT_TRUE(c->Go(it->first).ok());
      ASSERT_FALSE(c->Eof());
      if (op < 8) {
        Row r = random_row();
        ASSERT_TRUE(c->Edit().ok());
        put(c, r);
        ASSERT_TRUE(c->Post().ok());
        // Taken before the model row is overwritten, since the unique tag needs the old EMP to
        // know which entry may have become free.
        const int old_emp = it->second.emp;
        it->second = r;
        if (old_emp != r.emp) {
          unique_remove(it->first, old_emp);
          unique_add(it->first, r.emp);
        }
      } else {
        ASSERT_TRUE(c->Delete().ok());
        // Copies the record number and the row, because erase destroys the map element they come
        // from.
        const auto [recno, row] = *it;
        model.erase(it);
        unique_remove(recno, row.emp);
      }
    }
    cursors_.pop_back();
    // Checks after steps 149, 299 and so on up to 1499, ten times in all, with the last check
    // after the last change.
    if (step % 150 != 149) continue;

    // Expected walks: (key, recno) sorted, descending tags reversed.
    auto expect = [&](auto key_of, bool desc, bool (*keep)(const Row&)) {
      std::vector<std::pair<std::string, uint32_t>> v;
      for (const auto& [recno, r] : model) {
        if (keep(r)) v.push_back({key_of(r), recno});
      }
      // Pairs sort by key and then by record number, the order of an ascending tag. Reversing the
      // whole list turns the record numbers round too, so equal keys in a descending tag come
      // highest record first, as the CLARK case in EverySeekKind shows.
      std::sort(v.begin(), v.end());
      if (desc) std::reverse(v.begin(), v.end());
      std::vector<uint32_t> out;
      for (const auto& e : v) out.push_back(e.second);
      return out;
    };
    auto all = [](const Row&) { return true; };
    auto name_key = [](const Row& r) {
      std::string k = r.name;
      k.resize(10, ' ');
      return k;
    };
    // The encoded key is a string of bytes whose order matches the order of the numbers, negative
    // ones included. That is why sorting strings here gives the walk expected of a number tag.
    auto num_key = [](const Row& r) { return coding::EncodeNumberKey(r.num); };
    auto emp_key = [](const Row& r) {
      // EMP runs from 0 to 29, so the id has one or two digits and the padding length cannot go
      // below zero.
      std::string id = std::to_string(r.emp);
      return std::string(10 - id.size(), ' ') + id + JulianDayToDtos(r.when);
    };
    std::map<std::string, std::vector<uint32_t>> want = {
        {"NAME", expect(name_key, false, all)},
        {"NUM", expect(num_key, true, all)},
        {"EMP_HID", expect(emp_key, false, all)},
        {"POS", expect(num_key, false, [](const Row& r) { return r.num >= 0; })},
    };
    // holder is sorted by EMP, which is the key order of UEMP, so its record numbers can be taken
    // as they come without another sort.
    for (const auto& [emp, recno] : holder) want["UEMP"].push_back(recno);

    for (Table* h : handles) {
      // A new cursor on each handle has to see the changes made through both, whichever handle
      // wrote last.
      Cursor* w = NewCursor(h);
      for (const auto& [tag, recnos] : want) {
        SCOPED_TRACE(tag + " at step " + std::to_string(step));
        ASSERT_TRUE(w->SetOrder(tag).ok());
        std::vector<uint32_t> fwd, back;
        for (Status s = w->First(); !w->Eof(); s = w->Next()) {
          ASSERT_TRUE(s.ok());
          fwd.push_back(w->RecNo());
        }
        for (Status s = w->Last(); !w->Bof(); s = w->Prior()) {
          ASSERT_TRUE(s.ok());
          // Inserting at the front turns the backward walk round, so both directions can be
          // compared with the same expected list.
          back.insert(back.begin(), w->RecNo());
        }
        EXPECT_EQ(fwd, recnos);
        EXPECT_EQ(back, recnos);
      }
      // Drops the checking cursor, so that cursors_ does not grow with each check.
      cursors_.pop_back();
    }
  }
}

}  // namespace
}  // namespace xbase
