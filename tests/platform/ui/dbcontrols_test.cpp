// The edit box, memo, check box and lookup combo against real tables: what
// they show, how typing reaches the field and the rules, and F4.
#include <QAbstractItemView>
#include <QComboBox>
#include <QSignalSpy>
#include <QTableView>

#include "ui/dbcontrols.h"
#include "widget_fixture.h"

namespace ui {
namespace {

using testing::WidgetTest;

// Drives data-bound widgets with simulated keys and clicks, then compares up to three places: what
// the widget shows, what the current record's field holds and what the table has stored. Text
// typed into an edit box puts the data set into edit but stays in the widget until Enter, Leave()
// or Post() moves it to the field; Post() then stores the record and Cancel() drops it. A chosen
// list row or a clicked check box reaches the field at once. Rules refuse by throwing: a throw
// while a widget writes its field is collected in errors_, one out of a direct Post() reaches the
// test.
class DBEditTest : public WidgetTest {
 protected:
  // The base part runs first because the lines below already use source_. The box is bound before
  // Show(), so a test finds it filled from the first row.
  void SetUp() override {
    WidgetTest::SetUp();
    edit_ = Add<DBEdit>();
    edit_->SetDataSource(source_.get());
    edit_->SetDataField("SURNAME");
    Show();
  }
  DBEdit* edit_ = nullptr;
};

// The rows come as Byrne, then Walsh. An assignment made in code shows in the box without any
// focus change, and Cancel() brings back the row's own value, so the box has to listen to field
// changes as well as to moves.
TEST_F(DBEditTest, ShowsTheCurrentRowAndFollowsMovesAndAssignments) {
  EXPECT_EQ(edit_->text(), "Byrne");
  employees_->Next();
  EXPECT_EQ(edit_->text(), "Walsh");
  employees_->Edit();
  employees_->FieldByName("SURNAME").SetAsString("Walsh-Byrne");
  EXPECT_EQ(edit_->text(), "Walsh-Byrne");
  employees_->Cancel();
  EXPECT_EQ(edit_->text(), "Walsh");
  // The test sets no length itself, so the limit of 30 has to come from SURNAME through the
  // binding.
  EXPECT_EQ(edit_->maxLength(), 30);
  EXPECT_FALSE(edit_->isReadOnly());
}

// Follows one value through its stages: after typing, the state is kEdit but the field still reads
// Byrne; after Leave() the field reads Kelly; after Post() the table does.
TEST_F(DBEditTest, TypingEditsAndLeavingWritesTheFieldThenPostStoresIt) {
  TypeOver(edit_, "Kelly");
  EXPECT_EQ(employees_->State(), data::DataSetState::kEdit);
  EXPECT_EQ(Surname(), "Byrne");  // not yet written
  Leave();
  EXPECT_EQ(Surname(), "Kelly");
  employees_->Post();
  // The prefix length belongs to the expected word, 5 for Kelly and 6 for Posted further down, so
  // the two change together.
  EXPECT_EQ(dir_.Rows("EMPLOYEE", {"SURNAME"})[0][0].substr(0, 5), "Kelly");
  EXPECT_TRUE(errors_.isEmpty());
}

// Enter writes the field without moving the focus and without posting, so the second TypeOver()
// works on a row already in edit. The Post() comes with no Leave() before it: "Posted" can reach
// the table only if the pending text is fetched from the box first.
TEST_F(DBEditTest, EnterAndPostWritePendingTyping) {
  TypeOver(edit_, "Enter");
  QTest::keyClick(edit_, Qt::Key_Return);
  EXPECT_EQ(Surname(), "Enter");
  TypeOver(edit_, "Posted");
  employees_->Post();  // the data set asks its controls first
  EXPECT_EQ(dir_.Rows("EMPLOYEE", {"SURNAME"})[0][0].substr(0, 6), "Posted");
}

// Here the test itself calls Post(), so the rule's exception passes through to the caller instead
// of going to errors_. The row stays in edit with the user's change and the table keeps Byrne.
TEST_F(DBEditTest, ARefusingRuleLeavesTheRowInEdit) {
  const data::EventHandle rule = employees_->BeforePost.Add([](data::DataSet& ds) {
    if (ds.FieldByName("SURNAME").AsString().isEmpty()) {
      throw data::Exception("Blank Surnames are not allowed.");
    }
  });
  TypeOver(edit_, "");
  // Moves the empty text into the field, which is where the rule looks when Post() runs it.
  Leave();
  EXPECT_THROW(employees_->Post(), data::Exception);
  EXPECT_EQ(employees_->State(), data::DataSetState::kEdit);
  EXPECT_EQ(dir_.Rows("EMPLOYEE", {"SURNAME"})[0][0].substr(0, 5), "Byrne");
}

// The validator reads the new value from the field while it runs, since it finds the 1 of "Byrne1"
// there. After its throw the field reads Byrne again, yet the box keeps the typed text and stays
// Modified(), so the user can correct it instead of typing it all again.
TEST_F(DBEditTest, ARefusingValidatorGoesToTheHandlerAndKeepsTheTyping) {
  const data::EventHandle rule =
      employees_->FieldByName("SURNAME").OnValidate.Add([](data::Field& f) {
        if (f.AsString().contains(u'1')) throw data::Exception("No digits in a surname");
      });
  TypeOver(edit_, "Byrne1");
  Leave();
  EXPECT_EQ(errors_, QStringList({"No digits in a surname"}));
  EXPECT_EQ(edit_->text(), "Byrne1");
  EXPECT_TRUE(edit_->Modified());
  EXPECT_EQ(Surname(), "Byrne");
  EXPECT_EQ(employees_->State(), data::DataSetState::kEdit);
}

// Escape has to clear the pending state along with the text. Otherwise the Leave() that follows
// could still write "Oops" to the field.
TEST_F(DBEditTest, EscapeDropsTheTyping) {
  TypeOver(edit_, "Oops");
  QTest::keyClick(edit_, Qt::Key_Escape);
  EXPECT_EQ(edit_->text(), "Byrne");
  Leave();
  EXPECT_EQ(Surname(), "Byrne");
}

// The case is changed on the way from the keys to the field: "mcGee" under Upper is stored as
// "MCGEE", and Normal leaves "McGee" as typed.
TEST_F(DBEditTest, CharCaseChangesWhatIsTyped) {
  struct Case {
    CharCase char_case;
    const char* typed;
    const char* stored;
  };
  for (const Case& c :
       {Case{CharCase::Upper, "mcGee", "MCGEE"}, Case{CharCase::Lower, "McGee", "mcgee"},
        Case{CharCase::Normal, "McGee", "McGee"}}) {
    edit_->SetCharCase(c.char_case);
    TypeOver(edit_, c.typed);
    Leave();
    EXPECT_EQ(Surname(), c.stored) << c.typed;
    // Drops the edit, so the next pass starts from the stored surname and not from the result of
    // this one.
    employees_->Cancel();
  }
}

// A closed data set and an unknown field name are treated alike: the box turns read-only, typing
// does nothing and no error is raised. Open() alone is enough to fill it again, with no new
// binding.
TEST_F(DBEditTest, UnboundOrClosedItIsReadOnlyAndHarmless) {
  employees_->Close();
  EXPECT_TRUE(edit_->isReadOnly());
  EXPECT_EQ(edit_->text(), "");
  EXPECT_EQ(edit_->GetField(), nullptr);
  TypeOver(edit_, "x");
  Leave();
  employees_->Open();
  EXPECT_EQ(edit_->text(), "Byrne");
  edit_->SetDataField("NO_SUCH");
  EXPECT_TRUE(edit_->isReadOnly());
  TypeOver(edit_, "x");
  Leave();
  // The data set is open at this point, so a keystroke that got through would show up as kEdit.
  EXPECT_EQ(employees_->State(), data::DataSetState::kBrowse);
  EXPECT_TRUE(errors_.isEmpty());
}

// The flag is checked after a move to the next row, so the test does not demand that the box
// reacts to SetReadOnly() at once.
TEST_F(DBEditTest, AReadOnlyFieldCannotBeTyped) {
  employees_->FieldByName("SURNAME").SetReadOnly(true);
  employees_->Next();
  EXPECT_TRUE(edit_->isReadOnly());
  TypeOver(edit_, "x");
  EXPECT_EQ(employees_->State(), data::DataSetState::kBrowse);
}

// The display format applies while the box is without focus. The value 1234.5 shows as "1,234.50",
// turns into "1234.5" on focus so that no thousands separator gets in the way of editing, and a
// typed 99.5 shows as "99.50" once the box is left.
TEST_F(DBEditTest, ANumberShowsFormattedAndIsEditedPlain) {
  employees_->FieldByName("RATE").SetDisplayFormat("#,##0.00");
  edit_->SetDataField("RATE");
  EXPECT_EQ(edit_->text(), "1,234.50");
  edit_->setFocus();
  EXPECT_EQ(edit_->text(), "1234.5");
  TypeOver(edit_, "99.5");
  Leave();
  EXPECT_DOUBLE_EQ(employees_->FieldByName("RATE").AsFloat(), 99.5);
  EXPECT_EQ(edit_->text(), "99.50");
  // Text that is no number is refused when the box is left. The error is collected and the field
  // keeps 99.5 from the step before.
  TypeOver(edit_, "lots");
  Leave();
  EXPECT_EQ(errors_.size(), 1);  // not a number: the field says so
  EXPECT_DOUBLE_EQ(employees_->FieldByName("RATE").AsFloat(), 99.5);
}

class DBMemoTest : public WidgetTest {};

// The memo parts lines with "\n" while the field holds "\r\n", so the text is converted in both
// directions. A missing conversion on the way back would show as a stray character in the last
// check.
TEST_F(DBMemoTest, LinesAreEditedAndStoredWithCarriageReturns) {
  auto* memo = Add<DBMemo>();
  memo->SetDataSource(source_.get());
  memo->SetDataField("NOTES");
  Show();
  EXPECT_EQ(memo->toPlainText(), "");
  memo->setFocus();
  QTest::keyClicks(memo, "one");
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClicks(memo, "two");
  EXPECT_EQ(employees_->State(), data::DataSetState::kEdit);
  Leave();
  EXPECT_EQ(employees_->FieldByName("NOTES").AsString(), "one\r\ntwo");
  employees_->Post();
  // Going to the next row and back makes the memo load the text from the record again, instead of
  // still showing what was typed.
  employees_->Next();
  employees_->Prior();
  EXPECT_EQ(memo->toPlainText(), "one\ntwo");
}

// Indicator() reads the box's height at the moment of the call, so the tests ask for the point
// afresh with each click, after Show().
class DBCheckBoxTest : public WidgetTest {
 protected:
  // Where a click hits the box's indicator.
  static QPoint Indicator(QCheckBox* box) { return QPoint(6, box->height() / 2); }
};

// A blank P45 shows unchecked like "N", and its first click writes "Y". The three rows go from Y,
// N, blank to N, Y, Y, and the last check reads them back from the table.
TEST_F(DBCheckBoxTest, ShowsAndWritesTheCheckedAndUncheckedValues) {
  auto* box = Add<DBCheckBox>();
  box->SetDataSource(source_.get());
  box->SetDataField("P45");
  Show();
  struct Case {
    int row;  // 0-based EMPLOYEE row: P45 "Y", "N", blank
    bool shown;
    const char* after_click;
  };
  for (const Case& c : {Case{0, true, "N"}, Case{1, false, "Y"}, Case{2, false, "Y"}}) {
    // First() followed by MoveBy() makes c.row an absolute position, whatever row the previous
    // pass ended on.
    employees_->First();
    employees_->MoveBy(c.row);
    EXPECT_EQ(box->isChecked(), c.shown) << c.row;
    QTest::mouseClick(box, Qt::LeftButton, {}, Indicator(box));
    EXPECT_EQ(employees_->FieldByName("P45").AsString(), c.after_click) << c.row;
    EXPECT_EQ(box->isChecked(), !c.shown);
    employees_->Post();
  }
  EXPECT_EQ(dir_.Rows("EMPLOYEE", {"P45"}),
            (std::vector<std::vector<std::string>>{{"N"}, {"Y"}, {"Y"}}));
}

// With the two values swapped, Byrne's "Y" shows as unchecked and a click writes "N". On a closed
// set there is no field to write, so the click must neither tick the box nor raise an error.
TEST_F(DBCheckBoxTest, OtherValuesAndAClosedSet) {
  auto* box = Add<DBCheckBox>();
  box->SetValueChecked("N");  // a box that means "no"
  box->SetValueUnchecked("Y");
  box->SetDataSource(source_.get());
  box->SetDataField("P45");
  Show();
  EXPECT_FALSE(box->isChecked());  // Byrne: Y
  QTest::mouseClick(box, Qt::LeftButton, {}, Indicator(box));
  EXPECT_EQ(employees_->FieldByName("P45").AsString(), "N");
  employees_->Cancel();
  employees_->Close();
  QTest::mouseClick(box, Qt::LeftButton, {}, Indicator(box));
  EXPECT_FALSE(box->isChecked());
  EXPECT_TRUE(errors_.isEmpty());
}

// Binds the combo twice: the list takes its keys and texts from DEPTHEAD, and the chosen key goes
// to DEPT_CODE of the current employee. departments_ is a member and so outlives TearDown(), which
// keeps the list's table there for as long as a test runs.
class DBLookupComboTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    departments_ = data::test::OpenTable(dir_, "DEPTHEAD", "DEPT_CODE");
    combo_ = Add<DBLookupCombo>();
    combo_->SetListSource(departments_.get(), "DEPT_CODE", "DEPT_DESC");
    combo_->SetDataSource(source_.get());
    combo_->SetDataField("DEPT_CODE");
    Show();
  }
  std::unique_ptr<data::Table> departments_;
  DBLookupCombo* combo_ = nullptr;
};

