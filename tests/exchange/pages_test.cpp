// The import page and the data-transfer page, driven offscreen.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/globals.h"
#include "core/userrecord.h"
#include "data/data.h"
#include "exchange/ImpExp.h"
#include "exchange/Import.h"
#include "exchange/exchange.h"
#include "exchange/importrun.h"
#include "import_fixture.h"
#include "ui/application.h"
#include "ui/dbgrid.h"

namespace exchange {
namespace {

// A stand-in for the browser: its heading label and the page area.
struct Host {
  // Declared first because the two widgets below are created with it as their parent, and members
  // are initialised in order of declaration.
  QWidget window;
  QLabel* heading = new QLabel(&window);
  QWidget* area = new QWidget(&window);
  Host() {
    // The page is handed just the area, yet it is expected to write its title into this label; the
    // object name is what identifies it.
    heading->setObjectName("lblFormName");
    auto* col = new QVBoxLayout(&window);
    col->addWidget(heading);
    col->addWidget(area, 1);
    window.resize(900, 640);
  }
};

class PagesTest : public testing::ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    SetProgramSettingsFile(ini_dir_ + "Kiv2000.INI");
    // Exceptions raised while a click is handled do not reach the test body, so their texts are
    // gathered in errors_ for the tests to check.
    ui::SetExceptionHandler([this](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        errors_ << QString::fromUtf8(ex.what());
      }
    });
    core::GlobalSettings().User = std::make_shared<core::TUserRecord>(1, "ANNE", "", 1, 0);
  }
  void TearDown() override {
    // The handler captures this fixture, so it has to be removed before the fixture is destroyed.
    ui::SetExceptionHandler({});
    SetProgramSettingsFile({});
    ImportTest::TearDown();
  }
  QStringList Messages() const {
    QStringList texts;
    for (const auto& shown : dialogs_.shown) texts << shown.text;
    return texts;
  }
  QStringList errors_;
};

