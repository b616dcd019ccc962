// The first-run wizard driven offscreen from a data directory made by the
// tool: the steps and their buttons, refusals that keep the wizard on its
// step, Cancel, Finish with the first user linked to the employee posted, a
// Finish whose user cannot be made, and the import library of the earlier
// product loaded from the program's folder.
#include "admin/Welcome.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>

#include "admin/NewEmployee.h"
#include "admin/Recalc.h"
#include "admin_fixture.h"
#include "welcome_walk.h"
#include "xbase/xbase.h"

namespace admin {
namespace {

using testing::AddLookupRow;
using testing::Click;
using testing::CompleteYear;
using testing::FillEmployee;
using testing::RowCount;
using testing::TypeUser;
using testing::WalkToEmployee;

// Walks the first-run wizard by typing and clicking, then reads the DBF files, the global settings
// and the dialog texts to see what it left behind. PrepareData has the external tool build the
// data directory, and Show opens a wizard on a program folder whose content decides whether the
// import step exists. The lookup steps write their rows as the wizard advances, while the employee
// and the user are written only by Finish. CounterLock makes that last part fail by holding a
// record from a forked child.
constexpr uint16_t kEveryRight = 0x33FF;

// A child process holding the NEXTNO row's record lock, as another
// workstation would, until it is destroyed.
class CounterLock {
 public:
  // Uses one pipe for each direction. The child sends "L" once it has the record in edit, and the
  // parent blocks on that byte, so the lock is already in place when the constructor returns. On a
  // failed pipe or fork, locked_ stays false.
  explicit CounterLock(const QString& data_dir) {
    if (pipe(to_parent_) != 0 || pipe(to_child_) != 0) return;
    pid_ = fork();
    // _exit ends the child without running the exit handlers and static destructors it inherited
    // from the test program.
    if (pid_ == 0) _exit(Hold(data_dir.toStdString()));
    // With the parent's copy of the write end closed, a child that ends early gives end of file,
    // so the read returns 0 instead of blocking for good.
    close(to_parent_[1]);
    close(to_child_[0]);
    char c = 0;
    locked_ = read(to_parent_[0], &c, 1) == 1 && c == 'L';
  }
  // Sends the byte the child is waiting for and then waits for its end, so the lock is gone before
  // the next statement of the test runs. Without a child, pid_ is -1 and there is nothing to
  // release.
  ~CounterLock() {
    if (pid_ <= 0) return;
    (void)!write(to_child_[1], "R", 1);
    close(to_child_[1]);
    close(to_parent_[0]);
    waitpid(pid_, nullptr, 0);
  }
  // A test must assert this before relying on the lock, otherwise a Finish that succeeds would
  // look like a fault of the wizard.
  bool locked() const { return locked_; }

 private:
  // Runs in the child and returns its exit code, a different one for each point of failure. The
  // table is opened after the fork and shared, so the wizard can use it too; Edit takes the
  // record, and Cancel gives it back with the counter unchanged. The directory must end in a
  // separator, since the file name is simply appended.
  int Hold(const std::string& dir) {
    std::unique_ptr<xbase::Table> table;
    if (!xbase::Table::Open(dir + "NEXTNO.DBF", xbase::OpenMode::kShared, &table).ok()) return 1;
    auto cursor = table->NewCursor();
    if (!cursor->First().ok() || !cursor->Edit().ok()) return 2;
    if (write(to_parent_[1], "L", 1) != 1) return 3;
    // The child stays here, with the record held, until the destructor writes.
    char r;
    (void)!read(to_child_[0], &r, 1);
    return cursor->Cancel().ok() ? 0 : 4;
  }

