/*
 * Shows one page of a document at a time in a scroll area, at a fixed percentage or fitted to the
 * window. The zoom mode, the current page's paper size and the window size give a scale in pixels
 * per point. From that scale come the content size, the scroll bar ranges and the rectangle the
 * page is painted in. Whatever changes the scale or the paper must therefore refresh the scroll
 * bars as well as repaint, which ZoomChanged does.
 */
#include "report/viewer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "report/paint.h"

namespace report {
namespace {

// Used when there is no current page or its size is empty, so the scale can still be computed.
const QSizeF kA4(Inches(8.2708), Inches(11.6979));
const QColor kBackground(128, 128, 128);

}  // namespace

Viewer::Viewer(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // paintEvent fills the whole viewport itself, so Qt need not clear it first.
  viewport()->setAutoFillBackground(false);
  UpdateScrollBars();
}

void Viewer::SetDocument(Document doc) {
  doc_ = std::move(doc);
  // Pages count from 1; 0 means that the document has none.
  page_ = doc_.pages.empty() ? 0 : 1;
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
  ZoomChanged();
  emit pageChanged(page_, PageCount());
}

void Viewer::SetCurrentPage(int page) {
  if (doc_.pages.empty()) return;
  // Out-of-range numbers go to the nearest page: 99 of 5 shows page 5. Asking for the page already
  // shown emits no signal.
  page = std::clamp(page, 1, PageCount());
  if (page == page_) return;
  const QSizeF before = PaperSize();
  page_ = page;
  if (PaperSize() != before) {
    ZoomChanged();  // a page of another size or orientation
  } else {
    verticalScrollBar()->setValue(0);
    viewport()->update();
  }
  emit pageChanged(page_, PageCount());
}

void Viewer::SetZoomPercentage(int percent) {
  mode_ = ZoomMode::Percentage;
  // At least 1, so the scale cannot become zero or negative.
  percent_ = std::max(percent, 1);
  ZoomChanged();
}

void Viewer::SetZoomPageWidth() {
  mode_ = ZoomMode::PageWidth;
  ZoomChanged();
}

void Viewer::SetZoomWholePage() {
  mode_ = ZoomMode::WholePage;
  ZoomChanged();
}

int Viewer::ZoomPercentage() const {
  if (mode_ == ZoomMode::Percentage) return percent_;
  // In the fitted modes the percentage follows the window, so it can change with a resize.
  return ScalePercent(Scale(), logicalDpiX());
}

double Viewer::Scale() const {
  switch (mode_) {
    case ZoomMode::PageWidth:
      // Leaves room for the vertical scroll bar whether it shows or not; otherwise its appearance
      // would change the scale, which could in turn hide it again.
      return PageWidthScale(
          PaperSize(), maximumViewportSize().width() - verticalScrollBar()->sizeHint().width());
    case ZoomMode::WholePage:
      return WholePageScale(PaperSize(), maximumViewportSize());
    case ZoomMode::Percentage:
      break;
  }
  return PercentScale(percent_, logicalDpiX());
}

double Viewer::PercentScale(int percent, double logicalDpi) {
  // 100 percent at 96 dpi gives 96 / 72, about 1.33 pixels per point.
  return percent / 100.0 * logicalDpi / kPointsPerInch;
}

double Viewer::PageWidthScale(const QSizeF& paper, int areaWidth) {
  if (paper.width() <= 0) return 1.0;
  // The border is taken off on both sides; at least 1 pixel is left, so a tiny window still gives
  // a positive scale.
  return std::max(areaWidth - 2 * kBorder, 1) / paper.width();
}

double Viewer::WholePageScale(const QSizeF& paper, const QSize& area) {
  if (paper.isEmpty()) return 1.0;
  const double sx = std::max(area.width() - 2 * kBorder, 1) / paper.width();
  const double sy = std::max(area.height() - 2 * kBorder, 1) / paper.height();
  // The smaller scale lets both width and height fit.
  return std::min(sx, sy);
}

int Viewer::ScalePercent(double scale, double logicalDpi) {
  if (logicalDpi <= 0) return 0;
  return int(std::lround(scale * kPointsPerInch / logicalDpi * 100.0));
}

QSizeF Viewer::PaperSize() const {
  if (page_ < 1 || page_ > PageCount()) return kA4;
  const QSizeF size = doc_.pages[page_ - 1].size;
  return size.isEmpty() ? kA4 : size;
}

QSize Viewer::ContentSize() const {
  // Rounded up, less a hair so that a fitted page never needs a scroll bar.
  const QSizeF paper = PaperSize() * Scale();
  // A page fitted to 784 pixels may compute as 784.0000000001, which would otherwise round up to
  // 785 and exceed the area.
  return QSize(int(std::ceil(paper.width() - 1e-6)) + 2 * kBorder,
               int(std::ceil(paper.height() - 1e-6)) + 2 * kBorder);
}

void Viewer::UpdateScrollBars() {
  const QSize content = ContentSize();
  const QSize area = viewport()->size();
  // The range is 0 when the content fits, and paintEvent then centres it.
  horizontalScrollBar()->setRange(0, std::max(0, content.width() - area.width()));
  horizontalScrollBar()->setPageStep(area.width());
  horizontalScrollBar()->setSingleStep(20);
  verticalScrollBar()->setRange(0, std::max(0, content.height() - area.height()));
  verticalScrollBar()->setPageStep(area.height());
  verticalScrollBar()->setSingleStep(20);
}

void Viewer::ZoomChanged() {
  UpdateScrollBars();
  viewport()->update();
}

void Viewer::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), kBackground);
  if (page_ < 1) return;
  const QSize content = ContentSize();
  const QSize area = viewport()->size();
  // Centred when smaller than the area, scrolled otherwise.
  const int left = content.width() < area.width() ? (area.width() - content.width()) / 2
                                                  : -horizontalScrollBar()->value();
  const int top = content.height() < area.height() ? (area.height() - content.height()) / 2
                                                   : -verticalScrollBar()->value();
  const QSizeF paper = PaperSize() * Scale();
  const QRectF target(left + kBorder, top + kBorder, paper.width(), paper.height());
  // The shadow goes first; the white paper then covers all but a strip of 3 pixels at the right
  // and bottom.
  painter.fillRect(target.translated(3, 3), QColor(64, 64, 64));
  painter.fillRect(target, Qt::white);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  PaintPage(painter, doc_.pages[page_ - 1], target);
}

void Viewer::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // In the fitted modes the scale depends on the window size, so the ranges are worked out again.
  UpdateScrollBars();
}

void Viewer::mousePressEvent(QMouseEvent* event) {
  emit mousePressed(event->button());
  event->accept();
}

void Viewer::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void Viewer::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
    // An ignored key event goes on to the parent widget, which can use these keys to turn pages;
    // the base class would scroll with them.
    event->ignore();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

// Repaints everything instead of shifting pixels, as paintEvent reads the scroll positions itself.
void Viewer::scrollContentsBy(int, int) { viewport()->update(); }

}  // namespace report
