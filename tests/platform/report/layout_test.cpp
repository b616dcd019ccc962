// Layout of banded reports over a real table: groups and pages, sums, kept
// groups, stretching, page numbers, page setup, sub-reports, events.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "data/data.h"
#include "report/report.h"
#include "report_fixture.h"

namespace report {
namespace {

using test::Find;
using test::PageOf;
using test::PageTexts;
using test::StaffRow;

// Owns the temporary folder and the staff table, so both live until the test ends and outlast the
// reports built in it.
class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // The fixture keeps the table and hands out a reference. A second call replaces the table and
  // leaves the earlier reference dangling, so a test calls this once.
  data::Table& Staff(const std::vector<StaffRow>& rows) {
    staff_ = test::MakeStaffTable(dir_.path(), rows);
    return *staff_;
  }

  // A listing: name and days per row, a group per department with its sum,
  // a grand total, the title and "Page n of m" in the page header.
  void BuildListing(Report& r, data::Table& table, bool newPage, bool keep = false) {
    // The report holds a plain pointer, and the footer's handler below holds a reference, so the
    // table must outlive each Generate.
    r.dataSet = &table;
    r.PageHeader().height = 0.25;
    r.PageHeader().AddLabel(0, 0, 3, 0.25, "Staff Listing");
    // The page count is known only when the last page has been laid out, so this text cannot be
    // final while its page is being built.
    r.PageHeader().AddSystemVariable(4, 0, 2, 0.2, SystemKind::PageNOfM).alignment = HAlign::Right;
    Group& g = r.AddGroup();
    // A new group begins where DEPT changes from one row to the next; the tests list their rows in
    // department order.
    g.breakField = "DEPT";
    g.newPage = newPage;
    g.keepTogether = keep;
    g.Header().height = 0.25;
    g.Header().AddDBText(0, 0, 2, 0.25, "DEPT").font.bold = true;
    g.Footer().height = 0.2;
    Calc& sum = g.Footer().AddCalc(2.5, 0, 1, 0.2, CalcKind::Sum, "DAYS");
    // This sum starts again with each group. The one in the summary has no reset group and runs
    // through the whole report.
    sum.resetGroup = &g;
    sum.displayFormat = "#,##0.00";
    Variable& last = g.Footer().AddVariable(0, 0, 2, 0.2);
    // Reads the table while the footer is being printed. The footer must still see the last row of
    // its own group, although the break shows only when the next row is looked at.
    last.onCalc = [&table](Variable& v) {
      v.text = "last: " + table.FieldByName("NAME").AsString();
    };
    r.Detail().height = 0.2;
    r.Detail().AddDBText(0, 0, 2, 0.2, "NAME");
    DBText& days = r.Detail().AddDBText(2.5, 0, 1, 0.2, "DAYS");
    days.displayFormat = "#,##0.00";
    days.alignment = HAlign::Right;
    r.Summary().height = 0.25;
    r.Summary().AddLabel(0, 0, 1, 0.25, "Total");
    r.Summary().AddCalc(2.5, 0, 1, 0.25, CalcKind::Sum, "DAYS").displayFormat = "#,##0.00";
  }

