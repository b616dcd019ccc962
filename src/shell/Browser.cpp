#include "shell/Browser.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMap>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "core/funlib.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "exchange/exchange.h"
#include "shell/Main.h"
#include "ui/busycursor.h"

namespace shell {
namespace {

constexpr int kSmallScreenHeight = 500;
constexpr int kDesignWidth = 780;
constexpr int kDesignHeight = 540;
constexpr int kHeadingHeight = 48;
constexpr int kIconSize = 32;
constexpr int kTagRole = Qt::UserRole;
constexpr int kPictureRole = Qt::UserRole + 1;

QSize& ScreenOverride() {
  static QSize size;
  return size;
}

QSize ScreenSize() {
  if (!ScreenOverride().isEmpty()) return ScreenOverride();
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->size() : QSize(1024, 768);
}

TfrmMain* Main() { return dynamic_cast<TfrmMain*>(forms::MainForm()); }

// The side bar's items as made at creation, in tag order: group, caption,
// picture and the page's factory (nullptr: no page).
struct ItemDesign {
  int group;
  const char* caption;
  int picture;
  forms::TfrmGenericChild* (*page)(QWidget* parent);
};
constexpr ItemDesign kItems[kBrowserItemCount] = {
    {0, "Employee Details", 0, nullptr}, {0, "View Requests", 11, nullptr},
    {0, "Time Sheet Entry", 6, nullptr}, {0, "Request Absence", 7, nullptr},
    {0, "Calendar", 1, nullptr},         {0, "Reports", 2, nullptr},
    {1, "Parameters", 3, nullptr},       {1, "Import Export", 8, exchange::NewImportPage},
    {1, "Audit Trail", 5, nullptr},
};

// Whether the logged-on user keeps the item of `tag`.
bool UserMayUse(int tag) {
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
      return user->HasRight(core::kRightRequest) && user->PersonId != 0;
    case kTagCalendar:
      return user->HasRight(core::kRightCalendar);
    case kTagReports:
      return user->HasRight(core::kRightReports);
    case kTagParameters:
      return user->HasRight(core::kRightModParams) || user->HasRight(core::kRightModUsers);
    case kTagImport:
      return user->HasRight(core::kRightModUsers);
    case kTagAuditTrail:
      return user->HasRight(core::kRightAudit);
  }
  return false;
}

}  // namespace

BrowserPages ProgramBrowserPages() {
  BrowserPages pages;
  for (int tag = 0; tag < kBrowserItemCount; ++tag) {
    if (kItems[tag].page) pages[tag] = kItems[tag].page;
  }
  return pages;
}

void SetBrowserScreenSize(const QSize& size) { ScreenOverride() = size; }

QIcon BrowserPicture(int index) {
  static const QMap<int, QStyle::StandardPixmap> pictures{
      {0, QStyle::SP_FileDialogDetailedView}, {1, QStyle::SP_FileDialogInfoView},
      {2, QStyle::SP_FileDialogContentsView}, {3, QStyle::SP_FileDialogListView},
      {5, QStyle::SP_MessageBoxInformation},  {6, QStyle::SP_FileIcon},
      {7, QStyle::SP_FileDialogNewFolder},    {8, QStyle::SP_DriveNetIcon},
      {11, QStyle::SP_DialogApplyButton},
  };
  return QApplication::style()->standardIcon(pictures.value(index, QStyle::SP_DirIcon));
}

// --- SideBar

SideBar::SideBar(QWidget* parent) : QToolBox(parent) { setObjectName("olMain"); }

int SideBar::AddGroup(const QString& caption) {
  auto* list = new QListWidget(this);
  list->setViewMode(QListView::IconMode);
  list->setFlow(QListView::TopToBottom);
  list->setWrapping(false);
  list->setMovement(QListView::Static);
  list->setIconSize(QSize(kIconSize, kIconSize));
  list->setGridSize(QSize(110, 64));
  list->setWordWrap(true);
  connect(list, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { emit ItemClicked(item->data(kTagRole).toInt()); });
  return addItem(list, caption);
}

QListWidget* SideBar::List(int group) const { return qobject_cast<QListWidget*>(widget(group)); }

void SideBar::AddItem(int group, const SideBarItem& item) {
  auto* entry = new QListWidgetItem(BrowserPicture(item.Picture), item.Caption, List(group));
  entry->setData(kTagRole, item.Tag);
  entry->setData(kPictureRole, item.Picture);
  entry->setTextAlignment(Qt::AlignHCenter);
}

