// The employee window's absences tab: the year list, the absence grid over
// the TRANSACT copy scoped to the chosen year, the status commands, the
// balance figures and the totals per absence code.
#include <QAction>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

#include "core/absencesummary.h"
#include "core/dialogs.h"
#include "core/dmDBF.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "data/table.h"
#include "employees/PersonDetails.h"
#include "ui/application.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"
#include "ui/navigator.h"

namespace employees {
namespace {

// An inserted row counts as editing too. Callers test this before Edit, so a new row stays an
// insert, and before FindKey, so the cursor is not moved off a row with unposted changes.
bool Editing(const data::DataSet& ds) {
  return ds.State() == data::DataSetState::kEdit || ds.State() == data::DataSetState::kInsert;
}

// "#####0.##": at most two decimals, no trailing zeros.
QString Figure(double value) {
  // The value is rounded to hundredths first, and the two forced decimals guarantee a point that
  // stops the trimming loop. So 12.5 goes from "12.50" to "12.5", and 100 goes from "100.00" to
  // "100." and then "100", keeping its own zeros.
  QString text = QString::number(std::round(value * 100) / 100, 'f', 2);
  while (text.endsWith('0')) text.chop(1);
  if (text.endsWith('.')) text.chop(1);
  // A tiny negative such as -0.001 rounds to negative zero and would otherwise show as "-0".
  return text == "-0" ? QString("0") : text;
}

// A TColor value (0x00BBGGRR) as a QColor.
QColor FromTColor(int color) {
  // Red sits in the lowest byte, the reverse of the usual RGB order: 0x00FF8000 gives red 0, green
  // 128, blue 255.
  return QColor(color & 0xff, (color >> 8) & 0xff, (color >> 16) & 0xff);
}

QToolButton* StatusButton(QWidget* parent, const char* name, const QString& text,
                          const QString& hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(text);
  button->setToolTip(hint);
  return button;
}

QLabel* FigureLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

// With no `control`, the column is given no editor widget of its own, as for "Days" in
// BindAbsences.
ui::GridColumn Column(const QString& field, const QString& label, QWidget* control = nullptr) {
  ui::GridColumn column;
  column.fieldName = field;
  column.label = label;
  column.control = control;
  return column;
}

// Delete confirmations go through the program's dialogs.
bool AskYesNo(const QString& text) {
  // Only an explicit Yes confirms; every other answer leaves the row in place.
  return core::CurrentDialogs().Message(core::MessageKind::Confirmation, text,
                                        core::Buttons::YesNo) == core::Answer::Yes;
}

// Runs `run` whenever the watched widget gets an event of `type`.
class EventWatcher : public QObject {
 public:
  // The watched widget becomes the parent, so the watcher is freed with it and callers may drop
  // the pointer returned by new.
  EventWatcher(QWidget* watched, QEvent::Type type, std::function<void()> run)
      : QObject(watched), type_(type), run_(std::move(run)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The callback runs before the widget handles the event itself. The base class then returns
    // false, so the event still reaches the widget and is observed rather than consumed.
    if (event->type() == type_) run_();
    return QObject::eventFilter(watched, event);
  }

