/*
 * Tests the page viewer in two stages: its static scale calculations without a window, then a real
 * widget shown on screen. The widget tests load a document, change zoom or page, and read the
 * outcome from the scale, the scroll bars, the signals or a grab of the viewport. Each page
 * carries a black square at a known place, so its pixels show both where the paper lies and how
 * large it is drawn. Scales are pixels per point, with 72 points to the inch.
 */
#include "report/viewer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <functional>

namespace report {
namespace {

// Constants in one file are initialised from top to bottom, so the landscape size must stay below
// the portrait size it is built from.
const QSizeF kA4(Inches(8.2708), Inches(11.6979));
const QSizeF kA4Landscape(kA4.height(), kA4.width());

// A page with a black one-inch square one inch from the paper's top-left corner.
Page SquarePage(const QSizeF& size) {
  Page page;
  page.size = size;
  RectItem square;
  square.rect = QRectF(Inches(1), Inches(1), Inches(1), Inches(1));
  square.penWidth = 0;
  square.fill = FillPattern::Solid;
  square.fillColor = Qt::black;
  page.items.push_back(square);
  return page;
}

Document Pages(int count, const QSizeF& size = kA4) {
  Document doc;
  for (int i = 0; i < count; ++i) doc.pages.push_back(SquarePage(size));
  return doc;
}

TEST(ViewerMathTest, ScalesAndPercentages) {
  struct Case {
    const char* name;
    double scale;
    double expected;
  };
  // The literals 400, 300 and 842 are 420, 320 and 862 less a border of 10 on both sides, so they
  // have to change along with kBorder. For a whole page the smaller ratio wins: in 1000 x 420 the
  // width would allow about 1.65, but the height only 0.47.
  const Case cases[] = {
      {"100% at 96 dpi: real size", Viewer::PercentScale(100, 96), 96.0 / 72.0},
      {"50% at 96 dpi", Viewer::PercentScale(50, 96), 48.0 / 72.0},
      {"500% at 120 dpi", Viewer::PercentScale(500, 120), 600.0 / 72.0},
      {"page width: the area less both borders", Viewer::PageWidthScale(kA4, 615),
       (615.0 - 2 * Viewer::kBorder) / kA4.width()},
      {"whole page limited by the height", Viewer::WholePageScale(kA4, QSize(1000, 420)),
       400.0 / kA4.height()},
      {"whole page limited by the width", Viewer::WholePageScale(kA4, QSize(320, 2000)),
       300.0 / kA4.width()},
      {"whole landscape page", Viewer::WholePageScale(kA4Landscape, QSize(862, 1000)),
       842.0 / kA4Landscape.width()},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.scale, c.expected, 1e-9) << c.name;

  // A percentage turned into a scale and back must give the same whole number: 75 at 96 dpi is
  // scale 1.0, and 10 at 120 dpi is about 0.167.
  EXPECT_EQ(Viewer::ScalePercent(Viewer::PercentScale(75, 96), 96), 75);
  EXPECT_EQ(Viewer::ScalePercent(Viewer::PercentScale(10, 120), 120), 10);
  // A tiny area never gives a zero or negative scale.
  EXPECT_GT(Viewer::PageWidthScale(kA4, 5), 0);
  EXPECT_GT(Viewer::WholePageScale(kA4, QSize(0, 0)), 0);
}

// Each test gets a new viewer in a 700 x 500 window. SetUp waits until the window is exposed,
// because the viewport sizes and the grabbed pixels are only meaningful after that.
class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    viewer_.resize(700, 500);
    viewer_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer_));
  }

  // Where the square of the shown page starts and ends, in viewport pixels,
  // found along the row through its middle.
  std::pair<int, int> SquareColumns() {
    const QImage image = viewer_.viewport()->grab().toImage();
    const double scale = viewer_.Scale();
    const int paper_top = PaperTop();
    // The square spans 1 to 2 inches from the paper's top, so 1.5 inches is its middle row. At 96
    // dpi and 100% that is 144 pixels below the paper's edge.
    const int y = paper_top + int(std::lround(Inches(1.5) * scale));
    // Both stay -1 when no black pixel is found. `last` is inclusive, so the width is last - first
    // + 1.
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x) {
      if (qGray(image.pixel(x, y)) < 30) {
        if (first < 0) first = x;
        last = x;
      }
    }
    return {first, last};
  }
  int PaperLeft() const {
    // Rounds the page up to whole pixels; the 1e-6 keeps a tiny floating-point excess from adding
    // one. At 100% and 96 dpi A4 is 793.997 wide, so 794 + 20 = 814. Content narrower than the
    // area is centred, wider content is shifted left by the scroll value.
    const int content = int(std::ceil(kA4.width() * viewer_.Scale() - 1e-6)) + 2 * Viewer::kBorder;
    const int area = viewer_.viewport()->width();
    return (content < area ? (area - content) / 2 : -viewer_.horizontalScrollBar()->value()) +
           Viewer::kBorder;
  }
  int PaperTop() const {
    // The same calculation downwards. At 25% and 96 dpi the content is 281 + 20 = 301 high, so in
    // an area 500 high the paper starts at 99 + 10 = 109.
    const int content = int(std::ceil(kA4.height() * viewer_.Scale() - 1e-6)) + 2 * Viewer::kBorder;
    const int area = viewer_.viewport()->height();
    return (content < area ? (area - content) / 2 : -viewer_.verticalScrollBar()->value()) +
           Viewer::kBorder;
  }

  Viewer viewer_;
};

