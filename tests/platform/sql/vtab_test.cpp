// The module's index use, seen in the plan and in the rows it visits.
#include "sql/internal/vtab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "fixture.h"
#include "sql/internal/values.h"

namespace sql::internal {
namespace {

// T: 100 employees x 20 rows (2000), START_DATE 2024-01-01 + TRANS_HID - 1,
// CODE "C" + TRANS_HID % 4, AMOUNT EMP_HID + TRANS_HID / 100, KIND 1 + TRANS_HID % 4;
// E: the 100 ids.
void MakeTables(const std::string& dir) {
  std::vector<xbase::FieldDef> fields;
  ASSERT_TRUE(xbase::ParseFieldList("EMP_HID,Numeric,10;TRANS_HID,Numeric,10;START_DATE,Date;"
                                    "CODE,Char,8;AMOUNT,Numeric,8,2;KIND,Numeric,2;",
                                    &fields)
                  .ok());
  ASSERT_TRUE(xbase::Table::Create(dir + "/T", fields).ok());
  ASSERT_TRUE(xbase::ParseFieldList("EMP_HID,Numeric,10;", &fields).ok());
  ASSERT_TRUE(xbase::Table::Create(dir + "/E", fields).ok());
  std::unique_ptr<xbase::Table> t, e;
  ASSERT_TRUE(xbase::Table::Open(dir + "/T", xbase::OpenMode::kExclusive, &t).ok());
  ASSERT_TRUE(xbase::Table::Open(dir + "/E", xbase::OpenMode::kExclusive, &e).ok());
  auto c = t->NewCursor();
  auto ce = e->NewCursor();
  const int32_t jan1 = xbase::JulianDay(2024, 1, 1);
  for (int emp = 1; emp <= 100; ++emp) {
    ASSERT_TRUE(ce->Append().ok());
    ASSERT_TRUE(ce->SetNumber(0, emp).ok());
    ASSERT_TRUE(ce->Post().ok());
    for (int n = 1; n <= 20; ++n) {
      ASSERT_TRUE(c->Append().ok());
      ASSERT_TRUE(c->SetNumber(0, emp).ok());
      ASSERT_TRUE(c->SetNumber(1, n).ok());
      ASSERT_TRUE(c->SetDate(2, jan1 + n - 1).ok());
      ASSERT_TRUE(c->SetString(3, std::string("C").append(std::to_string(n % 4))).ok());
      ASSERT_TRUE(c->SetNumber(4, emp + n / 100.0).ok());
      ASSERT_TRUE(c->SetNumber(5, 1 + n % 4).ok());
      ASSERT_TRUE(c->Post().ok());
    }
  }
  ASSERT_TRUE(t->AddTag("BYDATE", "STR(EMP_HID,10)+DTOS(START_DATE)").ok());
  ASSERT_TRUE(t->AddTag("BYHID", "STR(EMP_HID,10)+STR(TRANS_HID,10)").ok());
  ASSERT_TRUE(t->AddTag("START_DATE", "START_DATE").ok());
  ASSERT_TRUE(t->AddTag("CODE", "CODE").ok());
  ASSERT_TRUE(t->AddTag("AMOUNT", "AMOUNT").ok());
  xbase::TagOptions unique;
  unique.unique = true;
  ASSERT_TRUE(t->AddTag("UTRANS", "TRANS_HID", unique).ok());
  ASSERT_TRUE(e->AddTag("EMP_HID", "EMP_HID").ok());
  // K: a code table of four rows, KIND and TRANS_HID 1..4, as a report joins one
  // once per row of T; no tag of T has KIND, BYHID has TRANS_HID.
  ASSERT_TRUE(
      xbase::ParseFieldList("KIND,Numeric,2;TRANS_HID,Numeric,10;DESCRIPT,Char,20;", &fields).ok());
  ASSERT_TRUE(xbase::Table::Create(dir + "/K", fields).ok());
  std::unique_ptr<xbase::Table> k;
  ASSERT_TRUE(xbase::Table::Open(dir + "/K", xbase::OpenMode::kExclusive, &k).ok());
  auto ck = k->NewCursor();
  for (int n = 0; n < 4; ++n) {
    ASSERT_TRUE(ck->Append().ok());
    ASSERT_TRUE(ck->SetNumber(0, n + 1).ok());
    ASSERT_TRUE(ck->SetNumber(1, n + 1).ok());
    ASSERT_TRUE(ck->SetString(2, "Code " + std::to_string(n + 1)).ok());
    ASSERT_TRUE(ck->Post().ok());
  }
  ASSERT_TRUE(k->AddTag("KIND", "KIND").ok());
  ASSERT_TRUE(k->AddTag("TRANS_HID", "TRANS_HID").ok());
}

class ModuleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    MakeTables(dir_->path());
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    ASSERT_EQ(RegisterModule(db_, &ctx_), SQLITE_OK);
    for (const char* name : {"T", "E", "K"})
      ASSERT_EQ(sqlite3_exec(db_, CreateTableSql(name, dir_->path() + "/" + name).c_str(), nullptr,
                             nullptr, nullptr),
                SQLITE_OK)
          << sqlite3_errmsg(db_);
  }
  void TearDown() override { sqlite3_close(db_); }

