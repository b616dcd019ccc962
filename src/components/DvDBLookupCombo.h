// TDvDBLookupCombo: a data-aware lookup combo that reloads its list at a
// drop-down when its TdvLookupCounter has advanced since the last reload:
// the list data set's bound controls are suspended, the data set is closed
// and opened again (so the list shows the table's current rows), the
// controls resumed (also after a failure, which then propagates), and the
// list drops down. Without a counter, or with one that has not moved, it
// drops down at once.
//
// The counter is held by plain reference (not owned); it must outlive the
// combo or be unset first. A widget: user-interface thread only.
#pragma once

#include "ui/dbcontrols.h"

namespace components {

class TdvLookupCounter;

class TDvDBLookupCombo : public ui::DBLookupCombo {
  Q_OBJECT

 public:
  explicit TDvDBLookupCombo(QWidget* parent = nullptr);

  TdvLookupCounter* LookupCounter() const { return counter_; }
  void SetLookupCounter(TdvLookupCounter* counter);
  int ReloadedAt() const { return reloaded_at_; }  // the counter value of the last reload

  void showPopup() override;

 private:
  void ReopenList();

  TdvLookupCounter* counter_ = nullptr;
  int reloaded_at_ = 0;
};

}  // namespace components
