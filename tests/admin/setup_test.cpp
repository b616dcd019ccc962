// TfrmSetup on a data directory made by the tool, with a settings file and a
// registry file of the fixture: what it shows, what OK stores where (read
// back by a new settings object and from the tables), the checks that keep
// it open with nothing saved, and the controls that follow their switches.
#include "admin/Setup.h"

#include <QFile>
#include <QTimer>
#include <optional>

#include "admin/admin.h"
#include "admin_fixture.h"
#include "ui/base/ini.h"

namespace admin {
namespace {

// Drives the setup dialog against real tables, a settings file and a registry file. SetUp adds the
// lookup rows, and WriteStartSettings then brings all the stores to one known state. Tests change
// the controls through ChangeEverything and press a button. They then compare either Values, which
// is what the settings mean, or Saved, which adds the exact bytes of both files. The settings
// object is shared by the whole process, so it is reset whenever a test needs to see what a new
// start would read.
class SetupTest : public testing::AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    AddRow("JOBCODE.DBF", {{"JOB_CODE", 1}, {"DESCRIPT", "Office"}});
    AddRow("JOBCODE.DBF", {{"JOB_CODE", 2}, {"DESCRIPT", "Field work"}});
    AddRow("LOCATION.DBF", {{"LOC_CODE", 1}, {"LOC_DESC", "Dublin"}});
    AddRow("LOCATION.DBF", {{"LOC_CODE", 2}, {"LOC_DESC", "Cork"}});
    WriteStartSettings();
  }

  // The settings of every test's start: SETUP, NEXTNO, the settings file, no
  // registry file, and the settings object reading them.
  void WriteStartSettings() {
    // First day 2 is Monday, and the codes point to "Office" and "Cork".
    SetRow("SETUP.DBF", {{"JOB_CODE", 1}, {"LOCATION", 2}, {"FIRSTDAY", 2}});
    SetRow("NEXTNO.DBF", {{"EMPNO", 17}});
    QFile ini(ini_dir_ + "Kiv2000.INI");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Planned 128 is 0x000080 and Awaiting 1193046 is 0x123456. Approved, Rejected and the confirm
    // switch have no entry, so their defaults show.
    ini.write(
        "[Location of Files]\nThe Culvane=/opt/culvane/run\n"
        "[Other Settings]\nEmployee Number Length=6\n"
        "[Colours]\nPlanned=128\nAwaiting=1193046\n"
        "[SMTP]\nHost=mail.example.org\nEnabled=1\nPort=2525\n");
    ini.close();
    // Left in place, the file of an earlier case would bring back its browser bar setting.
    QFile::remove(core::TGlobals::RegistryFileName());
    // Comes after the files are written. The old settings object would otherwise keep the values
    // that an earlier case stored in memory.
    ResetGlobals();
    core::GlobalSettings().LoadSetupDefaults();
  }

