/*
 * Builds a small modal notice that stands in for the add-on when its program file is absent. The
 * constructor lays out a picture, two wrapped texts and an OK button, then runs FormCreate; the
 * button's click ends the dialog through accept().
 */
#include "shell/CulvaneDemo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace shell {

TfrmCulvaneDemo::TfrmCulvaneDemo(QWidget* parent) : TfrmBase(parent) {
  setObjectName(QStringLiteral("TfrmCulvaneDemo"));
  setWindowTitle(QStringLiteral("The Culvane"));
  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("Image1"));
  picture->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(48, 48));
  auto* texts = new QVBoxLayout;
  for (const char* text :
       {"The Culvane is available as an add-on to Kiv 2000. ",
        "The Culvane allows you to develop customised reports, thus enhancing the flexibility of "
        "the software. For more information, please contact Dravenby Software."}) {
    auto* label = new QLabel(QLatin1String(text), this);
    label->setWordWrap(true);
    texts->addWidget(label);
  }
  // This row is made without a parent; addLayout below hands it to the dialog's main layout, so it
  // is freed with the dialog.
  auto* body = new QHBoxLayout;
  body->addWidget(picture, 0, Qt::AlignTop);
  body->addLayout(texts, 1);
  BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body);
  layout->addWidget(BitBtn1, 0, Qt::AlignHCenter);
  connect(BitBtn1, &QPushButton::clicked, this, &TfrmCulvaneDemo::BitBtn1Click);
  FormCreate();
}

void TfrmCulvaneDemo::BitBtn1Click() { accept(); }

}  // namespace shell
