/*
 * Shows a report page by page, keeps the page box and status line in step with the viewer, and
 * hands the report on for printing or export. The constructor builds the controls; activating the
 * window then generates the report into the viewer. Page moves go to the viewer, whose pageChanged
 * signal comes back to update the page box and status text. Key presses arrive through a filter on
 * the application. Printing and export both set fields of the report first and then call
 * PrintReport under ui::Guard.
 */
#include "forms/PrintPreview.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "report/output.h"
#include "report/viewer.h"
#include "ui/application.h"
#include "ui/busycursor.h"

namespace forms {
namespace {

// Runs from the largest zoom to the smallest, so a lower index means a closer view. The positions
// must match the first eight ZoomEntries, with kLastPercentIndex the last of them.
constexpr int kPercentages[] = {500, 200, 150, 100, 75, 50, 25, 10};
constexpr int kLastPercentIndex = 7;

// A magnifying glass; the hot spot is the middle of the lens.
QCursor ZoomCursor() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap));
  // The lens has its centre at (11, 11) and radius 8, so at 45 degrees its rim lies near 11 + 5.7
  // = 16.7 on both axes; the handle starts just outside it.
  p.drawLine(QPointF(17, 17), QPointF(28, 28));
  p.setPen(QPen(Qt::black, 2));
  p.setBrush(QColor(255, 255, 255, 200));
  p.drawEllipse(QPointF(11, 11), 8, 8);
  p.setPen(QPen(Qt::black, 1.5));
  p.drawLine(QPointF(7, 11), QPointF(15, 11));
  p.drawLine(QPointF(11, 7), QPointF(11, 15));
  p.end();
  return QCursor(pixmap, 11, 11);
}

QToolButton* ToolButton(QWidget* parent, const QString& name, const QString& text) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(text);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return button;
}

QToolButton* IconButton(QWidget* parent, const QString& name, QStyle::StandardPixmap icon,
                        const QString& hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(parent->style()->standardIcon(icon));
  button->setToolTip(hint);
  return button;
}

}  // namespace

const std::vector<ExportEntry>& ExportEntries() {
  static const std::vector<ExportEntry> entries = {
      {"&Text File", report::kDeviceText, "Text Files", "TXT"},
      {"Lotus 123 Worksheet", report::kDeviceLotus, "Lotus Worksheet", "WKS"},
      {"Quatro Pro Worksheet", report::kDeviceQuattro, "Quattro Pro File", "WQ1"},
      {"Excel Worksheet", report::kDeviceExcel, "Excel Worksheet", "XLS"},
      {"JPEG Image", report::kDeviceGraphic, "JPEG Image", "JPG"},
      {"CSS File", report::kDeviceCss, "CSS File", "CSS"},
      {"&HTML File", report::kDeviceHtml, "HTML File", "HTML"},
      {"&Richtext Document", report::kDeviceRtf, "Richtext Files", "RTF"},
      {"Acrobat PDF File", report::kDevicePdf, "PDF File", "PDF"},
  };
  return entries;
}

const QStringList& TfrmPrintPreview::ZoomEntries() {
  // The order is tied to the indexes SetZoomIndex takes. cbZoomChange reads a percentage from the
  // digits before the sign and finds the last two entries by their exact text.
  static const QStringList entries = {"500%", "200%", "150%", "100%",      "75%",
                                      "50%",  "25%",  "10%",  "PageWidth", "Whole Page"};
  return entries;
}

TfrmPrintPreview::TfrmPrintPreview(QWidget* owner, report::Printable* report)
    : TfrmBase(owner), report_(report) {
  setObjectName("TfrmPrintPreview");
  setWindowTitle("Print Preview");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // The viewer comes first because BuildToolBar connects buttons to it, and the menu precedes the
  // tool bar because CopyMenu reads mnuSendTo. BuildToolBar adds its bar to the layout itself, so
  // the viewer added afterwards lands below it.
  ui_.Viewer = new report::Viewer(this);
  ui_.Viewer->setObjectName("Viewer");
  ui_.Viewer->viewport()->setCursor(ZoomCursor());
  BuildMenu();
  BuildToolBar();
  layout->addWidget(ui_.Viewer, 1);

  auto* status = new QStatusBar(this);
  status->setObjectName("StatusBar");
  status->setSizeGripEnabled(false);
  ui_.lblStatus = new QLabel(status);
  ui_.lblStatus->setObjectName("lblStatus");
  status->addWidget(ui_.lblStatus, 1);
  layout->addWidget(status);

  // Connected only now, since ViewerPageChange writes to both sePage and lblStatus.
  connect(ui_.Viewer, &report::Viewer::pageChanged, this, &TfrmPrintPreview::ViewerPageChange);
  connect(ui_.Viewer, &report::Viewer::mousePressed, this, &TfrmPrintPreview::ViewerMouseDown);
  // A filter on the application sees key presses before the focused control does. Qt drops it when
  // the window is destroyed.
  qApp->installEventFilter(this);
  resize(800, 600);
  FormCreate();
}

