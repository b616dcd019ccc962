// report::Viewer: a scroll area showing one page of a laid-out Document at a
// time, at a zoom percentage, fitted to the page width, or whole.
//
// 100 percent is the paper's real size on the screen: one point of the page is
// logicalDpi / 72 pixels. Page width makes the paper (with a small grey border
// on each side) as wide as the area without its vertical scroll bar; whole page
// fits the paper and its border into the area both ways. The fitted modes
// follow resizes. A page smaller than the area is centred.
//
// Pages are numbered from 1; with no pages CurrentPage() is 0. Moving past
// either end stays at that end. pageChanged is emitted whenever the current
// page or the page count changes (and on SetDocument); mousePressed for every
// button pressed on the area (the caller decides what a click means). Page Up
// and Page Down are left to the parent (the keys mean other pages, not
// scrolling).
//
// Thread-safety: the GUI thread only. The viewer owns a copy of the document.
#pragma once

#include <QAbstractScrollArea>
#include <QSize>
#include <QSizeF>

#include "report/document.h"

namespace report {

enum class ZoomMode { Percentage, PageWidth, WholePage };

class Viewer : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // Grey border around the page, in pixels.
  static constexpr int kBorder = 10;

  explicit Viewer(QWidget* parent = nullptr);

  // Shows `doc` from its first page; the zoom stays as it was.
  void SetDocument(Document doc);
  const Document& GetDocument() const { return doc_; }

  int PageCount() const { return int(doc_.pages.size()); }
  int CurrentPage() const { return page_; }
  // Clamped to 1..PageCount() (nothing happens without pages).
  void SetCurrentPage(int page);
  void FirstPage() { SetCurrentPage(1); }
  void PriorPage() { SetCurrentPage(page_ - 1); }
  void NextPage() { SetCurrentPage(page_ + 1); }
  void LastPage() { SetCurrentPage(PageCount()); }

  // REQUIRES: percent > 0 (smaller values count as 1).
  void SetZoomPercentage(int percent);
  void SetZoomPageWidth();
  void SetZoomWholePage();
  ZoomMode GetZoomMode() const { return mode_; }
  // The percentage shown now, also in the fitted modes (rounded).
  int ZoomPercentage() const;
  // Pixels per point of the page shown now.
  double Scale() const;

  // The zoom arithmetic, in pixels per point.
  static double PercentScale(int percent, double logicalDpi);
  static double PageWidthScale(const QSizeF& paper, int areaWidth);
  static double WholePageScale(const QSizeF& paper, const QSize& area);
  // The percentage a scale stands for on a screen of `logicalDpi`.
  static int ScalePercent(double scale, double logicalDpi);

 signals:
  void pageChanged(int page, int count);
  void mousePressed(Qt::MouseButton button);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  QSizeF PaperSize() const;   // of the current page, or A4 with no pages
  QSize ContentSize() const;  // the page in pixels plus the border
  void UpdateScrollBars();
  void ZoomChanged();

  Document doc_;
  int page_ = 0;
  ZoomMode mode_ = ZoomMode::PageWidth;
  int percent_ = 100;
};

}  // namespace report
