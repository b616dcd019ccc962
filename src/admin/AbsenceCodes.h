// TfrmAbsenceCodes: the absence codes, with the Action and Type pick lists.
// A lookup-table page (TfrmGenericParameters): ownership, threads and failure
// are the base page's.
#pragma once

#include <QComboBox>
#include <QWidget>

#include "admin/GenericParameters.h"

namespace admin {

class TfrmAbsenceCodes : public TfrmGenericParameters {
  Q_OBJECT
 public:
  explicit TfrmAbsenceCodes(QWidget* parent, PageHost host = PageHost::kSettingsTree);
  QComboBox* ActionList() const { return action_; }
  QComboBox* TypeList() const { return link_to_; }

 private:
  QComboBox* action_;
  QComboBox* link_to_;
};

}  // namespace admin
