// The navigator.
#include "ui/navigator.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QStyle>

#include "data/dataset.h"
#include "ui/application.h"

namespace ui {

// Passes the data set's notices on to the navigator. They are all handled alike, because
// UpdateButtons works out every button afresh from the data set and needs no details of the
// change.
class DBNavigator::Link : public data::DataLink {
 public:
  explicit Link(DBNavigator* nav) : nav_(nav) {}
  void Forget() { nav_ = nullptr; }  // the navigator is going

 protected:
  void ActiveChanged() override { Update(); }
  void StateChanged() override { Update(); }
  void DataSetChanged() override { Update(); }
  void DataSetScrolled() override { Update(); }
  void RecordChanged(data::Field*) override { Update(); }

 private:
  void Update() {
    if (nav_ != nullptr) nav_->UpdateButtons();
  }
  DBNavigator* nav_;
};

namespace {

struct ButtonInfo {
  NavButton button;
  const char* name;
  const char* hint;
  QStyle::StandardPixmap icon;
};

// The order here is the order in the row. Every NavButton needs an entry, since UpdateButtons uses
// the result of Button() without a null check.
constexpr ButtonInfo kButtons[] = {
    {NavButton::kFirst, "nbFirst", "First record", QStyle::SP_MediaSkipBackward},
    {NavButton::kPrior, "nbPrior", "Prior record", QStyle::SP_MediaSeekBackward},
    {NavButton::kNext, "nbNext", "Next record", QStyle::SP_MediaSeekForward},
    {NavButton::kLast, "nbLast", "Last record", QStyle::SP_MediaSkipForward},
    {NavButton::kInsert, "nbInsert", "Insert record", QStyle::SP_FileDialogNewFolder},
    {NavButton::kDelete, "nbDelete", "Delete record", QStyle::SP_TrashIcon},
    {NavButton::kEdit, "nbEdit", "Edit record", QStyle::SP_FileDialogDetailedView},
    {NavButton::kPost, "nbPost", "Post edit", QStyle::SP_DialogApplyButton},
    {NavButton::kCancel, "nbCancel", "Cancel edit", QStyle::SP_DialogCancelButton},
    {NavButton::kRefresh, "nbRefresh", "Refresh data", QStyle::SP_BrowserReload},
};

bool AskYesNo(const QString& text) {
  return QMessageBox::question(QApplication::activeWindow(), QApplication::applicationName(), text,
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace

DBNavigator::DBNavigator(QWidget* parent)
    : QWidget(parent), Confirm(AskYesNo), link_(std::make_unique<Link>(this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (const ButtonInfo& info : kButtons) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(info.name));
    b->setToolTip(QString::fromLatin1(info.hint));
    b->setIcon(style()->standardIcon(info.icon));
    // A click leaves the keyboard focus where it is, so a control being edited does not lose it to
    // the button.
    b->setFocusPolicy(Qt::NoFocus);
    row->addWidget(b);
    buttons_[info.button] = b;
    const NavButton which = info.button;
    // Guard is needed because Qt does not support exceptions passing out of a slot into its event
    // handling. The button is captured by value, as the loop variable is gone by the time of a
    // click.
    connect(b, &QToolButton::clicked, this, [this, which] { Guard([&] { Click(which); }); });
  }
  // Must follow the loop: it ends in UpdateButtons, which needs the whole map filled.
  SetVisibleButtons(NavButton::kFirst | NavButton::kPrior | NavButton::kNext | NavButton::kLast |
                    NavButton::kInsert | NavButton::kDelete | NavButton::kEdit | NavButton::kPost |
                    NavButton::kCancel | NavButton::kRefresh);
}

DBNavigator::~DBNavigator() {
  // Forget has to come first. reset() clears link_ before it deletes the object, so a notice
  // arriving then would make UpdateButtons go through a null link_.
  link_->Forget();
  link_.reset();
}

void DBNavigator::SetDataSource(data::DataSource* source) { link_->SetDataSource(source); }

data::DataSource* DBNavigator::GetDataSource() const { return link_->GetDataSource(); }

// Showing and enabling are separate: hidden buttons still have their enabled state kept up to
// date, so they are right when shown again.
void DBNavigator::SetVisibleButtons(NavButtons buttons) {
  visible_ = buttons;
  for (auto& [which, b] : buttons_) b->setVisible(buttons.testFlag(which));
  UpdateButtons();
}

// Returns nullptr for a value that is not exactly one button, such as a combination of flags.
QToolButton* DBNavigator::Button(NavButton button) const {
  auto it = buttons_.find(button);
  return it == buttons_.end() ? nullptr : it->second;
}

void DBNavigator::UpdateButtons() {
  data::DataSet* ds = link_->GetDataSet();
  const bool open = ds != nullptr && ds->Active();
  // A missing or closed set counts as inactive, which makes browse and editing both false and
  // switches every button off without asking the set anything more.
  const data::DataSetState state = open ? ds->State() : data::DataSetState::kInactive;
  const bool browse = state == data::DataSetState::kBrowse;
  const bool editing = state == data::DataSetState::kEdit || state == data::DataSetState::kInsert;
  const bool modifiable = open && ds->CanModify();
  // Starts as true so that a closed set offers no moves, no Delete and no Edit.
  bool empty = true;
  if (open) {
    try {
      empty = ds->IsEmpty();
    } catch (const std::exception&) {
      empty = true;  // the buttons never fail; the next move reports it
    }
  }
  const bool bof = open && ds->Bof();
  const bool eof = open && ds->Eof();
  Button(NavButton::kFirst)->setEnabled(open && !empty && !bof);
  Button(NavButton::kPrior)->setEnabled(open && !empty && !bof);
  Button(NavButton::kNext)->setEnabled(open && !empty && !eof);
  Button(NavButton::kLast)->setEnabled(open && !empty && !eof);
  // Insert does not look at empty, so a set without rows can get its first one; Delete and Edit
  // need a row.
  Button(NavButton::kInsert)->setEnabled(modifiable && browse);
  Button(NavButton::kDelete)->setEnabled(modifiable && !empty && (browse || editing));
  Button(NavButton::kEdit)->setEnabled(modifiable && browse && !empty);
  Button(NavButton::kPost)->setEnabled(editing);
  Button(NavButton::kCancel)->setEnabled(editing);
  Button(NavButton::kRefresh)->setEnabled(open);
}

// Checks only that the set is open, not whether the button is enabled. The order is BeforeAction,
// the action, then the clicked signal; an exception from either of the first two, or a delete that
// is not carried out, means no signal.
void DBNavigator::Click(NavButton button) {
  data::DataSet* ds = link_->GetDataSet();
  if (ds == nullptr || !ds->Active()) return;
  if (BeforeAction) BeforeAction(button);
  switch (button) {
    case NavButton::kFirst:
      ds->First();
      break;
    case NavButton::kPrior:
      ds->Prior();
      break;
    case NavButton::kNext:
      ds->Next();
      break;
    case NavButton::kLast:
      ds->Last();
      break;
    case NavButton::kInsert:
      ds->Insert();
      break;
    case NavButton::kDelete:
      // The state test lets Delete go on for a row still being inserted, even when the set reports
      // itself empty.
      if (ds->IsEmpty() && ds->State() != data::DataSetState::kInsert) return;
      // With an empty Confirm the delete goes ahead unasked, whatever confirm_delete_ says.
      if (confirm_delete_ && Confirm && !Confirm(QStringLiteral("Delete record?"))) return;
      ds->Delete();
      break;
    case NavButton::kEdit:
      ds->Edit();
      break;
    case NavButton::kPost:
      ds->Post();
      break;
    case NavButton::kCancel:
      ds->Cancel();
      break;
    case NavButton::kRefresh:
      ds->Refresh();
      break;
  }
  emit clicked(button);
}

}  // namespace ui
