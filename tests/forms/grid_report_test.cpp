/*
 * Checks how a grid becomes a printed report: BuildGridReport lays out title, captions, cells and
 * footer from the grid's columns, GridCellValue gives the text of one cell in the current row, and
 * PrintGrid shows the report in a modal preview. The fixture builds two small tables and a window
 * of data-bound controls, and the tests set the grid's columns before they build or read anything.
 * Layout tests look at the components inside the bands; others call Generate and read the finished
 * page. Band positions are in inches, and a column's width is its character count divided by 14.
 */
#include "forms/GridReport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <memory>

#include "core/fixture.h"
#include "data/datasource.h"
#include "data/table.h"
#include "forms/PrintPreview.h"
#include "report/viewer.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"

namespace forms {
namespace {

using data::FieldType;

// A tilde ends a line, and what follows the last tilde is added only when it is not empty. So
// "A~~B" gives "A", an empty line and "B", while "A~" gives just "A". An empty caption gives no
// line at all, but "~" gives one empty line.
TEST(SplitCaptionTest, Lines) {
  struct Case {
    QString caption;
    QStringList lines;
  };
  const Case cases[] = {
      {"", {}},
      {"Name", {"Name"}},
      {"Employee~Name", {"Employee", "Name"}},
      {"A~~B", {"A", "", "B"}},
      {"A~", {"A"}},
      {"A~B~", {"A", "B"}},
      {"~A", {"", "A"}},
      {"~", {""}},
      {"~~", {"", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitCaption(c.caption), c.lines) << c.caption.toStdString();
  }
}

// Keeps the order of the band, so index i in two such lists can stand for the same column. The
// band still owns the components, so the report must outlive the returned pointers.
template <class T>
std::vector<T*> ComponentsOf(const report::Band& band) {
  std::vector<T*> found;
  for (const auto& component : band.Components()) {
    if (auto* c = dynamic_cast<T*>(component.get())) found.push_back(c);
  }
  return found;
}

// The texts of a generated page, top to bottom, left to right.
QStringList PageTexts(const report::Page& page) {
  std::vector<const report::TextItem*> texts;
  for (const report::Item& item : page.items) {
    if (const auto* text = std::get_if<report::TextItem>(&item)) texts.push_back(text);
  }
  std::stable_sort(texts.begin(), texts.end(), [](auto* a, auto* b) {
    // Tops that differ by at most 0.5 count as one row, which is then ordered by left edge. With
    // tops 100.0 and 100.3 and lefts 50 and 10, the second text comes first.
    return a->rect.top() < b->rect.top() - 0.5 ||
           (std::abs(a->rect.top() - b->rect.top()) <= 0.5 && a->rect.left() < b->rect.left());
  });
  QStringList result;
  for (const auto* text : texts) result << text->text;
  return result;
}

// A staff table and a department list, a grid over the staff with a lookup
// combo on DEPT, a date picker on START and a check-box column on ACTIVE.
class GridReportTest : public core::testing::SettingsDirTest {
 protected:
  // Builds from the data outwards: tables, then the source over the staff table, then the controls
  // attached to it. The window is the Qt parent of the grid and both controls, so they are deleted
  // with it.
  void SetUp() override {
    SettingsDirTest::SetUp();
    depts_ = MakeTable(
        "DEPTS", {{"CODE", FieldType::kInteger, 4, 0}, {"DESCRIPT", FieldType::kString, 20, 0}});
    core::testing::AddRows(
        *depts_, {{{"CODE", 1}, {"DESCRIPT", "Sales"}}, {{"CODE", 2}, {"DESCRIPT", "Accounts"}}});
    staff_ = MakeTable("STAFF", {{"NAME", FieldType::kString, 20, 0},
                                 {"START", FieldType::kDate, 0, 0},
                                 {"HOURS", FieldType::kFloat, 6, 2},
                                 {"ACTIVE", FieldType::kString, 1, 0},
                                 {"DEPT", FieldType::kInteger, 4, 0}});
    // Cy carries the edge cases: no START at all, an empty ACTIVE, and DEPT 7, which has no row in
    // DEPTS.
    core::testing::AddRows(*staff_, {{{"NAME", "Ann"},
                                      {"START", QDate(2021, 3, 4)},
                                      {"HOURS", 37.5},
                                      {"ACTIVE", "Y"},
                                      {"DEPT", 2}},
                                     {{"NAME", "Bob"},
                                      {"START", QDate(1999, 12, 31)},
                                      {"HOURS", 20},
                                      {"ACTIVE", "N"},
                                      {"DEPT", 1}},
                                     {{"NAME", "Cy"}, {"HOURS", 8}, {"ACTIVE", ""}, {"DEPT", 7}}});
    staff_->First();
    source_ = std::make_unique<data::DataSource>(staff_.get());

    window_ = std::make_unique<QWidget>();
    grid_ = new ui::DBGrid(window_.get());
    lookup_ = new ui::DBLookupCombo(window_.get());
    lookup_->SetDataSource(source_.get());
    lookup_->SetDataField("DEPT");
    lookup_->SetListSource(depts_.get(), "CODE", "DESCRIPT");
    date_ = new ui::DBDateEdit(window_.get());
    date_->SetDataSource(source_.get());
    date_->SetDataField("START");
    grid_->SetDataSource(source_.get());
  }
  // Goes in reverse order, because the controls refer to the data source and the source to the
  // staff table. The base class comes last, when both tables are gone.
  void TearDown() override {
    window_.reset();
    source_.reset();
    staff_.reset();
    depts_.reset();
    SettingsDirTest::TearDown();
  }

  std::unique_ptr<data::Table> MakeTable(const QString& name, std::vector<data::FieldDef> defs) {
    auto table = std::make_unique<data::Table>();
    table->SetDatabaseName(data_dir_);
    table->SetTableName(name);
    table->FieldDefs = std::move(defs);
    table->CreateTable();
    table->Open();
    return table;
  }

  // Columns 28, 14, 7, 7 and 14 characters wide: 2.0, 1.0, 0.5, 0.5 and 1.0 in.
  void SetStandardColumns() {
    // Each column starts 0.2 in after the one before it ends, so the lefts are 0, 2.2, 3.4, 4.1
    // and 4.8 in. The last column ends at 5.8 in, which still fits an upright page. The fourth
    // value marks a check-box column, the fifth is the column's edit control.
    grid_->SetColumns({{"NAME", "Employee~Name", 28},
                       {"START", "Start", 14, false, date_},
                       {"HOURS", "Hours", 7},
                       {"ACTIVE", "Act", 7, true},
                       {"DEPT", "Dept", 14, false, lookup_}});
  }

  std::unique_ptr<data::Table> depts_;
  std::unique_ptr<data::Table> staff_;
  std::unique_ptr<data::DataSource> source_;
  std::unique_ptr<QWidget> window_;
  ui::DBGrid* grid_ = nullptr;
  ui::DBLookupCombo* lookup_ = nullptr;
  ui::DBDateEdit* date_ = nullptr;
};

TEST_F(GridReportTest, PageSetupAndBands) {
  SetStandardColumns();
  auto rep = BuildGridReport(grid_, "Audit Trail");
  EXPECT_EQ(rep->Grid(), grid_);
  EXPECT_EQ(rep->dataSet, staff_.get());
  EXPECT_TRUE(rep->allowPrintToFile);
  EXPECT_DOUBLE_EQ(rep->page.paperWidth, 8.2708);
  EXPECT_DOUBLE_EQ(rep->page.paperHeight, 11.6979);
  EXPECT_DOUBLE_EQ(rep->page.marginTop, 0.3);
  EXPECT_DOUBLE_EQ(rep->page.marginBottom, 0.3);
  EXPECT_DOUBLE_EQ(rep->page.marginLeft, 1.0);
  EXPECT_DOUBLE_EQ(rep->page.marginRight, 0.4);
  EXPECT_EQ(rep->page.orientation, report::Orientation::Portrait);
  EXPECT_DOUBLE_EQ(rep->Detail().height, 0.12);

  const auto titles = ComponentsOf<report::Label>(rep->PageHeader());
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0]->text, "Audit Trail");
  EXPECT_EQ(titles[0]->font.pointSize, 12);
  EXPECT_TRUE(titles[0]->font.bold);
  EXPECT_EQ(titles[0]->left, 0);
  EXPECT_EQ(titles[0]->top, 0);
}

// A caption and its cell share left edge, width and alignment. The field's type decides the
// alignment: numbers go right, other types left. DEPT is therefore right-aligned even though its
// lookup combo turns the number into a department name.
TEST_F(GridReportTest, CaptionsAndCellsPerColumn) {
  SetStandardColumns();
  auto rep = BuildGridReport(grid_, "Staff");
  const auto captions = ComponentsOf<report::Memo>(rep->PageHeader());
  const auto cells = ComponentsOf<report::Variable>(rep->Detail());
  ASSERT_EQ(captions.size(), 5u);
  ASSERT_EQ(cells.size(), 5u);

  struct Expected {
    double left;
    double width;
    QStringList lines;
    report::HAlign align;
  };
  const Expected expected[] = {
      {0.0, 2.0, {"Employee", "Name"}, report::HAlign::Left},  // string
      {2.2, 1.0, {"Start"}, report::HAlign::Left},             // date
      {3.4, 0.5, {"Hours"}, report::HAlign::Right},            // float
      {4.1, 0.5, {"Act"}, report::HAlign::Left},               // string
      {4.8, 1.0, {"Dept"}, report::HAlign::Right},             // integer
  };
  // Arial 7 pt bold, one line, on a 96 dpi screen.
  const double one_line = (captions[1]->height - 0.1) * 96;
  // The line height depends on the font the machine supplies, so it is measured from the one-line
  // "Start" caption and only checked to be plausible.
  EXPECT_GT(one_line, 8);
  EXPECT_LT(one_line, 14);
  // With a line of 11 pixels, for example, one-line captions are 11 / 96 + 0.1 = 0.2146 in high
  // and the two-line one 0.3292 in. All end at 0.6292 in, so "Start" begins at 0.4146 in and
  // "Employee~Name" at 0.3 in.
  const double two_lines = 2 * one_line / 96 + 0.1;
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const Expected& e = expected[i];
    EXPECT_NEAR(captions[i]->left, e.left, 1e-9);
    EXPECT_NEAR(captions[i]->width, e.width, 1e-9);
    EXPECT_EQ(captions[i]->lines, e.lines);
    EXPECT_EQ(captions[i]->alignment, e.align);
    EXPECT_EQ(captions[i]->font.pointSize, 7);
    EXPECT_TRUE(captions[i]->font.bold);
    EXPECT_NEAR(captions[i]->height, one_line * e.lines.size() / 96 + 0.1, 1e-9);
    // Bottom-aligned with the two-line caption: all end at H + 0.3.
    EXPECT_NEAR(captions[i]->top + captions[i]->height, two_lines + 0.3, 1e-9);

    EXPECT_NEAR(cells[i]->left, e.left, 1e-9);
    EXPECT_NEAR(cells[i]->width, e.width, 1e-9);
    EXPECT_EQ(cells[i]->top, 0);
    EXPECT_EQ(cells[i]->alignment, e.align);
    EXPECT_EQ(cells[i]->font.pointSize, 7);
    EXPECT_FALSE(cells[i]->font.bold);
  }
  EXPECT_NEAR(captions[0]->top, 0.3, 1e-9);

