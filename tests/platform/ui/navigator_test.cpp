// The navigator over a real table: buttons enabled by the data set's
// position and state, moves and edits, and the confirmed delete.
#include <QMessageBox>
#include <QTimer>

#include "ui/navigator.h"
#include "widget_fixture.h"

namespace ui {
namespace {

using testing::WidgetTest;

// Clicks a navigator's buttons over a three-row employee table and checks the table, the stored
// rows and the buttons themselves. SetUp() ties the navigator to the fixture's data source and
// shows it, after which On() reads a button's state and Press() sends a real mouse click. A click
// travels from the button through the navigator to the data set, and the data set's position and
// state decide in turn which buttons are enabled.
class DBNavigatorTest : public WidgetTest {
 protected:
  void SetUp() override {
    // Must run first: the data source used below comes from the base fixture.
    WidgetTest::SetUp();
    nav_ = Add<DBNavigator>();
    nav_->SetDataSource(source_.get());
    Show();
  }
  bool On(NavButton b) const { return nav_->Button(b)->isEnabled(); }
  // Qt ignores clicks on a disabled button, so a press only acts if the navigator has enabled it.
  void Press(NavButton b) { QTest::mouseClick(nav_->Button(b), Qt::LeftButton); }

  DBNavigator* nav_ = nullptr;
};

TEST_F(DBNavigatorTest, ButtonsFollowThePositionAndTheState) {
  struct Case {
    const char* when;
    std::function<void(data::Table&)> go;
    bool first, next, insert, del, edit, post;
  };
  // The cases run in order on one table, and each starts where the last one stopped: Next()
  // reaches the middle only from the first row, and editing happens on the last row, so first is
  // true and next false there.
  const Case cases[] = {
      {"first row", [](data::Table& t) { t.First(); }, false, true, true, true, true, false},
      {"middle", [](data::Table& t) { t.Next(); }, true, true, true, true, true, false},
      {"last row", [](data::Table& t) { t.Last(); }, true, false, true, true, true, false},
      {"editing", [](data::Table& t) { t.Edit(); }, true, false, false, true, false, true},
      {"closed", [](data::Table& t) { t.Close(); }, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    c.go(*employees_);
    EXPECT_EQ(On(NavButton::kFirst), c.first) << c.when;
    // One flag covers a pair of buttons: first and prior, next and last, post and cancel.
    EXPECT_EQ(On(NavButton::kPrior), c.first) << c.when;
    EXPECT_EQ(On(NavButton::kNext), c.next) << c.when;
    EXPECT_EQ(On(NavButton::kLast), c.next) << c.when;
    EXPECT_EQ(On(NavButton::kInsert), c.insert) << c.when;
    EXPECT_EQ(On(NavButton::kDelete), c.del) << c.when;
    EXPECT_EQ(On(NavButton::kEdit), c.edit) << c.when;
    EXPECT_EQ(On(NavButton::kPost), c.post) << c.when;
    EXPECT_EQ(On(NavButton::kCancel), c.post) << c.when;
  }
}

TEST_F(DBNavigatorTest, ButtonsMoveAndEdit) {
  Press(NavButton::kLast);
  EXPECT_EQ(Surname(), "Nolan");
  Press(NavButton::kPrior);
  EXPECT_EQ(Surname(), "Walsh");
  Press(NavButton::kFirst);
  EXPECT_EQ(Surname(), "Byrne");
  Press(NavButton::kInsert);
  EXPECT_EQ(employees_->State(), data::DataSetState::kInsert);
  Press(NavButton::kCancel);
  EXPECT_EQ(employees_->State(), data::DataSetState::kBrowse);
  Press(NavButton::kEdit);
  employees_->FieldByName("SURNAME").SetAsString("Kelly");
  Press(NavButton::kPost);
  // Read through the directory and not the open table, so the edit must have been posted. Row 0
  // also shows that cancelling the insert returned to the first record.
  EXPECT_EQ(dir_.Rows("EMPLOYEE", {"SURNAME"})[0][0], "Kelly");
}

TEST_F(DBNavigatorTest, VisibleButtons) {
  nav_->SetVisibleButtons(NavButton::kInsert | NavButton::kDelete);
  // isVisible() is true only if the parents are shown as well, which SetUp() has seen to.
  EXPECT_TRUE(nav_->Button(NavButton::kInsert)->isVisible());
  EXPECT_TRUE(nav_->Button(NavButton::kDelete)->isVisible());
  EXPECT_FALSE(nav_->Button(NavButton::kFirst)->isVisible());
  EXPECT_FALSE(nav_->Button(NavButton::kPost)->isVisible());
  EXPECT_EQ(nav_->Button(NavButton::kInsert)->objectName(), "nbInsert");
}

TEST_F(DBNavigatorTest, DeleteAsksAndDeletesOnlyOnYes) {
  QStringList asked;
  bool answer = false;
  // The answer is captured by reference, so changing the variable changes the reply to the next
  // click.
  nav_->Confirm = [&](const QString& text) {
    asked.append(text);
    return answer;
  };
  employees_->Next();
  Press(NavButton::kDelete);
  EXPECT_EQ(asked, QStringList({"Delete record?"}));
  EXPECT_EQ(dir_.Count("EMPLOYEE"), 3u);
  answer = true;
  Press(NavButton::kDelete);
  EXPECT_EQ(asked.size(), 2);
  EXPECT_EQ(dir_.Count("EMPLOYEE"), 2u);
  // Walsh, the second row, was deleted, and the cursor moved on to the row after it.
  EXPECT_EQ(Surname(), "Nolan");

  nav_->SetConfirmDelete(false);
  Press(NavButton::kDelete);
  // Still two questions: with confirmation off the delete goes straight through, taking the count
  // from 2 to 1.
  EXPECT_EQ(asked.size(), 2);
  EXPECT_EQ(dir_.Count("EMPLOYEE"), 1u);
}

TEST_F(DBNavigatorTest, TheDefaultQuestionIsAYesNoBox) {
  QString text;
  // Queued before the press, because the box holds up the click until it is answered.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    text = box->text();
    box->button(QMessageBox::Yes)->click();
  });
  Press(NavButton::kDelete);
  EXPECT_EQ(text, "Delete record?");
  EXPECT_EQ(dir_.Count("EMPLOYEE"), 2u);
}

TEST_F(DBNavigatorTest, ARefusedDeleteReachesTheHandler) {
  nav_->SetConfirmDelete(false);
  // An exception thrown before the delete stops it, so the count stays at three.
  const data::EventHandle rule = employees_->BeforeDelete.Add([](data::DataSet&) {
    throw data::Exception("Cannot delete Employee with linked Absence records");
  });
  Press(NavButton::kDelete);
  EXPECT_EQ(errors_, QStringList({"Cannot delete Employee with linked Absence records"}));
  EXPECT_EQ(dir_.Count("EMPLOYEE"), 3u);
  // The same refusal by two routes: a mouse click hands the exception to the error handler, while
  // a direct Click() lets it reach the caller.
  EXPECT_THROW(nav_->Click(NavButton::kDelete), data::Exception);
}

}  // namespace
}  // namespace ui
