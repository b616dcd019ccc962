// The import side of the transfer packets.
#include "exchange/dmImport.h"

#include <QFileInfo>
#include <QHash>

#include "core/dmDBF.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "data/data.h"

namespace exchange {
namespace {

const char* const kNestedFiles[kNestedCount] = {"TRANSACT", "EMPYEAR", "EMPADDR", "TSHEET"};

// The key columns a packet must carry, by set (employee first).
const std::array<QStringList, kNestedCount + 1> kKeys{
    QStringList{"SIGNATURE", "EMP_NUM", "LOC_CODE"}, QStringList{"SIGNATURE"},
    QStringList{"YEAR_CODE"}, QStringList{"ADDR_TYPE"}, QStringList{"JOB_CODE", "WORK_DATE"}};

std::unique_ptr<data::Table> OpenTable(const QString& file, const QString& index) {
  auto t = std::make_unique<data::Table>();
  t->SetDatabaseName(core::GlobalSettings().DataDir);
  t->SetTableName(file);
  t->SetIndexName(index);
  t->Open();
  return t;
}

// Maps a local field to the type letters that BuildPacket writes. Other kinds give '?', which is
// none of those letters, so CheckFits refuses an exported column that meets such a field.
char LocalType(const data::Field& f) {
  switch (f.DataType()) {
    case data::FieldType::kInteger:
    case data::FieldType::kFloat:
      return 'N';
    case data::FieldType::kDate:
      return 'D';
    case data::FieldType::kBoolean:
      return 'L';
    case data::FieldType::kMemo:
      return 'M';
    case data::FieldType::kString:
      return 'C';
    default:
      return '?';
  }
}

// Refuses a packet whose keys are missing or whose columns do not fit the
// local tables of the same name (type, and width of texts).
void CheckFits(const std::vector<PacketColumn>& columns, const QStringList& keys,
               data::Table& local, const QString& set) {
  for (const QString& key : keys)
    if (Packet::IndexOf(columns, key) < 0)
      throw data::Exception(QStringLiteral("The transfer file cannot be read: the set %1 has no "
                                           "column %2.")
                                .arg(set, key));
  // A column unknown here is passed over, as CopyFieldsExcept does later. A text may be narrower
  // than the local field but not wider: width 20 fits a field of 30, while 30 into 20 is refused
  // because values could be cut.
  for (const PacketColumn& c : columns) {
    const data::Field* f = local.FindField(c.name);
    if (!f) continue;
    if (LocalType(*f) != c.type || (c.type == 'C' && c.width > f->Size()))
      throw data::Exception(QStringLiteral("The transfer file cannot be read: column %1 of the "
                                           "set %2 does not fit this installation's tables.")
                                .arg(c.name, set));
  }
}

void CopyFieldsExcept(const std::vector<PacketColumn>& columns, const PacketValues& values,
                      data::Table& destination, const QStringList& except) {
  // `values` follows the order of `columns`. Null values are handed on too, not skipped; only
  // excluded, unknown and computed fields are left alone.
  for (size_t i = 0; i < columns.size(); ++i) {
    if (except.contains(columns[i].name, Qt::CaseInsensitive)) continue;
    data::Field* f = destination.FindField(columns[i].name);
    if (f && !f->IsComputed()) f->SetAsVariant(values[i]);
  }
}

QVariant ValueOf(const std::vector<PacketColumn>& columns, const PacketValues& values,
                 const QString& name) {
  const int i = Packet::IndexOf(columns, name);
  return i < 0 ? QVariant() : values[size_t(i)];
}

// The local tables and the employee maps of one import.
struct Local {
  std::unique_ptr<data::Table> employee = OpenTable("EMPLOYEE", "EMP_HID");
  // TRANSACT is opened twice: this one finds an absence by SIGNATURE, `last_trans` finds an
  // employee's highest TRANS_HID. Each keeps its own order and position.
  std::unique_ptr<data::Table> transact = OpenTable("TRANSACT", "SIGNATURE");
  std::unique_ptr<data::Table> last_trans = OpenTable("TRANSACT", "EMP_HID2");
  std::unique_ptr<data::Table> empyear = OpenTable("EMPYEAR", "EMP_HID");
  std::unique_ptr<data::Table> empaddr = OpenTable("EMPADDR", "EMP_HID");
  std::unique_ptr<data::Table> tsheet = OpenTable("TSHEET", "EMP_HID");
  QHash<QString, qint64> by_signature, by_number;

