/*
 * Runs the navigation window: it fills a side bar from one item table, takes off what the user's
 * rights do not allow, and swaps pages in the area beside it. An item's tag is also its index in
 * kItems, Items and pages_, and it stays the same when items leave the bar. Clicks, SelectItem and
 * the first activation all end in ShowItem, which lets the old page store its edits, makes the new
 * page if needed and hides the rest. The main window is looked up through Host on each use and may
 * be absent, so its callers test for null.
 */
#include "shell/Browser.h"

#include <algorithm>

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMap>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "admin/admin.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "employees/employees.h"
#include "exchange/exchange.h"
#include "reports/reports.h"
#include "shell/Main.h"
#include "shell/Pictures.h"
#include "ui/busycursor.h"

namespace shell {
namespace {

// Screens lower than this lose the heading, and the window title names the item instead.
constexpr int kSmallScreenHeight = 500;
constexpr int kDesignWidth = 780;
constexpr int kDesignHeight = 540;
constexpr int kHeadingHeight = 48;
constexpr int kIconSize = 32;
// The two data roles under which a list entry keeps its tag and picture number; AddItem writes
// them and Item reads them back.
constexpr int kTagRole = Qt::UserRole;
constexpr int kPictureRole = Qt::UserRole + 1;

// The static starts as an invalid size, which counts as empty, so the real screen is used until a
// size is set. A size with either side zero or less also means "not set".
QSize& ScreenOverride() {
  static QSize size;
  return size;
}

QSize ScreenSize() {
  if (!ScreenOverride().isEmpty()) return ScreenOverride();
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen a size of 1024 x 768 is assumed.
  return screen ? screen->size() : QSize(1024, 768);
}

// Gives nullptr when there is no main form or when it is of another class.
TfrmMain* Main() { return dynamic_cast<TfrmMain*>(forms::MainForm()); }

// One group of the side bar: Return or Enter opens the current item, as a
// click opens the item clicked.
class GroupList : public QListWidget {
 public:
  GroupList(QWidget* parent, std::function<void(QListWidgetItem*)> open)
      : QListWidget(parent), open_(std::move(open)) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Return with no current item falls through to the list's own handling, so open_ never gets a
    // null item.
    if (enter && currentItem()) {
      open_(currentItem());
      event->accept();
      return;
    }
    QListWidget::keyPressEvent(event);
  }

 private:
  const std::function<void(QListWidgetItem*)> open_;
};

// The side bar's items as made at creation, in tag order: group, caption,
// picture and the page's factory (nullptr: no page).
struct ItemDesign {
  int group;
  const char* caption;
  int picture;
  forms::TfrmGenericChild* (*page)(QWidget* parent);
};
// The row's position is the tag, so the order must match BrowserTag: "Parameters" is row 6, as
// kTagParameters is 6. A row moved or inserted without changing the enum would get the rights
// check of another item.
constexpr ItemDesign kItems[kBrowserItemCount] = {
    {0, "Employee Details", 0, employees::NewPersonsPage},
    {0, "View Requests", 11, employees::NewViewRequestsPage},
    {0, "Time Sheet Entry", 6, employees::NewTimeSheetPage},
    {0, "Request Absence", 7, employees::NewRequestPage},
    {0, "Calendar", 1, nullptr},
    {0, "Reports", 2, reports::NewReportsPage},
    {1, "Parameters", 3, admin::NewParametersPage},
    {1, "Import Export", 8, exchange::NewImportPage},
    {1, "Audit Trail", 5, admin::NewAuditTrailPage},
};

// Whether the logged-on user keeps the item of `tag`.
bool UserMayUse(int tag) {
  // Without a user, or for a tag not listed, the answer is no, so a new item stays off the bar
  // until it has a case here.
  const auto& user = core::GlobalSettings().User;
  if (!user) return false;
  switch (tag) {
    case kTagEmployeeDetails:
      return user->CanSeeEmployees;
    case kTagViewRequests:
      return user->HasRight(core::kRightApprove);
    case kTagTimeSheet:
      return user->HasRight(core::kRightTimeSheets);
    case kTagRequestAbsence:
      // The right alone is not enough: the user must also have a PersonId other than 0.
      return user->HasRight(core::kRightRequest) && user->PersonId != 0;
    case kTagCalendar:
      return user->HasRight(core::kRightCalendar);
    case kTagReports:
      return user->HasRight(core::kRightReports);
    case kTagParameters:
      // Either right is enough to keep the item.
      return user->HasRight(core::kRightModParams) || user->HasRight(core::kRightModUsers);
    case kTagImport:
      return user->HasRight(core::kRightModUsers);
    case kTagAuditTrail:
      return user->HasRight(core::kRightAudit);
  }
  return false;
}

}  // namespace

