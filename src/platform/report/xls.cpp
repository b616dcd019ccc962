// Excel writer: one BIFF8 worksheet in a compound document (.XLS).
//
// The compound document (the container every .XLS since Excel 97 uses) is
// written in its simplest form: 512-byte sectors, one stream "Workbook" of at
// least 4096 bytes (so no mini stream is needed), padded with zeros.
//   Sector layout: header | FAT sectors | one directory sector | Workbook
//   Header (512 bytes):
//     OFFSET SIZE DESCRIPTION
//     0      8    signature D0 CF 11 E0 A1 B1 1A E1
//     24     2    minor version 0x003E;  26 2 major version 3
//     28     2    byte order FFFE;       30 2 sector shift 9; 32 2 mini shift 6
//     44     4    number of FAT sectors; 48 4 first directory sector
//     56     4    mini stream cut-off 4096
//     60     4    first mini FAT sector (end of chain); 64 4 mini FAT count 0
//     68     4    first DIFAT sector (end of chain);    72 4 DIFAT count 0
//     76     436  the first 109 FAT sector numbers (FFFFFFFF when unused)
//   Directory entry (128 bytes): UTF-16 name (64), name length in bytes with
//   its NUL (2), type (1: 5 root, 2 stream), colour (1: 1 black), left, right,
//   child (4 each, FFFFFFFF none), class id (16), state (4), times (16),
//   start sector (4), size (8).
//
// The Workbook stream holds BIFF8 records (type, length, body):
//   globals: BOF, CODEPAGE, WINDOW1, FONT x5, FORMAT (number formats beyond the
//            built-in ones), XF (15 style XFs, then one per cell format used),
//            STYLE, BOUNDSHEET, EOF
//   sheet:   BOF, DIMENSIONS, COLINFO per column, WINDOW2, LABEL/NUMBER cells, EOF
// Number cells are NUMBER records, formatted as their shown text was ("#,##0.00"
// for "1,234.50"); text is LABEL with a Unicode string. Bold text uses font 5.
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>

#include "report/internal/readingorder.h"
#include "report/output.h"

namespace report {
namespace {

constexpr int kMaxRows = 65536;
constexpr int kMaxColumns = 256;
constexpr int kMaxLabel = 255;
constexpr int kSector = 512;
constexpr quint32 kFree = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSector = 0xFFFFFFFD;
constexpr int kFirstCellXf = 15;  // after the style XFs Excel expects; the default cell XF
constexpr quint16 kFirstCustomFormat = 164;

void Put16(QByteArray& b, quint16 v) {
  char raw[2];
  qToLittleEndian(v, raw);
  b.append(raw, 2);
}
void Put32(QByteArray& b, quint32 v) {
  char raw[4];
  qToLittleEndian(v, raw);
  b.append(raw, 4);
}
void Set32(QByteArray& b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); }

void Record(QByteArray& out, quint16 type, const QByteArray& body) {
  Put16(out, type);
  Put16(out, static_cast<quint16>(body.size()));
  out += body;
}

// cch (1 or 2 bytes), flags, characters: Latin-1 when they fit, else UTF-16.
QByteArray UnicodeString(const QString& text, bool shortLength) {
  QByteArray b;
  if (shortLength) {
    b += static_cast<char>(text.size());
  } else {
    Put16(b, static_cast<quint16>(text.size()));
  }
  const bool wide =
      std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF; });
  b += static_cast<char>(wide ? 1 : 0);
  for (QChar c : text) {
    if (wide) {
      Put16(b, c.unicode());
    } else {
      b += static_cast<char>(c.unicode());
    }
  }
  return b;
}

QByteArray Bof(quint16 substream) {
  QByteArray b;
  for (quint16 v : {quint16(0x0600), substream, quint16(0x0DBB), quint16(0x07CC)}) Put16(b, v);
  Put32(b, 0);
  Put32(b, 0x06);
  return b;
}

QByteArray Font(bool bold) {
  QByteArray b;
  for (quint16 v :
       {quint16(200), quint16(0), quint16(0x7FFF), quint16(bold ? 700 : 400), quint16(0)})
    Put16(b, v);
  b.append(4, '\0');  // underline, family, character set, reserved
  return b + UnicodeString(QStringLiteral("Arial"), true);
}

QByteArray Xf(quint16 font, bool style, quint8 halign, quint16 format = 0) {
  QByteArray b;
  Put16(b, font);
  Put16(b, format);
  Put16(b, style ? 0xFFF5 : 0x0001);            // style XF / cell XF of style 0, locked
  b += static_cast<char>(0x20 | halign);        // bottom-aligned
  b += '\0';                                    // rotation
  b += '\0';                                    // indent
  b += static_cast<char>(style ? 0x00 : 0xF8);  // attributes this XF sets
  b.append(8, '\0');                            // borders
  Put16(b, 0x20C0);                             // pattern colours: automatic
  return b;
}

