// TfrmNewEmployee: the quick new-employee form, a borderless page with the
// few columns an employee needs: number, surname, first name, start date,
// grade, department and (optional) location.
//
// Creation appends a new row to its own data module's employee table; the
// rules for this owner (OwnerKind::NewEmployee) number it at once and give it
// today's start date, the default location and group 1. PostEmployee posts
// that row under the employee rules: a refusal has shown its message with the
// focus on the failing control and leaves the row in edit. UndoPost removes
// the row posted here again, with the holiday-year rows its post added.
//
// Ownership: Qt parents for the widgets; the form owns its data module.
// User-interface thread only. Failure: engine errors propagate.
#pragma once

#include <QToolButton>
#include <QWidget>
#include <memory>

#include "core/dmDBF.h"
#include "core/owner.h"
#include "forms/GenericChild.h"
#include "ui/dbcontrols.h"

namespace admin {

class TfrmNewEmployee : public forms::TfrmGenericChild, public core::ModuleOwner {
  Q_OBJECT

 public:
  struct Ui {
    QWidget* panDetails = nullptr;
    ui::DBEdit* dedEmployeeNumber = nullptr;
    ui::DBEdit* dedSurname = nullptr;
    ui::DBEdit* dedFirstName = nullptr;
    ui::DBDateEdit* dedStartDate = nullptr;
    ui::DBLookupCombo* dblcGrade = nullptr;
    ui::DBLookupCombo* dblcDeptHead = nullptr;
    ui::DBLookupCombo* dblcLocation = nullptr;
    QToolButton* btnClearLocation = nullptr;
  };

  explicit TfrmNewEmployee(QWidget* parent);
  ~TfrmNewEmployee() override;

  const Ui& ui() const { return ui_; }
  core::TDBFDataModule& Module() { return *module_; }

  core::OwnerKind Kind() const override { return core::OwnerKind::NewEmployee; }
  void FocusField(const QString& field_name) override;

  // The EMP_HID the rules gave the new row.
  qint64 EmpHid() const;
  // Posts the row when it is being edited or inserted; false when the rules
  // refused it (their message shown, the row still in edit).
  bool PostEmployee();
  // Deletes the posted row and its EMPYEAR rows; nothing when none was posted.
  void UndoPost();

  void FormActivate();

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildUi();

  Ui ui_;
  std::unique_ptr<core::TDBFDataModule> module_;
  bool posted_ = false;
};

}  // namespace admin
