/*
 * Lets the user describe a text file as start and length spans per field, import it through one
 * TImportRun, then correct and reprocess the rows that failed. The constructor builds the widgets
 * first and calls FormCreate last; that reads the stored settings, creates run_ and binds grids
 * and lookups to its data module, so the page builders cannot use run_. Toolbar actions share one
 * wrapper that guards them and then refreshes the button states. An import copies the controls
 * into the run's settings, takes the change handlers off the review table, runs, and opens the
 * errors page if the run reports rows to review. Handlers on table fields last as long as their
 * handles in marker_handles_ and mapping_handles_.
 */
#include "exchange/Import.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/dmDBF.h"
#include "core/funlib.h"
#include "data/data.h"
#include "employees/employees.h"
#include "exchange/exchange.h"
#include "exchange/importrun.h"
#include "ui/application.h"
#include "ui/busycursor.h"
#include "ui/dbgrid.h"

namespace exchange {
namespace {

// Used by both the error grid's cell colouring and the legend under it, so a change here keeps the
// two in step.
const QColor kLightRed(255, 224, 224);
const QColor kLightBlue(224, 224, 255);
const QColor kLightGreen(224, 255, 224);

// The size is taken relative to the label's own font, so a 9 point font gives a bold 13 point
// heading.
QLabel* Heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setBold(true);
  f.setPointSize(f.pointSize() + 4);
  label->setFont(f);
  return label;
}

QLabel* Legend(const QString& text, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Without this a child label leaves its background to the parent, and the colour set in the
  // palette below would not show.
  label->setAutoFillBackground(true);
  label->setFrameShape(QFrame::Panel);
  label->setAlignment(Qt::AlignCenter);
  label->setMinimumWidth(110);
  QPalette p = label->palette();
  p.setColor(QPalette::Window, colour);
  // Text is fixed to black because the legend colours are light; a dark theme's pale text would be
  // hard to read on them.
  p.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(p);
  return label;
}

// Separates imported data from bookkeeping: the DUMPED flag, the reason column and computed fields
// are left out. Both the column list and the marker handlers rely on it, so a change to DUMPED
// does not receive a "]" prefix.
bool IsReviewDataColumn(const data::Field& f) {
  return f.FieldName().compare("DUMPED", Qt::CaseInsensitive) != 0 &&
         f.FieldName().compare(kReasonColumn, Qt::CaseInsensitive) != 0 && !f.IsComputed();
}

}  // namespace

TfrmImport::TfrmImport(QWidget* parent) : forms::TfrmGenericChild(parent) {
  setObjectName("frmImport");
  auto* root = new QVBoxLayout(this);
  auto* bar = new QWidget(this);
  BuildToolbar(bar);
  root->addWidget(bar);
  ui_.pcMain = new QStackedWidget(this);
  ui_.tsLayout = BuildLayoutPage();
  ui_.tsErrors = BuildErrorsPage();
  ui_.tsParams = BuildParamsPage();
  ui_.tsOptions = BuildOptionsPage();
  ui_.tsSource = BuildSourcePage();
  for (QWidget* page : {ui_.tsLayout, ui_.tsErrors, ui_.tsParams, ui_.tsOptions, ui_.tsSource})
    ui_.pcMain->addWidget(page);
  root->addWidget(ui_.pcMain, 1);
  root->addWidget(BuildProgressPanel());
  // Must stay last, as it fills the controls made above. Called from a constructor, it resolves to
  // this class's version, not to an override in a derived class.
  FormCreate();
}

TfrmImport::~TfrmImport() {
  // Handlers are released explicitly while run_ and its tables still exist, so the result does not
  // depend on the order in which the members are declared.
  marker_handles_.clear();
  mapping_handles_.clear();
}

