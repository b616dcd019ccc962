// The application's error handler, the message boxes and CheckUnique.
#include <gtest/gtest.h>

#include <stdexcept>

#include <QFile>

#include "core/funlib.h"
#include "data/table.h"
#include "funlib_env.h"

namespace core {
namespace {

using funlib_testing::FunlibTest;

// Checks what the user gets to see: how AppException turns errors into message boxes, which box
// and beep the message routines use, and which text CheckUnique raises. The scripted dialogs_
// installed by the fixture records boxes and beeps in place of a real user interface, and the
// tests read them back in order. The last test covers IsNewDatabase, which can call back into the
// same object to have indexes rebuilt.
const TFunlib& F() { return RoutineLibrary(); }

TEST_F(FunlibTest, AppExceptionRewordsEngineErrors) {
  const QString file = "/srv/data/EMPLOYEE.DBF";
  struct Case {
    // An exception_ptr can hold anything thrown, even the plain int 42 in the last case, which has
    // no message of its own and ends as "Unknown error".
    std::exception_ptr error;
    QString shown;  // empty: nothing shown
  } cases[] = {
      {std::make_exception_ptr(data::EDatabaseError(5016, file, "Index order")),
       "Unable to open an index order on the file EMPLOYEE.DBF\n"
       "Close all forms and select Utilities / Reindex Files."},
      {std::make_exception_ptr(data::EDatabaseError(5035, file, "Record lock failed")),
       "Unable to lock record\nRecord may be locked by another user."},
      {std::make_exception_ptr(data::EDatabaseError(7008, file, "Cannot open")),
       "Unable to open file EMPLOYEE.DBF.\nPlease check that file is not read-only\n"
       "and you have sufficient network rights."},
      {std::make_exception_ptr(data::EDatabaseError(5121, file, "Anything")), ""},
      {std::make_exception_ptr(data::EAbort()), ""},
      {std::make_exception_ptr(data::EDatabaseError(5004, file, "File not found")),
       "File not found: /srv/data/EMPLOYEE.DBF"},
      {std::make_exception_ptr(data::Exception("Duplicate Titles are not allowed.")),
       "Duplicate Titles are not allowed."},
      {std::make_exception_ptr(EConvertError("'x' is not a valid date")),
       "'x' is not a valid date"},
      {std::make_exception_ptr(std::runtime_error("disk full")), "disk full"},
      {std::make_exception_ptr(42), "Unknown error"},
  };
  for (const Case& c : cases) {
    // Without clearing, boxes from earlier cases would add up and break the count of one. Code
    // 5121 and EAbort must leave the list empty. The reworded errors show the bare file name,
    // while an engine error with no special wording, such as 5004, keeps its own message and the
    // full path.
    dialogs_.shown.clear();
    F().AppException(c.error);
    if (c.shown.isEmpty()) {
      EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.shown[0].text.toStdString();
    } else {
      ASSERT_EQ(dialogs_.shown.size(), 1u) << c.shown.toStdString();
      EXPECT_EQ(dialogs_.shown[0].kind, MessageKind::Error);
      EXPECT_EQ(dialogs_.shown[0].text, c.shown);
    }
  }
}

TEST_F(FunlibTest, AppExceptionOnARealIndexError) {
  MakeTable(data_dir_, "GRADES", "GRADE_CODE,Numeric,5,0;", {{"GRADE_CODE", "GRADE_CODE"}});
  data::Table grades;
  grades.SetDatabaseName(data_dir_);
  grades.SetTableName("GRADES");
  grades.SetIndexName("NOSUCHTAG");
  try {
    grades.Open();
    FAIL() << "opened";
  } catch (const std::exception& e) {
    // Here the caught exception is passed directly, not as an exception_ptr.
    F().AppException(e);
  }
  // Stops the test when no box was recorded, because the next check reads shown[0].
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_TRUE(
      dialogs_.shown[0].text.startsWith("Unable to open an index order on the file GRADES.DBF\n"))
      << dialogs_.shown[0].text.toStdString();
}

TEST_F(FunlibTest, ErrorAndInfoBoxes) {
  F().ErrorMsg("Bad");
  F().InfoMsg("Done");
  ASSERT_EQ(dialogs_.shown.size(), 2u);
  EXPECT_EQ(dialogs_.shown[0].kind, MessageKind::Error);
  EXPECT_EQ(dialogs_.shown[1].kind, MessageKind::Information);
  // ErrorMsg gives the Asterisk beep and InfoMsg the Default one, in call order.
  EXPECT_EQ(dialogs_.beeps, (std::vector<BeepKind>{BeepKind::Asterisk, BeepKind::Default}));
}

class CheckUniqueTest : public FunlibTest {
 protected:
  // TITLE_DESC is the first field, so FieldAt(0) in the checks below is the key. No row is ever
  // posted after this, so the table keeps just MR and MRS.
  void SetUp() override {
    FunlibTest::SetUp();
    MakeTable(data_dir_, "TITLES", "TITLE_DESC,Char,20;TITLE_CODE,Numeric,5,0;", {},
              {{"MR", 1}, {"MRS", 2}});
    titles_.SetDatabaseName(data_dir_);
    titles_.SetTableName("TITLES");
    titles_.Open();
  }
  // The message CheckUnique raises for the row being posted, "" when none.
  QString Check(bool whole_sentence = false) {
    try {
      // Passes the value from the row still being edited. With whole_sentence set, the given text
      // is the entire message; otherwise it is put into "Duplicate ... are not allowed."
      F().CheckUnique(titles_, "TITLES", "TITLE_DESC", {titles_.FieldAt(0).AsVariant()},
                      whole_sentence ? "That title exists." : "Titles", whole_sentence);
    } catch (const data::Exception& e) {
      return e.Message();
    }
    return "";
  }
  data::Table titles_;
};

TEST_F(CheckUniqueTest, DuplicatesAndBlanks) {
  titles_.Append();
  titles_.FieldAt(0).SetAsString("MRS");
  EXPECT_EQ(Check(), "Duplicate Titles are not allowed.");
  EXPECT_EQ(Check(true), "That title exists.");
  titles_.FieldAt(0).SetAsString("mrs");  // letter case counts
  EXPECT_EQ(Check(), "");
  titles_.FieldAt(0).SetAsString("DR");
  EXPECT_EQ(Check(), "");
  titles_.FieldAt(0).Clear();
  EXPECT_EQ(Check(), "Blank Titles are not allowed.");
  titles_.Cancel();

  // Editing a row: its own key is no duplicate; another row's is.
  titles_.First();
  // The row being edited is MR. Its stored key equals the value checked, so CheckUnique has to
  // leave out the current row; MRS belongs to another row and is still refused.
  titles_.Edit();
  EXPECT_EQ(Check(), "");
  titles_.FieldAt(0).SetAsString("MRS");
  EXPECT_EQ(Check(), "Duplicate Titles are not allowed.");
  titles_.Cancel();
}

TEST_F(CheckUniqueTest, DuplicateComesBeforeBlankAndTempTablesAreFound) {
  // A blank key that another row already has: the duplicate message wins.
  MakeTable(temp_dir_, "_T1234", "NAME,Char,10;CODE,Char,4;", {}, {{"", "X"}});
  // _T1234 exists only in the temporary folder, so a lookup limited to the data folder would not
  // find it.
  data::Table temp;
  temp.SetDatabaseName(temp_dir_);
  temp.SetTableName("_T1234");
  temp.Open();
  temp.Append();
  temp.FieldByName("CODE").SetAsString("X");
  try {
    F().CheckUnique(temp, "_T1234", "CODE", {"X"}, "Codes");
    FAIL() << "no error";
  } catch (const data::Exception& e) {
    EXPECT_EQ(e.Message(), "Duplicate Codes are not allowed.");
  }
  try {
    // No row has the code Y, so the duplicate check passes and the blank one is reached. The new
    // row has X in CODE, which leaves NAME as its only blank field.
    F().CheckUnique(temp, "_T1234", "CODE", {"Y"}, "Codes");
    FAIL() << "no error";
  } catch (const data::Exception& e) {
    EXPECT_EQ(e.Message(), "Blank Codes are not allowed.");
  }
}

TEST_F(FunlibTest, IsNewDatabase) {
  int rebuilds = 0;
  // Counts the rebuild requests, so the test can tell a plain answer from one that needed the
  // indexes first.
  dialogs_.rebuild_indexes = [&] { ++rebuilds; };
  MakeTable(data_dir_, "EMPLOYEE", "EMP_HID,Numeric,10,0;", {{"EMP_HID", "STR(EMP_HID,10)"}});
  MakeTable(data_dir_, "USERS", "USER_NAME,Char,20;", {{"USER_NAME", "USER_NAME"}});
  // Both tables are empty, which makes the database new. Further down, one row in either table is
  // enough for the answer to be false.
  EXPECT_TRUE(F().IsNewDatabase());
  EXPECT_EQ(rebuilds, 0);  // USERS.CDX is there

  MakeTable(data_dir_, "USERS", "USER_NAME,Char,20;", {{"USER_NAME", "USER_NAME"}}, {{"ANNA"}});
  EXPECT_FALSE(F().IsNewDatabase());
  EXPECT_EQ(rebuilds, 0);

  ASSERT_TRUE(QFile::remove(data_dir_ + "USERS.CDX"));
  EXPECT_FALSE(F().IsNewDatabase());
  EXPECT_EQ(rebuilds, 1);  // the indexes are rebuilt first
  // The callback refers to the local rebuilds, which is gone before dialogs_ is, so it is removed
  // here. The tables made next have no tags.
  dialogs_.rebuild_indexes = nullptr;

  MakeTable(data_dir_, "USERS", "USER_NAME,Char,20;", {});
  MakeTable(data_dir_, "EMPLOYEE", "EMP_HID,Numeric,10,0;", {}, {{1}});
  EXPECT_FALSE(F().IsNewDatabase());  // employees but no users
}

}  // namespace
}  // namespace core
