// TfrmLocation: the locations, with the first-day-of-week pick list.
// A lookup-table page (TfrmGenericParameters): ownership, threads and failure
// are the base page's.
#pragma once

#include <QComboBox>
#include <QWidget>

#include "admin/GenericParameters.h"

namespace admin {

class TfrmLocation : public TfrmGenericParameters {
  Q_OBJECT
 public:
  explicit TfrmLocation(QWidget* parent, PageHost host = PageHost::kSettingsTree);
  QComboBox* FirstDayList() const { return first_day_; }

 protected:
  // The first-day list drops down when its cell is entered.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QComboBox* first_day_;
};

}  // namespace admin
