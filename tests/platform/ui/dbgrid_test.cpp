// The data-aware grid over real tables: columns and headings, the current row
// both ways, cell edits through the rules, Enter, check boxes, attached
// controls, colours and fitting a column.
#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QPixmap>
#include <QPointer>
#include <QSignalSpy>

#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"
#include "widget_fixture.h"

namespace ui {
namespace {

using testing::WidgetTest;

// Drives a grid over real tables by keys and clicks and checks its model, the data set's current
// record and the stored rows against one another. The grid's current row and the record move
// together in both directions. Committing a cell editor writes the field and leaves the record in
// edit; leaving the row or calling Post() stores it, and Escape or Cancel() drops it. A model
// tester watches the model in the first fixture and has to go before the grid does. The second
// fixture puts ready-made combos into cells as editors.
class DBGridTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    grid_ = Add<DBGrid>();
    grid_->SetDataSource(source_.get());
    grid_->SetColumns({Column("EMP_NUM", "Employee~Number", 8), Column("SURNAME"),
                       Column("START_DATE", "Start Date"), CheckColumn("P45")});
    // Every signal the grid's model sends is checked against the model rules.
    tester_ = std::make_unique<QAbstractItemModelTester>(
        grid_->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    Show();
  }
  // The tester watches the grid's model, so it is destroyed while that model still exists.
  void TearDown() override {
    tester_.reset();
    WidgetTest::TearDown();
  }
  // Without a label the heading shows the field name, and a width of 0 stands for the field's own
  // width.
  static GridColumn Column(const QString& field, const QString& label = {}, int width = 0) {
    GridColumn c;
    c.fieldName = field;
    c.label = label;
    c.displayWidth = width;
    return c;
  }
  static GridColumn CheckColumn(const QString& field) {
    GridColumn c = Column(field);
    c.checkBox = true;
    return c;
  }
  QModelIndex Cell(int row, int column) const { return grid_->model()->index(row, column); }
  QPoint CellCenter(int row, int column) const {
    return grid_->visualRect(Cell(row, column)).center();
  }
  // Types into the current cell as a user: the first key opens the editor.
  void TypeIntoCell(int row, int column, const QString& text) {
    // The grid needs the focus first, as the editor is later found through the focus widget. The
    // text must not be empty, because its first character is what opens the editor.
    grid_->setFocus();
    grid_->setCurrentIndex(Cell(row, column));
    QTest::keyClick(grid_, text[0].toLatin1());
    QWidget* editor = QApplication::focusWidget();
    // A failing ASSERT returns from this helper only; the calling test goes on.
    ASSERT_NE(editor, grid_);
    QTest::keyClicks(editor, text.mid(1));
  }
  // Returns whatever has the focus, which is the cell editor only while one is open, so it is
  // called right after TypeIntoCell().
  QWidget* Editor() const { return QApplication::focusWidget(); }

