/*
 * Turns the dialog's criteria into a report of absence totals by department and absence code.
 * RunReport fills RepSQL for the rows of qryEmployee, then dvSQL for a parameterised total that
 * qryDeptTotal reads for one department at a time. Both statements carry the same status, date,
 * current-employee and group conditions, and a change to one must be made in the other or the
 * percentages no longer fit their total. The report calls back into this dialog while it is
 * generated, so it is kept as a member beside the queries.
 */
#include "reports/RepDeptAnalysis.h"

#include "core/globals.h"
#include "data/field.h"
#include "data/format.h"
#include "reports/RepLayout.h"
#include "ui/dbcontrols.h"

namespace reports {
namespace {

QString DateRangeText(const QDate& from, const QDate& to) {
  const QString format = QStringLiteral("dd mmm yyyy");
  if (from.isValid() && to.isValid())
    return QStringLiteral("%1 to %2")
        .arg(data::FormatDate(format, from), data::FormatDate(format, to));
  if (!from.isValid()) return QStringLiteral("On or before %1").arg(data::FormatDate(format, to));
  return QStringLiteral("On or after %1").arg(data::FormatDate(format, from));
}

}  // namespace

TfrmRepExtDeptAnalysis::TfrmRepExtDeptAnalysis(QWidget* parent)
    : TfrmRepExtract(parent, QStringLiteral("Department Analysis")) {
  setObjectName(QStringLiteral("TfrmRepExtDeptAnalysis"));
  // RunReport reads both date controls without a null check, so they must be created here.
  AddDates();
  OpenSelectors(QStringLiteral("DEPT_DESC"), QStringLiteral("GRADE_CODE"));
  // OpenSelectors fills both lists; hiding the grade panel also switches off its condition,
  // because AddGrade returns early for a hidden panel.
  HideGrade();
  dvSQL = new components::TdvSQL(this);
  dvSQL->TableType = components::dvttAdvantage;
  FormCreate();
}

TfrmRepExtDeptAnalysis::~TfrmRepExtDeptAnalysis() {
  qryEmployee.Close();
  qryDeptTotal.Close();
}

void TfrmRepExtDeptAnalysis::RunReport() {
  qryEmployee.Close();
  CheckDates();
  components::TdvSQL& sql = RepSQL();
  sql.ClearSQL();
  sql.Columns << QStringLiteral(
      "EMPLOYEE.DEPT_CODE,TRANSACT.TRANS_CODE,TRANSCOD.DESCRIPT,DEPTHEAD.DEPT_DESC,"
      "SUM(TRANSACT.DURATION) AS TOT");
  sql.From << QStringLiteral("TRANSACT,EMPLOYEE,TRANSCOD,DEPTHEAD");
  sql.Where << QStringLiteral("EMPLOYEE.EMP_HID=TRANSACT.EMP_HID")
            << QStringLiteral("EMPLOYEE.DEPT_CODE=DEPTHEAD.DEPT_CODE")
            << QStringLiteral("TRANSACT.TRANS_CODE=TRANSCOD.TRANS_CODE")
            << QLatin1String(kStatusCondition);
  AddDateRange(sql);
  AddDepartment(sql);
  AddGrade(sql);
  AddCurrentEmployees(sql);
  // Each selected column that is not summed has to be repeated here, so a new column goes into
  // both lists.
  sql.GroupBy << QStringLiteral(
      "EMPLOYEE.DEPT_CODE,TRANSACT.TRANS_CODE,TRANSCOD.DESCRIPT,DEPTHEAD.DEPT_DESC");
  AddGroupRestriction(sql);
  // The report breaks on the department: its rows come in that order.
  sql.OrderBy << QStringLiteral("EMPLOYEE.DEPT_CODE");
  sql.GenerateSQL();
  OpenQuery(qryEmployee, sql);

  dvSQL->ClearSQL();
  dvSQL->Columns << QStringLiteral("SUM(DURATION) AS SUMDUR");
  dvSQL->From << QStringLiteral("TRANSACT,EMPLOYEE");
  dvSQL->Where << QStringLiteral("EMPLOYEE.EMP_HID = TRANSACT.EMP_HID")
               << QStringLiteral("EMPLOYEE.DEPT_CODE=:DEPT_CODE");
  // The chosen department is not added to this statement, since the :DEPT_CODE parameter already
  // picks one.
  AddCurrentEmployees(*dvSQL);
  dvSQL->Where << QLatin1String(kStatusCondition);
  AddGroupRestriction(*dvSQL);
  AddDateRange(*dvSQL);
  dvSQL->GenerateSQL();
  qryDeptTotal.Close();
  qryDeptTotal.SetDatabaseName(core::GlobalSettings().DataDir);
  qryDeptTotal.SetSQL(dvSQL->SQL);

  const QString range = DateRangeText(ui().dtpFrom->Date(), ui().dtpTo->Date());
  // The callback takes the department from the current row of qryEmployee, so that query must stay
  // open while the report is generated. Closing qryDeptTotal first lets it run again with the next
  // department's code.
  ppReport = BuildDeptAnalysisReport(qryEmployee, range, [this] {
    qryDeptTotal.Close();
    qryDeptTotal.ParamByName("DEPT_CODE")
        .SetAsInteger(qryEmployee.FieldByName("DEPT_CODE").AsInteger());
    qryDeptTotal.Open();
    const double total = qryDeptTotal.FieldByName("SUMDUR").AsFloat();
    qryDeptTotal.Close();
    return total;
  });
  PrintOrPreviewReport(&qryEmployee, *ppReport);
}

}  // namespace reports
