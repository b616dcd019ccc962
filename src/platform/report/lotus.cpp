// Lotus 1-2-3 (.WKS, release 1A) and Quattro Pro for DOS (.WQ1) writers.
//
// Both files are a run of records, all little-endian:
//   OFFSET SIZE DESCRIPTION
//   0      2    record type
//   2      2    length of the body
//   4      n    body
// Records written, in order:
//   BOF     0x0000  2   file version: 0x0404 (1-2-3 1A) or 0x5120 (Quattro Pro)
//   RANGE   0x0006  8   first column, first row, last column, last row
//   COLW1   0x0008  3   column, width in characters (one per used column)
//   INTEGER 0x000D  7   format, column, row, int16 value
//   NUMBER  0x000E  13  format, column, row, IEEE double
//   LABEL   0x000F  6+n format, column, row, prefix (' left, " right, ^ centre),
//                       text, NUL; Quattro Pro: 7+n, the prefix given twice
//   EOF     0x0001  0
// The format byte: bit 7 protection, bits 4-6 the type, bits 0-3 decimals or
// the special format. Labels and other numbers use 0x71 ("unprotected,
// special, general"); numbers shown as "1,234.50" or "-0.25" get comma (type
// 4) or fixed (type 0) with their decimals. Text is in the IBM PC character
// set (code page 437), which is what both programs and their readers take
// labels to be; characters it lacks become "?".
//
// No published description of the Quattro label record was at hand; the
// doubled prefix is what LibreOffice, which reads real Quattro Pro files,
// takes the text to start after (it drops the first two bytes of the string).
#include <QtEndian>
#include <algorithm>
#include <cmath>

#include "report/internal/readingorder.h"
#include "report/output.h"

namespace report {
namespace {

constexpr quint8 kGeneral = 0x71;
constexpr int kMaxRows = 8192;
constexpr int kMaxColumns = 256;
constexpr int kMaxLabel = 239;  // characters, prefix and NUL excluded

class RecordWriter {
 public:
  void Record(quint16 type, const QByteArray& body) {
    U16(out_, type);
    U16(out_, static_cast<quint16>(body.size()));
    out_ += body;
  }
  static void U16(QByteArray& b, quint16 v) {
    char raw[2];
    qToLittleEndian(v, raw);
    b.append(raw, 2);
  }
  static QByteArray Cell(int column, int row, quint8 format = kGeneral) {
    QByteArray b(1, static_cast<char>(format));
    U16(b, static_cast<quint16>(column));
    U16(b, static_cast<quint16>(row));
    return b;
  }
  const QByteArray& bytes() const { return out_; }

 private:
  QByteArray out_;
};

QByteArray Pc437(const QString& text) {
  static const char kTable[] =
      "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌"
      "█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";
  static const QString kHigh = QString::fromUtf8(kTable);
  QByteArray out;
  for (QChar c : text) {
    if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
      out += static_cast<char>(c.unicode());
    } else {
      const qsizetype i = kHigh.indexOf(c);
      out += i >= 0 ? static_cast<char>(0x80 + i) : '?';
    }
  }
  return out;
}

char Prefix(const TextItem* item) {
  if (item && item->align == HAlign::Right) return '"';
  if (item && item->align == HAlign::Center) return '^';
  return '\'';
}

enum class Flavour { Lotus, Quattro };

// Fixed (type 0) or comma (type 4) with the shown decimals, else General.
quint8 FormatByte(const GridCell& cell) {
  const NumberFormat n = NumberFormatOf(cell.text);
  if (!n.plain) return kGeneral;
  return static_cast<quint8>((n.thousands ? 0x40 : 0x00) | std::min(n.decimals, 15));
}

void WriteCell(RecordWriter& w, const GridCell& cell, int row, Flavour flavour) {
  if (cell.number) {
    QByteArray body = RecordWriter::Cell(cell.column, row, FormatByte(cell));
    const double v = *cell.number;
    if (v == std::trunc(v) && v >= -32768 && v <= 32767) {
      RecordWriter::U16(body, static_cast<quint16>(static_cast<qint16>(v)));
      w.Record(0x000D, body);
    } else {
      char raw[8];
      qToLittleEndian(v, raw);
      body.append(raw, 8);
      w.Record(0x000E, body);
    }
    return;
  }
  QByteArray body = RecordWriter::Cell(cell.column, row);
  body += Prefix(cell.item);
  if (flavour == Flavour::Quattro) body += Prefix(cell.item);
  body += Pc437(cell.text.left(kMaxLabel));
  body += '\0';
  w.Record(0x000F, body);
}

QByteArray Worksheet(const Document& doc, Flavour flavour, const QString& fileName) {
  const TextGrid grid = BuildGrid(doc);
  if (static_cast<int>(grid.rows.size()) > kMaxRows || grid.columnCount > kMaxColumns) {
    throw OutputError(QStringLiteral("The report is too large for a worksheet (%1 rows, %2 "
                                     "columns): %3")
                          .arg(grid.rows.size())
                          .arg(grid.columnCount)
                          .arg(fileName)
                          .toStdString());
  }
  RecordWriter w;
  QByteArray bof;
  RecordWriter::U16(bof, flavour == Flavour::Quattro ? 0x5120 : 0x0404);
  w.Record(0x0000, bof);
  QByteArray range;
  for (int v : {0, 0, std::max(grid.columnCount - 1, 0),
                std::max(static_cast<int>(grid.rows.size()) - 1, 0)})
    RecordWriter::U16(range, static_cast<quint16>(v));
  w.Record(0x0006, range);
  for (int c = 0; c < grid.columnCount; ++c) {
    QByteArray width;
    RecordWriter::U16(width, static_cast<quint16>(c));
    const double points = grid.columnRights[c] - grid.columnLefts[c];
    width += static_cast<char>(std::clamp(static_cast<int>(points / 6.0) + 1, 3, 72));
    w.Record(0x0008, width);
  }
  for (size_t r = 0; r < grid.rows.size(); ++r)
    for (const GridCell& cell : grid.rows[r].cells)
      WriteCell(w, cell, static_cast<int>(r), flavour);
  w.Record(0x0001, {});
  return w.bytes();
}

}  // namespace

void WriteWks(const Document& doc, const QString& fileName) {
  SaveOutputFile(fileName, Worksheet(doc, Flavour::Lotus, fileName));
}

void WriteWq1(const Document& doc, const QString& fileName) {
  SaveOutputFile(fileName, Worksheet(doc, Flavour::Quattro, fileName));
}

}  // namespace report
