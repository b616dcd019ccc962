// Page pictures: one JPEG per page, named after the chosen file.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "report/output.h"
#include "report/paint.h"
#include "report_fixture.h"

namespace report {
namespace {

// The number goes before the last full stop of the file name, or at the end if there is none. Four
// digits are the minimum: page 12345 keeps its five.
TEST(PageImageNameTest, PageNumberInFourDigitsBeforeTheExtension) {
  const struct {
    const char* file;
    int page;
    const char* expected;
  } cases[] = {
      {"rep.JPG", 1, "rep0001.JPG"},           {"/tmp/out/rep.JPG", 12, "/tmp/out/rep0012.JPG"},
      {"/tmp/a.b/rep", 3, "/tmp/a.b/rep0003"},  // the folder's full stop is no extension
      {"x.tar.jpg", 2, "x.tar0002.jpg"},       {"big.jpg", 12345, "big12345.jpg"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PageImageName(c.file, c.page), QString(c.expected)) << c.file;
  }
}

// At 150 dpi the portrait page is 8.2708 * 150 = 1240.6 and 11.6979 * 150 = 1754.7 pixels, rounded
// to 1241 by 1755; the second page swaps the sides.
TEST(JpegPagesTest, OneLoadablePicturePerPageAt150Dpi) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  Document doc;
  for (int i = 0; i < 2; ++i) {
    Page page;
    page.size =
        i == 0 ? QSizeF(Inches(8.2708), Inches(11.6979)) : QSizeF(Inches(11.6979), Inches(8.2708));
    RectItem block;
    // One inch square, one inch from the corner: pixels 150 to 300, with the centre at 225. Pixel
    // 75 lies half an inch in, on bare paper.
    block.rect = QRectF(Inches(1), Inches(1), Inches(1), Inches(1));
    block.fill = FillPattern::Solid;
    page.items.push_back(block);
    page.items.push_back(test::Text(QRectF(Inches(1), Inches(3), Inches(3), 20), "page text"));
    doc.pages.push_back(page);
  }
  const QString file = dir.filePath("rep.JPG");
  const QStringList written = WriteJpegPages(doc, file);
  EXPECT_EQ(written, QStringList({dir.filePath("rep0001.JPG"), dir.filePath("rep0002.JPG")}));
  // The chosen name is just the pattern for the page names; no file is written under it.
  EXPECT_FALSE(QFile::exists(file));
  const QSize sizes[] = {QSize(1241, 1755), QSize(1755, 1241)};
  for (int i = 0; i < 2; ++i) {
    QImage image;
    ASSERT_TRUE(image.load(written[i], "JPG")) << written[i].toStdString();
    EXPECT_EQ(image.size(), sizes[i]);
    // The filled square is dark at its centre; the paper around it stays white.
    EXPECT_LT(qGray(image.pixel(225, 225)), 60);
    EXPECT_GT(qGray(image.pixel(75, 75)), 200);
  }
}

// Dark runs along row `y` of `image` between x0 and x1.
int DarkRuns(const QImage& image, int y, int x0, int x1) {
  // A run is counted where light turns to dark, so dark, dark, light, dark gives 2. A row already
  // dark at x0 counts as one run; x1 itself is not read.
  int runs = 0;
  bool dark = false;
  for (int x = x0; x < x1; ++x) {
    const bool now = qGray(image.pixel(x, y)) < 128;
    if (now && !dark) ++runs;
    dark = now;
  }
  return runs;
}

TEST(PaintPageTest, HatchingHasTheSameSpacingOnEveryDevice) {
  Page page;
  page.size = QSizeF(Inches(4), Inches(2));
  RectItem hatch;
  hatch.rect = QRectF(Inches(1), Inches(0.5), Inches(2), Inches(1));
  hatch.penWidth = 0;
  hatch.fill = FillPattern::ForwardDiagonal;
  page.items.push_back(hatch);
  std::vector<int> lines;
  for (int dpi : {72, 300}) {
    SCOPED_TRACE(dpi);
    QImage image(4 * dpi, 2 * dpi, QImage::Format_RGB32);
    // The resolution is stored per metre and an inch is 0.0254 m, so 72 dpi becomes 2835.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintPage(painter, page, QRectF(0, 0, image.width(), image.height()));
    painter.end();
    // Row `dpi` is one inch down, the middle of the block. Staying a tenth of an inch inside its
    // sides keeps the edges out of the count.
    lines.push_back(DarkRuns(image, dpi, int(1.1 * dpi), int(2.9 * dpi)));
    // Without this, two images with no hatching at all would pass the comparison below.
    EXPECT_GT(lines.back(), 5);
    // No outline: the paper just outside the block stays white.
    EXPECT_GT(qGray(image.pixel(dpi - 2, dpi)), 200);
  }
  // One line more or less may fall at the ends of the scanned stretch.
  EXPECT_NEAR(lines[0], lines[1], 1) << "hatch lines across the block at 72 and 300 dpi";
}

TEST(JpegPagesTest, UnwritableFolderThrows) {
  Document doc;
  doc.pages.push_back(Page{QSizeF(595, 842), {}});
  EXPECT_THROW(WriteJpegPages(doc, "/nonexistent-folder/rep.JPG"), OutputError);
}

}  // namespace
}  // namespace report
