// Temporary table names, table creation and the private copy of one key's rows.
#include <gtest/gtest.h>

#include <set>

#include <QFileInfo>
#include <QRegularExpression>

#include "core/funlib.h"
#include "core/globals.h"
#include "data/table.h"
#include "funlib_env.h"
#include "xbase/xbase.h"

namespace core {
namespace {

using funlib_testing::FunlibTest;

// Exercises the temporary-table services of one shared TFunlib object: it issues and reserves
// names, builds tables from field lists, and copies the rows of one key together with their index
// tags. The tests do not stop at the returned name; they look in the fixture's folders, in
// GlobalSettings().TempFiles and inside the tables. CopyToTempTest first writes a source table
// with five kinds of tag, and its tests then compare each copy with that source.
const TFunlib& F() { return RoutineLibrary(); }

TEST_F(FunlibTest, TempNamesAreReservedAndRegistered) {
  // The pattern is anchored at both ends: _T7 and _T1A2F match, while a lower-case digit or a
  // fifth digit does not.
  const QRegularExpression shape("^_T[0-9A-F]{1,4}$");
  std::set<QString> names;
  for (int i = 0; i < 300; ++i) {
    const QString name = F().GetTempTableName();
    ASSERT_TRUE(shape.match(name).hasMatch()) << name.toStdString();
    // The reservation is a real .TMP file on disk, which keeps the name taken even before a table
    // of that name exists.
    EXPECT_TRUE(QFileInfo::exists(temp_dir_ + name + ".TMP"));
    EXPECT_TRUE(names.insert(name).second) << "issued twice: " << name.toStdString();
  }
  const QStringList& registered = GlobalSettings().TempFiles;
  // The exact count relies on the list being empty when the test starts. Entries are full paths
  // without an extension, so one entry covers every file of a table.
  EXPECT_EQ(registered.size(), 300);
  EXPECT_TRUE(registered.contains(temp_dir_ + *names.begin()));

  // Another folder: reserved and registered there.
  const QString other = Folder("other");
  // Folder() returns a path ending in '/', and chopped(1) removes it. The call has to put the
  // separator back, or the file would not be found at other + name.
  const QString name = F().GetTempTableName(other.chopped(1));  // without the slash
  EXPECT_TRUE(QFileInfo::exists(other + name + ".TMP"));
  EXPECT_TRUE(GlobalSettings().TempFiles.contains(other + name));

  // A folder that cannot take the file.
  EXPECT_THROW(F().GetTempTableName(root_.path() + "/missing/"), data::EDatabaseError);
}

TEST_F(FunlibTest, RegisteredCopiesGoAtExit) {
  // The index gives the copy a .CDX and the memo column gives it a .FPT, so the clean-up has
  // several kinds of file to remove.
  MakeTable(data_dir_, "CODES", "CODE,Char,4;NOTE,Memo;", {{"CODE", "CODE"}}, {{"A", "memo"}});
  const QString name = F().CopyToTempTable("CODES", "CODE", "A");
  EXPECT_GE(FilesIn(temp_dir_).filter(name).size(), 3);  // .TMP, .DBF, .CDX (and .FPT)
  // Freeing the settings deletes the registered files. The reset at the end gives the fixture a
  // settings object again.
  FreeGlobalSettings();
  EXPECT_TRUE(FilesIn(temp_dir_).filter(name).isEmpty());
  ResetGlobalSettings(ini_dir_, data_dir_);
}

TEST_F(FunlibTest, WorkDir) {
  EXPECT_EQ(F().GetTempDir(), temp_dir_);
  EXPECT_EQ(F().GetTempDirectory(), temp_dir_);
  EXPECT_EQ(F().GetWorkDir(), temp_dir_);
  // The flag is switched on the live settings, so GetWorkDir has to read it at each call. The
  // TEMPDIR folder must exist once the call has returned.
  GlobalSettings().UseRemoteServer = true;
  EXPECT_EQ(F().GetWorkDir(), data_dir_ + "TEMPDIR/");
  EXPECT_TRUE(QFileInfo(data_dir_ + "TEMPDIR").isDir());
}

TEST(FunlibFieldList, TextPerType) {
  // Only character and numeric fields carry a width in the text, and here only the numeric one
  // carries decimals. Every entry ends with a semicolon, the last one included.
  const std::vector<TDBFStruct> fields = {
      {"NAME", 'C', 30}, {"RATE", 'N', 10, 2}, {"WORK_DATE", 'D'}, {"DONE", 'L'}, {"NOTES", 'M'}};
  EXPECT_EQ(RoutineLibrary().FieldListText(fields),
            "NAME,Char,30;RATE,Numeric,10,2;WORK_DATE,Date;DONE,Logical;NOTES,Memo;");
  try {
    // The first field is valid and the second has an unknown type letter, so one bad field refuses
    // the whole list, and the message has to name that field.
    RoutineLibrary().FieldListText({{"NAME", 'C', 30}, {"PIC", 'A', 4}});
    FAIL() << "no error";
  } catch (const data::EDatabaseError& e) {
    EXPECT_EQ(e.Code(), 5000);
    EXPECT_TRUE(e.Message().contains("PIC"));
  }
}

TEST_F(FunlibTest, CreateDbfWithBlankNameAndPath) {
  const QString target = Folder("reports");
  // With a blank name the library picks one. The reservation stays in the temp folder while the
  // table goes to the given path, so the two files lie in different folders.
  const QString name =
      F().CreateDBF("", target, {{"EMP_HID", 'N', 10}, {"NAME", 'C', 30}, {"FROM", 'D'}});
  EXPECT_TRUE(name.startsWith("_T"));
  EXPECT_TRUE(QFileInfo::exists(temp_dir_ + name + ".TMP"));  // reserved in the temp folder
  EXPECT_TRUE(QFileInfo::exists(target + name + ".DBF"));     // made in Path
  EXPECT_FALSE(QFileInfo::exists(temp_dir_ + name + ".DBF"));
  data::Table table;
  table.SetDatabaseName(target);
  table.SetTableName(name);
  table.Open();
  // Asserted, not just expected, because FieldAt(1) and FieldAt(2) below need three fields.
  ASSERT_EQ(table.FieldCount(), 3);
  EXPECT_EQ(table.FieldAt(1).FieldName(), "NAME");
  EXPECT_EQ(table.FieldAt(1).Size(), 30);
  EXPECT_EQ(table.FieldAt(2).DataType(), data::FieldType::kDate);
}

TEST_F(FunlibTest, CreateDbfNamedAndCreateTable) {
  const QString other = Folder("other");
  // With a blank path the folder inside the name is used. The result is the bare name, without
  // folder or extension.
  EXPECT_EQ(F().CreateDBF(data_dir_ + "SHEET.DBF", "", {{"HOURS", 'N', 6, 2}}), "SHEET");
  EXPECT_TRUE(QFileInfo::exists(data_dir_ + "SHEET.DBF"));
  // A given path wins over the folder in the name: data_dir_ + "MOVED.DBF" ends up in other.
  EXPECT_EQ(F().CreateDBF(data_dir_ + "MOVED.DBF", other, {{"HOURS", 'N', 6, 2}}), "MOVED");
  EXPECT_TRUE(QFileInfo::exists(other + "MOVED.DBF"));
  const QString temp = F().CreateTable("", {{"DONE", 'L'}, {"NOTE", 'M'}});
  EXPECT_TRUE(QFileInfo::exists(temp_dir_ + temp + ".DBF"));
  EXPECT_TRUE(GlobalSettings().TempFiles.contains(temp_dir_ + temp));
  std::unique_ptr<xbase::Table> made;
  // Opened through the engine itself to read the memo block size from the stored table. The
  // assertion also guards the use of made below.
  ASSERT_TRUE(xbase::Table::Open((temp_dir_ + temp + ".DBF").toStdString(),
                                 xbase::OpenMode::kReadOnly, &made)
                  .ok());
  EXPECT_EQ(made->memo_block_size(), 10);
  made.reset();
  // The engine's refusal reaches the caller.
  EXPECT_THROW(F().CreateDBF("", "", {{"9BAD", 'C', 4}}), data::EDatabaseError);
}

// A TRANSACT-like table: employees 5, 15 and 50, tags with options.
class CopyToTempTest : public FunlibTest {
 protected:
  // The base set-up has to run first, because the table is created in its data_dir_.
  void SetUp() override {
    FunlibTest::SetUp();
    data::Table t;
    t.SetDatabaseName(data_dir_);
    t.SetTableName("TRANSACT");
    t.CreateTable(
        "EMP_HID,Numeric,10,0;TRANS_HID,Numeric,5,0;START_DATE,Date;DURATION,Numeric,8,2;"
        "TAKEN,Char,1;SIGNATURE,Char,30;NOTES,Memo;");
    t.Open();
    // STR(EMP_HID,10) right-aligns the number, so text order equals numeric order: 5 becomes nine
    // spaces and "5", which sorts before eight spaces and "15". A search text must be padded to
    // the same width.
    t.AddIndex("EMP_HID", "STR(EMP_HID,10)+DTOS(START_DATE)");
    t.AddIndex("EMP_HID2", "STR(EMP_HID,10)+STR(TRANS_HID,5)");
    // One tag for each option, so that a copy losing the unique, descending or filter setting is
    // noticed.
    data::IndexOptions unique, descending, filtered;
    unique.unique = true;
    descending.descending = true;
    filtered.for_expression = "TAKEN = 'A'";
    t.AddIndex("SIGNATURE", "SIGNATURE", unique);
    t.AddIndex("DURATION", "DURATION", descending);
    t.AddIndex("TAKEN", "TAKEN", filtered);
    struct Row {
      int emp, trans;
      QDate start;
      double duration;
      const char* taken;
      const char* notes;
    } rows[] = {
        {5, 1, QDate(2024, 3, 4), 1.5, "U", "first"}, {15, 1, QDate(2024, 1, 2), 2, "A", ""},
        {5, 2, QDate(2024, 1, 8), 0.5, "A", ""},      {50, 1, QDate(2024, 2, 1), 3, "Y", "x"},
        {5, 3, QDate(2024, 6, 1), 4, "Y", "third"},
    };
    // Rows are added with the employees mixed, so employee 5's rows are the first, third and fifth
    // and cannot be copied as one physical block.
    for (const Row& r : rows) {
      t.Append();
      t.FieldByName("EMP_HID").SetAsInteger(r.emp);
      t.FieldByName("TRANS_HID").SetAsInteger(r.trans);
      t.FieldByName("START_DATE").SetAsDate(r.start);
      t.FieldByName("DURATION").SetAsFloat(r.duration);
      t.FieldByName("TAKEN").SetAsString(r.taken);
      t.FieldByName("SIGNATURE").SetAsString(QString("SIG-%1-%2").arg(r.emp).arg(r.trans));
      // An empty note is not written at all, so the copy also has to cope with memo fields that
      // were never set.
      if (*r.notes) t.FieldByName("NOTES").SetAsString(r.notes);
      t.Post();
    }
    t.Close();
  }

