// The date picker that can be blank: reading typed dates, the blank round
// trip through a real date column, two-digit years, the calendar drop-down.
#include <QCalendarWidget>
#include <QSignalSpy>
#include <QTableView>

#include "ui/dbcontrols.h"
#include "widget_fixture.h"

namespace ui {
namespace {

using testing::WidgetTest;

// Exercises a date box whose value may be null, first through its parser, then unbound, then bound
// to END_DATE of the employee rows. Typed text is parsed by the display format on Enter, Leave()
// or Post(), and the resulting date goes to the field; clearing the box skips that wait and blanks
// the field at once. Dates picked in the calendar reach the field too, and it takes a Post() to
// store them.
TEST(DBDateEditParse, ReadsDatesInTheFormatsOrderWithAnySeparators) {
  struct Case {
    const char* format;
    const char* text;
    bool ok;
    QDate date;
  };
  // The epoch starts a span of a hundred years, here 1946 to 2045: 45 would be 1945, which is too
  // early, so it becomes 2045, while 46 stays 1946 and 5 becomes 2005. Text without separators is
  // cut up in the order the format gives. Blank text is a valid null date, whereas "12/2024" lacks
  // a part and 2023 has no 29 February.
  const Case cases[] = {
      {"dd/MM/yyyy", "31/12/2024", true, QDate(2024, 12, 31)},
      {"dd/MM/yyyy", " 1/2/2024 ", true, QDate(2024, 2, 1)},
      {"dd/MM/yyyy", "01.02-2024", true, QDate(2024, 2, 1)},
      {"dd/MM/yyyy", "1/2/45", true, QDate(2045, 2, 1)},  // before the epoch: next century
      {"dd/MM/yyyy", "1/2/46", true, QDate(1946, 2, 1)},  // the epoch itself
      {"dd/MM/yyyy", "1/2/99", true, QDate(1999, 2, 1)},
      {"dd/MM/yyyy", "1/2/5", true, QDate(2005, 2, 1)},
      {"dd/MM/yyyy", "311224", true, QDate(2024, 12, 31)},
      {"dd/MM/yyyy", "31122024", true, QDate(2024, 12, 31)},
      {"dd/MM/yyyy", "", true, QDate()},
      {"dd/MM/yyyy", "   ", true, QDate()},
      {"dd/MM/yyyy", "29/02/2023", false, QDate()},
      {"dd/MM/yyyy", "32/01/2024", false, QDate()},
      {"dd/MM/yyyy", "12/2024", false, QDate()},
      {"dd/MM/yyyy", "abc", false, QDate()},
      {"MM/dd/yyyy", "03/05/2024", true, QDate(2024, 3, 5)},
      {"yyyy-MM-dd", "2024-03-05", true, QDate(2024, 3, 5)},
      {"yyyy-MM-dd", "20240305", true, QDate(2024, 3, 5)},
  };
  DBDateEdit edit;
  edit.SetTwoDigitYearEpoch(1946);
  for (const Case& c : cases) {
    edit.SetDisplayFormat(c.format);
    // Starts from a real date, so the blank cases pass only if ParseDate() actually writes a null
    // date.
    QDate date(1, 1, 1);
    EXPECT_EQ(edit.ParseDate(c.text, &date), c.ok) << c.format << " " << c.text;
    if (c.ok) {
      EXPECT_EQ(date, c.date) << c.format << " " << c.text;
    }
  }
}

// The unbound box keeps the date itself and starts out blank.
TEST(DBDateEditUnbound, IsAPlainDateChooser) {
  DBDateEdit edit;
  QSignalSpy changed(&edit, &DBDateEdit::dateChanged);
  EXPECT_TRUE(edit.Date().isNull());
  EXPECT_EQ(edit.LineEdit()->text(), "");
  edit.SetDate(QDate(2024, 7, 9));
  EXPECT_EQ(edit.LineEdit()->text(), "09/07/2024");
  edit.SetDisplayFormat("yyyy-MM-dd");
  EXPECT_EQ(edit.LineEdit()->text(), "2024-07-09");
  edit.SetDate(QDate());
  EXPECT_EQ(edit.LineEdit()->text(), "");
  // Two signals for the two SetDate() calls: the change of format rewrites the text but not the
  // date, so it must not send one.
  ASSERT_EQ(changed.count(), 2);
  EXPECT_EQ(changed[0][0].toDate(), QDate(2024, 7, 9));
  EXPECT_TRUE(changed[1][0].toDate().isNull());
}

// Binds the box to END_DATE. EndDate() reads the current record, posted or not, while
// StoredEndDate() reads the table, so a test can tell a pending change from a stored one.
class DBDateEditTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    edit_ = Add<DBDateEdit>();
    edit_->SetDataSource(source_.get());
    edit_->SetDataField("END_DATE");
    Show();
  }
  QDate EndDate() const { return employees_->FieldByName("END_DATE").AsDate(); }
  std::string StoredEndDate(size_t row) const {
    return dir_.Rows("EMPLOYEE", {"END_DATE"})[row][0];
  }

  DBDateEdit* edit_ = nullptr;
};

