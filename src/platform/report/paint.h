// Drawing of laid-out pages with a QPainter: the one renderer behind the
// viewer, the printer, PDF and pictures.
//
// PaintPage draws `page` so that its paper fills `target` (in the painter's
// coordinates); fonts are scaled with the page, so what is drawn does not
// depend on the device's resolution. Not thread-safe with one painter.
#pragma once

#include <QPainter>
#include <QRectF>

#include "report/document.h"

namespace report {

void PaintPage(QPainter& painter, const Page& page, const QRectF& target);

// The Qt font of `style` at `scale` device units per point.
QFont ToQFont(const FontSpec& style, double scale = 1.0);

}  // namespace report
