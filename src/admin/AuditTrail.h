// TfrmAuditTrail: the browser's "Audit Trail" page, the AUDIT rows read-only
// in file order (oldest first), opened on the newest; rows of "Invalid Login
// Attempt" in red (yellow when highlighted). "&Print" prints the grid titled
// "Audit Trail".
//
// Ownership: Qt parents; the page owns its data module. User-interface thread
// only. Failure: data-set errors go to the application's handler.
#pragma once

#include <QPushButton>
#include <memory>

#include "core/dmDBF.h"
#include "forms/GenericChild.h"
#include "forms/GridReport.h"
#include "ui/dbgrid.h"

namespace admin {

class TfrmAuditTrail : public forms::TfrmGenericChild {
  Q_OBJECT

 public:
  struct Ui {
    QPushButton* btnPrint = nullptr;
    ui::DBGrid* dbgMain = nullptr;
  };

  explicit TfrmAuditTrail(QWidget* parent = nullptr);
  ~TfrmAuditTrail() override;

  const Ui& ui() const { return ui_; }
  // What "&Print" previews, not shown.
  std::unique_ptr<forms::TppGridReport> BuildPrint();

 protected:
  void FormCreate() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  Ui ui_;
  std::unique_ptr<core::TDBFDataModule> module_;
};

}  // namespace admin
