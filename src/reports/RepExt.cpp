/*
 * Provides the shared criteria dialog and the path from a button click to paper, PDF file or
 * preview. A click goes through Run, which sets DirectPrint and calls the derived RunReport; that
 * fills the query builder with the condition helpers, opens its query with OpenQuery and ends in
 * PrintOrPreviewReport. The helpers read the controls at the time of the call, and several of them
 * add nothing when their control is hidden, left empty or was not created. A derived constructor
 * must create its optional controls and call OpenSelectors before the dialog is used.
 */
#include "reports/RepExt.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/funlib.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "data/errors.h"
#include "data/query.h"
#include "forms/PrintPreview.h"
#include "report/output.h"
#include "report/report.h"
#include "ui/application.h"
#include "ui/busycursor.h"
#include "ui/dbcontrols.h"

namespace reports {
namespace {

// Adding the field to the layout makes the panel its parent, whatever parent it was created with.
// Hiding the panel therefore hides the caption and the field together.
QWidget* Panel(QWidget* parent, const char* name, const QString& label, QWidget* field) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QLatin1String(name));
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* caption = new QLabel(label, panel);
  caption->setMinimumWidth(90);
  layout->addWidget(caption);
  layout->addWidget(field, 1);
  return panel;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QLatin1String(name));
  // Push buttons in a Qt dialog are auto-default unless told otherwise, so Enter in a criteria
  // field could start a print.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

TfrmRepExtract::TfrmRepExtract(QWidget* parent, const QString& caption)
    : TfrmBase(parent), DataModule_(std::make_unique<core::TDBFDataModule>(this)) {
  setObjectName(QStringLiteral("TfrmRepExtract"));
  setWindowTitle(caption);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  RepSQL_ = new components::TdvSQL(this);
  RepSQL_->TableType = components::dvttAdvantage;

  auto* layout = new QVBoxLayout(this);
  criteria_ = new QFormLayout;
  criteria_->setLabelAlignment(Qt::AlignLeft);
  layout->addLayout(criteria_);

  ui_.dblcFromDept = new ui::DBLookupCombo(this);
  ui_.dblcFromDept->setObjectName(QStringLiteral("dblcFromDept"));
  ui_.dblcFromDept->setEditable(true);
  ui_.panDeptSel = Panel(this, "panDeptSel", QStringLiteral("Department"), ui_.dblcFromDept);
  layout->addWidget(ui_.panDeptSel);
  ui_.dblcFromGrade = new ui::DBLookupCombo(this);
  ui_.dblcFromGrade->setObjectName(QStringLiteral("dblcFromGrade"));
  ui_.panGradeSel = Panel(this, "panGradeSel", QStringLiteral("Grade"), ui_.dblcFromGrade);
  layout->addWidget(ui_.panGradeSel);
  layout->addStretch(1);

  ui_.panBottom = new QWidget(this);
  ui_.panBottom->setObjectName(QStringLiteral("panBottom"));
  auto* buttons = new QHBoxLayout(ui_.panBottom);
  buttons->setContentsMargins(0, 8, 0, 0);
  buttons->addStretch(1);
  ui_.btnPrint = Button(ui_.panBottom, "btnPrint", QStringLiteral("&Print"));
  ui_.btnPreview = Button(ui_.panBottom, "btnPreview", QStringLiteral("P&review"));
  ui_.btnClose = Button(ui_.panBottom, "btnClose", QStringLiteral("Close"));
  for (QPushButton* b : {ui_.btnPrint, ui_.btnPreview, ui_.btnClose}) buttons->addWidget(b);
  layout->addWidget(ui_.panBottom);
  connect(ui_.btnPrint, &QPushButton::clicked, this, &TfrmRepExtract::btnPrintClick);
  connect(ui_.btnPreview, &QPushButton::clicked, this, &TfrmRepExtract::btnPreviewClick);
  connect(ui_.btnClose, &QPushButton::clicked, this, &QDialog::reject);
  setMinimumWidth(380);
  // Runs before any derived constructor body, so the holiday year is already known when AddDates
  // proposes its period.
  FindCurrentYear();
}

// The controls go before the data module whose tables they list.
TfrmRepExtract::~TfrmRepExtract() {
  // Qt would delete the children only in the base class destructor, after the members of this
  // class are gone. Only direct children are deleted here, because each one takes its own
  // descendants with it.
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
}

void TfrmRepExtract::btnPrintClick() { Run(true); }
void TfrmRepExtract::btnPreviewClick() { Run(false); }

void TfrmRepExtract::Run(bool direct_print) {
  ui::Guard([&] {
    ui::BusyCursor busy;
    // Set before RunReport, since PrintOrPreviewReport reads it at the end of that call. The busy
    // cursor lives inside the guarded function, so an exception restores it before the guard deals
    // with the error.
    DirectPrint = direct_print;
    RunReport();
  });
}

