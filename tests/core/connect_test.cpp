// The data connection: SETUP found at once, the folder prompt and its retry
// loop, cancel, and the engine-error branches.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

#include "core/dialogs.h"
#include "core/dmDBFMain.h"
#include "core/globals.h"
#include "data/errors.h"
#include "data/table.h"
#include "scripted_dialogs.h"
#include "ui/base/ini.h"

namespace core {
namespace {

// Compared in full by the missing-data test, so the line break and the final full stop are part of
// what is checked.
constexpr char kNoDataText[] =
    "Unable to locate the data files.\nPlease select the directory containing the data files.";

// Throws the given error when asked to open SETUP, then behaves normally.
class FailingModule : public TDBFMainDataModule {
 public:
  // The callable is expected to throw. An empty one makes the module behave like its base class
  // from the start.
  explicit FailingModule(std::function<void()> fail) : fail_(std::move(fail)) {}

 protected:
  // The callable is moved out and the member cleared before the call, because the call leaves by
  // an exception and nothing after it would run. The failure therefore happens once, and a second
  // attempt on the same module reaches the real open.
  void OpenSetupTable(const QString& data_dir) override {
    if (fail_) {
      auto fail = std::move(fail_);
      fail_ = nullptr;
      fail();
    }
    TDBFMainDataModule::OpenSetupTable(data_dir);
  }

 private:
  std::function<void()> fail_;
};

class ConnectTest : public ::testing::Test {
 protected:
  // The variable is set before a test builds its globals, and it points into this test's own
  // temporary folder, so no two tests share a registry file.
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    qputenv("KIV_REGISTRY_FILE", (root_.path() + "/registry.ini").toUtf8());
    ini_dir_ = Folder("ini");
  }
  // Runs before the fixture's members are destroyed, so the globals are freed while the temporary
  // folder, the scripted dialogs and the registry variable still exist.
  void TearDown() override {
    FreeGlobalSettings();
    qunsetenv("KIV_REGISTRY_FILE");
  }

