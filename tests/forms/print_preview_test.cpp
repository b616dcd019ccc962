/*
 * Drives the print preview window with made-up reports and checks what it shows, prints and
 * exports. Activating the window generates the document and resets the page box; after that,
 * buttons, keys, menus and direct calls change the page and the zoom. TestPreview records what the
 * report was set to when it was about to be sent, while ExportingPreview really writes files. The
 * device, file name and dialog flag live in the report, not in the window, so settings left by one
 * action can be seen by the next, even from another preview.
 */
#include "forms/PrintPreview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <deque>
#include <functional>
#include <stdexcept>

#include "report/viewer.h"
#include "ui/application.h"

namespace forms {
namespace {

// A report of `pages` A4 pages; counts its generations.
class FakeReport : public report::Printable {
 public:
  explicit FakeReport(int pages) : pages_(pages) {}
  report::Document Generate() override {
    ++generations;
    report::Document doc;
    for (int i = 1; i <= pages_; ++i) {
      report::Page page;
      page.size = QSizeF(report::Inches(8.2708), report::Inches(11.6979));
      report::TextItem text;
      text.rect = QRectF(72, 72, 200, 20);
      text.text = QString("Page %1").arg(i);
      page.items.push_back(text);
      doc.pages.push_back(page);
    }
    return doc;
  }
  int generations = 0;

 private:
  int pages_;
};

// What the report carried when it was sent to its device.
struct PrintCall {
  QString device;
  QString fileName;
  bool showPrintDialog;
};

// The preview with its save dialog answered from a queue and the printing recorded.
class TestPreview : public TfrmPrintPreview {
 public:
  using TfrmPrintPreview::TfrmPrintPreview;
  std::deque<QString> answers;  // an empty queue: cancelled
  QStringList filters;
  std::vector<PrintCall> prints;

 protected:
  QString GetSaveFileName(const QString& filter) override {
    filters << filter;
    if (answers.empty()) return {};
    QString answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void PrintReport() override {
    // Copies the three settings at the moment of printing, because the next export or print
    // changes them on the same report.
    prints.push_back({Report()->deviceType, Report()->textFileName, Report()->showPrintDialog});
  }
};

// The preview with only its save dialog answered: exports really write.
class ExportingPreview : public TfrmPrintPreview {
 public:
  using TfrmPrintPreview::TfrmPrintPreview;
  QString answer;

