// The absence balance: the figures of one holiday year and of all years, the
// per-code lines in text order, taken against planned by the clock, the
// statuses that do not count, and summing a window's private copies.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QStringList>

#include "core/absencesummary.h"
#include "core/dmDBF.h"
#include "core/funlib.h"
#include "data/table.h"
#include "fixture.h"

namespace core {
namespace {

using testing::DataDirTest;

const QDateTime kNoon(QDate(2024, 6, 15), QTime(12, 0));  // the tests' "now"

class BalanceTest : public DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    rows_ = std::make_unique<TDBFDataModule>();
    AddYear(1, QDate(2023, 1, 1), QDate(2023, 12, 31));
    AddYear(2, QDate(2024, 1, 1), QDate(2024, 12, 31));
    AddYear(3, QDate(2025, 1, 1), QDate(2025, 12, 31));
    AddCode(1, "HOL", "Holiday", "D", "AL");
    AddCode(2, "SICK", "Sickness", "N", "SL");
    AddCode(3, "EXTRA", "Extra day", "I", "");
    AddCode(4, "US", "Uncertified sick", "N", "US");
    AddCode(10, "STUDY", "Study leave", "D", "EX");
  }

  // Rows are written through the module's tables; absences through the
  // second TRANSACT cursor, so that no absence rule changes what is set.
  void AddYear(int code, const QDate& start, const QDate& end) {
    Append(rows_->tblYears, {{"YEAR_CODE", code},
                             {"DESCRIPT", QString("Year %1").arg(code)},
                             {"YEAR_START", start},
                             {"YEAR_END", end}});
  }
  void AddCode(int code, const QString& abbreviation, const QString& description,
               const QString& action, const QString& link_to) {
    Append(rows_->tblTransCode, {{"TRANS_CODE", code},
                                 {"ABBREVIATE", abbreviation},
                                 {"DESCRIPT", description},
                                 {"DEDUCTABLE", action},
                                 {"LINKTO", link_to}});
  }
  void AddEmpYear(int emp, int year, double leave, double carry, data::Table* table = nullptr) {
    Append(table ? *table : rows_->tblEmpYear, {{"EMP_HID", emp},
                                                {"YEAR_CODE", year},
                                                {"LEAVE", leave},
                                                {"CARRYFWD", carry},
                                                {"SICK", 5}});
  }
  void AddAbsence(int emp, int code, const QDate& start, double days, const QString& taken = "U",
                  data::Table* table = nullptr) {
    ++trans_hid_;
    Append(table ? *table : rows_->tblTransactCalc,
           {{"EMP_HID", emp},
            {"TRANS_HID", trans_hid_},
            {"TRANS_CODE", code},
            {"START_DATE", start},
            {"END_DATE", start.addDays(int(days) > 0 ? int(days) - 1 : 0)},
            {"DURATION", days},
            {"TAKEN", taken},
            {"SIGNATURE", QString("SIG-%1").arg(trans_hid_)}});
  }
  static void Append(data::Table& table, const std::vector<std::pair<QString, QVariant>>& values) {
    table.EnsureOpen();
    table.Append();
    for (const auto& [column, value] : values) table.FieldByName(column).SetAsVariant(value);
    table.Post();
  }

  // A summary over the shared tables with the clock at kNoon.
  std::unique_ptr<TAbsenceSummary> Summary(const TDBFDataModule* module = nullptr) {
    auto summary = std::make_unique<TAbsenceSummary>(module);
    summary->SetClock([] { return kNoon; });
    return summary;
  }

  // "key abbreviation description total" per line, in list order.
  static QStringList Lines(const TAbsenceSummary& summary) {
    QStringList lines;
    for (int i = 0; i < summary.Count(); ++i) {
      const TTransactSummary& line = summary.Items(i);
      lines << QString("%1 %2 %3 %4")
                   .arg(summary.CodeTotals[size_t(i)].Key, line.Abbreviation, line.Description)
                   .arg(line.Total);
    }
    return lines;
  }

  std::unique_ptr<TDBFDataModule> rows_;
  int trans_hid_ = 0;
};

