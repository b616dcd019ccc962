// TfrmPersonDetails: the employee window, an MDI child showing and editing
// one employee. At most one is open per employee (FindEmployeeWindow).
//
// The window never edits the shared tables: on opening it copies the
// employee's rows of EMPLOYEE, TRANSACT (with the absences right), EMPLOC,
// EMPREF, EMPDOCS (when that file exists), EMPYEAR and EMPADDR into private
// "_T" tables, points its own data module at them and binds every control to
// that module, so the rules run against the copies. Save merges the copies
// back (TDBFDataModule::SaveEmployeeDetails); closing with unsaved changes
// asks "Save changes for %s %s before closing" (Yes, No, Cancel). A new
// employee's number, taken from the counter when the window opened, is given
// back when the window closes unsaved and no later number was issued.
//
// Tabs: "&Absences" (PersonDetailsAbsences.cpp: the absences of the chosen
// holiday year, their status, the balance), "De&tails", "E&mployment Details"
// and "E&xtra Information", "D&ocuments" (PersonDetailsDocuments.cpp: files
// embedded or linked per employee), "Employee &Calendar"
// (PersonDetailsCalendar.cpp: absence days in bold, booking over selected
// days) and "e-mail Templates" (PersonDetailsTemplates.cpp).
//
// Ownership: a window made by CreateForEmployee belongs to its MDI frame and
// is freed when it closes; it owns its data module. User-interface thread
// only. Failure: a refused post keeps the window where it was (the rules show
// their message); a failed save raises out of SaveEmployee and leaves the
// window modified and open.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/owner.h"
#include "data/event.h"
#include "employees/employees.h"
#include "forms/MDI.h"

namespace core {
class TDBFDataModule;
}
namespace data {
class DataLink;
}
namespace ui {
class DBCheckBox;
class DBDateEdit;
class DBEdit;
class DBGrid;
class DBLookupCombo;
class DBMemo;
class DBNavigator;
class FieldDataLink;
class DocumentContainer;
class MonthCalendar;
}  // namespace ui

class QAction;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QSplitter;
class QTreeWidget;

namespace employees {

class GroupPicker;

// An item of the year list: a holiday year's YEAR_CODE, or -1 for "All Years".
struct TYears {
  int YearCode = -1;
};

class TfrmPersonDetails : public forms::TfrmMDI, public EmployeeWindow, public core::ModuleOwner {
  Q_OBJECT