void TfrmImport::BuildToolbar(QWidget* bar) {
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  // Takes the member pointer by reference so that it can store the new button in ui_. The action
  // is copied into the connected lambda, because this parameter is gone by the time of a click.
  const auto button = [&](QToolButton*& b, const char* name, const QString& text,
                          const QString& hint, std::function<void()> action) {
    b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumWidth(90);
    connect(b, &QToolButton::clicked, this, [this, action] {
      ui::Guard([&] {
        action();
        // Inside the guard and after the action, so the states reflect what the action did; an
        // action that throws skips this refresh.
        UpdateButtons();
      });
    });
    row->addWidget(b);
  };
  button(ui_.btnImport, "btnImport", "&Import", "Import Data", [this] { btnImportClick(); });
  button(ui_.btnErrors, "btnErrors", "View &Errors", "View Errors", [this] { ShowReviewPage(); });
  button(ui_.btnParameters, "btnParameters", "&Parameters", "Link Codes to Parameters", [this] {
    ShowPage(ui_.tsParams);
    ui_.lvParams->setCurrentRow(0);
    // Called directly because setCurrentRow(0) emits no signal when row 0 is already current, as
    // on a second visit to the page.
    ShowMappingTable(0);
  });
  button(ui_.btnReprocess, "btnReprocess", "&Reprocess Errors", "Repeat", [this] { Reprocess(); });
  button(ui_.btnOptions, "btnOptions", "&Options", "Calendar", [this] {
    ShowPage(ui_.tsOptions);
    if (ui_.cmbDateFormat->currentIndex() < 0) ui_.cmbDateFormat->setCurrentIndex(0);
  });
  button(ui_.btnText, "btnText", "View &Source File",
         "View source text file\nand set up import structure", [this] { btnTextClick(); });
  row->addStretch(1);
}

