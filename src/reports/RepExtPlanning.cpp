/*
 * Adds up the days away per employee and week and prints them as a wide table. RunReport first
 * turns the period into NumWeeks, because the temporary table's fields, the loop limit in
 * AddAbsence and the report's columns all depend on it. FillTempTable opens a row per employee,
 * and AddAbsence adds one absence's days to the row being edited. The finished table is then
 * joined by its path to the employee data. Both statements go through the same RepSQL object, one
 * after the other.
 */
#include "reports/RepExtPlanning.h"

#include <QDir>
#include <cmath>

#include "core/funlib.h"
#include "data/field.h"
#include "ui/dbcontrols.h"

namespace reports {
namespace {

constexpr int kMaxWeeks = 53;

// Every choice ends with EMP_HID, so employees of one name never interleave.
const QStringList kSequences{
    "Department / Start Date|EMPLOYEE.DEPT_CODE,EMPLOYEE.START_DATE,EMPLOYEE.EMP_NUM,"
    "EMPLOYEE.EMP_HID",
    "Department / Employee Number|EMPLOYEE.DEPT_CODE,EMPLOYEE.EMP_NUM,EMPLOYEE.EMP_HID",
    "Department / Employee Name|EMPLOYEE.DEPT_CODE,EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,"
    "EMPLOYEE.EMP_HID",
    "Grade / Start Date|EMPLOYEE.GRADE_CODE,EMPLOYEE.START_DATE,EMPLOYEE.EMP_NUM,EMPLOYEE.EMP_HID",
    "Grade / Employee Number|EMPLOYEE.GRADE_CODE,EMPLOYEE.EMP_NUM,EMPLOYEE.EMP_HID",
    "Grade / Employee Name|EMPLOYEE.GRADE_CODE,EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,"
    "EMPLOYEE.EMP_HID",
};

// dayOfWeek() runs from 1 for Monday to 7 for Sunday: a Thursday moves by 1 - 4 = -3 days and a
// Monday stays.
QDate MondayOf(const QDate& date) { return date.addDays(1 - date.dayOfWeek()); }
// Pads to two digits, so week 3 is WEEK03. BuildPlanningReport forms the same names by itself, so
// the two must change together.
QString WeekField(int week) { return QStringLiteral("WEEK%1").arg(week, 2, 10, QLatin1Char('0')); }

}  // namespace

int PlanningWeeks(const QDate& from, const QDate& to) {
  const qint64 days = MondayOf(from).daysTo(to);
  return std::min(kMaxWeeks, int(std::lround(double(days) / 7.0)));
}

TfrmRepExtPlanning::TfrmRepExtPlanning(QWidget* parent)
    : TfrmRepExtract(parent, QStringLiteral("Planning Report")) {
  setObjectName(QStringLiteral("TfrmRepExtPlanning"));
  AddDates();
  OpenSelectors(QStringLiteral("DEPT_DESC"), QStringLiteral("GRADE_CODE"));
  AddSequence(kSequences);
  ui().cbSequence->setObjectName(QStringLiteral("cmbSequence"));
  FormCreate();
}

TfrmRepExtPlanning::~TfrmRepExtPlanning() {
  qryResult.Close();
  tblTemp.Close();
}

// One absence's days into the weeks it touches, from its start's week on.
void TfrmRepExtPlanning::AddAbsence(const QDate& monday, const QDate& to) {
  const QDate start = qryTemp.FieldByName("START_DATE").AsDate();
  // An employee without a joined absence has no start date and keeps a blank row. The lower limit
  // is the first week's Monday, so an absence starting then counts even when the period was chosen
  // from the Wednesday.
  if (!start.isValid() || start < monday || start > to) return;
  const QDate end = qryTemp.FieldByName("END_DATE").AsDate();
  const core::TFunlib& lib = core::RoutineLibrary();
  data::Table& grades = DataModule().tblGrade;
  QDate week = MondayOf(start);
  // Week numbers start at 1: a start 16 days after `monday` lies in the week that begins 14 days
  // after it, so i = 14 / 7 + 1 = 3.
  int i = int(monday.daysTo(week) / 7) + 1;
  // The limit on i is needed because the table has no field past NumWeeks, while an absence may
  // run on beyond the last column.
  for (; week <= end && i <= NumWeeks; week = week.addDays(7), ++i) {
    // CountWorkingDays is handed the table itself, so the table is first placed on the employee's
    // grade.
    grades.FindKey({qryTemp.FieldByName("GRADE_CODE").AsInteger()});
    // A one-day absence takes its stored DURATION, which can be a fraction of a day. A longer one
    // is cut at the week's edges: Thursday to the next Tuesday counts Thursday to Sunday in one
    // week, then Monday and Tuesday in the next.
    const double days = start == end ? qryTemp.FieldByName("DURATION").AsFloat()
                                     : lib.CountWorkingDays(grades, lib.MaxDate(week, start),
                                                            lib.MinDate(week.addDays(6), end));
    data::Field& field = tblTemp.FieldByName(WeekField(i));
    // Adds to the value already there, since several absences of one employee can fall in the same
    // week.
    field.SetAsFloat(field.AsFloat() + days);
  }
}

// A row per employee with the days away per week. Returns the table's path.
QString TfrmRepExtPlanning::FillTempTable(const QDate& monday, const QDate& to) {
  components::TdvSQL& sql = RepSQL();
  sql.ClearSQL();
  sql.Columns << QStringLiteral(
      "EMPLOYEE.EMP_HID,EMPLOYEE.GRADE_CODE,TRANSACT.TRANS_CODE,TRANSACT.START_DATE,"
      "TRANSACT.END_DATE,TRANSACT.DURATION");
  // The status condition joins: an employee whose absences are all rejected
  // or not taken prints a blank line.
  sql.From << QStringLiteral(
      "EMPLOYEE LEFT OUTER JOIN TRANSACT ON EMPLOYEE.EMP_HID=TRANSACT.EMP_HID AND "
      "(TRANSACT.TAKEN IS NULL OR TRANSACT.TAKEN NOT IN ('N','R'))");
  AddDepartment(sql);
  AddGrade(sql);
  AddCurrentEmployees(sql);
  // Ordering by employee keeps each one's absences together for the loop below. Employees without
  // an absence have a null here, but they bring one row each, so their order does not matter.
  sql.OrderBy << QStringLiteral("TRANSACT.EMP_HID,TRANSACT.START_DATE");
  sql.GenerateSQL();
  // Kept as text because RunReport clears and refills this same statement object for the final
  // query.
  extraction_sql_ = sql.SQL.join(u'\n');

  const core::TFunlib& lib = core::RoutineLibrary();
  std::vector<core::TDBFStruct> fields{{"EMP_HID", 'N', 11, 0}};
  for (int w = 1; w <= NumWeeks; ++w) fields.emplace_back(WeekField(w), 'N', 19, 4);
  const QString folder = lib.GetWorkDir();
  const QString name = lib.CreateDBF(QString(), folder, fields);
  tblTemp.Close();
  tblTemp.SetDatabaseName(folder);
  tblTemp.SetTableName(name + QStringLiteral(".DBF"));
  tblTemp.Open();
  DataModule().tblGrade.EnsureOpen();
  OpenQuery(qryTemp, sql);
  QVariant current;  // the employee of the row being filled
  for (qryTemp.First(); !qryTemp.Eof(); qryTemp.Next()) {
    const QVariant hid = qryTemp.FieldByName("EMP_HID").AsVariant();
    if (!current.isValid() || current != hid) {
      if (current.isValid()) tblTemp.Post();
      current = hid;
      tblTemp.Append();
      tblTemp.FieldByName("EMP_HID").SetAsVariant(hid);
    }
    AddAbsence(monday, to);
  }
  if (current.isValid()) tblTemp.Post();
  qryTemp.Close();
  tblTemp.Close();
  return QDir(folder).filePath(name);
}

void TfrmRepExtPlanning::RunReport() {
  CheckDates();
  const QDate from = ui().dtpFrom->Date();
  const QDate to = ui().dtpTo->Date();
  NumWeeks = PlanningWeeks(from, to);
  // Checked before FillTempTable, so a period that is too short creates no temporary table.
  if (NumWeeks < 1) {
    core::RoutineLibrary().InfoMsg(QLatin1String(kNoWeeks));
    return;
  }
  const QString temp = FillTempTable(MondayOf(from), to);
  components::TdvSQL& sql = RepSQL();
  sql.ClearSQL();
  sql.Columns << QStringLiteral(
                     "TEMP.*,EMPLOYEE.START_DATE,EMPLOYEE.EMP_NUM,EMPLOYEE.SURNAME,"
                     "EMPLOYEE.FIRSTNAME,EMPLOYEE.DEPT_CODE,")
              << QStringLiteral("DEPTHEAD.DEPT_DESC,EMPLOYEE.GRADE_CODE,GRADES.GRADE_DESC");
  sql.From << QStringLiteral("EMPLOYEE,\"%1\" TEMP,Depthead,Grades").arg(temp);
  sql.Where << QStringLiteral("TEMP.EMP_HID=EMPLOYEE.EMP_HID")
            << QStringLiteral("EMPLOYEE.DEPT_CODE=DEPTHEAD.DEPT_CODE")
            << QStringLiteral("EMPLOYEE.GRADE_CODE = GRADES.GRADE_CODE");
  AddGroupRestriction(sql);
  sql.GenerateSQL();
  OpenQuery(qryResult, sql);
  // The number of columns can differ between runs, so the whole report is built anew. It reads
  // from qryResult, which must outlive it; the member order sees to that, as ppReport is destroyed
  // first.
  ppReport = BuildPlanningReport(qryResult, SortCriteria(), from, NumWeeks);
  PrintOrPreviewReport(&qryResult, *ppReport);
}

}  // namespace reports
