// Display formats of numbers and dates.
#include <gtest/gtest.h>

#include "data/format.h"

namespace data {
namespace {

// Runs tables of format strings through FormatFloat, FormatDate and FormatDateTime and compares
// the exact text, including rounding, sections, quoted text and empty input.
TEST(FormatTest, Numbers) {
  struct Case {
    const char* format;
    double value;
    const char* text;
  };
  // One comma groups all the thousands. A 0 forces a digit and a # shows it only when needed, but
  // whole digits are not cut: 1234567 under "00000" stays complete. Sections split by semicolons
  // serve positive, negative and zero values.
  const Case cases[] = {
      {"###,##0.00", 1234.5, "1,234.50"},
      {"###,##0.00", 1234567.891, "1,234,567.89"},
      {"###,##0.00", 0, "0.00"},
      {"###,##0.00", -1234.5, "-1,234.50"},
      {"#0.000", 1.5, "1.500"},
      {"#0.000", 0.0005, "0.001"},  // half away from zero
      {"0.##", 2.5, "2.5"},
      {"0.##", 2, "2"},
      {"#.##", 0.25, ".25"},
      {"00000", 42, "00042"},
      {"00000", 1234567, "1234567"},
      {"#0.0", -0.04, "0.0"},  // no minus sign for a value shown as zero
      {"0.0;(0.0);'nil'", -2.5, "(2.5)"},
      {"0.0;(0.0);'nil'", 0, "nil"},
      {"'EUR '0.00", 3, "EUR 3.00"},
      {"0.00 'days'", 1.5, "1.50 days"},
      {"", 10.5, "10.5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFloat(c.format, c.value), c.text) << c.format << " " << c.value;
  }
}

TEST(FormatTest, Dates) {
  // Day and month are different single digits, so missing padding or a swap of the two shows in
  // the text.
  const QDate d(2024, 3, 5);  // a Tuesday
  struct Case {
    const char* format;
    const char* text;
  };
  const Case cases[] = {
      {"dd/mm/yyyy", "05/03/2024"},
      {"d/m/yy", "5/3/24"},
      {"d mmm yyyy", "5 Mar 2024"},
      {"dd mmm yyyy", "05 Mar 2024"},
      {"d mmmm yyyyy", "5 March 2024"},
      {"dddd d mmmm yyyy", "Tuesday 5 March 2024"},
      {"ddd", "Tue"},
      {"yyyymmdd", "20240305"},
      {"'week of' d mmm", "week of 5 Mar"},
      {"ddddd", "05/03/2024"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDate(c.format, d), c.text) << c.format;
  // An invalid date gives an empty text.
  EXPECT_EQ(FormatDate("dd/mm/yyyy", QDate()), "");
  const QDateTime when(d, QTime(14, 7, 9));
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy  hh:nn", when), "05/03/2024  14:07");
  // After hours, mm means minutes: 07 here, not month 03. With am/pm the hour follows the 12-hour
  // clock, so 14 becomes 2.
  EXPECT_EQ(FormatDateTime("hh:mm:ss", when), "14:07:09");
  EXPECT_EQ(FormatDateTime("h:nn am/pm", when), "2:07 pm");
}

}  // namespace
}  // namespace data
