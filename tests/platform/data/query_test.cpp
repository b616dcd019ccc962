// Query: results, parameters, live edits and deletes through the table.
#include <gtest/gtest.h>

#include "fixture.h"

namespace data::test {
namespace {

// Drives Query end to end against a small set of tables that dir_ builds anew for each test: SQL
// text and parameters go in, result rows come out, and changes made to the data are checked in the
// files through dir_'s own readers. MakeQuery hands out a closed query; parameters, handlers and
// filters follow, and the open or execute comes last because it works with the values set by then.
// The expected numbers rest on the standard rows, so altering those rows alters the results here.
class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_.MakeStandard(); }

  // Returns the query closed, so parameters and handlers can be set before the open. `live` is
  // just a request: after Open, IsLive tells whether it was granted, and a join is not.
  std::unique_ptr<Query> MakeQuery(const QStringList& sql, bool live = false) {
    auto q = std::make_unique<Query>();
    q->SetName("qryTest");
    q->SetDatabaseName(dir_.path());
    q->SetSQL(sql);
    q->SetRequestLive(live);
    return q;
  }

  // Queries and tables are locals of the test bodies, so they are destroyed before this member.
  DataDir dir_;
};

TEST_F(QueryTest, ParametersByNameAndResultTypes) {
  auto q = MakeQuery({"select emp_hid, surname, start_date, end_date, rate from employee",
                      "where dept_code = :Dept or start_date >= :FROM order by emp_hid"});
  // Parameters are found in the text before the query is opened, and names match without regard to
  // case: `:Dept` is set as DEPT and `:FROM` as from.
  ASSERT_EQ(q->ParamCount(), 2);
  q->ParamByName("DEPT").SetAsInteger(1);
  q->ParamByName("from").SetAsDate(QDate(2022, 1, 1));
  EXPECT_THROW(q->ParamByName("missing"), EDatabaseError);
  q->Open();
  // Department 1 brings in Byrne and the start date brings in Nolan; Walsh, in department 2 since
  // 1 March 2021, meets neither condition.
  EXPECT_EQ(Column(*q, "SURNAME"), QStringList({"Byrne", "Nolan"}));
  EXPECT_EQ(q->RecordCount(), 2);
  EXPECT_EQ(q->FieldByName("emp_hid").DataType(), FieldType::kInteger);
  EXPECT_EQ(q->FieldByName("START_DATE").DataType(), FieldType::kDate);
  EXPECT_EQ(q->FieldByName("RATE").DataType(), FieldType::kFloat);
  q->First();
  EXPECT_EQ(q->FieldByName("START_DATE").AsDate(), QDate(2020, 1, 6));
  EXPECT_TRUE(q->FieldByName("END_DATE").IsNull());
  EXPECT_EQ(q->RecNo(), 1);

  q->ParamByName("DEPT").SetAsInteger(2);  // new values take effect at the next open
  q->Close();
  q->Open();
  // Walsh now comes in by department 2, while Nolan still comes in by date because FROM kept its
  // value through the close.
  EXPECT_EQ(Column(*q, "SURNAME"), QStringList({"Walsh", "Nolan"}));
  q->SetSQL(QStringList{"select * from employee where dept_code = :DEPT"});
  ASSERT_EQ(q->ParamCount(), 1);
  EXPECT_EQ(q->ParamByName("DEPT").AsInteger(), 2);  // kept across the new text
}

TEST_F(QueryTest, QuotedTextIsNoParameter) {
  auto q =
      MakeQuery({"select * from employee where surname <> ':NOT' -- :NOR", "and emp_hid > :ID"});
  // `:NOT` stands inside a string literal and `:NOR` in a comment that runs to the end of its
  // line. The list entries must therefore be joined by line breaks, or the comment would swallow
  // `:ID` too.
  ASSERT_EQ(q->ParamCount(), 1);
  EXPECT_EQ(q->ParamAt(0).Name(), "ID");
  q->ParamByName("ID").SetAsInteger(0);
  q->Open();
  EXPECT_EQ(q->RecordCount(), 3);
}

TEST_F(QueryTest, LiveQueryDeletesThroughItsTable) {
  auto q = MakeQuery({"select * from transact where taken = 'A' order by trans_hid"}, true);
  QStringList events;
  const EventHandle before_delete = q->BeforeDelete.Add([&](DataSet& ds) {
    // Runs while the row is still current, so its fields can be read here; after the delete the
    // cursor is on another row.
    events.append("BeforeDelete " + ds.FieldByName("TRANS_HID").AsString());
  });
  const EventHandle after_delete =
      q->AfterDelete.Add([&](DataSet&) { events.append("AfterDelete"); });
  q->Open();
  ASSERT_TRUE(q->IsLive());
  EXPECT_EQ(q->RecordCount(), 2);
  // Open leaves the cursor on the first row taken as 'A', TRANS_HID 2. Deleting it passes the
  // cursor on to 3, and the result shrinks without a reopen.
  q->Delete();
  EXPECT_EQ(events, QStringList({"BeforeDelete 2", "AfterDelete"}));
  EXPECT_EQ(q->RecordCount(), 1);
  EXPECT_EQ(q->FieldByName("TRANS_HID").AsInteger(), 3);
  const auto left = dir_.Rows("TRANSACT", {"EMP_HID", "TRANS_HID"});
  EXPECT_EQ(left, (std::vector<std::vector<std::string>>{{"1", "1"}, {"2", "1"}, {"1", "3"}}));
  // The tags followed: a table seek no longer finds the row.
  auto t = OpenTable(dir_, "TRANSACT", "EMP_HID");
  // The key is the employee number padded to 10 characters, then the date as eight digits: here
  // the deleted row's 1 March 2024.
  EXPECT_FALSE(t->FindKey({QString("1").rightJustified(10) + "20240301"}));
}

