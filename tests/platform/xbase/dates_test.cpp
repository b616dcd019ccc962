// Julian day numbers and the date texts.
#include "xbase/dates.h"

#include <gtest/gtest.h>

#include <string>

namespace xbase {
namespace {

// Date, day number and weekday are all literals, so each conversion is checked against a constant;
// an error shared by both directions would cancel out in a plain round trip.
struct KnownDay {
  int year, month, day;
  int32_t jd;
  int dow;  // 1 = Monday
};

// Fixed points of the numbering, across centuries and around leap days.
constexpr KnownDay kKnown[] = {
    {1, 1, 1, 1721426, 1},      {1582, 10, 15, 2299161, 5}, {1600, 2, 29, 2305507, 2},
    {1899, 12, 31, 2415020, 7}, {1900, 2, 28, 2415079, 3},  {1900, 3, 1, 2415080, 4},
    {1970, 1, 1, 2440588, 4},   {1999, 12, 31, 2451544, 5}, {2000, 1, 1, 2451545, 6},
    {2000, 2, 29, 2451604, 2},  {2024, 2, 29, 2460370, 4},  {2100, 3, 1, 2488129, 1},
    {9999, 12, 31, 5373484, 5},
};

TEST(Dates, KnownDays) {
  for (const KnownDay& k : kKnown) {
    SCOPED_TRACE(k.jd);
    EXPECT_EQ(JulianDay(k.year, k.month, k.day), k.jd);
    const CivilDate c = CivilFromJulianDay(k.jd);
    EXPECT_EQ(c.year, k.year);
    EXPECT_EQ(c.month, k.month);
    EXPECT_EQ(c.day, k.day);
    EXPECT_EQ(DayOfWeek(k.jd), k.dow);
  }
}

// Walks every day of years 1..9999, stepping the calendar by hand, so any slip
// in either conversion (leap rules of 100 and 400 years included) shows.
TEST(Dates, EveryDayRoundTrips) {
  int y = 1, m = 1, d = 1;
  for (int32_t jd = JulianDay(1, 1, 1); jd <= JulianDay(9999, 12, 31); ++jd) {
    const CivilDate c = CivilFromJulianDay(jd);
    // FAIL returns from the test at the first mismatch. The walk covers 3,652,059 days, and one
    // slip would otherwise repeat for the days after it.
    if (c.year != y || c.month != m || c.day != d || JulianDay(y, m, d) != jd) {
      FAIL() << "day " << jd << " is " << c.year << "-" << c.month << "-" << c.day << ", expected "
             << y << "-" << m << "-" << d;
    }
    // The expected date moves on after the check. From 28 February 1900, d becomes 29, which
    // exceeds 28, so the date turns to 1 March; from 31 December, m reaches 13 and the year
    // advances.
    if (++d > DaysInMonth(y, m)) {
      d = 1;
      if (++m > 12) m = 1, ++y;
    }
  }
  // The step after 31 December 9999 rolls into year 10000, which proves that the loop ended
  // exactly on the last day of the range.
  EXPECT_EQ(y, 10000);
}

TEST(Dates, OutOfRangeDaysAreBlank) {
  // The valid range is 1721426 to 5373484, so the two computed values lie one day outside each
  // end.
  for (int32_t jd : {0, -5, JulianDay(1, 1, 1) - 1, JulianDay(9999, 12, 31) + 1, INT32_MAX}) {
    EXPECT_EQ(CivilFromJulianDay(jd).year, 0) << jd;
    // The blank forms differ: Dtos text keeps its width of eight spaces, while ISO text is empty.
    EXPECT_EQ(JulianDayToDtos(jd), "        ") << jd;
    EXPECT_EQ(JulianDayToIso(jd), "") << jd;
  }
  EXPECT_EQ(DayOfWeek(0), 0);
}

TEST(Dates, Validity) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_TRUE(IsValidDate(2024, 2, 29));
  EXPECT_FALSE(IsValidDate(2023, 2, 29));
  EXPECT_FALSE(IsValidDate(2023, 4, 31));
  EXPECT_FALSE(IsValidDate(2023, 13, 1));
  EXPECT_FALSE(IsValidDate(2023, 0, 1));
  EXPECT_FALSE(IsValidDate(0, 1, 1));
  EXPECT_FALSE(IsValidDate(10000, 1, 1));
  EXPECT_EQ(DaysInMonth(2023, 13), 0);
}

// The flag and the day are separate because day 0 has two meanings: blank text gives true with 0,
// bad text gives false with 0.
struct TextCase {
  const char* text;
  bool ok;
  int32_t jd;
};

TEST(Dates, ParseDtos) {
  const TextCase cases[] = {
      {"20000101", true, 2451545},
      {"00010101", true, 1721426},
      {"99991231", true, 5373484},
      {"20240229", true, 2460370},
      {"", true, 0},
      {"        ", true, 0},
      {"00000000", true, 0},
      {"20230229", false, 0},
      {"20231301", false, 0},
      {"20230100", false, 0},
      {"2023011", false, 0},
      {"202301011", false, 0},
      {"2023-1-1", false, 0},
      {" 2023011", false, 0},
      {"abcdefgh", false, 0},
  };
  for (const TextCase& c : cases) {
    // Starting at -1 shows that the parser stores 0 even when it refuses the text.
    int32_t jd = -1;
    EXPECT_EQ(ParseDtos(c.text, &jd), c.ok) << c.text;
    EXPECT_EQ(jd, c.jd) << c.text;
    // This form has no success flag, so blank and malformed text both come back as 0.
    EXPECT_EQ(DtosToJulianDay(c.text), c.jd) << c.text;
  }
}

TEST(Dates, DtosTextRoundTrips) {
  for (const KnownDay& k : kKnown) {
    const std::string s = JulianDayToDtos(k.jd);
    EXPECT_EQ(DtosToJulianDay(s), k.jd) << s;
  }
  EXPECT_EQ(JulianDayToDtos(2451545), "20000101");
  EXPECT_EQ(JulianDayToDtos(1721426), "00010101");
  EXPECT_EQ(JulianDayToDtos(0), "        ");
}

TEST(Dates, IsoText) {
  EXPECT_EQ(JulianDayToIso(2460370), "2024-02-29");
  EXPECT_EQ(JulianDayToIso(1721426), "0001-01-01");
  const TextCase cases[] = {
      {"2024-02-29", true, 2460370}, {"", true, 0},          {"2023-02-29", false, 0},
      {"2024-2-29", false, 0},       {"20240229", false, 0}, {"2024/02/29", false, 0},
  };
  for (const TextCase& c : cases) {
    // -1 is no expected result, so an output left unwritten would show.
    int32_t jd = -1;
    EXPECT_EQ(ParseIso(c.text, &jd), c.ok) << c.text;
    EXPECT_EQ(jd, c.jd) << c.text;
  }
}

// Reading is looser than writing here: one-digit days and months, outer spaces and a two-digit
// year are taken, with 99 read as 1999. A three-digit year or an empty part between slashes is
// refused.
TEST(Dates, DmyText) {
  EXPECT_EQ(JulianDayToDmy(2460370), "29/02/2024");
  EXPECT_EQ(JulianDayToDmy(0), "  /  /    ");
  const TextCase cases[] = {
      {"29/02/2024", true, 2460370}, {"1/1/2000", true, 2451545}, {" 31/12/1999 ", true, 2451544},
      {"31/12/99", true, 2451544},   {"  /  /    ", true, 0},     {"", true, 0},
      {"29/02/2023", false, 0},      {"31-12-1999", false, 0},    {"31/12/199", false, 0},
      {"123/1/2000", false, 0},      {"1/1/20000", false, 0},     {"1/1", false, 0},
      {"1//2000", false, 0},         {"a/b/cccc", false, 0},
  };
  for (const TextCase& c : cases) {
    int32_t jd = -1;
    EXPECT_EQ(ParseDmy(c.text, &jd), c.ok) << c.text;
    EXPECT_EQ(jd, c.jd) << c.text;
  }
}

}  // namespace
}  // namespace xbase
