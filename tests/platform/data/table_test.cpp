// Table: positions, bookmarks, ranges, filters, key searches, master-detail,
// several objects on one file, maintenance and engine errors.
#include <gtest/gtest.h>

#include "fixture.h"

namespace data::test {
namespace {

// Exercises Table against data files rebuilt for each test: moving, searching, filtering and
// ranging over rows, following a master table, and sharing one file between several objects. Where
// the cursor ends up matters as much as the result, so many checks read a field right after a call
// to see whether the row changed. This helper gives the text form of an employee key, the number
// right-justified to 10 characters, so Key(1) is nine spaces and "1". In TRANSACT's EMP_HID order
// it is the leading part of a longer key, with eight date digits after it.
QString Key(int emp) { return QString::number(emp).rightJustified(10); }

class TableTest : public ::testing::Test {
 protected:
  // Tests post, append and delete rows, so each one starts from newly made files.
  void SetUp() override { dir_.MakeStandard(); }
  DataDir dir_;
};

TEST_F(TableTest, MovesFollowTheClassicEofAndBof) {
  auto t = OpenTable(dir_, "EMPLOYEE", "EMP_HID");
  EXPECT_TRUE(t->Bof());
  EXPECT_FALSE(t->Eof());
  EXPECT_EQ(t->RecordCount(), 3);
  // MoveBy returns the rows really moved, 2 of the 5 asked for. Eof turns true because the move
  // ran past the end; a search that lands on the last row does not set it.
  EXPECT_EQ(t->MoveBy(5), 2);  // stops on the last row
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(t->FieldByName("SURNAME").AsString(), "Nolan");
  EXPECT_EQ(t->MoveBy(-1), -1);
  EXPECT_FALSE(t->Eof());
  EXPECT_EQ(t->FieldByName("SURNAME").AsString(), "Walsh");
  // The first step goes from Walsh to Byrne; the second has nowhere to go, which leaves Bof true
  // and the cursor on Byrne.
  t->Prior();
  t->Prior();
  EXPECT_TRUE(t->Bof());
  EXPECT_EQ(t->FieldByName("SURNAME").AsString(), "Byrne");
  EXPECT_EQ(Column(*t, "SURNAME"), QStringList({"Byrne", "Walsh", "Nolan"}));
  t->SetIndexName("SURNAME");
  EXPECT_EQ(Column(*t, "SURNAME"), QStringList({"Byrne", "Nolan", "Walsh"}));
}

TEST_F(TableTest, TwoTablesOnOneFileKeepPositionsAndSeeEachOthersPosts) {
  auto a = OpenTable(dir_, "EMPLOYEE", "EMP_HID");
  auto b = OpenTable(dir_, "EMPLOYEE", "EMP_HID");
  // Each object has its own cursor: this move leaves b on employee 1.
  a->Last();
  EXPECT_EQ(b->FieldByName("EMP_HID").AsInteger(), 1);
  EXPECT_EQ(a->FieldByName("EMP_HID").AsInteger(), 3);

  b->Edit();
  b->FieldByName("SURNAME").SetAsString("Byrne-Kelly");
  b->Post();
  // Moving to row 1 reads it from the file, so b's post shows without a Refresh.
  a->First();
  EXPECT_EQ(a->FieldByName("SURNAME").AsString(), "Byrne-Kelly");

  b->Edit();
  b->FieldByName("SURNAME").SetAsString("Kelly");
  b->Post();
  EXPECT_EQ(a->FieldByName("SURNAME").AsString(), "Byrne-Kelly");  // until a reads again
  a->Refresh();
  EXPECT_EQ(a->FieldByName("SURNAME").AsString(), "Kelly");

  a->Append();
  a->FieldByName("EMP_HID").SetAsInteger(4);
  a->Post();
  // The count takes in a's new row at once, unlike the field values of a row that was already
  // read.
  EXPECT_EQ(b->RecordCount(), 4);
  b->Last();
  EXPECT_EQ(b->FieldByName("EMP_HID").AsInteger(), 4);
  EXPECT_EQ(a->FieldByName("EMP_HID").AsInteger(), 4);
}

TEST_F(TableTest, BookmarksReturnToTheirRow) {
  auto t = OpenTable(dir_, "EMPLOYEE", "EMP_HID");
  t->Next();
  const Bookmark walsh = t->GetBookmark();
  t->Last();
  EXPECT_TRUE(t->BookmarkValid(walsh));
  EXPECT_EQ(t->FieldByName("SURNAME").AsString(), "Nolan");  // checking did not move
  t->GotoBookmark(walsh);
  EXPECT_EQ(t->FieldByName("SURNAME").AsString(), "Walsh");

  auto other = OpenTable(dir_, "EMPLOYEE", "EMP_HID");
  other->Next();
  // Deletes Walsh through another object, so the bookmark held for t goes stale without t taking
  // part.
  other->Delete();
  t->First();
  EXPECT_FALSE(t->BookmarkValid(walsh));
  // A stale bookmark throws instead of landing on a neighbouring row.
  EXPECT_THROW(t->GotoBookmark(walsh), EDatabaseError);
  EXPECT_FALSE(t->BookmarkValid(Bookmark()));
}

TEST_F(TableTest, RangesWithPartialKeys) {
  struct Case {
    const char* name;
    QVariantList start, end;
    QStringList trans_hids;
  };
  // Keys here are employee (10 characters), then date (8). A bound may be text or typed values and
  // may stop short of the whole key: Key(1) at both ends takes in all dates of employee 1. Both
  // ends are included, so 1 January to 1 March 2024 still gives row 2, dated 1 March.
  const Case cases[] = {
      {"one employee by key text", {Key(1)}, {Key(1)}, {"1", "2", "3"}},
      {"one employee by number", {1}, {1}, {"1", "2", "3"}},
      {"employee and date range as text", {Key(1) + "20240201"}, {Key(1) + "20240531"}, {"2"}},
      {"employee and typed dates", {1, QDate(2024, 1, 1)}, {1, QDate(2024, 3, 1)}, {"1", "2"}},
      {"two employees", {Key(1)}, {Key(2)}, {"1", "2", "3", "1"}},
      {"nobody", {Key(7)}, {Key(8)}, {}},
  };
  auto t = OpenTable(dir_, "TRANSACT", "EMP_HID");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each SetRange replaces the one before, with no CancelRange between the cases.
    t->SetRange(c.start, c.end);
    EXPECT_TRUE(t->HasRange());
    EXPECT_EQ(t->RecordCount(), c.trans_hids.size());
    EXPECT_EQ(Column(*t, "TRANS_HID"), c.trans_hids);
    EXPECT_EQ(t->IsEmpty(), c.trans_hids.isEmpty());
  }
  t->SetRange({1}, {1});
  // Moves to employee 1's second row, so the check after the cancel can tell a kept position from
  // a jump to the first row.
  t->Next();
  t->CancelRange();  // all rows again, still on the same row
  EXPECT_EQ(t->RecordCount(), 4);
  EXPECT_EQ(t->FieldByName("START_DATE").AsDate(), QDate(2024, 3, 1));
  t->SetIndexName("");
  EXPECT_THROW(t->SetRange({1}, {1}), EDatabaseError);  // record-number order has no keys
}

TEST_F(TableTest, FiltersOfBothKinds) {
  auto t = OpenTable(dir_, "TRANSACT", "EMP_HID");
  t->SetFilter("TAKEN = 'A'");
  EXPECT_EQ(t->RecordCount(), 4);  // not filtered yet
  t->SetFiltered(true);
  EXPECT_EQ(Column(*t, "TRANS_HID"), QStringList({"2", "3"}));
  EXPECT_EQ(t->RecordCount(), 2);

  // The record filter reads the candidate row, calculated fields included.
  t->Close();
  // Filtered stays true across the Close, so the Open below already filters. The field and both
  // handlers go in before it, since the record filter reads LONG and LONG is filled by
  // OnCalcFields.
  t->AddCalculatedField("LONG", FieldType::kBoolean);
  const EventHandle on_calc_fields = t->OnCalcFields.Add([](DataSet& ds) {
    ds.FieldByName("LONG").SetAsBoolean(ds.FieldByName("DURATION").AsFloat() > 1);
  });
  const EventHandle on_filter_record = t->OnFilterRecord.Add(
      [](DataSet& ds, bool& accept) { accept = ds.FieldByName("LONG").AsBoolean(); });
  t->Open();
  // TAKEN = 'A' passes 2 and 3, and of these just 3 has a DURATION above 1.
  EXPECT_EQ(Column(*t, "TRANS_HID"), QStringList({"3"}));  // both filters apply
  EXPECT_EQ(t->RecordCount(), 1);
  t->SetFilter("");
  EXPECT_EQ(Column(*t, "TRANS_HID"), QStringList({"1", "3"}));
  t->SetFiltered(false);
  EXPECT_EQ(t->RecordCount(), 4);
}

TEST_F(TableTest, RecordFilterThatThrowsReachesTheCaller) {
  auto t = OpenTable(dir_, "TRANSACT", "EMP_HID");
  const EventHandle on_filter_record = t->OnFilterRecord.Add([](DataSet& ds, bool&) {
    // The accept flag is left alone; it comes in as true, so rows that do not throw pass.
    if (ds.FieldByName("TRANS_HID").AsInteger() == 2) throw Exception("bad row");
  });
  t->SetFiltered(true);  // the first row passes
  try {
    // Counting under a record filter runs the handler over the rows, so the exception for
    // TRANS_HID 2 comes out of RecordCount itself.
    t->RecordCount();  // meets the second
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "bad row");
  }
  // The failed count left the cursor before the bad row, so a plain move meets it as well.
  EXPECT_THROW(t->Next(), Exception);
  t->SetFiltered(false);  // still usable
  EXPECT_EQ(t->RecordCount(), 4);
}

