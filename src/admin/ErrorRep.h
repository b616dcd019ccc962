// TfrmErrorRep: the "Exceptions Report" of the entitlement update, a grid of
// the employees whose current-year entitlements were left alone (the module's
// qryExceptions) with "&Print" ("Employee Exception Report") and "&Close".
//
// Ownership: Qt parents; the module is not owned and must outlive the window.
// User-interface thread only.
#pragma once

#include <QLabel>
#include <QPushButton>

#include "core/dmDBF.h"
#include "forms/BaseForm.h"
#include "ui/dbgrid.h"

namespace admin {

class TfrmErrorRep : public forms::TfrmBase {
  Q_OBJECT

 public:
  struct Ui {
    QLabel* lblNote = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnClose = nullptr;
    ui::DBGrid* dbgMain = nullptr;
  };

  TfrmErrorRep(core::TDBFDataModule& module, QWidget* parent = nullptr);
  ~TfrmErrorRep() override;

  const Ui& ui() const { return ui_; }

 protected:
  void FormCreate() override;

 private:
  Ui ui_;
  core::TDBFDataModule& module_;
};

}  // namespace admin
