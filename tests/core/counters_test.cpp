// Counters, audit rows and delete guards. The lock tests use real child
// processes (fork) that hold the NEXTNO row's record lock through the engine,
// as another workstation would.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include "core/dmDBF.h"
#include "core/userrecord.h"
#include "fixture.h"
#include "xbase/xbase.h"

namespace core {
namespace {

using testing::DataDirTest;

class CountersTest : public DataDirTest {
 protected:
  // The pause is static and the user is global, so both would carry over into the next test. They
  // are put back before the base fixture takes its data folder down.
  void TearDown() override {
    TDBFDataModule::SetNextNumberPause(20);
    GlobalSettings().User.reset();
    DataDirTest::TearDown();
  }

  // A user without a profile: enough for the audit rows' user name.
  void LogOn(const QString& name) {
    GlobalSettings().User = std::make_shared<TUserRecord>(1, name, QString(), 0, 0);
  }

  // Reads through a table of its own, so the count reflects what is in the file and does not move
  // or depend on a module's cursor.
  int Count(const QString& file) {
    data::Table table;
    table.SetDatabaseName(data_dir_);
    table.SetTableName(file);
    table.Open();
    return table.RecordCount();
  }

  // The AUDIT rows as "USER|ACTION".
  QStringList AuditRows() {
    QStringList rows;
    data::Table audit;
    audit.SetDatabaseName(data_dir_);
    audit.SetTableName("AUDIT.DBF");
    audit.Open();
    for (audit.First(); !audit.Eof(); audit.Next())
      rows << audit.FieldByName("USER").AsString() + "|" + audit.FieldByName("ACTION").AsString();
    return rows;
  }
};

// A child process that takes the NEXTNO row's record lock, reports it on the
// pipe and keeps it until the parent writes a byte (or `hold_ms` passes, when
// positive).
class LockHolder {
 public:
  // The parent closes the pipe ends that belong to the child, so its read ends with no byte
  // instead of blocking if the child dies early. When the constructor returns with locked_ true,
  // the lock is already held. The child leaves by _exit, so it never runs the test framework or
  // the fixture's destructors.
  LockHolder(const QString& data_dir, int hold_ms) : hold_ms_(hold_ms) {
    if (pipe(to_parent_) != 0 || pipe(to_child_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) _exit(HoldLock(data_dir.toStdString(), hold_ms));
    close(to_parent_[1]);
    close(to_child_[0]);
    char c = 0;
    locked_ = read(to_parent_[0], &c, 1) == 1 && c == 'L';
  }
  // Covers a test that stops at a failed assertion, so the child is let go and waited for. After
  // an explicit Release this does nothing.
  ~LockHolder() { Release(); }
  bool locked() const { return locked_; }
  // Tells the child to let go and waits for it; true when it exited cleanly.
  bool Release() {
    // False when there is no child, either because the pipes or the fork failed or because Release
    // already ran.
    if (pid_ <= 0) return false;
    const char c = 'R';
    // Writing to a pipe whose reader has exited raises SIGPIPE, which would end the test process;
    // a child on a timer may well have exited by now.
    if (hold_ms_ <= 0) (void)!write(to_child_[1], &c, 1);  // it may be gone otherwise
    close(to_child_[1]);
    close(to_parent_[0]);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  // Runs in the child only, and its result becomes the exit status: 0 for success, 1 to 4 for the
  // step that failed. Edit takes the record lock, and the table is opened after the fork so that
  // the lock belongs to this process and not to the parent.
  int HoldLock(const std::string& dir, int hold_ms) {
    // The child has to close its copy of the write end, or its read below could not see end of
    // file when the parent goes away without sending a byte.
    close(to_parent_[0]);
    close(to_child_[1]);
    std::unique_ptr<xbase::Table> table;
    if (!xbase::Table::Open(dir + "NEXTNO.DBF", xbase::OpenMode::kShared, &table).ok()) return 1;
    auto cursor = table->NewCursor();
    if (!cursor->First().ok() || !cursor->Edit().ok()) return 2;
    const char c = 'L';
    if (write(to_parent_[1], &c, 1) != 1) return 3;
    if (hold_ms > 0) {
      usleep(useconds_t(hold_ms) * 1000);
    } else {
      char r;
      (void)!read(to_child_[0], &r, 1);
    }
    // Cancel gives up the lock without changing the row, so the counters stay as they were and the
    // waiting test still receives 1.
    return cursor->Cancel().ok() ? 0 : 4;
  }

  const int hold_ms_;
  int to_parent_[2] = {-1, -1};
  int to_child_[2] = {-1, -1};
  // Above 0 while there is a child to wait for, -1 before a fork or after a failed one, and 0 once
  // it has been released.
  pid_t pid_ = -1;
  bool locked_ = false;
};

TEST_F(CountersTest, CountersCountUpIndependently) {
  TDBFDataModule module;
  EXPECT_EQ(module.NextNumber("EMPLOYEE"), 1);
  EXPECT_EQ(module.NextNumber("EMPLOYEE"), 2);
  EXPECT_EQ(module.NextNumber("GRADE_CODE"), 1);
  // The count lives in the NEXTNO file and not in the module, so a second module carries on at 3
  // after the first took 1 and 2.
  TDBFDataModule other;
  EXPECT_EQ(other.NextNumber("EMPLOYEE"), 3);
  module.tblNextNo.Open();
  // The field holds the last number issued, not the next one. EMPNO beside it stays 0, since each
  // counter has its own column.
  EXPECT_EQ(module.tblNextNo.FieldByName("EMPLOYEE").AsInteger(), 3);
  EXPECT_EQ(module.tblNextNo.FieldByName("EMPNO").AsInteger(), 0);
  EXPECT_THROW(module.NextNumber("NO_SUCH"), data::EDatabaseError);
}

TEST_F(CountersTest, NextNumberWaitsForALockHeldByAnotherProcess) {
  // The child lets go by itself after 150 ms, as this process is busy inside NextNumber and cannot
  // signal it. The hold must stay shorter than the time all attempts take together, or the call
  // gives up.
  LockHolder holder(data_dir_, 150);
  ASSERT_TRUE(holder.locked());
  TDBFDataModule module;
  EXPECT_EQ(module.NextNumber("YEARS"), 1);
  EXPECT_TRUE(holder.Release());
}

TEST_F(CountersTest, ALockHeldPastEveryAttemptGivesNoNumber) {
  // Every attempt fails here, so a short pause keeps the test quick. A hold of 0 keeps the lock
  // until Release.
  TDBFDataModule::SetNextNumberPause(1);
  LockHolder holder(data_dir_, 0);
  ASSERT_TRUE(holder.locked());
  TDBFDataModule module;
  try {
    module.NextNumber("YEARS");
    ADD_FAILURE() << "a number was issued under the lock";
  } catch (const data::Exception& e) {
    EXPECT_EQ(e.Message(), "Unable to assign unique number");
  }
  EXPECT_TRUE(holder.Release());
  EXPECT_EQ(module.NextNumber("YEARS"), 1);  // the failed attempt issued nothing
}

TEST_F(CountersTest, TwoProcessesNeverReceiveTheSameNumber) {
  constexpr int kPerProcess = 40;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t children[2];
  for (pid_t& child : children) {
    child = fork();
    if (child == 0) {
      close(fds[0]);
      int rc = 0;
      // No exception may leave this block in the child, or it would carry on into the test
      // framework as a second copy of the parent. It is turned into exit status 2 instead.
      try {
        TDBFDataModule module;
        for (int i = 0; i < kPerProcess; ++i) {
          const int n = module.NextNumber("EMPLOYEE");
          // Both children share one pipe. A write as small as an int is atomic on a pipe, so their
          // numbers cannot get mixed up byte by byte.
          if (write(fds[1], &n, sizeof n) != sizeof n) rc = 1;
        }
      } catch (const std::exception&) {
        rc = 2;
      }
      _exit(rc);
    }
  }
  // The read loop ends at end of file, which comes only when no process holds the write end, so
  // the parent has to drop its own copy first.
  close(fds[1]);
  std::vector<int> numbers;
  int n;
  while (read(fds[0], &n, sizeof n) == sizeof n) numbers.push_back(n);
  close(fds[0]);
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ASSERT_EQ(numbers.size(), size_t(2 * kPerProcess));
  // The arrival order depends on scheduling. Once sorted, the 80 numbers must be exactly 1 to 80,
  // which rules out duplicates and gaps alike, and the next number is 81.
  std::sort(numbers.begin(), numbers.end());
  for (int i = 0; i < 2 * kPerProcess; ++i) EXPECT_EQ(numbers[size_t(i)], i + 1);
  TDBFDataModule module;
  EXPECT_EQ(module.NextNumber("EMPLOYEE"), 2 * kPerProcess + 1);
}

TEST_F(CountersTest, AuditRowCarriesDateTimeUserAndAction) {
  TDBFDataModule module;
  // The row stores whole seconds, so an entry made at 10:00:00.7 reads back as 10:00:00, before
  // the moment the test began. The extra second on each side allows for that.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  module.AddAuditEntry("Login", "ANN");
  module.AddAuditEntry(QString(45, 'x'), "BOB");
  const QDateTime after = QDateTime::currentDateTime().addSecs(1);

  module.tblAudit.Open();
  EXPECT_FALSE(module.tblAudit.Eof());
  EXPECT_EQ(module.tblAudit.FieldByName("USER").AsString(), "ANN");
  EXPECT_EQ(module.tblAudit.FieldByName("ACTION").AsString(), "Login");
  const QString time = module.tblAudit.FieldByName("TIME").AsString();
  EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(time).hasMatch())
      << time.toStdString();
  const QDateTime stamp(module.tblAudit.FieldByName("DATE").AsDate(),
                        QTime::fromString(time, "hh:mm:ss"));
  EXPECT_LE(before, stamp);
  EXPECT_LE(stamp, after);
  module.tblAudit.Next();
  // An action of 45 characters is cut to 40 and stored, not refused.
  EXPECT_EQ(module.tblAudit.FieldByName("ACTION").AsString(), QString(40, 'x'));
}

TEST_F(CountersTest, WriteAuditNeedsALoggedOnUser) {
  TDBFDataModule module;
  // The user name comes from the global settings here, unlike AddAuditEntry, which is given it.
  // With nobody logged on, the call writes no row and raises no error.
  module.WriteAudit("Indexed Files");
  EXPECT_TRUE(AuditRows().isEmpty());
  LogOn("ANN");
  module.WriteAudit("Indexed Files");
  EXPECT_EQ(AuditRows(), QStringList{"ANN|Indexed Files"});
}

// Each guarded table, with one row of the linked file still using the key:
// the delete is refused with the guard's message and the row stays.
TEST_F(CountersTest, EveryGuardRefusesAKeyStillInUse) {
  LogOn("ANN");
  TDBFDataModule module;
  // Maps a guard's table name to the module's component for it. A new guard with a linked file
  // needs an entry here, or the assertion in the loop stops the test.
  const std::map<QString, data::Table*> components{
      {"DEPTHEAD", &module.tblDeptHead},  {"LOCATION", &module.tblLocation},
      {"STATUS", &module.tblStatus},      {"JOB", &module.tblJob},
      {"MARITAL", &module.tblMarital},    {"GRADES", &module.tblGrades2},
      {"SECGRP", &module.tblSecGroup},    {"PERIOD", &module.tblPeriod},
      {"TRANSCOD", &module.tblTransCode}, {"YEARS", &module.tblYears},
      {"USERPROF", &module.tblUserProf},  {"JOBCODE", &module.tblJobCode}};
  for (const DeleteGuard& guard : DeleteGuards()) {
    // A guard without a linked file has no key use to check, so there is no refusal to test.
    if (guard.linked_file.isEmpty()) continue;
    SCOPED_TRACE(guard.table.toStdString());
    ASSERT_TRUE(components.count(guard.table));
    // The same key, 7, goes into the guarded row and into the linked row, which is what makes the
    // delete fail.
    AddRow(guard.table + ".DBF", {{guard.key_column, 7}});
    AddRow(guard.linked_file, {{guard.link_column, 7}});
    data::Table& table = *components.at(guard.table);
    table.Open();
    ASSERT_TRUE(table.Locate(guard.key_column, {7}));
    try {
      table.Delete();
      ADD_FAILURE() << "deleted";
    } catch (const data::Exception& e) {
      EXPECT_EQ(e.Message(), QString("Cannot delete %1 with linked %2 records")
                                 .arg(guard.owner_noun, guard.linked_noun));
    }
    EXPECT_EQ(table.RecordCount(), 1);
    table.Close();
  }
  // A user is logged on throughout, so the empty list shows that a refused delete leaves no audit
  // row.
  EXPECT_TRUE(AuditRows().isEmpty());
}

TEST_F(CountersTest, UnusedDepartmentIsDeletedAndAudited) {
  LogOn("ANN");
  AddRow("DEPTHEAD.DBF", {{"DEPT_CODE", 3}, {"DEPT_DESC", "Sales"}});
  // The employee file is not empty, but its row uses department 4 and not 3: the guard looks for
  // the key, not for any row at all.
  AddRow("EMPLOYEE.DBF", {{"EMP_HID", 1}, {"DEPT_CODE", 4}});
  TDBFDataModule module;
  module.tblDeptHead.Open();
  module.tblDeptHead.Delete();
  EXPECT_TRUE(module.tblDeptHead.IsEmpty());
  EXPECT_EQ(AuditRows(), QStringList{"ANN|Deleted Department : Sales"});
}

TEST_F(CountersTest, FormerEmployeeStillBlocksItsDepartment) {
  AddRow("DEPTHEAD.DBF", {{"DEPT_CODE", 3}, {"DEPT_DESC", "Sales"}});
  // The end date lies in the past and makes no difference; a row that names the department counts
  // as use.
  AddRow("EMPLOYEE.DBF", {{"EMP_HID", 1}, {"DEPT_CODE", 3}, {"END_DATE", QDate(2020, 1, 31)}});
  TDBFDataModule module;
  module.tblDeptHead.Open();
  EXPECT_THROW(module.tblDeptHead.Delete(), data::Exception);
  EXPECT_EQ(Count("DEPTHEAD.DBF"), 1);
}

TEST_F(CountersTest, EmptyKeyIsDeletedWithoutTheLinkedFile) {
  AddRow("DEPTHEAD.DBF", {{"DEPT_DESC", "No code"}});
  // The linked file cannot be read: the guard must not need it.
  ASSERT_TRUE(QFile::rename(data_dir_ + "EMPLOYEE.DBF", data_dir_ + "EMPLOYEE.OLD"));
  TDBFDataModule module;
  module.tblDeptHead.Open();
  EXPECT_NO_THROW(module.tblDeptHead.Delete());
  EXPECT_TRUE(module.tblDeptHead.IsEmpty());
  // With a key, the missing file is an engine error, not a pass.
  AddRow("DEPTHEAD.DBF", {{"DEPT_CODE", 2}});
  // The new row was not added through this cursor, which is still on the table it emptied, so it
  // has to refresh and go to the first row before it can delete.
  module.tblDeptHead.Refresh();
  module.tblDeptHead.First();
  EXPECT_THROW(module.tblDeptHead.Delete(), data::EDatabaseError);
}

TEST_F(CountersTest, ApprovalGroupTakesItsMembersAndHolidayIsOnlyAudited) {
  LogOn("ANN");
  AddRow("SECGRP.DBF", {{"GROUP_ID", 2}, {"DESCRIPT", "Nurses"}});
  AddRow("SECGRP.DBF", {{"GROUP_ID", 3}, {"DESCRIPT", "Porters"}});
  for (int emp : {5, 6}) AddRow("SECEMP.DBF", {{"GROUP_ID", 2}, {"EMP_HID", emp}});
  AddRow("SECEMP.DBF", {{"GROUP_ID", 3}, {"EMP_HID", 7}});
  AddRow("HOLIDAY.DBF", {{"HOL_CODE", 1}, {"HOL_DESC", "New Year"}});
  TDBFDataModule module;
  module.tblSecGroup.Open();
  // The delete acts on the current row, so the cursor must stand on group 2 first. Its two members
  // do not block it; they are removed with it, which leaves one of the three SECEMP rows.
  ASSERT_TRUE(module.tblSecGroup.FindKey({2}));
  module.tblSecGroup.Delete();
  EXPECT_EQ(Count("SECGRP.DBF"), 1);
  EXPECT_EQ(Count("SECEMP.DBF"), 1);  // group 3's member stays
  module.tblHolidays.Open();
  module.tblHolidays.Delete();
  // The list holds one row although a group was deleted as well, so deleting the group and its
  // members writes no audit entry.
  EXPECT_EQ(AuditRows(), QStringList{"ANN|Deleted Holiday : New Year"});
}

}  // namespace
}  // namespace core