QString SheetName(const QString& title) {
  QString name;
  for (QChar c : title)
    if (!QStringLiteral("[]:*?/\\").contains(c)) name += c;
  name = name.trimmed().left(31);
  return name.isEmpty() ? QStringLiteral("Report") : name;
}

// The cell formats a sheet uses: number format, boldness and alignment, each
// combination one cell XF, the first (15) plain General left-aligned text.
class CellStyles {
 public:
  explicit CellStyles(const TextGrid& grid) {
    Add(Key{});
    for (const GridRow& row : grid.rows)
      for (const GridCell& cell : row.cells) Add(KeyOf(cell));
  }

  int XfOf(const GridCell& cell) const { return Find(KeyOf(cell)); }

  void WriteFormats(QByteArray& g) const {
    for (size_t i = 0; i < customFormats_.size(); ++i) {
      QByteArray f;
      Put16(f, static_cast<quint16>(kFirstCustomFormat + i));
      Record(g, 0x041E, f + UnicodeString(customFormats_[i], false));
    }
  }

  void WriteXfs(QByteArray& g) const {
    for (const Key& k : keys_) {
      const quint8 align = k.align == HAlign::Right ? 3 : k.align == HAlign::Center ? 2 : 1;
      Record(g, 0x00E0, Xf(k.bold ? 5 : 0, false, align, k.format));
    }
  }

 private:
  struct Key {
    quint16 format = 0;
    bool bold = false;
    HAlign align = HAlign::Left;
    bool operator==(const Key&) const = default;
  };

  Key KeyOf(const GridCell& cell) const {
    Key k;
    if (!cell.item) return k;
    k.bold = cell.item->font.bold;
    k.align = cell.item->align;
    if (cell.number) k.format = FormatIndex(NumberFormatOf(cell.text));
    return k;
  }

  // Built-in 1 "0", 2 "0.00", 3 "#,##0", 4 "#,##0.00"; others are custom.
  quint16 FormatIndex(const NumberFormat& n) const {
    if (!n.plain) return 0;
    if (n.decimals == 0 || n.decimals == 2)
      return static_cast<quint16>((n.thousands ? 3 : 1) + (n.decimals == 2 ? 1 : 0));
    QString code = n.thousands ? QStringLiteral("#,##0.") : QStringLiteral("0.");
    code += QString(n.decimals, QLatin1Char('0'));
    auto it = std::find(customFormats_.begin(), customFormats_.end(), code);
    if (it == customFormats_.end()) it = customFormats_.insert(customFormats_.end(), code);
    return static_cast<quint16>(kFirstCustomFormat + (it - customFormats_.begin()));
  }

  int Find(const Key& k) const {
    auto it = std::find(keys_.begin(), keys_.end(), k);
    return it == keys_.end() ? kFirstCellXf : kFirstCellXf + static_cast<int>(it - keys_.begin());
  }
  void Add(const Key& k) {
    if (std::find(keys_.begin(), keys_.end(), k) == keys_.end()) keys_.push_back(k);
  }

  std::vector<Key> keys_;
  mutable std::vector<QString> customFormats_;
};

QByteArray Globals(const QString& title, const CellStyles& styles, qsizetype& sheetOffsetAt) {
  QByteArray g;
  Record(g, 0x0809, Bof(0x0005));
  QByteArray codepage;
  Put16(codepage, 1200);
  Record(g, 0x0042, codepage);
  QByteArray window;
  for (quint16 v : {0, 0, 0x4000, 0x2000, 0x0038, 0, 0, 1, 0x0258}) Put16(window, v);
  Record(g, 0x003D, window);
  for (int i = 0; i < 4; ++i) Record(g, 0x0031, Font(false));  // indices 0-3
  Record(g, 0x0031, Font(true));                               // index 5 (4 is never used)
  styles.WriteFormats(g);
  for (int i = 0; i < kFirstCellXf; ++i) Record(g, 0x00E0, Xf(0, true, 0));
  styles.WriteXfs(g);
  QByteArray style;
  Put16(style, 0x8000);  // built-in style of XF 0
  style += '\0';         // "Normal"
  style += static_cast<char>(0xFF);
  Record(g, 0x0293, style);
  QByteArray sheet;
  Put32(sheet, 0);  // position of the sheet's BOF, set once known
  sheet += '\0';
  sheet += '\0';
  sheet += UnicodeString(SheetName(title), true);
  sheetOffsetAt = g.size() + 4;
  Record(g, 0x0085, sheet);
  Record(g, 0x000A, {});
  return g;
}

