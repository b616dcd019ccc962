// PDF device: one PDF page per report page, vector text, through QPdfWriter.
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include "report/internal/page_layout.h"
#include "report/output.h"
#include "report/paint.h"

namespace report {

void WritePdf(const Document& doc, const QString& fileName) {
  // QSaveFile puts the result under fileName only at commit(), so a throw before that leaves an
  // earlier file untouched.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) {
    throw OutputError(QStringLiteral("Cannot create %1").arg(fileName).toStdString());
  }
  QPdfWriter writer(&file);
  writer.setTitle(doc.title);
  writer.setCreator(QStringLiteral("Kiv 2000"));
  // The first page starts with painter.begin(), so its layout must be set before that. Later pages
  // set theirs just before newPage() for the same reason.
  if (!doc.pages.empty()) writer.setPageLayout(PageLayoutOf(doc.pages.front()));
  QPainter painter;
  if (!painter.begin(&writer)) {
    throw OutputError(QStringLiteral("Cannot write %1").arg(fileName).toStdString());
  }
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    const Page& page = doc.pages[i];
    if (i > 0) {
      writer.setPageLayout(PageLayoutOf(page));
      writer.newPage();
    }
    PaintPage(painter, page, QRectF(0, 0, writer.width(), writer.height()));
  }
  // Ending the painter writes the closing part of the PDF into `file`, so it must come before
  // commit().
  painter.end();
  if (!file.commit()) {
    throw OutputError(QStringLiteral("Cannot write %1").arg(fileName).toStdString());
  }
}

}  // namespace report
