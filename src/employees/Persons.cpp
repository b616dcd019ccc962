/*
 * Shows the employee list page: a read-only grid over a query on EMPLOYEE, with search boxes, a
 * tool bar and a popup menu. BuildQuery composes the SQL from the user's rights, the ex-employees
 * box and the sort tag in index_name_, so a change to one of them means running it again and then
 * finding the former row. Typing in a search box starts a short timer, whose handler changes the
 * sort and moves the list to the match. Commands act on the list's current row; those for details
 * and printing that come from a menu first move it to the employee of the active window.
 */
#include "employees/Persons.h"

#include <QApplication>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>
#include <iterator>

#include "core/dmDBF.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "data/query.h"
#include "data/table.h"
#include "employees/PersonDetails.h"
#include "forms/MDI.h"
#include "reports/reports.h"
#include "ui/application.h"
#include "ui/dbgrid.h"

namespace employees {
namespace {

struct ListColumn {
  const char* field;
  const char* title;
  int width;  // pixels at 96 pixels per inch, scaled to the screen at the first showing
};
// The position here is the grid's column index: ScaleColumnWidths sets widths by it, and
// FormResize relies on FullName being column 1.
constexpr ListColumn kColumns[] = {{"EMP_NUM", "Employee~Number", 92},
                                   {"FullName", "Name", 218},
                                   {"START_DATE", "Start Date", 99},
                                   {"DAYSLEFT", "Days Left", 85}};

// The first approval group's name: the top of the approval-group tree.
constexpr char kTopGroupName[] = "Organisation";

// The ORDER BY of each sort tag: the EMPLOYEE tag of that name.
QString OrderBy(const QString& tag) {
  // FULLNAME sorts by the two stored name fields. An empty or unknown tag falls through to the
  // employee number.
  if (tag == "FULLNAME") return "ORDER BY FIRSTNAME, SURNAME";
  if (tag == "START_DATE") return "ORDER BY START_DATE";
  if (tag == "DAYSLEFT") return "ORDER BY DAYSLEFT";
  return "ORDER BY EMP_NUM";
}

// Without a logged-in user the answer is false, so callers need no null check of their own.
bool HasRight(uint16_t right) {
  const auto& user = core::GlobalSettings().User;
  return user && user->HasRight(right);
}

QToolButton* NewButton(QWidget* parent, const char* name, const QString& hint,
                       QStyle::StandardPixmap picture) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setToolTip(hint);
  button->setIcon(parent->style()->standardIcon(picture));
  button->setIconSize(QSize(24, 24));
  button->setAutoRaise(true);
  return button;
}

// Image 0 of the page's 8 x 8 grid pictures: a small down-pointing triangle.
QIcon SortPicture() {
  QPixmap pixmap(8, 8);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setBrush(QColor(Qt::black));
  painter.setPen(Qt::NoPen);
  const QPoint points[] = {{0, 2}, {8, 2}, {4, 7}};
  painter.drawPolygon(points, 3);
  return QIcon(pixmap);
}

}  // namespace

forms::TfrmGenericChild* NewPersonsPage(QWidget* parent) { return new TfrmPersons(parent); }

TfrmPersons::TfrmPersons(QWidget* parent) : forms::TfrmGenericChild(parent) {
  setObjectName("frmPersons");
  // The widgets come first: FormCreate attaches the grid to its data, and BuildQuery reads the
  // ex-employees box.
  BuildWidgets();
  FormCreate();
}

TfrmPersons::~TfrmPersons() {
  ShowEmployeeMenu(false);
  // The grid is a child widget and outlives this class's members, module_ among them. Its
  // callbacks capture this page, so they are cleared and the data source is detached while
  // everything still exists.
  ui_.dbgEmployee->OnRowColor = nullptr;
  ui_.dbgEmployee->OnTitleAttributes = nullptr;
  ui_.dbgEmployee->SetDataSource(nullptr);
}