QWidget* TfrmImport::BuildLayoutPage() {
  auto* page = new QWidget(this);
  auto* col = new QVBoxLayout(page);
  col->addWidget(Heading("Import", page));
  auto* file_row = new QHBoxLayout;
  file_row->addWidget(new QLabel("Filename", page));
  ui_.fneFilename = new QLineEdit(page);
  ui_.fneFilename->setObjectName("fneFilename");
  file_row->addWidget(ui_.fneFilename, 1);
  auto* browse = new QToolButton(page);
  browse->setText("...");
  connect(browse, &QToolButton::clicked, this, [this] {
    const QString file = QFileDialog::getOpenFileName(this, "Filename", ui_.fneFilename->text());
    // A cancelled dialog returns an empty string, which leaves the typed path as it was.
    if (!file.isEmpty()) ui_.fneFilename->setText(file);
  });
  file_row->addWidget(browse);
  col->addLayout(file_row);
  ui_.dbgLayout = new ui::DBGrid(page);
  ui_.dbgLayout->setObjectName("dbgLayout");
  ui_.dbgLayout->SetRowKeys(true);
  // Not added to the layout: FormCreate hands it to the grid along with the Descript column.
  ui_.dblcField = new ui::DBLookupCombo(page);
  ui_.dblcField->setObjectName("dblcField");
  col->addWidget(ui_.dbgLayout, 1);
  connect(ui_.fneFilename, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
  connect(ui_.dbgLayout, &ui::DBGrid::columnEntered, this, [this] { UpdateButtons(); });
  return page;
}

QWidget* TfrmImport::BuildErrorsPage() {
  auto* page = new QWidget(this);
  auto* col = new QVBoxLayout(page);
  col->addWidget(Heading("Errors", page));
  ui_.dbgErrors = new ui::DBGrid(page);
  ui_.dbgErrors->setObjectName("dbgErrors");
  ui_.dbgErrors->installEventFilter(this);
  // Later tests override earlier ones. A dumped row starts out blue, yet a cell in it marked ")"
  // turns red and one marked "]" turns green; the highlight comes last and wins over them. A "}"
  // mark counts only when the row is not dumped.
  ui_.dbgErrors->OnCellColor = [this](int row, int column, QColor* bg, QColor* text) {
    // The column number counts visible columns, not table fields, so the field name has to be
    // looked up here.
    const auto columns = ui_.dbgErrors->VisibleColumns();
    if (column < 0 || column >= int(columns.size())) return;
    const QString cell =
        ui_.dbgErrors->FieldValue(row, columns[size_t(column)].fieldName).toString();
    const bool dumped = ui_.dbgErrors->FieldValue(row, "DUMPED").toString() == "Y";
    const QColor normal_text = palette().color(QPalette::WindowText);
    if (dumped) {
      *bg = kLightBlue;
      *text = normal_text;
    } else if (HasMarker(cell, "}")) {
      *bg = kLightRed;
      *text = normal_text;
    }
    if (HasMarker(cell, ")")) *bg = kLightRed, *text = normal_text;
    if (HasMarker(cell, "]")) *bg = kLightGreen, *text = normal_text;
    if (ui_.dbgErrors->IsHighlighted(row, column)) {
      *bg = palette().color(QPalette::Highlight);
      *text = palette().color(QPalette::HighlightedText);
    }
  };
  // Markers colour a cell; its text is shown without them.
  ui_.dbgErrors->OnCellText = [](int, int, const QString& text) { return StripMarker(text); };
  col->addWidget(ui_.dbgErrors, 1);
  return page;
}

QWidget* TfrmImport::BuildParamsPage() {
  auto* page = new QWidget(this);
  auto* col = new QVBoxLayout(page);
  col->addWidget(Heading("Link Parameters", page));
  auto* row = new QHBoxLayout;
  ui_.lvParams = new QListWidget(page);
  ui_.lvParams->setObjectName("lvParams");
  // Items are added in MappingDefs() order, which makes the row number usable as the index that
  // ShowMappingTable expects.
  for (const MappingDef& m : MappingDefs()) ui_.lvParams->addItem(m.item);
  ui_.lvParams->setFixedWidth(140);
  row->addWidget(ui_.lvParams);
  ui_.dbgParams = new ui::DBGrid(page);
  ui_.dbgParams->setObjectName("dbgParams");
  ui_.dbgParams->SetRowKeys(true);
  ui_.dbluParams = new ui::DBLookupCombo(page);
  ui_.dbluParams->setObjectName("dbluParams");
  row->addWidget(ui_.dbgParams, 1);
  col->addLayout(row, 1);
  connect(ui_.lvParams, &QListWidget::currentRowChanged, this,
          [this](int index) { ui::Guard([&] { ShowMappingTable(index); }); });
  ui_.dbgParams->installEventFilter(this);
  return page;
}

QWidget* TfrmImport::BuildOptionsPage() {
  auto* page = new QWidget(this);
  auto* col = new QVBoxLayout(page);
  col->addWidget(Heading("Options", page));
  ui_.cbSimulated = new QCheckBox("Simulated Import", page);
  ui_.cbSimulated->setObjectName("cbSimulated");
  ui_.cbSkipFirst = new QCheckBox("Skip first line (Column Headings)", page);
  ui_.cbSkipFirst->setObjectName("cbSkipFirst");
  auto* form = new QFormLayout;
  ui_.cmbDateFormat = new QComboBox(page);
  ui_.cmbDateFormat->setObjectName("cmbDateFormat");
  ui_.cmbDateFormat->addItems(DateFormatItems());
  ui_.edOther = new QLineEdit(page);
  ui_.edOther->setObjectName("edOther");
  ui_.lblOther = new QLabel("Other", page);
  form->addRow("Date Format", ui_.cmbDateFormat);
  form->addRow(ui_.lblOther, ui_.edOther);
  col->addWidget(ui_.cbSimulated);
  col->addWidget(ui_.cbSkipFirst);
  col->addLayout(form);
  col->addStretch(1);
  // Connected to clicked, which setChecked does not emit; FormCreate therefore calls
  // ShowImportMode itself after loading the setting.
  connect(ui_.cbSimulated, &QCheckBox::clicked, this, [this] { ShowImportMode(); });
  // textEdited fires for typing and not for setText, so replacing the text here does not call the
  // handler again.
  connect(ui_.edOther, &QLineEdit::textEdited, this, [this](const QString& text) {
    // setText moves the cursor to the end. Restoring the position lets the user go on typing in
    // the middle of a mask.
    const int pos = ui_.edOther->cursorPosition();
    ui_.edOther->setText(text.toUpper());
    ui_.edOther->setCursorPosition(pos);
  });
  // Choices 0 to 2 copy their mask into edOther and hide it; choice 3 shows the box and keeps its
  // text. The mask in force is thus in edOther either way, which is where ReadControls takes it
  // from. Index -1 hides the box and changes no text.
  connect(ui_.cmbDateFormat, &QComboBox::currentIndexChanged, this, [this](int index) {
    const bool other = index == 3;
    if (index >= 0 && index < 3) ui_.edOther->setText(PredefinedDateMasks()[index]);
    ui_.edOther->setVisible(other);
    ui_.lblOther->setVisible(other);
  });
  return page;
}

QWidget* TfrmImport::BuildSourcePage() {
  auto* page = new QWidget(this);
  auto* col = new QVBoxLayout(page);
  col->addWidget(Heading("Source File", page));
  auto* row = new QHBoxLayout;
  ui_.lblStartPos = new QLabel("1", page);
  ui_.lblStartPos->setObjectName("lblStartPos");
  ui_.lblLength = new QLabel("0", page);
  ui_.lblLength->setObjectName("lblLength");
  row->addWidget(new QLabel("Start Position", page));
  row->addWidget(ui_.lblStartPos);
  row->addSpacing(20);
  row->addWidget(new QLabel("Length", page));
  row->addWidget(ui_.lblLength);
  row->addStretch(1);
  col->addLayout(row);
  ui_.memSource = new QPlainTextEdit(page);
  ui_.memSource->setObjectName("memSource");
  ui_.memSource->setReadOnly(true);
  // One file line stays one display line; with the fixed-pitch font below, the columns of the
  // records line up vertically.
  ui_.memSource->setLineWrapMode(QPlainTextEdit::NoWrap);
  ui_.memSource->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QFont mono("Courier New");
  mono.setStyleHint(QFont::TypeWriter);
  mono.setFixedPitch(true);
  ui_.memSource->setFont(mono);
  // Replaces the standard context menu with pmFields, whose entries FormCreate adds from the
  // import field table.
  ui_.memSource->setContextMenuPolicy(Qt::CustomContextMenu);
  ui_.pmFields = new QMenu(page);
  connect(ui_.memSource, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ui_.pmFields->popup(ui_.memSource->mapToGlobal(at)); });
  col->addWidget(ui_.memSource, 1);
  // The selection is polled rather than followed by signal. ShowPage starts the timer for the
  // source page and stops it for the others.
  ui_.tmrPosition = new QTimer(page);
  ui_.tmrPosition->setInterval(300);
  connect(ui_.tmrPosition, &QTimer::timeout, this, [this] { ShowSelection(); });
  return page;
}