// Items without a page keep an empty function. ShowItem tests for that before calling, since
// calling an empty std::function throws.
BrowserPages ProgramBrowserPages() {
  BrowserPages pages;
  for (int tag = 0; tag < kBrowserItemCount; ++tag) {
    if (kItems[tag].page) pages[tag] = kItems[tag].page;
  }
  return pages;
}

void SetBrowserScreenSize(const QSize& size) { ScreenOverride() = size; }

QIcon BrowserPicture(int index) {
  // Built on the first call and then kept. A number not in the map, such as 4, gets the folder
  // picture.
  static const QMap<int, QStyle::StandardPixmap> pictures{
      {0, QStyle::SP_FileDialogDetailedView}, {1, QStyle::SP_FileDialogInfoView},
      {2, QStyle::SP_FileDialogContentsView}, {3, QStyle::SP_FileDialogListView},
      {5, QStyle::SP_MessageBoxInformation},  {6, QStyle::SP_FileIcon},
      {7, QStyle::SP_FileDialogNewFolder},    {8, QStyle::SP_DriveNetIcon},
      {11, QStyle::SP_DialogApplyButton},
  };
  // The style's pictures come in few sizes: drawn at the size of their place.
  return FittedIcon(QApplication::style()->standardIcon(pictures.value(index, QStyle::SP_DirIcon)));
}

// --- SideBar

SideBar::SideBar(QWidget* parent) : QToolBox(parent) { setObjectName("olMain"); }

// One lambda serves both ways of opening an item: the list calls it for Return and Enter, and the
// itemClicked signal for the mouse. It reads the tag from the entry, so it stays right when
// entries are removed.
int SideBar::AddGroup(const QString& caption) {
  const auto open = [this](QListWidgetItem* item) {
    emit ItemClicked(item->data(kTagRole).toInt());
  };
  auto* list = new GroupList(this, open);
  // By default, icon mode flows left to right, wraps, and lets the user drag items about; the next
  // three settings make it one fixed column.
  list->setViewMode(QListView::IconMode);
  list->setFlow(QListView::TopToBottom);
  list->setWrapping(false);
  list->setMovement(QListView::Static);
  list->setIconSize(QSize(kIconSize, kIconSize));
  list->setGridSize(QSize(110, 64));
  list->setWordWrap(true);
  connect(list, &QListWidget::itemClicked, this, open);
  return addItem(list, caption);
}

// Gives nullptr for a group that does not exist. ItemCount turns that into 0, while the other
// methods need a valid group.
QListWidget* SideBar::List(int group) const { return qobject_cast<QListWidget*>(widget(group)); }

void SideBar::AddItem(int group, const SideBarItem& item) {
  // The list given to the constructor appends the entry and owns it.
  auto* entry = new QListWidgetItem(BrowserPicture(item.Picture), item.Caption, List(group));
  entry->setData(kTagRole, item.Tag);
  entry->setData(kPictureRole, item.Picture);
  entry->setTextAlignment(Qt::AlignHCenter);
}

int SideBar::ItemCount(int group) const {
  const QListWidget* list = List(group);
  return list ? list->count() : 0;
}

// Both indexes must be valid, as the entry is used without a test; callers stay below GroupCount
// and ItemCount.
SideBarItem SideBar::Item(int group, int index) const {
  const QListWidgetItem* entry = List(group)->item(index);
  return {entry->text(), entry->data(kPictureRole).toInt(), entry->data(kTagRole).toInt()};
}

void SideBar::SetItemCaption(int group, int index, const QString& caption) {
  List(group)->item(index)->setText(caption);
}

// takeItem hands the entry's ownership back, hence the delete. Entries after it move up by one.
void SideBar::RemoveItem(int group, int index) { delete List(group)->takeItem(index); }