void TfrmRepExtract::PrintOrPreviewReport(data::DataSet* source, report::Report& report) {
  report.title = windowTitle();
  // A null source skips the check for rows, and the report is output as it stands.
  if (source != nullptr && source->IsEmpty()) {
    core::RoutineLibrary().InfoMsg(QLatin1String(kNoData));
    return;
  }
  if (DirectPrint) {
    PrintReport(report);
  } else {
    forms::TfrmPrintPreview::ShowPreview(this, report);
  }
}

void TfrmRepExtract::PrintReport(report::Report& report) {
  // The device type is set before either branch, so it is already in place when the report is
  // generated.
  report.deviceType = QLatin1String(report::kDevicePrinter);
  if (print_file_.isEmpty()) {
    report::Print(report);
    return;
  }
  const report::Document doc = report.Generate();
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(print_file_);
  report::PrintDocument(doc, printer);
}

// --- controls

void TfrmRepExtract::AddRow(const QString& label, QWidget* field) {
  criteria_->addRow(label, field);
}

void TfrmRepExtract::TakeRow(QWidget* field) {
  // takeRow hands the layout items to the caller without deleting any widget. The label widget has
  // to go before its item, which is the only pointer to it here; a row without a label has no
  // label item.
  const QFormLayout::TakeRowResult row = criteria_->takeRow(field);
  if (row.labelItem != nullptr) {
    delete row.labelItem->widget();
    delete row.labelItem;
  }
  delete row.fieldItem;  // the layout's item; the field stays
}

void TfrmRepExtract::AddDates() {
  ui_.dtpFrom = new ui::DBDateEdit(this);
  ui_.dtpFrom->setObjectName(QStringLiteral("dtpFrom"));
  ui_.dtpTo = new ui::DBDateEdit(this);
  ui_.dtpTo->setObjectName(QStringLiteral("dtpTo"));
  AddRow(QStringLiteral("From"), ui_.dtpFrom);
  AddRow(QStringLiteral("To"), ui_.dtpTo);
  // Without a current holiday year the calendar year is proposed.
  const QDate today = QDate::currentDate();
  // With no current holiday year the period runs from 1 January to 31 December of this year.
  ui_.dtpFrom->SetDate(HasCurrentYear() ? current_year_start_ : QDate(today.year(), 1, 1));
  ui_.dtpTo->SetDate(HasCurrentYear() ? current_year_end_ : QDate(today.year(), 12, 31));
}

void TfrmRepExtract::AddFromDate() {
  ui_.dtpFrom = new ui::DBDateEdit(this);
  ui_.dtpFrom->setObjectName(QStringLiteral("dtpFrom"));
  AddRow(QStringLiteral("From"), ui_.dtpFrom);
}

void TfrmRepExtract::AddSequence(const QStringList& choices) {
  ui_.cbSequence = new QComboBox(this);
  ui_.cbSequence->setObjectName(QStringLiteral("cbSequence"));
  RepSQL_->ClearSequence();
  for (const QString& choice : choices) {
    // Splits at the first bar: "Grade/Employee Name|GRADE_DESC,SURNAME" becomes the caption
    // "Grade/Employee Name" and the sort columns "GRADE_DESC,SURNAME".
    RepSQL_->AddSequence(choice.section(u'|', 0, 0), choice.section(u'|', 1));
  }
  RepSQL_->SetSequenceCombo(ui_.cbSequence);
  criteria_->addRow(QStringLiteral("Sequence"), ui_.cbSequence);
}

void TfrmRepExtract::HideDepartment() { ui_.panDeptSel->hide(); }
void TfrmRepExtract::HideGrade() { ui_.panGradeSel->hide(); }

void TfrmRepExtract::OpenSelectors(const QString& dept_index, const QString& grade_index) {
  data::Table& dept = DataModule_->tblDeptHead;
  // Closed first so that the table reopens in the order of the given index, which is also the
  // order of the list. The table belongs to this dialog's own data module.
  dept.Close();
  dept.SetIndexName(dept_index);
  dept.Open();
  ui_.dblcFromDept->SetListSource(&dept, QStringLiteral("DEPT_CODE"), QStringLiteral("DEPT_DESC"));
  // A null key means no choice, and AddDepartment then adds no condition: the report starts out
  // covering all departments.
  ui_.dblcFromDept->SetCurrentKey(QVariant());
  data::Table& grade = DataModule_->tblGrade;
  grade.Close();
  grade.SetIndexName(grade_index);
  grade.Open();
  ui_.dblcFromGrade->SetListSource(&grade, QStringLiteral("GRADE_CODE"),
                                   QStringLiteral("GRADE_DESC"));
  ui_.dblcFromGrade->SetCurrentKey(QVariant());
}