 private:
  QEvent::Type type_;
  std::function<void()> run_;
};

// Left padding with blanks makes text order agree with numeric order: 9 sorts before 42 because
// both are ten characters wide. ScopeTransactions builds its index ranges from this key.
QString EmployeeKey(qint64 emp_hid) { return QString::number(emp_hid).rightJustified(10, ' '); }

}  // namespace

// --- building

QWidget* TfrmPersonDetails::BuildAbsencesTab() {
  // Only builds widgets and connections; no table is touched here. BindAbsences later attaches the
  // data sources, so handlers that can fire in between, such as the resize one, must cope with an
  // unbound grid.
  auto* tab = new QWidget(ui_.pcPerson);
  tab->setObjectName("tsAbsences");
  auto* outer = new QVBoxLayout(tab);
  ui_.panAbsences = new QWidget(tab);
  ui_.panAbsences->setObjectName("panAbsences");
  // The panel starts hidden and nothing in this function shows it.
  ui_.panAbsences->setVisible(false);
  outer->addWidget(ui_.panAbsences);
  auto* layout = new QVBoxLayout(ui_.panAbsences);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* bar = new QHBoxLayout;
  auto* year_label = new QLabel("&Year", ui_.panAbsences);
  ui_.cmbYear = new QComboBox(ui_.panAbsences);
  ui_.cmbYear->setObjectName("cmbYear");
  ui_.cmbYear->setMinimumContentsLength(16);
  year_label->setBuddy(ui_.cmbYear);
  bar->addWidget(year_label);
  bar->addWidget(ui_.cmbYear);
  ui_.sbTaken = StatusButton(ui_.panAbsences, "sbTaken", "Taken", "Absence Taken\nas Planned");
  ui_.sbNotTaken = StatusButton(ui_.panAbsences, "sbNotTaken", "Not Taken", "Absence\nNOT Taken");
  ui_.sbApproved = StatusButton(ui_.panAbsences, "sbApproved", "Approved", "Approved");
  ui_.sbRejected = StatusButton(ui_.panAbsences, "sbRejected", "Rejected", "Rejected");
  ui_.dbnTransaction = new ui::DBNavigator(ui_.panAbsences);
  ui_.dbnTransaction->setObjectName("dbnTransaction");
  ui_.dbnTransaction->SetVisibleButtons(ui::NavButton::kInsert | ui::NavButton::kDelete);
  ui_.dbnTransaction->SetConfirmDelete(true);
  // The navigator and the grid (which has row keys enabled) each get the same confirmation, so
  // both ask through the same dialogs.
  ui_.dbnTransaction->Confirm = AskYesNo;
  ui_.dbnTransaction->Button(ui::NavButton::kInsert)->setToolTip("Add \nAbsence");
  ui_.dbnTransaction->Button(ui::NavButton::kDelete)->setToolTip("Delete \nAbsence");
  bar->addWidget(ui_.dbnTransaction);
  for (QToolButton* b : {ui_.sbTaken, ui_.sbNotTaken, ui_.sbApproved, ui_.sbRejected})
    bar->addWidget(b);
  bar->addStretch();
  layout->addLayout(bar);

  auto* body = new QHBoxLayout;
  ui_.splComment = new QSplitter(Qt::Vertical, ui_.panAbsences);
  ui_.splComment->setObjectName("splComment");
  ui_.dbgTransaction = new ui::DBGrid(ui_.splComment);
  ui_.dbgTransaction->setObjectName("dbgTransaction");
  ui_.dbgTransaction->SetRowKeys(true);
  ui_.dbgTransaction->Confirm = AskYesNo;
  ui_.dmeComment = new ui::DBMemo(ui_.splComment);
  ui_.dmeComment->setObjectName("dmeComment");
  ui_.splComment->addWidget(ui_.dbgTransaction);
  ui_.splComment->addWidget(ui_.dmeComment);
  ui_.splComment->setStretchFactor(0, 4);
  ui_.splComment->setStretchFactor(1, 1);
  body->addWidget(ui_.splComment, 1);
  ui_.dbluTransType = new ui::DBLookupCombo(ui_.panAbsences);
  ui_.dbluTransType->setObjectName("dbluTransType");
  ui_.dbluPeriod = new ui::DBLookupCombo(ui_.panAbsences);
  ui_.dbluPeriod->setObjectName("dbluPeriod");
  ui_.dedTransStart = new ui::DBDateEdit(ui_.panAbsences);
  ui_.dedTransStart->setObjectName("dedTransStart");
  ui_.dedTransEnd = new ui::DBDateEdit(ui_.panAbsences);
  ui_.dedTransEnd->setObjectName("dedTransEnd");
  // These four editors are in no layout. BindAbsences hands them to grid columns as their
  // controls; left visible, they would lie loose on top of the panel.
  for (QWidget* w : std::initializer_list<QWidget*>{ui_.dbluTransType, ui_.dbluPeriod,
                                                    ui_.dedTransStart, ui_.dedTransEnd})
    w->setVisible(false);

  ui_.pcAbsence = new QTabWidget(ui_.panAbsences);
  ui_.pcAbsence->setObjectName("pcAbsence");
  ui_.tsSummary = BuildSummaryTab();
  ui_.pcAbsence->addTab(ui_.tsSummary, "Summa&ry");
  ui_.tsCodeSummary = new QWidget(ui_.pcAbsence);
  ui_.tsCodeSummary->setObjectName("tsCodeSummary");
  auto* codes = new QVBoxLayout(ui_.tsCodeSummary);
  ui_.lvSummary = new QTreeWidget(ui_.tsCodeSummary);
  ui_.lvSummary->setObjectName("lvSummary");
  ui_.lvSummary->setHeaderLabels({"Code", "Description", "Days"});
  ui_.lvSummary->setRootIsDecorated(false);
  ui_.lvSummary->headerItem()->setTextAlignment(2, Qt::AlignRight);
  ui_.lvSummary->header()->setStretchLastSection(false);
  ui_.lvSummary->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  ui_.lvSummary->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  ui_.lvSummary->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  codes->addWidget(ui_.lvSummary);
  ui_.pcAbsence->addTab(ui_.tsCodeSummary, "Abse&nce Summary");
  body->addWidget(ui_.pcAbsence);
  layout->addLayout(body, 1);

  ui_.PopupMenu = new QMenu(this);
  ui_.PopupMenu->setObjectName("PopupMenu");
  ui_.AbsenceTakenasPlanned1 = ui_.PopupMenu->addAction("Absence &Taken as Planned");
  ui_.AbsenceNOTTaken1 = ui_.PopupMenu->addAction("Absence &NOT Taken");
  ui_.ApproveHolidayOption = ui_.PopupMenu->addAction("&Approve Holiday");
  ui_.RejectHoliday1 = ui_.PopupMenu->addAction("&Reject Holiday");
  ui_.PopupMenu->addSeparator();
  // No handler is connected to this item, so choosing it merely closes the menu.
  ui_.PopupMenu->addAction("&Cancel");
  // Enabled and visible states are brought up to date each time the menu is about to open, so they
  // need not be maintained when the buttons change.
  connect(ui_.PopupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });
  ui_.dbgTransaction->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui_.dbgTransaction, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ui_.PopupMenu->popup(ui_.dbgTransaction->mapToGlobal(at)); });

  const std::pair<QObject*, const char*> commands[] = {{ui_.sbTaken, "Y"},
                                                       {ui_.sbNotTaken, "N"},
                                                       {ui_.sbApproved, "U"},
                                                       {ui_.sbRejected, "R"},
                                                       {ui_.AbsenceTakenasPlanned1, "Y"},
                                                       {ui_.AbsenceNOTTaken1, "N"},
                                                       {ui_.ApproveHolidayOption, "U"},
                                                       {ui_.RejectHoliday1, "N"}};
  for (const auto& [sender, code] : commands) {
    // The code is copied into a string that the lambdas capture by value, because the connections
    // outlive this loop and its array.
    const QString status = code;
    const auto run = [this, status] { ui::Guard([this, status] { SetAbsenceStatus(status); }); };
    // Buttons and menu actions share one table but have different signals. A sender that is not a
    // QToolButton must be a QAction, which is what makes the static_cast below valid; keep to
    // these two types when adding entries.
    if (auto* button = qobject_cast<QToolButton*>(sender))
      connect(button, &QToolButton::clicked, this, run);
    else
      connect(static_cast<QAction*>(sender), &QAction::triggered, this, run);
  }
  new EventWatcher(ui_.panAbsences, QEvent::Resize, [this] { FitTransactionGrid(); });
  // Entering the grid posts a pending employee edit first, so absences are worked on against the
  // posted employee row.
  new EventWatcher(ui_.dbgTransaction, QEvent::FocusIn,
                   [this] { ui::Guard([this] { dbgTransactionEnter(); }); });
  // This signal also fires while FillYearList clears and refills the box; `filling_years_` makes
  // cmbYearChange ignore those changes.
  connect(ui_.cmbYear, &QComboBox::currentIndexChanged, this,
          [this](int index) { ui::Guard([this, index] { cmbYearChange(index); }); });
  return tab;
}