void SideBar::RemoveGroup(int group) {
  // Fetched before the removal, after which the index belongs to the next group. QToolBox only
  // lets go of the page and does not free it.
  QWidget* page = widget(group);
  removeItem(group);
  delete page;
}

void SideBar::SetCurrentTag(int tag) {
  int group = 0;
  int index = 0;
  // Changing the row from code does not emit itemClicked, so ShowItem can call this without being
  // called again.
  if (FindTag(tag, &group, &index)) List(group)->setCurrentRow(index);
}

// On false, `group` and `index` are left as they were.
bool SideBar::FindTag(int tag, int* group, int* index) const {
  for (int g = 0; g < GroupCount(); ++g) {
    for (int i = 0; i < ItemCount(g); ++i) {
      if (Item(g, i).Tag != tag) continue;
      *group = g;
      *index = i;
      return true;
    }
  }
  return false;
}

// --- TBrowserData

TBrowserData::~TBrowserData() { delete Form.data(); }

// --- TfrmBrowser

TfrmBrowser::TfrmBrowser(QWidget* parent, BrowserPages pages)
    : forms::TfrmMDI(parent), pages_(std::move(pages)) {
  setObjectName("TfrmBrowser");
  BuildWidgets();
  // Before FormCreate, which records the resulting size as the one to fit from.
  resize(kDesignWidth, kDesignHeight);
  FormCreate();
  if (TfrmMain* main = Host()) {
    main->MdiArea()->viewport()->installEventFilter(this);
    // The signal also comes with a null window when none is active, and for other children of the
    // area, hence both tests.
    connect(main->MdiArea(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
      if (sub && sub->widget() == this) FormActivate();
    });
  }
}

TfrmBrowser::~TfrmBrowser() {
  // Pages go in reverse tag order, each closed before its holder frees it. Form is a QPointer, so
  // a page already destroyed reads as null here and in the holder's destructor.
  for (auto it = Items.rbegin(); it != Items.rend(); ++it) {
    if (!it->Data) continue;
    if (it->Data->Form) it->Data->Form->close();
    it->Data.reset();
  }
  Items.clear();
  CurrentPage = nullptr;
  // A closed browser goes later: one opened meanwhile keeps the main window's state.
  TfrmMain* main = Host();
  if (main && !AnotherBrowserOpen(*main)) {
    main->SetBrowserDown(false);
    main->SetBrowserMenuVisible(false);
    main->update();
  }
}

void TfrmBrowser::FormClose() {
  forms::TfrmMDI::FormClose();
  // The frame and the window go later (after a log off's log-in, even): the
  // main window shows the browser closed now.
  TfrmMain* main = Host();
  if (main && !AnotherBrowserOpen(*main)) {
    main->SetBrowserDown(false);
    main->SetBrowserMenuVisible(false);
  }
}

// Lets a closing browser leave the button and menu alone while another one is using them. Hidden
// frames do not count, since a closed one may still be waiting for its deletion.
bool TfrmBrowser::AnotherBrowserOpen(TfrmMain& main) const {
  // Own frame skipped by address: it may be part-way through its destruction.
  for (QMdiSubWindow* sub : main.MdiArea()->subWindowList()) {
    if (sub == SubWindow() || sub->isHidden()) continue;
    auto* browser = qobject_cast<TfrmBrowser*>(sub->widget());
    if (browser && browser != this) return true;
  }
  return false;
}

// Climbs the parents, so the window that holds this browser wins over the application's main form.
TfrmMain* TfrmBrowser::Host() const {
  for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
    if (auto* main = qobject_cast<TfrmMain*>(widget)) return main;
  }
  return Main();
}