  // The rules under the title and under the captions, across the band.
  const auto rules = ComponentsOf<report::Line>(rep->PageHeader());
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_NEAR(rules[0]->top, 0.28, 1e-9);
  EXPECT_NEAR(rules[1]->top, two_lines + 0.32, 1e-9);
  EXPECT_NEAR(rules[1]->height, 0.1, 1e-9);
  for (const report::Line* rule : rules) {
    EXPECT_EQ(rule->left, 0);
    EXPECT_NEAR(rule->width, 8.2708 - 1.4, 1e-9);
  }
  EXPECT_GE(rep->PageHeader().height, rules[1]->top + rules[1]->height - 1e-9);
}

// The gaps count towards the width: 48 and 47 characters alone take 6.786 in and would fit, but
// the 0.2 in between them makes 6.986 in and turns the page. In the {97, 14} case the first column
// already turns it, and the narrow second one must not turn it back.
TEST_F(GridReportTest, LandscapeWhenTheColumnsPassThePrintableWidth) {
  struct Case {
    std::vector<int> widths;  // characters
    report::Orientation orientation;
  };
  // 6.8708 in is 96.19 characters; every gap adds 0.2 in.
  const Case cases[] = {
      {{96}, report::Orientation::Portrait},         {{97}, report::Orientation::Landscape},
      {{47, 46}, report::Orientation::Portrait},   // 3.357 + 0.2 + 3.286 = 6.843
      {{48, 47}, report::Orientation::Landscape},  // 3.429 + 0.2 + 3.357 = 6.986
      {{97, 14}, report::Orientation::Landscape},  // never back
      {{14, 14, 14}, report::Orientation::Portrait},
  };
  const char* fields[] = {"NAME", "HOURS", "DEPT"};
  for (const Case& c : cases) {
    std::vector<ui::GridColumn> columns;
    for (size_t i = 0; i < c.widths.size(); ++i) {
      columns.push_back({fields[i], "X", c.widths[i]});
    }
    grid_->SetColumns(columns);
    auto rep = BuildGridReport(grid_, "T");
    EXPECT_EQ(rep->page.orientation, c.orientation) << c.widths.size() << " " << c.widths[0];

    // The footer's page text ends at the right margin of the page as turned.
    const auto footer = ComponentsOf<report::SystemVariable>(rep->PageFooter());
    ASSERT_EQ(footer.size(), 2u);
    // Turning the page swaps the paper's sides, but the margins still take 1.4 in. The page text,
    // 2 in wide, starts at 4.8708 in on an upright page and at 8.2979 in on a turned one.
    const double paper = c.orientation == report::Orientation::Portrait ? 8.2708 : 11.6979;
    EXPECT_NEAR(footer[1]->left, paper - 3.4, 1e-9);
    EXPECT_NEAR(footer[1]->width, 2, 1e-9);
  }
}

