// TfrmSetup: layout, the values shown, the checks and the saving of OK.
#include "admin/Setup.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QVBoxLayout>
#include <limits>

#include "core/dialogs.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "data/table.h"
#include "ui/application.h"
#include "ui/base/ini.h"
#include "ui/busycursor.h"

namespace admin {
namespace {

// TypedPort() accepts ports within these two bounds, and CheckSettings() puts them in its message.
// Since 0 lies outside the range, TypedPort() can return it to mean "no valid port".
constexpr int kFirstPort = 1;
constexpr int kLastPort = 65535;
constexpr int kCustomRole = Qt::UserRole + 1;

const QString kEmpNo = QStringLiteral("EMPNO");
const QString kFirstDay = QStringLiteral("FIRSTDAY");

struct NamedColour {
  const char* name;
  // 0x000080 (Maroon) therefore has 128 in red and nothing in green or blue.
  int value;  // blue, green, red from the high byte down
};

// The order here is the order in the drop-down. Each value must have the byte order that ToColor()
// unpacks, and must be unique, because ItemFor() finds an entry by its value alone.
constexpr NamedColour kNamedColours[] = {
    {"Black", 0x000000},  {"Maroon", 0x000080},  {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000},   {"Purple", 0x800080},  {"Teal", 0x808000},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},     {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},  {"White", 0xFFFFFF},
};

// True while a row holds changes not yet posted. Callers test this so that they neither call
// Edit() on a row already being edited nor Post() or Cancel() when nothing is pending.
bool Editing(const data::Table& table) {
  return table.State() == data::DataSetState::kEdit || table.State() == data::DataSetState::kInsert;
}

QString Key(const char* name) { return QString::fromLatin1(name); }

// A folder or file as the settings object reads it: relative to the settings
// file's folder, the folder itself when empty.
QString FromIniDir(const QString& text) {
  // An absolute path is kept and a relative one is joined to the base. With the base C:/App,
  // "../Data" becomes C:/Data once cleanPath() has removed the "..".
  const QString base = core::GlobalSettings().IniDir;
  if (text.isEmpty()) return base;
  return QDir::cleanPath(QDir(base).absoluteFilePath(text));
}

QIcon Swatch(const QColor& color) {
  QPixmap pixmap(16, 12);
  pixmap.fill(color);
  QPainter painter(&pixmap);
  painter.setPen(Qt::darkGray);
  // A one-pixel outline reaches one pixel beyond the size given to drawRect(), so the size is
  // reduced by one to keep the right and bottom edges inside the 16 by 12 pixmap. The grey frame
  // keeps White visible on a white list.
  painter.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
  return QIcon(pixmap);
}

// A button-face background for an edit the user cannot change, the window's
// colour otherwise.
void ShowEditable(QWidget* edit, bool editable) {
  QPalette palette = edit->palette();
  // The colour comes from the style's standard palette, not from the edit's own: after one call
  // the edit's Base may already be the button colour, and the normal one could not be recovered
  // from it.
  palette.setColor(QPalette::Base, edit->style()->standardPalette().color(
                                       editable ? QPalette::Base : QPalette::Button));
  edit->setPalette(palette);
}

// The row has no parent until the caller adds it to a form layout, which then takes it over. The
// edit gets all the spare width, and the zero margins keep it in line with the rows that have no
// button.
QHBoxLayout* WithButton(QWidget* edit, QToolButton* button) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(edit, 1);
  row->addWidget(button);
  return row;
}

}  // namespace

// --- TColourPicker

TColourPicker::TColourPicker(QWidget* parent) : QComboBox(parent) {
  for (const NamedColour& colour : kNamedColours)
    addItem(Swatch(ToColor(colour.value)), Key(colour.name), colour.value);
  // This entry must stay last and carries no colour number: Chosen() recognises it by its
  // position, and ItemFor() inserts custom colours just before it.
  addItem(QStringLiteral("Custom..."));
  // The activated signal comes from a choice by the user and not from setCurrentIndex(), so
  // SetValue() can move the selection without opening the colour dialog.
  connect(this, &QComboBox::activated, this, &TColourPicker::Chosen);
}