  DBGrid* grid_ = nullptr;
  std::unique_ptr<QAbstractItemModelTester> tester_;
};

// A "~" in a label is a line break in the heading, while ColumnLabel() returns the label as it was
// given. A field number out of range gives a null field.
TEST_F(DBGridTest, ColumnsHeadingsAndWidths) {
  EXPECT_EQ(grid_->model()->rowCount(), 3);
  ASSERT_EQ(grid_->model()->columnCount(), 4);
  EXPECT_EQ(grid_->model()->headerData(0, Qt::Horizontal).toString(), "Employee\nNumber");
  EXPECT_EQ(grid_->model()->headerData(1, Qt::Horizontal).toString(), "SURNAME");
  EXPECT_EQ(grid_->ColumnLabel(0), "Employee~Number");
  EXPECT_EQ(grid_->ColumnDisplayWidth(0), 8);
  EXPECT_EQ(grid_->ColumnDisplayWidth(1), 30);  // the field's own
  EXPECT_EQ(grid_->ColumnField(2)->FieldName(), "START_DATE");
  EXPECT_EQ(grid_->ColumnField(9), nullptr);
  EXPECT_GT(grid_->columnWidth(1), grid_->columnWidth(0));
  EXPECT_EQ(Cell(0, 1).data().toString(), "Byrne");
  EXPECT_EQ(Cell(1, 2).data().toString(), "01/03/2021");

  // Remembers the height while one heading has two lines. Once that label is the single word
  // "Number", the header has to shrink.
  const int two_lines = grid_->horizontalHeader()->sizeHint().height();
  std::vector<GridColumn> columns = grid_->Columns();
  columns[0].label = "Number";
  columns[2].visible = false;
  grid_->SetColumns(columns);
  EXPECT_LT(grid_->horizontalHeader()->sizeHint().height(), two_lines);
  ASSERT_EQ(grid_->VisibleColumns().size(), 3u);
  // Hiding START_DATE closes the gap, so P45 moves from column 3 to 2. Model columns count the
  // visible ones, not the entries of Columns().
  EXPECT_EQ(grid_->VisibleColumns()[2].fieldName, "P45");
  EXPECT_EQ(grid_->model()->columnCount(), 3);
}

// With an empty column list the grid builds one column for each visible field, so hiding NOTES
// leaves one fewer than FieldCount().
TEST_F(DBGridTest, WithoutColumnsItShowsTheVisibleFields) {
  grid_->SetColumns({});
  employees_->FieldByName("NOTES").SetVisible(false);
  const auto columns = grid_->VisibleColumns();
  ASSERT_EQ(int(columns.size()), employees_->FieldCount() - 1);
  EXPECT_EQ(columns[0].fieldName, "EMP_HID");
  EXPECT_EQ(grid_->model()->columnCount(), employees_->FieldCount() - 1);
}

// Last() moves the grid's current row, and a click, Up and Ctrl+End move the record, so the two
// sides are tested separately.
TEST_F(DBGridTest, TheCurrentRowFollowsTheDataSetAndTheOtherWayRound) {
  EXPECT_EQ(grid_->currentIndex().row(), 0);
  employees_->Last();
  EXPECT_EQ(grid_->currentIndex().row(), 2);
  EXPECT_EQ(grid_->CurrentRow(), 2);

  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, CellCenter(1, 1));
  EXPECT_EQ(Surname(), "Walsh");
  grid_->setFocus();
  QTest::keyClick(grid_, Qt::Key_Up);
  EXPECT_EQ(Surname(), "Byrne");
  QTest::keyClick(grid_, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Surname(), "Nolan");
}