// The three employees have the keys 1, 2 and 9, while the list knows 1 as Sales and 2 as Accounts.
// For 9 no row is selected, but CurrentKey() still returns 9, so a key that cannot be shown is not
// lost.
TEST_F(DBLookupComboTest, ShowsTheDescriptionOfTheKeyAndBlankForAnUnknownKey) {
  EXPECT_EQ(combo_->count(), 2);
  EXPECT_EQ(combo_->currentText(), "Sales");
  employees_->Next();
  EXPECT_EQ(combo_->currentText(), "Accounts");
  employees_->Next();  // department 9 is not in the list
  EXPECT_EQ(combo_->currentIndex(), -1);
  EXPECT_EQ(combo_->CurrentKey().toInt(), 9);
}

// Unlike typing in an edit box, moving to another row is a finished choice. It starts the edit and
// writes key 2 to the field without Enter or Leave().
TEST_F(DBLookupComboTest, ChoosingARowWritesItsKey) {
  combo_->setFocus();
  QTest::keyClick(combo_, Qt::Key_Down);  // Sales -> Accounts
  EXPECT_EQ(combo_->currentText(), "Accounts");
  EXPECT_EQ(employees_->State(), data::DataSetState::kEdit);
  EXPECT_EQ(employees_->FieldByName("DEPT_CODE").AsInteger(), 2);
  employees_->Post();
  EXPECT_EQ(dir_.Rows("EMPLOYEE", {"DEPT_CODE"})[0][0], "2");
}

