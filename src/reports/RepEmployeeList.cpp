/*
 * Lists employees in a chosen order, with a page break at each new department or grade. Each sort
 * choice pairs a caption with its ORDER BY columns, and the start of the caption also decides the
 * grouping through SortCriteria. A caption that starts with "Grade" must therefore sort by
 * GRADE_DESC first and the others by DEPT_DESC, or one group would be scattered over several
 * pages.
 */
#include "reports/RepEmployeeList.h"

#include "reports/RepLayout.h"

namespace reports {
namespace {

// Every choice ends with EMP_HID, so employees of one name never interleave.
const QStringList kSequences{
    "Department/Employee Number|DEPT_DESC,EMP_NUM,EMPLOYEE.EMP_HID",
    "Department/Employee Name|DEPT_DESC,SURNAME,FIRSTNAME,EMPLOYEE.EMP_HID",
    "Department/Employee Start "
    "Date|DEPT_DESC,EMPLOYEE.START_DATE,EMPLOYEE.EMP_NUM,EMPLOYEE.EMP_HID",
    "Grade/Employee Number|GRADE_DESC,EMP_NUM,EMPLOYEE.EMP_HID",
    "Grade/Employee Name|GRADE_DESC,SURNAME,FIRSTNAME,EMPLOYEE.EMP_HID",
    "Grade/Employee Start Date|GRADE_DESC,EMPLOYEE.START_DATE,EMPLOYEE.EMP_NUM,EMPLOYEE.EMP_HID",
};

}  // namespace

TfrmRepEmployeeList::TfrmRepEmployeeList(QWidget* parent)
    : TfrmRepExtract(parent, QStringLiteral("Employee List")) {
  setObjectName(QStringLiteral("TfrmRepEmployeeList"));
  OpenSelectors(QStringLiteral("DEPT_DESC"), QStringLiteral("GRADE_DESC"));
  AddSequence(kSequences);
  FormCreate();
}

TfrmRepEmployeeList::~TfrmRepEmployeeList() { qryEmployee.Close(); }

void TfrmRepEmployeeList::RunReport() {
  qryEmployee.Close();
  components::TdvSQL& sql = RepSQL();
  sql.ClearSQL();
  sql.Columns << QStringLiteral(
      "EMPLOYEE.EMP_NUM,EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,EMPLOYEE.GRADE_CODE,GRADE_DESC,"
      "EMPLOYEE.DEPT_CODE,DEPT_DESC,START_DATE");
  sql.From << QStringLiteral("EMPLOYEE,DEPTHEAD,GRADES");
  sql.Where << QStringLiteral("DEPTHEAD.DEPT_CODE=EMPLOYEE.DEPT_CODE")
            << QStringLiteral("GRADES.GRADE_CODE=EMPLOYEE.GRADE_CODE");
  AddCurrentEmployees(sql);
  AddDepartment(sql);
  AddGrade(sql);
  AddGroupRestriction(sql);
  // No OrderBy is filled in here: the sort columns were registered with this same builder when the
  // constructor called AddSequence.
  sql.GenerateSQL();
  OpenQuery(qryEmployee, sql);
  // The template is built anew on each run, because the grouping depends on the sort choice of the
  // moment.
  ppReport = BuildEmployeeListReport(qryEmployee, SortCriteria());
  PrintOrPreviewReport(&qryEmployee, *ppReport);
}

}  // namespace reports
