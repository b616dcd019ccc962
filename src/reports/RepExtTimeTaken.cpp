/*
 * Lists absences with their days placed in the column of their code. The constructor reads the
 * codes once and derives the temporary table's fields and the report's columns from that list, so
 * position k in CodeList stands for the same column throughout the dialog's life. RunReport copies
 * the absences into a new table through FillTempTable, joins it to the employee and department
 * tables and prints through the report built at the start.
 */
#include "reports/RepExtTimeTaken.h"

#include <QDir>

#include "data/field.h"

namespace reports {
namespace {

// EMP_HID ends each choice, so two employees of one name never interleave.
const QStringList kSequences{
    "Employee Start Date|EMPLOYEE.START_DATE,EMPLOYEE.EMP_NUM,EMPLOYEE.EMP_HID",
    "Employee Name|EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,EMPLOYEE.EMP_HID",
    "Employee Number|EMPLOYEE.EMP_NUM,EMPLOYEE.EMP_HID",
};

}  // namespace

// Pads to two digits: column 3 is TRANS03.
QString TimeTakenColumn(int column) {
  return QStringLiteral("TRANS%1").arg(column, 2, 10, QLatin1Char('0'));
}

TfrmRepExtTimeTaken::TfrmRepExtTimeTaken(QWidget* parent)
    : TfrmRepExtract(parent, QStringLiteral("Time Taken")) {
  setObjectName(QStringLiteral("TfrmRepExtTimeTaken"));
  dvSQL = new components::TdvSQL(this);
  dvSQL->TableType = components::dvttAdvantage;
  AddDates();
  OpenSelectors(QStringLiteral("DEPT_DESC"), QStringLiteral("GRADE_DESC"));
  AddSequence(kSequences);
  // Codes added to the table after this loop get no column until the dialog is made again.
  data::Table& codes = DataModule().tblTransCode;  // in description order
  codes.EnsureOpen();
  for (codes.First(); !codes.Eof(); codes.Next())
    CodeList << codes.FieldByName("ABBREVIATE").AsString().trimmed();
  TempFields = {{"EMP_HID", 'N', 11, 0}, {"START_DATE", 'D'}, {"END_DATE", 'D'}};
  // CodeList counts from 0 and the columns from 1, so CodeList[0] belongs to TRANS01.
  // FillTempTable uses the same shift.
  for (int k = 0; k < CodeList.size(); ++k)
    TempFields.emplace_back(TimeTakenColumn(k + 1), 'N', 19, 4);
  // The report is tied to the qryResult object here, before any query has been opened; RunReport
  // later fills that same object.
  BuildTimeTakenReport(BuiltReport, qryResult, CodeList);
  FormCreate();
}

TfrmRepExtTimeTaken::~TfrmRepExtTimeTaken() {
  qryResult.Close();
  tblTemp.Close();
}

// The absences of the period, one row each, the days in their code's column
// (an unknown code: no figure). Returns the table's file name.
QString TfrmRepExtTimeTaken::FillTempTable() {
  dvSQL->ClearSQL();
  dvSQL->Columns << QStringLiteral("EMPLOYEE.EMP_NUM,TRANSACT.*,TRANSCOD.ABBREVIATE");
  // The status tests belong to the join, so an absence marked N or R is left out without the join
  // dropping its employee.
  dvSQL->From << QStringLiteral(
                     "EMPLOYEE LEFT OUTER JOIN TRANSACT ON TRANSACT.EMP_HID=EMPLOYEE.EMP_HID AND "
                     "TRANSACT.TAKEN<>'N' AND TRANSACT.TAKEN<>'R'")
              << QStringLiteral(
                     "LEFT OUTER JOIN TRANSCOD ON TRANSACT.TRANS_CODE=TRANSCOD.TRANS_CODE");
  AddDepartment(*dvSQL);
  AddGrade(*dvSQL);
  AddDateRange(*dvSQL);
  AddCurrentEmployees(*dvSQL);
  AddGroupRestriction(*dvSQL);
  dvSQL->OrderBy << QStringLiteral("EMPLOYEE.EMP_HID,TRANSACT.START_DATE");
  dvSQL->GenerateSQL();
  OpenQuery(qryTemp, *dvSQL);

  const core::TFunlib& lib = core::RoutineLibrary();
  tblTemp.Close();
  const QString folder = lib.GetWorkDir();
  const QString name = lib.CreateDBF(QString(), folder, TempFields);
  tblTemp.SetDatabaseName(folder);
  tblTemp.SetTableName(name + QStringLiteral(".DBF"));
  // Set before Open, so that EmptyTable works on a table opened for exclusive use.
  tblTemp.SetExclusive(true);
  tblTemp.Open();
  tblTemp.EmptyTable();
  for (qryTemp.First(); !qryTemp.Eof(); qryTemp.Next()) {
    tblTemp.Append();
    tblTemp.FieldByName("EMP_HID").SetAsVariant(qryTemp.FieldByName("EMP_HID").AsVariant());
    tblTemp.FieldByName("START_DATE").SetAsVariant(qryTemp.FieldByName("START_DATE").AsVariant());
    tblTemp.FieldByName("END_DATE").SetAsVariant(qryTemp.FieldByName("END_DATE").AsVariant());
    const QString code = qryTemp.FieldByName("ABBREVIATE").AsString().trimmed();
    // Compares without regard to case and stops at the first match: with codes AL and SK, "sk"
    // matches at k = 1 and its days go to TRANS02. If two codes share an abbreviation, the earlier
    // column gets the figure.
    for (int k = 0; k < CodeList.size(); ++k) {
      if (CodeList[k].compare(code, Qt::CaseInsensitive) != 0) continue;
      tblTemp.FieldByName(TimeTakenColumn(k + 1))
          .SetAsFloat(qryTemp.FieldByName("DURATION").AsFloat());
      break;
    }
    tblTemp.Post();
  }
  qryTemp.Close();
  tblTemp.Close();
  return QDir(folder).filePath(name);
}

void TfrmRepExtTimeTaken::RunReport() {
  CheckDates();
  const QString temp = FillTempTable();
  components::TdvSQL& sql = RepSQL();
  sql.ClearSQL();
  // The employee's start date is renamed EMP_START because TEMP.* brings in a START_DATE of its
  // own, that of the absence.
  sql.Columns << QStringLiteral(
      "EMPLOYEE.START_DATE AS EMP_START,EMPLOYEE.EMP_NUM,EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,"
      "EMPLOYEE.DEPT_CODE,DEPTHEAD.DEPT_DESC,TEMP.*");
  sql.From << QStringLiteral("EMPLOYEE EMPLOYEE,\"%1\" TEMP,DEPTHEAD").arg(temp);
  sql.Where << QStringLiteral("EMPLOYEE.EMP_HID=TEMP.EMP_HID")
            << QStringLiteral("DEPTHEAD.DEPT_CODE=EMPLOYEE.DEPT_CODE");
  // Group restriction and date range were applied while filling the table, so this statement has
  // only the joins.
  sql.GenerateSQL();
  OpenQuery(qryResult, sql);
  PrintOrPreviewReport(&qryResult, BuiltReport);
  // Closes the query but keeps BuiltReport, which serves the next run with the same columns.
  qryResult.Close();
}

}  // namespace reports
