/*
 * Builds the job codes page by running the base FormCreate and then opening tblJobCode; JOB_DESC
 * names the index to order by, while the grid's column reads DESCRIPT.
 */
#include "admin/JobCode.h"

#include "PageParts.h"

namespace admin {

TfrmJobCode::TfrmJobCode(QWidget* parent, PageHost host) : TfrmGenericParameters(parent, host) {
  setObjectName(QStringLiteral("TfrmJobCode"));
  core::TDBFDataModule& dm = Module();
  FormCreate();
  OpenPage(dm.tblJobCode, dm.dsJobCode, "JOB_DESC",
           {Column("DESCRIPT", 13, "Job Code"), Column("RATE", 10, "Rate~Multiplier"),
            Column("ABBREVIATE", 5, "Abbreviation")},
           QStringLiteral("Job Code"), QStringLiteral("List of Job Codes"));
}

}  // namespace admin