TEST_F(TableTest, KeySearches) {
  auto t = OpenTable(dir_, "TRANSACT", "EMP_HID");
  // Starts on employee 2's row, so the search has to move to succeed.
  t->Last();
  EXPECT_TRUE(t->FindKey({Key(1) + "20240301"}));
  EXPECT_EQ(t->FieldByName("TRANS_HID").AsInteger(), 2);
  bool after_scroll = false;
  // Attached after the successful FindKey, so the flag stays false through the miss and is set by
  // the Seek.
  const EventHandle scroll_seen = t->AfterScroll.Add([&](DataSet&) { after_scroll = true; });
  EXPECT_FALSE(t->FindKey({Key(1) + "20240302"}));  // a miss leaves the row
  EXPECT_FALSE(after_scroll);
  EXPECT_EQ(t->FieldByName("TRANS_HID").AsInteger(), 2);
  // Key(2) is just the first 10 of the key's 18 characters; kPrefix accepts an entry that starts
  // with it.
  EXPECT_TRUE(t->Seek({Key(2)}, SeekMode::kPrefix));
  EXPECT_EQ(t->FieldByName("EMP_HID").AsInteger(), 2);
  EXPECT_TRUE(after_scroll);

  t->SetIndexName("EMP_HID2");
  // Where several entries share the prefix, SeekLast takes the final one: 3 out of employee 1's
  // rows 1, 2 and 3. Employee 3 has no rows here, so the second call fails.
  EXPECT_TRUE(t->SeekLast({Key(1)}));
  EXPECT_EQ(t->FieldByName("TRANS_HID").AsInteger(), 3);
  EXPECT_FALSE(t->SeekLast({Key(3)}));

  auto depts = OpenTable(dir_, "DEPTHEAD", "DEPT_CODE");
  EXPECT_TRUE(depts->FindKey({2}));
  EXPECT_EQ(depts->FieldByName("DEPT_DESC").AsString(), "Accounts");
}

