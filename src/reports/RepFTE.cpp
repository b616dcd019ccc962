/*
 * Prints the transactions whose code has DEDUCTABLE "I" for a chosen period, department, grade and
 * order. The constructor sets up the choices; RunReport turns them into SQL in the builder from
 * RepSQL, opens qryResult with it, builds the template over that query and passes both on to be
 * printed or previewed. Each order starts with the department or grade code, because the template
 * starts a page whenever that code changes.
 */
#include "reports/RepFTE.h"

#include "reports/RepLayout.h"

namespace reports {
namespace {

// Every choice ends with EMP_HID, so employees of one name never interleave.
const QStringList kSequences{
    "Department / Employee Number|EMPLOYEE.DEPT_CODE,EMPLOYEE.EMP_NUM,EMPLOYEE.EMP_HID",
    "Department / Employee Name|EMPLOYEE.DEPT_CODE,SURNAME,FIRSTNAME,EMPLOYEE.EMP_HID",
    "Department / Employee Start Date|EMPLOYEE.DEPT_CODE,EMPLOYEE.START_DATE,EMPLOYEE.EMP_NUM,"
    "EMPLOYEE.EMP_HID",
    "Grade / Employee Number|EMPLOYEE.GRADE_CODE,EMPLOYEE.EMP_NUM,EMPLOYEE.EMP_HID",
    "Grade / Employee Name|EMPLOYEE.GRADE_CODE,SURNAME,FIRSTNAME,EMPLOYEE.EMP_HID",
    "Grade / Employee Start Date|EMPLOYEE.GRADE_CODE,EMPLOYEE.START_DATE,EMPLOYEE.EMP_NUM,"
    "EMPLOYEE.EMP_HID",
};

}  // namespace

TfrmRepExtFTE::TfrmRepExtFTE(QWidget* parent)
    : TfrmRepExtract(parent, QStringLiteral("F.T.E. Detail")) {
  setObjectName(QStringLiteral("TfrmRepExtFTE"));
  AddDates();
  OpenSelectors(QStringLiteral("DEPT_DESC"), QStringLiteral("GRADE_DESC"));
  AddSequence(kSequences);
  FormCreate();
}

// Members are destroyed in reverse order, so ppReport, which refers to qryResult, goes before the
// query does.
TfrmRepExtFTE::~TfrmRepExtFTE() { qryResult.Close(); }

void TfrmRepExtFTE::RunReport() {
  CheckDates();
  components::TdvSQL& sql = RepSQL();
  // The lists below are appended to, so they have to start empty on every run.
  sql.ClearSQL();
  sql.Columns << QStringLiteral(
                     "EMPLOYEE.EMP_HID,EMPLOYEE.EMP_NUM,EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,")
              << QStringLiteral("EMPLOYEE.DEPT_CODE,DEPTHEAD.DEPT_DESC,")
              << QStringLiteral("TRANSACT.TRANS_CODE,TRANSCOD.DESCRIPT,")
              << QStringLiteral("EMPLOYEE.GRADE_CODE,GRADES.GRADE_DESC,")
              << QStringLiteral("TRANSACT.START_DATE,TRANSACT.END_DATE,TRANSACT.DURATION");
  sql.From << QStringLiteral("EMPLOYEE,TRANSACT,TRANSCOD,DEPTHEAD,GRADES");
  // These are inner joins: an employee without a transaction gives no row, and an entry needs a
  // matching code, department and grade to be listed.
  sql.Where << QStringLiteral("TRANSACT.EMP_HID=EMPLOYEE.EMP_HID")
            << QStringLiteral("TRANSACT.TRANS_CODE=TRANSCOD.TRANS_CODE")
            << QStringLiteral("DEPTHEAD.DEPT_CODE=EMPLOYEE.DEPT_CODE")
            << QStringLiteral("GRADES.GRADE_CODE=EMPLOYEE.GRADE_CODE")
            << QLatin1String(kStatusCondition) << QStringLiteral("TRANSCOD.DEDUCTABLE=\"I\"");
  AddDepartment(sql);
  AddGrade(sql);
  AddDateRange(sql);
  AddCurrentEmployees(sql);
  AddGroupRestriction(sql);
  sql.GenerateSQL();
  OpenQuery(qryResult, sql);
  // The template reads the query through a reference and copies no rows, so the query is opened
  // first and both are members.
  ppReport = BuildFTEReport(qryResult, SortCriteria());
  PrintOrPreviewReport(&qryResult, *ppReport);
}

}  // namespace reports
