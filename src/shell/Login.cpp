/*
 * Logs a user on against the USERS table. The constructor builds the controls and ends in
 * FormCreate, which resets the count of refusals and installs an empty user. The first OK makes
 * the data module; CheckLogin then turns the typed texts into a result code and replaces the
 * shared user in GlobalSettings() on the way. btnOKClick accepts on 0, and otherwise counts the
 * refusal and keeps the window open until the third.
 */
#include "shell/Login.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <memory>

#include "core/dialogs.h"
#include "core/dmDBF.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "core/userrecord.h"

namespace shell {
namespace {

constexpr int kMaxTyped = 19;

// Gives a real record with an empty name rather than a null pointer, so code that reads the name
// after a cancelled log-in still has an object to read.
std::shared_ptr<core::TUserRecord> EmptyUser() {
  return std::make_shared<core::TUserRecord>(0, QString(), QString(), 0, 0);
}

}  // namespace

TfrmLogin::TfrmLogin(QWidget* parent) : forms::TfrmBase(parent) {
  setObjectName(QStringLiteral("TfrmLogin"));
  ui_.RzbgMain = new QWidget(this);
  ui_.RzbgMain->setObjectName(QStringLiteral("RzbgMain"));
  ui_.RzbgMain->setAutoFillBackground(true);
  ui_.lblKiv = new QLabel(QStringLiteral("Kiv"), ui_.RzbgMain);
  ui_.lblKiv->setObjectName(QStringLiteral("lblKiv"));
  ui_.lbl2000 = new QLabel(QStringLiteral("2000"), ui_.RzbgMain);
  ui_.lbl2000->setObjectName(QStringLiteral("lbl2000"));
  auto* full_name = new QLabel(QStringLiteral("Absence Management System"), ui_.RzbgMain);
  auto* version_caption = new QLabel(QStringLiteral("Version :"), ui_.RzbgMain);
  ui_.lblVersion = new QLabel(ui_.RzbgMain);
  ui_.lblVersion->setObjectName(QStringLiteral("lblVersion"));

  ui_.edUserName = forms::NewUpperCaseEdit(this, "edUserName", false, kMaxTyped);
  ui_.edPassword = forms::NewUpperCaseEdit(this, "edPassword", true, kMaxTyped);
  QHBoxLayout* buttons = forms::NewOkCancelButtons(this, &ui_.btnOK, &ui_.btnCancel);

  auto* title = new QHBoxLayout(ui_.RzbgMain);
  title->addWidget(ui_.lblKiv);
  title->addWidget(ui_.lbl2000);
  title->addWidget(full_name, 1);
  title->addWidget(version_caption);
  title->addWidget(ui_.lblVersion);
  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("User Name"), ui_.edUserName);
  fields->addRow(QStringLiteral("Password"), ui_.edPassword);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ui_.RzbgMain);
  layout->addLayout(fields);
  layout->addLayout(buttons);

  connect(ui_.btnOK, &QPushButton::clicked, this, &TfrmLogin::btnOKClick);
  connect(ui_.btnCancel, &QPushButton::clicked, this, &TfrmLogin::btnCancelClick);
  // Has to come last, since FormCreate sets texts, fonts and focus on the controls made above.
  FormCreate();
}

// Defined here because the header only forward-declares TDBFDataModule, and unique_ptr needs the
// complete type to delete it.
TfrmLogin::~TfrmLogin() = default;

void TfrmLogin::FormCreate() {
  forms::TfrmBase::FormCreate();
  ui_.RzbgMain->setVisible(core::RoutineLibrary().GetNumColors() < 0);
  ui_.lblVersion->setText(forms::VersionText());
  Attempts = 0;
  core::GlobalSettings().User = EmptyUser();
  const QFont title_font = forms::GetTitleFont();
  for (QLabel* label : {ui_.lblKiv, ui_.lbl2000, ui_.lblVersion}) {
    QFont font = label->font();
    font.setFamily(title_font.family());
    // The version label takes only the family of the title font and keeps its own size; the two
    // name labels take the whole font.
    if (label != ui_.lblVersion) font = title_font;
    label->setFont(font);
  }
  setWindowTitle(forms::ProductName());
  ui_.edUserName->setFocus();
}

