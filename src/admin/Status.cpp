/*
 * Builds the job status lookup page: the constructor runs the base page's set-up, then opens the
 * table with two columns, description and abbreviation.
 */
#include "admin/Status.h"

#include "PageParts.h"

namespace admin {

TfrmStatus::TfrmStatus(QWidget* parent, PageHost host) : TfrmGenericParameters(parent, host) {
  setObjectName(QStringLiteral("TfrmStatus"));
  core::TDBFDataModule& dm = Module();
  FormCreate();
  OpenPage(dm.tblStatus, dm.dsStatus, "STAT_CODE",
           {Column("STAT_DESC", 30, "Status"), Column("ABBREVIATE", 5, "Abbreviation")},
           QStringLiteral("Status"), QStringLiteral("List of Job Status Codes"));
}

}  // namespace admin
