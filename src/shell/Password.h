// TfrmPassword: the change of password of the logged-on user ("Change
// Password").
//
// Creation opens USERS in order USER_CODE on the user's row. OK checks the
// old password against the stored hash of that row ("Incorrect password"),
// then that the new one is typed alike twice ("New passwords do not match");
// otherwise the row is posted and the users table's rules store the hash of
// TypedPassword() (edNewPassword), write the audit row and renew
// GlobalSettings().User; "Password Successfully Changed". The window closes
// after OK in every case. Messages through core::CurrentDialogs(). Errors of
// the post propagate to the application's handler. The window owns its data
// module. Its controls are private; tests reach them through ui().
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "core/owner.h"
#include "forms/BaseForm.h"

namespace core {
class TDBFDataModule;
}

namespace shell {

class TfrmPassword : public forms::TfrmBase, public core::ModuleOwner {
  Q_OBJECT

 public:
  struct Ui {
    QLineEdit* edOldPassword = nullptr;
    QLineEdit* edNewPassword = nullptr;
    QLineEdit* edConfirm = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
  };

  explicit TfrmPassword(QWidget* parent = nullptr);
  ~TfrmPassword() override;

  const Ui& ui() const { return ui_; }

  core::OwnerKind Kind() const override { return core::OwnerKind::Password; }
  // The new password as typed.
  QString TypedPassword() const;

  // Checks and stores the new password; true when it was changed.
  bool ChangePassword();

  void btnOKClick();

 protected:
  void FormCreate() override;

 private:
  Ui ui_;
  std::unique_ptr<core::TDBFDataModule> module_;
  bool row_found_ = false;  // the user's row is current in tblUsers
};

}  // namespace shell
