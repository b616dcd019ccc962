// TfrmStatus: employee status codes.
// A lookup-table page (TfrmGenericParameters): ownership, threads and failure
// are the base page's.
#pragma once

#include <QWidget>

#include "admin/GenericParameters.h"

namespace admin {

class TfrmStatus : public TfrmGenericParameters {
 public:
  explicit TfrmStatus(QWidget* parent, PageHost host = PageHost::kSettingsTree);
};

}  // namespace admin
