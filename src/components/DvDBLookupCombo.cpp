// TDvDBLookupCombo: the reload at drop-down.
#include "components/DvDBLookupCombo.h"

#include "components/dvLookupCounter.h"
#include "data/dataset.h"

namespace components {

TDvDBLookupCombo::TDvDBLookupCombo(QWidget* parent) : ui::DBLookupCombo(parent) {}

void TDvDBLookupCombo::SetLookupCounter(TdvLookupCounter* counter) {
  if (counter != counter_) counter_ = counter;
}

void TDvDBLookupCombo::showPopup() {
  // With the counter at 3 and reloaded_at_ at 1, this drop-down reloads once and notes 3; later
  // ones skip the reload until UpdateLookup gives 4.
  if (counter_ && counter_->Count() > reloaded_at_) {
    reloaded_at_ = counter_->Count();
    ReopenList();
  }
  ui::DBLookupCombo::showPopup();
}

void TDvDBLookupCombo::ReopenList() {
  data::DataSet* list = ListSource();
  if (!list) return;
  // Each DisableControls needs its EnableControls, so the catch block resumes the controls before
  // rethrowing.
  list->DisableControls();
  try {
    list->Close();
    list->Open();
  } catch (...) {
    list->EnableControls();
    throw;
  }
  list->EnableControls();
}

}  // namespace components
