// Several listeners on one data set, field or data source, on real tables:
// order, removal, refusals, the filter's combination rule, and handles that
// outlive what they listen to (run under ASan).
#include <functional>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"

namespace data::test {
namespace {

// Adds several listeners to one event of a table, field or data source, triggers it, and compares
// the log of who ran with the outcome. Listeners run in the order they were added. Before a post
// or a field change the first exception stops the rest and the change, while filter listeners all
// run and their answers are combined. A listener is attached as long as its EventHandle, so scopes
// and vectors of handles decide who is listening at each point.
class ListenersTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_.MakeStandard(); }
  DataDir dir_;
};

// What one listener does with the row it is asked about.
enum class Reply { kAccept, kRefuse, kAbort };

// Accepting is simply returning; the other two replies leave by an exception, one with a message
// and one silent.
void Respond(Reply reply) {
  if (reply == Reply::kRefuse) throw Exception("Absence Code must be entered");
  if (reply == Reply::kAbort) Abort();
}

// The error a call ends with: "" when none, "abort" for a silent abort.
QString ErrorOf(const std::function<void()>& call) {
  // EAbort is caught first, so a silent abort is told apart from a refusal with a message. Other
  // exception types pass through and fail the test.
  try {
    call();
  } catch (const EAbort&) {
    return "abort";
  } catch (const Exception& e) {
    return e.Message();
  }
  return {};
}

TEST_F(ListenersTest, BeforePostListenersRunInOrderAndTheFirstRefusalStopsThePost) {
  struct Case {
    const char* name;
    std::vector<Reply> replies;
    QStringList ran;
    QString error;
  };
  using enum Reply;
  // `ran` ends at the listener that refused: with accept, refuse, accept the third does not run,
  // and neither does "after".
  const Case cases[] = {
      {"all accept", {kAccept, kAccept, kAccept}, {"1", "2", "3", "after"}, ""},
      {"the first refuses", {kRefuse, kAccept}, {"1"}, "Absence Code must be entered"},
      {"a later one refuses",
       {kAccept, kRefuse, kAccept},
       {"1", "2"},
       "Absence Code must be entered"},
      {"a silent abort", {kAccept, kAbort, kAccept}, {"1", "2"}, "abort"},
  };
  // One table serves all the cases; the handles of a case go at the end of its loop pass and take
  // its listeners with them.
  auto t = OpenTable(dir_, "TRANSACT", "EMP_HID");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList ran;
    // Declared after `ran`, so the handles are destroyed first and no listener is left holding a
    // reference to a dead list.
    std::vector<EventHandle> handles;
    for (size_t i = 0; i < c.replies.size(); ++i) {
      // The number and the reply are captured by value because the listener runs after this loop
      // has ended.
      handles.push_back(t->BeforePost.Add([&ran, i, reply = c.replies[i]](DataSet&) {
        ran.append(QString::number(i + 1));
        Respond(reply);
      }));
    }
    handles.push_back(t->AfterPost.Add([&](DataSet&) { ran.append("after"); }));
    // Counted anew for each case, since the accepted one leaves a row behind. The count comes from
    // the file, not from the open table.
    const size_t rows = dir_.Count("TRANSACT");
    t->Append();
    t->FieldByName("EMP_HID").SetAsInteger(3);
    EXPECT_EQ(ErrorOf([&] { t->Post(); }), c.error);
    EXPECT_EQ(ran, c.ran);
    const bool posted = c.error.isEmpty();
    // A refused post stays in the insert state, so the row can be corrected and posted again.
    EXPECT_EQ(t->State(), posted ? DataSetState::kBrowse : DataSetState::kInsert);
    EXPECT_EQ(dir_.Count("TRANSACT"), rows + (posted ? 1 : 0));
    if (!posted) {
      EXPECT_EQ(t->FieldByName("EMP_HID").AsInteger(), 3);  // the row kept its values
    }
    // Drops the refused row so that the next case starts clean; after an accepted post there is
    // none to drop.
    t->Cancel();
  }
}