// Entitlement 20, carry-forward 3; past and future deductions, one increase;
// rejected and not-taken rows, other employees and other years change nothing.
TEST_F(BalanceTest, OneYearFigures) {
  AddEmpYear(5, 2, 20, 3);
  AddEmpYear(5, 1, 18, 1);
  AddEmpYear(50, 2, 25, 4);
  AddAbsence(5, 1, QDate(2024, 3, 4), 5);
  AddAbsence(5, 1, QDate(2024, 8, 1), 2);
  AddAbsence(5, 3, QDate(2024, 5, 1), 1, "Y");
  AddAbsence(5, 2, QDate(2024, 2, 1), 4, "R");
  AddAbsence(5, 2, QDate(2024, 2, 8), 3, "N");
  AddAbsence(5, 1, QDate(2023, 7, 1), 6);   // the year before
  AddAbsence(50, 1, QDate(2024, 3, 4), 9);  // another employee
  AddAbsence(15, 1, QDate(2024, 3, 4), 9);

  auto summary = Summary();
  summary->Calculate(5, 2);
  EXPECT_EQ(summary->CarryForward, 3);
  EXPECT_EQ(summary->Entitlement, 20);
  EXPECT_EQ(summary->Taken, 5);
  EXPECT_EQ(summary->Planned, 2);
  EXPECT_EQ(summary->Increments, 1);
  EXPECT_EQ(summary->UncertifiedSick, 0);
  EXPECT_EQ(summary->Balance, 17);
  EXPECT_EQ(Lines(*summary), QStringList({"1 HOL Holiday 7", "3 EXTRA Extra day 1"}));

  // Each Calculate starts from zero.
  summary->Calculate(5, 2);
  EXPECT_EQ(summary->Balance, 17);
  EXPECT_EQ(summary->Count(), 2);
  summary->Calculate(50, 2);
  EXPECT_EQ(summary->Balance, 25 + 4 - 9);
  EXPECT_EQ(Lines(*summary), QStringList({"1 HOL Holiday 9"}));
}

// Only the first character of TAKEN decides; a blank status counts.
TEST_F(BalanceTest, StatusesThatCount) {
  const struct {
    const char* taken;
    bool counts;
  } cases[] = {{"U", true},  {"A", true},  {"Y", true},   {"", true},
               {"N", false}, {"R", false}, {"RX", false}, {"UN", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.taken);
    const int emp = 100 + trans_hid_;
    AddAbsence(emp, 1, QDate(2024, 3, 4), 2.5, c.taken);
    AddAbsence(emp, 4, QDate(2024, 4, 4), 1, c.taken);
    auto summary = Summary();
    summary->Calculate(emp, 2);
    EXPECT_EQ(summary->Taken, c.counts ? 2.5 : 0);
    EXPECT_EQ(summary->UncertifiedSick, c.counts ? 1 : 0);
    EXPECT_EQ(summary->Count(), c.counts ? 2 : 0);
    EXPECT_EQ(summary->Balance, c.counts ? -2.5 : 0);
  }
}

// A deduction starting today is taken from midnight on, all day.
TEST_F(BalanceTest, TakenOrPlannedByTheClock) {
  AddEmpYear(5, 2, 20, 0);
  AddAbsence(5, 1, QDate(2024, 6, 15), 2);
  AddAbsence(5, 3, QDate(2024, 12, 1), 1);  // increases count before they start
  const struct {
    QDateTime now;
    double taken, planned;
  } cases[] = {
      {QDateTime(QDate(2024, 6, 14), QTime(23, 59, 59)), 0, 2},
      {QDateTime(QDate(2024, 6, 15), QTime(0, 0)), 2, 0},
      {QDateTime(QDate(2024, 6, 15), QTime(23, 59, 59)), 2, 0},
      {QDateTime(QDate(2025, 2, 1), QTime(9, 0)), 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now.toString().toStdString());
    TAbsenceSummary summary;
    summary.SetClock([&] { return c.now; });
    summary.Calculate(5, 2);
    EXPECT_EQ(summary.Taken, c.taken);
    EXPECT_EQ(summary.Planned, c.planned);
    EXPECT_EQ(summary.Increments, 1);
    EXPECT_EQ(summary.Balance, 19);
  }
}

