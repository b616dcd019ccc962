// Painting pages: a text that overflows its box is cut at the box, one that
// fits is drawn whole, and the colour and font of each text are its own
// whatever was drawn before it.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "report/paint.h"
#include "report_fixture.h"

namespace report {
namespace {

// `page` drawn at one pixel per point on white.
QImage Paint(const Page& page) {
  QImage image(page.size.toSize(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  PaintPage(painter, page, QRectF(QPointF(0, 0), page.size));
  return image;
}

// Pixels of `rect` in `image` that are not white, and those that are "reddish".
struct Ink {
  int dark = 0;
  int red = 0;
};
Ink InkIn(const QImage& image, const QRect& rect) {
  Ink ink;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (qGray(c.rgb()) < 200) ++ink.dark;
      if (c.red() > 150 && c.green() < 100 && c.blue() < 100) ++ink.red;
    }
  }
  return ink;
}

TEST(PaintTest, OverflowingTextIsCutAtItsBoxFittingTextIsWhole) {
  Page page;
  page.size = QSizeF(300, 100);
  TextItem wide = test::Text(QRectF(10, 10, 40, 20), "WWWWWWWWWWWWWWWW");
  wide.font.pointSize = 12;
  TextItem fits = test::Text(QRectF(10, 50, 200, 20), "WWWW");
  fits.font.pointSize = 12;
  page.items = {wide, fits};
  const QImage image = Paint(page);
  EXPECT_GT(InkIn(image, QRect(10, 10, 40, 20)).dark, 0);
  EXPECT_EQ(InkIn(image, QRect(52, 8, 240, 24)).dark, 0) << "drawn past its box";
  EXPECT_GT(InkIn(image, QRect(10, 50, 200, 20)).dark, 0);
}

TEST(PaintTest, EachTextKeepsItsOwnColourAndFont) {
  Page page;
  page.size = QSizeF(300, 120);
  const struct {
    double y;
    QColor color;
    bool bold;
  } rows[] = {
      {10, Qt::red, false}, {40, Qt::black, true}, {70, Qt::red, true}, {100, Qt::black, false}};
  for (const auto& row : rows) {
    TextItem text = test::Text(QRectF(10, row.y, 200, 16), "HHHHHHHH");
    text.font.pointSize = 12;
    text.font.bold = row.bold;
    text.color = row.color;
    page.items.push_back(text);
    LineItem line;  // a line between texts sets a pen of its own
    line.from = QPointF(250, row.y);
    line.to = QPointF(290, row.y);
    page.items.push_back(line);
  }
  const QImage image = Paint(page);
  std::vector<Ink> inks;
  for (const auto& row : rows) inks.push_back(InkIn(image, QRect(10, int(row.y), 200, 16)));
  EXPECT_GT(inks[0].red, 0);
  EXPECT_EQ(inks[1].red, 0);
  EXPECT_GT(inks[2].red, 0);
  EXPECT_EQ(inks[3].red, 0);
  EXPECT_GT(inks[1].dark, inks[3].dark) << "bold draws more ink than plain";
  EXPECT_GT(inks[2].dark, inks[0].dark);
}

}  // namespace
}  // namespace report
