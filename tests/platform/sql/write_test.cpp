// UPDATE, DELETE and INSERT written through the engine.
#include "fixture.h"

namespace sql::test {
namespace {

// The TRANSACT "EMP_HID" key: id in 10 characters, then the start date.
xbase::Value AbsenceKey(int emp, const char* yyyymmdd) {
  // The key is compared as text, so the number must be right-aligned in ten characters:
  // AbsenceKey(1, "20240506") gives nine blanks, "1", then "20240506", 18 characters in all.
  // Left-aligned or zero-padded digits would match no entry.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%10d%s", emp, yyyymmdd);
  return xbase::TextValue(buf);
}

// A failed seek call is reported here and comes back as false, so a test that expects a missing
// key still fails when the engine returned an error rather than "not found".
bool Seek(xbase::Cursor* c, const xbase::Value& key) {
  bool found = false;
  EXPECT_TRUE(c->Seek(key, xbase::SeekMode::kExact, &found).ok());
  return found;
}

// The row is read back through an engine cursor, not through SQL, so the checks see what reached
// the table. DURATION and COMMENTS are not in the SET list and must come out unchanged.
TEST_F(SqlTest, UpdateWritesThroughAndKeepsOtherFields) {
  int changes = 0;
  ASSERT_TRUE(db_->Execute("UPDATE TRANSACT SET TAKEN='U',APPROVER=2 WHERE EMP_HID=1 AND "
                           "TRANS_HID=1",
                           {}, &changes)
                  .ok());
  EXPECT_EQ(changes, 1);
  auto c = EngineCursor("TRANSACT", "EMP_HID");
  ASSERT_TRUE(Seek(c.get(), AbsenceKey(1, "20240506")));
  EXPECT_EQ(c->GetString("TAKEN"), "U");
  EXPECT_EQ(c->GetNumber("APPROVER"), 2);
  EXPECT_EQ(c->GetNumber("DURATION"), 5);
  std::string memo;
  ASSERT_TRUE(c->GetMemo("COMMENTS", &memo).ok());
  EXPECT_EQ(memo, "Family holiday");
}

TEST_F(SqlTest, UpdateOfKeyFieldsMovesTheTagEntries) {
  // The start date comes from a parameter, bound by its name without the colon, and the end date
  // from a literal, so both ways of passing a date are covered.
  ASSERT_TRUE(db_->Execute("UPDATE TRANSACT SET START_DATE=:S, END_DATE='2024-07-04' WHERE "
                           "EMP_HID=1 AND TRANS_HID=2",
                           {{"S", "2024-07-03"}})
                  .ok());
  auto c = EngineCursor("TRANSACT", "EMP_HID");
  // Both halves matter: a new key added without removing the old one would still lead to this row
  // under 1 July.
  EXPECT_FALSE(Seek(c.get(), AbsenceKey(1, "20240701")));
  ASSERT_TRUE(Seek(c.get(), AbsenceKey(1, "20240703")));
  EXPECT_EQ(c->GetDate("END_DATE"), xbase::JulianDay(2024, 7, 4));
  // The SQL side finds it through the same tag.
  EXPECT_EQ(Select("SELECT TRANS_HID FROM TRANSACT WHERE EMP_HID=1 AND START_DATE BETWEEN "
                   "'2024-07-02' AND '2024-07-03'"),
            std::vector<std::string>{"2"});
}

// Stored objects, in a Blob column and in a General one: bytes in, NULL clears.
TEST_F(SqlTest, UpdateWritesObjectColumns) {
  for (const char* type : {"Blob", "General"}) {
    SCOPED_TRACE(type);
    const std::string table = std::string("OBJ_") + type[0];
    // The first letter of the type gives OBJ_B and OBJ_G, so the two rounds don't share a table in
    // the same directory.
    MakeTable(dir_.path(), table, (std::string("ID,Numeric,3;DOC,") + type + ";").c_str(), {},
              {{"1"}, {"2"}});
    ASSERT_TRUE(
        db_->Execute("UPDATE " + table + " SET DOC = X'00FF1A410D0A' WHERE ID = 1", {}).ok());
    ASSERT_TRUE(db_->Execute("UPDATE " + table + " SET DOC = NULL WHERE ID = 2", {}).ok());
    auto c = EngineCursor(table, "");
    ASSERT_TRUE(c->First().ok());
    std::string memo;
    ASSERT_TRUE(c->GetMemo("DOC", &memo).ok());
    // The length is given because the first byte is NUL; without it the expected string would be
    // empty.
    EXPECT_EQ(memo, std::string("\x00\xFF\x1A\x41\r\n", 6));
    ASSERT_TRUE(c->Next().ok());
    EXPECT_TRUE(c->IsBlank(1));
  }
}

TEST_F(SqlTest, UpdateConvertsTextAndBlanks) {
  ASSERT_TRUE(db_->Execute("UPDATE EMPLOYEE SET SURNAME='Ó Murchú', DAYSLEFT=NULL, END_DATE="
                           "'2024-12-31', REFFORMAT='Sorry – no' WHERE EMP_HID=1",
                           {})
                  .ok());
  auto c = EngineCursor("EMPLOYEE", "FULLNAME");
  bool found = false;
  // Only the start of the key is given, hence the prefix seek. The surname is written in mixed
  // case but sought in capitals, so this also needs the tag's key to have folded the accented
  // letter. The UTF-8 literal is converted first, as the keys hold Windows-1252 bytes.
  ASSERT_TRUE(
      c->Seek(xbase::TextValue(xbase::Utf8ToCp1252("Ó MURCHÚ")), xbase::SeekMode::kPrefix, &found)
          .ok());
  ASSERT_TRUE(found);
  EXPECT_EQ(c->GetString("SURNAME"), xbase::Utf8ToCp1252("Ó Murchú"));
  // NULL is stored as a blank field, and the SELECT below reads that blank back as NULL rather
  // than 0.
  EXPECT_TRUE(c->IsBlank("DAYSLEFT"));
  EXPECT_EQ(c->GetDate("END_DATE"), xbase::JulianDay(2024, 12, 31));
  std::string memo;
  ASSERT_TRUE(c->GetMemo("REFFORMAT", &memo).ok());
  EXPECT_EQ(memo, xbase::Utf8ToCp1252("Sorry – no"));
  EXPECT_EQ(Select("SELECT SURNAME, FIRSTNAME, DAYSLEFT FROM EMPLOYEE WHERE EMP_HID = 1"),
            std::vector<std::string>{"Ó Murchú|Seán|NULL"});
}

TEST_F(SqlTest, InsertAppendsAndIndexes) {
  int changes = 0;
  ASSERT_TRUE(db_->Execute("INSERT INTO TRANSACT (EMP_HID,TRANS_HID,TRANS_CODE,START_DATE,"
                           "END_DATE,DURATION,TAKEN,COMMENTS) VALUES (5,1,1,'2024-06-10',"
                           "'2024-06-11',2,'A',:C)",
                           {{"C", "Wedding – day"}}, &changes)
                  .ok());
  EXPECT_EQ(changes, 1);
  auto c = EngineCursor("TRANSACT", "EMP_HID");
  ASSERT_TRUE(Seek(c.get(), AbsenceKey(5, "20240610")));
  // The table starts with eight rows, so the appended one is record 9; SQL shows the same number
  // as its rowid.
  EXPECT_EQ(c->RecNo(), 9u);
  EXPECT_TRUE(c->IsBlank("PRD_CODE"));
  std::string memo;
  ASSERT_TRUE(c->GetMemo("COMMENTS", &memo).ok());
  EXPECT_EQ(memo, xbase::Utf8ToCp1252("Wedding – day"));
  EXPECT_EQ(Select("SELECT rowid, TAKEN FROM TRANSACT WHERE EMP_HID = 5"),
            std::vector<std::string>{"9|A"});
}

TEST_F(SqlTest, DeleteRemovesRowAndKeys) {
  int changes = 0;
  ASSERT_TRUE(db_->Execute("DELETE FROM TRANSACT WHERE TAKEN IN ('R', 'Y')", {}, &changes).ok());
  EXPECT_EQ(changes, 2);
  auto c = EngineCursor("TRANSACT", "EMP_HID");
  EXPECT_FALSE(Seek(c.get(), AbsenceKey(1, "20240801")));
  EXPECT_FALSE(Seek(c.get(), AbsenceKey(2, "20231227")));
  // Another absence of the same employee keeps its key, so the delete took out single entries and
  // not all those of employee 2.
  EXPECT_TRUE(Seek(c.get(), AbsenceKey(2, "20240415")));
  EXPECT_EQ(Select("SELECT COUNT(*) FROM TRANSACT"), std::vector<std::string>{"6"});
}

TEST_F(SqlTest, UpdateCountsEveryRow) {
  int changes = 0;
  ASSERT_TRUE(
      db_->Execute("UPDATE EMPLOYEE SET GROUP_ID = 4 WHERE DEPT_CODE = 1", {}, &changes).ok());
  EXPECT_EQ(changes, 2);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(Select("SELECT EMP_HID FROM EMPLOYEE WHERE GROUP_ID = 4 ORDER BY 1"),
            (std::vector<std::string>{"1", "2"}));
}

TEST_F(SqlTest, ValuesThatDoNotFitAreRefused) {
  struct Bad {
    const char* sql;
    const char* text;
  };
  // The first three values can't be stored in their columns: a date not written year first, a word
  // for a number, and twelve digits for a small code. The last two try to choose or change a
  // rowid, which is the record's position and not the statement's to set.
  const Bad cases[] = {
      {"UPDATE EMPLOYEE SET START_DATE='31/12/2024' WHERE EMP_HID=1", "START_DATE"},
      {"UPDATE EMPLOYEE SET DAYSLEFT='many' WHERE EMP_HID=1", "not a number"},
      {"UPDATE EMPLOYEE SET GROUP_ID=123456789012 WHERE EMP_HID=1", "GROUP_ID"},
      {"INSERT INTO DEPTHEAD (rowid, DEPT_CODE) VALUES (50, 7)", "record numbers"},
      {"UPDATE DEPTHEAD SET rowid = 9 WHERE DEPT_CODE = 1", "record numbers"},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.sql);
    xbase::Status st = db_->Execute(b.sql, {});
    EXPECT_EQ(st.code(), xbase::ErrorCode::kInvalidArgument) << st.ToString();
    EXPECT_NE(st.ToString().find(b.text), std::string::npos) << st.ToString();
  }
  // Nothing was written, and no lock is left behind.
  auto c = EngineCursor("EMPLOYEE", "EMP_HID");
  ASSERT_TRUE(Seek(c.get(), xbase::NumberValue(1)));
  EXPECT_EQ(c->GetDate("START_DATE"), xbase::JulianDay(2010, 1, 4));
  EXPECT_EQ(c->GetNumber("GROUP_ID"), 1);
  // Edit takes the record lock, so its success is the proof that the refused updates released
  // theirs; Cancel then gives it back without writing.
  EXPECT_TRUE(c->Edit().ok());
  EXPECT_TRUE(c->Cancel().ok());
  EXPECT_EQ(Select("SELECT COUNT(*) FROM DEPTHEAD"), std::vector<std::string>{"3"});
}

TEST_F(SqlTest, LockedRowFailsWithTheLockCode) {
  auto holder = EngineCursor("TRANSACT", "");
  // Record 2 is the row that both statements select. The holder's edit stays open across the loop,
  // so each of them meets the lock.
  ASSERT_TRUE(holder->Go(2).ok());
  ASSERT_TRUE(holder->Edit().ok());
  for (const char* sql : {"UPDATE TRANSACT SET TAKEN='U' WHERE EMP_HID=1 AND TRANS_HID=2",
                          "DELETE FROM TRANSACT WHERE EMP_HID=1 AND TRANS_HID=2"}) {
    SCOPED_TRACE(sql);
    // Starting from -1 shows that the count is set to 0 even when the statement fails.
    int changes = -1;
    xbase::Status st = db_->Execute(sql, {}, &changes);
    EXPECT_EQ(st.code(), xbase::ErrorCode::kRecordLocked) << st.ToString();
    EXPECT_EQ(st.number(), 5035);
    EXPECT_EQ(changes, 0);
  }
  // With the lock gone, the same update must succeed, which shows that the lock alone stopped it
  // and that the failed delete left the row in place.
  ASSERT_TRUE(holder->Cancel().ok());
  int changes = 0;
  ASSERT_TRUE(
      db_->Execute("UPDATE TRANSACT SET TAKEN='U' WHERE EMP_HID=1 AND TRANS_HID=2", {}, &changes)
          .ok());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Select("SELECT TAKEN FROM TRANSACT WHERE rowid = 2"), std::vector<std::string>{"U"});
}

}  // namespace
}  // namespace sql::test