TEST_F(GridReportTest, FooterDateAndPage) {
  SetStandardColumns();
  auto rep = BuildGridReport(grid_, "Staff");
  const auto footer = ComponentsOf<report::SystemVariable>(rep->PageFooter());
  ASSERT_EQ(footer.size(), 2u);
  EXPECT_EQ(footer[0]->kind, report::SystemKind::PrintDateTime);
  EXPECT_EQ(footer[0]->format, "dd/mm/yyyy  hh:nn");
  EXPECT_EQ(footer[0]->left, 0);
  EXPECT_NEAR(footer[0]->top, 0.02, 1e-9);
  EXPECT_EQ(footer[0]->alignment, report::HAlign::Left);
  EXPECT_EQ(footer[1]->kind, report::SystemKind::PageNOfM);
  EXPECT_EQ(footer[1]->alignment, report::HAlign::Right);
  EXPECT_NEAR(footer[1]->left + footer[1]->width, 8.2708 - 1.4, 1e-9);
  for (const auto* v : footer) EXPECT_EQ(v->font.pointSize, 7);
  const auto rules = ComponentsOf<report::Line>(rep->PageFooter());
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0]->top, 0);

  // Printed: the date with a four-digit year, two blanks, the time.
  const report::Document doc = rep->Generate();
  ASSERT_EQ(doc.pages.size(), 1u);
  // The time of printing is not known beforehand, so only its shape is matched. The anchors and
  // the time part keep the plain dates of the START column from being counted.
  const QRegularExpression stamp("^\\d{2}/\\d{2}/\\d{4}  \\d{2}:\\d{2}$");
  const QStringList texts = PageTexts(doc.pages[0]);
  EXPECT_EQ(texts.filter(stamp).size(), 1) << texts.join('|').toStdString();
}