QWidget* TfrmPersonDetails::BuildSummaryTab() {
  auto* tab = new QWidget(ui_.pcAbsence);
  tab->setObjectName("tsSummary");
  auto* grid = new QGridLayout(tab);
  // Puts a caption and its figure on one grid row and returns the caption. Just the two captions
  // that ShowAbsenceSummary later hides or rewords are kept in `ui_`.
  const auto row = [grid, tab](int at, const QString& caption, QLabel* figure) {
    auto* label = new QLabel(caption, tab);
    grid->addWidget(label, at, 0);
    grid->addWidget(figure, at, 1);
    return label;
  };
  ui_.lblCarryFwd = FigureLabel(tab, "lblCarryFwd");
  ui_.lblDaysDue = FigureLabel(tab, "lblDaysDue");
  ui_.lblIncrements = FigureLabel(tab, "lblIncrements");
  ui_.lblSubTotal = FigureLabel(tab, "lblSubTotal");
  ui_.lblTaken = FigureLabel(tab, "lblTaken");
  ui_.lblPlanned = FigureLabel(tab, "lblPlanned");
  ui_.lblUsed = FigureLabel(tab, "lblUsed");
  ui_.lblBalance = FigureLabel(tab, "lblBalance");
  ui_.lblUncertSick = FigureLabel(tab, "lblUncertSick");
  row(0, "Days C/F", ui_.lblCarryFwd);
  row(1, "Days Due", ui_.lblDaysDue);
  row(2, "Other Transactions", ui_.lblIncrements);
  // The captions of rows 3 and 6 are blank because those rows hold sums: row 3 adds the three
  // figures above it, row 6 adds rows 4 and 5.
  row(3, QString(), ui_.lblSubTotal);
  row(4, "Other Transactions", ui_.lblTaken);
  ui_.lblPlannedCaption = row(5, "Planned", ui_.lblPlanned);
  row(6, QString(), ui_.lblUsed);
  ui_.lblBalanceCaption = row(7, "Days Remaining", ui_.lblBalance);
  row(8, "Uncertified Sick Leave", ui_.lblUncertSick);
  // The empty row after the last figure takes the spare height, which keeps the figures together
  // at the top.
  grid->setRowStretch(9, 1);
  return tab;
}