void TfrmPersons::BuildWidgets() {
  auto* layout = new QVBoxLayout(this);
  auto* tools = new QHBoxLayout;
  ui_.sbDetails =
      NewButton(this, "sbDetails", "Employee\nDetails", QStyle::SP_FileDialogContentsView);
  ui_.sbAdd = NewButton(this, "sbAdd", "New\nEmployee", QStyle::SP_FileDialogNewFolder);
  ui_.sbDelete = NewButton(this, "sbDelete", "Delete\nEmployee", QStyle::SP_TrashIcon);
  ui_.sbPrint = NewButton(this, "sbPrint", "Print Employee\nSummary", QStyle::SP_FileIcon);
  ui_.sbClear =
      NewButton(this, "sbClear", "Clear Current\nSelection", QStyle::SP_DialogResetButton);
  ui_.sbClear->setEnabled(false);
  for (QToolButton* b : {ui_.sbDetails, ui_.sbAdd, ui_.sbDelete, ui_.sbPrint, ui_.sbClear})
    tools->addWidget(b);
  tools->addStretch();
  layout->addLayout(tools);

  auto* search = new QGridLayout;
  // The table holds the addresses of the ui_ pointers, so one loop can create the boxes and store
  // them in their members.
  const std::pair<QLineEdit**, const char*> edits[] = {{&ui_.edNumber, "edNumber"},
                                                       {&ui_.edSurname, "edSurname"},
                                                       {&ui_.edFirstname, "edFirstname"}};
  const char* labels[] = {"&Number", "&Surname", "F&irst Name"};
  for (int i = 0; i < 3; ++i) {
    *edits[i].first = new QLineEdit(this);
    (*edits[i].first)->setObjectName(edits[i].second);
    auto* label = new QLabel(labels[i], this);
    label->setBuddy(*edits[i].first);
    search->addWidget(label, 0, i);
    search->addWidget(*edits[i].first, 1, i);
  }
  ui_.cbIncludeEx = new QCheckBox("Include ex-employees", this);
  ui_.cbIncludeEx->setObjectName("cbIncludeEx");
  search->addWidget(ui_.cbIncludeEx, 1, 3);
  search->setColumnStretch(1, 2);
  search->setColumnStretch(2, 2);
  layout->addLayout(search);
  BuildGrid();
  layout->addWidget(ui_.dbgEmployee, 1);
  BuildPopup();

  ui_.Timer = new QTimer(this);
  ui_.Timer->setObjectName("Timer");
  ui_.Timer->setInterval(200);
  // SearchChanged does not restart a running timer, so the search comes 200 ms after the first
  // keystroke of a burst and takes in whatever has been typed by then.
  ui_.Timer->setSingleShot(true);
  connect(ui_.Timer, &QTimer::timeout, this, [this] { ui::Guard([this] { TimerTimer(); }); });
  for (QLineEdit* edit : {ui_.edNumber, ui_.edSurname, ui_.edFirstname})
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { SearchChanged(edit); });
  // clicked comes from the user and not from setChecked, so sbClearClick can untick the box
  // without running this handler.
  connect(ui_.cbIncludeEx, &QCheckBox::clicked, this,
          [this] { ui::Guard([this] { cbIncludeExClick(); }); });
  const std::pair<QToolButton*, void (TfrmPersons::*)()> clicks[] = {
      {ui_.sbDetails, &TfrmPersons::OpenDetails},
      {ui_.sbAdd, &TfrmPersons::NewEmployee},
      {ui_.sbDelete, &TfrmPersons::DeleteEmployee},
      {ui_.sbPrint, &TfrmPersons::OpenMasterReport},
      {ui_.sbClear, &TfrmPersons::sbClearClick}};
  for (const auto& [button, slot] : clicks)
    connect(button, &QToolButton::clicked, this,
            [this, s = slot] { ui::Guard([this, s] { (this->*s)(); }); });
}