  // Changes the first row and adds none, so the table must already have one.
  void SetRow(const QString& file, const core::testing::Row& values) {
    data::Table table;
    table.SetDatabaseName(data_dir_);
    table.SetTableName(file);
    table.Open();
    table.First();
    table.Edit();
    for (const auto& [column, value] : values) table.FieldByName(column).SetAsVariant(value);
    table.Post();
  }
  // Opens the table anew for each value, so only what has been posted can be seen.
  qint64 Stored(const QString& file, const QString& column) {
    data::Table table;
    table.SetDatabaseName(data_dir_);
    table.SetTableName(file);
    table.Open();
    table.First();
    return table.FieldByName(column).AsInteger();
  }
  static QByteArray FileBytes(const QString& path) {
    QFile file(path);
    // A missing file gives the same empty result as an empty one, so Saved also works while there
    // is no registry file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // The values OK may store in the tables and in memory, as one text.
  QString Values() {
    const core::TGlobals& s = core::GlobalSettings();
    // Each arg() fills the lowest marker left, so the calls must keep the order of the numbers.
    // The starting state gives a text that begins "2|1|2|17|128 1193046".
    return QString("%1|%2|%3|%4|%5 %6 %7 %8|%9 %10 %11 %12|%13 %14 %15|%16")
        .arg(Stored("SETUP.DBF", "FIRSTDAY"))
        .arg(Stored("SETUP.DBF", "JOB_CODE"))
        .arg(Stored("SETUP.DBF", "LOCATION"))
        .arg(Stored("NEXTNO.DBF", "EMPNO"))
        .arg(s.StatusColours.Planned)
        .arg(s.StatusColours.Awaiting)
        .arg(s.StatusColours.Approved)
        .arg(s.StatusColours.Rejected)
        .arg(s.SMTPSettings.Host)
        .arg(s.SMTPSettings.Port)
        .arg(int(s.SMTPSettings.Enabled))
        .arg(int(s.SMTPSettings.ConfirmBeforeSending))
        .arg(s.FirstDayOfWeek)
        .arg(int(s.ShowBrowserBar))
        .arg(s.EmployeeNumberLength)
        .arg(s.AddOnPath);
  }
  // Everything OK may store: the values, the settings and registry files.
  QString Saved() {
    // Stricter than Values: it differs even when a file is only rewritten in another form. That
    // suits the cases in which nothing at all may be written.
    return Values() + FileBytes(core::GlobalSettings().IniFileName()) +
           FileBytes(core::TGlobals::RegistryFileName());
  }
  // Changes every control of the dialog.
  static void ChangeEverything(TfrmSetup& form) {
    // The new values differ from the starting ones, so a control that is not stored shows up. The
    // data directory is left to the tests that need another one.
    const TfrmSetup::Ui& ui = form.ui();
    ui.dbseEmpNo->setValue(40);
    ui.seEmpLen->setValue(8);
    ui.fneCulvane->setText("/usr/local/culvane");
    ui.dblcDays->setCurrentIndex(0);  // Sunday
    ui.dblcJobCode->SetCurrentKey(2);
    ui.dblcLocation->SetCurrentKey(1);
    ui.cbBrowserBar->setChecked(false);
    ui.ccPlanned->SetValue(0xFF00FF);
    ui.ccAwaiting->SetValue(0x008080);
    ui.ccApproved->SetValue(0x123456);
    ui.ccRejected->SetValue(0);
    ui.edHost->setText("smtp.example.com");
    // The blanks around the number must be ignored: 587 is what gets stored.
    ui.edPort->setText(" 587 ");
    ui.cbConfirm->setChecked(true);
  }
  static void PressOk(TfrmSetup& form) {
    // Shown first so that the form's visibility afterwards tells whether OK closed it; a form not
    // yet shown would look closed already.
    form.show();
    QTest::mouseClick(form.ui().btnOK, Qt::LeftButton);
  }
};

TEST_F(SetupTest, ShowsTheSettingsInUse) {
  TfrmSetup form;
  const TfrmSetup::Ui& ui = form.ui();
  EXPECT_EQ(form.windowTitle(), "System Setup");
  ASSERT_EQ(ui.pcSetup->count(), 3);
  EXPECT_EQ(ui.pcSetup->tabText(0), "&General");
  EXPECT_EQ(ui.pcSetup->tabText(1), "&Colours");
  EXPECT_EQ(ui.pcSetup->tabText(2), "e-mail");
  EXPECT_FALSE(form.Accepted());
  EXPECT_EQ(ui.deDataFiles->text(), data_dir_);
  EXPECT_EQ(ui.dbseEmpNo->value(), 17);
  EXPECT_FALSE(ui.dbseEmpNo->isReadOnly());
  EXPECT_EQ(ui.seEmpLen->value(), 6);
  EXPECT_EQ(ui.fneCulvane->text(), "/opt/culvane/run");
  // The list starts with Sunday at index 0, while the stored day starts with Sunday at 1. Stored 2
  // is therefore index 1, Monday.
  ASSERT_EQ(ui.dblcDays->count(), 7);
  EXPECT_EQ(ui.dblcDays->itemText(0), QLocale().dayName(Qt::Sunday));
  EXPECT_EQ(ui.dblcDays->itemText(6), QLocale().dayName(Qt::Saturday));
  EXPECT_EQ(ui.dblcDays->currentText(), QLocale().dayName(Qt::Monday));  // FIRSTDAY 2
  EXPECT_EQ(ui.dblcJobCode->currentText(), "Office");
  EXPECT_EQ(ui.dblcLocation->currentText(), "Cork");
  EXPECT_TRUE(ui.cbBrowserBar->isChecked());  // no registry value
  // The low byte of the number is red, so 128 is a half-bright red and not a blue.
  EXPECT_EQ(ui.ccPlanned->currentText(), "Maroon");
  EXPECT_EQ(ui.ccApproved->currentText(), "Green");
  EXPECT_EQ(ui.ccRejected->currentText(), "Red");
  // A number that is no named colour shows as a custom one and keeps its value.
  EXPECT_EQ(ui.ccAwaiting->currentText(), "Custom");
  EXPECT_EQ(ui.ccAwaiting->Value(), 0x123456);
  // The bytes are taken from the low end: 0x56 is red, 0x34 green and 0x12 blue.
  EXPECT_EQ(TColourPicker::ToColor(0x123456), QColor(0x56, 0x34, 0x12));
  EXPECT_TRUE(ui.cbEmail->isChecked());
  EXPECT_EQ(ui.edHost->text(), "mail.example.org");
  EXPECT_EQ(ui.edPort->text(), "2525");
  EXPECT_FALSE(ui.cbConfirm->isChecked());
}

TEST_F(SetupTest, OkStoresEveryChangeWhereTheNextStartReadsIt) {
  {
    // The form is gone before anything is checked, so the results cannot come from its controls.
    TfrmSetup form;
    ChangeEverything(form);
    PressOk(form);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.Accepted());
  }
  // The first entry of the list, index 0, is stored as 1.
  EXPECT_EQ(Stored("SETUP.DBF", "FIRSTDAY"), 1);
  EXPECT_EQ(Stored("SETUP.DBF", "JOB_CODE"), 2);
  EXPECT_EQ(Stored("SETUP.DBF", "LOCATION"), 1);
  EXPECT_EQ(Stored("NEXTNO.DBF", "EMPNO"), 40);