// The order matters towards the end: FitTransactionGrid does nothing until the grid has its data
// source and addresses columns by position, and FillYearList comes last because it scopes the grid
// and computes the balance straight away.
void TfrmPersonDetails::BindAbsences() {
  core::TDBFDataModule& m = *module_;
  ui_.dbluTransType->SetDataSource(&m.dsTransaction);
  ui_.dbluTransType->SetDataField("TRANS_CODE");
  ui_.dbluTransType->SetListSource(&m.tblTransCode, "TRANS_CODE", "DESCRIPT");
  m.tblPeriod.EnsureOpen();
  ui_.dbluPeriod->SetDataSource(&m.dsTransaction);
  ui_.dbluPeriod->SetDataField("PRD_CODE");
  ui_.dbluPeriod->SetListSource(&m.tblPeriod, "PRD_CODE", "ABBREVIATE;PRD_DESC");
  ui_.dedTransStart->SetDataSource(&m.dsTransaction);
  ui_.dedTransStart->SetDataField("START_DATE");
  ui_.dedTransEnd->SetDataSource(&m.dsTransaction);
  ui_.dedTransEnd->SetDataField("END_DATE");
  ui_.dmeComment->SetDataSource(&m.dsTransaction);
  ui_.dmeComment->SetDataField("COMMENTS");
  ui_.dbnTransaction->SetDataSource(&m.dsTransaction);
  ui_.dbgTransaction->SetDataSource(&m.dsTransaction);
  ui::GridColumn code = Column("Descript", "Transaction", ui_.dbluTransType);
  code.charCase = ui::CharCase::Upper;
  // FitTransactionGrid relies on these positions: 0 takes the remaining width, 1 and 2 are the
  // dates. Reordering the columns means changing it as well.
  ui_.dbgTransaction->SetColumns({code, Column("START_DATE", "Start Date", ui_.dedTransStart),
                                  Column("END_DATE", "End Date", ui_.dedTransEnd),
                                  Column("DURATION", "Days"),
                                  Column("PeriodAbbrev", "Period", ui_.dbluPeriod)});
  ui_.dbgTransaction->OnCellColor = [this](int row, int column, QColor*, QColor* text) {
    TransactionCellColors(row, column, text);
  };
  const bool approve = HasRight(core::kRightApprove);
  ui_.sbApproved->setVisible(approve);
  ui_.sbRejected->setVisible(approve);
  FitTransactionGrid();
  FillYearList();
}