TEST_F(TableTest, NearestSearchPastTheLastKeyStaysOnTheLastRow) {
  dir_.Create("YEARS", "YEAR_CODE,Numeric,10;YEAR_END,Date;", {{"YEAR_END", "YEAR_END"}});
  dir_.Add("YEARS", {{"YEAR_CODE", "1"}, {"YEAR_END", "20231231"}});
  dir_.Add("YEARS", {{"YEAR_CODE", "2"}, {"YEAR_END", "20241231"}});
  auto years = OpenTable(dir_, "YEARS", "YEAR_END");
  // Takes the first key not below the one sought: 1 March 2024 leads to 31 December 2024, code 2.
  years->FindNearest({QDate(2024, 3, 1)});
  EXPECT_EQ(years->FieldByName("YEAR_CODE").AsInteger(), 2);
  EXPECT_FALSE(years->Eof());
  years->FindNearest({QDate(2023, 12, 31)});
  EXPECT_EQ(years->FieldByName("YEAR_CODE").AsInteger(), 1);
  // No key is this late, so the cursor rests on the last row. The row alone would look like a
  // find; Eof tells the two apart, being false after the real find of code 2 above.
  years->FindNearest({QDate(2025, 1, 1)});
  EXPECT_EQ(years->FieldByName("YEAR_CODE").AsInteger(), 2);
  EXPECT_TRUE(years->Eof());
}

