// The packet codec.
#include "exchange/packet.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "data/errors.h"

namespace exchange {
namespace {

// Turns a packet of employees into XML and back, and wraps both directions in file access. Writing
// runs from WritePacket through EncodePacket, which puts the column descriptions first and then
// each employee with its nested rows. Reading runs from ReadPacket through DecodePacket into a
// Decoder, one forward pass that checks as it goes and throws at the first fault. Those column
// descriptions are what both sides share: a value carries just its column's name, and its type and
// width come from the description read earlier.
constexpr char kRoot[] = "kivpacket";
constexpr char kVersion[] = "1";

// XML 1.0 forbids most control characters as well as U+FFFE and U+FFFF, and a parser turns a
// literal carriage return into a line feed. Text holding one of these would fail or change on
// reading. A surrogate counts too, so one emoji sends the whole value to base64.
bool NeedsBase64(const QString& text) {
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (u == '\r' || (u < 0x20 && u != '\t' && u != '\n') || u == 0xFFFE || u == 0xFFFF ||
        c.isSurrogate())
      return true;
  }
  return false;
}

QString ValueText(const PacketColumn& column, const QVariant& value) {
  switch (column.type) {
    case 'D':
      return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case 'L':
      return value.toBool() ? QStringLiteral("T") : QStringLiteral("F");
    case 'N':
      // The fixed decimals keep the text independent of locale and exponent form: 12.5 in a column
      // with 2 decimals is written as 12.50. Its five characters must fit the column width when
      // Convert reads it back.
      return column.decimals == 0 ? QString::number(value.toLongLong())
                                  : QString::number(value.toDouble(), 'f', column.decimals);
    default:
      return value.toString();
  }
}

void WriteColumns(QXmlStreamWriter& xml, const QString& set,
                  const std::vector<PacketColumn>& columns) {
  xml.writeStartElement("columns");
  xml.writeAttribute("set", set);
  for (const PacketColumn& c : columns) {
    xml.writeEmptyElement("column");
    xml.writeAttribute("name", c.name);
    xml.writeAttribute("type", QString(QChar(c.type)));
    xml.writeAttribute("width", QString::number(c.width));
    xml.writeAttribute("decimals", QString::number(c.decimals));
  }
  xml.writeEndElement();
}

void WriteValues(QXmlStreamWriter& xml, const std::vector<PacketColumn>& columns,
                 const PacketValues& values) {
  // Values pair with columns by position; columns beyond the end of a short row are not written.
  for (size_t i = 0; i < columns.size() && i < values.size(); ++i) {
    // A null is stored by leaving its element out. ReadValues starts each row with null values, so
    // the column comes back null.
    if (values[i].isNull()) continue;
    const QString text = ValueText(columns[i], values[i]);
    xml.writeStartElement("f");
    xml.writeAttribute("n", columns[i].name);
    if (NeedsBase64(text)) {
      xml.writeAttribute("b64", "1");
      xml.writeCharacters(QString::fromLatin1(text.toUtf8().toBase64()));
    } else {
      xml.writeCharacters(text);
    }
    xml.writeEndElement();
  }
}

// The reader with the checks: every failure ends in Fail().
class Decoder {
 public:
  // The reader works through the bytes once, so a Decoder serves one Run().
  explicit Decoder(const QByteArray& bytes) : xml_(bytes) {}

