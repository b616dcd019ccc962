// Fields: values and conversions, calculated and lookup fields, display
// formats, and the notices data sources get.
#include <gtest/gtest.h>

#include "fixture.h"

namespace data::test {
namespace {

// Runs the field layer against real tables that the fixture builds in a temporary directory. A
// test opens tables with OpenTable, reads or assigns fields of the current row, and compares
// texts, variants or the order of notices. Calculated, lookup and declared fields have to be added
// before the table opens, so those tests pass false and call Open themselves. Handlers last only
// as long as their handles, which is why the tests keep the handles in locals. Where storage
// matters, the result is read back through the engine or after a reopen.
class FieldsTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture object for each test, so every test starts from untouched files and
  // may post or delete freely.
  void SetUp() override { dir_.MakeStandard(); }
  DataDir dir_;
};

// The handler stays while the returned handle lives.
[[nodiscard]] EventHandle AddFullName(DataSet& employees) {
  // Needs a data set that is still closed; the callers open it afterwards.
  employees.AddCalculatedField("FullName", FieldType::kString, 30);
  // The handler captures nothing and works on the data set it is handed, so it does not depend on
  // the caller's variables.
  return employees.OnCalcFields.Add([](DataSet& ds) {
    // Trimming covers a missing name: an empty first name gives " Walsh" and so "Walsh", and two
    // empty names give " " and so "".
    ds.FieldByName("FullName")
        .SetAsString(
            (ds.FieldByName("FIRSTNAME").AsString() + " " + ds.FieldByName("SURNAME").AsString())
                .trimmed());
  });
}

TEST_F(FieldsTest, ValuesByTypeAndConversions) {
  // In EMP_HID order the first row is employee 1, Anne Byrne; the expectations below are her
  // values from MakeStandard.
  auto t = OpenTable(dir_, "EMPLOYEE", "EMP_HID");
  // Field names match in any letter case: "rate" finds the column RATE.
  const Field& rate = t->FieldByName("rate");
  EXPECT_EQ(rate.DataType(), FieldType::kFloat);
  EXPECT_EQ(rate.AsFloat(), 1234.5);
  // Truncation and rounding half to even would both give 1234, so 1235 pins the half going up.
  EXPECT_EQ(rate.AsInteger(), 1235);  // rounded
  EXPECT_EQ(rate.AsString(), "1234.5");
  const Field& start = t->FieldByName("START_DATE");
  EXPECT_EQ(start.AsDate(), QDate(2020, 1, 6));
  EXPECT_EQ(start.AsString(), "06/01/2020");
  // The fixture gives employee 1 no end date. A null date reads as an invalid QDate instead of
  // throwing.
  EXPECT_TRUE(t->FieldByName("END_DATE").IsNull());
  EXPECT_FALSE(t->FieldByName("END_DATE").AsDate().isValid());
  EXPECT_EQ(t->FieldByName("EMP_NUM").AsInteger(), 1);  // a number text
  EXPECT_TRUE(t->FieldByName("P45").AsBoolean());       // "Y"
  // A numeric column without decimals comes out as a 64-bit integer variant, not as a double.
  EXPECT_EQ(t->FieldByName("EMP_HID").AsVariant(), QVariant(qlonglong(1)));

  // All the cases share one edit of one row, so later values replace earlier ones: SURNAME ends as
  // "02/01/2024", not as the name assigned before it.
  t->Edit();
  struct Case {
    const char* field;
    QVariant value;
    QString as_string;
  };
  // Pairs an assigned variant with the text read back. Number texts lose their outer blanks, an
  // empty text or invalid date clears the field, 2.6 rounds to 3 in a column without decimals, and
  // "2/3/2024" is read day first, as 2 March.
  const Case cases[] = {
      {"RATE", QString(" 12.25 "), "12.25"},
      {"RATE", QString(""), ""},
      {"DEPT_CODE", 2.6, "3"},
      {"START_DATE", QString("2/3/2024"), "02/03/2024"},
      {"START_DATE", QString("2024-03-05"), "05/03/2024"},
      {"START_DATE", QDate(), ""},
      {"P45", false, "N"},
      {"SURNAME", QString("O'Néill"), "O'Néill"},
      {"SURNAME", QDate(2024, 1, 2), "02/01/2024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.value.toString().toStdString());
    t->FieldByName(c.field).SetAsVariant(c.value);
    EXPECT_EQ(t->FieldByName(c.field).AsString(), c.as_string);
  }
  // Text that is no number, or a day the calendar lacks, is refused by an exception. The edit
  // survives both refusals, since the assignment and the post below still work.
  EXPECT_THROW(t->FieldByName("RATE").SetAsString("12,5x"), Exception);
  EXPECT_THROW(t->FieldByName("START_DATE").SetAsString("31/02/2024"), Exception);
  t->FieldByName("NOTES").SetAsString("Café – notes");
  t->Post();
  // Reads the file through the engine, so a conversion error in the data layer cannot hide itself.
  // Row 0 is the first record added, employee 1.
  const auto row = dir_.Rows("EMPLOYEE", {"SURNAME", "P45", "NOTES", "DEPT_CODE"})[0];
  EXPECT_EQ(row, (std::vector<std::string>{"02/01/2024", "N", "Café – notes", "3"}));
}

TEST_F(FieldsTest, BlobBytesRoundTrip) {
  dir_.Create("EMPDOCS", "DOC_HID,Numeric,3;DOCUMENT,Blob;");
  auto docs = OpenTable(dir_, "EMPDOCS");
  // The length is given because the first byte is zero and would end a C string: 4 escaped bytes
  // and 6 letters make 10. The literal is split so that the "b" of "binary" is not taken as
  // another hex digit of \x1a.
  const QByteArray bytes(
      "\x00\x01\xff\x1a"
      "binary",
      10);
  docs->Append();
  docs->FieldByName("DOCUMENT").LoadFromBytes(bytes);
  docs->Post();
  // Reopening makes the comparison run on what was stored, not on what the record buffer still
  // holds.
  docs->Close();
  docs->Open();
  EXPECT_EQ(docs->FieldByName("DOCUMENT").DataType(), FieldType::kBlob);
  EXPECT_EQ(docs->FieldByName("DOCUMENT").SaveToBytes(), bytes);
  docs->Edit();
  docs->FieldByName("DOCUMENT").Clear();
  docs->Post();
  EXPECT_TRUE(docs->FieldByName("DOCUMENT").IsNull());
}

TEST_F(FieldsTest, CalculatedFieldsFollowFetchesAndChanges) {
  auto t = OpenTable(dir_, "EMPLOYEE", "EMP_HID", false);
  // Added between creating and opening the table, so the first row fetched already has its full
  // name.
  EventHandle full_name = AddFullName(*t);
  t->Open();
  EXPECT_EQ(t->FieldByName("FullName").AsString(), "Anne Byrne");
  t->Next();
  EXPECT_EQ(t->FieldByName("FULLNAME").AsString(), "Brian Walsh");
  t->Edit();
  t->FieldByName("FIRSTNAME").SetAsString("");
  // The value follows an assignment at once, before any post; Cancel then brings back the name
  // built from the stored row.
  EXPECT_EQ(t->FieldByName("FullName").AsString(), "Walsh");
  t->Cancel();
  EXPECT_EQ(t->FieldByName("FullName").AsString(), "Brian Walsh");
  t->Append();
  EXPECT_EQ(t->FieldByName("FullName").AsString(), "");
  // Only computed fields take values inside OnCalcFields.
  t->Cancel();
  // With the old handler gone, the exception below can only come from the new one.
  full_name.Remove();  // in its place
  // Adding the handler computes nothing yet. The refusal shows when First fetches a row and the
  // handler assigns SURNAME, a stored column.
  const EventHandle on_calc_fields =
      t->OnCalcFields.Add([](DataSet& ds) { ds.FieldByName("SURNAME").SetAsString("x"); });
  EXPECT_THROW(t->First(), EDatabaseError);
}

TEST_F(FieldsTest, LocateOnACalculatedField) {
  auto t = OpenTable(dir_, "EMPLOYEE", "EMP_HID", false);
  const EventHandle full_name = AddFullName(*t);
  t->Open();
  QStringList scrolls;
  // Added after Open, so the list holds only the scrolls that the Locate calls cause.
  const EventHandle after_scroll = t->AfterScroll.Add(
      [&](DataSet& ds) { scrolls.append(ds.FieldByName("FullName").AsString()); });
  // No index covers a calculated field, so rows are computed and compared one by one, here without
  // regard to case.
  EXPECT_TRUE(t->Locate("FullName", {"ciara nolan"}, {.case_insensitive = true}));
  EXPECT_EQ(t->FieldByName("EMP_HID").AsInteger(), 3);
  // A failed Locate goes back to the row it started from and fires no scroll, so the list keeps
  // its single entry.
  EXPECT_FALSE(t->Locate("FullName", {"Nobody"}));
  EXPECT_EQ(t->FieldByName("FullName").AsString(), "Ciara Nolan");  // where it was
  EXPECT_EQ(scrolls, QStringList({"Ciara Nolan"}));                 // the scan itself fired nothing
}

TEST_F(FieldsTest, LookupFollowsTheKeyOfAnUnpostedRow) {
  auto codes = OpenTable(dir_, "TRANSCOD", "TRANS_CODE");
  // Parks the code table on its last row, code 12, so that a lookup which moved it would be
  // noticed below.
  codes->Last();
  auto employees = OpenTable(dir_, "EMPLOYEE", "", false);
  const EventHandle full_name = AddFullName(*employees);
  employees->Open();
  auto t = OpenTable(dir_, "TRANSACT", "EMP_HID", false);
  // The key column has the same name in both tables. Lookup fields, like calculated ones, are
  // added while the table is closed.
  t->AddLookupField("Descript", FieldType::kString, 30, codes.get(), "TRANS_CODE", "TRANS_CODE",
                    "DESCRIPT");
  t->AddLookupField("LinkTo", FieldType::kString, 2, codes.get(), "TRANS_CODE", "TRANS_CODE",
                    "LINKTO");
  t->AddLookupField("Employee", FieldType::kString, 30, employees.get(), "EMP_HID", "EMP_HID",
                    "FullName");  // a calculated field of the lookup table
  t->Open();
  // The first absence in index order is employee 1 with code 10, the next has code 11.
  EXPECT_EQ(t->FieldByName("Descript").AsString(), "Annual Leave");
  EXPECT_EQ(t->FieldByName("Employee").AsString(), "Anne Byrne");
  t->Next();
  EXPECT_EQ(t->FieldByName("Descript").AsString(), "Sick");

  t->Append();
  // A new row has no code yet, so the lookup gives null, not an error.
  EXPECT_TRUE(t->FieldByName("Descript").IsNull());
  t->FieldByName("TRANS_CODE").SetAsInteger(12);
  EXPECT_EQ(t->FieldByName("Descript").AsString(), "Training");
  // Code 12 exists but has no LINKTO in the fixture: a key that is found can still give a null
  // result.
  EXPECT_TRUE(t->FieldByName("LinkTo").IsNull());
  t->FieldByName("TRANS_CODE").SetAsInteger(0);  // 0 is "none"
  EXPECT_TRUE(t->FieldByName("Descript").IsNull());
  t->FieldByName("EMP_HID").SetAsInteger(2);
  EXPECT_EQ(t->FieldByName("Employee").AsString(), "Brian Walsh");
  // Assigning the lookup field picks the key whose result it is.
  t->FieldByName("Descript").SetAsString("Sick");
  EXPECT_EQ(t->FieldByName("TRANS_CODE").AsInteger(), 11);
  // Lookups never move the lookup tables.
  EXPECT_EQ(codes->FieldByName("TRANS_CODE").AsInteger(), 12);
  // Still on employee 1, although the lookup has just fetched employee 2.
  EXPECT_EQ(employees->FieldByName("EMP_HID").AsInteger(), 1);
  // Lookup takes key fields, key values and the result field, and works on DESCRIPT, which has no
  // index. A key that is not found gives an invalid variant.
  EXPECT_EQ(codes->Lookup("DESCRIPT", {"Sick"}, "TRANS_CODE"), QVariant(qlonglong(11)));
  EXPECT_FALSE(codes->Lookup("TRANS_CODE", {99}, "DESCRIPT").isValid());
  t->Cancel();
  // The lookup fields of the open table still name this data set when it is destroyed; they must
  // drop it, while the lookup into employees goes on working.
  codes.reset();  // a lookup table that goes first leaves its columns empty
  t->First();
  EXPECT_TRUE(t->FieldByName("Descript").IsNull());
  EXPECT_EQ(t->FieldByName("Descript").LookupDataSet(), nullptr);
  EXPECT_EQ(t->FieldByName("Employee").AsString(), "Anne Byrne");
}

TEST_F(FieldsTest, DisplayFormatsAndLabels) {
  auto t = OpenTable(dir_, "EMPLOYEE", "EMP_HID");
  Field& rate = t->FieldByName("RATE");
  // A display format changes DisplayText alone; EditText keeps the plain number, without grouping
  // or padding.
  rate.SetDisplayFormat("###,##0.00");
  EXPECT_EQ(rate.DisplayText(), "1,234.50");
  EXPECT_EQ(rate.EditText(), "1234.5");
  Field& start = t->FieldByName("START_DATE");
  EXPECT_EQ(start.DisplayText(), "06/01/2020");
  start.SetDisplayFormat("d mmm yyyy");
  EXPECT_EQ(start.DisplayText(), "6 Jan 2020");
  EXPECT_EQ(t->FieldByName("END_DATE").DisplayText(), "");
  // Without a label of its own a field shows its column name. The tilde is kept in the label;
  // DataSetModel turns it into a line break in the header.
  EXPECT_EQ(start.DisplayLabel(), "START_DATE");
  start.SetDisplayLabel("Start~Date");
  EXPECT_EQ(start.DisplayLabel(), "Start~Date");
}

// Counts what a data link is told.
class NoticeLog : public DataLink {
 public:
  QStringList log;

 protected:
  void ActiveChanged() override { log.append("active"); }
  void StateChanged() override { log.append("state"); }
  void DataSetChanged() override { log.append("dataset"); }
  void DataSetScrolled() override { log.append("scrolled"); }
  // A null field means that the whole row changed.
  void RecordChanged(Field* f) override {
    log.append(f == nullptr ? QString("row") : "field " + f->FieldName());
  }
  void UpdateData() override { log.append("update"); }
};

TEST_F(FieldsTest, DataSourcesGetRowAndFieldNotices) {
  auto t = OpenTable(dir_, "TRANSACT", "EMP_HID");
  DataSource source(t.get());
  NoticeLog link;
  link.SetDataSource(&source);
  QStringList changes;
  const EventHandle on_data_change =
      source.OnDataChange.Add([&](Field* f) { changes.append(f ? f->FieldName() : QString("*")); });
  // Drops whatever attaching the link has logged.
  link.log.clear();

  t->Next();
  t->Edit();
  t->FieldByName("TAKEN").SetAsString("Y");
  t->Post();
  // Next gives "scrolled"; Edit gives "state" and "row"; the assignment gives "field TAKEN"; Post
  // gives "update" before it leaves the edit state, then "state" and "dataset". OnDataChange fires
  // for the scroll, row, field and data set notices, but not for state or update.
  EXPECT_EQ(link.log,
            QStringList({"scrolled", "state", "row", "field TAKEN", "update", "state", "dataset"}));
  EXPECT_EQ(changes, QStringList({"*", "*", "TAKEN", "*"}));

  link.log.clear();
  changes.clear();
  // Disabling nests: two calls need two EnableControls before notices flow again.
  t->DisableControls();
  t->DisableControls();
  t->First();
  while (!t->Eof()) t->Next();
  t->EnableControls();
  EXPECT_TRUE(link.log.isEmpty());  // still disabled once
  t->EnableControls();
  // One notice stands for the whole walk through the table.
  EXPECT_EQ(link.log, QStringList({"dataset"}));
  EXPECT_EQ(changes, QStringList({"*"}));

  link.log.clear();
  source.SetEnabled(false);
  t->First();
  EXPECT_TRUE(link.log.isEmpty());
  source.SetEnabled(true);
  t->Close();
  // Enabling the source again and closing the table give two "active" notices between them; the
  // move made while it was disabled is not made up for.
  EXPECT_EQ(link.log, QStringList({"active", "active"}));
  EXPECT_EQ(link.GetDataSet(), t.get());
  // Destroys the table before the source and link that point to it, the reverse of the order in
  // which the locals would go.
  t.reset();  // the source lets go of a destroyed data set
  EXPECT_EQ(source.GetDataSet(), nullptr);
  EXPECT_EQ(link.GetDataSet(), nullptr);
}

TEST_F(FieldsTest, DeclaredFieldsKeepTheirSettingsAcrossOpens) {
  auto t = OpenTable(dir_, "EMPLOYEE", "EMP_HID", false);
  Field& surname = t->AddField("surname");
  surname.SetDisplayLabel("Surname");
  surname.SetReadOnly(true);
  t->AddField("NO_SUCH");
  // One missing column fails the whole open and leaves the table closed.
  EXPECT_THROW(t->Open(), EDatabaseError);  // a declared column that is missing
  EXPECT_FALSE(t->Active());
  // The old table goes here together with its fields, so `surname` must not be used from this
  // point on.
  t = OpenTable(dir_, "EMPLOYEE", "EMP_HID", false);
  Field& kept = t->AddField("SURNAME");
  kept.SetReadOnly(true);
  t->Open();
  t->Close();
  t->Open();
  // Same address: closing and reopening keeps a declared field object, so references to it stay
  // valid.
  EXPECT_EQ(&t->FieldByName("SURNAME"), &kept);
  // Declared first and alone, it still takes its place in the file: EMP_HID is 0, EMP_NUM 1,
  // SURNAME 2.
  EXPECT_EQ(kept.Index(), 2);  // in column order
  t->Edit();
  EXPECT_THROW(kept.SetAsString("x"), EDatabaseError);
}

}  // namespace
}  // namespace data::test