  // Creates the folder if needed and returns it with a trailing '/'. Asking twice for the same
  // name is harmless and gives the same path, which the retry test relies on when it compares with
  // Folder("still empty").
  QString Folder(const QString& name) const {
    QDir().mkpath(root_.path() + "/" + name);
    return root_.path() + "/" + name + "/";
  }
  // A table with columns but no rows; that is enough for the connection to count the folder as
  // holding the data.
  static void MakeSetup(const QString& dir) {
    data::Table setup;
    setup.SetDatabaseName(dir);
    setup.SetTableName("SETUP.DBF");
    setup.CreateTable("DBVERSION,Char,10;JOB_CODE,Numeric,5,0;");
  }
  QByteArray IniBytes() const {
    QFile file(ini_dir_ + "Kiv2000.INI");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
  }
  // Opened without text translation, so the line ends given by a test reach the file unchanged and
  // can be compared byte for byte.
  void WriteIni(const QByteArray& bytes) const {
    QFile file(ini_dir_ + "Kiv2000.INI");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  // The order of these members matters: installed_ keeps a pointer to dialogs_, so it has to be
  // declared after it and is destroyed before it.
  QTemporaryDir root_;
  QString ini_dir_;
  testing::ScriptedDialogs dialogs_;
  testing::ScopedDialogs installed_{&dialogs_};
};

TEST_F(ConnectTest, PresentDataConnectsWithoutADialog) {
  const QString data = Folder("data");
  MakeSetup(data);
  TGlobals& g = ResetGlobalSettings(ini_dir_, data);
  EXPECT_TRUE(g.MainDataModule->ConnectToData());
  EXPECT_TRUE(dialogs_.events.empty());
  EXPECT_EQ(g.DataDir, data);
  EXPECT_EQ(g.MainDataModule->ServerType(), ServerType::Local);
  // A data folder passed in by the caller is used but not written to the INI file.
  EXPECT_EQ(IniBytes(), "<none>");
}

TEST_F(ConnectTest, MarkerFileSelectsTheRemoteServerType) {
  const QString data = Folder("data");
  MakeSetup(data);
  // The temporary QFile creates an empty file and closes it at the end of the statement. The
  // marker's presence selects the type; it needs no content.
  QFile(data + "USEADS.SET").open(QIODevice::WriteOnly);
  TGlobals& g = ResetGlobalSettings(ini_dir_, data);
  EXPECT_TRUE(g.MainDataModule->ConnectToData());
  EXPECT_EQ(g.MainDataModule->ServerType(), ServerType::Remote);
  EXPECT_TRUE(dialogs_.events.empty());
}

TEST_F(ConnectTest, MissingDataAsksForAFolderAndRemembersIt) {
  const QString empty = Folder("empty");
  const QString good = Folder("good data");
  MakeSetup(good);
  // The comment line, the second section and the CRLF line ends are there to show that saving the
  // folder changes the Data value and nothing else.
  WriteIni("; site settings\r\n[Location of Files]\r\nData=" + empty.toUtf8() +
           "\r\n[SMTP]\r\nHost=mail\r\n");
  TGlobals& g = ResetGlobalSettings(ini_dir_);
  ASSERT_EQ(g.DataDir, empty);
  // The scripted answer has no trailing '/', so the test can see it being added to DataDir and
  // left out of the INI value.
  dialogs_.folders = {good.chopped(1)};

  EXPECT_TRUE(g.MainDataModule->ConnectToData());
  EXPECT_EQ(dialogs_.events, (std::vector<std::string>{"beep", "message", "folder"}));
  EXPECT_EQ(dialogs_.beeps, std::vector<BeepKind>{BeepKind::Asterisk});
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].kind, MessageKind::Information);
  EXPECT_EQ(dialogs_.shown[0].text, kNoDataText);
  EXPECT_EQ(dialogs_.shown[0].buttons, Buttons::Ok);
  EXPECT_EQ(dialogs_.folder_titles, QStringList{"Select location of data files"});
  EXPECT_EQ(dialogs_.folder_starts, QStringList{empty});

  EXPECT_EQ(g.DataDir, good);  // with the '/' appended
  EXPECT_EQ(IniBytes(), "; site settings\r\n[Location of Files]\r\nData=" +
                            good.chopped(1).toUtf8() + "\r\n[SMTP]\r\nHost=mail\r\n");
  // The next run starts there.
  EXPECT_EQ(ResetGlobalSettings(ini_dir_).DataDir, good);
}

TEST_F(ConnectTest, KeepsAskingUntilAFolderHoldsTheData) {
  const QString good = Folder("good");
  MakeSetup(good);
  TGlobals& g = ResetGlobalSettings(ini_dir_, Folder("empty"));
  // The first answer exists but holds no SETUP, so the whole round of beep, message and folder
  // prompt runs again. The second prompt starts in the folder just picked, not in the original
  // one.
  dialogs_.folders = {Folder("still empty"), good};
  EXPECT_TRUE(g.MainDataModule->ConnectToData());
  EXPECT_EQ(dialogs_.events,
            (std::vector<std::string>{"beep", "message", "folder", "beep", "message", "folder"}));
  EXPECT_EQ(dialogs_.folder_starts[1], Folder("still empty"));
  EXPECT_EQ(g.DataDir, good);
  // No INI file was written beforehand, so the saved setting also shows that the file is created
  // when missing.
  EXPECT_EQ(ui::IniFile(g.IniFileName()).ReadString("Location of Files", "Data", ""),
            good.chopped(1));
}