// The employee's rules run before absences are touched.
void TfrmPersonDetails::dbgTransactionEnter() {
  data::Table& employee = module_->tblEmployee;
  if (employee.Active() && Editing(employee)) employee.Post();
}

// The dates at their width; "Transaction" takes what remains.
void TfrmPersonDetails::FitTransactionGrid() {
  // The panel can be resized before BindAbsences has run, when the grid has no columns to size
  // yet.
  if (!ui_.dbgTransaction->GetDataSource()) return;
  const int date_width = fontMetrics().horizontalAdvance("00/00/00000") + 12;
  ui_.dbgTransaction->setColumnWidth(1, date_width);
  ui_.dbgTransaction->setColumnWidth(2, date_width);
  ui_.dbgTransaction->FitColumn(0);
}

// --- year list and scope

void TfrmPersonDetails::FillYearList() {
  core::TDBFDataModule& m = *module_;
  data::Table& years = m.tblYears;
  filling_years_ = true;
  ui_.cmbYear->clear();
  const QDate today = QDate::currentDate();
  const QDate start = m.tblEmployee.FieldByName("START_DATE").AsDate();
  years.SetIndexName("YEAR_END");
  int current = -1;
  int selected = -1;
  std::vector<std::pair<QString, int>> items;
  for (years.First(); !years.Eof(); years.Next()) {
    const QDate end = years.FieldByName("YEAR_END").AsDate();
    const int code = int(years.FieldByName("YEAR_CODE").AsInteger());
    // Because of the YEAR_END order, the first year ending today or later is the current one. On
    // 1/6/2024, with year ends at 31 December, 2023 is passed over and 2024 taken; later years no
    // longer qualify because `current` is set.
    if (current < 0 && end >= today) current = code;
    // An employee without a valid start date is offered every year.
    if (!start.isValid() || end >= start)
      items.emplace_back(years.FieldByName("DESCRIPT").AsString(), code);
  }
  // When every year has already ended, the latest listed one stands in for the current year.
  if (current < 0 && !items.empty()) current = items.back().second;
  for (const auto& [text, code] : items) {
    if (code == current) selected = ui_.cmbYear->count();
    ui_.cmbYear->addItem(text.trimmed(), code);
  }
  ui_.cmbYear->addItem("All Years", -1);
  years.SetIndexName("YEAR_CODE");
  // For an employee who starts in a later year, the current year is not in the list and `selected`
  // stays -1. The first listed year is then chosen, or "All Years" when no year is listed.
  ui_.cmbYear->setCurrentIndex(selected < 0 ? 0 : selected);
  filling_years_ = false;
  // The loop left the cursor past the last year. It must stand on the chosen year before scoping,
  // since ScopeTransactions reads YEAR_START and YEAR_END from the current row.
  if (SelectedYearCode() >= 0) years.FindKey({SelectedYearCode()});
  ScopeTransactions();
  ShowAbsenceSummary();
}

int TfrmPersonDetails::SelectedYearCode() const {
  // Callers can ask before the tab is built or while the list is empty. Both give -1, the same
  // value as "All Years", so a negative result means no single year is chosen.
  if (!ui_.cmbYear || ui_.cmbYear->currentIndex() < 0) return -1;
  return ui_.cmbYear->currentData().toInt();
}

// Limits the grid to one employee, and to one year when one is chosen, by setting a range on the
// index. Callers must first put the years table on the chosen year.
void TfrmPersonDetails::ScopeTransactions() {
  core::TDBFDataModule& m = *module_;
  if (!absences_ || !m.tblTransaction.Active()) return;
  data::Table& absences = m.tblTransaction;
  const QString key = EmployeeKey(m.tblEmployee.FieldByName("EMP_HID").AsInteger());
  absences.CancelRange();
  absences.SetIndexName("EMP_HID");
  // With "All Years", or no years to take dates from, the employee's key alone is both bounds.
  if (SelectedYearCode() < 0 || m.tblYears.IsEmpty()) {
    absences.SetRange({key}, {key});
  } else {
    const auto date_key = [&m](const char* field) {
      return m.tblYears.FieldByName(field).AsDate().toString("yyyyMMdd");
    };
    // The bounds are the ten-character employee key followed by a date. For employee 42 and the
    // year 2024 they are eight blanks, "42" and "20240101", up to the same prefix with "20241231".
    absences.SetRange({key + date_key("YEAR_START")}, {key + date_key("YEAR_END")});
  }
  // The new range may hold no absences, and then there is nothing to mark as taken or not taken.
  EnableTakenButtons(!absences.IsEmpty());
}

