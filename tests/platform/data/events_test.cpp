// Event order of the data-set operations, handler failures, nesting.
#include <functional>

#include <gtest/gtest.h>

#include "fixture.h"

namespace data::test {
namespace {

// Records the name of every event of a data set as it fires, while it lives.
struct Recorder {
  // Names in firing order. Declared before `handles`, so at destruction the handlers are detached
  // before the list they append to goes away.
  QStringList events;
  // Keeps the handlers attached for as long as the recorder lives.
  std::vector<EventHandle> handles;

  // The handlers capture `this`, so a recorder must stay at the same address once attached.
  void Attach(DataSet& ds) {
    // Pointers to members let one loop hook events that are separate fields of DataSet. An event
    // left out here would go missing from the logs without any failure pointing to it.
    const std::pair<Event<DataSet&> DataSet::*, const char*> all[] = {
        {&DataSet::BeforeOpen, "BeforeOpen"},     {&DataSet::AfterOpen, "AfterOpen"},
        {&DataSet::BeforeClose, "BeforeClose"},   {&DataSet::AfterClose, "AfterClose"},
        {&DataSet::BeforeInsert, "BeforeInsert"}, {&DataSet::AfterInsert, "AfterInsert"},
        {&DataSet::OnNewRecord, "OnNewRecord"},   {&DataSet::BeforeEdit, "BeforeEdit"},
        {&DataSet::AfterEdit, "AfterEdit"},       {&DataSet::BeforePost, "BeforePost"},
        {&DataSet::AfterPost, "AfterPost"},       {&DataSet::BeforeCancel, "BeforeCancel"},
        {&DataSet::AfterCancel, "AfterCancel"},   {&DataSet::BeforeDelete, "BeforeDelete"},
        {&DataSet::AfterDelete, "AfterDelete"},   {&DataSet::BeforeScroll, "BeforeScroll"},
        {&DataSet::AfterScroll, "AfterScroll"},
    };
    for (const auto& [event, name] : all) {
      // `name` is captured as a pointer to a string literal, so it stays valid after the local
      // table is gone.
      handles.push_back((ds.*event).Add([this, name](DataSet&) { events.append(name); }));
    }
  }
};

class EventsTest : public ::testing::Test {
 protected:
  // Runs before each test on a new fixture object, so the counts below can start from the same
  // standard rows, four of them in TRANSACT.
  void SetUp() override { dir_.MakeStandard(); }
  DataDir dir_;
};

// Each case runs on its own newly opened table and compares the whole log, so an extra, missing or
// swapped event fails it.
TEST_F(EventsTest, OrderOfEachOperation) {
  struct Case {
    const char* name;
    std::function<void(DataSet&)> act;
    // Must not be empty: its first entry also decides whether the table is opened before
    // recording.
    QStringList expected;
  };
  const Case cases[] = {
      {"open", [](DataSet& ds) { ds.Open(); }, {"BeforeOpen", "AfterOpen", "AfterScroll"}},
      {"close", [](DataSet& ds) { ds.Close(); }, {"BeforeClose", "AfterClose"}},
      {"next", [](DataSet& ds) { ds.Next(); }, {"BeforeScroll", "AfterScroll"}},
      {"append and post",
       [](DataSet& ds) {
         ds.Append();
         // Assigning a field adds no data-set event: the log goes straight from AfterScroll to
         // BeforePost.
         ds.FieldByName("EMP_HID").SetAsInteger(7);
         ds.Post();
       },
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll", "BeforePost",
        "AfterPost"}},
      {"append and cancel",
       [](DataSet& ds) {
         ds.Append();
         // Cancelling a new row leaves that row, so a scroll pair is interleaved with the cancel
         // pair. Cancelling an edit, further down, stays on its row and fires no scroll events.
         ds.Cancel();
       },
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll", "BeforeCancel",
        "BeforeScroll", "AfterCancel", "AfterScroll"}},
      {"edit and post",
       [](DataSet& ds) {
         ds.Edit();
         ds.FieldByName("DURATION").SetAsFloat(3);
         ds.Post();
       },
       {"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}},
      {"edit and cancel",
       [](DataSet& ds) {
         ds.Edit();
         ds.Cancel();
       },
       {"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"}},
      {"delete",
       [](DataSet& ds) { ds.Delete(); },
       {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}},
      {"a move posts a modified row first",
       [](DataSet& ds) {
         ds.Edit();
         ds.FieldByName("DURATION").SetAsFloat(4);
         ds.Next();
       },
       {"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"}},
      {"a move cancels an unmodified new row",
       [](DataSet& ds) {
         ds.Append();
         // Eleven events: five from Append, four from the implied cancel, then two from the move
         // to the first row itself.
         ds.First();
       },
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll", "BeforeCancel",
        "BeforeScroll", "AfterCancel", "AfterScroll", "BeforeScroll", "AfterScroll"}},
      {"next on the last row",
       [](DataSet& ds) {
         ds.Last();
         // BeforeScroll fires before it is known that there is no next row, and AfterScroll does
         // not follow as nothing moved. The first pair in the log belongs to Last.
         ds.Next();
       },
       {"BeforeScroll", "AfterScroll", "BeforeScroll"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last argument is false just for the "open" case, whose action must do the opening. The
    // other cases start from an open table, so its opening events are not in their logs.
    auto t = OpenTable(dir_, "TRANSACT", "EMP_HID", c.expected.first() != "BeforeOpen");
    // Declared after the table, so it detaches first and nothing is recorded while the table is
    // torn down.
    Recorder rec;
    rec.Attach(*t);
    c.act(*t);
    EXPECT_EQ(rec.events, c.expected);
  }
}

TEST_F(EventsTest, PostWritesAndDeleteRemovesThroughTheEngine) {
  auto t = OpenTable(dir_, "TRANSACT", "EMP_HID");
  t->Append();
  t->FieldByName("EMP_HID").SetAsInteger(3);
  t->FieldByName("TRANS_HID").SetAsInteger(1);
  t->FieldByName("START_DATE").SetAsDate(QDate(2024, 7, 1));
  t->Post();
  EXPECT_EQ(t->State(), DataSetState::kBrowse);
  EXPECT_EQ(t->FieldByName("EMP_HID").AsInteger(), 3);  // stays on the new row
  EXPECT_EQ(dir_.Count("TRANSACT"), 5u);

  t->First();  // employee 1, 2024-01-02
  t->Delete();
  EXPECT_EQ(dir_.Count("TRANSACT"), 4u);
  EXPECT_EQ(t->FieldByName("START_DATE").AsDate(), QDate(2024, 3, 1));  // the next row
  t->Last();
  t->Delete();  // the last row: the new last one becomes current
  // Four standard rows plus one posted, less two deleted.
  EXPECT_EQ(t->RecordCount(), 3);
  EXPECT_FALSE(t->Eof());
  // The deleted last row was the one posted above for employee 3, which leaves a row of employee 2
  // at the end.
  EXPECT_EQ(t->FieldByName("EMP_HID").AsInteger(), 2);
}

TEST_F(EventsTest, ValidatorThatAssignsAnotherFieldRunsThatFieldsHandlers) {
  auto t = OpenTable(dir_, "TRANSACT", "EMP_HID", false);
  QStringList calls;
  // Fields are added before opening so that handlers can be attached early; the references stay
  // usable after Open. Fields not added here, such as DURATION, can still be found once the table
  // is open.
  Field& start = t->AddField("START_DATE");
  Field& end = t->AddField("END_DATE");
  // The handle has to be kept in a variable: dropping it would remove the handler at once.
  const EventHandle validate_start = start.OnValidate.Add([&](Field& f) {
    calls.append("validate START_DATE");
    // Fills the end date only when it is missing, so a later change of the start date does not
    // overwrite one already entered. `f` already reads as the new value during validation.
    if (f.OwnerDataSet().FieldByName("END_DATE").IsNull()) {
      f.OwnerDataSet().FieldByName("END_DATE").SetAsDate(f.AsDate());
    }
  });
  const EventHandle validate_end = end.OnValidate.Add([&](Field& f) {
    calls.append("validate END_DATE");
    DataSet& ds = f.OwnerDataSet();
    const QDate s = ds.FieldByName("START_DATE").AsDate();
    // Both end days count: 3 May to 3 May gives 0 + 1 = 1, and 3 May to 7 May gives 4 + 1 = 5.
    ds.FieldByName("DURATION").SetAsFloat(s.daysTo(f.AsDate()) + 1);
  });
  const EventHandle change_start =
      start.OnChange.Add([&](Field&) { calls.append("change START_DATE"); });
  const EventHandle change_end = end.OnChange.Add([&](Field&) { calls.append("change END_DATE"); });
  t->Open();

  t->Append();
  // The lower-case name finds the field too. Its validator assigns END_DATE, whose validate and
  // change handlers both finish before START_DATE reports its own change. The nested validator
  // already sees 3 May as the start date, hence a duration of 1.
  t->FieldByName("start_date").SetAsDate(QDate(2024, 5, 3));
  EXPECT_EQ(calls, QStringList({"validate START_DATE", "validate END_DATE", "change END_DATE",
                                "change START_DATE"}));
  EXPECT_EQ(t->FieldByName("END_DATE").AsDate(), QDate(2024, 5, 3));
  EXPECT_EQ(t->FieldByName("DURATION").AsFloat(), 1.0);

  calls.clear();
  end.SetAsString("07/05/2024");  // a code assignment fires the handlers too
  EXPECT_EQ(calls, QStringList({"validate END_DATE", "change END_DATE"}));
  EXPECT_EQ(t->FieldByName("DURATION").AsFloat(), 5.0);
}

TEST_F(EventsTest, ValidatorThatThrowsKeepsTheOldValue) {
  auto t = OpenTable(dir_, "TRANSACT", "EMP_HID");
  bool changed = false;
  Field& days = t->FieldByName("DURATION");
  const EventHandle on_validate = days.OnValidate.Add([](Field& f) {
    // Reads the proposed value, -1 here, not the stored 2. Throwing rejects it before OnChange
    // runs and before the row counts as modified.
    if (f.AsFloat() < 0) throw Exception("Duration of absence cannot be negative");
  });
  const EventHandle on_change = days.OnChange.Add([&](Field&) { changed = true; });
  t->Edit();
  EXPECT_THROW(days.SetAsFloat(-1), Exception);
  EXPECT_EQ(days.AsFloat(), 2.0);
  EXPECT_FALSE(changed);
  EXPECT_FALSE(t->Modified());
}

TEST_F(EventsTest, RefusedPostKeepsTheRowInEditAndWritesNothing) {
  auto t = OpenTable(dir_, "TRANSACT", "EMP_HID");
  const EventHandle before_post = t->BeforePost.Add([](DataSet& ds) {
    if (ds.FieldByName("TRANS_CODE").AsString().trimmed().isEmpty()) {
      throw Exception("Absence Code must be entered");
    }
  });
  t->Append();
  t->FieldByName("EMP_HID").SetAsInteger(3);
  t->FieldByName("START_DATE").SetAsDate(QDate(2024, 8, 1));
  // A try block instead of EXPECT_THROW, because the message is checked as well.
  try {
    t->Post();
    FAIL() << "the post went through";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Absence Code must be entered");
  }
  EXPECT_EQ(t->State(), DataSetState::kInsert);
  EXPECT_EQ(t->FieldByName("EMP_HID").AsInteger(), 3);
  EXPECT_EQ(t->FieldByName("START_DATE").AsDate(), QDate(2024, 8, 1));
  EXPECT_EQ(dir_.Count("TRANSACT"), 4u);

  // The refused post left the same new row open with its values, so only the absent code has to be
  // supplied before posting again.
  t->FieldByName("TRANS_CODE").SetAsInteger(10);  // fixed: the post goes through
  t->Post();
  EXPECT_EQ(dir_.Count("TRANSACT"), 5u);
}

TEST_F(EventsTest, AbortCancelsThePostSilently) {
  auto t = OpenTable(dir_, "TRANSACT", "EMP_HID");
  const EventHandle before_post = t->BeforePost.Add([](DataSet&) { Abort(); });
  t->Edit();
  t->FieldByName("TAKEN").SetAsString("Y");
  EXPECT_THROW(t->Post(), EAbort);
  // The abort ends the post but not the edit: "Y" stays in the row being edited while the table
  // still holds "U", until Cancel restores it.
  EXPECT_EQ(t->State(), DataSetState::kEdit);
  EXPECT_EQ(t->FieldByName("TAKEN").AsString(), "Y");
  EXPECT_EQ(dir_.Rows("TRANSACT", {"TAKEN"})[0][0], "U");
  t->Cancel();
  EXPECT_EQ(t->FieldByName("TAKEN").AsString(), "U");
}

TEST_F(EventsTest, NewRecordHandlerThatThrowsDropsTheNewRow) {
  auto t = OpenTable(dir_, "TRANSACT", "EMP_HID");
  // Moves off the first row, so that returning to the old position can be told from a jump to the
  // start.
  t->Next();
  const int recno = t->RecNo();
  const EventHandle on_new_record = t->OnNewRecord.Add([](DataSet& ds) {
    // A value is assigned before the throw to show that a partly filled new row is dropped as
    // well.
    ds.FieldByName("TAKEN").SetAsString("U");
    throw Exception("Unable to assign unique number");
  });
  EXPECT_THROW(t->Append(), Exception);
  EXPECT_EQ(t->State(), DataSetState::kBrowse);
  EXPECT_EQ(t->RecNo(), recno);
  EXPECT_EQ(t->RecordCount(), 4);
}

TEST_F(EventsTest, RequiredFieldIsCheckedAfterBeforePost) {
  auto t = OpenTable(dir_, "TRANSACT", "EMP_HID", false);
  // Set before opening, while the field can already be added by hand.
  t->AddField("TRANS_CODE").SetRequired(true);
  t->FieldByName("TRANS_CODE").SetDisplayLabel("Absence Code");
  t->Open();
  bool before_post = false;
  const EventHandle rule = t->BeforePost.Add([&](DataSet&) { before_post = true; });
  t->Append();
  try {
    t->Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    // The message names the field by its display label, not by TRANS_CODE.
    EXPECT_EQ(e.Message(), "Field 'Absence Code' must have a value");
  }
  // The handler ran although the post failed, so the required check comes after it. A BeforePost
  // rule can therefore still fill in a required field.
  EXPECT_TRUE(before_post);
  EXPECT_EQ(t->State(), DataSetState::kInsert);
}

TEST_F(EventsTest, RulesNestAcrossDataSetsAndCursorsOfOneFile) {
  dir_.Create("AUDIT", "ACTION,Char,40;");
  auto absences = OpenTable(dir_, "TRANSACT", "EMP_HID");
  // A separate cursor, because seeking on `absences` would move it away from the row being posted.
  auto check = OpenTable(dir_, "TRANSACT", "EMP_HID2");  // numbers the new row
  auto audit = OpenTable(dir_, "AUDIT");
  const EventHandle before_post = absences->BeforePost.Add([&](DataSet& ds) {
    // Padded on the left to ten characters to match the index key: "1" becomes nine spaces and
    // "1".
    const QString emp = ds.FieldByName("EMP_HID").AsString().rightJustified(10);
    // Lands on the employee's last row. Employee 1 ends at 3 and so gets 4; employee 3 has no rows
    // and gets 1.
    const bool any = check->SeekLast({emp});
    ds.FieldByName("TRANS_HID")
        .SetAsInteger(any ? check->FieldByName("TRANS_HID").AsInteger() + 1 : 1);
  });
  // Runs a complete append and post on another data set inside the post of `absences`, whose
  // current row is still the new one.
  const EventHandle after_post = absences->AfterPost.Add([&](DataSet& ds) {
    audit->Append();
    audit->FieldByName("ACTION").SetAsString("Added absence " +
                                             ds.FieldByName("TRANS_HID").AsString());
    audit->Post();
  });
  absences->Append();
  absences->FieldByName("EMP_HID").SetAsInteger(1);
  absences->Post();
  absences->Append();
  absences->FieldByName("EMP_HID").SetAsInteger(3);
  absences->Post();
  EXPECT_EQ(dir_.Rows("AUDIT", {"ACTION"}),
            (std::vector<std::vector<std::string>>{{"Added absence 4"}, {"Added absence 1"}}));
  // The second cursor sees the first's posts.
  EXPECT_TRUE(check->SeekLast({QString("1").rightJustified(10)}));
  EXPECT_EQ(check->FieldByName("TRANS_HID").AsInteger(), 4);
}

TEST_F(EventsTest, LockedRowRefusesEditWithTheEngineCode) {
  auto first = OpenTable(dir_, "TRANSACT");
  auto second = OpenTable(dir_, "TRANSACT");
  // Both cursors stand on the same row after opening, so this edit locks the row the second one
  // asks for.
  first->Edit();
  try {
    second->Edit();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Code(), 5035);
  }
  // The refused edit leaves the second cursor browsing, so it can simply try again once the first
  // cancels and releases the row.
  EXPECT_EQ(second->State(), DataSetState::kBrowse);
  first->Cancel();
  second->Edit();  // free again
  EXPECT_EQ(second->State(), DataSetState::kEdit);
}

TEST_F(EventsTest, EditOnAnEmptyDataSetInserts) {
  dir_.Create("AUDIT", "ACTION,Char,40;");
  auto t = OpenTable(dir_, "AUDIT");
  EXPECT_TRUE(t->IsEmpty());
  // With no rows, both ends are reached at once.
  EXPECT_TRUE(t->Eof() && t->Bof());
  // There is no row to edit, so a new one is started.
  t->Edit();
  EXPECT_EQ(t->State(), DataSetState::kInsert);
}

TEST_F(EventsTest, MisuseRaisesDatabaseErrors) {
  auto t = OpenTable(dir_, "TRANSACT", "", false);
  EXPECT_THROW(t->FieldByName("TAKEN"), EDatabaseError);  // not open: no fields yet
  t->Open();
  EXPECT_THROW(t->Post(), EDatabaseError);  // not editing
  // Assigning needs Edit or Append first; a row that is merely being browsed refuses it.
  EXPECT_THROW(t->FieldByName("TAKEN").SetAsString("Y"), EDatabaseError);
  EXPECT_THROW(t->FieldByName("NO_SUCH"), EDatabaseError);
  // Without this, the next assignment would fail for the state and not for the text that is no
  // number.
  t->Edit();
  EXPECT_THROW(t->FieldByName("DURATION").SetAsString("abc"), Exception);
  t->Close();
  EXPECT_THROW(t->First(), EDatabaseError);
}

}  // namespace
}  // namespace data::test
