// TfrmWelcome: the first-run wizard on a data directory with neither
// employees nor users. Eight steps, moved through only by "Next >" and
// "< Back": the supervisor user's name and password, the import from the
// earlier product (only when its library is in the program's folder), then
// the holiday years, departments, grades, absence types and locations (the
// settings pages themselves, embedded) and the user's own employee row
// (TfrmNewEmployee). Rows of the lookup steps are stored as they are posted,
// so they stay after Cancel.
//
// Finish posts the employee row (a refusal keeps the wizard on its step),
// then creates the user (profile 1, linked to that employee's EMP_HID) and
// makes it GlobalSettings().User. When the user row cannot be created the
// employee row posted by this Finish is removed again and nobody is logged
// on, so the next start shows the wizard again; the error then goes to the
// application's handler. After an import that reported data, Finish runs the
// full recalculation (TfrmRecalc) before the wizard closes.
//
// Ownership: Qt parents for the widgets; the embedded pages belong to the
// wizard from their first showing until Finish or Cancel. User-interface
// thread only. Failure: refusals of the rules are shown as the user caused
// them; engine errors of Finish go to the application's handler.
#pragma once

#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <array>

#include "admin/GenericParameters.h"
#include "admin/NewEmployee.h"
#include "core/owner.h"
#include "forms/BaseForm.h"

namespace admin {

class TfrmWelcome : public forms::TfrmBase, public core::ModuleOwner {
  Q_OBJECT

 public:
  enum Step {
    kUserInfo,
    kImport,
    kHolidayYears,
    kDepartments,
    kGradeCodes,
    kAbsenceCodes,
    kLocations,
    kEmployee,
    kStepCount
  };

  struct Ui {
    QTabWidget* pcMain = nullptr;
    std::array<QWidget*, kStepCount> pages{};  // tsUserInfo ... tsEmployee
    std::array<QLabel*, kStepCount> headings{};
    QLineEdit* edUserName = nullptr;
    QLineEdit* edPassword = nullptr;
    QLineEdit* edPassword2 = nullptr;
    QLabel* lblExample = nullptr;  // the holiday-year example of step 2
    // The panels of the embedded pages, steps kHolidayYears .. kEmployee.
    QWidget* panYears = nullptr;
    QWidget* panDept = nullptr;
    QWidget* panGrades = nullptr;
    QWidget* panAbsences = nullptr;
    QWidget* panLocations = nullptr;
    QWidget* panEmployee = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnHelp = nullptr;
    QPushButton* btnImport = nullptr;
  };

  // `program_dir`: the folder the import library and the help file are
  // looked for in (ending with '/').
  TfrmWelcome(QWidget* parent, const QString& program_dir);
  ~TfrmWelcome() override;

  const Ui& ui() const { return ui_; }
  core::OwnerKind Kind() const override { return core::OwnerKind::Welcome; }

  bool Imported() const { return imported_; }
  bool ImportAvailable() const { return import_available_; }
  Step CurrentStep() const { return Step(ui_.pcMain->currentIndex()); }
  // The embedded page of a lookup step; nullptr until the step was shown.
  TfrmGenericParameters* LookupPage(Step step) const;
  TfrmNewEmployee* EmployeePage() const { return employee_; }
  // The help last asked for: 0 the index, else the context; -1 none yet.
  int HelpShown() const { return help_shown_; }

  void btnNextClick();
  void btnBackClick();
  void btnCancelClick();
  void btnHelpClick();
  void btnImportClick() { RunQuenbyImport(); }
  void RunQuenbyImport();

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* event) override;
  void reject() override;  // Escape and the close box: as Cancel

 private:
  void BuildUi();
  QWidget* NewStep(Step step, const QString& heading, const QStringList& texts);
  void BuildUserStep();
  void edCompanyChange();
  void ShowPage();
  void EnsurePage(Step step);
  bool SavePage();
  void Finish();
  void CreateFirstUser(qint64 emp_hid);
  void FreePages();
  QString ImportLibraryPath() const;

  Ui ui_;
  const QString program_dir_;
  bool imported_ = false;
  bool import_available_ = false;
  int help_shown_ = -1;
  std::array<QPointer<TfrmGenericParameters>, kStepCount> lookups_{};
  QPointer<TfrmNewEmployee> employee_;
  QLibrary import_library_;  // stays loaded once loaded
};

}  // namespace admin
