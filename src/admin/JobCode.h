// TfrmJobCode: job codes with their rate multiplier.
// A lookup-table page (TfrmGenericParameters): ownership, threads and failure
// are the base page's.
#pragma once

#include <QWidget>

#include "admin/GenericParameters.h"

namespace admin {

class TfrmJobCode : public TfrmGenericParameters {
 public:
  explicit TfrmJobCode(QWidget* parent, PageHost host = PageHost::kSettingsTree);
};

}  // namespace admin
