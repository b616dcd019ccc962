/*
 * Builds the page for absence codes on top of the generic lookup-table page, adding fixed pick
 * lists for the action and the transaction type.
 */
#include "admin/AbsenceCodes.h"

#include "PageParts.h"

namespace admin {

TfrmAbsenceCodes::TfrmAbsenceCodes(QWidget* parent, PageHost host)
    : TfrmGenericParameters(parent, host) {
  setObjectName(QStringLiteral("TfrmAbsenceCodes"));
  core::TDBFDataModule& dm = Module();
  action_ = PickList(this, "cbAction", {{"Deduction", "D"}, {"No Change", "N"}, {"Increase", "I"}});
  link_to_ = PickList(this, "cbLinkTo",
                      {{"", ""},
                       {"Annual Leave", "AL"},
                       {"Certified Sick", "SL"},
                       {"Uncertified Sick", "US"},
                       {"Study/Exam Leave", "EX"},
                       {"Other Planable", "OP"}});
  FormCreate();
  // The pick lists must exist by now, because two columns take their pointers. BindGrid treats ~
  // as a line break: the longest line of "Transaction~Type" has 11 characters and needs 12, so the
  // given 16 stands.
  OpenPage(
      dm.tblTransCode, dm.dsTransCode, "TRANS_DESC",
      {Column("DESCRIPT", 22, "Transaction"), Column("DEDUCTABLE", 13, "Action", action_),
       Column("LINKTO", 16, "Transaction~Type", link_to_), Column("ABBREVIATE", 5, "Abbreviation")},
      QStringLiteral("Absence Code"), QStringLiteral("List of Absence Codes"));
}

}  // namespace admin
