// The e-mail templates page (placeholders inserted at the caret, the three
// templates of the SETUP row, posted when hidden) and the audit trail page
// (newest row current, failed log-ins in red, read-only, its print).
#include <gtest/gtest.h>

#include <QTest>
#include <QTextCursor>

#include "admin/AuditTrail.h"
#include "admin/EmailFormats.h"
#include "admin_fixture.h"

namespace admin {
namespace {

// The pages are children of host_, which is shown first so that showing a page makes it really
// visible. Tests create them on the stack, so they are destroyed before the host.
class EmailAuditTest : public testing::AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    // Must follow the base SetUp, because it writes an employee, a profile and a user into the new
    // data directory.
    LogOnWith(testing::AllRights());
    host_.resize(800, 500);
    host_.show();
  }
  QWidget host_;
};

TEST_F(EmailAuditTest, PlaceholdersGoInAtTheCaretReplacingTheSelection) {
  TfrmEmailFormats page(&host_);
  page.show();
  const QStringList placeholders = Column("EMFIELD.DBF", "DESCRIPT");
  ASSERT_FALSE(placeholders.isEmpty());
  ASSERT_EQ(page.ui().lbFields->count(), placeholders.size());
  EXPECT_EQ(page.ui().lbFields->item(0)->text(), placeholders[0]);

  ui::DBMemo& memo = *page.ui().mmFormat;
  memo.setPlainText("Dear XX, hello");
  QTextCursor cursor = memo.textCursor();
  // Positions 5 to 8 select "XX,". The insertion adds its own blank after ">>", and the one before
  // "hello" remains, which gives the two blanks expected below.
  cursor.setPosition(5);
  cursor.setPosition(8, QTextCursor::KeepAnchor);  // "XX,"
  memo.setTextCursor(cursor);
  page.InsertField(0);
  EXPECT_EQ(memo.toPlainText(), "Dear <<" + placeholders[0] + ">>  hello");
  // The count is one past the last valid index.
  page.InsertField(placeholders.size());  // no item: nothing happens
  EXPECT_EQ(memo.toPlainText(), "Dear <<" + placeholders[0] + ">>  hello");
}

TEST_F(EmailAuditTest, TheThreeTemplatesShareTheRowPostedWhenHidden) {
  TfrmEmailFormats page(&host_);
  page.show();
  const QString refusal = Column("SETUP.DBF", "REFFORMAT").first();
  ui::DBMemo& memo = *page.ui().mmFormat;
  memo.setPlainText("Request text");
  // Switching templates must keep "Request text" in the row's pending edit while the memo shows
  // another column.
  page.ui().cbFormat->setCurrentIndex(page.ui().cbFormat->findText("Rejected Absences"));
  // The table stores CR LF line ends and the memo gives LF, so the expected text is converted
  // first.
  EXPECT_EQ(memo.toPlainText(), QString(refusal).replace("\r\n", "\n"));
  EXPECT_NE(Column("SETUP.DBF", "REQFORMAT").first(), "Request text")
      << "not before the page hides";
  page.hide();
  EXPECT_EQ(Column("SETUP.DBF", "REQFORMAT").first(), "Request text");
  // Displaying the rejection template must not rewrite it, for instance with the memo's line ends.
  EXPECT_EQ(Column("SETUP.DBF", "REFFORMAT").first(), refusal);
}

TEST_F(EmailAuditTest, AuditTrailOpensOnTheNewestRowWithFailedLogInsInRed) {
  AddRow("AUDIT.DBF", {{"USER", "ADMIN"}, {"ACTION", "Login"}});
  AddRow("AUDIT.DBF", {{"USER", "NOBODY"}, {"ACTION", "Invalid Login Attempt"}});
  AddRow("AUDIT.DBF", {{"USER", "ADMIN"}, {"ACTION", "Logoff"}});
  TfrmAuditTrail page(&host_);
  page.show();
  ui::DBGrid& grid = *page.ui().dbgMain;
  // Rows are counted from the end because the log-on in SetUp may have written audit rows of its
  // own: rows - 1 is the logoff, rows - 2 the failed attempt and rows - 3 the login.
  const int rows = grid.model()->rowCount();
  ASSERT_GE(rows, 3);
  EXPECT_EQ(grid.CurrentRow(), rows - 1);
  EXPECT_TRUE(grid.ReadOnly());
  QColor background, text;
  grid.CellColors(rows - 2, 3, &background, &text);
  EXPECT_EQ(text, QColor(Qt::red));
  grid.CellColors(rows - 3, 3, &background, &text);
  EXPECT_NE(text, QColor(Qt::red));
  grid.MoveToRow(rows - 2);
  grid.CellColors(rows - 2, 3, &background, &text);
  // The same cell changes from red to yellow once its row is current, so the highlight takes
  // precedence over the failed log-in colour.
  EXPECT_EQ(text, QColor(Qt::yellow)) << "highlighted";

  const report::Document document = page.BuildPrint()->Generate();
  ASSERT_FALSE(document.pages.empty());
  QStringList texts;
  // A page's items are variants of several kinds; the text items of the first page are enough to
  // find the title and a row.
  for (const report::Item& item : document.pages[0].items) {
    if (const auto* t = std::get_if<report::TextItem>(&item)) texts << t->text;
  }
  EXPECT_TRUE(texts.contains("Audit Trail"));
  EXPECT_TRUE(texts.contains("Invalid Login Attempt"));
  EXPECT_EQ(grid.CurrentRow(), rows - 2) << "printing comes back to the current row";
}

}  // namespace
}  // namespace admin
