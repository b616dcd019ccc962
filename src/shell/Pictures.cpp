#include "shell/Pictures.h"

#include <QEvent>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace shell {
namespace {

constexpr int kProgramIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
constexpr char kKeeperName[] = "kivPictureKeeper";

// The engine of FittedIcon: the source's pixmap, scaled up when it is smaller
// than asked for. Sizes are in device pixels.
class FittingEngine : public QIconEngine {
 public:
  explicit FittingEngine(QIcon source) : source_(std::move(source)) {}

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    const QPixmap picture = source_.pixmap(size, 1.0, mode, state);
    if (picture.isNull() || picture.width() >= size.width() || picture.height() >= size.height())
      return picture;
    return picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap picture = pixmap(rect.size() * ratio, mode, state);
    picture.setDevicePixelRatio(ratio);
    const QSize shown = picture.deviceIndependentSize().toSize();
    const QRect place(rect.center() - QPoint(shown.width() / 2, shown.height() / 2), shown);
    painter->drawPixmap(place, picture);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    const QSize largest = source_.actualSize(QSize(4096, 4096), mode, state);
    return largest.isEmpty() ? QSize() : largest.scaled(size, Qt::KeepAspectRatio);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return source_.availableSizes(mode, state);
  }
  QIconEngine* clone() const override { return new FittingEngine(source_); }
  QString key() const override { return QStringLiteral("kivFitted"); }

 private:
  const QIcon source_;
};

// Keeps a label's picture at the label's size: a child of the label that
// watches its resizing.
class PictureKeeper : public QObject {
 public:
  explicit PictureKeeper(QLabel* label) : QObject(label), label_(label) {
    setObjectName(kKeeperName);
    label->installEventFilter(this);
  }

  void SetIcon(const QIcon& icon) {
    icon_ = icon.isNull() ? QIcon() : FittedIcon(icon);
    Draw();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == label_ && event->type() == QEvent::Resize) Draw();
    return false;
  }

 private:
  void Draw() {
    const QSize place = label_->contentsRect().size();
    if (icon_.isNull() || place.isEmpty()) {
      label_->setPixmap(QPixmap());
      return;
    }
    label_->setPixmap(icon_.pixmap(place, label_->devicePixelRatioF()));
  }

  QLabel* const label_;
  QIcon icon_;
};

}  // namespace

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : kProgramIconSizes)
    icon.addFile(QStringLiteral(":/shell/kiv2000-%1.png").arg(size), QSize(size, size));
  return icon;
}

QIcon FittedIcon(const QIcon& source) { return QIcon(new FittingEngine(source)); }

void ShowPicture(QLabel* label, const QIcon& icon) {
  // Found by name: the keeper has no meta-object of its own to cast by.
  auto* keeper = static_cast<PictureKeeper*>(
      label->findChild<QObject*>(kKeeperName, Qt::FindDirectChildrenOnly));
  if (!keeper) {
    keeper = new PictureKeeper(label);
    // A fixed size keeps its layout's room for it; any other would grow with
    // its picture.
    if (label->minimumSize() != label->maximumSize())
      label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    label->setAlignment(Qt::AlignCenter);
  }
  keeper->SetIcon(icon);
}

}  // namespace shell
