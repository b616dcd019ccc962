// Case without a locale: only the ASCII letters change, so Windows-1252
// letters in names stay as they are whatever the process's locale.
#include "xbase/ascii.h"

#include <gtest/gtest.h>

#include <clocale>

namespace xbase {
namespace {

TEST(AsciiTest, UpperLowerAndCompareTouchOnlyAsciiLetters) {
  std::setlocale(LC_ALL, "");  // as a Qt program does
  struct Case {
    std::string in, upper, lower;
  } cases[] = {
      {"employee.dbf", "EMPLOYEE.DBF", "employee.dbf"},
      {"Emp_Hid9", "EMP_HID9", "emp_hid9"},
      {"", "", ""},
      {"caf\xe9 \xc9t\xe9", "CAF\xe9 \xc9T\xe9", "caf\xe9 \xc9t\xe9"},  // é, É untouched
      {"[@`{]", "[@`{]", "[@`{]"},  // the neighbours of a-z, A-Z
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(AsciiUpper(c.in), c.upper);
    EXPECT_EQ(AsciiLower(c.in), c.lower);
    EXPECT_TRUE(EqualsIgnoreCase(c.in, c.upper));
    EXPECT_TRUE(EqualsIgnoreCase(c.lower, c.in));
  }
  EXPECT_FALSE(EqualsIgnoreCase("caf\xe9", "CAF\xc9"));
  EXPECT_FALSE(EqualsIgnoreCase("EMP", "EMP_HID"));
  EXPECT_FALSE(EqualsIgnoreCase("@", "`"));
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace xbase
