/*
 * Builds a page where the logged-on employee sees their own absences and fills in one new request.
 * The constructor creates the widgets, then opens the page's own data module and list query,
 * appends a blank request row and binds the entry controls to it. From then on the module's
 * tblTransaction holds the request being typed, while the grid reads from a separate query that
 * has to be reopened to show a posted row. Submit and Cancel both end by appending a new row, so
 * the controls have a request to edit again. The current row of tblEmployee is shared state: the
 * remaining days are read from it and written to it.
 */
#include "employees/Request.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

#include "core/absencesummary.h"
#include "core/dmDBF.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "data/format.h"
#include "data/table.h"
#include "ui/application.h"
#include "ui/busycursor.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"

namespace employees {
namespace {

struct ListColumn {
  const char* field;
  const char* title;
  int width;  // characters
};
// The order here is the grid's column order. Index 0 must stay the absence description, because
// the show and resize handlers fit column 0. "Status" is not a table field; FormCreate adds it to
// the query as a calculated one.
constexpr ListColumn kColumns[] = {{"DESCRIPT", "Absence", 24},
                                   {"START_DATE", "Start Date", 13},
                                   {"END_DATE", "End Date", 13},
                                   {"DURATION", "Duration", 10},
                                   {"Status", "Status", 18}};

// A stored colour (0x00BBGGRR) as a QColor.
QColor StoredColour(int value) {
  // Red is in the lowest byte, so 0x000080FF gives red 255, green 128 and blue 0.
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

template <typename T>
T* Named(QWidget* parent, const char* name) {
  auto* widget = new T(parent);
  widget->setObjectName(name);
  return widget;
}

QLabel* Bold(QWidget* parent, const char* name) {
  QLabel* label = Named<QLabel>(parent, name);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

}  // namespace

forms::TfrmGenericChild* NewRequestPage(QWidget* parent) { return new TfrmRequest(parent); }

// BuildWidgets must run first, since FormCreate binds and fills the widgets it creates. A virtual
// call made from a constructor resolves to this class's FormCreate, even when a derived class
// overrides it.
TfrmRequest::TfrmRequest(QWidget* parent) : forms::TfrmGenericChild(parent) {
  setObjectName("frmRequest");
  BuildWidgets();
  FormCreate();
}

// The child widgets are deleted by the QWidget base destructor, after this class's members
// (module, query, list source) are already gone. The controls are therefore detached here, while
// their data sources still exist, and the row colour callback, which captures this page, is
// cleared as well.
TfrmRequest::~TfrmRequest() {
  ui_.dbgMain->OnRowColor = nullptr;
  ui_.dbgMain->SetDataSource(nullptr);
  for (ui::DataAware* control :
       std::initializer_list<ui::DataAware*>{ui_.dblcTransCode, ui_.dtpStart, ui_.dtpEnd,
                                             ui_.dblcPeriod, ui_.sbDuration, ui_.dbmNotes})
    control->SetDataSource(nullptr);
  // Closing discards the pending request.
  if (module_) {
    // An exception leaving a destructor would end the program, so a failing Cancel is swallowed.
    try {
      data::Table& absences = module_->tblTransaction;
      if (absences.State() == data::DataSetState::kInsert ||
          absences.State() == data::DataSetState::kEdit)
        absences.Cancel();
    } catch (...) {
    }
  }
}

void TfrmRequest::BuildWidgets() {
  auto* layout = new QVBoxLayout(this);
  auto* name_row = new QHBoxLayout;
  name_row->addWidget(new QLabel("Absences for", this));
  ui_.lblName = Bold(this, "lblName");
  name_row->addWidget(ui_.lblName, 1);
  layout->addLayout(name_row);
  BuildGrid();
  layout->addWidget(ui_.dbgMain, 1);

  auto* form = new QGridLayout;
  ui_.dblcTransCode = Named<ui::DBLookupCombo>(this, "dblcTransCode");
  ui_.dtpStart = Named<ui::DBDateEdit>(this, "dtpStart");
  ui_.dtpEnd = Named<ui::DBDateEdit>(this, "dtpEnd");
  ui_.dblcPeriod = Named<ui::DBLookupCombo>(this, "dblcPeriod");
  ui_.sbDuration = Named<ui::DBEdit>(this, "sbDuration");
  ui_.sbDuration->setReadOnly(true);
  ui_.dbmNotes = Named<ui::DBMemo>(this, "dbmNotes");
  ui_.dbmNotes->setMaximumHeight(70);
  const std::pair<const char*, QWidget*> fields[] = {
      {"Absence Code", ui_.dblcTransCode}, {"Start Date", ui_.dtpStart}, {"End Date", ui_.dtpEnd},
      {"Period", ui_.dblcPeriod},          {"Duration", ui_.sbDuration},
  };
  // The five fields take rows 0 to 4 and the remaining days row 5, across both columns. The memo
  // in column 2 starts at row 1 and spans four rows, so it ends level with Duration.
  int row = 0;
  for (const auto& [text, widget] : fields) {
    auto* label = new QLabel(text, this);
    label->setBuddy(widget);
    form->addWidget(label, row, 0);
    form->addWidget(widget, row++, 1);
  }
  auto* remaining = new QHBoxLayout;
  remaining->addWidget(new QLabel("Days remaining this year", this));
  ui_.lblRemaining = Bold(this, "lblRemaining");
  remaining->addWidget(ui_.lblRemaining);
  remaining->addStretch();
  form->addLayout(remaining, row++, 0, 1, 2);
  form->addWidget(new QLabel("Comments", this), 0, 2);
  form->addWidget(ui_.dbmNotes, 1, 2, 4, 1);
  form->setColumnStretch(1, 1);
  form->setColumnStretch(2, 2);
  layout->addLayout(form);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  ui_.btnSubmit = new QPushButton("Submit", this);
  ui_.btnSubmit->setObjectName("btnSubmit");
  ui_.btnSubmit->setEnabled(false);
  ui_.btnCancel = new QPushButton("&Cancel", this);
  ui_.btnCancel->setObjectName("btnCancel");
  buttons->addWidget(ui_.btnSubmit);
  buttons->addWidget(ui_.btnCancel);
  layout->addLayout(buttons);

  connect(ui_.btnSubmit, &QPushButton::clicked, this,
          [this] { ui::Guard([this] { btnSubmitClick(); }); });
  connect(ui_.btnCancel, &QPushButton::clicked, this,
          [this] { ui::Guard([this] { btnCancelClick(); }); });
}

void TfrmRequest::BuildGrid() {
  ui_.dbgMain = Named<ui::DBGrid>(this, "dbgMain");
  ui_.dbgMain->SetReadOnly(true);
  ui_.dbgMain->setSelectionBehavior(QAbstractItemView::SelectRows);
  ui_.dbgMain->setWordWrap(true);
  std::vector<ui::GridColumn> columns;
  for (const ListColumn& c : kColumns) {
    ui::GridColumn column;
    column.fieldName = c.field;
    column.label = c.title;
    column.displayWidth = c.width;
    column.readOnly = true;
    columns.push_back(column);
  }
  ui_.dbgMain->SetColumns(columns);
  ui_.dbgMain->OnRowColor = [this](int row, QColor* background, QColor* text) {
    ColourRow(row, background, text);
  };
}

// The order matters: the employee row must be found before its name and DAYSLEFT are read, and the
// tables must be open before a row is appended and the controls are bound. Without a logged-on
// user the employee id is 0.
void TfrmRequest::FormCreate() {
  forms::TfrmGenericChild::FormCreate();
  module_ = std::make_unique<core::TDBFDataModule>(this);
  const auto& user = core::GlobalSettings().User;
  person_id_ = user ? user->PersonId : 0;
  core::TDBFDataModule& m = *module_;
  m.tblEmployee.SetIndexName("EMP_HID");
  m.tblEmployee.Open();
  m.tblEmployee.FindKey({person_id_});
  const QString full_name = m.tblEmployee.FieldByName("FullName").AsString();
  setWindowTitle("Absence request for " + full_name);

  qryTransaction.SetDatabaseName(core::GlobalSettings().DataDir);
  qryTransaction.AddCalculatedField("Status", data::FieldType::kString, 20);
  handles_.push_back(qryTransaction.OnCalcFields.Add([](data::DataSet& ds) {
    ds.FieldByName("Status").SetAsString(
        core::AbsenceStatusText(ds.FieldByName("TAKEN").AsString()));
  }));
  // The join drops an absence whose code has no row in TRANSCOD. TRANSACT.* also brings in TAKEN,
  // which the Status calculation and the row colours need although the grid has no column for it.
  qryTransaction.SetSQL(QStringList{"SELECT TRANSACT.*,TRANSCOD.DESCRIPT FROM TRANSACT,TRANSCOD",
                                    QString("WHERE EMP_HID=%1").arg(person_id_),
                                    "AND TRANSACT.TRANS_CODE=TRANSCOD.TRANS_CODE",
                                    "ORDER BY TRANSACT.START_DATE DESC"});
  qryTransaction.Open();
  list_source_.SetDataSet(&qryTransaction);
  ui_.dbgMain->SetDataSource(&list_source_);

  m.tblPeriod.Open();
  m.tblTransCode.Open();
  m.tblCheck.SetIndexName("EMP_HID2");
  m.tblCheck.Open();
  m.tblTransaction.Open();
  AppendRequest();
  BindControls();
  ShowRemaining();
  ui_.lblName->setText(full_name);
  qryTransaction.First();
}

void TfrmRequest::BindControls() {
  core::TDBFDataModule& m = *module_;
  ui_.dblcTransCode->SetListSource(&m.tblTransCode, "TRANS_CODE", "DESCRIPT");
  ui_.dblcPeriod->SetListSource(&m.tblPeriod, "PRD_CODE", "PRD_DESC");
  const std::pair<ui::DataAware*, const char*> bound[] = {
      {ui_.dblcTransCode, "TRANS_CODE"}, {ui_.dtpStart, "START_DATE"}, {ui_.dtpEnd, "END_DATE"},
      {ui_.dblcPeriod, "PRD_CODE"},      {ui_.sbDuration, "DURATION"}, {ui_.dbmNotes, "COMMENTS"}};
  for (const auto& [control, field] : bound) {
    control->SetDataSource(&m.dsTransaction);
    control->SetDataField(field);
  }
  // The code and the dates decide Submit (dblcTransCodeChange, dtpStartChange, dtpEndChange).
  handles_.push_back(m.dsTransaction.OnDataChange.Add([this](data::Field* field) {
    // The null test must come first, because the event can arrive without a particular field; that
    // case also refreshes the button.
    if (!field || field->FieldName() == "TRANS_CODE" || field->FieldName() == "START_DATE" ||
        field->FieldName() == "END_DATE")
      UpdateSubmit();
  }));
  // The row was appended before the handler above was attached, so the button's first state is set
  // here.
  UpdateSubmit();
}

// Leaves tblTransaction in insert state with the owner and the awaiting status filled in. Nothing
// is stored until Submit posts the row.
void TfrmRequest::AppendRequest() {
  data::Table& absences = module_->tblTransaction;
  absences.Append();
  absences.FieldByName("TAKEN").SetAsString("A");
  absences.FieldByName("EMP_HID").SetAsInteger(person_id_);
}

// Read from the row the controls show, so that the order in which the
// controls refresh after a new row does not matter.
void TfrmRequest::UpdateSubmit() {
  const data::Table& absences = module_->tblTransaction;
  // Only presence is tested here: a code above 0 and two valid dates. Whether the request is
  // acceptable is decided when it is posted.
  const bool has_code = absences.FieldByName("TRANS_CODE").AsInteger() > 0;
  ui_.btnSubmit->setEnabled(has_code && absences.FieldByName("START_DATE").AsDate().isValid() &&
                            absences.FieldByName("END_DATE").AsDate().isValid());
}

void TfrmRequest::ShowRemaining() {
  ui_.lblRemaining->setText(
      data::FormatFloat("#####0.##", module_->tblEmployee.FieldByName("DAYSLEFT").AsFloat()));
}

// If Post refuses the request, the exception skips everything after it, so the row stays pending
// with its input and no new one is appended.
void TfrmRequest::btnSubmitClick() {
  ui::BusyCursor busy;
  core::TDBFDataModule& m = *module_;
  // StoreDaysLeft edits the current employee row and ShowRemaining reads it, so the table is first
  // put back on this employee.
  m.tblEmployee.FindKey({person_id_});
  data::Table& absences = m.tblTransaction;
  if (absences.State() == data::DataSetState::kInsert ||
      absences.State() == data::DataSetState::kEdit) {
    absences.Post();
    // Both ids are taken while the posted row is still current; AppendRequest below moves the
    // table to a new one.
    const int emp_hid = int(absences.FieldByName("EMP_HID").AsInteger());
    const int trans_hid = int(absences.FieldByName("TRANS_HID").AsInteger());
    StoreDaysLeft();
    m.SendAbsenceMail(emp_hid, trans_hid, 'R',
                      core::GlobalSettings().SMTPSettings.ConfirmBeforeSending);
    ShowRemaining();
  }
  AppendRequest();
  ReloadList();
  UpdateSubmit();
}

// Requires tblEmployee to be on this employee, since Edit changes whichever row is current. It
// runs after Post, so the balance is calculated with the new request already stored.
void TfrmRequest::StoreDaysLeft() {
  core::TAbsenceSummary summary;
  summary.CalculateForDate(person_id_, QDate::currentDate());
  data::Table& employee = module_->tblEmployee;
  employee.Edit();
  employee.FieldByName("DAYSLEFT").SetAsFloat(summary.Balance);
  employee.Post();
}

// Reopening runs the SQL again, which brings in the posted row. EnableControls is called on the
// failing path too; otherwise the grid would stay disconnected from the query after an error.
void TfrmRequest::ReloadList() {
  qryTransaction.DisableControls();
  try {
    qryTransaction.Close();
    qryTransaction.Open();
  } catch (...) {
    qryTransaction.EnableControls();
    throw;
  }
  qryTransaction.EnableControls();
}

// The typed input is discarded before a new row is appended, so none of it is posted. Stored
// absences do not change, which is why the list is not reloaded.
void TfrmRequest::btnCancelClick() {
  data::Table& absences = module_->tblTransaction;
  if (absences.State() == data::DataSetState::kInsert ||
      absences.State() == data::DataSetState::kEdit)
    absences.Cancel();
  AppendRequest();
  UpdateSubmit();
  ui_.dblcTransCode->setFocus();
}

void TfrmRequest::showEvent(QShowEvent* event) {
  forms::TfrmGenericChild::showEvent(event);
  ui_.dbgMain->FitColumn(0);
  ui_.dblcTransCode->setFocus();
}

void TfrmRequest::resizeEvent(QResizeEvent* event) {
  forms::TfrmGenericChild::resizeEvent(event);
  ui_.dbgMain->FitColumn(0);
}

// Later assignments override earlier ones, so the order sets the priority: highlighted, awaiting,
// rejected, planned, then approved as the default. A row with TAKEN "A" starting tomorrow goes
// from Approved to Planned and ends as Awaiting; one with "N" that started last week goes from
// Approved to Rejected. The background is left as it was.
void TfrmRequest::ColourRow(int row, QColor* /*background*/, QColor* text) const {
  const core::TStatusColours& colours = core::GlobalSettings().StatusColours;
  const ui::DBGrid* grid = ui_.dbgMain;
  const QString taken = grid->FieldValue(row, "TAKEN").toString().left(1);
  *text = StoredColour(colours.Approved);
  // The start date counts from midnight, so an absence starting today is no longer planned, while
  // one starting tomorrow is.
  if (QDateTime(grid->FieldValue(row, "START_DATE").toDate(), QTime(0, 0)) >
      QDateTime::currentDateTime())
    *text = StoredColour(colours.Planned);
  if (taken == "N" || taken == "R") *text = StoredColour(colours.Rejected);
  if (taken == "A") *text = StoredColour(colours.Awaiting);
  if (grid->IsHighlighted(row, 0)) *text = palette().color(QPalette::Base);
}

}  // namespace employees