void TfrmPrintPreview::ShowPreview(QWidget* owner, report::Printable& report) {
  // The preview lives on the stack and exec() returns only once it is closed, so the report is
  // needed no longer than this call.
  TfrmPrintPreview preview(owner, &report);
  preview.setWindowState(Qt::WindowMaximized);
  preview.exec();
}

void TfrmPrintPreview::BuildMenu() {
  auto* bar = new QMenuBar(this);
  bar->setObjectName("MainMenu");
  QMenu* menu = bar->addMenu("&Report");
  menu->setObjectName("mnuReport");
  QAction* print = menu->addAction("&Print");
  print->setObjectName("mnuPrint");
  connect(print, &QAction::triggered, this, &TfrmPrintPreview::btnPrintClick);
  ui_.mnuSendTo = menu->addMenu("&Send To..");
  ui_.mnuSendTo->setObjectName("mnuSendTo");
  for (const ExportEntry& entry : ExportEntries()) {
    QAction* action = ui_.mnuSendTo->addAction(entry.caption);
    action->setObjectName("mnu" + entry.device);
    connect(action, &QAction::triggered, this,
            [this, entry] { ExportTo(entry.device, entry.filterTitle, entry.extension); });
  }
  QAction* exit = menu->addAction("E&xit");
  exit->setObjectName("mnuExit");
  connect(exit, &QAction::triggered, this, &QWidget::close);
  layout()->setMenuBar(bar);
}

// A copy of `source`'s entries (caption, shortcut, handler), owned by this window.
QMenu* TfrmPrintPreview::CopyMenu(const QMenu& source) {
  // Each copied action triggers its original, so both menus share one handler. The entries are
  // read once; a later change to the source menu does not show in the copy.
  auto* copy = new QMenu(this);
  copy->setObjectName("pmSendTo");
  for (QAction* original : source.actions()) {
    QAction* action = copy->addAction(original->text());
    action->setShortcut(original->shortcut());
    connect(action, &QAction::triggered, original, &QAction::trigger);
  }
  return copy;
}

void TfrmPrintPreview::BuildToolBar() {
  auto* bar = new QToolBar(this);
  bar->setObjectName("ToolBar");
  QToolButton* first = IconButton(bar, "btnFirst", QStyle::SP_MediaSkipBackward, "First Page");
  QToolButton* prior = IconButton(bar, "btnPrior", QStyle::SP_MediaSeekBackward, "Previous Page");
  QToolButton* next = IconButton(bar, "btnNext", QStyle::SP_MediaSeekForward, "Next Page");
  QToolButton* last = IconButton(bar, "btnLast", QStyle::SP_MediaSkipForward, "Last Page");
  connect(first, &QToolButton::clicked, ui_.Viewer, &report::Viewer::FirstPage);
  connect(prior, &QToolButton::clicked, ui_.Viewer, &report::Viewer::PriorPage);
  connect(next, &QToolButton::clicked, ui_.Viewer, &report::Viewer::NextPage);
  connect(last, &QToolButton::clicked, ui_.Viewer, &report::Viewer::LastPage);
  for (QToolButton* button : {first, prior, next, last}) bar->addWidget(button);

  ui_.cbZoom = new QComboBox(bar);
  ui_.cbZoom->setObjectName("cbZoom");
  // Must come before setCompleter and the lineEdit() connection, because a combo box that is not
  // editable has no line edit.
  ui_.cbZoom->setEditable(true);
  ui_.cbZoom->setInsertPolicy(QComboBox::NoInsert);
  ui_.cbZoom->setCompleter(nullptr);  // typed text stays as typed
  ui_.cbZoom->addItems(ZoomEntries());
  ui_.cbZoom->setCurrentIndex(zoomIndex_);
  ui_.cbZoom->setToolTip("Zoom Setting");
  ui_.cbZoom->setMinimumContentsLength(10);
  // User changes only: typing and choosing an entry.
  connect(ui_.cbZoom->lineEdit(), &QLineEdit::textEdited, this, &TfrmPrintPreview::cbZoomChange);
  connect(ui_.cbZoom, &QComboBox::activated, this, &TfrmPrintPreview::cbZoomChange);
  bar->addWidget(ui_.cbZoom);

  ui_.sePage = new QSpinBox(bar);
  ui_.sePage->setObjectName("sePage");
  ui_.sePage->setToolTip("Goto Page");
  // Stays at page 1 and disabled until FormActivate knows the page count.
  ui_.sePage->setRange(1, 1);
  ui_.sePage->setEnabled(false);
  connect(ui_.sePage, &QSpinBox::valueChanged, this, &TfrmPrintPreview::sePageChange);
  bar->addWidget(ui_.sePage);

  QToolButton* print = ToolButton(bar, "btnPrint", "&Print");
  connect(print, &QToolButton::clicked, this, &TfrmPrintPreview::btnPrintClick);
  bar->addWidget(print);
  ui_.btnSendTo = ToolButton(bar, "btnSendTo", "  Send &To");
  ui_.btnSendTo->setMenu(CopyMenu(*ui_.mnuSendTo));
  ui_.btnSendTo->setPopupMode(QToolButton::InstantPopup);
  ui_.btnSendTo->setToolTip("Send Report to an\nExternal File");
  bar->addWidget(ui_.btnSendTo);
  QToolButton* close = ToolButton(bar, "btnClose", "&Close");
  connect(close, &QToolButton::clicked, this, &QWidget::close);
  bar->addWidget(close);
  layout()->addWidget(bar);
}

