#include "forms/info.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace forms {

TfrmInfo::TfrmInfo(QWidget* owner, const QString& what) : TfrmBase(owner) {
  setObjectName(QStringLiteral("TfrmInfo"));
  setWindowTitle(QStringLiteral("Information"));
  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("Image1"));
  picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  lblSaved = new QLabel(QStringLiteral("Saved ") + what, this);
  lblSaved->setObjectName(QStringLiteral("lblSaved"));
  lblSaved->setAlignment(Qt::AlignCenter);
  BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setDefault(true);
  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  Timer->setInterval(1000);
  Timer->setSingleShot(true);

  auto* text_row = new QHBoxLayout;
  text_row->addWidget(picture);
  text_row->addWidget(lblSaved, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(text_row);
  layout->addWidget(BitBtn1, 0, Qt::AlignHCenter);

  connect(BitBtn1, &QPushButton::clicked, this, &TfrmInfo::BitBtn1Click);
  connect(Timer, &QTimer::timeout, this, &TfrmInfo::TimerTimer);
  FormCreate();
}

void TfrmInfo::FormCreate() {
  TfrmBase::FormCreate();
  Timer->start();
}

void TfrmInfo::hideEvent(QHideEvent* event) {
  // Hiding a modal dialog ends its exec(); the timer must not fire later.
  Timer->stop();
  TfrmBase::hideEvent(event);
}

void TfrmInfo::BitBtn1Click() {
  Timer->stop();
  accept();
}

void TfrmInfo::TimerTimer() { BitBtn1Click(); }

void ShowSavedNotice(QWidget* owner, const QString& what) {
  TfrmInfo info(owner, what);
  info.exec();
}

}  // namespace forms
