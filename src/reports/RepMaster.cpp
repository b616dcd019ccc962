/*
 * Runs the Master Report dialog and fills its figures as it prints. The pick list, or PreviewFor,
 * supplies employee numbers, and RunReport turns them into one query row per employee. Each move
 * of that result row narrows the data module's absence table to the employee and period, while a
 * filter on the same table drops transactions that do not count. Before each detail band prints,
 * the balance labels are refilled from the absence summary. The constructor sets indexes, filter
 * and template up once, so a run only has to read the codes and open the query.
 */
#include "reports/RepMaster.h"

#include <QHeaderView>
#include <QLineEdit>

#include "core/funlib.h"
#include "data/field.h"
#include "data/format.h"
#include "data/table.h"
#include "ui/application.h"
#include "ui/dbgrid.h"

namespace reports {
namespace {

// Pads the id to ten characters, so 42 becomes eight spaces and "42". The fixed width lets a date
// or year code follow directly in a text key and keeps the ids in numeric order.
QString EmpKey(qint64 emp_hid) {
  return core::RoutineLibrary().PadLeftSpaces(QString::number(emp_hid), 10);
}

}  // namespace

TfrmRepDBFMasterReport::TfrmRepDBFMasterReport(QWidget* parent)
    : TfrmRepExtract(parent, QStringLiteral("Master Report")),
      dsEmployee(&qryEmployee),
      dsResult(&qryResult) {
  setObjectName(QStringLiteral("TfrmRepDBFMasterReport"));
  HideDepartment();
  HideGrade();
  AddDates();
  master_ui_.edNumber = new QLineEdit(this);
  master_ui_.edNumber->setObjectName(QStringLiteral("edNumber"));
  AddRow(QStringLiteral("Employee Number"), master_ui_.edNumber);
  master_ui_.dbgMain = new ui::DBGrid(this);
  master_ui_.dbgMain->setObjectName(QStringLiteral("dbgMain"));
  master_ui_.dbgMain->SetReadOnly(true);
  master_ui_.dbgMain->setSelectionBehavior(QAbstractItemView::SelectRows);
  master_ui_.dbgMain->setSelectionMode(QAbstractItemView::ExtendedSelection);
  master_ui_.dbgMain->setMinimumHeight(220);
  AddRow(QString(), master_ui_.dbgMain);
  connect(master_ui_.edNumber, &QLineEdit::textChanged, this,
          &TfrmRepDBFMasterReport::edNumberChange);

  Summary = std::make_unique<core::TAbsenceSummary>(&DataModule());
  core::TDBFDataModule& dm = DataModule();
  dm.tblTransCode.SetIndexName(QStringLiteral("TRANS_CODE"));
  dm.tblTransCode.EnsureOpen();
  // EmployeeDataChange builds its range keys for this index, as employee key followed by date.
  dm.tblTransaction.SetIndexName(QStringLiteral("EMP_HID"));
  // The handler is added before the filter is switched on. Until ReadCodes has run, deductable_ is
  // empty and only TAKEN decides.
  filter_handle_ = dm.tblTransaction.OnFilterRecord.Add(
      [this](data::DataSet& ds, bool& accept) { TransactionFilterRecord(ds, accept); });
  dm.tblTransaction.EnsureOpen();
  dm.tblTransaction.SetFiltered(true);
  dm.tblPeriod.EnsureOpen();
  dm.tblGrade.EnsureOpen();
  dm.tblEmpYear.SetIndexName(QStringLiteral("EMP_HID"));
  dm.tblEmpYear.EnsureOpen();
  // DetailBeforePrint searches this table by date, which needs the YEAR_END order.
  dm.tblYears.SetIndexName(QStringLiteral("YEAR_END"));
  dm.tblYears.EnsureOpen();

  // layout_ keeps pointers to labels inside ppReport, so the two must be rebuilt together.
  layout_ = BuildMasterReport(ppReport, qryResult, dm.tblTransaction);
  ppReport.Detail().beforePrint = [this](report::Band&) { DetailBeforePrint(); };
  // Only a notification without a field sets a new absence range; one that names a single field is
  // ignored.
  result_handle_ = dsResult.OnDataChange.Add([this](data::Field* field) {
    if (field == nullptr) EmployeeDataChange();
  });
  FormCreate();
}

TfrmRepDBFMasterReport::~TfrmRepDBFMasterReport() {
  // Detached first, so that closing the query below cannot set a range on the absence table again.
  result_handle_.Remove();
  delete master_ui_.dbgMain;  // before the pick list's data source it shows
  qryResult.Close();
}

void TfrmRepDBFMasterReport::FillPickList() {
  components::TdvSQL& sql = RepSQL();
  sql.ClearSQL();
  sql.Columns << QStringLiteral(
      "EMPLOYEE.EMP_HID,EMPLOYEE.EMP_NUM,EMPLOYEE.FIRSTNAME,EMPLOYEE.SURNAME");
  sql.From << QStringLiteral("EMPLOYEE");
  AddCurrentEmployees(sql);
  AddGroupRestriction(sql);
  // EMP_HID settles the order of employees who share a number.
  sql.OrderBy << QStringLiteral("EMPLOYEE.EMP_NUM,EMPLOYEE.EMP_HID");
  sql.GenerateSQL();
  // The check keeps a second fill from adding the field and its handler again.
  if (!qryEmployee.FindField(QStringLiteral("FullName"))) {
    qryEmployee.AddCalculatedField(QStringLiteral("FullName"), data::FieldType::kString, 61);
    calc_handle_ = qryEmployee.OnCalcFields.Add([](data::DataSet& ds) {
      // The outer trim covers a blank first name: " Smith" becomes "Smith".
      ds.FieldByName("FullName")
          .SetAsString((ds.FieldByName("FIRSTNAME").AsString().trimmed() + " " +
                        ds.FieldByName("SURNAME").AsString())
                           .trimmed());
    });
  }
  OpenQuery(qryEmployee, sql);
  master_ui_.dbgMain->SetDataSource(&dsEmployee);
  ui::GridColumn number;
  number.fieldName = QStringLiteral("EMP_NUM");
  number.label = QStringLiteral("Employee~Number");
  number.displayWidth = 10;
  ui::GridColumn name;
  name.fieldName = QStringLiteral("FullName");
  name.label = QStringLiteral("Name");
  name.displayWidth = 30;
  master_ui_.dbgMain->SetColumns({number, name});
  master_ui_.dbgMain->horizontalHeader()->setStretchLastSection(true);
}

void TfrmRepDBFMasterReport::showEvent(QShowEvent* event) {
  // An open query counts as filled, so showing the dialog again keeps the list and its position.
  if (!qryEmployee.Active()) FillPickList();
  TfrmRepExtract::showEvent(event);
}

// Setting one_employee_ makes ChosenNumbers bypass the grid, so this works before the pick list
// was ever filled. It is cleared afterwards, or later runs from the dialog would keep reporting
// this employee.
void TfrmRepDBFMasterReport::PreviewFor(const QString& emp_num) {
  one_employee_ = emp_num;
  DirectPrint = false;
  ui::Guard([this] { RunReport(); });
  one_employee_.clear();
}

void TfrmRepDBFMasterReport::edNumberChange(const QString& text) {
  // Every number starts with an empty text, so without this test clearing the box would jump to
  // the first row.
  if (!qryEmployee.Active() || text.isEmpty()) return;
  const data::Bookmark here = qryEmployee.GetBookmark();
  for (qryEmployee.First(); !qryEmployee.Eof(); qryEmployee.Next()) {
    if (qryEmployee.FieldByName("EMP_NUM").AsString().startsWith(text)) return;
  }
  // No number matched and the loop ran to the end, so the cursor goes back to where it was.
  qryEmployee.GotoBookmark(here);
}

QStringList TfrmRepDBFMasterReport::ChosenNumbers() {
  if (!one_employee_.isEmpty()) return {one_employee_};
  QStringList numbers;
  if (!qryEmployee.Active() || qryEmployee.IsEmpty()) return numbers;
  ui::DBGrid& grid = *master_ui_.dbgMain;
  QModelIndexList rows = grid.selectionModel()->selectedRows();
  // With nothing selected the current row is selected, so the user sees which employee the report
  // covers. If the grid has no current row either, the query's own row is used.
  if (rows.isEmpty() && grid.currentIndex().isValid()) {
    grid.selectRow(grid.currentIndex().row());
    rows = grid.selectionModel()->selectedRows();
  }
  if (rows.isEmpty()) return {qryEmployee.FieldByName("EMP_NUM").AsString()};
  for (const QModelIndex& row : rows) {
    numbers << grid.FieldValue(row.row(), QStringLiteral("EMP_NUM")).toString().trimmed();
  }
  return numbers;
}

void TfrmRepDBFMasterReport::RunReport() {
  const QStringList numbers = ChosenNumbers();
  components::TdvSQL& sql = RepSQL();
  sql.ClearSQL();
  sql.Columns << QStringLiteral("EMPLOYEE.*,GRADES.GRADE_DESC,DEPTHEAD.DEPT_DESC");
  sql.From << QStringLiteral("EMPLOYEE,GRADES,DEPTHEAD");
  // These are inner joins: an employee whose grade or department code has no matching row does not
  // appear.
  sql.Where << QStringLiteral("EMPLOYEE.GRADE_CODE=GRADES.GRADE_CODE")
            << QStringLiteral("EMPLOYEE.DEPT_CODE=DEPTHEAD.DEPT_CODE");
  sql.AddMulti(numbers, QStringLiteral("Employee Code"), QStringLiteral("EMPLOYEE.EMP_NUM"));
  sql.GenerateSQL();
  // With no employee chosen the run ends here, and the previous result stays open and unchanged.
  if (numbers.isEmpty()) {
    core::RoutineLibrary().InfoMsg(QLatin1String(kNoData));
    return;
  }
  // Must come before the query opens, because moving to its first row can already read absences
  // through the filter, which looks the codes up.
  ReadCodes();
  // A failing query shows its error (the handler), never the empty message.
  OpenQuery(qryResult, sql);
  PrintOrPreviewReport(&qryResult, ppReport);
}

void TfrmRepDBFMasterReport::ReadCodes() {
  // Reread on each run, so edits to the codes since the last report count.
  deductable_.clear();
  data::Table& codes = DataModule().tblTransCode;
  for (codes.First(); !codes.Eof(); codes.Next()) {
    deductable_.insert(codes.FieldByName("TRANS_CODE").AsInteger(),
                       codes.FieldByName("DEDUCTABLE").AsString());
  }
}

// The absences of the current report row that start inside the period.
void TfrmRepDBFMasterReport::EmployeeDataChange() {
  if (!qryResult.Active() || qryResult.IsEmpty()) return;
  data::Table& absences = DataModule().tblTransaction;
  const QString key = EmpKey(qryResult.FieldByName("EMP_HID").AsInteger());
  const QDate from = ui().dtpFrom->Date();
  const QDate to = ui().dtpTo->Date();
  absences.CancelRange();
  // The yyyyMMdd form sorts by date as text. Employee 42 from 1 March 2024 gives eight spaces,
  // "42" and "20240301" as the lower limit. An unset date leaves the bare employee key.
  absences.SetRange({key + (from.isValid() ? from.toString("yyyyMMdd") : QString())},
                    {key + (to.isValid() ? to.toString("yyyyMMdd") : QString())});
}

void TfrmRepDBFMasterReport::TransactionFilterRecord(data::DataSet& ds, bool& accept) {
  const QString taken = ds.FieldByName("TAKEN").AsString().trimmed().toUpper();
  // A code missing from the table yields an empty string, which passes the test.
  const QString action = deductable_.value(ds.FieldByName("TRANS_CODE").AsInteger());
  accept =
      action != QLatin1String("I") && taken != QLatin1String("N") && taken != QLatin1String("R");
}

void TfrmRepDBFMasterReport::DetailBeforePrint() {
  core::TDBFDataModule& dm = DataModule();
  const qint64 emp_hid = qryResult.FieldByName("EMP_HID").AsInteger();
  const QDate to = ui().dtpTo->Date();
  // Finds the first year ending on or after To, or today when To is unset. With years ending 31
  // December 2023 and 2024, a To of 30 June 2024 picks the second. Past the last year the table is
  // at its end.
  dm.tblYears.FindNearest({to.isValid() ? to : QDate::currentDate()});
  const bool has_year = !dm.tblYears.Eof();
  const int year_code = has_year ? dm.tblYears.FieldByName("YEAR_CODE").AsInteger() : 0;
  // Stays 0 when the employee has no record for the year, so even half a day of uncertified
  // sickness then shows red.
  double sick_limit = 0;
  if (has_year && dm.tblEmpYear.FindKey({EmpKey(emp_hid) + QStringLiteral("%1").arg(year_code, 3)}))
    sick_limit = dm.tblEmpYear.FieldByName("SICK").AsFloat();
  // Without a year ending on or after To the block stays empty.
  if (has_year) Summary->Calculate(emp_hid, year_code);
  const core::TAbsenceSummary& s = *Summary;
  // The index is the label's tag in MasterLayout::balance, and slot 0 is unused. Tag 7 totals the
  // left column, so 2 carried forward, 20 due and 1 other give 23; tag 8 totals the right one.
  const double values[10] = {0,
                             s.CarryForward,
                             s.Entitlement,
                             s.Increments,
                             s.Planned,
                             s.Taken,
                             s.Balance,
                             s.CarryForward + s.Entitlement + s.Increments,
                             s.Planned + s.Taken,
                             s.UncertifiedSick};
  // The same labels serve each employee, so text and colour are both reset; otherwise red would
  // carry over to the next block.
  for (int tag = 1; tag <= 9; ++tag) {
    report::Label& label = *layout_.balance[size_t(tag)];
    label.text = has_year ? data::FormatFloat(QStringLiteral("##0.00"), values[tag]) : QString();
    label.color = Qt::black;
  }
  // A balance of exactly 0 is red, while sickness equal to the limit stays black. Without a year
  // the summary may still hold the previous employee's figures, but the labels are empty.
  if (s.Balance <= 0) layout_.balance[6]->color = Qt::red;
  if (sick_limit < s.UncertifiedSick) layout_.balance[9]->color = Qt::red;
}

}  // namespace reports