  QTemporaryDir dir_;
  std::unique_ptr<data::Table> staff_;
};

TEST_F(LayoutTest, GroupsStartPagesWithTheirSumsAndPageNOfMOnEveryPage) {
  // The sums are 1.5 + 2.25 = 3.75, 1000 and 0.25 + 0.5 = 0.75, together 1004.5. These fractions
  // are exact in binary, so the numbers can be compared with plain equality.
  data::Table& t = Staff({{"A", "Ann", 1.5},
                          {"A", "Bob", 2.25},
                          {"B", "Cid", 1000},
                          {"C", "Dee", 0.25},
                          {"C", "Eve", 0.5}});
  Report r;
  r.title = "Listing";
  BuildListing(r, t, /*newPage=*/true);
  const Document doc = r.Generate();
  EXPECT_EQ(doc.title, "Listing");
  ASSERT_EQ(doc.pages.size(), 3u);
  EXPECT_EQ(PageTexts(doc.pages[0]), QStringList({"Staff Listing", "Page 1 of 3", "A", "Ann",
                                                  "1.50", "Bob", "2.25", "3.75", "last: Bob"}));
  EXPECT_EQ(PageTexts(doc.pages[1]), QStringList({"Staff Listing", "Page 2 of 3", "B", "Cid",
                                                  "1,000.00", "1,000.00", "last: Cid"}));
  EXPECT_EQ(PageTexts(doc.pages[2]),
            QStringList({"Staff Listing", "Page 3 of 3", "C", "Dee", "0.25", "Eve", "0.50", "0.75",
                         "last: Eve", "Total", "1,004.50"}));
  // Sums and numeric fields carry their numbers for the spreadsheet writers.
  EXPECT_EQ(Find(doc.pages[0], "3.75")->number, 3.75);
  EXPECT_EQ(Find(doc.pages[2], "1,004.50")->number, 1004.5);
  EXPECT_EQ(Find(doc.pages[0], "2.25")->number, 2.25);
  EXPECT_FALSE(Find(doc.pages[0], "Ann")->number.has_value());
}

TEST_F(LayoutTest, GroupsWithoutNewPageFollowEachOtherAndGenerateTwiceGivesTheSame) {
  // Department A sums to 1 and B to 2 + 3 = 5. Had A's sum not been reset, B's footer would show
  // 6, the same as the grand total.
  data::Table& t = Staff({{"A", "Ann", 1}, {"B", "Bob", 2}, {"B", "Cid", 3}});
  Report r;
  BuildListing(r, t, /*newPage=*/false);
  const Document first = r.Generate();
  ASSERT_EQ(first.pages.size(), 1u);
  EXPECT_EQ(PageTexts(first.pages[0]),
            QStringList({"Staff Listing", "Page 1 of 1", "A", "Ann", "1.00", "1.00", "last: Ann",
                         "B", "Bob", "2.00", "Cid", "3.00", "5.00", "last: Cid", "Total", "6.00"}));
  // Sums start again on every run.
  EXPECT_EQ(PageTexts(r.Generate().pages[0]), PageTexts(first.pages[0]));
  // Bands follow each other down the page.
  EXPECT_LT(Find(first.pages[0], "Ann")->rect.top(), Find(first.pages[0], "B")->rect.top());
  // The distance between two rows of a group is exactly the detail band's height.
  EXPECT_DOUBLE_EQ(
      Find(first.pages[0], "Cid")->rect.top() - Find(first.pages[0], "Bob")->rect.top(),
      Inches(0.2));
}

// Page: 3 in high, margins 0.25, header 0.25: 2.25 in of body on a page.
// Group A takes 1.45 in, leaving 0.8 in: a group of one row (0.65 in) fits
// after it, one of 4 rows (1.25 in) does not.
struct KeepCase {
  int rowsB;
  bool keep;
  int headerPage;   // first page showing the group's header
  int lastRowPage;  // page of its last row
};

// Takes the listing from LayoutTest and runs it once for each KeepCase.
class KeepTogetherTest : public LayoutTest, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(KeepTogetherTest, KeptGroupMovesToTheNextPageOnlyWhenItFitsThere) {
  const KeepCase c = GetParam();
  std::vector<StaffRow> rows;
  for (int i = 1; i <= 5; ++i) rows.push_back({"A", QString("A%1").arg(i), 1});
  for (int i = 1; i <= c.rowsB; ++i) rows.push_back({"B", QString("B%1").arg(i), 1});
  data::Table& t = Staff(rows);
  Report r;
  r.page.paperHeight = 3.0;
  r.page.marginTop = r.page.marginBottom = 0.25;
  BuildListing(r, t, /*newPage=*/false, c.keep);
  // The grand total is left out, so the pages hold the two groups and the page header alone.
  r.Summary().visible = false;
  const Document doc = r.Generate();
  // Confirms the starting point of the cases: group A ends on the first page.
  EXPECT_EQ(PageOf(doc, "A5"), 1);
  EXPECT_EQ(PageOf(doc, "B"), c.headerPage);
  EXPECT_EQ(PageOf(doc, QString("B%1").arg(c.rowsB)), c.lastRowPage);
  // Nothing runs into the bottom margin.
  for (const Page& page : doc.pages) {
    for (const Item& item : page.items) {
      const auto* text = std::get_if<TextItem>(&item);
      if (!text) continue;
      // The paper is 3 in high with a margin of 0.25, so text must end by 2.75. The small addition
      // allows for rounding.
      EXPECT_LE(text->rect.bottom(), Inches(2.75) + 0.01) << text->text.toStdString();
    }
  }
}

// Without keeping, B's header leaves 0.8 - 0.25 = 0.55 in, room for two of the four rows, so B4
// lands on page 2. Twelve rows need 0.25 + 2.4 + 0.2 = 2.85 in, more than the 2.25 of an empty
// page. B then starts on page 1 with two rows, and the other ten fill page 2 below the repeated
// header: 0.25 + 10 * 0.2 = 2.25.
INSTANTIATE_TEST_SUITE_P(Cases, KeepTogetherTest,
                         ::testing::Values(KeepCase{4, true, 2, 2}, KeepCase{4, false, 1, 2},
                                           KeepCase{1, true, 1, 1},
                                           // taller than a page: not moved, runs on
                                           KeepCase{12, true, 1, 2}));

TEST_F(LayoutTest, GroupHeaderIsPrintedAgainOnThePageItRunsOnto) {
  std::vector<StaffRow> rows;
  // The body is 2.25 in high and the group header takes 0.25, which leaves room for ten rows of
  // 0.2. A11 is therefore the first row on page 2, below the repeated "A".
  for (int i = 1; i <= 12; ++i) rows.push_back({"A", QString("A%1").arg(i), 1});
  data::Table& t = Staff(rows);
  Report r;
  r.page.paperHeight = 3.0;
  r.page.marginTop = r.page.marginBottom = 0.25;
  BuildListing(r, t, false);
  const Document doc = r.Generate();
  ASSERT_EQ(doc.pages.size(), 2u);
  const QStringList second = PageTexts(doc.pages[1]);
  ASSERT_GE(second.size(), 4);
  EXPECT_EQ(second.mid(0, 4), QStringList({"Staff Listing", "Page 2 of 2", "A", "A11"}));
}

TEST_F(LayoutTest, StretchingMemoPushesTheFollowingBandsAndFullHeightLinesFollow) {
  data::Table& t = Staff({{"A", "Ann", 1}, {"A", "Bob", 2}});
  Report r;
  r.dataSet = &t;
  Band& detail = r.Detail();
  // With stretching on, this is the least height of the band; a longer memo makes it grow.
  detail.height = 0.2;
  detail.stretch = true;
  detail.AddDBText(0, 0, 1, 0.2, "NAME");
  Memo& memo = detail.AddMemo(1.5, 0, 1.5, 0.2);
  memo.stretch = true;
  Line& rule = detail.AddLine(1.4, 0, 0, 0.2);
  rule.vertical = true;
  // The rule is designed 0.2 in long, but its end follows the bottom of the band, which is known
  // only after the memo has been wrapped.
  rule.toBandBottom = true;
  // Fills the memo for the current row. This has to happen before the band is measured, or a row
  // would get its height from the previous row's text.
  detail.beforePrint = [&](Band&) {
    memo.lines = {t.FieldByName("NAME").AsString() == "Ann"
                      ? QString("one two three four five six seven eight nine ten eleven twelve "
                                "thirteen fourteen fifteen sixteen seventeen eighteen")
                      : QString("short")};
  };
  const Document doc = r.Generate();
  ASSERT_EQ(doc.pages.size(), 1u);
  const Page& page = doc.pages[0];
  // Ann's memo wraps into several lines; Bob's row starts under the last one.
  std::vector<const TextItem*> annLines;
  for (const Item& item : page.items) {
    const auto* text = std::get_if<TextItem>(&item);
    // The memo's lines are found by their left edge, margin plus 1.5 in. Bob's memo stands at the
    // same place and is left out by its text.
    if (text && text->rect.left() == Inches(r.page.marginLeft + 1.5) && text->text != "short") {
      annLines.push_back(text);
    }
  }
  ASSERT_GE(annLines.size(), 3u);
  EXPECT_TRUE(annLines.front()->text.startsWith("one two"));
  EXPECT_TRUE(annLines.back()->text.endsWith("eighteen"));
  const double annTop = Find(page, "Ann")->rect.top();
  const double bobTop = Find(page, "Bob")->rect.top();
  // The band grows to just the end of the wrapped text, with no gap before the next row.
  EXPECT_NEAR(bobTop, annLines.back()->rect.bottom(), 0.01);
  // More than twice the designed height of 0.2 in, so the band has really grown.
  EXPECT_GT(bobTop - annTop, Inches(0.5));
  // The first row's vertical rule runs the grown band's height.
  const LineItem* line = nullptr;
  for (const Item& item : page.items) {
    // Keeps the first line found, which belongs to Ann's row; Bob's row has one as well.
    if (!line) line = std::get_if<LineItem>(&item);
  }
  ASSERT_NE(line, nullptr);
  EXPECT_NEAR(line->to.y() - line->from.y(), bobTop - annTop, 0.01);
}

TEST_F(LayoutTest, ShapesLinesAndImagesKeepTheirGeometryInAStretchedBand) {
  Report r;
  r.page.marginLeft = 0.3;
  r.page.marginTop = 0.3;
  Band& band = r.Detail();
  band.height = 1.5;
  band.stretch = true;
  // The height is 0 because the bottom edge comes from the band: from 1.115 in down to wherever
  // the band ends.
  Shape& hatch = band.AddShape(0, 1.115, 1.97, 0);
  hatch.toBandBottom = true;
  hatch.penWidth = 0;
  hatch.fill = FillPattern::BackwardDiagonal;
  // This line does not follow the band's bottom, so it stays 0.167 in long although the band grows
  // from 1.5 to 2 in.
  Line& dotted = band.AddLine(2.0, 0, 0, 0.167);
  dotted.vertical = true;
  dotted.style = LineStyle::Dotted;
  dotted.weight = 0.5;
  band.AddImage(3, 0, 1, 2, QImage(10, 20, QImage::Format_RGB32));  // reaches below: band grows
  // The page is copied, since the document returned by Generate is gone after this statement. With
  // no data set the detail band prints once.
  const Page page = r.Generate().pages.at(0);
  // The items come in the order in which the elements were added, which the indexes below rely on.
  ASSERT_EQ(page.items.size(), 3u);
  const auto& rect = std::get<RectItem>(page.items[0]);
  EXPECT_EQ(rect.fill, FillPattern::BackwardDiagonal);
  EXPECT_EQ(rect.penWidth, 0);
  EXPECT_NEAR(rect.rect.top(), Inches(0.3 + 1.115), 1e-6);
  EXPECT_NEAR(rect.rect.bottom(), Inches(0.3 + 2.0), 1e-6);  // the grown band's bottom
  EXPECT_NEAR(rect.rect.width(), Inches(1.97), 1e-6);
  const auto& line = std::get<LineItem>(page.items[1]);
  EXPECT_EQ(line.style, LineStyle::Dotted);
  EXPECT_EQ(line.from, QPointF(Inches(2.3), Inches(0.3)));
  EXPECT_NEAR(line.to.y(), Inches(0.3 + 0.167), 1e-6);
  const auto& image = std::get<ImageItem>(page.items[2]);
  // The rectangle gives the printed size in inches; the picture keeps its own 10 by 20 pixels and
  // is not resampled.
  EXPECT_EQ(image.rect, QRectF(Inches(3.3), Inches(0.3), Inches(1), Inches(2)));
  EXPECT_EQ(image.image.size(), QSize(10, 20));
}

TEST_F(LayoutTest, MemoLongerThanAPageIsCutBetweenLines) {
  Report r;
  r.page.paperHeight = 3.0;
  r.page.marginTop = r.page.marginBottom = 0.25;
  r.PageFooter().height = 0.25;
  r.PageFooter().AddSystemVariable(0, 0, 1, 0.25, SystemKind::PageNumber);
  Band& detail = r.Detail();
  detail.stretch = true;
  QStringList lines;
  for (int i = 1; i <= 40; ++i) lines << QString("line %1").arg(i);
  Memo& memo = detail.AddMemo(0, 0, 3, 0.2, lines);
  memo.stretch = true;
  // Without wrapping, one entry is one printed line, so the lines found can be compared with the
  // list directly.
  memo.wordWrap = false;
  const Document doc = r.Generate();
  ASSERT_GE(doc.pages.size(), 2u);
  QStringList seen;
  // The body ends above both the bottom margin and the page footer, at 2.5 in.
  const double bodyBottom = Inches(3.0 - 0.25 - 0.25);
  for (size_t p = 0; p < doc.pages.size(); ++p) {
    for (const Item& item : doc.pages[p].items) {
      const auto* text = std::get_if<TextItem>(&item);
      if (!text || !text->text.startsWith("line")) continue;
      EXPECT_LE(text->rect.bottom(), bodyBottom + 0.01) << text->text.toStdString();
      seen << text->text;
    }
    // The footer is the last text on its page, also on pages where the memo was cut. Page numbers
    // start at 1, the index at 0.
    EXPECT_EQ(PageTexts(doc.pages[p]).last(), QString::number(p + 1));
  }
  // Equal lists mean that no line was lost, repeated or moved at a page break.
  EXPECT_EQ(seen, lines);
}

TEST_F(LayoutTest, LandscapeMarginsFooterAndColumnsBuiltInALoop) {
  data::Table& t = Staff({{"A", "Ann", 1}});
  Report r;
  r.dataSet = &t;
  // The paper's sides are swapped: 11.6979 in wide and 8.2708 high.
  r.page.orientation = Orientation::Landscape;
  r.page.marginTop = 0.5;
  r.page.marginLeft = 1.0;
  r.page.marginBottom = 0.75;
  r.PageHeader().height = 0.3;
  r.PageFooter().height = 0.3;
  r.PageFooter().AddLabel(0, 0, 2, 0.3, "foot");
  for (int i = 0; i < 9; ++i) {
    // Nine columns, 1 in apart and 0.9 wide, reach to 1.0 + 8.9 = 9.9 in from the left edge. That
    // fits the landscape page but would run off an upright one.
    r.PageHeader().AddLabel(i * 1.0, 0, 0.9, 0.3, QString("col%1").arg(i));
  }
  const Document doc = r.Generate();
  ASSERT_EQ(doc.pages.size(), 1u);
  const Page& page = doc.pages[0];
  EXPECT_NEAR(page.size.width(), Inches(11.6979), 0.01);
  EXPECT_NEAR(page.size.height(), Inches(8.2708), 0.01);
  // The right margin is not set above, so 0.3 is its default. The subtraction is written in an
  // order that gives the very same double.
  EXPECT_EQ(r.page.PrintableWidth(), 11.6979 - 1.0 - 0.3);
  for (int i = 0; i < 9; ++i) {
    const TextItem* col = Find(page, QString("col%1").arg(i));
    ASSERT_NE(col, nullptr);
    EXPECT_EQ(col->rect.topLeft(), QPointF(Inches(1.0 + i), Inches(0.5)));
  }
  // The footer stands on the bottom margin, however little there is above it.
  EXPECT_NEAR(Find(page, "foot")->rect.bottom(), Inches(8.2708 - 0.75), 0.01);
}

TEST_F(LayoutTest, DetailWithoutDataSetPrintsOnceAndAnEmptyDataSetNever) {
  Report bare;
  // With no data set there is nothing to step through, so the band is printed a single time.
  bare.Detail().AddLabel(0, 0, 1, 0.2, "only");
  bare.PageHeader().AddSystemVariable(0, 0, 2, 0.2, SystemKind::PageNOfM);
  EXPECT_EQ(PageTexts(bare.Generate().pages.at(0)), QStringList({"Page 1 of 1", "only"}));

  // With no rows no group ever opens, so its header and footer are missing too. The page header
  // and the summary still print, with a sum of 0.00.
  data::Table& t = Staff({});
  Report r;
  BuildListing(r, t, true);
  const Document doc = r.Generate();
  ASSERT_EQ(doc.pages.size(), 1u);
  EXPECT_EQ(PageTexts(doc.pages[0]),
            QStringList({"Staff Listing", "Page 1 of 1", "Total", "0.00"}));
}

TEST_F(LayoutTest, RepeatedValuesAreSuppressedButShownAgainAtTheTopOfAPage) {
  std::vector<StaffRow> rows;
  // Twelve rows of A, then two of B. The body is 2.5 in high without a page header, so ten rows of
  // 0.25 fit and department A runs over the page break.
  for (int i = 1; i <= 14; ++i) rows.push_back({i <= 12 ? "A" : "B", QString("n%1").arg(i), 1});
  data::Table& t = Staff(rows);
  Report r;
  r.dataSet = &t;
  r.page.paperHeight = 3.0;
  r.page.marginTop = r.page.marginBottom = 0.25;
  r.Detail().height = 0.25;
  r.Detail().AddDBText(0, 0, 1, 0.25, "DEPT").suppressRepeated = true;
  r.Detail().AddDBText(1, 0, 1, 0.25, "NAME");
  std::vector<int> started;
  // The handler runs once per page, and the page number is already that of the page being started.
  r.onStartPage = [&](Report& report) { started.push_back(report.PageNumber()); };
  const Document doc = r.Generate();
  ASSERT_EQ(doc.pages.size(), 2u);  // 10 rows a page
  EXPECT_EQ(started, std::vector<int>({1, 2}));
  QStringList first = PageTexts(doc.pages[0]);
  // A suppressed value leaves an empty text in its place, so the row still has two entries.
  EXPECT_EQ(first.mid(0, 6), QStringList({"A", "n1", "", "n2", "", "n3"}));
  // "A" is printed again for n11 because it heads a new page, and "B" appears for n13 because the
  // value changes.
  EXPECT_EQ(PageTexts(doc.pages[1]), QStringList({"A", "n11", "", "n12", "B", "n13", "", "n14"}));
}

struct FormatCase {
  const char* field;
  const char* format;
  const char* text;
  // The value carried along with the text, or nothing for dates and names.
  std::optional<double> number;
};

TEST_F(LayoutTest, FieldsPrintThroughTheirDisplayFormats) {
  data::Table& t = Staff({{"A", "Ann", 1234.5, QDate(2024, 3, 7)}});
  // With an empty format a date falls back to day/month/year. In the format with a semicolon the
  // second part is for negative numbers, so 1234.5 goes through the first. The number stays
  // unformatted and unrounded whichever format is used.
  const FormatCase cases[] = {
      {"START", "d mmm yyyy", "7 Mar 2024", std::nullopt},
      {"START", "", "07/03/2024", std::nullopt},
      {"DAYS", "0.00", "1234.50", 1234.5},
      {"DAYS", "#,##0.00", "1,234.50", 1234.5},
      {"DAYS", "#,0.00;-#,0.00", "1,234.50", 1234.5},
      {"NAME", "", "Ann", std::nullopt},
  };
  for (const FormatCase& c : cases) {
    // A new report for each case, so the page holds a single text and no format is carried over.
    Report r;
    r.dataSet = &t;
    r.Detail().AddDBText(0, 0, 2, 0.2, c.field).displayFormat = c.format;
    const Page page = r.Generate().pages.at(0);
    ASSERT_EQ(page.items.size(), 1u);
    const auto& text = std::get<TextItem>(page.items[0]);
    EXPECT_EQ(text.text, c.text) << c.field << " " << c.format;
    EXPECT_EQ(text.number, c.number) << c.field << " " << c.format;
  }
}

TEST_F(LayoutTest, EventsChangeTextsAndVisibilityPerRow) {
  data::Table& t = Staff({{"A", "Ann", 1}, {"A", "Bob", 500}, {"A", "Cid", 2}});
  Report r;
  r.dataSet = &t;
  int beforeGenerate = 0;
  r.beforeGenerate = [&](Report&) { ++beforeGenerate; };
  Variable& cell = r.Detail().AddVariable(0, 0, 2, 0.2);
  // Runs when the variable is printed and reads the row the table stands on, so the text changes
  // from row to row.
  cell.onCalc = [&](Variable& v) { v.text = "Row " + t.FieldByName("NAME").AsString(); };
  Label& label = r.Detail().AddLabel(2, 0, 1, 0.2, "");
  Calc& count = r.Summary().AddCalc(0, 0, 1, 0.2, CalcKind::Count, "DAYS");
  r.Detail().beforePrint = [&](Band& band) {
    // The flag stays as it was last set. It is therefore assigned for each row: Bob's 500 hides
    // the band, and Cid's 2 must show it again.
    band.visible = t.FieldByName("DAYS").AsFloat() < 100;
    // A plain label has no link to the data. Set here, before the band is printed, it shows the
    // current row's value.
    label.text = t.FieldByName("DAYS").AsString();
  };
  const Document doc = r.Generate();
  EXPECT_EQ(beforeGenerate, 1);
  // Hidden rows still count: the calculations follow the data, not the print.
  EXPECT_EQ(PageTexts(doc.pages.at(0)), QStringList({"Row Ann", "1", "Row Cid", "2", "3"}));
  // The result can still be read from the element after the run.
  EXPECT_EQ(count.Result(), 3);
}

// Events may point a field text at another field, format or data set from one
// row to the next; the text and the sums follow each row's own.
TEST_F(LayoutTest, FieldTextsAndSumsFollowTheFieldFormatAndDataSetOfEachRow) {
  data::Table& staff =
      Staff({{"A", "Ann", 1.5}, {"A", "Bob", 1.5}, {"A", "Cid", 2}, {"A", "Dan", 2}});
  // Holds one row, and nothing in the report moves through it, so its DAYS is 9 whenever it is
  // read.
  auto other = test::MakeAbsenceTable(dir_.path(), {{"Eve", "flu", 9}});
  other->Open();
  const struct {
    const char* name;  // the row
    const char* field;
    const char* format;
    // Null stands for the data set of the report itself.
    data::DataSet* dataSet;
    const char* text;
  } rows[] = {
      {"Ann", "DAYS", "0.00", nullptr, "1.50"},
      {"Bob", "DAYS", "0.0", nullptr, "1.5"},  // the same value in another format
      {"Cid", "NAME", "", nullptr, "Cid"},
      {"Dan", "DAYS", "0.00", other.get(), "9.00"},  // a field of that name elsewhere
  };
  Report r;
  r.dataSet = &staff;
  r.Detail().height = 0.2;
  DBText& text = r.Detail().AddDBText(0, 0, 2, 0.2, "DAYS");
  r.Detail().beforePrint = [&](Band&) {
    // Finds the settings for the current row by name. Field, format and data set are set together,
    // as the text would otherwise keep those of the row before.
    for (const auto& row : rows) {
      if (staff.FieldByName("NAME").AsString() != row.name) continue;
      text.fieldName = row.field;
      text.displayFormat = row.format;
      text.dataSet = row.dataSet;
    }
  };
  // Summed over the staff rows: 1.5 + 1.5 + 2 + 2 = 7. The changes to the detail text do not reach
  // it, although Cid's row prints a name and Dan's another table's value.
  Calc& own = r.Summary().AddCalc(0, 0, 1, 0.2, CalcKind::Sum, "DAYS");
  // A second sum over the same field must count on its own, neither sharing the first one's total
  // nor doubling it.
  Calc& again = r.Summary().AddCalc(1, 0, 1, 0.2, CalcKind::Sum, "DAYS");
  Calc& elsewhere = r.Summary().AddCalc(2, 0, 1, 0.2, CalcKind::Sum, "DAYS");
  // The value comes from the other table, but it is added once per row of the report: 4 * 9 = 36.
  elsewhere.dataSet = other.get();
  const Document doc = r.Generate();
  QStringList expected;
  for (const auto& row : rows) expected << row.text;
  // The first four texts are the detail rows; the three sums follow them.
  EXPECT_EQ(PageTexts(doc.pages.at(0)).mid(0, 4), expected);
  EXPECT_EQ(own.Result(), 7);
  EXPECT_EQ(again.Result(), 7);
  EXPECT_EQ(elsewhere.Result(), 36);
}

TEST_F(LayoutTest, SubReportRunsItsOwnDataSetForEachMasterRow) {
  data::Table& master = Staff({{"A", "Ann", 1}, {"A", "Bob", 2}, {"A", "Cid", 3}});
  auto absences = test::MakeAbsenceTable(
      dir_.path(), {{"Ann", "flu", 2}, {"Ann", "leave", 5}, {"Cid", "course", 1.5}});
  data::DataSource source(&master);
  // Ties the absences to the master's current row: the NAME index is matched against the master's
  // NAME field, so moving the master changes which absences are seen. Bob has none.
  absences->SetIndexName("NAME");
  absences->SetMasterSource(&source);
  absences->SetMasterFields("NAME");
  absences->Open();

  Report r;
  r.dataSet = &master;
  Band& detail = r.Detail();
  detail.height = 0.2;
  // The sub-report is designed 0.2 in high but prints as many bands as its rows need, so the band
  // around it has to grow.
  detail.stretch = true;
  detail.AddDBText(0, 0, 1, 0.2, "NAME");
  // It starts at the top of the band, so its first line stands beside the name.
  SubReport& sub = detail.AddSubReport(1.5, 0, 4, 0.2);
  sub.body().dataSet = absences.get();
  sub.body().Detail().height = 0.2;
  sub.body().Detail().AddDBText(0, 0, 2, 0.2, "WHAT");
  sub.body().Summary().height = 0.2;
  // The sub-report's summary prints for each master row and starts from zero: 2 + 5 = 7.00 for
  // Ann, 0.00 for Bob, 1.50 for Cid.
  sub.body().Summary().AddCalc(2, 0, 1, 0.2, CalcKind::Sum, "DAYS").displayFormat = "0.00";
  r.Summary().AddLabel(0, 0, 1, 0.2, "end");
  const Document doc = r.Generate();
  const Page& page = doc.pages.at(0);
  // The sub-report's texts come right after the name they belong to, before the next master row.
  EXPECT_EQ(PageTexts(page), QStringList({"Ann", "flu", "leave", "7.00", "Bob", "0.00", "Cid",
                                          "course", "1.50", "end"}));
  // Heights in rows of 0.2 in: Ann takes two absences and a sum, 3; Bob just the sum, 1; Cid one
  // absence and a sum, 2. So Bob starts 3 rows below Ann, Cid 4 and the end label 6.
  const double row = Inches(0.2);
  const double annTop = Find(page, "Ann")->rect.top();
  EXPECT_NEAR(Find(page, "leave")->rect.top(), annTop + row, 0.01);
  EXPECT_NEAR(Find(page, "Bob")->rect.top(), annTop + 3 * row, 0.01);
  EXPECT_NEAR(Find(page, "Cid")->rect.top(), annTop + 4 * row, 0.01);
  EXPECT_NEAR(Find(page, "end")->rect.top(), annTop + 6 * row, 0.01);
}

}  // namespace
}  // namespace report
