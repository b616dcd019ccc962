// Picture device: one JPEG file per page at 150 dots per inch.
#include <QImage>
#include <QPainter>
#include <QSaveFile>

#include "report/output.h"
#include "report/paint.h"

namespace report {
namespace {

// Paints each page into a bitmap and saves it under a numbered name. WriteJpegPages goes through
// the pages in order, and the first failure throws, leaving the files of earlier pages in place.
constexpr double kImageDpi = 150.0;

QImage PageImage(const Page& page) {
  // Points become pixels through inches: 595.5 points / 72 * 150 is 1240.6, rounded to 1241.
  const QSize size(qRound(page.size.width() / kPointsPerInch * kImageDpi),
                   qRound(page.size.height() / kPointsPerInch * kImageDpi));
  QImage image(size, QImage::Format_RGB32);
  const int dots_per_meter = qRound(kImageDpi / 0.0254);
  image.setDotsPerMeterX(dots_per_meter);
  image.setDotsPerMeterY(dots_per_meter);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  PaintPage(painter, page, QRectF(0, 0, size.width(), size.height()));
  return image;
}

}  // namespace

QString PageImageName(const QString& fileName, int pageNumber) {
  const qsizetype slash = fileName.lastIndexOf(u'/');
  const qsizetype dot = fileName.lastIndexOf(u'.');
  const QString number = QString::number(pageNumber).rightJustified(4, u'0');
  // Also true when the only dot is in a folder name: "a.b/report" with page 3 gives
  // "a.b/report0003", while "report.jpg" gives "report0003.jpg".
  if (dot <= slash + 1) return fileName + number;  // no extension (or a hidden file's dot)
  return fileName.left(dot) + number + fileName.mid(dot);
}

QStringList WriteJpegPages(const Document& doc, const QString& fileName) {
  QStringList written;
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    const QString name = PageImageName(fileName, int(i) + 1);
    QSaveFile file(name);
    // QSaveFile writes to a temporary file until commit, so a failed page does not replace an
    // existing file.
    if (!file.open(QIODevice::WriteOnly) || !PageImage(doc.pages[i]).save(&file, "JPG", 90) ||
        !file.commit()) {
      throw OutputError(QStringLiteral("Cannot write %1").arg(name).toStdString());
    }
    written.append(name);
  }
  return written;
}

}  // namespace report
