/*
 * Shows the security groups as a tree and, beside it, a grid of authorising employees. The tree is
 * a copy of SECGRP: adding, renaming, moving and deleting change tblSecGroup first, and FillTree
 * then rebuilds the nodes from a fresh read and reselects current_group_. Node pointers therefore
 * last only until the next FillTree, and group numbers are what is kept between steps. Caption
 * editing spans several signals, tied together by editing_group_ and naming_group_. Work started
 * from inside the view's own event handling is queued, so the rebuild does not delete items still
 * in use.
 */
#include "admin/SecurityGroups.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDate>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMap>
#include <QStyle>
#include <QStyledItemDelegate>

#include "core/dialogs.h"
#include "core/globals.h"
#include "ui/application.h"

namespace admin {
namespace {

constexpr int kGroupRole = Qt::UserRole;

// Returns 0 for a null item, which the page treats as "no group".
int GroupOf(const QTreeWidgetItem* item) { return item ? item->data(0, kGroupRole).toInt() : 0; }

// Nodes sorted by caption without regard to case.
class GroupNode : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override {
    return text(0).compare(other.text(0), Qt::CaseInsensitive) < 0;
  }
};

// A parent of 0 means a top-level group.
struct GroupRow {
  int id;
  int parent;
  QString caption;
};

// SECGRP's rows, read past the page's cursor.
std::vector<GroupRow> ReadGroups() {
  // A table of its own leaves tblSecGroup's current row and pending edit untouched, and opening it
  // on each call picks up rows just posted.
  data::Table groups;
  groups.SetDatabaseName(core::GlobalSettings().DataDir);
  groups.SetTableName(QStringLiteral("SECGRP.DBF"));
  groups.SetReadOnly(true);
  groups.Open();
  std::vector<GroupRow> rows;
  for (groups.First(); !groups.Eof(); groups.Next()) {
    rows.push_back({int(groups.FieldByName(QStringLiteral("GROUP_ID")).AsInteger()),
                    int(groups.FieldByName(QStringLiteral("PARENT_ID")).AsInteger()),
                    groups.FieldByName(QStringLiteral("DESCRIPT")).AsString().trimmed()});
  }
  return rows;
}

QIcon FolderImage(bool open) {
  return QApplication::style()->standardIcon(open ? QStyle::SP_DirOpenIcon
                                                  : QStyle::SP_DirClosedIcon);
}

// The drop-down's rows in the page's colours, highlighted ones too.
class DropDownDelegate : public QStyledItemDelegate {
 public:
  DropDownDelegate(const TfrmSecurityGroups* page, QObject* parent)
      : QStyledItemDelegate(parent), page_(page) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // Only the highlighted text colour is replaced; an invalid colour means an ordinary row and
    // keeps the standard palette.
    const QColor highlighted = page_->DropDownTextColor(index.row(), true);
    if (highlighted.isValid()) option->palette.setColor(QPalette::HighlightedText, highlighted);
  }

 private:
  const TfrmSecurityGroups* page_;
};

}  // namespace

// The tree: a dropped group is moved by the page, never by the view itself.
class GroupTree : public QTreeWidget {
 public:
  GroupTree(TfrmSecurityGroups* page, QWidget* parent) : QTreeWidget(parent), page_(page) {}

 protected:
  void dropEvent(QDropEvent* event) override {
    QTreeWidgetItem* dragged = currentItem();
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    // Reporting IgnoreAction tells the view's drag code that nothing was moved, so it does not
    // remove the dragged node itself. The base handler is deliberately not called.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (dragged == nullptr || target == nullptr) return;
    // Numbers are captured instead of item pointers, because the tree may be refilled before the
    // queued call runs.
    const int moved = GroupOf(dragged);
    const int onto = GroupOf(target);
    // The tree is filled again by the move: leave the view's drop first.
    QMetaObject::invokeMethod(
        page_, [page = page_, moved, onto] { ui::Guard([&] { page->MoveGroup(moved, onto); }); },
        Qt::QueuedConnection);
  }
  void keyPressEvent(QKeyEvent* event) override {
    // The tree has no edit triggers, so F2 is handled here and goes through RenameGroup, which
    // records the group being edited. During an edit the key is passed on.
    if (event->key() == Qt::Key_F2 && currentItem() != nullptr && state() != EditingState) {
      ui::Guard([this] { page_->RenameGroup(); });
      return;
    }
    QTreeWidget::keyPressEvent(event);
  }

