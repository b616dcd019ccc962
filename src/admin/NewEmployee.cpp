/*
 * Lets the user enter one new employee on a form with its own data module. FormCreate opens the
 * tables, binds the controls and appends a blank row to tblEmployee, which the controls then edit
 * in place. PostEmployee stores that row, and UndoPost takes it out again together with its
 * tblEmpYear rows; posted_ links the two. The lookup lists are read again whenever the form is
 * shown.
 */
#include "admin/NewEmployee.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "data/errors.h"
#include "ui/application.h"

namespace admin {
namespace {

// The parent owns the new widget, so the pointers kept in ui_ are never deleted by hand.
template <typename T>
T* Named(QWidget* parent, const char* name) {
  auto* widget = new T(parent);
  widget->setObjectName(QLatin1String(name));
  return widget;
}

void Bind(ui::DataAware* control, data::DataSource& source, const char* field) {
  control->SetDataSource(&source);
  control->SetDataField(QLatin1String(field));
}

}  // namespace

// BuildUi has to come first, because FormCreate binds the controls it creates.
TfrmNewEmployee::TfrmNewEmployee(QWidget* parent) : forms::TfrmGenericChild(parent) {
  setObjectName(QStringLiteral("TfrmNewEmployee"));
  BuildUi();
  FormCreate();
}

// Members are destroyed before the QWidget base deletes the child controls, so the controls
// outlive module_ and would be left pointing at its sources.
TfrmNewEmployee::~TfrmNewEmployee() {
  // The controls let go of the module's sources before it goes.
  for (ui::DataAware* control : std::initializer_list<ui::DataAware*>{
           ui_.dedEmployeeNumber, ui_.dedSurname, ui_.dedFirstName, ui_.dedStartDate, ui_.dblcGrade,
           ui_.dblcDeptHead, ui_.dblcLocation})
    control->SetDataSource(nullptr);
  // The combos hold a second link, to the table that fills their list, which has to be cut as
  // well.
  for (ui::DBLookupCombo* combo : {ui_.dblcGrade, ui_.dblcDeptHead, ui_.dblcLocation})
    combo->SetListSource(nullptr, QString(), QString());
}

void TfrmNewEmployee::BuildUi() {
  ui_.panDetails = Named<QWidget>(this, "panDetails");
  ui_.dedEmployeeNumber = Named<ui::DBEdit>(ui_.panDetails, "dedEmployeeNumber");
  ui_.dedSurname = Named<ui::DBEdit>(ui_.panDetails, "dedSurname");
  ui_.dedFirstName = Named<ui::DBEdit>(ui_.panDetails, "dedFirstName");
  ui_.dedStartDate = Named<ui::DBDateEdit>(ui_.panDetails, "dedStartDate");
  ui_.dblcGrade = Named<ui::DBLookupCombo>(ui_.panDetails, "dblcGrade");
  ui_.dblcDeptHead = Named<ui::DBLookupCombo>(ui_.panDetails, "dblcDeptHead");
  ui_.dblcLocation = Named<ui::DBLookupCombo>(ui_.panDetails, "dblcLocation");
  for (ui::DBLookupCombo* combo : {ui_.dblcGrade, ui_.dblcDeptHead, ui_.dblcLocation})
    combo->SetDropDownOnTyping(true);
  ui_.btnClearLocation = Named<QToolButton>(ui_.panDetails, "btnClearLocation");
  ui_.btnClearLocation->setText(QStringLiteral("Clear"));
  ui_.btnClearLocation->setToolTip(QStringLiteral("No location"));

  auto* form = new QFormLayout(ui_.panDetails);
  form->addRow(QStringLiteral("Employee Number"), ui_.dedEmployeeNumber);
  form->addRow(QStringLiteral("&Surname"), ui_.dedSurname);
  form->addRow(QStringLiteral("First Name"), ui_.dedFirstName);
  form->addRow(QStringLiteral("Start Date"), ui_.dedStartDate);
  form->addRow(QStringLiteral("Grade"), ui_.dblcGrade);
  form->addRow(QStringLiteral("Department"), ui_.dblcDeptHead);
  auto* location = new QHBoxLayout;
  location->addWidget(ui_.dblcLocation, 1);
  location->addWidget(ui_.btnClearLocation);
  form->addRow(QStringLiteral("Location"), location);
  ui_.panDetails->setMaximumWidth(520);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ui_.panDetails);
  layout->addStretch(1);

  // A null key means no location. Guard passes a data-set error to the application's handler, so
  // it does not escape through Qt's signal call.
  connect(ui_.btnClearLocation, &QToolButton::clicked, this,
          [this] { ui::Guard([this] { ui_.dblcLocation->SetCurrentKey(QVariant()); }); });
}