  // In each pair, index 0 is the read end and index 1 the write end.
  int to_parent_[2] = {-1, -1};
  int to_child_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool locked_ = false;
};

class WelcomeTest : public testing::AdminTest {
 protected:
  // The data directory is the tool's, as ./run makes it.
  void PrepareData() override {
    // The quotes keep a path with blanks together as one argument for the shell.
    const QString command = QString("'%1' '%2' >/dev/null").arg(KIV_NEWDATA, data_dir_);
    ASSERT_EQ(std::system(command.toLocal8Bit().constData()), 0);
  }
  void TearDown() override {
    // The pause and the environment variable belong to the whole process, so they are reset here,
    // where a test that stopped half-way also passes, and not at the end of each test.
    core::TDBFDataModule::SetNextNumberPause(20);
    unsetenv("KIV_TEST_IMPORT_RESULT");
    AdminTest::TearDown();
  }

  // A wizard shown with `program_dir` (default: a folder without the import
  // library) as the program's folder.
  std::unique_ptr<TfrmWelcome> Show(const QString& program_dir = QString()) {
    // The wizard is activated and waited for because the focus checks need an active window. The
    // wait is an EXPECT, since a fatal assertion cannot be used in a function that returns a
    // value.
    auto wizard = std::make_unique<TfrmWelcome>(
        nullptr, program_dir.isEmpty() ? Folder("program") : program_dir);
    wizard->show();
    wizard->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(wizard.get()));
    return wizard;
  }
  // A program folder holding the stand-in import library as "QUIMPORT.DLL".
  QString ProgramWithImport() {
    const QString folder = Folder("program-with-import");
    // QFile::copy does not overwrite, so a copy left in the folder has to go first.
    QFile::remove(folder + "QUIMPORT.DLL");
    EXPECT_TRUE(QFile::copy(KIV_QUIMPORT, folder + "QUIMPORT.DLL"));
    return folder;
  }
};

TEST_F(WelcomeTest, TheFirstStepWaitsForANameAndTwoMatchingPasswords) {
  std::unique_ptr<TfrmWelcome> w = Show();
  EXPECT_EQ(w->windowTitle(), "Welcome to Kiv 2000");
  EXPECT_FALSE(w->ui().pcMain->tabBar()->isVisible());
  EXPECT_EQ(w->CurrentStep(), TfrmWelcome::kUserInfo);
  EXPECT_FALSE(w->ui().btnBack->isEnabled());
  EXPECT_FALSE(w->ui().btnImport->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), w->ui().edUserName);
  struct Case {
    const char *name, *password, *confirmation;
    bool next;
  };
  // Next needs a name and a password that are not blank after trimming, and a confirmation equal
  // to the password. Three blanks therefore count as nothing typed.
  const Case cases[] = {
      {"", "", "", false},
      {"boss", "", "", false},
      {"boss", "secret", "", false},
      {"boss", "secret", "secreT", true},  // upper-cased as typed
      {"boss", "secret", "other", false},
      {"boss", "secret", "secret  ", true},  // trailing blanks are trimmed
      {"   ", "secret", "secret", false},
      {"boss", "   ", "   ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.password + "/" + c.confirmation);
    TypeUser(*w, c.name, c.password, c.confirmation);
    EXPECT_EQ(w->ui().btnNext->isEnabled(), c.next);
  }
  EXPECT_EQ(w->ui().edUserName->text(), "BOSS");
  EXPECT_EQ(w->ui().edPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(w->ui().edPassword->maxLength(), 19);
}

TEST_F(WelcomeTest, ThePasswordsShowAStarForEachCharacterAndTheNameAsTyped) {
  std::unique_ptr<TfrmWelcome> w = Show();
  TypeUser(*w, "boss", "se cret", "se cret");
  EXPECT_EQ(w->ui().edUserName->displayText(), "BOSS");
  // Seven stars for "se cret": a blank inside the password is kept and counted, unlike the
  // trailing ones that the first step ignores.
  for (QLineEdit* edit : {w->ui().edPassword, w->ui().edPassword2}) {
    EXPECT_EQ(edit->text(), "SE CRET") << edit->objectName().toStdString();
    EXPECT_EQ(edit->displayText(), "*******") << edit->objectName().toStdString();
  }
}

TEST_F(WelcomeTest, WithoutTheImportLibraryTheImportStepIsSkippedBothWays) {
  std::unique_ptr<TfrmWelcome> w = Show();
  EXPECT_FALSE(w->ImportAvailable());
  TypeUser(*w, "boss", "secret", "secret");
  Click(w->ui().btnNext);
  EXPECT_EQ(w->CurrentStep(), TfrmWelcome::kHolidayYears);
  EXPECT_EQ(w->ui().lblExample->text(),
            "For example the holiday year '2000/2001' could start on 01/04/2000 and end on "
            "31/03/2001.");
  EXPECT_TRUE(w->ui().btnBack->isEnabled());
  // Back from the holiday years must land on the user step, not on an import step that has nothing
  // to load.
  Click(w->ui().btnBack);
  EXPECT_EQ(w->CurrentStep(), TfrmWelcome::kUserInfo);
  EXPECT_FALSE(w->ui().btnBack->isEnabled());
  EXPECT_TRUE(w->ui().btnNext->isEnabled()) << "the typed user is still there";
}

TEST_F(WelcomeTest, EachStepShowsItsPageAndHelp) {
  std::unique_ptr<TfrmWelcome> w = Show();
  struct Case {
    TfrmWelcome::Step step;
    const char* heading;
    const char* page;  // object name of the embedded page
    int help;          // 0: the index
    const char* next;
    const char* row;  // the first column of a row to add before Next
    std::function<void(data::DataSet&)> complete;
  };
  // The rows follow the wizard's own order, because each pass ends by clicking Next and the
  // following case expects to be on its step. The import step is absent, as Show is given no
  // library here. The absence types need no added row: the shipped ones are enough for Next.
  const Case cases[] = {
      {TfrmWelcome::kUserInfo, "Welcome to Kiv 2000", nullptr, 13, "Next >", nullptr, nullptr},
      {TfrmWelcome::kHolidayYears, "Holiday Years", "TfrmYearStart", 14, "Next >", "2030/2031",
       CompleteYear},
      {TfrmWelcome::kDepartments, "Departments", "TfrmDeptHead", 15, "Next >", "Accounts", nullptr},
      {TfrmWelcome::kGradeCodes, "Grades and Entitlements", "TfrmGrades", 16, "Next >", "Clerical",
       nullptr},
      {TfrmWelcome::kAbsenceCodes, "Absence Types", "TfrmAbsenceCodes", 17, "Next >", nullptr,
       nullptr},
      {TfrmWelcome::kLocations, "Locations", "TfrmLocation", 0, "Next >", "Head Office", nullptr},
      {TfrmWelcome::kEmployee, "Personal Information", "TfrmNewEmployee", 0, "Finish", nullptr,
       nullptr},
  };
  TypeUser(*w, "boss", "secret", "secret");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    // Fatal, because after one wrong step all later cases would be compared with the wrong page.
    ASSERT_EQ(w->CurrentStep(), c.step);
    EXPECT_EQ(w->ui().headings[c.step]->text(), c.heading);
    if (c.page) {
      QWidget* shown = w->ui().pages[c.step]->findChild<QWidget*>(c.page);
      ASSERT_NE(shown, nullptr);
      EXPECT_TRUE(shown->isVisible());
    }
    Click(w->ui().btnHelp);
    EXPECT_EQ(w->HelpShown(), c.help);
    EXPECT_EQ(w->ui().btnNext->text(), c.next);
    EXPECT_EQ(w->ui().btnBack->isEnabled(), c.step != TfrmWelcome::kUserInfo);
    if (c.row) AddLookupRow(*w, c.row, c.complete);
    // On the employee step the same button is Finish, so it is left alone.
    if (c.step != TfrmWelcome::kEmployee) Click(w->ui().btnNext);
  }
  // The focus may arrive only after further events are handled, so it is waited for instead of
  // checked at once.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return QApplication::focusWidget() == w->EmployeePage()->ui().dedEmployeeNumber; }));
}

TEST_F(WelcomeTest, ARefusedHolidayYearKeepsTheWizardOnItsStep) {
  std::unique_ptr<TfrmWelcome> w = Show();
  TypeUser(*w, "boss", "secret", "secret");
  Click(w->ui().btnNext);
  // No completing function is passed, so the row has its description but no dates. That is enough
  // to enable Next, and the refusal comes only when the row is posted.
  AddLookupRow(*w, "2030/2031");
  EXPECT_TRUE(w->ui().btnNext->isEnabled()) << "the new row's text enables Next";
  Click(w->ui().btnNext);
  EXPECT_EQ(w->CurrentStep(), TfrmWelcome::kHolidayYears);
  EXPECT_EQ(dialogs_.Texts(), std::vector<QString>{"Year start must be entered"});
  EXPECT_TRUE(Column("YEARS.DBF", "DESCRIPT").isEmpty());

  // Fills in the row still being edited instead of adding another, so a single year is stored
  // afterwards.
  CompleteYear(*w->LookupPage(TfrmWelcome::kHolidayYears)->ui().dbgMain->GetDataSet());
  Click(w->ui().btnNext);
  EXPECT_EQ(w->CurrentStep(), TfrmWelcome::kDepartments);
  EXPECT_EQ(Column("YEARS.DBF", "DESCRIPT"), QStringList{"2030/2031"});
  EXPECT_FALSE(w->ui().btnNext->isEnabled()) << "no department yet";
}

TEST_F(WelcomeTest, TheShippedRowsFillTheAbsenceTypesStep) {
  std::unique_ptr<TfrmWelcome> w = Show();
  WalkToEmployee(*w);
  TfrmGenericParameters* codes = w->LookupPage(TfrmWelcome::kAbsenceCodes);
  ASSERT_NE(codes, nullptr);
  // The page must show as many rows as the file holds; the check below keeps two empty counts from
  // passing as equal.
  EXPECT_EQ(codes->ui().dbgMain->GetDataSet()->RecordCount(), RowCount("TRANSCOD.DBF"));
  EXPECT_GT(RowCount("TRANSCOD.DBF"), 5);
  const QStringList links = Column("TRANSCOD.DBF", "LINKTO");
  for (const char* link : {"AL", "SL", "US", "EX", "OP"}) EXPECT_TRUE(links.contains(link)) << link;
}

TEST_F(WelcomeTest, CancelKeepsTheLookupRowsAndLogsNobodyOn) {
  std::unique_ptr<TfrmWelcome> w = Show();
  WalkToEmployee(*w);
  // Leaves an employee typed but not posted, so that Cancel has something to discard. The lookup
  // rows were posted by each Next on the way and stay.
  FillEmployee(*w, "Smith");
  Click(w->ui().btnCancel);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->EmployeePage(), nullptr) << "the embedded pages are freed";
  EXPECT_EQ(w->LookupPage(TfrmWelcome::kHolidayYears), nullptr);
  EXPECT_EQ(Column("YEARS.DBF", "DESCRIPT"), QStringList{"2030/2031"});
  EXPECT_EQ(Column("DEPTHEAD.DBF", "DEPT_DESC"), QStringList{"Accounts"});
  EXPECT_EQ(Column("GRADES.DBF", "GRADE_DESC"), QStringList{"Clerical"});
  EXPECT_EQ(Column("LOCATION.DBF", "LOC_DESC"), QStringList{"Head Office"});
  EXPECT_TRUE(Column("EMPLOYEE.DBF", "EMP_HID").isEmpty());
  EXPECT_TRUE(Column("USERS.DBF", "USER_NAME").isEmpty());
  EXPECT_TRUE(core::CurrentUserName().isEmpty());
  // With no user made the database still counts as new, although lookup rows now exist.
  EXPECT_TRUE(core::RoutineLibrary().IsNewDatabase());
}

