// TfrmPvAbout: layout, the texts per class and the package's pictures.
#include "components/pvAbout.h"

#include <QHBoxLayout>
#include <QMetaObject>
#include <QPainter>
#include <QVBoxLayout>

namespace components {
namespace {

// Paints its text turned a quarter to the left, reading bottom to top.
class VerticalLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // The text is painted turned, so the label's normal width becomes its height. A layout then
  // gives it a tall, narrow strip.
  QSize sizeHint() const override {
    const QSize s = QLabel::sizeHint();
    return {s.height(), s.width()};
  }
  // Without this a layout could fall back on the unturned minimum of QLabel.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 128));
    p.setPen(Qt::white);
    p.setFont(font());
    // Moves the origin to the bottom left corner, then turns the axes: x now runs up the widget
    // and y to the right. That is why the text rectangle takes height() as its width and width()
    // as its height.
    p.translate(0, height());
    p.rotate(-90);
    p.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter, text());
  }
};

// Expects the name already in upper case. An unknown class gives an empty text, which clears the
// label.
QString DetailsOf(const QString& upper) {
  if (upper == "TDVSQL")
    return QStringLiteral("Generic component for generating SQL on various SQL servers.");
  if (upper == "TGXPROGRESSBAR") return QStringLiteral("Enhanced Progress Bar.");
  if (upper == "TDVDBLOOKUPCOMBO")
    return QStringLiteral("Infopower Lookup that can update itself in a thin client environment.");
  if (upper == "TDVLOOKUPCOUNTER")
    return QStringLiteral("Used in conjuction with dvDBLookupCombo.");
  return {};
}

}  // namespace

QPixmap PackageBitmap(const QString& upper) {
  // Leaving before the pixmap is made keeps the result null for other classes; a filled pixmap,
  // even a transparent one, would not be null.
  if (upper != "TDVSQL" && upper != "TGXPROGRESSBAR") return {};
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  if (upper == "TDVSQL") {
    p.setBrush(QColor(255, 220, 120));
    p.setPen(Qt::black);
    // The drawing order makes the cylinder: the body covers the lower half of the top ellipse, the
    // bottom ellipse covers the body's lower edge, and the text goes over both.
    p.drawEllipse(4, 2, 24, 8);
    p.drawRect(4, 6, 24, 20);
    p.drawEllipse(4, 22, 24, 8);
    p.drawText(QRect(4, 8, 24, 16), Qt::AlignCenter, QStringLiteral("SQL"));
  } else {
    p.setPen(Qt::black);
    p.drawRect(1, 11, 29, 9);
    // Five blocks, three pixels wide with a gap of one, at x 3, 7, 11, 15 and 19, their blue
    // rising from 128 to 228.
    for (int i = 0; i < 5; ++i) p.fillRect(3 + 4 * i, 13, 3, 6, QColor(0, 0, 128 + 25 * i));
  }
  return pm;
}

// Every control gets the dialog as parent, so Qt deletes them with it and ui_ holds plain,
// non-owning pointers. The inner layouts are made without a parent and pass to their outer layout
// through addLayout.
TfrmPvAbout::TfrmPvAbout(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Tavish's Components version 1.4"));
  auto* outer = new QHBoxLayout(this);
  ui_.lblTitle = new VerticalLabel(QStringLiteral("About Tavish's Components"), this);
  QFont title = font();
  title.setBold(true);
  title.setPointSize(title.pointSize() + 2);
  ui_.lblTitle->setFont(title);
  outer->addWidget(ui_.lblTitle);
  auto* body = new QVBoxLayout;
  auto* top = new QHBoxLayout;
  ui_.imgComponent = new QLabel(this);
  ui_.imgComponent->setFixedSize(32, 32);
  ui_.lblName = new QLabel(this);
  QFont name = font();
  name.setBold(true);
  name.setPointSize(name.pointSize() + 4);
  ui_.lblName->setFont(name);
  top->addWidget(ui_.imgComponent);
  top->addWidget(ui_.lblName, 1);
  body->addLayout(top);
  ui_.lblDetails = new QLabel(this);
  ui_.lblDetails->setWordWrap(true);
  ui_.lblDetails->setMinimumWidth(260);
  body->addWidget(ui_.lblDetails, 1);
  ui_.btnOK = new QPushButton(QStringLiteral("OK"), this);
  connect(ui_.btnOK, &QPushButton::clicked, this, &QDialog::accept);
  body->addWidget(ui_.btnOK, 0, Qt::AlignRight);
  outer->addLayout(body, 1);
  setMinimumSize(420, 260);  // the caption and the turned title whole
}

// Only the shown name loses its "T"; the lookups need the full name in upper case. "TDvSQL" is
// shown as "DvSQL" and looked up as "TDVSQL". Picture and details are set even when nothing is
// found, so a second call leaves nothing of the previous class behind.
void TfrmPvAbout::SetComponentName(const QString& class_name) {
  ui_.lblName->setText(class_name.startsWith(QLatin1Char('T')) ? class_name.mid(1) : class_name);
  const QString upper = class_name.toUpper();
  ui_.imgComponent->setPixmap(PackageBitmap(upper));  // transparent where nothing is drawn
  ui_.lblDetails->setText(DetailsOf(upper));
}

void TPvAboutBoxProperty::Edit(const QObject& component, QWidget* parent) const {
  TfrmPvAbout box(parent);
  // The meta-object gives the run-time class with its namespace, such as
  // "components::TgxProgressBar".
  QString name = QString::fromLatin1(component.metaObject()->className());
  // The last colon there is at index 11, so the name starts at 12. Without a colon lastIndexOf
  // returns -1 and the whole name is kept.
  name = name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);  // without the namespace
  box.SetComponentName(name);
  // Blocks until the box is closed; the box lives on the stack and goes when this returns.
  box.exec();
}

}  // namespace components