void TfrmRepExtract::keyPressEvent(QKeyEvent* event) {
  if (ui::DropDownOnF4(focusWidget(), event->key(), event->modifiers())) return;
  TfrmBase::keyPressEvent(event);
}

// The first holiday year ending today or later, by the nearest key on YEAR_END.
void TfrmRepExtract::FindCurrentYear() {
  data::Table& years = DataModule_->tblYears;
  years.Close();
  years.SetIndexName(QStringLiteral("YEAR_END"));
  years.Open();
  const QDate today = QDate::currentDate();
  years.FindNearest({today});
  // The date is compared again because a nearest match need not satisfy the condition by itself.
  // With years ending 31 March and 31 December, 1 April finds the December one. If none qualifies,
  // the code stays 0 and HasCurrentYear is false.
  if (!years.Eof() && years.FieldByName("YEAR_END").AsDate() >= today) {
    current_year_code_ = years.FieldByName("YEAR_CODE").AsInteger();
    current_year_start_ = years.FieldByName("YEAR_START").AsDate();
    current_year_end_ = years.FieldByName("YEAR_END").AsDate();
  }
  years.Close();
}

// --- conditions

void TfrmRepExtract::CheckDates() {
  if (ui_.dtpFrom == nullptr || ui_.dtpTo == nullptr) return;
  const QDate from = ui_.dtpFrom->Date();
  const QDate to = ui_.dtpTo->Date();
  // Equal dates pass as a period of one day, and a period with an open end is not checked. The
  // focus moves before the throw, as nothing after it would run.
  if (from.isValid() && to.isValid() && from > to) {
    ui_.dtpFrom->setFocus();
    throw data::Exception(QLatin1String(kDateOrder));
  }
}

QString TfrmRepExtract::CurrentEmployees() {
  // An employee whose end date is today still counts as current. The outer parentheses keep the OR
  // together when other conditions are joined to it.
  return QStringLiteral("(EMPLOYEE.END_DATE IS NULL OR EMPLOYEE.END_DATE >= '%1')")
      .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

void TfrmRepExtract::AddCurrentEmployees(components::TdvSQL& sql) const {
  sql.Where << CurrentEmployees();
}

void TfrmRepExtract::AddGroupRestriction(components::TdvSQL& sql) const {
  const auto& user = core::GlobalSettings().User;
  // A user with this right sees every group, so no condition is added.
  if (user && user->HasRight(core::kRightModUsers)) return;
  // Nobody logged on sees no employee; the ids are numbers the program made.
  const QString ids = user ? user->ManagedGroupIds : QStringLiteral("-1");
  sql.Where << QStringLiteral("GROUP_ID IN (%1)").arg(ids);
}

void TfrmRepExtract::AddDepartment(components::TdvSQL& sql) const {
  // isHidden is true only after an explicit hide, unlike a test for visibility, which would also
  // fail while the dialog itself is not on screen.
  if (ui_.panDeptSel->isHidden()) return;
  const QVariant key = ui_.dblcFromDept->CurrentKey();
  if (key.isNull()) return;
  sql.AddNumeric(key.toString(), QStringLiteral("Department"), QStringLiteral("EMPLOYEE.DEPT_CODE"),
                 ui_.dblcFromDept->currentText());
}

void TfrmRepExtract::AddGrade(components::TdvSQL& sql) const {
  if (ui_.panGradeSel->isHidden()) return;
  const QVariant key = ui_.dblcFromGrade->CurrentKey();
  if (key.isNull()) return;
  sql.AddNumeric(key.toString(), QStringLiteral("Grade"), QStringLiteral("EMPLOYEE.GRADE_CODE"),
                 ui_.dblcFromGrade->currentText());
}

void TfrmRepExtract::AddDateRange(components::TdvSQL& sql) const {
  if (ui_.dtpFrom == nullptr) return;
  // The period is tested against the start date of an absence; its end date plays no part here.
  sql.AddDateRange(ui_.dtpFrom->Date(), ui_.dtpTo->Date(), QStringLiteral("Date"),
                   QStringLiteral("TRANSACT.START_DATE"));
}

QString TfrmRepExtract::SortCriteria() const {
  if (ui_.cbSequence == nullptr) return QStringLiteral("2");
  // Compares the first five letters without regard to case: "Grade/Employee Number" gives "1" and
  // "Department/Employee Name" gives "2". Rewording a caption can therefore change the grouping.
  return ui_.cbSequence->currentText().left(5).toUpper() == QLatin1String("GRADE")
             ? QStringLiteral("1")
             : QStringLiteral("2");
}

void TfrmRepExtract::OpenQuery(data::Query& query, const components::TdvSQL& sql) const {
  query.Close();
  query.SetDatabaseName(core::GlobalSettings().DataDir);
  // Copies the finished statement from the builder, so the caller must have called GenerateSQL
  // after its last condition.
  query.SetSQL(sql.SQL);
  query.Open();
}

}  // namespace reports
