/*
 * Manages the child windows of the main form's MDI area: placing, scaling, cascading, closing and
 * listing them. A window's FormCreate looks up the registered host, wraps the window in a frame,
 * positions it and records that geometry for RestoreGeometry; without a host or area the window
 * stands alone. SetMainForm and SetScalingDpi fill state shared by all windows, so they must be
 * called before FormCreate to affect it. A wait cursor set in FormCreate lasts until the first
 * show or, failing that, destruction.
 */
#include "forms/MDI.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "core/globals.h"
#include "ui/dbcontrols.h"

namespace forms {
namespace {

MdiHost* g_main_form = nullptr;
int g_scaling_dpi = 0;

int CurrentDpi() {
  // A positive set value wins over the primary screen. The fallback of 96 leaves lengths unscaled.
  if (g_scaling_dpi > 0) return g_scaling_dpi;
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? qRound(screen->logicalDotsPerInch()) : 96;
}

}  // namespace

void SetMainForm(MdiHost* host) { g_main_form = host; }
MdiHost* MainForm() { return g_main_form; }
void SetScalingDpi(int dpi) { g_scaling_dpi = dpi; }
int ScalingDpi() { return g_scaling_dpi; }

int CascadeOffset(int main_width, int main_height, int width, int height, int dh, int child_count) {
  // A frame without caption gives no step (and no division by zero).
  if (dh <= 0) return 0;
  // n is the number of whole steps that fit before the cascade restarts. In a 1000 x 700 area, a
  // 600 x 400 window with dh 30 gives min(10, 13) = 10, so the 12th child lands at 30 * (11 % 10)
  // = 30. A window too large by a step or more makes n negative, yet the offset stays at zero or
  // above.
  const int n = std::min((main_height - height) / dh, (main_width - width) / dh);
  if (n == 0) return 0;
  // % truncates toward zero and takes the dividend's sign, as the formula wants.
  return dh * ((child_count - 1) % n);
}

void CascadeChildren(QMdiArea& area) {
  const QSize client = area.viewport()->size();
  int step = 0;
  // Stacking order runs from bottom to top, so raising each window in turn keeps their order and
  // leaves the topmost one last in the cascade.
  for (QMdiSubWindow* sub : area.subWindowList(QMdiArea::StackingOrder)) {
    if (sub->isHidden() || sub->isMinimized()) continue;
    // Must come before the sizes are read, or the maximised size would be used.
    if (sub->isMaximized()) sub->showNormal();
    const QMargins frame = sub->contentsMargins();
    const int dh = frame.top() + frame.bottom();
    int offset = dh * step;
    // A window that would cross the right or bottom edge starts again in the corner.
    if (offset + sub->width() > client.width() || offset + sub->height() > client.height()) {
      step = 0;
      offset = 0;
    }
    sub->move(offset, offset);
    sub->raise();
    ++step;
  }
}

int ScaleToDpi(int length, int dpi) {
  // 96 dpi is the base: a length of 400 at 120 dpi becomes 500.
  return static_cast<int>(std::lround(static_cast<double>(length) * dpi / 96.0));
}

TfrmMDI::TfrmMDI(QWidget* parent) : TfrmBase(parent) {
  setObjectName(QStringLiteral("TfrmMDI"));
  setWindowTitle(QStringLiteral("    "));
}

TfrmMDI::~TfrmMDI() {
  // Override cursors form a stack, so a window destroyed without being shown must still remove its
  // own entry.
  if (cursor_overridden_) QApplication::restoreOverrideCursor();
}

QMdiSubWindow* TfrmMDI::SubWindow() const { return sub_window_; }

void TfrmMDI::FormCreate() {
  TfrmBase::FormCreate();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  cursor_overridden_ = true;
  MdiHost* host = MainForm();
  QMdiArea* area = host != nullptr ? host->MdiArea() : nullptr;
  if (area != nullptr) {
    // The child joins the area at creation, so the count includes it.
    sub_window_ = area->addSubWindow(this);
    sub_window_->setAttribute(Qt::WA_DeleteOnClose);
    const QMargins frame = sub_window_->contentsMargins();
    const int dh = frame.top() + frame.bottom();
    // The geometry set below is that of the frame, so its margins are added to the window's own
    // size.
    const int width = this->width() + frame.left() + frame.right();
    const int height = this->height() + dh;
    const QSize client = area->viewport()->size();
    const int offset = CascadeOffset(client.width(), client.height(), width, height, dh,
                                     static_cast<int>(area->subWindowList().size()));
    const int dpi = CurrentDpi();
    sub_window_->setGeometry(offset, offset, ScaleToDpi(width, dpi), ScaleToDpi(height, dpi));
    host->SetWindowMenuVisible(true);
  } else {
    const int dpi = CurrentDpi();
    resize(ScaleToDpi(width(), dpi), ScaleToDpi(height(), dpi));
  }
  const QRect frame_rect = sub_window_ != nullptr ? sub_window_->geometry() : geometry();
  SavedWidth = frame_rect.width();
  SavedHeight = frame_rect.height();
  SavedTop = frame_rect.top();
  SavedLeft = frame_rect.left();
  // Gives GetWindowList its sort order.
  FormNumber = core::GlobalSettings().NextFormNumber();
}

void TfrmMDI::ShowAsChild() {
  if (sub_window_ != nullptr) {
    sub_window_->show();
    show();
    return;
  }
  setAttribute(Qt::WA_DeleteOnClose);
  show();
}

void TfrmMDI::RestoreGeometry() {
  QWidget* frame = sub_window_ != nullptr ? static_cast<QWidget*>(sub_window_) : this;
  // A minimised or maximised window has to return to the normal state before the saved geometry
  // can apply.
  frame->showNormal();
  frame->setGeometry(SavedLeft, SavedTop, SavedWidth, SavedHeight);
}

void TfrmMDI::showEvent(QShowEvent* event) {
  TfrmBase::showEvent(event);
  // Clearing the flag keeps later shows, and the destructor, from removing a cursor entry that
  // belongs to someone else.
  if (cursor_overridden_) {
    cursor_overridden_ = false;
    QApplication::restoreOverrideCursor();
  }
}

bool TfrmMDI::FormCloseQuery() { return true; }

void TfrmMDI::FormClose() {
  MdiHost* host = MainForm();
  QMdiArea* area = host != nullptr ? host->MdiArea() : nullptr;
  if (area == nullptr || sub_window_ == nullptr) return;
  // The closing window is still in the list here, so a count of 2 means one other remains and the
  // menu stays; a count of 1 hides it.
  host->SetWindowMenuVisible(area->subWindowList().size() >= 2);
}

void TfrmMDI::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window open, and FormClose is not run.
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
  // Closed by itself rather than through its frame: the frame goes too (it
  // frees both). Closed through the frame, this call does nothing.
  if (sub_window_ != nullptr) sub_window_->close();
}

void TfrmMDI::keyPressEvent(QKeyEvent* event) {
  // The focused control gets the first chance at the key, so a drop-down can open before dialog
  // handling.
  if (ui::DropDownOnF4(QApplication::focusWidget(), event->key(), event->modifiers())) return;
  // An MDI child is no dialog: Escape does not close it.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  TfrmBase::keyPressEvent(event);
}

std::vector<TfrmMDI*> GetWindowList() {
  std::vector<TfrmMDI*> list;
  MdiHost* host = MainForm();
  QMdiArea* area = host != nullptr ? host->MdiArea() : nullptr;
  if (area == nullptr) return list;
  for (QMdiSubWindow* sub : area->subWindowList()) {
    // Frames that hold some other kind of widget are left out.
    if (auto* child = qobject_cast<TfrmMDI*>(sub->widget())) list.push_back(child);
  }
  // A stable sort keeps windows with equal numbers in the area's order.
  std::stable_sort(list.begin(), list.end(), [](const TfrmMDI* a, const TfrmMDI* b) {
    return a->FormNumber < b->FormNumber;
  });
  return list;
}

}  // namespace forms