void TfrmPersons::BuildGrid() {
  ui_.dbgEmployee = new ui::DBGrid(this);
  ui::DBGrid* grid = ui_.dbgEmployee;
  grid->setObjectName("dbgEmployee");
  grid->SetReadOnly(true);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  std::vector<ui::GridColumn> columns;
  for (const ListColumn& c : kColumns) {
    ui::GridColumn column;
    column.fieldName = c.field;
    column.label = c.title;
    column.readOnly = true;
    columns.push_back(column);
  }
  grid->SetColumns(columns);
  grid->OnRowColor = [this](int row, QColor* background, QColor* text) {
    ColourRow(row, background, text);
  };
  grid->OnTitleAttributes = [this](int column, QColor* text, QIcon* image) {
    TitleAttributes(column, text, image);
  };
  grid->horizontalHeader()->setSectionsClickable(true);
  connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    ui::Guard([this, column] { dbgEmployeeTitleButtonClick(column); });
  });
  connect(grid, &QAbstractItemView::doubleClicked, this,
          [this] { ui::Guard([this] { OpenDetails(); }); });
  // For a scroll area the position arrives in viewport coordinates, so it is mapped through the
  // viewport and not through the grid, whose origin lies above the header.
  connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    ui_.popupPerson->popup(ui_.dbgEmployee->viewport()->mapToGlobal(at));
  });
  // The page sees the grid's key presses first and can swallow them; see eventFilter.
  grid->installEventFilter(this);
}

void TfrmPersons::BuildPopup() {
  ui_.popupPerson = new QMenu(this);
  ui_.popupPerson->setObjectName("popupPerson");
  // A null slot makes an entry that does nothing but close the menu, as Cancel does.
  auto add = [this](const char* text, const QKeySequence& keys, void (TfrmPersons::*slot)()) {
    QAction* action = ui_.popupPerson->addAction(text);
    action->setShortcut(keys);
    if (slot)
      connect(action, &QAction::triggered, this,
              [this, slot] { ui::Guard([this, slot] { (this->*slot)(); }); });
    return action;
  };
  ui_.popupPerson->setDefaultAction(
      add("&Details", QKeySequence("Ctrl+D"), &TfrmPersons::ShowDetails));
  add("&Print", QKeySequence("Ctrl+P"), &TfrmPersons::PrintSummary);
  ui_.popupPerson->addSeparator();
  add("&New Employee", QKeySequence("Ctrl+Ins"), &TfrmPersons::NewEmployee);
  add("D&elete Employee", QKeySequence(), &TfrmPersons::DeleteEmployee);
  ui_.popupPerson->addSeparator();
  add("&Cancel", QKeySequence(), nullptr);
}

void TfrmPersons::FormCreate() {
  forms::TfrmGenericChild::FormCreate();
  // The module has to exist before the grid is attached to it and before BuildQuery uses its
  // query.
  module_ = std::make_unique<core::TDBFDataModule>(this);
  ui_.dbgEmployee->SetDataSource(&module_->dsEmpPerson);
  BuildQuery();
  AddSecGroupWhenEmpty();
}

void TfrmPersons::AddSecGroupWhenEmpty() {
  data::Table& groups = module_->tblSecGroup;
  groups.EnsureOpen();
  // Approval groups form a tree, so an empty table gets its top entry. Once a group exists, later
  // openings of the page add nothing.
  if (groups.IsEmpty()) {
    groups.Append();
    groups.FieldByName("DESCRIPT").SetAsString(kTopGroupName);
    groups.Post();
  }
  groups.Close();
}

void TfrmPersons::BuildQuery() {
  // For a user without kRightModUsers who manages groups 3 and 7, with ex-employees left out, the
  // text is: SELECT * FROM EMPLOYEE, WHERE GROUP_ID IN (3,7), AND the END_DATE condition, ORDER
  // BY. With the right and the box ticked, just the SELECT and the ORDER BY remain.
  data::Query& query = module_->qryEmpPerson;
  query.Close();
  QStringList sql{"SELECT * FROM EMPLOYEE"};
  const bool all_groups = HasRight(core::kRightModUsers);
  if (!all_groups) {
    const auto& user = core::GlobalSettings().User;
    sql << QString("WHERE GROUP_ID IN (%1)").arg(user ? user->ManagedGroupIds : QString("-1"));
  }
  if (!ui_.cbIncludeEx->isChecked()) {
    // The date condition opens the WHERE clause if the group filter was skipped and otherwise
    // continues it.
    sql << (all_groups ? "WHERE" : "AND");
    // Somebody whose end date is today already counts as gone, which agrees with the test in
    // ColourRow.
    sql << QString("((END_DATE IS NULL) OR END_DATE > '%1')")
               .arg(QDate::currentDate().toString("yyyy-MM-dd"));
  }
  sql << OrderBy(index_name_);
  query.SetSQL(sql);
  query.Open();
  FormResize();
}

