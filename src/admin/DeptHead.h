// TfrmDeptHead: every department (the table's filter off).
// A lookup-table page (TfrmGenericParameters): ownership, threads and failure
// are the base page's.
#pragma once

#include <QWidget>

#include "admin/GenericParameters.h"

namespace admin {

class TfrmDeptHead : public TfrmGenericParameters {
  Q_OBJECT
 public:
  explicit TfrmDeptHead(QWidget* parent, PageHost host = PageHost::kSettingsTree);
};

}  // namespace admin
