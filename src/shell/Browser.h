// TfrmBrowser: the navigation window, an MDI child of the main window. A
// heading (panFormName: lblFormName, imgMain) on top, the side bar olMain of
// the items the logged-on user may use on the left (panLeft), and panMain on
// the right, in which the chosen item's page is shown.
//
// The nine items, in tag order: Standard "Employee Details", "View Requests",
// "Time Sheet Entry", "Request Absence", "Calendar", "Reports"; Advanced
// "Parameters", "Import Export" ("Import" without the multi-site switch),
// "Audit Trail". Each page is made once, the first time its item is shown, by
// the item's page factory (the program's come from the feature folders'
// headers), and then only shown and hidden until the browser closes. An item
// without a factory (the calendar) shows no page.
//
// Ownership: the browser owns its TBrowserData holders, which own the pages
// (children of panMain). User-interface thread only. Failure: a page factory's
// exception propagates to the caller of ShowItem (the application's handler).
// It opens at the top left of the main window's area at its design size
// (780 x 540, scaled by the DPI), cut to fit the area, and keeps fitting the
// area as it settles until somebody moves or resizes it.
//
// The controls live in Ui (tests reach them through ui()); the main window
// reads the side bar through BarItems and SelectItem.
#pragma once

#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QToolBox>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "forms/GenericChild.h"
#include "forms/MDI.h"

class QListWidget;

namespace shell {

class TfrmBrowser;
class TfrmMain;

// Tags of the browser's items.
enum BrowserTag {
  kTagEmployeeDetails = 0,
  kTagViewRequests = 1,
  kTagTimeSheet = 2,
  kTagRequestAbsence = 3,
  kTagCalendar = 4,
  kTagReports = 5,
  kTagParameters = 6,
  kTagImport = 7,
  kTagAuditTrail = 8,
};
inline constexpr int kBrowserItemCount = 9;

// Makes the page of one item as a child of `parent` (the browser's page area),
// which owns it from then on.
using PageFactory = std::function<forms::TfrmGenericChild*(QWidget* parent)>;
// The page factory of every item, by tag; empty where the item shows no page.
using BrowserPages = std::array<PageFactory, kBrowserItemCount>;
// The program's pages, from the item table.
BrowserPages ProgramBrowserPages();

// The screen size the browser lays itself out for; an empty size (default)
// means the primary screen's. Tests set one.
void SetBrowserScreenSize(const QSize& size);

// The picture `index` of the browser's item pictures (side bar and heading).
QIcon BrowserPicture(int index);

// One side-bar item as the main window reads it.
struct SideBarItem {
  QString Caption;
  int Picture = 0;
  int Tag = -1;
};

// The side bar: groups of large-icon items. A click on an item, or Return or
// Enter on its group's current item, emits ItemClicked with its tag.
class SideBar : public QToolBox {
  Q_OBJECT

 public:
  explicit SideBar(QWidget* parent = nullptr);

  int AddGroup(const QString& caption);  // returns its index
  void AddItem(int group, const SideBarItem& item);
  int GroupCount() const { return count(); }
  QString GroupCaption(int group) const { return itemText(group); }
  int ItemCount(int group) const;
  SideBarItem Item(int group, int index) const;
  void SetItemCaption(int group, int index, const QString& caption);
  void RemoveItem(int group, int index);
  void RemoveGroup(int group);
  // The group and position of the item carrying `tag`; false when none does.
  bool FindTag(int tag, int* group, int* index) const;
  void SetActiveGroup(int group) { setCurrentIndex(group); }
  // The item carrying `tag` becomes its group's current one, where the arrow
  // keys go on from; nothing when no item carries it.
  void SetCurrentTag(int tag);

 signals:
  void ItemClicked(int tag);

 private:
  QListWidget* List(int group) const;
};

// The holder of one item's page.
class TBrowserData {
 public:
  TBrowserData() = default;
  ~TBrowserData();  // frees the page
  TBrowserData(const TBrowserData&) = delete;
  TBrowserData& operator=(const TBrowserData&) = delete;

  QPointer<forms::TfrmGenericChild> Form;  // nullptr until made
};

// One entry of TfrmBrowser::Items: the item's caption and its holder.
struct BrowserItem {
  QString Caption;
  std::unique_ptr<TBrowserData> Data;
};

class TfrmBrowser : public forms::TfrmMDI {
  Q_OBJECT

 public:
  // The window's controls, named as their objectName.
  struct Ui {
    QWidget* panFormName = nullptr;  // the heading: lblFormName and imgMain
    QLabel* lblFormName = nullptr;
    QLabel* imgMain = nullptr;
    QWidget* panLeft = nullptr;  // holds olMain
    SideBar* olMain = nullptr;
    QWidget* panRight = nullptr;  // holds panMain
    QWidget* panMain = nullptr;   // the pages
  };

  explicit TfrmBrowser(QWidget* parent = nullptr, BrowserPages pages = ProgramBrowserPages());
  ~TfrmBrowser() override;

  std::vector<BrowserItem> Items;  // all nine, in tag order
  forms::TfrmGenericChild* CurrentPage = nullptr;
  bool Activated = false;
  QPointer<forms::TfrmGenericChild> PersonsPage;
  QPointer<forms::TfrmGenericChild> ViewRequestsPage;

  // Shows the page of item `Index` (its tag) in panMain, making it first.
  // The page shown before stores its edits first; when it cannot, it stays.
  void ShowItem(int Index);
  // Hides every made, visible page but the one of `Index`.
  void HideOtherItems(int Index);
  // The side bar and the main window's Browser sub-menu: both hidden when a
  // single item is left; otherwise the sub-menu shown and the bar as the
  // settings say (ShowBrowserBar).
  void UpdateBarVisibility();
  // The first item of the first group; -1 when the bar is empty.
  int FirstItemTag() const;
  // The side bar's items, group by group.
  std::vector<std::vector<SideBarItem>> BarItems() const;
  // Makes the group of the item carrying `tag` current and shows its page;
  // false (nothing done) when the bar has no such item.
  bool SelectItem(int tag);

  // The controls, for tests; other callers use the methods above.
  const Ui& ui() const { return ui_; }

 protected:
  void FormCreate() override;
  void FormClose() override;
  // A page that cannot store its edits (PostEdits) or refuses to close
  // (CanClose, then shown) keeps the browser open.
  bool FormCloseQuery() override;
  void FormActivate();
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void olMainClick(int tag);

 private:
  void BuildWidgets();
  void FillSideBar();
  void RemoveForbiddenItems();
  void SetHeading(int index);
  // The frame at the top left of the area at the size it opened with, cut to
  // the area's width and, when at least as high, to 5 pixels short of its
  // height; the geometry becomes the saved one. Not for a minimised or
  // maximised browser.
  void FitToArea();
  // The main window whose area holds this browser (the main form before that).
  TfrmMain* Host() const;
  // Whether `main` shows a browser other than this one.
  bool AnotherBrowserOpen(TfrmMain& main) const;
  Ui ui_;
  const BrowserPages pages_;
  bool small_screen_ = false;
  QSize opened_size_;  // the frame's size before fitting
  QRect fitted_;       // the frame's geometry as FitToArea left it
};

}  // namespace shell