QWidget* TfrmImport::BuildProgressPanel() {
  ui_.panProgress = new QWidget(this);
  auto* grid = new QGridLayout(ui_.panProgress);
  // Each counter takes two grid columns, caption then value: "Errors" with column 2 lands in grid
  // columns 4 and 5. Four counters fill eight columns, the span given to the legend row.
  const auto counter = [&](QLabel*& label, const char* name, const QString& caption, int column) {
    grid->addWidget(new QLabel(caption, ui_.panProgress), 0, column * 2);
    label = new QLabel("0", ui_.panProgress);
    label->setObjectName(name);
    label->setMinimumWidth(50);
    grid->addWidget(label, 0, column * 2 + 1);
  };
  counter(ui_.lblProcessed, "lblProcessed", "Processed", 0);
  counter(ui_.lblImported, "lblImported", "Imported", 1);
  counter(ui_.lblErrors, "lblErrors", "Errors", 2);
  counter(ui_.lblDumped, "lblDumped", "Dumped", 3);
  auto* legend = new QHBoxLayout;
  ui_.panError = Legend("Error", kLightRed, ui_.panProgress);
  ui_.panDumped = Legend("Dumped Record", kLightBlue, ui_.panProgress);
  ui_.panChanged = Legend("Changed by User", kLightGreen, ui_.panProgress);
  for (QLabel* l : {ui_.panError, ui_.panDumped, ui_.panChanged}) legend->addWidget(l);
  legend->addStretch(1);
  grid->addLayout(legend, 1, 0, 1, 8);
  grid->addWidget(new QLabel("Progress", ui_.panProgress), 2, 0);
  ui_.pbProgress = new QProgressBar(ui_.panProgress);
  ui_.pbProgress->setObjectName("pbProgress");
  ui_.pbProgress->setMaximum(1);
  ui_.pbProgress->setValue(0);
  grid->addWidget(ui_.pbProgress, 2, 1, 1, 7);
  // Stays hidden until the first import or reprocess shows it.
  ui_.panProgress->hide();
  return ui_.panProgress;
}