// Lines in key order as text (1, 10, 2), whatever the order the codes are
// met in; each line sums its code's absences, also codes that move nothing.
TEST_F(BalanceTest, CodeLinesInTextOrder) {
  AddAbsence(5, 2, QDate(2024, 1, 10), 1.5);
  AddAbsence(5, 10, QDate(2024, 2, 10), 3);
  AddAbsence(5, 1, QDate(2024, 3, 10), 0.5);
  AddAbsence(5, 2, QDate(2024, 4, 10), 2);
  auto summary = Summary();
  summary->Calculate(5, 2);
  EXPECT_EQ(Lines(*summary),
            QStringList({"1 HOL Holiday 0.5", "10 STUDY Study leave 3", "2 SICK Sickness 3.5"}));
  EXPECT_EQ(summary->Taken, 3.5);
  EXPECT_EQ(summary->Balance, -3.5);

  summary->InitItem(2, "X", "Changed", 1);
  summary->Items(2).AddDays(0.25);
  EXPECT_EQ(Lines(*summary).at(2), "2 X Changed 1.25");
}

// The action of the code decides the figure; "US" is uncertified sickness
// whatever the action.
TEST_F(BalanceTest, ActionsOfTheCode) {
  AddCode(20, "USD", "Unpaid uncertified", "D", "US");
  AddCode(21, "NONE", "No action", "", "");
  AddEmpYear(5, 2, 10, 2);
  AddAbsence(5, 4, QDate(2024, 1, 10), 1);     // N, US
  AddAbsence(5, 20, QDate(2024, 2, 10), 2);    // D, US, past
  AddAbsence(5, 2, QDate(2024, 3, 10), 4);     // N, SL
  AddAbsence(5, 3, QDate(2024, 4, 10), 1.5);   // I, past
  AddAbsence(5, 3, QDate(2024, 11, 10), 0.5);  // I, future
  AddAbsence(5, 21, QDate(2024, 5, 10), 7);    // blank action
  auto summary = Summary();
  summary->Calculate(5, 2);
  EXPECT_EQ(summary->UncertifiedSick, 3);
  EXPECT_EQ(summary->Taken, 2);
  EXPECT_EQ(summary->Planned, 0);
  EXPECT_EQ(summary->Increments, 2);
  EXPECT_EQ(summary->Balance, 2 + 2 + 10 - 2);
  EXPECT_EQ(summary->Count(), 5);
}

// No year row and no absences: every figure 0 and no line; a year row alone
// gives carry-forward plus entitlement.
TEST_F(BalanceTest, YearWithoutRows) {
  AddEmpYear(5, 2, 20, 3);
  AddAbsence(5, 1, QDate(2024, 3, 4), 5);
  auto summary = Summary();
  summary->Calculate(5, 1);
  for (double figure :
       {summary->CarryForward, summary->Entitlement, summary->Increments, summary->Taken,
        summary->Planned, summary->UncertifiedSick, summary->Balance}) {
    EXPECT_EQ(figure, 0);
  }
  EXPECT_EQ(summary->Count(), 0);

  AddEmpYear(6, 3, 22.5, 1.5);
  summary->Calculate(6, 3);
  EXPECT_EQ(summary->Balance, 24);
  EXPECT_EQ(summary->Count(), 0);

  AddAbsence(7, 1, QDate(2024, 3, 4), 5);  // absences without a year row
  summary->Calculate(7, 2);
  EXPECT_EQ(summary->Entitlement, 0);
  EXPECT_EQ(summary->Balance, -5);
}

// Year code below 1: every year row and every absence of the employee; an
// absence crossing the year end belongs wholly to the year it starts in.
TEST_F(BalanceTest, AllYearsAndTheYearOfTheStart) {
  AddEmpYear(5, 1, 18, 0);
  AddEmpYear(5, 2, 20, 3);
  AddEmpYear(5, 3, 21, 2.5);
  AddEmpYear(6, 2, 99, 9);
  AddAbsence(5, 1, QDate(2023, 7, 3), 4);
  AddAbsence(5, 1, QDate(2024, 12, 30), 3);  // ends in 2025
  AddAbsence(5, 3, QDate(2025, 1, 6), 1);
  AddAbsence(5, 1, QDate(2025, 2, 3), 2, "R");
  AddAbsence(6, 1, QDate(2024, 3, 4), 8);
  for (int all : {-1, 0}) {
    SCOPED_TRACE(all);
    auto summary = Summary();
    summary->Calculate(5, all);
    EXPECT_EQ(summary->Entitlement, 59);
    EXPECT_EQ(summary->CarryForward, 5.5);
    EXPECT_EQ(summary->Taken, 4);
    EXPECT_EQ(summary->Planned, 3);
    EXPECT_EQ(summary->Increments, 1);
    EXPECT_EQ(summary->Balance, 59 + 5.5 + 1 - 7);
    EXPECT_EQ(Lines(*summary), QStringList({"1 HOL Holiday 7", "3 EXTRA Extra day 1"}));
  }
  auto summary = Summary();
  summary->Calculate(5, 2);
  EXPECT_EQ(summary->Planned, 3);
  EXPECT_EQ(summary->Balance, 20 + 3 - 3);
  summary->Calculate(5, 3);
  EXPECT_EQ(summary->Planned, 0);
  EXPECT_EQ(summary->Increments, 1);
  EXPECT_EQ(summary->Balance, 21 + 2.5 + 1);
}