// An earlier run that was cancelled on the last step used up employee number
// 1: the user is linked to the employee that Finish posted.
TEST_F(WelcomeTest, FinishLogsOnTheUserLinkedToTheEmployeePosted) {
  {
    // The number is taken when the employee step is reached, not when the employee is posted, so
    // this cancelled walk uses up 1 and the next wizard gets 2.
    std::unique_ptr<TfrmWelcome> first = Show();
    WalkToEmployee(*first);
    Click(first->ui().btnCancel);
  }
  std::unique_ptr<TfrmWelcome> w = Show();
  WalkToEmployee(*w);
  const qint64 emp_hid = w->EmployeePage()->EmpHid();
  EXPECT_EQ(emp_hid, 2);

  // A refused employee keeps the wizard on its step, the focus on the field.
  Click(w->ui().btnNext);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->CurrentStep(), TfrmWelcome::kEmployee);
  // The whole list is compared, so a second message for the same refusal would fail the test as
  // well.
  EXPECT_EQ(dialogs_.Texts(), std::vector<QString>{"Employee Name must be entered"});
  EXPECT_EQ(QApplication::focusWidget(), w->EmployeePage()->ui().dedSurname);
  EXPECT_TRUE(Column("USERS.DBF", "USER_NAME").isEmpty());

  FillEmployee(*w, "Smith");
  Click(w->ui().btnNext);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->result(), QDialog::Accepted);
  EXPECT_EQ(Column("EMPLOYEE.DBF", "SURNAME"), QStringList{"Smith"});
  EXPECT_EQ(Column("EMPLOYEE.DBF", "EMP_HID"), QStringList{"2"});
  EXPECT_EQ(Column("USERS.DBF", "USER_NAME"), QStringList{"BOSS"});
  // The user's PERSON_ID equals the EMP_HID stored above. A user linked to a fixed 1 would pass on
  // a first run but fail here.
  EXPECT_EQ(Column("USERS.DBF", "PERSON_ID"), QStringList{"2"});
  EXPECT_EQ(Column("USERS.DBF", "PROFILE_ID"), QStringList{"1"});

  const auto& user = core::GlobalSettings().User;
  // Fatal, because the lines below dereference the user.
  ASSERT_TRUE(user);
  EXPECT_EQ(user->UserName, "BOSS");
  EXPECT_EQ(user->PersonId, 2);
  EXPECT_EQ(user->Rights, kEveryRight) << "profile 1 ships with every right";
  // CheckPassword is given the text stored in the table, not the password that was typed.
  EXPECT_TRUE(user->CheckPassword(StoredPassword("BOSS")));
  // The search is for capitals because the password is upper-cased as it is typed.
  EXPECT_FALSE(StoredPassword("BOSS").contains("SECRET")) << "stored as a hash";
  EXPECT_EQ(AuditActions().filter("BOSS|Added User : BOSS").size(), 1);
  // Finish logs the user on directly, so the audit has the added user but no login entry.
  EXPECT_TRUE(AuditActions().filter("Login").isEmpty());
  EXPECT_FALSE(core::RoutineLibrary().IsNewDatabase());
}

