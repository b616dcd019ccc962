// The lookup-table pages driven through their grids and navigators: adding,
// editing and deleting a row of each page (with the audit rows the rules
// write), the rules' refusals, the delete guards, the pick lists, upper-case
// abbreviations, the hints and the Print button with a wizard's Next.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "admin/LookupPages.h"
#include "admin_fixture.h"

namespace admin {
namespace {

using Make = std::function<TfrmGenericParameters*(QWidget*)>;
// Hides the page's class behind the base pointer, so that one table can hold factories for
// different pages. The caller takes the new page, and the tests put it in a unique_ptr.
template <typename Page>
Make Maker() {
  return [](QWidget* parent) { return new Page(parent); };
}

// Describes one page for the table-driven tests: where its rows are stored and the words it shows.
// noun and audit_noun are separate because they can differ: absence codes are audited as "Absence
// Type".
struct PageCase {
  const char* name;
  Make make;
  const char* file;
  const char* field;  // the first grid column
  const char* noun;
  const char* title;
  const char* audit_noun;
  // Empty when the first column is enough to save a row. Years and holidays need their dates as
  // well.
  std::function<void(data::DataSet&)> complete;  // the other columns a row needs
};

// Tests refer to entries by index: 0 years, 1 departments, 2 absence codes, 7 titles, 9 job codes.
// Add new pages at the end, or those numbers point at the wrong page.
const std::vector<PageCase>& Pages() {
  static const std::vector<PageCase> pages = {
      {"years", Maker<TfrmYearStart>(), "YEARS.DBF", "DESCRIPT", "Year", "Holiday Years", "Year",
       [](data::DataSet& ds) {
         ds.FieldByName("YEAR_START").SetAsDate(QDate(2030, 1, 1));
         ds.FieldByName("YEAR_END").SetAsDate(QDate(2030, 12, 31));
       }},
      {"departments", Maker<TfrmDeptHead>(), "DEPTHEAD.DBF", "DEPT_DESC", "Department",
       "List of Departments", "Department", nullptr},
      {"absence codes", Maker<TfrmAbsenceCodes>(), "TRANSCOD.DBF", "DESCRIPT", "Absence Code",
       "List of Absence Codes", "Absence Type", nullptr},
      {"locations", Maker<TfrmLocation>(), "LOCATION.DBF", "LOC_DESC", "Location",
       "List of Locations", "Location", nullptr},
      {"holidays", Maker<TfrmHolidays>(), "HOLIDAY.DBF", "HOL_DESC", "Holiday", "List of Holidays",
       "Holiday",
       [](data::DataSet& ds) { ds.FieldByName("HOL_DATE").SetAsDate(QDate(2030, 5, 1)); }},
      {"periods", Maker<TfrmPeriods>(), "PERIOD.DBF", "PRD_DESC", "Period",
       "List of Absence Periods", "Period", nullptr},
      {"statuses", Maker<TfrmStatus>(), "STATUS.DBF", "STAT_DESC", "Status",
       "List of Job Status Codes", "Status", nullptr},
      {"titles", Maker<TfrmTitles>(), "TITLES.DBF", "TITLE", "Title", "List of Titles", "Title",
       nullptr},
      {"job titles", Maker<TfrmJobTitles>(), "JOB.DBF", "DESCRIPT", "Job Title",
       "List of Job Titles", "Job Title", nullptr},
      {"job codes", Maker<TfrmJobCode>(), "JOBCODE.DBF", "DESCRIPT", "Job Code",
       "List of Job Codes", "Job Code", nullptr},
      {"marital", Maker<TfrmMarital>(), "MARITAL.DBF", "DESCRIPT", "Marital Status",
       "List of Marital Status Codes", "Marital Status", nullptr},
  };
  return pages;
}

class LookupPagesTest : public testing::AdminTest {
 protected:
  // The log-on comes before any page is made and supplies the "ADMIN" name that the audit checks
  // expect.
  void SetUp() override {
    AdminTest::SetUp();
    LogOnWith(testing::AllRights());
    host_.resize(800, 500);
    host_.show();
  }