// The holiday year of a date: the first whose end is on or after it, the
// last one after every year's end.
TEST_F(BalanceTest, CalculateForDateFindsTheYear) {
  AddEmpYear(5, 1, 18, 0);
  AddEmpYear(5, 2, 20, 0);
  AddEmpYear(5, 3, 21, 0);
  AddAbsence(5, 1, QDate(2024, 5, 6), 2);
  const struct {
    QDate date;
    double entitlement;
  } cases[] = {{QDate(2022, 3, 1), 18},  {QDate(2023, 12, 31), 18}, {QDate(2024, 1, 1), 20},
               {QDate(2024, 6, 15), 20}, {QDate(2025, 12, 31), 21}, {QDate(2030, 1, 1), 21}};
  auto summary = Summary();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date.toString().toStdString());
    summary->CalculateForDate(5, c.date);
    EXPECT_EQ(summary->Entitlement, c.entitlement);
    EXPECT_EQ(summary->Taken, c.entitlement == 20 ? 2 : 0);
  }
}

// A code without its TRANSCOD row gets a blank line and moves no figure,
// even right after a deducting code was read.
TEST_F(BalanceTest, CodeWithoutItsRow) {
  AddAbsence(5, 1, QDate(2024, 3, 4), 2);
  AddAbsence(5, 99, QDate(2024, 3, 11), 4);
  auto summary = Summary();
  summary->Calculate(5, 2);
  EXPECT_EQ(summary->Taken, 2);
  EXPECT_EQ(summary->Balance, -2);
  EXPECT_EQ(Lines(*summary), QStringList({"1 HOL Holiday 2", "99   4"}));
}

// Over a module whose absence and year-row tables are private copies, the
// summary sums the copies, and leaves that module's cursors where they were.
TEST_F(BalanceTest, SumsAnotherModulesCopies) {
  AddEmpYear(5, 2, 20, 3);
  AddAbsence(5, 1, QDate(2024, 3, 4), 5);
  const TFunlib& f = RoutineLibrary();
  const QString key = f.PadLeftSpaces("5", 10);
  const QString absences = f.CopyToTempTable("TRANSACT", "EMP_HID", key);
  const QString years = f.CopyToTempTable("EMPYEAR", "EMP_HID", key);

  TDBFDataModule window;
  for (auto [table, name] :
       {std::pair{&window.tblTransactCalc, absences}, std::pair{&window.tblTransaction, absences},
        std::pair{&window.tblEmpYear, years}}) {
    table->SetDatabaseName(f.GetTempDir());
    table->SetTableName(name);
  }
  data::Table year_copy;  // the window's edit of its copy, without rules
  year_copy.SetDatabaseName(f.GetTempDir());
  year_copy.SetTableName(years);
  year_copy.Open();
  year_copy.Edit();
  year_copy.FieldByName("LEAVE").SetAsFloat(25);
  year_copy.Post();
  year_copy.Close();
  AddAbsence(5, 1, QDate(2024, 8, 1), 2, "U", &window.tblTransactCalc);
  window.tblTransaction.Open();
  window.tblTransaction.Last();
  const int recno = window.tblTransaction.RecNo();

  auto copies = Summary(&window);
  copies->Calculate(5, 2);
  EXPECT_EQ(copies->Entitlement, 25);
  EXPECT_EQ(copies->Planned, 2);
  EXPECT_EQ(copies->Balance, 25 + 3 - 7);
  EXPECT_EQ(window.tblTransaction.RecNo(), recno);
  EXPECT_FALSE(window.tblTransaction.HasRange());

  auto shared = Summary();
  shared->Calculate(5, 2);
  EXPECT_EQ(shared->Entitlement, 20);
  EXPECT_EQ(shared->Balance, 18);
}

}  // namespace
}  // namespace core