// The user row cannot be made while another workstation holds the counter
// row: the employee posted by this Finish goes again, nobody is logged on,
// and the next start shows the wizard again.
TEST_F(WelcomeTest, AFinishWithoutItsUserLeavesNoEmployeeBehind) {
  // The pause is cut to 1 because numbering is going to fail under the lock; TearDown sets it to
  // 20.
  core::TDBFDataModule::SetNextNumberPause(1);
  std::unique_ptr<TfrmWelcome> w = Show();
  WalkToEmployee(*w);
  FillEmployee(*w, "Smith");
  {
    // The lock is taken only now, because reaching the employee step needs a number from the
    // counter itself. The block ends it before the tables are read.
    CounterLock lock(data_dir_);
    ASSERT_TRUE(lock.locked());
    Click(w->ui().btnNext);
  }
  // Unlike a refused employee, a user that cannot be made closes the wizard.
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(dialogs_.Texts(), std::vector<QString>{"Unable to assign unique number"});
  EXPECT_TRUE(Column("USERS.DBF", "USER_NAME").isEmpty());
  EXPECT_TRUE(Column("EMPLOYEE.DBF", "EMP_HID").isEmpty());
  // The employee's year rows must go together with the employee, or they would be left without an
  // owner.
  EXPECT_TRUE(Column("EMPYEAR.DBF", "EMP_HID").isEmpty());
  EXPECT_TRUE(core::CurrentUserName().isEmpty());
  EXPECT_TRUE(core::RoutineLibrary().IsNewDatabase());
}

