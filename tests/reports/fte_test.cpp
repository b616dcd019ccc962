// The F.T.E. Detail report on the organisation: entries of increasing codes
// in the period, one line each, summed per department.
#include <gtest/gtest.h>

#include "reports/RepFTE.h"
#include "reports_fixture.h"

namespace reports::testing {
namespace {

using FTETest = ReportsTest;

TEST_F(FTETest, EntriesOfIncreasingCodesOfCurrentEmployees) {
  TfrmRepExtFTE dialog(nullptr);
  const Output out = Preview(dialog, "fte-detail");
  ASSERT_TRUE(out.shown) << (errors_.empty() ? "" : errors_[0].toStdString());
  const QStringList pages = out.text.split('\f');
  // Only Accounts and Sales have entries that count, so Production gets no page and Sales is
  // pages[1].
  ASSERT_EQ(out.doc.pages.size(), 2u);
  EXPECT_TRUE(pages[0].contains("F.T.E. Detail"));
  EXPECT_TRUE(pages[0].contains("Department : Accounts"));
  EXPECT_TRUE(pages[0].contains(QRegularExpression("Name\\s+Start\\s+End\\s+Duration")));
  // Anne's entry covers a single day, so the same date is expected as start and as end, with a
  // duration of 1.00.
  const QString start = org_.today.addDays(-40).toString("dd/MM/yyyy");
  EXPECT_TRUE(pages[0].contains(
      QRegularExpression("E001\\s+Anne Murphy\\s+" + start + "\\s+" + start + "\\s+1\\.00")));
  EXPECT_FALSE(pages[0].contains("Brian Kelly")) << "his entry was not taken";
  EXPECT_FALSE(out.text.contains("Extra Days")) << "the description is not printed";
  EXPECT_FALSE(out.text.contains("Declan Byrne")) << "a leaver";
  EXPECT_TRUE(pages[1].contains("Department : Sales"));
  EXPECT_TRUE(
      pages[1].contains(QRegularExpression("E007\\s+Fiona O'Brien\\s+\\S+\\s+\\S+\\s+2\\.00")));
  // Only white space may stand between the line break and the figure, so Fiona's own line cannot
  // match; this is the department's sum, equal to her 2.00 because she is its only entry.
  EXPECT_TRUE(pages[1].contains(QRegularExpression("\\n\\s+2\\.00\\s*\\n")));
}

}  // namespace
}  // namespace reports::testing
