// Printer device: every page in order, each with its own paper and orientation.
#include <QPainter>
#include <QPrinter>

#include "report/internal/page_layout.h"
#include "report/output.h"
#include "report/paint.h"

namespace report {

void PrintDocument(const Document& doc, QPrinter& printer) {
  // Returning before begin() means a document without pages starts no print job.
  if (doc.pages.empty()) return;
  printer.setDocName(doc.title);
  // Full page mode puts the origin at the corner of the paper instead of the margins, which the
  // target rect starting at (0, 0) relies on.
  printer.setFullPage(true);
  printer.setPageLayout(PageLayoutOf(doc.pages.front()));
  QPainter painter;
  if (!painter.begin(&printer)) {
    throw OutputError(QStringLiteral("Cannot print %1").arg(doc.title).toStdString());
  }
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    const Page& page = doc.pages[i];
    if (i > 0) {
      printer.setPageLayout(PageLayoutOf(page));
      printer.newPage();
    }
    // Read again for each page, after its layout is set, since paper and orientation may differ.
    const QRectF paper = printer.pageLayout().fullRectPixels(printer.resolution());
    PaintPage(painter, page, QRectF(QPointF(0, 0), paper.size()));
  }
  painter.end();
}

}  // namespace report
