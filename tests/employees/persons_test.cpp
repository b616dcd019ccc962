// The employee list page over a fixture data directory: which rows a user
// sees, the incremental search, sorting, colours, delete and the commands
// that open employee windows.
#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QTest>

#include <QTimer>

#include "data/errors.h"
#include "employees_fixture.h"
#include "forms/PrintPreview.h"
#include "report/document.h"
#include "ui/dbgrid.h"

namespace employees {
namespace {

using testing::EmployeesTest;
using testing::WaitFor;

// Opens the employee list page over four employees, works it by clicks, keys and direct calls, and
// reads the outcome from the grid, the page's query and the shared tables. The names, groups,
// dates and day balances in SetUp supply the cases for the group filter, search, sorting and
// colours, so changing one of them affects the expected lists in several tests. Rights are set
// before the page opens, and WatchModel can only be called once it is open. A search runs from a
// timer, so tests wait for that timer before reading the current row.
class PersonsTest : public EmployeesTest {
 protected:
  void SetUp() override {
    EmployeesTest::SetUp();
    const QDate today = QDate::currentDate();
    AddEmployee(1, "0003", "John", "Smith", {{"GROUP_ID", 1}, {"DAYSLEFT", 4.0}});
    // The only negative balance, used for the red colour; number 0001 also makes Ann the first row
    // in number order.
    AddEmployee(2, "0001", "Ann", "Smithers",
                {{"GROUP_ID", 2}, {"DAYSLEFT", -0.5}, {"START_DATE", QDate(2022, 3, 1)}});
    // The two end dates sit on either side of the limit: Mary ends today and counts as a former
    // employee, Jim ends tomorrow and is still listed.
    AddEmployee(3, "0002", "Mary", "Byrne",
                {{"GROUP_ID", 3}, {"END_DATE", today}, {"START_DATE", QDate(2019, 5, 1)}});
    AddEmployee(4, "0004", "Jim", "Smith",
                {{"GROUP_ID", 2},
                 {"END_DATE", today.addDays(1)},
                 {"DAYSLEFT", 12.0},
                 {"START_DATE", QDate(2021, 2, 1)}});
  }
  // Checks every change of the list grid's model against the model rules.
  void WatchModel() {
    // The tester listens to the model's signals from here on, and in Fatal mode a broken rule
    // stops the run. It needs page_, so the page must be open already.
    tester_ = std::make_unique<QAbstractItemModelTester>(
        page_->ui().dbgEmployee->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  }
  void TearDown() override {
    // Released first, so that the tester does not outlive the model it watches while the base
    // class tears down.
    tester_.reset();
    EmployeesTest::TearDown();
  }
  // Null in a test that does not call WatchModel.
  std::unique_ptr<QAbstractItemModelTester> tester_;

  // Types `text` into `edit` and waits for the search to run.
  void Search(QLineEdit* edit, const QString& text) {
    edit->clear();
    QTest::keyClicks(edit, text);
    // An idle timer is taken as the sign that the delayed search has run; reading the current row
    // sooner would give the old one.
    EXPECT_TRUE(WaitFor([this] { return !page_->ui().Timer->isActive(); }));
  }
};

// Who sees which rows: the managed groups without Modify Users, former
// employees (END_DATE today or earlier) only with the box ticked.
TEST_F(PersonsTest, ListsTheEmployeesTheUserMaySee) {
  struct Case {
    const char* name;
    uint16_t rights;
    QString groups;
    bool include_ex;
    QStringList numbers;  // in number order
  };
  // With groups 2 and 3, John in group 1 drops out, leaving Ann and Jim, plus Mary when former
  // employees are included. The list "-1" alone matches nobody here, but with kAll it does not
  // restrict anything.
  const Case cases[] = {
      {"all groups", kAll, "-1", false, {"0001", "0003", "0004"}},
      {"all groups, ex-employees", kAll, "-1", true, {"0001", "0002", "0003", "0004"}},
      {"groups 2 and 3", core::kRightPersonnel, "-1,2,3", false, {"0001", "0004"}},
      {"groups 2 and 3, ex-employees",
       core::kRightPersonnel,
       "-1,2,3",
       true,
       {"0001", "0002", "0004"}},
      {"no group", core::kRightPersonnel, "-1", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogOn(c.rights, c.groups);
    TfrmPersons& page = OpenPage();
    // A check box reacts only on its box and label, and the default click at the widget's centre
    // may miss both; (5, 5) is near the box.
    if (c.include_ex) QTest::mouseClick(page.ui().cbIncludeEx, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(ListNumbers(), c.numbers);
    EXPECT_EQ(page.ui().dbgEmployee->model()->rowCount(), c.numbers.size());
    // A ticked box counts as something to clear, even with all search boxes empty.
    EXPECT_EQ(page.ui().sbClear->isEnabled(), c.include_ex);
  }
}

TEST_F(PersonsTest, SearchesByEachBox) {
  TfrmPersons& page = OpenPage();
  WatchModel();
  // The match ignores case and works on the start of the surname, so both Smith and Smithers
  // qualify.
  Search(page.ui().edSurname, "smi");
  EXPECT_EQ(page.IndexName(), "FULLNAME");
  EXPECT_EQ(CurrentNumber(), "0001");  // Ann Smithers comes first in name order
  EXPECT_TRUE(page.ui().sbClear->isEnabled());
  // The surname box still holds smi, so both boxes count together: the first match starting with J
  // is Jim, and adding an o moves on to John.
  Search(page.ui().edFirstname, "j");
  EXPECT_EQ(CurrentNumber(), "0004");  // Jim before John
  Search(page.ui().edFirstname, "jo");
  EXPECT_EQ(CurrentNumber(), "0003");
  Search(page.ui().edSurname, "zz");  // nothing found: the row stays
  EXPECT_EQ(CurrentNumber(), "0003");
  // The surname box was last given zz, which matches nobody, yet the number is found: it is
  // searched on its own, in EMP_NUM order.
  Search(page.ui().edNumber, "0004");
  EXPECT_EQ(page.IndexName(), "EMP_NUM");
  EXPECT_EQ(CurrentNumber(), "0004");

  QTest::mouseClick(page.ui().sbClear, Qt::LeftButton);
  EXPECT_TRUE(WaitFor([&] { return !page.ui().Timer->isActive(); }));
  EXPECT_TRUE(page.ui().edSurname->text().isEmpty());
  EXPECT_FALSE(page.ui().sbClear->isEnabled());
  // Clearing empties the boxes and goes to the first row, but keeps the order of the last search.
  EXPECT_EQ(page.IndexName(), "EMP_NUM");
  EXPECT_EQ(CurrentNumber(), "0001");
}

// A burst of typing runs one locate, 200 ms after its first key.
TEST_F(PersonsTest, OneSearchPerBurstOfTyping) {
  TfrmPersons& page = OpenPage();
  QTest::keyClicks(page.ui().edSurname, "sm");
  EXPECT_TRUE(page.ui().Timer->isActive());
  EXPECT_EQ(page.ui().Timer->interval(), 200);
  // Had the later keys restarted the timer, its remaining time would jump back towards 200 ms.
  // Equal values are allowed because both readings may fall in the same millisecond.
  const int remaining = page.ui().Timer->remainingTime();
  QTest::keyClicks(page.ui().edSurname, "it");
  EXPECT_LE(page.ui().Timer->remainingTime(), remaining);  // not restarted
  EXPECT_TRUE(WaitFor([&] { return !page.ui().Timer->isActive(); }));
  EXPECT_EQ(CurrentNumber(), "0001");
}

TEST_F(PersonsTest, SortsByAClickOnEachColumnTitle) {
  TfrmPersons& page = OpenPage();
  WatchModel();
  QHeaderView* header = page.ui().dbgEmployee->horizontalHeader();
  QAbstractItemModel* model = page.ui().dbgEmployee->model();
  struct Case {
    int column;
    const char* tag;
    QStringList numbers;
  };
  // John has no start date and comes first in that column, before 2021 and 2022. Days left sort as
  // -0.5, 4 and 12. That is also number order, so in the last case the index name and the title
  // marks have to show the change.
  const Case cases[] = {{1, "FULLNAME", {"0001", "0004", "0003"}},
                        {2, "START_DATE", {"0003", "0004", "0001"}},
                        {3, "DAYSLEFT", {"0001", "0003", "0004"}},
                        {0, "EMP_NUM", {"0001", "0003", "0004"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    // The click goes to the viewport, which receives the mouse events of a header, 5 pixels inside
    // the section's left edge.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(c.column) + 5, 5));
    EXPECT_EQ(page.IndexName(), c.tag);
    EXPECT_EQ(ListNumbers(), c.numbers);
    // Exactly one title may be marked, so the other three are checked for having lost the colour
    // and the icon.
    for (int column = 0; column < 4; ++column) {
      const bool sorted = column == c.column;
      EXPECT_EQ(model->headerData(column, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(),
                page.palette().color(sorted ? QPalette::Highlight : QPalette::ButtonText));
      EXPECT_EQ(model->headerData(column, Qt::Horizontal, Qt::DecorationRole).isValid(), sorted);
    }
  }
  EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Employee\nNumber");
}

// Column widths are designed at 96 pixels per inch and scaled to the screen
// once, at the first showing: they fit their titles and values, and a width
// the user set survives later showings.
TEST_F(PersonsTest, ColumnWidthsAreScaledToTheScreenOnce) {
  // The width is design * ppi / 96, rounded to the nearest pixel: 92 at 120 gives 115, 85 at 144
  // gives 127.5 and so 128, 99 at 72 gives 74.25 and so 74.
  const struct {
    int design;
    double ppi;
    int width;
  } scaled[] = {{92, 96, 92}, {92, 120, 115}, {85, 144, 128}, {99, 72, 74}};
  for (const auto& c : scaled)
    EXPECT_EQ(TfrmPersons::ScaledWidth(c.design, c.ppi), c.width) << c.design << " " << c.ppi;

  TfrmPersons& page = OpenPage();
  // Includes the former employee, so the widths are checked against all four rows.
  QTest::mouseClick(page.ui().cbIncludeEx, Qt::LeftButton, {}, QPoint(5, 5));
  ui::DBGrid* grid = page.ui().dbgEmployee;
  QAbstractItemModel* model = grid->model();
  for (const int column : {0, 2, 3}) {  // "Name" takes the rest
    SCOPED_TRACE(column);
    // Titles may have a line break, so each line is measured alone; the column must hold the
    // widest line or value.
    int widest = 0;
    for (const QString& line : model->headerData(column, Qt::Horizontal).toString().split('\n'))
      widest = std::max(widest, grid->horizontalHeader()->fontMetrics().horizontalAdvance(line));
    for (int row = 0; row < model->rowCount(); ++row)
      widest = std::max(widest, grid->fontMetrics().horizontalAdvance(
                                    model->data(model->index(row, column)).toString()));
    EXPECT_GE(grid->columnWidth(column), widest);
  }
  // Sets a width by hand before hiding and showing the page; scaling again on the second showing
  // would replace the 50.
  grid->setColumnWidth(0, 50);
  page.hide();
  page.show();
  EXPECT_EQ(grid->columnWidth(0), 50);
}

TEST_F(PersonsTest, ColoursFormerAndOverdrawnEmployees) {
  TfrmPersons& page = OpenPage();
  QTest::mouseClick(page.ui().cbIncludeEx, Qt::LeftButton, {}, QPoint(5, 5));
  ui::DBGrid* grid = page.ui().dbgEmployee;
  grid->setFocus();
  const QStringList numbers = ListNumbers();
  // Returns background and text colour of the first cell in the row of `number`, first making that
  // row current if asked. `number` must be in the list, since a missing one would give row -1.
  const auto colours = [&](const QString& number, bool current) {
    const int row = int(numbers.indexOf(number));
    if (current) grid->MoveToRow(row);
    QColor background, text;
    grid->CellColors(row, 0, &background, &text);
    return std::make_pair(background, text);
  };
  // Parks the current row on 0003, which none of the next four checks looks at, so they see the
  // colours of rows that are not highlighted.
  grid->MoveToRow(int(numbers.indexOf("0003")));
  EXPECT_EQ(colours("0002", false).second, QColor(128, 128, 128));  // left today
  EXPECT_EQ(colours("0001", false).second, QColor(Qt::red));        // -0.5 days left
  EXPECT_NE(colours("0004", false).second, QColor(128, 128, 128));  // leaves tomorrow
  EXPECT_NE(colours("0004", false).second, QColor(Qt::red));
  // On the current row the warning turns from red to yellow.
  EXPECT_EQ(colours("0001", true).second, QColor(Qt::yellow));
  page.ui().edNumber->setFocus();
  EXPECT_EQ(colours("0001", true).first, QColor(0, 128, 128));  // highlighted, grid unfocused
}

TEST_F(PersonsTest, CtrlDeleteDeletesThroughTheCascadeAfterTheConfirmation) {
  AddRow("EMPADDR", {{"EMP_HID", 2}, {"ADDR_TYPE", "PRES"}, {"ADDR1", "1 Main St"}});
  // An address of another employee, to show that the cascade removes only the rows of the deleted
  // one.
  AddRow("EMPADDR", {{"EMP_HID", 1}, {"ADDR_TYPE", "PRES"}, {"ADDR1", "2 Main St"}});
  TfrmPersons& page = OpenPage();
  WatchModel();
  ui::DBGrid* grid = page.ui().dbgEmployee;
  grid->setFocus();
  ASSERT_EQ(CurrentNumber(), "0001");

  // The shortcut is Ctrl+Delete exactly; with Shift added not even the question may appear.
  QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(services_.questions.empty());
  services_.answers = {core::Answer::No};
  QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_EQ(services_.questions.size(), 1u);
  EXPECT_EQ(services_.questions[0], "Delete Ann Smithers ?");
  EXPECT_EQ(RowsOf("EMPLOYEE", 2).size(), 1u);

  // The scripted No has been used up by the first try, so this time the delete goes ahead.
  QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_TRUE(RowsOf("EMPLOYEE", 2).empty());
  EXPECT_TRUE(RowsOf("EMPADDR", 2).empty());
  EXPECT_EQ(RowsOf("EMPADDR", 1).size(), 1u);
  // Mary is missing for another reason: her employment has ended and the box is not ticked.
  EXPECT_EQ(ListNumbers(), (QStringList{"0003", "0004"}));
  EXPECT_TRUE(AuditActions().last().startsWith("TESTER|Deleted Employee"))
      << AuditActions().last().toStdString();
}

TEST_F(PersonsTest, NewOpensAWindowNumberedFromTheCounterWithTheSearchedNames) {
  SetCounter(40);
  TfrmPersons& page = OpenPage();
  QTest::keyClicks(page.ui().edSurname, "Smith");
  QTest::keyClicks(page.ui().edFirstname, "John");
  // Only spaces in the number box count as no number, so the window takes 41 from the counter,
  // which stood at 40.
  QTest::keyClicks(page.ui().edNumber, "   ");
  QTest::mouseClick(page.ui().sbAdd, Qt::LeftButton);
  ASSERT_EQ(Windows().size(), 1u);
  TfrmPersonDetails* window = Windows()[0];
  EXPECT_EQ(window->windowTitle(), "Employee Details for John Smith");
  EXPECT_EQ(window->ui().dedSurname->text(), "Smith");
  EXPECT_EQ(window->EmployeeNumber().toInt(), 41);
  EXPECT_EQ(Counter(), 41);

  // A number that was typed is used as it stands, in place of one from the counter.
  page.ui().edNumber->setText("X17");
  page.NewEmployee();
  const auto windows = Windows();
  ASSERT_EQ(windows.size(), 2u);
  // Windows() is not relied on for order, so the new window is picked as the one that is not
  // `window`.
  EXPECT_EQ((windows[0] == window ? windows[1] : windows[0])->EmployeeNumber(), "X17");
}

TEST_F(PersonsTest, DetailsOpensOneWindowPerEmployee) {
  TfrmPersons& page = OpenPage();
  page.OpenDetails();
  TfrmPersonDetails* window = qobject_cast<TfrmPersonDetails*>(FindEmployeeWindow(2));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "Employee Details for Ann Smithers");
  page.OpenDetails();
  // The command leads to the same window as the direct call, so after three requests there is
  // still one.
  page.RunEmployeeCommand(EmployeeCommand::Details);
  EXPECT_EQ(Windows().size(), 1u);
  // While the window is open the employee cannot be deleted.
  EXPECT_THROW(page.DeleteEmployee(), data::EAbort);
  EXPECT_TRUE(services_.questions.empty());
  EXPECT_EQ(RowsOf("EMPLOYEE", 2).size(), 1u);
}

TEST_F(PersonsTest, OutsideAHolidayYearNothingOpens) {
  data::Table years;
  years.SetDatabaseName(data_dir_);
  years.SetTableName("YEARS");
  years.Open();
  years.First();
  years.Edit();
  // The year ended yesterday, so today is just outside it.
  const QDate end = QDate::currentDate().addDays(-1);
  years.FieldByName("YEAR_START").SetAsDate(end.addYears(-1));
  years.FieldByName("YEAR_END").SetAsDate(end);
  years.Post();
  TfrmPersons& page = OpenPage();
  page.OpenDetails();
  page.NewEmployee();
  EXPECT_EQ(FindEmployeeWindow(2), nullptr);
  const QString message =
      QString("The holiday year ended on %1. Please add the current year to the parameters.")
          .arg(end.toString(core::GlobalSettings().FourDigitDateFormat));
  // One notice for each refused command, and none from opening the page itself.
  EXPECT_EQ(services_.Notices(), (std::vector<QString>{message, message}));
}

TEST_F(PersonsTest, AnEmptyGroupTableGetsOneGroup) {
  {
    // The table lives in its own block, so that it is gone before the page opens.
    data::Table groups;
    groups.SetDatabaseName(data_dir_);
    groups.SetTableName("SECGRP");
    groups.Open();
    while (!groups.IsEmpty()) {
      groups.First();
      groups.Delete();
    }
  }
  OpenPage();
  ASSERT_EQ(Rows("SECGRP").size(), 1u);
  // The page is closed and opened again to show that the group is added only to an empty table.
  page_.reset();
  OpenPage();
  EXPECT_EQ(Rows("SECGRP").size(), 1u);
}

}  // namespace
}  // namespace employees

namespace employees {
namespace {

// Print previews the Master Report of the list's current employee alone, and
// an import that wrote employees reads the open list again.
TEST_F(PersonsTest, PrintPreviewsTheCurrentEmployeesMasterReport) {
  TfrmPersons& page = OpenPage();
  const QString number = page.Module().qryEmpPerson.FieldByName("EMP_NUM").AsString();
  QStringList texts;
  bool shown = false;
  // The print command runs a modal preview and does not return until that closes. The callback is
  // queued beforehand and runs inside the preview's event loop, where it can read the report. If
  // no preview is active it returns with `shown` still false, which fails the test.
  QTimer::singleShot(0, [&] {
    auto* preview = qobject_cast<forms::TfrmPrintPreview*>(QApplication::activeModalWidget());
    if (preview == nullptr) return;
    shown = true;
    for (const report::Page& sheet : preview->Report()->Generate().pages) {
      for (const report::Item& item : sheet.items) {
        // Only text items are collected; trimming lets a number printed with padding match
        // exactly.
        if (const auto* text = std::get_if<report::TextItem>(&item)) texts << text->text.trimmed();
      }
    }
    // Closes the preview, without which the command would never return.
    preview->reject();
  });
  page.RunEmployeeCommand(EmployeeCommand::Print);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(texts.contains(number)) << texts.join('|').toStdString();
  // Checks that the other three numbers are absent, so the report covers only the current
  // employee.
  for (const QString& other : {"0001", "0002", "0003", "0004"})
    if (other != number) EXPECT_FALSE(texts.contains(other)) << other.toStdString();
}

TEST_F(PersonsTest, RefreshEmployeeListReadsTheOpenListAgain) {
  OpenPage();
  const QStringList before = ListNumbers();
  AddEmployee(5, "0005", "Nora", "Smith", {{"GROUP_ID", 1}});
  // The open list keeps the rows it has read; a row added to the shared table appears only after
  // the refresh.
  EXPECT_EQ(ListNumbers(), before);
  RefreshEmployeeList();
  EXPECT_EQ(ListNumbers().size(), before.size() + 1);
  EXPECT_TRUE(ListNumbers().contains("0005"));
}

}  // namespace
}  // namespace employees