  // The first column of the first row, and the plan's detail lines joined.
  std::string Run(const std::string& sql, std::string* plan) {
    std::string out;
    for (const std::string& s : {"EXPLAIN QUERY PLAN " + sql, sql}) {
      sqlite3_stmt* st = nullptr;
      EXPECT_EQ(sqlite3_prepare_v2(db_, s.c_str(), -1, &st, nullptr), SQLITE_OK)
          << sqlite3_errmsg(db_);
      ctx_.rows_visited = 0;
      while (sqlite3_step(st) == SQLITE_ROW) {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, s == sql ? 0 : 3));
        (s == sql ? out : *plan) += text ? text : "NULL";
        if (s != sql) *plan += "; ";
      }
      sqlite3_finalize(st);
      ctx_.ReleaseTables();
    }
    return out;
  }

  static test::TempDir* dir_;
  ModuleContext ctx_{""};
  sqlite3* db_ = nullptr;
};

test::TempDir* ModuleTest::dir_ = nullptr;

TEST_F(ModuleTest, TagsServeEqualityAndRanges) {
  struct Case {
    const char* where;
    const char* count;
    uint64_t visited;
    const char* plan;  // part of the plan's detail
  };
  const Case cases[] = {
      {"EMP_HID = 7", "20", 20, ":BYDATE 0="},
      {"EMP_HID = 7 AND START_DATE BETWEEN '2024-01-10' AND '2024-01-19'", "10", 10,
       ":BYDATE 0=1g1l"},
      {"EMP_HID IN (3, 7)", "40", 40, ":BYDATE 0="},
      {"EMP_HID = 7 AND TRANS_HID = 5", "1", 1, ":BYHID 0=1="},
      {"EMP_HID = '7'", "20", 20, "BYDATE 0="},
      {"EMP_HID = NULL", "0", 0, "BYDATE 0="},
      {"EMP_HID = 7.5", "0", 2000, "BYDATE 0="},    // no STR key for it: scans
      {"TRANS_HID = 5", "100", 2000, "INDEX 0:;"},  // a unique tag may lack rows
      {"START_DATE >= '2024-01-15'", "600", 600, "START_DATE 0g"},
      {"START_DATE > '2024-01-15'", "500", 600, "START_DATE 0>"},
      {"START_DATE = '15/01/2024'", "0", 2000, "START_DATE 0="},
      {"CODE = 'C1'", "500", 500, "CODE 0="},
      {"CODE = 'C1 '", "0", 500, "CODE 0="},
      {"CODE BETWEEN 'C1' AND 'C2'", "1000", 1000, "CODE 0g0l"},
      {"AMOUNT > 99.5", "20", 20, "AMOUNT 0>"},
      {"AMOUNT BETWEEN 50 AND 50.05", "5", 5, "AMOUNT 0g0l"},
      {"CODE LIKE 'C1%'", "500", 2000, "INDEX 0:;"},             // SQLite's range for it is NOCASE
      {"CODE = 'c1' COLLATE NOCASE", "500", 2000, "INDEX 0:;"},  // tags compare bytes
      {"AMOUNT < '0x10'", "2000", 2000, "AMOUNT 0<"},            // a text above every number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    std::string plan;
    EXPECT_EQ(Run(std::string("SELECT COUNT(*) FROM T WHERE ") + c.where, &plan), c.count);
    EXPECT_EQ(ctx_.rows_visited, c.visited);
    EXPECT_NE(plan.find(c.plan), std::string::npos) << plan;
  }
}

TEST_F(ModuleTest, JoinLooksUpTheInnerTable) {
  std::string plan;
  EXPECT_EQ(Run("SELECT COUNT(*), SUM(T.TRANS_HID) FROM E LEFT OUTER JOIN T ON "
                "T.EMP_HID = E.EMP_HID AND T.START_DATE BETWEEN '2024-01-01' AND '2024-01-05'",
                &plan),
            "500");
  EXPECT_EQ(ctx_.rows_visited, 100u + 500u);
  EXPECT_NE(plan.find("SCAN E"), std::string::npos) << plan;
  EXPECT_NE(plan.find(":BYDATE 0=1g1l"), std::string::npos) << plan;
}

