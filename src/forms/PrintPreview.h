// TfrmPrintPreview: the report preview window. Shows a generated report page
// by page; zooms, moves between pages, prints, or sends the report to a file
// through one of the export devices.
//
// The report is generated into the viewer each time the window becomes active
// (so also after returning from the save dialog). Keys "+", "-", Esc, Page Up
// and Page Down act window-wide, whichever control has the focus. Its controls
// are private; tests reach them through ui(), callers use the zoom methods.
//
// Ownership: the window does not own the report, which must outlive it; the
// window is a dialog, opened modally and maximised (ShowPreview) and released
// by its caller. User-interface thread only.
// Failure: errors of generation, printing and export go to the application's
// exception handler (ui::Guard).
#pragma once

#include <QString>
#include <vector>

#include "forms/BaseForm.h"
#include "report/document.h"

class QComboBox;
class QLabel;
class QMenu;
class QSpinBox;
class QToolButton;

namespace report {
class Viewer;
}

namespace forms {

// One "Send To" entry: menu caption, export device, save-dialog filter title,
// file extension.
struct ExportEntry {
  QString caption;
  QString device;
  QString filterTitle;
  QString extension;
};
// The entries in menu order.
const std::vector<ExportEntry>& ExportEntries();

class TfrmPrintPreview : public TfrmBase {
  Q_OBJECT

 public:
  struct Ui {
    report::Viewer* Viewer = nullptr;
    QMenu* mnuSendTo = nullptr;
    QComboBox* cbZoom = nullptr;
    QSpinBox* sePage = nullptr;
    QToolButton* btnSendTo = nullptr;
    QLabel* lblStatus = nullptr;
  };

  // The zoom box's entries, in order; indexes 0..7 are percentages.
  static const QStringList& ZoomEntries();
  static constexpr int kPageWidthIndex = 8;
  static constexpr int kWholePageIndex = 9;

  // CreatePreview: the window with `owner` (may be null) showing `report`.
  TfrmPrintPreview(QWidget* owner, report::Printable* report);

  // Opens a preview of `report` maximised and modal, and releases it after.
  static void ShowPreview(QWidget* owner, report::Printable& report);

  // 0..7: 500, 200, 150, 100, 75, 50, 25, 10 percent; 8 page width; 9 whole
  // page. The index is stored in any case (another value has no effect).
  void SetZoomIndex(int index);
  // One preset step in or out from the stored index (page width counts as
  // 100%, whole page as 75%), staying within 500%..10%; the box selects it.
  void StepZoom(bool zoomIn);
  int ZoomIndex() const { return zoomIndex_; }

  // Sends the report to `deviceName` as the file chosen in the save dialog.
  void ExportTo(const QString& deviceName, const QString& filterTitle, const QString& extension);

  // The activation steps: generation into the viewer, the page box reset.
  // When generation fails, its error is shown and the window closes.
  void FormActivate();

  const Ui& ui() const { return ui_; }
  report::Printable* Report() const { return report_; }

 protected:
  // The save dialog; an empty name means cancelled. Tests answer it.
  virtual QString GetSaveFileName(const QString& filter);
  // Prints the report through the report library (its dialog unless turned off).
  virtual void PrintReport();

  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenu();
  void BuildToolBar();
  QMenu* CopyMenu(const QMenu& source);

  void btnPrintClick();
  void cbZoomChange();
  void sePageChange(int value);
  void ViewerPageChange(int page, int count);
  void ViewerMouseDown(Qt::MouseButton button);
  // Window-wide keys; true when the key was used.
  bool FormKeyPress(QWidget* receiver, int key, const QString& text);

  report::Printable* report_;
  int zoomIndex_ = 3;
  Ui ui_;
};

}  // namespace forms
