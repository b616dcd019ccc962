// TExportDataModule: writes the transfer packet of one location: its
// employees (with an empty RATE) and, for each, the absences, holiday-year
// rows, addresses and the time sheets of a period.
//
// Reads the data directory of GlobalSettings() through plain tables, past
// the rules. Thread-safety: none. Failure: data::Exception with the message
// (no folder, no abbreviation, the file could not be written); engine errors
// as data::EDatabaseError. An existing packet is replaced only by a complete one.
#pragma once

#include <QDate>
#include <QString>

#include "exchange/packet.h"

namespace exchange {

// "<folder>/EXT<abbreviation>.XML": the abbreviation trimmed and cleaned of
// path and control characters. data::Exception when the folder or the
// cleaned abbreviation is empty.
QString PacketFileName(const QString& folder, const QString& abbreviate);

class TExportDataModule {
 public:
  // The packet of location `loc_code`: time sheets from `from` to `to`, both included.
  Packet BuildPacket(qint64 loc_code, const QDate& from, const QDate& to) const;
  // Builds and writes the packet; returns the number of employee rows.
  int ExportLocation(qint64 loc_code, const QDate& from, const QDate& to,
                     const QString& file_name) const;
};

}  // namespace exchange
