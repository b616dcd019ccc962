// TFunlib: dates and working days.
#include <set>

#include "core/funlib.h"
#include "core/globals.h"
#include "data/query.h"
#include "data/table.h"

namespace core {

namespace {

// 1 = Sunday .. 7 = Saturday.
int WeekdayNumber(const QDate& date) { return date.dayOfWeek() % 7 + 1; }

// Indexed by WeekdayNumber(d) - 1, so SUN must stay first: Sunday is 1 and reads entry 0, Saturday
// is 7 and reads entry 6.
const char* const kWeekdayColumns[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

// Whole years from `date` to `today`, the month and day compared as dates of a
// leap year so that 29 February compares correctly.
int WholeYears(const QDate& date, const QDate& today) {
  int years = today.year() - date.year();
  // 1996 only serves as a leap year. From 29 February 2000 to 28 February 2001 the year difference
  // is 1, but 28 is before 29, so the result is 0; on 1 March 2001 it is 1.
  if (QDate(1996, today.month(), today.day()) < QDate(1996, date.month(), date.day())) --years;
  return years;
}

// The decimal number of a run of digits; EConvertError otherwise.
int DigitsToInt(const QString& digits, const QString& whole) {
  bool ok = false;
  const int value = digits.toInt(&ok);
  if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(whole));
  return value;
}

// QDate takes impossible parts without complaint and merely becomes invalid, so 31 April has to be
// turned into an EConvertError here.
QDate CheckedDate(int year, int month, int day, const QString& whole) {
  const QDate date(year, month, day);
  if (!date.isValid()) throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(whole));
  return date;
}

// The range runs on the HOL_DATE index, so only rows from `first` to `last` are walked. The set
// drops duplicate rows and makes the caller's lookup for each day cheap.
std::set<QDate> HolidaysBetween(const QDate& first, const QDate& last) {
  data::Table holiday;
  holiday.SetDatabaseName(GlobalSettings().DataDir);
  holiday.SetTableName(QStringLiteral("HOLIDAY"));
  holiday.SetReadOnly(true);
  holiday.SetIndexName(QStringLiteral("HOL_DATE"));
  holiday.Open();
  holiday.SetRange({first}, {last});
  std::set<QDate> dates;
  data::Field& date = holiday.FieldByName(QStringLiteral("HOL_DATE"));
  holiday.ForEachRow([&] { dates.insert(date.AsDate()); });
  holiday.Close();
  return dates;
}

}  // namespace

double TFunlib::CountWorkingDays(data::DataSet& grade, const QDate& first,
                                 const QDate& last) const {
  // A null or reversed period counts as no days and returns before HOLIDAY is opened.
  if (!first.isValid() || !last.isValid() || first > last) return 0;
  const std::set<QDate> holidays = HolidaysBetween(first, last);
  bool works[7];
  for (int i = 0; i < 7; ++i) {
    // The seven flags are read once, before the day loop, from the current row of `grade`; the
    // caller must have positioned it.
    works[i] = grade.FieldByName(QLatin1String(kWeekdayColumns[i])).AsString() == "Y";
  }
  double count = 0;
  // Both ends count. Monday to Sunday with SAT and SUN off and a holiday on Wednesday gives 4; a
  // holiday on a Saturday that is off changes nothing.
  for (QDate d = first; d <= last; d = d.addDays(1)) {
    if (!holidays.count(d) && works[WeekdayNumber(d) - 1]) count += 1;
  }
  return count;
}

bool TFunlib::IsNonWorkingDay(const QDate& date) const {
  // A null date has dayOfWeek() 0, which maps to 1, so it is answered as a Sunday, without a
  // query.
  const int weekday = WeekdayNumber(date);
  if (weekday == 1 || weekday == 7) return true;
  data::Query query;
  query.SetDatabaseName(GlobalSettings().DataDir);
  query.SetSQL(QStringLiteral("SELECT COUNT(*) AS TOT FROM HOLIDAY WHERE HOL_DATE = '%1'")
                   .arg(date.toString(QStringLiteral("yyyy-MM-dd"))));
  query.Open();
  const bool holiday = query.FieldByName(QStringLiteral("TOT")).AsInteger() >= 1;
  query.Close();
  return holiday;
}

QDate TFunlib::StartOfWeek(int first_day, const QDate& date) const {
  return StartOfWeek(first_day, date, QDate::currentDate());
}