 protected:
  QString GetSaveFileName(const QString&) override { return answer; }
};

class PrintPreviewTest : public ::testing::Test {
 protected:
  // Each call makes a new report and a new preview, so cases in a loop start with no generations
  // and the opening zoom. Waiting for the window to become active matters, because activation is
  // what fills the viewer. A failed wait ends only this helper, not the calling test.
  void Open(int pages) {
    report_ = std::make_unique<FakeReport>(pages);
    preview_ = std::make_unique<TestPreview>(nullptr, report_.get());
    preview_->show();
    preview_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(preview_.get()));
  }
  template <class T>
  T* Find(const char* name) const {
    T* child = preview_->findChild<T*>(name);
    // Expected, not asserted: a fatal assertion needs a function that returns void, and this one
    // returns the child.
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  QComboBox* Zoom() const { return Find<QComboBox>("cbZoom"); }
  QSpinBox* PageBox() const { return Find<QSpinBox>("sePage"); }
  QString Status() const { return Find<QLabel>("lblStatus")->text(); }
  report::Viewer* Viewer() const { return preview_->ui().Viewer; }

  // Declared before the preview, so at the end of a test the preview, which points to the report,
  // is destroyed first.
  std::unique_ptr<FakeReport> report_;
  std::unique_ptr<TestPreview> preview_;
};

QStringList Captions(const QMenu* menu) {
  QStringList captions;
  for (const QAction* action : menu->actions()) {
    if (!action->isSeparator()) captions << action->text();
  }
  return captions;
}

// In the same order as the cases of SendToEntriesAndTheirCopies, which finds each menu entry by
// its position.
const QStringList kSendToCaptions = {
    "&Text File", "Lotus 123 Worksheet", "Quatro Pro Worksheet", "Excel Worksheet", "JPEG Image",
    "CSS File",   "&HTML File",          "&Richtext Document",   "Acrobat PDF File"};

TEST_F(PrintPreviewTest, WindowMenusAndToolBar) {
  Open(2);
  EXPECT_EQ(preview_->objectName(), "TfrmPrintPreview");
  EXPECT_EQ(preview_->windowTitle(), "Print Preview");

  const std::pair<const char*, const char*> hints[] = {
      {"btnFirst", "First Page"},
      {"btnPrior", "Previous Page"},
      {"btnNext", "Next Page"},
      {"btnLast", "Last Page"},
      {"cbZoom", "Zoom Setting"},
      {"sePage", "Goto Page"},
      {"btnSendTo", "Send Report to an\nExternal File"}};
  for (const auto& [name, hint] : hints) {
    EXPECT_EQ(Find<QWidget>(name)->toolTip(), hint) << name;
  }
  QStringList order;
  auto* bar = Find<QToolBar>("ToolBar");
  for (QAction* action : bar->actions()) {
    if (QWidget* widget = bar->widgetForAction(action)) order << widget->objectName();
  }
  EXPECT_EQ(order, QStringList({"btnFirst", "btnPrior", "btnNext", "btnLast", "cbZoom", "sePage",
                                "btnPrint", "btnSendTo", "btnClose"}));
  EXPECT_EQ(Find<QToolButton>("btnPrint")->text(), "&Print");
  EXPECT_EQ(Find<QToolButton>("btnSendTo")->text(), "  Send &To");
  EXPECT_EQ(Find<QToolButton>("btnClose")->text(), "&Close");

  QStringList zoom_entries;
  for (int i = 0; i < Zoom()->count(); ++i) zoom_entries << Zoom()->itemText(i);
  EXPECT_EQ(zoom_entries, QStringList({"500%", "200%", "150%", "100%", "75%", "50%", "25%", "10%",
                                       "PageWidth", "Whole Page"}));
  EXPECT_TRUE(Zoom()->isEditable());

  const QMenu* report_menu = Find<QMenu>("mnuReport");
  EXPECT_EQ(report_menu->title(), "&Report");
  EXPECT_EQ(Captions(report_menu), QStringList({"&Print", "&Send To..", "E&xit"}));
  EXPECT_EQ(Captions(Find<QMenu>("mnuSendTo")), kSendToCaptions);
  EXPECT_EQ(Captions(Find<QToolButton>("btnSendTo")->menu()), kSendToCaptions);
}

// The page box can be used only when there is a choice of pages, so it is disabled for one page
// and enabled from two. Its maximum follows the page count.
TEST_F(PrintPreviewTest, ActivationGeneratesAndResetsThePageBox) {
  struct Case {
    int pages;
    bool enabled;
    int maximum;
    QString status;
  };
  const Case cases[] = {
      {1, false, 1, "Page 1 of 1"},
      {2, true, 2, "Page 1 of 2"},
      {7, true, 7, "Page 1 of 7"},
  };
  for (const Case& c : cases) {
    Open(c.pages);
    EXPECT_EQ(report_->generations, 1) << c.pages;
    EXPECT_EQ(Viewer()->PageCount(), c.pages);
    EXPECT_EQ(PageBox()->isEnabled(), c.enabled) << c.pages;
    EXPECT_EQ(PageBox()->minimum(), 1);
    EXPECT_EQ(PageBox()->maximum(), c.maximum);
    EXPECT_EQ(PageBox()->value(), 1);
    EXPECT_EQ(Status(), c.status);
    EXPECT_EQ(Zoom()->currentText(), "PageWidth");
    EXPECT_EQ(Viewer()->GetZoomMode(), report::ZoomMode::PageWidth);
    // The stored index is 3, the 100% preset, although the box shows "PageWidth", which is entry
    // 8. The first zoom step after opening relies on this difference.
    EXPECT_EQ(preview_->ZoomIndex(), 3);
    EXPECT_TRUE(Viewer()->hasFocus());
  }

  // Each activation generates again and starts at page 1.
  PageBox()->setValue(5);
  EXPECT_EQ(Viewer()->CurrentPage(), 5);
  EXPECT_EQ(Status(), "Page 5 of 7");
  preview_->FormActivate();
  EXPECT_EQ(report_->generations, 2);
  EXPECT_EQ(PageBox()->value(), 1);
  EXPECT_EQ(Viewer()->CurrentPage(), 1);
}

// Presets run from 500% at index 0 down to 10% at index 7, so zooming in lowers the index, and
// both ends hold. The two fitting modes have no neighbours of their own and step from a fixed
// preset: PageWidth as if from 100% (index 3), giving 150% or 75%, and Whole Page as if from 75%
// (index 4), giving 100% or 50%. After a step the viewer is in percentage mode, and the box shows
// the new preset.
TEST_F(PrintPreviewTest, ZoomSteps) {
  struct Case {
    const char* name;
    std::function<void(TfrmPrintPreview&)> start;
    bool zoomIn;
    int percent;
    int index;
  };
  // The returned function holds its own copy of i, as it runs long after this helper has returned.
  auto index = [](int i) { return [i](TfrmPrintPreview& p) { p.SetZoomIndex(i); }; };
  const Case cases[] = {
      {"first + after opening (stored 100%)", [](TfrmPrintPreview&) {}, true, 150, 2},
      {"first - after opening", [](TfrmPrintPreview&) {}, false, 75, 4},
      {"+ at 500% stays", index(0), true, 500, 0},
      {"- at 10% stays", index(7), false, 10, 7},
      {"+ from PageWidth", index(8), true, 150, 2},
      {"- from PageWidth", index(8), false, 75, 4},
      {"+ from Whole Page", index(9), true, 100, 3},
      {"- from Whole Page", index(9), false, 50, 5},
      {"- from 25%", index(6), false, 10, 7},
  };
  for (const Case& c : cases) {
    Open(1);
    c.start(*preview_);
    preview_->StepZoom(c.zoomIn);
    EXPECT_EQ(Viewer()->GetZoomMode(), report::ZoomMode::Percentage) << c.name;
    EXPECT_EQ(Viewer()->ZoomPercentage(), c.percent) << c.name;
    EXPECT_EQ(preview_->ZoomIndex(), c.index) << c.name;
    EXPECT_EQ(Zoom()->currentIndex(), c.index) << c.name;
    EXPECT_EQ(Zoom()->currentText(), TfrmPrintPreview::ZoomEntries()[c.index]) << c.name;
  }
}

TEST_F(PrintPreviewTest, SetZoomIndexModes) {
  Open(1);
  preview_->SetZoomIndex(9);
  EXPECT_EQ(Viewer()->GetZoomMode(), report::ZoomMode::WholePage);
  preview_->SetZoomIndex(8);
  EXPECT_EQ(Viewer()->GetZoomMode(), report::ZoomMode::PageWidth);
  preview_->SetZoomIndex(5);
  EXPECT_EQ(Viewer()->ZoomPercentage(), 50);
  // Another value is stored and changes nothing.
  preview_->SetZoomIndex(12);
  EXPECT_EQ(preview_->ZoomIndex(), 12);
  EXPECT_EQ(Viewer()->ZoomPercentage(), 50);
}

// Typing a number zooms the viewer at once, with or without a percent sign or a blank before it.
// Text without a number leaves the 50% set beforehand, and so does clearing the box. "abc" also
// avoids p and w, which are shortcuts in this box.
TEST_F(PrintPreviewTest, TypedZoomKeepsTheStoredIndex) {
  struct Case {
    QString typed;
    int percent;  // what the viewer shows after typing
  };
  const Case cases[] = {{"120%", 120}, {"120", 120}, {"35 %", 35}, {"abc", 50}, {"%", 50}};
  for (const Case& c : cases) {
    Open(1);
    preview_->SetZoomIndex(5);  // 50%
    QLineEdit* edit = Zoom()->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, c.typed);
    EXPECT_EQ(Zoom()->currentText(), c.typed);
    EXPECT_EQ(Viewer()->ZoomPercentage(), c.percent) << c.typed.toStdString();
    EXPECT_EQ(preview_->ZoomIndex(), 5) << c.typed.toStdString();
    // The next step starts from the stored preset: 50% -> 75%.
    preview_->StepZoom(false);
    // StepZoom(false) goes from the stored index 5 to 6, so the viewer ends at 25% even when a
    // typed 120% was on screen.
    EXPECT_EQ(Viewer()->ZoomPercentage(), 25) << c.typed.toStdString();
  }
}

TEST_F(PrintPreviewTest, ZoomBoxEntriesAndLetters) {
  Open(1);
  // Choosing an entry that is no number applies its index.
  Zoom()->setFocus();
  QTest::keyClick(Zoom(), Qt::Key_Down);  // PageWidth -> Whole Page
  EXPECT_EQ(Zoom()->currentText(), "Whole Page");
  EXPECT_EQ(preview_->ZoomIndex(), 9);
  EXPECT_EQ(Viewer()->GetZoomMode(), report::ZoomMode::WholePage);

  struct Case {
    char key;
    int index;
    report::ZoomMode mode;
  };
  const Case cases[] = {{'p', 8, report::ZoomMode::PageWidth},
                        {'W', 9, report::ZoomMode::WholePage},
                        {'P', 8, report::ZoomMode::PageWidth},
                        {'w', 9, report::ZoomMode::WholePage}};
  for (const Case& c : cases) {
    // Going back to 200% first makes sure that each letter really changes the zoom and does not
    // just find it already set.
    preview_->SetZoomIndex(1);
    QTest::keyClick(Zoom()->lineEdit(), c.key);
    EXPECT_EQ(preview_->ZoomIndex(), c.index) << c.key;
    EXPECT_EQ(Zoom()->currentText(), TfrmPrintPreview::ZoomEntries()[c.index]) << c.key;
    EXPECT_EQ(Viewer()->GetZoomMode(), c.mode) << c.key;
  }
  // Elsewhere the letters do nothing to the zoom.
  preview_->SetZoomIndex(1);
  QTest::keyClick(Viewer(), 'p');
  EXPECT_EQ(preview_->ZoomIndex(), 1);
}

TEST_F(PrintPreviewTest, WindowWideKeysAndMouse) {
  Open(3);
  // "+" and "-" whichever control has the focus.
  QTest::keyClick(Zoom()->lineEdit(), '+');
  EXPECT_EQ(Viewer()->ZoomPercentage(), 150);
  // The key is taken before the edit field gets it: the box shows the new preset and no typed "+".
  EXPECT_EQ(Zoom()->currentText(), "150%");
  QTest::keyClick(PageBox(), '-');
  EXPECT_EQ(Viewer()->ZoomPercentage(), 100);
  QTest::keyClick(Viewer(), '-');
  EXPECT_EQ(Viewer()->ZoomPercentage(), 75);

  // Page keys move between pages, also from the page box.
  QTest::keyClick(Viewer(), Qt::Key_PageDown);
  EXPECT_EQ(Viewer()->CurrentPage(), 2);
  // A Qt spin box would by itself take Page Down as a step to lower values. Here the window
  // handles the key first, so the preview moves forward from page 2 to 3.
  QTest::keyClick(PageBox(), Qt::Key_PageDown);
  EXPECT_EQ(Viewer()->CurrentPage(), 3);
  EXPECT_EQ(Status(), "Page 3 of 3");
  QTest::keyClick(Viewer(), Qt::Key_PageUp);
  EXPECT_EQ(Viewer()->CurrentPage(), 2);
  EXPECT_EQ(PageBox()->value(), 2);

  // Left button zooms in, any other out.
  QTest::mouseClick(Viewer()->viewport(), Qt::LeftButton);
  EXPECT_EQ(Viewer()->ZoomPercentage(), 100);
  QTest::mouseClick(Viewer()->viewport(), Qt::RightButton);
  QTest::mouseClick(Viewer()->viewport(), Qt::MiddleButton);
  // Two clicks outwards from 100% pass 75% and end at 50%, so the right and the middle button each
  // count as one step.
  EXPECT_EQ(Viewer()->ZoomPercentage(), 50);

  QTest::keyClick(Zoom()->lineEdit(), Qt::Key_Escape);
  EXPECT_FALSE(preview_->isVisible());
}

// The clicks build on each other, so their order matters. Next on page 4 and Previous on page 1
// stay where they are.
TEST_F(PrintPreviewTest, PageButtonsAndPageBox) {
  Open(4);
  struct Case {
    const char* button;
    int page;
  };
  const Case cases[] = {{"btnNext", 2},  {"btnNext", 3},  {"btnLast", 4}, {"btnNext", 4},
                        {"btnPrior", 3}, {"btnFirst", 1}, {"btnPrior", 1}};
  for (const Case& c : cases) {
    QTest::mouseClick(Find<QToolButton>(c.button), Qt::LeftButton);
    EXPECT_EQ(Viewer()->CurrentPage(), c.page) << c.button;
    EXPECT_EQ(Status(), QString("Page %1 of 4").arg(c.page)) << c.button;
  }
  PageBox()->setValue(3);
  EXPECT_EQ(Viewer()->CurrentPage(), 3);

  QTest::mouseClick(Find<QToolButton>("btnClose"), Qt::LeftButton);
  EXPECT_FALSE(preview_->isVisible());
}

// The extension is added only when the answer has no dot anywhere, the folders included. So
// "/home/u/rep" becomes "/home/u/rep.PDF", while "/home/u/my.reports/rep" is used as it is because
// of the dot in its folder. The added part keeps the capitals passed to ExportTo.
TEST_F(PrintPreviewTest, ExportFileNames) {
  struct Case {
    QString answer;
    QString expected;
  };
  const Case cases[] = {
      {"/home/u/rep", "/home/u/rep.PDF"},
      {"/home/u/my.reports/rep", "/home/u/my.reports/rep"},
      {"/home/u/rep.pdf", "/home/u/rep.pdf"},
      {"/home/u/rep.", "/home/u/rep."},
  };
  for (const Case& c : cases) {
    Open(1);
    preview_->answers = {c.answer};
    preview_->ExportTo("PDFFILE", "PDF File", "PDF");
    EXPECT_EQ(preview_->filters, QStringList({"PDF File (*.PDF)"}));
    ASSERT_EQ(preview_->prints.size(), 1u);
    EXPECT_EQ(preview_->prints[0].device, "PDFFILE");
    EXPECT_EQ(preview_->prints[0].fileName, c.expected);
    EXPECT_FALSE(preview_->prints[0].showPrintDialog);
  }
}

// ExportTo sets the device before it asks for a file name, so cancelling leaves "RTFFILE" in the
// report. The file name and the dialog flag are changed only after an answer, and nothing is sent.
TEST_F(PrintPreviewTest, CancelledExportLeavesTheDeviceAndTheDialog) {
  Open(1);
  preview_->ExportTo("RTFFILE", "Richtext Files", "RTF");
  EXPECT_TRUE(preview_->prints.empty());
  EXPECT_EQ(report_->deviceType, "RTFFILE");
  EXPECT_TRUE(report_->showPrintDialog);
  EXPECT_TRUE(report_->textFileName.isEmpty());

  // Print sets the printer again and shows the dialog.
  QTest::mouseClick(Find<QToolButton>("btnPrint"), Qt::LeftButton);
  ASSERT_EQ(preview_->prints.size(), 1u);
  EXPECT_EQ(preview_->prints[0].device, "Printer");
  EXPECT_TRUE(preview_->prints[0].showPrintDialog);
}

// An export switches the print dialog off in the report, and printing sets the device back but not
// the flag. The first recorded call is the export itself, the second the print.
TEST_F(PrintPreviewTest, PrintAfterAnExportShowsNoDialog) {
  Open(2);
  preview_->answers = {"/tmp/out/list"};
  preview_->ExportTo("TEXTFILE", "Text Files", "TXT");
  Find<QAction>("mnuPrint")->trigger();
  ASSERT_EQ(preview_->prints.size(), 2u);
  EXPECT_EQ(preview_->prints[1].device, "Printer");
  EXPECT_FALSE(preview_->prints[1].showPrintDialog);

  // Also in a later preview of the same report.
  TestPreview again(nullptr, report_.get());
  // The menu action works without the window being shown. This preview has its own list of calls,
  // so the earlier two are not in it.
  again.findChild<QAction*>("mnuPrint")->trigger();
  ASSERT_EQ(again.prints.size(), 1u);
  EXPECT_FALSE(again.prints[0].showPrintDialog);
}

// The menu bar's submenu and the tool button's menu hold separate actions, so both are triggered
// for each entry and must lead to the same filter, device and file name.
TEST_F(PrintPreviewTest, SendToEntriesAndTheirCopies) {
  struct Case {
    QString device;
    QString filter;
    QString file;
  };
  const Case cases[] = {
      {"TEXTFILE", "Text Files (*.TXT)", "/r/a.TXT"},
      {"LOTUSFILE", "Lotus Worksheet (*.WKS)", "/r/a.WKS"},
      {"QUATTROFILE", "Quattro Pro File (*.WQ1)", "/r/a.WQ1"},
      {"EXCELFILE", "Excel Worksheet (*.XLS)", "/r/a.XLS"},
      {"GRAPHICFILE", "JPEG Image (*.JPG)", "/r/a.JPG"},
      {"CSSFILE", "CSS File (*.CSS)", "/r/a.CSS"},
      {"HTMLFILE", "HTML File (*.HTML)", "/r/a.HTML"},
      {"RTFFILE", "Richtext Files (*.RTF)", "/r/a.RTF"},
      {"PDFFILE", "PDF File (*.PDF)", "/r/a.PDF"},
  };
  Open(1);
  const QList<QAction*> menu = Find<QMenu>("mnuSendTo")->actions();
  const QList<QAction*> copy = Find<QToolButton>("btnSendTo")->menu()->actions();
  ASSERT_EQ(menu.size(), 9);
  ASSERT_EQ(copy.size(), 9);
  for (int i = 0; i < 9; ++i) {
    for (QAction* action : {menu[i], copy[i]}) {
      preview_->filters.clear();
      preview_->prints.clear();
      // Each call for a file name takes one answer from the queue, so it is filled again before
      // every trigger.
      preview_->answers = {"/r/a"};
      action->trigger();
      EXPECT_EQ(preview_->filters, QStringList({cases[i].filter})) << i;
      ASSERT_EQ(preview_->prints.size(), 1u) << i;
      EXPECT_EQ(preview_->prints[0].device, cases[i].device);
      EXPECT_EQ(preview_->prints[0].fileName, cases[i].file);
    }
  }
}

// The preview is never shown here, so no activation has generated the document before the export
// starts. An image file holds a single page, so the two-page report gives two JPG files with a
// four-digit page number before the extension.
TEST(PrintPreviewExportTest, ExportsWriteTheChosenFiles) {
  struct Case {
    QString device;
    QString extension;
    QStringList files;  // written in the folder
    QByteArray starts;  // the first file begins with
  };
  const Case cases[] = {
      {"TEXTFILE", "TXT", {"rep.TXT"}, "Page 1"},
      {"PDFFILE", "PDF", {"rep.PDF"}, "%PDF"},
      {"GRAPHICFILE", "JPG", {"rep0001.JPG", "rep0002.JPG"}, "\xFF\xD8"},
  };
  for (const Case& c : cases) {
    // Created first and so destroyed last: the opened file is closed before the folder is removed.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FakeReport report(2);
    ExportingPreview preview(nullptr, &report);
    preview.answer = dir.path() + "/rep";
    preview.ExportTo(c.device, "Files", c.extension);
    for (const QString& name : c.files) {
      EXPECT_TRUE(QFile::exists(dir.path() + "/" + name)) << name.toStdString();
    }
    QFile first(dir.path() + "/" + c.files[0]);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly)) << c.device.toStdString();
    QByteArray content = first.readAll();
    if (content.startsWith("\xEF\xBB\xBF")) content.remove(0, 3);  // a UTF-8 mark
    EXPECT_TRUE(content.trimmed().startsWith(c.starts)) << c.device.toStdString();
    EXPECT_FALSE(QFile::exists(dir.path() + "/rep")) << c.device.toStdString();
  }
}