  Packet Run() {
    Packet packet;
    if (!NextElement() || xml_.name() != QLatin1String(kRoot)) Fail("it is not a transfer packet");
    if (xml_.attributes().value("version") != QLatin1String(kVersion))
      Fail("its version is not supported");
    bool ok = false;
    const qint64 declared = xml_.attributes().value("employees").toLongLong(&ok);
    if (!ok || declared < 0 || declared > kMaxPacketRows) Fail("its employee count is missing");
    // One flag per nested set, so that a second description of the same set is refused.
    std::array<bool, kNestedCount> seen{};
    bool employee_columns = false;
    while (NextElement()) {
      if (xml_.name() == QLatin1String("columns")) {
        ReadColumnsInto(packet, seen, employee_columns);
      } else if (xml_.name() == QLatin1String("employee")) {
        // All descriptions must precede the first employee. From then on any further columns
        // element counts as a repeat and is refused, so the layout cannot change under rows
        // already read.
        if (!employee_columns || seen != std::array<bool, kNestedCount>{true, true, true, true})
          Fail("rows come before their column descriptions");
        packet.employees.push_back(ReadEmployee(packet));
      } else {
        Fail("it holds an unknown element " + xml_.name().toString());
      }
    }
    if (xml_.hasError()) Fail(xml_.errorString());
    // The count declared in the root must match the employees found, so a packet with an employee
    // removed or added by hand is refused even though its XML is well formed.
    if (qint64(packet.employees.size()) != declared)
      Fail(QStringLiteral("it holds %1 employees, not the %2 it declares")
               .arg(packet.employees.size())
               .arg(declared));
    // Reached without columns when the packet has no employees; with employees the check in the
    // loop has already refused it. The nested descriptions may be absent in that case.
    if (!employee_columns) Fail("it has no employee columns");
    return packet;
  }

 private:
  [[noreturn]] void Fail(const QString& why) {
    throw data::Exception(QStringLiteral("%1 (line %2).").arg(why).arg(xml_.lineNumber()));
  }

  // The next start element inside the current one; false at its end.
  bool NextElement() {
    // Each loop over NextElement() relies on its body consuming the child through its end tag;
    // otherwise the child's end would be taken for the parent's. Indentation, comments and the XML
    // declaration are passed over.
    while (!xml_.atEnd()) {
      const auto token = xml_.readNext();
      if (token == QXmlStreamReader::StartElement) return true;
      if (token == QXmlStreamReader::EndElement) return false;
      if (token == QXmlStreamReader::Characters && !xml_.isWhitespace())
        Fail("it holds text outside any value");
      if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
        Fail("it holds a document type or entity");
      if (token == QXmlStreamReader::Invalid) Fail(xml_.errorString());
    }
    if (xml_.hasError()) Fail(xml_.errorString());
    return false;
  }

  void ReadColumnsInto(Packet& packet, std::array<bool, kNestedCount>& seen, bool& employee) {
    const QString set = xml_.attributes().value("set").toString();
    std::vector<PacketColumn>* target = nullptr;
    if (set.compare("employee", Qt::CaseInsensitive) == 0 && !employee) {
      target = &packet.columns;
      employee = true;
    }
    // Skipped once the employee set has matched. A set already seen leaves target null, so a
    // repeat and an unknown name end in the same refusal.
    for (int i = 0; i < kNestedCount && !target; ++i)
      if (set.compare(kNestedSets[size_t(i)], Qt::CaseInsensitive) == 0 && !seen[size_t(i)]) {
        target = &packet.nested_columns[size_t(i)];
        seen[size_t(i)] = true;
      }
    if (!target) Fail("it describes the set \"" + set + "\" twice or an unknown set");
    QSet<QString> names;
    while (NextElement()) {
      if (xml_.name() != QLatin1String("column")) Fail("a column description is malformed");
      target->push_back(ReadColumn());
      // ReadColumn has upper-cased the name, so "Dept" and "DEPT" count as the same column.
      if (names.contains(target->back().name)) Fail("a column is described twice");
      names.insert(target->back().name);
      if (target->size() > 255) Fail("a set has too many columns");
      // Moves past the column's end tag and refuses child elements. It must follow ReadColumn,
      // which needs the attributes of the start element.
      if (NextElement()) Fail("a column description is malformed");
    }
  }