// Stacks the heading over a row of side bar and page area. Only the page area stretches: the
// heading's height and the bar's width are fixed.
void TfrmBrowser::BuildWidgets() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  ui_.panFormName = new QWidget(this);
  ui_.panFormName->setObjectName("panFormName");
  ui_.panFormName->setFixedHeight(kHeadingHeight);
  ui_.panFormName->setAutoFillBackground(true);
  ui_.panFormName->setStyleSheet(
      "#panFormName { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #17375e, "
      "stop:1 #6d8fbf); } #lblFormName { color: white; }");
  auto* heading = new QHBoxLayout(ui_.panFormName);
  heading->setContentsMargins(10, 0, 5, 0);
  ui_.lblFormName = new QLabel(ui_.panFormName);
  ui_.lblFormName->setObjectName("lblFormName");
  QFont title = ui_.lblFormName->font();
  // Only the family comes from the title font; the size is the label's own plus 6 points.
  title.setFamily(forms::GetTitleFont().family());
  title.setPointSize(title.pointSize() + 6);
  title.setBold(true);
  ui_.lblFormName->setFont(title);
  ui_.imgMain = new QLabel(ui_.panFormName);
  ui_.imgMain->setObjectName("imgMain");
  ui_.imgMain->setFixedSize(kIconSize, kIconSize);
  heading->addWidget(ui_.lblFormName, 1);
  heading->addWidget(ui_.imgMain);
  layout->addWidget(ui_.panFormName);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  ui_.panLeft = new QWidget(this);
  ui_.panLeft->setObjectName("panLeft");
  ui_.panLeft->setFixedWidth(130);
  auto* left = new QVBoxLayout(ui_.panLeft);
  left->setContentsMargins(0, 0, 0, 0);
  ui_.olMain = new SideBar(ui_.panLeft);
  left->addWidget(ui_.olMain);
  connect(ui_.olMain, &SideBar::ItemClicked, this, &TfrmBrowser::olMainClick);

  ui_.panRight = new QWidget(this);
  ui_.panRight->setObjectName("panRight");
  auto* right = new QVBoxLayout(ui_.panRight);
  right->setContentsMargins(0, 0, 0, 0);
  ui_.panMain = new QWidget(ui_.panRight);
  ui_.panMain->setObjectName("panMain");
  // Starts empty; ShowItem adds each page the first time it is shown.
  auto* pages = new QVBoxLayout(ui_.panMain);
  pages->setContentsMargins(0, 0, 0, 0);
  right->addWidget(ui_.panMain);
  body->addWidget(ui_.panLeft);
  body->addWidget(ui_.panRight, 1);
  layout->addLayout(body, 1);
}

// The order matters: the frame gets its small-screen size before opened_size_ is read, and
// FitToArea works from opened_size_. The bar is filled with every item before the forbidden ones
// go, so that Items stays complete and tags remain usable as indexes.
void TfrmBrowser::FormCreate() {
  forms::TfrmMDI::FormCreate();
  Activated = false;
  CurrentPage = nullptr;
  PersonsPage = nullptr;
  Items.clear();
  // The frame carries the geometry once the window lives in the area.
  QWidget* frame = SubWindow() ? static_cast<QWidget*>(SubWindow()) : this;
  const QSize screen = ScreenSize();
  // On a 640 x 480 screen, for example, the heading is hidden and the frame becomes 630 x 392 (480
  // - 40 - 48).
  small_screen_ = screen.height() < kSmallScreenHeight;
  if (small_screen_) {
    ui_.panFormName->hide();
    frame->resize(screen.width() - 10, screen.height() - 40 - kHeadingHeight);
  }
  frame->move(0, 0);
  if (TfrmMain* main = Host()) main->SetBrowserDown(true);
  FillSideBar();
  RemoveForbiddenItems();
  setWindowTitle("Browser");
  opened_size_ = frame->size();
  FitToArea();
}

void TfrmBrowser::FitToArea() {
  QMdiSubWindow* frame = SubWindow();
  TfrmMain* main = Host();
  // A minimised or maximised frame has a geometry that is not the user's normal one, so it is
  // neither changed nor saved.
  if (!frame || !main || frame->isMinimized() || frame->isMaximized()) return;
  const QSize client = main->MdiArea()->viewport()->size();
  if (client.isEmpty()) return;
  // Starts from the opening size, not the current one, so a browser cut for a small area grows
  // back with it. From 780 x 540, an area of 1000 x 500 gives 780 x 495, and one of 700 x 600
  // gives 700 x 540.
  QSize size = opened_size_;
  if (size.height() >= client.height()) size.setHeight(client.height() - 5);
  size.setWidth(std::min(size.width(), client.width()));
  frame->setGeometry(QRect(QPoint(0, 0), size));
  // Read back rather than taken from the request, because the frame's size limits may change it
  // and eventFilter compares for exact equality.
  fitted_ = frame->geometry();
  SavedLeft = fitted_.left();
  SavedTop = fitted_.top();
  SavedWidth = fitted_.width();
  SavedHeight = fitted_.height();
}