QDate TFunlib::StartOfWeek(int first_day, const QDate& date, const QDate& today) const {
  QDate d = date;
  // A date in the last six days, or today, stands for the current week. With today Wednesday 10
  // January 2024 and Monday as first day, Friday 5 January moves to the 10th and gives Monday 8
  // January, not the 1st.
  if (today.addDays(-6) <= d && d <= today) d = today;
  if (first_day == 8) first_day = 1;
  if (first_day == 0) first_day = GlobalSettings().FirstDayOfWeek;
  // A first day outside 1..7 matches no weekday: one week back at most.
  for (int step = 0; step < 7; ++step) {
    if (WeekdayNumber(d) == first_day) return d;
    d = d.addDays(-1);
  }
  // No weekday matched: the caller's own date goes back, not the `today` it may have been replaced
  // by.
  return date;
}

QDate TFunlib::MaskToDate(const QString& mask, const QString& text) const {
  // The loop reads the text at each mask position, so a text shorter than the mask is padded
  // first.
  const QString padded = PadRight(text, int(mask.size()));
  QString day, month, year;
  for (int i = 0; i < mask.size(); ++i) {
    const QChar m = mask[i].toUpper();
    if (m == QLatin1Char('D')) day += padded[i];
    if (m == QLatin1Char('M')) month += padded[i];
    if (m == QLatin1Char('Y')) year += padded[i];
  }
  const int d = DigitsToInt(day, text);
  const int mo = DigitsToInt(month, text);
  int y = DigitsToInt(year, text);
  // One-digit values fall in the 2000s and two-digit ones in the 1900s: "07" gives 2007, "24"
  // gives 1924. Longer years stay as typed.
  if (y < 10) {
    y += 2000;
  } else if (y < 100) {
    y += 1900;
  }
  return CheckedDate(y, mo, d, text);
}

QString TFunlib::AgeText(const QDate& date) const { return AgeText(date, QDate::currentDate()); }

QString TFunlib::AgeText(const QDate& date, const QDate& today) const {
  if (!date.isValid() || date > today) return QString();
  const int years = WholeYears(date, today);
  // From 15 November 2020 to 10 January 2024 the years are 3; the months go 1 - 11 = -10, then -11
  // for the day, then 1 after adding 12: "3 years 1 month". Less than one month gives an empty
  // text.
  int months = today.month() - date.month();
  if (today.day() < date.day()) --months;
  if (months < 0) months += 12;
  QString text;
  if (years == 1) text = QStringLiteral("%1 year ").arg(years);
  if (years > 1) text = QStringLiteral("%1 years ").arg(years);
  if (months == 1) text += QStringLiteral("%1 month").arg(months);
  if (months > 1) text += QStringLiteral("%1 months").arg(months);
  return text;
}

int TFunlib::YearsSince(const QDate& date) const { return YearsSince(date, QDate::currentDate()); }

int TFunlib::YearsSince(const QDate& date, const QDate& today) const {
  return date.isValid() ? WholeYears(date, today) : 0;
}

QDate TFunlib::YMDToDate(const QString& s) const {
  // Only the first eight characters are checked and used, so a time may follow the date. isDigit()
  // also accepts digits of other scripts, hence the ASCII test. The eight blanks DateToYMD gives
  // for an empty date are refused.
  bool digits = s.size() >= 8;
  for (int i = 0; digits && i < 8; ++i) digits = s[i].isDigit() && s[i].unicode() < 128;
  if (!digits) throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(s));
  return CheckedDate(s.mid(0, 4).toInt(), s.mid(4, 2).toInt(), s.mid(6, 2).toInt(), s);
}

QString TFunlib::DateToYMD(const QDate& date) const {
  // The empty date keys as DTOS does: eight blanks.
  if (!date.isValid()) return QString(8, QLatin1Char(' '));
  return date.toString(QStringLiteral("yyyyMMdd"));
}

int TFunlib::DaysInMonth(int month, int year) const {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 29 : 28;
    default:
      return 31;
  }
}

// A null QDate orders before any valid date, so MinDate returns the null one and MaxDate the valid
// one.
QDate TFunlib::MinDate(const QDate& a, const QDate& b) const { return b < a ? b : a; }
QDate TFunlib::MaxDate(const QDate& a, const QDate& b) const { return b > a ? b : a; }

}  // namespace core