int TfrmLogin::CheckLogin() {
  data::Table& users = module_->tblUsers;
  // The name must match as typed: blanks around it are not trimmed away.
  const QString typed_name = ui_.edUserName->text();
  // The fields are read only after Locate has found a row. The second test compares exactly, so a
  // looser match by Locate would still give 1. Either way the user in GlobalSettings() is left as
  // it was.
  if (!users.Locate(QStringLiteral("USER_NAME"), {typed_name}) ||
      users.FieldByName(QStringLiteral("USER_NAME")).AsString() != typed_name)
    return 1;
  auto& user = core::GlobalSettings().User;
  user.reset();
  user = std::make_shared<core::TUserRecord>(
      int(users.FieldByName(QStringLiteral("USER_CODE")).AsInteger()), typed_name, QString(),
      int(users.FieldByName(QStringLiteral("PROFILE_ID")).AsInteger()),
      int(users.FieldByName(QStringLiteral("PERSON_ID")).AsInteger()));
  // The stored value is a hash: the typed text is checked against it.
  const QString typed = ui_.edPassword->text().trimmed();
  // Must be set before CheckPassword, which is handed only the stored value.
  user->Password = typed;
  int result = 0;
  // The password is tested before the right, so "Access Denied" is shown only to someone who typed
  // the correct password.
  if (!user->CheckPassword(users.FieldByName(QStringLiteral("PASSWRD")).AsString())) {
    result = 1;
  } else if (!user->HasRight(core::kRightAllowedOn)) {
    result = 2;
  }
  // The refused record stays in GlobalSettings(), but its empty name marks it as nobody logged on.
  if (result != 0) {
    user->UserName.clear();
    user->Password.clear();
  }
  return result;
}

void TfrmLogin::btnOKClick() {
  if (!module_) {
    module_ = std::make_unique<core::TDBFDataModule>();
    module_->tblUsers.SetIndexName(QString());
    module_->tblUsers.Open();
  }
  const int result = CheckLogin();
  if (result == 0) {
    accepted_user_name_ = core::GlobalSettings().User->UserName;
    accepted_password_ = core::GlobalSettings().User->Password;
    module_->WriteAudit(QStringLiteral("Login"));
    accept();
    return;
  }
  // Both kinds of refusal count towards the limit of three.
  ++Attempts;
  core::Dialogs& dialogs = core::CurrentDialogs();
  dialogs.Beep(core::BeepKind::Asterisk);
  if (result == 1) {
    dialogs.Message(core::MessageKind::Information, QStringLiteral("Invalid Username or Password"),
                    core::Buttons::Ok);
    // The name comes from the edit field because CheckLogin has cleared it, or never set it, on
    // the user record.
    module_->AddAuditEntry(QStringLiteral("Invalid Login Attempt"), ui_.edUserName->text());
  } else {
    dialogs.Message(core::MessageKind::Information, QStringLiteral("Access Denied"),
                    core::Buttons::Ok);
  }
  ui_.edUserName->setFocus();
  if (Attempts >= 3) {
    module_->tblUsers.Close();
    forms::TfrmBase::reject();
    return;
  }
  // Names the coming attempt: after the first refusal Attempts is 1 and the caption says attempt
  // 2.
  setWindowTitle(QStringLiteral("%1 Login attempt %2").arg(forms::ProductName()).arg(Attempts + 1));
}

void TfrmLogin::btnCancelClick() {
  if (module_) module_->tblUsers.Close();
  core::GlobalSettings().User = EmptyUser();
  // Calls the base class directly; this class's own reject() leads back here and would recurse
  // without end.
  forms::TfrmBase::reject();
}

void TfrmLogin::reject() { btnCancelClick(); }

}  // namespace shell
