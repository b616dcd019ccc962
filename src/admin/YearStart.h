// TfrmYearStart: the holiday years, ordered by their end; dates through pickers.
// A lookup-table page (TfrmGenericParameters): ownership, threads and failure
// are the base page's.
#pragma once

#include <QWidget>

#include "admin/GenericParameters.h"

namespace ui {
class DBDateEdit;
}

namespace admin {

class TfrmYearStart : public TfrmGenericParameters {
  Q_OBJECT
 public:
  explicit TfrmYearStart(QWidget* parent, PageHost host = PageHost::kSettingsTree);
  ui::DBDateEdit* StartPicker() const { return start_; }
  ui::DBDateEdit* EndPicker() const { return end_; }

 private:
  ui::DBDateEdit* start_;
  ui::DBDateEdit* end_;
};

}  // namespace admin