  // Adds a row through the navigator and the grid and saves it.
  static void AddThroughGrid(TfrmGenericParameters& page, const PageCase& c, const QString& text) {
    // The insert makes the new row current, so CurrentRow() below is the row to fill.
    page.ui().dbnMain->Click(ui::NavButton::kInsert);
    ui::DBGrid& grid = *page.ui().dbgMain;
    grid.WriteCell(grid.CurrentRow(), 0, text);
    // The remaining columns are set straight in the data set while the row is still being
    // inserted, before the save applies the rules.
    if (c.complete) c.complete(*grid.GetDataSet());
    QTest::mouseClick(page.ui().btnSave, Qt::LeftButton);
  }

  QWidget host_;
};

// Takes every page through the same life of one row, comparing the stored column and the audit
// trail after each step.
TEST_F(LookupPagesTest, EachPageAddsEditsAndDeletesThroughItsGrid) {
  for (const PageCase& c : Pages()) {
    SCOPED_TRACE(c.name);
    // The host is the parent, but the unique_ptr destroys the page at the end of each round, so no
    // two pages are open together.
    std::unique_ptr<TfrmGenericParameters> page(c.make(&host_));
    page->show();
    EXPECT_EQ(page->RecordNoun(), c.noun);
    EXPECT_EQ(page->PrintTitle(), c.title);
    EXPECT_EQ(page->ui().dbnMain->Button(ui::NavButton::kInsert)->toolTip(),
              QString("Add \r\n") + c.noun);
    EXPECT_EQ(page->ui().dbnMain->Button(ui::NavButton::kDelete)->toolTip(),
              QString("Delete \r\n") + c.noun);
    EXPECT_EQ(page->ui().btnPrint->toolTip(), QString("Print ") + c.title);
    // The placeholders are filled later: for years, arg("Added", "First") gives "ADMIN|Added Year
    // : First".
    const QString audit = QString("ADMIN|%1 ") + c.audit_noun + " : %2";
    // A new directory may already hold rows in this table, so later checks compare against this
    // list instead of expecting an empty one.
    const QStringList before = Column(c.file, c.field);

    AddThroughGrid(*page, c, "First");
    EXPECT_EQ(Column(c.file, c.field), before + QStringList{"First"});
    EXPECT_TRUE(AuditActions().contains(audit.arg("Added", "First")))
        << AuditActions().join("\n").toStdString();

    ui::DBGrid& grid = *page->ui().dbgMain;
    // The grid is still on the saved row, so this edits "First" rather than adding a second row.
    grid.WriteCell(grid.CurrentRow(), 0, QString("Second"));
    QTest::mouseClick(page->ui().btnSave, Qt::LeftButton);
    EXPECT_EQ(Column(c.file, c.field), before + QStringList{"Second"});
    EXPECT_TRUE(AuditActions().contains(audit.arg("Updated", "Second")));

    dialogs_.answers = {core::Answer::Yes};
    page->ui().dbnMain->Click(ui::NavButton::kDelete);
    EXPECT_EQ(dialogs_.questions.back(), "Delete record?");
    EXPECT_EQ(Column(c.file, c.field), before);
    EXPECT_TRUE(AuditActions().contains(audit.arg("Deleted", "Second")));
    // A rule that refused a step would have left a notice, so none may have appeared.
    EXPECT_TRUE(dialogs_.Notices().empty()) << dialogs_.Notices().front().toStdString();
  }
}

TEST_F(LookupPagesTest, ADeclinedDeleteKeepsTheRow) {
  TfrmTitles page(&host_);
  page.show();
  AddThroughGrid(page, Pages()[7], "Ms");
  // The delete asks first, and No must leave the stored row untouched.
  dialogs_.answers = {core::Answer::No};
  page.ui().dbnMain->Click(ui::NavButton::kDelete);
  EXPECT_EQ(Column("TITLES.DBF", "TITLE"), QStringList{"Ms"});
}

// The cases share one data directory and run in order. The year added for "blank year" is still
// there for "overlapping year", whose new row gets the same 2030 dates and therefore collides.
TEST_F(LookupPagesTest, RuleRefusalsAreShownAndTheRowStaysInEdit) {
  struct Case {
    const char* name;
    size_t page;
    const char* first;  // typed into the first column of a second row
    const char* message;
  } cases[] = {
      {"duplicate title", 7, "MR", "Duplicate Titles are not allowed."},
      {"blank year", 0, "", "Year description must be entered"},
      {"overlapping year", 0, "Again", "Overlaps other years"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PageCase& design = Pages()[c.page];
    std::unique_ptr<TfrmGenericParameters> page(design.make(&host_));
    page->show();
    // A refusal needs an existing row to conflict with. "Mr" is stored first and "MR" is refused
    // afterwards, so the duplicate check ignores case.
    if (Column(design.file, design.field).isEmpty()) AddThroughGrid(*page, design, "Mr");
    const QStringList stored = Column(design.file, design.field);
    // Drops the messages of earlier rounds so that the notices read below belong to this refusal.
    dialogs_.shown.clear();
    AddThroughGrid(*page, design, c.first);
    ASSERT_FALSE(dialogs_.Notices().empty());
    EXPECT_EQ(dialogs_.Notices().back(), c.message);
    // The failed save leaves the row in insert state, so the typed text is kept for correction
    // while the file stays unchanged.
    EXPECT_EQ(page->ui().dbgMain->GetDataSet()->State(), data::DataSetState::kInsert);
    EXPECT_EQ(Column(design.file, design.field), stored);
    EXPECT_FALSE(page->PostEdits()) << "a host is told to keep the page";
    // Abandons the refused row before the page is destroyed, because a page that goes away with an
    // edit pending would try to post it.
    page->ui().dbgMain->GetDataSet()->Cancel();
  }
}

// The user agrees to the delete each time, so it is the link check and not the question that keeps
// the row.
TEST_F(LookupPagesTest, ARowStillInUseIsNotDeleted) {
  struct Case {
    size_t page;
    const char* key;
    const char* linked_file;
    const char* link_column;
    const char* message;
  } cases[] = {
      {1, "DEPT_CODE", "EMPLOYEE.DBF", "DEPT_CODE",
       "Cannot delete Department with linked Employee records"},
      {2, "TRANS_CODE", "TRANSACT.DBF", "TRANS_CODE",
       "Cannot delete Absence Type with linked Absence records"},
      {9, "JOB_CODE", "TSHEET.DBF", "JOB_CODE",
       "Cannot delete Job Code with linked Timesheet Entry records"},
  };
  for (const Case& c : cases) {
    const PageCase& design = Pages()[c.page];
    SCOPED_TRACE(design.name);
    std::unique_ptr<TfrmGenericParameters> page(design.make(&host_));
    page->show();
    AddThroughGrid(*page, design, "Used");
    data::DataSet& ds = *page->ui().dbgMain->GetDataSet();
    // The linked row carries the key just given to "Used", which is read from the data set because
    // the test does not choose it.
    AddRow(c.linked_file, {{c.link_column, ds.FieldByName(c.key).AsInteger()}});
    dialogs_.answers = {core::Answer::Yes};
    // The click is made by a direct call, not by a Qt event. Guard routes the refusal to the
    // application's handler, where it becomes a notice instead of ending the test.
    ui::Guard([&] { page->ui().dbnMain->Click(ui::NavButton::kDelete); });
    ASSERT_FALSE(dialogs_.Notices().empty());
    EXPECT_EQ(dialogs_.Notices().back(), c.message);
    EXPECT_TRUE(Column(design.file, design.field).contains("Used"));
  }
}

TEST_F(LookupPagesTest, PickListsShowTheTextAndStoreTheCode) {
  TfrmAbsenceCodes codes(&host_);
  codes.show();
  codes.ui().dbnMain->Click(ui::NavButton::kInsert);
  ui::DBGrid& grid = *codes.ui().dbgMain;
  grid.WriteCell(grid.CurrentRow(), 0, QString("Annual"));
  // The list shows "Increase" and carries the code "I" as its item data. The code is what goes
  // into the cell; the grid turns it back into the text for display.
  codes.ActionList()->setCurrentIndex(codes.ActionList()->findText("Increase"));
  grid.WriteCell(grid.CurrentRow(), 1, codes.ActionList()->currentData());
  grid.WriteCell(grid.CurrentRow(), 2, QString("AL"));
  codes.SaveChanges();
  // last() picks the new row, since the table may hold other absence codes before it.
  EXPECT_EQ(Column("TRANSCOD.DBF", "DEDUCTABLE").last(), "I");
  EXPECT_EQ(grid.model()->index(grid.CurrentRow(), 1).data().toString(), "Increase");
  EXPECT_EQ(grid.model()->index(grid.CurrentRow(), 2).data().toString(), "Annual Leave");
  QStringList types;
  // The first entry is blank, so a user can set an absence code back to having no type.
  for (int i = 0; i < codes.TypeList()->count(); ++i) types << codes.TypeList()->itemText(i);
  EXPECT_EQ(types, (QStringList{"", "Annual Leave", "Certified Sick", "Uncertified Sick",
                                "Study/Exam Leave", "Other Planable"}))
      << "the type may be cleared to none";

  TfrmLocation locations(&host_);
  locations.show();
  QComboBox& days = *locations.FirstDayList();
  ui::DBGrid& location_grid = *locations.ui().dbgMain;
  locations.ui().dbnMain->Click(ui::NavButton::kInsert);
  const QModelIndex first_day = location_grid.model()->index(location_grid.CurrentRow(), 1);
  location_grid.setCurrentIndex(first_day);
  location_grid.edit(first_day);
  // The list may open only after control returns to the event loop, so the test waits for it
  // instead of checking at once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return days.view()->isVisible(); }))
      << "the list drops down on entry";
  // The popup is closed and the unfinished location cancelled before the entries are read; the
  // list keeps its items without a row in edit.
  days.hidePopup();
  location_grid.GetDataSet()->Cancel();
  ASSERT_EQ(days.count(), 8);
  const QLocale locale;
  EXPECT_EQ(days.itemText(0), "<Default>");
  EXPECT_EQ(days.itemData(0).toInt(), 0);
  EXPECT_EQ(days.itemText(1), locale.dayName(Qt::Monday));
  // The stored numbers differ from Qt's, where Monday is 1 and Sunday 7: here Monday is 2 and
  // Sunday 1, with 0 kept for the default.
  EXPECT_EQ(days.itemData(1).toInt(), 2);
  EXPECT_EQ(days.itemText(7), locale.dayName(Qt::Sunday));
  EXPECT_EQ(days.itemData(7).toInt(), 1);
}

TEST_F(LookupPagesTest, AbbreviationsAreUpperCasedAsTyped) {
  TfrmDeptHead page(&host_);
  page.show();
  page.ui().dbnMain->Click(ui::NavButton::kInsert);
  ui::DBGrid& grid = *page.ui().dbgMain;
  // Keyboard focus needs an active window. Without one, focusWidget() below would not give the
  // cell's editor.
  host_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host_));
  // Column 0 is the control: "Sales" must keep its case, while "sa" in the abbreviation column
  // becomes "SA".
  for (int column : {0, 1}) {
    // Typed as a user does: the first key opens the cell's editor.
    const QString text = column == 0 ? "Sales" : "sa";
    grid.setFocus();
    grid.setCurrentIndex(grid.model()->index(grid.CurrentRow(), column));
    // The first key goes to the grid and opens the editor, which then has the focus and receives
    // the rest. For "sa" the grid gets "s" and the editor "a", so the opening key must be
    // upper-cased too.
    QTest::keyClick(&grid, text[0].toLatin1());
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, &grid) << column;
    QTest::keyClicks(editor, text.mid(1));
    // Return commits the cell before the loop moves to the next column.
    QTest::keyClick(editor, Qt::Key_Return);
  }
  page.SaveChanges();
  EXPECT_EQ(Column("DEPTHEAD.DBF", "DEPT_DESC"), QStringList{"Sales"});
  EXPECT_EQ(Column("DEPTHEAD.DBF", "ABBREVIATE"), QStringList{"SA"});
}

