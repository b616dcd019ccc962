// TfrmSelectDate: the time sheet's "Goto Date" dialog: a date picker that
// starts on the first day of the current week (the owner's first day of the
// week), OK and Cancel. A plain dialog, centred on the screen, without border
// icons; Accepted says whether OK closed it.
//
// Ownership: Qt parent ownership (the owning time sheet); callers keep it on
// the stack. User-interface thread only.
#pragma once

#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QPushButton>

namespace employees {

class TfrmTimeSheet;

class TfrmSelectDate : public QDialog {
  Q_OBJECT

 public:
  struct Ui {
    QDateEdit* dtpStart = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
  };

  explicit TfrmSelectDate(TfrmTimeSheet* owner);

  const Ui& ui() const { return ui_; }
  bool Accepted = false;
  QDate Date() const { return ui_.dtpStart->date(); }

  void btnOKClick();
  void btnCancelClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate(const TfrmTimeSheet& owner);

  Ui ui_;
};

}  // namespace employees