// A report whose generation fails.
class FailingReport : public report::Printable {
 public:
  report::Document Generate() override {
    // Counted before the throw, so failed attempts are included.
    ++generations;
    throw std::runtime_error("Table not found");
  }
  int generations = 0;
};

TEST(PrintPreviewErrorTest, FailedGenerationShowsTheErrorOnceAndCloses) {
  // The error handler shows a real modal message, answered at once; a few at most.
  int messages = 0;
  // The handler refers to the local counter, so it has to be taken out again before the test
  // returns.
  ui::SetExceptionHandler([&messages](std::exception_ptr) {
    // Past five messages no box is shown, so a preview that kept failing could not keep the test
    // running without end.
    if (++messages > 5) return;
    QWidget* under = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, "Error", "Table not found", QMessageBox::Ok, under);
    // Queued before exec, which blocks until the box is answered. Naming the box as context drops
    // the call if the box is gone.
    QTimer::singleShot(0, &box, [&box] { box.accept(); });
    box.exec();
    // As a window manager does: the window under the message becomes active again.
    if (under != nullptr && under->isVisible()) under->activateWindow();
  });
  FailingReport report;
  TfrmPrintPreview preview(nullptr, &report);
  preview.show();
  preview.activateWindow();
  // Closing the message activates the preview again: no new generation follows.
  for (int i = 0; i < 10 && messages < 5; ++i) QTest::qWait(50);
  ui::SetExceptionHandler({});
  EXPECT_EQ(report.generations, 1);
  EXPECT_EQ(messages, 1);
  EXPECT_FALSE(preview.isVisible());
}

}  // namespace
}  // namespace forms
