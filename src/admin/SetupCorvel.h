// TfrmSetupCorvel: the multi-site set-up for a user without the right to
// modify users: only the last employee number given out (EMPNO of NEXTNO).
// OK posts a changed number; Cancel leaves it as it was.
//
// Modal, with its own data module. User-interface thread only. Failure: a
// refused post propagates to the caller (the application's handler).
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <memory>

#include "core/dmDBF.h"
#include "forms/BaseForm.h"

namespace admin {

class TfrmSetupCorvel : public forms::TfrmBase {
  Q_OBJECT

 public:
  struct Ui {
    QLabel* lblEmpNo = nullptr;  // "Last Employee Number"
    QSpinBox* dbseEmpNo = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
  };

  explicit TfrmSetupCorvel(QWidget* parent = nullptr);
  ~TfrmSetupCorvel() override;

  const Ui& ui() const { return ui_; }

  void btnOKClick();
  void btnCancelClick();

 protected:
  void FormCreate() override;

 private:
  void BuildUi();
  void EmpNoChanged(int value);

  Ui ui_;
  std::unique_ptr<core::TDBFDataModule> module_;
};

}  // namespace admin
