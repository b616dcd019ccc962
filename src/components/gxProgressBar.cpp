// TgxProgressBar: bounds, colours and painting.
#include "components/gxProgressBar.h"

#include <cmath>

#include <QPainter>

namespace components {
namespace {

// Nearest integer, halves to the even neighbour.
int RoundEven(double v) { return int(std::nearbyint(v)); }

// The distance is rounded, then added or subtracted according to direction. Half way from 0 to 255
// is 127.5, rounded to 128, so the result is 128 going up and 127 going down.
int Blend(int a, int b, int percent) {
  return b < a ? a - RoundEven((a - b) * percent / 100.0)
               : a + RoundEven((b - a) * percent / 100.0);
}

}  // namespace

TgxProgressBar::TgxProgressBar(QWidget* parent) : QWidget(parent) {
  resize(150, 16);
  // All three colours start equal, so the bar is one plain colour until a setter changes one of
  // them.
  begin_ = mid_ = end_ = palette().color(QPalette::Highlight);
}

void TgxProgressBar::SetPosition(int value) {
  position_ = value;
  update();
}

void TgxProgressBar::SetMin(int value) {
  if (value == min_) return;
  min_ = value;
  if (position_ < min_) position_ = min_;
  update();
}

void TgxProgressBar::SetMax(int value) {
  if (value == max_) return;
  max_ = value;
  if (position_ > max_) position_ = max_;
  update();
}

void TgxProgressBar::SetBeginColor(const QColor& c) {
  begin_ = c;
  update();
}

void TgxProgressBar::SetMidColor(const QColor& c) {
  mid_ = c;
  update();
}

void TgxProgressBar::SetEndColor(const QColor& c) {
  end_ = c;
  update();
}

void TgxProgressBar::SetOptions(TDvProgressBarOptions options) {
  if (options == options_) return;
  options_ = options;
  update();
}

// Blends each channel on its own; the result is opaque, since alpha is not carried over.
QColor TgxProgressBar::DiffColor(const QColor& a, const QColor& b, int percent) {
  return QColor(Blend(a.red(), b.red(), percent), Blend(a.green(), b.green(), percent),
                Blend(a.blue(), b.blue(), percent));
}

// Both edges are rounded from the same scale, so one segment ends exactly where the next begins.
// With width 150 and Max 100, segments 1, 2 and 3 cover pixels 0-2, 2-3 and 3-4 (end excluded).
// The scale runs from 0 to Max; Min plays no part here. Segment 0, or one narrower than a pixel
// after rounding, can come out empty.
QRect TgxProgressBar::SegmentRect(int i) const {
  const bool vertical = options_ & poBarVertical;
  const int length = vertical ? height() : width();
  const int from = std::max(0, RoundEven(double(i - 1) * length / max_));
  const int to = RoundEven(double(i) * length / max_);
  if (to <= from) return {};
  if (!vertical) return QRect(from, 0, to - from, height());
  // Widget y grows downwards, so the distance from the bottom is turned into a top edge.
  return QRect(0, height() - to, width(), to - from);
}

QColor TgxProgressBar::SegmentColor(int i) const {
  if (!(options_ & poUseMidColor)) return DiffColor(begin_, end_, RoundEven(i * 100.0 / max_));
  // With Max 100, M is 50: value 25 is half way from begin to mid, 50 is exactly mid and 75 is
  // half way from mid to end.
  const int m = RoundEven(max_ / 2.0);
  if (i < m) return DiffColor(begin_, mid_, RoundEven(i * 100.0 / m));
  // Max 1 gives M 0: no first gradient, and no division by zero.
  return DiffColor(mid_, end_, RoundEven((i - m) * 100.0 / std::max(m, 1)));
}

void TgxProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  // SegmentRect and SegmentColor both divide by Max, so nothing but background and frame is drawn
  // when it is zero or less.
  if (max_ > 0) {
    for (int i = min_; i <= position_; ++i) {
      const QRect r = SegmentRect(i);
      if (!r.isEmpty()) p.fillRect(r, SegmentColor(i));
    }
  }
  // The frame goes on last so that segments cannot cover it. The rectangle is one pixel smaller
  // because an outline reaches one pixel past its width and height.
  if (options_ & poBorder) {
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

}  // namespace components