// Red is taken from the low byte: 0x808000 (Teal) gives red 0, green 128 and blue 128.
QColor TColourPicker::ToColor(int colour) {
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// The inverse of ToColor(), without the alpha channel. Red 255, green 128, blue 0 gives 255 + 128
// * 256 = 33023, or 0x0080FF.
int TColourPicker::FromColor(const QColor& color) {
  return color.red() | (color.green() << 8) | (color.blue() << 16);
}

// "Custom..." has no data and would read as 0, the same as Black. Chosen() moves the selection off
// that entry once the colour dialog closes.
int TColourPicker::Value() const { return itemData(currentIndex()).toInt(); }

void TColourPicker::SetValue(int colour) {
  // Remembered so that Chosen() can go back to this entry if the colour dialog is cancelled.
  last_index_ = ItemFor(colour);
  setCurrentIndex(last_index_);
}

int TColourPicker::ItemFor(int colour) {
  // A colour already in the list, named or custom, is reused, so choosing it again adds no second
  // entry.
  const int found = findData(colour);
  if (found >= 0) return found;
  // With the 16 named colours and "Custom..." the count is 17, so the first custom colour gets
  // index 16 and "Custom..." moves to 17. Entries before it keep their index, which keeps
  // last_index_ valid.
  const int custom = count() - 1;  // new custom colours go before "Custom..."
  insertItem(custom, Swatch(ToColor(colour)), QStringLiteral("Custom"), colour);
  setItemData(custom, true, kCustomRole);
  return custom;
}

void TColourPicker::Chosen(int index) {
  if (index != count() - 1) {
    last_index_ = index;
    return;
  }
  // By now the current entry is "Custom..." itself, which has no colour, so the dialog starts from
  // the entry selected before it.
  const QColor chosen = QColorDialog::getColor(ToColor(itemData(last_index_).toInt()), this);
  if (chosen.isValid()) {
    SetValue(FromColor(chosen));
  } else {
    setCurrentIndex(last_index_);
  }
}

// --- TfrmSetup

TfrmSetup::TfrmSetup(QWidget* parent)
    : forms::TfrmBase(parent), module_(std::make_unique<core::TDBFDataModule>()) {
  // The controls must exist before FormCreate() fills and binds them. Called from the constructor,
  // FormCreate() resolves to this class's version, not to an override in a further derived class.
  BuildUi();
  FormCreate();
}

TfrmSetup::~TfrmSetup() {
  // Covers a dialog destroyed with changes still pending in either row. The module is still alive
  // here, as members are destroyed after the destructor's body.
  for (data::Table* table : {&module_->tblNextNo, &module_->tblSetup})
    if (Editing(*table)) table->Cancel();
}

void TfrmSetup::BuildUi() {
  setObjectName(QStringLiteral("TfrmSetup"));
  auto* layout = new QVBoxLayout(this);
  ui_.pcSetup = new QTabWidget(this);
  ui_.pcSetup->setObjectName(QStringLiteral("pcSetup"));
  // CheckSettings() selects tabs by index, 0 for General and 2 for e-mail, so a change in this
  // order must be carried over there.
  ui_.pcSetup->addTab(BuildGeneralTab(), QStringLiteral("&General"));
  ui_.pcSetup->addTab(BuildColoursTab(), QStringLiteral("&Colours"));
  ui_.pcSetup->addTab(BuildEmailTab(), QStringLiteral("e-mail"));
  layout->addWidget(ui_.pcSetup);
  // The call fills in both button pointers, so the connections below must come after it.
  QHBoxLayout* buttons = forms::NewOkCancelButtons(this, &ui_.btnOK, &ui_.btnCancel);
  layout->addLayout(buttons);
  connect(ui_.btnOK, &QPushButton::clicked, this, &TfrmSetup::btnOKClick);
  connect(ui_.btnCancel, &QPushButton::clicked, this, &TfrmSetup::btnCancelClick);
}

QWidget* TfrmSetup::BuildGeneralTab() {
  auto* tab = new QWidget;
  tab->setObjectName(QStringLiteral("tsGeneral"));
  auto* form = new QFormLayout(tab);
  ui_.deDataFiles = new QLineEdit(tab);
  ui_.deDataFiles->setObjectName(QStringLiteral("deDataFiles"));
  ui_.deDataFiles->setMinimumWidth(280);
  ui_.btnDataFiles = new QToolButton(tab);
  ui_.btnDataFiles->setObjectName(QStringLiteral("btnDataFiles"));
  ui_.btnDataFiles->setText(QStringLiteral("..."));
  form->addRow(QStringLiteral("Location of Data Files"),
               WithButton(ui_.deDataFiles, ui_.btnDataFiles));
  ui_.dbseEmpNo = new QSpinBox(tab);
  ui_.dbseEmpNo->setObjectName(QStringLiteral("dbseEmpNo"));
  // A spin box stops at 99 by default, which would cut the stored counter down as soon as it was
  // shown.
  ui_.dbseEmpNo->setRange(0, std::numeric_limits<int>::max());
  ui_.dbseEmpNo->setSingleStep(1);
  form->addRow(QStringLiteral("Last Employee Number"), ui_.dbseEmpNo);
  ui_.seEmpLen = new QSpinBox(tab);
  ui_.seEmpLen->setObjectName(QStringLiteral("seEmpLen"));
  ui_.seEmpLen->setRange(1, 10);
  form->addRow(QStringLiteral("Width of employee number"), ui_.seEmpLen);
  ui_.fneCulvane = new QLineEdit(tab);
  ui_.fneCulvane->setObjectName(QStringLiteral("fneCulvane"));
  ui_.btnCulvane = new QToolButton(tab);
  ui_.btnCulvane->setObjectName(QStringLiteral("btnCulvane"));
  ui_.btnCulvane->setText(QStringLiteral("..."));
  form->addRow(QStringLiteral("Location of The Culvane"),
               WithButton(ui_.fneCulvane, ui_.btnCulvane));
  // Filled in FormCreate(), where an entry's position determines the day number stored.
  ui_.dblcDays = new QComboBox(tab);
  ui_.dblcDays->setObjectName(QStringLiteral("dblcDays"));
  form->addRow(QStringLiteral("First day of working week"), ui_.dblcDays);
  ui_.dblcJobCode = new ui::DBLookupCombo(tab);
  ui_.dblcJobCode->setObjectName(QStringLiteral("dblcJobCode"));
  form->addRow(QStringLiteral("Default Job Code "), ui_.dblcJobCode);
  ui_.dblcLocation = new ui::DBLookupCombo(tab);
  ui_.dblcLocation->setObjectName(QStringLiteral("dblcLocation"));
  ui_.btnClearLocation = new QToolButton(tab);
  ui_.btnClearLocation->setObjectName(QStringLiteral("btnClearLocation"));
  ui_.btnClearLocation->setText(QStringLiteral("Clear"));
  ui_.btnClearLocation->setToolTip(QStringLiteral("No fixed location"));
  form->addRow(QStringLiteral("Timesheet Location"),
               WithButton(ui_.dblcLocation, ui_.btnClearLocation));
  ui_.cbBrowserBar = new QCheckBox(QStringLiteral("View Browser Bar"), tab);
  ui_.cbBrowserBar->setObjectName(QStringLiteral("cbBrowserBar"));
  form->addRow(QString(), ui_.cbBrowserBar);

  connect(ui_.btnDataFiles, &QToolButton::clicked, this, &TfrmSetup::ChooseDataFolder);
  connect(ui_.btnCulvane, &QToolButton::clicked, this, &TfrmSetup::ChooseAddOn);
  // Despite the slot's name this runs on each change of the text, including one made by
  // ChooseDataFolder(), so the employee number is locked or released at once.
  connect(ui_.deDataFiles, &QLineEdit::textChanged, this, &TfrmSetup::deDataFilesExit);
  connect(ui_.btnClearLocation, &QToolButton::clicked, this,
          [this] { ui::Guard([this] { ui_.dblcLocation->SetCurrentKey(QVariant()); }); });
  return tab;
}

QWidget* TfrmSetup::BuildColoursTab() {
  auto* tab = new QWidget;
  tab->setObjectName(QStringLiteral("tsColours"));
  auto* form = new QFormLayout(tab);
  // Takes the address of the Ui member so that one helper can create the picker, store it there
  // and add its row.
  const auto add = [&](TColourPicker** picker, const char* name, const char* label) {
    *picker = new TColourPicker(tab);
    (*picker)->setObjectName(Key(name));
    form->addRow(Key(label), *picker);
  };
  add(&ui_.ccPlanned, "ccPlanned", "Future Approved Absences");
  add(&ui_.ccAwaiting, "ccAwaiting", "Absences Awaiting Approval");
  add(&ui_.ccApproved, "ccApproved", "Approved / Taken Absences");
  add(&ui_.ccRejected, "ccRejected", "Rejected Absences / Not Taken");
  return tab;
}

QWidget* TfrmSetup::BuildEmailTab() {
  auto* tab = new QWidget;
  tab->setObjectName(QStringLiteral("tsEmail"));
  auto* form = new QFormLayout(tab);
  ui_.cbEmail = new QCheckBox(QStringLiteral("Send e-mail confirmations"), tab);
  ui_.cbEmail->setObjectName(QStringLiteral("cbEmail"));
  form->addRow(ui_.cbEmail);
  ui_.edHost = new QLineEdit(tab);
  ui_.edHost->setObjectName(QStringLiteral("edHost"));
  form->addRow(QStringLiteral("Outgoing host (SMTP)"), ui_.edHost);
  ui_.edPort = new QLineEdit(tab);
  ui_.edPort->setObjectName(QStringLiteral("edPort"));
  form->addRow(QStringLiteral("Outgoing Port (SMTP)"), ui_.edPort);
  ui_.cbConfirm = new QCheckBox(QStringLiteral("Confirm before sending e-mails"), tab);
  ui_.cbConfirm->setObjectName(QStringLiteral("cbConfirm"));
  form->addRow(ui_.cbConfirm);
  // The signal comes only when the state really changes, so FormCreate() also calls
  // UpdateEmailControls() itself for the initial state.
  connect(ui_.cbEmail, &QCheckBox::toggled, this, &TfrmSetup::UpdateEmailControls);
  return tab;
}

void TfrmSetup::FormCreate() {
  forms::TfrmBase::FormCreate();
  setWindowTitle(QStringLiteral("System Setup"));
  const QLocale locale;
  // Qt counts Monday as 1 and Sunday as 7, so Sunday is added on its own to come first. The stored
  // day is the index plus one: Sunday is 1, Monday 2, Saturday 7.
  ui_.dblcDays->addItem(locale.dayName(Qt::Sunday));
  for (int day = Qt::Monday; day <= Qt::Saturday; ++day) ui_.dblcDays->addItem(locale.dayName(day));
  accepted_ = false;

  core::TDBFDataModule& dm = *module_;
  dm.tblJobCode.EnsureOpen();
  dm.tblLocation.EnsureOpen();
  // Both tables must be open and on their first row before ShowSettings() reads the counter and
  // the first day from them.
  for (data::Table* table : {&dm.tblNextNo, &dm.tblSetup}) {
    table->EnsureOpen();
    table->First();
  }
  ShowSettings();
  // The two lookups are bound to SETUP's row and edit it directly. SaveTables() therefore only has
  // to post the row, and SaveInMemory() reads the chosen codes back from it.
  ui_.dblcJobCode->SetDataSource(&dm.dsSetup);
  ui_.dblcJobCode->SetDataField(QStringLiteral("JOB_CODE"));
  ui_.dblcJobCode->SetListSource(&dm.tblJobCode, QStringLiteral("JOB_CODE"),
                                 QStringLiteral("DESCRIPT"));
  ui_.dblcLocation->SetDataSource(&dm.dsSetup);
  ui_.dblcLocation->SetDataField(QStringLiteral("LOCATION"));
  ui_.dblcLocation->SetListSource(&dm.tblLocation, QStringLiteral("LOC_CODE"),
                                  QStringLiteral("LOC_DESC"));
  // With e-mail off in the settings, the check box never left its initial state and sent no
  // signal, so the host and port would still look editable.
  UpdateEmailControls();
  const ui::IniFile registry(core::TGlobals::RegistryFileName());
  ui_.cbBrowserBar->setChecked(
      registry.ReadBool(Key(core::kSectionDisplay), QStringLiteral("Show Browser Bar"), true));
}

void TfrmSetup::ShowSettings() {
  const core::TGlobals& settings = core::GlobalSettings();
  ui_.deDataFiles->setText(settings.DataDir);
  // Kept so that SaveTables() can tell whether the user changed the number, and leaves the counter
  // alone otherwise.
  shown_emp_no_ = int(module_->tblNextNo.FieldByName(kEmpNo).AsInteger());
  ui_.dbseEmpNo->setValue(shown_emp_no_);
  ui_.seEmpLen->setValue(settings.EmployeeNumberLength);
  ui_.fneCulvane->setText(settings.AddOnPath);
  // Day 1 (Sunday) selects index 0. A stored 0 gives index -1, which selects nothing, and
  // SaveTables() turns that back into 0 and so sees no change.
  ui_.dblcDays->setCurrentIndex(int(module_->tblSetup.FieldByName(kFirstDay).AsInteger()) - 1);
  ui_.ccPlanned->SetValue(settings.StatusColours.Planned);
  ui_.ccAwaiting->SetValue(settings.StatusColours.Awaiting);
  ui_.ccApproved->SetValue(settings.StatusColours.Approved);
  ui_.ccRejected->SetValue(settings.StatusColours.Rejected);
  ui_.edHost->setText(settings.SMTPSettings.Host);
  ui_.cbEmail->setChecked(settings.SMTPSettings.Enabled);
  ui_.cbConfirm->setChecked(settings.SMTPSettings.ConfirmBeforeSending);
  ui_.edPort->setText(QString::number(settings.SMTPSettings.Port));
}

void TfrmSetup::UpdateEmailControls() {
  const bool on = ui_.cbEmail->isChecked();
  for (QLineEdit* edit : {ui_.edHost, ui_.edPort}) {
    edit->setEnabled(on);
    ShowEditable(edit, on);
  }
  ui_.cbConfirm->setEnabled(on);
}

// The counter belongs to the directory in use: another one typed makes it
// read-only.
void TfrmSetup::deDataFilesExit() {
  // The paths are compared as text, so another spelling of the same folder, such as one with a
  // slash added at the end, also counts as different.
  const bool same = ui_.deDataFiles->text() == core::GlobalSettings().DataDir;
  // SaveTables() tests this flag too, and does not write the number while it is set.
  ui_.dbseEmpNo->setReadOnly(!same);
  ui_.dbseEmpNo->setFocusPolicy(same ? Qt::WheelFocus : Qt::NoFocus);
  ShowEditable(ui_.dbseEmpNo, same);
}

void TfrmSetup::ChooseDataFolder() {
  // The typed folder is passed in and the chosen one comes back in the same variable, which is
  // used only when the dialog returns true.
  QString folder = ui_.deDataFiles->text();
  if (core::CurrentDialogs().SelectFolder(QStringLiteral("Location of Data Files"), &folder))
    ui_.deDataFiles->setText(folder);
}

void TfrmSetup::ChooseAddOn() {
  const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Location of The Culvane"),
                                                    ui_.fneCulvane->text());
  // The name is empty when the dialog was cancelled, and the path shown then stays.
  if (!file.isEmpty()) ui_.fneCulvane->setText(file);
}

