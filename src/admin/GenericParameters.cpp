/*
 * Provides the common behaviour of pages that edit one table in a grid: insert, delete, save and
 * print. A derived constructor calls FormCreate and then OpenPage, which binds the grid, opens the
 * table and keeps the texts for tooltips and printing. Showing the page connects the navigator and
 * refreshes the Print button. Edits stay pending in the data set until SaveChanges posts them,
 * whether through Save, Print or hiding the page.
 */
#include "admin/GenericParameters.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/dialogs.h"
#include "ui/application.h"

namespace admin {
namespace {

// Only an explicit Yes confirms; every other answer counts as a refusal.
bool AskYesNo(const QString& text) {
  return core::CurrentDialogs().Message(core::MessageKind::Confirmation, text,
                                        core::Buttons::YesNo) == core::Answer::Yes;
}

// Accepts null and answers false, so callers need not check whether the grid has a data set yet.
bool Editing(const data::DataSet* ds) {
  return ds &&
         (ds->State() == data::DataSetState::kEdit || ds->State() == data::DataSetState::kInsert);
}

}  // namespace

TfrmGenericParameters::TfrmGenericParameters(QWidget* parent, PageHost host)
    : forms::TfrmGenericChild(parent), host_(host) {
  setObjectName(QStringLiteral("TfrmGenericParameters"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);

  ui_.tbMain = new QWidget(this);
  ui_.tbMain->setObjectName(QStringLiteral("tbMain"));
  auto* bar = new QHBoxLayout(ui_.tbMain);
  bar->setContentsMargins(2, 2, 2, 2);
  ui_.dbnMain = new ui::DBNavigator(ui_.tbMain);
  ui_.dbnMain->setObjectName(QStringLiteral("dbnMain"));
  ui_.dbnMain->SetVisibleButtons(ui::NavButton::kInsert | ui::NavButton::kDelete);
  ui_.dbnMain->Button(ui::NavButton::kInsert)->setToolTip(QStringLiteral("Insert new record"));
  ui_.dbnMain->Button(ui::NavButton::kDelete)->setToolTip(QStringLiteral("Delete current record"));
  ui_.dbnMain->Confirm = AskYesNo;
  ui_.btnPrint = new QPushButton(QStringLiteral("&Print"), ui_.tbMain);
  ui_.btnPrint->setObjectName(QStringLiteral("btnPrint"));
  ui_.btnPrint->setToolTip(QStringLiteral("Print"));
  ui_.btnSave = new QPushButton(QStringLiteral("&Save"), ui_.tbMain);
  ui_.btnSave->setObjectName(QStringLiteral("btnSave"));
  ui_.btnSave->setToolTip(QStringLiteral("Save Data"));
  bar->addWidget(ui_.dbnMain);
  bar->addWidget(ui_.btnPrint);
  bar->addWidget(ui_.btnSave);
  bar->addStretch(1);
  layout->addWidget(ui_.tbMain);

  body_ = new QVBoxLayout;
  body_->setContentsMargins(0, 0, 0, 0);
  ui_.dbgMain = new ui::DBGrid(this);
  ui_.dbgMain->setObjectName(QStringLiteral("dbgMain"));
  ui_.dbgMain->SetRowKeys(true);
  ui_.dbgMain->Confirm = AskYesNo;
  body_->addWidget(ui_.dbgMain, 1);
  layout->addLayout(body_, 1);

  connect(ui_.btnPrint, &QPushButton::clicked, this,
          [this] { ui::Guard([this] { btnPrintClick(); }); });
  connect(ui_.btnSave, &QPushButton::clicked, this,
          [this] { ui::Guard([this] { btnSaveClick(); }); });
  // Created in this constructor because derived constructors already use the module's tables in
  // their bodies.
  module_ = std::make_unique<core::TDBFDataModule>(this);
  record_noun_ = QStringLiteral("Record");
}

TfrmGenericParameters::~TfrmGenericParameters() {
  // The grid and the controls let go of the module's sources before it goes.
  data_change_.Remove();
  ui_.dbnMain->SetDataSource(nullptr);
  ui_.dbgMain->SetDataSource(nullptr);
}

// This class's constructor does not call it; a derived page does so before OpenPage.
void TfrmGenericParameters::FormCreate() { forms::TfrmGenericChild::FormCreate(); }

// Takes the columns by value so they can be adjusted before the grid receives them. For example,
// an ABBREVIATE column of width 5 headed "Abbreviation" is widened to 13, the 12 letters plus one,
// and its input becomes upper case. A width that is already larger is kept.
void TfrmGenericParameters::BindGrid(data::DataSource& source,
                                     std::vector<ui::GridColumn> columns) {
  for (ui::GridColumn& column : columns) {
    if (column.fieldName.compare(QLatin1String("ABBREVIATE"), Qt::CaseInsensitive) == 0)
      column.charCase = ui::CharCase::Upper;
    // A column is at least as wide as its heading's longest line (bold: one more).
    for (const QString& line : column.label.split(QLatin1Char('~')))
      column.displayWidth = std::max(column.displayWidth, int(line.size()) + 1);
  }
  ui_.dbgMain->SetDataSource(&source);
  ui_.dbgMain->SetColumns(std::move(columns));
}

void TfrmGenericParameters::OpenPage(data::Table& table, data::DataSource& source,
                                     const char* index, std::vector<ui::GridColumn> columns,
                                     const QString& noun, const QString& title) {
  BindGrid(source, std::move(columns));
  // A null index leaves the table's current index in place; a given one is selected before the
  // table is opened.
  if (index != nullptr) table.SetIndexName(QLatin1String(index));
  table.EnsureOpen();
  record_noun_ = noun;
  print_title_ = title;
}

// The given button is enabled and disabled together with Print, starting at once. Null ends the
// coupling.
void TfrmGenericParameters::SetNextButton(QAbstractButton* next) {
  next_ = next;
  UpdatePrintButton();
}

// Does nothing unless a row is being edited or inserted. An exception from Post goes on to the
// caller, and the click handlers and PostEdits run this under ui::Guard.
void TfrmGenericParameters::SaveChanges() {
  data::DataSet* ds = ui_.dbgMain->GetDataSet();
  if (Editing(ds)) ds->Post();
}

// True means no exception occurred, including when there was nothing to post; a failing post
// leaves the flag false.
bool TfrmGenericParameters::PostEdits() {
  bool stored = false;
  ui::Guard([&] {
    SaveChanges();
    stored = true;
  });
  return stored;
}

// Printing needs an open data set with something in it. During an insert the first test fails, so
// the record count decides, and at a count of 0 the button comes on once the first column holds
// text other than blanks.
void TfrmGenericParameters::UpdatePrintButton() {
  data::DataSet* ds = ui_.dbgMain->GetDataSet();
  bool enabled = false;
  if (ds && ds->Active()) {
    enabled = !ds->IsEmpty() && ds->State() != data::DataSetState::kInsert;
    if (!enabled) {
      const data::Field* first = ui_.dbgMain->ColumnField(0);
      enabled = ds->RecordCount() > 0 || (first && !first->AsString().trimmed().isEmpty());
    }
  }
  ui_.btnPrint->setEnabled(enabled);
  if (next_) next_->setEnabled(enabled);
}

std::unique_ptr<forms::TppGridReport> TfrmGenericParameters::BuildPrint() {
  return forms::BuildGridReport(ui_.dbgMain, print_title_);
}

void TfrmGenericParameters::showEvent(QShowEvent* event) {
  forms::TfrmGenericChild::showEvent(event);
  data::DataSource* source = ui_.dbgMain->GetDataSource();
  // The source is known only after the derived constructor has bound the grid, so the navigator
  // gets it here.
  ui_.dbnMain->SetDataSource(source);
  ui_.dbnMain->Button(ui::NavButton::kInsert)
      ->setToolTip(QStringLiteral("Add \r\n") + record_noun_);
  ui_.dbnMain->Button(ui::NavButton::kDelete)
      ->setToolTip(QStringLiteral("Delete \r\n") + record_noun_);
  ui_.btnPrint->setToolTip(QStringLiteral("Print ") + print_title_);
  // The page can be shown many times, and the flag keeps it to one handler. The returned handle is
  // kept because the handler captures this page and the destructor has to remove it.
  if (print_follows_data_ && source && !data_change_added_) {
    data_change_ = source->OnDataChange.Add([this](data::Field*) { UpdatePrintButton(); });
    data_change_added_ = true;
  }
  // The handler reports later changes only, so the present state is applied directly. Pages that
  // do not follow the data are refreshed here too.
  UpdatePrintButton();
}

void TfrmGenericParameters::hideEvent(QHideEvent* event) {
  forms::TfrmGenericChild::hideEvent(event);
  // Moving to another page posts the pending row, while a hide by the window system, such as
  // minimising, leaves it in edit.
  if (!event->spontaneous()) PostEdits();
}

void TfrmGenericParameters::resizeEvent(QResizeEvent* event) {
  forms::TfrmGenericChild::resizeEvent(event);
  FitColumns();
}

void TfrmGenericParameters::FitColumns() { ui_.dbgMain->FitGrid(); }

void TfrmGenericParameters::btnPrintClick() {
  // Posted first so that the pending row is stored before printing; if the post throws, nothing is
  // printed.
  SaveChanges();
  forms::PrintGrid(this, ui_.dbgMain, print_title_);
}

void TfrmGenericParameters::btnSaveClick() { SaveChanges(); }

}  // namespace admin
