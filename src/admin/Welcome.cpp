/*
 * Runs the first-start wizard: one hidden-tab page per step, moved through by Back and Next.
 * Changing the tab index triggers ShowPage, which sets the buttons and has EnsurePage create the
 * step's embedded page on first use. Next posts the current page through SavePage and stays put if
 * that is refused. The last step calls Finish, which posts the employee, creates the first user
 * linked to it and undoes the employee if that fails. Embedded pages are freed by FreePages on
 * each way out, ahead of the base class's clean-up.
 */
#include "admin/Welcome.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QTabBar>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>
#include <memory>

#include "admin/AbsenceCodes.h"
#include "admin/DeptHead.h"
#include "admin/Grades.h"
#include "admin/Location.h"
#include "admin/NewEmployee.h"
#include "admin/Recalc.h"
#include "admin/YearStart.h"
#include "core/dmDBF.h"
#include "core/dmDBFMain.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "data/format.h"
#include "ui/application.h"

namespace admin {
namespace {

// The same limit as the name and password boxes of the users page, so what is typed here also fits
// there.
constexpr int kMaxTyped = 19;
// The PROFILE_ID given to the user that the wizard creates.
constexpr int kSupervisorProfile = 1;
const QString kHelpFile = QStringLiteral("RIZEVIZ.HLP");

// The help context of each step less 12; 0: the help index.
constexpr std::array<int, TfrmWelcome::kStepCount> kTags = {1, 0, 2, 3, 4, 5, 0, 0};

// A record with code 0 and no name stands for nobody logged on. It is installed before the first
// user is created and again if that creation fails.
std::shared_ptr<core::TUserRecord> EmptyUser() {
  return std::make_shared<core::TUserRecord>(0, QString(), QString(), 0, 0);
}

QLabel* Text(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// The stored directory ends in a slash, so file names can be appended directly: "/opt/app" becomes
// "/opt/app/", and "/opt/app/" stays as it is.
TfrmWelcome::TfrmWelcome(QWidget* parent, const QString& program_dir)
    : forms::TfrmBase(parent),
      program_dir_(program_dir.endsWith('/') ? program_dir : program_dir + '/') {
  setObjectName(QStringLiteral("TfrmWelcome"));
  BuildUi();
  FormCreate();
}

TfrmWelcome::~TfrmWelcome() { FreePages(); }

// Adds one tab and records its heading and page under the step's number. The step is used as the
// tab index elsewhere, so steps must be added in their numeric order, the order in which kNames
// lists them.
QWidget* TfrmWelcome::NewStep(Step step, const QString& heading, const QStringList& texts) {
  auto* page = new QWidget;
  static const char* const kNames[] = {"tsUserInfo",    "tsImport",     "tsHolidayYears",
                                       "tsDepartments", "tsGradeCodes", "tsAbsenceCodes",
                                       "tsLocations",   "tsEmployee"};
  page->setObjectName(QLatin1String(kNames[step]));
  auto* layout = new QVBoxLayout(page);
  ui_.headings[step] = new QLabel(heading, page);
  QFont font = ui_.headings[step]->font();
  font.setBold(true);
  // Scales the platform's default size instead of fixing one: 10 points become 16.
  font.setPointSizeF(font.pointSizeF() * 1.6);
  ui_.headings[step]->setFont(font);
  layout->addWidget(ui_.headings[step]);
  for (const QString& text : texts) layout->addWidget(Text(page, text));
  ui_.pages[step] = page;
  ui_.pcMain->addTab(page, heading);
  return page;
}

// Builds the first step, whose fields belong to the wizard itself. What is typed here is kept in
// the edits until CreateFirstUser reads it at the end.
void TfrmWelcome::BuildUserStep() {
  QWidget* page = NewStep(
      kUserInfo, QStringLiteral("Welcome to Kiv 2000"),
      {QStringLiteral("Welcome to Kiv 2000 - the powerful absentee management tool. Before you "
                      "start using this product we need to set up the parameters required to "
                      "run the system."),
       QStringLiteral("This wizard will take you through setting up a supervisor user, holiday "
                      "years, departments, grades,  absence types and locations. An employee "
                      "must be linked to the user being set up - thus the wizard prompts you to "
                      "add in your employee details."),
       QStringLiteral("You can ammend these settings later using the parameters section of the "
                      "system."),
       QStringLiteral("Other parameters such as job status and bank holidays are not mandatory "
                      "and can therefore be set up in the parameters section if required."),
       QStringLiteral("Please click the help button for detailed description of the various "
                      "parameters screens.")});
  ui_.edUserName = forms::NewUpperCaseEdit(page, "edUserName", false, kMaxTyped);
  ui_.edPassword = forms::NewUpperCaseEdit(page, "edPassword", true, kMaxTyped);
  ui_.edPassword2 = forms::NewUpperCaseEdit(page, "edPassword2", true, kMaxTyped);
  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("User Name"), ui_.edUserName);
  fields->addRow(QStringLiteral("Password"), ui_.edPassword);
  fields->addRow(QStringLiteral("Confirm Password"), ui_.edPassword2);
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  layout->addSpacing(8);
  layout->addLayout(fields);
  layout->addStretch(1);
  // Each keystroke in one of the three boxes decides again whether Next is available.
  for (QLineEdit* edit : {ui_.edUserName, ui_.edPassword, ui_.edPassword2}) {
    edit->setMaximumWidth(260);
    connect(edit, &QLineEdit::textChanged, this, &TfrmWelcome::edCompanyChange);
  }
}

// Builds the steps in order, then the button row, and connects the signals last, so that adding
// tabs does not call ShowPage before the buttons exist.
void TfrmWelcome::BuildUi() {
  ui_.pcMain = new QTabWidget(this);
  ui_.pcMain->setObjectName(QStringLiteral("pcMain"));
  BuildUserStep();
  QWidget* import = NewStep(
      kImport, QStringLiteral("Import Data from Quenby"),
      {QStringLiteral("You can import data from an existing Quenby for DOS system. If you have "
                      "several years of Quenby data archived, you can run the import once for "
                      "each set of data in order to give a cumulative view of the data."),
       QStringLiteral("Click on the 'Import' button to import data from Quenby for DOS.")});
  static_cast<QVBoxLayout*>(import->layout())->addStretch(1);

  // Describes a step that hosts another page. panel points at the member of ui_ that receives the
  // new container, so that EnsurePage can find it later.
  struct Embedded {
    Step step;
    const char* heading;
    QStringList texts;
    QWidget** panel;
    const char* name;
  };
  const Embedded embedded[] = {
      {kHolidayYears,
       "Holiday Years",
       {QStringLiteral("Kiv 2000 needs to know the start and end dates of the holiday year.")},
       &ui_.panYears,
       "panYears"},
      {kDepartments,
       "Departments",
       {QStringLiteral("All employees must be linked to a department. At least one department "
                       "is therefore required.")},
       &ui_.panDept,
       "panDept"},
      {kGradeCodes,
       "Grades and Entitlements",
       {QStringLiteral("All employees require a grade in order to calculate their holiday "
                       "entitlement. At least one grade must be entered.")},
       &ui_.panGrades,
       "panGrades"},
      {kAbsenceCodes,
       "Absence Types",
       {QStringLiteral("Absence Types are needed for recording absences. We have set up a sample "
                       "set of absence Types.")},
       &ui_.panAbsences,
       "panAbsences"},
      {kLocations,
       "Locations",
       {QStringLiteral("This parameter is used for grouping employees by location, and is "
                       "particularly relevant to timesheets")},
       &ui_.panLocations,
       "panLocations"},
      {kEmployee,
       "Personal Information",
       {QStringLiteral("In order to run the system, users must be linked to employee records. "
                       "Please enter your employee details.")},
       &ui_.panEmployee,
       "panEmployee"},
  };
  for (const Embedded& e : embedded) {
    QWidget* page = NewStep(e.step, QLatin1String(e.heading), e.texts);
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    // This label stays empty here; FormCreate fills in the example dates.
    if (e.step == kHolidayYears) {
      ui_.lblExample = Text(page, QString());
      ui_.lblExample->setObjectName(QStringLiteral("lblExample"));
      layout->addWidget(ui_.lblExample);
    }
    *e.panel = new QWidget(page);
    (*e.panel)->setObjectName(QLatin1String(e.name));
    // Without margins the embedded page lines up with the texts above it.
    auto* panel_layout = new QVBoxLayout(*e.panel);
    panel_layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(*e.panel, 1);
  }

  ui_.btnHelp = new QPushButton(QStringLiteral("&Help"), this);
  ui_.btnHelp->setObjectName(QStringLiteral("btnHelp"));
  ui_.btnImport = new QPushButton(QStringLiteral("Import"), this);
  ui_.btnImport->setObjectName(QStringLiteral("btnImport"));
  ui_.btnBack = new QPushButton(QStringLiteral("< Back"), this);
  ui_.btnBack->setObjectName(QStringLiteral("btnBack"));
  ui_.btnNext = new QPushButton(QStringLiteral("Next >"), this);
  ui_.btnNext->setObjectName(QStringLiteral("btnNext"));
  ui_.btnNext->setEnabled(false);
  ui_.btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  ui_.btnCancel->setObjectName(QStringLiteral("btnCancel"));
  // In a dialog, Enter presses a focused auto-default button. Switching this off for the others
  // leaves Enter to Next, so that it does not cancel the wizard or start an import by accident.
  for (QPushButton* button : {ui_.btnHelp, ui_.btnImport, ui_.btnBack, ui_.btnCancel})
    button->setAutoDefault(false);
  ui_.btnNext->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ui_.btnHelp);
  buttons->addWidget(ui_.btnImport);
  buttons->addStretch(1);
  buttons->addWidget(ui_.btnBack);
  buttons->addWidget(ui_.btnNext);
  buttons->addSpacing(12);
  buttons->addWidget(ui_.btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ui_.pcMain, 1);
  layout->addLayout(buttons);
  resize(720, 560);