  // The running program and a new start see the same settings.
  for (const bool restarted : {false, true}) {
    SCOPED_TRACE(restarted);
    if (restarted) {
      // The first pass reads the object that OK updated in memory. This one replaces it, so a
      // value that never reached a file or table fails only in the second pass.
      core::ResetGlobalSettings(ini_dir_, data_dir_);
      core::GlobalSettings().LoadSetupDefaults();
    }
    const core::TGlobals& s = core::GlobalSettings();
    EXPECT_EQ(s.FirstDayOfWeek, 1);
    EXPECT_EQ(s.DefaultJobCode, 2);
    EXPECT_EQ(s.DefaultLocation, 1);
    EXPECT_FALSE(s.ShowBrowserBar);
    EXPECT_EQ(s.EmployeeNumberLength, 8);
    EXPECT_EQ(s.AddOnPath, "/usr/local/culvane");
    EXPECT_EQ(s.StatusColours.Planned, 0xFF00FF);
    EXPECT_EQ(s.StatusColours.Awaiting, 0x008080);
    EXPECT_EQ(s.StatusColours.Approved, 0x123456);
    EXPECT_EQ(s.StatusColours.Rejected, 0);
    EXPECT_EQ(s.SMTPSettings.Host, "smtp.example.com");
    EXPECT_EQ(s.SMTPSettings.Port, 587);
    EXPECT_TRUE(s.SMTPSettings.Enabled);
    EXPECT_TRUE(s.SMTPSettings.ConfirmBeforeSending);
  }
  // The data directory is the main window's to write, once it switched.
  const ui::IniFile ini(core::GlobalSettings().IniFileName());
  EXPECT_FALSE(ini.ValueExists("Location of Files", "Data"));
  // The starting file has no such entry, so finding it shows that OK wrote it.
  EXPECT_TRUE(ini.ValueExists("SMTP", "Confirm Before Sending"));
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(SetupTest, OkWithoutChangesKeepsTheValues) {
  // Values is compared and not Saved, because OK also writes entries the file did not have, such
  // as the approved colour checked at the end.
  const QString before = Values();
  {
    TfrmSetup form;
    PressOk(form);
    EXPECT_TRUE(form.Accepted());
    EXPECT_EQ(form.DataDirectory(), data_dir_);
  }
  EXPECT_EQ(Values(), before);
  // A new start reads the same.
  EXPECT_EQ(core::ResetGlobalSettings(ini_dir_, data_dir_).StatusColours.Awaiting, 0x123456);
  core::GlobalSettings().LoadSetupDefaults();
  EXPECT_EQ(Values(), before);
  const ui::IniFile ini(core::GlobalSettings().IniFileName());
  EXPECT_EQ(ini.ReadString("Other Settings", "Employee Number Length", ""), "6");
  EXPECT_EQ(ini.ReadString("SMTP", "Port", ""), "2525");
  // The default green, 0x008000, is now written out although the starting file left it to the
  // default.
  EXPECT_EQ(ini.ReadString("Colours", "Approved", ""), "32768");
}

TEST_F(SetupTest, RefusedChecksSaveNothingAndKeepTheDialogOpen) {
  const QString empty_folder = Folder("empty");
  const QString damaged = Folder("damaged");
  QFile users(damaged + "USERS.DBF");
  ASSERT_TRUE(users.open(QIODevice::WriteOnly));
  // The file has the right name but is no table, so finding it is not enough: the dialog has to
  // fail when it tries to use it.
  users.write(QByteArray(40, 'x'));
  users.close();
  const QString port_message = "The outgoing port must be a whole number from 1 to 65535.";
  struct Case {
    QString folder;
    QString port;
    QString message;
    // The tab that holds the wrong field: 0 for the data directory, 2 for the port.
    int tab;
  };
  // The folders fail in three ways: missing, empty, and with a damaged table. Their port of 25 is
  // valid, so only the folder is refused. The ports 0 and 65536 lie just outside the range; the
  // others are a number with a letter, nothing, and a negative number.
  const Case cases[] = {
      {root_.path() + "/nowhere", "25", "Unable to connect to data in " + root_.path() + "/nowhere",
       0},
      {empty_folder, "25", "Unable to connect to data in " + empty_folder, 0},
      {damaged, "25", "Unable to connect to data in " + damaged, 0},
      {data_dir_, "0", port_message, 2},
      {data_dir_, "65536", port_message, 2},
      {data_dir_, "25a", port_message, 2},
      {data_dir_, "", port_message, 2},
      {data_dir_, "-25", port_message, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.folder + " " + c.port).toStdString());
    dialogs_.shown.clear();
    // Taken anew for each case, after the starting settings were put back.
    const QString before = Saved();
    TfrmSetup form;
    ChangeEverything(form);
    form.ui().deDataFiles->setText(c.folder);
    form.ui().edPort->setText(c.port);
    // Starts on the colours tab, which has neither field, so the dialog must itself switch to the
    // one at fault.
    form.ui().pcSetup->setCurrentIndex(1);
    PressOk(form);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.Accepted());
    // Exactly one message: the first refusal ends the checks with no second text.
    EXPECT_EQ(dialogs_.Texts(), std::vector<QString>{c.message});
    EXPECT_EQ(form.ui().pcSetup->currentIndex(), c.tab);
    EXPECT_EQ(Saved(), before);

