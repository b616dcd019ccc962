// TfrmRecalc: layout, progress and the run.
#include "admin/Recalc.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QStyle>
#include <QTimer>

#include "components/gxProgressBar.h"
#include "core/funlib.h"

namespace admin {
namespace {

constexpr int kRowHeight = 28;

// Hidden explicitly, so the picture does not appear along with the dialog but waits for its phase.
QLabel* NewPicture(QWidget* parent, const char* name, QStyle::StandardPixmap pixmap) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setPixmap(parent->style()->standardIcon(pixmap).pixmap(16, 16));
  label->setFixedSize(20, 20);
  label->hide();
  return label;
}

}  // namespace

TfrmRecalc::TfrmRecalc(QWidget* parent, bool recalc_absences)
    : forms::TfrmBase(parent), recalc_absences_(recalc_absences) {
  // CustomizeWindowHint without a close-button hint leaves a title bar that has no close button;
  // closeEvent and reject cover the other ways out.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  BuildUi();
  FormCreate();
}

void TfrmRecalc::BuildUi() {
  setObjectName(QStringLiteral("TfrmRecalc"));
  auto* grid = new QGridLayout(this);
  ui_.imageIndexes = NewPicture(this, "imageIndexes", QStyle::SP_ArrowRight);
  ui_.imageIndexesTick = NewPicture(this, "imageIndexesTick", QStyle::SP_DialogApplyButton);
  ui_.ImageAbsences = NewPicture(this, "ImageAbsences", QStyle::SP_ArrowRight);
  ui_.imageAbsencesTick = NewPicture(this, "imageAbsencesTick", QStyle::SP_DialogApplyButton);
  ui_.lblUpdatingIndexes = new QLabel(QStringLiteral("Updating Indexes"), this);
  ui_.lblUpdatingAbsences = new QLabel(QStringLiteral("Updating Absences"), this);
  // Arrow and tick share one cell, so a phase's end swaps them in place.
  grid->addWidget(ui_.imageIndexes, 0, 0);
  grid->addWidget(ui_.imageIndexesTick, 0, 0);
  grid->addWidget(ui_.lblUpdatingIndexes, 0, 1);
  grid->addWidget(ui_.ImageAbsences, 1, 0);
  grid->addWidget(ui_.imageAbsencesTick, 1, 0);
  grid->addWidget(ui_.lblUpdatingAbsences, 1, 1);
  ui_.pbFiles = new components::TgxProgressBar(this);
  ui_.pbFiles->setObjectName(QStringLiteral("pbFiles"));
  ui_.pbMain = new components::TgxProgressBar(this);
  ui_.pbMain->setObjectName(QStringLiteral("pbMain"));
  for (components::TgxProgressBar* bar : {ui_.pbFiles, ui_.pbMain}) bar->setFixedHeight(18);
  grid->addWidget(ui_.pbFiles, 2, 0, 1, 3);
  grid->addWidget(ui_.pbMain, 3, 0, 1, 3);
  ui_.btnOK = new QPushButton(QStringLiteral("OK"), this);
  ui_.btnOK->setObjectName(QStringLiteral("btnOK"));
  ui_.btnOK->setEnabled(false);
  grid->addWidget(ui_.btnOK, 4, 2, Qt::AlignRight);
  grid->setColumnStretch(1, 1);
  connect(ui_.btnOK, &QPushButton::clicked, this, &TfrmRecalc::btnOKClick);
}

// The base windows' preparation does not run here: the dialog has no date
// pickers or lookup combos.
void TfrmRecalc::FormCreate() {
  setWindowTitle(QString());
  // Full mode gives 5 * 28 + 24 = 164 pixels; the index-only mode takes one row off, giving 136.
  int height = 5 * kRowHeight + 24;
  if (!recalc_absences_) {
    for (QWidget* w : std::initializer_list<QWidget*>{ui_.pbMain, ui_.lblUpdatingAbsences,
                                                      ui_.imageAbsencesTick, ui_.ImageAbsences})
      w->hide();
    height -= kRowHeight;
  }
  setFixedSize(360, height);
}

