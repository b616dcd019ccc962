// TfrmTutorial: tells that the tutorial program is not installed
// ("Tutorial"). BitBtn1 closes it. Ownership: Qt parent ownership.
#pragma once

#include <QPushButton>

#include "shell/BaseForm.h"

namespace shell {

class TfrmTutorial : public TfrmBase {
  Q_OBJECT

 public:
  explicit TfrmTutorial(QWidget* parent = nullptr);

  QPushButton* BitBtn1 = nullptr;

  void BitBtn1Click();
};

}  // namespace shell
