/*
 * Builds a sorted tree of settings topics and swaps maintenance pages in the panel beside it. A
 * page number is one index shared by kNodes, MakePage and pages_, and each node carries its number
 * as item data, or -1 for the Security parent. Choosing a node runs tvParamsChange, which has the
 * current page post its edits and then calls ShowPage to create, show and title the new one. While
 * reverting_ is set that handler does nothing, so the code can move the selection itself. The tree
 * has to be filled before a node can be selected.
 */
#include "admin/Parameters.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "admin/EmailFormats.h"
#include "admin/Grades.h"
#include "admin/LookupPages.h"
#include "admin/SecurityGroups.h"
#include "admin/UserProf.h"
#include "admin/Users.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "ui/application.h"
#include "ui/busycursor.h"

namespace admin {
namespace {

constexpr int kPageRole = Qt::UserRole;
// Index of Security in kNodes. It must move with that row, because the child rows, the rights
// filter and the icons all compare against it.
constexpr int kSecurityNode = 7;

struct NodeDesign {
  const char* caption;
  int parent;  // page number of the parent node; -1 at the top
};
// A row's position is its page number, so it must agree with the cases in MakePage. A parent has
// to stand before its children, since BuildNodes looks it up among the nodes already made. Too few
// rows would still compile, leaving entries with a null caption and parent 0.
constexpr NodeDesign kNodes[kParameterPageCount] = {
    {"Holidays", -1},
    {"Departments", -1},
    {"Grades & Entitlements", -1},
    {"Leave & Absence Types", -1},
    {"Locations", -1},
    {"Period Types", -1},
    {"Employee Status Types", -1},
    {"Security", -1},
    {"User Access", kSecurityNode},
    {"User Profiles", kSecurityNode},
    {"Security Groups", kSecurityNode},
    {"Years", -1},
    {"Titles", -1},
    {"Job Titles", -1},
    {"Job Codes", -1},
    {"Marital Status", -1},
    {"e-mail Formats", -1},
};

// Images: closed folder 0, open folder 1, page 2, the security pages 3.
QIcon NodeImage(int image) {
  static const QStyle::StandardPixmap kImages[] = {QStyle::SP_DirClosedIcon, QStyle::SP_DirOpenIcon,
                                                   QStyle::SP_FileIcon, QStyle::SP_DriveNetIcon};
  return QApplication::style()->standardIcon(kImages[image]);
}

// A node sorted by caption without regard to case, as the tree lists them.
class SortedNode : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override {
    // With a case-sensitive comparison "e-mail Formats" would land after "Years"; this way it
    // follows "Departments".
    return text(0).compare(other.text(0), Qt::CaseInsensitive) < 0;
  }
};

bool MayModifyUsers() {
  // Without a user record the answer is false, so the restricted nodes stay out.
  const auto& user = core::GlobalSettings().User;
  return user && user->HasRight(core::kRightModUsers);
}

}  // namespace

TfrmParameters::TfrmParameters(QWidget* parent) : forms::TfrmGenericChild(parent) {
  setObjectName(QStringLiteral("TfrmParameters"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ui_.tvParams = new QTreeWidget(this);
  ui_.tvParams->setObjectName(QStringLiteral("tvParams"));
  ui_.tvParams->setHeaderHidden(true);
  ui_.tvParams->setFixedWidth(215);
  ui_.panPage = new QWidget(this);
  ui_.panPage->setObjectName(QStringLiteral("panPage"));
  auto* pages = new QVBoxLayout(ui_.panPage);
  pages->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ui_.tvParams);
  layout->addWidget(ui_.panPage, 1);
  // Runs last, because it fills tvParams and puts the first page into panPage's layout.
  FormCreate();
}

void TfrmParameters::FormCreate() {
  forms::TfrmGenericChild::FormCreate();
  BuildNodes();
  connect(ui_.tvParams, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
            ui::Guard([&] { tvParamsChange(current, previous); });
          });
  connect(ui_.tvParams, &QTreeWidget::itemExpanded, this,
          [](QTreeWidgetItem* item) { item->setIcon(0, NodeImage(1)); });
  connect(ui_.tvParams, &QTreeWidget::itemCollapsed, this,
          [](QTreeWidgetItem* item) { item->setIcon(0, NodeImage(0)); });
  // Page 0, Holidays, opens first although Departments sorts above it. No node is current yet, so
  // this call leaves the browser's heading alone.
  ShowPage(0);
  if (QTreeWidgetItem* first = Node(0)) {
    // The page is already up; the flag keeps tvParamsChange from posting and showing it again.
    reverting_ = true;
    ui_.tvParams->setCurrentItem(first);
    reverting_ = false;
  }
}

void TfrmParameters::BuildNodes() {
  // Sorting stays off until every node is in, so the designed order holds.
  ui_.tvParams->setSortingEnabled(false);
  const bool all = MayModifyUsers();
  std::array<QTreeWidgetItem*, kParameterPageCount> nodes{};
  for (int i = 0; i < kParameterPageCount; ++i) {
    const QString caption = QLatin1String(kNodes[i].caption);
    const QString upper = caption.toUpper();
    // Security's children must go with it: their parent entry in nodes would be null and they
    // would belong to no tree.
    if (!all && (upper == QLatin1String("E-MAIL FORMATS") || kNodes[i].parent == kSecurityNode ||
                 upper == QLatin1String("SECURITY")))
      continue;
    QTreeWidgetItem* node = kNodes[i].parent < 0 ? new SortedNode(ui_.tvParams)
                                                 : new SortedNode(nodes[size_t(kNodes[i].parent)]);
    node->setText(0, caption);
    const bool parent = i == kSecurityNode;
    // Choosing Security passes -1 to ShowPage, which empties the panel.
    node->setData(0, kPageRole, parent ? -1 : i);
    node->setIcon(0, NodeImage(parent ? 0 : kNodes[i].parent == kSecurityNode ? 3 : 2));
    nodes[size_t(i)] = node;
  }
  // Sorts Security's children too. From here on tree positions no longer match page numbers.
  ui_.tvParams->sortItems(0, Qt::AscendingOrder);
}