// Reads the cells with the controls disabled, so a text taken from what a control happens to show
// would be wrong once the table moves on. A check-box column gives "Yes" for "Y" and "No" for "N"
// or an empty flag.
TEST_F(GridReportTest, CellValues) {
  SetStandardColumns();
  // NAME, START (a date picker), ACTIVE (a check box), DEPT (a lookup combo)
  const std::vector<QStringList> rows = {
      {"Ann", "04/03/2021", "Yes", "Accounts"},
      {"Bob", "31/12/1999", "No", "Sales"},
      {"Cy", "", "No", ""},  // empty flag; a key the list does not have
  };
  const int columns[] = {0, 1, 3, 4};
  staff_->DisableControls();  // as while printing: the controls do not follow
  staff_->First();
  for (const QStringList& row : rows) {
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(GridCellValue(*grid_, columns[i]), row[i]) << row[0].toStdString() << " " << i;
    }
    EXPECT_EQ(GridCellValue(*grid_, 2), staff_->FieldByName("HOURS").AsString());
    staff_->Next();
  }
  staff_->EnableControls();
  EXPECT_EQ(GridCellValue(*grid_, 9), "");  // no such column
}

// A lookup column edited through a lookup combo on its key field prints the
// looked-up text, as the grid shows it.
TEST_F(GridReportTest, LookupFieldEditedThroughALookupCombo) {
  staff_->Close();
  staff_->AddLookupField("DeptName", FieldType::kString, 20, depts_.get(), "DEPT", "CODE",
                         "DESCRIPT");
  staff_->Open();
  grid_->SetColumns({{"NAME", "Name", 10}, {"DeptName", "Dept", 14, false, lookup_}});
  // The column's field is DeptName, but its combo is attached to DEPT. Using the text "Accounts"
  // as a key would find nothing, so the looked-up text is expected as it stands.
  const char* const expected[] = {"Accounts", "Sales", ""};
  staff_->DisableControls();
  staff_->First();
  for (const char* dept : expected) {
    EXPECT_EQ(GridCellValue(*grid_, 1), dept)
        << staff_->FieldByName("NAME").AsString().toStdString();
    staff_->Next();
  }
  staff_->EnableControls();
}

