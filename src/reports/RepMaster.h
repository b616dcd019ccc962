// TfrmRepDBFMasterReport: the Master Report, one block per chosen employee:
// particulars, the balance of the holiday year ending on or after To, and the
// absences that start in the period (not of increasing codes, not "N" or "R").
//
// The dialog picks employees from a list (several may be selected); the
// employee list previews the report for one employee through PreviewFor
// without showing the dialog.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>

#include "core/absencesummary.h"
#include "data/datasource.h"
#include "data/event.h"
#include "data/query.h"
#include "report/report.h"
#include "reports/RepExt.h"

class QLineEdit;

namespace ui {
class DBGrid;
}

namespace reports {

// The parts of the Master Report's template the dialog fills while it prints.
struct MasterLayout {
  std::array<report::Label*, 10> balance{};  // by tag, 1..9
  report::Group* employee = nullptr;
};

// Builds the template over the employees `result` and the absences `absences`.
MasterLayout BuildMasterReport(report::Report& report, data::DataSet& result,
                               data::DataSet& absences);

class TfrmRepDBFMasterReport : public TfrmRepExtract {
  Q_OBJECT

 public:
  struct MasterUi {
    QLineEdit* edNumber = nullptr;
    ui::DBGrid* dbgMain = nullptr;
  };

  explicit TfrmRepDBFMasterReport(QWidget* parent);
  ~TfrmRepDBFMasterReport() override;

  // Previews the report for the employee numbered `emp_num` at once.
  void PreviewFor(const QString& emp_num);

  void RunReport() override;

  const MasterUi& masterUi() const { return master_ui_; }
  data::Query& EmployeeList() { return qryEmployee; }

 protected:
  // The pick list is filled when the dialog is first shown.
  void showEvent(QShowEvent* event) override;

 private:
  void edNumberChange(const QString& text);
  void FillPickList();
  QStringList ChosenNumbers();
  void EmployeeDataChange();
  void TransactionFilterRecord(data::DataSet& ds, bool& accept);
  void DetailBeforePrint();
  void ReadCodes();

  MasterUi master_ui_;
  data::Query qryEmployee;
  data::DataSource dsEmployee;
  data::Query qryResult;
  data::DataSource dsResult;
  report::Report ppReport;
  MasterLayout layout_;
  std::unique_ptr<core::TAbsenceSummary> Summary;
  QHash<qint64, QString> deductable_;  // TRANS_CODE -> DEDUCTABLE
  QString one_employee_;               // set while PreviewFor runs
  data::EventHandle filter_handle_;
  data::EventHandle calc_handle_;
  data::EventHandle result_handle_;
};

}  // namespace reports