QTreeWidgetItem* TfrmParameters::Node(int Index) const {
  if (Index < 0 || Index >= kParameterPageCount) return nullptr;
  for (QTreeWidgetItemIterator it(ui_.tvParams); *it; ++it) {
    // Matched by caption rather than by item data, so Node(7) finds Security although it carries
    // -1. Captions in kNodes must therefore stay unique.
    if ((*it)->text(0) == QLatin1String(kNodes[Index].caption)) return *it;
  }
  return nullptr;
}

forms::TfrmGenericChild* TfrmParameters::Page(int Index) const {
  if (Index < 0 || Index >= kParameterPageCount) return nullptr;
  return pages_[size_t(Index)];
}

forms::TfrmGenericChild* TfrmParameters::MakePage(int Index) {
  QWidget* panel = ui_.panPage;
  // There is no case for 7, the Security parent, so it falls through to nullptr.
  switch (Index) {
    case 0:
      return new TfrmHolidays(panel);
    case 1:
      return new TfrmDeptHead(panel);
    case 2:
      return new TfrmGrades(panel);
    case 3:
      return new TfrmAbsenceCodes(panel);
    case 4:
      return new TfrmLocation(panel);
    case 5:
      return new TfrmPeriods(panel);
    case 6:
      return new TfrmStatus(panel);
    case 8:
      return new TfrmUsers(panel);
    case 9:
      return new TfrmUserProf(panel);
    case 10:
      return new TfrmSecurityGroups(panel);
    case 11:
      return new TfrmYearStart(panel);
    case 12:
      return new TfrmTitles(panel);
    case 13:
      return new TfrmJobTitles(panel);
    case 14:
      return new TfrmJobCode(panel);
    case 15:
      return new TfrmMarital(panel);
    case 16:
      return new TfrmEmailFormats(panel);
  }
  return nullptr;
}

void TfrmParameters::ShowPage(int Index) {
  ui::BusyCursor busy;
  if (Index < 0 || Index >= kParameterPageCount) {
    // With no current page PostEdits succeeds, so the user can leave the Security node again.
    current_page_ = nullptr;
    HideOtherPages(-1);
    SetBrowserHeading();
    return;
  }
  // If the page's constructor throws, the slot stays null and the next call tries again. A page
  // deleted elsewhere also nulls its QPointer and is made anew.
  if (!pages_[size_t(Index)]) pages_[size_t(Index)] = MakePage(Index);
  current_page_ = pages_[size_t(Index)];
  if (current_page_) {
    if (ui_.panPage->layout()->indexOf(current_page_) < 0)
      ui_.panPage->layout()->addWidget(current_page_);
    current_page_->show();
  }
  HideOtherPages(Index);
  SetBrowserHeading();
}

void TfrmParameters::HideOtherPages(int Index) {
  for (int i = 0; i < kParameterPageCount; ++i) {
    forms::TfrmGenericChild* page = pages_[size_t(i)];
    // isHidden is used because isVisible is also false while this whole form is off screen, and
    // the old page would then be left showing.
    if (i != Index && page && !page->isHidden()) page->hide();
  }
}

bool TfrmParameters::PostEdits() { return !current_page_ || current_page_->PostEdits(); }

void TfrmParameters::tvParamsChange(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
  if (reverting_ || current == nullptr) return;
  if (!PostEdits()) {
    // The page shown could not store its edits: the user stays on it.
    reverting_ = true;
    // Setting the item back fires currentItemChanged again; without the flag the refused post
    // would be tried a second time.
    ui_.tvParams->setCurrentItem(previous);
    reverting_ = false;
    return;
  }
  ShowPage(current->data(0, kPageRole).toInt());
}

QString TfrmParameters::Heading() const {
  const QTreeWidgetItem* node = ui_.tvParams->currentItem();
  if (node == nullptr) return QString();
  // For example "Grades & Entitlements" becomes "Parameters - Grades and Entitlements".
  return QStringLiteral("Parameters - ") +
         node->text(0).replace(QLatin1Char('&'), QLatin1String("and"));
}

void TfrmParameters::SetBrowserHeading() {
  // The browser's heading label, when this page is one of the browser's.
  QWidget* browser = parentWidget();
  while (browser && browser->objectName() != QLatin1String("TfrmBrowser"))
    browser = browser->parentWidget();
  if (browser == nullptr || ui_.tvParams->currentItem() == nullptr) return;
  if (auto* label = browser->findChild<QLabel*>(QStringLiteral("lblFormName")))
    label->setText(Heading());
}

void TfrmParameters::showEvent(QShowEvent* event) {
  forms::TfrmGenericChild::showEvent(event);
  if (ui_.tvParams->isEnabled()) ui_.tvParams->setFocus();
  // The constructor's ShowPage ran before a node was selected, so the heading is first set here.
  SetBrowserHeading();
}

}  // namespace admin