void TfrmPersons::SetIndexName(const QString& tag) {
  // Choosing the current sort again costs no new query. Callers that need fresh rows have to call
  // BuildQuery themselves.
  if (tag == index_name_) return;
  data::Query& query = module_->qryEmpPerson;
  // Reopening the query loses the position, so the employee's identifier is noted first; -1 stands
  // for a closed or empty list.
  const qint64 emp_hid =
      query.Active() && !query.IsEmpty() ? query.FieldByName("EMP_HID").AsInteger() : -1;
  // Set before BuildQuery, which takes the ORDER BY from it.
  index_name_ = tag;
  BuildQuery();
  if (emp_hid >= 0) query.Locate("EMP_HID", {emp_hid});
  // The titles are redrawn so that the sort mark moves to the new column.
  ui_.dbgEmployee->RefreshTitles();
}

void TfrmPersons::RefreshList() {
  data::Query& query = module_->qryEmpPerson;
  const QString emp_num =
      query.Active() && !query.IsEmpty() ? query.FieldByName("EMP_NUM").AsString() : QString();
  BuildQuery();
  if (!emp_num.isEmpty()) query.Locate("EMP_NUM", {emp_num});
}

void TfrmPersons::RefreshAt(const QString& emp_num) {
  data::Query& query = module_->qryEmpPerson;
  // The grid stays still while the query is closed, reopened and positioned. Exceptions end here,
  // so EnableControls is reached in either case and the caller does not hear of a failure.
  query.DisableControls();
  try {
    BuildQuery();
    query.Locate("EMP_NUM", {emp_num});
  } catch (...) {
  }
  query.EnableControls();
}

void TfrmPersons::showEvent(QShowEvent* event) {
  forms::TfrmGenericChild::showEvent(event);
  ShowEmployeeMenu(true);
  ui::Guard([this] {
    // The list is read again at each showing, but the widths are scaled once, so column widths set
    // by the user survive hiding the page.
    if (!widths_scaled_) {
      widths_scaled_ = true;
      ScaleColumnWidths();
    }
    RefreshList();
    ui_.edNumber->setFocus();
    FormResize();
  });
}

int TfrmPersons::ScaledWidth(int design_width, double pixels_per_inch) {
  // At 96 pixels per inch 92 stays 92; at 120 it becomes 115, and 85 becomes 106.25, rounded to
  // 106.
  return int(std::lround(design_width * pixels_per_inch / 96.0));
}

// Once, at the first showing; later widths are the user's.
void TfrmPersons::ScaleColumnWidths() {
  const double ppi = logicalDpiX();
  for (int c = 0; c < int(std::size(kColumns)); ++c)
    ui_.dbgEmployee->setColumnWidth(c, ScaledWidth(kColumns[c].width, ppi));
}

void TfrmPersons::hideEvent(QHideEvent* event) {
  ShowEmployeeMenu(false);
  forms::TfrmGenericChild::hideEvent(event);
}

void TfrmPersons::resizeEvent(QResizeEvent* event) {
  forms::TfrmGenericChild::resizeEvent(event);
  FormResize();
}

void TfrmPersons::FormResize() { ui_.dbgEmployee->FitColumn(1); }

void TfrmPersons::ShowEmployeeMenu(bool visible) {
  // Without a main window nothing happens, so the destructor can call this late in the program's
  // life.
  if (forms::MdiHost* host = forms::MainForm()) host->SetEmployeesMenuVisible(visible);
}

// --- search

void TfrmPersons::SearchChanged(QLineEdit* edit) {
  LastSearchEdit = edit;
  if (!ui_.Timer->isActive()) ui_.Timer->start();
}

