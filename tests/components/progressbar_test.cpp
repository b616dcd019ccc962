// TgxProgressBar: bounds, colour blending, segments, and the painted bar.
#include "components/gxProgressBar.h"

#include <gtest/gtest.h>

#include <QImage>

namespace components {
namespace {

TEST(ProgressBar, DefaultsAndBounds) {
  TgxProgressBar bar;
  EXPECT_EQ(bar.size(), QSize(150, 16));
  EXPECT_EQ(bar.Position(), 0);
  EXPECT_EQ(bar.Min(), 0);
  EXPECT_EQ(bar.Max(), 100);
  EXPECT_EQ(bar.Options(), poBorder);
  EXPECT_EQ(bar.BeginColor(), bar.palette().color(QPalette::Highlight));

  bar.SetPosition(150);  // not clamped when set
  EXPECT_EQ(bar.Position(), 150);
  bar.SetMax(80);  // below Position: pulled down; Min untouched
  EXPECT_EQ(bar.Position(), 80);
  EXPECT_EQ(bar.Min(), 0);
  bar.SetPosition(5);
  bar.SetMin(10);  // above Position: pushed up; Max untouched
  EXPECT_EQ(bar.Position(), 10);
  EXPECT_EQ(bar.Max(), 80);
  bar.SetPosition(-4);
  bar.SetMin(10);  // the same value again: nothing
  EXPECT_EQ(bar.Position(), -4);
}

TEST(ProgressBar, DiffColor) {
  struct Case {
    QColor a, b;
    int percent;
    QColor expected;
  } cases[] = {
      {QColor(0, 0, 0), QColor(255, 255, 255), 0, QColor(0, 0, 0)},
      {QColor(0, 0, 0), QColor(255, 255, 255), 100, QColor(255, 255, 255)},
      {QColor(0, 100, 200), QColor(200, 100, 0), 50, QColor(100, 100, 100)},
      {QColor(10, 0, 0), QColor(0, 0, 0), 25, QColor(8, 0, 0)},  // 2.5 -> 2 (halves to even)
      {QColor(0, 0, 0), QColor(10, 0, 0), 35, QColor(4, 0, 0)},  // 3.5 -> 4
  };
  for (const Case& c : cases)
    EXPECT_EQ(TgxProgressBar::DiffColor(c.a, c.b, c.percent), c.expected)
        << c.expected.name().toStdString();
}

TEST(ProgressBar, MidColourSegments) {
  TgxProgressBar bar;
  const QColor begin(0, 0, 0), mid(200, 100, 0), end(0, 0, 250);
  bar.SetBeginColor(begin);
  bar.SetMidColor(mid);
  bar.SetEndColor(end);
  bar.SetOptions(poBorder | poUseMidColor);
  // Segment 49: the first gradient at 98 %; segment 50: the second at 0 %.
  EXPECT_EQ(bar.SegmentColor(49), TgxProgressBar::DiffColor(begin, mid, 98));
  EXPECT_EQ(bar.SegmentColor(49), QColor(196, 98, 0));
  EXPECT_EQ(bar.SegmentColor(50), mid);
  EXPECT_EQ(bar.SegmentColor(100), end);
  bar.SetOptions(poBorder);
  EXPECT_EQ(bar.SegmentColor(49), TgxProgressBar::DiffColor(begin, end, 49));
  // Max 1 with the mid colour: no division by zero.
  bar.SetOptions(poUseMidColor);
  bar.SetMax(1);
  EXPECT_EQ(bar.SegmentColor(1), end);
}

QImage Grab(TgxProgressBar& bar) { return bar.grab().toImage(); }

TEST(ProgressBar, HalfFullBarAndEmptyBar) {
  TgxProgressBar bar;
  bar.resize(100, 10);
  bar.SetBeginColor(QColor(255, 0, 0));
  bar.SetEndColor(QColor(255, 0, 0));
  bar.SetPosition(50);
  // Segment 0 is empty (from 0 to 0); segments 1..50 fill the left half.
  EXPECT_TRUE(bar.SegmentRect(0).isEmpty());
  EXPECT_EQ(bar.SegmentRect(1), QRect(0, 0, 1, 10));
  EXPECT_EQ(bar.SegmentRect(50), QRect(49, 0, 1, 10));
  QImage img = Grab(bar);
  const QColor background = bar.palette().color(QPalette::Window);
  EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::black));  // the border
  EXPECT_EQ(img.pixelColor(20, 5), QColor(255, 0, 0));
  EXPECT_EQ(img.pixelColor(49, 5), QColor(255, 0, 0));
  EXPECT_EQ(img.pixelColor(50, 5), background);
  // Vertical: from the bottom edge up.
  bar.SetOptions(poBarVertical);
  img = Grab(bar);
  EXPECT_EQ(img.pixelColor(50, 9), QColor(255, 0, 0));
  EXPECT_EQ(img.pixelColor(50, 5), QColor(255, 0, 0));
  EXPECT_EQ(img.pixelColor(50, 4), background);
  // Max 0: only the background (and the border).
  bar.SetOptions(poBorder);
  bar.SetMax(0);
  img = Grab(bar);
  EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::black));
  for (int x = 1; x < 99; ++x) ASSERT_EQ(img.pixelColor(x, 5), background) << x;
}

}  // namespace
}  // namespace components
