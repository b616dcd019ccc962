// The employee window's documents tab: the grid of the EMPDOCS copy, the
// document container over the current row's DOCUMENT, and its commands (New,
// Edit, Properties, Refresh, View and its size modes, Save to File).
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

#include "core/dmDBF.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "data/datasource.h"
#include "data/table.h"
#include "employees/PersonDetails.h"
#include "ui/application.h"
#include "ui/base/ini.h"
#include "ui/busycursor.h"
#include "ui/dbgrid.h"
#include "ui/documentcontainer.h"
#include "ui/navigator.h"

namespace employees {
namespace {

using Mode = ui::DocumentContainer::SizeMode;

// Documents larger than this are refused; "[Documents] Maximum Size KB" of
// the settings file changes it.
constexpr int kDefaultMaxKB = 10 * 1024;

// True while the row is open for changes, whether it is new or existing.
bool Editing(const data::DataSet& ds) {
  return ds.State() == data::DataSetState::kEdit || ds.State() == data::DataSetState::kInsert;
}

// Calls `moved` when the document grid's current row may be another one.
class RowLink : public data::DataLink {
 public:
  // The callback gets no row and must look at the table itself. It may also run when the row is
  // still the same, so it has to bear repeated calls.
  explicit RowLink(std::function<void()> moved) : moved_(std::move(moved)) {}

 protected:
  void ActiveChanged() override { moved_(); }
  void DataSetChanged() override { moved_(); }
  void DataSetScrolled() override { moved_(); }

