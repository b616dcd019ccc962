// TfrmRecalc driven offscreen on a data directory made by the tool: its layout
// in both modes, a completed run, and a run stopped by a table held open.
#include "admin/Recalc.h"

#include <gtest/gtest.h>

#include <memory>

#include <QDir>
#include <QFile>
#include <QTest>

#include "components/gxProgressBar.h"
#include "core/fixture.h"
#include "core/globals.h"
#include "core/scripted_dialogs.h"
#include "core/userrecord.h"
#include "xbase/xbase.h"

namespace admin {
namespace {

// Shows the recalculation dialog on a real data directory and checks its controls, the files and
// the messages afterwards. Showing the form is what starts the run, so layout checks come before
// RunShown and result checks after it. Message boxes go to the scripted dialogs, where a test can
// count and read them.
class RecalcDialogTest : public core::testing::DataDirTest {
 protected:
  void LogOn() {
    core::GlobalSettings().User = std::make_shared<core::TUserRecord>(1, "ANN", QString(), 0, 0);
  }
  // Shows `form` and waits for the run to end.
  static void RunShown(TfrmRecalc& form) {
    form.show();
    // The wait keeps handling events, which lets the form work, and gives up after 20 seconds. A
    // failed assertion leaves only this helper, not the calling test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Finished(); }, 20000));
  }

  core::testing::ScriptedDialogs dialogs_;
  // Declared after dialogs_, whose address it takes, so it is destroyed first and does not outlive
  // what it points to.
  core::ScopedUiServices scoped_{&dialogs_};
};

TEST_F(RecalcDialogTest, TheIndexOnlyModeShowsOneBarAndCompletes) {
  // Built only to compare the two layouts; it is not shown and runs nothing. With neither form on
  // screen, isHidden is what tells the controls apart, as isVisible would be false for all of
  // them.
  TfrmRecalc full(nullptr, true);
  TfrmRecalc form(nullptr, false);
  EXPECT_TRUE(form.windowTitle().isEmpty());
  EXPECT_EQ(form.ui().lblUpdatingIndexes->text(), "Updating Indexes");
  EXPECT_TRUE(form.ui().pbMain->isHidden());
  EXPECT_TRUE(form.ui().lblUpdatingAbsences->isHidden());
  EXPECT_FALSE(full.ui().pbMain->isHidden());
  EXPECT_EQ(full.ui().lblUpdatingAbsences->text(), "Updating Absences");
  EXPECT_LT(form.height(), full.height());
  EXPECT_FALSE(form.ui().btnOK->isEnabled());

  // With the index file gone beforehand, finding it after the run proves that the run built it.
  QFile::remove(data_dir_ + "USERS.CDX");
  LogOn();
  RunShown(form);
  EXPECT_TRUE(form.Completed());
  EXPECT_EQ(form.windowTitle(), "Completed");
  EXPECT_TRUE(form.ui().btnOK->isEnabled());
  EXPECT_TRUE(form.ui().imageIndexesTick->isVisible());
  EXPECT_FALSE(form.ui().imageIndexes->isVisible());
  EXPECT_EQ(form.ui().pbFiles->Position(), form.ui().pbFiles->Max());
  EXPECT_TRUE(QFile::exists(data_dir_ + "USERS.CDX"));
  QTest::mouseClick(form.ui().btnOK, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(RecalcDialogTest, TheFullModeTicksBothPhases) {
  TfrmRecalc form(nullptr, true);
  RunShown(form);
  EXPECT_TRUE(form.Completed());
  EXPECT_TRUE(form.ui().imageIndexesTick->isVisible());
  EXPECT_TRUE(form.ui().imageAbsencesTick->isVisible());
  EXPECT_FALSE(form.ui().ImageAbsences->isVisible());
  EXPECT_EQ(form.windowTitle(), "Completed");
}

TEST_F(RecalcDialogTest, ATableInUseStopsTheRunWithTheMessageAndCannotCloseBefore) {
  std::unique_ptr<xbase::Table> held;
  // Even a shared open is enough to stop the run. The table stays held until the end of the test.
  ASSERT_TRUE(xbase::Table::Open((data_dir_ + "EMPLOYEE.DBF").toStdString(),
                                 xbase::OpenMode::kShared, &held)
                  .ok());
  TfrmRecalc form(nullptr, false);
  form.reject();  // refused before the run ended
  RunShown(form);
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.Completed());
  EXPECT_NE(form.windowTitle(), "Completed");
  EXPECT_TRUE(form.ui().btnOK->isEnabled());
  // Asserted because the next check reads the first element.
  ASSERT_EQ(dialogs_.Texts().size(), 1u);
  EXPECT_EQ(dialogs_.Texts()[0],
            "Unable to open file EMPLOYEE.DBF.\nPlease check that file is not read-only\n"
            "and you have sufficient network rights.");
  // The tag is still there through the held handle: the stopped run has not stripped the table of
  // its index.
  EXPECT_TRUE(held->HasTag("EMP_HID"));
}

}  // namespace
}  // namespace admin
