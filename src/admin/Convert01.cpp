// TfrmConvert: layout, texts and the update run.
#include "admin/Convert01.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/funlib.h"
#include "core/globals.h"
#include "core/upgrade.h"
#include "forms/BaseForm.h"

namespace admin {

// BuildUi comes first because FormCreate hides and fills the widgets it creates.
TfrmConvert::TfrmConvert(QWidget* parent) : QDialog(parent) {
  BuildUi();
  FormCreate();
}

void TfrmConvert::BuildUi() {
  setWindowTitle(QStringLiteral("Kiv Update "));
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QHBoxLayout;
  ui_.lblKiv = new QLabel(QStringLiteral("Kiv"), this);
  ui_.lbl2000 = new QLabel(QStringLiteral("2000"), this);
  for (QLabel* l : {ui_.lblKiv, ui_.lbl2000}) l->setFont(forms::GetTitleFont());
  ui_.lbl2000->setStyleSheet(QStringLiteral("color: #b00000"));
  ui_.lblTitle = new QLabel(QStringLiteral("Update Wizard"), this);
  QFont title = font();
  title.setPointSize(title.pointSize() + 4);
  title.setBold(true);
  ui_.lblTitle->setFont(title);
  heading->addWidget(ui_.lblKiv);
  heading->addWidget(ui_.lbl2000);
  heading->addStretch();
  heading->addWidget(ui_.lblTitle);
  layout->addLayout(heading);

  ui_.lblBackup = new QLabel(
      QStringLiteral("PLEASE ENSURE THAT YOU TAKE A BACKUP OF THE DATA BEFORE RUNNING THIS UPDATE"),
      this);
  ui_.lblBackup->setWordWrap(true);
  ui_.lblBackup->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
  ui_.lblMessage = new QLabel(this);
  ui_.lblMessage->setWordWrap(true);
  ui_.lblProgress = new QLabel(this);
  ui_.lblProgress->setWordWrap(true);
  ui_.pbConvert = new QProgressBar(this);
  ui_.pbConvert->setTextVisible(false);
  for (QWidget* w : std::initializer_list<QWidget*>{ui_.lblBackup, ui_.lblMessage, ui_.lblProgress,
                                                    ui_.pbConvert})
    layout->addWidget(w);
  layout->addStretch();

  auto* buttons = new QHBoxLayout;
  ui_.btnUpdate = new QPushButton(QStringLiteral("&Update"), this);
  ui_.btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  buttons->addStretch();
  buttons->addWidget(ui_.btnUpdate);
  buttons->addWidget(ui_.btnCancel);
  layout->addLayout(buttons);
  connect(ui_.btnUpdate, &QPushButton::clicked, this, &TfrmConvert::btnUpdateClick);
  connect(ui_.btnCancel, &QPushButton::clicked, this, &TfrmConvert::btnCancelClick);
  setFixedSize(460, 300);
}

void TfrmConvert::FormCreate() {
  ui_.lblProgress->hide();
  ui_.pbConvert->hide();
  data_version_ = core::TDataUpgrade(core::GlobalSettings().DataDir).ReadDataVersion();
  // Both values go into one arg call, so a percent sign inside the first cannot be taken for a
  // place marker of the second.
  ui_.lblMessage->setText(
      QStringLiteral("Kiv 2000 version %1 is running with data version %2.\n\n"
                     "It is necessary to update the database structures before Kiv 2000 can be "
                     "used.")
          .arg(core::GlobalSettings().VersionInfo.FileVersion, data_version_));
  ui_.lblProgress->clear();
}

// Runs the whole update inside the click handler, on the user-interface thread. The Cancel button
// is disabled meanwhile and comes back as Close whether the update succeeded or not.
void TfrmConvert::btnUpdateClick() {
  for (QWidget* w : std::initializer_list<QWidget*>{ui_.lblMessage, ui_.lblBackup, ui_.btnUpdate})
    w->hide();
  ui_.btnCancel->setEnabled(false);
  ui_.btnCancel->setText(QStringLiteral("&Close"));
  ui_.lblProgress->show();
  ui_.pbConvert->show();
  // Control does not return to the event loop until RunUpdate ends, so the changed layout is
  // painted at once.
  repaint();
  completed_ = RunUpdate();
  ui_.btnCancel->setEnabled(true);
  ui_.btnCancel->setFocus();
  ui_.pbConvert->hide();
  // After a failure the label keeps the explanation that RunUpdate wrote.
  if (completed_) ui_.lblProgress->setText(QStringLiteral("Conversion Complete."));
}

// Works in two phases with separate handlers, because the message depends on how far it got.
// Reading the version, the in-use check and the backup come before any change; deleting the
// indexes and running the steps change the data directory. An exception in either phase is
// reported and turned into false.
bool TfrmConvert::RunUpdate() {
  core::TDataUpgrade::Callbacks callbacks;
  callbacks.text = [this](const QString& t) { Progress(t); };
  callbacks.rows = [this](int done, int total) { Rows(done, total); };
  core::TDataUpgrade upgrade(core::GlobalSettings().DataDir, callbacks);
  try {
    data_version_ = upgrade.ReadDataVersion();
    upgrade.CheckNotInUse();
    // The copy is taken only after the in-use check has passed and before the indexes are deleted,
    // so it holds the files as they were.
    backup_folder_ = upgrade.MakeBackup(QDateTime::currentDateTime());
  } catch (const std::exception& e) {
    ui_.lblProgress->setText(QStringLiteral("The update did not start; the data are unchanged."));
    core::RoutineLibrary().AppException(e);
    return false;
  }
  try {
    upgrade.DeleteIndexes();
    // The callback records the step last announced, which the handler below names if a later
    // statement throws. When the failure comes before the first step, as in DeleteIndexes,
    // current_step_ is still empty and the data version read above is named instead.
    upgrade.Run([this](const QString& step) { current_step_ = step; });
    return true;
  } catch (const std::exception& e) {
    ui_.lblProgress->setText(
        QStringLiteral("The update to data version %1 failed. The earlier steps are finished; "
                       "the next start of Kiv 2000 resumes the update at this step.\n"
                       "A copy of the data as they were is in %2.")
            .arg(current_step_.isEmpty() ? data_version_ : current_step_,
                 QDir::toNativeSeparators(backup_folder_)));
    core::RoutineLibrary().AppException(e);
    return false;
  }
}

// Starts a new text with the bar back at zero; repaint shows both immediately, without waiting for
// events.
void TfrmConvert::Progress(const QString& text) {
  ui_.lblProgress->setText(text);
  ui_.pbConvert->setValue(0);
  repaint();
}

// Takes the rows done so far and the table's total. With 1999 rows the interval is 19, so the bar
// moves at 19, 38 and so on to 1995, and the last test brings it to 1999. Totals under 100 update
// on every row, and testing that first also avoids a division by zero.
void TfrmConvert::Rows(int done, int total) {
  if (ui_.pbConvert->maximum() != total) ui_.pbConvert->setMaximum(total);
  // Repaint about a hundred times per table, not per row.
  if (total < 100 || done % (total / 100) == 0 || done == total) {
    ui_.pbConvert->setValue(done);
    // Lets the window paint while the conversion holds the thread, but leaves mouse and keyboard
    // input queued, so no click is handled in the middle of a step.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

// Serves both captions of the button: Cancel before the update and Close after it.
void TfrmConvert::btnCancelClick() { close(); }

}  // namespace admin
