// Julian day arithmetic (integer forms of the Fliegel / Van Flandern and
// Richards conversions) and the date texts.
#include "xbase/dates.h"

namespace xbase {
namespace {

// These bounds agree with JulianDay: for 1-1-1 it adds 307 + 1752000 + 1200 - 48 + 12 - 32045 =
// 1721426.
constexpr int32_t kFirstDay = 1721426;  // 0001-01-01
constexpr int32_t kLastDay = 5373484;   // 9999-12-31

bool IsBlank(std::string_view s) {
  for (char c : s) {
    if (c != ' ') return false;
  }
  return true;
}

// Reads n decimal digits at p; false when one is not a digit.
bool Digits(const char* p, int n, int* v) {
  int r = 0;
  for (int i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
    r = r * 10 + (p[i] - '0');
  }
  *v = r;
  return true;
}

// Fills from the right with leading zeros, so Put(7, 2, out) gives "07". It writes exactly n
// characters and no terminator; digits beyond n are dropped.
void Put(int v, int n, char* out) {
  for (int i = n - 1; i >= 0; --i, v /= 10) out[i] = char('0' + v % 10);
}

bool Make(int y, int m, int d, int32_t* jd) {
  if (!IsValidDate(y, m, d)) {
    *jd = 0;
    return false;
  }
  *jd = JulianDay(y, m, d);
  return true;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Reads 1..max_digits digits from s at *pos.
bool Number(std::string_view s, size_t* pos, int max_digits, int* v) {
  size_t start = *pos;
  int r = 0;
  // Stops after max_digits even if more digits follow; the caller then finds a digit where it
  // expects '/' or the end and rejects the text.
  while (*pos < s.size() && *pos - start < size_t(max_digits) && s[*pos] >= '0' && s[*pos] <= '9') {
    r = r * 10 + (s[*pos] - '0');
    ++*pos;
  }
  *v = r;
  return *pos > start;
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The 0 also makes IsValidDate reject a bad month, since no day is both >= 1 and <= 0.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && day >= 1 && day <= DaysInMonth(year, month);
}

int32_t JulianDay(int year, int month, int day) {
  // Counts the year from March, which puts the leap day last: a is 1 for January and February,
  // moving them to the year before. For 2000-01-01, a = 1, y = 6799, m = 10, and the sum is 307 +
  // 2481635 + 1699 - 67 + 16 - 32045 = 2451545.
  const int64_t a = (14 - month) / 12;
  const int64_t y = int64_t(year) + 4800 - a;
  const int64_t m = month + 12 * a - 3;
  return int32_t(day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045);
}

CivilDate CivilFromJulianDay(int32_t jd) {
  // Year 0 in the returned default is what the writers below test for to produce their blank text.
  if (jd < kFirstDay || jd > kLastDay) return {};
  const int64_t a = int64_t(jd) + 32044;
  // Peels off centuries (b), years (d), then months from March (m). For 2451545: a = 2483589, b =
  // 67, c = 36465, d = 99, e = 306, m = 10, giving day 1, month 1 and year 6700 + 99 - 4800 + 1 =
  // 2000.
  const int64_t b = (4 * a + 3) / 146097;
  const int64_t c = a - 146097 * b / 4;
  const int64_t d = (4 * c + 3) / 1461;
  const int64_t e = c - 1461 * d / 4;
  const int64_t m = (5 * e + 2) / 153;
  CivilDate out;
  out.day = int(e - (153 * m + 2) / 5 + 1);
  out.month = int(m + 3 - 12 * (m / 10));
  out.year = int(100 * b + d - 4800 + m / 10);
  return out;
}

int DayOfWeek(int32_t jd) {
  if (jd <= 0) return 0;
  // Day numbers divisible by 7 are Mondays: 2451545 % 7 is 5, so 2000-01-01 gives 6, Saturday.
  return jd % 7 + 1;
}

bool ParseDtos(std::string_view text, int32_t* jd) {
  *jd = 0;
  if (IsBlank(text) || text == "00000000") return true;
  int y, m, d;
  // The size test must stay first, as Digits reads fixed positions without a bounds check.
  if (text.size() != 8 || !Digits(text.data(), 4, &y) || !Digits(text.data() + 4, 2, &m) ||
      !Digits(text.data() + 6, 2, &d)) {
    return false;
  }
  return Make(y, m, d, jd);
}

int32_t DtosToJulianDay(std::string_view text) {
  int32_t jd;
  // The flag can be ignored because ParseDtos stores 0 before its first return, so jd is always
  // set.
  ParseDtos(text, &jd);
  return jd;
}

void WriteDtos(int32_t jd, char* out8) {
  const CivilDate c = CivilFromJulianDay(jd);
  if (c.year == 0) {
    for (int i = 0; i < 8; ++i) out8[i] = ' ';
    return;
  }
  Put(c.year, 4, out8);
  Put(c.month, 2, out8 + 4);
  Put(c.day, 2, out8 + 6);
}

std::string JulianDayToDtos(int32_t jd) {
  std::string s(8, ' ');
  WriteDtos(jd, s.data());
  return s;
}

std::string JulianDayToIso(int32_t jd) {
  const CivilDate c = CivilFromJulianDay(jd);
  if (c.year == 0) return std::string();
  std::string s = "0000-00-00";
  Put(c.year, 4, s.data());
  Put(c.month, 2, s.data() + 5);
  Put(c.day, 2, s.data() + 8);
  return s;
}

bool ParseIso(std::string_view text, int32_t* jd) {
  *jd = 0;
  if (text.empty()) return true;
  int y, m, d;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !Digits(text.data(), 4, &y) ||
      !Digits(text.data() + 5, 2, &m) || !Digits(text.data() + 8, 2, &d)) {
    return false;
  }
  return Make(y, m, d, jd);
}

std::string JulianDayToDmy(int32_t jd) {
  const CivilDate c = CivilFromJulianDay(jd);
  std::string s = "  /  /    ";
  if (c.year == 0) return s;
  Put(c.day, 2, s.data());
  Put(c.month, 2, s.data() + 3);
  Put(c.year, 4, s.data() + 6);
  return s;
}

bool ParseDmy(std::string_view text, int32_t* jd) {
  *jd = 0;
  text = TrimBlanks(text);
  // "/  /" is what trimming leaves of the blank text JulianDayToDmy writes, so blank dates survive
  // a round trip.
  if (text.empty() || text == "/  /") return true;
  size_t pos = 0;
  int d, m, y;
  // The increment inside the test steps over the slash once it has been compared, so the next
  // Number starts on the following digit.
  if (!Number(text, &pos, 2, &d) || pos >= text.size() || text[pos++] != '/') return false;
  if (!Number(text, &pos, 2, &m) || pos >= text.size() || text[pos++] != '/') return false;
  const size_t year_start = pos;
  if (!Number(text, &pos, 4, &y) || pos != text.size()) return false;
  // The count of digits decides, not the value: "1/2/99" is 1999, but "1/2/0099" is year 99. One
  // or three digits are refused.
  const size_t year_digits = pos - year_start;
  if (year_digits == 2) {
    y += 1900;
  } else if (year_digits != 4) {
    return false;
  }
  return Make(y, m, d, jd);
}

}  // namespace xbase
