// Date routines and working days.
#include <gtest/gtest.h>

#include "core/funlib.h"
#include "data/table.h"
#include "funlib_env.h"

namespace core {
namespace {

using funlib_testing::FunlibTest;

// Checks the date conversions, the age arithmetic and the counting of working days. The plain TEST
// cases need no tables or settings, while the TEST_F cases use the fixture's folders for a HOLIDAY
// and a GRADES table. Where a result depends on the current day, the test passes that day as an
// argument, so the outcomes don't change with the clock.
const TFunlib& F() { return RoutineLibrary(); }

TEST(FunlibDates, DaysInMonthAndYmd) {
  // 1900 is divisible by 100 but not by 400, so it is no leap year; 2000 is divisible by 400 and
  // is one.
  EXPECT_EQ(F().DaysInMonth(2, 1900), 28);
  EXPECT_EQ(F().DaysInMonth(2, 2000), 29);
  EXPECT_EQ(F().DaysInMonth(2, 2004), 29);
  EXPECT_EQ(F().DaysInMonth(2, 2023), 28);
  EXPECT_EQ(F().DaysInMonth(4, 2023), 30);
  EXPECT_EQ(F().DaysInMonth(12, 2023), 31);

  EXPECT_EQ(F().DateToYMD(QDate(2007, 3, 5)), "20070305");
  // A null date gives eight blanks, the same width as a real YYYYMMDD value.
  EXPECT_EQ(F().DateToYMD(QDate()), "        ");
  EXPECT_EQ(F().YMDToDate("20070305"), QDate(2007, 3, 5));
  // In turn: a day February lacks, seven characters, a letter O among the digits, empty text, and
  // month 13. Each must throw and not be adjusted to a nearby date.
  for (const char* bad : {"20070230", "2007035", "2007O305", "", "20071305"}) {
    EXPECT_THROW(F().YMDToDate(bad), EConvertError) << bad;
  }

  const QDate a(2020, 1, 1), b(2021, 1, 1);
  EXPECT_EQ(F().MinDate(a, b), a);
  EXPECT_EQ(F().MinDate(b, a), a);
  EXPECT_EQ(F().MaxDate(a, b), b);
  EXPECT_EQ(F().MaxDate(b, a), b);
}

TEST(FunlibDates, MaskToDate) {
  struct Case {
    const char* mask;
    const char* text;
    QDate want;
  } cases[] = {
      {"MM/DD/YY", "03/15/07", QDate(2007, 3, 15)},
      {"MM/DD/YY", "03/15/45", QDate(1945, 3, 15)},
      {"YYYYMMDD", "20070315", QDate(2007, 3, 15)},
      {"dd/mm/yy", "15/03/07", QDate(2007, 3, 15)},
      {"DDMMYYYY", "01022150", QDate(2150, 2, 1)},
      {"MM/DD/YY", "03/15/10", QDate(1910, 3, 15)},
      {"DD.MM.YYYY", "29.02.2000", QDate(2000, 2, 29)},
  };
  // Two-digit years are split between centuries: 07 becomes 2007, while 10 and 45 become 1910 and
  // 1945. Four-digit years are taken as written, and the mask letters work in either case.
  for (const Case& c : cases) EXPECT_EQ(F().MaskToDate(c.mask, c.text), c.want) << c.text;
  // Not digits, a short text (padded with blanks), an impossible date.
  for (const char* bad : {"AB/15/07", "03/1", "02/30/07", "13/01/07"}) {
    EXPECT_THROW(F().MaskToDate("MM/DD/YY", bad), EConvertError) << bad;
  }
}

TEST(FunlibDates, AgeTextAndYearsSince) {
  struct Case {
    QDate born, today;
    const char* want;
  } cases[] = {
      {QDate(1960, 5, 10), QDate(2001, 5, 9), "40 years 11 months"},
      {QDate(2000, 11, 18), QDate(2001, 12, 18), "1 year 1 month"},
      {QDate(1999, 6, 1), QDate(2001, 6, 1), "2 years "},
      {QDate(2001, 4, 3), QDate(2001, 6, 3), "2 months"},
      {QDate(2001, 6, 1), QDate(2001, 6, 15), ""},  // two weeks ago
      {QDate(1996, 2, 29), QDate(2001, 2, 28), "4 years 11 months"},
      {QDate(1996, 2, 29), QDate(2001, 3, 1), "5 years "},
      {QDate(2001, 6, 16), QDate(2001, 6, 15), ""},  // in the future
      {QDate(), QDate(2001, 6, 15), ""},
  };
  // Only completed months count: from 10 May 1960 to 9 May 2001 is one day short of 41 years,
  // hence 40 years 11 months. With no months left over the text keeps the blank after the years,
  // as in "2 years ". Someone born on 29 February completes the year on 1 March in a common year.
  for (const Case& c : cases) EXPECT_EQ(F().AgeText(c.born, c.today), c.want) << c.want;

  // The year is added on the anniversary itself: 40 the day before, 41 on the day.
  EXPECT_EQ(F().YearsSince(QDate(1960, 5, 10), QDate(2001, 5, 9)), 40);
  EXPECT_EQ(F().YearsSince(QDate(1960, 5, 10), QDate(2001, 5, 10)), 41);
  EXPECT_EQ(F().YearsSince(QDate(), QDate(2001, 5, 10)), 0);
  EXPECT_EQ(F().YearsSince(QDate(2003, 5, 10), QDate(2001, 5, 10)), -2);  // no check of the past
}

TEST_F(FunlibTest, StartOfWeek) {
  // This Thursday is passed as the third argument and stands for today. First-day numbers run from
  // 1 for Sunday to 7 for Saturday, so 2 asks for the Monday three days earlier.
  const QDate thursday(2026, 12, 17);
  const QDate monday(2026, 12, 14);
  struct Case {
    int first;
    QDate date, want;
  } cases[] = {
      {2, thursday.addDays(-3), monday},  // in the last seven days: this week
      {2, thursday.addDays(-6), monday},
      {2, thursday, monday},
      {2, thursday.addDays(-10), QDate(2026, 12, 7)},  // older: the Monday of its own week
      {2, QDate(2026, 12, 7), QDate(2026, 12, 7)},     // already a Monday
      {1, thursday, QDate(2026, 12, 13)},              // Sunday
      {8, thursday, QDate(2026, 12, 13)},              // 8 counts as 1
      {7, QDate(2027, 1, 1), QDate(2026, 12, 26)},     // a future Friday, Saturday start
  };
  for (const Case& c : cases) {
    EXPECT_EQ(F().StartOfWeek(c.first, c.date, thursday), c.want)
        << c.first << " " << c.date.toString().toStdString();
  }
  GlobalSettings().FirstDayOfWeek = 2;
  // A first day of 0 means the one in GlobalSettings(), set to Monday just above.
  EXPECT_EQ(F().StartOfWeek(0, thursday, thursday), monday);
  // A first day matching no weekday still ends.
  EXPECT_TRUE(F().StartOfWeek(9, thursday, thursday).isValid());
}

class WorkingDaysTest : public FunlibTest {
 protected:
  // Leaves grade_ open on its first row, grade 1, which works Monday to Friday. CountWorkingDays
  // takes the day flags from the row the table stands on, so moving grade_ changes the result.
  void SetUp() override {
    FunlibTest::SetUp();
    // Wednesday 10 January 2024 is a public holiday; 1 January 2025 recurs
    // in the text only.
    MakeTable(data_dir_, "HOLIDAY", "HOL_DATE,Date;HOL_DESC,Char,30;RECUR,Char,1;",
              {{"HOL_DATE", "HOL_DATE"}},
              {{QDate(2024, 1, 10), "Holiday", "N"}, {QDate(2023, 12, 25), "Christmas", "Y"}});
    MakeTable(data_dir_, "GRADES",
              "GRADE_CODE,Numeric,5,0;SUN,Char,1;MON,Char,1;TUE,Char,1;WED,Char,1;THU,Char,1;"
              "FRI,Char,1;SAT,Char,1;",
              {}, {{1, "N", "Y", "Y", "Y", "Y", "Y", "N"}, {2, "Y", "", "y", "Y", "N", "N", "Y"}});
    grade_.SetDatabaseName(data_dir_);
    grade_.SetTableName("GRADES");
    grade_.Open();
  }
  void TearDown() override {
    grade_.Close();
    FunlibTest::TearDown();
  }
  data::Table grade_;
};

TEST_F(WorkingDaysTest, CountWorkingDays) {
  const QDate monday(2024, 1, 8), sunday(2024, 1, 14);
  EXPECT_EQ(F().CountWorkingDays(grade_, monday, sunday), 4);  // Mon..Fri less Wednesday
  EXPECT_EQ(F().CountWorkingDays(grade_, monday, monday), 1);
  // A reversed range counts as empty and gives 0; it is neither swapped nor an error.
  EXPECT_EQ(F().CountWorkingDays(grade_, sunday, monday), 0);  // First after Last
  EXPECT_EQ(F().CountWorkingDays(grade_, QDate(2024, 1, 10), QDate(2024, 1, 10)), 0);
  // Christmas counts on its own date only, not a year later.
  EXPECT_EQ(F().CountWorkingDays(grade_, QDate(2023, 12, 25), QDate(2023, 12, 25)), 0);
  // 25 December 2024 is a Wednesday, a working day for grade 1. The HOLIDAY row for 2023 has RECUR
  // set to Y, yet it does not take this day away.
  EXPECT_EQ(F().CountWorkingDays(grade_, QDate(2024, 12, 25), QDate(2024, 12, 25)), 1);

  // Grade 2: Sunday, Wednesday, Saturday exactly "Y" ("y" and blank do not count).
  grade_.Next();
  ASSERT_EQ(grade_.FieldByName("GRADE_CODE").AsInteger(), 2);
  // Sunday the 7th and Saturday the 13th count, but Wednesday the 10th is the holiday, giving 2.
  // The next week has no holiday, so its Sunday, Wednesday and Saturday give 3.
  EXPECT_EQ(F().CountWorkingDays(grade_, QDate(2024, 1, 7), QDate(2024, 1, 13)), 2);
  EXPECT_EQ(F().CountWorkingDays(grade_, QDate(2024, 1, 14), QDate(2024, 1, 20)), 3);
}

TEST_F(WorkingDaysTest, IsNonWorkingDay) {
  // No grade is passed here: Saturday and Sunday are non-working whatever GRADES says.
  EXPECT_TRUE(F().IsNonWorkingDay(QDate(2024, 1, 13)));  // Saturday
  EXPECT_TRUE(F().IsNonWorkingDay(QDate(2024, 1, 14)));  // Sunday
  EXPECT_TRUE(F().IsNonWorkingDay(QDate(2024, 1, 10)));  // public holiday
  EXPECT_FALSE(F().IsNonWorkingDay(QDate(2024, 1, 11)));
  EXPECT_FALSE(F().IsNonWorkingDay(QDate(2024, 12, 25)));  // recurring only on its own date
}

// All seven days are working days and only HOLIDAY is absent, so the error must come from looking
// up holidays. It has to reach the caller as code 5004 and not be taken as a calendar without
// holidays.
TEST_F(FunlibTest, CountWorkingDaysWithoutHolidayTableFails) {
  MakeTable(data_dir_, "GRADES",
            "SUN,Char,1;MON,Char,1;TUE,Char,1;WED,Char,1;THU,Char,1;"
            "FRI,Char,1;SAT,Char,1;",
            {}, {{"Y", "Y", "Y", "Y", "Y", "Y", "Y"}});
  data::Table grade;
  grade.SetDatabaseName(data_dir_);
  grade.SetTableName("GRADES");
  grade.Open();
  try {
    F().CountWorkingDays(grade, QDate(2024, 1, 1), QDate(2024, 1, 2));
    FAIL() << "no error";
  } catch (const data::EDatabaseError& e) {
    EXPECT_EQ(e.Code(), 5004);
  }
}

}  // namespace
}  // namespace core
