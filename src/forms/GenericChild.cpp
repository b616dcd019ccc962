/*
 * Embeds a dialog-derived page in its parent's layout and swallows plain Escape, which QDialog
 * would take as a reject.
 */
#include "forms/GenericChild.h"

#include <QKeyEvent>
#include <QLayout>
#include <QVBoxLayout>

namespace forms {

TfrmGenericChild::TfrmGenericChild(QWidget* parent) : TfrmBase(parent) {
  setObjectName(QStringLiteral("TfrmGenericChild"));
  // QDialog makes itself a separate window; these flags turn it back into an embeddable child.
  setWindowFlags(Qt::Widget);
  setAutoFillBackground(false);
  if (parent == nullptr) return;
  QLayout* layout = parent->layout();
  if (layout == nullptr) {
    layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  layout->addWidget(this);
}

void TfrmGenericChild::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    return;
  }
  TfrmBase::keyPressEvent(event);
}

}  // namespace forms