TEST_F(QueryTest, LiveQueryEditsAndAppendsWithItsOwnRules) {
  auto q = MakeQuery({"select * from transact where emp_hid = 1"}, true);
  const EventHandle before_post = q->BeforePost.Add([](DataSet& ds) {
    // Throwing from BeforePost stops the post before the file is changed.
    if (ds.FieldByName("DURATION").AsFloat() < 0) throw Exception("Duration cannot be negative");
  });
  q->Open();
  q->Edit();
  q->FieldByName("TAKEN").SetAsString("Y");
  q->FieldByName("DURATION").SetAsFloat(-1);
  EXPECT_THROW(q->Post(), Exception);
  EXPECT_EQ(dir_.Rows("TRANSACT", {"TAKEN"})[0][0], "U");
  // The refused post leaves the query in edit state with TAKEN still "Y" in the row being edited,
  // so correcting DURATION is enough for the next Post to write both fields.
  q->FieldByName("DURATION").SetAsFloat(1.5);
  q->Post();
  EXPECT_EQ(dir_.Rows("TRANSACT", {"TAKEN", "DURATION"})[0],
            (std::vector<std::string>{"Y", "1.50"}));
  EXPECT_EQ(q->FieldByName("TAKEN").AsString(), "Y");  // the result row follows

  q->Append();
  q->FieldByName("EMP_HID").SetAsInteger(1);
  q->FieldByName("TRANS_HID").SetAsInteger(4);
  q->Post();
  // Employee 1 had three of the table's four rows, so the result grows from 3 to 4 and the file
  // from 4 to 5, with the cursor on the new row.
  EXPECT_EQ(q->RecordCount(), 4);
  EXPECT_EQ(q->FieldByName("TRANS_HID").AsInteger(), 4);
  EXPECT_EQ(dir_.Count("TRANSACT"), 5u);
}

TEST_F(QueryTest, ResultsThatAreNotLiveAreReadOnly) {
  struct Case {
    const char* name;
    QStringList sql;
    bool live;
  };
  // Two separate ways to end up read-only: a join stays so although live was requested, a plain
  // one-table select because it was not.
  const Case cases[] = {
      {"join",
       {"select emp_hid, depthead.dept_desc from employee, depthead",
        "where employee.dept_code = depthead.dept_code"},
       true},
      {"live not requested", {"select * from employee"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto q = MakeQuery(c.sql, c.live);
    q->Open();
    EXPECT_FALSE(q->IsLive());
    EXPECT_FALSE(q->CanModify());
    // Caught by hand because the message matters too: it starts with the name that MakeQuery sets.
    try {
      q->Edit();
      ADD_FAILURE() << "edit allowed";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), "qryTest: Cannot modify a read-only dataset");
    }
    EXPECT_THROW(q->Delete(), EDatabaseError);
    EXPECT_EQ(q->State(), DataSetState::kBrowse);
  }
  EXPECT_EQ(dir_.Count("EMPLOYEE"), 3u);
}

TEST_F(QueryTest, ExecSqlAndErrors) {
  auto q = MakeQuery({"update transact set taken = 'U' where taken = :OLD"});
  q->ParamByName("OLD").SetAsString("A");
  q->ExecSQL();
  // Rows 2 and 4 of the file held 'A'; the 'N' in row 3 is untouched.
  EXPECT_EQ(q->RowsAffected(), 2);
  EXPECT_EQ(dir_.Rows("TRANSACT", {"TAKEN"}),
            (std::vector<std::vector<std::string>>{{"U"}, {"U"}, {"N"}, {"U"}}));
  auto bad = MakeQuery({"select * from nosuchtable"});
  try {
    bad->Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Code(), 5004);
  }
  EXPECT_FALSE(bad->Active());
}

TEST_F(QueryTest, FilterLocateAndLookupOverRows) {
  auto q = MakeQuery({"select * from transact order by emp_hid, trans_hid"});
  // Drops employee 2's single row, the one 'N', and leaves employee 1's three.
  const EventHandle on_filter_record = q->OnFilterRecord.Add(
      [](DataSet& ds, bool& accept) { accept = ds.FieldByName("TAKEN").AsString() != "N"; });
  q->SetFiltered(true);
  q->Open();
  EXPECT_EQ(q->RecordCount(), 3);
  EXPECT_TRUE(q->Locate("TRANS_HID", {3}));
  EXPECT_EQ(q->RecNo(), 3);
  EXPECT_FALSE(q->Locate("EMP_HID", {2}));  // filtered out
  EXPECT_EQ(q->RecNo(), 3);
  // Lookup reads a column of another row without moving: the bookmark taken next still returns to
  // TRANS_HID 3, not 2.
  EXPECT_EQ(q->Lookup("TRANS_HID", {2}, "START_DATE"), QVariant(QDate(2024, 3, 1)));
  const Bookmark b = q->GetBookmark();
  q->First();
  q->GotoBookmark(b);
  EXPECT_EQ(q->FieldByName("TRANS_HID").AsInteger(), 3);
}

}  // namespace
}  // namespace data::test
