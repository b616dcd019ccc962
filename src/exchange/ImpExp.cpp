/*
 * Lets the user export one location's data to a packet file or import such a packet, on two
 * stacked pages sharing one Go button. The constructor builds both pages, and FormCreate then
 * fills them from the program's settings file and the location table. Go acts on whichever page is
 * showing: it stores that page's entries as the next defaults, passes the work to the export or
 * import data module under a busy cursor, and reports the result. An import that brought in
 * employees also refreshes the open employee list.
 */
#include "exchange/ImpExp.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/dmDBF.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "data/data.h"
#include "employees/employees.h"
#include "exchange/Import.h"
#include "exchange/dmExport.h"
#include "exchange/dmImport.h"
#include "exchange/exchange.h"
#include "ui/application.h"
#include "ui/base/ini.h"
#include "ui/busycursor.h"

namespace exchange {
namespace {

// FormCreate reads these sections and the two Go actions write them, so a change made on one side
// only would bring back the defaults.
constexpr char kExportSection[] = "Export Settings";
constexpr char kImportSection[] = "Import Settings";

QLabel* Heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setBold(true);
  f.setPointSize(f.pointSize() + 4);
  label->setFont(f);
  return label;
}

// Adds a captioned path field with a browse button and returns the edit, which the caller keeps in
// ui_. `folder` chooses between a directory dialog and an open-file dialog.
QLineEdit* PathRow(QFormLayout* form, const QString& caption, const char* name, QWidget* parent,
                   bool folder) {
  auto* row = new QHBoxLayout;
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  auto* browse = new QToolButton(parent);
  browse->setText("...");
  QObject::connect(browse, &QToolButton::clicked, edit, [edit, folder, parent] {
    const QString path =
        folder ? QFileDialog::getExistingDirectory(parent, "Destination Directory", edit->text())
               : QFileDialog::getOpenFileName(parent, "File to Import", edit->text(),
                                              "Kiv Data Transfer Files (*.XML *.xml)");
    // A cancelled dialog returns an empty string, and the path already entered stays.
    if (!path.isEmpty()) edit->setText(path);
  });
  row->addWidget(edit, 1);
  row->addWidget(browse);
  form->addRow(caption, row);
  return edit;
}

}  // namespace

TfrmImpExp::TfrmImpExp(QWidget* parent) : forms::TfrmGenericChild(parent) {
  setObjectName("frmImpExp");
  setContextMenuPolicy(Qt::NoContextMenu);
  auto* root = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  // Takes the pointer by reference, so each call fills the matching ui_ field.
  const auto button = [&](QToolButton*& b, const char* name, const QString& text,
                          const QString& hint) {
    b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setMinimumWidth(90);
    bar->addWidget(b);
  };
  button(ui_.btnImport, "btnImport", "&Import", "Import Data");
  button(ui_.btnExport, "btnExport", "&Export", "Export Data");
  button(ui_.btnGo, "btnGo", "&Go", "Go");
  bar->addStretch(1);
  root->addLayout(bar);
  ui_.pcMain = new QStackedWidget(this);
  ui_.tsExport = BuildExportPage();
  ui_.tsImport = BuildImportPage();
  ui_.pcMain->addWidget(ui_.tsExport);
  ui_.pcMain->addWidget(ui_.tsImport);
  root->addWidget(ui_.pcMain, 1);
  const auto show_import = [this] { ui_.pcMain->setCurrentWidget(ui_.tsImport); };
  const auto show_export = [this] { ui_.pcMain->setCurrentWidget(ui_.tsExport); };
  connect(ui_.btnImport, &QToolButton::clicked, this, show_import);
  connect(ui_.btnExport, &QToolButton::clicked, this, show_export);
  connect(ui_.btnGo, &QToolButton::clicked, this, [this] { ui::Guard([this] { btnGoClick(); }); });
  connect(new QShortcut(QKeySequence("Alt+I"), this), &QShortcut::activated, this, show_import);
  connect(new QShortcut(QKeySequence("Alt+E"), this), &QShortcut::activated, this, show_export);
  // Comes last because it sets values in widgets of both pages.
  FormCreate();
}

TfrmImpExp::~TfrmImpExp() = default;