 private:
  TfrmSecurityGroups* page_;
};

TfrmSecurityGroups::TfrmSecurityGroups(QWidget* parent)
    : forms::TfrmGenericChild(parent), module_(std::make_unique<core::TDBFDataModule>()) {
  setObjectName(QStringLiteral("TfrmSecurityGroups"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* tree = new GroupTree(this, this);
  ui_.tvGroups = tree;
  tree->setObjectName(QStringLiteral("tvGroups"));
  tree->setHeaderHidden(true);
  // Editing starts only through AddGroup and RenameGroup, which set editing_group_ before they
  // open the editor.
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->setDragDropMode(QAbstractItemView::InternalMove);
  tree->setDefaultDropAction(Qt::MoveAction);
  // Context menu events arrive at the viewport, not at the tree. ui_.tvGroups must already be set,
  // since eventFilter dereferences it.
  tree->viewport()->installEventFilter(this);
  ui_.pmGroups = new QMenu(this);
  ui_.pmGroups->setObjectName(QStringLiteral("pmGroups"));
  ui_.miAdd = ui_.pmGroups->addAction(QStringLiteral("&Add"));
  ui_.miRename = ui_.pmGroups->addAction(QStringLiteral("Rename"));
  ui_.miDelete = ui_.pmGroups->addAction(QStringLiteral("&Delete"));
  ui_.dbgEmployees = new ui::DBGrid(this);
  ui_.dbgEmployees->setObjectName(QStringLiteral("dbgEmployees"));
  ui_.dbgEmployees->SetRowKeys(true);
  ui_.dbgEmployees->Confirm = [](const QString& text) {
    return core::CurrentDialogs().Message(core::MessageKind::Confirmation, text,
                                          core::Buttons::YesNo) == core::Answer::Yes;
  };
  ui_.cbEmployee = new ui::DBLookupCombo(this);
  ui_.cbEmployee->setObjectName(QStringLiteral("cbEmployee"));
  ui_.cbEmployee->hide();
  layout->addWidget(tree, 2);
  layout->addWidget(ui_.dbgEmployees, 3);
  // Runs before the signals are connected, so the first fill raises no handlers; SelectGroup calls
  // TreeSelectionChanged itself.
  FormCreate();

  connect(ui_.miAdd, &QAction::triggered, this, [this] { ui::Guard([this] { AddGroup(); }); });
  connect(ui_.miRename, &QAction::triggered, this,
          [this] { ui::Guard([this] { RenameGroup(); }); });
  connect(ui_.miDelete, &QAction::triggered, this,
          [this] { ui::Guard([this] { DeleteGroup(); }); });
  connect(tree, &QTreeWidget::currentItemChanged, this,
          [this] { ui::Guard([this] { TreeSelectionChanged(); }); });
  // The view stores the edited caption in the node first (it connected before).
  connect(tree->itemDelegate(), &QAbstractItemDelegate::commitData, this,
          [this] { ui::Guard([this] { CaptionEdited(Node(editing_group_)); }); });
  // Accepting an edit sends commitData before closeEditor, while Escape sends closeEditor alone.
  // EditorClosed relies on this: if naming_group_ is still set there, no caption was stored.
  connect(tree->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
          [this] { ui::Guard([this] { EditorClosed(); }); });
  connect(tree, &QTreeWidget::itemExpanded, this,
          [](QTreeWidgetItem* item) { item->setIcon(0, FolderImage(true)); });
  connect(tree, &QTreeWidget::itemCollapsed, this,
          [](QTreeWidgetItem* item) { item->setIcon(0, FolderImage(false)); });
}

TfrmSecurityGroups::~TfrmSecurityGroups() {
  // The controls are Qt children and are destroyed after module_, so they must let go of its data
  // source first.
  ui_.dbgEmployees->SetDataSource(nullptr);
  ui_.cbEmployee->SetDataSource(nullptr);
}

void TfrmSecurityGroups::FormCreate() {
  forms::TfrmGenericChild::FormCreate();
  core::TDBFDataModule& dm = *module_;
  dm.tblSecGroup.EnsureOpen();
  dm.tblUsers.EnsureOpen();
  dm.tblEmployee.EnsureOpen();  // the authorising employees' names and the delete check
  dm.tblSecEmp.SetIndexName(QStringLiteral("GROUP_ID"));
  dm.tblSecEmp.EnsureOpen();

  data::Query& employees = dm.qryEmployee;
  // The calculated field is added only if the query does not have it yet.
  if (!employees.FindField(QStringLiteral("FullName")))
    employees.AddCalculatedField(QStringLiteral("FullName"), data::FieldType::kString, 30);
  // Trimming covers a missing part: an empty first name with "Smith" gives "Smith", not " Smith".
  calc_handle_ = employees.OnCalcFields.Add([](data::DataSet& ds) {
    ds.FieldByName(QStringLiteral("FullName"))
        .SetAsString((ds.FieldByName(QStringLiteral("FIRSTNAME")).AsString() + QLatin1Char(' ') +
                      ds.FieldByName(QStringLiteral("SURNAME")).AsString())
                         .trimmed());
  });
  // Lists employees with no end date or one after today; someone whose last day is today is left
  // out. The date is fixed when the form is created.
  employees.SetSQL(QStringList{
      QStringLiteral("SELECT EMP_HID,EMP_NUM,SURNAME,FIRSTNAME,START_DATE,END_DATE,DAYSLEFT"),
      QStringLiteral("FROM EMPLOYEE"),
      QStringLiteral("WHERE ((END_DATE IS NULL) OR END_DATE > '%1')")
          .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))),
      QStringLiteral("ORDER BY SURNAME,FIRSTNAME")});
  // Employees without a user account show in red.
  ui_.cbEmployee->OnListRowColor = [this](data::DataSet& list) {
    // Looks for a user whose PERSON_ID is this employee. DropDownTextColor later compares with
    // exactly this red, so the two must change together.
    const qint64 emp_hid = list.FieldByName(QStringLiteral("EMP_HID")).AsInteger();
    return module_->tblUsers
                   .Lookup(QStringLiteral("PERSON_ID"), {emp_hid}, QStringLiteral("USER_CODE"))
                   .isNull()
               ? QColor(Qt::red)
               : QColor();
  };
  employees.Open();
  ui_.cbEmployee->view()->setItemDelegate(new DropDownDelegate(this, ui_.cbEmployee));
  ui_.cbEmployee->SetDataSource(&dm.dsSecEmp);
  // The combo shows FullName but is bound to EMP_HID, so the grid's name cell is edited by way of
  // the employee's number.
  ui_.cbEmployee->SetDataField(QStringLiteral("EMP_HID"));
  ui_.cbEmployee->SetListSource(&employees, QStringLiteral("EMP_HID"), QStringLiteral("FullName"));

  ui::GridColumn name;
  name.fieldName = QStringLiteral("FullName");
  name.displayWidth = 21;
  name.label = QStringLiteral("Authorising~Employee(s)");
  name.control = ui_.cbEmployee;
  ui::GridColumn mail;
  mail.fieldName = QStringLiteral("EMAIL");
  mail.displayWidth = 8;
  mail.label = QStringLiteral("Send~e-mail");
  mail.checkBox = true;
  ui_.dbgEmployees->SetDataSource(&dm.dsSecEmp);
  ui_.dbgEmployees->SetColumns({name, mail});
  // Comes after the tables are opened, because selecting a node locates its row in tblSecGroup.
  FillTree();
}