// The key press has already moved the combo to Accounts when the validator throws. The combo then
// has to go back to the field's key, 1, or it would show a department the record does not have.
TEST_F(DBLookupComboTest, ARefusedChoiceShowsTheFieldsKeyAgain) {
  const data::EventHandle rule =
      employees_->FieldByName("DEPT_CODE").OnValidate.Add([](data::Field&) {
        throw data::Exception("Department locked");
      });
  combo_->setFocus();
  QTest::keyClick(combo_, Qt::Key_Down);
  EXPECT_EQ(errors_, QStringList({"Department locked"}));
  EXPECT_EQ(combo_->currentText(), "Sales");
  EXPECT_EQ(employees_->FieldByName("DEPT_CODE").AsInteger(), 1);
}

// The list does not change while a department is being entered; Post() brings it in and Close()
// empties it. The last employee's key 9, unknown at first, finds its text as soon as Stores is
// posted.
TEST_F(DBLookupComboTest, TheListFollowsItsDataSet) {
  departments_->Append();
  EXPECT_EQ(combo_->count(), 2);  // kept while the new row is typed
  EXPECT_EQ(combo_->currentText(), "Sales");
  departments_->FieldByName("DEPT_CODE").SetAsInteger(9);
  departments_->FieldByName("DEPT_DESC").SetAsString("Stores");
  departments_->Post();
  EXPECT_EQ(combo_->count(), 3);
  employees_->Last();
  EXPECT_EQ(combo_->currentText(), "Stores");
  departments_->Close();
  EXPECT_EQ(combo_->count(), 0);
}