void TfrmRecalc::showEvent(QShowEvent* event) {
  forms::TfrmBase::showEvent(event);
  // A window can receive several show events, so the flag lets only the first one queue the run.
  // The zero timer lets this event finish before the run takes over the thread.
  if (!started_) {
    started_ = true;
    QTimer::singleShot(0, this, &TfrmRecalc::FormActivate);
  }
}

void TfrmRecalc::FormActivate() {
  // Set here too, so that a direct call before the first show keeps showEvent from queuing a
  // second run.
  started_ = true;
  if (finished_) return;
  repaint();
  // Override cursors form a stack: this one is taken off by the single EndRun call on either path
  // below.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ui_.imageIndexes->show();
  SetBold(ui_.lblUpdatingIndexes, true);
  try {
    core::TRecalc run(recalc_absences_);
    run.Run([this](const core::RecalcProgress& p) { Progress(p); });
    // Must be set before EndRun, which reads it to decide on the absences tick.
    completed_ = true;
  } catch (const std::exception& e) {
    // Ends the run first, so the wait cursor is gone and OK works by the time the error is
    // reported. The caption "Completed" is skipped.
    EndRun();
    core::RoutineLibrary().AppException(e);
    return;
  }
  EndRun();
  setWindowTitle(QStringLiteral("Completed"));
}

void TfrmRecalc::Progress(const core::RecalcProgress& p) {
  switch (p.step) {
    case core::RecalcStep::kFilesCounted:
      ui_.pbFiles->SetMax(p.count);
      break;
    case core::RecalcStep::kIndexingFile:
      ui_.pbFiles->SetPosition(ui_.pbFiles->Position() + 1);
      setWindowTitle(QStringLiteral("Indexing ") + p.text);
      break;
    case core::RecalcStep::kIndexesDone:
      ui_.imageIndexes->hide();
      ui_.imageIndexesTick->show();
      if (recalc_absences_) {
        SetBold(ui_.lblUpdatingIndexes, false);
        SetBold(ui_.lblUpdatingAbsences, true);
        ui_.ImageAbsences->show();
        setWindowTitle(QStringLiteral("Updating Absences"));
      }
      break;
    case core::RecalcStep::kEmployeesCounted:
      ui_.pbMain->SetMax(p.count);
      // Kept for the repaint interval used at each kEmployeeDone.
      employees_ = p.count;
      break;
    case core::RecalcStep::kEmployeeDone:
      // With 1000 employees the interval is 10, giving 100 repaints; with 250 it is 2, giving 125.
      // Below 100 the division would yield 0, so the size test comes first to avoid a modulo by
      // zero, and every employee repaints.
      ui_.pbMain->SetPosition(ui_.pbMain->Position() + 1);
      // Repaint about a hundred times, not per employee.
      if (employees_ >= 100 && ui_.pbMain->Position() % (employees_ / 100) != 0) return;
      break;
    case core::RecalcStep::kAbsencesDone:
      break;
  }
  repaint();
  // The run holds the interface thread, so pending events are handled here. User input is held
  // back, so no click or key acts in the middle of the run.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Shared by success and error. pbMain is filled in both cases, so the absences tick and the
// caption are what tell a completed run.
void TfrmRecalc::EndRun() {
  finished_ = true;
  ui_.btnOK->setEnabled(true);
  QApplication::restoreOverrideCursor();
  ui_.pbMain->SetMax(100);
  ui_.pbMain->SetPosition(100);
  ui_.ImageAbsences->hide();
  if (recalc_absences_ && completed_) ui_.imageAbsencesTick->show();
  SetBold(ui_.lblUpdatingAbsences, false);
  repaint();
}

void TfrmRecalc::SetBold(QLabel* label, bool bold) {
  // Works on a copy of the label's font, so family and size stay as they are.
  QFont font = label->font();
  font.setBold(bold);
  label->setFont(font);
}

void TfrmRecalc::btnOKClick() { accept(); }

void TfrmRecalc::closeEvent(QCloseEvent* event) {
  // finished_ is also set after an error, so a failed run does not trap the user in the dialog.
  if (finished_)
    event->accept();
  else
    event->ignore();
}

void TfrmRecalc::reject() {
  if (finished_) forms::TfrmBase::reject();
}

}  // namespace admin