// A code table of a few rows is looked up by its tag, after the table whose rows
// give the code; scanned instead, it would go before T and multiply T's lookups.
TEST_F(ModuleTest, JoinLooksUpASmallCodeTableByItsTag) {
  std::string plan;
  EXPECT_EQ(
      Run("SELECT COUNT(*) FROM E, T, K WHERE T.EMP_HID = E.EMP_HID AND K.KIND = T.KIND", &plan),
      "2000");
  EXPECT_NE(plan.find("K VIRTUAL TABLE INDEX 1:KIND 0="), std::string::npos) << plan;
  // E once, T once per employee, K's four rows once each (then from the lookup cache).
  EXPECT_EQ(ctx_.rows_visited, 100u + 2000u + 4u);
}

// When a tag of T serves both the employee and the code table's key, the code
// table goes first: one row of T per employee and code.
TEST_F(ModuleTest, JoinUsesATagThatServesBothKeys) {
  std::string plan;
  EXPECT_EQ(Run("SELECT COUNT(*) FROM E, T, K WHERE T.EMP_HID = E.EMP_HID AND "
                "K.TRANS_HID = T.TRANS_HID",
                &plan),
            "400");
  EXPECT_NE(plan.find(":BYHID 0=1="), std::string::npos) << plan;
  EXPECT_EQ(ctx_.rows_visited, 100u + 4u + 400u);
}

// Columns of a table too big for the lookup cache are read from the record bytes
// in xColumn. Whatever text a field holds (blanks, NULs, signs, a fraction in a
// whole-number field, bad numbers and dates, code-page letters), that reading
// gives what the cursor's reading (FieldValue) gives.
// ORDER BY one character column that has a tag of its own: in a full scan the
// tag is walked instead of SQLite sorting (a scope on the tag is left to
// SQLite's sort), and the rows come in SQL's order (NULL first, then
// UTF-8 bytes, equal texts in record order) whether the keys allow the walk
// (printable ASCII) or not (then the rows are sorted in the module). SQLite's
// own sort of the same values (ORDER BY NAME || '') is the reference. Both
// sizes: a table the lookup cache serves and one read directly.
TEST(OrderTest, AnOrderByOnATaggedColumnComesInSqlOrder) {
  const std::vector<std::string> plain = {"B", "A", "", "A B", "AB", "A", "  x", "a", "~", "B"};
  // Windows-1252: a control character, an accented letter, a letter of 0x80-0x9F
  // (U+0160, above every Latin-1 letter in UTF-8), a NUL inside.
  const std::vector<std::string> odd = {"A\x01", "\xE9t\xE9", "\x8A", "A", std::string("A\0B", 3)};
  struct OrderCase {
    int records;
    bool odd_keys;
  };
  for (const OrderCase& oc :
       {OrderCase{20, false}, OrderCase{20, true}, OrderCase{1500, false}, OrderCase{1500, true}}) {
    SCOPED_TRACE(std::to_string(oc.records) + (oc.odd_keys ? " records, odd keys" : " records"));
    test::TempDir dir;
    std::vector<xbase::FieldDef> fields;
    ASSERT_TRUE(xbase::ParseFieldList("ID,Numeric,6;NAME,Char,6;", &fields).ok());
    ASSERT_TRUE(xbase::Table::Create(dir.path() + "/X", fields).ok());
    {
      std::unique_ptr<xbase::Table> t;
      ASSERT_TRUE(xbase::Table::Open(dir.path() + "/X", xbase::OpenMode::kExclusive, &t).ok());
      ASSERT_TRUE(t->AddTag("NAME", "NAME").ok());
      auto c = t->NewCursor();
      for (int i = 0; i < oc.records; ++i) {
        ASSERT_TRUE(c->Append().ok());
        ASSERT_TRUE(c->SetNumber(0, i + 1).ok());
        const std::vector<std::string>& names = oc.odd_keys && i % 3 == 0 ? odd : plain;
        ASSERT_TRUE(c->SetString(1, names[size_t(i) % names.size()]).ok());
        ASSERT_TRUE(c->Post().ok());
      }
    }
    ModuleContext ctx("");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(RegisterModule(db, &ctx), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, CreateTableSql("X", dir.path() + "/X").c_str(), nullptr, nullptr, nullptr),
        SQLITE_OK);
    // The ids in the statement's order, and whether its plan sorts.
    auto run = [&](const std::string& sql, bool* sorts) {
      std::string ids;
      *sorts = false;
      for (const std::string& s : {"EXPLAIN QUERY PLAN " + sql, sql}) {
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, s.c_str(), -1, &st, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
          if (s == sql) {
            ids += std::to_string(sqlite3_column_int(st, 0)) + " ";
          } else if (std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)))
                         .find("TEMP B-TREE") != std::string::npos) {
            *sorts = true;
          }
        }
        EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_finalize(st);
        ctx.ReleaseTables();
      }
      return ids;
    };
    struct WhereCase {
      const char* where;
      bool walked;
    };
    for (const WhereCase& w : {WhereCase{"", true}, WhereCase{" WHERE ID > 4", true},
                               WhereCase{" WHERE NAME >= 'A'", false}}) {
      const char* where = w.where;
      SCOPED_TRACE(where);
      bool sorts = false, reference_sorts = false;
      const std::string walked =
          run(std::string("SELECT ID FROM X") + where + " ORDER BY NAME", &sorts);
      const std::string sorted =
          run(std::string("SELECT ID FROM X") + where + " ORDER BY NAME || ''", &reference_sorts);
      EXPECT_EQ(sorts, !w.walked);
      EXPECT_TRUE(reference_sorts);
      EXPECT_EQ(walked, sorted);
      EXPECT_FALSE(walked.empty());
    }
    sqlite3_close(db);
  }
}