// Enter goes through the cells like reading: (0,2), (0,3), then (1,0), which also moves the record
// to Walsh. In the last cell there is nowhere to go and no new row is added.
TEST_F(DBGridTest, EnterMovesToTheNextColumnThenTheNextRow) {
  grid_->setFocus();
  grid_->setCurrentIndex(Cell(0, 2));
  QTest::keyClick(grid_, Qt::Key_Return);
  EXPECT_EQ(grid_->currentIndex(), Cell(0, 3));
  EXPECT_EQ(Surname(), "Byrne");
  QTest::keyClick(grid_, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(grid_->currentIndex(), Cell(1, 0));
  EXPECT_EQ(Surname(), "Walsh");
  grid_->setCurrentIndex(Cell(2, 3));
  QTest::keyClick(grid_, Qt::Key_Return);  // the last cell: stays
  EXPECT_EQ(grid_->currentIndex(), Cell(2, 3));
}

TEST_F(DBGridTest, ACellEditAssignsTheFieldAndLeavingTheRowPostsIt) {
  TypeIntoCell(0, 1, "Kelly");
  // Enter does two things here: it commits the editor into the field and moves on by one column.
  // The row stays in edit and the table still holds Byrne.
  QTest::keyClick(Editor(), Qt::Key_Return);  // commits, next column
  EXPECT_EQ(grid_->currentIndex(), Cell(0, 2));
  EXPECT_EQ(employees_->State(), data::DataSetState::kEdit);
  EXPECT_EQ(Surname(), "Kelly");
  EXPECT_EQ(dir_.Rows("EMPLOYEE", {"SURNAME"})[0][0], "Byrne");

  // The step to another row is what posts. The record is then Walsh, while the row left behind
  // shows the stored Kelly.
  QTest::keyClick(grid_, Qt::Key_Down);
  EXPECT_EQ(employees_->State(), data::DataSetState::kBrowse);
  EXPECT_EQ(dir_.Rows("EMPLOYEE", {"SURNAME"})[0][0], "Kelly");
  EXPECT_EQ(Cell(0, 1).data().toString(), "Kelly");
  EXPECT_EQ(Surname(), "Walsh");
}

// The open editor holds text that the field does not have yet. Post() has to commit it first, and
// so does Append(), which posts the row being typed before it starts another.
TEST_F(DBGridTest, APostWritesTheCellStillBeingTypedFirst) {
  TypeIntoCell(0, 1, "Kelly");
  QTest::keyClick(Editor(), Qt::Key_Return);
  TypeIntoCell(0, 2, "02/02/2022");  // the editor is still open
  employees_->Post();                // a Save button that takes no focus
  EXPECT_EQ(employees_->State(), data::DataSetState::kBrowse);
  EXPECT_EQ(dir_.Rows("EMPLOYEE", {"START_DATE"})[0][0], "20220202");
  // The editor closes after its text has already been posted. A second commit at this point would
  // put the record back into edit.
  Leave();  // closing the editor later changes nothing again
  EXPECT_EQ(employees_->State(), data::DataSetState::kBrowse);

  employees_->Append();  // a new row typed into, then the next new row asked for
  // Row 3 is the appended one, below the three rows 0 to 2.
  TypeIntoCell(3, 1, "Quinn");
  employees_->Append();
  EXPECT_EQ(dir_.Count("EMPLOYEE"), 4u);
  EXPECT_EQ(dir_.Rows("EMPLOYEE", {"SURNAME"})[3][0], "Quinn");
}

// Post() first commits the open date cell, and the validator refuses 1999. The exception reaches
// the caller before anything is stored, so the surname, committed earlier and valid, is not in the
// table either.
TEST_F(DBGridTest, ARefusedOpenCellStopsThePost) {
  const data::EventHandle rule =
      employees_->FieldByName("START_DATE").OnValidate.Add([](data::Field& f) {
        if (f.AsDate().year() < 2000) throw data::Exception("Too early");
      });
  TypeIntoCell(0, 1, "Kelly");
  QTest::keyClick(Editor(), Qt::Key_Return);
  TypeIntoCell(0, 2, "01/01/1999");
  EXPECT_THROW(employees_->Post(), data::Exception);
  EXPECT_EQ(employees_->State(), data::DataSetState::kEdit);
  EXPECT_EQ(dir_.Rows("EMPLOYEE", {"SURNAME"})[0][0], "Byrne");
}

// The Down key asks for row 1, but the post it needs is refused. The record and the grid must then
// both stay on row 0, or the user would be looking at one row while editing another.
TEST_F(DBGridTest, ARefusedPostKeepsTheRowInEditAndTheGridOnIt) {
  const data::EventHandle rule = employees_->BeforePost.Add(
      [](data::DataSet&) { throw data::Exception("Refused by the rule"); });
  TypeIntoCell(0, 1, "Kelly");
  QTest::keyClick(Editor(), Qt::Key_Return);
  QTest::keyClick(grid_, Qt::Key_Down);
  EXPECT_EQ(errors_, QStringList({"Refused by the rule"}));
  EXPECT_EQ(employees_->State(), data::DataSetState::kEdit);
  EXPECT_EQ(Surname(), "Kelly");
  EXPECT_EQ(grid_->currentIndex().row(), 0);
  // Lets queued events run and checks the row again, in case the move was merely put off.
  QCoreApplication::processEvents();
  EXPECT_EQ(grid_->currentIndex().row(), 0);
  EXPECT_EQ(dir_.Rows("EMPLOYEE", {"SURNAME"})[0][0], "Byrne");
}

// The commit is started by a key and not by a call from the test, so the exception ends up in
// errors_. The field keeps its date, 6 January 2020.
TEST_F(DBGridTest, ARefusingValidatorReachesTheHandler) {
  const data::EventHandle rule =
      employees_->FieldByName("START_DATE").OnValidate.Add([](data::Field& f) {
        if (f.AsDate().year() < 2000) throw data::Exception("Too early");
      });
  TypeIntoCell(0, 2, "01/01/1999");
  QTest::keyClick(Editor(), Qt::Key_Return);
  EXPECT_EQ(errors_, QStringList({"Too early"}));
  EXPECT_EQ(employees_->FieldByName("START_DATE").AsDate(), QDate(2020, 1, 6));
}

// The first key commits the cell, so Escape goes to the grid and not to an editor. It cancels the
// whole row edit and takes back a value already in the field.
TEST_F(DBGridTest, EscapeCancelsTheRowEdit) {
  TypeIntoCell(0, 1, "Kelly");
  QTest::keyClick(Editor(), Qt::Key_Return);
  QTest::keyClick(grid_, Qt::Key_Escape);
  EXPECT_EQ(employees_->State(), data::DataSetState::kBrowse);
  EXPECT_EQ(Cell(0, 1).data().toString(), "Byrne");
}

// One click both selects the row and toggles the value; a blank shows as unchecked and becomes
// "Y". No Post() stands in the loop: clicking the next row posts the one before.
TEST_F(DBGridTest, CheckBoxColumnsToggleYesAndNo) {
  struct Case {
    int row;  // P45: "Y", "N", blank
    Qt::CheckState shown;
    const char* after;
  };
  for (const Case& c :
       {Case{0, Qt::Checked, "N"}, Case{1, Qt::Unchecked, "Y"}, Case{2, Qt::Unchecked, "Y"}}) {
    EXPECT_EQ(Cell(c.row, 3).data(Qt::CheckStateRole).toInt(), c.shown) << c.row;
    // The cell has a check state but no text, or the letter would be drawn beside the box.
    EXPECT_EQ(Cell(c.row, 3).data().toString(), "");
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, CellCenter(c.row, 3));
    EXPECT_EQ(employees_->FieldByName("P45").AsString(), c.after) << c.row;
    EXPECT_NE(Cell(c.row, 3).data(Qt::CheckStateRole).toInt(), c.shown) << c.row;
  }
  grid_->setFocus();
  // The last click made this row "Y", so Space turns it to "N" and the stored values end as N, Y,
  // N.
  QTest::keyClick(grid_, Qt::Key_Space);  // back on the last row
  EXPECT_EQ(employees_->FieldByName("P45").AsString(), "N");
  employees_->Post();
  EXPECT_EQ(dir_.Rows("EMPLOYEE", {"P45"}),
            (std::vector<std::vector<std::string>>{{"N"}, {"Y"}, {"N"}}));
}

