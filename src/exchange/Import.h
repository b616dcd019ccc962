// TfrmImport: the browser's text-import page (without the multi-site switch).
//
// Pages, switched by the toolbar (their tabs hidden): layout (file name and the
// layout grid), review ("Errors"), mapping ("Link Parameters"), options and
// the source file with its selection indicators; below them the progress
// panel, hidden until the first run. The work is TImportRun's (importrun.h);
// this page owns one and shows its counters. The settings of "Data Import"
// are those of ProgramSettingsFile() (exchange.h).
//
// Ownership: Qt parents; the run object (and its data module) goes with the
// page. User-interface thread only. Failure: slots run under ui::Guard, so an
// error reaches the application's handler.
#pragma once

#include <memory>
#include <vector>

#include "data/event.h"
#include "data/field.h"
#include "forms/GenericChild.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace ui {
class DBGrid;
class DBLookupCombo;
}  // namespace ui

namespace exchange {

class TImportRun;

class TfrmImport : public forms::TfrmGenericChild {
  Q_OBJECT

 public:
  struct Ui {
    QToolButton *btnImport = nullptr, *btnErrors = nullptr, *btnParameters = nullptr,
                *btnReprocess = nullptr, *btnOptions = nullptr, *btnText = nullptr;
    QStackedWidget* pcMain = nullptr;
    QWidget *tsLayout = nullptr, *tsErrors = nullptr, *tsParams = nullptr, *tsOptions = nullptr,
            *tsSource = nullptr;
    QLineEdit* fneFilename = nullptr;
    ui::DBGrid* dbgLayout = nullptr;
    ui::DBLookupCombo* dblcField = nullptr;
    ui::DBGrid* dbgErrors = nullptr;
    QListWidget* lvParams = nullptr;
    ui::DBGrid* dbgParams = nullptr;
    ui::DBLookupCombo* dbluParams = nullptr;
    QCheckBox *cbSimulated = nullptr, *cbSkipFirst = nullptr;
    QComboBox* cmbDateFormat = nullptr;
    QLabel* lblOther = nullptr;
    QLineEdit* edOther = nullptr;
    QPlainTextEdit* memSource = nullptr;
    QLabel *lblStartPos = nullptr, *lblLength = nullptr;
    QTimer* tmrPosition = nullptr;
    QMenu* pmFields = nullptr;
    QWidget* panProgress = nullptr;
    QLabel *lblProcessed = nullptr, *lblImported = nullptr, *lblErrors = nullptr,
           *lblDumped = nullptr;
    QLabel *panError = nullptr, *panDumped = nullptr, *panChanged = nullptr;
    QProgressBar* pbProgress = nullptr;
  };

  explicit TfrmImport(QWidget* parent = nullptr);
  ~TfrmImport() override;
  const Ui& ui() const { return ui_; }
  TImportRun& Run() { return *run_; }

  void RunImport();
  void Reprocess();
  void ShowReviewPage();
  void ShowMappingTable(int index);
  // Stores the memo's selection as the layout row of IMPFIELD `field_id`.
  void AssignFieldFromSelection(int field_id);
  void UpdateButtons();
  void ShowImportMode();
  // The "Start Position" and "Length" of the memo's selection.
  void ShowSelection();

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildLayoutPage();
  QWidget* BuildErrorsPage();
  QWidget* BuildParamsPage();
  QWidget* BuildOptionsPage();
  QWidget* BuildSourcePage();
  QWidget* BuildProgressPanel();
  void BuildToolbar(QWidget* bar);
  void ReadControls();
  void ShowCounters();
  void AttachMarkers();
  void DetachMarkers();
  void ShowPage(QWidget* page);
  void btnImportClick();
  void btnTextClick();
  void MappingFieldChange(data::Field& field, int out_index);

  Ui ui_;
  std::unique_ptr<TImportRun> run_;
  std::vector<data::EventHandle> marker_handles_;
  std::vector<data::EventHandle> mapping_handles_;
  int mapping_index_ = -1;
};

}  // namespace exchange
