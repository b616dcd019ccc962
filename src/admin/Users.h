// TfrmUsers: the user accounts (USERS.DBF), a lookup-table page whose grid
// lists the user names and whose detail panel holds "Password" (masked, bound
// to no field), "User Level" (the profile) and "Employee" (the employee row
// the user is; shown only in the settings tree).
//
// Stored passwords are salted hashes: the password box is empty on every row
// change, and only a password typed into it replaces the stored one when the
// row is posted (the page hands it to the data module as it is typed). A row posted
// without typing keeps its password. The logged-on user's own row is drawn
// greyed, its name cannot be edited and its profile list is disabled.
//
// Ownership, threads and failure: those of TfrmGenericParameters.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <memory>

#include "admin/GenericParameters.h"
#include "ui/dbcontrols.h"

namespace admin {

class TfrmUsers : public TfrmGenericParameters {
  Q_OBJECT

 public:
  struct Detail {
    QWidget* panDetail = nullptr;
    ui::DBEdit* edUserName = nullptr;  // the grid's editor of USER_NAME
    QLineEdit* edPassword = nullptr;
    ui::DBLookupCombo* cbProfile = nullptr;
    QLabel* lblEmployee = nullptr;
    ui::DBLookupCombo* cbEmployee = nullptr;
    QToolButton* btnClearEmployee = nullptr;
  };

  explicit TfrmUsers(QWidget* parent, PageHost host = PageHost::kSettingsTree);
  ~TfrmUsers() override;

  const Detail& detail() const { return detail_; }

  core::OwnerKind Kind() const override {
    return Host() == PageHost::kWizard ? core::OwnerKind::Welcome : core::OwnerKind::Users;
  }
  // The password typed for the current row; nullopt when none was typed.
  std::optional<QString> PasswordTyped() const;

  void UpdatePrintButton() override;

 protected:
  void FormCreate() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class RowLink;
  void BuildDetail();
  void RowChanged();
  void edPasswordEnter();
  bool OwnRow() const;

  Detail detail_;
  std::unique_ptr<RowLink> row_link_;
  bool password_typed_ = false;
  data::EventHandle after_post_;
};

}  // namespace admin
