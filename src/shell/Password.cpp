#include "shell/Password.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/dialogs.h"
#include "core/dmDBF.h"
#include "core/globals.h"
#include "core/password.h"
#include "core/userrecord.h"

namespace shell {
namespace {

// The log-in window takes 19 characters: a longer password could never be
// typed there again.
constexpr int kMaxPassword = 19;

void Refuse(const QString& text) {
  core::Dialogs& dialogs = core::CurrentDialogs();
  dialogs.Beep(core::BeepKind::Asterisk);
  dialogs.Message(core::MessageKind::Information, text, core::Buttons::Ok);
}

}  // namespace

TfrmPassword::TfrmPassword(QWidget* parent) : forms::TfrmBase(parent) {
  setObjectName(QStringLiteral("TfrmPassword"));
  setWindowTitle(QStringLiteral("Change Password"));
  ui_.edOldPassword = forms::NewUpperCaseEdit(this, "edOldPassword", true, kMaxPassword);
  ui_.edNewPassword = forms::NewUpperCaseEdit(this, "edNewPassword", true, kMaxPassword);
  ui_.edConfirm = forms::NewUpperCaseEdit(this, "edConfirm", true, kMaxPassword);
  QHBoxLayout* buttons = forms::NewOkCancelButtons(this, &ui_.btnOK, &ui_.btnCancel);

  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("Old Password"), ui_.edOldPassword);
  fields->addRow(QStringLiteral("New Password"), ui_.edNewPassword);
  fields->addRow(QStringLiteral("New Passord Confirm"), ui_.edConfirm);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);

  connect(ui_.btnOK, &QPushButton::clicked, this, &TfrmPassword::btnOKClick);
  connect(ui_.btnCancel, &QPushButton::clicked, this, &TfrmPassword::reject);
  FormCreate();
}

TfrmPassword::~TfrmPassword() = default;

void TfrmPassword::FormCreate() {
  forms::TfrmBase::FormCreate();
  module_ = std::make_unique<core::TDBFDataModule>(this);
  data::Table& users = module_->tblUsers;
  users.SetIndexName(QStringLiteral("USER_CODE"));
  users.Open();
  const auto& user = core::GlobalSettings().User;
  row_found_ = user && users.FindKey({user->UserCode});
}

QString TfrmPassword::TypedPassword() const {
  return ui_.edNewPassword != nullptr ? ui_.edNewPassword->text() : QString();
}

bool TfrmPassword::ChangePassword() {
  data::Table& users = module_->tblUsers;
  auto& user = core::GlobalSettings().User;
  // Without the user's own row there is nothing to check against (nor to change).
  // The old password must match exactly: the clear password has no blanks
  // around it, so a typed one with blanks around it is wrong (the hash check
  // alone would ignore trailing blanks).
  const QString old_password = ui_.edOldPassword->text();
  if (!user || !row_found_ || old_password != old_password.trimmed() ||
      !core::VerifyPassword(old_password,
                            users.FieldByName(QStringLiteral("PASSWRD")).AsString())) {
    Refuse(QStringLiteral("Incorrect password"));
    return false;
  }
  if (ui_.edNewPassword->text() != ui_.edConfirm->text()) {
    Refuse(QStringLiteral("New passwords do not match"));
    return false;
  }
  user->Password = ui_.edNewPassword->text();
  users.Edit();
  module_->PostUser(ui_.edNewPassword->text());
  core::Dialogs& dialogs = core::CurrentDialogs();
  dialogs.Beep(core::BeepKind::Default);
  dialogs.Message(core::MessageKind::Information, QStringLiteral("Password Successfully Changed"),
                  core::Buttons::Ok);
  return true;
}

void TfrmPassword::btnOKClick() {
  // The window closes after a refusal as well; the user opens it again.
  ChangePassword();
  accept();
}

}  // namespace shell