// Covers both levels: a single read-only column ignores the click while its neighbour stays
// editable, and a read-only grid takes the editable flag from cells that had it.
TEST_F(DBGridTest, ReadOnlyColumnsAndGridsChangeNothing) {
  std::vector<GridColumn> columns = grid_->Columns();
  columns[3].readOnly = true;
  grid_->SetColumns(columns);
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, CellCenter(0, 3));
  EXPECT_EQ(employees_->State(), data::DataSetState::kBrowse);
  EXPECT_TRUE(grid_->model()->flags(Cell(0, 1)) & Qt::ItemIsEditable);
  grid_->SetReadOnly(true);
  EXPECT_FALSE(grid_->model()->flags(Cell(0, 1)) & Qt::ItemIsEditable);
  grid_->setFocus();
  grid_->setCurrentIndex(Cell(0, 1));
  QTest::keyClick(grid_, Qt::Key_X);
  // The focus is still on the grid, so the X key opened no editor.
  EXPECT_EQ(QApplication::focusWidget(), grid_);
  EXPECT_EQ(employees_->State(), data::DataSetState::kBrowse);
}

// The callbacks change only the colours they care about; one left alone keeps the palette's value.
// Row 1 has an end date and turns grey, and row 2 has department 9 and turns yellow in column 1.
// The current cell's highlight is used in place of the normal background.
TEST_F(DBGridTest, RowAndCellColoursComeFromTheCallbacks) {
  grid_->OnRowColor = [this](int row, QColor*, QColor* text) {
    if (!grid_->FieldValue(row, "END_DATE").isNull()) *text = Qt::gray;  // a former employee
  };
  grid_->OnCellColor = [this](int row, int column, QColor* background, QColor*) {
    if (column == 1 && grid_->FieldValue(row, "DEPT_CODE").toInt() == 9) *background = Qt::yellow;
  };
  QColor background, text;
  grid_->CellColors(1, 0, &background, &text);
  EXPECT_EQ(text, QColor(Qt::gray));
  EXPECT_EQ(background, grid_->palette().color(QPalette::Base));
  grid_->CellColors(2, 1, &background, &text);
  EXPECT_EQ(background, QColor(Qt::yellow));
  EXPECT_EQ(text, grid_->palette().color(QPalette::Text));
  EXPECT_TRUE(grid_->IsHighlighted(0, 0));  // the current cell
  grid_->CellColors(0, 0, &background, &text);
  EXPECT_EQ(background, grid_->palette().color(QPalette::Highlight));

  const QRect cell = grid_->visualRect(Cell(2, 1));
  const QImage shot = grid_->viewport()->grab().toImage();
  // Samples a point two pixels inside the top right corner, away from the text, to show that the
  // colour is really painted.
  EXPECT_EQ(QColor(shot.pixel(cell.right() - 2, cell.top() + 2)), QColor(Qt::yellow));
}

