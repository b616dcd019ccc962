/*
 * Runs the Absence Report dialog, which lists transactions of the chosen codes either by
 * department and grade or for picked employees. The constructor builds the shared date and
 * sequence controls first, then MakePages moves some of them onto a tab page and adds the employee
 * and code lists. The event filter alone handles picking codes. On a run, the tab in front decides
 * which selection counts; RunReport collects it, builds and opens the query, and makes a new
 * report template to suit the sort choice.
 */
#include "reports/RepMatchingAbsences.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "data/field.h"
#include "data/table.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"

namespace reports {
namespace {

// Each entry is a caption, a bar and the sort columns. The department or grade description leads,
// then the absence description, so rows that belong together stay adjacent whichever employee
// order follows.
const QStringList kSequences{
    "Department / Employee Number|DEPTHEAD.DEPT_DESC,TRANSCOD.DESCRIPT,EMPLOYEE.EMP_NUM",
    "Department / Employee Name|DEPTHEAD.DEPT_DESC,TRANSCOD.DESCRIPT,EMPLOYEE.SURNAME,"
    "EMPLOYEE.FIRSTNAME",
    "Department / Employee Start Date|DEPTHEAD.DEPT_DESC,TRANSCOD.DESCRIPT,EMPLOYEE.START_DATE,"
    "EMPLOYEE.EMP_NUM",
    "Grade / Employee Number|GRADES.GRADE_DESC,TRANSCOD.DESCRIPT,EMPLOYEE.EMP_NUM",
    "Grade / Employee Name|GRADES.GRADE_DESC,TRANSCOD.DESCRIPT,EMPLOYEE.SURNAME,"
    "EMPLOYEE.FIRSTNAME",
    "Grade / Employee Start Date|GRADES.GRADE_DESC,TRANSCOD.DESCRIPT,EMPLOYEE.START_DATE,"
    "EMPLOYEE.EMP_NUM",
};

// Settings common to both lists. The selection mode is left to the caller, since employees use the
// usual extended selection and codes are toggled by the event filter.
ui::DBGrid* PickGrid(QWidget* parent, const char* name) {
  auto* grid = new ui::DBGrid(parent);
  grid->setObjectName(QLatin1String(name));
  grid->SetReadOnly(true);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->horizontalHeader()->setStretchLastSection(true);
  return grid;
}

ui::GridColumn Column(const char* field, const char* label, int width) {
  ui::GridColumn column;
  column.fieldName = QLatin1String(field);
  column.label = QLatin1String(label);
  column.displayWidth = width;
  return column;
}

// The selected rows' `field`, in the order they were selected.
QStringList SelectedValues(ui::DBGrid& grid, const QString& field) {
  // Qt's selectedRows() returns only rows selected across all columns, which is why the code list
  // toggles whole rows and Ctrl+A spans up to the last column.
  QStringList values;
  for (const QModelIndex& row : grid.selectionModel()->selectedRows())
    values << grid.FieldValue(row.row(), field).toString().trimmed();
  return values;
}

}  // namespace

TfrmRepExtMatchingAbsences::TfrmRepExtMatchingAbsences(QWidget* parent)
    : TfrmRepExtract(parent, QStringLiteral("Absence Report")),
      dsEmployee(&qryEmployee),
      dsResult(&qryResult) {
  setObjectName(QStringLiteral("TfrmRepExtMatchingAbsences"));
  AddDates();
  AddSequence(kSequences);
  // MakePages moves the sequence box and the selector panels, so it has to follow AddSequence.
  AddRow(QString(), MakePages());
  core::TDBFDataModule& dm = DataModule();
  dm.tblTransCode.EnsureOpen();
  absence_ui_.dbgTransCode->SetDataSource(&dm.dsTransCode);
  absence_ui_.dbgTransCode->SetColumns({Column("DESCRIPT", "Transaction", 24)});
  OpenSelectors(QStringLiteral("DEPT_DESC"), QStringLiteral("GRADE_DESC"));
  // Filled once, here, rather than when the dialog is first shown.
  FillPickList();
  FormCreate();
}

TfrmRepExtMatchingAbsences::~TfrmRepExtMatchingAbsences() {
  ui::DBGrid* codes = absence_ui_.dbgTransCode;
  // Deleting the grids can still send them events. With the filters removed and the pointer
  // cleared, eventFilter no longer touches a grid that is going away.
  codes->removeEventFilter(this);
  codes->viewport()->removeEventFilter(this);
  absence_ui_.dbgTransCode = nullptr;
  delete absence_ui_.dbgMain;  // before the data sources the grids show
  delete codes;
  qryResult.Close();
}

// The two pages beside the code list; the selectors and the sort choice move
// onto the first page.
QWidget* TfrmRepExtMatchingAbsences::MakePages() {
  auto* area = new QWidget(this);
  auto* row = new QHBoxLayout(area);
  row->setContentsMargins(0, 0, 0, 0);
  AbsenceUi& u = absence_ui_;
  u.pcMain = new QTabWidget(area);
  u.pcMain->setObjectName(QStringLiteral("pcMain"));
  u.tsDept = new QWidget;
  u.tsDept->setObjectName(QStringLiteral("tsDept"));
  auto* dept = new QVBoxLayout(u.tsDept);
  // Adding the panels to this layout makes them children of the page, so they show and hide with
  // the tab.
  dept->addWidget(ui().panDeptSel);
  dept->addWidget(ui().panGradeSel);
  // The box leaves its row in the dialog before it joins the page, where it gets a caption of its
  // own.
  TakeRow(ui().cbSequence);
  auto* sequence = new QHBoxLayout;
  auto* caption = new QLabel(QStringLiteral("Sequence"), u.tsDept);
  caption->setMinimumWidth(90);
  sequence->addWidget(caption);
  sequence->addWidget(ui().cbSequence, 1);
  dept->addLayout(sequence);
  dept->addStretch(1);
  // Qt does not take the tab order from the layout, so the moved controls are chained explicitly.
  setTabOrder(ui().dblcFromDept, ui().dblcFromGrade);
  setTabOrder(ui().dblcFromGrade, ui().cbSequence);
  u.pcMain->addTab(u.tsDept, QStringLiteral("Extract By Dept/Grade"));

  u.tsEmployee = new QWidget;
  u.tsEmployee->setObjectName(QStringLiteral("tsEmployee"));
  auto* employee = new QVBoxLayout(u.tsEmployee);
  auto* number = new QHBoxLayout;
  number->addWidget(new QLabel(QStringLiteral("Employee Number"), u.tsEmployee));
  u.edNumber = new QLineEdit(u.tsEmployee);
  u.edNumber->setObjectName(QStringLiteral("edNumber"));
  number->addWidget(u.edNumber, 1);
  employee->addLayout(number);
  u.dbgMain = PickGrid(u.tsEmployee, "dbgMain");
  u.dbgMain->setSelectionMode(QAbstractItemView::ExtendedSelection);
  employee->addWidget(u.dbgMain, 1);
  u.pcMain->addTab(u.tsEmployee, QStringLiteral("Extract By Employee"));
  u.pcMain->setCurrentIndex(0);
  connect(u.edNumber, &QLineEdit::textChanged, this, &TfrmRepExtMatchingAbsences::edNumberChange);

  u.dbgTransCode = PickGrid(area, "dbgTransCode");
  // Selection is by the keys and clicks below only, never by moving.
  u.dbgTransCode->setSelectionMode(QAbstractItemView::NoSelection);
  // Key presses go to the grid itself but mouse events to its viewport, so both need the filter.
  u.dbgTransCode->installEventFilter(this);
  u.dbgTransCode->viewport()->installEventFilter(this);
  u.dbgTransCode->setMinimumWidth(200);
  row->addWidget(u.pcMain, 3);
  row->addWidget(u.dbgTransCode, 2);
  area->setMinimumHeight(260);
  setMinimumWidth(620);
  return area;
}

// Space toggles the current code, Ctrl+A selects every code, a plain left
// click (on release) toggles the code under the pointer.
bool TfrmRepExtMatchingAbsences::eventFilter(QObject* watched, QEvent* event) {
  ui::DBGrid* codes = absence_ui_.dbgTransCode;
  // Without a code list, as during destruction, events go straight to the base class.
  if (codes == nullptr) return TfrmRepExtract::eventFilter(watched, event);
  // Goes through the selection model because NoSelection only stops the view's own handling of
  // keys and clicks. An invalid index, such as a click below the last row, changes nothing.
  const auto toggle = [codes](const QModelIndex& index) {
    if (index.isValid())
      codes->selectionModel()->select(index,
                                      QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
  };
  if (watched == codes && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Space) {
      toggle(codes->currentIndex());
      // Consumes the key, so the grid does not act on it as well.
      return true;
    }
    // The modifiers must be exactly Ctrl; Ctrl+Shift+A passes through.
    if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
      QAbstractItemModel& model = *codes->model();
      const int rows = model.rowCount();
      // An empty list has no last row to span to, but the key is still consumed.
      if (rows > 0)
        codes->selectionModel()->select(
            QItemSelection(model.index(0, 0), model.index(rows - 1, model.columnCount() - 1)),
            QItemSelectionModel::Select);
      return true;
    }
  }
  if (watched == codes->viewport() && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const auto held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    // A click with Shift, Ctrl or Alt held toggles nothing. The event is not consumed in either
    // case and goes on to the base class.
    if (mouse->button() == Qt::LeftButton && !(mouse->modifiers() & held))
      toggle(codes->indexAt(mouse->position().toPoint()));
  }
  return TfrmRepExtract::eventFilter(watched, event);
}