TEST_F(ViewerTest, StartsAtPageWidthAndFitsTheWidth) {
  viewer_.SetDocument(Pages(2));
  EXPECT_EQ(viewer_.GetZoomMode(), ZoomMode::PageWidth);
  EXPECT_EQ(viewer_.horizontalScrollBar()->maximum(), 0);
  EXPECT_GT(viewer_.verticalScrollBar()->maximum(), 0);
  const double width_px = kA4.width() * viewer_.Scale();
  // One pixel of slack allows for rounding; the next check keeps the fit from leaving 40 pixels or
  // more unused.
  EXPECT_LE(width_px + 2 * Viewer::kBorder, viewer_.viewport()->width() + 1);
  EXPECT_GT(width_px + 2 * Viewer::kBorder, viewer_.viewport()->width() - 40);

  // The fitted zoom follows a resize.
  const int before = viewer_.ZoomPercentage();
  // A visible widget gets its resize event at once, so the zoom can be read without waiting.
  viewer_.resize(1000, 500);
  EXPECT_GT(viewer_.ZoomPercentage(), before);
}

TEST_F(ViewerTest, PercentageShowsTheRealSizeAtOneHundred) {
  viewer_.SetDocument(Pages(1));
  viewer_.SetZoomPercentage(100);
  EXPECT_EQ(viewer_.GetZoomMode(), ZoomMode::Percentage);
  EXPECT_EQ(viewer_.ZoomPercentage(), 100);
  EXPECT_NEAR(viewer_.Scale(), viewer_.logicalDpiX() / 72.0, 1e-9);
  // Scrolled to the top-left: the square is one inch into the paper, one inch wide.
  const auto [first, last] = SquareColumns();
  const int inch = viewer_.logicalDpiX();
  EXPECT_NEAR(first, PaperLeft() + inch, 2);
  EXPECT_NEAR(last - first + 1, inch, 2);
  // At 96 dpi the paper alone is 794 pixels wide, more than the 700 of the window.
  EXPECT_GT(viewer_.horizontalScrollBar()->maximum(), 0);
}