void TfrmPersonDetails::cmbYearChange(int index) {
  if (filling_years_ || index < 0) return;
  core::TDBFDataModule& m = *module_;
  m.tblYears.SetIndexName("YEAR_CODE");
  if (SelectedYearCode() >= 0) m.tblYears.FindKey({SelectedYearCode()});
  // A row being edited is not refreshed, as its changes are not yet posted.
  if (m.tblTransaction.Active() && !Editing(m.tblTransaction)) m.tblTransaction.Refresh();
  ScopeTransactions();
  // An employee row that is merely being browsed is put into edit first, so PostEdits finds an
  // open edit even when the user changed nothing.
  if (!Editing(m.tblEmployee)) m.tblEmployee.Edit();
  PostEdits();
  // Choosing another year counts as a change in itself, so closing the window afterwards asks
  // about saving.
  modified_ = true;
  // The row must exist before the summary is shown, because the summary takes the year's sick
  // leave limit from it.
  EnsureYearRow();
  ShowAbsenceSummary();
}

// The EMPYEAR copy's row of the chosen year, made when missing (graded
// employees only; the rules fill it pro rata).
void TfrmPersonDetails::EnsureYearRow() {
  core::TDBFDataModule& m = *module_;
  if (m.tblEmployee.FieldByName("GRADE_CODE").AsInteger() <= 0 || SelectedYearCode() < 0) return;
  const qint64 emp_hid = m.tblEmployee.FieldByName("EMP_HID").AsInteger();
  data::Table& year_row = m.tblEmpYear;
  // Three cases meet here: a row already being edited is posted below, a row found by its key is
  // left alone, and a missing one is appended and then posted. The lookup is skipped during an
  // edit, so the cursor stays on that row.
  if (!Editing(year_row) && !year_row.FindKey({emp_hid, SelectedYearCode()})) {
    year_row.Append();
  }
  if (Editing(year_row)) year_row.Post();
}

// --- balance

void TfrmPersonDetails::ShowAbsenceSummary() {
  core::TDBFDataModule& m = *module_;
  // Other code can request a refresh through ModuleOwner at any time, so this returns quietly
  // without the absences right, before the year list exists or while the employee table is closed.
  if (!absences_ || !ui_.cmbYear || !m.tblEmployee.Active()) return;
  const qint64 emp_hid = m.tblEmployee.FieldByName("EMP_HID").AsInteger();
  const int year_code = SelectedYearCode();
  double sick = 0;
  // The limit comes from the EMPYEAR row for the year under the years cursor. If that row is
  // missing or still being edited, the limit stays 0 and any uncertified sick leave shows red;
  // post the row before calling this.
  if (!Editing(m.tblEmpYear) && m.tblYears.Active() && !m.tblYears.IsEmpty() &&
      m.tblEmpYear.FindKey({emp_hid, m.tblYears.FieldByName("YEAR_CODE").AsInteger()}))
    sick = m.tblEmpYear.FieldByName("SICK").AsFloat();
  core::TAbsenceSummary summary(module_.get());
  summary.Calculate(emp_hid, year_code);
  const bool all = year_code < 0;
  ui_.lblCarryFwd->setText(Figure(summary.CarryForward));
  ui_.lblDaysDue->setText(Figure(summary.Entitlement));
  ui_.lblIncrements->setText(Figure(summary.Increments));
  // For example, 2 days carried forward, 20 due and 1 other give a subtotal of 23.
  ui_.lblSubTotal->setText(Figure(summary.CarryForward + summary.Entitlement + summary.Increments));
  ui_.lblTaken->setText(Figure(summary.Taken));
  ui_.lblPlanned->setText(Figure(summary.Planned));
  ui_.lblPlanned->setVisible(!all);
  ui_.lblPlannedCaption->setVisible(!all);
  ui_.lblUsed->setText(Figure(summary.Planned + summary.Taken));
  ui_.lblBalanceCaption->setText(all ? "Total" : "Days Remaining");
  ui_.lblBalance->setText(Figure(summary.Balance));
  // The normal colour is set explicitly from the palette, because a red style from an earlier
  // calculation would otherwise remain on the label.
  const QString window_text = palette().color(QPalette::WindowText).name();
  ui_.lblBalance->setStyleSheet(
      QString("color: %1;").arg(summary.Balance > 0 ? window_text : QString("#ff0000")));
  ui_.lblUncertSick->setText(Figure(summary.UncertifiedSick));
  ui_.lblUncertSick->setStyleSheet(
      QString("color: %1;").arg(summary.UncertifiedSick > sick ? QString("#ff0000") : window_text));
  ui_.lvSummary->clear();
  for (int i = 0; i < summary.Count(); ++i) {
    const core::TTransactSummary& line = summary.Items(i);
    auto* item = new QTreeWidgetItem(
        ui_.lvSummary,
        {line.Abbreviation.trimmed(), line.Description.trimmed(), Figure(line.Total)});
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  }
  // The tab is hidden rather than removed, so it returns at the same position once there are
  // totals to show.
  ui_.pcAbsence->setTabVisible(ui_.pcAbsence->indexOf(ui_.tsCodeSummary), summary.Count() > 0);
}