void TfrmRepExtMatchingAbsences::FillPickList() {
  // A local statement, so that filling the list leaves the one the report uses alone.
  components::TdvSQL sql;
  sql.TableType = components::dvttAdvantage;
  sql.Columns << QStringLiteral("EMP_HID,FIRSTNAME,SURNAME,EMP_NUM");
  sql.From << QStringLiteral("EMPLOYEE");
  AddCurrentEmployees(sql);
  AddGroupRestriction(sql);
  sql.OrderBy << QStringLiteral("EMP_NUM");
  sql.GenerateSQL();
  // Added without a check because only the constructor calls this method; a second call would add
  // the field and its handler again.
  qryEmployee.AddCalculatedField(QStringLiteral("FullName"), data::FieldType::kString, 61);
  calc_handle_ = qryEmployee.OnCalcFields.Add([](data::DataSet& ds) {
    ds.FieldByName("FullName")
        .SetAsString((ds.FieldByName("FIRSTNAME").AsString().trimmed() + " " +
                      ds.FieldByName("SURNAME").AsString())
                         .trimmed());
  });
  OpenQuery(qryEmployee, sql);
  absence_ui_.dbgMain->SetDataSource(&dsEmployee);
  absence_ui_.dbgMain->SetColumns(
      {Column("EMP_NUM", "Employee Number", 19), Column("FullName", "Name", 30)});
}

