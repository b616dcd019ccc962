// TgxProgressBar: a progress bar drawn as one segment per whole value from
// Min to Position, each coloured along a gradient from BeginColor to
// EndColor (or BeginColor to MidColor to EndColor with poUseMidColor),
// horizontally from the left or (poBarVertical) from the bottom up, with an
// optional black frame (poBorder). 150 by 16 pixels when made.
//
// Position is not clamped when set; Max below Position pulls Position down,
// Min above it pushes it up. The colours default to the palette's highlight
// colour, resolved when the bar is made (DiffColor blends the red, green and
// blue bytes of the colours it is given). Divisions round to the nearest
// integer, halves to the even neighbour.
//
// A widget: user-interface thread only; owned by its Qt parent.
#pragma once

#include <QColor>
#include <QRect>
#include <QWidget>

namespace components {

enum TDvProgressBarOption { poBorder = 1, poUseMidColor = 2, poBarVertical = 4 };
using TDvProgressBarOptions = int;  // a set of TDvProgressBarOption

class TgxProgressBar : public QWidget {
  Q_OBJECT

 public:
  explicit TgxProgressBar(QWidget* parent = nullptr);

  int Position() const { return position_; }
  int Min() const { return min_; }
  int Max() const { return max_; }
  QColor BeginColor() const { return begin_; }
  QColor MidColor() const { return mid_; }
  QColor EndColor() const { return end_; }
  TDvProgressBarOptions Options() const { return options_; }

  void SetPosition(int value);
  void SetMin(int value);
  void SetMax(int value);
  void SetBeginColor(const QColor& c);
  void SetMidColor(const QColor& c);
  void SetEndColor(const QColor& c);
  void SetOptions(TDvProgressBarOptions options);

  // The colour `percent` per cent of the way from `a` to `b`.
  static QColor DiffColor(const QColor& a, const QColor& b, int percent);
  // Segment `i` (Min <= i <= Position when drawn): its part of the client
  // area and its colour. REQUIRES: Max() > 0.
  QRect SegmentRect(int i) const;
  QColor SegmentColor(int i) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int position_ = 0;
  int min_ = 0;
  int max_ = 100;
  QColor begin_, mid_, end_;
  TDvProgressBarOptions options_ = poBorder;
};

}  // namespace components