void TfrmPersons::TimerTimer() {
  ui_.Timer->stop();
  data::Query& query = module_->qryEmpPerson;
  const data::LocateOptions options{true, true};
  if (LastSearchEdit == ui_.edSurname) {
    // The sort changes before the search, because reopening the query would lose the row that
    // Locate had found.
    SetIndexName("FULLNAME");
    query.Locate("SURNAME;FIRSTNAME",
                 {ui_.edSurname->text().toUpper(), ui_.edFirstname->text().toUpper()}, options);
  } else if (LastSearchEdit == ui_.edFirstname) {
    SetIndexName("FULLNAME");
    query.Locate("FIRSTNAME;SURNAME", {ui_.edFirstname->text(), ui_.edSurname->text()}, options);
  } else if (LastSearchEdit == ui_.edNumber) {
    SetIndexName("EMP_NUM");
    query.Locate("EMP_NUM", {ui_.edNumber->text()}, options);
  }
  const QString joined = ui_.edNumber->text() + ui_.edSurname->text() + ui_.edFirstname->text();
  ui_.sbClear->setEnabled(!joined.isEmpty());
}

void TfrmPersons::cbIncludeExClick() {
  const QString joined = ui_.edNumber->text() + ui_.edSurname->text() + ui_.edFirstname->text();
  // A ticked ex-employees box is enough to enable the button, since sbClearClick resets that box
  // too. Spaces alone do not count as search text.
  ui_.sbClear->setEnabled(!joined.trimmed().isEmpty() || ui_.cbIncludeEx->isChecked());
  BuildQuery();
}

void TfrmPersons::sbClearClick() {
  data::Query& query = module_->qryEmpPerson;
  query.DisableControls();
  try {
    if (ui_.cbIncludeEx->isChecked()) {
      ui_.cbIncludeEx->setChecked(false);
      // The new query is needed here because SetIndexName below does nothing when the list is
      // already sorted by EMP_NUM.
      BuildQuery();
    }
    ui_.edSurname->clear();
    ui_.edFirstname->clear();
    ui_.edNumber->clear();
    ui_.edNumber->setFocus();
    SetIndexName("EMP_NUM");
    query.First();
  } catch (...) {
    // The controls are enabled again before the exception goes on to the caller; otherwise the
    // grid would stay frozen.
    query.EnableControls();
    throw;
  }
  query.EnableControls();
  ui_.sbClear->setEnabled(false);
  FormResize();
}

// --- grid

void TfrmPersons::dbgEmployeeTitleButtonClick(int column) {
  data::Field* field = ui_.dbgEmployee->ColumnField(column);
  if (!field) return;
  // Upper-casing turns FullName into the tag FULLNAME. Columns outside these four tags ignore the
  // click.
  const QString name = field->FieldName().toUpper();
  if (name == "EMP_NUM" || name == "FULLNAME" || name == "START_DATE" || name == "DAYSLEFT")
    SetIndexName(name);
}

void TfrmPersons::TitleAttributes(int column, QColor* text, QIcon* image) const {
  data::Field* field = ui_.dbgEmployee->ColumnField(column);
  const bool sorted = field && field->FieldName().toUpper() == index_name_;
  *text = palette().color(sorted ? QPalette::Highlight : QPalette::ButtonText);
  // For the other columns the image is left as the caller passed it.
  if (sorted) *image = SortPicture();
}

void TfrmPersons::ColourRow(int row, QColor* background, QColor* text) const {
  const ui::DBGrid* grid = ui_.dbgEmployee;
  const bool highlighted = grid->IsHighlighted(row, 0);
  const QDate end = grid->FieldValue(row, "END_DATE").toDate();
  // The end date is tested first, so a former employee with negative days left gets the
  // ex-employee colour and not red. Rows that meet neither test keep the text colour passed in.
  if (end.isValid() && QDate::currentDate() >= end) {
    *text = palette().color(highlighted ? QPalette::Base : QPalette::PlaceholderText);
    if (!highlighted) *text = QColor(128, 128, 128);
  } else if (grid->FieldValue(row, "DAYSLEFT").toDouble() < 0) {
    *text = highlighted ? QColor(Qt::yellow) : QColor(Qt::red);
  }
  // A highlighted row gets its own background while the focus is elsewhere, for example in a
  // search box, so the current employee stays visible.
  if (highlighted && !grid->hasFocus()) *background = QColor(0, 128, 128);
}

