// TfrmUserProf: the user profiles (USERPROF.DBF) in file order, a check-box
// column per right (ticked "Y", cleared "N"). The first column is not fitted
// on resize.
//
// Ownership, threads and failure: those of TfrmGenericParameters.
#pragma once

#include "admin/GenericParameters.h"

namespace admin {

class TfrmUserProf : public TfrmGenericParameters {
  Q_OBJECT

 public:
  explicit TfrmUserProf(QWidget* parent, PageHost host = PageHost::kSettingsTree);

 protected:
  void FitColumns() override {}
};

}  // namespace admin