TEST_F(ListenersTest, ValidatorsRunInOrderAndARefusalKeepsTheOldValue) {
  struct Case {
    const char* name;
    std::vector<Reply> validators;
    QStringList ran;
    double value;  // DURATION afterwards (2 before, 7 assigned)
  };
  using enum Reply;
  const Case cases[] = {
      {"all accept", {kAccept, kAccept}, {"validate 1", "validate 2", "change 1", "change 2"}, 7},
      {"the first refuses", {kRefuse, kAccept}, {"validate 1"}, 2},
      {"the second refuses", {kAccept, kRefuse}, {"validate 1", "validate 2"}, 2},
  };
  // The current row is absence 1/1, whose DURATION is 2.
  auto t = OpenTable(dir_, "TRANSACT", "EMP_HID");
  Field& days = t->FieldByName("DURATION");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList ran;
    std::vector<EventHandle> handles;
    for (size_t i = 0; i < c.validators.size(); ++i) {
      const QString n = QString::number(i + 1);
      handles.push_back(days.OnValidate.Add([&ran, n, reply = c.validators[i]](Field&) {
        ran.append("validate " + n);
        Respond(reply);
      }));
      // Added in pairs, validate 1, change 1, validate 2, change 2, yet the validators all run
      // before the first change listener.
      handles.push_back(days.OnChange.Add([&ran, n](Field&) { ran.append("change " + n); }));
    }
    t->Edit();
    // The expected value doubles as the verdict: 7 means that the assignment went through.
    const bool accepted = c.value == 7;
    EXPECT_EQ(ErrorOf([&] { days.SetAsFloat(7); }).isEmpty(), accepted);
    EXPECT_EQ(ran, c.ran);
    EXPECT_EQ(days.AsFloat(), c.value);
    // A refused value does not mark the row as modified.
    EXPECT_EQ(t->Modified(), accepted);
    // Brings DURATION back to 2 for the next case.
    t->Cancel();
  }
}

// Rows as "employee/number" in the table's order.
QStringList Rows(DataSet& ds) {
  // Walks the data set itself, so filter and index apply, and leaves it past the last row.
  QStringList out;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    out.append(ds.FieldByName("EMP_HID").AsString() + "/" + ds.FieldByName("TRANS_HID").AsString());
  }
  return out;
}

