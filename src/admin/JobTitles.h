// TfrmJobTitles: job titles (the table's filter off).
// A lookup-table page (TfrmGenericParameters): ownership, threads and failure
// are the base page's.
#pragma once

#include <QWidget>

#include "admin/GenericParameters.h"

namespace admin {

class TfrmJobTitles : public TfrmGenericParameters {
 public:
  explicit TfrmJobTitles(QWidget* parent, PageHost host = PageHost::kSettingsTree);
};

}  // namespace admin