void TfrmImport::FormCreate() {
  TfrmGenericChild::FormCreate();
  const ImportSettings s = ImportSettings::Read(ProgramSettingsFile());
  // Clearing the index first makes the next call a real change. The combo box already stands at 0
  // after being filled, so a stored 0 would otherwise emit nothing and the "Other" box would stay
  // visible.
  ui_.cmbDateFormat->setCurrentIndex(-1);
  ui_.cmbDateFormat->setCurrentIndex(std::clamp(s.PredefinedDateFormat, 0, 3));
  // Follows the index change because that handler may write edOther. For choice 3 the handler
  // supplies no text, so the stored mask has to come from here.
  ui_.edOther->setText(s.DateFormat);
  ui_.cbSimulated->setChecked(s.SimulatedImport);
  ui_.fneFilename->setText(s.DataFile);
  ui_.cbSkipFirst->setChecked(s.SkipFirstLine);
  ShowPage(ui_.tsLayout);
  run_ = std::make_unique<TImportRun>();
  core::TDBFDataModule& dm = run_->DataModule();
  run_->OnRecord = [this] {
    ShowCounters();
    ui_.pbProgress->setValue(ui_.pbProgress->value() + 1);
    // Letting events through on every 50th record keeps the window painted without slowing each
    // record. User input is excluded, so a click cannot start a second run inside this one.
    if (run_->ProcessedCount % 50 == 0)
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  run_->OnProgressMaximum = [this](int maximum) {
    // A maximum of 0 would animate the bar as busy: an idle bar is empty.
    ui_.pbProgress->setMaximum(std::max(1, maximum));
    ui_.pbProgress->setValue(0);
  };
  ui_.dblcField->SetListSource(&dm.tblImpField, "FIELD_ID", "DESCRIPT");
  ui_.dblcField->SetDataSource(&dm.dsImport);
  ui_.dblcField->SetDataField("FIELD");
  ui_.dbgLayout->SetDataSource(&dm.dsImport);
  ui_.dbgLayout->horizontalHeader()->setStretchLastSection(true);
  ui_.dbgLayout->SetColumns({{"FROM", "Start Pos", 10},
                             {"LENGTH", "Length", 8},
                             {"Descript", "Field", 30, false, ui_.dblcField}});
  ui_.dbgErrors->SetDataSource(&dm.dsImErrors);
  // Builds one menu entry per import field. The id is read now and captured by value, because the
  // table's current row moves on before the entry is chosen.
  dm.tblImpField.ForEachRow([&] {
    QAction* item = ui_.pmFields->addAction(dm.tblImpField.FieldByName("DESCRIPT").AsString());
    const int id = int(dm.tblImpField.FieldByName("FIELD_ID").AsInteger());
    connect(item, &QAction::triggered, this,
            [this, id] { ui::Guard([&] { AssignFieldFromSelection(id); }); });
  });
  ShowImportMode();
  UpdateButtons();
}

void TfrmImport::showEvent(QShowEvent* event) {
  TfrmGenericChild::showEvent(event);
  ui_.fneFilename->setFocus();
  // After the browser has written its own heading for the page.
  QTimer::singleShot(0, this, [this] { ShowImportMode(); });
}

void TfrmImport::ShowImportMode() {
  // Climbs from parent to parent until one has a label named lblFormName somewhere below it. With
  // no such ancestor, as when the page stands alone, nothing happens.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* heading = w->findChild<QLabel*>("lblFormName")) {
      heading->setText(ui_.cbSimulated->isChecked() ? "Import (Simulated)" : "Import (Live)");
      return;
    }
  }
}

void TfrmImport::ShowPage(QWidget* page) {
  ui_.pcMain->setCurrentWidget(page);
  if (page == ui_.tsSource)
    ui_.tmrPosition->start();
  else
    ui_.tmrPosition->stop();
}

