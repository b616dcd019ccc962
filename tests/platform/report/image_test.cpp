// Page pictures: one JPEG per page, named after the chosen file.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "report/output.h"
#include "report_fixture.h"

namespace report {
namespace {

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

TEST(JpegPagesTest, OneLoadablePicturePerPageAt150Dpi) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  Document doc;
  for (int i = 0; i < 2; ++i) {
    Page page;
    page.size =
        i == 0 ? QSizeF(Inches(8.2708), Inches(11.6979)) : QSizeF(Inches(11.6979), Inches(8.2708));
    RectItem block;
    block.rect = QRectF(Inches(1), Inches(1), Inches(1), Inches(1));
    block.fill = FillPattern::Solid;
    page.items.push_back(block);
    page.items.push_back(test::Text(QRectF(Inches(1), Inches(3), Inches(3), 20), "page text"));
    doc.pages.push_back(page);
  }
  const QString file = dir.filePath("rep.JPG");
  const QStringList written = WriteJpegPages(doc, file);
  EXPECT_EQ(written, QStringList({dir.filePath("rep0001.JPG"), dir.filePath("rep0002.JPG")}));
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

TEST(JpegPagesTest, UnwritableFolderThrows) {
  Document doc;
  doc.pages.push_back(Page{QSizeF(595, 842), {}});
  EXPECT_THROW(WriteJpegPages(doc, "/nonexistent-folder/rep.JPG"), OutputError);
}

}  // namespace
}  // namespace report
