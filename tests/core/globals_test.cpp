// The settings object: every key's default and round trip, the registry
// file, the remote-server marker, SETUP's defaults and the temporary files.
#include "core/globals.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/dmDBFMain.h"
#include "core/scripted_dialogs.h"
#include "core/uiservices.h"
#include "data/errors.h"
#include "data/table.h"
#include "ui/base/ini.h"

namespace core {
namespace {

// Builds the settings object from files in a private folder and checks what it reads, derives and
// cleans up. SetUp points the registry file and the temp folder into that folder through
// environment variables; a test then writes settings or files and calls ResetGlobalSettings, which
// reads everything afresh into a new object. Temporary files are covered twice: those registered
// during a session go with the settings object, and stale ones are swept by age.
class GlobalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    ini_dir_ = Folder("ini");
    temp_dir_ = Folder("temp");
    // Both variables must be set before the first ResetGlobalSettings, or the tests would work on
    // the user's own registry file and temp folder.
    qputenv("KIV_REGISTRY_FILE", (root_.path() + "/registry/Kiv 2000.ini").toUtf8());
    qputenv("KIV_TEMP_DIR", temp_dir_.toUtf8());
  }
  void TearDown() override {
    // The settings go first, while the variables and folders still exist, because freeing them
    // deletes the registered temporary files.
    FreeGlobalSettings();
    qunsetenv("KIV_REGISTRY_FILE");
    qunsetenv("KIV_TEMP_DIR");
  }

  // A new folder under the test's root, ending with '/'.
  QString Folder(const QString& name) const {
    const QString path = root_.path() + "/" + name;
    QDir().mkpath(path);
    return path + "/";
  }
  // Ini() and Registry() build a new object at each call, so a test can write through one and let
  // the settings read the result from disk.
  ui::IniFile Ini() const { return ui::IniFile(ini_dir_ + "Kiv2000.INI"); }
  ui::IniFile Registry() const { return ui::IniFile(TGlobals::RegistryFileName()); }

  // Without a time the file keeps the present moment as its modification time. An existing file is
  // emptied.
  static void Touch(const QString& path, const QDateTime& written = QDateTime()) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    if (written.isValid()) {
      // Qt sets a file time only on an open file, so this has to happen before file closes at the
      // end of the function.
      ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    }
  }

  // Deletes the whole folder tree when the test object is destroyed, which is after TearDown.
  QTemporaryDir root_;
  QString ini_dir_;
  QString temp_dir_;
};

TEST_F(GlobalsTest, EmptySettingsGiveEveryDefault) {
  // Without a data directory argument or an ini entry, the data and add-on paths both fall back to
  // the settings folder.
  TGlobals& g = ResetGlobalSettings(ini_dir_);
  EXPECT_EQ(g.IniDir, ini_dir_);
  EXPECT_EQ(g.IniFileName(), ini_dir_ + "Kiv2000.INI");
  EXPECT_EQ(g.DataDir, ini_dir_);
  EXPECT_EQ(g.AddOnPath, ini_dir_);
  EXPECT_FALSE(g.CorvelMode);
  EXPECT_EQ(g.EmployeeNumberLength, 5);
  EXPECT_EQ(g.StatusColours.Planned, 128);
  EXPECT_EQ(g.StatusColours.Awaiting, 16711680);
  EXPECT_EQ(g.StatusColours.Approved, 32768);
  EXPECT_EQ(g.StatusColours.Rejected, 255);
  EXPECT_EQ(g.SMTPSettings.Host, "");
  EXPECT_FALSE(g.SMTPSettings.Enabled);
  EXPECT_FALSE(g.SMTPSettings.ConfirmBeforeSending);
  EXPECT_EQ(g.SMTPSettings.Port, 25);
  EXPECT_TRUE(g.ShowBrowserBar);
  EXPECT_FALSE(g.UseRemoteServer);
  EXPECT_EQ(g.FormCounter, 0);
  EXPECT_TRUE(g.TempFiles.isEmpty());
  EXPECT_EQ(g.User, nullptr);
  EXPECT_EQ(g.FourDigitDateFormat, "dd/mm/yyyy");
  EXPECT_EQ(g.VersionInfo.FileVersion, "2.4.1.0");
  EXPECT_EQ(g.VersionInfo.Major, 2);
  EXPECT_EQ(g.VersionInfo.Minor, 4);
  ASSERT_NE(g.MainDataModule, nullptr);
  EXPECT_EQ(g.MainDataModule->ServerType(), ServerType::Local);
  // Reading wrote nothing.
  EXPECT_FALSE(QFile::exists(g.IniFileName()));
  // Looking up a default must not create the file or store the default in it.
  EXPECT_FALSE(QFile::exists(TGlobals::RegistryFileName()));
}