  PacketColumn ReadColumn() {
    const auto a = xml_.attributes();
    PacketColumn c;
    c.name = a.value("name").toString().toUpper();
    const QString type = a.value("type").toString();
    bool ok_w = false, ok_d = false;
    c.width = a.value("width").toInt(&ok_w);
    c.decimals = a.value("decimals").toInt(&ok_d);
    static const QRegularExpression kName(QStringLiteral("^[A-Z_][A-Z0-9_]{0,9}$"));
    if (!kName.match(c.name).hasMatch()) Fail("a column name is not valid");
    // The length test is needed because contains() looks for a substring: "ND" would otherwise
    // pass as a type.
    if (type.size() != 1 || !QStringLiteral("CNDLM").contains(type))
      Fail("column " + c.name + " has an unknown type");
    c.type = type[0].toLatin1();
    // Decimals must leave room in the width: width 5 with 2 decimals passes, width 2 with 2
    // decimals does not.
    if (!ok_w || !ok_d || c.width < 1 || c.width > 254 || c.decimals < 0 || c.decimals > 15 ||
        (c.decimals > 0 && c.decimals >= c.width))
      Fail("column " + c.name + " has a wrong width");
    return c;
  }

  PacketValues ReadValues(const std::vector<PacketColumn>& columns, const char* nested_tag,
                          std::vector<PacketValues>* nested_rows, PacketEmployee* employee) {
    PacketValues values(columns.size());
    while (NextElement()) {
      if (xml_.name() == QLatin1String("f")) {
        // Values may come in any order, since each is placed by its column name.
        ReadValue(columns, values);
      } else if (employee && xml_.name() == QLatin1String(nested_tag)) {
        ReadNestedSet(*employee);
      } else {
        Fail("a row holds an unknown element " + xml_.name().toString());
      }
    }
    (void)nested_rows;
    return values;
  }

  void ReadValue(const std::vector<PacketColumn>& columns, PacketValues& values) {
    const QString name = xml_.attributes().value("n").toString();
    const bool b64 = xml_.attributes().value("b64") == QLatin1String("1");
    const int i = Packet::IndexOf(columns, name);
    if (i < 0) Fail("a value names the undescribed column " + name);
    // Works because unread columns are still null; a repeated value is refused instead of
    // replacing the first.
    if (!values[size_t(i)].isNull()) Fail("column " + name + " has two values in one row");
    // Reads through the end tag, as NextElement() needs. A child element inside the value raises a
    // reader error, which the next line reports.
    QString text = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (xml_.hasError()) Fail(xml_.errorString());
    if (b64) {
      const auto decoded =
          QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
      if (!decoded) Fail("column " + name + " holds bad base64");
      text = QString::fromUtf8(*decoded);
    }
    values[size_t(i)] = Convert(columns[size_t(i)], text);
  }

  // Gives the variant the type that ValueText expects for the column. Text of the wrong form is
  // refused, not coerced: "2024-02-30" is no date, "true" no logical value, and "12.0" no number
  // in a column without decimals.
  QVariant Convert(const PacketColumn& c, const QString& text) {
    bool ok = true;
    QVariant value;
    switch (c.type) {
      case 'C':
        // Width is compared in UTF-16 units, so a character outside the basic plane takes two.
        ok = text.size() <= c.width;
        value = text;
        break;
      case 'M':
        value = text;
        break;
      case 'L':
        ok = text == "T" || text == "F";
        value = text == "T";
        break;
      case 'D': {
        const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        ok = d.isValid();
        value = d;
        break;
      }
      default: {
        ok = text.size() <= c.width;
        if (c.decimals == 0) {
          bool n = false;
          value = text.toLongLong(&n);
          ok = ok && n;
        } else {
          bool n = false;
          value = text.toDouble(&n);
          ok = ok && n;
        }
      }
    }
    if (!ok) Fail("column " + c.name + " holds a value that does not fit its type");
    return value;
  }

  void ReadNestedSet(PacketEmployee& employee) {
    const QString set = xml_.attributes().value("name").toString();
    int index = -1;
    for (int i = 0; i < kNestedCount; ++i)
      if (set.compare(kNestedSets[size_t(i)], Qt::CaseInsensitive) == 0) index = i;
    if (index < 0) Fail("an employee holds the unknown set \"" + set + "\"");
    auto& rows = employee.nested[size_t(index)];
    while (NextElement()) {
      if (xml_.name() != QLatin1String("row")) Fail("a nested set holds an unknown element");
      // Nested rows and employees share this one counter, so the limit covers the packet as a
      // whole. It is tested before the row is read.
      if (++rows_ > kMaxPacketRows) Fail("it holds too many rows");
      rows.push_back(ReadValues(*nested_columns_[size_t(index)], "", nullptr, nullptr));
    }
  }

