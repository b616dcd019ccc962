/*
 * Builds the marital status page by running the base FormCreate and then opening tblMarital
 * without a named index, which leaves the rows in file order.
 */
#include "admin/Marital.h"

#include "PageParts.h"

namespace admin {

TfrmMarital::TfrmMarital(QWidget* parent, PageHost host) : TfrmGenericParameters(parent, host) {
  setObjectName(QStringLiteral("TfrmMarital"));
  core::TDBFDataModule& dm = Module();
  FormCreate();
  OpenPage(dm.tblMarital, dm.dsMarital, "",
           {Column("DESCRIPT", 23, "Marital Status"), Column("ABBREVIATE", 5, "Abbreviation")},
           QStringLiteral("Marital Status"), QStringLiteral("List of Marital Status Codes"));
}

}  // namespace admin
