// Display formats of numbers and dates, in the classic format-string syntax.
//
// FormatFloat: "#,##0.00", "#0.000", "0.0;(0.0);zero": '0' a digit always
// shown, '#' a digit shown when significant, '.' the decimal point, ',' (in
// the integer part) thousands separators, "..." or '...' literal text, up to
// three sections for positive;negative;zero. Literal characters before the
// first and after the last digit placeholder are kept in place. Rounding is
// half away from zero. An empty format gives the shortest text of the number.
//
// FormatDate / FormatDateTime: d dd (day), ddd dddd (English short/long
// weekday), m mm (month), mmm mmmm (English short/long month name), yy,
// yyyy (a run of more than two y's is the four-digit year), h hh, n nn
// (minutes), s ss, am/pm; "/" is the date separator '/', quoted text is
// literal, anything else is copied. An 'm' right after an h is minutes. A
// null date gives "".
//
// Plain functions: thread-safe, nothing fails or throws.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace data {

QString FormatFloat(const QString& format, double value);
QString FormatDate(const QString& format, const QDate& date);
QString FormatDateTime(const QString& format, const QDateTime& when);
// The short date format of this system: "dd/mm/yyyy".
inline QString ShortDateFormat() { return QStringLiteral("dd/mm/yyyy"); }

}  // namespace data
