// The base windows: preparation of date pickers and lookup combos, generic
// pages, MDI children (cascade, scaling, numbering, Window menu, closing) and
// the self-closing "Saved" notice.
#include <gtest/gtest.h>

#include <QDate>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "core/fixture.h"
#include "core/globals.h"
#include "forms/BaseForm.h"
#include "forms/GenericChild.h"
#include "forms/MDI.h"
#include "forms/WindowDialogs.h"
#include "forms/info.h"
#include "ui/dbcontrols.h"
#include "ui/messagebox.h"

namespace forms {
namespace {

// --- TfrmBase: date pickers and lookup combos

class FormWithControls : public TfrmBase {
 public:
  // The controls are created before FormCreate, because that call prepares the ones it finds on
  // the form. The three combos stand for the cases it tells apart: untagged, tagged with a width
  // of its own, and opening a search dialog.
  FormWithControls() {
    date = new ui::DBDateEdit(this);
    plain = new ui::DBLookupCombo(this);
    plain->resize(140, 24);
    tagged = new ui::DBLookupCombo(this);
    tagged->resize(150, 24);
    tagged->setProperty("tag", 7);
    tagged->SetDropDownWidth(300);
    search = new ui::DBLookupCombo(this);
    search->resize(160, 24);
    search->SetSearchDialog(true);
    FormCreate();
  }
  ui::DBDateEdit* date;
  ui::DBLookupCombo* plain;
  ui::DBLookupCombo* tagged;
  ui::DBLookupCombo* search;
};

class BaseFormTest : public core::testing::SettingsDirTest {};

TEST_F(BaseFormTest, DatePickersTakeTheSettings) {
  // The setting counts from Sunday as 1, whereas Qt counts from Monday as 1 and has Sunday as 7,
  // so the values cannot simply be cast: 2 must become Monday.
  struct Case {
    int first_day;
    Qt::DayOfWeek expected;
  } const cases[] = {
      {1, Qt::Sunday},   {2, Qt::Monday}, {3, Qt::Tuesday},  {4, Qt::Wednesday},
      {5, Qt::Thursday}, {6, Qt::Friday}, {7, Qt::Saturday},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_day);
    // Set before the form is built, since the pickers take the value during construction.
    core::GlobalSettings().FirstDayOfWeek = c.first_day;
    FormWithControls form;
    EXPECT_EQ(form.date->FirstDayOfWeek(), c.expected);
    // The epoch moves with the current date: in 2024 it would be 1944.
    EXPECT_EQ(form.date->TwoDigitYearEpoch(), QDate::currentDate().year() - 80);
    EXPECT_EQ(form.date->DisplayFormat(), "dd/MM/yyyy");
    EXPECT_EQ(form.date->CalendarBackground(), form.palette().color(QPalette::Base));
    EXPECT_EQ(form.date->CalendarText(), form.palette().color(QPalette::Text));
  }
}

TEST_F(BaseFormTest, OtherFirstDayLeavesTheCalendarsOwn) {
  // A picker that no form has prepared shows what the control uses by itself.
  const Qt::DayOfWeek own = ui::DBDateEdit().FirstDayOfWeek();
  // The values lie just outside the valid range of 1 to 7, on both sides.
  for (int first_day : {0, 8, -1}) {
    SCOPED_TRACE(first_day);
    core::GlobalSettings().FirstDayOfWeek = first_day;
    FormWithControls form;
    EXPECT_EQ(form.date->FirstDayOfWeek(), own);
  }
}

TEST_F(BaseFormTest, LookupCombosTakeListColourAndWidth) {
  FormWithControls form;
  const QColor window = form.palette().color(QPalette::Base);
  for (ui::DBLookupCombo* combo : {form.plain, form.tagged, form.search})
    EXPECT_EQ(combo->ListColor(), window) << combo->objectName().toStdString();
  // Without a tag the list becomes as wide as the combo itself.
  EXPECT_EQ(form.plain->DropDownWidth(), 140);
  EXPECT_EQ(form.tagged->DropDownWidth(), 300);  // a tag keeps the designed width
  EXPECT_EQ(form.search->DropDownWidth(), 0);    // the search dialog's list only
}

TEST_F(BaseFormTest, PrepareFormControlsServesOtherWindows) {
  core::GlobalSettings().FirstDayOfWeek = 2;
  QMainWindow window;
  auto* date = new ui::DBDateEdit(&window);
  // The function looks through the children of the window it is given, so it must run after the
  // controls exist; the window need not derive from TfrmBase.
  PrepareFormControls(&window);
  EXPECT_EQ(date->FirstDayOfWeek(), Qt::Monday);
  EXPECT_EQ(date->DisplayFormat(), "dd/MM/yyyy");
}

// --- Upper-case edits: what is typed is upper-cased; a masked edit shows "*"
// for each character, whatever the platform's own password character.

TEST(UpperCaseEditTest, UpperCasesAndMasksWithStars) {
  // The text column is what the edit holds and the shown column what it displays; they differ just
  // for masked edits, where ten typed characters give ten stars.
  struct Case {
    bool masked;
    const char* typed;
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {true, "pass word1", "PASS WORD1", "**********"},
      {true, "", "", ""},
      {false, "pass word1", "PASS WORD1", "PASS WORD1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.masked ? "masked " : "plain ") + c.typed);
    QWidget parent;
    // The limit of 19 is well above the ten characters typed, so it plays no part here; the next
    // test covers it.
    QLineEdit* edit = NewUpperCaseEdit(&parent, "edPassword", c.masked, 19);
    parent.show();
    QTest::keyClicks(edit, QString::fromLatin1(c.typed));
    EXPECT_EQ(edit->objectName(), "edPassword");
    EXPECT_EQ(edit->text(), c.text);
    EXPECT_EQ(edit->displayText(), c.shown);
    EXPECT_EQ(edit->echoMode(), c.masked ? QLineEdit::Password : QLineEdit::Normal);
  }
}

TEST(UpperCaseEditTest, KeepsAtMostMaxLengthCharacters) {
  QWidget parent;
  QLineEdit* edit = NewUpperCaseEdit(&parent, "edPassword", true, 3);
  QTest::keyClicks(edit, "abcdef");
  // Characters beyond the third are dropped, not rotated in: abcdef leaves ABC.
  EXPECT_EQ(edit->text(), "ABC");
  EXPECT_EQ(edit->displayText(), "***");
}

TEST(GenericChildTest, FillsItsParentPanel) {
  QWidget panel;
  panel.resize(400, 300);
  // The panel owns the page and deletes it, so the test does not.
  auto* page = new TfrmGenericChild(&panel);
  panel.show();
  EXPECT_FALSE(page->isWindow());
  EXPECT_EQ(page->parentWidget(), &panel);
  panel.resize(500, 350);
  // The page follows its parent through events, which have to be processed before the sizes can be
  // compared.
  QApplication::processEvents();
  EXPECT_EQ(page->size(), panel.size());
  // Escape does not hide a page the way it closes a dialog.
  QTest::keyClick(page, Qt::Key_Escape);
  EXPECT_TRUE(page->isVisible());
}

// --- MDI children

TEST(CascadeTest, Formula) {
  // The expected value is ((count - 1) mod n) * dh, where n is the smaller of the free width and
  // the free height, each divided by dh. For 900x400 with a 500x300 child and dh 25, n is min(16,
  // 4) = 4, so the third child stands at 2 * 25 = 50 and the fifth is back at 0. Both n = 0 and dh
  // = 0 must give 0 without dividing.
  struct Case {
    int main_width, main_height, width, height, dh, count, expected;
  } const cases[] = {
      {800, 600, 500, 300, 30, 1, 0},   // the first child at the top left
      {800, 600, 500, 300, 30, 2, 30},  // n = min(300/30, 300/30) = 10
      {800, 600, 500, 300, 30, 10, 270},
      {800, 600, 500, 300, 30, 11, 0},  // wraps after n children
      {800, 600, 500, 300, 30, 12, 30},
      {900, 400, 500, 300, 25, 3, 50},  // n = min(100/25, 400/25) = 4
      {900, 400, 500, 300, 25, 5, 0},
      {520, 600, 500, 300, 30, 3, 0},  // n = 0: every child at the top left
      {520, 600, 500, 300, 30, 1, 0},
      {400, 200, 500, 300, 30, 3, 60},  // area smaller: n = -3, the mod keeps the sign
      {400, 200, 500, 300, 30, 4, 0},
      {800, 600, 500, 300, 0, 3, 0},  // no caption: no step, no division by zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.main_width << "x" << c.main_height << " dh " << c.dh << " #" << c.count);
    EXPECT_EQ(CascadeOffset(c.main_width, c.main_height, c.width, c.height, c.dh, c.count),
              c.expected);
  }
}

TEST(CascadeTest, Scaling) {
  // Sizes are designed for 96 dpi, so the result is value * dpi / 96, rounded to the nearest
  // integer: 500 * 120 / 96 = 625.
  EXPECT_EQ(ScaleToDpi(500, 120), 625);
  EXPECT_EQ(ScaleToDpi(300, 120), 375);
  EXPECT_EQ(ScaleToDpi(500, 96), 500);
  EXPECT_EQ(ScaleToDpi(301, 144), 452);  // 451.5 rounds up
  EXPECT_EQ(ScaleToDpi(333, 72), 250);   // 249.75
}

class Host : public QMainWindow, public MdiHost {
 public:
  Host() {
    // The main window owns the area, so the plain pointer stays valid as long as the host does.
    area = new QMdiArea(this);
    setCentralWidget(area);
    resize(1000, 800);
  }
  QMdiArea* MdiArea() override { return area; }
  // Every call is recorded in order, not just the last state, so the tests can also tell how often
  // the menu was updated.
  void SetWindowMenuVisible(bool visible) override { menu_visible.push_back(visible); }

  QMdiArea* area;
  std::vector<bool> menu_visible;
};

class Child : public TfrmMDI {
 public:
  explicit Child(bool may_close = true) : may_close_(may_close) {
    // The size is fixed before FormCreate, and the tests add the frame's margins to this 400x250
    // to get the expected outer size.
    resize(400, 250);
    FormCreate();
  }
  // Public so that a test can change the answer while the window is open.
  bool may_close_;

 protected:
  bool FormCloseQuery() override { return may_close_; }
};

class MdiTest : public core::testing::SettingsDirTest {
 protected:
  void SetUp() override {
    SettingsDirTest::SetUp();
    host_ = std::make_unique<Host>();
    host_->show();
    // Children find their MDI area through this global, so it has to be set before the first
    // ShowAsChild.
    SetMainForm(host_.get());
    // At 96 dpi sizes stay unscaled, which makes the expected numbers independent of the screen
    // the tests run on.
    SetScalingDpi(96);
  }
  void TearDown() override {
    // The global pointer is cleared before the host is destroyed, so that it does not point to a
    // dead window; the dpi is reset so that it does not carry over into other tests.
    SetMainForm(nullptr);
    SetScalingDpi(0);
    host_.reset();
    SettingsDirTest::TearDown();
  }

  Child* Open(bool may_close = true) {
    // The returned pointer is not owned by the caller: the child goes with its frame when it is
    // closed, or with the host in TearDown. Tests that close a child hold it in a QPointer.
    auto* child = new Child(may_close);
    child->ShowAsChild();
    return child;
  }

  std::unique_ptr<Host> host_;
};

TEST_F(MdiTest, ChildrenCascadeAndNumber) {
  Child* first = Open();
  ASSERT_NE(first->SubWindow(), nullptr);
  EXPECT_EQ(first->SubWindow()->widget(), first);
  const QMargins frame = first->SubWindow()->contentsMargins();
  // The top and bottom margins of the frame together are the cascade step.
  const int dh = frame.top() + frame.bottom();
  // With a step of 0 every child would stand at the origin and the positions below would prove
  // nothing.
  ASSERT_GT(dh, 0);
  Child* second = Open();
  Child* third = Open();
  EXPECT_EQ(first->SubWindow()->pos(), QPoint(0, 0));
  EXPECT_EQ(second->SubWindow()->pos(), QPoint(dh, dh));
  EXPECT_EQ(third->SubWindow()->pos(), QPoint(2 * dh, 2 * dh));
  EXPECT_EQ(first->SubWindow()->size(), QSize(400 + frame.left() + frame.right(), 250 + dh));
  // The saved values are those of the frame inside the MDI area, not of the child widget.
  EXPECT_EQ(third->SavedTop, 2 * dh);
  EXPECT_EQ(third->SavedLeft, 2 * dh);
  EXPECT_EQ(third->SavedWidth, third->SubWindow()->width());
  EXPECT_EQ(third->SavedHeight, third->SubWindow()->height());
  EXPECT_EQ(first->FormNumber, 1);
  EXPECT_EQ(second->FormNumber, 2);
  EXPECT_EQ(third->FormNumber, 3);
  // Each opening reports the menu as visible again, hence three entries for three children.
  EXPECT_EQ(host_->menu_visible, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(GetWindowList(), (std::vector<TfrmMDI*>{first, second, third}));
}

TEST_F(MdiTest, ScalesByTheDpi) {
  // Must come before Open, because the size is scaled while the child is being shown.
  SetScalingDpi(120);
  Child* child = Open();
  const QMargins frame = child->SubWindow()->contentsMargins();
  // Scaling applies to the whole frame, margins included; scaling 400 alone and adding the margins
  // afterwards would give another number.
  const int width = 400 + frame.left() + frame.right();
  const int height = 250 + frame.top() + frame.bottom();
  EXPECT_EQ(child->SubWindow()->size(), QSize(ScaleToDpi(width, 120), ScaleToDpi(height, 120)));
  EXPECT_EQ(child->SavedWidth, ScaleToDpi(width, 120));
  EXPECT_EQ(child->SavedHeight, ScaleToDpi(height, 120));
}

TEST_F(MdiTest, RestoreGeometryPutsTheSavedPlaceBack) {
  // A first child is opened so that the second one is cascaded away from the origin, and its saved
  // position is not merely zero.
  Open();
  Child* child = Open();
  const QRect saved(child->SavedLeft, child->SavedTop, child->SavedWidth, child->SavedHeight);
  child->SubWindow()->setGeometry(200, 150, 300, 200);
  child->RestoreGeometry();
  EXPECT_EQ(child->SubWindow()->geometry(), saved);
}

TEST_F(MdiTest, ClosingKeepsTheWindowMenuWhileAnotherChildRemains) {
  QPointer<Child> first = Open();
  QPointer<Child> second = Open();
  QPointer<QMdiSubWindow> first_frame = first->SubWindow();
  // Drops the two entries made by opening, so that what follows comes from closing alone.
  host_->menu_visible.clear();

  ASSERT_TRUE(first_frame->close());
  // Closed windows are deleted later through the event queue, and no event loop runs here, so the
  // deletions are delivered by hand. Until then the QPointers would not be null.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());  // the window and its frame are freed
  EXPECT_TRUE(first_frame.isNull());
  EXPECT_EQ(host_->menu_visible, std::vector<bool>{true});

  ASSERT_TRUE(second->SubWindow()->close());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(second.isNull());
  // The last child to go is the one that hides the menu; after the first close it was still
  // reported as visible.
  EXPECT_EQ(host_->menu_visible, (std::vector<bool>{true, false}));
  EXPECT_TRUE(GetWindowList().empty());
}

TEST_F(MdiTest, ClosingTheWindowItselfFreesItsFrameToo) {
  QPointer<Child> first = Open();
  QPointer<QMdiSubWindow> frame = first->SubWindow();
  host_->menu_visible.clear();
  // Here the inner widget is closed and not its frame as above; the frame must not remain as an
  // empty shell in the area.
  ASSERT_TRUE(first->close());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(frame.isNull());
  EXPECT_TRUE(host_->MdiArea()->subWindowList().isEmpty());
  EXPECT_EQ(host_->menu_visible, std::vector<bool>{false});
}

TEST_F(MdiTest, RefusedCloseKeepsTheWindow) {
  QPointer<Child> child = Open(false);
  host_->menu_visible.clear();
  EXPECT_FALSE(child->SubWindow()->close());
  // Delivers a deletion that the refused close might have queued, so that the null check below
  // means something.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(child.isNull());
  EXPECT_TRUE(child->isVisible());
  EXPECT_TRUE(host_->menu_visible.empty());
  child->may_close_ = true;
  // A refusal is not final: once the answer changes, the same window closes.
  EXPECT_TRUE(child->SubWindow()->close());
}

TEST_F(MdiTest, EscapeDoesNotCloseAChild) {
  Child* child = Open();
  QTest::keyClick(child, Qt::Key_Escape);
  EXPECT_TRUE(child->isVisible());
}

// --- the "Saved" notice

// Runs `info` modally; false when it had to be closed from outside.
bool ClosesByItself(TfrmInfo& info, const std::function<void()>& meanwhile = {}) {
  bool forced = false;
  // A zero timer fires once exec has started its event loop, so the action meets the dialog while
  // it is open.
  QTimer::singleShot(0, &info, [&] {
    if (meanwhile) meanwhile();
  });
  // Ten seconds is far beyond the one second the notice needs; this keeps a notice that fails to
  // close from blocking the run. The timer is tied to info and disappears with it.
  QTimer::singleShot(10000, &info, [&] {
    forced = true;
    info.reject();
  });
  info.exec();
  return !forced;
}

TEST(InfoTest, ShowsWhatWasSavedAndClosesAfterASecond) {
  TfrmInfo info(nullptr, "Employee");
  EXPECT_EQ(info.ui().lblSaved->text(), "Saved Employee");
  EXPECT_EQ(info.windowTitle(), "Information");
  EXPECT_EQ(info.ui().Timer->interval(), 1000);
  // Nothing is pressed here: the dialog's own timer has to end exec, with the same result as
  // pressing OK.
  EXPECT_TRUE(ClosesByItself(info));
  EXPECT_EQ(info.result(), QDialog::Accepted);
  EXPECT_FALSE(info.ui().Timer->isActive());
}

TEST(InfoTest, OkOrHidingClosesIt) {
  {
    TfrmInfo info(nullptr, "Absence");
    EXPECT_TRUE(
        ClosesByItself(info, [&] { QTest::mouseClick(info.ui().BitBtn1, Qt::LeftButton); }));
    EXPECT_EQ(info.result(), QDialog::Accepted);
    EXPECT_FALSE(info.ui().Timer->isActive());
  }
  {
    TfrmInfo info(nullptr, "Absence");
    // Hiding a dialog also ends its exec loop. The timer must be stopped on this path too, or it
    // would still fire for a notice that is gone.
    EXPECT_TRUE(ClosesByItself(info, [&] { info.hide(); }));
    EXPECT_FALSE(info.ui().Timer->isActive());
  }
}

// --- the program's dialogs

TEST(WindowDialogsTest, MessagesBecomeRealBoxes) {
  // Rows with NoButton press Escape, which must give the mildest answer on offer: No for Yes/No,
  // Cancel for OK/Cancel, and Ok when that is the sole button. An empty caption falls back to the
  // program's name.
  struct Case {
    core::MessageKind kind;
    core::Buttons buttons;
    QString caption;
    QMessageBox::StandardButton press;  // NoButton: Escape
    QMessageBox::Icon icon;
    QString title;
    core::Answer expected;
  } const cases[] = {
      {core::MessageKind::Error, core::Buttons::Ok, "", QMessageBox::Ok, QMessageBox::Critical,
       "Kiv 2000", core::Answer::Ok},
      {core::MessageKind::Information, core::Buttons::Ok, "Saved", QMessageBox::NoButton,
       QMessageBox::Information, "Saved", core::Answer::Ok},
      {core::MessageKind::Confirmation, core::Buttons::YesNo, "", QMessageBox::Yes,
       QMessageBox::Question, "Kiv 2000", core::Answer::Yes},
      {core::MessageKind::Confirmation, core::Buttons::YesNo, "", QMessageBox::NoButton,
       QMessageBox::Question, "Kiv 2000", core::Answer::No},
      {core::MessageKind::Warning, core::Buttons::OkCancel, "", QMessageBox::NoButton,
       QMessageBox::Warning, "Kiv 2000", core::Answer::Cancel},
      {core::MessageKind::Confirmation, core::Buttons::YesNoCancel, "", QMessageBox::No,
       QMessageBox::Question, "Kiv 2000", core::Answer::No},
  };
  WindowDialogs dialogs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.toStdString() + " " + std::to_string(int(c.expected)));
    QString title;
    QString text;
    // Starts with values that no case expects, so a box that was not found fails the checks below.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Queued before the call because Message blocks until the box is answered; the lambda runs
    // inside the box's own event loop, copies what it shows and then answers it.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      if (c.press == QMessageBox::NoButton) {
        QTest::keyClick(box, Qt::Key_Escape);
      } else {
        QTest::mouseClick(box->button(c.press), Qt::LeftButton);
      }
    });
    EXPECT_EQ(dialogs.Message(c.kind, "Close Kiv 2000?", c.buttons, c.caption), c.expected);
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(text, "Close Kiv 2000?");
    EXPECT_EQ(icon, c.icon);
  }
}