bool TfrmBrowser::eventFilter(QObject* watched, QEvent* event) {
  // The area's size settles after the browser opened (a window manager may
  // maximise the main window late): follow it while nobody moved the browser.
  if (event->type() == QEvent::Resize && SubWindow() && SubWindow()->geometry() == fitted_)
    FitToArea();
  // The event is only observed here; the base class decides whether it goes on to the area.
  return forms::TfrmMDI::eventFilter(watched, event);
}

void TfrmBrowser::FillSideBar() {
  // Made in this order so that the groups get indexes 0 and 1, the numbers used in kItems.
  ui_.olMain->AddGroup("Standard");
  ui_.olMain->AddGroup("Advanced");
  for (const ItemDesign& design : kItems) {
    // The number of entries so far is this item's tag, so Items must start empty and grow by one
    // on each pass.
    const int tag = static_cast<int>(Items.size());
    QString caption = design.caption;
    if (tag == kTagImport && !core::GlobalSettings().CorvelMode) caption = "Import";
    ui_.olMain->AddItem(design.group, {caption, design.picture, tag});
    Items.push_back({caption, std::make_unique<TBrowserData>()});
  }
}

void TfrmBrowser::RemoveForbiddenItems() {
  // Highest position first in each group, so positions stay valid.
  for (int group : {0, 1}) {
    for (int i = ui_.olMain->ItemCount(group) - 1; i >= 0; --i) {
      if (!UserMayUse(ui_.olMain->Item(group, i).Tag)) ui_.olMain->RemoveItem(group, i);
    }
  }
  // Group 1 goes first, as removing group 0 would move it to index 0. With only the audit right,
  // "Standard" is removed and "Advanced" becomes group 0 with a single item, which
  // UpdateBarVisibility then takes as a reason to hide the bar.
  if (ui_.olMain->ItemCount(1) == 0) ui_.olMain->RemoveGroup(1);
  if (ui_.olMain->ItemCount(0) == 0) ui_.olMain->RemoveGroup(0);
}

std::vector<std::vector<SideBarItem>> TfrmBrowser::BarItems() const {
  std::vector<std::vector<SideBarItem>> groups(ui_.olMain->GroupCount());
  for (int g = 0; g < ui_.olMain->GroupCount(); ++g) {
    for (int i = 0; i < ui_.olMain->ItemCount(g); ++i) groups[g].push_back(ui_.olMain->Item(g, i));
  }
  return groups;
}

bool TfrmBrowser::SelectItem(int tag) {
  int group = 0;
  int index = 0;
  // Searching the bar, not Items, refuses what RemoveForbiddenItems took off. True means that the
  // item was found; the old page may still have stayed because it could not store its edits.
  if (!ui_.olMain->FindTag(tag, &group, &index)) return false;
  ui_.olMain->SetActiveGroup(group);
  ShowItem(tag);
  return true;
}

int TfrmBrowser::FirstItemTag() const {
  for (int g = 0; g < ui_.olMain->GroupCount(); ++g) {
    if (ui_.olMain->ItemCount(g) > 0) return ui_.olMain->Item(g, 0).Tag;
  }
  return -1;
}

// Only the first activation chooses a page; later ones keep the page and refresh the bar's
// visibility. Activated is set after ShowItem, so if making the page throws, the next activation
// tries again.
void TfrmBrowser::FormActivate() {
  if (!Activated) {
    ShowItem(FirstItemTag());
    Activated = true;
  }
  UpdateBarVisibility();
}

void TfrmBrowser::showEvent(QShowEvent* event) {
  forms::TfrmMDI::showEvent(event);
  if (!ui_.panLeft->isHidden()) ui_.olMain->update();
  if (TfrmMain* main = Host()) main->update();
  // The frame's activation comes from the area; the first showing counts as one.
  if (!Activated) FormActivate();
}

void TfrmBrowser::resizeEvent(QResizeEvent* event) {
  forms::TfrmMDI::resizeEvent(event);
  // ui_.imgMain keeps 5 pixels from the heading's right edge through its layout.
}

void TfrmBrowser::olMainClick(int tag) { ShowItem(tag); }