    // Put right, the same dialog stores and closes.
    form.ui().deDataFiles->setText(data_dir_);
    form.ui().edPort->setText("587");
    QTest::mouseClick(form.ui().btnOK, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.Accepted());
    // Only the folder and the port were typed again. The 40 comes from before the refusal, so the
    // dialog kept the other entries.
    EXPECT_EQ(Stored("NEXTNO.DBF", "EMPNO"), 40);
    // The corrected dialog has just stored its values; without this the next case would start from
    // 40 instead of 17.
    WriteStartSettings();
  }
}

TEST_F(SetupTest, APortNotWholeIsKeptOutOfTheFileWhileEmailIsOff) {
  {
    TfrmSetup form;
    // With e-mail off the port is not checked, so OK accepts "none".
    form.ui().cbEmail->setChecked(false);
    form.ui().edPort->setText("none");
    PressOk(form);
    EXPECT_TRUE(form.Accepted());
  }
  // In memory the unusable port becomes 25, while the file keeps its 2525. These two checks must
  // come before the reset below, which replaces the object they read.
  EXPECT_EQ(core::GlobalSettings().SMTPSettings.Port, 25);
  EXPECT_FALSE(core::GlobalSettings().SMTPSettings.Enabled);
  EXPECT_EQ(core::ResetGlobalSettings(ini_dir_).SMTPSettings.Port, 2525);
}