TEST_F(GlobalsTest, EveryKeyRoundTrips) {
  const QString data = Folder("Absence Data");
  ui::IniFile ini = Ini();
  // The stored path lacks its final '/', and DataDir must come back with one, since file names are
  // appended to it directly.
  ASSERT_TRUE(ini.WriteString("Location of Files", "Data", data.chopped(1)));  // no '/'
  ASSERT_TRUE(ini.WriteString("Location of Files", "The Culvane", root_.path() + "/addon"));
  ASSERT_TRUE(ini.WriteBool("Other Settings", "Corvel", true));
  ASSERT_TRUE(ini.WriteInteger("Other Settings", "Employee Number Length", 8));
  ASSERT_TRUE(ini.WriteInteger("Colours", "Planned", 1));
  ASSERT_TRUE(ini.WriteInteger("Colours", "Awaiting", 2));
  ASSERT_TRUE(ini.WriteInteger("Colours", "Approved", 3));
  ASSERT_TRUE(ini.WriteInteger("Colours", "Rejected", 4));
  ASSERT_TRUE(ini.WriteString("SMTP", "Host", "mail.example.com"));
  ASSERT_TRUE(ini.WriteBool("SMTP", "Enabled", true));
  // The set-up dialog writes this key with other capitals.
  ASSERT_TRUE(ini.WriteBool("SMTP", "Confirm Before Sending", true));
  ASSERT_TRUE(ini.WriteInteger("SMTP", "Port", 587));
  ASSERT_TRUE(Registry().WriteBool("Display Settings", "Show Browser Bar", false));

  // Every value written above differs from its default, so a key that is not read shows up. The
  // four colours also differ from each other, which reveals swapped keys.
  TGlobals& g = ResetGlobalSettings(ini_dir_);
  EXPECT_EQ(g.DataDir, data);
  // The add-on path is taken as written: no '/' is added, unlike DataDir.
  EXPECT_EQ(g.AddOnPath, root_.path() + "/addon");
  EXPECT_TRUE(g.CorvelMode);
  EXPECT_EQ(g.EmployeeNumberLength, 8);
  EXPECT_EQ(g.StatusColours.Planned, 1);
  EXPECT_EQ(g.StatusColours.Awaiting, 2);
  EXPECT_EQ(g.StatusColours.Approved, 3);
  EXPECT_EQ(g.StatusColours.Rejected, 4);
  EXPECT_EQ(g.SMTPSettings.Host, "mail.example.com");
  EXPECT_TRUE(g.SMTPSettings.Enabled);
  EXPECT_TRUE(g.SMTPSettings.ConfirmBeforeSending);
  EXPECT_EQ(g.SMTPSettings.Port, 587);
  EXPECT_FALSE(g.ShowBrowserBar);
}

TEST_F(GlobalsTest, KeysAreFoundWithoutRegardToCase) {
  // Written as raw bytes so that the odd capitals and the line ends reach the reader exactly as
  // given.
  QFile file(ini_dir_ + "Kiv2000.INI");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[LOCATION OF FILES]\r\ndata=" + root_.path().toUtf8() +
             "/x\r\n[colours]\r\nPLANNED=7\r\n"
             "[other settings]\r\nEMPLOYEE NUMBER LENGTH=notanumber\r\ncorvel=true\r\n");
  // Closing flushes the text to disk before the settings read it.
  file.close();
  TGlobals& g = ResetGlobalSettings(ini_dir_);
  EXPECT_EQ(g.DataDir, root_.path() + "/x/");
  EXPECT_EQ(g.StatusColours.Planned, 7);
  EXPECT_EQ(g.EmployeeNumberLength, 5);  // not a number: the default
  EXPECT_TRUE(g.CorvelMode);
}

