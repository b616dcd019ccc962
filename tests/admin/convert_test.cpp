// TfrmConvert driven offscreen on data directories of version 2.3 made in
// code: its texts and states, a complete update, a directory in use, and a
// step that fails.
#include "admin/Convert01.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include "core/fixture.h"
#include "core/old_data.h"
#include "core/scripted_dialogs.h"
#include "core/upgrade.h"
#include "xbase/xbase.h"

namespace admin {
namespace {

// Gives each test its own version 2.3 directory and scripted message boxes, so that an update can
// run without a user.
class ConvertTest : public core::testing::SettingsDirTest {
 protected:
  void PrepareData() override { core::old_data::MakeOldDataDirectory(data_dir_, 23); }
  QString DataVersion() { return core::TDataUpgrade(data_dir_).ReadDataVersion(); }
  // Backups are looked for beside the data directory, not inside it. The tests count them to tell
  // whether an update got as far as making one.
  QStringList Backups() {
    QDir root(data_dir_ + "..");
    return root.entryList({"data-backup-*"}, QDir::Dirs);
  }

  core::testing::ScriptedDialogs dialogs_;
  // Declared after dialogs_, so it is destroyed first and the scripted dialogs are still alive
  // while the services are being put back.
  core::ScopedUiServices scoped_{&dialogs_};
};

// The form is examined before it is shown. isHidden() is used because isVisible() would be false
// for every child of an unshown form, whether or not the form hid it.
TEST_F(ConvertTest, TextsAndStatesBeforeTheUpdate) {
  TfrmConvert form;
  EXPECT_EQ(form.windowTitle(), "Kiv Update ");
  EXPECT_EQ(form.ui().lblTitle->text(), "Update Wizard");
  EXPECT_EQ(form.ui().lblKiv->text() + form.ui().lbl2000->text(), "Kiv2000");
  EXPECT_EQ(form.ui().lblBackup->text(),
            "PLEASE ENSURE THAT YOU TAKE A BACKUP OF THE DATA BEFORE RUNNING THIS UPDATE");
  EXPECT_EQ(form.ui().lblMessage->text(),
            "Kiv 2000 version 2.4.1.0 is running with data version 2.3.0.0.\n\nIt is necessary "
            "to update the database structures before Kiv 2000 can be used.");
  EXPECT_TRUE(form.ui().lblProgress->isHidden());
  EXPECT_TRUE(form.ui().pbConvert->isHidden());
  EXPECT_TRUE(form.ui().lblProgress->text().isEmpty());
  EXPECT_EQ(form.ui().btnUpdate->text(), "&Update");
  EXPECT_EQ(form.ui().btnCancel->text(), "Cancel");
  // Cancel changes nothing.
  form.show();
  QTest::mouseClick(form.ui().btnCancel, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.Completed());
  // The version is read from the files again, so this proves that Cancel left the stored data
  // alone, not just the form's state.
  EXPECT_EQ(DataVersion(), "2.3.0.0");
}

// The update runs inside the click: the results are checked straight after mouseClick returns,
// with no wait for events.
TEST_F(ConvertTest, UpdateRunsToTheEnd) {
  TfrmConvert form;
  form.show();
  QTest::mouseClick(form.ui().btnUpdate, Qt::LeftButton);
  EXPECT_TRUE(form.Completed());
  EXPECT_EQ(form.ui().lblProgress->text(), "Conversion Complete.");
  EXPECT_TRUE(form.ui().lblMessage->isHidden());
  EXPECT_TRUE(form.ui().lblBackup->isHidden());
  EXPECT_TRUE(form.ui().btnUpdate->isHidden());
  EXPECT_TRUE(form.ui().pbConvert->isHidden());
  EXPECT_TRUE(form.ui().btnCancel->isEnabled());
  // The same button serves twice: it cancels before the update and closes the form after it.
  EXPECT_EQ(form.ui().btnCancel->text(), "&Close");
  EXPECT_EQ(DataVersion(), "2.4.0.0");
  EXPECT_TRUE(dialogs_.shown.empty());
  // The backup holds the data as they were.
  ASSERT_EQ(Backups().size(), 1);
  // Opening the backup folder as a data directory of its own shows that the copy was taken before
  // the first step changed the version.
  EXPECT_EQ(core::TDataUpgrade(form.BackupFolder()).ReadDataVersion(), "2.3.0.0");
}

TEST_F(ConvertTest, DirectoryInUseIsRefusedBeforeAnyChange) {
  std::unique_ptr<xbase::Table> other;
  // Holds one table open through a second handle. Even a shared opening must stop the update, and
  // without it the test would prove nothing, hence ASSERT.
  ASSERT_TRUE(
      xbase::Table::Open((data_dir_ + "GRADES").toStdString(), xbase::OpenMode::kShared, &other)
          .ok());
  TfrmConvert form;
  form.show();
  QTest::mouseClick(form.ui().btnUpdate, Qt::LeftButton);
  EXPECT_FALSE(form.Completed());
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_TRUE(dialogs_.shown[0].text.contains("GRADES.DBF is open"))
      << dialogs_.shown[0].text.toStdString();
  EXPECT_EQ(form.ui().lblProgress->text(), "The update did not start; the data are unchanged.");
  EXPECT_TRUE(form.ui().btnCancel->isEnabled());
  // No backup folder and a surviving index file together show that the refusal comes before both
  // the copying and the index deletion.
  EXPECT_TRUE(Backups().isEmpty());
  other.reset();
  EXPECT_EQ(DataVersion(), "2.3.0.0");
  EXPECT_TRUE(QFile::exists(data_dir_ + "YEARS.CDX"));  // no index deleted
}

TEST_F(ConvertTest, FailedStepIsNamedAndCloseEnabled) {
  // A missing table lets the update start but makes its step to 2.4 fail, unlike the directory in
  // use, which is refused at the outset.
  QFile::remove(data_dir_ + "GRADES.DBF");  // the step to 2.4 cannot finish
  TfrmConvert form;
  form.show();
  QTest::mouseClick(form.ui().btnUpdate, Qt::LeftButton);
  EXPECT_FALSE(form.Completed());
  EXPECT_TRUE(form.ui().btnCancel->isEnabled());
  EXPECT_EQ(form.ui().btnCancel->text(), "&Close");
  EXPECT_TRUE(form.ui().lblProgress->text().startsWith(
      "The update to data version 2.4.0.0 failed. The earlier steps are finished; the next "
      "start of Kiv 2000 resumes the update at this step."))
      << form.ui().lblProgress->text().toStdString();
  EXPECT_TRUE(form.ui().lblProgress->text().contains("data-backup-"));
  ASSERT_EQ(dialogs_.shown.size(), 1u);  // the error, through the application's handler
  EXPECT_TRUE(dialogs_.shown[0].text.contains("GRADES")) << dialogs_.shown[0].text.toStdString();
  EXPECT_EQ(DataVersion(), "2.3.0.0");
}

}  // namespace
}  // namespace admin