TEST_F(TableTest, LocateByFieldValues) {
  auto t = OpenTable(dir_, "EMPLOYEE", "EMP_HID");
  EXPECT_TRUE(t->Locate("SURNAME", {"walsh"}, {.case_insensitive = true}));
  EXPECT_EQ(t->FieldByName("EMP_HID").AsInteger(), 2);
  // Field names split by `;` pair with the values in order, and partial_key lets "Ci" match the
  // start of FIRSTNAME.
  EXPECT_TRUE(t->Locate("DEPT_CODE;FIRSTNAME", {9, "Ci"}, {.partial_key = true}));
  EXPECT_EQ(t->FieldByName("EMP_HID").AsInteger(), 3);
  EXPECT_FALSE(t->Locate("SURNAME", {"walsh"}));  // case counts
  EXPECT_EQ(t->FieldByName("EMP_HID").AsInteger(), 3);
  // Walsh comes before the current row, employee 3, so the search is not limited to the rows after
  // the cursor.
  EXPECT_TRUE(t->Locate("START_DATE", {QDate(2021, 3, 1)}));
  EXPECT_EQ(t->FieldByName("EMP_HID").AsInteger(), 2);
}

TEST_F(TableTest, DetailFollowsTheMaster) {
  auto employees = OpenTable(dir_, "EMPLOYEE", "EMP_HID");
  DataSource source(employees.get());
  // Made but not opened, so the link is in place before the first read. The detail's order begins
  // with the linked field, EMP_HID.
  auto absences = OpenTable(dir_, "TRANSACT", "EMP_HID", false);
  absences->SetMasterSource(&source);
  absences->SetMasterFields("EMP_HID");
  absences->Open();
  EXPECT_EQ(Column(*absences, "TRANS_HID"), QStringList({"1", "2", "3"}));

  employees->Next();  // a scroll of the master
  EXPECT_EQ(Column(*absences, "START_DATE"), QStringList({"05/01/2024"}));
  employees->Next();
  EXPECT_TRUE(absences->IsEmpty());

  employees->Append();  // a new master row with no id yet
  EXPECT_TRUE(absences->IsEmpty());
  // The detail reacts to the unposted value: employee 2's row appears before there is a Post, and
  // Cancel then drops the new master row.
  employees->FieldByName("EMP_HID").SetAsInteger(2);  // a change of the master field
  EXPECT_EQ(absences->RecordCount(), 1);
  employees->Cancel();
  employees->First();
  EXPECT_EQ(absences->RecordCount(), 3);

  employees->SetRange({Key(7)}, {Key(7)});  // the master is on no row
  EXPECT_TRUE(absences->IsEmpty());
  // Reading a field when there is no current row gives null and does not throw.
  EXPECT_TRUE(absences->FieldByName("EMP_HID").IsNull());
}