TEST_F(GlobalsTest, DataDirForms) {
  struct Case {
    QString written;
    QString expected;
  };
  // The folders need not exist: "a/../b" is reduced to "b" as text. A missing final '/' is added
  // and one already there is not doubled.
  const Case cases[] = {
      {"", ini_dir_},                // empty key: the settings folder
      {"data", ini_dir_ + "data/"},  // relative to the settings folder
      {root_.path() + "/a/../b", root_.path() + "/b/"},
      {root_.path() + "/c/", root_.path() + "/c/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written.toStdString());
    ASSERT_TRUE(Ini().WriteString("Location of Files", "Data", c.written));
    EXPECT_EQ(ResetGlobalSettings(ini_dir_).DataDir, c.expected);
  }
}

TEST_F(GlobalsTest, BrowserBarNeedsTheSettingAndAWideScreen) {
  struct Case {
    int width;             // 0: no screen known
    const char* registry;  // nullptr: value missing
    bool shown;
  };
  // The limit lies between 700 and 701. An unknown width of 0 does not hide the bar, so there the
  // registry value alone decides.
  const Case cases[] = {
      {640, nullptr, false}, {1024, nullptr, true}, {700, nullptr, false}, {701, "1", true},
      {1024, "0", false},    {0, nullptr, true},    {0, "false", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // Without this a row with nullptr would still find the value written by an earlier row.
    QFile::remove(TGlobals::RegistryFileName());
    if (c.registry) {
      ASSERT_TRUE(Registry().WriteString("Display Settings", "Show Browser Bar", c.registry));
    }
    testing::ScriptedDialogs screen;
    screen.screen_width = c.width;
    // Has to be in place before the reset, because the screen width is consulted while the
    // settings are built. The dialogs object is declared first and so outlives it.
    ScopedUiServices installed(&screen);
    EXPECT_EQ(ResetGlobalSettings(ini_dir_).ShowBrowserBar, c.shown)
        << (c.registry ? c.registry : "-");
  }
}

TEST_F(GlobalsTest, RemoteServerMarkerInTheDataDirectory) {
  const QString data = Folder("data");
  // The second argument sets the data directory for this object in place of the ini entry.
  EXPECT_FALSE(ResetGlobalSettings(ini_dir_, data).UseRemoteServer);
  Touch(data + "useads.set");  // names are found without regard to case
  // The marker is looked for when the settings are built, so a file added later shows only after a
  // reset.
  EXPECT_TRUE(ResetGlobalSettings(ini_dir_, data).UseRemoteServer);
  // Decided from the directory the settings name.
  ASSERT_TRUE(Ini().WriteString("Location of Files", "Data", data));
  EXPECT_TRUE(ResetGlobalSettings(ini_dir_).UseRemoteServer);
  // The argument wins: the ini entry still names the folder with the marker, but the folder passed
  // here has none.
  EXPECT_FALSE(ResetGlobalSettings(ini_dir_, Folder("other")).UseRemoteServer);
}

TEST_F(GlobalsTest, FourDigitYearFormat) {
  // A two-letter year in any mix of capitals becomes "YYYY", so "yY.M.d" gives "YYYY.M.d". A
  // four-letter year keeps its own case, and a format without a year is left alone.
  const std::pair<QString, QString> cases[] = {
      {"d/M/yy", "d/M/YYYY"},     {"dd/MM/yy", "dd/MM/YYYY"}, {"dd/mm/yyyy", "dd/mm/yyyy"},
      {"YY-MM-DD", "YYYY-MM-DD"}, {"d.M.YYYY", "d.M.YYYY"},   {"yY.M.d", "YYYY.M.d"},
      {"dd/MM", "dd/MM"},
  };
  for (const auto& [format, expected] : cases) {
    EXPECT_EQ(TGlobals::FourDigitYearFormat(format), expected) << format.toStdString();
  }
}

TEST_F(GlobalsTest, FormNumbersCountFromOne) {
  TGlobals& g = ResetGlobalSettings(ini_dir_);
  // The counter is raised before it is returned: it starts at 0, so the first form gets 1.
  EXPECT_EQ(g.NextFormNumber(), 1);
  EXPECT_EQ(g.NextFormNumber(), 2);
  EXPECT_EQ(g.FormCounter, 2);
  // The counter belongs to the settings object, so a new object counts from one again.
  EXPECT_EQ(ResetGlobalSettings(ini_dir_).NextFormNumber(), 1);
}

TEST_F(GlobalsTest, LoadSetupDefaultsReadsTheFirstRow) {
  const QString data = Folder("data");
  data::Table setup;
  setup.SetDatabaseName(data);
  setup.SetTableName("SETUP.DBF");
  setup.CreateTable("JOB_CODE,Numeric,5,0;FIRSTDAY,Numeric,1,0;LOCATION,Numeric,5,0;");
  setup.Open();
  // The second row holds 99, 9 and 99, values that would appear if the last row were read instead
  // of the first.
  for (int row = 0; row < 2; ++row) {
    setup.Append();
    setup.FieldByName("JOB_CODE").SetAsInteger(row ? 99 : 3);
    setup.FieldByName("FIRSTDAY").SetAsInteger(row ? 9 : 2);
    setup.FieldByName("LOCATION").SetAsInteger(row ? 99 : 7);
    setup.Post();
  }
  // Closed before LoadSetupDefaults opens the same table.
  setup.Close();

  TGlobals& g = ResetGlobalSettings(ini_dir_, data);
  g.LoadSetupDefaults();
  EXPECT_EQ(g.DefaultJobCode, 3);
  EXPECT_EQ(g.FirstDayOfWeek, 2);
  EXPECT_EQ(g.DefaultLocation, 7);

  // Only the directory of the live object changes, so LoadSetupDefaults has to use DataDir as it
  // stands at the call. The new folder has no SETUP table.
  g.DataDir = Folder("empty");
  try {
    g.LoadSetupDefaults();
    ADD_FAILURE() << "no SETUP, no error";
  } catch (const data::EDatabaseError& error) {
    EXPECT_EQ(error.Code(), 5004);
  }
}

TEST_F(GlobalsTest, RegisteredTablesAreDeletedAtExit) {
  const QString other = Folder("reports");
  // An entry "_T1A2F" covers the name with any extension or none, in any mix of capitals.
  const QStringList doomed = {"_T1A2F.TMP", "_T1A2F.DBF", "_T1A2F.CDX", "_T1A2F.fpt",
                              "_T1A2F",     "_t1a2f.Dbf", "_T9.TMP"};
  // Near misses for a loose match: a shorter name, longer ones, and one with a prefix. Only the
  // whole base name may count.
  const QStringList kept = {"_T1A2.DBF", "_T1A2FF.DBF", "X_T1A2F.DBF", "_T9X.DBF"};
  for (const QString& name : doomed + kept) Touch(temp_dir_ + name);
  Touch(other + "_T9.DBF");  // same name in another folder: not registered there

  // A pointer, because the object ends with FreeGlobalSettings and g has to be aimed at its
  // successor further down.
  TGlobals* g = &ResetGlobalSettings(ini_dir_);
  g->AddTempFile(temp_dir_ + "_T1A2F");
  g->AddTempFile(temp_dir_ + "_T9");
  EXPECT_EQ(g->TempFiles.size(), 2);
  FreeGlobalSettings();

  for (const QString& name : doomed)
    EXPECT_FALSE(QFile::exists(temp_dir_ + name)) << name.toStdString();
  for (const QString& name : kept)
    EXPECT_TRUE(QFile::exists(temp_dir_ + name)) << name.toStdString();
  EXPECT_TRUE(QFile::exists(other + "_T9.DBF"));

  // DeleteTempFiles empties the list; re-creating the object also cleans up.
  g = &ResetGlobalSettings(ini_dir_);
  // The name that survived above is now registered itself, so its .DBF has to go this time.
  g->AddTempFile(temp_dir_ + "_T1A2");
  g->DeleteTempFiles();
  EXPECT_TRUE(g->TempFiles.isEmpty());
  EXPECT_FALSE(QFile::exists(temp_dir_ + "_T1A2.DBF"));
  g->AddTempFile(temp_dir_ + "_T1A2FF");
  // The list belongs to the object being replaced, so its files have to be deleted before that
  // list is lost.
  ResetGlobalSettings(ini_dir_);
  EXPECT_FALSE(QFile::exists(temp_dir_ + "_T1A2FF.DBF"));
}

TEST_F(GlobalsTest, StaleTempFilesOlderThanADayAreDeleted) {
  const QString work = Folder("work");
  // Taken once and also passed to the sweep, so the files stay exactly 25 and 23 hours old, an
  // hour either side of the limit, however slowly the test runs.
  const QDateTime now = QDateTime::currentDateTime();
  const QDateTime old = now.addSecs(-25 * 3600);
  const QDateTime recent = now.addSecs(-23 * 3600);
  struct File {
    QString path;
    QDateTime written;
    bool survives;
  };
  // Age alone is not enough: the name has to begin with "_T" in either case, so T5.DBF and
  // X_T6.DBF stay although they are old.
  const File files[] = {
      {temp_dir_ + "_T1.DBF", old, false},   {temp_dir_ + "_T1.TMP", old, false},
      {temp_dir_ + "_t2.cdx", old, false},   {temp_dir_ + "_T3", old, false},
      {temp_dir_ + "_T4.DBF", recent, true}, {temp_dir_ + "T5.DBF", old, true},
      {temp_dir_ + "X_T6.DBF", old, true},   {work + "_T7.DBF", old, false},
      {work + "_T8.DBF", recent, true},
  };
  for (const File& f : files) Touch(f.path, f.written);
  QDir().mkpath(temp_dir_ + "_T9DIR");  // folders are not files

  // This form takes its folders and the time from the caller and needs no settings object.
  TGlobals::DeleteOldTempFiles({temp_dir_, work}, now);
  for (const File& f : files) EXPECT_EQ(QFile::exists(f.path), f.survives) << f.path.toStdString();
  EXPECT_TRUE(QDir(temp_dir_ + "_T9DIR").exists());
}

TEST_F(GlobalsTest, StartUpCleanUpCoversTheRemoteWorkDirectory) {
  const QString data = Folder("data");
  // The marker turns on UseRemoteServer at the reset, and that brings TEMPDIR under the data
  // directory into the sweep.
  Touch(data + "USEADS.SET");
  const QString work = Folder("data/TEMPDIR");
  const QDateTime old = QDateTime::currentDateTime().addDays(-2);
  Touch(temp_dir_ + "_T1.DBF", old);
  Touch(work + "_T2.DBF", old);
  // Touched without a time, so it is new and must survive in the same folder where _T2.DBF is
  // deleted.
  Touch(work + "_T3.DBF");
  Touch(data + "_T4.DBF", old);  // the data directory itself is not swept

  // The form without arguments takes its folders from the settings and uses the current time.
  ResetGlobalSettings(ini_dir_, data).DeleteOldTempFiles();
  EXPECT_FALSE(QFile::exists(temp_dir_ + "_T1.DBF"));
  EXPECT_FALSE(QFile::exists(work + "_T2.DBF"));
  EXPECT_TRUE(QFile::exists(work + "_T3.DBF"));
  EXPECT_TRUE(QFile::exists(data + "_T4.DBF"));
}

}  // namespace
}  // namespace core
