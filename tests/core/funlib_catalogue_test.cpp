// The routine library on a data directory made from the real table catalogue.
#include <gtest/gtest.h>

#include "core/catalogue.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "data/table.h"
#include "funlib_env.h"
#include "xbase/xbase.h"

namespace core {
namespace {

// Runs the routine library against tables that CreateDataDirectory builds from the table
// catalogue, so the routines meet the real field lists and index tags. Each test fills what it
// needs through data::Table and then calls the shared RoutineLibrary(), which works on the folders
// the fixture set in GlobalSettings(). Expected tags are read from the catalogue itself, so the
// copy test follows a change in the catalogue.
const TFunlib& F() { return RoutineLibrary(); }

class FunlibCatalogueTest : public funlib_testing::FunlibTest {
 protected:
  // The base SetUp must run first because it assigns data_dir_. GlobalSettings() therefore already
  // exists when the tables are created.
  void SetUp() override {
    FunlibTest::SetUp();
    CreateDataDirectory(data_dir_);
  }

  // Makes a one-day absence whose COMMENTS carry the trans number, so a test can tell which row it
  // got back. SIGNATURE is computed from the same emp and trans values stored in the row.
  void AddAbsence(int emp, int trans, const QDate& start) {
    data::Table t;
    t.SetDatabaseName(data_dir_);
    t.SetTableName("TRANSACT");
    t.Open();
    t.Append();
    t.FieldByName("EMP_HID").SetAsInteger(emp);
    t.FieldByName("TRANS_HID").SetAsInteger(trans);
    t.FieldByName("START_DATE").SetAsDate(start);
    t.FieldByName("END_DATE").SetAsDate(start);
    t.FieldByName("TAKEN").SetAsString("U");
    t.FieldByName("COMMENTS").SetAsString(QString("note %1").arg(trans));
    t.FieldByName("SIGNATURE").SetAsString(TOurRecordSignature({emp, trans}).Signature());
    t.Post();
  }

  // Reads the tags through xbase directly, not through data::Table. A failed open is recorded as a
  // test failure and gives an empty list.
  QStringList TagNames(const QString& path) {
    std::unique_ptr<xbase::Table> table;
    EXPECT_TRUE(xbase::Table::Open(path.toStdString(), xbase::OpenMode::kReadOnly, &table).ok());
    QStringList names;
    if (table) {
      for (const xbase::TagInfo& tag : table->Tags()) names << QString::fromStdString(tag.name);
    }
    return names;
  }

  // The FindTableSpec result is used unchecked, so file must name a catalogue table. Comparing the
  // lists also compares tag order.
  QStringList CatalogueTags(const QString& file) {
    QStringList names;
    for (const TagSpec& tag : FindTableSpec(file)->tags) names << tag.name;
    return names;
  }
};

TEST_F(FunlibCatalogueTest, NewDirectoryIsNewAndItsVersionIsAccepted) {
  EXPECT_TRUE(F().IsNewDatabase());
  // Starts from 1 so that the 2 found afterwards must have been set by CheckDataVersion.
  GlobalSettings().FirstDayOfWeek = 1;
  EXPECT_TRUE(F().CheckDataVersion());
  EXPECT_EQ(GlobalSettings().FirstDayOfWeek, 2);
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(FunlibCatalogueTest, CopyOfTransactWithAndWithoutAbsences) {
  AddAbsence(3, 1, QDate(2024, 5, 1));
  AddAbsence(31, 1, QDate(2024, 2, 1));
  AddAbsence(31, 2, QDate(2024, 1, 15));
  // Employees 3 and 310 share digits with 31, so matching part of the key would bring in extra
  // rows. The later absence of 31 was added first, so insertion order cannot pass for date order.
  AddAbsence(310, 1, QDate(2024, 1, 1));

  const QString with =
      F().CopyToTempTable("TRANSACT", "EMP_HID", F().PadLeftSpaces("31", 10), "EMP_HID");
  EXPECT_EQ(TagNames(temp_dir_ + with + ".DBF"), CatalogueTags("TRANSACT"));
  data::Table copy;
  copy.SetDatabaseName(temp_dir_);
  copy.SetTableName(with);
  copy.SetIndexName("EMP_HID");
  copy.Open();
  QStringList rows;
  for (copy.First(); !copy.Eof(); copy.Next()) {
    rows << QString("%1/%2 %3")
                .arg(copy.FieldByName("EMP_HID").AsInteger())
                .arg(copy.FieldByName("TRANS_HID").AsInteger())
                .arg(copy.FieldByName("COMMENTS").AsString());
  }
  EXPECT_EQ(rows, QStringList({"31/2 note 2", "31/1 note 1"}));  // START_DATE order
  copy.Close();

  const QString without = F().CopyToTempTable("TRANSACT", "EMP_HID", F().PadLeftSpaces("4", 10));
  EXPECT_EQ(TagNames(temp_dir_ + without + ".DBF"), CatalogueTags("TRANSACT"));
  // The same Table object is reused after Close, with the EMP_HID order dropped.
  copy.SetTableName(without);
  copy.SetIndexName("");
  copy.Open();
  EXPECT_TRUE(copy.IsEmpty());
}

TEST_F(FunlibCatalogueTest, WorkingDaysOnTheCatalogueTables) {
  data::Table holiday;
  holiday.SetDatabaseName(data_dir_);
  holiday.SetTableName("HOLIDAY");
  holiday.Open();
  holiday.Append();
  holiday.FieldByName("HOL_CODE").SetAsInteger(1);
  holiday.FieldByName("HOL_DATE").SetAsDate(QDate(2024, 1, 10));
  holiday.Post();
  holiday.Close();

  data::Table grade;
  grade.SetDatabaseName(data_dir_);
  grade.SetTableName("GRADES");
  grade.Open();
  grade.Append();
  grade.FieldByName("GRADE_CODE").SetAsInteger(1);
  for (const char* day : {"MON", "TUE", "WED", "THU", "FRI"})
    grade.FieldByName(day).SetAsString("Y");
  for (const char* day : {"SAT", "SUN"}) grade.FieldByName(day).SetAsString("N");
  grade.Post();
  // 8 to 14 January has five days marked Y; the holiday on Wednesday the 10th leaves 4.
  EXPECT_EQ(F().CountWorkingDays(grade, QDate(2024, 1, 8), QDate(2024, 1, 14)), 4);
  EXPECT_TRUE(F().IsNonWorkingDay(QDate(2024, 1, 10)));
  EXPECT_FALSE(F().IsNonWorkingDay(QDate(2024, 1, 11)));
}

}  // namespace
}  // namespace core
