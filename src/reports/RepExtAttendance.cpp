/*
 * Prints one week's absences as a grid of employees against days. RunReport takes the chosen date,
 * has FillTempTable spread the absences over seven day fields of a temporary table, then joins
 * that table by its path to the employee, department and grade tables and hands the result to the
 * template. The extraction has its own statement object, dvSQL, while the final query uses the one
 * from RepSQL, so the extraction text can still be read after a run. The template is rebuilt on
 * each run, and the headings can be set only once it exists.
 */
#include "reports/RepExtAttendance.h"

#include <QDir>

#include "core/funlib.h"
#include "data/field.h"
#include "data/format.h"
#include "ui/dbcontrols.h"

namespace reports {
namespace {

// Every choice ends with EMP_HID, so employees of one name never interleave.
const QStringList kSequences{
    "Department / Employee Number|DEPTHEAD.DEPT_DESC,EMPLOYEE.EMP_NUM,EMPLOYEE.EMP_HID",
    "Department / Employee Name|DEPTHEAD.DEPT_DESC,EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,"
    "EMPLOYEE.EMP_HID",
    "Department / Employee Start Date|DEPTHEAD.DEPT_DESC,EMPLOYEE.START_DATE,EMPLOYEE.EMP_NUM,"
    "EMPLOYEE.EMP_HID",
    "Grade / Employee Number|GRADES.GRADE_DESC,EMPLOYEE.EMP_NUM,EMPLOYEE.EMP_HID",
    "Grade / Employee Name|GRADES.GRADE_DESC,EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,EMPLOYEE.EMP_HID",
    "Grade / Employee Start Date|GRADES.GRADE_DESC,EMPLOYEE.START_DATE,EMPLOYEE.EMP_NUM,"
    "EMPLOYEE.EMP_HID",
};

QString DayField(int day) { return QStringLiteral("DAY%1").arg(day); }

}  // namespace

TfrmRepExtAttendance::TfrmRepExtAttendance(QWidget* parent)
    : TfrmRepExtract(parent, QStringLiteral("Attendance Sheet")) {
  setObjectName(QStringLiteral("TfrmRepExtAttendance"));
  dvSQL = new components::TdvSQL(this);
  dvSQL->TableType = components::dvttAdvantage;
  AddFromDate();
  const QDate today = QDate::currentDate();
  ui().dtpFrom->SetDate(today.addDays(1 - today.dayOfWeek()));  // the Monday on or before
  OpenSelectors(QStringLiteral("DEPT_DESC"), QStringLiteral("GRADE_DESC"));
  AddSequence(kSequences);
  FormCreate();
}

TfrmRepExtAttendance::~TfrmRepExtAttendance() {
  qryResult.Close();
  tblTemp.Close();
}

// A row per employee with the abbreviations (two letters) of the week's
// absences, whatever their status. Returns the table's path.
QString TfrmRepExtAttendance::FillTempTable(const QDate& from) {
  dvSQL->ClearSQL();
  // The outer joins keep an employee without absences, who then gets a row with no day filled. The
  // joins test no dates; the loop below drops the days outside the week.
  dvSQL->Columns << QStringLiteral(
      "EMPLOYEE.DEPT_CODE,EMPLOYEE.EMP_HID,TRANSACT.TRANS_CODE,TRANSACT.START_DATE,"
      "TRANSACT.END_DATE,TRANSCOD.ABBREVIATE");
  dvSQL->From
      << QStringLiteral("EMPLOYEE LEFT OUTER JOIN TRANSACT ON EMPLOYEE.EMP_HID=TRANSACT.EMP_HID")
      << QStringLiteral("LEFT OUTER JOIN TRANSCOD ON TRANSACT.TRANS_CODE=TRANSCOD.TRANS_CODE");
  AddDepartment(*dvSQL);
  AddGrade(*dvSQL);
  AddCurrentEmployees(*dvSQL);
  dvSQL->OrderBy << QStringLiteral("EMPLOYEE.EMP_NUM");
  dvSQL->GenerateSQL();
  OpenQuery(qryTemp, *dvSQL);

  const core::TFunlib& lib = core::RoutineLibrary();
  std::vector<core::TDBFStruct> fields{{"EMP_HID", 'N', 11, 0}};
  // Two characters wide, to match the left(2) cut made on the abbreviation below.
  for (int day = 1; day <= 7; ++day) fields.emplace_back(DayField(day), 'C', 2);
  const QString folder = lib.GetWorkDir();
  const QString name = lib.CreateDBF(QString(), folder, fields);
  tblTemp.Close();
  tblTemp.SetDatabaseName(folder);
  tblTemp.SetTableName(name + QStringLiteral(".DBF"));
  tblTemp.Open();
  const QDate last = from.addDays(6);
  QVariant current;  // the employee of the row being filled
  for (qryTemp.First(); !qryTemp.Eof(); qryTemp.Next()) {
    const QVariant hid = qryTemp.FieldByName("EMP_HID").AsVariant();
    // A change of EMP_HID ends one row and starts the next, so an employee's absences have to
    // arrive together. The row stays open for editing until the next employee or the end of the
    // loop posts it; an empty query leaves `current` invalid and posts nothing.
    if (!current.isValid() || current != hid) {
      if (current.isValid()) tblTemp.Post();
      current = hid;
      tblTemp.Append();
      tblTemp.FieldByName("EMP_HID").SetAsVariant(hid);
    }
    const QDate end = qryTemp.FieldByName("END_DATE").AsDate();
    const QString code = qryTemp.FieldByName("ABBREVIATE").AsString().trimmed().left(2);
    // Walks the absence day by day and stops at its end or the week's last day, whichever is
    // first. For a week from Monday and an absence from the Friday before to Tuesday, k runs -3 to
    // 1, and only 0 and 1 are stored, in DAY1 and DAY2. A missing start date ends the loop at
    // once. Where two absences share a day, the one read later stays.
    for (QDate d = qryTemp.FieldByName("START_DATE").AsDate(); d.isValid() && d <= last && d <= end;
         d = d.addDays(1)) {
      const qint64 k = from.daysTo(d);
      if (k >= 0 && k <= 6) tblTemp.FieldByName(DayField(int(k) + 1)).SetAsString(code);
    }
  }
  if (current.isValid()) tblTemp.Post();
  qryTemp.Close();
  tblTemp.Close();
  // The path has no .DBF extension; RunReport puts it in quotes as a table name in its FROM
  // clause.
  return QDir(folder).filePath(name);
}

void TfrmRepExtAttendance::SetDayHeadings(const QDate& from) {
  for (int i = 0; i < 7; ++i)
    layout_.days[size_t(i)]->text = data::FormatDate(QStringLiteral("ddd dd"), from.addDays(i));
  layout_.lblWeekCommencing->text =
      "Week Commencing " + data::FormatDate(QStringLiteral("dddd dd mmmm yyyy"), from);
}

void TfrmRepExtAttendance::RunReport() {
  // The date is used as chosen, not moved back to a Monday: a Wednesday gives columns from
  // Wednesday to Tuesday.
  const QDate from = ui().dtpFrom->Date();
  const QString temp = FillTempTable(from);
  components::TdvSQL& sql = RepSQL();
  sql.ClearSQL();
  sql.Columns << QStringLiteral(
                     "EMPLOYEE.EMP_HID, Employee.EMP_NUM, Employee.FIRSTNAME,EMPLOYEE.START_DATE,")
              << QStringLiteral(
                     "Employee.SURNAME, Employee.DEPT_CODE, TEMP.DAY1, TEMP.DAY2, TEMP.DAY3, "
                     "TEMP.DAY4,TEMP.DAY5, TEMP.DAY6, TEMP.DAY7,")
              << QStringLiteral("DEPTHEAD.DEPT_DESC,EMPLOYEE.GRADE_CODE,GRADES.GRADE_DESC");
  sql.From << QStringLiteral("Employee,\"%1\" TEMP,Depthead,Grades").arg(temp);
  // These are inner joins, so an employee prints only with a matching department and a matching
  // grade.
  sql.Where << QStringLiteral("TEMP.EMP_HID=EMPLOYEE.EMP_HID")
            << QStringLiteral("EMPLOYEE.DEPT_CODE=DEPTHEAD.DEPT_CODE")
            << QStringLiteral("EMPLOYEE.GRADE_CODE=GRADES.GRADE_CODE");
  AddGroupRestriction(sql);
  sql.GenerateSQL();
  OpenQuery(qryResult, sql);
  // Replacing the report destroys the old labels, so layout_ must be refilled from the new one
  // before SetDayHeadings writes through its pointers.
  ppReport = std::make_unique<report::Report>();
  layout_ = BuildAttendanceReport(*ppReport, qryResult, SortCriteria());
  SetDayHeadings(from);
  PrintOrPreviewReport(&qryResult, *ppReport);
}

}  // namespace reports