// A plain combo is searched by item data, so DEPT 2 finds "Full time" and DEPT 1 "Part time". A
// line edit adds nothing, and the cell is the field's own text.
TEST_F(GridReportTest, PlainComboAndEditControls) {
  auto* combo = new QComboBox(window_.get());
  combo->addItem("Full time", 2);
  combo->addItem("Part time", 1);
  auto* edit = new QLineEdit(window_.get());
  grid_->SetColumns({{"DEPT", "Kind", 10, false, combo}, {"NAME", "Name", 10, false, edit}});
  staff_->First();  // DEPT 2
  EXPECT_EQ(GridCellValue(*grid_, 0), "Full time");
  EXPECT_EQ(GridCellValue(*grid_, 1), "Ann");
  staff_->Next();  // DEPT 1
  EXPECT_EQ(GridCellValue(*grid_, 0), "Part time");
  staff_->Next();  // DEPT 7: not in a fixed list
  EXPECT_EQ(GridCellValue(*grid_, 0), "");
}

// Generating walks the whole table, so the test starts on Bob, neither the first nor the last row,
// to see that the position is put back.
TEST_F(GridReportTest, PrintsEveryRowAndKeepsTheCurrentRow) {
  SetStandardColumns();
  staff_->First();
  staff_->Next();  // Bob
  const int row_before = grid_->CurrentRow();
  ASSERT_EQ(row_before, 1);
  auto rep = BuildGridReport(grid_, "Staff");
  const report::Document doc = rep->Generate();
  ASSERT_EQ(doc.pages.size(), 1u);
  const QStringList texts = PageTexts(doc.pages[0]);
  const QString joined = texts.join('|');
  // HOURS stands between the date and the flag, so each row is checked in two pieces that leave
  // its number format open.
  EXPECT_TRUE(joined.contains("Ann|04/03/2021|")) << joined.toStdString();
  EXPECT_TRUE(joined.contains("|Yes|Accounts")) << joined.toStdString();
  EXPECT_TRUE(joined.contains("Bob|31/12/1999|")) << joined.toStdString();
  EXPECT_TRUE(joined.contains("|No|Sales")) << joined.toStdString();
  EXPECT_LT(texts.indexOf("Ann"), texts.indexOf("Bob"));
  EXPECT_LT(texts.indexOf("Bob"), texts.indexOf("Cy"));

  EXPECT_EQ(staff_->FieldByName("NAME").AsString(), "Bob");
  EXPECT_EQ(grid_->CurrentRow(), row_before);
  EXPECT_FALSE(staff_->ControlsDisabled());
  // The attached controls show the current row again.
  EXPECT_EQ(lookup_->currentText(), "Sales");
  EXPECT_EQ(date_->Date(), QDate(1999, 12, 31));
}

TEST_F(GridReportTest, PrintGridOpensTheMaximisedModalPreview) {
  SetStandardColumns();
  QString name;
  bool maximised = false;
  bool modal = false;
  int pages = 0;
  QString status;
  // PrintGrid returns only after the modal preview is closed, so the checks are queued beforehand
  // and run inside its event loop. The values are kept in locals and compared after the return.
  QTimer::singleShot(0, [&] {
    QWidget* preview = QApplication::activeModalWidget();
    ASSERT_NE(preview, nullptr);
    name = preview->objectName();
    maximised = preview->windowState().testFlag(Qt::WindowMaximized);
    modal = preview->isModal();
    auto* viewer = preview->findChild<report::Viewer*>();
    auto* preview_form = qobject_cast<TfrmPrintPreview*>(preview);
    // Activating by hand fills the viewer and the status text even if the window system has not
    // activated the window yet.
    if (preview_form != nullptr) preview_form->FormActivate();
    if (viewer != nullptr) pages = viewer->PageCount();
    status = preview->findChild<QLabel*>("lblStatus")->text();
    EXPECT_EQ(preview->parentWidget(), nullptr);
    preview->close();
  });
  PrintGrid(window_.get(), grid_, "Staff");
  EXPECT_EQ(name, "TfrmPrintPreview");
  EXPECT_TRUE(maximised);
  EXPECT_TRUE(modal);
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(status, "Page 1 of 1");
  // The report stays with the window that printed it; each call adds one.
  EXPECT_EQ(window_->findChildren<QObject*>("TppGridReport").size(), 1);
  // A close has to be queued again, or the second call would stay in its modal preview.
  QTimer::singleShot(0, [] {
    if (QWidget* preview = QApplication::activeModalWidget()) preview->close();
  });
  PrintGrid(window_.get(), grid_, "Staff");
  EXPECT_EQ(window_->findChildren<QObject*>("TppGridReport").size(), 2);
}

}  // namespace
}  // namespace forms