 public:
  struct Ui {
    // header
    ui::DBEdit* dedEmpNum = nullptr;
    ui::DBEdit* dedSurname = nullptr;
    ui::DBEdit* dedFirstName = nullptr;
    ui::DBDateEdit* dedStartDate = nullptr;
    ui::DBLookupCombo* dlcGrade = nullptr;
    ui::DBLookupCombo* dlcDepartment = nullptr;
    QTabWidget* pcPerson = nullptr;
    QWidget* tsAbsences = nullptr;
    QWidget* tsDetails = nullptr;
    QWidget* tsEmploymentDetails = nullptr;
    QWidget* tsExtraInformation = nullptr;
    QWidget* tsDocs = nullptr;
    QWidget* tsCalendar = nullptr;
    QWidget* tsEmail = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;
    // &Absences
    QWidget* panAbsences = nullptr;
    QComboBox* cmbYear = nullptr;
    QToolButton* sbTaken = nullptr;
    QToolButton* sbNotTaken = nullptr;
    QToolButton* sbApproved = nullptr;
    QToolButton* sbRejected = nullptr;
    ui::DBNavigator* dbnTransaction = nullptr;
    ui::DBGrid* dbgTransaction = nullptr;
    ui::DBLookupCombo* dbluTransType = nullptr;
    ui::DBLookupCombo* dbluPeriod = nullptr;
    ui::DBDateEdit* dedTransStart = nullptr;
    ui::DBDateEdit* dedTransEnd = nullptr;
    QSplitter* splComment = nullptr;
    ui::DBMemo* dmeComment = nullptr;
    QTabWidget* pcAbsence = nullptr;
    QWidget* tsSummary = nullptr;
    QWidget* tsCodeSummary = nullptr;
    QLabel* lblCarryFwd = nullptr;
    QLabel* lblDaysDue = nullptr;
    QLabel* lblIncrements = nullptr;
    QLabel* lblSubTotal = nullptr;
    QLabel* lblTaken = nullptr;
    QLabel* lblPlannedCaption = nullptr;
    QLabel* lblPlanned = nullptr;
    QLabel* lblUsed = nullptr;
    QLabel* lblBalanceCaption = nullptr;
    QLabel* lblBalance = nullptr;
    QLabel* lblUncertSick = nullptr;
    QTreeWidget* lvSummary = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* AbsenceTakenasPlanned1 = nullptr;
    QAction* AbsenceNOTTaken1 = nullptr;
    QAction* ApproveHolidayOption = nullptr;
    QAction* RejectHoliday1 = nullptr;
    // e-mail Templates
    QLabel* lblFormat = nullptr;
    QComboBox* cbFormat = nullptr;
    ui::DBMemo* dmeTemplate = nullptr;
    QListWidget* lvEmail = nullptr;
    // D&ocuments
    ui::DBGrid* dbgDocs = nullptr;
    ui::DBNavigator* dbnDocs = nullptr;
    QPushButton* btnNew = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnProperties = nullptr;
    QPushButton* btnRefresh = nullptr;
    QToolButton* btnView = nullptr;
    QMenu* menuOLESize = nullptr;
    QAction* Center1 = nullptr;
    QAction* Clip1 = nullptr;
    QAction* Scale1 = nullptr;
    QAction* Sretch1 = nullptr;
    QAction* SaveToFile1 = nullptr;
    ui::DocumentContainer* OleContainer = nullptr;
    // Employee &Calendar
    QWidget* panCalendar = nullptr;
    ui::MonthCalendar* calEmployee = nullptr;
    QMenu* popupCal = nullptr;
    // De&tails
    QWidget* panDetails = nullptr;
    ui::DBLookupCombo* dlcLocation = nullptr;
    ui::DBLookupCombo* dlcJobTitle = nullptr;
    ui::DBEdit* dedEmail = nullptr;
    ui::DBDateEdit* dedDateOfBirth = nullptr;
    QLineEdit* edAge = nullptr;
    QComboBox* cmbSex = nullptr;
    ui::DBLookupCombo* dlcTitle = nullptr;
    ui::DBLookupCombo* dlcMarital = nullptr;
    GroupPicker* tvluGroupID = nullptr;
    QComboBox* cmbAddressType = nullptr;
    QLabel* lblKinName = nullptr;
    ui::DBEdit* dedKinName = nullptr;
    ui::DBEdit* dedAddr[4] = {};
    ui::DBEdit* dedPhone = nullptr;
    // E&mployment Details
    QWidget* panEmployment = nullptr;
    ui::DBEdit* dedWorkDays = nullptr;
    ui::DBEdit* dedPaidHours = nullptr;
    QLabel* lblWGHours = nullptr;
    ui::DBEdit* dedWGHours = nullptr;
    QLabel* lblWholetime = nullptr;
    ui::DBEdit* dedWholetime = nullptr;
    ui::DBLookupCombo* dlcStatus = nullptr;
    QLabel* lblPRSINo = nullptr;
    ui::DBEdit* dedPRSINo = nullptr;
    QLabel* lblPRSIClass = nullptr;
    ui::DBEdit* dedPRSIClass = nullptr;
    QLabel* lblTaxCode = nullptr;
    ui::DBEdit* dedTaxCode = nullptr;
    ui::DBEdit* dedSick = nullptr;
    ui::DBEdit* dedLeave = nullptr;
    ui::DBEdit* dedCarryFwd = nullptr;
    ui::DBDateEdit* dedEndDate = nullptr;
    QLabel* lblRate = nullptr;
    ui::DBEdit* dedRate = nullptr;
    ui::DBCheckBox* dcbP45 = nullptr;
    // E&xtra Information
    QWidget* panExtra = nullptr;
    ui::DBGrid* dbgLocations = nullptr;
    ui::DBNavigator* navLocations = nullptr;
    ui::DBLookupCombo* dlcHistoryLocation = nullptr;
    ui::DBMemo* dmNotes = nullptr;
    ui::DBGrid* dbgReferences = nullptr;
    ui::DBNavigator* navReferences = nullptr;
    ui::DBEdit* dedRefAddr[4] = {};
    ui::DBEdit* dedRefPhone = nullptr;
    ui::DBCheckBox* dcbContacted = nullptr;
  };

  // Opens a window for employee `emp_hid` (0: a new employee) in the main
  // window's area and shows it.
  static TfrmPersonDetails* CreateForEmployee(int emp_hid);
  explicit TfrmPersonDetails(int emp_hid, QWidget* parent = nullptr);
  ~TfrmPersonDetails() override;

  const Ui& ui() const { return ui_; }
  core::TDBFDataModule& Module() const { return *module_; }

  const int EmpHid;  // the employee the window was opened for; 0 for a new one
  bool Modified() const { return modified_; }
  // The EMPLOYEE copy's EMP_HID (0 until a new employee is saved) and EMP_NUM.
  int CurrentEmpHid() const;
  QString EmployeeNumber() const;
  // Raises the window in the main window's area.
  void BringToFront();

  void UpdateCaption() override;
  bool PostEdits() override;
  bool SaveEmployee();
  void GiveBackNumber();
  void btnSaveClick();
  // Makes `tab` current as a click on it would (refused when posting fails).
  void SelectTab(QWidget* tab);

