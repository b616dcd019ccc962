/*
 * Builds the public holidays page: after the base FormCreate, OpenPage binds the grid to
 * tblHolidays, ordered by HOL_DATE although the description is the first column.
 */
#include "admin/Holidays.h"

#include "PageParts.h"

namespace admin {

TfrmHolidays::TfrmHolidays(QWidget* parent, PageHost host) : TfrmGenericParameters(parent, host) {
  setObjectName(QStringLiteral("TfrmHolidays"));
  core::TDBFDataModule& dm = Module();
  FormCreate();
  OpenPage(dm.tblHolidays, dm.dsHolidays, "HOL_DATE",
           {Column("HOL_DESC", 22, "Holiday"), Column("HOL_DATE", 13, "Date")},
           QStringLiteral("Holiday"), QStringLiteral("List of Holidays"));
}

}  // namespace admin
