#include "report/paint.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPen>
#include <deque>
#include <optional>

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

// A font and its measures on a device, made once per thread: a report uses a
// handful of fonts on hundreds of pages.
struct PreparedFont {
  FontSpec style;
  int dpi;
  QFont font;
  QFontMetricsF metrics;
};

const PreparedFont& Prepared(const FontSpec& style, QPaintDevice* device) {
  thread_local std::deque<PreparedFont> fonts;
  const int dpi = device ? device->logicalDpiX() : 0;
  for (const PreparedFont& f : fonts) {
    if (f.dpi == dpi && f.style == style) return f;
  }
  if (fonts.size() >= 64) fonts.pop_front();  // callers keep copies
  const QFont font = ToQFont(style);
  fonts.push_back({style, dpi, font, QFontMetricsF(font, device)});
  return fonts.back();
}

// Draws items keeping the painter's state between them: a font and a pen are
// set only when they change, and a text is clipped to its box only when it
// does not fit in it (a clip costs a save, a restore and a clip path in the
// PDF for every text).
class Drawer {
 public:
  explicit Drawer(QPainter& p) : p_(p) {}

  void operator()(const TextItem& t) {
    UseFont(t.font);
    UsePen(QPen(t.color));
    int flags = int(ToAlignment(t.align)) | Qt::AlignTop;
    if (t.wordWrap) flags |= Qt::TextWordWrap;
    if (Fits(t, flags)) {
      p_.drawText(t.rect, flags, t.text);
      return;
    }
    p_.save();
    p_.setClipRect(t.rect, Qt::IntersectClip);
    p_.drawText(t.rect, flags, t.text);
    p_.restore();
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
  void UseFont(const FontSpec& font) {
    if (metrics_ && font == font_) return;
    font_ = font;
    const PreparedFont& prepared = Prepared(font, p_.device());
    p_.setFont(prepared.font);
    metrics_ = prepared.metrics;
    line_height_ = metrics_->height();
    max_width_ = metrics_->maxWidth();
  }
  void UsePen(const QPen& pen) {
    if (has_pen_ && pen == pen_) return;
    pen_ = pen;
    has_pen_ = true;
    p_.setPen(pen);
  }
  // Whether the text stays inside its box (a little slack for rounding).
  bool Fits(const TextItem& t, int flags) const {
    constexpr double kSlack = 0.01;
    if (!t.wordWrap && !t.text.contains(u'\n')) {
      if (line_height_ > t.rect.height() + kSlack) return false;
      // Most texts are far shorter than their boxes: no need to measure them.
      if (max_width_ * t.text.size() <= t.rect.width()) return true;
      return metrics_->horizontalAdvance(t.text) <= t.rect.width() + kSlack;
    }
    const QRectF needed = metrics_->boundingRect(t.rect, flags, t.text);
    return needed.width() <= t.rect.width() + kSlack && needed.height() <= t.rect.height() + kSlack;
  }

  QPainter& p_;
  FontSpec font_;
  std::optional<QFontMetricsF> metrics_;
  double line_height_ = 0;
  double max_width_ = 0;
  QPen pen_;
  bool has_pen_ = false;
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
