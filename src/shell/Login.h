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
// caller reads the outcome from GlobalSettings().User (a non-empty name).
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
  explicit TfrmLogin(QWidget* parent = nullptr);
  ~TfrmLogin() override;

  QLabel* lblKiv = nullptr;
  QLabel* lbl2000 = nullptr;
  QLabel* lblVersion = nullptr;
  QWidget* RzbgMain = nullptr;
  QLineEdit* edUserName = nullptr;
  QLineEdit* edPassword = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  int Attempts = 0;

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
  std::unique_ptr<core::TDBFDataModule> module_;
};

}  // namespace shell