  PacketEmployee ReadEmployee(Packet& packet) {
    if (++rows_ > kMaxPacketRows) Fail("it holds too many rows");
    // ReadNestedSet gets its columns through these pointers. They point into the packet that Run()
    // is building, which outlives the reading of the employee.
    for (int i = 0; i < kNestedCount; ++i)
      nested_columns_[size_t(i)] = &packet.nested_columns[size_t(i)];
    PacketEmployee employee;
    employee.values = ReadValues(packet.columns, "set", nullptr, &employee);
    return employee;
  }

  QXmlStreamReader xml_;
  qint64 rows_ = 0;
  std::array<const std::vector<PacketColumn>*, kNestedCount> nested_columns_{};
};

}  // namespace

int Packet::IndexOf(const std::vector<PacketColumn>& columns, const QString& name) {
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

QByteArray EncodePacket(const Packet& packet) {
  QByteArray bytes;
  QXmlStreamWriter xml(&bytes);
  // The added line breaks fall between elements, where NextElement() skips whitespace, and not
  // inside a value's text.
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(1);
  xml.writeStartDocument();
  xml.writeStartElement(kRoot);
  xml.writeAttribute("version", kVersion);
  xml.writeAttribute("employees", QString::number(packet.employees.size()));
  WriteColumns(xml, "employee", packet.columns);
  for (int i = 0; i < kNestedCount; ++i)
    WriteColumns(xml, kNestedSets[size_t(i)], packet.nested_columns[size_t(i)]);
  for (const PacketEmployee& e : packet.employees) {
    xml.writeStartElement("employee");
    WriteValues(xml, packet.columns, e.values);
    // Every nested set is written, even when it has no rows.
    for (int i = 0; i < kNestedCount; ++i) {
      xml.writeStartElement("set");
      xml.writeAttribute("name", kNestedSets[size_t(i)]);
      for (const PacketValues& row : e.nested[size_t(i)]) {
        xml.writeStartElement("row");
        WriteValues(xml, packet.nested_columns[size_t(i)], row);
        xml.writeEndElement();
      }
      xml.writeEndElement();
    }
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndDocument();
  return bytes;
}

Packet DecodePacket(const QByteArray& bytes) {
  // Checked before parsing; a packet of exactly the maximum size is accepted.
  if (bytes.size() > kMaxPacketBytes) throw data::Exception("The file is too large.");
  return Decoder(bytes).Run();
}

void WritePacket(const Packet& packet, const QString& path) {
  // QSaveFile writes to a temporary file and replaces the target at commit(), so a failed or short
  // write leaves an existing file as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw data::Exception(QStringLiteral("Unable to write %1: %2").arg(path, file.errorString()));
  const QByteArray bytes = EncodePacket(packet);
  if (file.write(bytes) != bytes.size() || !file.commit())
    throw data::Exception(QStringLiteral("Unable to write %1: %2").arg(path, file.errorString()));
}

Packet ReadPacket(const QString& path) {
  QFile file(path);
  const auto refuse = [&path](const QString& why) {
    return data::Exception(
        QStringLiteral("The transfer file %1 cannot be read: %2").arg(path, why));
  };
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
    throw refuse(QStringLiteral("it does not exist or cannot be opened."));
  if (file.size() > kMaxPacketBytes) throw refuse(QStringLiteral("it is too large."));
  // Asks for one byte beyond the limit, so a file that grew after the size check is still refused
  // by DecodePacket instead of being cut silently.
  const QByteArray bytes = file.read(kMaxPacketBytes + 1);
  try {
    return DecodePacket(bytes);
  } catch (const data::Exception& e) {
    // Adds the path to the decoder's reason, which already ends as a sentence.
    throw refuse(e.Message());
  }
}

}  // namespace exchange