 private:
  std::function<void()> moved_;
};

// The stand-in for the system's insert-object dialog: a file, embedded or linked.
std::optional<TfrmPersonDetails::DocumentChoice> InsertObjectDialog(QWidget* parent) {
  QDialog dialog(parent);
  dialog.setWindowTitle("Insert Object");
  auto* form = new QFormLayout(&dialog);
  auto* path = new QLineEdit(&dialog);
  path->setMinimumWidth(320);
  auto* browse = new QPushButton("&Browse...", &dialog);
  auto* row = new QHBoxLayout;
  row->addWidget(path, 1);
  row->addWidget(browse);
  form->addRow("&File:", row);
  auto* link = new QCheckBox("&Link to the file (Refresh reads it again)", &dialog);
  auto* icon = new QCheckBox("&Display as icon", &dialog);
  form->addRow(QString(), link);
  form->addRow(QString(), icon);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  form->addRow(buttons);
  QObject::connect(browse, &QPushButton::clicked, &dialog, [&dialog, path] {
    // Starts from the path typed so far; cancelling the file dialog returns an empty name and
    // leaves that path alone.
    const QString file = QFileDialog::getOpenFileName(&dialog, "Insert Object", path->text());
    if (!file.isEmpty()) path->setText(file);
  });
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // OK with a blank path counts as Cancel. Whether the file can be read is not tested here;
  // InsertFromFile reports that to the caller.
  if (dialog.exec() != QDialog::Accepted || path->text().trimmed().isEmpty()) return std::nullopt;
  return TfrmPersonDetails::DocumentChoice{path->text().trimmed(), link->isChecked(),
                                           icon->isChecked()};
}

// The object's facts, and whether it shows as an icon; true when OK changed that.
bool PropertiesDialog(QWidget* parent, ui::DocumentContainer* container) {
  const ui::StoredDocument& d = container->Document();
  QDialog dialog(parent);
  dialog.setObjectName("DocumentProperties");
  dialog.setWindowTitle("Document Properties");
  auto* form = new QFormLayout(&dialog);
  // Indexed by the numeric value of the document's kind, so the texts must keep the order of that
  // enumeration and cover all its values.
  const char* kinds[] = {"Embedded", "Linked", "Unknown object"};
  form->addRow("Kind:", new QLabel(kinds[int(d.kind)], &dialog));
  form->addRow("File name:", new QLabel(d.file_name, &dialog));
  form->addRow("Type:", new QLabel(d.mime_type, &dialog));
  form->addRow("Size:", new QLabel(QString("%1 bytes").arg(d.bytes.size()), &dialog));
  if (d.kind == ui::StoredDocument::Kind::kLinked)
    form->addRow("Source:", new QLabel(d.link, &dialog));
  auto* sum = new QLabel(QString::fromLatin1(d.Checksum()), &dialog);
  sum->setTextInteractionFlags(Qt::TextSelectableByMouse);
  form->addRow("SHA-256:", sum);
  auto* icon = new QCheckBox("&Display as icon", &dialog);
  icon->setObjectName("DisplayAsIcon");
  icon->setChecked(d.as_icon);
  form->addRow(QString(), icon);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  form->addRow(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (dialog.exec() != QDialog::Accepted) return false;
  // OK returns true whether or not the box was changed, so btnPropertiesClick stores the row after
  // each OK.
  container->SetAsIcon(icon->isChecked());
  return true;
}

QPushButton* Button(QWidget* parent, const char* name, const char* text, const char* hint) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setToolTip(hint);
  return button;
}

}  // namespace

// Creates and connects the widgets only; BindDocuments attaches them to the data module.
QWidget* TfrmPersonDetails::BuildDocsTab() {
  auto* tab = new QWidget(ui_.pcPerson);
  tab->setObjectName("tsDocs");
  auto* layout = new QHBoxLayout(tab);
  auto* left = new QVBoxLayout;
  ui_.dbgDocs = new ui::DBGrid(tab);
  ui_.dbgDocs->setObjectName("dbgDocs");
  left->addWidget(ui_.dbgDocs, 1);
  ui_.dbnDocs = new ui::DBNavigator(tab);
  ui_.dbnDocs->setObjectName("dbnDocs");
  ui_.dbnDocs->SetVisibleButtons(ui::NavButton::kInsert | ui::NavButton::kDelete);
  ui_.dbnDocs->Button(ui::NavButton::kInsert)->setToolTip("Add Document");
  ui_.dbnDocs->Button(ui::NavButton::kDelete)->setToolTip("Delete Document");
  left->addWidget(ui_.dbnDocs, 0, Qt::AlignLeft);
  layout->addLayout(left, 2);

  auto* right = new QVBoxLayout;
  auto* buttons = new QHBoxLayout;
  ui_.btnNew = Button(tab, "btnNew", "&New", "Link new document or\nreplace existing document.");
  ui_.btnEdit = Button(tab, "btnEdit", "&Edit", "Edit document using\nhost application.");
  ui_.btnProperties = Button(tab, "btnProperties", "&Properties", "Document Properties");
  ui_.btnRefresh = Button(tab, "btnRefresh", "Refresh", "Update link from\noriginal document.");
  ui_.btnView = new QToolButton(tab);
  ui_.btnView->setObjectName("btnView");
  ui_.btnView->setText("View");
  ui_.btnView->setToolTip("Change the way that \ndocument is viewed.");
  // Splits the button: its face sends clicked and steps to the next mode through btnViewClick,
  // while the arrow opens the menu of modes.
  ui_.btnView->setPopupMode(QToolButton::MenuButtonPopup);
  ui_.btnView->setToolButtonStyle(Qt::ToolButtonTextOnly);
  ui_.menuOLESize = new QMenu(ui_.btnView);
  ui_.menuOLESize->setObjectName("menuOLESize");
  ui_.Center1 = ui_.menuOLESize->addAction("&Center");
  ui_.Clip1 = ui_.menuOLESize->addAction("C&lip");
  ui_.Scale1 = ui_.menuOLESize->addAction("S&cale");
  ui_.Sretch1 = ui_.menuOLESize->addAction("S&tretch");
  ui_.btnView->setMenu(ui_.menuOLESize);
  for (QWidget* b : std::initializer_list<QWidget*>{ui_.btnNew, ui_.btnEdit, ui_.btnProperties,
                                                    ui_.btnRefresh, ui_.btnView})
    buttons->addWidget(b);
  buttons->addStretch();
  right->addLayout(buttons);
  ui_.OleContainer = new ui::DocumentContainer(tab);
  ui_.OleContainer->setObjectName("OleContainer");
  // With this policy Qt builds the right-click menu from the actions added to the container, so
  // Save to File needs no handler for the menu itself.
  ui_.OleContainer->setContextMenuPolicy(Qt::ActionsContextMenu);
  ui_.SaveToFile1 = new QAction("&Save to File...", ui_.OleContainer);
  ui_.OleContainer->addAction(ui_.SaveToFile1);
  right->addWidget(ui_.OleContainer, 1);
  layout->addLayout(right, 3);

  // Connects a signal to a handler without arguments and runs it inside ui::Guard, so an exception
  // such as a refused post does not travel up into Qt's event loop. Signal arguments, like the
  // checked flag, are dropped.
  const auto on = [this](auto* sender, auto signal, void (TfrmPersonDetails::*handler)()) {
    connect(sender, signal, this,
            [this, handler] { ui::Guard([this, handler] { (this->*handler)(); }); });
  };
  on(ui_.btnNew, &QPushButton::clicked, &TfrmPersonDetails::btnNewClick);
  on(ui_.btnEdit, &QPushButton::clicked, &TfrmPersonDetails::btnEditClick);
  on(ui_.btnProperties, &QPushButton::clicked, &TfrmPersonDetails::btnPropertiesClick);
  on(ui_.btnRefresh, &QPushButton::clicked, &TfrmPersonDetails::btnRefreshClick);
  on(ui_.btnView, &QToolButton::clicked, &TfrmPersonDetails::btnViewClick);
  // Sets the check marks afresh each time the menu opens.
  on(ui_.menuOLESize, &QMenu::aboutToShow, &TfrmPersonDetails::menuOLESizePopup);
  on(ui_.SaveToFile1, &QAction::triggered, &TfrmPersonDetails::SaveDocumentToFile);
  const std::pair<QAction*, Mode> modes[] = {{ui_.Center1, Mode::kCenter},
                                             {ui_.Clip1, Mode::kClip},
                                             {ui_.Scale1, Mode::kScale},
                                             {ui_.Sretch1, Mode::kStretch}};
  for (const auto& [action, mode] : modes) {
    action->setCheckable(true);
    // The mode is copied under a new name because C++17 does not allow a lambda to capture a
    // structured binding directly.
    connect(action, &QAction::triggered, this, [this, m = mode] { ui_.OleContainer->SetMode(m); });
  }
  ChooseDocument = [this] { return InsertObjectDialog(this); };
  ChooseSaveFile = [this](const QString& name) {
    return QFileDialog::getSaveFileName(this, "Save to File", name);
  };
  return tab;
}

void TfrmPersonDetails::BindDocuments() {
  core::TDBFDataModule& m = *module_;
  ui::GridColumn column;
  column.fieldName = "DOC_DESC";
  column.label = "Document";
  ui_.dbgDocs->SetDataSource(&m.dsEmpDocs);
  ui_.dbgDocs->SetColumns({column});
  ui_.dbgDocs->horizontalHeader()->setStretchLastSection(true);
  ui_.dbnDocs->SetDataSource(&m.dsEmpDocs);
  const ui::IniFile ini(core::GlobalSettings().IniFileName());
  const int max_kb = ini.ReadInteger("Documents", "Maximum Size KB", kDefaultMaxKB);
  // A setting of 0 or less becomes 1 KB. The default of 10240 KB gives 10,485,760 bytes. Widening
  // to 64 bits before the multiplication keeps large settings from overflowing.
  ui_.OleContainer->SetMaxBytes(qint64(std::max(max_kb, 1)) * 1024);
  // Each notice of the row link reloads the container, guarded because it can arrive from inside
  // data set calls.
  auto link = std::make_shared<RowLink>([this] { ui::Guard([this] { LoadDocument(); }); });
  link->SetDataSource(&m.dsEmpDocs);
  // The local pointer ends with this method; the member keeps the link alive for the window.
  docs_row_ = link;
}

// dbgDocsRowChanged: the container shows the current row's document.
void TfrmPersonDetails::LoadDocument() {
  // Without an EMPDOCS file there is no table to read, and the container is left as it is.
  if (!docs_) return;
  ui::BusyCursor busy;
  data::Table& docs = module_->tblEmpDocs;
  // A row being inserted has no stored document yet, so it shows as empty, as do a closed and an
  // empty table.
  const bool on_row =
      docs.Active() && !docs.IsEmpty() && docs.State() != data::DataSetState::kInsert;
  ui_.OleContainer->LoadFromBytes(on_row ? docs.FieldByName("DOCUMENT").AsBytes() : QByteArray());
}

// Writes the container's object to the current row by posting that row. The bytes are not set
// here: they are handed out by Document while the row is posted. btnNewClick, btnEditClick,
// btnPropertiesClick and btnRefreshClick all store through this method.
void TfrmPersonDetails::StoreDocument() {
  data::Table& docs = module_->tblEmpDocs;
  // Holds the notices to the row link while the row changes state. A reload during Append would
  // find the insert state and empty the container before Post could take the new object.
  docs.DisableControls();
  struct Enable {
    data::Table& t;
    // Runs also when Post is refused and throws, so the grid does not stay frozen.
    ~Enable() { t.EnableControls(); }
  } enable{docs};
  // With no rows yet, the document gets a new one. Append opens that row for changes, so the Edit
  // below is then skipped; an existing row in browse state goes through Edit instead.
  if (!Editing(docs) && docs.IsEmpty()) docs.Append();
  if (!Editing(docs)) docs.Edit();
  data::Field& desc = docs.FieldByName("DOC_DESC");
  desc.SetAsString(desc.AsString());  // the row counts as changed: the rule stores the object
  docs.Post();
  // Reached only when Post succeeded.
  modified_ = true;
}

// Tells the asker whether the row's document must be written. `bytes` is filled only for Changed;
// for Empty and Unchanged it is left alone, so the answer has to be checked before the bytes are
// used.
core::DocumentState TfrmPersonDetails::Document(QByteArray* bytes) const {
  ui::DocumentContainer* container = ui_.OleContainer;
  if (!container->HasObject()) return core::DocumentState::Empty;
  // Must come before the Modified test, so that changes made in the host application count as
  // well.
  container->PickUpEdits();
  if (!container->Modified()) return core::DocumentState::Unchanged;
  *bytes = container->Encoded();
  // Marks the object as stored once its bytes are taken; a second call without further edits then
  // answers Unchanged. Although the method is const, this changes the container.
  container->SetStored();
  return core::DocumentState::Changed;
}

void TfrmPersonDetails::btnNewClick() {
  // Empties only the container. The row still has its document, which is why LoadDocument can
  // bring it back after a cancel or an error.
  ui_.OleContainer->DestroyObject();
  const std::optional<DocumentChoice> choice = ChooseDocument();
  QString error;
  if (!choice) return LoadDocument();  // the row keeps the document it had
  if (!ui_.OleContainer->InsertFromFile(choice->path, choice->link, choice->as_icon, &error)) {
    // Restores the row's document before the message appears, so the display already matches the
    // row while the user reads it.
    LoadDocument();
    return core::RoutineLibrary().ErrorMsg(error);
  }
  StoreDocument();
}

void TfrmPersonDetails::btnEditClick() {
  // With an empty container, Edit first asks for a file as New does, stores it and then goes on to
  // open it. A cancel needs no reload here, since there was nothing to restore.
  if (!ui_.OleContainer->HasObject()) {
    const std::optional<DocumentChoice> choice = ChooseDocument();
    QString error;
    if (!choice) return;
    if (!ui_.OleContainer->InsertFromFile(choice->path, choice->link, choice->as_icon, &error))
      return core::RoutineLibrary().ErrorMsg(error);
    StoreDocument();
  }
  data::Table& docs = module_->tblEmpDocs;
  // StoreDocument has posted the row, so it is opened for changes again. The row stays in edit
  // while the host application runs, and a later post can then collect the changes through
  // Document.
  if (!Editing(docs)) docs.Edit();
  // Set before the document is opened, so closing the window asks about saving even if the edits
  // come later.
  modified_ = true;
  QString error;
  if (!ui_.OleContainer->Open(&error)) core::RoutineLibrary().ErrorMsg(error);
}

void TfrmPersonDetails::btnPropertiesClick() {
  // The dialog opens only when there is an object; a Cancel leaves both container and row alone.
  if (ui_.OleContainer->HasObject() && PropertiesDialog(this, ui_.OleContainer)) StoreDocument();
}

void TfrmPersonDetails::btnRefreshClick() {
  ui::DocumentContainer* container = ui_.OleContainer;
  // An object shown as an icon is not refreshed, nor is an empty container.
  if (!container->HasObject() || container->Document().as_icon) return;
  QString error;
  if (!container->UpdateFromSource(&error)) return core::RoutineLibrary().ErrorMsg(error);
  // Posts the row only when the container reports a change, so refreshing from an identical source
  // leaves an unchanged window unmodified.
  if (container->Modified()) StoreDocument();
}

void TfrmPersonDetails::btnViewClick() {
  // Indexed by the numeric value of the current mode; the entry found is the mode to show next.
  // The table has four entries, so a mode added to the enumeration needs one here, and reordering
  // the enumeration changes the cycle.
  static constexpr Mode kNext[] = {Mode::kScale, Mode::kStretch, Mode::kCenter, Mode::kClip};
  ui_.OleContainer->SetMode(kNext[int(ui_.OleContainer->Mode())]);
}

void TfrmPersonDetails::menuOLESizePopup() {
  // The marks are taken from the container because btnViewClick changes the mode without touching
  // the menu, and because clicking a checkable action flips its own mark: choosing the current
  // mode again would otherwise leave it unchecked.
  const Mode mode = ui_.OleContainer->Mode();
  ui_.Center1->setChecked(mode == Mode::kCenter);
  ui_.Clip1->setChecked(mode == Mode::kClip);
  ui_.Scale1->setChecked(mode == Mode::kScale);
  ui_.Sretch1->setChecked(mode == Mode::kStretch);
}

void TfrmPersonDetails::SaveDocumentToFile() {
  if (!ui_.OleContainer->HasObject()) return;
  // Proposes the file name kept with the document. An empty answer means the dialog was cancelled
  // and ends the command without a message. Saving to a file touches neither the row nor the
  // modified flag.
  const QString path = ChooseSaveFile(ui_.OleContainer->Document().file_name);
  QString error;
  if (!path.isEmpty() && !ui_.OleContainer->SaveToFile(path, &error))
    core::RoutineLibrary().ErrorMsg(error);
}

}  // namespace employees
