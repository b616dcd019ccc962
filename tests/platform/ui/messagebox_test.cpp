// Message boxes (answered by clicking their buttons), beeps through the
// recorder, and the busy cursor's nesting.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <vector>

#include "ui/busycursor.h"
#include "ui/messagebox.h"

namespace ui {
namespace {

// Drives real message boxes, the beep recorder and the busy cursor, and compares what the user
// would meet with what was asked for. A message box blocks its caller, so AnswerNextBox() queues
// the answer beforehand; it runs inside the box's own event loop, fills a SeenBox and closes the
// box. The test then compares that record with the arguments and the returned button.
struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton dflt = QMessageBox::NoButton;
};

// Answers the next modal box: records it, then clicks `press` (NoButton:
// Escape). A box that never came is left recorded as empty.
void AnswerNextBox(SeenBox* seen, QMessageBox::StandardButton press) {
  // The lambda copies the pointer, not the record, so the SeenBox must live until the timer has
  // fired.
  QTimer::singleShot(0, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    seen->title = box->windowTitle();
    seen->text = box->text();
    seen->icon = box->icon();
    seen->buttons = box->standardButtons();
    // Turns the default button's pointer back into its enum value, so it can be compared with the
    // one requested.
    seen->dflt = box->standardButton(box->defaultButton());
    if (press == QMessageBox::NoButton) {
      QTest::keyClick(box, Qt::Key_Escape);
    } else {
      QTest::mouseClick(box->button(press), Qt::LeftButton);
    }
  });
}

TEST(MessageBoxTest, ShowsAndReturnsTheButtonPressed) {
  struct Case {
    BoxIcon icon;
    QMessageBox::Icon qt_icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton dflt;
    QMessageBox::StandardButton press;
    // Kept apart from the button pressed because Escape presses none, yet the box answers Cancel.
    QMessageBox::StandardButton expected;
  } const cases[] = {
      {BoxIcon::Information, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok,
       QMessageBox::Ok, QMessageBox::Ok},
      {BoxIcon::Error, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok,
       QMessageBox::Ok},
      {BoxIcon::Warning, QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel,
       QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel},
      {BoxIcon::Question, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
       QMessageBox::No, QMessageBox::Yes, QMessageBox::Yes},
      {BoxIcon::Question, QMessageBox::Question,
       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
       QMessageBox::NoButton, QMessageBox::Cancel},  // Escape: the cancelling button
      {BoxIcon::None, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok,
       QMessageBox::Ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.icon));
    SeenBox seen;
    // Has to come before the call below, which does not return until a button is pressed.
    AnswerNextBox(&seen, c.press);
    const auto answer = ShowMessageBox(c.icon, "Caption", "Text\nline", c.buttons, c.dflt);
    EXPECT_EQ(answer, c.expected);
    EXPECT_EQ(seen.title, "Caption");
    EXPECT_EQ(seen.text, "Text\nline");
    EXPECT_EQ(seen.icon, c.qt_icon);
    EXPECT_EQ(seen.buttons, c.buttons);
    EXPECT_EQ(seen.dflt, c.dflt);
  }
}

TEST(BeepTest, RecorderReceivesTheSounds) {
  std::vector<Sound> sounds;
  // The recorder refers to a local vector, so the previous one is kept and put back before the
  // vector goes away.
  const auto previous = SetBeepRecorder([&](Sound s) { sounds.push_back(s); });
  for (Sound s : {Sound::Asterisk, Sound::Default, Sound::Question, Sound::Exclamation}) Beep(s);
  EXPECT_EQ(sounds, (std::vector<Sound>{Sound::Asterisk, Sound::Default, Sound::Question,
                                        Sound::Exclamation}));
  SetBeepRecorder(previous);
  Beep(Sound::Default);  // back to the bell: not recorded
  EXPECT_EQ(sounds.size(), 4u);
}

TEST(BusyCursorTest, NestsAndRestores) {
  // A cursor left over from an earlier test would make the later checks meaningless.
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  {
    BusyCursor outer;
    // Asserted, not just expected, because the next line dereferences it.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    {
      BusyCursor inner;
      EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    // The inner object has gone and undone only its own cursor; the wait cursor stays until the
    // outer one ends too.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace ui