TEST_F(WelcomeTest, TheImportLibraryBesideTheProgramAddsItsStep) {
  std::unique_ptr<TfrmWelcome> w = Show(ProgramWithImport());
  EXPECT_TRUE(w->ImportAvailable());
  TypeUser(*w, "boss", "secret", "secret");
  Click(w->ui().btnNext);
  ASSERT_EQ(w->CurrentStep(), TfrmWelcome::kImport);
  EXPECT_TRUE(w->ui().btnImport->isVisible());
  // The import is optional: Next is enabled before anything has been imported.
  EXPECT_TRUE(w->ui().btnNext->isEnabled());
  Click(w->ui().btnHelp);
  EXPECT_EQ(w->HelpShown(), 0);

  setenv("KIV_TEST_IMPORT_RESULT", "0", 1);
  Click(w->ui().btnImport);
  EXPECT_FALSE(w->Imported()) << "the library imported nothing";
  setenv("KIV_TEST_IMPORT_RESULT", "1", 1);
  Click(w->ui().btnImport);
  EXPECT_TRUE(w->Imported());
  setenv("KIV_TEST_IMPORT_RESULT", "0", 1);
  Click(w->ui().btnImport);
  EXPECT_TRUE(w->Imported()) << "a later empty run does not undo an import";

  Click(w->ui().btnNext);
  EXPECT_EQ(w->CurrentStep(), TfrmWelcome::kHolidayYears);
  EXPECT_FALSE(w->ui().btnImport->isVisible());
  // Going back also passes through the import step, so it is part of the path in both directions.
  Click(w->ui().btnBack);
  EXPECT_EQ(w->CurrentStep(), TfrmWelcome::kImport);
  Click(w->ui().btnBack);
  EXPECT_EQ(w->CurrentStep(), TfrmWelcome::kUserInfo);
}