TEST_F(ConnectTest, CancelledFolderGivesFalseAndKeepsTheSettings) {
  const QString empty = Folder("empty");
  WriteIni("[Location of Files]\nData=" + empty.toUtf8() + "\n");
  TGlobals& g = ResetGlobalSettings(ini_dir_);
  // An empty optional stands for a cancelled prompt. One entry is enough, since cancelling ends
  // the loop instead of asking again.
  dialogs_.folders = {std::nullopt};
  EXPECT_FALSE(g.MainDataModule->ConnectToData());
  EXPECT_EQ(dialogs_.events, (std::vector<std::string>{"beep", "message", "folder"}));
  EXPECT_EQ(g.DataDir, empty);
  EXPECT_EQ(IniBytes(), "[Location of Files]\nData=" + empty.toUtf8() + "\n");
}

TEST_F(ConnectTest, NoServerGivesItsErrorAndFalse) {
  const QString data = Folder("data");
  MakeSetup(data);
  ResetGlobalSettings(ini_dir_, data);
  // SETUP does exist in the folder, so the false result comes from the thrown 6060. Its own text,
  // "No server", is replaced by a fixed message, and no folder is asked for.
  FailingModule module([] { throw data::EDatabaseError(6060, "SETUP.DBF", "No server"); });
  EXPECT_FALSE(module.ConnectToData());
  EXPECT_EQ(dialogs_.events, (std::vector<std::string>{"beep", "message"}));
  EXPECT_EQ(dialogs_.beeps, std::vector<BeepKind>{BeepKind::Asterisk});
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].kind, MessageKind::Error);
  EXPECT_EQ(dialogs_.shown[0].text, "Advantage Database Server not found.");
}

TEST_F(ConnectTest, OtherEngineErrorsShowTheEngineText) {
  const QString data = Folder("data");
  QFile setup(data + "SETUP.DBF");
  ASSERT_TRUE(setup.open(QIODevice::WriteOnly));
  setup.write(QByteArray(40, '\x7f'));  // not a table
  setup.close();
  QString engine_text;
  int engine_code = 0;
  // The table is opened directly first to learn the engine's own text and code for this damaged
  // file, so the expected message need not be written out here.
  try {
    data::Table table;
    table.SetDatabaseName(data);
    table.SetTableName("SETUP.DBF");
    table.Open();
  } catch (const data::EDatabaseError& error) {
    engine_text = error.Message();
    engine_code = error.Code();
  }
  ASSERT_FALSE(engine_text.isEmpty());
  // The test is about the remaining codes; with 5004 or 6060 it would not be checking the general
  // branch.
  ASSERT_NE(engine_code, 5004);
  ASSERT_NE(engine_code, 6060);

  TGlobals& g = ResetGlobalSettings(ini_dir_, data);
  EXPECT_FALSE(g.MainDataModule->ConnectToData());
  EXPECT_EQ(dialogs_.events, (std::vector<std::string>{"beep", "message"}));
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].kind, MessageKind::Error);
  EXPECT_EQ(dialogs_.shown[0].text, engine_text);

  // A locked file, the same way.
  FailingModule locked([] { throw data::EDatabaseError(7008, "SETUP.DBF", "File in use"); });
  // The second module runs against the same globals, and the dialogs still hold the first message,
  // hence back() below. The text shown joins the error's message and its file name as "File in
  // use: SETUP.DBF".
  EXPECT_FALSE(locked.ConnectToData());
  EXPECT_EQ(dialogs_.shown.back().text, "File in use: SETUP.DBF");
}

TEST_F(ConnectTest, ErrorsOfOtherKindsReachTheCaller) {
  const QString data = Folder("data");
  MakeSetup(data);
  ResetGlobalSettings(ini_dir_, data);
  FailingModule module([] { throw data::Exception("not an engine error"); });
  // The exception passes through ConnectToData unchanged, and the empty event list shows that
  // neither a beep nor a message came before it.
  EXPECT_THROW(module.ConnectToData(), data::Exception);
  EXPECT_TRUE(dialogs_.events.empty());
}

}  // namespace
}  // namespace core
