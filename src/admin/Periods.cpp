/*
 * Sets up a lookup page over tblPeriod, keyed by PRD_CODE, by passing OpenPage the table, its data
 * source, three columns and the captions.
 */
#include "admin/Periods.h"

#include "PageParts.h"

namespace admin {

TfrmPeriods::TfrmPeriods(QWidget* parent, PageHost host) : TfrmGenericParameters(parent, host) {
  setObjectName(QStringLiteral("TfrmPeriods"));
  core::TDBFDataModule& dm = Module();
  FormCreate();
  OpenPage(dm.tblPeriod, dm.dsPeriod, "PRD_CODE",
           {Column("PRD_DESC", 30, "Period"), Column("RATIO", 10, "No. Days"),
            Column("ABBREVIATE", 5, "Abbreviation")},
           QStringLiteral("Period"), QStringLiteral("List of Absence Periods"));
}

}  // namespace admin
