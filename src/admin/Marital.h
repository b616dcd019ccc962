// TfrmMarital: marital status codes, in file order.
// A lookup-table page (TfrmGenericParameters): ownership, threads and failure
// are the base page's.
#pragma once

#include <QWidget>

#include "admin/GenericParameters.h"

namespace admin {

class TfrmMarital : public TfrmGenericParameters {
 public:
  explicit TfrmMarital(QWidget* parent, PageHost host = PageHost::kSettingsTree);
};

}  // namespace admin