QWidget* TfrmImpExp::BuildExportPage() {
  auto* page = new QWidget(this);
  auto* col = new QVBoxLayout(page);
  col->addWidget(Heading("Kiv 2000 Export", page));
  auto* form = new QFormLayout;
  ui_.edDirectory = PathRow(form, "Destination Directory", "edDirectory", page, true);
  ui_.dtpFrom = new QDateEdit(page);
  ui_.dtpFrom->setObjectName("dtpFrom");
  ui_.dtpTo = new QDateEdit(page);
  ui_.dtpTo->setObjectName("dtpTo");
  for (QDateEdit* d : {ui_.dtpFrom, ui_.dtpTo}) d->setCalendarPopup(true);
  form->addRow("Timesheets from", ui_.dtpFrom);
  form->addRow("To", ui_.dtpTo);
  ui_.cmbLocation = new QComboBox(page);
  ui_.cmbLocation->setObjectName("cmbLocation");
  ui_.lblLocation = new QLabel("Location", page);
  form->addRow(ui_.lblLocation, ui_.cmbLocation);
  col->addLayout(form);
  col->addStretch(1);
  return page;
}

QWidget* TfrmImpExp::BuildImportPage() {
  auto* page = new QWidget(this);
  auto* col = new QVBoxLayout(page);
  col->addWidget(Heading("Kiv 2000 Import", page));
  auto* form = new QFormLayout;
  ui_.fneImport = PathRow(form, "File to Import", "fneImport", page, false);
  col->addLayout(form);
  ui_.lblImporting = new QLabel("Importing", page);
  ui_.pbImport = new QProgressBar(page);
  ui_.pbImport->setObjectName("pbImport");
  col->addWidget(ui_.lblImporting);
  col->addWidget(ui_.pbImport);
  // The progress widgets stay hidden until ImportPacket shows them.
  ui_.lblImporting->hide();
  ui_.pbImport->hide();
  col->addStretch(1);
  return page;
}

void TfrmImpExp::FormCreate() {
  // Deliberately not TfrmGenericChild::FormCreate(): the date pickers keep their own settings.
  ui_.pcMain->setCurrentWidget(ui_.tsExport);
  const ui::IniFile ini(ProgramSettingsFile());
  const QDate today = QDate::currentDate();
  ui_.edDirectory->setText(ini.ReadString(kExportSection, "Export Directory", QDir::homePath()));
  ui_.dtpFrom->setDate(ini.ReadDate(kExportSection, "Timesheet Start", today));
  ui_.dtpTo->setDate(ini.ReadDate(kExportSection, "Timesheet End", today));
  ui_.fneImport->setText(ini.ReadString(kImportSection, "Import File", QString()));
  // Must exist before FillLocations, which reads the location table through it.
  DataModule = std::make_unique<core::TDBFDataModule>();
  FillLocations();
  QString format = QLocale().dateFormat(QLocale::ShortFormat);
  // Shows the century where the system's short format has a two-digit year: dd/MM/yy becomes
  // dd/MM/yyyy. A format that already has four digits is left alone, since the replacement would
  // double them.
  if (!format.toUpper().contains("YYYY")) format.replace("yy", "yyyy");
  for (QDateEdit* d : {ui_.dtpFrom, ui_.dtpTo}) d->setDisplayFormat(format);
}

// A DefaultLocation of 0 offers every location. Any other value lists just that one and hides the
// choice; the combo box makes its first item current, so ExportLocation can still read the code
// from the hidden box. If no row has that code the box stays empty and the export stops with its
// message.
void TfrmImpExp::FillLocations() {
  const int site = core::GlobalSettings().DefaultLocation;
  data::Table& loc = DataModule->tblLocation;
  loc.EnsureOpen();
  std::vector<std::pair<QString, int>> rows;
  loc.ForEachRow([&] {
    const int code = int(loc.FieldByName("LOC_CODE").AsInteger());
    if (site == 0 || code == site) rows.emplace_back(loc.FieldByName("LOC_DESC").AsString(), code);
  });
  // Pairs sort by description and then by code, so two locations both called Depot with codes 8
  // and 3 appear as 3, 8.
  std::sort(rows.begin(), rows.end());
  ui_.cmbLocation->clear();
  for (const auto& [desc, code] : rows) ui_.cmbLocation->addItem(desc, code);
  ui_.lblLocation->setVisible(site == 0);
  ui_.cmbLocation->setVisible(site == 0);
}