TEST_F(SetupTest, ControlsFollowTheirSwitches) {
  TfrmSetup form;
  const TfrmSetup::Ui& ui = form.ui();
  form.show();
  // The counter belongs to the directory in use.
  for (const QString& text : {data_dir_.chopped(1), data_dir_.toUpper(), data_dir_}) {
    ui.deDataFiles->setText(text);
    const bool same = text == data_dir_;
    EXPECT_EQ(ui.dbseEmpNo->isReadOnly(), !same) << text.toStdString();
    // A locked number is also skipped by the Tab key and takes no focus from a click.
    EXPECT_EQ(ui.dbseEmpNo->focusPolicy() == Qt::NoFocus, !same);
  }
  // The folder chooser starts in the shown directory and fills the edit.
  dialogs_.folders = {QString(root_.path() + "/other")};
  QTest::mouseClick(ui.btnDataFiles, Qt::LeftButton);
  EXPECT_EQ(dialogs_.folder_starts, QStringList{data_dir_});
  EXPECT_EQ(ui.deDataFiles->text(), root_.path() + "/other");
  // Filling the edit from the chooser locks the number just as typing does.
  EXPECT_TRUE(ui.dbseEmpNo->isReadOnly());

  // The switch is on at the start, so off comes first and both changes are seen.
  for (const bool on : {false, true}) {
    ui.cbEmail->setChecked(on);
    EXPECT_EQ(ui.edHost->isEnabled(), on);
    EXPECT_EQ(ui.edPort->isEnabled(), on);
    EXPECT_EQ(ui.cbConfirm->isEnabled(), on);
  }
  // Pairs of the value set and the value kept: the length is held between 1 and 10, so 0 becomes 1
  // and 11 becomes 10.
  const std::pair<int, int> widths[] = {{0, 1}, {1, 1}, {10, 10}, {11, 10}};
  for (const auto& [typed, shown] : widths) {
    ui.seEmpLen->setValue(typed);
    EXPECT_EQ(ui.seEmpLen->value(), shown) << typed;
  }
}

TEST_F(SetupTest, AClearedLocationLeavesNoFixedSite) {
  {
    TfrmSetup form;
    form.show();
    QTest::mouseClick(form.ui().btnClearLocation, Qt::LeftButton);
    EXPECT_EQ(form.ui().dblcLocation->currentText(), "");
    QTest::mouseClick(form.ui().btnOK, Qt::LeftButton);
    EXPECT_TRUE(form.Accepted());
  }
  // The row started with 2, so 0 is a stored change and stands for no location.
  EXPECT_EQ(Stored("SETUP.DBF", "LOCATION"), 0);
  EXPECT_EQ(core::GlobalSettings().DefaultLocation, 0);
}

TEST_F(SetupTest, CancelSavesNothing) {
  // Compared with the file bytes as well, so even a rewrite that left the settings the same would
  // be noticed.
  const QString before = Saved();
  {
    TfrmSetup form;
    ChangeEverything(form);
    form.show();
    QTest::mouseClick(form.ui().btnCancel, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Accepted());
  }
  EXPECT_EQ(Saved(), before);
}

// The frame's call: the typed directory when OK accepted, nothing otherwise.
TEST_F(SetupTest, ShowSetupGivesTheTypedDirectoryOnceAccepted) {
  const QString other = Folder("other");
  // Makes the folder a usable data directory; OK would refuse an empty one.
  core::CreateDataDirectory(other);
  struct Case {
    QString typed;
    bool ok;
    std::optional<QString> result;
  };
  const Case cases[] = {{other, true, other}, {other, false, std::nullopt}};
  for (const Case& c : cases) {
    // ShowSetup does not return until the dialog closes, so the answer is queued beforehand and
    // runs inside the dialog's own event loop. The case captured by reference is still valid then,
    // because the call below ends within the same pass.
    QTimer::singleShot(0, qApp, [&] {
      auto* form = qobject_cast<TfrmSetup*>(QApplication::activeModalWidget());
      ASSERT_NE(form, nullptr);
      form->ui().deDataFiles->setText(c.typed);
      QTest::mouseClick(c.ok ? form->ui().btnOK : form->ui().btnCancel, Qt::LeftButton);
    });
    EXPECT_EQ(ShowSetup(nullptr), c.result);
  }
  // An accepted directory is only returned; the settings in use still point to the old one, and
  // switching is left to the caller.
  EXPECT_EQ(core::GlobalSettings().DataDir, data_dir_);
}

}  // namespace
}  // namespace admin