// Texts through SQL keep every byte, sorted or not: a NUL inside, the longest
// character field, memos either side of 256 bytes, letters converted. The table
// is above the lookup cache's limit, so the values come from the direct path.
TEST(ColumnTest, TextsKeepEveryByte) {
  ::sql::test::TempDir dir;
  const std::string path = dir.path() + "/X";
  std::vector<xbase::FieldDef> fields;
  ASSERT_TRUE(xbase::ParseFieldList("ID,Numeric,6;C,Char,254;M,Memo;", &fields).ok());
  ASSERT_TRUE(xbase::Table::Create(path, fields).ok());
  const std::string nul("a\0b", 3), longest(254, 'x'), m255(255, 'y');
  const std::string m300 = std::string(298, 'z') + "\xE9";  // Windows-1252 e acute last
  const std::vector<std::pair<std::string, std::string>> stored = {
      {nul, m255}, {longest, m300}, {"\xC9t\xE9", nul}};
  const std::vector<std::pair<std::string, std::string>> expected = {
      {nul, m255}, {longest, std::string(298, 'z') + "\xC3\xA9"}, {"\xC3\x89t\xC3\xA9", nul}};
  {
    std::unique_ptr<xbase::Table> t;
    ASSERT_TRUE(xbase::Table::Open(path, xbase::OpenMode::kExclusive, &t).ok());
    auto c = t->NewCursor();
    for (int i = 1; i <= 1500; ++i) {
      ASSERT_TRUE(c->Append().ok());
      ASSERT_TRUE(c->SetNumber(0, i).ok());
      if (i <= 3) {
        ASSERT_TRUE(c->SetString(1, stored[size_t(i - 1)].first).ok());
        ASSERT_TRUE(c->SetMemo(2, stored[size_t(i - 1)].second).ok());
      }
      ASSERT_TRUE(c->Post().ok());
    }
  }
  std::unique_ptr<sql::Database> db;
  ASSERT_TRUE(sql::Database::Open(dir.path(), &db).ok());
  for (const char* sql : {"SELECT ID, C, M FROM X WHERE ID <= 3",
                          "SELECT ID, C, M FROM X WHERE ID <= 3 ORDER BY C DESC"}) {
    SCOPED_TRACE(sql);
    std::unique_ptr<sql::ResultSet> rs;
    ASSERT_TRUE(db->Query(sql, {}, &rs).ok());
    ASSERT_EQ(rs->RowCount(), 3u);
    for (size_t r = 0; r < 3; ++r) {
      const size_t id = size_t(std::get<int64_t>(rs->ValueAt(r, 0)));
      ASSERT_TRUE(id >= 1 && id <= 3);
      EXPECT_EQ(rs->ValueAt(r, 1), sql::Value(expected[id - 1].first)) << id;
      EXPECT_EQ(rs->ValueAt(r, 2), sql::Value(expected[id - 1].second)) << id;
    }
  }
}