// Puts the cursor into the path field of the page that is showing.
void TfrmImpExp::showEvent(QShowEvent* event) {
  TfrmGenericChild::showEvent(event);
  if (ui_.pcMain->currentWidget() == ui_.tsExport)
    ui_.edDirectory->setFocus();
  else
    ui_.fneImport->setFocus();
}

void TfrmImpExp::btnGoClick() {
  if (ui_.pcMain->currentWidget() == ui_.tsImport)
    ImportPacket();
  else
    ExportLocation();
}

// The entries are stored before anything is checked, so they are remembered even when the export
// then fails.
void TfrmImpExp::ExportLocation() {
  ui::IniFile ini(ProgramSettingsFile());
  (void)ini.WriteString(kExportSection, "Export Directory", ui_.edDirectory->text());
  (void)ini.WriteDate(kExportSection, "Timesheet Start", ui_.dtpFrom->date());
  (void)ini.WriteDate(kExportSection, "Timesheet End", ui_.dtpTo->date());
  if (ui_.cmbLocation->currentIndex() < 0)
    throw data::Exception("Choose the location to export first.");
  // The location code travels as the item's data; the visible text is only the description.
  const int code = ui_.cmbLocation->currentData().toInt();
  data::Table& loc = DataModule->tblLocation;
  // The packet's file name is made from the location's abbreviation and the chosen directory.
  const QString abbreviate = loc.Lookup("LOC_CODE", {code}, "ABBREVIATE").toString();
  const QString file = PacketFileName(ui_.edDirectory->text(), abbreviate);
  // Declared outside the block so that the busy cursor ends before the message opens while the
  // count is still at hand.
  int count = 0;
  {
    ui::BusyCursor busy;
    count = TExportDataModule().ExportLocation(code, ui_.dtpFrom->date(), ui_.dtpTo->date(), file);
  }
  core::RoutineLibrary().InfoMsg(QStringLiteral("Exported %1 employee records to %2")
                                     .arg(count)
                                     .arg(QDir::toNativeSeparators(file)));
  // Reached only after the export returned without an exception, so a failed export leaves no
  // audit entry here.
  DataModule->WriteAudit(
      QStringLiteral("Exported data for %1").arg(ui_.cmbLocation->currentText().trimmed()));
}

// Imports the chosen packet, showing progress meanwhile, and reports the number of employees
// together with any problems the importer collected.
void TfrmImpExp::ImportPacket() {
  ui_.lblImporting->show();
  ui_.pbImport->show();
  ui_.pbImport->setValue(0);
  ui::IniFile ini(ProgramSettingsFile());
  (void)ini.WriteString(kImportSection, "Import File", ui_.fneImport->text());
  // Outlives the block below, where the importer and the busy cursor end before the report is
  // shown.
  PacketImportResult result;
  {
    ui::BusyCursor busy;
    TImportDataModule importer(*DataModule);
    importer.OnProgress = [this](int done, int total) {
      // The maximum is set on each call because the total comes from the importer; it goes first
      // so that the value falls within the bar's range.
      ui_.pbImport->setMaximum(total);
      ui_.pbImport->setValue(done);
    };
    result = importer.ImportPacket(ui_.fneImport->text());
  }
  ui_.lblImporting->hide();
  ui_.pbImport->hide();
  // Only a count of exactly 1 takes the singular; 0 reads "0 employee records".
  QString text = result.employees == 1
                     ? QStringLiteral("Imported %1 employee record").arg(result.employees)
                     : QStringLiteral("Imported %1 employee records").arg(result.employees);
  if (!result.problems.isEmpty()) text += "\n\n" + result.problems.join("\n");
  core::RoutineLibrary().InfoMsg(text);
  // Problems alone do not trigger a refresh; at least one employee must have been imported.
  if (result.employees > 0) employees::RefreshEmployeeList();
}

}  // namespace exchange