TEST_F(DBLookupComboTest, ListRowsTakeTheColourTheCallbackGives) {
  combo_->OnListRowColor = [](data::DataSet& list) {
    // An invalid QColor means that the row has no colour of its own.
    return list.FieldByName("DEPT_CODE").AsInteger() == 2 ? QColor(Qt::red) : QColor();
  };
  // The list was filled before the callback was set, so it is loaded again to have the callback
  // asked about its rows.
  combo_->ReloadList();
  ASSERT_EQ(combo_->count(), 2);
  EXPECT_FALSE(combo_->ListRowColor(0).isValid());
  EXPECT_EQ(combo_->ListRowColor(1), QColor(Qt::red));
  EXPECT_EQ(combo_->model()->index(1, 0).data(Qt::ForegroundRole).value<QBrush>().color(),
            QColor(Qt::red));
  // An index past the two rows gives an invalid colour and not a failure.
  EXPECT_FALSE(combo_->ListRowColor(5).isValid());
}

// Display fields are separated by semicolons. With two of them the drop-down is a table with two
// columns, while the closed combo still shows the first one, "Sales".
TEST_F(DBLookupComboTest, SeveralDisplayFieldsShowAsColumns) {
  combo_->SetListSource(departments_.get(), "DEPT_CODE", "DEPT_DESC;DEPT_CODE");
  auto* table = qobject_cast<QTableView*>(combo_->view());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(combo_->model()->columnCount(), 2);
  EXPECT_EQ(combo_->model()->index(1, 1).data().toString().trimmed(), "2");
  EXPECT_EQ(combo_->currentText(), "Sales");
}