// Moves the list to the first number that starts with the typed text: with 39, 40 and 41 in the
// list, typing 4 stops at 40. Empty text is ignored, since it would match the first row, and
// without a match the bookmark restores the old position.
void TfrmRepExtMatchingAbsences::edNumberChange(const QString& text) {
  if (!qryEmployee.Active() || text.isEmpty()) return;
  const data::Bookmark here = qryEmployee.GetBookmark();
  for (qryEmployee.First(); !qryEmployee.Eof(); qryEmployee.Next()) {
    if (qryEmployee.FieldByName("EMP_NUM").AsString().startsWith(text)) return;
  }
  qryEmployee.GotoBookmark(here);
}

// The chosen codes; the list is emptied, so the next run starts afresh.
QStringList TfrmRepExtMatchingAbsences::ChosenCodes() {
  ui::DBGrid& grid = *absence_ui_.dbgTransCode;
  // Read before the selection is cleared. The codes are gone from the list from then on, even if
  // the query later fails.
  const QStringList codes = SelectedValues(grid, QStringLiteral("TRANS_CODE"));
  grid.clearSelection();
  return codes;
}

// The picked employees, or the one under the cursor when none is picked.
QStringList TfrmRepExtMatchingAbsences::ChosenEmployees() {
  ui::DBGrid& grid = *absence_ui_.dbgMain;
  if (!qryEmployee.Active() || qryEmployee.IsEmpty()) return {};
  if (!grid.selectionModel()->hasSelection()) {
    // Selecting the current row shows the user who was taken. The second test covers a grid
    // without a current row, where the query's own row decides. Unlike the codes, this selection
    // stays for the next run.
    if (grid.currentIndex().isValid()) grid.selectRow(grid.currentIndex().row());
    if (!grid.selectionModel()->hasSelection())
      return {qryEmployee.FieldByName("EMP_NUM").AsString().trimmed()};
  }
  return SelectedValues(grid, QStringLiteral("EMP_NUM"));
}

