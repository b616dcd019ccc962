// The export side of the transfer packets.
#include "exchange/dmExport.h"

#include <QDir>

#include "core/globals.h"
#include "data/data.h"

namespace exchange {
namespace {

// The nested sets' tables, in kNestedSets order.
const char* const kNestedFiles[kNestedCount] = {"TRANSACT", "EMPYEAR", "EMPADDR", "TSHEET"};

// One opened table with the shape of its rows. `columns` and `fields` run in parallel: the same
// index names one column in both, and RowValues depends on that. The field pointers belong to
// `table`, so they are of use only while it stays open.
struct Source {
  std::unique_ptr<data::Table> table = std::make_unique<data::Table>();
  std::vector<PacketColumn> columns;
  std::vector<data::Field*> fields;
};

void OpenSource(Source& s, const QString& file, const QString& index) {
  s.table->SetDatabaseName(core::GlobalSettings().DataDir);
  s.table->SetTableName(file);
  s.table->SetIndexName(index);
  s.table->Open();
  for (int i = 0; i < s.table->FieldCount(); ++i) {
    data::Field& f = s.table->FieldAt(i);
    PacketColumn c;
    c.name = f.FieldName().toUpper();
    switch (f.DataType()) {
      case data::FieldType::kInteger:
      case data::FieldType::kFloat:
        c.type = 'N';
        break;
      case data::FieldType::kDate:
        c.type = 'D';
        break;
      case data::FieldType::kBoolean:
        c.type = 'L';
        break;
      case data::FieldType::kMemo:
        c.type = 'M';
        break;
      case data::FieldType::kString:
        c.type = 'C';
        break;
      default:
        // Skipping here, before both push_backs, keeps `columns` and `fields` the same length.
        continue;  // stored documents do not travel
    }
    c.width = c.type == 'D' ? 8 : c.type == 'L' ? 1 : c.type == 'M' ? 10 : f.Size();
    c.decimals = c.type == 'N' ? f.Decimals() : 0;
    s.columns.push_back(c);
    s.fields.push_back(&f);
  }
}

PacketValues RowValues(const Source& s) {
  PacketValues values(s.columns.size());
  for (size_t i = 0; i < s.fields.size(); ++i) {
    const data::Field& f = *s.fields[i];
    // A null field stays an invalid QVariant, so an empty number remains distinct from 0 and an
    // empty logical from false.
    if (f.IsNull()) continue;
    switch (s.columns[i].type) {
      case 'N':
        values[i] = s.columns[i].decimals == 0 ? QVariant(f.AsInteger()) : QVariant(f.AsFloat());
        break;
      case 'D':
        values[i] = f.AsDate();
        break;
      case 'L':
        values[i] = f.AsBoolean();
        break;
      default:
        values[i] = f.AsString();
    }
  }
  return values;
}

// The rows of `s` in its range [start, end] on the current order.
std::vector<PacketValues> RangeRows(Source& s, const QVariantList& start, const QVariantList& end) {
  // The range stays on the table until the next call replaces it; no matching row gives an empty
  // vector.
  std::vector<PacketValues> rows;
  s.table->SetRange(start, end);
  for (s.table->First(); !s.table->Eof(); s.table->Next()) rows.push_back(RowValues(s));
  return rows;
}

}  // namespace

QString PacketFileName(const QString& folder, const QString& abbreviate) {
  QString clean;
  // For example " A/B.1 " is trimmed, loses the slash and the dot, and ends as EXTAB1.XML.
  for (QChar c : abbreviate.trimmed())
    if (c.unicode() >= 0x20 && !QStringLiteral("/\\:*?\"<>|.").contains(c)) clean += c;
  // Dropping characters can bare a space at either end ("/ North" leaves " North"), hence the
  // second trim.
  clean = clean.trimmed();
  if (folder.trimmed().isEmpty())
    throw data::Exception(QStringLiteral("Choose the destination folder first."));
  if (clean.isEmpty())
    throw data::Exception(
        QStringLiteral("The location has no abbreviation to name the transfer file by."));
  QString dir = folder.trimmed();
  if (!dir.endsWith('/') && !dir.endsWith('\\')) dir += '/';
  return dir + "EXT" + clean + ".XML";
}

Packet TExportDataModule::BuildPacket(qint64 loc_code, const QDate& from, const QDate& to) const {
  Source employees;
  OpenSource(employees, "EMPLOYEE", "EMP_HID");
  std::array<Source, kNestedCount> nested;
  // The nested tables are opened once and only get a new range for each employee.
  for (int i = 0; i < kNestedCount; ++i) OpenSource(nested[size_t(i)], kNestedFiles[i], "EMP_HID");
  Packet packet;
  packet.columns = employees.columns;
  for (int i = 0; i < kNestedCount; ++i)
    packet.nested_columns[size_t(i)] = nested[size_t(i)].columns;
  const int rate = Packet::IndexOf(packet.columns, "RATE");
  data::Table& emp = *employees.table;
  for (emp.First(); !emp.Eof(); emp.Next()) {
    // The order is by EMP_HID, not by location, so the whole table is read and filtered here.
    if (emp.FieldByName("LOC_CODE").AsInteger() != loc_code) continue;
    PacketEmployee e;
    e.values = RowValues(employees);
    // Only the value is blanked. RATE stays among the columns, so the values still line up with
    // packet.columns.
    if (rate >= 0) e.values[size_t(rate)] = QVariant();  // no pay rate travels
    const qint64 id = emp.FieldByName("EMP_HID").AsInteger();
    // The first three sets are ranged on the employee alone. Time sheets, set 3, add the period,
    // which relies on the date following EMP_HID in the order of TSHEET.
    for (int i = 0; i < 3; ++i) e.nested[size_t(i)] = RangeRows(nested[size_t(i)], {id}, {id});
    e.nested[3] = RangeRows(nested[3], {id, from}, {id, to});
    packet.employees.push_back(std::move(e));
  }
  return packet;
}

int TExportDataModule::ExportLocation(qint64 loc_code, const QDate& from, const QDate& to,
                                      const QString& file_name) const {
  // The packet is complete in memory before WritePacket is called, so an error while reading the
  // tables leaves an existing file as it was.
  const Packet packet = BuildPacket(loc_code, from, to);
  WritePacket(packet, file_name);
  return int(packet.employees.size());
}

}  // namespace exchange
