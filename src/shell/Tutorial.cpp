/*
 * Builds a small message window in code: three wrapped text lines stacked above a centred OK
 * button, whose click accepts the window.
 */
#include "shell/Tutorial.h"

#include <QLabel>
#include <QVBoxLayout>

namespace shell {

TfrmTutorial::TfrmTutorial(QWidget* parent) : TfrmBase(parent) {
  setObjectName(QStringLiteral("TfrmTutorial"));
  setWindowTitle(QStringLiteral("Tutorial"));
  auto* layout = new QVBoxLayout(this);
  for (const char* text : {"The tutorial is not currently installed.",
                           "This tutorial has been optimized to run at a resolution of 800 x 600.",
                           "The tutorial can be obtained from Dravenby Software."}) {
    // The label and the button take the window as parent, so Qt deletes them with it.
    auto* label = new QLabel(QLatin1String(text), this);
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setDefault(true);
  layout->addWidget(BitBtn1, 0, Qt::AlignHCenter);
  connect(BitBtn1, &QPushButton::clicked, this, &TfrmTutorial::BitBtn1Click);
  // Called last, when the layout and BitBtn1 already exist.
  FormCreate();
}

void TfrmTutorial::BitBtn1Click() { accept(); }

}  // namespace shell