TEST(WindowDialogsTest, BeepsBecomeSounds) {
  std::vector<ui::Sound> sounds;
  // The recorder takes the place of real sounds and refers to a local vector, so the previous one
  // is put back before the test ends.
  const auto previous = ui::SetBeepRecorder([&](ui::Sound s) { sounds.push_back(s); });
  WindowDialogs dialogs;
  for (core::BeepKind kind : {core::BeepKind::Asterisk, core::BeepKind::Question,
                              core::BeepKind::Exclamation, core::BeepKind::Default})
    dialogs.Beep(kind);
  ui::SetBeepRecorder(previous);
  EXPECT_EQ(sounds, (std::vector<ui::Sound>{ui::Sound::Asterisk, ui::Sound::Question,
                                            ui::Sound::Exclamation, ui::Sound::Default}));
}

TEST(TitleFontTest, ComicSansWhenInstalledElseArial) {
  const QFont font = GetTitleFont();
  const bool comic = QFontDatabase::families().contains("Comic Sans MS");
  // The expected family depends on the fonts of the machine, so the test looks them up itself and
  // holds with or without Comic Sans.
  EXPECT_EQ(font.family(), comic ? "Comic Sans MS" : "Arial");
  EXPECT_TRUE(font.bold());
}

}  // namespace
}  // namespace forms