void TfrmSecurityGroups::FillTree() {
  // Clearing and refilling change the current item; the flag keeps those changes from posting,
  // moving the cursor or overwriting current_group_.
  filling_ = true;
  QTreeWidget& tree = *ui_.tvGroups;
  tree.clear();
  const std::vector<GroupRow> rows = ReadGroups();
  QMap<int, QTreeWidgetItem*> nodes;
  QMap<int, int> parents;
  // Nodes are made in a first pass and linked in a second, since a child's row may come before its
  // parent's.
  for (const GroupRow& row : rows) {
    if (nodes.contains(row.id)) continue;  // a number given twice shows once
    auto* node = new GroupNode;
    node->setText(0, row.caption);
    node->setToolTip(0, row.caption);
    node->setData(0, kGroupRole, row.id);
    node->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable |
                   Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    nodes.insert(row.id, node);
    parents.insert(row.id, row.parent);
  }
  for (const GroupRow& row : rows) {
    // Skips a repeated number whose node is already placed. Both tests are needed: a node hung
    // under a parent that is not yet in the tree has a parent but no tree.
    if (nodes[row.id]->treeWidget() != nullptr || nodes[row.id]->parent() != nullptr) continue;
    // A parent missing, or a chain that comes back to the row: shown at the top.
    int up = row.parent;
    // Walks up the parents until it reaches 0. With 5 under 6, 6 under 7 and 7 under 6, the walk
    // from 5 circles without meeting 5, so the step limit ends it with up not 0. All three then go
    // to the top, and 6 and 7 stop on meeting themselves.
    for (int steps = 0; up != 0 && up != row.id && nodes.contains(up) && steps < int(rows.size());
         ++steps)
      up = parents.value(up);
    // The node is attached only when its chain really ended at 0, so no loop of nodes can form.
    const bool attach = row.parent != 0 && nodes.contains(row.parent) && up == 0;
    if (attach) {
      nodes[row.parent]->addChild(nodes[row.id]);
    } else {
      tree.addTopLevelItem(nodes[row.id]);
    }
  }
  for (QTreeWidgetItem* node : nodes)
    node->setIcon(0, FolderImage(node->childCount() > 0 && node->isExpanded()));
  tree.sortItems(0, Qt::AscendingOrder);
  // New nodes start collapsed, so after the first show each refill expands them again.
  if (expanded_once_) tree.expandAll();
  // Must be cleared before SelectGroup, or TreeSelectionChanged would return at once.
  filling_ = false;
  SelectGroup(current_group_);
}

