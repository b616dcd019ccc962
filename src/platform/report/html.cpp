// HTML writers: flowing tables (HTMLFILE) and a CSS-positioned copy of the
// pages (CSSFILE). Both are UTF-8 HTML5 documents.
//
// WriteHtml: each page is one <table> of the document-wide grid's rows of that
// page; every row has a cell per column, right-aligned and centred items keep
// their alignment, bold items are bold. Pages are separated by a page break.
// WriteCss: each page is a block of the page's size holding its items at their
// positions in points: text (in reading order), lines, rectangles and images
// (PNG data URIs).
#include <QBuffer>
#include <QColor>
#include <algorithm>

#include "report/internal/readingorder.h"
#include "report/output.h"

namespace report {
namespace {

// Renders a laid-out document as one HTML string and saves it in a single call at the end.
// WriteHtml takes the grid from BuildGrid and walks its rows once, page by page, turning each into
// table cells. WriteCss instead turns each item into an absolutely positioned div through the
// LineDiv, RectDiv, ImageDiv and TextDiv helpers, which share Div for the geometry. Lengths are
// written by this function in points with two decimals and a '.' whatever the locale, as CSS
// needs: 12.5 gives "12.50pt".
QString Pt(double v) { return QString::number(v, 'f', 2) + QStringLiteral("pt"); }

// Passing both values to one arg call fills the places in a single pass, so a title that contains
// "%2" is not mistaken for a placeholder. The title is escaped; the style is inserted as it stands
// and must be valid CSS.
QString Head(const QString& title, const QString& style) {
  return QStringLiteral(
             "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
             "<style>\n%2</style>\n</head>\n<body>\n")
      .arg(title.toHtmlEscaped(), style);
}

QString FontCss(const FontSpec& f) {
  QString css =
      QStringLiteral("font-family:'%1';font-size:%2;")
          .arg(QString(f.family).remove(QLatin1Char('\'')).toHtmlEscaped(), Pt(f.pointSize));
  if (f.bold) css += QStringLiteral("font-weight:bold;");
  if (f.italic) css += QStringLiteral("font-style:italic;");
  if (f.underline) css += QStringLiteral("text-decoration:underline;");
  return css;
}

QString AlignCss(HAlign a) {
  switch (a) {
    case HAlign::Right:
      return QStringLiteral("text-align:right;");
    case HAlign::Center:
      return QStringLiteral("text-align:center;");
    case HAlign::Left:
      break;
  }
  return {};
}

QString Cell(const GridCell* cell) {
  // A null cell still yields a <td>; leaving it out would shift the rest of the row one column to
  // the left.
  if (!cell) return QStringLiteral("<td></td>");
  QString style = AlignCss(cell->item->align);
  if (cell->item->font.bold) style += QStringLiteral("font-weight:bold;");
  const QString attr = style.isEmpty() ? QString() : QStringLiteral(" style=\"%1\"").arg(style);
  return QStringLiteral("<td%1>%2</td>").arg(attr, cell->text.toHtmlEscaped());
}

QString Div(const QRectF& r, const QString& style, const QString& content = {}) {
  return QStringLiteral("<div style=\"left:%1;top:%2;width:%3;height:%4;%5\">%6</div>\n")
      .arg(Pt(r.left()), Pt(r.top()), Pt(r.width()), Pt(r.height()), style, content);
}

QString BorderStyle(LineStyle s) {
  switch (s) {
    case LineStyle::Dotted:
      return QStringLiteral("dotted");
    case LineStyle::Dashed:
      return QStringLiteral("dashed");
    case LineStyle::Solid:
      break;
  }
  return QStringLiteral("solid");
}

QString LineDiv(const LineItem& l) {
  // Normalising gives a positive extent whichever way the line was drawn: from (100,50) to (20,50)
  // becomes left 20, width 80.
  const QRectF box = QRectF(l.from, l.to).normalized();
  const QString border =
      QStringLiteral("%1 %2 %3").arg(Pt(l.width), BorderStyle(l.style), l.color.name());
  // The line is the single border of a div with no height or no width. Equal extents count as
  // horizontal.
  if (box.height() <= box.width())  // horizontal (diagonals drawn by their extent)
    return Div(QRectF(box.left(), box.top(), box.width(), 0),
               QStringLiteral("border-top:%1;").arg(border));
  return Div(QRectF(box.left(), box.top(), 0, box.height()),
             QStringLiteral("border-left:%1;").arg(border));
}

QString RectDiv(const RectItem& r) {
  // Keeps the border inside the given size, so a 100pt wide rectangle with a 1pt pen still
  // measures 100pt.
  QString style = QStringLiteral("box-sizing:border-box;");
  if (r.penWidth > 0)
    style += QStringLiteral("border:%1 %2 %3;")
                 .arg(Pt(r.penWidth), BorderStyle(r.penStyle), r.penColor.name());
  if (r.fill == FillPattern::Solid)
    style += QStringLiteral("background:%1;").arg(r.fillColor.name());
  else if (r.fill != FillPattern::None)  // hatching shown as a light tint
    style += QStringLiteral("background:%1;opacity:0.3;").arg(r.fillColor.name());
  return Div(r.rect, style);
}

QString ImageDiv(const ImageItem& im) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  im.image.save(&buffer, "PNG");
  return Div(im.rect, QString(),
             QStringLiteral("<img alt=\"\" style=\"width:100%;height:100%\" "
                            "src=\"data:image/png;base64,%1\">")
                 .arg(QString::fromLatin1(png.toBase64())));
}

QString TextDiv(const TextItem& t) {
  // Both white-space modes keep runs of spaces; pre-wrap also breaks lines at the width of the
  // div, while pre breaks only where the text does.
  QString style =
      FontCss(t.font) + AlignCss(t.align) + QStringLiteral("color:%1;").arg(t.color.name()) +
      (t.wordWrap ? QStringLiteral("white-space:pre-wrap;") : QStringLiteral("white-space:pre;"));
  // Escaping comes before the replacement, otherwise the inserted <br> tags would be escaped and
  // show up as text.
  return Div(t.rect, style,
             t.text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
}

}  // namespace

void WriteHtml(const Document& doc, const QString& fileName) {
  const TextGrid grid = BuildGrid(doc);
  QString out =
      Head(doc.title, QStringLiteral("table { border-collapse: collapse; font-family: Arial, "
                                     "sans-serif; font-size: 10pt; }\n"
                                     "td { padding: 1pt 6pt; white-space: nowrap; }\n"
                                     "table.page + table.page { break-before: page; "
                                     "margin-top: 24pt; }\n"));
  // Runs on across pages and is never reset, which relies on the grid's rows being in page order.
  // A page without rows still gets an empty table.
  size_t r = 0;
  for (size_t p = 0; p < doc.pages.size(); ++p) {
    out += QStringLiteral("<table class=\"page\">\n");
    for (; r < grid.rows.size() && grid.rows[r].page == static_cast<int>(p); ++r) {
      const GridRow& row = grid.rows[r];
      out += QStringLiteral("<tr>");
      size_t k = 0;
      for (int c = 0; c < grid.columnCount; ++c) {
        // k moves on only when its cell belongs to column c, so cells must be in ascending column
        // order. With four columns and cells in 1 and 3, the row comes out as empty, cell, empty,
        // cell.
        const bool here = k < row.cells.size() && row.cells[k].column == c;
        out += Cell(here ? &row.cells[k++] : nullptr);
      }
      out += QStringLiteral("</tr>\n");
    }
    out += QStringLiteral("</table>\n");
  }
  out += QStringLiteral("</body>\n</html>\n");
  SaveOutputFile(fileName, out.toUtf8());
}

void WriteCss(const Document& doc, const QString& fileName) {
  QString out =
      Head(doc.title, QStringLiteral("body { background: #808080; margin: 0; padding: 12pt; }\n"
                                     ".page { position: relative; overflow: hidden; background: "
                                     "#ffffff; margin: 0 auto 12pt auto; break-after: page; }\n"
                                     ".page > div { position: absolute; overflow: hidden; }\n"));
  for (const Page& page : doc.pages) {
    out += QStringLiteral("<div class=\"page\" style=\"width:%1;height:%2\">\n")
               .arg(Pt(page.size.width()), Pt(page.size.height()));
    // Shapes go out first, in their stored order, and text after them: positioned divs without a
    // z-index paint in document order, so text stays on top of fills and pictures. A text item
    // matches none of the three tests here.
    for (const Item& item : page.items) {
      if (const auto* l = std::get_if<LineItem>(&item)) out += LineDiv(*l);
      if (const auto* r = std::get_if<RectItem>(&item)) out += RectDiv(*r);
      if (const auto* im = std::get_if<ImageItem>(&item)) out += ImageDiv(*im);
    }
    for (const ReadingLine& line : ReadingLines(page))
      for (const TextItem* t : line.items) out += TextDiv(*t);
    out += QStringLiteral("</div>\n");
  }
  out += QStringLiteral("</body>\n</html>\n");
  SaveOutputFile(fileName, out.toUtf8());
}

}  // namespace report
