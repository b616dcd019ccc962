/*
 * Collects one row per employee and absence for the chosen period and leaves the summing to the
 * template. The joins start from EMPLOYEE and are all outer, so an employee without absences,
 * entitlement, department or grade still gets a row. RunReport needs a current holiday year, then
 * builds the SQL, opens qryResult and hands it to the template. The row order chosen in the form
 * affects the figures as well as the look, as the template depends on it.
 */
#include "reports/RepHolidaySummary.h"

#include "core/funlib.h"
#include "ui/dbcontrols.h"

namespace reports {
namespace {

// The absences' start date comes last, so the month of an employee's first
// planned absence is that of the earliest; EMP_HID before it keeps two
// employees of one name apart.
const QStringList kSequences{
    "Department / Start Date|EMPLOYEE.DEPT_CODE,EMPLOYEE.START_DATE,EMP_NUM,EMPLOYEE.EMP_HID,"
    "TRANSACT.START_DATE",
    "Department / Employee Number|EMPLOYEE.DEPT_CODE,EMPLOYEE.EMP_NUM,EMPLOYEE.EMP_HID,"
    "TRANSACT.START_DATE",
    "Department / Employee Name|EMPLOYEE.DEPT_CODE,EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,"
    "EMPLOYEE.EMP_HID,TRANSACT.START_DATE",
    "Grade / Start Date|EMPLOYEE.GRADE_CODE,EMPLOYEE.START_DATE,EMP_NUM,EMPLOYEE.EMP_HID,"
    "TRANSACT.START_DATE",
    "Grade / Employee Number|EMPLOYEE.GRADE_CODE,EMPLOYEE.EMP_NUM,EMPLOYEE.EMP_HID,"
    "TRANSACT.START_DATE",
    "Grade / Employee Name|EMPLOYEE.GRADE_CODE,EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,"
    "EMPLOYEE.EMP_HID,TRANSACT.START_DATE",
};

// Date text for the quoted SQL values, the same under any locale: 5 March 2024 gives 2024-03-05.
QString Ymd(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

}  // namespace

TfrmRepHolidaySummary::TfrmRepHolidaySummary(QWidget* parent)
    : TfrmRepExtract(parent, QStringLiteral("Holiday Summary")) {
  setObjectName(QStringLiteral("TfrmRepHolidaySummary"));
  AddDates();
  OpenSelectors(QStringLiteral("DEPT_DESC"), QStringLiteral("GRADE_DESC"));
  AddSequence(kSequences);
  FormCreate();
}

// The template goes before the query it reads, as ppReport is declared after qryResult.
TfrmRepHolidaySummary::~TfrmRepHolidaySummary() { qryResult.Close(); }

// The status condition stands in the absences' join: an employee whose
// absences in the period are all not taken or rejected keeps a line.
void TfrmRepHolidaySummary::RunReport() {
  // Checked before any SQL is built, because the join to EMPYEAR needs the year's code.
  if (!HasCurrentYear()) {
    core::RoutineLibrary().InfoMsg(QLatin1String(kNoCurrentYear));
    return;
  }
  components::TdvSQL& sql = RepSQL();
  sql.ClearSQL();
  sql.Columns << QStringLiteral(
                     "EMPLOYEE.EMP_NUM,EMPLOYEE.EMP_HID,EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,"
                     "TRANSACT.START_DATE,")
              << QStringLiteral(
                     "TRANSACT.DURATION,EMPYEAR.CARRYFWD,TRANSACT.TRANS_CODE,TRANSCOD.LINKTO,")
              << QStringLiteral("EMPLOYEE.DAYSLEFT,EMPYEAR.LEAVE,TRANSCOD.DEDUCTABLE,")
              << QStringLiteral("EMPLOYEE.DEPT_CODE,DEPTHEAD.DEPT_DESC,")
              << QStringLiteral("EMPLOYEE.GRADE_CODE,GRADES.GRADE_DESC");
  // The period stands in the join too. As a WHERE condition it would reject the null dates of
  // employees with no absence and so remove their lines; here they get one row with the TRANSACT
  // columns null. BETWEEN includes both end dates.
  sql.From << QStringLiteral("EMPLOYEE")
           << QStringLiteral("LEFT OUTER JOIN TRANSACT ON EMPLOYEE.EMP_HID=TRANSACT.EMP_HID AND")
           << QStringLiteral("TRANSACT.START_DATE BETWEEN '%1' AND '%2' AND")
                  .arg(Ymd(ui().dtpFrom->Date()), Ymd(ui().dtpTo->Date()))
           << QStringLiteral("(TRANSACT.TAKEN IS NULL OR TRANSACT.TAKEN NOT IN ('N','R'))")
           << QStringLiteral(
                  "LEFT OUTER JOIN EMPYEAR ON EMPLOYEE.EMP_HID=EMPYEAR.EMP_HID AND "
                  "EMPYEAR.YEAR_CODE=%1")
                  .arg(CurrentYearCode())
           << QStringLiteral("LEFT OUTER JOIN TRANSCOD ON TRANSACT.TRANS_CODE=TRANSCOD.TRANS_CODE")
           << QStringLiteral("LEFT OUTER JOIN DEPTHEAD ON EMPLOYEE.DEPT_CODE=DEPTHEAD.DEPT_CODE")
           << QStringLiteral("LEFT OUTER JOIN GRADES ON EMPLOYEE.GRADE_CODE=GRADES.GRADE_CODE");
  // AddDateRange is not called, unlike in the F.T.E. report, since the join already limits the
  // dates.
  AddDepartment(sql);
  AddGrade(sql);
  AddCurrentEmployees(sql);
  AddGroupRestriction(sql);
  sql.GenerateSQL();
  OpenQuery(qryResult, sql);
  // The day is taken once and passed in, so every row is judged against the same date even if
  // generation runs past midnight.
  ppReport = BuildHolidaySummaryReport(qryResult, SortCriteria(), QDate::currentDate());
  PrintOrPreviewReport(&qryResult, *ppReport);
}

}  // namespace reports
