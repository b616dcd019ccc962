// GroupPicker: the employee window's approval-group tree picker. The closed
// control shows the chosen group's full path with "\" between the levels (its
// hint is the same text); the drop-down lists the SECGRP rows as a tree by
// PARENT_ID, each node showing DESCRIPT, folders open or closed. Any node,
// parents included, may be chosen; choosing writes its GROUP_ID to the bound
// field (the data set goes into Edit). Read-only: disabled and button-face
// coloured.
//
// Ownership: Qt parents; the data source and the group table are not owned.
// User-interface thread only. Failure: a refused write goes to the
// application's handler (ui::Guard).
#pragma once

#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>
#include <memory>

namespace data {
class DataSet;
class DataSource;
}  // namespace data
namespace ui {
class FieldDataLink;
}

namespace employees {

class GroupPicker : public QWidget {
  Q_OBJECT

 public:
  explicit GroupPicker(QWidget* parent = nullptr);
  ~GroupPicker() override;

  // Binds to `field` of `source`; the tree comes from `groups` (SECGRP).
  void Bind(data::DataSource* source, const QString& field, data::DataSet* groups);
  void SetReadOnly(bool read_only);
  bool ReadOnly() const { return read_only_; }
  QString Text() const { return edit_->text(); }
  // The full path of group `group_id` ("Top\Middle\Group"); empty when unknown.
  QString PathOf(qint64 group_id) const;
  // Reads the groups again and drops the tree down.
  void ShowPopup();
  // What a click on the node of `group_id` in the drop-down does.
  void Choose(qint64 group_id);
  QTreeWidget* Tree() const { return tree_; }

 private:
  void ReadGroups();
  void ShowField();

  QLineEdit* edit_;
  QToolButton* button_;
  QTreeWidget* tree_;
  std::unique_ptr<ui::FieldDataLink> link_;
  data::DataSet* groups_ = nullptr;
  QString field_;
  bool read_only_ = false;
  struct Group {
    qint64 id;
    qint64 parent;
    QString name;
  };
  std::vector<Group> list_;
};

}  // namespace employees