// The callback changes the displayed text alone. FieldValue() and the edit role still give the
// field's value, so an editor never starts from the upper-case form.
TEST_F(DBGridTest, CellTextComesFromTheCallbackAndLeavesTheValue) {
  grid_->OnCellText = [](int, int column, const QString& text) {
    return column == 1 ? text.toUpper() : text;
  };
  EXPECT_EQ(Cell(0, 1).data().toString(), "BYRNE");
  EXPECT_EQ(grid_->FieldValue(0, "SURNAME").toString(), "Byrne");
  EXPECT_EQ(Cell(0, 0).data(Qt::EditRole), grid_->FieldValue(0, "EMP_NUM"));
}

TEST_F(DBGridTest, FitColumnGivesItTheWidthTheOthersLeave) {
  window_->resize(700, 300);
  // Lets the resize take effect before FitColumn() measures the space.
  QCoreApplication::processEvents();
  grid_->FitColumn(1);
  int total = 0;
  for (int c = 0; c < 4; ++c) total += grid_->columnWidth(c);
  // The room is the inner width less the scroll bar's width and 2 pixels, taken off whether or not
  // a bar is showing.
  const int room =
      grid_->contentsRect().width() - (grid_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2);
  EXPECT_EQ(total, room);
  const int fitted = grid_->columnWidth(1);
  // Column 0 now takes the whole room, so nothing is left for column 1. It keeps its width instead
  // of shrinking to zero or below.
  grid_->setColumnWidth(0, room);  // nothing left: unchanged
  grid_->FitColumn(1);
  EXPECT_EQ(grid_->columnWidth(1), fitted);
  grid_->FitColumn(7);  // no such column: ignored
}

// A new row in which nothing was typed is dropped instead of posted, so moving through the end of
// the grid leaves no blank record behind.
TEST_F(DBGridTest, AnUnchangedNewRowGoesWhenTheGridLeavesIt) {
  employees_->Append();
  EXPECT_EQ(grid_->model()->rowCount(), 4);
  EXPECT_EQ(grid_->currentIndex().row(), 3);
  grid_->setFocus();
  QTest::keyClick(grid_, Qt::Key_Up);
  EXPECT_EQ(employees_->State(), data::DataSetState::kBrowse);
  EXPECT_EQ(grid_->model()->rowCount(), 3);
  EXPECT_EQ(dir_.Count("EMPLOYEE"), 3u);
}

