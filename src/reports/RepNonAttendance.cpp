/*
 * Queries the absences of a period and prints them employee by employee. The constructor builds
 * the criteria rows, including the choice of sequence; RunReport checks the dates, assembles the
 * SQL from fixed joins plus the chosen restrictions, opens the query and builds the template over
 * it. The template reads the rows through qryTransactions, so that query has to stay open while
 * the report is printed or previewed.
 */
#include "reports/RepNonAttendance.h"

#include "reports/RepLayout.h"

namespace reports {
namespace {

// Every choice ends with EMP_HID, so employees of one name never interleave.
const QStringList kSequences{
    "Department / Employee Number|EMPLOYEE.DEPT_CODE,EMP_NUM,EMPLOYEE.EMP_HID",
    "Department / Employee Name|EMPLOYEE.DEPT_CODE,SURNAME,FIRSTNAME,EMPLOYEE.EMP_HID",
    "Department / Employee Start Date|EMPLOYEE.DEPT_CODE,EMPLOYEE.START_DATE,EMPLOYEE.EMP_NUM,"
    "EMPLOYEE.EMP_HID",
    "Grade / Employee Number|EMPLOYEE.GRADE_CODE,EMP_NUM,EMPLOYEE.EMP_HID",
    "Grade / Employee Name|EMPLOYEE.GRADE_CODE,SURNAME,FIRSTNAME,EMPLOYEE.EMP_HID",
    "Grade / Employee Start Date|EMPLOYEE.GRADE_CODE,EMPLOYEE.START_DATE,EMPLOYEE.EMP_NUM,"
    "EMPLOYEE.EMP_HID",
};

}  // namespace

TfrmRepExtNonAttendance::TfrmRepExtNonAttendance(QWidget* parent)
    : TfrmRepExtract(parent, QStringLiteral("Non Attendance")) {
  setObjectName(QStringLiteral("TfrmRepExtNonAttendance"));
  AddDates();
  OpenSelectors(QStringLiteral("DEPT_CODE"), QStringLiteral("GRADE_CODE"));
  // RunReport names no sort columns itself. The sequences start with the department or the grade
  // because the report's outer group breaks on it.
  AddSequence(kSequences);
  FormCreate();
}

TfrmRepExtNonAttendance::~TfrmRepExtNonAttendance() { qryTransactions.Close(); }

void TfrmRepExtNonAttendance::RunReport() {
  // Closed before the checks, so that a run stopped by CheckDates leaves no earlier result open.
  qryTransactions.Close();
  CheckDates();
  components::TdvSQL& sql = RepSQL();
  sql.ClearSQL();
  // The pieces carry their own separating commas, so each but the last must end with one.
  // TRANSACT.* already brings a START_DATE, the absence's; the employee's is therefore renamed
  // EMP_START.
  sql.Columns << QStringLiteral("TRANSACT.*,TRANSCOD.DESCRIPT,EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,")
              << QStringLiteral("EMPLOYEE.DEPT_CODE,DEPTHEAD.DEPT_DESC,")
              << QStringLiteral("EMPLOYEE.EMP_NUM,EMPLOYEE.START_DATE AS EMP_START,")
              << QStringLiteral("EMPLOYEE.GRADE_CODE,GRADES.GRADE_DESC");
  sql.From << QStringLiteral("TRANSACT,TRANSCOD,EMPLOYEE,DEPTHEAD,GRADES");
  // These are inner joins: an employee whose department or grade code has no row in DEPTHEAD or
  // GRADES drops out of the report.
  sql.Where << QStringLiteral("TRANSACT.EMP_HID=EMPLOYEE.EMP_HID")
            << QStringLiteral("TRANSCOD.TRANS_CODE=TRANSACT.TRANS_CODE")
            << QStringLiteral("NOT (DEDUCTABLE=\"I\")") << QLatin1String(kStatusCondition)
            << QStringLiteral("DEPTHEAD.DEPT_CODE=EMPLOYEE.DEPT_CODE")
            << QStringLiteral("GRADES.GRADE_CODE=EMPLOYEE.GRADE_CODE");
  AddGroupRestriction(sql);
  AddDateRange(sql);
  AddDepartment(sql);
  AddGrade(sql);
  sql.GenerateSQL();
  OpenQuery(qryTransactions, sql);
  ppReport = BuildNonAttendanceReport(qryTransactions, SortCriteria());
  PrintOrPreviewReport(&qryTransactions, *ppReport);
}

}  // namespace reports
