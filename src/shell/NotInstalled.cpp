/*
 * Builds both notices in one shared constructor, to which the two derived classes pass only their
 * object name, title, texts and picture flag. Pressing OK runs BitBtn1Click, which ends the dialog
 * as accepted.
 */
#include "shell/NotInstalled.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace shell {

TfrmNotInstalled::TfrmNotInstalled(QWidget* parent, const QString& name, const QString& title,
                                   const QStringList& lines, bool picture)
    : forms::TfrmBase(parent) {
  setObjectName(name);
  setWindowTitle(title);
  auto* texts = new QVBoxLayout;
  // One label per entry, so a paragraph is one list element; wrapping keeps a long one from
  // forcing the window wide.
  for (const QString& line : lines) {
    auto* label = new QLabel(line, this);
    label->setWordWrap(true);
    texts->addWidget(label);
  }
  auto* body = new QHBoxLayout;
  if (picture) {
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(48, 48));
    body->addWidget(image, 0, Qt::AlignTop);
  }
  // Stretch 1 against the picture's 0 gives spare width to the texts.
  body->addLayout(texts, 1);
  ui_.BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  ui_.BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  ui_.BitBtn1->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body);
  layout->addWidget(ui_.BitBtn1, 0, Qt::AlignHCenter);
  connect(ui_.BitBtn1, &QPushButton::clicked, this, &TfrmNotInstalled::BitBtn1Click);
  // Called last, when the name and controls exist; during construction a virtual call cannot reach
  // an override in a derived class.
  FormCreate();
}

void TfrmNotInstalled::BitBtn1Click() { accept(); }

// Adjacent literals join before the list is built: four literals here make three entries, hence
// three labels.
TfrmTutorial::TfrmTutorial(QWidget* parent)
    : TfrmNotInstalled(parent, QStringLiteral("TfrmTutorial"), QStringLiteral("Tutorial"),
                       {QStringLiteral("The tutorial is not currently installed."),
                        QStringLiteral("This tutorial has been optimized to run at a resolution "
                                       "of 800 x 600."),
                        QStringLiteral("The tutorial can be obtained from Dravenby Software.")},
                       false) {}

// Two entries, so two labels, with the picture to their left.
TfrmCulvaneDemo::TfrmCulvaneDemo(QWidget* parent)
    : TfrmNotInstalled(
          parent, QStringLiteral("TfrmCulvaneDemo"), QStringLiteral("The Culvane"),
          {QStringLiteral("The Culvane is available as an add-on to Kiv 2000. "),
           QStringLiteral("The Culvane allows you to develop customised reports, thus enhancing "
                          "the flexibility of the software. For more information, please "
                          "contact Dravenby Software.")},
          true) {}

}  // namespace shell