TEST_F(DBGridTest, ACancelledNewRowGoesBackWhereItWasAndDropsItsTyping) {
  // A second table on the same data, without a grid, gives the expected behaviour: after Next(),
  // Append() and Cancel() it is back on Walsh. The grid must not change where Cancel() leads.
  auto plain = data::test::OpenTable(dir_, "EMPLOYEE", "EMP_HID");  // no grid on it
  plain->Next();
  plain->Append();
  plain->Cancel();
  const QString back = plain->FieldByName("SURNAME").AsString();
  ASSERT_EQ(back, "Walsh");
  // The second pass has an editor open when Cancel() comes. Its text must be thrown away, as a
  // later commit on Leave() would write Quinn into Walsh's row.
  for (bool typing : {false, true}) {
    employees_->First();
    employees_->Next();
    employees_->Append();
    if (typing) TypeIntoCell(3, 1, "Quinn");  // the editor stays open
    employees_->Cancel();                     // a Cancel button that takes no focus
    EXPECT_EQ(employees_->State(), data::DataSetState::kBrowse) << typing;
    EXPECT_EQ(Surname(), back) << typing;
    EXPECT_EQ(grid_->currentIndex().row(), 1) << typing;
    EXPECT_EQ(grid_->model()->rowCount(), 3) << typing;
    Leave();
    EXPECT_EQ(employees_->State(), data::DataSetState::kBrowse) << typing;
  }
  EXPECT_EQ(dir_.Rows("EMPLOYEE", {"SURNAME"}),
            (std::vector<std::vector<std::string>>{{"Byrne"}, {"Walsh"}, {"Nolan"}}));
}

// The data set is destroyed while its source and two bound widgets live on. They have to forget it
// by themselves: GetDataSet() and the fields become null, and painting must cope with that.
TEST_F(DBGridTest, ADataSetThatGoesFirstLeavesAnEmptyGrid) {
  auto* edit = Add<DBEdit>();
  edit->SetDataSource(source_.get());
  edit->SetDataField("SURNAME");
  employees_.reset();
  EXPECT_EQ(grid_->GetDataSet(), nullptr);
  EXPECT_EQ(grid_->model()->rowCount(), 0);
  EXPECT_EQ(grid_->ColumnField(0), nullptr);
  EXPECT_EQ(edit->GetField(), nullptr);
  EXPECT_EQ(edit->text(), "");
  grid_->viewport()->grab();  // paints without a data set
}

// The source object stays the same and gets another data set, so the grid has to take its rows
// from the new one and stop listening to the old.
TEST_F(DBGridTest, ANewDataSetBehindTheSourceIsShown) {
  auto departments = data::test::OpenTable(dir_, "DEPTHEAD", "DEPT_CODE");
  grid_->SetColumns({Column("DEPT_DESC")});
  source_->SetDataSet(departments.get());
  EXPECT_EQ(grid_->GetDataSet(), departments.get());
  EXPECT_EQ(grid_->model()->rowCount(), 2);
  EXPECT_EQ(Cell(1, 0).data().toString(), "Accounts");
  // Employees go to row 2, which the two-row department list does not have, so a grid still
  // listening to them could not be right here.
  employees_->Last();  // the old data set no longer moves the grid
  departments->Last();
  EXPECT_EQ(grid_->currentIndex().row(), 1);
  source_->SetDataSet(nullptr);
  EXPECT_EQ(grid_->model()->rowCount(), 0);
}