TEST_F(ViewerTest, SmallPagesAreCentredAndWholePageNeedsNoScrolling) {
  viewer_.SetDocument(Pages(1));
  viewer_.SetZoomPercentage(25);
  const auto [first, last] = SquareColumns();
  const double quarter_inch = viewer_.logicalDpiX() / 4.0;
  // Works out the centred position directly instead of calling PaperLeft, which would also accept
  // a scrolled page. In an area 700 wide at 96 dpi, the content is 199 + 20 = 219, so the square
  // starts near 240 + 10 + 24 = 274.
  const int paper = int(std::ceil(kA4.width() * viewer_.Scale() - 1e-6)) + 2 * Viewer::kBorder;
  EXPECT_NEAR(first, (viewer_.viewport()->width() - paper) / 2 + Viewer::kBorder + quarter_inch, 2);
  EXPECT_NEAR(last - first + 1, quarter_inch, 2);

  viewer_.SetZoomWholePage();
  EXPECT_EQ(viewer_.horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(viewer_.verticalScrollBar()->maximum(), 0);
  // maximumViewportSize is the area without scroll bars, so the expected fit does not depend on
  // whether bars were showing before.
  EXPECT_NEAR(viewer_.Scale(), Viewer::WholePageScale(kA4, viewer_.maximumViewportSize()), 1e-9);
}

TEST_F(ViewerTest, WholePageFollowsEachPagesOrientation) {
  Document doc = Pages(1);
  doc.pages.push_back(SquarePage(kA4Landscape));
  viewer_.SetDocument(std::move(doc));
  viewer_.SetZoomWholePage();
  const double portrait = viewer_.Scale();
  viewer_.NextPage();
  // Only the page has changed, so a matching scale means the move itself fitted the landscape page
  // anew.
  EXPECT_NEAR(viewer_.Scale(), Viewer::WholePageScale(kA4Landscape, viewer_.maximumViewportSize()),
              1e-9);
  EXPECT_NE(viewer_.Scale(), portrait);
}

TEST_F(ViewerTest, PageMovesStayWithinTheDocument) {
  struct Case {
    const char* name;
    std::function<void(Viewer&)> move;
    int expected;
  };
  const Case cases[] = {
      {"next", [](Viewer& v) { v.NextPage(); }, 2},
      {"last", [](Viewer& v) { v.LastPage(); }, 4},
      {"next at the last", [](Viewer& v) { v.LastPage(), v.NextPage(); }, 4},
      {"prior at the first", [](Viewer& v) { v.PriorPage(); }, 1},
      {"last then first", [](Viewer& v) { v.LastPage(), v.FirstPage(); }, 1},
      {"last then prior", [](Viewer& v) { v.LastPage(), v.PriorPage(); }, 3},
      {"beyond the count", [](Viewer& v) { v.SetCurrentPage(9); }, 4},
      {"below one", [](Viewer& v) { v.SetCurrentPage(-3); }, 1},
  };
  for (const Case& c : cases) {
    // Loading a new document returns to page 1, which keeps the cases independent of each other.
    viewer_.SetDocument(Pages(4));
    ASSERT_EQ(viewer_.CurrentPage(), 1);
    c.move(viewer_);
    EXPECT_EQ(viewer_.CurrentPage(), c.expected) << c.name;
  }
}

TEST_F(ViewerTest, PageChangeSignals) {
  // The spy has to exist before SetDocument, which already sends the first signal. Its arguments
  // are the current page and the page count.
  QSignalSpy spy(&viewer_, &Viewer::pageChanged);
  viewer_.SetDocument(Pages(3));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
  EXPECT_EQ(spy.at(0).at(1).toInt(), 3);
  viewer_.NextPage();
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy.at(1).at(0).toInt(), 2);
  viewer_.SetCurrentPage(2);  // no change, no signal
  EXPECT_EQ(spy.count(), 2);

  // A new document starts at its first page again.
  viewer_.SetDocument(Pages(5));
  EXPECT_EQ(viewer_.CurrentPage(), 1);
  EXPECT_EQ(spy.last().at(1).toInt(), 5);

  // No pages: page 0 of 0, and moves do nothing.
  viewer_.SetDocument(Document{});
  EXPECT_EQ(viewer_.CurrentPage(), 0);
  EXPECT_EQ(spy.last().at(0).toInt(), 0);
  // Loading the empty document has sent its own signal, so the count is taken after it.
  const int signals_before = spy.count();
  viewer_.NextPage();
  viewer_.LastPage();
  EXPECT_EQ(viewer_.CurrentPage(), 0);
  EXPECT_EQ(spy.count(), signals_before);
}

TEST_F(ViewerTest, MouseButtonsAreSignalledAndPageKeysLeftToTheParent) {
  viewer_.SetDocument(Pages(2));
  QSignalSpy spy(&viewer_, &Viewer::mousePressed);
  QTest::mousePress(viewer_.viewport(), Qt::LeftButton);
  QTest::mouseRelease(viewer_.viewport(), Qt::LeftButton);
  QTest::mousePress(viewer_.viewport(), Qt::RightButton);
  QTest::mouseRelease(viewer_.viewport(), Qt::RightButton);
  // Two presses and two releases give two signals, as only a press is reported.
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy.at(0).at(0).value<Qt::MouseButton>(), Qt::LeftButton);
  EXPECT_EQ(spy.at(1).at(0).value<Qt::MouseButton>(), Qt::RightButton);

  // At 200% the page is taller than the view, so a PageDown handled by the viewer would move the
  // scroll bar. On a page that fits, the check could not fail.
  viewer_.SetZoomPercentage(200);
  QTest::keyClick(&viewer_, Qt::Key_PageDown);
  EXPECT_EQ(viewer_.verticalScrollBar()->value(), 0);
  EXPECT_EQ(viewer_.CurrentPage(), 1);
}

}  // namespace
}  // namespace report