TEST_F(WelcomeTest, AFileThatIsNoLibraryImportsNothing) {
  const QString folder = Folder("program-broken");
  QFile broken(folder + "QUIMPORT.DLL");
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a library");
  broken.close();
  std::unique_ptr<TfrmWelcome> w = Show(folder);
  // The file's presence alone makes the step available; whether it can be loaded shows only when
  // Import is clicked.
  EXPECT_TRUE(w->ImportAvailable());
  TypeUser(*w, "boss", "secret", "secret");
  Click(w->ui().btnNext);
  Click(w->ui().btnImport);
  EXPECT_FALSE(w->Imported());
  // The failed load is silent: no dialog appears and the wizard merely stays without an import.
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(WelcomeTest, AfterAnImportFinishRunsTheFullRecalculation) {
  std::unique_ptr<TfrmWelcome> w = Show(ProgramWithImport());
  TypeUser(*w, "boss", "secret", "secret");
  Click(w->ui().btnNext);
  Click(w->ui().btnImport);
  ASSERT_TRUE(w->Imported());
  // WalkToEmployee begins at the user step, so the wizard is taken back there first.
  Click(w->ui().btnBack);
  WalkToEmployee(*w);
  FillEmployee(*w, "Smith");
  bool full = false;
  // Finish opens the recalculation as a modal dialog, and the click below does not return until
  // that is closed. The timer fires inside the dialog's event loop, so it can inspect and close
  // it.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* recalc = qobject_cast<TfrmRecalc*>(QApplication::activeModalWidget());
    // Ticks that come before the dialog is open or while it is still working do nothing, and the
    // next one tries again.
    if (!recalc || !recalc->Finished()) return;
    // The results are read before OK is clicked, while the dialog is certain to exist. If it never
    // opens, full stays false and the test fails.
    full = recalc->RecalcAbsences() && recalc->Completed();
    Click(recalc->ui().btnOK);
  });
  closer.start(20);
  Click(w->ui().btnNext);
  EXPECT_TRUE(full);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(core::CurrentUserName(), "BOSS");
}

}  // namespace
}  // namespace admin