// An index outside Items, such as -1, clears the caption and the picture.
void TfrmBrowser::SetHeading(int index) {
  const bool known = index >= 0 && index < static_cast<int>(Items.size());
  ui_.lblFormName->setText(known ? Items[index].Caption : QString());
  if (small_screen_) {
    setWindowTitle("Browser - " + core::RoutineLibrary().FlattenLines(ui_.lblFormName->text()));
  }
  const int picture = known ? kItems[index].picture : -1;
  ShowPicture(ui_.imgMain, picture < 0 ? QIcon() : BrowserPicture(picture));
}

void TfrmBrowser::ShowItem(int Index) {
  const bool known = Index >= 0 && Index < static_cast<int>(Items.size());
  // Edits are stored only when the page is really being left; choosing its own item again skips
  // this. The return comes before the heading or CurrentPage changes.
  if (CurrentPage && (!known || Items[Index].Data->Form != CurrentPage) &&
      !CurrentPage->PostEdits())
    return;
  SetHeading(Index);
  ui_.olMain->SetCurrentTag(Index);
  // A local object, so its destructor runs on every way out, including an exception from a page
  // factory.
  ui::BusyCursor busy;
  forms::TfrmGenericChild* page = nullptr;
  if (Index >= 0 && Index < static_cast<int>(Items.size())) {
    TBrowserData& data = *Items[Index].Data;
    // A page destroyed elsewhere has turned Form to null, so it is made afresh here. For the
    // calendar the factory is empty and `page` stays null, which leaves the area blank.
    if (!data.Form && Index < kBrowserItemCount && pages_[Index]) {
      data.Form = pages_[Index](ui_.panMain);
      if (Index == kTagEmployeeDetails) PersonsPage = data.Form;
      if (Index == kTagViewRequests) ViewRequestsPage = data.Form;
    }
    page = data.Form;
  }
  CurrentPage = page;
  if (page) {
    // Covers a factory that gave the page another parent. setParent hides a widget, so show must
    // come after it.
    if (page->parentWidget() != ui_.panMain) page->setParent(ui_.panMain);
    // The layout takes the page only once, however often it is shown.
    if (ui_.panMain->layout()->indexOf(page) < 0) ui_.panMain->layout()->addWidget(page);
    page->show();
  }
  HideOtherItems(Index);
}

// Works in two passes: every page stores its edits before any is asked whether it can close. A
// hidden page that refuses is brought to the front so the user can see it, and the base class is
// asked last.
bool TfrmBrowser::FormCloseQuery() {
  for (const BrowserItem& item : Items) {
    forms::TfrmGenericChild* page = item.Data ? item.Data->Form.data() : nullptr;
    if (page && !page->PostEdits()) return false;
  }
  for (int i = 0; i < static_cast<int>(Items.size()); ++i) {
    forms::TfrmGenericChild* page = Items[i].Data ? Items[i].Data->Form.data() : nullptr;
    if (page && !page->CanClose()) {
      if (page != CurrentPage) ShowItem(i);
      return false;
    }
  }
  return forms::TfrmMDI::FormCloseQuery();
}

void TfrmBrowser::HideOtherItems(int Index) {
  for (int i = 0; i < static_cast<int>(Items.size()); ++i) {
    forms::TfrmGenericChild* page = Items[i].Data ? Items[i].Data->Form.data() : nullptr;
    // isHidden tells whether the page itself was hidden, so it also works while the browser is not
    // on screen, when isVisible would be false for every page. With an Index of -1 all pages are
    // hidden.
    if (i != Index && page && !page->isHidden()) page->hide();
  }
}

void TfrmBrowser::UpdateBarVisibility() {
  TfrmMain* main = Host();
  // An empty bar has no groups and does not count as single, so it follows the ShowBrowserBar
  // setting.
  const bool single = ui_.olMain->GroupCount() == 1 && ui_.olMain->ItemCount(0) == 1;
  if (single) {
    if (main) main->SetBrowserMenuVisible(false);
    ui_.panLeft->hide();
    return;
  }
  if (main) main->SetBrowserMenuVisible(true);
  // The setting is read on each call, so a change takes effect at the next activation at the
  // latest.
  ui_.panLeft->setVisible(core::GlobalSettings().ShowBrowserBar);
}

}  // namespace shell