// Without a data source the key lives in the combo alone. It starts as null, and neither setting
// nor choosing one puts the employees' data set into edit.
TEST_F(DBLookupComboTest, UnboundItIsAKeyChooser) {
  auto* chooser = Add<DBLookupCombo>();
  chooser->SetListSource(departments_.get(), "DEPT_CODE", "DEPT_DESC");
  EXPECT_TRUE(chooser->CurrentKey().isNull());
  chooser->SetCurrentKey(2);
  EXPECT_EQ(chooser->currentText(), "Accounts");
  // The spy is attached after SetCurrentKey(2), so the one signal it counts belongs to the Up key,
  // which goes from Accounts to Sales, key 1.
  QSignalSpy chosen(chooser, &DBLookupCombo::keyChosen);
  chooser->setFocus();
  QTest::keyClick(chooser, Qt::Key_Up);
  EXPECT_EQ(chooser->CurrentKey().toInt(), 1);
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen[0][0].toInt(), 1);
  EXPECT_EQ(employees_->State(), data::DataSetState::kBrowse);
}

TEST_F(DBLookupComboTest, ListColourAndDropDownWidth) {
  combo_->SetListColor(QColor(Qt::yellow));
  EXPECT_EQ(combo_->view()->palette().color(QPalette::Base), QColor(Qt::yellow));
  combo_->resize(120, combo_->height());
  combo_->showPopup();
  EXPECT_EQ(combo_->view()->minimumWidth(), 120);  // 0: the combo's own width
  combo_->hidePopup();
  combo_->SetDropDownWidth(300);
  combo_->showPopup();
  // This measures the whole popup window, which may be wider than the list by its frame, so 300 is
  // a lower bound.
  EXPECT_GE(combo_->view()->window()->width(), 300);
  combo_->hidePopup();
}

