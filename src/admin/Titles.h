// TfrmTitles: salutation titles.
// A lookup-table page (TfrmGenericParameters): ownership, threads and failure
// are the base page's.
#pragma once

#include <QWidget>

#include "admin/GenericParameters.h"

namespace admin {

class TfrmTitles : public TfrmGenericParameters {
 public:
  explicit TfrmTitles(QWidget* parent, PageHost host = PageHost::kSettingsTree);
};

}  // namespace admin