// Goes by today's date rather than the year list, so the result does not depend on which year is
// being viewed.
double TfrmPersonDetails::CalcDaysLeft() {
  core::TAbsenceSummary summary(module_.get());
  summary.CalculateForDate(module_->tblEmployee.FieldByName("EMP_HID").AsInteger(),
                           QDate::currentDate());
  return summary.Balance;
}

// --- grid colours, status

void TfrmPersonDetails::TransactionCellColors(int row, int column, QColor* text) const {
  const core::TStatusColours& colours = core::GlobalSettings().StatusColours;
  // Later tests override earlier ones: approved is the default, a future start makes it planned,
  // and a refused or awaiting status wins over both. A rejected absence next month therefore has
  // the rejected colour.
  int colour = colours.Approved;
  const QDate start = ui_.dbgTransaction->FieldValue(row, "START_DATE").toDate();
  // The start counts from midnight, so an absence that begins today is no longer planned.
  if (start.isValid() && QDateTime(start, QTime(0, 0)) > QDateTime::currentDateTime())
    colour = colours.Planned;
  const QString taken = ui_.dbgTransaction->FieldValue(row, "TAKEN").toString().trimmed();
  if (taken == "N" || taken == "R") colour = colours.Rejected;
  if (taken == "A") colour = colours.Awaiting;
  *text = FromTColor(colour);
  // Highlighted cells give up their status colour for the window colour, whatever was chosen
  // above.
  if (ui_.dbgTransaction->IsHighlighted(row, column)) *text = palette().color(QPalette::Window);
}

void TfrmPersonDetails::EnableTakenButtons(bool enabled) {
  // Can be called through ModuleOwner before the absences tab has been built.
  if (!ui_.sbTaken) return;
  ui_.sbTaken->setEnabled(enabled);
  ui_.sbNotTaken->setEnabled(enabled);
}

bool TfrmPersonDetails::ShowsAbsences() const {
  return absences_ && ui_.pcPerson->currentWidget() == ui_.tsAbsences &&
         module_->tblTransaction.Active() && !module_->tblTransaction.IsEmpty();
}

void TfrmPersonDetails::PopupMenuPopup() {
  // The menu copies the state of the buttons, so EnableTakenButtons controls both.
  ui_.AbsenceTakenasPlanned1->setEnabled(ui_.sbTaken->isEnabled());
  ui_.AbsenceNOTTaken1->setEnabled(ui_.sbNotTaken->isEnabled());
  const bool approve = HasRight(core::kRightApprove);
  ui_.ApproveHolidayOption->setVisible(approve);
  ui_.RejectHoliday1->setVisible(approve);
}

