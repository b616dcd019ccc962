// The data-transfer packet: employee rows of one location, each with four
// nested sets (absences, holiday-year rows, addresses, time sheets), as an
// XML file (UTF-8) that describes its columns and their types.
//
//   <kivpacket version="1" employees="N">
//     <columns set="employee">  <column name="EMP_HID" type="N" width="10" decimals="0"/> ...
//     <columns set="cdsTransact"> ... (and cdsEmpYear, cdsEmpAddr, cdsTSheet)
//     <employee>
//       <f n="EMP_HID">12</f> ...                 (a null value has no <f>)
//       <set name="cdsTransact"><row><f n="...">...</f></row> ...</set> ...
//     </employee> ...
//   </kivpacket>
//
// Values: C and M as text (base64 of the UTF-8, attribute b64="1", when the
// text holds a carriage return or a character XML cannot carry), N as a
// decimal number, D as yyyy-MM-dd, L as T or F.
//
// WritePacket writes under a temporary name and renames it into place.
// ReadPacket checks the whole file before returning anything: its size, the
// structure, every column declaration, every value against its column's type
// and width, the declared employee count. Failure: data::Exception saying why
// ("... line 12: ..."). Thread-safety: none needed (no shared state).
#pragma once

#include <array>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace exchange {

inline constexpr int kNestedCount = 4;
// Nested set names, in packet order.
inline const std::array<QString, kNestedCount> kNestedSets{"cdsTransact", "cdsEmpYear",
                                                           "cdsEmpAddr", "cdsTSheet"};
inline constexpr qint64 kMaxPacketBytes = qint64(512) << 20;
inline constexpr int kMaxPacketRows = 5'000'000;  // employees and nested rows together

struct PacketColumn {
  QString name;     // upper case, up to 10 characters
  char type = 'C';  // C, N, D, L, M
  int width = 0;
  int decimals = 0;
};

// Values by column position; a null QVariant is an empty value. C and M are
// QString, N qint64 (no decimals) or double, D QDate, L bool.
using PacketValues = std::vector<QVariant>;

struct PacketEmployee {
  PacketValues values;
  std::array<std::vector<PacketValues>, kNestedCount> nested;
};

struct Packet {
  std::vector<PacketColumn> columns;  // the employee rows'
  std::array<std::vector<PacketColumn>, kNestedCount> nested_columns;
  std::vector<PacketEmployee> employees;

  // Position of column `name` (any case) in `columns` / the nested set; -1 when absent.
  static int IndexOf(const std::vector<PacketColumn>& columns, const QString& name);
};

QByteArray EncodePacket(const Packet& packet);
Packet DecodePacket(const QByteArray& bytes);  // data::Exception with the reason

void WritePacket(const Packet& packet, const QString& path);  // data::Exception
Packet ReadPacket(const QString& path);                       // data::Exception

}  // namespace exchange