void TfrmRepExtMatchingAbsences::RunReport() {
  // Comes before ChosenCodes, which empties the code list; if the check ends the run, the picked
  // codes are still there.
  CheckDates();
  const QStringList codes = ChosenCodes();
  // Only the page in front counts; employees picked on the other tab are ignored when reporting by
  // department.
  const bool by_employee = absence_ui_.pcMain->currentWidget() == absence_ui_.tsEmployee;
  const QStringList employees = by_employee ? ChosenEmployees() : QStringList();
  components::TdvSQL& sql = RepSQL();
  sql.ClearSQL();
  // The pieces bring their own commas: each but the last ends with one, so a column added at the
  // end needs a comma before it.
  sql.Columns << QStringLiteral(
                     "EMP_NUM,SURNAME,FIRSTNAME,TRANSACT.START_DATE,TRANSACT.END_DATE,"
                     "TRANSACT.DURATION,")
              << QStringLiteral(
                     "TRANSCOD.TRANS_CODE,TRANSCOD.DESCRIPT,EMPLOYEE.DEPT_CODE,DEPTHEAD.DEPT_DESC,")
              << QStringLiteral("EMPLOYEE.GRADE_CODE,GRADES.GRADE_DESC");
  // All four lookups are inner joins, so a transaction whose code, or whose employee's department
  // or grade, has no matching row is left out.
  sql.Where << QStringLiteral(
                   "EMPLOYEE.EMP_HID=TRANSACT.EMP_HID AND TRANSACT.TRANS_CODE=TRANSCOD.TRANS_CODE")
            << QStringLiteral("EMPLOYEE.DEPT_CODE=DEPTHEAD.DEPT_CODE")
            << QStringLiteral("EMPLOYEE.GRADE_CODE=GRADES.GRADE_CODE")
            << QLatin1String(kStatusCondition);
  // With no code picked there is no condition on the code, and transactions of all codes are
  // reported.
  if (!codes.isEmpty())
    sql.AddMultiNumeric(codes, QStringLiteral("Transaction"),
                        QStringLiteral("TRANSCOD.TRANS_CODE"));
  sql.AddMulti(employees, QStringLiteral("Employee"), QStringLiteral("EMPLOYEE.EMP_NUM"));
  AddCurrentEmployees(sql);
  AddGroupRestriction(sql);
  AddDateRange(sql);
  sql.From << QStringLiteral("EMPLOYEE,TRANSACT,TRANSCOD,DEPTHEAD,GRADES");
  // Picked employees get a fixed order and no department or grade limits, because those controls
  // and the sequence box sit on the other page. EMP_HID comes last so that one employee's rows of
  // the same absence stay together.
  if (by_employee) {
    sql.OrderBy << QStringLiteral("DEPTHEAD.DEPT_DESC,TRANSCOD.DESCRIPT,EMPLOYEE.EMP_HID");
    sql.GenerateSQL();
  } else {
    AddDepartment(sql);
    AddGrade(sql);
    sql.GenerateSQL();
  }
  OpenQuery(qryResult, sql);
  // Built anew on each run, because the template depends on the sort choice as well as on the
  // result.
  ppReport = BuildAbsenceReport(qryResult, SortCriteria());
  PrintOrPreviewReport(&qryResult, *ppReport);
}

}  // namespace reports