void TfrmPrintPreview::SetZoomIndex(int index) {
  if (index >= 0 && index <= kLastPercentIndex) {
    ui_.Viewer->SetZoomPercentage(kPercentages[index]);
  } else if (index == kPageWidthIndex) {
    ui_.Viewer->SetZoomPageWidth();
  } else if (index == kWholePageIndex) {
    ui_.Viewer->SetZoomWholePage();
  }
  zoomIndex_ = index;
}

void TfrmPrintPreview::StepZoom(bool zoomIn) {
  // Zooming in lowers the index. From whole page a step in starts at 4 (75%) and gives 3 (100%). A
  // step out from 7 (10%) would give 8 and is clamped to 7, so stepping never lands on the two
  // page modes.
  int index = zoomIndex_;
  if (index == kPageWidthIndex) index = 3;
  if (index == kWholePageIndex) index = 4;
  index = std::clamp(index + (zoomIn ? -1 : 1), 0, kLastPercentIndex);
  SetZoomIndex(index);
  const QSignalBlocker blocker(ui_.cbZoom);
  ui_.cbZoom->setCurrentIndex(index);
}

void TfrmPrintPreview::cbZoomChange() {
  const QString text = ui_.cbZoom->currentText();
  // Without a percent sign the whole text is tried: "150%" and " 150 " both give 150, while
  // "PageWidth" does not convert and goes on to the entry lookup. Each keystroke comes here, so
  // typing 75 into an empty box asks for 7 percent on the way.
  const qsizetype percent_sign = text.indexOf(u'%');
  bool ok = false;
  const int percent = (percent_sign >= 0 ? text.left(percent_sign) : text).trimmed().toInt(&ok);
  if (ok) {
    ui_.Viewer->SetZoomPercentage(percent);
    return;
  }
  // Typed text that is no entry leaves the box without a selection.
  const int selected = ui_.cbZoom->findText(text, Qt::MatchExactly);
  if (selected >= 0) SetZoomIndex(selected);
}

void TfrmPrintPreview::FormActivate() {
  // Set to true only as the last step of the guarded block, so an error in any earlier step leaves
  // it false.
  bool generated = false;
  ui::Guard([this, &generated] {
    const ui::BusyCursor busy;
    {
      const QSignalBlocker blocker(ui_.cbZoom);
      ui_.cbZoom->setCurrentIndex(kPageWidthIndex);
    }
    // Held to the end of the block, because the new range and value would otherwise call
    // sePageChange. A blocker that ViewerPageChange sets meanwhile puts back the blocked state it
    // found.
    const QSignalBlocker blocker(ui_.sePage);
    ui_.sePage->setMinimum(1);
    // Paints at once, before Generate() keeps this thread busy; update() would wait for the event
    // loop.
    repaint();
    ui_.Viewer->SetDocument(report_->Generate());
    const int count = ui_.Viewer->PageCount();
    // A report without pages keeps the range 1 to 1, as a maximum of 0 would lie below the
    // minimum. Three pages give 1 to 3 and an enabled box.
    ui_.sePage->setMaximum(std::max(count, 1));
    ui_.sePage->setValue(1);
    ui_.sePage->setEnabled(count > 1);
    ui_.Viewer->setFocus();
    generated = true;
  });
  // A report that cannot be generated has nothing to show; staying open would
  // generate it again, and show its error again, each time the message closes.
  if (!generated) close();
}