QTreeWidgetItem* TfrmSecurityGroups::Node(int group_id) const {
  for (QTreeWidgetItemIterator it(ui_.tvGroups); *it; ++it) {
    if (GroupOf(*it) == group_id) return *it;
  }
  return nullptr;
}

void TfrmSecurityGroups::SelectGroup(int group_id) {
  QTreeWidgetItem* node = Node(group_id);
  // Falls back to the first top-level group when the wanted one is gone; in an empty tree the
  // selection becomes null.
  if (node == nullptr && ui_.tvGroups->topLevelItemCount() > 0)
    node = ui_.tvGroups->topLevelItem(0);
  ui_.tvGroups->setCurrentItem(node);
  // Called directly because setCurrentItem sends no signal when the item is already current. A
  // second call after the signal changes nothing.
  TreeSelectionChanged();
}

void TfrmSecurityGroups::TreeSelectionChanged() {
  if (filling_) return;
  const int group = GroupOf(ui_.tvGroups->currentItem());
  core::TDBFDataModule& dm = *module_;
  // A pending grid row is posted before tblSecGroup moves to another group; if the post throws,
  // the cursor and current_group_ stay put.
  if (dm.tblSecEmp.State() != data::DataSetState::kBrowse) dm.tblSecEmp.Post();
  if (group != 0 && (dm.tblSecGroup.FieldByName(QStringLiteral("GROUP_ID")).AsInteger() != group ||
                     dm.tblSecGroup.IsEmpty()))
    dm.tblSecGroup.Locate(QStringLiteral("GROUP_ID"), {group});
  current_group_ = group;
}

void TfrmSecurityGroups::AddGroup() {
  core::TDBFDataModule& dm = *module_;
  // The new group goes under the selected one, or to the top level when nothing is selected.
  const int parent = GroupOf(ui_.tvGroups->currentItem());
  dm.tblSecGroup.Append();
  dm.tblSecGroup.FieldByName(QStringLiteral("PARENT_ID")).SetAsInteger(parent);
  dm.tblSecGroup.Post();
  // GROUP_ID is not assigned here, so it is read back once the row is posted.
  const int id = int(dm.tblSecGroup.FieldByName(QStringLiteral("GROUP_ID")).AsInteger());
  // Marks the row as still unnamed; EditorClosed deletes it unless CaptionEdited has stored a
  // name.
  naming_group_ = id;
  current_group_ = id;
  FillTree();
  if (QTreeWidgetItem* node = Node(id)) {
    // The parent is opened so that the editor appears on a visible node.
    if (node->parent()) node->parent()->setExpanded(true);
    editing_group_ = id;
    ui_.tvGroups->editItem(node);
  }
}

