// The pieces the lookup-table pages build their grids from: a grid column,
// a pick list (text shown, code stored) and a date picker on a field.
// Widgets made here belong to `parent`. User-interface thread only.
#pragma once

#include <QComboBox>
#include <QVariant>
#include <utility>
#include <vector>

#include "data/datasource.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"

namespace admin {

inline ui::GridColumn Column(const char* field, int width, const char* title,
                             QWidget* control = nullptr) {
  ui::GridColumn column;
  column.fieldName = QLatin1String(field);
  column.displayWidth = width;
  column.label = QLatin1String(title);
  column.control = control;
  column.showItemText = qobject_cast<QComboBox*>(control) != nullptr;
  return column;
}

// A drop-down list that shows each text and stores its code.
inline QComboBox* PickList(QWidget* parent, const char* name,
                           const std::vector<std::pair<QString, QVariant>>& items) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QLatin1String(name));
  for (const auto& [text, code] : items) combo->addItem(text, code);
  combo->hide();
  return combo;
}

inline ui::DBDateEdit* DatePicker(QWidget* parent, const char* name, data::DataSource& source,
                                  const char* field) {
  auto* picker = new ui::DBDateEdit(parent);
  picker->setObjectName(QLatin1String(name));
  picker->SetDataSource(&source);
  picker->SetDataField(QLatin1String(field));
  picker->hide();
  return picker;
}

}  // namespace admin
