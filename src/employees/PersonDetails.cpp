// The employee window's frame: creation, the private copies, the tabs,
// posting, saving, closing and the give-back of a new employee's number.
#include "employees/PersonDetails.h"

#include <QFile>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/dialogs.h"
#include "core/dmDBF.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "data/errors.h"
#include "data/table.h"
#include "employees/GroupPicker.h"
#include "employees/Persons.h"
#include "employees/ViewRequests.h"
#include "forms/info.h"
#include "ui/application.h"
#include "ui/dbcontrols.h"

namespace employees {
namespace {

using data::DataSetState;

// The open employee windows, in opening order (FindEmployeeWindow).
std::vector<TfrmPersonDetails*>& OpenWindows() {
  // The pointers are not owned. A window enters at the end of its constructor and leaves in
  // FormClose or, at the latest, in its destructor.
  static std::vector<TfrmPersonDetails*> windows;
  return windows;
}

bool Editing(const data::DataSet& ds) {
  return ds.State() == DataSetState::kEdit || ds.State() == DataSetState::kInsert;
}

void PostWhenEditing(data::DataSet& ds) {
  if (ds.Active() && Editing(ds)) ds.Post();
}

// Null when the employee list is not open or the library returns a window of another class;
// callers must test it.
TfrmPersons* PersonsPage() {
  return qobject_cast<TfrmPersons*>(core::RoutineLibrary().GetPersonsWindow());
}

// Points `table` at `copy` in the temporary folder, a scratch file.
void PointAt(data::Table& table, const QString& copy) {
  // The table is closed before its folder and name change, and stays closed: OpenTables opens it
  // once the index is chosen.
  table.Close();
  table.SetDatabaseName(core::RoutineLibrary().GetTempDirectory());
  table.SetTableName(copy);
  table.SetScratch(true);
}

}  // namespace

QObject* FindEmployeeWindow(int emp_hid) {
  // Windows for new employees carry EmpHid 0, so a search for 0 would hit one of them by chance.
  if (emp_hid <= 0) return nullptr;
  for (TfrmPersonDetails* window : OpenWindows()) {
    // EmpHid is the number the window was opened with, CurrentEmpHid that of the row it holds now;
    // the second finds a window opened for a new employee once the row has its number.
    if (window->EmpHid == emp_hid || window->CurrentEmpHid() == emp_hid) return window;
  }
  return nullptr;
}

TfrmPersonDetails* TfrmPersonDetails::CreateForEmployee(int emp_hid) {
  forms::MdiHost* host = forms::MainForm();
  auto* window = new TfrmPersonDetails(emp_hid, nullptr);
  window->ShowAsChild();
  if (host && window->SubWindow()) host->MdiArea()->setActiveSubWindow(window->SubWindow());
  return window;
}

TfrmPersonDetails::TfrmPersonDetails(int emp_hid, QWidget* parent)
    : forms::TfrmMDI(parent), EmpHid(emp_hid) {
  setObjectName("TfrmPersonDetails");
  BuildWidgets();
  try {
    FormCreate();
  } catch (...) {
    // A constructor that throws does not run ~TfrmPersonDetails, so the data module is released
    // here before the exception travels on.
    module_.reset();
    throw;
  }
  // Registered last, so a window whose creation failed leaves no dangling pointer in the list.
  OpenWindows().push_back(this);
}

TfrmPersonDetails::~TfrmPersonDetails() {
  auto& windows = OpenWindows();
  // FormClose may have removed the window already; the erase then covers an empty range and does
  // nothing.
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

bool TfrmPersonDetails::HasRight(uint16_t right) const {
  // With nobody logged on there are no rights.
  const auto& user = core::GlobalSettings().User;
  return user && user->HasRight(right);
}

int TfrmPersonDetails::CurrentEmpHid() const {
  if (!module_ || !module_->tblEmployee.Active() || module_->tblEmployee.IsEmpty()) return 0;
  return int(module_->tblEmployee.FieldByName("EMP_HID").AsInteger());
}

QString TfrmPersonDetails::EmployeeNumber() const {
  if (!module_ || !module_->tblEmployee.Active()) return QString();
  return module_->tblEmployee.FieldByName("EMP_NUM").AsString();
}

void TfrmPersonDetails::BringToFront() {
  if (QMdiSubWindow* sub = SubWindow()) {
    sub->showNormal();
    if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
  } else {
    show();
    raise();
    activateWindow();
  }
}

// --- creation

void TfrmPersonDetails::FormCreate() {
  // The order matters: absences_ decides which tables are copied and opened, the copies must exist
  // before the tables open on them, and a new row is appended before the controls are bound and
  // the caption is built.
  forms::TfrmMDI::FormCreate();
  modified_ = false;
  absences_ = HasRight(core::kRightAbsences);
  module_ = std::make_unique<core::TDBFDataModule>(this);
  module_->tblGrade.SetIndexName("GRADE_CODE");
  MakeCopies();
  OpenTables();
  if (EmpHid == 0) InsertNewEmployee();
  BindControls();
  ApplyRights();
  // An existing employee opens on the absences when the user may see them; a new one, or a user
  // without that right, starts on the details.
  if (absences_ && EmpHid > 0) {
    SelectTab(ui_.tsAbsences);
    PrepareTab(ui_.tsAbsences);
  } else {
    ShowDetailsTab();
    SelectTab(ui_.tsDetails);
  }
  // pcPersonChange compares with this index to tell whether a tab is being left and its edits must
  // be posted.
  current_tab_ = ui_.pcPerson->currentIndex();
  UpdateCaption();
}

void TfrmPersonDetails::MakeCopies() {
  core::TFunlib& lib = core::RoutineLibrary();
  // The key is the number padded with spaces on the left to ten characters: 42 becomes eight
  // spaces and "42". A new employee has the key of 0.
  const QString key = lib.PadLeftSpaces(QString::number(EmpHid), 10);
  // EMPDOCS is optional in a data folder. Without the file docs_ is false, and its copy, its
  // tables and its tab are all left out.
  docs_ = QFile::exists(core::GlobalSettings().DataDir + "EMPDOCS.DBF");
  core::TDBFDataModule& m = *module_;
  // One file to copy, whether this window needs it, and the table objects that share the copy.
  // Sharing lets a tblCheck table look through the same rows as the main table without moving that
  // table's current row.
  struct Copy {
    const char* file;
    bool wanted;
    std::vector<data::Table*> tables;
  };
  const Copy copies[] = {
      {"EMPLOYEE", true, {&m.tblEmployee}},
      {"TRANSACT", absences_, {&m.tblTransaction, &m.tblTransactCalc, &m.tblCheck}},
      {"EMPLOC", true, {&m.tblEmpLoc, &m.tblCheck2}},
      {"EMPREF", true, {&m.tblEmpRef, &m.tblCheck3}},
      {"EMPDOCS", docs_, {&m.tblEmpDocs, &m.tblCheck4}},
      {"EMPYEAR", true, {&m.tblEmpYear}},
      {"EMPADDR", true, {&m.tblEmpAddr}},
  };
  for (const Copy& copy : copies) {
    if (!copy.wanted) continue;
    const QString name = lib.CopyToTempTable(copy.file, "EMP_HID", key);
    for (data::Table* table : copy.tables) PointAt(*table, name);
  }
  m.MarkEmployeeCopies();
}

void TfrmPersonDetails::OpenTables() {
  core::TDBFDataModule& m = *module_;
  // EnsureOpen is used for the tables that MakeCopies does not redirect; those on private copies
  // were closed by PointAt and need a plain Open.
  m.tblSecGroup.EnsureOpen();
  m.tblEmployee.SetIndexName("EMP_NUM");
  m.tblEmployee.Open();
  m.tblEmpAddr.SetIndexName("EMP_HID");
  m.tblEmpAddr.Open();
  if (absences_) {
    m.tblTransCode.EnsureOpen();
    m.tblTransaction.SetIndexName("EMP_HID");
    m.tblTransaction.Open();
    // The second table on the TRANSACT copy uses another index than tblTransaction, so both orders
    // are available at once.
    m.tblCheck.SetIndexName("EMP_HID2");
    m.tblCheck.Open();
  }
  for (data::Table* table : {&m.tblYears, &m.tblSetup, &m.tblGrade, &m.tblPeriod, &m.tblDeptHead})
    table->EnsureOpen();
  m.tblEmpYear.SetIndexName("EMP_HID");
  m.tblEmpYear.Open();
  m.tblEmpRef.SetIndexName("EMP_HID");
  m.tblEmpRef.Open();
  m.tblCheck2.SetIndexName("EMP_HID");
  m.tblCheck2.Open();
  m.tblCheck3.SetIndexName("EMP_HID");
  m.tblCheck3.Open();
  m.tblEmpLoc.Open();
  m.tblEmpLoc.SetIndexName("EMP_DATE");
  // Without a master source the SECEMP rows are not limited to the current row of another table.
  m.tblSecEmp.SetMasterSource(nullptr);
  m.tblSecEmp.EnsureOpen();
  if (docs_) {
    m.tblEmpDocs.SetIndexName("EMP_HID");
    m.tblEmpDocs.Open();
    m.tblCheck4.SetIndexName("EMP_HID");
    m.tblCheck4.Open();
  }
}

void TfrmPersonDetails::InsertNewEmployee() {
  data::Table& employee = module_->tblEmployee;
  // The row stays in insert state, which FormCloseQuery later counts as a change.
  employee.Append();
  TfrmPersons* page = PersonsPage();
  // The names come from what was typed on the employee list; without that page the row stays as
  // Append left it. A blank number there does not overwrite EMP_NUM.
  if (!page) return;
  employee.FieldByName("SURNAME").SetAsString(page->SurnameText());
  employee.FieldByName("FIRSTNAME").SetAsString(page->FirstNameText());
  if (!page->NumberText().trimmed().isEmpty())
    employee.FieldByName("EMP_NUM").SetAsString(page->NumberText());
}

void TfrmPersonDetails::ApplyRights() {
  QTabWidget* tabs = ui_.pcPerson;
  const auto show_tab = [tabs](QWidget* tab, bool visible) {
    tabs->setTabVisible(tabs->indexOf(tab), visible);
  };
  show_tab(ui_.tsAbsences, absences_);
  show_tab(ui_.tsCalendar, absences_);
  show_tab(ui_.tsDocs, docs_);
  show_tab(ui_.tsEmail, core::GlobalSettings().SMTPSettings.Enabled);
  // Without PAYRECS the pay controls are hidden together with their labels; the tab that holds
  // them remains.
  const bool pay = HasRight(core::kRightPayRecs);
  for (QWidget* w : std::initializer_list<QWidget*>{
           ui_.lblPRSINo, ui_.dedPRSINo, ui_.lblPRSIClass, ui_.dedPRSIClass, ui_.lblTaxCode,
           ui_.dedTaxCode, ui_.lblRate, ui_.dedRate, ui_.dcbP45})
    w->setVisible(pay);
  const bool corvel = core::GlobalSettings().CorvelMode;
  ui_.lblPRSINo->setText(corvel ? "PRSI Number" : "Insurance Number");
  ui_.lblPRSIClass->setText(corvel ? "PRSI Class" : "Insurance Class");
  ui_.lblWGHours->setText(corvel ? "Paid hours per day" : "Working hours per Grade");
  ui_.lblWholetime->setVisible(!corvel);
  ui_.dedWholetime->setVisible(!corvel);
  // A configured default location fixes the choice, so the list is disabled and coloured like a
  // read-only field.
  if (core::GlobalSettings().DefaultLocation > 0) {
    ui_.dlcLocation->setEnabled(false);
    ui_.dlcLocation->setStyleSheet("background-color: palette(button);");
  }
  const bool groups = HasRight(core::kRightModUsers);
  ui_.tvluGroupID->SetReadOnly(!groups);
}

// --- caption, tabs, posting

void TfrmPersonDetails::UpdateCaption() {
  const data::Table& employee = module_->tblEmployee;
  const QString name = (employee.FieldByName("FIRSTNAME").AsString().trimmed() + " " +
                        employee.FieldByName("SURNAME").AsString())
                           .trimmed();
  // A row with neither name is captioned as new, whatever its number; first name "Ann " and
  // surname "Lee" give "Employee Details for Ann Lee".
  setWindowTitle(name.isEmpty() ? QString("New Employee Details") : "Employee Details for " + name);
}

// Posts the detail tables before the employee row. A refused post leaves by exception, so callers
// must catch as well as test the result.
bool TfrmPersonDetails::PostEdits() {
  core::TDBFDataModule& m = *module_;
  for (data::Table* table :
       {&m.tblEmpRef, &m.tblEmpLoc, &m.tblEmpYear, &m.tblEmpAddr, &m.tblEmpDocs})
    PostWhenEditing(*table);
  // Just a transaction in edit state is posted; a row still being inserted is left as it is.
  if (absences_ && m.tblTransaction.Active() && m.tblTransaction.State() == DataSetState::kEdit)
    m.tblTransaction.Post();
  // The stored balance is brought up to date when it differs (to the cent).
  if (absences_ && m.tblTransaction.Active() && !Editing(m.tblEmployee) &&
      std::lround(CalcDaysLeft() * 100) !=
          std::lround(m.tblEmployee.FieldByName("DAYSLEFT").AsFloat() * 100))
    m.tblEmployee.Edit();
  // The employee goes last, so this also posts the row that the balance check put into edit. A
  // balance of 12.504 against a stored 12.50 gives 1250 on both sides and leaves the row alone. A
  // row already in edit skips the comparison.
  PostWhenEditing(m.tblEmployee);
  return true;
}

void TfrmPersonDetails::SelectTab(QWidget* tab) {
  const int index = ui_.pcPerson->indexOf(tab);
  if (index >= 0) ui_.pcPerson->setCurrentIndex(index);
}

void TfrmPersonDetails::pcPersonChange(int index) {
  // Putting the old tab back below fires this handler again; the flag makes that inner call return
  // at once.
  if (changing_tab_) return;
  if (current_tab_ >= 0 && index != current_tab_) {
    // The tab control has already switched when this runs. The flag stays false if PostEdits
    // throws, and the old tab is then put back; EAbort does so without a message.
    bool posted = false;
    try {
      posted = PostEdits();
    } catch (const data::EAbort&) {
    } catch (const std::exception& e) {
      core::RoutineLibrary().ErrorMsg(core::RoutineLibrary().ExceptionText(e));
    }
    if (!posted) {
      changing_tab_ = true;
      ui_.pcPerson->setCurrentIndex(current_tab_);
      changing_tab_ = false;
      return;
    }
  }
  current_tab_ = index;
  ui::Guard([this, index] { PrepareTab(ui_.pcPerson->widget(index)); });
}

// --- saving

bool TfrmPersonDetails::SaveEmployee() {
  // PostEdits writes to the private copies, and SaveEmployeeDetails comes after it so that it sees
  // those rows. Pending mails go out after a successful save, so nobody is told of a change that
  // was not stored.
  if (PostEdits() && module_->SaveEmployeeDetails()) {
    modified_ = false;
    SendPendingMails();
    forms::ShowSavedNotice(this, "Employee Details");
  }
  return !modified_;
}

void TfrmPersonDetails::btnSaveClick() {
  SaveEmployee();
  // The employee row is read again after the save, then the other open windows are refreshed.
  module_->tblEmployee.Refresh();
  if (TfrmPersons* page = PersonsPage()) page->RefreshList();
  // The pending requests may have been approved or rejected here.
  if (auto* requests =
          qobject_cast<TfrmViewRequests*>(core::RoutineLibrary().GetViewRequestsWindow()))
    requests->btnRefreshClick();
}

// --- closing

void TfrmPersonDetails::GiveBackNumber() {
  try {
    const data::Table& employee = module_->tblEmployee;
    // EMP_HID is still null for an employee who was not saved; a stored employee keeps the number.
    if (!employee.Active() || !employee.FieldByName("EMP_HID").IsNull()) return;
    bool numeric = false;
    const qint64 number = employee.FieldByName("EMP_NUM").AsString().trimmed().toLongLong(&numeric);
    // A number such as "A12" cannot have come from the numeric counter, so there is nothing to
    // give back.
    if (!numeric) return;
    std::unique_ptr<data::Table> nextno = core::RoutineLibrary().NewDataTable("NEXTNO");
    nextno->Open();
    nextno->First();
    // The row's lock first, then the comparison on the row as it is now:
    // another window closing or another user taking a number in between
    // cannot make the counter go back twice or over a number issued since.
    nextno->Edit();
    data::Field& counter = nextno->FieldByName("EMPNO");
    // With 118 on the row and in the counter, the counter returns to 117. If it has moved on to
    // 119, someone else took a number and it must stay.
    if (counter.AsInteger() == number) {
      counter.SetAsInteger(number - 1);
      nextno->Post();
    } else {
      // Ends the edit begun for the comparison, so the row's lock is not kept.
      nextno->Cancel();
    }
  } catch (...) {
    // Giving a number back never reports an error (a locked row, a number typed over).
  }
}

void TfrmPersonDetails::CancelEdits() {
  core::TDBFDataModule& m = *module_;
  if (m.tblTransaction.Active() && Editing(m.tblTransaction)) m.tblTransaction.Cancel();
  if (Editing(m.tblEmployee)) m.tblEmployee.Cancel();
  if (m.tblEmpYear.Active() && Editing(m.tblEmpYear)) m.tblEmpYear.Cancel();
}

bool TfrmPersonDetails::FormCloseQuery() {
  if (!forms::TfrmMDI::FormCloseQuery()) return false;
  // What is typed in the focused control counts, as if it had been left.
  if (auto* control = dynamic_cast<ui::DataAware*>(focusWidget())) {
    // A value the control refuses is reported by Guard, and the close query then carries on.
    if (isAncestorOf(focusWidget())) ui::Guard([control] { control->UpdateRecord(); });
  }
  data::Table& employee = module_->tblEmployee;
  // An open edit counts as a change even when nothing was posted yet.
  if (Editing(employee)) modified_ = true;
  if (!modified_) {
    GiveBackNumber();
    return true;
  }
  const QString names =
      employee.FieldByName("SURNAME").AsString() + employee.FieldByName("FIRSTNAME").AsString();
  // A row with no names and no grade is taken as an abandoned entry and closes without a question.
  if (names.trimmed().isEmpty() && employee.FieldByName("GRADE_CODE").AsInteger() <= 0) {
    // The number is given back before the cancel, because cancelling an insert discards the row
    // that EMP_NUM is read from.
    GiveBackNumber();
    if (Editing(employee)) employee.Cancel();
    return true;
  }
  core::CurrentDialogs().Beep(core::BeepKind::Question);
  const core::Answer answer = core::CurrentDialogs().Message(
      core::MessageKind::Confirmation,
      QString("Save changes for %1 %2 before closing")
          .arg(ui_.dedFirstName->text().trimmed(), ui_.dedSurname->text().trimmed()),
      core::Buttons::YesNoCancel);
  if (answer == core::Answer::Yes) {
    try {
      // False keeps the window open, as does an exception, so that the edits are not lost when
      // saving fails.
      return SaveEmployee();
    } catch (...) {
      core::RoutineLibrary().AppException(std::current_exception());
      return false;
    }
  }
  if (answer == core::Answer::No) {
    // These mails describe the changes being dropped. GiveBackNumber again runs while the inserted
    // row still exists.
    pending_mails_.clear();
    GiveBackNumber();
    CancelEdits();
    return true;
  }
  // Cancel, the remaining answer, keeps the window open with its edits.
  return false;
}

void TfrmPersonDetails::FormClose() {
  forms::TfrmMDI::FormClose();
  auto& windows = OpenWindows();
  // Removed already at closing, so FindEmployeeWindow cannot return a closed window that has not
  // been destroyed yet.
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
  const data::Table& employee = module_->tblEmployee;
  TfrmPersons* page = PersonsPage();
  // The list is moved to this employee unless an end date is set.
  if (page && employee.Active() && employee.FieldByName("END_DATE").IsNull())
    page->RefreshAt(employee.FieldByName("EMP_NUM").AsString());
}

// Maps a field name, in upper or lower case, to its control; a name that is not in the table
// leaves the focus where it is.
void TfrmPersonDetails::FocusField(const QString& field_name) {
  const std::pair<const char*, QWidget*> controls[] = {
      {"EMP_NUM", ui_.dedEmpNum},         {"SURNAME", ui_.dedSurname},
      {"FIRSTNAME", ui_.dedFirstName},    {"START_DATE", ui_.dedStartDate},
      {"GRADE_CODE", ui_.dlcGrade},       {"DEPT_CODE", ui_.dlcDepartment},
      {"STAT_CODE", ui_.dlcStatus},       {"LOC_CODE", ui_.dlcLocation},
      {"WORKDAYS", ui_.dedWorkDays},      {"PAIDHOURS", ui_.dedPaidHours},
      {"WGHOURS", ui_.dedWGHours},        {"END_DATE", ui_.dedEndDate},
      {"DATE_BIRTH", ui_.dedDateOfBirth}, {"EMAIL", ui_.dedEmail}};
  for (const auto& [name, control] : controls) {
    if (field_name.compare(QLatin1String(name), Qt::CaseInsensitive) != 0) continue;
    // The tab holding the control is selected first, since a control on a hidden page cannot show
    // the focus. Selecting it may run pcPersonChange, which posts the edits of the tab being left.
    for (QWidget* tab : {ui_.tsDetails, ui_.tsEmploymentDetails})
      if (tab->isAncestorOf(control)) SelectTab(tab);
    control->setFocus();
    return;
  }
}

}  // namespace employees
