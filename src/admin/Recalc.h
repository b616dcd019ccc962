// TfrmRecalc: the modal progress dialog of the index rebuild and, in full
// mode, of the recalculation of absences (the work is core::TRecalc). The run
// starts when the dialog is first shown; OK closes it once the run ended
// (completed: caption "Completed"; stopped by an error: the error went to the
// application's handler). Until then it cannot be closed.
//
// User-interface thread only. The data directory is GlobalSettings().DataDir.
#pragma once

#include <QLabel>
#include <QPushButton>

#include "core/recalc.h"
#include "forms/BaseForm.h"

namespace components {
class TgxProgressBar;
}

namespace admin {

class TfrmRecalc : public forms::TfrmBase {
  Q_OBJECT

 public:
  struct Ui {
    QLabel* lblUpdatingIndexes = nullptr;   // "Updating Indexes"
    QLabel* lblUpdatingAbsences = nullptr;  // "Updating Absences" (full mode)
    QLabel* imageIndexes = nullptr;         // arrow: phase in progress
    QLabel* ImageAbsences = nullptr;
    QLabel* imageIndexesTick = nullptr;  // tick: phase finished
    QLabel* imageAbsencesTick = nullptr;
    components::TgxProgressBar* pbFiles = nullptr;  // one step per catalogue row
    components::TgxProgressBar* pbMain = nullptr;   // one step per employee
    QPushButton* btnOK = nullptr;
  };

  TfrmRecalc(QWidget* parent, bool recalc_absences);

  const Ui& ui() const { return ui_; }
  bool RecalcAbsences() const { return recalc_absences_; }
  // Whether the run went to its end.
  bool Completed() const { return completed_; }
  bool Finished() const { return finished_; }

  // The run (FormActivate's work); done once, at the first show.
  void FormActivate();
  void btnOKClick();
  // Escape: only once the run has ended.
  void reject() override;

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildUi();
  void Progress(const core::RecalcProgress& progress);
  void SetBold(QLabel* label, bool bold);
  void EndRun();

  Ui ui_;
  bool recalc_absences_;
  bool started_ = false;
  bool finished_ = false;
  bool completed_ = false;
  int files_ = 0;
  int employees_ = 0;
};

}  // namespace admin