TEST_F(LookupPagesTest, PrintAndTheWizardsNextWaitForAFirstRow) {
  // Declared before the page, which is given its address, so the button outlives the page.
  QPushButton next("Next");
  TfrmStatus page(&host_, PageHost::kWizard);
  page.SetNextButton(&next);
  page.show();
  EXPECT_FALSE(page.ui().btnPrint->isEnabled());
  EXPECT_FALSE(next.isEnabled());
  page.ui().dbnMain->Click(ui::NavButton::kInsert);
  // Inserting a row is not enough: both buttons wait until the row has text.
  EXPECT_FALSE(page.ui().btnPrint->isEnabled()) << "a new row without text";
  ui::DBGrid& grid = *page.ui().dbgMain;
  grid.WriteCell(grid.CurrentRow(), 0, QString("Full time"));
  // Writing the cell enables the buttons at once, before the row is saved.
  EXPECT_TRUE(page.ui().btnPrint->isEnabled());
  EXPECT_TRUE(next.isEnabled());
  page.SaveChanges();
  EXPECT_TRUE(next.isEnabled());
  dialogs_.answers = {core::Answer::Yes};
  page.ui().dbnMain->Click(ui::NavButton::kDelete);
  // Deleting the sole row brings back the starting state, so the buttons follow the table in both
  // directions.
  EXPECT_FALSE(page.ui().btnPrint->isEnabled());
  EXPECT_FALSE(next.isEnabled());
}