TEST(ColumnTest, RecordReadsMatchTheCursorsReading) {
  ::sql::test::TempDir dir;
  const std::string path = dir.path() + "/X";
  std::vector<xbase::FieldDef> fields;
  ASSERT_TRUE(
      xbase::ParseFieldList("C1,Char,6;N0,Numeric,8;N2,Numeric,8,2;D,Date;L,Logical;", &fields)
          .ok());
  ASSERT_TRUE(xbase::Table::Create(path, fields).ok());
  {
    std::unique_ptr<xbase::Table> t;
    ASSERT_TRUE(xbase::Table::Open(path, xbase::OpenMode::kExclusive, &t).ok());
    auto c = t->NewCursor();
    for (int i = 0; i < 1500; ++i) {
      ASSERT_TRUE(c->Append().ok());
      ASSERT_TRUE(c->Post().ok());
    }
  }
  // Stored texts of the first rows, '~' standing for a NUL byte.
  const std::vector<std::vector<std::string>> raw = {
      {"abc   ", "      12", "   -3.50", "20240229", "T"},
      {"  x~~~", "     -07", "    7.40", "20241399", "F"},
      {"\xE9t\xE9   ", "     7.4", "     abc", "00000000", " "},
      {"      ", "        ", "        ", "        ", "?"},
      {"~~~~~~", "   1e3  ", "  12.345", "2024-1-1", "Y"},
      {"ab cd ", "12345678", "-0.50   ", "~~~~~~~~", "n"},
  };
  {
    std::fstream f(path + ".DBF", std::ios::in | std::ios::out | std::ios::binary);
    unsigned char head[12];
    f.read(reinterpret_cast<char*>(head), sizeof head);
    const int header_length = head[8] | head[9] << 8, record_length = head[10] | head[11] << 8;
    for (size_t r = 0; r < raw.size(); ++r) {
      for (size_t i = 0; i < fields.size(); ++i) {
        std::string bytes = raw[r][i];
        std::replace(bytes.begin(), bytes.end(), '~', '\0');
        ASSERT_EQ(bytes.size(), static_cast<size_t>(fields[i].length)) << r << " " << i;
        f.seekp(header_length + static_cast<long>(r) * record_length + fields[i].offset);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      }
    }
    ASSERT_TRUE(f.good());
  }
  std::unique_ptr<sql::Database> db;
  ASSERT_TRUE(sql::Database::Open(dir.path(), &db).ok());
  std::unique_ptr<sql::ResultSet> rs;
  ASSERT_TRUE(db->Query("SELECT rowid, C1, N0, N2, D, L FROM X WHERE rowid <= 6", {}, &rs).ok());
  ASSERT_EQ(rs->RowCount(), raw.size());
  std::unique_ptr<xbase::Table> t;
  ASSERT_TRUE(xbase::Table::Open(path, xbase::OpenMode::kShared, &t).ok());
  auto cur = t->NewCursor();
  for (size_t r = 0; r < rs->RowCount(); ++r) {
    const auto* recno = std::get_if<int64_t>(&rs->ValueAt(r, 0));
    ASSERT_NE(recno, nullptr);
    ASSERT_TRUE(cur->Go(static_cast<uint32_t>(*recno)).ok());
    for (size_t i = 0; i < fields.size(); ++i) {
      SCOPED_TRACE("record " + std::to_string(*recno) + " field " + fields[i].name);
      sql::Value expected;
      ASSERT_TRUE(FieldValue(*cur, static_cast<int>(i), fields[i], &expected).ok());
      EXPECT_EQ(rs->ValueAt(r, static_cast<int>(i) + 1), expected);
    }
  }
  // A few of them pinned: signs and zeros, a fraction kept, letters converted, bad dates NULL.
  EXPECT_EQ(rs->ValueAt(1, 2), sql::Value(int64_t{-7}));
  EXPECT_EQ(rs->ValueAt(2, 2), sql::Value(7.4));
  EXPECT_EQ(rs->ValueAt(0, 3), sql::Value(-3.5));
  EXPECT_EQ(rs->ValueAt(2, 1), sql::Value(std::string("\xC3\xA9t\xC3\xA9")));
  EXPECT_EQ(rs->ValueAt(1, 1), sql::Value(std::string("  x")));
  EXPECT_EQ(rs->ValueAt(0, 4), sql::Value(std::string("2024-02-29")));
  EXPECT_EQ(rs->ValueAt(1, 4), sql::Value());
  EXPECT_EQ(rs->ValueAt(3, 1), sql::Value());
}

}  // namespace
}  // namespace sql::internal
