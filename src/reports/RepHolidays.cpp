/*
 * Lists each employee's leave entitlement beside the annual leave taken so far in the current
 * holiday year. The database does the summing, so the template receives one row per employee.
 * RunReport stops with a message if there is no current year; otherwise it builds the grouped
 * query, opens qryEmployee and passes it to the template and on to printing or preview. The user
 * chooses department, grade and order but no dates.
 */
#include "reports/RepHolidays.h"

#include "core/funlib.h"
#include "reports/RepLayout.h"

namespace reports {
namespace {

// Every choice ends with EMP_HID, so employees of one name never interleave.
const QStringList kSequences{
    "Department / Employee Number|EMPLOYEE.DEPT_CODE,EMPLOYEE.EMP_NUM,EMPLOYEE.EMP_HID",
    "Department / Employee Name|EMPLOYEE.DEPT_CODE,EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,"
    "EMPLOYEE.EMP_HID",
    "Department / Employee Start Date|EMPLOYEE.DEPT_CODE,EMPLOYEE.START_DATE,EMPLOYEE.EMP_NUM,"
    "EMPLOYEE.EMP_HID",
    "Grade / Employee Number|EMPLOYEE.GRADE_CODE,EMPLOYEE.EMP_NUM,EMPLOYEE.EMP_HID",
    "Grade / Employee Name|EMPLOYEE.GRADE_CODE,EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,"
    "EMPLOYEE.EMP_HID",
    "Grade / Employee Start Date|EMPLOYEE.GRADE_CODE,EMPLOYEE.START_DATE,EMPLOYEE.EMP_NUM,"
    "EMPLOYEE.EMP_HID",
};

// Text for the quoted dates of the SQL, year first and in digits.
QString Ymd(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

}  // namespace

TfrmRepExtHolidays::TfrmRepExtHolidays(QWidget* parent)
    : TfrmRepExtract(parent, QStringLiteral("Holidays")) {
  setObjectName(QStringLiteral("TfrmRepExtHolidays"));
  // AddDates is left out here: the period runs from the start of the current holiday year to
  // today.
  OpenSelectors(QStringLiteral("DEPT_DESC"), QStringLiteral("GRADE_DESC"));
  AddSequence(kSequences);
  FormCreate();
}

// ppReport, declared later, is destroyed before the query it refers to.
TfrmRepExtHolidays::~TfrmRepExtHolidays() { qryEmployee.Close(); }

// The annual-leave and status conditions stand in the absences' join, so an
// employee whose absences are all of other codes, or not taken, is still
// listed, with nothing taken.
void TfrmRepExtHolidays::RunReport() {
  // Both the year's code and its start date go into the query below.
  if (!HasCurrentYear()) {
    core::RoutineLibrary().InfoMsg(QLatin1String(kNoCurrentYear));
    return;
  }
  // An earlier run may have left the query open.
  qryEmployee.Close();
  components::TdvSQL& sql = RepSQL();
  sql.ClearSQL();
  // SUM over no matching absence gives null, not 0.
  sql.Columns << QStringLiteral(
                     "EMPLOYEE.EMP_HID,EMPLOYEE.EMP_NUM,EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,")
              << QStringLiteral("EMPLOYEE.GRADE_CODE,GRADES.GRADE_DESC,")
              << QStringLiteral(
                     "EMPLOYEE.DEPT_CODE,DEPTHEAD.DEPT_DESC,EMPLOYEE.START_DATE,EMPYEAR.LEAVE,"
                     "SUM(TRANSACT.DURATION) AS TAKEN");
  // TRANSACT should stay the one join that can match several rows per employee. Another would
  // multiply the sum: an absence of 5 days matched with two rows would count as 10. The codes are
  // therefore picked by a subquery. An absence counts in full by its start date, so one of 5 days
  // starting today adds 5.
  sql.From << QStringLiteral("EMPLOYEE")
           << QStringLiteral("LEFT OUTER JOIN DEPTHEAD ON DEPTHEAD.DEPT_CODE=EMPLOYEE.DEPT_CODE")
           << QStringLiteral("LEFT OUTER JOIN GRADES ON GRADES.GRADE_CODE=EMPLOYEE.GRADE_CODE")
           << QStringLiteral(
                  "LEFT OUTER JOIN EMPYEAR ON EMPYEAR.EMP_HID=EMPLOYEE.EMP_HID AND "
                  "EMPYEAR.YEAR_CODE=%1")
                  .arg(CurrentYearCode())
           << QStringLiteral(
                  "LEFT OUTER JOIN TRANSACT ON TRANSACT.EMP_HID=EMPLOYEE.EMP_HID AND "
                  "TRANSACT.START_DATE BETWEEN '%1' AND '%2' AND "
                  "(TRANSACT.TAKEN IS NULL OR TRANSACT.TAKEN NOT IN ('N','R')) AND "
                  "TRANSACT.TRANS_CODE IN "
                  "(SELECT TRANSCOD.TRANS_CODE FROM TRANSCOD WHERE TRANSCOD.LINKTO='AL')")
                  .arg(Ymd(CurrentYearStart()), Ymd(QDate::currentDate()));
  AddCurrentEmployees(sql);
  // Must name each selected column except the sum; a column added to Columns has to be added here
  // too.
  sql.GroupBy
      << QStringLiteral("EMPLOYEE.EMP_HID,EMPLOYEE.EMP_NUM,EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,")
      << QStringLiteral("EMPLOYEE.GRADE_CODE,GRADES.GRADE_DESC,")
      << QStringLiteral("EMPLOYEE.DEPT_CODE,DEPTHEAD.DEPT_DESC,EMPLOYEE.START_DATE,EMPYEAR.LEAVE");
  AddDepartment(sql);
  AddGrade(sql);
  AddGroupRestriction(sql);
  sql.GenerateSQL();
  OpenQuery(qryEmployee, sql);
  // The template keeps a reference to qryEmployee, so the query has to stay open while it prints.
  ppReport = BuildHolidaysReport(qryEmployee, SortCriteria());
  PrintOrPreviewReport(&qryEmployee, *ppReport);
}

}  // namespace reports
