// The column names the rules of the data module share, written once. Each is
// a column of at least one table of the catalogue (catalogue.h), which a test
// checks for every name of ColumnNames().
#pragma once

#include <QString>
#include <vector>

namespace core {

inline const QString kCarryFwd = QStringLiteral("CARRYFWD");
inline const QString kDuration = QStringLiteral("DURATION");
inline const QString kEmpHid = QStringLiteral("EMP_HID");
inline const QString kEmpNum = QStringLiteral("EMP_NUM");
inline const QString kEndDate = QStringLiteral("END_DATE");
inline const QString kGradeCode = QStringLiteral("GRADE_CODE");
inline const QString kLinkTo = QStringLiteral("LINKTO");
inline const QString kSignature = QStringLiteral("SIGNATURE");
inline const QString kStartDate = QStringLiteral("START_DATE");
inline const QString kTaken = QStringLiteral("TAKEN");
inline const QString kTransCode = QStringLiteral("TRANS_CODE");
inline const QString kTransHid = QStringLiteral("TRANS_HID");
inline const QString kWgHours = QStringLiteral("WGHOURS");
inline const QString kYearCode = QStringLiteral("YEAR_CODE");
inline const QString kYearEnd = QStringLiteral("YEAR_END");
inline const QString kYearStart = QStringLiteral("YEAR_START");

// Every name above.
inline std::vector<QString> ColumnNames() {
  return {kCarryFwd,  kDuration, kEmpHid,    kEmpNum,   kEndDate, kGradeCode, kLinkTo,  kSignature,
          kStartDate, kTaken,    kTransCode, kTransHid, kWgHours, kYearCode,  kYearEnd, kYearStart};
}

}  // namespace core