// A list whose key is its text: a text not in the list may be typed too.
TEST_F(DBLookupComboTest, TypedKeysStoreTheTypedTextOrTheListedRow) {
  dir_.Create("NAMES", "NAME,Char,30;", {{"NAME", "NAME"}});
  dir_.Add("NAMES", {{"NAME", "Byrne"}});
  dir_.Add("NAMES", {{"NAME", "Walsh"}});
  auto names = data::test::OpenTable(dir_, "NAMES", "NAME");
  auto* combo = Add<DBLookupCombo>();
  combo->SetListSource(names.get(), "NAME", "NAME");
  combo->SetDataSource(source_.get());
  combo->SetDataField("SURNAME");
  combo->SetTypedKeys(true);
  combo->show();  // added to the shown window
  EXPECT_EQ(combo->currentText(), "Byrne");
  // Key and shown text are the same column here, so a name missing from the list can still be
  // shown: the index is -1 but the text reads "Nolan".
  employees_->Last();  // Nolan is not in the list
  EXPECT_EQ(combo->currentIndex(), -1);
  EXPECT_EQ(combo->currentText(), "Nolan");
  employees_->First();

  // The cases run one after another on the same record without a Cancel() between them, which is
  // why the emptied box falls back to "Ryan" from the case before. "walsh" finds the listed row
  // regardless of case and stores that row's spelling, "Walsh".
  const struct {
    const char* typed;
    bool enter;          // else the box is left
    const char* stored;  // in the field afterwards
  } cases[] = {{"Kelly", false, "Kelly"},
               {"walsh", true, "Walsh"},
               {"Ryan", true, "Ryan"},
               {"", false, "Ryan"}};  // emptied: the value stays
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TypeOver(combo->lineEdit(), c.typed);
    EXPECT_EQ(employees_->State(), data::DataSetState::kEdit);
    if (c.enter)
      QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    else
      Leave();
    EXPECT_EQ(Surname(), c.stored);
    EXPECT_EQ(combo->currentText(), c.stored);
  }
  TypeOver(combo->lineEdit(), "Doyle");
  employees_->Post();  // pending typing is written first
  EXPECT_EQ(dir_.Rows("EMPLOYEE", {"SURNAME"})[0][0].substr(0, 5), "Doyle");
  EXPECT_TRUE(errors_.isEmpty());
}

// Typing into a combo that drops down on typing: the list opens and what is
// typed moves it; only Enter (or a click) chooses.
TEST_F(DBLookupComboTest, TypingOpensTheListAndMovesToWhatIsTyped) {
  // With these two added, three names begin with S, so the first letter alone does not decide the
  // row and the second one has to narrow it down.
  for (const auto& [code, name] : {std::pair{9, "Stores"}, std::pair{10, "Security"}}) {
    departments_->Append();
    departments_->FieldByName("DEPT_CODE").SetAsInteger(code);
    departments_->FieldByName("DEPT_DESC").SetAsString(name);
    departments_->Post();
  }
  ASSERT_EQ(combo_->count(), 4);
  struct Case {
    const char* typed;
    const char* highlighted;  // in the open list
    Qt::Key closing;
    int key_after;  // of the employee's department
  };
  // After "s" the list stands on Sales. A following "e" moves it to Security and "t" to Stores,
  // while "x" matches nothing and leaves it on Sales. Return and the keypad's Enter write the
  // highlighted key; Escape leaves the employee's key at 1.
  const Case cases[] = {
      {"se", "Security", Qt::Key_Return, 10}, {"ACC", "Accounts", Qt::Key_Enter, 2},
      {"st", "Stores", Qt::Key_Escape, 1},    {"sx", "Sales", Qt::Key_Escape, 1},
      {"a b", "Accounts", Qt::Key_Return, 2},  // no row begins "A B": the last match stays
  };
  combo_->SetDropDownOnTyping(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Undoes the key written by the case before. On the first pass there is no edit to drop.
    employees_->Cancel();
    ASSERT_EQ(combo_->CurrentKey().toInt(), 1);  // Sales
    combo_->setFocus();
    const QString typed = QString::fromLatin1(c.typed);
    QTest::keyClicks(combo_, typed.left(1));  // the closed combo has the focus
    ASSERT_TRUE(combo_->view()->isVisible());
    QTest::keyClicks(combo_->view(), typed.mid(1));  // then the open list has it
    EXPECT_EQ(combo_->view()->currentIndex().data().toString(), c.highlighted);
    // Moving the highlight must not touch the record. For "a b" this also shows that the space
    // counts as typed text and does not choose the row.
    EXPECT_EQ(employees_->FieldByName("DEPT_CODE").AsInteger(), 1) << "chosen before Enter";
    QTest::keyClick(combo_->view(), c.closing);
    EXPECT_FALSE(combo_->view()->isVisible());
    EXPECT_EQ(employees_->FieldByName("DEPT_CODE").AsInteger(), c.key_after);
  }
  EXPECT_TRUE(errors_.isEmpty());
}