// Losing the master dataset and losing the DataSource have different results. While the source is
// still linked but has no dataset, the detail is empty; once the link itself is gone, the detail
// is an ordinary table with its 4 rows. SetMasterSource is given a plain pointer, so the detail
// has to be told when the source is destroyed.
TEST_F(TableTest, DetailOutlivesItsMasterSource) {
  auto employees = OpenTable(dir_, "EMPLOYEE", "EMP_HID");
  auto source = std::make_unique<DataSource>(employees.get());
  auto absences = OpenTable(dir_, "TRANSACT", "EMP_HID", false);
  absences->SetMasterSource(source.get());
  absences->SetMasterFields("EMP_HID");
  absences->Open();
  EXPECT_EQ(absences->RecordCount(), 3);
  employees.reset();  // the master goes: no master row, no detail rows
  EXPECT_TRUE(absences->IsEmpty());
  source.reset();  // the link goes: the whole table
  EXPECT_EQ(absences->MasterSource(), nullptr);
  EXPECT_EQ(absences->RecordCount(), 4);
}

TEST_F(TableTest, DisabledMasterControlsHoldTheDetail) {
  auto employees = OpenTable(dir_, "EMPLOYEE", "EMP_HID");
  DataSource source(employees.get());
  auto absences = OpenTable(dir_, "TRANSACT", "EMP_HID", false);
  absences->SetMasterSource(&source);
  absences->SetMasterFields("EMP_HID");
  absences->Open();
  employees->DisableControls();
  // The master does move to employee 2, but the detail follows only at EnableControls, which then
  // brings in the one row for 2.
  employees->Next();
  EXPECT_EQ(absences->RecordCount(), 3);  // still employee 1
  employees->EnableControls();
  EXPECT_EQ(absences->RecordCount(), 1);
}

TEST_F(TableTest, CreateTableFromFieldDefinitionsAndMaintain) {
  auto t = OpenTable(dir_, "_T1A2F", "", false);
  EXPECT_FALSE(t->Exists());
  // Each entry is name, type, size and decimals: HOURS is 6 wide with 2 decimals.
  t->FieldDefs = {{"NAME", FieldType::kString, 20, 0},  {"HOURS", FieldType::kFloat, 6, 2},
                  {"CODE", FieldType::kInteger, 10, 0}, {"DAY", FieldType::kDate, 0, 0},
                  {"DONE", FieldType::kBoolean, 0, 0},  {"NOTES", FieldType::kMemo, 0, 0}};
  t->CreateTable();
  EXPECT_TRUE(t->Exists());
  t->Open();
  ASSERT_EQ(t->FieldCount(), 6);
  EXPECT_EQ(t->FieldByName("hours").DataType(), FieldType::kFloat);
  EXPECT_EQ(t->FieldByName("hours").Decimals(), 2);
  EXPECT_EQ(t->FieldByName("CODE").DataType(), FieldType::kInteger);
  EXPECT_EQ(t->FieldByName("NAME").Size(), 20);
  // Record numbers follow the order of entry, b = 1, a = 2, c = 3, while the index gives a, b, c.
  // The RecNo checks below depend on this difference.
  for (const char* name : {"b", "a", "c"}) {
    t->Append();
    t->FieldByName("NAME").SetAsString(name);
    t->Post();
  }
  t->AddIndex("NAME", "NAME");
  EXPECT_EQ(t->IndexNames(), QStringList({"NAME"}));
  t->SetIndexName("NAME");
  EXPECT_EQ(Column(*t, "NAME"), QStringList({"a", "b", "c"}));
  EXPECT_THROW(t->EmptyTable(), EDatabaseError);  // shared open
  t->Close();
  // Exclusive use is set between Close and Open; EmptyTable, refused above on the shared table,
  // works once it holds.
  t->SetExclusive(true);
  t->Open();
  t->First();
  t->Delete();  // "a": deleted rows keep their record numbers until a pack
  // The cursor passes from "a" to the next row in index order, "b", which is record 1.
  EXPECT_EQ(t->RecNo(), 1);
  t->Pack();
  EXPECT_EQ(Column(*t, "NAME"), QStringList({"b", "c"}));
  // Column leaves the cursor on the last row, "c", and the pack has closed the gap at record 2.
  EXPECT_EQ(t->RecNo(), 2);  // "c" was record 3
  t->First();
  EXPECT_EQ(t->RecNo(), 1);
  t->EmptyTable();
  EXPECT_TRUE(t->IsEmpty());
}

