/*
 * Sets up the generic lookup-table page for departments, with a description and an abbreviation
 * column.
 */
#include "admin/DeptHead.h"

#include "PageParts.h"

namespace admin {

TfrmDeptHead::TfrmDeptHead(QWidget* parent, PageHost host) : TfrmGenericParameters(parent, host) {
  setObjectName(QStringLiteral("TfrmDeptHead"));
  core::TDBFDataModule& dm = Module();
  FormCreate();
  // Turned off before the page opens the table, so no department is held back by a filter.
  dm.tblDeptHead.SetFiltered(false);
  OpenPage(dm.tblDeptHead, dm.dsDeptHead, "DEPT_DESC",
           {Column("DEPT_DESC", 20, "Department"), Column("ABBREVIATE", 5, "Abbreviation")},
           QStringLiteral("Department"), QStringLiteral("List of Departments"));
}

}  // namespace admin