  static std::vector<xbase::TagInfo> Tags(const QString& path) {
    std::unique_ptr<xbase::Table> table;
    // A failed open is reported here and yields an empty list, which lets the caller go on without
    // using a null table.
    EXPECT_TRUE(xbase::Table::Open(path.toStdString(), xbase::OpenMode::kReadOnly, &table).ok());
    return table ? table->Tags() : std::vector<xbase::TagInfo>{};
  }

  void ExpectSameTags(const QString& copy) {
    const auto want = Tags(data_dir_ + "TRANSACT.DBF");
    const auto got = Tags(temp_dir_ + copy + ".DBF");
    // Stops before the loop could index past the shorter list. The loop compares by position, so
    // the order of the tags counts too.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].name, want[i].name);
      EXPECT_EQ(got[i].key_expr, want[i].key_expr);
      EXPECT_EQ(got[i].for_expr, want[i].for_expr);
      EXPECT_EQ(got[i].unique, want[i].unique);
      EXPECT_EQ(got[i].descending, want[i].descending);
    }
  }
};

TEST_F(CopyToTempTest, CopiesOneEmployeesRowsWithEveryTag) {
  const QString name = F().CopyToTempTable("TRANSACT", "EMP_HID", F().PadLeftSpaces("5", 10));
  EXPECT_TRUE(GlobalSettings().TempFiles.contains(temp_dir_ + name));
  ExpectSameTags(name);

  data::Table copy;
  copy.SetDatabaseName(temp_dir_);
  copy.SetTableName(name);
  // This tag orders by TRANS_HID and gives 1, 2, 3. The EMP_HID tag would order by START_DATE and
  // give 2, 1, 3.
  copy.SetIndexName("EMP_HID2");
  copy.Open();
  ASSERT_EQ(copy.RecordCount(), 3);
  QStringList seen;
  for (copy.First(); !copy.Eof(); copy.Next()) {
    EXPECT_EQ(copy.FieldByName("EMP_HID").AsInteger(), 5);
    seen << QString("%1 %2 %3 %4 %5 %6")
                .arg(copy.FieldByName("TRANS_HID").AsInteger())
                .arg(F().DateToYMD(copy.FieldByName("START_DATE").AsDate()))
                .arg(copy.FieldByName("DURATION").AsFloat())
                .arg(copy.FieldByName("TAKEN").AsString(), copy.FieldByName("SIGNATURE").AsString(),
                     copy.FieldByName("NOTES").AsString());
  }
  // The second text ends in a space because its note is empty.
  EXPECT_EQ(seen, QStringList({"1 20240304 1.5 U SIG-5-1 first", "2 20240108 0.5 A SIG-5-2 ",
                               "3 20240601 4 Y SIG-5-3 third"}));
  // The copied tags work on the copy: the filtered tag holds the one "A" row.
  copy.SetIndexName("TAKEN");
  // The count follows the active tag's filter: of the values U, A and Y only one passes.
  EXPECT_EQ(copy.RecordCount(), 1);
}

TEST_F(CopyToTempTest, EmployeeWithoutAbsencesGivesAnEmptyCopy) {
  // 7 falls between the keys of 5 and 15, and 500 lies beyond the last key. The third text is
  // employee 50's full eighteen-character key with a blank date, which no row has.
  for (const char* key : {"         7", "       500", "        50        "}) {
    const QString name = F().CopyToTempTable("TRANSACT", "EMP_HID", key);
    ExpectSameTags(name);
    data::Table copy;
    copy.SetDatabaseName(temp_dir_);
    copy.SetTableName(name);
    copy.Open();
    EXPECT_TRUE(copy.IsEmpty()) << key;
    EXPECT_EQ(copy.FieldCount(), 7);
  }
  // The last employee in key order: only its row.
  const QString last = F().CopyToTempTable("TRANSACT", "EMP_HID", F().PadLeftSpaces("50", 10));
  data::Table copy;
  copy.SetDatabaseName(temp_dir_);
  copy.SetTableName(last);
  copy.Open();
  // No larger key follows employee 50, so the copying has to stop at the end of the index by
  // itself.
  EXPECT_EQ(copy.RecordCount(), 1);
}

TEST_F(CopyToTempTest, Failures) {
  // Returns the error code, or 0 when the copy succeeds, so an unexpected success fails the
  // comparison too.
  auto code = [&](const QString& table, const QString& tag) {
    try {
      F().CopyToTempTable(table, tag, "         5");
    } catch (const data::EDatabaseError& e) {
      return e.Code();
    }
    return 0;
  };
  EXPECT_EQ(code("NOSUCH", "EMP_HID"), 5004);
  EXPECT_EQ(code("TRANSACT", "NOSUCH"), 5016);
  EXPECT_EQ(code("TRANSACT", "DURATION"), 5000);  // not a character key
}

TEST_F(FunlibTest, NewDataTable) {
  MakeTable(data_dir_, "CODES", "CODE,Char,4;", {}, {{"A"}});
  std::unique_ptr<data::Table> table = F().NewDataTable("CODES");
  // The table is handed over closed; the caller owns it and opens it.
  EXPECT_FALSE(table->Active());
  table->Open();
  EXPECT_EQ(table->FieldByName("CODE").AsString(), "A");
}

}  // namespace
}  // namespace core
