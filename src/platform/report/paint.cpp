#include "report/paint.h"

#include <QFont>
#include <QPen>
#include <deque>

namespace report {
namespace {

Qt::PenStyle ToPenStyle(LineStyle style) {
  switch (style) {
    case LineStyle::Dotted:
      return Qt::DotLine;
    case LineStyle::Dashed:
      return Qt::DashLine;
    case LineStyle::Solid:
      break;
  }
  return Qt::SolidLine;
}

Qt::BrushStyle ToBrushStyle(FillPattern fill) {
  switch (fill) {
    case FillPattern::None:
      return Qt::NoBrush;
    case FillPattern::Solid:
      return Qt::SolidPattern;
    case FillPattern::Horizontal:
      return Qt::HorPattern;
    case FillPattern::Vertical:
      return Qt::VerPattern;
    case FillPattern::ForwardDiagonal:
      return Qt::FDiagPattern;
    case FillPattern::BackwardDiagonal:
      return Qt::BDiagPattern;
    case FillPattern::Cross:
      return Qt::CrossPattern;
    case FillPattern::DiagonalCross:
      return Qt::DiagCrossPattern;
  }
  return Qt::NoBrush;
}

Qt::Alignment ToAlignment(HAlign align) {
  switch (align) {
    case HAlign::Center:
      return Qt::AlignHCenter;
    case HAlign::Right:
      return Qt::AlignRight;
    case HAlign::Left:
      break;
  }
  return Qt::AlignLeft;
}

QPen MakePen(const QColor& color, double width, LineStyle style) {
  QPen pen(color);
  pen.setWidthF(width);
  pen.setStyle(ToPenStyle(style));
  pen.setCapStyle(Qt::FlatCap);
  return pen;
}

// A font on a device, made once per thread: a report uses a handful of fonts
// on hundreds of pages.
struct PreparedFont {
  FontSpec style;
  double scale;
  int dpi;
  QFont font;
};

const QFont& Prepared(const FontSpec& style, double scale, QPaintDevice* device) {
  thread_local std::deque<PreparedFont> fonts;
  const int dpi = device ? device->logicalDpiX() : 0;
  for (const PreparedFont& f : fonts) {
    if (f.dpi == dpi && f.scale == scale && f.style == style) return f.font;
  }
  if (fonts.size() >= 64) fonts.pop_front();  // callers keep copies
  fonts.push_back({style, scale, dpi, ToQFont(style, scale)});
  return fonts.back().font;
}

// Draws items keeping the painter's state between them: a font and a pen are
// set only when they change. QPainter::drawText clips a text to its box only
// when the text does not fit in it, so texts need no save, clip and restore
// of their own.
class Drawer {
 public:
  // `fontScale`: device-independent points to the painter's font size.
  Drawer(QPainter& p, double fontScale) : p_(p), font_scale_(fontScale) {}

  void operator()(const TextItem& t) {
    UseFont(t.font);
    if (pen_kind_ != PenKind::Text || text_color_ != t.color) {
      p_.setPen(t.color);
      pen_kind_ = PenKind::Text;
      text_color_ = t.color;
    }
    int flags = int(ToAlignment(t.align)) | Qt::AlignTop;
    if (t.wordWrap) flags |= Qt::TextWordWrap;
    p_.drawText(t.rect, flags, t.text);
  }
  void operator()(const LineItem& l) {
    UsePen(MakePen(l.color, l.width, l.style));
    p_.drawLine(l.from, l.to);
  }
  void operator()(const RectItem& r) {
    UsePen(r.penWidth > 0 ? MakePen(r.penColor, r.penWidth, r.penStyle) : QPen(Qt::NoPen));
    p_.setBrush(QBrush(r.fillColor, ToBrushStyle(r.fill)));
    p_.drawRect(r.rect);
    p_.setBrush(Qt::NoBrush);
  }
  void operator()(const ImageItem& i) { p_.drawImage(i.rect, i.image); }

 private:
  enum class PenKind { None, Text, Other };

  void UseFont(const FontSpec& font) {
    if (has_font_ && font == font_) return;
    font_ = font;
    has_font_ = true;
    p_.setFont(Prepared(font, font_scale_, p_.device()));
  }
  void UsePen(const QPen& pen) {
    if (pen_kind_ == PenKind::Other && pen == pen_) return;
    pen_ = pen;
    pen_kind_ = PenKind::Other;
    p_.setPen(pen);
  }

  QPainter& p_;
  const double font_scale_;
  FontSpec font_;
  bool has_font_ = false;
  PenKind pen_kind_ = PenKind::None;
  QColor text_color_;  // the pen of texts: a solid pen of this colour
  QPen pen_;           // the pen of lines and rectangles
};

}  // namespace

QFont ToQFont(const FontSpec& style, double scale) {
  QFont font(style.family);
  font.setPointSizeF(style.pointSize * scale);
  font.setBold(style.bold);
  font.setItalic(style.italic);
  font.setUnderline(style.underline);
  return font;
}

void PaintPage(QPainter& painter, const Page& page, const QRectF& target) {
  if (page.size.isEmpty()) return;
  painter.save();
  painter.translate(target.topLeft());
  painter.scale(target.width() / page.size.width(), target.height() / page.size.height());
  // Hatching scales with the page too; by default its spacing is in device
  // pixels, so a 1200 dpi printer or PDF would print it as a grey tint.
  painter.setRenderHint(QPainter::NonCosmeticBrushPatterns);
  // One point per unit: fonts are sized in points of the page, whatever the
  // device's resolution.
  const double dpi_x = painter.device() ? painter.device()->logicalDpiX() : 72.0;
  const double font_scale = 72.0 / (dpi_x > 0 ? dpi_x : 72.0);
  Drawer drawer{painter, font_scale};
  for (const Item& item : page.items) std::visit(drawer, item);
  painter.restore();
}

}  // namespace report
