/*
 * Renders numbers and dates as text by interpreting a format string at each call; nothing is
 * cached or shared. For a number, FormatFloat picks a section by sign, ParsePattern reduces it to
 * digit counts and literals, and ApplyPattern lays out the absolute value, leaving the sign to
 * FormatFloat. Dates and date-times both run through FormatParts, which walks the format from left
 * to right and hands each run of letters to AppendPart. Month and day names come from the English
 * tables here, not from the locale.
 */
#include "data/format.h"

#include <cmath>

#include <QStringList>

namespace data {
namespace {

const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};
const char* const kShortDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kLongDays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                 "Friday", "Saturday", "Sunday"};

bool IsQuote(QChar c) { return c == u'"' || c == u'\''; }

// Splits on ';' outside quotes.
QStringList Sections(const QString& format) {
  // Starting with one empty entry means the result has at least one section, which FormatFloat
  // relies on when it takes sections[0].
  QStringList out{QString()};
  QChar quote;
  for (QChar c : format) {
    // A null quote means outside quotes. The quote marks themselves are copied too, because
    // ParsePattern must still see which characters are quoted; Literal drops them later.
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (IsQuote(c)) {
      quote = c;
    } else if (c == u';') {
      out.append(QString());
      continue;
    }
    out.last().append(c);
  }
  return out;
}

bool IsPlaceholder(QChar c) { return c == u'0' || c == u'#' || c == u'.' || c == u','; }

// Literal text of a prefix or suffix: quotes removed.
QString Literal(const QString& text) {
  QString out;
  QChar quote;
  for (QChar c : text) {
    // Only the mark that opened the text closes it, so an apostrophe inside double quotes is kept
    // as a character.
    if (!quote.isNull()) {
      if (c == quote) {
        quote = QChar();
      } else {
        out.append(c);
      }
    } else if (IsQuote(c)) {
      quote = c;
    } else {
      out.append(c);
    }
  }
  return out;
}

// A number section in digested form. int_min is the least count of integer digits; the fraction is
// rounded to frac_max digits and then loses trailing zeros down to frac_min. "#,##0.0#" gives
// int_min 1, thousands true, frac_min 1 and frac_max 2.
struct NumberPattern {
  QString prefix, suffix;
  int int_min = 0;
  bool thousands = false;
  int frac_min = 0;
  int frac_max = 0;
};

NumberPattern ParsePattern(const QString& section) {
  NumberPattern p;
  // The first pass finds the outermost unquoted placeholders. What lies outside them is literal
  // text, so this has to be known before the digits are counted.
  int first = -1, last = -1;
  QChar quote;
  for (int i = 0; i < section.size(); ++i) {
    const QChar c = section[i];
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (IsQuote(c)) {
      quote = c;
    } else if (IsPlaceholder(c)) {
      if (first < 0) first = i;
      last = i;
    }
  }
  // A section without placeholders is all literal, such as the "zero" in "0.0;(0.0);zero".
  if (first < 0) {
    p.prefix = Literal(section);
    return p;
  }
  p.prefix = Literal(section.left(first));
  p.suffix = Literal(section.mid(last + 1));
  bool in_fraction = false;
  for (int i = first; i <= last; ++i) {
    const QChar c = section[i];
    if (c == u'.') {
      in_fraction = true;
    } else if (c == u',') {
      if (!in_fraction) p.thousands = true;
    } else if (c == u'0' || c == u'#') {
      if (in_fraction) {
        ++p.frac_max;
        // A '0' forces every fraction place up to its own, so the last one decides: "0.0#0" gives
        // frac_min 3.
        if (c == u'0') p.frac_min = p.frac_max;
      } else if (c == u'0') {
        ++p.int_min;
      }
    }
  }
  return p;
}

QString Group(const QString& digits) {
  QString out;
  const int n = int(digits.size());
  for (int i = 0; i < n; ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three: "1234567" gets
    // one before the 2 and one before the 5.
    if (i > 0 && (n - i) % 3 == 0) out.append(u',');
    out.append(digits[i]);
  }
  return out;
}

