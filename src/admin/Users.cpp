/*
 * Runs the user accounts page: a grid of names with a detail panel whose password box is not bound
 * to the table. The constructor builds the controls; FormCreate then binds them, opens the tables
 * and attaches a row link. From then on table events reach RowChanged, which resets the password
 * box and locks some controls on the logged-on user's own row. Typed text goes to the data module
 * at once, and password_typed_ records that there is some. Entering the box puts the row into
 * edit, so that a post has something to store.
 */
#include "admin/Users.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPalette>

#include "core/userrecord.h"
#include "ui/application.h"

namespace admin {

// Follows the users table's row: a move, a new row, a post or a cancel.
class TfrmUsers::RowLink : public data::DataLink {
 public:
  explicit RowLink(TfrmUsers* page) : page_(page) {}

 protected:
  void ActiveChanged() override { page_->RowChanged(); }
  void DataSetChanged() override { page_->RowChanged(); }
  void DataSetScrolled() override { page_->RowChanged(); }

 private:
  TfrmUsers* page_;
};

TfrmUsers::TfrmUsers(QWidget* parent, PageHost host) : TfrmGenericParameters(parent, host) {
  setObjectName(QStringLiteral("TfrmUsers"));
  print_follows_data_ = false;
  // Must precede FormCreate, which binds the combos and hands edUserName to the grid column.
  BuildDetail();
  FormCreate();
}

// The link goes first, while the controls and the data module that RowChanged uses still exist.
TfrmUsers::~TfrmUsers() { row_link_.reset(); }

void TfrmUsers::BuildDetail() {
  core::TDBFDataModule& dm = Module();
  detail_.edUserName = new ui::DBEdit(this);
  detail_.edUserName->setObjectName(QStringLiteral("edUserName"));
  detail_.edUserName->SetCharCase(ui::CharCase::Upper);
  detail_.edUserName->setMaxLength(19);
  detail_.edUserName->SetDataSource(&dm.dsUsers);
  detail_.edUserName->SetDataField(QStringLiteral("USER_NAME"));
  // Not part of the panel's layout: FormCreate gives it to the grid as the editor of the name
  // column.
  detail_.edUserName->hide();

  detail_.panDetail = new QWidget(this);
  detail_.panDetail->setObjectName(QStringLiteral("panDetail"));
  auto* form = new QFormLayout(detail_.panDetail);
  detail_.edPassword = new QLineEdit(detail_.panDetail);
  detail_.edPassword->setObjectName(QStringLiteral("edPassword"));
  detail_.edPassword->setEchoMode(QLineEdit::Password);
  detail_.edPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // '*'
  detail_.edPassword->setMaxLength(19);
  // Lets eventFilter see the focus arriving in the box.
  detail_.edPassword->installEventFilter(this);
  detail_.cbProfile = new ui::DBLookupCombo(detail_.panDetail);
  detail_.cbProfile->setObjectName(QStringLiteral("cbProfile"));
  detail_.cbEmployee = new ui::DBLookupCombo(detail_.panDetail);
  detail_.cbEmployee->setObjectName(QStringLiteral("cbEmployee"));
  detail_.btnClearEmployee = new QToolButton(detail_.panDetail);
  detail_.btnClearEmployee->setObjectName(QStringLiteral("btnClearEmployee"));
  detail_.btnClearEmployee->setText(QStringLiteral("Clear"));
  detail_.btnClearEmployee->setToolTip(QStringLiteral("No employee"));
  auto* employee = new QHBoxLayout;
  employee->addWidget(detail_.cbEmployee, 1);
  employee->addWidget(detail_.btnClearEmployee);
  detail_.lblEmployee = new QLabel(QStringLiteral("Employee"), detail_.panDetail);
  form->addRow(QStringLiteral("Password"), detail_.edPassword);
  form->addRow(QStringLiteral("User Level"), detail_.cbProfile);
  form->addRow(detail_.lblEmployee, employee);
  Body()->addWidget(detail_.panDetail);

  // textEdited fires for the user's typing but not for clear(), so emptying the box in RowChanged
  // does not count as a typed password.
  connect(detail_.edPassword, &QLineEdit::textEdited, this, [this](const QString& text) {
    password_typed_ = true;
    Module().HandPassword(text);
  });
  // A null key means that the user is linked to no employee.
  connect(detail_.btnClearEmployee, &QToolButton::clicked, this,
          [this] { ui::Guard([this] { detail_.cbEmployee->SetCurrentKey(QVariant()); }); });
}

void TfrmUsers::FormCreate() {
  TfrmGenericParameters::FormCreate();
  core::TDBFDataModule& dm = Module();
  ui::GridColumn name;
  name.fieldName = QStringLiteral("USER_NAME");
  name.displayWidth = 21;
  name.label = QStringLiteral("User Name");
  name.control = detail_.edUserName;
  name.charCase = ui::CharCase::Upper;
  dm.tblUserProf.EnsureOpen();
  // The index is chosen before the table is opened, and it gives the order of the employee list.
  dm.tblEmployee.SetIndexName(QStringLiteral("FIRSTNAME"));
  dm.tblEmployee.EnsureOpen();
  detail_.cbProfile->SetDataSource(&dm.dsUsers);
  detail_.cbProfile->SetDataField(QStringLiteral("PROFILE_ID"));
  detail_.cbProfile->SetListSource(&dm.tblUserProf, QStringLiteral("PROFILE_ID"),
                                   QStringLiteral("PROF_DESC"));
  detail_.cbEmployee->SetDataSource(&dm.dsUsers);
  detail_.cbEmployee->SetDataField(QStringLiteral("PERSON_ID"));
  detail_.cbEmployee->SetListSource(&dm.tblEmployee, QStringLiteral("EMP_HID"),
                                    QStringLiteral("FullName"));
  OpenPage(dm.tblUsers, dm.dsUsers, "USER_NAME", {name}, QStringLiteral("User"),
           QStringLiteral("User List"));
  // Outside the settings tree the employee row is hidden and the panel is kept low: a size hint of
  // 100 gives a maximum height of 100 / 2 + 20 = 70.
  if (Host() != PageHost::kSettingsTree) {
    detail_.lblEmployee->hide();
    detail_.cbEmployee->hide();
    detail_.btnClearEmployee->hide();
    detail_.panDetail->setMaximumHeight(detail_.panDetail->sizeHint().height() / 2 + 20);
  }
  // The own row is tested first, so it keeps its grey text even when it is highlighted. Names are
  // compared without surrounding blanks.
  ui_.dbgMain->OnRowColor = [this](int row, QColor*, QColor* text) {
    const QPalette& palette = ui_.dbgMain->palette();
    const bool own =
        ui_.dbgMain->FieldValue(row, QStringLiteral("USER_NAME")).toString().trimmed() ==
        core::CurrentUserName().trimmed();
    if (own) {
      *text = palette.color(QPalette::Button).darker(140);
    } else if (ui_.dbgMain->IsHighlighted(row, 0)) {
      *text = palette.color(QPalette::HighlightedText);
    } else {
      *text = palette.color(QPalette::Text);
    }
  };
  // Once the row is stored the typed text is used up; clearing the flag here makes the next
  // RowChanged withdraw it from the data module as well.
  after_post_ = dm.tblUsers.AfterPost.Add([this](data::DataSet&) {
    password_typed_ = false;
    detail_.edPassword->clear();
  });
  // Attached after the page is open and the controls are bound. The direct call to RowChanged then
  // sets the starting state without waiting for a table event.
  row_link_ = std::make_unique<RowLink>(this);
  row_link_->SetDataSource(&dm.dsUsers);
  RowChanged();
}

// A row being inserted never counts as the own row, whatever name has been typed into it, so its
// profile and name stay editable. The cast is there because Module() is called from a const
// method.
bool TfrmUsers::OwnRow() const {
  data::DataSet& users = const_cast<TfrmUsers*>(this)->Module().tblUsers;
  if (!users.Active() || users.State() == data::DataSetState::kInsert) return false;
  return users.FieldByName(QStringLiteral("USER_NAME")).AsString().trimmed() ==
         core::CurrentUserName().trimmed();
}

// Typed text survives only while the row is in edit or insert. If the user types a password and
// then picks another profile, the events of that edit leave the box alone; after a cancel the
// state is browse, so the box is emptied and the module is handed nullopt.
void TfrmUsers::RowChanged() {
  UpdatePrintButton();
  // A stored password is a hash: nothing of it is shown.
  if (!(password_typed_ && Module().tblUsers.State() != data::DataSetState::kBrowse)) {
    password_typed_ = false;
    detail_.edPassword->clear();
    // nullopt stands for "nothing typed", which differs from an empty string: the latter is handed
    // over when the user types and then deletes the text.
    Module().HandPassword(std::nullopt);
  }
  const bool own = OwnRow();
  detail_.edPassword->setEnabled(Module().tblUsers.Active());
  detail_.cbProfile->setEnabled(!own);
  detail_.edUserName->setReadOnly(own);
}

// There is something to print only when the table is open and has at least one row.
void TfrmUsers::UpdatePrintButton() {
  data::Table& users = Module().tblUsers;
  const bool enabled = users.Active() && !users.IsEmpty();
  ui_.btnPrint->setEnabled(enabled);
}

std::optional<QString> TfrmUsers::PasswordTyped() const {
  if (!password_typed_) return std::nullopt;
  return detail_.edPassword->text();
}

// Runs when the password box gets the focus. A row already in edit or insert is left as it is;
// calling Edit there is not needed.
void TfrmUsers::edPasswordEnter() {
  data::Table& users = Module().tblUsers;
  if (!users.Active() || users.State() != data::DataSetState::kBrowse) return;
  // The row counts as changed, so the next post stores what is typed here.
  users.Edit();
  // Writing the name back to itself changes no data but touches a field, as the password box has
  // none of its own to touch.
  data::Field& name = users.FieldByName(QStringLiteral("USER_NAME"));
  name.SetAsString(name.AsString());
}

bool TfrmUsers::eventFilter(QObject* watched, QEvent* event) {
  // The event is still passed on below, so the box takes the focus in the usual way.
  if (watched == detail_.edPassword && event->type() == QEvent::FocusIn)
    ui::Guard([this] { edPasswordEnter(); });
  return TfrmGenericParameters::eventFilter(watched, event);
}

}  // namespace admin