TEST_F(PagesTest, ImportPageRunsLiveAndReviewsEditsAndReprocesses) {
  // Each entry gives start, length and field number. The lines below are cut at 1-10 for the
  // surname, 11-20 for the first name, 21-26 for the department and 27-30 for the grade.
  Layout({{1, 10, 2}, {11, 10, 3}, {21, 6, 8}, {27, 4, 9}});
  Map("IMGRADE", "GRADE_IN", "G1", "Y", "N", 1);
  // SALES and G1 have mappings, NEW has none, so Byrne goes through and Kelly is held back for
  // review.
  Map("IMDEPT", "DEPT_IN", "SALES", "Y", "N", 1);
  const QString file =
      WriteFile({"Byrne     Ann       SALES G1  ", "Kelly     Tom       NEW   G1  "});
  Host host;
  auto* page = new TfrmImport(host.area);
  host.window.show();
  const auto& ui = page->ui();
  EXPECT_EQ(host.heading->text(), "Import (Simulated)");
  QTest::mouseClick(ui.btnOptions, Qt::LeftButton);
  EXPECT_EQ(ui.pcMain->currentWidget(), ui.tsOptions);
  // The page starts in simulation; the click switches to a live run, which is what lets rows reach
  // the EMPLOYEE table.
  ui.cbSimulated->click();
  EXPECT_EQ(host.heading->text(), "Import (Live)");
  ui.cmbDateFormat->setCurrentIndex(1);
  EXPECT_EQ(ui.edOther->text(), "DD/MM/YY");
  // Asks about the edit's own visibility relative to the page, whether or not the window is on
  // screen. The field is needed just for a format outside the predefined ones.
  EXPECT_FALSE(ui.edOther->isVisibleTo(page));
  QTest::mouseClick(ui.btnImport, Qt::LeftButton);  // back to the layout page
  ui.fneFilename->setText(file);
  ASSERT_TRUE(ui.btnImport->isEnabled());
  QTest::mouseClick(ui.btnImport, Qt::LeftButton);
  ASSERT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
  EXPECT_EQ(ui.lblProcessed->text(), "2");
  EXPECT_EQ(ui.lblImported->text(), "1");
  EXPECT_EQ(ui.lblErrors->text(), "1");
  EXPECT_TRUE(ui.panProgress->isVisible());
  // The review page: captions by name, the unmapped cell light red.
  ASSERT_EQ(ui.pcMain->currentWidget(), ui.tsErrors);
  EXPECT_TRUE(ui.btnReprocess->isVisible());
  EXPECT_EQ(ui.dbgErrors->ColumnLabel(0), "Surname");
  EXPECT_EQ(ui.dbgErrors->ColumnLabel(2), "Department");
  QColor bg, text;
  ui.dbgErrors->CellColors(0, 2, &bg, &text);
  EXPECT_EQ(bg, QColor(255, 224, 224));
  EXPECT_EQ(ui.dbgErrors->model()->index(0, 2).data().toString(), "NEW");  // without its marker
  // The stored value keeps a leading brace that marks an unmapped code; the grid strips it for
  // display and takes the red background from it.
  EXPECT_EQ(ui.dbgErrors->FieldValue(0, "DEPT_CODE").toString(), "}NEW");
  ui.dbgErrors->WriteCell(0, 0, "Kelley");
  ui.dbgErrors->GetDataSet()->Post();
  // An edited cell is stored with a different marker, a closing square bracket, and is shown in
  // green.
  EXPECT_EQ(ui.dbgErrors->FieldValue(0, "SURNAME").toString(), "]Kelley");
  ui.dbgErrors->MoveToNextColumn();  // off the highlighted cell
  ui.dbgErrors->CellColors(0, 0, &bg, &text);
  EXPECT_EQ(bg, QColor(224, 255, 224));
  // Mapping page: choosing a code ticks In Use; Dump clears it and the reverse.
  QTest::mouseClick(ui.btnParameters, Qt::LeftButton);
  ASSERT_EQ(ui.pcMain->currentWidget(), ui.tsParams);
  data::DataSet& map = *ui.dbgParams->GetDataSet();
  ASSERT_TRUE(map.Locate("DEPT_IN", {"NEW"}));
  map.Edit();
  // The two flags exclude each other, and the change is visible before the record is posted:
  // setting DUMP clears IN_USE, and choosing an output code reverses both.
  map.FieldByName("DUMP").SetAsString("Y");
  EXPECT_EQ(map.FieldByName("IN_USE").AsString(), "N");
  map.FieldByName("DEPT_OUT").SetAsInteger(2);
  EXPECT_EQ(map.FieldByName("IN_USE").AsString(), "Y");
  EXPECT_EQ(map.FieldByName("DUMP").AsString(), "N");
  map.Post();
  QTest::mouseClick(ui.btnErrors, Qt::LeftButton);
  QTest::mouseClick(ui.btnReprocess, Qt::LeftButton);
  ASSERT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
  // The count is that of the reprocessing run, which had the one held-back row, and not a total of
  // 2 over both runs.
  EXPECT_EQ(ui.lblImported->text(), "1");
  // The row arrives with the corrected surname, without its marker, and with the code 2 just
  // mapped to NEW; the review table is then empty.
  EXPECT_TRUE(Rows("EMPLOYEE", {"SURNAME", "DEPT_CODE"}).contains("Kelley|2"));
  EXPECT_TRUE(Rows(kReviewFile, {"SURNAME"}).isEmpty());
  // The settings were written for the next time.
  const ImportSettings saved = ImportSettings::Read(ProgramSettingsFile());
  EXPECT_FALSE(saved.SimulatedImport);
  EXPECT_EQ(saved.DataFile, file);
  EXPECT_EQ(saved.PredefinedDateFormat, 1);
}