TEST_F(TableTest, EngineErrorsCarryTheirCodes) {
  struct Case {
    const char* name;
    // Held as a function so that the error arises inside the loop's try, not while the array is
    // built.
    std::function<void()> act;
    int code;
  };
  // Stays open through the loop, so the last case meets an exclusive open held by the same
  // process.
  auto exclusive = OpenTable(dir_, "DEPTHEAD", "", false);
  exclusive->SetExclusive(true);
  exclusive->Open();
  const Case cases[] = {
      {"missing table", [&] { OpenTable(dir_, "NOSUCH"); }, 5004},
      {"unknown tag", [&] { OpenTable(dir_, "EMPLOYEE", "NOTAG"); }, 5016},
      {"unknown tag while open",
       [&] { OpenTable(dir_, "EMPLOYEE", "EMP_HID")->SetIndexName("NOTAG"); }, 5016},
      {"open exclusively elsewhere", [&] { OpenTable(dir_, "DEPTHEAD"); }, 7008},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.act();
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Code(), c.code) << e.what();
      EXPECT_FALSE(e.FileName().isEmpty());
    }
  }
}

TEST_F(TableTest, ReadOnlyTableRefusesChanges) {
  auto t = OpenTable(dir_, "EMPLOYEE", "", false);
  t->SetReadOnly(true);
  t->Open();
  // CanModify tells beforehand what the three calls below enforce by throwing.
  EXPECT_FALSE(t->CanModify());
  EXPECT_THROW(t->Edit(), EDatabaseError);
  EXPECT_THROW(t->Append(), EDatabaseError);
  EXPECT_THROW(t->Delete(), EDatabaseError);
  EXPECT_EQ(dir_.Count("EMPLOYEE"), 3u);
}

// A scratch table writes, indexes and locks as any other: a second handle
// on the file meets its row lock and sees its posts, and the files read back
// through the engine hold them.
TEST_F(TableTest, AScratchTableWritesAndLocksAsAnyOther) {
  auto scratch = OpenTable(dir_, "TRANSACT", "EMP_HID", false);
  scratch->SetScratch(true);
  scratch->Open();
  EXPECT_THROW(scratch->SetScratch(false), EDatabaseError);  // set while closed
  auto other = OpenTable(dir_, "TRANSACT", "EMP_HID");
  scratch->First();
  // Both objects use record 1. Edit takes the row lock at once, not at Post, so the other's Edit
  // fails with 5035.
  scratch->Edit();
  other->First();
  try {
    other->Edit();
    FAIL() << "the scratch table's lock was not met";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Code(), 5035);
  }
  // The other's refused Edit does not disturb the lock's holder: its own edit goes on, and Post
  // writes it.
  scratch->FieldByName("DURATION").SetAsFloat(3.5);
  scratch->Post();
  scratch->Append();
  scratch->FieldByName("EMP_HID").SetAsInteger(9);
  scratch->FieldByName("START_DATE").SetAsDate(QDate(2024, 7, 1));
  scratch->Post();
  // other read row 1 before the post, so it must read again to see 3.5.
  other->Refresh();
  EXPECT_DOUBLE_EQ(other->FieldByName("DURATION").AsFloat(), 3.5);
  EXPECT_TRUE(other->FindKey({9, QDate(2024, 7, 1)}));
  // other now stands on the appended row, so this shows that the append left no lock behind.
  other->Edit();  // free again
  other->Cancel();
  scratch->Close();
  // The index is added and chosen while the table is closed; the next Open uses it and finds the 4
  // standard rows plus the appended one.
  scratch->AddIndex("TRANS_HID", "TRANS_HID");
  scratch->SetIndexName("TRANS_HID");
  scratch->Open();
  EXPECT_EQ(scratch->RecordCount(), 5);
  // Rows goes by record number and not by the new index: the edited row is still first and the
  // appended one fifth.
  EXPECT_EQ(dir_.Rows("TRANSACT", {"EMP_HID", "DURATION"})[0],
            (std::vector<std::string>{"1", "3.50"}));
  EXPECT_EQ(dir_.Rows("TRANSACT", {"EMP_HID"})[4], std::vector<std::string>{"9"});
}

}  // namespace
}  // namespace data::test