void TfrmSecurityGroups::RenameGroup() {
  QTreeWidgetItem* node = ui_.tvGroups->currentItem();
  if (node == nullptr) return;
  // naming_group_ is left alone, so cancelling a rename keeps the group, unlike cancelling the
  // naming of a new one.
  editing_group_ = GroupOf(node);
  ui_.tvGroups->editItem(node);
}

void TfrmSecurityGroups::CaptionEdited(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  const int id = GroupOf(item);
  const QString caption = item->text(0).trimmed();
  if (id == naming_group_ && caption.isEmpty()) return;  // removed when the editor closes
  // From here the group counts as named, and EditorClosed will not delete it.
  naming_group_ = 0;
  data::Table& groups = module_->tblSecGroup;
  if (!groups.Locate(QStringLiteral("GROUP_ID"), {id})) return;
  groups.Edit();
  groups.FieldByName(QStringLiteral("DESCRIPT")).SetAsString(caption);
  groups.Post();
  item->setToolTip(0, caption);
  // Queued because the view is still inside its commit: refilling now would delete the item whose
  // editor is open.
  QMetaObject::invokeMethod(
      this, [this] { ui::Guard([this] { FillTree(); }); }, Qt::QueuedConnection);
}

void TfrmSecurityGroups::EditorClosed() {
  editing_group_ = 0;
  if (naming_group_ == 0) return;
  // The new group's naming was cancelled: it is not left behind without a name.
  const int id = naming_group_;
  naming_group_ = 0;
  data::Table& groups = module_->tblSecGroup;
  if (groups.Locate(QStringLiteral("GROUP_ID"), {id})) groups.Delete();
  // The removed node is still in the tree until the queued refill, so its parent can be read here
  // and becomes the next selection. For a top-level group this gives 0, and SelectGroup falls back
  // to the first node.
  current_group_ = GroupOf(Node(id) ? Node(id)->parent() : nullptr);
  QMetaObject::invokeMethod(
      this, [this] { ui::Guard([this] { FillTree(); }); }, Qt::QueuedConnection);
}

bool TfrmSecurityGroups::HasEmployees(int group_id) {
  // A separate read-only table, so the search does not move tblEmployee's cursor.
  data::Table employees;
  employees.SetDatabaseName(core::GlobalSettings().DataDir);
  employees.SetTableName(QStringLiteral("EMPLOYEE.DBF"));
  employees.SetReadOnly(true);
  employees.Open();
  return employees.Locate(QStringLiteral("GROUP_ID"), {group_id});
}

bool TfrmSecurityGroups::CanDelete() const {
  const QTreeWidgetItem* node = ui_.tvGroups->currentItem();
  // Top-level groups and groups with subgroups cannot be deleted. These tests come first, so
  // EMPLOYEE.DBF is opened only when they pass.
  if (node == nullptr || node->parent() == nullptr || node->childCount() > 0) return false;
  return !const_cast<TfrmSecurityGroups*>(this)->HasEmployees(GroupOf(node));
}

void TfrmSecurityGroups::DeleteGroup() {
  QTreeWidgetItem* node = ui_.tvGroups->currentItem();
  if (node == nullptr || !CanDelete()) return;
  const int id = GroupOf(node);
  core::CurrentDialogs().Beep(core::BeepKind::Question);
  if (core::CurrentDialogs().Message(core::MessageKind::Confirmation,
                                     QStringLiteral("Delete %1 ?").arg(node->text(0)),
                                     core::Buttons::YesNo) != core::Answer::Yes)
    return;
  data::Table& groups = module_->tblSecGroup;
  if (!groups.Locate(QStringLiteral("GROUP_ID"), {id})) return;
  // Read before the refill destroys the node; CanDelete has made sure that there is a parent.
  current_group_ = GroupOf(node->parent());
  groups.Delete();
  FillTree();
}

bool TfrmSecurityGroups::IsInside(int group_id, int ancestor_id) const {
  // The walk starts at the group itself, so a group counts as inside itself.
  for (const QTreeWidgetItem* node = Node(group_id); node; node = node->parent()) {
    if (GroupOf(node) == ancestor_id) return true;
  }
  return false;
}

