// TfrmRepExtract: the criteria dialog every report derives from.
//
// The dialog holds the department and grade selectors, the Print, Preview
// and Close buttons, a query builder (RepSQL) and a data module of its own.
// Derived dialogs add their controls to the criteria area (AddDates,
// AddSequence, AddRow), build their query in RunReport and hand the report to
// PrintOrPreviewReport, which prints it (DirectPrint) or previews it, or says
// "No Data to Satisfy Report" for an empty result.
//
// The standard conditions of the report queries are the helpers below; a
// derived dialog calls them in the order its report needs.
//
// Ownership: Qt parent ownership; the data module and the query builder are
// the dialog's. User-interface thread only. Failure: errors of RunReport reach
// the application's handler (ui::Guard); the cursor is restored in any case.
#pragma once

#include <QDate>
#include <QString>
#include <memory>

#include "components/dvSQL.h"
#include "core/dmDBF.h"
#include "core/owner.h"
#include "forms/BaseForm.h"

class QComboBox;
class QFormLayout;
class QPushButton;
class QWidget;

namespace data {
class DataSet;
class Query;
}  // namespace data

namespace report {
class Report;
}

namespace ui {
class DBDateEdit;
class DBLookupCombo;
}  // namespace ui

namespace reports {

// The message of an empty report.
inline constexpr char kNoData[] = "No Data to Satisfy Report";
// The message of the date check (the text is the system's own).
inline constexpr char kDateOrder[] = "Start date cannot be later than than end date";
// The message of a dialog that needs a current holiday year and finds none.
inline constexpr char kNoCurrentYear[] = "No holiday year ends today or later";
// The status condition: not-taken and rejected absences never count.
inline constexpr char kStatusCondition[] =
    "(TRANSACT.TAKEN IS NULL OR TRANSACT.TAKEN NOT IN (\"N\",\"R\"))";

class TfrmRepExtract : public forms::TfrmBase, public core::ModuleOwner {
  Q_OBJECT

 public:
  struct Ui {
    QWidget* panDeptSel = nullptr;
    ui::DBLookupCombo* dblcFromDept = nullptr;
    QWidget* panGradeSel = nullptr;
    ui::DBLookupCombo* dblcFromGrade = nullptr;
    QWidget* panBottom = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnPreview = nullptr;
    QPushButton* btnClose = nullptr;
    ui::DBDateEdit* dtpFrom = nullptr;  // dialogs with a period only
    ui::DBDateEdit* dtpTo = nullptr;
    QComboBox* cbSequence = nullptr;  // dialogs with a sort choice only
  };

  // `caption` is the window title and the document name of the report.
  TfrmRepExtract(QWidget* parent, const QString& caption);
  ~TfrmRepExtract() override;

  // True after Print, false after Preview (and after creation).
  bool DirectPrint = false;

  // Builds the query from the criteria and outputs the report. Empty here.
  virtual void RunReport() {}

  void btnPrintClick();
  void btnPreviewClick();

  // Print sends the report to this PDF file, without the print dialog, as the
  // dialog's "print to file" does; empty (the default): the printer.
  void SetPrintToFile(const QString& file_name) { print_file_ = file_name; }

  // The holiday year found at creation (the first ending today or later).
  bool HasCurrentYear() const { return current_year_code_ > 0; }
  int CurrentYearCode() const { return current_year_code_; }
  QDate CurrentYearStart() const { return current_year_start_; }
  QDate CurrentYearEnd() const { return current_year_end_; }

  const Ui& ui() const { return ui_; }
  core::TDBFDataModule& DataModule() { return *DataModule_; }
  components::TdvSQL& RepSQL() { return *RepSQL_; }

 protected:
  // The output routine: "No Data to Satisfy Report" when `source` (may be
  // null) is empty; else prints or previews `report`, titled with the caption.
  void PrintOrPreviewReport(data::DataSet* source, report::Report& report);

  // --- controls of derived dialogs, added to the criteria area in order
  void AddDates();     // dtpFrom and dtpTo with the default period
  void AddFromDate();  // dtpFrom alone (no default)
  // cbSequence with the sort choices, each "description|ORDER BY".
  void AddSequence(const QStringList& choices);
  void AddRow(const QString& label, QWidget* field);
  // Takes `field`'s row out of the criteria area (its label goes) so the
  // field can be placed elsewhere.
  void TakeRow(QWidget* field);
  void HideDepartment();
  void HideGrade();
  // DEPTHEAD and GRADES (in the given orders) as the selectors' lists.
  void OpenSelectors(const QString& dept_index, const QString& grade_index);

  // --- the standard conditions and criteria, added to RepSQL()
  // Raises the date check's error (focus on From) when From is after To.
  void CheckDates();
  static QString CurrentEmployees();  // for today
  void AddCurrentEmployees(components::TdvSQL& sql) const;
  void AddGroupRestriction(components::TdvSQL& sql) const;  // when it applies
  void AddDepartment(components::TdvSQL& sql) const;
  void AddGrade(components::TdvSQL& sql) const;
  void AddDateRange(components::TdvSQL& sql) const;
  // "1" when the chosen sort choice begins with "Grade", else "2".
  QString SortCriteria() const;
  // Runs `query` with the builder's statement on the data directory.
  void OpenQuery(data::Query& query, const components::TdvSQL& sql) const;

  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FindCurrentYear();
  void Run(bool direct_print);
  void PrintReport(report::Report& report);

  Ui ui_;
  QFormLayout* criteria_ = nullptr;
  std::unique_ptr<core::TDBFDataModule> DataModule_;
  components::TdvSQL* RepSQL_ = nullptr;
  QString print_file_;
  int current_year_code_ = 0;
  QDate current_year_start_;
  QDate current_year_end_;
};

}  // namespace reports
