// The main window's change of data directory after the set-up dialog, on
// directories made by the tool: start-up's checks run on the new directory
// (connection, data version, index rebuild), "Logoff" goes to the old one,
// and the settings file names the new one only once the window switched.
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <optional>

#include "admin/Recalc.h"
#include "main_fixture.h"
#include "ui/base/ini.h"

namespace shell {
namespace {

using testing::AllRights;
using testing::AnswerLogin;
using testing::WaitFor;
using testing::WhenModal;

class SetupSwitchTest : public testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    AddEmployee(1);
    AddUser("ADMIN", "secret", AddProfile("Admin", AllRights()), 1);
  }

  // A data directory made by the tool holding the same user.
  QString NewDataDirectory(const QString& name) {
    const QString dir = Folder(name);
    core::CreateDataDirectory(dir);
    const QString here = core::GlobalSettings().DataDir;
    core::GlobalSettings().DataDir = dir;
    AddEmployee(1);
    AddUser("ADMIN", "secret", AddProfile("Admin", AllRights()), 1);
    core::GlobalSettings().DataDir = here;
    return dir;
  }
  static void SetDataVersion(const QString& dir, const QString& version) {
    data::Table setup;
    setup.SetDatabaseName(dir);
    setup.SetTableName("SETUP.DBF");
    setup.Open();
    setup.First();
    setup.Edit();
    setup.FieldByName("DBVERSION").SetAsString(version);
    setup.Post();
  }
  // The settings file's data directory; nullopt when it names none.
  std::optional<QString> DataKey() const {
    const ui::IniFile ini(core::GlobalSettings().IniFileName());
    if (!ini.ValueExists("Location of Files", "Data")) return std::nullopt;
    return ini.ReadString("Location of Files", "Data", "");
  }
};

TEST_F(SetupSwitchTest, TheDialogsDirectoryIsCheckedRebuiltAndThenNamed) {
  const QString other = NewDataDirectory("other");
  ASSERT_TRUE(QFile::remove(other + "USERS.CDX"));
  LogOn("ADMIN");
  TfrmMain& main = OpenMain(true);
  const QString typed = other.chopped(1);
  WhenModal("TfrmSetup", [&](QWidget* setup) {
    auto* folder = setup->findChild<QLineEdit*>("deDataFiles");
    folder->setText(typed);
    QTest::mouseClick(setup->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
  });
  // What holds while the indexes are rebuilt; the window is closed by OK once
  // its run ended.
  QStringList old_audit;
  std::optional<QString> key_while_rebuilding = "not seen";
  int rebuilds = 0;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* recalc = qobject_cast<admin::TfrmRecalc*>(QApplication::activeModalWidget());
    if (!recalc) return;
    if (rebuilds == 0) {
      old_audit = AuditActions(data_dir_);
      key_while_rebuilding = DataKey();
    }
    if (!recalc->Finished()) return;
    ++rebuilds;
    recalc->ui().btnOK->click();
  });
  closer.start(10);
  AnswerLogin("ADMIN", "secret");
  main.menuUtilitiesSetupClick();

  EXPECT_EQ(rebuilds, 1);
  EXPECT_EQ(old_audit, QStringList{"ADMIN|Logoff"});
  EXPECT_EQ(key_while_rebuilding, std::nullopt);
  EXPECT_TRUE(QFile::exists(other + "USERS.CDX"));
  EXPECT_EQ(core::GlobalSettings().DataDir, other);
  EXPECT_EQ(DataKey(), typed);
  EXPECT_EQ(AuditActions(other).last(), "ADMIN|Login");
  EXPECT_EQ(AuditActions(data_dir_), QStringList{"ADMIN|Logoff"});
  EXPECT_NE(main.Browser(), nullptr);
}

// A directory refused by a check leaves DataDir and the settings file as
// they were; the user, logged off there, logs in again to the old one. A
// folder chosen at the connection's prompt is checked in the same way.
TEST_F(SetupSwitchTest, ARefusedDirectoryLeavesTheOldOneInUse) {
  const QString newer = NewDataDirectory("newer");
  SetDataVersion(newer, "2.5.0.0");
  const QString good = NewDataDirectory("good");
  const QString no_setup = NewDataDirectory("nosetup");
  ASSERT_TRUE(QFile::remove(no_setup + "SETUP.DBF"));
  const QString refused = "is not compatible with\nthe data version 2.5.0.0";
  const QString missing = "Unable to locate the data files.";
  struct Case {
    const char* name;
    QString typed;
    std::optional<QString> chosen;  // at the connection's prompt
    QString message;
    QString data_dir;
    std::optional<QString> key;
  };
  const Case cases[] = {
      {"newer data", newer, std::nullopt, refused, data_dir_, std::nullopt},
      {"prompt cancelled", no_setup, std::nullopt, missing, data_dir_, std::nullopt},
      {"newer data chosen", no_setup, newer.chopped(1), refused, data_dir_, std::nullopt},
      {"good folder chosen", no_setup, good.chopped(1), missing, good, good.chopped(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::GlobalSettings().DataDir = data_dir_;
    ASSERT_TRUE(
        ui::IniFile(core::GlobalSettings().IniFileName()).DeleteKey("Location of Files", "Data"));
    LogOn("ADMIN");
    TfrmMain& main = OpenMain(true);
    dialogs_.shown.clear();
    dialogs_.folders = {c.chosen};
    const int old_rows = AuditActions(data_dir_).size();
    AnswerLogin("ADMIN", "secret");
    main.ApplySetup(c.typed);
    ASSERT_FALSE(dialogs_.Texts().empty());
    EXPECT_TRUE(dialogs_.Texts().back().contains(c.message))
        << dialogs_.Texts().back().toStdString();
    EXPECT_EQ(core::GlobalSettings().DataDir, c.data_dir);
    EXPECT_EQ(DataKey(), c.key);
    EXPECT_EQ(AuditActions(data_dir_).mid(old_rows),
              c.data_dir == data_dir_ ? QStringList({"ADMIN|Logoff", "ADMIN|Login"})
                                      : QStringList({"ADMIN|Logoff"}));
    EXPECT_EQ(core::CurrentUserName(), "ADMIN");
  }
}

// Another directory taken while a window refuses to close: nothing happens.
TEST_F(SetupSwitchTest, AWindowThatStaysOpenStopsTheSwitch) {
  const QString other = NewDataDirectory("other");
  LogOn("ADMIN");
  TfrmMain& main = OpenMain(true);
  class Stays : public forms::TfrmMDI {
   public:
    Stays() {
      setObjectName("TfrmPersonDetails");
      FormCreate();
      ShowAsChild();
    }

   protected:
    bool FormCloseQuery() override { return false; }
  };
  auto* stays = new Stays;
  main.ApplySetup(other);
  EXPECT_EQ(core::GlobalSettings().DataDir, data_dir_);
  EXPECT_EQ(DataKey(), std::nullopt);
  EXPECT_TRUE(AuditActions(data_dir_).isEmpty());
  EXPECT_TRUE(AuditActions(other).isEmpty());
  delete stays->SubWindow();
}

}  // namespace
}  // namespace shell