QString ApplyPattern(const NumberPattern& p, double magnitude) {
  // Scaling to a whole number first lets one rounding settle all digits, carries included. With
  // two places 0.125 becomes 12.5, rounds to 13 and ends as "0.13".
  const double scaled = std::round(magnitude * std::pow(10.0, p.frac_max));
  QString digits = QString::number(scaled, 'f', 0);
  while (digits.size() < p.frac_max + 1) digits.prepend(u'0');
  // The digit string was padded to at least frac_max + 1 characters so that this split leaves an
  // integer digit. For 0.05 with "0.00", "5" became "005" and splits into "0" and "05".
  QString whole = digits.left(digits.size() - p.frac_max);
  QString frac = digits.right(p.frac_max);
  while (frac.size() > p.frac_min && frac.endsWith(u'0')) frac.chop(1);
  while (whole.size() > 1 && whole.startsWith(u'0')) whole.remove(0, 1);
  // With no '0' in the integer part a lone zero disappears: 0.05 with "#.00" gives ".05".
  if (whole == u"0" && p.int_min == 0) whole.clear();
  while (whole.size() < p.int_min) whole.prepend(u'0');
  // Grouping follows the zero padding, so padded zeros are grouped as well: 42 with "0,000" gives
  // "0,042".
  if (p.thousands) whole = Group(whole);
  QString out = p.prefix + whole;
  if (!frac.isEmpty()) out += u'.' + frac;
  return out + p.suffix;
}

// `lower` must be a lower-case letter, as only the format's characters are folded.
int RunLength(const QString& f, int i, QChar lower) {
  int n = 0;
  while (i + n < f.size() && f[i + n].toLower() == lower) ++n;
  return n;
}

QString Two(int v) { return QString::number(v).rightJustified(2, u'0'); }

}  // namespace

QString FormatFloat(const QString& format, double value) {
  if (format.isEmpty()) return QString::number(value, 'g', 15);
  const QStringList sections = Sections(format);
  QString section = sections[0];
  bool minus = value < 0;
  // An empty or absent section falls back to the first. Choosing the second section drops the
  // minus sign, since that section shows the sign in its own way: -2.5 with "0.0;(0.0)" gives
  // "(2.5)".
  if (value == 0 && sections.size() >= 3 && !sections[2].isEmpty()) {
    section = sections[2];
    minus = false;
  } else if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty()) {
    section = sections[1];
    minus = false;
  }
  const NumberPattern pattern = ParsePattern(section);
  QString text = ApplyPattern(pattern, std::fabs(value));
  // No minus sign for a value that rounds to zero.
  if (minus && std::round(std::fabs(value) * std::pow(10.0, pattern.frac_max)) != 0) {
    // The sign goes before the literal prefix: -5 with "$0.00" gives "-$5.00".
    text.prepend(u'-');
  }
  return text;
}

namespace {

// Declared ahead because the calls form a circle: FormatDate uses FormatParts, which reaches
// AppendPart, which calls FormatDate for whole-date parts.
QString FormatParts(const QString& format, const QDate& date, const QTime& time);

}  // namespace

// A date alone needs no QDateTime: building one converts through the local
// time zone, which costs more than the formatting itself.
QString FormatDate(const QString& format, const QDate& date) {
  if (!date.isValid()) return {};
  // The time is midnight, so hour letters in a date-only format print as 00, or as 12 on the
  // twelve-hour clock.
  return FormatParts(format, date, QTime(0, 0));
}

