/*
 * Builds the job titles page on tblJob in JOB_CODE order.
 */
#include "admin/JobTitles.h"

#include "PageParts.h"

namespace admin {

TfrmJobTitles::TfrmJobTitles(QWidget* parent, PageHost host) : TfrmGenericParameters(parent, host) {
  setObjectName(QStringLiteral("TfrmJobTitles"));
  core::TDBFDataModule& dm = Module();
  FormCreate();
  // Switched off before the page opens, so a filter on tblJob cannot keep titles out of the list.
  dm.tblJob.SetFiltered(false);
  OpenPage(dm.tblJob, dm.dsJob, "JOB_CODE",
           {Column("DESCRIPT", 40, "Job Description"), Column("ABBREVIATE", 5, "Abbreviation")},
           QStringLiteral("Job Title"), QStringLiteral("List of Job Titles"));
}

}  // namespace admin
