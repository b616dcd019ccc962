// Plain-text writer: fixed-pitch lines in reading order.
//
// Each reading line becomes one text line (more when an item holds line
// breaks: its further lines go below, at its column). An item starts at the
// character column of its x position, one character per 6 points from the
// document's leftmost text; right-aligned items end at their right edge and
// centred ones centre on their rect. A gap of at least a line's height above
// a line gives one empty line. Pages are separated by a form feed. The file is
// UTF-8 with a byte-order mark and CRLF line ends, as Windows editors expect.
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "report/internal/readingorder.h"
#include "report/output.h"

namespace report {
namespace {

constexpr double kPointsPerChar = 6.0;

int Column(double x, double origin) {
  return std::max(0, static_cast<int>(std::lround((x - origin) / kPointsPerChar)));
}

// Places `text` of `item` on `out` at its column, after what is there.
void Place(QString& out, const TextItem& item, const QString& text, double origin) {
  if (text.isEmpty()) return;
  int start = Column(item.rect.left(), origin);
  if (item.align == HAlign::Right) {
    start = Column(item.rect.right(), origin) - static_cast<int>(text.size());
  } else if (item.align == HAlign::Center) {
    start = Column(item.rect.center().x(), origin) - static_cast<int>(text.size()) / 2;
  }
  const int earliest = out.isEmpty() ? 0 : static_cast<int>(out.size()) + 1;
  start = std::max(start, earliest);
  out += QString(start - out.size(), QLatin1Char(' ')) + text;
}

// One reading line as text lines: an item broken over lines ("Employee" over
// "Number") continues on the next text lines at its column.
QStringList LineTexts(const ReadingLine& line, double origin) {
  std::vector<QStringList> parts;
  qsizetype depth = 1;
  for (const TextItem* item : line.items) {
    parts.push_back(ItemLines(*item));
    depth = std::max(depth, parts.back().size());
  }
  QStringList out;
  for (qsizetype j = 0; j < depth; ++j) {
    QString text;
    for (size_t i = 0; i < line.items.size(); ++i)
      if (j < parts[i].size()) Place(text, *line.items[i], parts[i][j], origin);
    out << text;
  }
  return out;
}

QString TextFileContents(const Document& doc) {
  const double origin = DocumentTextExtent(doc).left;
  QString out;
  for (size_t p = 0; p < doc.pages.size(); ++p) {
    if (p > 0) out += QLatin1Char('\f');
    const std::vector<ReadingLine> lines = ReadingLines(doc.pages[p]);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0 && lines[i].top - lines[i - 1].bottom >= lines[i - 1].bottom - lines[i - 1].top)
        out += QStringLiteral("\r\n");
      for (const QString& text : LineTexts(lines[i], origin)) out += text + QStringLiteral("\r\n");
    }
  }
  return out;
}

}  // namespace

void WriteText(const Document& doc, const QString& fileName) {
  SaveOutputFile(fileName, QByteArray("\xEF\xBB\xBF") + TextFileContents(doc).toUtf8());
}

}  // namespace report