TEST_F(DBGridTest, RowKeysInsertAndDeleteWhenTurnedOn) {
  QStringList asked;
  grid_->Confirm = [&](const QString& text) {
    asked.append(text);
    // The text is appended before this test, so the first question finds a size of 1 and is
    // answered no, and later ones yes.
    return asked.size() > 1;  // no the first time, yes after
  };
  grid_->setFocus();
  QTest::keyClick(grid_, Qt::Key_Insert);
  QTest::keyClick(grid_, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(employees_->State(), data::DataSetState::kBrowse);
  EXPECT_TRUE(asked.isEmpty());  // off: nothing

  grid_->SetRowKeys(true);
  QTest::keyClick(grid_, Qt::Key_Insert);
  EXPECT_EQ(employees_->State(), data::DataSetState::kInsert);
  EXPECT_EQ(grid_->currentIndex().row(), 3);
  // The inserted row is unchanged, so Up drops it and the count is still 3 for the deletions
  // below.
  QTest::keyClick(grid_, Qt::Key_Up);  // unchanged: dropped
  // The row key is Ctrl+Delete exactly; with Shift added nothing is asked.
  QTest::keyClick(grid_, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(asked.isEmpty());
  QTest::keyClick(grid_, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(asked, QStringList({"Delete record?"}));
  EXPECT_EQ(dir_.Count("EMPLOYEE"), 3u);
  QTest::keyClick(grid_, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(dir_.Count("EMPLOYEE"), 2u);
  EXPECT_EQ(grid_->model()->rowCount(), 2);

  // A read-only grid ignores the key although row keys are still on and the question would now be
  // answered yes.
  grid_->SetReadOnly(true);
  QTest::keyClick(grid_, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(dir_.Count("EMPLOYEE"), 2u);
}

// Sets up two kinds of cell editor over TRANSACT: a lookup combo bound to its own field, and a
// plain combo with no data binding whose items carry the codes as item data. Both are created as
// children of the window and handed to the grid through GridColumn::control.
class DBGridControlTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    absences_ = data::test::OpenTable(dir_, "TRANSACT", "EMP_HID");
    absence_source_ = std::make_unique<data::DataSource>(absences_.get());
    codes_ = data::test::OpenTable(dir_, "TRANSCOD", "TRANS_CODE");
    grid_ = Add<DBGrid>();
    taken_ = new QComboBox(window_.get());
    for (const auto& [text, code] :
         {std::pair{"Approved", "U"}, {"Awaiting", "A"}, {"Not taken", "N"}}) {
      taken_->addItem(text, QString::fromLatin1(code));
    }
    code_ = new DBLookupCombo(window_.get());
    code_->SetListSource(codes_.get(), "TRANS_CODE", "DESCRIPT");
    code_->SetDataSource(absence_source_.get());
    code_->SetDataField("TRANS_CODE");
    GridColumn code, taken;
    code.fieldName = "TRANS_CODE";
    code.control = code_;
    taken.fieldName = "TAKEN";
    taken.control = taken_;
    grid_->SetDataSource(absence_source_.get());
    grid_->SetColumns({code, taken});
    Show();
  }
  void TearDown() override {
    // The tables and the source are members, destroyed after this call, so the widgets bound to
    // them are gone by then.
    WidgetTest::TearDown();  // the window and the grid go first
  }

  std::unique_ptr<data::Table> absences_;
  std::unique_ptr<data::DataSource> absence_source_;
  std::unique_ptr<data::Table> codes_;
  DBGrid* grid_ = nullptr;
  QComboBox* taken_ = nullptr;
  DBLookupCombo* code_ = nullptr;
};

// With showItemText on, the cell looks up its code among the combo's items and shows that item's
// text: "U" gives Approved. A code no item has is shown as it is, so unexpected data stays
// visible.
TEST_F(DBGridControlTest, APickListColumnCanShowItsItemTexts) {
  std::vector<GridColumn> columns = grid_->Columns();
  columns[1].showItemText = true;
  grid_->SetColumns(columns);
  EXPECT_EQ(grid_->model()->index(0, 1).data().toString(), "Approved");
  EXPECT_EQ(grid_->model()->index(1, 1).data().toString(), "Awaiting");
  absences_->Edit();
  absences_->FieldByName("TAKEN").SetAsString("Z");  // no item has it: the value
  EXPECT_EQ(grid_->model()->index(0, 1).data().toString(), "Z");
  absences_->Cancel();
}

// The grid moves its value into the plain combo when editing starts and back when it ends. It
// borrows the combo as a child of its viewport and hides it afterwards, and the same combo serves
// the next cell.
TEST_F(DBGridControlTest, AnUnboundPickListEditsTheCodeAndIsKept) {
  EXPECT_FALSE(taken_->isVisible());
  const QModelIndex cell = grid_->model()->index(0, 1);
  EXPECT_EQ(cell.data().toString(), "U");
  grid_->setFocus();
  grid_->setCurrentIndex(cell);
  grid_->edit(cell);
  ASSERT_TRUE(taken_->isVisible());
  EXPECT_EQ(taken_->parentWidget(), grid_->viewport());
  EXPECT_EQ(taken_->currentText(), "Approved");
  // Index 2 is "Not taken", whose item data "N" is what gets stored, not the text.
  taken_->setCurrentIndex(2);
  QTest::keyClick(taken_, Qt::Key_Return);  // the last column: on to the next row, posting
  EXPECT_EQ(absences_->State(), data::DataSetState::kBrowse);
  EXPECT_EQ(grid_->currentIndex(), grid_->model()->index(1, 0));
  EXPECT_EQ(dir_.Rows("TRANSACT", {"TAKEN"})[0][0], "N");
  // Qt's item views normally dispose of a finished editor with deleteLater(). Delivering such
  // deletions now brings out whether the grid's control was spared.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QPointer<QComboBox> kept(taken_);
  ASSERT_FALSE(kept.isNull());
  EXPECT_FALSE(taken_->isVisible());

  const QModelIndex next = grid_->model()->index(1, 1);  // "A": shown again from the cell
  grid_->setCurrentIndex(next);
  grid_->edit(next);
  EXPECT_EQ(taken_->currentText(), "Awaiting");
  // Escape on an unchanged combo closes it without starting an edit.
  QTest::keyClick(taken_, Qt::Key_Escape);
  EXPECT_EQ(absences_->State(), data::DataSetState::kBrowse);
}

// The combo has its own data source, so its choice is in the field, as 11, before the editor is
// committed. Return then has only to close it and move on to the next column.
TEST_F(DBGridControlTest, ABoundLookupComboWritesItsFieldItself) {
  const QModelIndex cell = grid_->model()->index(0, 0);
  grid_->setFocus();
  grid_->setCurrentIndex(cell);
  grid_->edit(cell);
  ASSERT_TRUE(code_->isVisible());
  EXPECT_EQ(code_->currentText(), "Annual Leave");
  QTest::keyClick(code_, Qt::Key_Down);
  EXPECT_EQ(absences_->FieldByName("TRANS_CODE").AsInteger(), 11);
  QTest::keyClick(code_, Qt::Key_Return);
  EXPECT_FALSE(code_->isVisible());
  EXPECT_EQ(grid_->currentIndex(), grid_->model()->index(0, 1));
  // showItemText is off for this column, so the cell shows the key and not its description.
  EXPECT_EQ(cell.data().toString(), "11");
}

// Title attributes: the callback's colour and picture reach the headings, and
// RefreshTitles asks for them again.
TEST_F(DBGridTest, TitleAttributesColourAndPictureTheHeadings) {
  // Before a callback is set, the heading has no colour to offer, so the role returns an invalid
  // value and the style's own colour applies.
  QAbstractItemModel* model = grid_->model();
  EXPECT_FALSE(model->headerData(0, Qt::Horizontal, Qt::ForegroundRole).isValid());
  int marked = 2;
  QPixmap picture(8, 8);
  picture.fill(Qt::black);
  grid_->OnTitleAttributes = [&](int column, QColor* text, QIcon* image) {
    // For the other columns the callback leaves its arguments untouched, and both roles must then
    // stay invalid instead of carrying a default colour or an empty icon.
    if (column != marked) return;
    *text = Qt::blue;
    *image = QIcon(picture);
  };
  // The spy is attached after the callback is set, so the single signal comes from
  // RefreshTitles(), one for the whole header and not one per column.
  QSignalSpy spy(model, &QAbstractItemModel::headerDataChanged);
  grid_->RefreshTitles();
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(model->headerData(2, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(),
            QColor(Qt::blue));
  EXPECT_FALSE(model->headerData(2, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_FALSE(model->headerData(0, Qt::Horizontal, Qt::ForegroundRole).isValid());
  EXPECT_FALSE(model->headerData(0, Qt::Horizontal, Qt::DecorationRole).isValid());
  // Colour and picture come on top of the heading's text and do not replace it.
  EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "Start Date");
}

}  // namespace
}  // namespace ui