bool TfrmSecurityGroups::MoveGroup(int dragged, int target) {
  // Onto itself or below itself the group would hide in a loop.
  if (dragged == 0 || target == 0 || IsInside(target, dragged)) return false;
  const QTreeWidgetItem* from = Node(dragged);
  const QTreeWidgetItem* onto = Node(target);
  if (from == nullptr || onto == nullptr) return false;
  core::CurrentDialogs().Beep(core::BeepKind::Question);
  if (core::CurrentDialogs().Message(
          core::MessageKind::Confirmation,
          QStringLiteral("Move %1 to %2").arg(from->text(0), onto->text(0)),
          core::Buttons::YesNo) != core::Answer::Yes)
    return false;
  data::Table& groups = module_->tblSecGroup;
  if (!groups.Locate(QStringLiteral("GROUP_ID"), {dragged})) return false;
  groups.Edit();
  groups.FieldByName(QStringLiteral("PARENT_ID")).SetAsInteger(target);
  groups.Post();
  // Keeps the moved group selected through the refill.
  current_group_ = dragged;
  FillTree();
  return true;
}

void TfrmSecurityGroups::PreparePopup() {
  const bool selected = ui_.tvGroups->currentItem() != nullptr;
  ui_.miRename->setEnabled(selected);
  // Delete is hidden rather than greyed; CanDelete may search the employee table each time the
  // menu opens.
  ui_.miDelete->setVisible(CanDelete());
}

void TfrmSecurityGroups::ShowPopupAt(const QPoint& pos) {
  QTreeWidget& tree = *ui_.tvGroups;
  QTreeWidgetItem* node = tree.itemAt(pos);
  // Beside a caption: the row is searched from the left edge.
  for (int x = 0; node == nullptr && x < tree.viewport()->width(); x += 10)
    node = tree.itemAt(QPoint(x, pos.y()));
  // A click below the last row finds no node, and no menu opens.
  if (node == nullptr) return;
  // The menu's actions and PreparePopup work on the current item, so the clicked node is made
  // current first.
  tree.setCurrentItem(node);
  PreparePopup();
  ui_.pmGroups->popup(tree.viewport()->mapToGlobal(pos));
}

bool TfrmSecurityGroups::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_.tvGroups->viewport() && event->type() == QEvent::ContextMenu) {
    const QPoint pos = static_cast<QContextMenuEvent*>(event)->pos();
    ui::Guard([&] { ShowPopupAt(pos); });
    // The event counts as handled even when no menu was shown.
    return true;
  }
  return forms::TfrmGenericChild::eventFilter(watched, event);
}

QColor TfrmSecurityGroups::DropDownTextColor(int row, bool highlighted) const {
  if (ui_.cbEmployee->ListRowColor(row) != QColor(Qt::red)) return QColor();
  // A row without a user account is red, or yellow while highlighted; other rows get an invalid
  // colour, which the delegate ignores.
  return highlighted ? QColor(Qt::yellow) : QColor(Qt::red);
}

bool TfrmSecurityGroups::PostEdits() {
  bool stored = false;
  ui::Guard([this, &stored] {
    for (data::Table* table : {&module_->tblSecEmp, &module_->tblSecGroup}) {
      if (table->State() != data::DataSetState::kBrowse && table->Active()) table->Post();
    }
    // Reached only after both tables have posted, so an exception from either leaves the result
    // false.
    stored = true;
  });
  return stored;
}

void TfrmSecurityGroups::showEvent(QShowEvent* event) {
  forms::TfrmGenericChild::showEvent(event);
  // Expands once, at the first show; from then on the flag makes FillTree do it.
  if (!expanded_once_) {
    expanded_once_ = true;
    ui_.tvGroups->expandAll();
  }
}

void TfrmSecurityGroups::hideEvent(QHideEvent* event) {
  forms::TfrmGenericChild::hideEvent(event);
  // A spontaneous hide comes from the window system, such as minimising, and leaves the edit open;
  // only a hide made by the program posts.
  if (!event->spontaneous()) PostEdits();
}

void TfrmSecurityGroups::resizeEvent(QResizeEvent* event) {
  forms::TfrmGenericChild::resizeEvent(event);
  ui_.dbgEmployees->FitGrid();
}

}  // namespace admin