  Local() {
    // Blank signatures and numbers stay out of the maps, so they cannot match. If two local rows
    // share a value, the one read later wins.
    employee->ForEachRow([this] {
      const qint64 id = employee->FieldByName("EMP_HID").AsInteger();
      const QString sig = employee->FieldByName("SIGNATURE").AsString().trimmed();
      const QString num = employee->FieldByName("EMP_NUM").AsString().trimmed();
      if (!sig.isEmpty()) by_signature.insert(sig, id);
      if (!num.isEmpty()) by_number.insert(num, id);
    });
  }
  data::Table* Nested(int i) {
    // The order must be that of the packet's nested sets, since ImportPacket passes the same set
    // numbers to this and to PostKeyed.
    data::Table* tables[kNestedCount] = {transact.get(), empyear.get(), empaddr.get(),
                                         tsheet.get()};
    return tables[i];
  }
};

void PostAbsences(Local& l, const Packet& p, const PacketEmployee& e, qint64 id) {
  const auto& cols = p.nested_columns[0];
  // Read once, then counted on in memory: with 7 as the last number, two new absences get 8 and 9,
  // and an updated one in between uses none. An employee without absences starts from 0.
  qint64 last =
      l.last_trans->SeekLast({id}) ? l.last_trans->FieldByName("TRANS_HID").AsInteger() : 0;
  for (const PacketValues& row : e.nested[0]) {
    const QString sig = ValueOf(cols, row, "SIGNATURE").toString().trimmed();
    // The signature is sought among the absences of all employees. A match keeps its EMP_HID,
    // TRANS_HID and SIGNATURE, which the copy below leaves out.
    if (!sig.isEmpty() && l.transact->FindKey({sig})) {
      l.transact->Edit();
    } else {
      l.transact->Append();
      l.transact->FieldByName("EMP_HID").SetAsInteger(id);
      l.transact->FieldByName("TRANS_HID").SetAsInteger(++last);
      // A blank signature is replaced by one made from the employee and the new number, so the row
      // can be matched from then on.
      l.transact->FieldByName("SIGNATURE")
          .SetAsString(sig.isEmpty() ? core::TOurRecordSignature({id, last}).Signature() : sig);
    }
    CopyFieldsExcept(cols, row, *l.transact, {"EMP_HID", "TRANS_HID", "SIGNATURE"});
    l.transact->Post();
  }
}

// Holiday years, addresses, time sheets: matched on (employee, key columns).
void PostKeyed(Local& l, const Packet& p, const PacketEmployee& e, qint64 id, int set,
               const QStringList& keys) {
  const auto& cols = p.nested_columns[size_t(set)];
  data::Table& t = *l.Nested(set);
  for (const PacketValues& row : e.nested[size_t(set)]) {
    QVariantList key{id};
    QVariantList values;
    // The values follow the order of `keys`. For time sheets values[0] is therefore the job and
    // values[1] the date, as the code below assumes.
    for (const QString& k : keys) values << ValueOf(cols, row, k);
    // Time sheets: the tag holds the date, the job is compared on the rows of that date.
    key << (set == 3 ? values[1] : values[0]);
    // Without a valid date a time sheet has no key to be found or stored under, so the row is
    // dropped.
    if (set == 3 && !values[1].toDate().isValid()) continue;
    bool found = t.FindKey(key);
    // Walks on through the rows of one employee and date until the job fits. If FindKey stands on
    // job 3 and the packet row is for job 5, Next moves on; leaving the employee or the date ends
    // the search and a row is appended.
    while (found && set == 3 && t.FieldByName("JOB_CODE").AsInteger() != values[0].toLongLong()) {
      t.Next();
      found = !t.Eof() && t.FieldByName("EMP_HID").AsInteger() == id &&
              t.FieldByName("WORK_DATE").AsDate() == values[1].toDate();
    }
    if (found) {
      t.Edit();
    } else {
      t.Append();
      t.FieldByName("EMP_HID").SetAsInteger(id);
      // Key columns are set only on a new row; the copy below excludes them, so an update cannot
      // move a row to another key.
      for (int i = 0; i < keys.size(); ++i) t.FieldByName(keys[i]).SetAsVariant(values[i]);
    }
    CopyFieldsExcept(cols, row, t, QStringList{"EMP_HID"} + keys);
    t.Post();
  }
}

}  // namespace

PacketImportResult TImportDataModule::ImportPacket(const QString& file_name) {
  const Packet packet = ReadPacket(file_name);
  PacketImportResult result = ImportPacket(packet);
  // Reached only when the import returned normally; an exception on the way leaves no audit entry.
  numbers_.WriteAudit(QStringLiteral("Imported data from %1").arg(QFileInfo(file_name).fileName()));
  return result;
}

PacketImportResult TImportDataModule::ImportPacket(const Packet& packet) {
  Local l;
  // Every set is checked before the first row is posted, so a packet that does not fit changes
  // nothing.
  CheckFits(packet.columns, kKeys[0], *l.employee, "employee");
  for (int i = 0; i < kNestedCount; ++i)
    CheckFits(packet.nested_columns[size_t(i)], kKeys[size_t(i) + 1], *l.Nested(i),
              kNestedSets[size_t(i)]);
  const qint64 site = core::GlobalSettings().DefaultLocation;
  const auto& cols = packet.columns;
  PacketImportResult result;
  for (const PacketEmployee& e : packet.employees) {
    if (site != 0 && ValueOf(cols, e.values, "LOC_CODE").toLongLong() != site) continue;
    ++result.employees;
    // Called when the employee is counted, before its rows are written. The total includes
    // employees of other locations, so at a fixed site the count can end below it.
    if (OnProgress) OnProgress(result.employees, int(packet.employees.size()));
    const QString sig = ValueOf(cols, e.values, "SIGNATURE").toString().trimmed();
    const QString num = ValueOf(cols, e.values, "EMP_NUM").toString().trimmed();
    qint64 id = sig.isEmpty() ? 0 : l.by_signature.value(sig, 0);
    const qint64 holder = num.isEmpty() ? 0 : l.by_number.value(num, 0);
    // The number may be free or belong to the matched employee. If the signature leads to employee
    // 4 and the number to employee 9, the record is left out; with an unknown signature `id` is 0,
    // so any holder blocks it.
    if (holder != 0 && holder != id) {
      result.problems << QStringLiteral(
                             "Employee %1 %2 %3 was not imported: another employee "
                             "here has that number.")
                             .arg(num, ValueOf(cols, e.values, "FIRSTNAME").toString().trimmed(),
                                  ValueOf(cols, e.values, "SURNAME").toString().trimmed());
      continue;
    }
    data::Table& emp = *l.employee;
    if (id != 0 && emp.FindKey({id})) {
      // Gives up the old number, so that a later employee of the same packet may take it. The new
      // one is entered after the post.
      l.by_number.remove(emp.FieldByName("EMP_NUM").AsString().trimmed());
      emp.Edit();
    } else {
      // Also reached when the map knew the signature but the row is no longer found: the employee
      // then gets a new EMP_HID.
      id = numbers_.NextNumber(QStringLiteral("EMPLOYEE"));
      emp.Append();
      emp.FieldByName("EMP_HID").SetAsInteger(id);
      emp.FieldByName("SIGNATURE")
          .SetAsString(sig.isEmpty() ? core::TOurRecordSignature({id}).Signature() : sig);
    }
    CopyFieldsExcept(cols, e.values, emp, {"EMP_HID", "RATE", "SIGNATURE"});
    emp.Post();
    // Keeps the map in step with the table: a second packet row with this signature updates the
    // employee instead of adding another.
    l.by_signature.insert(emp.FieldByName("SIGNATURE").AsString().trimmed(), id);
    if (!num.isEmpty()) l.by_number.insert(num, id);
    // The nested rows are stored under `id`, so they follow once the employee is posted.
    PostAbsences(l, packet, e, id);
    PostKeyed(l, packet, e, id, 1, {"YEAR_CODE"});
    PostKeyed(l, packet, e, id, 2, {"ADDR_TYPE"});
    PostKeyed(l, packet, e, id, 3, {"JOB_CODE", "WORK_DATE"});
  }
  return result;
}

}  // namespace exchange