void TfrmPrintPreview::sePageChange(int value) { ui_.Viewer->SetCurrentPage(value); }

void TfrmPrintPreview::ViewerPageChange(int page, int count) {
  if (count <= 0) return;
  ui_.lblStatus->setText(QString("Page %1 of %2").arg(page).arg(count));
  // Without the blocker setValue would come back through sePageChange and ask the viewer for the
  // page it has just reported.
  const QSignalBlocker blocker(ui_.sePage);
  ui_.sePage->setValue(page);
}

void TfrmPrintPreview::ViewerMouseDown(Qt::MouseButton button) {
  // The left button zooms in, any other button out.
  StepZoom(button == Qt::LeftButton);
}

void TfrmPrintPreview::btnPrintClick() {
  report_->deviceType = report::kDevicePrinter;
  ui::Guard([this] { PrintReport(); });
}

void TfrmPrintPreview::ExportTo(const QString& deviceName, const QString& filterTitle,
                                const QString& extension) {
  report_->deviceType = deviceName;
  // For the PDF entry the filter reads "PDF File (*.PDF)". A cancelled dialog returns before
  // anything is printed.
  QString file_name = GetSaveFileName(filterTitle + " (*." + extension + ")");
  if (file_name.isEmpty()) return;
  if (!file_name.contains(u'.')) file_name += "." + extension;
  report_->textFileName = file_name;
  report_->showPrintDialog = false;
  ui::Guard([this] { PrintReport(); });
}

QString TfrmPrintPreview::GetSaveFileName(const QString& filter) {
  return QFileDialog::getSaveFileName(this, QString(), QString(), filter);
}

void TfrmPrintPreview::PrintReport() { report::Print(*report_); }

bool TfrmPrintPreview::event(QEvent* event) {
  // Not once closed: the activation may still reach a window that has gone.
  if (event->type() == QEvent::WindowActivate && isVisible()) FormActivate();
  return TfrmBase::event(event);
}

bool TfrmPrintPreview::eventFilter(QObject* watched, QEvent* event) {
  // Qt delivers a key press to the native window object before the widget, and this filter sees
  // both; looking at widgets only makes a key act once.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    // Keys of other windows pass untouched, including those of the zoom box's drop-down list and
    // of open menus, which are windows of their own.
    if (widget->window() == this) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (FormKeyPress(widget, key->key(), key->text())) return true;
    }
  }
  return TfrmBase::eventFilter(watched, event);
}

bool TfrmPrintPreview::FormKeyPress(QWidget* receiver, int key, const QString& text) {
  // The edit line is a widget of its own, so both receivers are compared. Here P and W, in either
  // case, choose a page mode and are not typed; elsewhere in the window they pass through.
  if (receiver == ui_.cbZoom || receiver == ui_.cbZoom->lineEdit()) {
    const QString upper = text.toUpper();
    if (upper == "P" || upper == "W") {
      const int index = upper == "P" ? kPageWidthIndex : kWholePageIndex;
      {
        const QSignalBlocker blocker(ui_.cbZoom);
        ui_.cbZoom->setCurrentIndex(index);
      }
      SetZoomIndex(index);
      return true;
    }
  }
  // Compares the typed text, not the key code, so the signs on the numeric keypad count too. They
  // are used up even inside the zoom and page boxes.
  if (text == "+" || text == "-") {
    StepZoom(text == "+");
    return true;
  }
  switch (key) {
    case Qt::Key_Escape:
      close();
      return true;
    // Page Down and Page Up are taken before the page box sees them, which would step its value by
    // ten.
    case Qt::Key_PageDown:
      ui_.Viewer->NextPage();
      return true;
    case Qt::Key_PageUp:
      ui_.Viewer->PriorPage();
      return true;
    default:
      return false;
  }
}

}  // namespace forms
