// MDI children: windows that live in the main window's QMdiArea.
//
// MdiHost is implemented by the main window and registered with SetMainForm.
// TfrmMDI cascades itself in FormCreate, scales by the screen's logical DPI,
// takes the next form number and makes the Window menu visible; closing it
// asks FormCloseQuery, hides the Window menu when no other child remains and
// frees the window and its frame.
//
// Ownership: a child shown with ShowAsChild belongs to its QMdiSubWindow,
// which the area owns; both are freed when it closes. User-interface thread.
#pragma once

#include <QMdiArea>
#include <QMdiSubWindow>
#include <vector>

#include "forms/BaseForm.h"

namespace forms {

class MdiHost {
 public:
  virtual ~MdiHost() = default;
  virtual QMdiArea* MdiArea() = 0;
  virtual void SetWindowMenuVisible(bool visible) = 0;
  // The "&Employees" menu, shown while the employee list page is.
  virtual void SetEmployeesMenuVisible(bool /*visible*/) {}
};

// The application's main form (nullptr: none). Not owned.
void SetMainForm(MdiHost* host);
MdiHost* MainForm();

// The logical DPI used for scaling new children; 0 (the default) means the
// screen's. Tests set a value.
void SetScalingDpi(int dpi);
int ScalingDpi();

class TfrmMDI : public TfrmBase {
  Q_OBJECT

 public:
  explicit TfrmMDI(QWidget* parent = nullptr);
  ~TfrmMDI() override;

  int SavedWidth = 0;
  int SavedHeight = 0;
  int SavedTop = 0;
  int SavedLeft = 0;
  int FormNumber = 0;

  virtual void UpdateCaption() {}
  virtual bool PostEdits() { return true; }

  // The frame it lives in (nullptr before ShowAsChild).
  QMdiSubWindow* SubWindow() const;
  // Adds itself to MainForm()->MdiArea() and shows. Without a main form it is
  // shown as a top-level window.
  void ShowAsChild();
  // Puts the saved left, top, height and width back.
  void RestoreGeometry();
  // Asks the window's close query without closing it.
  bool CanClose() { return FormCloseQuery(); }

 protected:
  void FormCreate() override;
  // Whether the window may close; close events ask it, refusing keeps it.
  virtual bool FormCloseQuery();
  // After the window agreed to close.
  virtual void FormClose();

  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QMdiSubWindow* sub_window_ = nullptr;
  bool cursor_overridden_ = false;  // the hourglass of creation, until shown
};

// The MDI children of the main form sorted by FormNumber.
std::vector<TfrmMDI*> GetWindowList();

// The cascade step of a new child: its top (and left) inside a main client
// area of main_width x main_height, for a child of outer size width x height
// whose caption and border take dh pixels, when child_count children are open
// (itself included). 0 when the area is too small for one step (or dh is 0).
int CascadeOffset(int main_width, int main_height, int width, int height, int dh, int child_count);
// Window > Cascade: the children of `area` that are neither hidden nor
// minimised, from the bottom of the stack up, each placed one caption and
// border (dh, as for CascadeOffset) lower and further right than the one
// before, starting again at the top left when it would pass the area's right
// or bottom edge. A maximised child is restored first; sizes stay as they are.
void CascadeChildren(QMdiArea& area);
// length * dpi / 96, rounded to the nearest integer.
int ScaleToDpi(int length, int dpi);

}  // namespace forms
