// TfrmPeriods: absence periods.
// A lookup-table page (TfrmGenericParameters): ownership, threads and failure
// are the base page's.
#pragma once

#include <QWidget>

#include "admin/GenericParameters.h"

namespace admin {

class TfrmPeriods : public TfrmGenericParameters {
 public:
  explicit TfrmPeriods(QWidget* parent, PageHost host = PageHost::kSettingsTree);
};

}  // namespace admin
