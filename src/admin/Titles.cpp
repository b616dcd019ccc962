/*
 * Builds the salutation lookup page: the base page is set up first, then opened with TITLE as its
 * only column.
 */
#include "admin/Titles.h"

#include "PageParts.h"

namespace admin {

TfrmTitles::TfrmTitles(QWidget* parent, PageHost host) : TfrmGenericParameters(parent, host) {
  setObjectName(QStringLiteral("TfrmTitles"));
  core::TDBFDataModule& dm = Module();
  FormCreate();
  OpenPage(dm.tblTitles, dm.dsTitles, "TITLE", {Column("TITLE", 20, "Title (Salutation)")},
           QStringLiteral("Title"), QStringLiteral("List of Titles"));
}

}  // namespace admin
