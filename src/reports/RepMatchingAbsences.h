// TfrmRepExtMatchingAbsences: the Absence Report: the absences of chosen codes
// in a period, per department (or grade) and code, with the days summed per
// code and per group. Employees come from the department and grade criteria
// (first page) or are picked from a list (second page).
#pragma once

#include <QStringList>
#include <memory>

#include "data/datasource.h"
#include "data/event.h"
#include "data/query.h"
#include "report/report.h"
#include "reports/RepExt.h"

class QLineEdit;
class QTabWidget;

namespace ui {
class DBGrid;
}

namespace reports {

// The template over `rows`, grouped as `sort_criteria` says ("1": by grade).
std::unique_ptr<report::Report> BuildAbsenceReport(data::DataSet& rows,
                                                   const QString& sort_criteria);

class TfrmRepExtMatchingAbsences : public TfrmRepExtract {
  Q_OBJECT

 public:
  struct AbsenceUi {
    ui::DBGrid* dbgTransCode = nullptr;
    QTabWidget* pcMain = nullptr;
    QWidget* tsDept = nullptr;
    QWidget* tsEmployee = nullptr;
    QLineEdit* edNumber = nullptr;
    ui::DBGrid* dbgMain = nullptr;
  };

  explicit TfrmRepExtMatchingAbsences(QWidget* parent);
  ~TfrmRepExtMatchingAbsences() override;

  void RunReport() override;

  const AbsenceUi& absenceUi() const { return absence_ui_; }
  data::Query& EmployeeList() { return qryEmployee; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* MakePages();
  void FillPickList();
  void edNumberChange(const QString& text);
  QStringList ChosenCodes();
  QStringList ChosenEmployees();

  AbsenceUi absence_ui_;
  data::Query qryEmployee;
  data::DataSource dsEmployee;
  data::Query qryResult;
  data::DataSource dsResult;
  std::unique_ptr<report::Report> ppReport;
  data::EventHandle calc_handle_;
};

}  // namespace reports
