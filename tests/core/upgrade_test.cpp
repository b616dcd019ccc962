// The upgrade on data directories of versions 2.0 to 2.3 made in code: every
// table's structure afterwards, the converted values, old passwords, the
// progress texts, resuming after a stop, and the checks before step one.
#include "core/upgrade.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include <QDir>
#include <QFile>

#include "core/catalogue.h"
#include "core/funlib.h"
#include "core/password.h"
#include "core/uiservices.h"
#include "fixture.h"
#include "old_data.h"
#include "scripted_dialogs.h"
#include "xbase/xbase.h"

namespace core {
namespace {

using Column = std::tuple<std::string, char, int, int>;

std::set<Column> ColumnsOf(const std::vector<xbase::FieldDef>& fields) {
  std::set<Column> out;
  for (const auto& f : fields)
    out.emplace(f.name, f.type, f.type == 'M' ? 0 : f.length, f.decimals);
  return out;
}

std::set<Column> CatalogueColumns(const TableSpec& layout) {
  std::set<Column> out;
  for (const ColumnSpec& c : layout.columns) {
    // The step to 2.4 takes DEPTHEAD.PERSON_ID out again, as its table says.
    if (layout.file == "DEPTHEAD" && c.name == "PERSON_ID") continue;
    out.emplace(c.name.toStdString(), c.type, c.type == 'M' ? 0 : c.width, c.decimals);
  }
  return out;
}

class UpgradeTest : public testing::SettingsDirTest, public ::testing::WithParamInterface<int> {
 protected:
  void PrepareData() override { old_data::MakeOldDataDirectory(data_dir_, GetParam()); }

  std::unique_ptr<xbase::Table> Open(const char* table) {
    std::unique_ptr<xbase::Table> t;
    EXPECT_TRUE(
        xbase::Table::Open((data_dir_ + table).toStdString(), xbase::OpenMode::kShared, &t).ok())
        << table;
    return t;
  }
  // Every row of `table` in file order: the columns asked for, as text.
  std::vector<std::vector<std::string>> Rows(const char* table,
                                             std::initializer_list<const char*> columns) {
    std::vector<std::vector<std::string>> rows;
    auto t = Open(table);
    auto c = t->NewCursor();
    for (bool ok = c->First().ok(); ok && !c->Eof(); ok = c->Next().ok()) {
      std::vector<std::string> row;
      for (const char* col : columns) {
        EXPECT_GE(t->FieldIndex(col), 0) << table << "." << col;
        if (t->fields()[t->FieldIndex(col)].type == 'M') {
          std::string memo;
          EXPECT_TRUE(c->GetMemo(col, &memo).ok());
          row.push_back(memo);
        } else {
          row.push_back(c->GetString(col));
        }
      }
      rows.push_back(row);
    }
    return rows;
  }

