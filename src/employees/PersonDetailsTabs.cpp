// The employee window's controls: the header, the details, employment and
// extra-information tabs, their binding and their preparation when shown.
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "core/dmDBF.h"
#include "core/funlib.h"
#include "data/table.h"
#include "employees/GroupPicker.h"
#include "employees/PersonDetails.h"
#include "ui/application.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"
#include "ui/navigator.h"

namespace employees {
namespace {

// The order matches the items of cmbAddressType, because the chosen index picks the code here: 0,
// Present Address, is PRES; 1, Home Address, is HOME; 2, Next of Kin Address, is KIN. A new type
// needs an entry in both lists and a higher upper bound in the clamp in BuildDetailsTab.
constexpr const char* kAddressTypes[] = {"PRES", "HOME", "KIN"};

// T needs a constructor that takes just the parent widget. The parent owns the new control, so the
// pointers kept in ui_ carry no ownership.
template <typename T>
T* Named(QWidget* parent, const char* name) {
  auto* control = new T(parent);
  control->setObjectName(name);
  return control;
}

// The one panel filling `tab`, named `name`: hidden until the tab is first
// shown.
QWidget* HiddenPanel(QWidget* tab, const char* name) {
  auto* outer = new QVBoxLayout(tab);
  auto* panel = Named<QWidget>(tab, name);
  // An explicitly hidden child stays hidden when its tab appears, so the page stays empty until
  // PrepareTab or ShowDetailsTab makes the panel visible.
  panel->setVisible(false);
  outer->addWidget(panel);
  return panel;
}

// A QFormLayout row whose label can be hidden with its field.
QLabel* AddRow(QFormLayout* form, const QString& text, QWidget* field) {
  // The label starts without a parent. It gets one from the form's widget at once, or later when
  // the form is added to a widget's layout, as happens to the two forms in BuildEmploymentTab.
  auto* label = new QLabel(text);
  label->setBuddy(field);
  form->addRow(label, field);
  return label;
}

ui::GridColumn Column(const QString& field, const QString& label, QWidget* control = nullptr,
                      int width = 0) {
  ui::GridColumn column;
  column.fieldName = field;
  column.label = label;
  column.control = control;
  column.displayWidth = width;
  return column;
}

}  // namespace

void TfrmPersonDetails::BuildWidgets() {
  resize(640, 520);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildHeader());
  // The tab widget has to exist before the tab builders run, because they use it as the parent of
  // their pages.
  ui_.pcPerson = Named<QTabWidget>(this, "pcPerson");
  ui_.tsAbsences = BuildAbsencesTab();
  // The letters marked in these captions and the two buttons (A, T, M, X, O, C, V, L) differ from
  // one another and from the S of Surname in the header. Pick a free letter when adding a caption,
  // or Alt with that letter becomes ambiguous.
  ui_.pcPerson->addTab(ui_.tsAbsences, "&Absences");
  ui_.tsDetails = BuildDetailsTab();
  ui_.pcPerson->addTab(ui_.tsDetails, "De&tails");
  ui_.tsEmploymentDetails = BuildEmploymentTab();
  ui_.pcPerson->addTab(ui_.tsEmploymentDetails, "E&mployment Details");
  ui_.tsExtraInformation = BuildExtraTab();
  ui_.pcPerson->addTab(ui_.tsExtraInformation, "E&xtra Information");
  ui_.tsDocs = BuildDocsTab();
  ui_.pcPerson->addTab(ui_.tsDocs, "D&ocuments");
  ui_.tsCalendar = BuildCalendarTab();
  ui_.pcPerson->addTab(ui_.tsCalendar, "Employee &Calendar");
  ui_.tsEmail = BuildEmailTab();
  ui_.pcPerson->addTab(ui_.tsEmail, "e-mail Templates");
  layout->addWidget(ui_.pcPerson, 1);
  // Connected after the tabs are added: the first addTab makes page 0 current and emits
  // currentChanged, which would call pcPersonChange while the later tabs do not exist yet.
  connect(ui_.pcPerson, &QTabWidget::currentChanged, this, [this](int i) { pcPersonChange(i); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  ui_.btnSave = new QPushButton("Sa&ve", this);
  ui_.btnSave->setObjectName("btnSave");
  ui_.btnClose = new QPushButton("C&lose", this);
  ui_.btnClose->setObjectName("btnClose");
  buttons->addWidget(ui_.btnSave);
  buttons->addWidget(ui_.btnClose);
  layout->addLayout(buttons);
  connect(ui_.btnSave, &QPushButton::clicked, this,
          [this] { ui::Guard([this] { btnSaveClick(); }); });
  // close() sends a close event, so the button takes the same route as closing the window from its
  // title bar.
  connect(ui_.btnClose, &QPushButton::clicked, this, [this] { close(); });
}

QWidget* TfrmPersonDetails::BuildHeader() {
  auto* header = Named<QWidget>(this, "panHeader");
  auto* grid = new QGridLayout(header);
  grid->setContentsMargins(0, 0, 0, 0);
  ui_.dedEmpNum = Named<ui::DBEdit>(header, "dedEmpNum");
  ui_.dedSurname = Named<ui::DBEdit>(header, "dedSurname");
  ui_.dedFirstName = Named<ui::DBEdit>(header, "dedFirstName");
  ui_.dedStartDate = Named<ui::DBDateEdit>(header, "dedStartDate");
  ui_.dlcGrade = Named<ui::DBLookupCombo>(header, "dlcGrade");
  ui_.dlcDepartment = Named<ui::DBLookupCombo>(header, "dlcDepartment");
  const std::pair<const char*, QWidget*> cells[] = {{"Employee Number", ui_.dedEmpNum},
                                                    {"&Surname", ui_.dedSurname},
                                                    {"First Name", ui_.dedFirstName},
                                                    {"Start Date", ui_.dedStartDate},
                                                    {"Grade", ui_.dlcGrade},
                                                    {"Department", ui_.dlcDepartment}};
  for (int i = 0; i < 6; ++i) {
    auto* label = new QLabel(cells[i].first, header);
    label->setBuddy(cells[i].second);
    // Three fields stand side by side, and a line of them takes two grid rows, labels above and
    // controls below. For i = 4, Grade, the label lands in row 2, column 1 and the control in row
    // 3, column 1. A seventh field also needs a higher loop bound.
    grid->addWidget(label, (i / 3) * 2, i % 3);
    grid->addWidget(cells[i].second, (i / 3) * 2 + 1, i % 3);
  }
  // editingFinished comes when Return is pressed or the focus leaves, so the caption follows a
  // finished name and not single keystrokes.
  for (ui::DBEdit* name : {ui_.dedSurname, ui_.dedFirstName})
    connect(name, &QLineEdit::editingFinished, this, [this] { UpdateCaption(); });
  return header;
}

// Builds both groups without data. BindControls attaches the fields later, and ShowDetailsTab
// opens the lookup tables and picks the address record when the tab is shown.
QWidget* TfrmPersonDetails::BuildDetailsTab() {
  auto* tab = Named<QWidget>(ui_.pcPerson, "tsDetails");
  ui_.panDetails = HiddenPanel(tab, "panDetails");
  auto* columns = new QHBoxLayout(ui_.panDetails);
  auto* basic = new QGroupBox("Basic Information", ui_.panDetails);
  auto* form = new QFormLayout(basic);
  ui_.dlcLocation = Named<ui::DBLookupCombo>(basic, "dlcLocation");
  ui_.dlcJobTitle = Named<ui::DBLookupCombo>(basic, "dlcJobTitle");
  ui_.dedEmail = Named<ui::DBEdit>(basic, "dedEmail");
  ui_.dedDateOfBirth = Named<ui::DBDateEdit>(basic, "dedDateOfBirth");
  // The age has no field behind it: ShowAge computes it from the date of birth control, hence the
  // read-only box.
  ui_.edAge = Named<QLineEdit>(basic, "edAge");
  ui_.edAge->setReadOnly(true);
  ui_.edAge->setAlignment(Qt::AlignRight);
  // ShowSex selects these items by position (0 for M, 1 for F, 2 for anything else), while
  // SexChosen writes the item's data. Reordering the items means changing ShowSex as well.
  ui_.cmbSex = Named<QComboBox>(basic, "cmbSex");
  ui_.cmbSex->addItem("Male", "M");
  ui_.cmbSex->addItem("Female", "F");
  ui_.cmbSex->addItem("Unknown", "");
  ui_.dlcTitle = Named<ui::DBLookupCombo>(basic, "dlcTitle");
  ui_.dlcTitle->SetTypedKeys(true);  // a title not in the list may be typed
  ui_.dlcMarital = Named<ui::DBLookupCombo>(basic, "dlcMarital");
  ui_.tvluGroupID = Named<GroupPicker>(basic, "tvluGroupID");
  const std::pair<const char*, QWidget*> rows[] = {{"Location", ui_.dlcLocation},
                                                   {"Job Title", ui_.dlcJobTitle},
                                                   {"e-mail", ui_.dedEmail},
                                                   {"Date of Birth", ui_.dedDateOfBirth},
                                                   {"Age", ui_.edAge},
                                                   {"Sex", ui_.cmbSex},
                                                   {"Title", ui_.dlcTitle},
                                                   {"Marital Status", ui_.dlcMarital},
                                                   {"Security Group", ui_.tvluGroupID}};
  for (const auto& [text, field] : rows) AddRow(form, text, field);
  columns->addWidget(basic, 1);

  auto* address = new QGroupBox("Address", ui_.panDetails);
  auto* addr = new QFormLayout(address);
  ui_.cmbAddressType = Named<QComboBox>(address, "cmbAddressType");
  ui_.cmbAddressType->addItems({"Present Address", "Home Address", "Next of Kin Address"});
  AddRow(addr, "Type", ui_.cmbAddressType);
  ui_.dedKinName = Named<ui::DBEdit>(address, "dedKinName");
  // The label is kept because ShowAddress hides it together with its field for address types other
  // than KIN.
  ui_.lblKinName = AddRow(addr, "Name", ui_.dedKinName);
  for (int i = 0; i < 4; ++i) {
    ui_.dedAddr[i] = Named<ui::DBEdit>(address, "dedAddr");
    // Named has given the four lines the same name, so it is replaced with a numbered one: i = 0
    // becomes dedAddr1, i = 3 becomes dedAddr4.
    ui_.dedAddr[i]->setObjectName(QString("dedAddr%1").arg(i + 1));
    if (i == 0)
      AddRow(addr, "Address", ui_.dedAddr[i]);
    else
      addr->addRow(QString(), ui_.dedAddr[i]);
  }
  ui_.dedPhone = Named<ui::DBEdit>(address, "dedPhone");
  AddRow(addr, "Telephone", ui_.dedPhone);
  columns->addWidget(address, 1);

  // The clamp keeps the index inside kAddressTypes: -1 would give PRES and 3 would give KIN.
  connect(ui_.cmbAddressType, &QComboBox::activated, this, [this](int index) {
    ui::Guard([this, index] { ShowAddress(kAddressTypes[std::clamp(index, 0, 2)]); });
  });
  // Typing a date and a change reported by the date control both refresh the age. ShowAge reads
  // the control, not the record, so the age follows the screen before the record is posted.
  connect(ui_.dedDateOfBirth->LineEdit(), &QLineEdit::editingFinished, this, [this] { ShowAge(); });
  connect(ui_.dedDateOfBirth, &ui::DBDateEdit::dateChanged, this, [this] { ShowAge(); });
  connect(ui_.cmbSex, &QComboBox::activated, this,
          [this](int index) { ui::Guard([this, index] { SexChosen(index); }); });
  return tab;
}

QWidget* TfrmPersonDetails::BuildEmploymentTab() {
  auto* tab = Named<QWidget>(ui_.pcPerson, "tsEmploymentDetails");
  ui_.panEmployment = HiddenPanel(tab, "panEmployment");
  auto* columns = new QHBoxLayout(ui_.panEmployment);
  auto* left = new QFormLayout;
  auto* right = new QFormLayout;
  QWidget* p = ui_.panEmployment;
  ui_.dedWorkDays = Named<ui::DBEdit>(p, "dedWorkDays");
  ui_.dedPaidHours = Named<ui::DBEdit>(p, "dedPaidHours");
  ui_.dedWGHours = Named<ui::DBEdit>(p, "dedWGHours");
  ui_.dedWholetime = Named<ui::DBEdit>(p, "dedWholetime");
  // This value is shown, not typed: read-only blocks editing, NoFocus takes the box out of the tab
  // order, and the button colour sets it apart from the input boxes.
  ui_.dedWholetime->setReadOnly(true);
  ui_.dedWholetime->setFocusPolicy(Qt::NoFocus);
  ui_.dedWholetime->setStyleSheet("background-color: palette(button);");
  ui_.dlcStatus = Named<ui::DBLookupCombo>(p, "dlcStatus");
  ui_.dedPRSINo = Named<ui::DBEdit>(p, "dedPRSINo");
  ui_.dedPRSIClass = Named<ui::DBEdit>(p, "dedPRSIClass");
  ui_.dedTaxCode = Named<ui::DBEdit>(p, "dedTaxCode");
  AddRow(left, "Working days per week", ui_.dedWorkDays);
  AddRow(left, "Paid Hours per Week", ui_.dedPaidHours);
  // Labels stored in ui_ can be hidden or changed together with their field. For the other rows
  // the returned pointer is dropped, but the panel still owns the label.
  ui_.lblWGHours = AddRow(left, "Working hours per Grade", ui_.dedWGHours);
  ui_.lblWholetime = AddRow(left, "Wholetime Equivalent", ui_.dedWholetime);
  AddRow(left, "Status", ui_.dlcStatus);
  ui_.lblPRSINo = AddRow(left, "PRSI Number", ui_.dedPRSINo);
  ui_.lblPRSIClass = AddRow(left, "PRSI Class", ui_.dedPRSIClass);
  ui_.lblTaxCode = AddRow(left, "Tax Table", ui_.dedTaxCode);
  ui_.dedSick = Named<ui::DBEdit>(p, "dedSick");
  ui_.dedLeave = Named<ui::DBEdit>(p, "dedLeave");
  ui_.dedCarryFwd = Named<ui::DBEdit>(p, "dedCarryFwd");
  ui_.dedEndDate = Named<ui::DBDateEdit>(p, "dedEndDate");
  ui_.dedRate = Named<ui::DBEdit>(p, "dedRate");
  ui_.dcbP45 = Named<ui::DBCheckBox>(p, "dcbP45");
  ui_.dcbP45->setText("P45 Received");
  AddRow(right, "Uncert. Sick Leave", ui_.dedSick);
  AddRow(right, "Annual Leave Entitlement", ui_.dedLeave);
  AddRow(right, "Leave Carried Foward", ui_.dedCarryFwd);
  AddRow(right, "End Date", ui_.dedEndDate);
  ui_.lblRate = AddRow(right, "Pay Rate", ui_.dedRate);
  // The check box brings its own caption, so the label cell stays empty.
  right->addRow(QString(), ui_.dcbP45);
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);
  return tab;
}

QWidget* TfrmPersonDetails::BuildExtraTab() {
  auto* tab = Named<QWidget>(ui_.pcPerson, "tsExtraInformation");
  ui_.panExtra = HiddenPanel(tab, "panExtra");
  // The history stands top left and the notes top right; the references take the second row across
  // both columns.
  auto* layout = new QGridLayout(ui_.panExtra);

  auto* history = new QGroupBox("Location History", ui_.panExtra);
  auto* h = new QVBoxLayout(history);
  ui_.dbgLocations = Named<ui::DBGrid>(history, "dbgLocations");
  // This combo is added to no layout. BindControls hands it to dbgLocations as the control of the
  // Location column.
  ui_.dlcHistoryLocation = Named<ui::DBLookupCombo>(history, "dlcHistoryLocation");
  ui_.navLocations = Named<ui::DBNavigator>(history, "navLocations");
  ui_.navLocations->SetVisibleButtons(ui::NavButton::kInsert | ui::NavButton::kDelete |
                                      ui::NavButton::kPost | ui::NavButton::kCancel);
  ui_.navLocations->SetConfirmDelete(true);
  h->addWidget(ui_.dbgLocations);
  h->addWidget(ui_.navLocations);
  layout->addWidget(history, 0, 0);

  auto* notes = new QGroupBox("Notes", ui_.panExtra);
  auto* n = new QVBoxLayout(notes);
  ui_.dmNotes = Named<ui::DBMemo>(notes, "dmNotes");
  ui_.dmNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  n->addWidget(ui_.dmNotes);
  layout->addWidget(notes, 0, 1);

  auto* refs = new QGroupBox("References", ui_.panExtra);
  auto* r = new QGridLayout(refs);
  ui_.dbgReferences = Named<ui::DBGrid>(refs, "dbgReferences");
  ui_.navReferences = Named<ui::DBNavigator>(refs, "navReferences");
  ui_.navReferences->SetVisibleButtons(ui::NavButton::kInsert | ui::NavButton::kDelete |
                                       ui::NavButton::kPost | ui::NavButton::kCancel);
  ui_.navReferences->SetConfirmDelete(true);
  // The grid takes rows 0 and 1 and the navigator row 2, while the address form spans rows 0 to 2
  // in column 1, so it stands beside both.
  r->addWidget(ui_.dbgReferences, 0, 0, 2, 1);
  r->addWidget(ui_.navReferences, 2, 0);
  auto* form = new QFormLayout;
  for (int i = 0; i < 4; ++i) {
    ui_.dedRefAddr[i] = Named<ui::DBEdit>(refs, "dedRefAddr");
    ui_.dedRefAddr[i]->setObjectName(QString("dedRefAddr%1").arg(i + 1));
    if (i == 0)
      AddRow(form, "Address", ui_.dedRefAddr[i]);
    else
      form->addRow(QString(), ui_.dedRefAddr[i]);
  }
  ui_.dedRefPhone = Named<ui::DBEdit>(refs, "dedRefPhone");
  AddRow(form, "Tel", ui_.dedRefPhone);
  ui_.dcbContacted = Named<ui::DBCheckBox>(refs, "dcbContacted");
  ui_.dcbContacted->setText("Referee Contacted");
  form->addRow(QString(), ui_.dcbContacted);
  r->addLayout(form, 0, 1, 3, 1);
  layout->addWidget(refs, 1, 0, 1, 2);
  return tab;
}

// Needs the built controls and module_, since it dereferences both. Single-value controls are tied
// to the employee, address, year, reference or location-history source; then the lookup lists and
// the two grids get theirs.
void TfrmPersonDetails::BindControls() {
  core::TDBFDataModule& m = *module_;
  const auto bind = [](ui::DataAware* control, data::DataSource* source, const char* field) {
    control->SetDataSource(source);
    control->SetDataField(field);
  };
  // KIN_NAME belongs to the employee record although its control sits in the Address group. It
  // therefore does not change with the address type, and ShowAddress just shows or hides it.
  const std::pair<ui::DataAware*, const char*> employee[] = {
      {ui_.dedEmpNum, "EMP_NUM"},      {ui_.dedSurname, "SURNAME"},
      {ui_.dedFirstName, "FIRSTNAME"}, {ui_.dedStartDate, "START_DATE"},
      {ui_.dlcGrade, "GRADE_CODE"},    {ui_.dlcDepartment, "DEPT_CODE"},
      {ui_.dlcLocation, "LOC_CODE"},   {ui_.dlcJobTitle, "JOB_CODE"},
      {ui_.dedEmail, "EMAIL"},         {ui_.dedDateOfBirth, "DATE_BIRTH"},
      {ui_.dlcTitle, "TITLE"},         {ui_.dlcMarital, "MARITAL"},
      {ui_.dedKinName, "KIN_NAME"},    {ui_.dedWorkDays, "WORKDAYS"},
      {ui_.dedPaidHours, "PAIDHOURS"}, {ui_.dedWGHours, "WGHOURS"},
      {ui_.dedWholetime, "WHOLETIME"}, {ui_.dlcStatus, "STAT_CODE"},
      {ui_.dedPRSINo, "PRSI_NO"},      {ui_.dedPRSIClass, "PRSI_CLASS"},
      {ui_.dedTaxCode, "TAX_CODE"},    {ui_.dedEndDate, "END_DATE"},
      {ui_.dedRate, "RATE"},           {ui_.dcbP45, "P45"},
      {ui_.dmNotes, "NOTES"}};
  for (const auto& [control, field] : employee) bind(control, &m.dsEmployee, field);
  const char* address_fields[] = {"ADDR1", "ADDR2", "ADDR3", "ADDR4"};
  // The address lines and the telephone follow the current address record. When ShowAddress moves
  // to another type, they show that record without being bound again.
  for (int i = 0; i < 4; ++i) bind(ui_.dedAddr[i], &m.dsEmpAddr, address_fields[i]);
  bind(ui_.dedPhone, &m.dsEmpAddr, "PHONE");
  bind(ui_.dedSick, &m.dsEmpYear, "SICK");
  bind(ui_.dedLeave, &m.dsEmpYear, "LEAVE");
  bind(ui_.dedCarryFwd, &m.dsEmpYear, "CARRYFWD");
  const char* ref_fields[] = {"ADDRESS1", "ADDRESS2", "ADDRESS3", "ADDRESS4"};
  for (int i = 0; i < 4; ++i) bind(ui_.dedRefAddr[i], &m.dsEmpRef, ref_fields[i]);
  bind(ui_.dedRefPhone, &m.dsEmpRef, "PHONE");
  bind(ui_.dcbContacted, &m.dsEmpRef, "CONTACTED");
  bind(ui_.dlcHistoryLocation, &m.dsEmpLoc, "LOC_CODE");

  // Each call names the list's code field and then the field with its text. The employee's MARITAL
  // is matched with MAR_HID, so the two names differ there. Titles use TITLE for both, since the
  // title itself is what gets stored.
  ui_.dlcGrade->SetListSource(&m.tblGrade, "GRADE_CODE", "GRADE_DESC");
  ui_.dlcDepartment->SetListSource(&m.tblDeptHead, "DEPT_CODE", "DEPT_DESC");
  ui_.dlcLocation->SetListSource(&m.tblLocation, "LOC_CODE", "LOC_DESC");
  ui_.dlcJobTitle->SetListSource(&m.tblJob, "JOB_CODE", "DESCRIPT");
  ui_.dlcTitle->SetListSource(&m.tblTitles, "TITLE", "TITLE");
  ui_.dlcMarital->SetListSource(&m.tblMarital, "MAR_HID", "DESCRIPT");
  ui_.dlcStatus->SetListSource(&m.tblStatus, "STAT_CODE", "STAT_DESC");
  ui_.dlcHistoryLocation->SetListSource(&m.tblLocation, "LOC_CODE", "LOC_DESC");
  ui_.tvluGroupID->Bind(&m.dsEmployee, "GROUP_ID", &m.tblSecGroup);
  // cmbSex is a plain QComboBox without a binding of its own, so this link ties it to SEX and gets
  // ShowSex as its callback. The direct call below sets the first value.
  sex_link_ = std::make_unique<ui::FieldDataLink>([this] { ShowSex(); }, nullptr);
  sex_link_->SetFieldName("SEX");
  sex_link_->SetDataSource(&m.dsEmployee);
  ShowSex();

  ui_.dbgLocations->SetDataSource(&m.dsEmpLoc);
  // The column displays LocDesc, but its control is bound to LOC_CODE, so choosing a location
  // changes the code and the description follows from it.
  ui_.dbgLocations->SetColumns({Column("FROM", "From"), Column("TO", "To"),
                                Column("LocDesc", "Location", ui_.dlcHistoryLocation)});
  ui_.navLocations->SetDataSource(&m.dsEmpLoc);
  ui_.dbgReferences->SetDataSource(&m.dsEmpRef);
  ui_.dbgReferences->SetColumns({Column("NAME", "Referee Name")});
  ui_.dbgReferences->horizontalHeader()->hide();
  ui_.navReferences->SetDataSource(&m.dsEmpRef);
  // PrepareTab uses the same absences_ flag to show panAbsences, so the panel stays hidden when
  // its controls were not bound here.
  if (absences_) BindAbsences();
  if (docs_) BindDocuments();
  // activated reports a choice by the user. Setting the combo from code does not emit it, so
  // loading a record does not run the grade handler.
  connect(ui_.dlcGrade, &QComboBox::activated, this,
          [this] { ui::Guard([this] { dblcGradeCloseUp(); }); });
}

// --- preparation of the tabs

void TfrmPersonDetails::PrepareTab(QWidget* tab) {
  // Tabs are recognised by their widget and not by index, so their order in BuildWidgets can
  // change without touching this method. Tables are opened here, when a tab needs them, and not
  // while the window is being built.
  core::TDBFDataModule& m = *module_;
  if (tab == ui_.tsAbsences) {
    ShowAbsenceSummary();
    ui_.panAbsences->setVisible(absences_);
    if (absences_) FitTransactionGrid();
  } else if (tab == ui_.tsEmail) {
    ShowEmailTab();
  } else if (tab == ui_.tsDocs) {
    LoadDocument();
  } else if (tab == ui_.tsCalendar) {
    ShowCalendarTab();
  } else if (tab == ui_.tsDetails) {
    ShowDetailsTab();
  } else if (tab == ui_.tsEmploymentDetails) {
    // Opened before the panel appears, so that the Status combo has its list.
    m.tblStatus.EnsureOpen();
    ui_.panEmployment->setVisible(true);
  } else if (tab == ui_.tsExtraInformation) {
    // The history is refreshed just when this call opened the table, and in browse state, so a row
    // being edited or inserted is not disturbed. ShowDetailsTab has the same step, so whichever of
    // the two tabs is shown first does the work.
    if (!m.tblLocation.Active()) {
      m.tblLocation.Open();
      if (m.tblEmpLoc.State() == data::DataSetState::kBrowse && !m.tblEmpLoc.IsEmpty())
        m.tblEmpLoc.Refresh();  // the location names of the rows read so far
    }
    ui_.panExtra->setVisible(true);
    // The sample is one digit longer than a date with a four-digit year, and 12 pixels are added:
    // if the text measures 77 pixels, From and To become 89 wide.
    const int date_width = fontMetrics().horizontalAdvance("00/00/00000") + 12;
    ui_.dbgLocations->setColumnWidth(0, date_width);
    ui_.dbgLocations->setColumnWidth(1, date_width);
    ui_.dbgLocations->FitColumn(2);
  }
}

void TfrmPersonDetails::ShowDetailsTab() {
  core::TDBFDataModule& m = *module_;
  // Read before the loop, which opens tblLocation itself; afterwards there would be no telling
  // whether the history rows were read without location names.
  const bool locations = m.tblLocation.Active();
  for (data::Table* table : {&m.tblJob, &m.tblLocation, &m.tblMarital}) table->EnsureOpen();
  if (!locations && m.tblEmpLoc.State() == data::DataSetState::kBrowse && !m.tblEmpLoc.IsEmpty())
    m.tblEmpLoc.Refresh();  // the history's location names
  ui_.panDetails->setVisible(true);
  m.tblTitles.EnsureOpen();
  ShowAge();
  // setCurrentIndex does not emit activated, so ShowAddress has to be called directly to bring the
  // record in line with the combo.
  ui_.cmbAddressType->setCurrentIndex(0);
  ShowAddress("PRES");
}

void TfrmPersonDetails::ShowAge() {
  const QDate birth = ui_.dedDateOfBirth->Date();
  // A missing or invalid date of birth gives 0. The two trailing spaces keep the right-aligned
  // number off the edge, so 41 is shown as "41" and two spaces.
  const int years = birth.isValid() ? core::RoutineLibrary().YearsSince(birth) : 0;
  ui_.edAge->setText(QString::number(years) + "  ");
}

void TfrmPersonDetails::ShowAddress(const QString& address_type) {
  data::Table& address = module_->tblEmpAddr;
  // A pending change is posted before the table moves, so the typed lines stay with the address
  // type they were entered for.
  if (address.State() == data::DataSetState::kEdit ||
      address.State() == data::DataSetState::kInsert)
    address.Post();
  const qint64 emp_hid = module_->tblEmployee.FieldByName("EMP_HID").AsInteger();
  // Employee and type together identify an address. If employee 17 has no HOME row, one holding
  // just 17 and HOME is added and posted at once, so the bound controls have a record to work on.
  // Merely choosing a type can therefore create a row.
  if (!address.Locate("EMP_HID;ADDR_TYPE", {emp_hid, address_type})) {
    address.Append();
    address.FieldByName("EMP_HID").SetAsInteger(emp_hid);
    address.FieldByName("ADDR_TYPE").SetAsString(address_type);
    address.Post();
  }
  const bool kin = address_type == "KIN";
  ui_.lblKinName->setVisible(kin);
  ui_.dedKinName->setVisible(kin);
}

void TfrmPersonDetails::ShowSex() {
  data::Field* field = sex_link_ ? sex_link_->GetField() : nullptr;
  // Case and surrounding spaces do not matter: " m" selects Male. A missing link, a missing field
  // or other text ends at index 2, Unknown.
  const QString sex = field ? field->AsString().trimmed().toUpper() : QString();
  ui_.cmbSex->setCurrentIndex(sex == "M" ? 0 : sex == "F" ? 1 : 2);
}

void TfrmPersonDetails::SexChosen(int index) {
  // The combo already shows the user's choice, so when the record cannot be modified ShowSex puts
  // the stored value back.
  if (!sex_link_ || !sex_link_->CanModify()) return ShowSex();
  // The record goes into edit state before its field is set. Unknown stores an empty string.
  sex_link_->Edit();
  sex_link_->GetField()->SetAsString(ui_.cmbSex->itemData(index).toString());
}

}  // namespace employees
