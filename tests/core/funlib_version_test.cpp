// The data-version check against the compiled-in program version 2.4.1.0:
// (major, minor) compared as one ordered pair.
#include <gtest/gtest.h>

#include "core/funlib.h"
#include "core/globals.h"
#include "data/table.h"
#include "funlib_env.h"

namespace core {
namespace {

using funlib_testing::FunlibTest;

// Checks which data versions the program accepts, sends to the upgrade wizard or refuses. Each
// check writes a version into the single SETUP row, clears the traces of the previous check and
// calls CheckDataVersion; the tests then read the result, the scripted dialogs and the defaults
// that an accepted version loads from SETUP.
class DataVersionTest : public FunlibTest {
 protected:
  void SetUp() override {
    FunlibTest::SetUp();
    MakeTable(data_dir_, "SETUP",
              "DBVERSION,Char,10;JOB_CODE,Numeric,5,0;FIRSTDAY,Numeric,1,0;LOCATION,Numeric,5,0;",
              {}, {{"2.4.0.0", 7, 2, 3}});
  }
  void SetDataVersion(const QString& version) {
    data::Table setup;
    setup.SetDatabaseName(data_dir_);
    setup.SetTableName("SETUP");
    setup.Open();
    setup.Edit();
    setup.FieldByName("DBVERSION").SetAsString(version);
    setup.Post();
  }
  bool Check(const QString& version) {
    SetDataVersion(version);
    GlobalSettings().DefaultJobCode = 0;
    dialogs_.shown.clear();
    return RoutineLibrary().CheckDataVersion();
  }
};

enum class Outcome { kAccepted, kWizard, kRefused };

TEST_F(DataVersionTest, OutcomesForProgram24) {
  // The table below holds only for this program version, so a new one stops the test here.
  ASSERT_EQ(GlobalSettings().VersionInfo.FileVersion, "2.4.1.0");
  struct Case {
    const char* data;
    Outcome outcome;
  } cases[] = {
      {"2.0.0.0", Outcome::kWizard},   {"2.1.0.0", Outcome::kWizard},
      {"2.3.9.9", Outcome::kWizard},   {"2.4.0.0", Outcome::kAccepted},
      {"2.4.9.9", Outcome::kAccepted}, {"2.5.0.0", Outcome::kRefused},
      {"2.9.0.0", Outcome::kRefused},  {"1.2.0.0", Outcome::kWizard},
      {"1.4.0.0", Outcome::kWizard},   {"1.9.0.0", Outcome::kWizard},
      {"3.0.0.0", Outcome::kRefused},  {"3.4.0.0", Outcome::kRefused},
      {"3.5.0.0", Outcome::kRefused},  {"3.12.0.0", Outcome::kRefused},
  };
  int wizard_runs = 0;
  dialogs_.upgrade_wizard = [&] {
    ++wizard_runs;
    return false;  // closed before it finished: the version stays
  };
  for (const Case& c : cases) {
    const int runs_before = wizard_runs;
    const bool ok = Check(c.data);
    const bool wizard = wizard_runs > runs_before;
    EXPECT_EQ(ok, c.outcome == Outcome::kAccepted) << c.data;
    EXPECT_EQ(wizard, c.outcome == Outcome::kWizard) << c.data;
    // Check() sets the code to 0 beforehand, so 7 can only come from SETUP's JOB_CODE, which is
    // loaded on acceptance alone.
    EXPECT_EQ(GlobalSettings().DefaultJobCode, ok ? 7 : 0) << c.data;  // LoadSetupDefaults
    if (c.outcome == Outcome::kRefused) {
      ASSERT_EQ(dialogs_.shown.size(), 1u) << c.data;
      EXPECT_EQ(dialogs_.shown[0].kind, MessageKind::Information);
      EXPECT_EQ(dialogs_.shown[0].text,
                QString("Kiv 2000 version 2.4.1.0 is not compatible with\nthe data version %1")
                    .arg(c.data));
    } else {
      EXPECT_TRUE(dialogs_.shown.empty()) << c.data;
    }
  }
  EXPECT_EQ(dialogs_.beeps.back(), BeepKind::Asterisk);
}

TEST_F(DataVersionTest, WizardThatUpgradesAndNoWizard) {
  // This wizard really rewrites SETUP, so the version is acceptable when it returns and the
  // defaults are loaded in the same call.
  dialogs_.upgrade_wizard = [&] {
    SetDataVersion("2.4.0.0");
    return true;
  };
  EXPECT_TRUE(Check("2.3.0.0"));
  EXPECT_EQ(GlobalSettings().DefaultJobCode, 7);
  EXPECT_EQ(GlobalSettings().FirstDayOfWeek, 2);
  EXPECT_EQ(GlobalSettings().DefaultLocation, 3);

  dialogs_.upgrade_wizard = nullptr;  // none installed: refused without a message
  EXPECT_FALSE(Check("2.3.0.0"));
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(DataVersionTest, BadDataVersionAndMissingSetup) {
  EXPECT_THROW(Check("2.x.0.0"), EConvertError);
  QFile::remove(data_dir_ + "SETUP.DBF");
  // Called directly, because Check() would fail earlier, when writing to the removed table.
  EXPECT_THROW(RoutineLibrary().CheckDataVersion(), data::EDatabaseError);
}

}  // namespace
}  // namespace core
