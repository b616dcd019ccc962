/*
 * Runs a small modal notice that closes itself. The constructor builds the controls and calls
 * FormCreate, which starts the timer; a click and the timeout both end in BitBtn1Click, which
 * accepts the dialog.
 */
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
  ui_.lblSaved = new QLabel(QStringLiteral("Saved ") + what, this);
  ui_.lblSaved->setObjectName(QStringLiteral("lblSaved"));
  ui_.lblSaved->setAlignment(Qt::AlignCenter);
  ui_.BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  ui_.BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  ui_.BitBtn1->setDefault(true);
  ui_.Timer = new QTimer(this);
  ui_.Timer->setObjectName(QStringLiteral("Timer"));
  ui_.Timer->setInterval(1000);
  ui_.Timer->setSingleShot(true);

  auto* text_row = new QHBoxLayout;
  text_row->addWidget(picture);
  text_row->addWidget(ui_.lblSaved, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(text_row);
  layout->addWidget(ui_.BitBtn1, 0, Qt::AlignHCenter);

  connect(ui_.BitBtn1, &QPushButton::clicked, this, &TfrmInfo::BitBtn1Click);
  connect(ui_.Timer, &QTimer::timeout, this, &TfrmInfo::TimerTimer);
  // Comes last because FormCreate starts the timer, which must exist by then. The second counts
  // from here, not from the moment the notice is shown.
  FormCreate();
}

void TfrmInfo::FormCreate() {
  TfrmBase::FormCreate();
  ui_.Timer->start();
}

void TfrmInfo::hideEvent(QHideEvent* event) {
  // Hiding a modal dialog ends its exec(); the timer must not fire later.
  ui_.Timer->stop();
  TfrmBase::hideEvent(event);
}

void TfrmInfo::BitBtn1Click() {
  // Stopped before accepting, so that a timeout cannot accept the dialog again after a click.
  ui_.Timer->stop();
  accept();
}

void TfrmInfo::TimerTimer() { BitBtn1Click(); }

void ShowSavedNotice(QWidget* owner, const QString& what) {
  // On the stack: exec() blocks until the notice closes, then it is destroyed.
  TfrmInfo info(owner, what);
  info.exec();
}

}  // namespace forms
