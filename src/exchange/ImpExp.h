// TfrmImpExp: the browser's data-transfer page (with the multi-site switch):
// the Export page writes the packet of one location ("EXT" + abbreviation +
// ".XML" in the destination folder), the Import page reads a packet into the
// local tables (dmExport.h, dmImport.h). The toolbar's Import and Export
// switch pages, Go runs the shown page's operation. Settings are those of
// ProgramSettingsFile() (exchange.h).
//
// Ownership: Qt parents; the page owns its data module (audit rows and
// counters). User-interface thread only. Failure: Go runs under ui::Guard;
// errors reach the application's handler, and a packet that does not read
// changes nothing.
#pragma once

#include <memory>

#include "forms/GenericChild.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QStackedWidget;
class QToolButton;

namespace core {
class TDBFDataModule;
}

namespace exchange {

class TfrmImpExp : public forms::TfrmGenericChild {
  Q_OBJECT

 public:
  struct Ui {
    QToolButton *btnImport = nullptr, *btnExport = nullptr, *btnGo = nullptr;
    QStackedWidget* pcMain = nullptr;
    QWidget *tsExport = nullptr, *tsImport = nullptr;
    QLineEdit* edDirectory = nullptr;
    QDateEdit *dtpFrom = nullptr, *dtpTo = nullptr;
    QLabel* lblLocation = nullptr;
    QComboBox* cmbLocation = nullptr;
    QLineEdit* fneImport = nullptr;
    QLabel* lblImporting = nullptr;
    QProgressBar* pbImport = nullptr;
  };

  explicit TfrmImpExp(QWidget* parent = nullptr);
  ~TfrmImpExp() override;
  const Ui& ui() const { return ui_; }

  void ExportLocation();
  void ImportPacket();
  void btnGoClick();

 protected:
  // The base windows' preparation does not run for this page.
  void FormCreate() override;
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* BuildExportPage();
  QWidget* BuildImportPage();
  void FillLocations();

  Ui ui_;
  std::unique_ptr<core::TDBFDataModule> DataModule;
};

}  // namespace exchange