  void ShowDetailsTab();
  void ShowAddress(const QString& address_type);

  // Absences tab (PersonDetailsAbsences.cpp).
  void FillYearList();
  void ScopeTransactions();
  void cmbYearChange(int index);
  void ShowAbsenceSummary();
  // The current year's balance by the summary's rule, over the copies.
  double CalcDaysLeft();
  void PopupMenuPopup();
  void dblcGradeCloseUp();
  void FitTransactionGrid();
  void dbgTransactionEnter();  // posts the employee row being edited
  // e-mail Templates tab (PersonDetailsTemplates.cpp).
  void ShowEmailTab();
  void cbFormatChange(int index);
  void lvEmailDblClick(QListWidgetItem* item);
  // Documents tab (PersonDetailsDocuments.cpp).
  struct DocumentChoice {
    QString path;
    bool link = false;
    bool as_icon = false;
  };
  // The file for "&New" (nothing when cancelled), and the file an object is
  // saved to (empty when cancelled): dialogs unless replaced.
  std::function<std::optional<DocumentChoice>()> ChooseDocument;
  std::function<QString(const QString& file_name)> ChooseSaveFile;
  void LoadDocument();
  void StoreDocument();
  void btnNewClick();
  void btnEditClick();
  void btnPropertiesClick();
  void btnRefreshClick();
  void btnViewClick();
  void menuOLESizePopup();
  void SaveDocumentToFile();
  // Calendar tab (PersonDetailsCalendar.cpp): days "yyyymmdd" of absences
  // whose code is not "I", and the description of each, at the same position.
  const QStringList& CalendarDates() const { return calendar_dates_; }
  const QStringList& CalendarTexts() const { return calendar_texts_; }
  void LoadCalendarDays();
  void ShowCalendarTab();
  // Books the selected days under the item's absence code.
  void BookFromCalendar(QAction* item);
  void calEmployeeMouseMove(const QDate& day);
  // The booking items of popupCal by column (15 at most in one).
  std::vector<std::vector<QAction*>> BookingColumns() const;

  // Approval and refusal mails waiting for the next successful Save.
  int PendingMails() const { return int(pending_mails_.size()); }

  // EmployeeWindow
  bool ShowsAbsences() const override;
  // Sets the current absence's status; "U" and "R" mail the employee after
  // the next successful Save (none when the window closes unsaved).
  void SetAbsenceStatus(const QString& code) override;
  // ModuleOwner
  core::OwnerKind Kind() const override { return core::OwnerKind::PersonDetails; }
  void SetModified() override { modified_ = true; }
  void RefreshSummary() override { ShowAbsenceSummary(); }
  void EnableTakenButtons(bool enabled) override;
  int SelectedYearCode() const override;
  void RefillYearList() override { FillYearList(); }
  core::DocumentState Document(QByteArray* bytes) const override;
  void FocusField(const QString& field_name) override;

 protected:
  void FormCreate() override;
  bool FormCloseQuery() override;
  void FormClose() override;

 private:
  void BuildWidgets();
  QWidget* BuildHeader();
  QWidget* BuildDetailsTab();
  QWidget* BuildEmploymentTab();
  QWidget* BuildExtraTab();
  QWidget* BuildAbsencesTab();
  QWidget* BuildSummaryTab();
  QWidget* BuildEmailTab();
  QWidget* BuildDocsTab();
  QWidget* BuildCalendarTab();
  void BindDocuments();
  void FillBookingMenu();
  void BindAbsences();
  void EnsureYearRow();
  void SendPendingMails();
  void TransactionCellColors(int row, int column, QColor* text) const;
  void MakeCopies();
  void OpenTables();
  void InsertNewEmployee();
  void BindControls();
  void ApplyRights();
  void pcPersonChange(int index);
  void PrepareTab(QWidget* tab);
  void ShowAge();
  void ShowSex();
  void SexChosen(int index);
  void CancelEdits();
  bool HasRight(uint16_t right) const;

  Ui ui_;
  std::unique_ptr<core::TDBFDataModule> module_;
  std::unique_ptr<ui::FieldDataLink> sex_link_;
  bool modified_ = false;
  bool absences_ = false;  // the user has the absences right
  bool docs_ = false;      // EMPDOCS.DBF exists
  int current_tab_ = -1;
  bool changing_tab_ = false;
  std::vector<QWidget*> prepared_;        // tabs shown at least once
  std::map<qint64, char> pending_mails_;  // TRANS_HID -> mail kind ("G", "D")
  bool filling_years_ = false;
  std::shared_ptr<data::DataLink> docs_row_;  // dbgDocsRowChanged
  QStringList calendar_dates_;
  QStringList calendar_texts_;
};

}  // namespace employees
