// The Time Taken report on the organisation: each absence of the period on a
// line with its days under its code, a line per employee with the number of
// absences per code; a column per code, landscape past 14 codes.
#include <gtest/gtest.h>

#include "data/table.h"
#include "reports/RepExtTimeTaken.h"
#include "reports_fixture.h"
#include "ui/dbcontrols.h"

namespace reports::testing {
namespace {

class TimeTakenTest : public ReportsTest {
 protected:
  // Leaves only the codes numbered in `keep`.
  void KeepCodes(const QList<int>& keep) {
    data::Table codes;
    codes.SetDatabaseName(data_dir_);
    codes.SetTableName("TRANSCOD.DBF");
    codes.Open();
    codes.First();
    while (!codes.Eof()) {
      if (keep.contains(codes.FieldByName("TRANS_CODE").AsInteger()))
        codes.Next();
      else
        codes.Delete();
    }
  }
  void AddAbsence(int emp, int code, const QDate& day) {
    AddRow("TRANSACT.DBF", {{"EMP_HID", emp},
                            {"TRANS_HID", ++trans_},
                            {"TRANS_CODE", code},
                            {"START_DATE", day},
                            {"END_DATE", day},
                            {"PRD_CODE", 1},
                            {"DURATION", 1},
                            {"TAKEN", "Y"}});
  }
  int trans_ = 100;
};

QString PageWith(const QString& text, const QString& heading) {
  for (const QString& page : text.split('\f'))
    if (page.contains(heading)) return page;
  return {};
}

TEST_F(TimeTakenTest, ThreeCodesPrintPortraitWithADayColumnEach) {
  KeepCodes({1, 2, 3});
  TfrmRepExtTimeTaken dialog(nullptr);
  EXPECT_EQ(dialog.Codes(), QStringList({"HOL", "SICK", "US"}));
  const Output out = Preview(dialog, "time-taken-3");
  ASSERT_TRUE(out.shown) << (errors_.empty() ? "" : errors_[0].toStdString());
  ASSERT_FALSE(out.doc.pages.empty());
  EXPECT_LT(out.doc.pages[0].size.width(), out.doc.pages[0].size.height());
  const QString& t = out.text;
  EXPECT_TRUE(t.contains(QRegularExpression("Name\\s+Start\\s+End\\s+HOL\\s+SICK\\s+US\\s*\\n")));
  const QString d60 = org_.today.addDays(-60).toString("dd/MM/yyyy");
  const QString e60 = org_.today.addDays(-56).toString("dd/MM/yyyy");
  EXPECT_TRUE(t.contains(
      QRegularExpression("E001\\s+Anne Murphy\\s+" + d60 + "\\s+" + e60 + "\\s+5\\.00\\s*\\n")))
      << t.toStdString();
  // The extra day's code has no column: its dates and no figure.
  const QString d40 = org_.today.addDays(-40).toString("dd/MM/yyyy");
  EXPECT_TRUE(t.contains(QRegularExpression("\\n\\s+" + d40 + "\\s+" + d40 + "\\s*\\n")))
      << t.toStdString();
  // Anne's line: two annual leaves, no certified sickness, one uncertified.
  EXPECT_TRUE(t.contains(QRegularExpression("E001\\s+Anne Murphy\\s+2\\s+0\\s+1\\s*\\n")))
      << t.toStdString();
  EXPECT_FALSE(t.contains("Declan Byrne")) << "a leaver";
  EXPECT_FALSE(t.contains("3.00 ")) << "the rejected annual leave";
}

TEST_F(TimeTakenTest, FifteenCodesPrintLandscape) {
  for (int code = 6; code <= 15; ++code)
    AddRow("TRANSCOD.DBF", {{"TRANS_CODE", code},
                            {"DESCRIPT", QString("Z Code %1").arg(code, 2, 10, QChar('0'))},
                            {"DEDUCTABLE", "N"},
                            {"ABBREVIATE", QString("C%1").arg(code, 2, 10, QChar('0'))}});
  AddAbsence(3, 15, org_.today.addDays(-3));
  TfrmRepExtTimeTaken dialog(nullptr);
  ASSERT_EQ(dialog.Codes().size(), 15);
  const Output out = Preview(dialog, "time-taken-15");
  ASSERT_TRUE(out.shown) << (errors_.empty() ? "" : errors_[0].toStdString());
  EXPECT_GT(out.doc.pages[0].size.width(), out.doc.pages[0].size.height());
  EXPECT_TRUE(out.text.contains(
      QRegularExpression("HOL\\s+SICK\\s+EXT\\s+TRN\\s+US\\s+C06\\s+C07.*C15\\s*\\n")))
      << out.text.toStdString();
  // Ciara: certified sick, training, and the last code's day in the last column.
  EXPECT_TRUE(out.text.contains(
      QRegularExpression("E003\\s+Ciara Walsh\\s+0\\s+1\\s+0\\s+1\\s+0(\\s+0){9}\\s+1\\s*\\n")))
      << out.text.toStdString();
}

// Two employees of one name with an absence on the same day: the second
// one's line keeps its name and dates.
TEST_F(TimeTakenTest, TheNextEmployeesFirstLineKeepsItsValues) {
  const QDate day = org_.today.addDays(12);
  AddAbsence(6, 2, day);  // E005 has a certified sick day then too
  TfrmRepExtTimeTaken dialog(nullptr);
  dialog.ui().cbSequence->setCurrentIndex(1);  // Employee Name
  dialog.ui().dtpFrom->SetDate(org_.today.addDays(2));
  const Output out = Preview(dialog, "time-taken-names");
  ASSERT_TRUE(out.shown);
  const QString d = day.toString("dd/MM/yyyy");
  const QRegularExpression line("E00([56])\\s+Eileen Ryan\\s+" + d + "\\s+" + d + "\\s+\\S+");
  auto lines = line.globalMatch(out.text);
  QStringList numbers;
  while (lines.hasNext()) numbers << lines.next().captured(1);
  EXPECT_EQ(numbers, QStringList({"5", "6"})) << out.text.toStdString();
}

}  // namespace
}  // namespace reports::testing
