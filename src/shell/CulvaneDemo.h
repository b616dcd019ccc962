// TfrmCulvaneDemo: tells that the add-on report program is not installed
// ("The Culvane"). BitBtn1 closes it. Ownership: Qt parent ownership.
#pragma once

#include <QPushButton>

#include "shell/BaseForm.h"

namespace shell {

class TfrmCulvaneDemo : public TfrmBase {
  Q_OBJECT

 public:
  explicit TfrmCulvaneDemo(QWidget* parent = nullptr);

  QPushButton* BitBtn1 = nullptr;

  void BitBtn1Click();
};

}  // namespace shell
