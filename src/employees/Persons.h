// TfrmPersons: the browser's employee list page. A read-only grid of the
// employees the logged-on user may see (the managed groups only without the
// Modify Users right; former employees only with "Include ex-employees"),
// an incremental search by number, surname and first name (one locate per
// 200 ms burst of typing), sorting by a click on a column title, and the
// commands that open, create, print and delete employees.
//
// The page owns its data module; the list is the module's live qryEmpPerson,
// so a delete runs the module's delete rule (confirmation, cascade, audit).
// The main window's "&Employees" menu is shown exactly while the page is.
//
// Ownership: Qt parent ownership (the browser's page area). User-interface
// thread only. Failure: commands let the rules' errors through to the
// application's handler; a refused or declined delete changes nothing.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "core/owner.h"
#include "employees/employees.h"
#include "forms/GenericChild.h"

namespace core {
class TDBFDataModule;
}
namespace ui {
class DBGrid;
}

namespace employees {

class TfrmPersons : public forms::TfrmGenericChild,
                    public EmployeeListPage,
                    public core::ModuleOwner {
  Q_OBJECT

 public:
  struct Ui {
    QToolButton* sbDetails = nullptr;
    QToolButton* sbAdd = nullptr;
    QToolButton* sbDelete = nullptr;
    QToolButton* sbPrint = nullptr;
    QToolButton* sbClear = nullptr;
    QLineEdit* edNumber = nullptr;
    QLineEdit* edSurname = nullptr;
    QLineEdit* edFirstname = nullptr;
    QCheckBox* cbIncludeEx = nullptr;
    ui::DBGrid* dbgEmployee = nullptr;
    QMenu* popupPerson = nullptr;
    QTimer* Timer = nullptr;
  };

  explicit TfrmPersons(QWidget* parent = nullptr);
  ~TfrmPersons() override;

  const Ui& ui() const { return ui_; }
  core::TDBFDataModule& Module() const { return *module_; }

  // The search boxes a new employee's window takes its names from.
  QString SurnameText() const { return ui_.edSurname->text(); }
  QString FirstNameText() const { return ui_.edFirstname->text(); }
  QString NumberText() const { return ui_.edNumber->text(); }

  void BuildQuery();
  void OpenDetails();
  void NewEmployee();
  void ShowDetails();
  void PrintSummary();
  void OpenMasterReport();
  void DeleteEmployee();
  // Reopens the list on its current employee (after an employee window saved).
  void RefreshList();
  // Reopens the list and moves to the employee numbered `emp_num` (exact).
  void RefreshAt(const QString& emp_num);
  // The tag the list is sorted by: "EMP_NUM", "FULLNAME", "START_DATE" or "DAYSLEFT".
  const QString& IndexName() const { return index_name_; }
  void SetIndexName(const QString& tag);

  // A column width designed at 96 pixels per inch, on a screen of `pixels_per_inch`.
  static int ScaledWidth(int design_width, double pixels_per_inch);

  // EmployeeListPage
  void RunEmployeeCommand(EmployeeCommand command) override;
  void RefreshEmployees() override { RefreshList(); }
  // ModuleOwner
  core::OwnerKind Kind() const override { return core::OwnerKind::Persons; }
  bool DeleteEnabled() const override { return ui_.sbDelete->isEnabled(); }

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildWidgets();
  void BuildGrid();
  void BuildPopup();
  void SearchChanged(QLineEdit* edit);
  void TimerTimer();
  void sbClearClick();
  void cbIncludeExClick();
  void dbgEmployeeTitleButtonClick(int column);
  void ColourRow(int row, QColor* background, QColor* text) const;
  void TitleAttributes(int column, QColor* text, QIcon* image) const;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The current holiday year check of OpenDetails; opens the window for `emp_hid`.
  void OpenWhenYearCurrent(int emp_hid);
  // Moves the list to the active employee window's employee.
  void PositionOnActiveWindow();
  void AddSecGroupWhenEmpty();
  void FormResize();
  void ScaleColumnWidths();
  void ShowEmployeeMenu(bool visible);

  Ui ui_;
  std::unique_ptr<core::TDBFDataModule> module_;
  QLineEdit* LastSearchEdit = nullptr;
  QString index_name_ = QStringLiteral("EMP_NUM");
  bool widths_scaled_ = false;
};

}  // namespace employees
