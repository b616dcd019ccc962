// TfrmLogin: the log-in window (caption "Kiv 2000").
//
// Creation puts an empty user in GlobalSettings().User, so a window closed
// without accepting anyone leaves nobody logged on. The typed name and
// password are upper case, at most 19 characters. OK checks them against
// USERS (CheckLogin): a match with the log-on right makes the user
// GlobalSettings().User, writes the "Login" audit row and closes; a user
// without the right is refused with "Access Denied"; a wrong name or password
// is shown, audited "Invalid Login Attempt" under the typed name, and
// counted: the third failure closes the window with nobody logged on. The
// caller reads the outcome from GlobalSettings().User (a non-empty name), or
// from AcceptedUserName() and AcceptedPassword(). Its controls are private;
// tests reach them through ui().
//
// Passwords are checked against the stored hash (TUserRecord::CheckPassword)
// with the trimmed typed text. Messages through core::CurrentDialogs().
// Database errors propagate to the application's handler. The window owns
// its data module (made at the first OK).
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "forms/BaseForm.h"

namespace core {
class TDBFDataModule;
}

namespace shell {

class TfrmLogin : public forms::TfrmBase {
  Q_OBJECT

 public:
  struct Ui {
    QLabel* lblKiv = nullptr;
    QLabel* lbl2000 = nullptr;
    QLabel* lblVersion = nullptr;
    QWidget* RzbgMain = nullptr;
    QLineEdit* edUserName = nullptr;
    QLineEdit* edPassword = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
  };

  explicit TfrmLogin(QWidget* parent = nullptr);
  ~TfrmLogin() override;

  const Ui& ui() const { return ui_; }

  int Attempts = 0;  // refused log-ins so far

  // The user name and the (trimmed) password of the accepted log-in; empty
  // until one is accepted.
  const QString& AcceptedUserName() const { return accepted_user_name_; }
  const QString& AcceptedPassword() const { return accepted_password_; }

  // 0 accepted, 1 user name not found or wrong password, 2 no log-on right.
  // Makes the user GlobalSettings().User; any result but 0 clears its name.
  // REQUIRES: the data module exists (btnOKClick makes it).
  int CheckLogin();

  void btnOKClick();
  void btnCancelClick();

 protected:
  void FormCreate() override;
  void reject() override;  // Escape and the close box: as Cancel

 private:
  Ui ui_;
  QString accepted_user_name_;
  QString accepted_password_;
  std::unique_ptr<core::TDBFDataModule> module_;
};

}  // namespace shell