TEST_F(ListenersTest, ARowPassesTheFilterOnlyWhenNoListenerRefusesIt) {
  using Filter = std::function<void(DataSet&, bool&)>;
  // The filters assign the flag outright instead of combining it with its earlier value; keeping
  // an earlier false is up to the data set.
  const Filter not_declined = [](DataSet& ds, bool& accept) {
    accept = ds.FieldByName("TAKEN").AsString() != "N";
  };
  // Durations are 2 for 1/1, 1 for 1/2, 5 for 1/3 and 1 for 2/1, so 1/1 and 1/3 pass.
  const Filter longer_than_a_day = [](DataSet& ds, bool& accept) {
    accept = ds.FieldByName("DURATION").AsFloat() > 1;
  };
  const Filter says_yes = [](DataSet&, bool& accept) { accept = true; };
  const Filter leaves_it = [](DataSet&, bool&) {};
  struct Case {
    const char* name;
    std::vector<Filter> filters;
    QStringList rows;
  };
  // Only 2/1 has TAKEN "N". The third case would list all four rows if the last listener's answer
  // won.
  const Case cases[] = {
      {"one listener", {not_declined}, {"1/1", "1/2", "1/3"}},
      {"every listener must accept", {not_declined, longer_than_a_day}, {"1/1", "1/3"}},
      {"a later true does not undo an earlier false",
       {longer_than_a_day, says_yes},
       {"1/1", "1/3"}},
      {"a listener that leaves the flag accepts", {leaves_it}, {"1/1", "1/2", "1/3", "2/1"}},
      {"and keeps an earlier false", {longer_than_a_day, leaves_it}, {"1/1", "1/3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = OpenTable(dir_, "TRANSACT", "EMP_HID");
    std::vector<EventHandle> handles;
    for (const Filter& filter : c.filters) handles.push_back(t->OnFilterRecord.Add(filter));
    t->SetFiltered(true);
    EXPECT_EQ(Rows(*t), c.rows);
    // The record count covers only the rows that pass the filter.
    EXPECT_EQ(t->RecordCount(), c.rows.size());
  }

  // Each listener sees the flag as the ones before it left it.
  auto t = OpenTable(dir_, "TRANSACT", "EMP_HID");
  // Keyed by row, so it does not matter how often the data set asks about the same one.
  std::map<QString, bool> seen;
  const EventHandle first = t->OnFilterRecord.Add(longer_than_a_day);
  // Only records the flag it is given. It runs for 1/2 and 2/1 too, so a refusal does not stop
  // later filter listeners as it does with BeforePost.
  const EventHandle second = t->OnFilterRecord.Add([&](DataSet& ds, bool& accept) {
    seen[ds.FieldByName("EMP_HID").AsString() + "/" + ds.FieldByName("TRANS_HID").AsString()] =
        accept;
  });
  t->SetFiltered(true);
  EXPECT_EQ(t->RecordCount(), 2);
  EXPECT_EQ(seen, (std::map<QString, bool>{
                      {"1/1", true}, {"1/2", false}, {"1/3", true}, {"2/1", false}}));
}

TEST_F(ListenersTest, AListenerGoesWithItsHandleAndTheOthersStay) {
  auto t = OpenTable(dir_, "TRANSACT", "EMP_HID");
  DataSource source(t.get());
  QStringList ran;
  const EventHandle rule = t->AfterScroll.Add([&](DataSet&) { ran.append("rule"); });
  const EventHandle form = source.OnStateChange.Add([&] { ran.append("form state"); });
  {
    // A window that listens while it is open.
    const EventHandle scroll = t->AfterScroll.Add([&](DataSet&) { ran.append("window"); });
    const EventHandle state = source.OnStateChange.Add([&] { ran.append("window state"); });
    // Next logs "rule" and "window"; Edit and Cancel each log "form state" and "window state". The
    // handles of the block then go, so the next move and edit log only "rule" and "form state".
    t->Next();
    t->Edit();
    t->Cancel();
  }
  t->Next();
  t->Edit();
  EXPECT_EQ(ran, QStringList({"rule", "window", "form state", "window state", "form state",
                              "window state", "rule", "form state"}));
  // Comes after the comparison, so its state notice is not part of the expected list.
  t->Cancel();
}

TEST_F(ListenersTest, AListenerMayRemoveItselfWhileThePostRuns) {
  auto t = OpenTable(dir_, "TRANSACT", "EMP_HID");
  int once = 0;
  int every = 0;
  // Declared before the listener is added, because the listener refers to its own handle.
  EventHandle one_shot;
  one_shot = t->AfterPost.Add([&](DataSet&) {
    ++once;
    // Takes the listener off while the list is being run; the one added after it must still get
    // this post, so `every` reaches 2.
    one_shot.Remove();
  });
  const EventHandle always = t->AfterPost.Add([&](DataSet&) { ++every; });
  for (int i = 0; i < 2; ++i) {
    t->Edit();
    // Writes 3, then 4, so both posts carry a changed value.
    t->FieldByName("DURATION").SetAsFloat(3 + i);
    t->Post();
  }
  EXPECT_EQ(once, 1);
  EXPECT_EQ(every, 2);
  EXPECT_FALSE(one_shot.Attached());
}

TEST_F(ListenersTest, HandlesMayOutliveTheDataSetFieldAndSourceTheyListenTo) {
  // Declared outside the block so that they live longer than the table, field and source.
  EventHandle on_table;
  EventHandle on_field;
  EventHandle on_source;
  {
    auto t = OpenTable(dir_, "TRANSACT", "EMP_HID");
    DataSource source(t.get());
    on_table = t->BeforePost.Add([](DataSet&) {});
    on_field = t->FieldByName("TAKEN").OnChange.Add([](Field&) {});
    on_source = source.OnDataChange.Add([](Field*) {});
    EXPECT_TRUE(on_table.Attached() && on_field.Attached() && on_source.Attached());
  }  // the source, then the table and its fields go
  // A handle learns that its event is gone and no longer reports itself attached.
  EXPECT_FALSE(on_table.Attached() || on_field.Attached() || on_source.Attached());
  // Removing, replacing and destroying a handle whose event is gone must each leave the freed
  // object alone; the three handles take one way each.
  on_table.Remove();
  on_field = EventHandle();
  // `on_source` is destroyed at the end, long after its source.
}

}  // namespace
}  // namespace data::test
