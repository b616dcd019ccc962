// TfrmHolidays: public holidays by date.
// A lookup-table page (TfrmGenericParameters): ownership, threads and failure
// are the base page's.
#pragma once

#include <QWidget>

#include "admin/GenericParameters.h"

namespace admin {

class TfrmHolidays : public TfrmGenericParameters {
 public:
  explicit TfrmHolidays(QWidget* parent, PageHost host = PageHost::kSettingsTree);
};

}  // namespace admin