void TfrmNewEmployee::FormCreate() {
  forms::TfrmGenericChild::FormCreate();
  module_ = std::make_unique<core::TDBFDataModule>(this);
  core::TDBFDataModule& dm = *module_;
  // The three lookup tables are opened before they become list sources below.
  dm.tblDeptHead.EnsureOpen();
  dm.tblGrade.EnsureOpen();
  dm.tblLocation.EnsureOpen();
  dm.tblEmployee.EnsureOpen();
  Bind(ui_.dedEmployeeNumber, dm.dsEmployee, "EMP_NUM");
  Bind(ui_.dedSurname, dm.dsEmployee, "SURNAME");
  Bind(ui_.dedFirstName, dm.dsEmployee, "FIRSTNAME");
  Bind(ui_.dedStartDate, dm.dsEmployee, "START_DATE");
  Bind(ui_.dblcGrade, dm.dsEmployee, "GRADE_CODE");
  Bind(ui_.dblcDeptHead, dm.dsEmployee, "DEPT_CODE");
  Bind(ui_.dblcLocation, dm.dsEmployee, "LOC_CODE");
  ui_.dblcGrade->SetListSource(&dm.tblGrade, QStringLiteral("GRADE_CODE"),
                               QStringLiteral("GRADE_DESC"));
  ui_.dblcDeptHead->SetListSource(&dm.tblDeptHead, QStringLiteral("DEPT_CODE"),
                                  QStringLiteral("DEPT_DESC"));
  ui_.dblcLocation->SetListSource(&dm.tblLocation, QStringLiteral("LOC_CODE"),
                                  QStringLiteral("LOC_DESC"));
  // Comes last, when the controls are bound, and leaves the table in the insert state that
  // PostEmployee looks for.
  dm.tblEmployee.Append();
}

void TfrmNewEmployee::showEvent(QShowEvent* event) {
  forms::TfrmGenericChild::showEvent(event);
  // Rows the wizard's other steps added since the lists were last read.
  for (ui::DBLookupCombo* combo : {ui_.dblcGrade, ui_.dblcDeptHead, ui_.dblcLocation}) {
    // The table is read again before the combo rebuilds its list from it; the other way round the
    // combo would show the old rows. A combo without a list source skips the first step.
    if (auto* list = combo->ListSource()) list->Refresh();
    combo->ReloadList();
  }
  // A spontaneous show comes from the window system, such as restoring a minimised window, and
  // must not move the user's focus. Otherwise the focus is set once the show event is finished.
  if (!event->spontaneous()) QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TfrmNewEmployee::FormActivate() { ui_.dedEmployeeNumber->setFocus(); }

// Moves the focus to the control of a field, ignoring case, so "surname" reaches dedSurname. A
// name that is not in the table leaves the focus where it is.
void TfrmNewEmployee::FocusField(const QString& field_name) {
  const std::pair<const char*, QWidget*> controls[] = {
      {"EMP_NUM", ui_.dedEmployeeNumber}, {"SURNAME", ui_.dedSurname},
      {"FIRSTNAME", ui_.dedFirstName},    {"START_DATE", ui_.dedStartDate},
      {"GRADE_CODE", ui_.dblcGrade},      {"DEPT_CODE", ui_.dblcDeptHead},
      {"LOC_CODE", ui_.dblcLocation}};
  for (const auto& [name, control] : controls) {
    if (field_name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
      control->setFocus();
      return;
    }
  }
}

// Reads the table's current row, so the result is the new employee's only while the table stands
// on that row.
qint64 TfrmNewEmployee::EmpHid() const {
  return module_->tblEmployee.FieldByName(QStringLiteral("EMP_HID")).AsInteger();
}

// Returns true when the row is stored or nothing was pending, so calling it again after a success
// does no harm. Only EAbort becomes false; other errors go through to the caller. posted_ is set
// only after Post has returned.
bool TfrmNewEmployee::PostEmployee() {
  data::Table& employee = module_->tblEmployee;
  const data::DataSetState state = employee.State();
  if (state != data::DataSetState::kEdit && state != data::DataSetState::kInsert) return true;
  try {
    employee.Post();
  } catch (const data::EAbort&) {
    return false;  // the rules have shown why
  }
  posted_ = true;
  return true;
}

void TfrmNewEmployee::UndoPost() {
  if (!posted_) return;
  core::TDBFDataModule& dm = *module_;
  // Taken before the deletions, which move the table off this row.
  const qint64 emp_hid = EmpHid();
  // The year rows go first, so none is left without its employee. Locate runs again after each
  // deletion: with two rows it finds and deletes twice, fails the third time and ends the loop.
  dm.tblEmpYear.EnsureOpen();
  while (dm.tblEmpYear.Locate(QStringLiteral("EMP_HID"), {emp_hid})) dm.tblEmpYear.Delete();
  if (dm.tblEmployee.Locate(QStringLiteral("EMP_HID"), {emp_hid})) dm.tblEmployee.Delete();
  // Cleared only when both deletions went through, so a second call does nothing, while a call
  // after an error tries again.
  posted_ = false;
}

}  // namespace admin
