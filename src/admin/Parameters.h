// TfrmParameters: the browser's "Parameters" page, a tree of settings topics
// on the left and, on the right, the maintenance page of the chosen topic.
//
// The 17 nodes have their designed page numbers (Security, a parent, holds
// -1); "Security" with its three children and "e-mail Formats" are left out
// for a user without the Modify Users right; the tree is sorted by caption.
// A topic's page is made the first time it is chosen and kept until this page
// goes. Before another topic is shown, the page shown posts its edits; a
// refused post keeps that topic selected.
//
// Ownership: the pages are Qt children of the right-hand panel. User-interface
// thread only. Failure: a page's creation error goes to the caller of
// ShowPage (the application's handler when it came from the tree).
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>

#include "forms/GenericChild.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace admin {

inline constexpr int kParameterPageCount = 17;

class TfrmParameters : public forms::TfrmGenericChild {
  Q_OBJECT

 public:
  struct Ui {
    QTreeWidget* tvParams = nullptr;
    QWidget* panPage = nullptr;
  };

  explicit TfrmParameters(QWidget* parent = nullptr);

  const Ui& ui() const { return ui_; }

  // Shows the page of page number `Index` (made when first asked); a negative
  // number shows none.
  void ShowPage(int Index);
  // Hides every made, visible page but the one of `Index` (-1: all).
  void HideOtherPages(int Index);
  // The page of `Index` (nullptr until made, or where none is built).
  forms::TfrmGenericChild* Page(int Index) const;
  forms::TfrmGenericChild* CurrentPage() const { return current_page_; }
  // The node carrying page number `Index`; nullptr when it was removed.
  QTreeWidgetItem* Node(int Index) const;
  // The heading the browser shows for the selected node.
  QString Heading() const;

  bool PostEdits() override;

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildNodes();
  void tvParamsChange(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void SetBrowserHeading();
  forms::TfrmGenericChild* MakePage(int Index);

  Ui ui_;
  std::array<QPointer<forms::TfrmGenericChild>, kParameterPageCount> pages_;
  forms::TfrmGenericChild* current_page_ = nullptr;
  bool reverting_ = false;
};

}  // namespace admin
