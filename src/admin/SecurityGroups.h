// TfrmSecurityGroups: the approval groups (SECGRP) as a tree sorted by name,
// and the employees who authorise the selected group's requests (SECEMP, a
// detail of the group) in a grid with a "Send e-mail" check box.
//
// The tree's menu adds a group under the selected one (named at once in the
// tree; a new group left without a name is removed again), renames (also F2)
// and deletes: only a selected group that is no root, has no sub-groups and
// no employees, after a confirmation (its SECEMP rows go with it). Dropping a
// group on another asks "Move %s to %s"; a drop onto the group itself or one
// of its descendants is refused, as the move would make a loop.
//
// Ownership: Qt parents; the page owns its data module. User-interface thread
// only. Failure: data-set errors go to the application's handler.
#pragma once

#include <QMenu>
#include <QTreeWidget>
#include <memory>

#include "core/dmDBF.h"
#include "forms/GenericChild.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"

namespace admin {

class GroupTree;

class TfrmSecurityGroups : public forms::TfrmGenericChild {
  Q_OBJECT

 public:
  struct Ui {
    QTreeWidget* tvGroups = nullptr;
    QMenu* pmGroups = nullptr;
    QAction* miAdd = nullptr;
    QAction* miRename = nullptr;
    QAction* miDelete = nullptr;
    ui::DBGrid* dbgEmployees = nullptr;
    ui::DBLookupCombo* cbEmployee = nullptr;
  };

  explicit TfrmSecurityGroups(QWidget* parent = nullptr);
  ~TfrmSecurityGroups() override;

  const Ui& ui() const { return ui_; }
  core::TDBFDataModule& Module() { return *module_; }

  // The node of group `group_id` (nullptr when none shows it).
  QTreeWidgetItem* Node(int group_id) const;
  // Selects the node of `group_id` (the groups table follows).
  void SelectGroup(int group_id);
  int CurrentGroup() const { return current_group_; }

  // "&Add": a new group under the selected one (at the top when none is),
  // posted at once, its caption then opened for its name.
  void AddGroup();
  // "&Delete": the selected group, after Yes to the question.
  void DeleteGroup();
  // "Rename" and F2: opens the selected node's caption.
  void RenameGroup();
  // Whether "&Delete" is offered for the selected node.
  bool CanDelete() const;
  // What a drop of group `dragged` on group `target` does: refused (false)
  // onto itself or a descendant; otherwise asks "Move %s to %s" and on Yes
  // stores the new parent.
  bool MoveGroup(int dragged, int target);
  // Updates the menu for the selected node ("&Delete" shown or hidden).
  void PreparePopup();

  bool PostEdits() override;

  // The text colour of row `row` of the employee drop-down: red for an
  // employee without a user account (yellow while highlighted); invalid:
  // the list's normal colours.
  QColor DropDownTextColor(int row, bool highlighted) const;

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class GroupTree;
  void FillTree();
  void TreeSelectionChanged();
  void CaptionEdited(QTreeWidgetItem* item);
  void EditorClosed();
  void ShowPopupAt(const QPoint& pos);
  bool HasEmployees(int group_id);
  bool IsInside(int group_id, int ancestor_id) const;

  Ui ui_;
  std::unique_ptr<core::TDBFDataModule> module_;
  int current_group_ = 0;
  int naming_group_ = 0;   // a new group waiting for its name
  int editing_group_ = 0;  // the group whose caption is open
  bool filling_ = false;
  bool expanded_once_ = false;
  data::EventHandle calc_handle_;
};

}  // namespace admin