// --- OK and Cancel

bool TfrmSetup::UsersReadable() const {
  const ui::BusyCursor busy;
  try {
    // A separate table object tries the typed directory, leaving the module's own tables where
    // they are. An exception from opening or reading it becomes the result false, so
    // CheckSettings() can show its own message.
    data::Table users;
    users.SetName(QStringLiteral("USERS"));
    // A relative directory is resolved against the settings file's folder, and an empty one means
    // that folder.
    users.SetDatabaseName(FromIniDir(DataDirectory()));
    users.SetTableName(QStringLiteral("USERS.DBF"));
    users.SetReadOnly(true);
    users.Open();
    users.First();
    users.Close();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

int TfrmSetup::TypedPort() const {
  bool whole = false;
  // Spaces around the number are allowed: " 587 " gives 587. Empty text and "25a" fail the
  // conversion, and 70000 fails the range test, so all three give 0.
  const int port = ui_.edPort->text().trimmed().toInt(&whole, 10);
  return whole && port >= kFirstPort && port <= kLastPort ? port : 0;
}

bool TfrmSetup::CheckSettings() {
  if (!UsersReadable()) {
    core::RoutineLibrary().ErrorMsg(QStringLiteral("Unable to connect to data in ") +
                                    DataDirectory());
    // The tab is brought to the front first, because a control on a hidden page cannot take the
    // focus visibly.
    ui_.pcSetup->setCurrentIndex(0);
    ui_.deDataFiles->setFocus();
    return false;
  }
  // With e-mail off, an empty or invalid port is let through; WriteSettingsFile() then leaves the
  // port out.
  if (ui_.cbEmail->isChecked() && TypedPort() == 0) {
    core::RoutineLibrary().ErrorMsg(
        QStringLiteral("The outgoing port must be a whole number from %1 to %2.")
            .arg(kFirstPort)
            .arg(kLastPort));
    ui_.pcSetup->setCurrentIndex(2);
    ui_.edPort->setFocus();
    ui_.edPort->selectAll();
    return false;
  }
  return true;
}

void TfrmSetup::btnOKClick() {
  if (!CheckSettings()) return;
  // The tables go first because a refused post throws, which leaves the settings file and the
  // memory copy untouched. If writing the file then fails, the posted rows stay saved and the
  // dialog stays open for another try.
  SaveTables();
  if (!WriteSettingsFile()) return;
  // Comes last, so the running program takes on the new values only once the tables and both files
  // have been written.
  SaveInMemory();
  accepted_ = true;
  accept();
}

void TfrmSetup::SaveTables() {
  data::Table& counters = module_->tblNextNo;
  // The number is written only if it was changed here and the counter belongs to the directory in
  // use. An untouched field thus cannot put an old number back over one stored since.
  if (!ui_.dbseEmpNo->isReadOnly() && ui_.dbseEmpNo->value() != shown_emp_no_) {
    if (!Editing(counters)) counters.Edit();
    counters.FieldByName(kEmpNo).SetAsInteger(ui_.dbseEmpNo->value());
  }
  if (Editing(counters)) counters.Post();
  // Read again so that a second OK, after a failed write of the settings file, compares with the
  // number now stored.
  shown_emp_no_ = int(counters.FieldByName(kEmpNo).AsInteger());

  data::Table& setup = module_->tblSetup;
  const int first_day = ui_.dblcDays->currentIndex() + 1;
  if (first_day != setup.FieldByName(kFirstDay).AsInteger()) {
    if (!Editing(setup)) setup.Edit();
    setup.FieldByName(kFirstDay).SetAsInteger(first_day);
  }
  // The row may be in edit state without a new first day, through the job code or location lookup,
  // so the post depends on the state and not on the comparison above.
  if (Editing(setup)) setup.Post();
}

bool TfrmSetup::WriteSettingsFile() {
  const QString location = Key(core::kSectionLocation);
  const QString colours = Key(core::kSectionColours);
  const QString smtp = Key(core::kSectionSmtp);
  ui::IniFile ini(core::GlobalSettings().IniFileName());
  ui::IniFile registry(core::TGlobals::RegistryFileName());
  const int port = TypedPort();
  // The chain stops at the first write that fails, and the values written before it stay in the
  // file.
  const bool written =
      ini.WriteInteger(Key(core::kSectionOther), QStringLiteral("Employee Number Length"),
                       ui_.seEmpLen->value()) &&
      ini.WriteString(location, QStringLiteral("The Culvane"), ui_.fneCulvane->text()) &&
      ini.WriteInteger(colours, QStringLiteral("Planned"), ui_.ccPlanned->Value()) &&
      ini.WriteInteger(colours, QStringLiteral("Awaiting"), ui_.ccAwaiting->Value()) &&
      ini.WriteInteger(colours, QStringLiteral("Approved"), ui_.ccApproved->Value()) &&
      ini.WriteInteger(colours, QStringLiteral("Rejected"), ui_.ccRejected->Value()) &&
      ini.WriteString(smtp, QStringLiteral("Host"), ui_.edHost->text()) &&
      ini.WriteBool(smtp, QStringLiteral("Enabled"), ui_.cbEmail->isChecked()) &&
      ini.WriteBool(smtp, QStringLiteral("Confirm Before Sending"), ui_.cbConfirm->isChecked()) &&
      (port == 0 || ini.WriteInteger(smtp, QStringLiteral("Port"), port));
  if (!written) {
    core::RoutineLibrary().ErrorMsg(QStringLiteral("Unable to save the settings in ") +
                                    ini.FileName());
    return false;
  }
  // The browser bar goes to a second file, written only after the first has succeeded, so its
  // message can name the file that failed.
  if (!registry.WriteBool(Key(core::kSectionDisplay), QStringLiteral("Show Browser Bar"),
                          ui_.cbBrowserBar->isChecked())) {
    core::RoutineLibrary().ErrorMsg(QStringLiteral("Unable to save the settings in ") +
                                    registry.FileName());
    return false;
  }
  return true;
}

void TfrmSetup::SaveInMemory() {
  core::TGlobals& settings = core::GlobalSettings();
  settings.FirstDayOfWeek = ui_.dblcDays->currentIndex() + 1;
  settings.ShowBrowserBar = ui_.cbBrowserBar->isChecked();
  settings.StatusColours.Planned = ui_.ccPlanned->Value();
  settings.StatusColours.Awaiting = ui_.ccAwaiting->Value();
  settings.StatusColours.Approved = ui_.ccApproved->Value();
  settings.StatusColours.Rejected = ui_.ccRejected->Value();
  settings.SMTPSettings.Enabled = ui_.cbEmail->isChecked();
  settings.SMTPSettings.ConfirmBeforeSending = ui_.cbConfirm->isChecked();
  settings.SMTPSettings.Host = ui_.edHost->text();
  const int port = TypedPort();
  // Port 25, the standard one for SMTP, stands in for an invalid entry. CheckSettings() lets such
  // an entry pass only with e-mail off.
  settings.SMTPSettings.Port = port == 0 ? 25 : port;
  data::Table& setup = module_->tblSetup;
  // Both codes are read from SETUP's row, not from the controls, so this must run after
  // SaveTables() has posted it.
  settings.DefaultJobCode = int(setup.FieldByName(QStringLiteral("JOB_CODE")).AsInteger());
  settings.DefaultLocation = int(setup.FieldByName(QStringLiteral("LOCATION")).AsInteger());
  settings.EmployeeNumberLength = ui_.seEmpLen->value();
  // The file keeps the path as typed, while memory holds it resolved against the settings file's
  // folder.
  settings.AddOnPath = FromIniDir(ui_.fneCulvane->text());
}

void TfrmSetup::btnCancelClick() {
  // Pending changes, such as a job code picked in the lookup, are dropped before the dialog
  // closes, so none can be posted later.
  for (data::Table* table : {&module_->tblNextNo, &module_->tblSetup})
    if (Editing(*table)) table->Cancel();
  reject();
}

}  // namespace admin
