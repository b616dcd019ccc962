#include "report/paint.h"

#include <QFont>
#include <QPen>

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

struct Drawer {
  QPainter& p;

  void operator()(const TextItem& t) const {
    p.setFont(ToQFont(t.font));
    p.setPen(t.color);
    int flags = int(ToAlignment(t.align)) | Qt::AlignTop;
    if (t.wordWrap) flags |= Qt::TextWordWrap;
    p.save();
    p.setClipRect(t.rect, Qt::IntersectClip);
    p.drawText(t.rect, flags, t.text);
    p.restore();
  }
  void operator()(const LineItem& l) const {
    p.setPen(MakePen(l.color, l.width, l.style));
    p.drawLine(l.from, l.to);
  }
  void operator()(const RectItem& r) const {
    if (r.penWidth > 0) {
      p.setPen(MakePen(r.penColor, r.penWidth, r.penStyle));
    } else {
      p.setPen(Qt::NoPen);
    }
    p.setBrush(QBrush(r.fillColor, ToBrushStyle(r.fill)));
    p.drawRect(r.rect);
    p.setBrush(Qt::NoBrush);
  }
  void operator()(const ImageItem& i) const { p.drawImage(i.rect, i.image); }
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
  Drawer drawer{painter};
  for (const Item& item : page.items) {
    if (const auto* text = std::get_if<TextItem>(&item)) {
      TextItem scaled = *text;
      scaled.font.pointSize *= font_scale;
      drawer(scaled);
    } else {
      std::visit(drawer, item);
    }
  }
  painter.restore();
}

}  // namespace report
