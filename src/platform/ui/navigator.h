// DBNavigator: a row of buttons that move through and edit a data set.
//
// Buttons (each shown only when in VisibleButtons; object names "nbFirst",
// "nbPrior", ...): First, Prior, Next, Last, Insert (a new row), Delete,
// Edit, Post, Cancel, Refresh. They are enabled as the data set allows: no
// moves back at the first row or forward at the last, Insert and Edit while
// browsing a modifiable set, Delete on a row, Post and Cancel while editing,
// nothing while it is closed. Delete asks Confirm("Delete record?") first when
// ConfirmDelete is on (the default); Confirm defaults to a Yes/No message box.
// Errors of the data set (a refused post or delete) go to the application's
// exception handler (ui::Guard); Click() lets them through to its caller.
//
// Ownership: Qt parents; the data source is not owned. Thread-safety: the GUI
// thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include <QFlags>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include "data/datasource.h"

namespace ui {

enum class NavButton {
  kFirst = 0x001,
  kPrior = 0x002,
  kNext = 0x004,
  kLast = 0x008,
  kInsert = 0x010,
  kDelete = 0x020,
  kEdit = 0x040,
  kPost = 0x080,
  kCancel = 0x100,
  kRefresh = 0x200,
};
Q_DECLARE_FLAGS(NavButtons, NavButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(NavButtons)

class DBNavigator : public QWidget {
  Q_OBJECT

 public:
  explicit DBNavigator(QWidget* parent = nullptr);
  ~DBNavigator() override;

  void SetDataSource(data::DataSource* source);
  data::DataSource* GetDataSource() const;
  void SetVisibleButtons(NavButtons buttons);
  NavButtons VisibleButtons() const { return visible_; }
  QToolButton* Button(NavButton button) const;  // for hints and pictures
  void SetConfirmDelete(bool on) { confirm_delete_ = on; }
  bool ConfirmDelete() const { return confirm_delete_; }
  // Asked before a delete; true goes on. Default: a Yes/No message box.
  std::function<bool(const QString&)> Confirm;
  // Runs before a button's action; throwing stops it.
  std::function<void(NavButton)> BeforeAction;

  // Does what the button does (also when hidden or disabled); lets errors through.
  void Click(NavButton button);

 signals:
  void clicked(ui::NavButton button);

 private:
  class Link;
  void UpdateButtons();

  std::unique_ptr<Link> link_;
  std::map<NavButton, QToolButton*> buttons_;
  NavButtons visible_;
  bool confirm_delete_ = true;
};

}  // namespace ui
