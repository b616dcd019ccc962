/*
 * Shows and changes one group field through a read-only edit and a popup tree. Bind ties the
 * control to the field by a data link, whose callback is ShowField; ShowField and ShowPopup both
 * reload list_ from the group table first. PathOf turns an id into a path by climbing the parents
 * in list_, so it knows just what the last reload read. A click in the tree ends in Choose, which
 * writes the id and refreshes the text.
 */
#include "employees/GroupPicker.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <map>
#include <set>

#include "data/dataset.h"
#include "data/datasource.h"
#include "ui/application.h"
#include "ui/dbcontrols.h"

namespace employees {

GroupPicker::GroupPicker(QWidget* parent)
    : QWidget(parent),
      edit_(new QLineEdit(this)),
      button_(new QToolButton(this)),
      tree_(new QTreeWidget(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  edit_->setReadOnly(true);
  button_->setArrowType(Qt::DownArrow);
  layout->addWidget(edit_, 1);
  layout->addWidget(button_);
  tree_->setWindowFlags(Qt::Popup);
  tree_->header()->hide();
  tree_->setColumnCount(1);
  connect(button_, &QToolButton::clicked, this, [this] { ShowPopup(); });
  // The popup is hidden before the write, so a message about a refused write does not appear
  // behind it.
  connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    tree_->hide();
    ui::Guard([this, item] { Choose(item->data(0, Qt::UserRole).toLongLong()); });
  });
  const auto folder = [this](QTreeWidgetItem* item, bool open) {
    item->setIcon(0,
                  style()->standardIcon(open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon));
  };
  connect(tree_, &QTreeWidget::itemExpanded, this,
          [folder](QTreeWidgetItem* i) { folder(i, true); });
  connect(tree_, &QTreeWidget::itemCollapsed, this,
          [folder](QTreeWidgetItem* i) { folder(i, false); });
}

GroupPicker::~GroupPicker() = default;

void GroupPicker::Bind(data::DataSource* source, const QString& field, data::DataSet* groups) {
  groups_ = groups;
  field_ = field;
  link_ = std::make_unique<ui::FieldDataLink>([this] { ShowField(); }, nullptr);
  link_->SetFieldName(field);
  link_->SetDataSource(source);
  ShowField();
}

void GroupPicker::SetReadOnly(bool read_only) {
  read_only_ = read_only;
  setEnabled(!read_only);
  edit_->setStyleSheet(read_only ? "background-color: palette(button);" : "");
}

void GroupPicker::ReadGroups() {
  list_.clear();
  if (!groups_ || !groups_->Active()) return;
  // The group table belongs to others, so its current row is remembered here and restored after
  // the loop, provided that the bookmark is still valid.
  const data::Bookmark here = groups_->GetBookmark();
  groups_->ForEachRow([this] {
    list_.push_back({groups_->FieldByName("GROUP_ID").AsInteger(),
                     groups_->FieldByName("PARENT_ID").AsInteger(),
                     groups_->FieldByName("DESCRIPT").AsString().trimmed()});
  });
  if (!here.IsNull() && groups_->BookmarkValid(here)) groups_->GotoBookmark(here);
}

QString GroupPicker::PathOf(qint64 group_id) const {
  QStringList path;
  std::set<qint64> seen;  // a circle in the parents ends the path
  // With group 3 "North" (parent 1) and group 1 "Top" (parent 0), id 3 puts "North" in the list,
  // id 1 puts "Top" before it, and id 0 ends the loop: "Top\North". A parent that is not in list_
  // ends it too, leaving the part found so far.
  for (qint64 id = group_id; id > 0 && seen.insert(id).second;) {
    const auto it =
        std::find_if(list_.begin(), list_.end(), [id](const Group& g) { return g.id == id; });
    if (it == list_.end()) break;
    path.prepend(it->name);
    id = it->parent;
  }
  return path.join('\\');
}

void GroupPicker::ShowField() {
  ReadGroups();
  data::Field* field = link_ ? link_->GetField() : nullptr;
  const QString text = field && !field->IsNull() ? PathOf(field->AsInteger()) : QString();
  edit_->setText(text);
  setToolTip(text);
}

void GroupPicker::ShowPopup() {
  ReadGroups();
  tree_->clear();
  std::map<qint64, QTreeWidgetItem*> items;
  // Nodes are made in a first pass and linked in a second, because a child's row may come before
  // its parent's.
  for (const Group& g : list_) {
    auto* item = new QTreeWidgetItem(QStringList{g.name});
    item->setData(0, Qt::UserRole, g.id);
    item->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
    items[g.id] = item;
  }
  for (const Group& g : list_) {
    const auto parent = items.find(g.parent);
    // A group whose parent is 0, unknown or the group itself goes to the top level, so it can
    // still be chosen.
    if (parent != items.end() && g.parent != g.id)
      parent->second->addChild(items[g.id]);
    else
      tree_->addTopLevelItem(items[g.id]);
  }
  tree_->expandAll();
  tree_->resize(std::max(width(), 220), 240);
  tree_->move(mapToGlobal(QPoint(0, height())));
  tree_->show();
}

void GroupPicker::Choose(qint64 group_id) {
  // A read-only picker, one that is not bound yet, or a field that cannot be modified ignores the
  // choice without a message.
  if (read_only_ || !link_ || !link_->CanModify()) return;
  link_->Edit();
  link_->GetField()->SetAsInteger(group_id);
  ShowField();
}

}  // namespace employees
