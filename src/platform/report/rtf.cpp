// RTF writer: one paragraph per reading line, its items placed by tab stops.
//
// The document is \rtf1\ansi with code page 1252, a font table of the
// families the report uses, and the paper size of the first page. Margins
// follow the document's leftmost and rightmost text, so tab stops measured
// from the left margin put every item at its x position: a left stop at the
// left edge of left-aligned text, a right stop at the right edge of
// right-aligned text, a centre stop for centred text. Space above a line
// follows the gap on the page and each paragraph is exactly as high as its
// line, so lines keep their page positions. A page starts with \pagebb. Characters outside ASCII
// are written as \'xx when Windows-1252 has them, else as \uN with a "?"
// fallback.
#include <algorithm>
#include <cmath>

#include "report/internal/readingorder.h"
#include "report/output.h"

namespace report {
namespace {

int Twips(double points) { return static_cast<int>(std::lround(points * 20)); }

// The Windows-1252 byte of `u`, or 0 when it has none.
unsigned char Cp1252(char16_t u) {
  static const char16_t kHigh[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  if (u >= 0xA0 && u <= 0xFF) return static_cast<unsigned char>(u);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == u) return static_cast<unsigned char>(0x80 + i);
  return 0;
}

QByteArray Escape(const QString& text) {
  QByteArray out;
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (u == '\\' || u == '{' || u == '}') {
      out += '\\';
      out += static_cast<char>(u);
    } else if (u >= 0x20 && u < 0x80) {
      out += static_cast<char>(u);
    } else if (const unsigned char b = Cp1252(u)) {
      out += "\\'" + QByteArray::number(b, 16).rightJustified(2, '0');
    } else if (u >= 0x80) {
      out += "\\u" + QByteArray::number(static_cast<qint16>(u)) + "?";
    }
  }
  return out;
}

class RtfBuilder {
 public:
  explicit RtfBuilder(double origin) : origin_(origin) {}

  int FontIndex(const QString& family) {
    auto it = std::find(fonts_.begin(), fonts_.end(), family);
    if (it != fonts_.end()) return static_cast<int>(it - fonts_.begin());
    fonts_.push_back(family);
    return static_cast<int>(fonts_.size()) - 1;
  }

  QByteArray FontTable() const {
    QByteArray t = "{\\fonttbl";
    for (size_t i = 0; i < fonts_.size(); ++i)
      t += "{\\f" + QByteArray::number(static_cast<int>(i)) + "\\fswiss\\fcharset0 " +
           Escape(fonts_[i]) + ";}";
    return t + "}\n";
  }

  // The paragraphs of one reading line: one per text line of its items (an
  // item broken over lines continues at its tab stop in the next paragraph),
  // exactly as high as the line on the page, `spaceBefore` above the first.
  QByteArray Line(const ReadingLine& line, double spaceBefore, bool newPage) {
    std::vector<QStringList> parts;
    qsizetype depth = 1;
    for (const TextItem* item : line.items) {
      parts.push_back(ItemLines(*item));
      depth = std::max(depth, parts.back().size());
    }
    const int height = std::max(Twips((line.bottom - line.top) / depth), 1);
    QByteArray out;
    for (qsizetype j = 0; j < depth; ++j) {
      out += "\\pard\\plain";
      if (j == 0 && newPage) out += "\\pagebb";
      const int before = j == 0 ? Twips(std::max(spaceBefore, 0.0)) : 0;
      out += "\\sb" + QByteArray::number(before) + "\\sa0\\sl-" + QByteArray::number(height) +
             "\\slmult0";
      QByteArray tabs;
      QByteArray runs;
      int lastStop = 0;
      bool first = true;
      for (size_t i = 0; i < line.items.size(); ++i) {
        if (j >= parts[i].size() || parts[i][j].isEmpty()) continue;
        const TextItem& t = *line.items[i];
        const Stop stop = StopOf(t);
        if (!(first && t.align == HAlign::Left && stop.at <= 0)) {
          const int at = std::max(stop.at, lastStop + 20);
          tabs += stop.kind + QByteArray::number(at);
          lastStop = at;
          runs += "\\tab";
        }
        runs += Run(t, parts[i][j]);
        first = false;
      }
      out += tabs + runs + "\\par\n";
    }
    return out;
  }

 private:
  struct Stop {
    QByteArray kind;
    int at;
  };
  Stop StopOf(const TextItem& t) const {
    if (t.align == HAlign::Right) return {"\\tqr\\tx", Twips(t.rect.right() - origin_)};
    if (t.align == HAlign::Center) return {"\\tqc\\tx", Twips(t.rect.center().x() - origin_)};
    return {"\\tx", Twips(t.rect.left() - origin_)};
  }

  QByteArray Run(const TextItem& t, const QString& text) {
    QByteArray r = "{\\f" + QByteArray::number(FontIndex(t.font.family)) + "\\fs" +
                   QByteArray::number(static_cast<int>(std::lround(t.font.pointSize * 2)));
    if (t.font.bold) r += "\\b";
    if (t.font.italic) r += "\\i";
    if (t.font.underline) r += "\\ul";
    return r + " " + Escape(text) + "}";
  }

  double origin_;
  std::vector<QString> fonts_;
};

}  // namespace

void WriteRtf(const Document& doc, const QString& fileName) {
  std::vector<std::vector<ReadingLine>> pages;
  for (const Page& page : doc.pages) pages.push_back(ReadingLines(page));
  TextExtent text = DocumentTextExtent(doc);
  if (text.right <= text.left) text = {Inches(0.5), Inches(8)};
  const QSizeF paper = doc.pages.empty() ? QSizeF(595.5, 842.2) : doc.pages.front().size;
  const double left = std::clamp(text.left, 0.0, paper.width() / 2);
  const double right = std::clamp(paper.width() - text.right - 2, 0.0, paper.width() / 2);
  const double top = std::clamp(text.top, 0.0, paper.height() / 2);
  const double bottom = std::clamp(paper.height() - text.bottom - 2, 0.0, paper.height() / 2);

  RtfBuilder builder(left);
  builder.FontIndex(QStringLiteral("Arial"));
  QByteArray body;
  for (size_t p = 0; p < pages.size(); ++p) {
    if (pages[p].empty()) {  // keeps the page
      body += p > 0 ? "\\pard\\plain\\pagebb\\par\n" : "\\pard\\plain\\par\n";
      continue;
    }
    double lastBottom = top;
    bool first = true;
    for (const ReadingLine& line : pages[p]) {
      body += builder.Line(line, line.top - lastBottom, p > 0 && first);
      lastBottom = line.bottom;
      first = false;
    }
  }
  QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n" + builder.FontTable();
  out += "{\\info{\\title " + Escape(doc.title) + "}}\n";
  out += "\\paperw" + QByteArray::number(Twips(paper.width())) + "\\paperh" +
         QByteArray::number(Twips(paper.height())) + "\\margl" + QByteArray::number(Twips(left)) +
         "\\margr" + QByteArray::number(Twips(right)) + "\\margt" + QByteArray::number(Twips(top)) +
         "\\margb" + QByteArray::number(Twips(bottom)) + "\n";
  out += body + "}\n";
  SaveOutputFile(fileName, out);
}

}  // namespace report
