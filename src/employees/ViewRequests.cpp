/*
 * Builds the pending-requests page and runs its query, whose open rows feed both the grid and the
 * comments memo. The grid's selection is the work list: eventFilter and ToggleRow maintain it, and
 * SelectedRequests copies it into plain keys for SetRequestStatus. That method takes each request
 * through Decide, the optional mail and StoreDaysLeft, then has Reload run the query again. Moving
 * or opening the data set makes the grid select its current row, so the code clears or restores
 * the selection around those steps; otherwise a row the user never chose could be decided.
 */
#include "employees/ViewRequests.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "components/dvSQL.h"
#include "core/absencesummary.h"
#include "core/dialogs.h"
#include "core/dmDBF.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "data/query.h"
#include "data/table.h"
#include "employees/PersonDetails.h"
#include "forms/BaseForm.h"
#include "forms/GridReport.h"
#include "ui/application.h"
#include "ui/busycursor.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"

namespace employees {
namespace {

// One grid column: the field it shows, its heading and its width.
struct ListColumn {
  const char* field;
  const char* title;
  int width;  // characters
};
// The order matters: FormResize fits the column at index 0, which is the employee name.
constexpr ListColumn kColumns[] = {{"Employee", "Employee", 25}, {"Description", "Absence", 20},
                                   {"START_DATE", "From", 12},   {"END_DATE", "To", 12},
                                   {"PrdDesc", "Period", 12},    {"DURATION", "Duration", 9}};

// Without a logged-on user the answer is no, so BuildQuery then keeps its group restriction.
bool HasRight(uint16_t right) {
  const auto& user = core::GlobalSettings().User;
  return user && user->HasRight(right);
}

}  // namespace

forms::TfrmGenericChild* NewViewRequestsPage(QWidget* parent) {
  return new TfrmViewRequests(parent);
}

// The widgets must exist before FormCreate, which binds the grid and the memo to the data module.
TfrmViewRequests::TfrmViewRequests(QWidget* parent) : forms::TfrmGenericChild(parent) {
  setObjectName("frmViewRequests");
  BuildWidgets();
  FormCreate();
}

// Members are destroyed before the QWidget base deletes the child widgets, so module_ goes while
// the grid and memo still exist. They are detached here first, and the colour callback, which
// captures this page, is dropped with them.
TfrmViewRequests::~TfrmViewRequests() {
  ui_.dbgMain->OnCellColor = nullptr;
  ui_.dbgMain->SetDataSource(nullptr);
  ui_.dbmComments->SetDataSource(nullptr);
}

void TfrmViewRequests::BuildWidgets() {
  auto* layout = new QVBoxLayout(this);
  auto* tools = new QHBoxLayout;
  ui_.btnReject = forms::NewToolButton(this, "btnReject", "&Reject", "Reject Absence",
                                       QStyle::SP_DialogNoButton);
  ui_.sbApproved = forms::NewToolButton(this, "sbApproved", "&Approve", "Approve Absence",
                                        QStyle::SP_DialogYesButton);
  ui_.btnRefresh = forms::NewToolButton(this, "btnRefresh", "Re&fresh", "Refresh\nAbsence Requests",
                                        QStyle::SP_BrowserReload);
  ui_.btnPrint = forms::NewToolButton(this, "btnPrint", "&Print", "Print\nAbsence Requests",
                                      QStyle::SP_FileIcon);
  for (QToolButton* b : {ui_.sbApproved, ui_.btnReject, ui_.btnRefresh, ui_.btnPrint})
    tools->addWidget(b);
  tools->addStretch();
  layout->addLayout(tools);
  ui_.Splitter = new QSplitter(Qt::Vertical, this);
  ui_.Splitter->setObjectName("Splitter");
  BuildGrid();
  ui_.Splitter->addWidget(ui_.dbgMain);
  ui_.dbmComments = new ui::DBMemo(ui_.Splitter);
  ui_.dbmComments->setObjectName("dbmComments");
  ui_.dbmComments->setReadOnly(true);
  ui_.Splitter->addWidget(ui_.dbmComments);
  // Extra height is shared 4 to 1: of 100 more pixels the list gets 80 and the comments 20.
  ui_.Splitter->setStretchFactor(0, 4);
  ui_.Splitter->setStretchFactor(1, 1);
  layout->addWidget(ui_.Splitter, 1);

  connect(ui_.sbApproved, &QToolButton::clicked, this,
          [this] { ui::Guard([this] { SetRequestStatus("U"); }); });
  connect(ui_.btnReject, &QToolButton::clicked, this,
          [this] { ui::Guard([this] { SetRequestStatus("R"); }); });
  connect(ui_.btnRefresh, &QToolButton::clicked, this,
          [this] { ui::Guard([this] { btnRefreshClick(); }); });
  connect(ui_.btnPrint, &QToolButton::clicked, this,
          [this] { ui::Guard([this] { btnPrintClick(); }); });
}

void TfrmViewRequests::BuildGrid() {
  ui_.dbgMain = new ui::DBGrid(this);
  ui::DBGrid* grid = ui_.dbgMain;
  grid->setObjectName("dbgMain");
  grid->SetReadOnly(true);
  // Whole rows are selected because SelectedRequests asks for selectedRows(), which reports only
  // rows selected in full. ExtendedSelection supplies the Shift+click range; plain clicks are
  // taken over by eventFilter.
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  std::vector<ui::GridColumn> columns;
  for (const ListColumn& c : kColumns) {
    ui::GridColumn column;
    column.fieldName = c.field;
    column.label = c.title;
    column.displayWidth = c.width;
    column.readOnly = true;
    columns.push_back(column);
  }
  grid->SetColumns(columns);
  // The column argument is ignored because the colour depends on the row alone.
  grid->OnCellColor = [this](int row, int, QColor* background, QColor* text) {
    ColourCell(row, background, text);
  };
  // Two filters are needed: Qt delivers mouse events to the viewport of an item view, but key
  // presses to the view itself.
  grid->viewport()->installEventFilter(this);
  grid->installEventFilter(this);
}

void TfrmViewRequests::FormCreate() {
  forms::TfrmGenericChild::FormCreate();
  module_ = std::make_unique<core::TDBFDataModule>(this);
  core::TDBFDataModule& m = *module_;
  // tblEmployee has to be open for the Locate calls in SetRequestStatus and StoreDaysLeft.
  m.tblEmployee.EnsureOpen();
  m.tblTransCode.EnsureOpen();
  m.tblPeriod.EnsureOpen();
  ui_.dbgMain->SetDataSource(&m.dsViewRequests);
  ui_.dbmComments->SetDataSource(&m.dsViewRequests);
  ui_.dbmComments->SetDataField("COMMENTS");
  BuildQuery();
}

// Composes the list's SQL once, when the page is created; Reload closes and opens the query with
// the same text. The end-date test is strict: on 10 May an employee whose END_DATE is 10 May is
// already left out, while one ending on 11 May or without an end date is listed.
void TfrmViewRequests::BuildQuery() {
  components::TdvSQL sql;
  sql.TableType = components::dvttAdvantage;
  sql.ClearSQL();
  sql.Columns << "TRANSACT.*";
  sql.From << "TRANSACT,EMPLOYEE";
  sql.OrderBy << "TRANSACT.START_DATE";
  sql.Where << "EMPLOYEE.EMP_HID=TRANSACT.EMP_HID"
            << "TAKEN=\"A\""
            << QString("((EMPLOYEE.END_DATE IS NULL) OR EMPLOYEE.END_DATE > '%1')")
                   .arg(QDate::currentDate().toString("yyyy-MM-dd"));
  // Users without the Modify Users right see only the groups they manage. With nobody logged on,
  // HasRight is false as well and -1 takes the place of the group list.
  if (!HasRight(core::kRightModUsers)) {
    const auto& user = core::GlobalSettings().User;
    sql.Where << QString("GROUP_ID IN (%1)").arg(user ? user->ManagedGroupIds : QString("-1"));
  }
  sql.GenerateSQL();
  data::Query& query = module_->qryViewRequests;
  query.Close();
  query.SetSQL(sql.SQL);
  query.Open();
  query.First();
  ui_.dbgMain->clearSelection();  // the grid selects its current row
}

void TfrmViewRequests::showEvent(QShowEvent* event) {
  forms::TfrmGenericChild::showEvent(event);
  // Only the first showing clears the selection; when the user comes back to the page later, the
  // rows chosen before are still selected.
  if (!shown_) ui_.dbgMain->clearSelection();
  shown_ = true;
  FormResize();
}

void TfrmViewRequests::resizeEvent(QResizeEvent* event) {
  forms::TfrmGenericChild::resizeEvent(event);
  FormResize();
}

void TfrmViewRequests::FormResize() { ui_.dbgMain->FitColumn(0); }

// A plain click toggles the row, Space toggles the current row; Shift+click
// is the grid's own range selection.
bool TfrmViewRequests::eventFilter(QObject* watched, QEvent* event) {
  ui::DBGrid* grid = ui_.dbgMain;
  if (watched == grid->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QModelIndex index = grid->indexAt(mouse->position().toPoint());
    if (mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::NoModifier &&
        index.isValid()) {
      // Returning true keeps the press from the grid, whose own handling would replace the
      // selection with this one row. Clicks with a modifier or outside the rows go on to the base
      // class.
      ToggleRow(index.row());
      return true;
    }
  } else if (watched == grid->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    // The press that toggled the row was kept from the grid, so the grid
    // would not report the double-click itself.
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QModelIndex index = grid->indexAt(mouse->position().toPoint());
    if (mouse->button() == Qt::LeftButton && index.isValid()) {
      // OpenEmployee reads the query's current record, so the data set must be on the clicked row
      // first.
      grid->MoveToRow(index.row());
      ui::Guard([this] { OpenEmployee(); });
      return true;
    }
  } else if (watched == grid && event->type() == QEvent::KeyPress &&
             static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
    // Space is consumed even when there is no current row, so the grid never handles it.
    if (grid->currentIndex().isValid()) ToggleRow(grid->currentIndex().row());
    return true;
  }
  return forms::TfrmGenericChild::eventFilter(watched, event);
}

// Moving the data set to the row makes the grid select it alone: the rows
// selected before are selected again around the move.
void TfrmViewRequests::ToggleRow(int row) {
  ui::DBGrid* grid = ui_.dbgMain;
  QItemSelectionModel* selection = grid->selectionModel();
  // A copy is needed, since MoveToRow changes the live selection. With rows 2 and 5 selected, a
  // click on 5 leaves 5 alone after the move, the copy brings back 2 and 5, and the final toggle
  // takes 5 out, leaving row 2.
  const QItemSelection kept = selection->selection();
  grid->MoveToRow(row);
  selection->select(kept, QItemSelectionModel::ClearAndSelect);
  const QModelIndex index = grid->model()->index(row, 0);
  // NoUpdate moves the keyboard position without touching the selection just restored.
  selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  selection->select(index, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
}

// Copies the keys out of the grid so that the loop in SetRequestStatus does not depend on the
// selection, which Reload clears. The start date is kept for finding the place in the list again.
std::vector<TfrmViewRequests::Request> TfrmViewRequests::SelectedRequests() const {
  std::vector<Request> requests;
  const ui::DBGrid* grid = ui_.dbgMain;
  for (const QModelIndex& index : grid->selectionModel()->selectedRows()) {
    const int row = index.row();
    requests.push_back({int(grid->FieldValue(row, "EMP_HID").toLongLong()),
                        int(grid->FieldValue(row, "TRANS_HID").toLongLong()),
                        grid->FieldValue(row, "START_DATE").toDate()});
  }
  return requests;
}

void TfrmViewRequests::SetRequestStatus(const QString& status) {
  data::Query& query = module_->qryViewRequests;
  const std::vector<Request> requests = SelectedRequests();
  // Starts as the current row's date and then follows the loop, so Reload returns to the date of
  // the last request attempted, including one that failed with an exception.
  QDate start = query.IsEmpty() ? QDate() : query.FieldByName("START_DATE").AsDate();
  // With ConfirmBeforeSending on and a single request, the general question is skipped and
  // confirm_each is handed to SendAbsenceMail instead. With three requests, or with the setting
  // off, the user is asked once here and the answer holds for the whole batch.
  const bool confirm_each =
      core::GlobalSettings().SMTPSettings.ConfirmBeforeSending && requests.size() < 2;
  const bool send_mail =
      confirm_each ||
      core::CurrentDialogs().Message(core::MessageKind::Confirmation, "Send e-mail confirmations.",
                                     core::Buttons::YesNo) == core::Answer::Yes;
  QStringList skipped;
  query.DisableControls();
  try {
    // Lives inside the try block, so the busy cursor is gone before the list is reloaded and the
    // closing message appears.
    ui::BusyCursor busy;
    for (const Request& request : requests) {
      start = request.start;
      if (!Decide(request, status)) {
        module_->tblEmployee.Locate("EMP_HID", {request.emp_hid});
        skipped << QString("%1, %2").arg(
            module_->tblEmployee.FieldByName("FullName").AsString(),
            request.start.toString(core::GlobalSettings().FourDigitDateFormat));
        // A request that was not changed gets neither a mail nor a new DAYSLEFT value.
        continue;
      }
      if (send_mail)
        module_->SendAbsenceMail(request.emp_hid, request.trans_hid, status == "U" ? 'G' : 'D',
                                 confirm_each);
      StoreDaysLeft(request.emp_hid);
    }
  } catch (...) {
    // Balances DisableControls before Reload, which disables and enables the controls itself.
    query.EnableControls();
    Reload(start);
    throw;
  }
  query.EnableControls();
  Reload(start);
  if (!skipped.isEmpty())
    core::RoutineLibrary().InfoMsg(
        "These requests were decided by someone else since the list was read and were left as "
        "they are:\n" +
        skipped.join('\n'));
}

// The test for TAKEN='A' is part of the UPDATE, so checking and deciding are one statement. If two
// approvers decide the same request, the second update matches no row, RowsAffected is 0 and the
// result is false. Any status other than "U" is written as "R"; APPROVER is 0 when no user is
// logged on.
bool TfrmViewRequests::Decide(const Request& request, const QString& status) {
  const auto& user = core::GlobalSettings().User;
  data::Query& update = module_->qryUpdate;
  update.Close();
  update.SetSQL(QString("UPDATE TRANSACT SET TAKEN='%1',APPROVER=%2 WHERE EMP_HID=%3 AND "
                        "TRANS_HID=%4 AND TAKEN='A'")
                    .arg(status == "U" ? "U" : "R")
                    .arg(user ? user->PersonId : 0)
                    .arg(request.emp_hid)
                    .arg(request.trans_hid));
  update.ExecSQL();
  const bool changed = update.RowsAffected() > 0;
  update.ClearSQL();
  return changed;
}

// Stores a balance calculated afresh for today instead of adding or subtracting the request's
// duration. An employee who is not found is passed over without a write.
void TfrmViewRequests::StoreDaysLeft(int emp_hid) {
  data::Table& employee = module_->tblEmployee;
  if (!employee.Locate("EMP_HID", {emp_hid})) return;
  core::TAbsenceSummary summary;
  summary.CalculateForDate(emp_hid, QDate::currentDate());
  employee.Edit();
  employee.FieldByName("DAYSLEFT").SetAsFloat(summary.Balance);
  employee.Post();
}

// Runs the query again and goes to the given start date; a null date skips that search. The search
// uses the date because a decided request no longer has TAKEN "A" and so has left the list.
void TfrmViewRequests::Reload(const QDate& start) {
  data::Query& query = module_->qryViewRequests;
  ui_.dbgMain->clearSelection();
  query.DisableControls();
  try {
    query.Close();
    query.Open();
    if (start.isValid()) query.Locate("START_DATE", {start});
  } catch (...) {
    query.EnableControls();
    FormResize();
    throw;
  }
  query.EnableControls();
  // Cleared a second time because the grid selects its current row once the query is open again.
  ui_.dbgMain->clearSelection();
  FormResize();
}

void TfrmViewRequests::btnRefreshClick() { Reload(QDate()); }

void TfrmViewRequests::btnPrintClick() { forms::PrintGrid(this, ui_.dbgMain, "Absence Requests"); }

void TfrmViewRequests::OpenEmployee() {
  data::Query& query = module_->qryViewRequests;
  // An empty list gives 0, which the next line rejects along with any other non-positive key.
  const int emp_hid = query.IsEmpty() ? 0 : int(query.FieldByName("EMP_HID").AsInteger());
  if (emp_hid <= 0) return;
  // An employee window that is already open is brought to the front instead of opening a second
  // one.
  if (auto* open = qobject_cast<QWidget*>(core::RoutineLibrary().FindEmployeeWindow(emp_hid))) {
    open->show();
    open->raise();
    open->activateWindow();
    return;
  }
  data::Table& years = module_->tblYears;
  years.Close();
  years.SetIndexName("YEAR_END");
  years.Open();
  const QDate today = QDate::currentDate();
  // In YEAR_END order this seeks the first year ending today or later. On 10 March 2024, with
  // years ending 31 December 2023 and 2024, it finds the 2024 one. If every year has ended, the
  // search runs off the end and Last supplies the date for the message.
  years.FindNearest({today});
  if (years.Eof()) years.Last();
  const QDate first = years.FieldByName("YEAR_START").AsDate();
  const QDate last = years.FieldByName("YEAR_END").AsDate();
  // The start is checked too, because the year found by its end date may not have begun yet.
  const bool current = !years.IsEmpty() && first.isValid() && first <= today && last >= today;
  years.Close();
  if (!current) {
    core::RoutineLibrary().InfoMsg(
        QString("The holiday year ended on %1. Please add the current year to the parameters.")
            .arg(last.toString(core::GlobalSettings().FourDigitDateFormat)));
    return;
  }
  TfrmPersonDetails::CreateForEmployee(emp_hid);
}

void TfrmViewRequests::ColourCell(int row, QColor* background, QColor* text) const {
  const ui::DBGrid* grid = ui_.dbgMain;
  if (grid->IsHighlighted(row, 0)) return;  // the highlight colours
  *background = palette().color(QPalette::Base);
  // Absences that end today or earlier are grey: on 10 May an end date of 10 May is grey, 11 May
  // is not. A row without a valid end date keeps the normal text colour.
  const QDate end = grid->FieldValue(row, "END_DATE").toDate();
  *text = end.isValid() && end <= QDate::currentDate() ? QColor(Qt::gray)
                                                       : palette().color(QPalette::Text);
}

}  // namespace employees
