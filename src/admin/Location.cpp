/*
 * Builds the locations page, whose first-day column is edited through a pick list that opens by
 * itself when shown.
 */
#include "admin/Location.h"

#include <QEvent>
#include <QLocale>
#include <QTimer>

#include "PageParts.h"

namespace admin {

TfrmLocation::TfrmLocation(QWidget* parent, PageHost host) : TfrmGenericParameters(parent, host) {
  setObjectName(QStringLiteral("TfrmLocation"));
  core::TDBFDataModule& dm = Module();
  // Day numbers count from Sunday = 1; 0 is the system-wide first day.
  std::vector<std::pair<QString, QVariant>> days{{QStringLiteral("<Default>"), 0}};
  const QLocale locale;
  // Qt counts Monday as 1, so Monday is stored as 2 and Saturday as 7; Sunday would become 8 and
  // is therefore added apart as 1.
  for (int day = Qt::Monday; day <= Qt::Saturday; ++day)
    days.emplace_back(locale.dayName(day, QLocale::LongFormat), day + 1);
  days.emplace_back(locale.dayName(Qt::Sunday, QLocale::LongFormat), 1);
  first_day_ = PickList(this, "cbFirstDay", days);
  first_day_->installEventFilter(this);
  FormCreate();
  OpenPage(
      dm.tblLocation, dm.dsLocation, "LOC_CODE",
      {Column("LOC_DESC", 30, "Location"), Column("FIRST_DAY", 10, "First Day~of Week", first_day_),
       Column("ABBREVIATE", 5, "Abbreviation")},
      QStringLiteral("Location"), QStringLiteral("List of Locations"));
}

bool TfrmLocation::eventFilter(QObject* watched, QEvent* event) {
  // The filter sees the event before the list does, so the popup waits for the event loop, and is
  // dropped if the list is hidden again by then.
  if (watched == first_day_ && event->type() == QEvent::Show)
    QTimer::singleShot(0, first_day_, [list = first_day_] {
      if (list->isVisible()) list->showPopup();
    });
  return TfrmGenericParameters::eventFilter(watched, event);
}

}  // namespace admin