// Writes the status and the approver to the current row of the copy, posts it, and notes which
// mail the status calls for. The shared tables and the mail server are not touched here.
void TfrmPersonDetails::SetAbsenceStatus(const QString& code) {
  data::Table& absence = module_->tblTransaction;
  if (!absences_ || !absence.Active() || absence.IsEmpty()) return;
  // A row already being edited or inserted keeps its other pending changes, which are posted
  // together with the status.
  if (!Editing(absence)) absence.Edit();
  absence.FieldByName("TAKEN").SetAsString(code);
  const auto& user = core::GlobalSettings().User;
  // Every status change records who made it, with 0 when no user is set.
  absence.FieldByName("APPROVER").SetAsInteger(user ? user->PersonId : 0);
  absence.Post();
  ui_.dbgTransaction->viewport()->update();
  // The mail describes the absence as stored: it waits for the Save.
  const qint64 trans_hid = absence.FieldByName("TRANS_HID").AsInteger();
  // One entry is kept per absence, so the last status wins: "U" followed by "R" leaves just the
  // refusal mail, and "U" followed by "N" leaves none.
  if (code == "U")
    pending_mails_[trans_hid] = 'G';
  else if (code == "R")
    pending_mails_[trans_hid] = 'D';
  else
    pending_mails_.erase(trans_hid);
}

void TfrmPersonDetails::SendPendingMails() {
  const std::map<qint64, char> mails = std::move(pending_mails_);
  // The queue is emptied before anything is sent, so a mail that raises is not queued again for
  // the next Save.
  pending_mails_.clear();
  // Read at sending time because a new employee has no EMP_HID until saved; this must therefore
  // run after the save.
  const int emp_hid = CurrentEmpHid();
  const bool confirm = core::GlobalSettings().SMTPSettings.ConfirmBeforeSending;
  for (const auto& [trans_hid, kind] : mails)
    module_->SendAbsenceMail(emp_hid, int(trans_hid), kind, confirm);
}

// --- grade change

void TfrmPersonDetails::dblcGradeCloseUp() {
  // Offers to replace the year's entitlements with those of the grade just picked. It works on the
  // year under the years cursor and ends without asking when the employee has no EMPYEAR row for
  // it.
  core::TDBFDataModule& m = *module_;
  if (!m.tblYears.Active() || m.tblYears.IsEmpty()) return;
  const qint64 emp_hid = m.tblEmployee.FieldByName("EMP_HID").AsInteger();
  data::Table& year_row = m.tblEmpYear;
  if (!Editing(year_row) &&
      !year_row.FindKey({emp_hid, m.tblYears.FieldByName("YEAR_CODE").AsInteger()}))
    return;
  core::CurrentDialogs().Beep(core::BeepKind::Question);
  if (core::CurrentDialogs().Message(core::MessageKind::Confirmation, "Update entitlements ?",
                                     core::Buttons::YesNo) != core::Answer::Yes)
    return;
  const QVariant grade = ui_.dlcGrade->CurrentKey();
  data::Table& grades = m.tblGrade;
  // The grade is looked up before any row is put into edit, so an unknown or blank grade leaves
  // both tables as they were.
  if (!grades.FindKey({grade})) return;
  if (!Editing(year_row)) year_row.Edit();
  // The grade's figures are copied whole, with no pro rata step here: ANNUAL 22 and UNSICK 7 give
  // LEAVE 22 and SICK 7, replacing any values entered by hand.
  year_row.FieldByName("LEAVE").SetAsFloat(grades.FieldByName("ANNUAL").AsFloat());
  year_row.FieldByName("SICK").SetAsFloat(grades.FieldByName("UNSICK").AsFloat());
  // Must come before the summary, which ignores a year row still being edited and would compare
  // sick leave with 0.
  year_row.Post();
  if (!Editing(m.tblEmployee)) m.tblEmployee.Edit();
  // The working hours belong to the employee row, which stays in edit here; entering the absence
  // grid is one of the steps that post it.
  m.tblEmployee.FieldByName("WGHOURS").SetAsFloat(grades.FieldByName("WORK_HRS").AsFloat());
  ShowAbsenceSummary();
}

}  // namespace employees