bool TfrmPersons::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_.dbgEmployee && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is removed so that Ctrl with the keypad's Delete key compares equal to plain
    // Ctrl.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      ui::Guard([this] { OpenDetails(); });
      return true;
    }
    if (key->key() == Qt::Key_Delete) {
      // Deleting takes exactly Ctrl+Delete. Delete alone or with other modifiers does nothing, yet
      // is swallowed too, so the grid does not act on it.
      if (mods == Qt::ControlModifier) ui::Guard([this] { DeleteEmployee(); });
      return true;
    }
  }
  return forms::TfrmGenericChild::eventFilter(watched, event);
}

// --- commands

void TfrmPersons::RunEmployeeCommand(EmployeeCommand command) {
  // Details and Print go through the variants that first follow the active employee window, unlike
  // the tool buttons, which use the list's row as it stands.
  switch (command) {
    case EmployeeCommand::Details:
      return ShowDetails();
    case EmployeeCommand::Print:
      return PrintSummary();
    case EmployeeCommand::NewEmployee:
      return NewEmployee();
    case EmployeeCommand::DeleteEmployee:
      return DeleteEmployee();
  }
}

void TfrmPersons::OpenDetails() {
  data::Query& query = module_->qryEmpPerson;
  if (!query.Active() || query.IsEmpty()) return;
  const int emp_hid = int(query.FieldByName("EMP_HID").AsInteger());
  // An employee has one window at a time: an open one is brought to the front, and the holiday
  // year is not checked again for it.
  if (auto* window = qobject_cast<TfrmPersonDetails*>(FindEmployeeWindow(emp_hid))) {
    window->BringToFront();
    return;
  }
  OpenWhenYearCurrent(emp_hid);
}

// The identifier 0 stands for an employee who does not exist yet.
void TfrmPersons::NewEmployee() { OpenWhenYearCurrent(0); }

void TfrmPersons::OpenWhenYearCurrent(int emp_hid) {
  data::Table& years = module_->tblYears;
  years.Close();
  years.SetIndexName("YEAR_END");
  years.Open();
  const QDate today = QDate::currentDate();
  // Sorted by YEAR_END, the search lands on the first year ending today or later. With years that
  // ended 300 days ago and end in 65 days, that is the second. If all have ended, the table is at
  // its end and Last picks the latest, whose end date the message names.
  years.FindNearest({today});
  if (years.Eof()) years.Last();
  const QDate start = years.FieldByName("YEAR_START").AsDate();
  const QDate end = years.FieldByName("YEAR_END").AsDate();
  // The start is tested as well, because the year found may begin in the future when there is a
  // gap between years.
  const bool current = !years.IsEmpty() && start.isValid() && start <= today && end >= today;
  const QString end_text = end.toString(core::GlobalSettings().FourDigitDateFormat);
  years.Close();
  if (!current) {
    core::RoutineLibrary().InfoMsg(
        QString("The holiday year ended on %1. Please add the current year to the parameters.")
            .arg(end_text));
    return;
  }
  TfrmPersonDetails::CreateForEmployee(emp_hid);
}

void TfrmPersons::PositionOnActiveWindow() {
  forms::MdiHost* host = forms::MainForm();
  QMdiSubWindow* sub = host ? host->MdiArea()->activeSubWindow() : nullptr;
  auto* window = sub ? qobject_cast<TfrmPersonDetails*>(sub->widget()) : nullptr;
  // If the active window is not an employee window, the list keeps its row and the command applies
  // to that one.
  if (!window) return;
  const QString emp_num = window->EmployeeNumber();
  module_->qryEmpPerson.Locate("EMP_NUM", {emp_num});
}

void TfrmPersons::ShowDetails() {
  PositionOnActiveWindow();
  OpenDetails();
}

void TfrmPersons::PrintSummary() {
  PositionOnActiveWindow();
  OpenMasterReport();
}

void TfrmPersons::OpenMasterReport() {
  data::Query& query = module_->qryEmpPerson;
  if (!query.Active() || query.IsEmpty()) return;
  reports::PreviewMasterReport(this, query.FieldByName("EMP_NUM").AsString());
}

void TfrmPersons::DeleteEmployee() {
  data::Query& query = module_->qryEmpPerson;
  // A closed or empty list has no current row, so the command does nothing.
  if (!query.Active() || query.IsEmpty()) return;
  query.Delete();
}

}  // namespace employees