  QStringList RunUpgrade(QStringList* steps = nullptr) {
    QStringList texts;
    TDataUpgrade::Callbacks callbacks;
    callbacks.text = [&](const QString& t) { texts << t; };
    TDataUpgrade upgrade(data_dir_, callbacks);
    upgrade.Run([&](const QString& step) {
      if (steps) *steps << step;
    });
    return texts;
  }
};

TEST_P(UpgradeTest, EveryTableEndsWithTodaysStructure) {
  QStringList steps;
  RunUpgrade(&steps);
  const QStringList all{"2.1.0.0", "2.2.0.0", "2.3.0.0", "2.4.0.0"};
  EXPECT_EQ(steps, all.mid(GetParam() - 20));
  for (const TableSpec& layout : Catalogue()) {
    auto t = Open(layout.file.toLatin1().constData());
    ASSERT_TRUE(t) << layout.file.toStdString();
    EXPECT_EQ(ColumnsOf(t->fields()), CatalogueColumns(layout)) << layout.file.toStdString();
  }
  EXPECT_EQ(Rows("SETUP", {"DBVERSION"}), (std::vector<std::vector<std::string>>{{"2.4.0.0"}}));
  const QStringList files = QDir(data_dir_).entryList(QDir::Files);
  for (const QString& f : files) {
    EXPECT_FALSE(f.startsWith("USERDEPT") || f.startsWith("USERGRAD")) << f.toStdString();
    EXPECT_FALSE(f.startsWith("_U_")) << f.toStdString();
  }
  // Every row of every grade and period, employee and template.
  EXPECT_EQ(Rows("GRADES", {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN", "STDHOURS"}),
            (std::vector<std::vector<std::string>>{{"Y", "Y", "Y", "Y", "Y", "N", "N", "Y"},
                                                   {"Y", "Y", "Y", "Y", "Y", "Y", "Y", "N"}}));
  for (const auto& r : Rows("PERIOD", {"RATIO"})) EXPECT_EQ(r[0], "1.00");
  for (const auto& r : Rows("EMPLOYEE", {"GROUP_ID"})) EXPECT_EQ(r[0], "1");
  const auto templates = Rows("SETUP", {"REFFORMAT", "ACCFORMAT", "REQFORMAT"});
  EXPECT_EQ(templates[0][0], DefaultRefuseTemplate().toStdString());
  EXPECT_EQ(templates[0][1], DefaultAcceptTemplate().toStdString());
  EXPECT_EQ(templates[0][2], GetParam() == 23 ? "My own request <<Comments>>"
                                              : DefaultRequestTemplate().toStdString());
}

TEST_P(UpgradeTest, ProgressTextsOfTheStepsRun) {
  const QStringList texts = RunUpgrade();
  const QStringList step24{"Converting Employees", "Converting Absences", "Converting Numbers",
                           "Converting Settings",  "Converting Periods",  "Converting Grades"};
  EXPECT_EQ(texts.mid(texts.size() - step24.size()), step24);
  EXPECT_EQ(texts.contains("Converting Departments"), GetParam() < 22);
  EXPECT_EQ(texts.contains("Converting Setup"), GetParam() < 23);
}

INSTANTIATE_TEST_SUITE_P(Versions, UpgradeTest, ::testing::Values(20, 21, 22, 23),
                         [](const auto& info) {
                           return "Data2" + std::to_string(info.param - 20);
                         });

// Values the step to 2.2 converts (data 2.0 and 2.1).
class OldDataTest : public UpgradeTest {};

TEST_P(OldDataTest, CodesNumbersSignaturesAndCounters) {
  RunUpgrade();
  using Rows_ = std::vector<std::vector<std::string>>;
  // Old codes in ABBREVIATE, new codes 1, 2, 3 in file order.
  EXPECT_EQ(
      Rows("LOCATION", {"LOC_CODE", "ABBREVIATE", "LOC_DESC", "FIRST_DAY"}),
      (Rows_{{"1", "L1", "Dublin", "0"}, {"2", "L2", "Cork", "0"}, {"3", "L3", "Galway", "0"}}));
  // Absence numbers by start date within each employee; codes looked up by
  // ABBREVIATE; an old code that matches nothing gives 0 (empty).
  const Rows_ absences = Rows(
      "TRANSACT", {"EMP_HID", "TRANS_HID", "START_DATE", "TRANS_CODE", "PRD_CODE", "COMMENTS"});
  EXPECT_EQ(absences, (Rows_{{"1", "3", "20010303", "2", "2", "flu"},
                             {"2", "1", "20010105", "", "", ""},
                             {"1", "1", "20010101", "1", "1", ""},
                             {"1", "2", "20010209", "1", "1", ""}}));
  const auto sigs = Rows("TRANSACT", {"SIGNATURE"});
  EXPECT_EQ(sigs[0][0].substr(0, 4), "1-3-");
  EXPECT_EQ(sigs[1][0].substr(0, 4), "2-1-");
  // Employees: every lookup matched for employee 1 (the job only where 2.1
  // data had the column), none for employee 2.
  const std::string job = GetParam() == 21 ? "2" : "";
  EXPECT_EQ(Rows("EMPLOYEE", {"EMP_HID", "DEPT_CODE", "LOC_CODE", "GRADE_CODE", "STAT_CODE",
                              "JOB_CODE", "START_DATE"}),
            (Rows_{{"1", "2", "2", "2", "1", job, "19990104"}, {"2", "", "", "", "", "", ""}}));
  EXPECT_EQ(Rows("EMPLOYEE", {"SIGNATURE"})[1][0].substr(0, 2), "2-");
  // Counters: the highest new code of each table; the fixed ones.
  EXPECT_EQ(Rows("NEXTNO", {"TRANS_CODE", "DEPT_CODE", "STAT_CODE", "GRADE_CODE", "PRD_CODE",
                            "JOB_TIT", "LOC_CODE", "USER_PROF", "JOB_CODE", "MARITAL", "EMPLOYEE"}),
            (Rows_{{"2", "2", "2", "2", "2", "2", "3", "5", "3", "6", "2"}}));
  EXPECT_EQ(Rows("SETUP", {"FIRSTDAY", "JOB_CODE"}), (Rows_{{"2", "1"}}));
}

// Profiles from the old access level; every user logs in with the old
// password, now stored as a salted hash.
TEST_P(OldDataTest, UsersKeepTheirPasswords) {
  RunUpgrade();
  const auto users = Rows("USERS", {"USER_NAME", "PROFILE_ID", "PASSWRD"});
  ASSERT_EQ(users.size(), std::size(old_data::kOldUsers));
  const char* profiles[] = {"2", "5", "4", "1"};
  for (size_t i = 0; i < users.size(); ++i) {
    const old_data::OldUser& u = old_data::kOldUsers[i];
    EXPECT_EQ(users[i][0], u.name);
    EXPECT_EQ(users[i][1], profiles[i]) << u.name;
    const QString stored = QString::fromStdString(users[i][2]);
    EXPECT_TRUE(IsPasswordHash(stored)) << u.name;
    EXPECT_TRUE(VerifyPassword(QString(u.password).toLower(), stored)) << u.name;
    EXPECT_FALSE(VerifyPassword("wrong", stored)) << u.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, OldDataTest, ::testing::Values(20, 21), [](const auto& info) {
  return "Data2" + std::to_string(info.param - 20);
});

// Stopped after step 2.2 (an error in step 2.3, after it restructured
// EMPLOYEE): the version says 2.2, the next run does 2.3 and 2.4 only.
class ResumeTest : public UpgradeTest {};

TEST_P(ResumeTest, StoppedAfterStep22ResumesAt23) {
  TDataUpgrade::Callbacks callbacks;
  bool in_23 = false;
  callbacks.text = [&](const QString& t) {
    if (in_23 && t == "Converting Setup") throw data::Exception("disk full");
  };
  TDataUpgrade upgrade(data_dir_, callbacks);
  EXPECT_THROW(upgrade.Run([&](const QString& step) { in_23 = step == "2.3.0.0"; }),
               data::Exception);
  EXPECT_EQ(TDataUpgrade(data_dir_).ReadDataVersion(), "2.2.0.0");
  QStringList steps;
  RunUpgrade(&steps);
  EXPECT_EQ(steps, QStringList({"2.3.0.0", "2.4.0.0"}));
  auto t = Open("EMPLOYEE");
  EXPECT_EQ(ColumnsOf(t->fields()), CatalogueColumns(*FindTableSpec("EMPLOYEE")));
}

INSTANTIATE_TEST_SUITE_P(Versions, ResumeTest, ::testing::Values(20));

// Run from the data-version check as the program starts: the check has left
// no table open, so the directory is free, and the data are accepted after.
class FromCheckTest : public UpgradeTest {};

TEST_P(FromCheckTest, WizardRunFromTheCheckFindsTheDirectoryFree) {
  testing::ScriptedDialogs dialogs;
  ScopedUiServices scoped(&dialogs);
  int runs = 0;
  dialogs.upgrade_wizard = [&] {
    ++runs;
    TDataUpgrade upgrade(data_dir_);
    upgrade.CheckNotInUse();
    upgrade.DeleteIndexes();
    upgrade.Run();
    return true;
  };
  EXPECT_TRUE(RoutineLibrary().CheckDataVersion());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(TDataUpgrade(data_dir_).ReadDataVersion(), "2.4.0.0");
}

INSTANTIATE_TEST_SUITE_P(Versions, FromCheckTest, ::testing::Values(23));

TEST(UpgradeSteps, ChosenFromTheWholeVersion) {
  struct Case {
    TVersionNumbers data;
    int first;  // the first step run (1 = 2.1 ... 4 = 2.4), 5 none
  } cases[] = {{{1, 9, 0, 0}, 1}, {{2, 0, 0, 0}, 1}, {{2, 1, 0, 0}, 2}, {{2, 2, 5, 0}, 3},
               {{2, 3, 9, 9}, 4}, {{2, 4, 0, 0}, 5}, {{3, 0, 0, 0}, 5}};
  const QStringList all{"2.1.0.0", "2.2.0.0", "2.3.0.0", "2.4.0.0"};
  for (const Case& c : cases)
    EXPECT_EQ(UpgradeStepsFor(c.data), all.mid(c.first - 1)) << c.data.Major << "." << c.data.Minor;
}

TEST(OldPasswords, FormAndConstants) {
  // The stored form of "ABC" at level 2 with flag 1 (the constants of upgrade.cpp).
  const QString stored = EncodeOldPassword("abc", 2, 1);
  EXPECT_EQ(stored.size(), 20);
  const OldPassword p = DecodeOldPassword(stored);
  EXPECT_EQ(p.level, 2);
  EXPECT_EQ(p.flags, 1);
  EXPECT_EQ(p.password, "ABC");
  EXPECT_NE(stored.mid(16), "ABC ");  // scrambled, not plain
  const OldPassword blank = DecodeOldPassword("                    ");
  EXPECT_EQ(blank.level, 0);
  EXPECT_EQ(blank.password, "");
}

// Before step one: another program's open table is refused; the backup
// holds a copy of every file.
class UpgradeChecksTest : public testing::DataDirTest {};

TEST_F(UpgradeChecksTest, InUseRefusedAndBackupCopiesEveryFile) {
  TDataUpgrade upgrade(data_dir_);
  EXPECT_NO_THROW(upgrade.CheckNotInUse());
  {
    std::unique_ptr<xbase::Table> other;
    ASSERT_TRUE(
        xbase::Table::Open((data_dir_ + "EMPLOYEE").toStdString(), xbase::OpenMode::kShared, &other)
            .ok());
    try {
      upgrade.CheckNotInUse();
      FAIL() << "not refused";
    } catch (const data::Exception& e) {
      EXPECT_TRUE(e.Message().contains("EMPLOYEE.DBF is open")) << e.Message().toStdString();
      EXPECT_TRUE(e.Message().contains("in use by another program"));
    }
  }
  const QString backup = upgrade.MakeBackup(QDateTime({2026, 12, 19}, {7, 30, 5}));
  QString expected = data_dir_;
  expected.chop(1);
  EXPECT_EQ(backup, expected + "-backup-20261219-073005/");
  const QStringList files = QDir(data_dir_).entryList(QDir::Files);
  EXPECT_EQ(QDir(backup).entryList(QDir::Files), files);
  for (const QString& f : files) {
    QFile a(data_dir_ + f), b(backup + f);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll()) << f.toStdString();
  }
  // A second backup in the same second gets its own folder.
  EXPECT_NE(upgrade.MakeBackup(QDateTime({2026, 12, 19}, {7, 30, 5})), backup);
  upgrade.DeleteIndexes();
  for (const QString& f : QDir(data_dir_).entryList(QDir::Files))
    EXPECT_FALSE(f.endsWith(".CDX", Qt::CaseInsensitive)) << f.toStdString();
}

}  // namespace
}  // namespace core
