// report::Document: a laid-out report, the one thing every output reads.
//
// Layout (report.h) turns bands and data into pages; each page is a display
// list of drawing items in device-independent units: points (1/72 inch),
// origin at the paper's top-left corner, y growing downwards. The viewer, the
// printer, PDF, pictures and the file writers consume pages and never look at
// bands or data.
//
// Items keep the order layout emitted them, band by band, top to bottom; file
// writers that need reading order sort text items by top, then left.
//
// Value types; no thread-safety beyond that of const access.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

namespace report {

inline constexpr double kPointsPerInch = 72.0;
constexpr double Inches(double inches) { return inches * kPointsPerInch; }

enum class HAlign { Left, Center, Right };
enum class LineStyle { Solid, Dotted, Dashed };
// Fill of a rectangle: none, solid, or one of the hatch patterns.
enum class FillPattern {
  None,
  Solid,
  Horizontal,
  Vertical,
  ForwardDiagonal,
  BackwardDiagonal,
  Cross,
  DiagonalCross
};

struct FontSpec {
  QString family = QStringLiteral("Arial");
  double pointSize = 10;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool operator==(const FontSpec&) const = default;
};

// Text inside `rect`, clipped to it. With `wordWrap` the text breaks into
// lines at the rect's width; otherwise "\n" alone breaks lines.
struct TextItem {
  QRectF rect;
  QString text;
  FontSpec font;
  HAlign align = HAlign::Left;
  bool wordWrap = false;
  QColor color = Qt::black;
  // Set when the text shows a number: spreadsheet writers store the number.
  std::optional<double> number;
};

struct LineItem {
  QPointF from;
  QPointF to;
  double width = 0.5;  // points
  LineStyle style = LineStyle::Solid;
  QColor color = Qt::black;
};

// A rectangle, outlined when penWidth > 0, filled by `fill` in fillColor.
struct RectItem {
  QRectF rect;
  double penWidth = 0.5;
  LineStyle penStyle = LineStyle::Solid;
  QColor penColor = Qt::black;
  FillPattern fill = FillPattern::None;
  QColor fillColor = Qt::black;
};

struct ImageItem {
  QRectF rect;
  QImage image;  // scaled into rect
};

using Item = std::variant<TextItem, LineItem, RectItem, ImageItem>;

struct Page {
  QSizeF size;  // the paper, in points (A4 portrait: 595.5 x 842.2)
  std::vector<Item> items;
};

struct Document {
  QString title;
  std::vector<Page> pages;
};

// What the preview and the printer need of a report: its pages, laid out
// anew on every call, and the print settings that stay with the report.
class Printable {
 public:
  virtual ~Printable() = default;
  // Lays out every page. Throws (data errors of the report's queries).
  virtual Document Generate() = 0;

  // The device Print() sends to: "Printer" or a file device of output.h.
  QString deviceType = QStringLiteral("Printer");
  QString textFileName;           // the output file of a file device
  bool showPrintDialog = true;    // the printer dialog before printing
  bool allowPrintToFile = false;  // the printer dialog offers a file
};

}  // namespace report