QByteArray Sheet(const TextGrid& grid, const CellStyles& styles) {
  QByteArray s;
  Record(s, 0x0809, Bof(0x0010));
  QByteArray dim;
  Put32(dim, 0);
  Put32(dim, static_cast<quint32>(grid.rows.size()));
  Put16(dim, 0);
  Put16(dim, static_cast<quint16>(grid.columnCount));
  Put16(dim, 0);
  Record(s, 0x0200, dim);
  for (int c = 0; c < grid.columnCount; ++c) {
    QByteArray info;
    const double chars = (grid.columnRights[c] - grid.columnLefts[c]) / 5.5 + 2;
    for (int v :
         {c, c, std::clamp(static_cast<int>(chars * 256), 3 * 256, 80 * 256), kFirstCellXf, 0, 0})
      Put16(info, static_cast<quint16>(v));
    Record(s, 0x007D, info);
  }
  QByteArray window;
  for (quint16 v : {0x06B6, 0, 0, 64, 0, 0, 0}) Put16(window, v);
  Put32(window, 0);
  Record(s, 0x023E, window);
  for (size_t r = 0; r < grid.rows.size(); ++r) {
    for (const GridCell& cell : grid.rows[r].cells) {
      QByteArray body;
      for (int v : {static_cast<int>(r), cell.column, styles.XfOf(cell)})
        Put16(body, static_cast<quint16>(v));
      if (cell.number) {
        char raw[8];
        qToLittleEndian(*cell.number, raw);
        body.append(raw, 8);
        Record(s, 0x0203, body);
      } else {
        Record(s, 0x0204, body + UnicodeString(cell.text.left(kMaxLabel), false));
      }
    }
  }
  Record(s, 0x000A, {});
  return s;
}

QByteArray DirectoryEntry(const QString& name, quint8 type, quint32 child, quint32 start,
                          quint32 size) {
  QByteArray e;
  for (QChar c : name) Put16(e, c.unicode());
  e.append(64 - e.size(), '\0');
  Put16(e, static_cast<quint16>(name.isEmpty() ? 0 : (name.size() + 1) * 2));
  e += static_cast<char>(type);
  e += static_cast<char>(1);
  Put32(e, kFree);
  Put32(e, kFree);
  Put32(e, child);
  e.append(16 + 4 + 16, '\0');
  Put32(e, start);
  Put32(e, size);
  Put32(e, 0);
  return e;
}

QByteArray CompoundDocument(QByteArray stream, const QString& fileName) {
  if (stream.size() < 4096) stream.append(4096 - stream.size(), '\0');
  stream.append((kSector - stream.size() % kSector) % kSector, '\0');
  const quint32 dataSectors = static_cast<quint32>(stream.size() / kSector);
  quint32 fatSectors = 1;
  while (fatSectors * (kSector / 4) < fatSectors + 1 + dataSectors) ++fatSectors;
  if (fatSectors > 109) {
    throw OutputError("The report is too large for an Excel file: " + fileName.toStdString());
  }
  const quint32 dirSector = fatSectors;
  const quint32 firstData = dirSector + 1;

  QByteArray header;
  header += QByteArray::fromHex("D0CF11E0A1B11AE1");
  header.append(16, '\0');
  for (quint16 v : {0x003E, 0x0003, 0xFFFE, 9, 6}) Put16(header, v);
  header.append(6, '\0');
  for (quint32 v : {0u, fatSectors, dirSector, 0u, 4096u, kEndOfChain, 0u, kEndOfChain, 0u})
    Put32(header, v);
  for (quint32 i = 0; i < 109; ++i) Put32(header, i < fatSectors ? i : kFree);

  QByteArray fat;
  for (quint32 i = 0; i < fatSectors; ++i) Put32(fat, kFatSector);
  Put32(fat, kEndOfChain);  // the directory
  for (quint32 i = 0; i < dataSectors; ++i)
    Put32(fat, i + 1 < dataSectors ? firstData + i + 1 : kEndOfChain);
  while (fat.size() < static_cast<qsizetype>(fatSectors) * kSector) Put32(fat, kFree);

  QByteArray dir = DirectoryEntry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
  dir += DirectoryEntry(QStringLiteral("Workbook"), 2, kFree, firstData,
                        static_cast<quint32>(stream.size()));
  while (dir.size() < kSector) dir += DirectoryEntry(QString(), 0, kFree, 0, 0);

  return header + fat + dir + stream;
}

}  // namespace

void WriteXls(const Document& doc, const QString& fileName) {
  const TextGrid grid = BuildGrid(doc);
  if (static_cast<int>(grid.rows.size()) > kMaxRows || grid.columnCount > kMaxColumns) {
    throw OutputError(QStringLiteral("The report is too large for an Excel worksheet (%1 rows, "
                                     "%2 columns): %3")
                          .arg(grid.rows.size())
                          .arg(grid.columnCount)
                          .arg(fileName)
                          .toStdString());
  }
  qsizetype offsetAt = 0;
  const CellStyles styles(grid);
  QByteArray stream = Globals(doc.title, styles, offsetAt);
  Set32(stream, offsetAt, static_cast<quint32>(stream.size()));
  stream += Sheet(grid, styles);
  SaveOutputFile(fileName, CompoundDocument(stream, fileName));
}

}  // namespace report