// Import has two roles. On the layout page it starts a run and needs layout rows and an existing
// file; on other pages it only leads back to the layout, so rows alone enable it.
void TfrmImport::UpdateButtons() {
  // FormCreate sets the file name before it creates run_, and that text change already arrives
  // here.
  if (!run_) return;
  const bool has_rows = !run_->DataModule().tblImport.IsEmpty();
  const bool file = QFileInfo(ui_.fneFilename->text()).isFile();
  const bool on_layout = ui_.pcMain->currentWidget() == ui_.tsLayout;
  ui_.btnReprocess->setVisible(ui_.pcMain->currentWidget() == ui_.tsErrors);
  ui_.btnImport->setEnabled(has_rows && (!on_layout || file));
  ui_.btnErrors->setEnabled(run_->ReviewExists());
  ui_.btnText->setEnabled(file);
}

// Also saves to the settings file before the run begins, so the choices are kept even if the run
// then fails.
void TfrmImport::ReadControls() {
  ImportSettings& s = run_->Settings;
  s.DateFormat = ui_.edOther->text();
  // An unselected combo box reports -1, which is stored as 0.
  s.PredefinedDateFormat = std::max(0, ui_.cmbDateFormat->currentIndex());
  s.SimulatedImport = ui_.cbSimulated->isChecked();
  s.DataFile = ui_.fneFilename->text();
  s.SkipFirstLine = ui_.cbSkipFirst->isChecked();
  s.Write(ProgramSettingsFile());
}

void TfrmImport::ShowCounters() {
  ui_.lblProcessed->setText(QString::number(run_->ProcessedCount));
  ui_.lblImported->setText(QString::number(run_->ImportedCount));
  ui_.lblErrors->setText(QString::number(run_->ErrorCount));
  ui_.lblDumped->setText(QString::number(run_->DumpedCount));
}

void TfrmImport::btnImportClick() {
  if (ui_.pcMain->currentWidget() == ui_.tsLayout)
    RunImport();
  else
    ShowPage(ui_.tsLayout);
}

void TfrmImport::RunImport() {
  ReadControls();
  ui_.dbgErrors->SetColumns({});
  // The run may write review fields too; with the handlers still on, its own values would be
  // marked as changed by the user.
  DetachMarkers();
  ui_.panProgress->show();
  bool review = false;
  {
    // The inner scope ends the busy cursor before the review page is prepared.
    ui::BusyCursor busy;
    review = run_->RunImport();
  }
  ShowCounters();
  if (review) ShowReviewPage();
  if (run_->ImportedCount > 0) employees::RefreshEmployeeList();
}

void TfrmImport::ShowReviewPage() {
  ShowPage(ui_.tsErrors);
  // Needed before the Spec lookups below, which supply the captions.
  run_->BuildFieldSpecs();
  data::Table& review = run_->ReviewTable();
  std::vector<ui::GridColumn> columns;
  // With no open review table the column list stays empty and the grid is cleared.
  if (review.Active()) {
    for (int i = 0; i < review.FieldCount(); ++i) {
      const data::Field& f = review.FieldAt(i);
      // Leaves out bookkeeping fields and fields of size 1 or less.
      if (!IsReviewDataColumn(f) || f.Size() <= 1) continue;
      const TImportFieldSpec* layout_field = run_->Spec(f.FieldName());
      // Fields that have no layout entry fall back to their table name as caption.
      const QString caption = layout_field ? layout_field->Caption : f.FieldName();
      // Wide enough for data and caption: size 5 with an 8-letter caption gives max(5, 10) = 10.
      columns.push_back({f.FieldName(), caption, std::max(f.Size(), int(caption.size()) + 2)});
    }
    if (review.FindField(kReasonColumn))
      columns.push_back({kReasonColumn, "Reason", 30, false, nullptr, true});
    AttachMarkers();
    review.First();
  }
  ui_.dbgErrors->SetColumns(columns);
}