namespace {

// Appends the text of a run of `n` letters `lc` (lower case) of a date format.
void AppendPart(QChar lc, int n, const QDate& d, const QTime& t, bool minutes, bool twelve,
                QString* out) {
  if (lc == u'd') {
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, hence the - 1 into the tables. Five or
    // more d's format a whole date through FormatDate; those formats hold no run longer than four,
    // so the recursion stops after one level.
    if (n == 1)
      *out += QString::number(d.day());
    else if (n == 2)
      *out += Two(d.day());
    else if (n == 3)
      *out += QLatin1String(kShortDays[d.dayOfWeek() - 1]);
    else if (n == 4)
      *out += QLatin1String(kLongDays[d.dayOfWeek() - 1]);
    else if (n == 5)
      *out += FormatDate(ShortDateFormat(), d);
    else
      *out += FormatDate(QStringLiteral("d mmmm yyyy"), d);
  } else if (lc == u'n' || (lc == u'm' && minutes)) {
    *out += n == 1 ? QString::number(t.minute()) : Two(t.minute());
  } else if (lc == u'm') {
    if (n <= 2)
      *out += n == 1 ? QString::number(d.month()) : Two(d.month());
    else
      *out += QLatin1String((n == 3 ? kShortMonths : kLongMonths)[d.month() - 1]);
  } else if (lc == u'y') {
    *out += n <= 2 ? Two(d.year() % 100) : QString::number(d.year()).rightJustified(4, u'0');
  } else if (lc == u'h') {
    // On the twelve-hour clock hours 0 and 12 both show as 12, and 13 shows as 1.
    const int h = twelve ? (t.hour() % 12 == 0 ? 12 : t.hour() % 12) : t.hour();
    *out += n == 1 ? QString::number(h) : Two(h);
  } else if (lc == u's') {
    *out += n == 1 ? QString::number(t.second()) : Two(t.second());
  } else if (lc == u'z') {
    *out += n < 3 ? QString::number(t.msec()) : QString::number(t.msec()).rightJustified(3, u'0');
  } else if (lc == u'c') {
    *out += FormatDate(ShortDateFormat(), d);
  }
}

bool IsDateLetter(QChar lc) {
  return lc == u'd' || lc == u'm' || lc == u'y' || lc == u'h' || lc == u'n' || lc == u's' ||
         lc == u'z' || lc == u'c';
}

QString FormatParts(const QString& format, const QDate& date, const QTime& time) {
  // Looked up before the loop because the hour usually stands before the marker that switches it
  // to the twelve-hour clock.
  const bool twelve = format.contains(QLatin1String("am/pm"), Qt::CaseInsensitive) ||
                      format.contains(QLatin1String("a/p"), Qt::CaseInsensitive);
  QString out;
  bool after_hour = false;  // an 'm' right after an hour is minutes
  for (int i = 0; i < format.size();) {
    const QChar c = format[i];
    const QChar lc = c.toLower();
    if (IsQuote(c)) {
      const int end = int(format.indexOf(c, i + 1));
      // A quote that is never closed takes the rest of the format as literal text.
      const int stop = end < 0 ? int(format.size()) : end;
      out += format.mid(i + 1, stop - i - 1);
      i = stop + 1;
      continue;
    }
    // Both markers are matched before single letters; otherwise the m's in "am/pm" would print as
    // months.
    if (format.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
      out += time.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
      i += 5;
      continue;
    }
    if (format.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
      out += time.hour() < 12 ? u'a' : u'p';
      i += 3;
      continue;
    }
    // Letters are taken as whole runs, since the length picks the form; 'c' is taken one at a
    // time.
    const int n = IsDateLetter(lc) && lc != u'c' ? RunLength(format, i, lc) : 1;
    if (IsDateLetter(lc)) {
      AppendPart(lc, n, date, time, after_hour, twelve, &out);
    } else {
      out += c;
    }
    // Spaces and colons keep the hour in force, any other character handled here ends it. In
    // "hh:mm dd/mm" the first mm is minutes and, as that m clears the flag, the second is the
    // month.
    if (lc != u' ' && lc != u':') after_hour = lc == u'h';
    i += n;
  }
  return out;
}

}  // namespace

QString FormatDateTime(const QString& format, const QDateTime& when) {
  if (!when.isValid()) return {};
  return FormatParts(format, when.date(), when.time());
}

}  // namespace data