// Takes a row from a date to blank and another from blank to a date. The blank is stored as an
// empty text and 5 January 2025 as "20250105".
TEST_F(DBDateEditTest, ABlankDateRoundTripsThroughTheColumn) {
  EXPECT_TRUE(edit_->Date().isNull());  // Byrne has no end date
  EXPECT_EQ(edit_->LineEdit()->text(), "");
  employees_->Next();
  EXPECT_EQ(edit_->Date(), QDate(2023, 12, 31));
  EXPECT_EQ(edit_->LineEdit()->text(), "31/12/2023");

  TypeOver(edit_->LineEdit(), "");  // cleared: blank at once
  EXPECT_TRUE(edit_->Date().isNull());
  EXPECT_TRUE(employees_->FieldByName("END_DATE").IsNull());
  employees_->Post();
  EXPECT_EQ(StoredEndDate(1), "");

  employees_->First();
  TypeOver(edit_->LineEdit(), "05/01/2025");
  QTest::keyClick(edit_->LineEdit(), Qt::Key_Return);
  EXPECT_EQ(EndDate(), QDate(2025, 1, 5));
  employees_->Post();
  EXPECT_EQ(StoredEndDate(0), "20250105");
  // Leaves the row and returns, so the date shown comes from the record and not from the typing.
  employees_->Next();
  employees_->Prior();
  EXPECT_EQ(edit_->Date(), QDate(2025, 1, 5));
}

TEST_F(DBDateEditTest, BackspaceToEmptyBlanksTheDate) {
  employees_->Next();
  edit_->LineEdit()->setFocus();
  edit_->LineEdit()->end(false);
  // Ten presses remove the ten characters of "31/12/2023". The last one empties the box, and that
  // blanks the field without Enter or Leave().
  for (int i = 0; i < 10; ++i) QTest::keyClick(edit_->LineEdit(), Qt::Key_Backspace);
  EXPECT_TRUE(edit_->Date().isNull());
  EXPECT_TRUE(employees_->FieldByName("END_DATE").IsNull());
}

TEST_F(DBDateEditTest, TwoDigitYearsFallIntoTheEpochsCentury) {
  edit_->SetTwoDigitYearEpoch(1946);
  TypeOver(edit_->LineEdit(), "1/2/45");
  Leave();
  EXPECT_EQ(EndDate(), QDate(2045, 2, 1));
  EXPECT_EQ(edit_->LineEdit()->text(), "01/02/2045");
  // With the epoch at 1900 the span runs to 1999, so the same text now gives 1945. On leaving, the
  // box shows the year in full.
  edit_->SetTwoDigitYearEpoch(1900);
  TypeOver(edit_->LineEdit(), "1/2/45");
  Leave();
  EXPECT_EQ(EndDate(), QDate(1945, 2, 1));
}

// Unlike a surname refused by a validator, text that is no date is not kept for correction: the
// error quotes it and the box returns to the field's date.
TEST_F(DBDateEditTest, TextThatIsNoDateIsReportedAndTheDateKept) {
  employees_->Next();
  TypeOver(edit_->LineEdit(), "32/13/2024");
  Leave();
  EXPECT_EQ(errors_, QStringList({"'32/13/2024' is not a valid date"}));
  EXPECT_EQ(EndDate(), QDate(2023, 12, 31));
  EXPECT_EQ(edit_->LineEdit()->text(), "31/12/2023");
}

// No Enter and no Leave() come before Post(), so the date is stored only if the pending text is
// fetched from the box.
TEST_F(DBDateEditTest, PostWritesPendingTyping) {
  TypeOver(edit_->LineEdit(), "07/08/2026");
  employees_->Post();
  EXPECT_EQ(StoredEndDate(0), "20260807");
}

// Settings made before the calendar first opens have to reach it, and it opens on the record's own
// date.
TEST_F(DBDateEditTest, TheCalendarHonoursFirstDayAndColoursAndPicksADate) {
  edit_->SetFirstDayOfWeek(Qt::Monday);
  edit_->SetCalendarColors(QColor(Qt::white), QColor(Qt::darkBlue));
  EXPECT_EQ(edit_->FirstDayOfWeek(), Qt::Monday);
  employees_->Next();
  edit_->ShowPopup();
  ASSERT_TRUE(edit_->PopupVisible());
  QCalendarWidget* calendar = edit_->Calendar();
  EXPECT_TRUE(calendar->isVisible());
  EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Monday);
  EXPECT_EQ(calendar->selectedDate(), QDate(2023, 12, 31));
  EXPECT_EQ(calendar->palette().color(QPalette::Base), QColor(Qt::white));
  EXPECT_EQ(calendar->weekdayTextFormat(Qt::Sunday).foreground().color(), QColor(Qt::darkBlue));

  // The keys go to the day table inside the calendar, which is the part that handles them. Right
  // steps from 31 December 2023 into the next year; Return picks the day, closes the popup and
  // puts the record into edit without posting.
  auto* days = calendar->findChild<QTableView*>();
  ASSERT_NE(days, nullptr);
  QTest::keyClick(days, Qt::Key_Right);  // 1 January 2024
  QTest::keyClick(days, Qt::Key_Return);
  EXPECT_FALSE(edit_->PopupVisible());
  EXPECT_EQ(EndDate(), QDate(2024, 1, 1));
  EXPECT_EQ(employees_->State(), data::DataSetState::kEdit);
}

// Being bound to a closed set is not the same as being unbound: the first has nowhere to write and
// is read-only, the second keeps its own date and can be typed in.
TEST_F(DBDateEditTest, AClosedSetLeavesItReadOnly) {
  employees_->Close();
  EXPECT_TRUE(edit_->LineEdit()->isReadOnly());
  EXPECT_TRUE(edit_->Date().isNull());
  edit_->SetDataSource(nullptr);
  EXPECT_FALSE(edit_->LineEdit()->isReadOnly());  // unbound again: a plain chooser
}

}  // namespace
}  // namespace ui