// With the option off, a letter selects the matching row in the closed combo and writes its key
// straight away. With it on, Ctrl+A and the Down key must not be taken for typing, so the list
// stays shut and Down moves from Sales to Accounts as before.
TEST_F(DBLookupComboTest, WithoutDropDownOnTypingALetterChoosesAtOnceAndShortcutsNeverOpen) {
  combo_->setFocus();
  QTest::keyClick(combo_, Qt::Key_A);
  EXPECT_FALSE(combo_->view()->isVisible());
  EXPECT_EQ(employees_->FieldByName("DEPT_CODE").AsInteger(), 2);
  employees_->Cancel();
  combo_->SetDropDownOnTyping(true);
  QTest::keyClick(combo_, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(combo_, Qt::Key_Down);  // moves, as it always did
  EXPECT_FALSE(combo_->view()->isVisible());
  EXPECT_EQ(employees_->FieldByName("DEPT_CODE").AsInteger(), 2);
}

class DropDownOnF4Test : public WidgetTest {};

// The result tells whether the key was used. Shift+F4, F5 and a widget without a drop-down give
// false and open nothing. For the date box the inner line edit is passed.
TEST_F(DropDownOnF4Test, OpensTheFocusedDropDownOnly) {
  auto* date = Add<DBDateEdit>();
  auto departments = data::test::OpenTable(dir_, "DEPTHEAD", "DEPT_CODE");
  auto* lookup = Add<DBLookupCombo>();
  lookup->SetListSource(departments.get(), "DEPT_CODE", "DEPT_DESC");
  auto* combo = Add<QComboBox>();
  combo->addItems({"a", "b"});
  auto* search = Add<DBLookupCombo>();
  // For a combo with a search dialog, F4 runs the callback in place of opening the list, and the
  // key still counts as used.
  search->SetSearchDialog(true);
  int searches = 0;
  search->OnSearchDialog = [&](DBLookupCombo&) { ++searches; };
  Show();

  EXPECT_FALSE(DropDownOnF4(date->LineEdit(), Qt::Key_F4, Qt::ShiftModifier));
  EXPECT_FALSE(DropDownOnF4(date->LineEdit(), Qt::Key_F5, Qt::NoModifier));
  EXPECT_FALSE(DropDownOnF4(other_, Qt::Key_F4, Qt::NoModifier));
  EXPECT_FALSE(date->PopupVisible());

  EXPECT_TRUE(DropDownOnF4(date->LineEdit(), Qt::Key_F4, Qt::NoModifier));
  EXPECT_TRUE(date->PopupVisible());
  date->HidePopup();
  // The cast gives both elements the type QComboBox*, without which the braced list has no common
  // type to loop over.
  for (QComboBox* c : {static_cast<QComboBox*>(lookup), combo}) {
    EXPECT_TRUE(DropDownOnF4(c, Qt::Key_F4, Qt::NoModifier));
    EXPECT_TRUE(c->view()->isVisible());
    c->hidePopup();
  }
  EXPECT_TRUE(DropDownOnF4(search, Qt::Key_F4, Qt::NoModifier));
  EXPECT_EQ(searches, 1);
  EXPECT_FALSE(search->view()->isVisible());
}

}  // namespace
}  // namespace ui
