// TfrmInfo: the short "Saved ..." notice ("Information").
//
// lblSaved reads "Saved " + what. Shown modally by its creator, it closes when
// BitBtn1 is clicked, when it is hidden, or when Timer fires one second after
// creation, whichever comes first. Its controls are private; tests reach them
// through ui(). Ownership: the creator (on the stack, or a Qt parent).
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "forms/BaseForm.h"

namespace forms {

class TfrmInfo : public TfrmBase {
  Q_OBJECT

 public:
  struct Ui {
    QLabel* lblSaved = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QTimer* Timer = nullptr;
  };

  TfrmInfo(QWidget* owner, const QString& what);

  const Ui& ui() const { return ui_; }

 protected:
  void FormCreate() override;
  void hideEvent(QHideEvent* event) override;
  void BitBtn1Click();
  void TimerTimer();

 private:
  Ui ui_;
};

// Shows the notice for `what` over `owner` modally and returns when it closed.
void ShowSavedNotice(QWidget* owner, const QString& what);

}  // namespace forms
