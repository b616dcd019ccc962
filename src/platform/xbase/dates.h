// Calendar dates as Julian day numbers, and their xBase texts.
//
// A date is an int32 Julian day number of the proleptic Gregorian calendar
// (2000-01-01 is 2451545, the numbering QDate::toJulianDay uses); 0 means a
// blank date. Texts handled: "yyyymmdd" (DTOS, the .DBF field bytes),
// "yyyy-mm-dd" (SQL) and "dd/mm/yyyy" (CTOD/DTOC). Valid years are 1..9999.
//
// Plain functions without state: thread-safe. Nothing throws; a text that is
// not a date makes the parse functions return false and store 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xbase {

struct CivilDate {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);  // 0 for a month outside 1..12
// True for a real day of years 1..9999.
bool IsValidDate(int year, int month, int day);

// REQUIRES: IsValidDate(year, month, day), else the result is meaningless.
int32_t JulianDay(int year, int month, int day);
// The calendar date of a Julian day; {0, 0, 0} for 0 (blank) or a day outside
// years 1..9999.
CivilDate CivilFromJulianDay(int32_t jd);
// 1 = Monday ... 7 = Sunday (as QDate::dayOfWeek); 0 for a blank date.
int DayOfWeek(int32_t jd);

// "yyyymmdd" -> *jd. Empty or all-blank text, and "00000000" (written by some
// tools), are the blank date (0, true). Anything else that is not 8 digits of a
// valid date: false, *jd = 0.
bool ParseDtos(std::string_view text, int32_t* jd);
// Same, but returns the day and gives up the flag: 0 for blank or invalid.
int32_t DtosToJulianDay(std::string_view text);
// Writes the 8 bytes of "yyyymmdd" (8 blanks for 0 or an out-of-range day).
void WriteDtos(int32_t jd, char* out8);
std::string JulianDayToDtos(int32_t jd);

// "yyyy-mm-dd"; empty for a blank date.
std::string JulianDayToIso(int32_t jd);
// "yyyy-mm-dd" -> *jd; empty text is blank (0, true); otherwise false on error.
bool ParseIso(std::string_view text, int32_t* jd);

// "dd/mm/yyyy"; "  /  /    " for a blank date.
std::string JulianDayToDmy(int32_t jd);
// "d/m/yyyy" with 1-2 digit day and month; a 2-digit year means 19yy.
// Surrounding blanks are ignored; blank text is (0, true); false on error.
bool ParseDmy(std::string_view text, int32_t* jd);

}  // namespace xbase