  // Turns a member function into a slot that runs under ui::Guard. Both lambdas copy the handler
  // pointer, as they outlive this call.
  auto guarded = [this](void (TfrmWelcome::*handler)()) {
    return [this, handler] { ui::Guard([this, handler] { (this->*handler)(); }); };
  };
  connect(ui_.btnNext, &QPushButton::clicked, this, guarded(&TfrmWelcome::btnNextClick));
  connect(ui_.btnBack, &QPushButton::clicked, this, guarded(&TfrmWelcome::btnBackClick));
  connect(ui_.btnCancel, &QPushButton::clicked, this, guarded(&TfrmWelcome::btnCancelClick));
  connect(ui_.btnHelp, &QPushButton::clicked, this, guarded(&TfrmWelcome::btnHelpClick));
  connect(ui_.btnImport, &QPushButton::clicked, this, guarded(&TfrmWelcome::btnImportClick));
  // Moving to a step therefore takes no more than setCurrentIndex; the page's buttons and contents
  // follow from the signal.
  connect(ui_.pcMain, &QTabWidget::currentChanged, this,
          [this] { ui::Guard([this] { ShowPage(); }); });
}

void TfrmWelcome::FormCreate() {
  forms::TfrmBase::FormCreate();
  setWindowTitle(QStringLiteral("Welcome to Kiv 2000"));
  // With the tab bar hidden the user cannot skip a step; the handlers of Back and Next are what
  // changes the index.
  ui_.pcMain->tabBar()->hide();
  imported_ = false;
  // Looked up once when the wizard opens. btnNextClick and btnBackClick use the result to pass
  // over the import step.
  import_available_ = !ImportLibraryPath().isEmpty();
  ui_.btnImport->hide();
  // Shows 1 April 2000 and 31 March 2001 in the short date format in use, so the user also sees
  // how dates are written.
  ui_.lblExample->setText(
      QStringLiteral("For example the holiday year '2000/2001' could start on %1 and end on %2.")
          .arg(data::FormatDate(data::ShortDateFormat(), QDate(2000, 4, 1)),
               data::FormatDate(data::ShortDateFormat(), QDate(2001, 3, 31))));
  ui_.pcMain->setCurrentIndex(kUserInfo);
  // Called directly because the first tab is already current, and setting the same index again
  // emits no currentChanged.
  ShowPage();
}

// The focus is set on showing, when the dialog is on screen, and only on the step that holds the
// user name.
void TfrmWelcome::showEvent(QShowEvent* event) {
  forms::TfrmBase::showEvent(event);
  if (CurrentStep() == kUserInfo) ui_.edUserName->setFocus();
}

// Returns the first of the two names that exists as a file in the program directory, the shared
// object being preferred. An empty result means that there is no import to offer.
QString TfrmWelcome::ImportLibraryPath() const {
  for (const char* name : {"libquimport.so", "QUIMPORT.DLL"}) {
    const QString path = program_dir_ + QLatin1String(name);
    if (QFileInfo(path).isFile()) return path;
  }
  return QString();
}

void TfrmWelcome::edCompanyChange() {
  // On later steps Next is controlled by ShowPage and the embedded page, so a change of these
  // texts must not touch it.
  if (CurrentStep() != kUserInfo) return;
  const QString name = ui_.edUserName->text().trimmed();
  const QString password = ui_.edPassword->text().trimmed();
  // Needs a name and two equal, non-empty passwords. Surrounding blanks do not count: "ANNA " and
  // "ANNA" match, and CreateFirstUser trims in the same way before storing.
  ui_.btnNext->setEnabled(!name.isEmpty() && !password.isEmpty() &&
                          password == ui_.edPassword2->text().trimmed());
}

TfrmGenericParameters* TfrmWelcome::LookupPage(Step step) const { return lookups_[step].data(); }

// Creates the step's page the first time and reuses it afterwards, so going back and forth keeps
// one page per step. The pointers turn null if a page is deleted elsewhere, in which case it is
// built again.
void TfrmWelcome::EnsurePage(Step step) {
  // The employee page is not a lookup page: it has its own pointer and no list to focus, and it
  // does not steer Next.
  if (step == kEmployee) {
    if (!employee_) employee_ = new TfrmNewEmployee(ui_.panEmployee);
    // Hiding and showing again makes a reused page go through its show handling each time the step
    // is entered.
    employee_->hide();
    employee_->show();
    return;
  }
  QPointer<TfrmGenericParameters>& page = lookups_[step];
  if (!page) {
    switch (step) {
      case kHolidayYears:
        page = new TfrmYearStart(ui_.panYears, PageHost::kWizard);
        break;
      case kDepartments:
        page = new TfrmDeptHead(ui_.panDept, PageHost::kWizard);
        break;
      case kGradeCodes:
        page = new TfrmGrades(ui_.panGrades, PageHost::kWizard);
        break;
      case kAbsenceCodes:
        page = new TfrmAbsenceCodes(ui_.panAbsences, PageHost::kWizard);
        break;
      // Only the locations step arrives here: ShowPage calls this for holiday years and later
      // steps, and the employee step has returned above.
      default:
        page = new TfrmLocation(ui_.panLocations, PageHost::kWizard);
        break;
    }
  }
  page->hide();
  page->show();
  // Typing goes to the list, not to whichever button the focus fell on when
  // Next was disabled (Enter there could cancel the wizard).
  page->ui().dbgMain->setFocus();
  // Only the page shown steers Next.
  for (const QPointer<TfrmGenericParameters>& other : lookups_)
    if (other) other->SetNextButton(other == page ? ui_.btnNext : nullptr);
}

// Sets the buttons for the step just entered, then brings up its contents. The user step decides
// about Next itself, the import step needs nothing more, and the later ones get their embedded
// page.
void TfrmWelcome::ShowPage() {
  const Step step = CurrentStep();
  ui_.btnBack->setEnabled(step != kUserInfo);
  ui_.btnImport->setVisible(step == kImport);
  ui_.btnNext->setText(step == kEmployee ? QStringLiteral("Finish") : QStringLiteral("Next >"));
  // Next starts enabled and is taken away from the earlier page before the new one gets it. Done
  // after EnsurePage, this would override the new page's decision to disable it.
  ui_.btnNext->setEnabled(true);
  for (const QPointer<TfrmGenericParameters>& page : lookups_)
    if (page) page->SetNextButton(nullptr);
  if (step == kUserInfo) {
    edCompanyChange();
    return;
  }
  if (step >= kHolidayYears) EnsurePage(step);
}

// True means that the wizard may move on. Steps without a lookup page have nothing to post here;
// the employee is posted by Finish. Otherwise the answer is that of the page's PostEdits.
bool TfrmWelcome::SavePage() {
  const Step step = CurrentStep();
  if (step < kHolidayYears || step == kEmployee || !lookups_[step]) return true;
  return lookups_[step]->PostEdits();
}

void TfrmWelcome::btnNextClick() {
  if (CurrentStep() == kEmployee) {
    Finish();
    return;
  }
  // Without an import library the wizard first moves to the import step, and the increment below
  // then leads past it: from 0 to 1 to 2, the holiday years.
  if (!import_available_ && CurrentStep() == kUserInfo) ui_.pcMain->setCurrentIndex(kImport);
  // A refused post leaves the user on the same step with the entries still there.
  if (!SavePage()) return;
  ui_.pcMain->setCurrentIndex(CurrentStep() + 1);
}

// Unlike Next, going back does not call SavePage, so entries that would be refused do not hold the
// user on the step.
void TfrmWelcome::btnBackClick() {
  if (CurrentStep() == kUserInfo) return;
  // The mirror of the step in btnNextClick: from holiday years, 2, to the import step, 1, and on
  // to the user step, 0.
  if (!import_available_ && CurrentStep() == kHolidayYears) ui_.pcMain->setCurrentIndex(kImport);
  ui_.pcMain->setCurrentIndex(CurrentStep() - 1);
}

void TfrmWelcome::btnHelpClick() {
  const int tag = kTags[CurrentStep()];
  // On the holiday years step the tag is 2, so the context is 14; on the import step the tag is 0
  // and the context stays 0. It is recorded even when there is no help file to open.
  help_shown_ = tag != 0 ? tag + 12 : 0;
  // The help file of the earlier platform has no viewer here: it is opened
  // by the desktop when it is there.
  const QString path = program_dir_ + kHelpFile;
  if (QFileInfo(path).isFile()) QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Loads the import library on the first run and keeps it loaded for further runs. If the file is
// missing, cannot be loaded or has no such entry point, it returns quietly and imported_ keeps its
// value.
void TfrmWelcome::RunQuenbyImport() {
  if (!import_library_.isLoaded()) {
    const QString path = ImportLibraryPath();
    if (path.isEmpty()) return;
    import_library_.setFileName(path);
    if (!import_library_.load()) return;
  }
  using ImportEntry = int (*)();
  // resolve() gives an untyped pointer, so ImportEntry must agree with what the library exports:
  // no arguments and an int result.
  auto entry = reinterpret_cast<ImportEntry>(import_library_.resolve("QuenbyImport"));
  if (!entry) return;
  // Only a result of 1 counts as a successful import. A later run that fails does not clear the
  // flag, because the data of the earlier run still calls for the recalculation in Finish.
  if (entry() == 1) imported_ = true;
  // Set after each run, whatever the result was.
  core::GlobalSettings().MainDataModule->AdsSettings.ShowDeleted = false;
}

void TfrmWelcome::btnCancelClick() {
  FreePages();
  // Calls the base version by name; the wizard's own reject() leads back here and would recurse
  // without end.
  forms::TfrmBase::reject();
}

// Escape and closing the window arrive here without a click on Cancel, and so free the pages in
// the same way.
void TfrmWelcome::reject() { btnCancelClick(); }

// Creates the supervisor account linked to the given employee; 0 means that there is none.
// Exceptions are left to Finish, which undoes the employee and resets the current user.
void TfrmWelcome::CreateFirstUser(qint64 emp_hid) {
  // The wizard runs before anyone can log on, so an empty record is put in place before the data
  // module is created and the table opened.
  core::GlobalSettings().User = EmptyUser();
  core::TDBFDataModule dm(this);
  dm.tblUsers.Open();
  dm.tblUsers.Append();
  const int code = dm.NextNumber(QStringLiteral("USERS"));
  const QString name = ui_.edUserName->text().trimmed();
  const QString password = ui_.edPassword->text().trimmed();
  // The new user becomes the current one before the row is posted, so the post already runs under
  // that name. Finish takes this back if the post fails.
  core::GlobalSettings().User =
      std::make_shared<core::TUserRecord>(code, name, password, kSupervisorProfile, 0);
  dm.tblUsers.FieldByName(QStringLiteral("USER_CODE")).SetAsInteger(code);
  dm.tblUsers.FieldByName(QStringLiteral("USER_NAME")).SetAsString(name);
  dm.tblUsers.FieldByName(QStringLiteral("PROFILE_ID")).SetAsInteger(kSupervisorProfile);
  dm.tblUsers.FieldByName(QStringLiteral("PERSON_ID")).SetAsInteger(emp_hid);
  // The password is handed to PostUser instead of being written to a field here.
  dm.PostUser(password);
}

// Posts the employee first because the user row needs its number in PERSON_ID. The two posts are
// separate, so a failure of the second has to be undone by hand.
void TfrmWelcome::Finish() {
  if (employee_ && !employee_->PostEmployee()) return;  // the rules said why
  std::exception_ptr error;
  try {
    CreateFirstUser(employee_ ? employee_->EmpHid() : 0);
  } catch (...) {
    // The error is kept and not reported yet: the undo, the freeing of the pages and the closing
    // of the dialog come first.
    error = std::current_exception();
  }
  if (error) {
    // No employee without a user that could log on: the next start shows
    // this wizard again.
    core::GlobalSettings().User = EmptyUser();
    // A failure of the undo is swallowed, so that the user hears of the first error, which caused
    // it all.
    try {
      if (employee_) employee_->UndoPost();
    } catch (...) {
    }
  }
  // The pages, and the data they hold open, go before the recalculation starts.
  FreePages();
  // Imported data needs the recalculation; a wizard run without a successful import skips it.
  if (imported_) {
    TfrmRecalc recalc(nullptr, true);
    recalc.exec();
  }
  // Reached after a failed user creation too, so the dialog's result alone does not tell the two
  // apart; the empty current user does.
  accept();
  if (error) core::RoutineLibrary().AppException(error);
}

// Can be called repeatedly: the pointers become null on deletion, and deleting null does nothing,
// so the destructor may follow Cancel or Finish. Left to the base class, the pages would die as
// child widgets only after this class's own members were gone.
void TfrmWelcome::FreePages() {
  for (QPointer<TfrmGenericParameters>& page : lookups_) delete page.data();
  delete employee_.data();
}

}  // namespace admin
