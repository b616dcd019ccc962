// The Qt page layout of a laid-out page: its paper, no margins (pages carry
// their own), landscape when wider than high. Private to the report layer.
#pragma once

#include <QPageLayout>
#include <QPageSize>

#include "report/document.h"

namespace report {

inline QPageLayout PageLayoutOf(const Page& page) {
  const bool landscape = page.size.width() > page.size.height();
  const QSizeF portrait = landscape ? page.size.transposed() : page.size;
  return QPageLayout(QPageSize(portrait, QPageSize::Point, QString(), QPageSize::ExactMatch),
                     landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(0, 0, 0, 0));
}

}  // namespace report
