// TfrmConvert: the upgrade wizard the data-version check opens when the data
// are older than the program. It shows the program's and the data's version
// and a backup warning; "&Update" checks that no other program has the data
// directory open (refusing with a message otherwise), copies the directory's
// files to a dated backup folder beside it, deletes the index files and runs
// the steps the data still need (core::TDataUpgrade), showing each step's
// text and a bar over the rows of the table being converted. Afterwards
// "&Close" is enabled: the label says "Conversion Complete.", or which step
// failed and that the next start resumes there (the error itself goes to the
// application's handler).
//
// A plain dialog (it does not run the base windows' preparation). Modal,
// no owner. User-interface thread only. The data directory is
// GlobalSettings().DataDir.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace admin {

class TfrmConvert : public QDialog {
  Q_OBJECT

 public:
  struct Ui {
    QLabel* lblTitle = nullptr;  // "Update Wizard"
    QLabel* lblKiv = nullptr;
    QLabel* lbl2000 = nullptr;
    QLabel* lblBackup = nullptr;
    QLabel* lblMessage = nullptr;
    QLabel* lblProgress = nullptr;
    QProgressBar* pbConvert = nullptr;
    QPushButton* btnUpdate = nullptr;
    QPushButton* btnCancel = nullptr;
  };

  explicit TfrmConvert(QWidget* parent = nullptr);

  const Ui& ui() const { return ui_; }
  // Whether the update ran to its end.
  bool Completed() const { return completed_; }
  // The backup folder made by the update ("" before).
  const QString& BackupFolder() const { return backup_folder_; }

  void btnUpdateClick();
  void btnCancelClick();

 private:
  void FormCreate();
  void BuildUi();
  // The update's work; false (with lblProgress saying why) when it stopped.
  bool RunUpdate();
  void Progress(const QString& text);
  void Rows(int done, int total);

  Ui ui_;
  QString data_version_;
  QString current_step_;
  QString backup_folder_;
  bool completed_ = false;
};

}  // namespace admin