void TfrmImport::AttachMarkers() {
  // Dropping the old handles first keeps repeated visits to the page from stacking several
  // handlers on one field.
  marker_handles_.clear();
  data::Table& review = run_->DataModule().tblimErrors;
  if (!review.Active()) return;
  for (int i = 0; i < review.FieldCount(); ++i) {
    data::Field& f = review.FieldAt(i);
    if (!IsReviewDataColumn(f)) continue;
    marker_handles_.push_back(f.OnChange.Add([](data::Field& field) {
      const QString text = field.AsString();
      // Typing "Smith" stores "]Smith", which the grid paints green. The test also ends the
      // recursion: if this write raises OnChange again, the marker is found and nothing more is
      // added.
      if (!HasMarker(text, kAllMarkers)) field.SetAsString("]" + text);
    }));
  }
}

void TfrmImport::DetachMarkers() { marker_handles_.clear(); }

void TfrmImport::Reprocess() {
  ReadControls();
  ui_.panProgress->show();
  data::Table& review = run_->DataModule().tblimErrors;
  DetachMarkers();
  // Its destructor runs on an exception as well, so the grid is reconnected, the markers come back
  // and the counters show how far the run got.
  struct Restore {
    TfrmImport* page;
    data::Table& review;
    ~Restore() {
      // Controls are disabled only for an open table, so the state is checked before enabling
      // them.
      if (review.ControlsDisabled()) review.EnableControls();
      page->AttachMarkers();
      page->ShowCounters();
    }
  } restore{this, review};
  ui::BusyCursor busy;
  if (review.Active()) review.DisableControls();
  run_->Reprocess();
  if (run_->ImportedCount > 0) employees::RefreshEmployeeList();
}

void TfrmImport::ShowMappingTable(int index) {
  // An index outside the list, such as the -1 a list without a current row emits, falls back to
  // the first mapping.
  if (index < 0 || index >= int(MappingDefs().size())) index = 0;
  const MappingDef& m = MappingDefs()[size_t(index)];
  // A half-finished edit is posted while its table is still bound to the grid, before the switch
  // to another one.
  if (data::DataSet* shown = ui_.dbgParams->GetDataSet())
    if (shown->State() != data::DataSetState::kBrowse && shown->Active()) shown->Post();
  mapping_handles_.clear();
  ui_.dbluParams->SetDataSource(nullptr);
  ui_.dbgParams->SetDataSource(nullptr);
  data::Table& target = run_->TargetTable(m);
  target.EnsureOpen();
  data::Table& table = run_->MappingTable(m);
  table.EnsureOpen();
  core::TDBFDataModule& dm = run_->DataModule();
  // Parallel to MappingDefs(): the same index picks the definition and its data source. A new
  // mapping needs its source at the same position, or the grid would show another table.
  data::DataSource* const sources[] = {&dm.dsImDept, &dm.dsImGrade, &dm.dsImJobT,
                                       &dm.dsImLoc,  &dm.dsImMarit, &dm.dsImStat};
  data::DataSource* source = sources[index];
  for (const char* name : {"IN_USE", "DUMP", m.out_column}) {
    // The output column is told apart once here and passed as 4; MappingFieldChange tests for that
    // value alone, so 0 just means one of the two flags.
    const bool out = QLatin1String(name) == QLatin1String(m.out_column);
    mapping_handles_.push_back(table.FieldByName(name).OnChange.Add(
        [this, out](data::Field& f) { MappingFieldChange(f, out ? 4 : 0); }));
  }
  ui_.dbluParams->SetListSource(&target, m.target_code, m.target_desc);
  ui_.dbluParams->SetDropDownWidth(20 * fontMetrics().averageCharWidth());
  ui_.dbluParams->SetDataSource(source);
  ui_.dbluParams->SetDataField(m.out_column);
  ui_.dbgParams->SetDataSource(source);
  const QString label = m.label;
  ui_.dbgParams->SetColumns({{m.in_column, label + " in", m.in_width},
                             {"Descript", label + " out", 30, false, ui_.dbluParams},
                             {"IN_USE", "In Use", 6, true},
                             {"DUMP", "Dump", 6, true}});
  // Set last, so it changes only once the steps above have gone through.
  mapping_index_ = index;
}

