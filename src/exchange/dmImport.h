// TImportDataModule: reads a transfer packet into the local tables, matching
// employees and absences on SIGNATURE (a blank one never matches), holiday
// years on (employee, YEAR_CODE), addresses on (employee, ADDR_TYPE) and time
// sheets on (employee, JOB_CODE, WORK_DATE), so that reading a packet again
// updates in place. New employees get EMP_HID from NextNumber (which retries
// the counter's lock), new absences the employee's next TRANS_HID; a packet
// employee whose EMP_NUM another local employee holds is reported and left
// out. A fixed site (GlobalSettings().DefaultLocation not 0) reads only the
// rows of its location. Local RATE, EMP_HID and keys are kept.
//
// The packet is checked whole (ReadPacket) before anything is written.
// Thread-safety: none. Failure: data::Exception (unreadable packet: nothing
// written) or engine errors while writing (rows already posted stay).
#pragma once

#include <functional>

#include <QString>
#include <QStringList>

#include "exchange/packet.h"

namespace core {
class TDBFDataModule;
}

namespace exchange {

struct PacketImportResult {
  int employees = 0;     // counted (imported or reported)
  QStringList problems;  // one line per employee left out
};

class TImportDataModule {
 public:
  // `numbers` issues EMP_HID (NextNumber) and writes nothing else.
  explicit TImportDataModule(core::TDBFDataModule& numbers) : numbers_(numbers) {}
  // After each counted employee: (done, total).
  std::function<void(int, int)> OnProgress;
  PacketImportResult ImportPacket(const QString& file_name);
  PacketImportResult ImportPacket(const Packet& packet);

 private:
  core::TDBFDataModule& numbers_;
};

}  // namespace exchange