TEST_F(PagesTest, SourcePageStoresASelectionMadeEitherWay) {
  const QString file = WriteFile({"00042Byrne     Ann", "00043Kelly     Tom"});
  Host host;
  auto* page = new TfrmImport(host.area);
  host.window.show();
  const auto& ui = page->ui();
  ui.fneFilename->setText(file);
  QTest::mouseClick(ui.btnText, Qt::LeftButton);
  ASSERT_EQ(ui.pcMain->currentWidget(), ui.tsSource);
  EXPECT_TRUE(ui.memSource->toPlainText().startsWith("00042Byrne"));
  QTextCursor c = ui.memSource->textCursor();
  // Cursor positions count from 0 and lie between characters, while the layout counts from 1: the
  // range 5 to 15 becomes start 6, length 10. Anchor and position are reversed here, so the page
  // must take the smaller one as the start.
  c.setPosition(15);  // right to left over "Byrne     "
  c.setPosition(5, QTextCursor::KeepAnchor);
  ui.memSource->setTextCursor(c);
  page->ShowSelection();
  EXPECT_EQ(ui.lblStartPos->text(), "6");
  EXPECT_EQ(ui.lblLength->text(), "10");
  page->AssignFieldFromSelection(2);
  EXPECT_EQ(Rows("IMPORT", {"FROM", "LENGTH", "FIELD"}), QStringList{"6|10|2"});
  // Moving without KeepAnchor drops the old selection and sets a new anchor at 0.
  c.setPosition(0);
  c.setPosition(5, QTextCursor::KeepAnchor);  // left to right, the same field again
  ui.memSource->setTextCursor(c);
  page->AssignFieldFromSelection(2);
  // The field's row is replaced: there is still one row, now with start 1 and length 5.
  EXPECT_EQ(Rows("IMPORT", {"FROM", "LENGTH", "FIELD"}), QStringList{"1|5|2"});
}

TEST_F(PagesTest, TransferPageExportsAndImportsWithItsMessages) {
  // The slash in the abbreviation must vanish from the file name, giving EXTDUB.XML.
  AddRow("LOCATION", {{"LOC_CODE", 1}, {"LOC_DESC", "Dublin"}, {"ABBREVIATE", "D/UB"}});
  AddRow("EMPLOYEE", {{"EMP_HID", 5},
                      {"EMP_NUM", "00005"},
                      {"SURNAME", "Byrne"},
                      {"LOC_CODE", 1},
                      {"SIGNATURE", "5-X"}});
  // This setting decides which page NewImportPage creates, so it must be set before the call; the
  // cast below confirms the choice.
  core::GlobalSettings().CorvelMode = true;
  Host host;
  forms::TfrmGenericChild* made = NewImportPage(host.area);
  auto* page = dynamic_cast<TfrmImpExp*>(made);
  ASSERT_NE(page, nullptr);
  host.window.show();
  const auto& ui = page->ui();
  EXPECT_EQ(ui.cmbLocation->currentText(), "Dublin");
  ui.edDirectory->clear();
  QTest::mouseClick(ui.btnGo, Qt::LeftButton);
  EXPECT_EQ(errors_, QStringList{"Choose the destination folder first."});
  ui.edDirectory->setText(Folder("out"));
  QTest::mouseClick(ui.btnGo, Qt::LeftButton);
  const QString file = Folder("out") + "EXTDUB.XML";
  EXPECT_EQ(Messages().last(), "Exported 1 employee records to " + file);
  EXPECT_TRUE(AuditActions().contains("ANNE|Exported data for Dublin"));
  QTest::mouseClick(ui.btnImport, Qt::LeftButton);
  ASSERT_EQ(ui.pcMain->currentWidget(), ui.tsImport);
  ui.fneImport->setText(file);
  QTest::mouseClick(ui.btnGo, Qt::LeftButton);
  EXPECT_EQ(Messages().last(), "Imported 1 employee record");
  EXPECT_FALSE(ui.lblImporting->isVisible());
  // Export and import use the same data directory here, so the employee matches itself and no
  // second row appears.
  EXPECT_EQ(Rows("EMPLOYEE", {"EMP_NUM"}), QStringList{"00005"});
  ui.fneImport->setText(Folder("out") + "missing.XML");
  QTest::mouseClick(ui.btnGo, Qt::LeftButton);
  // Errors accumulate over the test: the first is the missing folder from above, the second the
  // missing file.
  ASSERT_EQ(errors_.size(), 2);
  EXPECT_TRUE(errors_.last().contains("does not exist"));
}

}  // namespace
}  // namespace exchange