TEST_F(LookupPagesTest, AnUnchangedNewRowGoesWhenTheGridLeavesIt) {
  TfrmTitles page(&host_);
  page.show();
  AddThroughGrid(page, Pages()[7], "Mr");
  AddThroughGrid(page, Pages()[7], "Ms");
  ui::DBGrid& grid = *page.ui().dbgMain;
  page.ui().dbnMain->Click(ui::NavButton::kInsert);
  // Two saved rows plus the blank one, which exists in the grid but not yet in the file.
  ASSERT_EQ(grid.model()->rowCount(), 3);
  // Leaving the untouched row discards it instead of posting it; a post would have met the rules
  // and shown a notice.
  grid.MoveToRow(0);
  EXPECT_EQ(grid.model()->rowCount(), 2);
  EXPECT_EQ(Column("TITLES.DBF", "TITLE"), (QStringList{"Mr", "Ms"}));
  EXPECT_TRUE(dialogs_.Notices().empty()) << "nothing to refuse: the blank row is dropped";
}

TEST_F(LookupPagesTest, HidingThePagePostsItsEdit) {
  TfrmPeriods page(&host_);
  page.show();
  page.ui().dbnMain->Click(ui::NavButton::kInsert);
  page.ui().dbgMain->WriteCell(page.ui().dbgMain->CurrentRow(), 0, QString("Half day"));
  // Save is never clicked: hiding the page is what writes the row, so switching pages does not
  // lose typed text.
  page.hide();
  EXPECT_EQ(Column("PERIOD.DBF", "PRD_DESC"), QStringList{"Half day"});
}

}  // namespace
}  // namespace admin