int SideBar::ItemCount(int group) const {
  const QListWidget* list = List(group);
  return list ? list->count() : 0;
}

SideBarItem SideBar::Item(int group, int index) const {
  const QListWidgetItem* entry = List(group)->item(index);
  return {entry->text(), entry->data(kPictureRole).toInt(), entry->data(kTagRole).toInt()};
}

void SideBar::SetItemCaption(int group, int index, const QString& caption) {
  List(group)->item(index)->setText(caption);
}

void SideBar::RemoveItem(int group, int index) { delete List(group)->takeItem(index); }

void SideBar::RemoveGroup(int group) {
  QWidget* page = widget(group);
  removeItem(group);
  delete page;
}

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
  resize(kDesignWidth, kDesignHeight);
  FormCreate();
  if (TfrmMain* main = Host()) {
    connect(main->MdiArea(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
      if (sub && sub->widget() == this) FormActivate();
    });
  }
}

TfrmBrowser::~TfrmBrowser() {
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

bool TfrmBrowser::AnotherBrowserOpen(TfrmMain& main) const {
  // Own frame skipped by address: it may be part-way through its destruction.
  for (QMdiSubWindow* sub : main.MdiArea()->subWindowList()) {
    if (sub == SubWindow() || sub->isHidden()) continue;
    auto* browser = qobject_cast<TfrmBrowser*>(sub->widget());
    if (browser && browser != this) return true;
  }
  return false;
}

TfrmMain* TfrmBrowser::Host() const {
  for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
    if (auto* main = qobject_cast<TfrmMain*>(widget)) return main;
  }
  return Main();
}

void TfrmBrowser::BuildWidgets() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  panFormName = new QWidget(this);
  panFormName->setObjectName("panFormName");
  panFormName->setFixedHeight(kHeadingHeight);
  panFormName->setAutoFillBackground(true);
  panFormName->setStyleSheet(
      "#panFormName { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #17375e, "
      "stop:1 #6d8fbf); } #lblFormName { color: white; }");
  auto* heading = new QHBoxLayout(panFormName);
  heading->setContentsMargins(10, 0, 5, 0);
  lblFormName = new QLabel(panFormName);
  lblFormName->setObjectName("lblFormName");
  QFont title = lblFormName->font();
  title.setFamily(forms::GetTitleFont().family());
  title.setPointSize(title.pointSize() + 6);
  title.setBold(true);
  lblFormName->setFont(title);
  imgMain = new QLabel(panFormName);
  imgMain->setObjectName("imgMain");
  imgMain->setFixedSize(kIconSize, kIconSize);
  heading->addWidget(lblFormName, 1);
  heading->addWidget(imgMain);
  layout->addWidget(panFormName);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  panLeft = new QWidget(this);
  panLeft->setObjectName("panLeft");
  panLeft->setFixedWidth(130);
  auto* left = new QVBoxLayout(panLeft);
  left->setContentsMargins(0, 0, 0, 0);
  olMain = new SideBar(panLeft);
  left->addWidget(olMain);
  connect(olMain, &SideBar::ItemClicked, this, &TfrmBrowser::olMainClick);

  panRight = new QWidget(this);
  panRight->setObjectName("panRight");
  auto* right = new QVBoxLayout(panRight);
  right->setContentsMargins(0, 0, 0, 0);
  panMain = new QWidget(panRight);
  panMain->setObjectName("panMain");
  auto* pages = new QVBoxLayout(panMain);
  pages->setContentsMargins(0, 0, 0, 0);
  right->addWidget(panMain);
  body->addWidget(panLeft);
  body->addWidget(panRight, 1);
  layout->addLayout(body, 1);
}

void TfrmBrowser::FormCreate() {
  forms::TfrmMDI::FormCreate();
  Activated = false;
  CurrentPage = nullptr;
  PersonsPage = nullptr;
  Items.clear();
  // The frame carries the geometry once the window lives in the area.
  QWidget* frame = SubWindow() ? static_cast<QWidget*>(SubWindow()) : this;
  const QSize screen = ScreenSize();
  small_screen_ = screen.height() < kSmallScreenHeight;
  if (small_screen_) {
    panFormName->hide();
    frame->resize(screen.width() - 10, screen.height() - 40 - kHeadingHeight);
  }
  frame->move(0, 0);
  if (TfrmMain* main = Host()) main->SetBrowserDown(true);
  FillSideBar();
  RemoveForbiddenItems();
  setWindowTitle("Browser");
  if (TfrmMain* main = Host()) {
    const int client = main->MdiArea()->viewport()->height();
    if (client > 0 && frame->height() >= client) frame->resize(frame->width(), client - 5);
  }
}