// Keeps IN_USE and DUMP from both being "Y". Choosing a code above 0 sets IN_USE to "Y", whose own
// handler then sets DUMP to "N". Writing "N" matches no branch, so the chain ends there. Clearing
// the code to 0 leaves both flags alone.
void TfrmImport::MappingFieldChange(data::Field& field, int out_index) {
  data::DataSet& ds = field.OwnerDataSet();
  const QString value = field.AsString().toUpper();
  if (out_index == 4) {
    if (field.AsInteger() > 0) ds.FieldByName("IN_USE").SetAsString("Y");
  } else if (field.FieldName().compare("IN_USE", Qt::CaseInsensitive) == 0 && value == "Y") {
    ds.FieldByName("DUMP").SetAsString("N");
  } else if (field.FieldName().compare("DUMP", Qt::CaseInsensitive) == 0 && value == "Y") {
    ds.FieldByName("IN_USE").SetAsString("N");
  }
}

void TfrmImport::btnTextClick() {
  ShowPage(ui_.tsSource);
  QFile file(ui_.fneFilename->text());
  // If the file cannot be opened, the page still shows, with whatever text it held before.
  if (!file.open(QIODevice::ReadOnly)) return;
  // 16 shifted by 20 bits is 16,777,216 bytes; text beyond that is not displayed.
  constexpr qint64 kMaxShown = qint64(16) << 20;  // what the view loads of a file
  // Latin-1 turns each byte into exactly one character, so a column in the view matches a byte
  // position in the line. A multi-byte decoding could shift the columns.
  ui_.memSource->setPlainText(QString::fromLatin1(file.read(kMaxShown)));
}

void TfrmImport::ShowSelection() {
  const QTextCursor c = ui_.memSource->textCursor();
  // The text cursor gives its anchor only as an offset into the whole document; a second cursor
  // placed there converts it to a column within its line.
  QTextCursor anchor(ui_.memSource->document());
  anchor.setPosition(c.anchor());
  const SelectionSpan span = SpanOfSelection(anchor.positionInBlock(), c.positionInBlock());
  ui_.lblStartPos->setText(QString::number(span.from));
  ui_.lblLength->setText(QString::number(span.length));
}

void TfrmImport::AssignFieldFromSelection(int field_id) {
  const QTextCursor c = ui_.memSource->textCursor();
  QTextCursor anchor(ui_.memSource->document());
  anchor.setPosition(c.anchor());
  // A selection over several lines counts within the caret's line.
  const int anchor_col = anchor.blockNumber() == c.blockNumber() ? anchor.positionInBlock() : 0;
  const SelectionSpan span = SpanOfSelection(anchor_col, c.positionInBlock());
  data::Table& layout = run_->DataModule().tblImport;
  // A field already in the layout has its row changed instead of gaining a second one; only a new
  // row needs FIELD filled in.
  if (layout.Locate("FIELD", {field_id})) {
    layout.Edit();
  } else {
    layout.Append();
    layout.FieldByName("FIELD").SetAsInteger(field_id);
  }
  layout.FieldByName("FROM").SetAsInteger(span.from);
  layout.FieldByName("LENGTH").SetAsInteger(span.length);
  layout.Post();
  // The field menu does not pass through the toolbar wrapper, and the first layout row may be what
  // enables Import.
  UpdateButtons();
}

// Acts on the two grids that installed it, then passes the event on to the base class, so neither
// event is swallowed here.
bool TfrmImport::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_.dbgErrors && event->type() == QEvent::KeyRelease) {
    // The editor shows the bare value: its marker goes as soon as a key is released.
    if (auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
      // Focus may be in an unrelated line edit, so the editor must lie inside the error grid
      // before its first character is cut.
      if (ui_.dbgErrors->isAncestorOf(editor) && HasMarker(editor->text(), kAllMarkers))
        editor->setText(editor->text().mid(1));
    }
  }
  // Leaving the mapping grid saves a pending row. The guard is needed because an exception must
  // not travel out through Qt's event dispatch.
  if (watched == ui_.dbgParams && event->type() == QEvent::FocusOut) {
    ui::Guard([&] {
      if (data::DataSet* ds = ui_.dbgParams->GetDataSet())
        if (ds->Active() && ds->State() != data::DataSetState::kBrowse) ds->Post();
    });
  }
  return TfrmGenericChild::eventFilter(watched, event);
}

}  // namespace exchange
