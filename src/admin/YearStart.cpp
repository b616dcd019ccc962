/*
 * Builds the holiday-years page in its constructor: the two hidden date pickers bound to the years
 * table come first, because the grid columns passed to OpenPage carry them as their cell controls.
 */
#include "admin/YearStart.h"

#include "PageParts.h"

namespace admin {

TfrmYearStart::TfrmYearStart(QWidget* parent, PageHost host) : TfrmGenericParameters(parent, host) {
  setObjectName(QStringLiteral("TfrmYearStart"));
  core::TDBFDataModule& dm = Module();
  start_ = DatePicker(this, "dtpYearStart", dm.dsYears, "YEAR_START");
  end_ = DatePicker(this, "dtpYearEnd", dm.dsYears, "YEAR_END");
  FormCreate();
  OpenPage(
      dm.tblYears, dm.dsYears, "YEAR_END",
      {Column("DESCRIPT", 20, "Year Description"), Column("YEAR_START", 14, "Year Start", start_),
       Column("YEAR_END", 14, "Year End", end_)},
      QStringLiteral("Year"), QStringLiteral("Holiday Years"));
}

}  // namespace admin