void TfrmBrowser::FillSideBar() {
  olMain->AddGroup("Standard");
  olMain->AddGroup("Advanced");
  for (const ItemDesign& design : kItems) {
    const int tag = static_cast<int>(Items.size());
    QString caption = design.caption;
    if (tag == kTagImport && !core::GlobalSettings().CorvelMode) caption = "Import";
    olMain->AddItem(design.group, {caption, design.picture, tag});
    Items.push_back({caption, std::make_unique<TBrowserData>()});
  }
}

void TfrmBrowser::RemoveForbiddenItems() {
  // Highest position first in each group, so positions stay valid.
  for (int group : {0, 1}) {
    for (int i = olMain->ItemCount(group) - 1; i >= 0; --i) {
      if (!UserMayUse(olMain->Item(group, i).Tag)) olMain->RemoveItem(group, i);
    }
  }
  if (olMain->ItemCount(1) == 0) olMain->RemoveGroup(1);
  if (olMain->ItemCount(0) == 0) olMain->RemoveGroup(0);
}

int TfrmBrowser::FirstItemTag() const {
  for (int g = 0; g < olMain->GroupCount(); ++g) {
    if (olMain->ItemCount(g) > 0) return olMain->Item(g, 0).Tag;
  }
  return -1;
}

void TfrmBrowser::FormActivate() {
  if (!Activated) {
    ShowItem(FirstItemTag());
    Activated = true;
  }
  UpdateBarVisibility();
}

void TfrmBrowser::showEvent(QShowEvent* event) {
  forms::TfrmMDI::showEvent(event);
  if (!panLeft->isHidden()) olMain->update();
  if (TfrmMain* main = Host()) main->update();
  // The frame's activation comes from the area; the first showing counts as one.
  if (!Activated) FormActivate();
}

void TfrmBrowser::resizeEvent(QResizeEvent* event) {
  forms::TfrmMDI::resizeEvent(event);
  // imgMain keeps 5 pixels from the heading's right edge through its layout.
}

void TfrmBrowser::olMainClick(int tag) { ShowItem(tag); }

void TfrmBrowser::SetHeading(int index) {
  const bool known = index >= 0 && index < static_cast<int>(Items.size());
  lblFormName->setText(known ? Items[index].Caption : QString());
  if (small_screen_) {
    setWindowTitle("Browser - " + core::RoutineLibrary().FlattenLines(lblFormName->text()));
  }
  const int picture = known ? kItems[index].picture : -1;
  imgMain->setPixmap(picture < 0 ? QPixmap() : BrowserPicture(picture).pixmap(kIconSize));
}

void TfrmBrowser::ShowItem(int Index) {
  SetHeading(Index);
  ui::BusyCursor busy;
  forms::TfrmGenericChild* page = nullptr;
  if (Index >= 0 && Index < static_cast<int>(Items.size())) {
    TBrowserData& data = *Items[Index].Data;
    if (!data.Form && Index < kBrowserItemCount && pages_[Index]) {
      data.Form = pages_[Index](panMain);
      if (Index == kTagEmployeeDetails) PersonsPage = data.Form;
      if (Index == kTagViewRequests) ViewRequestsPage = data.Form;
    }
    page = data.Form;
  }
  CurrentPage = page;
  if (page) {
    if (page->parentWidget() != panMain) page->setParent(panMain);
    if (panMain->layout()->indexOf(page) < 0) panMain->layout()->addWidget(page);
    page->show();
  }
  HideOtherItems(Index);
}

void TfrmBrowser::HideOtherItems(int Index) {
  for (int i = 0; i < static_cast<int>(Items.size()); ++i) {
    forms::TfrmGenericChild* page = Items[i].Data ? Items[i].Data->Form.data() : nullptr;
    if (i != Index && page && !page->isHidden()) page->hide();
  }
}

void TfrmBrowser::UpdateBarVisibility() {
  TfrmMain* main = Host();
  const bool single = olMain->GroupCount() == 1 && olMain->ItemCount(0) == 1;
  if (single) {
    if (main) main->SetBrowserMenuVisible(false);
    panLeft->hide();
    return;
  }
  if (main) main->SetBrowserMenuVisible(true);
  panLeft->setVisible(core::GlobalSettings().ShowBrowserBar);
}

}  // namespace shell
