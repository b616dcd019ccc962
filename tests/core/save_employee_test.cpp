// Saving the employee window's private copies into the shared tables, and the
// employee delete cascade of the employee list.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include <QFile>

#include "core/dialogs.h"
#include "core/dmDBF.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "data/errors.h"
#include "data/query.h"
#include "data/table.h"
#include "fixture.h"
#include "scripted_dialogs.h"

namespace core {
namespace {

using Row = std::map<QString, QVariant>;

using testing::ScriptedDialogs;

// Plays the window that owns the module. The flag is public so that a test can switch deleting off
// before it tries a delete.
class Owner : public ModuleOwner {
 public:
  OwnerKind Kind() const override { return OwnerKind::Persons; }
  bool DeleteEnabled() const override { return delete_enabled; }
  bool delete_enabled = true;
};

// Adds to the scripted dialogs an answer to the question whether an employee's window is open.
// With `open` set to 5, asking for employee 5 yields a window and asking for employee 6 yields
// null.
class OpenWindows : public ScriptedDialogs {
 public:
  QObject* FindEmployeeWindow(int emp_hid) override { return emp_hid == open ? &window : nullptr; }
  int open = 0;
  QObject window;
};

// Most tests follow one path. They add rows to the shared tables, call OpenWindowCopies to make
// the private copies, and then change the copies as the window would and the shared tables as
// another module would. After SaveEmployeeDetails they read the shared tables afresh. The order
// matters: a row added to a shared table before the copying is also in the copy, while one added
// later is known to the shared table alone.
class SaveEmployeeTest : public testing::DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    // Both rights are granted by default; the test for a missing right logs on again with fewer.
    LogOn(kRightAbsences | kRightPersonnel);
    dialogs_.default_answer = Answer::Yes;
    previous_dialogs_ = InstallUiServices(&dialogs_);
  }
  // The services are put back before the fixture and its dialogs_ member are destroyed, so no
  // pointer to them stays installed.
  void TearDown() override {
    InstallUiServices(previous_dialogs_);
    DataDirTest::TearDown();
  }

  // Replaces the global user with a new record, so a second call drops the rights given by the
  // first.
  void LogOn(uint16_t rights) {
    auto user = std::make_shared<TUserRecord>(1, QStringLiteral("TESTER"), QString(), 0, 0);
    user->Rights = rights;
    GlobalSettings().User = user;
  }

  // Rows go in through bare cursors: no rules run, every column is set here.
  static void Add(const QString& file, const Row& row) {
    auto table = RoutineLibrary().NewDataTable(file);
    table->Open();
    table->Append();
    for (const auto& [column, value] : row) table->FieldByName(column).SetAsVariant(value);
    table->Post();
  }
  // Takes the folder as an argument, unlike Add, so that rows can go straight into the window's
  // copies in the temp directory.
  static void AddTo(const QString& folder, const QString& file, const Row& row) {
    data::Table table;
    table.SetDatabaseName(folder);
    table.SetTableName(file);
    table.Open();
    table.Append();
    for (const auto& [column, value] : row) table.FieldByName(column).SetAsVariant(value);
    table.Post();
  }

  // DAYSLEFT starts at 20, which lets a test tell a value changed elsewhere from the one the
  // window copied.
  void AddEmployee(int emp_hid, const QString& num, const QString& first, const QString& last) {
    Add("EMPLOYEE", {{"EMP_HID", emp_hid},
                     {"EMP_NUM", num},
                     {"FIRSTNAME", first},
                     {"SURNAME", last},
                     {"GRADE_CODE", 1},
                     {"DEPT_CODE", 1},
                     {"STAT_CODE", 1},
                     {"START_DATE", QDate(2020, 1, 6)},
                     {"DAYSLEFT", 20.0},
                     {"GROUP_ID", 1}});
  }
  // The absence number doubles as the day in March 2024, so it has to stay within 1 to 31. An
  // empty signature stands for a row that has not been saved yet.
  static Row Absence(int emp_hid, int trans_hid, const QString& signature, double duration) {
    return {{"EMP_HID", emp_hid},
            {"TRANS_HID", trans_hid},
            {"TRANS_CODE", 1},
            {"START_DATE", QDate(2024, 3, trans_hid)},
            {"END_DATE", QDate(2024, 3, trans_hid)},
            {"PRD_CODE", 1},
            {"DURATION", duration},
            {"TAKEN", "U"},
            {"SIGNATURE", signature},
            {"APPROVER", 0}};
  }

  // The rows of `file` (natural order) as column maps.
  static std::vector<Row> Rows(const QString& file, const QString& folder = QString()) {
    // Reads the whole table through a cursor that ends with the call. The result is a snapshot:
    // after another save it has to be fetched again. Without a folder the shared data directory is
    // read.
    data::Table table;
    table.SetDatabaseName(folder.isEmpty() ? GlobalSettings().DataDir : folder);
    table.SetTableName(file);
    table.Open();
    std::vector<Row> rows;
    for (table.First(); !table.Eof(); table.Next()) {
      Row row;
      for (int i = 0; i < table.FieldCount(); ++i)
        row[table.FieldAt(i).FieldName()] = table.FieldAt(i).AsVariant();
      rows.push_back(row);
    }
    return rows;
  }
  static std::vector<Row> RowsOf(const QString& file, int emp_hid,
                                 const QString& folder = QString()) {
    std::vector<Row> rows;
    for (Row& row : Rows(file, folder))
      if (row["EMP_HID"].toLongLong() == emp_hid) rows.push_back(row);
    return rows;
  }
  // The row of `emp_hid` in `file` whose `column` is `value`; empty when none.
  static Row Find(const QString& file, int emp_hid, const QString& column, const QVariant& value,
                  const QString& folder = QString()) {
    // Both sides are compared as text, with the column's padding removed, so numbers work as well:
    // a DURATION of 2.0 reads as "2" and matches the value 2. The first match wins. When there is
    // none the map is empty and at() would throw, which is why callers assert that it is not empty
    // first.
    for (Row& row : RowsOf(file, emp_hid, folder))
      if (row[column].toString().trimmed() == value.toString()) return row;
    return {};
  }
  std::vector<QString> AuditActions() {
    std::vector<QString> actions;
    for (Row& row : Rows("AUDIT")) actions.push_back(row["ACTION"].toString().trimmed());
    return actions;
  }

  // What the employee window does on opening: private copies of the
  // employee's rows, the module's tables pointed at them.
  void OpenWindowCopies(TDBFDataModule& module, int emp_hid) {
    // The key is the number padded to ten characters, so 5 becomes nine blanks and a 5.
    const QString key = RoutineLibrary().PadLeftSpaces(QString::number(emp_hid), 10);
    const QString temp = RoutineLibrary().GetTempDir();
    const std::vector<std::pair<data::Table*, QString>> tables{
        {&module.tblEmployee, "EMPLOYEE"}, {&module.tblTransaction, "TRANSACT"},
        {&module.tblEmpYear, "EMPYEAR"},   {&module.tblEmpLoc, "EMPLOC"},
        {&module.tblEmpRef, "EMPREF"},     {&module.tblEmpAddr, "EMPADDR"},
        {&module.tblEmpDocs, "EMPDOCS"}};
    for (const auto& [table, file] : tables) {
      // EMPDOCS may be missing from the data directory. Its table in the module then keeps its old
      // place and copies_ gets no entry for it.
      if (file == "EMPDOCS" && !QFile::exists(data_dir_ + "EMPDOCS.DBF")) continue;
      const QString copy = RoutineLibrary().CopyToTempTable(file, "EMP_HID", key);
      copies_[file] = copy;
      // The table is closed before its folder and name change, so that the next open goes to the
      // copy.
      table->Close();
      table->SetDatabaseName(temp);
      table->SetTableName(copy);
    }
    // This comes last, when the tables already point at their copies.
    module.MarkEmployeeCopies();
  }
  void RemoveEmpDocs() {
    // Both spellings are tried and the results ignored, because not all of these files need exist.
    for (const char* ext : {"DBF", "CDX", "FPT", "dbf", "cdx", "fpt"})
      QFile::remove(data_dir_ + "EMPDOCS." + ext);
  }
  QString Temp() { return RoutineLibrary().GetTempDir(); }
  // A bare cursor on the window's copy of `file`, on its row whose `column` is `value`.
  std::unique_ptr<data::Table> CopyRow(const QString& file, const QString& column,
                                       const QVariant& value) {
    auto table = std::make_unique<data::Table>();
    table->SetDatabaseName(Temp());
    table->SetTableName(copies_[file]);
    table->Open();
    // This is an EXPECT because ASSERT can't be used in a function that returns a value. If the
    // row is missing, the cursor is still returned and the test is marked as failed.
    EXPECT_TRUE(table->Locate(column, {value}))
        << file.toStdString() << " " << column.toStdString();
    return table;
  }

  OpenWindows dialogs_;  // the dialogs and the open employee windows
  OpenWindows& windows_ = dialogs_;
  UiServices* previous_dialogs_ = nullptr;
  // Maps a shared table's name to the name of its temp copy. OpenWindowCopies fills it, so a test
  // must call that before it looks up a copy here.
  std::map<QString, QString> copies_;
};

// New, changed and removed absences; a blank SIGNATURE of another employee never matches.
TEST_F(SaveEmployeeTest, MergesNewChangedAndRemovedAbsences) {
  AddEmployee(5, "E005", "Ann", "Smith");
  Add("TRANSACT", Absence(5, 1, "SIG-1", 1.0));
  Add("TRANSACT", Absence(5, 2, "SIG-2", 1.0));
  Add("TRANSACT", Absence(5, 3, "SIG-3", 1.0));
  Add("TRANSACT", Absence(9, 1, "", 4.0));  // another employee's row without a signature
  TDBFDataModule module;
  OpenWindowCopies(module, 5);

  {
    // The block ends this cursor before the save starts, so no handle of the test is left on the
    // copy.
    auto copy = CopyRow("TRANSACT", "TRANS_HID", 1);
    copy->Edit();
    copy->FieldByName("DURATION").SetAsFloat(0.5);
    copy->Post();
    ASSERT_TRUE(copy->Locate("TRANS_HID", {2}));
    copy->Delete();
  }
  AddTo(Temp(), copies_["TRANSACT"], Absence(5, 4, "", 2.0));  // new in the window, no signature

  ASSERT_TRUE(module.SaveEmployeeDetails());

  // Three rows were stored, one was removed and one added.
  EXPECT_EQ(RowsOf("TRANSACT", 5).size(), 3u);
  EXPECT_DOUBLE_EQ(Find("TRANSACT", 5, "SIGNATURE", "SIG-1")["DURATION"].toDouble(), 0.5);
  EXPECT_TRUE(Find("TRANSACT", 5, "SIGNATURE", "SIG-2").empty());
  EXPECT_DOUBLE_EQ(Find("TRANSACT", 5, "SIGNATURE", "SIG-3")["DURATION"].toDouble(), 1.0);
  const Row added = Find("TRANSACT", 5, "TRANS_HID", 4);
  ASSERT_FALSE(added.empty());
  // The signature starts with the employee and the absence number, here 5 and 4.
  const QString signature = added.at("SIGNATURE").toString().trimmed();
  EXPECT_TRUE(signature.startsWith("5-4-")) << signature.toStdString();
  EXPECT_DOUBLE_EQ(added.at("DURATION").toDouble(), 2.0);
  // The copy carries the new signature, so a second save updates in place.
  EXPECT_EQ(Find(copies_["TRANSACT"], 5, "TRANS_HID", 4, Temp())["SIGNATURE"].toString().trimmed(),
            signature);
  // Employee 9's row has a blank signature, just like the new row before the save. Matching on
  // signature alone would have overwritten this row and turned its duration of 4 into 2.
  const std::vector<Row> other = RowsOf("TRANSACT", 9);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_DOUBLE_EQ(other[0].at("DURATION").toDouble(), 4.0);
  EXPECT_EQ(other[0].at("TRANS_HID").toInt(), 1);

  const size_t total = Rows("TRANSACT").size();
  // Nothing changed in between, so the repeated save must find the rows it wrote and add none.
  ASSERT_TRUE(module.SaveEmployeeDetails());
  EXPECT_EQ(Rows("TRANSACT").size(), total);
}

// Another module works on the same employee's absences after the window copied them out.
TEST_F(SaveEmployeeTest, KeepsWhatAnotherModuleDidMeanwhile) {
  AddEmployee(5, "E005", "Ann", "Smith");
  Add("TRANSACT", Absence(5, 1, "SIG-1", 1.0));
  Add("TRANSACT", Absence(5, 2, "SIG-2", 1.0));
  TDBFDataModule module;
  OpenWindowCopies(module, 5);

  // Meanwhile: a new absence 3, a new comment on absence 2, TAKEN of absence 1.
  Add("TRANSACT", Absence(5, 3, "SIG-OTHER", 3.0));
  {
    auto live = RoutineLibrary().NewDataTable("TRANSACT");
    live->Open();
    ASSERT_TRUE(live->Locate("SIGNATURE", {"SIG-2"}));
    live->Edit();
    live->FieldByName("COMMENTS").SetAsString("changed elsewhere");
    live->Post();
    ASSERT_TRUE(live->Locate("SIGNATURE", {"SIG-1"}));
    live->Edit();
    // Absence 1 is changed on both sides but in different columns: TAKEN here, DURATION in the
    // window. Both must survive, so the merge can't write back the whole row.
    live->FieldByName("TAKEN").SetAsString("N");
    live->Post();
  }
  // The window: its own absence 3, and a new duration for absence 1.
  AddTo(Temp(), copies_["TRANSACT"], Absence(5, 3, "", 2.0));
  {
    auto copy = CopyRow("TRANSACT", "TRANS_HID", 1);
    copy->Edit();
    copy->FieldByName("DURATION").SetAsFloat(0.5);
    copy->Post();
  }

  ASSERT_TRUE(module.SaveEmployeeDetails());

  // Two rows from the start, one added elsewhere and one from the window.
  EXPECT_EQ(RowsOf("TRANSACT", 5).size(), 4u);
  const Row other = Find("TRANSACT", 5, "SIGNATURE", "SIG-OTHER");
  ASSERT_FALSE(other.empty());
  EXPECT_EQ(other.at("TRANS_HID").toInt(), 3);
  EXPECT_DOUBLE_EQ(other.at("DURATION").toDouble(), 3.0);
  // The window's row is looked up by its duration, because the save gives it both a new number and
  // a signature.
  const Row mine = Find("TRANSACT", 5, "DURATION", 2);
  ASSERT_FALSE(mine.empty());
  EXPECT_EQ(mine.at("TRANS_HID").toInt(), 4);  // 3 was taken meanwhile
  // The signature is built from the final number 4, not from the 3 the row had in the window.
  EXPECT_TRUE(mine.at("SIGNATURE").toString().startsWith("5-4-"));
  // The window did not touch absence 2, so its older copy must not overwrite the comment.
  EXPECT_EQ(Find("TRANSACT", 5, "SIGNATURE", "SIG-2")["COMMENTS"].toString(), "changed elsewhere");
  const Row first = Find("TRANSACT", 5, "SIGNATURE", "SIG-1");
  EXPECT_DOUBLE_EQ(first.at("DURATION").toDouble(), 0.5);
  EXPECT_EQ(first.at("TAKEN").toString().trimmed(), "N");
}

TEST_F(SaveEmployeeTest, WithoutTheAbsencesRightTransactIsLeftAlone) {
  AddEmployee(5, "E005", "Ann", "Smith");
  Add("TRANSACT", Absence(5, 1, "SIG-1", 1.0));
  Add("EMPYEAR", {{"EMP_HID", 5}, {"YEAR_CODE", 1}, {"LEAVE", 20.0}});
  // The right is taken away before the module is created and the copies are made.
  LogOn(kRightPersonnel);
  TDBFDataModule module;
  OpenWindowCopies(module, 5);
  // The cursor is a temporary and ends with this statement, so the copy is free again for the next
  // line.
  CopyRow("TRANSACT", "TRANS_HID", 1)->Delete();
  AddTo(Temp(), copies_["TRANSACT"], Absence(5, 2, "", 2.0));
  AddTo(Temp(), copies_["EMPYEAR"], {{"EMP_HID", 5}, {"YEAR_CODE", 2}, {"LEAVE", 22.0}});

  ASSERT_TRUE(module.SaveEmployeeDetails());

  const std::vector<Row> absences = RowsOf("TRANSACT", 5);
  ASSERT_EQ(absences.size(), 1u);
  EXPECT_EQ(absences[0].at("SIGNATURE").toString().trimmed(), "SIG-1");
  // The holiday year added in the window is saved all the same: the missing right holds back
  // TRANSACT and not the tables merged with it.
  EXPECT_EQ(RowsOf("EMPYEAR", 5).size(), 2u);
}

// The employee row: a change of the window and one made elsewhere both stay;
// the audit row follows the post.
TEST_F(SaveEmployeeTest, UpdatesTheEmployeeColumnsTheWindowChanged) {
  AddEmployee(5, "E005", "Ann", "Smith");
  TDBFDataModule module;
  OpenWindowCopies(module, 5);
  {
    auto live = RoutineLibrary().NewDataTable("EMPLOYEE");
    live->Open();
    ASSERT_TRUE(live->Locate("EMP_HID", {5}));
    live->Edit();
    live->FieldByName("DAYSLEFT").SetAsFloat(12.5);  // the absence rules, elsewhere
    live->Post();
  }
  {
    auto copy = CopyRow("EMPLOYEE", "EMP_HID", 5);
    copy->Edit();
    copy->FieldByName("SURNAME").SetAsString("Jones");
    copy->Post();
  }

  ASSERT_TRUE(module.SaveEmployeeDetails());

  const std::vector<Row> employees = RowsOf("EMPLOYEE", 5);
  ASSERT_EQ(employees.size(), 1u);
  EXPECT_EQ(employees[0].at("SURNAME").toString().trimmed(), "Jones");
  // The window's copy still holds the 20 days from before, so a save of all columns would have
  // undone the 12.5.
  EXPECT_DOUBLE_EQ(employees[0].at("DAYSLEFT").toDouble(), 12.5);
  // The text carries the new surname, so it is built from the values being saved.
  EXPECT_EQ(AuditActions(), std::vector<QString>{"Updated Employee : E005 Ann Jones"});
}

TEST_F(SaveEmployeeTest, NoAuditRowWhenThePostFails) {
  AddEmployee(5, "E005", "Ann", "Smith");
  TDBFDataModule module;
  OpenWindowCopies(module, 5);
  auto other = RoutineLibrary().NewDataTable("EMPLOYEE");
  other->Open();
  ASSERT_TRUE(other->Locate("EMP_HID", {5}));
  other->Edit();  // another workstation holds the row's lock

  EXPECT_THROW(module.SaveEmployeeDetails(), data::EDatabaseError);
  EXPECT_TRUE(AuditActions().empty());

  // Gives up the row lock, after which the same module can repeat the save.
  other->Cancel();
  ASSERT_TRUE(module.SaveEmployeeDetails());
  // The window changed nothing here, yet the save posts the employee row and logs it. The single
  // entry also shows that the failed attempt left none behind.
  EXPECT_EQ(AuditActions(), std::vector<QString>{"Updated Employee : E005 Ann Smith"});
}

// A failure stops the merge; the save repeated afterwards adds nothing twice.
TEST_F(SaveEmployeeTest, RepeatsAFailedMergeSafely) {
  AddEmployee(5, "E005", "Ann", "Smith");
  Add("EMPLOC", {{"EMP_HID", 5}, {"LOC_HID", 1}, {"LOC_CODE", 1}});
  Add("EMPLOC", {{"EMP_HID", 5}, {"LOC_HID", 2}, {"LOC_CODE", 2}});
  Add("EMPREF", {{"EMP_HID", 5}, {"REF_HID", 1}, {"NAME", "old"}});
  TDBFDataModule module;
  OpenWindowCopies(module, 5);
  // The absence goes in without a signature, the case in which a repeated save could most easily
  // add the row a second time.
  AddTo(Temp(), copies_["TRANSACT"], Absence(5, 1, "", 1.0));
  CopyRow("EMPLOC", "LOC_HID", 2)->Delete();
  AddTo(Temp(), copies_["EMPLOC"], {{"EMP_HID", 5}, {"LOC_HID", 3}, {"LOC_CODE", 3}});
  {
    auto copy = CopyRow("EMPREF", "REF_HID", 1);
    copy->Edit();
    copy->FieldByName("NAME").SetAsString("new");
    copy->Post();
  }
  auto other = RoutineLibrary().NewDataTable("EMPLOC");
  other->Open();
  // Location 2 is the row the window has deleted, so holding its lock makes the merge fail in the
  // middle of EMPLOC.
  ASSERT_TRUE(other->Locate("LOC_HID", {2}));
  other->Edit();  // held elsewhere: the merge stops at its delete

  EXPECT_THROW(module.SaveEmployeeDetails(), data::EDatabaseError);
  EXPECT_EQ(RowsOf("EMPLOC", 5).size(), 3u);  // the new row went in before the failure
  other->Cancel();
  ASSERT_TRUE(module.SaveEmployeeDetails());

  EXPECT_EQ(RowsOf("TRANSACT", 5).size(), 1u);
  std::map<int, int> locations;
  for (const Row& r : RowsOf("EMPLOC", 5))
    locations[r.at("LOC_HID").toInt()] = r.at("LOC_CODE").toInt();
  // Location 2 is gone and 3 is there: the second attempt carried out the delete that had failed.
  EXPECT_EQ(locations, (std::map<int, int>{{1, 1}, {3, 3}}));
  // The referee's change arrives as well, so the repeated save goes on to the end.
  EXPECT_EQ(Find("EMPREF", 5, "REF_HID", 1)["NAME"].toString().trimmed(), "new");
}

// A new employee: the next EMP_HID, every dependent row with it.
TEST_F(SaveEmployeeTest, SavesANewEmployeeWithItsRows) {
  // An employee already exists, so the new number has to differ from a number in use.
  AddEmployee(7, "E007", "Bob", "Brown");
  TDBFDataModule module;
  OpenWindowCopies(module, 0);  // the window of a new employee copies nothing
  // This row sits in the shared table under number 0, the number the window's unsaved rows carry
  // too. It is added after the copying, so the window does not know it, and the save must not hand
  // it to the new employee.
  Add("EMPADDR", {{"EMP_HID", 0}, {"ADDR_TYPE", "HOME"}, {"ADDR1", "parked"}});
  AddTo(Temp(), copies_["EMPLOYEE"],
        {{"EMP_HID", 0},
         {"EMP_NUM", "E100"},
         {"FIRSTNAME", "Cara"},
         {"SURNAME", "New"},
         {"GRADE_CODE", 1},
         {"DEPT_CODE", 1},
         {"STAT_CODE", 1},
         {"GROUP_ID", 1}});
  AddTo(Temp(), copies_["TRANSACT"], Absence(0, 1, "", 1.0));
  AddTo(Temp(), copies_["EMPYEAR"], {{"EMP_HID", 0}, {"YEAR_CODE", 1}, {"LEAVE", 20.0}});
  AddTo(Temp(), copies_["EMPLOC"], {{"EMP_HID", 0}, {"LOC_HID", 1}, {"LOC_CODE", 2}});
  AddTo(Temp(), copies_["EMPREF"], {{"EMP_HID", 0}, {"REF_HID", 1}, {"NAME", "Ref"}});
  AddTo(Temp(), copies_["EMPDOCS"], {{"EMP_HID", 0}, {"DOC_HID", 1}, {"DOC_DESC", "Contract"}});
  AddTo(Temp(), copies_["EMPADDR"], {{"EMP_HID", 0}, {"ADDR_TYPE", "HOME"}, {"ADDR1", "1 Road"}});

  ASSERT_TRUE(module.SaveEmployeeDetails());

  // The save picks the number, so the test finds it through EMP_NUM, which was set in the window.
  int id = 0;
  for (Row& r : Rows("EMPLOYEE"))
    if (r["EMP_NUM"].toString().trimmed() == "E100") id = r["EMP_HID"].toInt();
  ASSERT_GT(id, 0);
  EXPECT_NE(id, 7);
  EXPECT_EQ(Rows("EMPLOYEE").size(), 2u);
  EXPECT_EQ(Find("EMPLOYEE", id, "EMP_NUM", "E100")["FIRSTNAME"].toString().trimmed(), "Cara");
  // The copy receives the new number too; with 0 left in it, the second save could take the
  // employee for new again.
  EXPECT_EQ(Find(copies_["EMPLOYEE"], id, "EMP_NUM", "E100", Temp())["EMP_HID"].toInt(), id);
  for (const char* file : {"TRANSACT", "EMPYEAR", "EMPLOC", "EMPREF", "EMPDOCS", "EMPADDR"})
    EXPECT_EQ(RowsOf(file, id).size(), 1u) << file;
  // The employee part of a signature is hexadecimal in capitals: 8 gives "8-1-", and 26 would give
  // "1A-1-".
  EXPECT_TRUE(RowsOf("TRANSACT", id)[0]
                  .at("SIGNATURE")
                  .toString()
                  .startsWith(QString::number(id, 16).toUpper() + "-1-"));
  EXPECT_EQ(RowsOf("EMPADDR", id)[0].at("ADDR1").toString().trimmed(), "1 Road");
  EXPECT_EQ(RowsOf("EMPADDR", 0)[0].at("ADDR1").toString().trimmed(), "parked");
  EXPECT_EQ(AuditActions(), std::vector<QString>{"Added Employee : E100 Cara New"});

  ASSERT_TRUE(module.SaveEmployeeDetails());  // the second save finds it by its id
  EXPECT_EQ(Rows("EMPLOYEE").size(), 2u);
  for (const char* file : {"TRANSACT", "EMPYEAR", "EMPLOC", "EMPREF", "EMPDOCS", "EMPADDR"})
    EXPECT_EQ(RowsOf(file, id).size(), 1u) << file;
}

// Addresses are matched on employee and type: changed, removed and added
// types; rows of other employees (and of none) stay as they are.
TEST_F(SaveEmployeeTest, MatchesAddressesOnEmployeeAndType) {
  AddEmployee(5, "E005", "Ann", "Smith");
  Add("EMPADDR", {{"EMP_HID", 5}, {"ADDR_TYPE", "HOME"}, {"ADDR1", "old home"}});
  Add("EMPADDR", {{"EMP_HID", 5}, {"ADDR_TYPE", "WORK"}, {"ADDR1", "old work"}});
  Add("EMPADDR", {{"EMP_HID", 0}, {"ADDR_TYPE", "HOME"}, {"ADDR1", "nobody's"}});
  Add("EMPADDR", {{"EMP_HID", 6}, {"ADDR_TYPE", "HOME"}, {"ADDR1", "neighbour"}});
  TDBFDataModule module;
  OpenWindowCopies(module, 5);
  // This type is in the shared table but not in the window's copy. The merge must not read that as
  // a removal, unlike WORK, which was copied and then deleted.
  Add("EMPADDR", {{"EMP_HID", 5}, {"ADDR_TYPE", "NOK"}, {"ADDR1", "added elsewhere"}});
  {
    auto copy = CopyRow("EMPADDR", "ADDR_TYPE", "HOME");
    copy->Edit();
    copy->FieldByName("ADDR1").SetAsString("new home");
    copy->Post();
    ASSERT_TRUE(copy->Locate("ADDR_TYPE", {"WORK"}));
    copy->Delete();
  }
  AddTo(Temp(), copies_["EMPADDR"], {{"EMP_HID", 5}, {"ADDR_TYPE", "POST"}, {"ADDR1", "box 1"}});

  ASSERT_TRUE(module.SaveEmployeeDetails());

  EXPECT_EQ(Find("EMPADDR", 5, "ADDR_TYPE", "HOME")["ADDR1"].toString().trimmed(), "new home");
  EXPECT_TRUE(Find("EMPADDR", 5, "ADDR_TYPE", "WORK").empty());
  EXPECT_EQ(Find("EMPADDR", 5, "ADDR_TYPE", "POST")["ADDR1"].toString().trimmed(), "box 1");
  EXPECT_EQ(Find("EMPADDR", 5, "ADDR_TYPE", "NOK")["ADDR1"].toString().trimmed(),
            "added elsewhere");
  EXPECT_EQ(Find("EMPADDR", 0, "ADDR_TYPE", "HOME")["ADDR1"].toString().trimmed(), "nobody's");
  EXPECT_EQ(Find("EMPADDR", 6, "ADDR_TYPE", "HOME")["ADDR1"].toString().trimmed(), "neighbour");
  // Four rows at the start, NOK added elsewhere, WORK removed and POST added make five.
  EXPECT_EQ(Rows("EMPADDR").size(), 5u);

  ASSERT_TRUE(module.SaveEmployeeDetails());
  EXPECT_EQ(Rows("EMPADDR").size(), 5u);
}

// Holiday years, locations, referees and documents: removed, changed and new
// rows, while another module added a row for the same employee.
struct SubKeyCase {
  const char* file;
  // The column that tells one employee's rows apart. It is unique within the employee and not
  // across the table: employees 5 and 6 both have a row 1.
  const char* sub_key;
  // The column whose value the tests change and compare. It may be text or a number in the table,
  // so the tests store small integers and read them back with toInt.
  const char* text_column;
};

// Joins the save fixture with a table description, so that the tests below run once for each table
// listed in the instantiation.
class SubKeyMergeTest : public SaveEmployeeTest,
                        public ::testing::WithParamInterface<SubKeyCase> {};

TEST_P(SubKeyMergeTest, MergesRowsAndKeepsOthers) {
  const SubKeyCase c = GetParam();
  // The values are chosen so that a result shows where it came from: 1 and 2 are stored first, 11
  // and 44 come from the window, 33 from the other module and 61 from employee 6.
  const auto row = [&](int emp_hid, int sub, const QVariant& value) {
    Row r{{"EMP_HID", emp_hid}, {c.sub_key, sub}};
    r[c.text_column] = value;
    return r;
  };
  AddEmployee(5, "E005", "Ann", "Smith");
  Add(c.file, row(5, 1, 1));
  Add(c.file, row(5, 2, 2));
  Add(c.file, row(6, 1, 61));
  TDBFDataModule module;
  OpenWindowCopies(module, 5);
  Add(c.file, row(5, 3, 33));  // another module, meanwhile
  {
    auto copy = CopyRow(c.file, c.sub_key, 1);
    copy->Edit();
    copy->FieldByName(c.text_column).SetAsVariant(11);
    copy->Post();
    ASSERT_TRUE(copy->Locate(c.sub_key, {2}));
    copy->Delete();
  }
  AddTo(Temp(), copies_[c.file], row(5, 4, 44));

  ASSERT_TRUE(module.SaveEmployeeDetails());

  const std::vector<Row> rows = RowsOf(c.file, 5);
  std::map<int, int> by_key;
  for (const Row& r : rows) by_key[r.at(c.sub_key).toInt()] = r.at(c.text_column).toInt();
  // Row 1 went from 1 to 11, row 2 was removed, row 3 was added elsewhere and stays, and row 4 is
  // the window's new one.
  EXPECT_EQ(by_key, (std::map<int, int>{{1, 11}, {3, 33}, {4, 44}}));
  EXPECT_EQ(RowsOf(c.file, 6).size(), 1u);
}

// The window's new row takes a number someone else took meanwhile: it gets the next one.
TEST_P(SubKeyMergeTest, RenumbersOrTakesOverAClashingNewRow) {
  const SubKeyCase c = GetParam();
  AddEmployee(5, "E005", "Ann", "Smith");
  TDBFDataModule module;
  OpenWindowCopies(module, 5);
  // Both rows claim number 1 for employee 5. The value tells them apart: 1 is the other module's
  // and 2 the window's.
  Row theirs{{"EMP_HID", 5}, {c.sub_key, 1}, {c.text_column, 1}};
  Row mine{{"EMP_HID", 5}, {c.sub_key, 1}, {c.text_column, 2}};
  Add(c.file, theirs);
  AddTo(Temp(), copies_[c.file], mine);

  ASSERT_TRUE(module.SaveEmployeeDetails());

  std::map<int, int> by_key;
  for (const Row& r : RowsOf(c.file, 5))
    by_key[r.at(c.sub_key).toInt()] = r.at(c.text_column).toInt();
  // A holiday year's code says which year is meant, so it can't be renumbered and the window's
  // value 2 replaces the 1. In the other tables the number is just a counter: the other module's
  // row keeps 1 and the window's row moves to 2.
  if (QLatin1String(c.sub_key) == QLatin1String("YEAR_CODE"))
    EXPECT_EQ(by_key, (std::map<int, int>{{1, 2}}));  // one row per holiday year: the window's
  else
    EXPECT_EQ(by_key, (std::map<int, int>{{1, 1}, {2, 2}}));
}

// The last argument names the runs after their table, which makes a failure easy to place. Such
// names must be unique and may hold no blanks.
INSTANTIATE_TEST_SUITE_P(Tables, SubKeyMergeTest,
                         ::testing::Values(SubKeyCase{"EMPYEAR", "YEAR_CODE", "LEAVE"},
                                           SubKeyCase{"EMPLOC", "LOC_HID", "LOC_CODE"},
                                           SubKeyCase{"EMPREF", "REF_HID", "PHONE"},
                                           SubKeyCase{"EMPDOCS", "DOC_HID", "DOC_DESC"}),
                         [](const auto& info) { return std::string(info.param.file); });

TEST_F(SaveEmployeeTest, WithoutEmpDocsTheOtherTablesAreMerged) {
  // The file goes before the module is created, so OpenWindowCopies finds no documents table to
  // copy.
  RemoveEmpDocs();
  ASSERT_FALSE(QFile::exists(data_dir_ + "EMPDOCS.DBF"));
  AddEmployee(5, "E005", "Ann", "Smith");
  TDBFDataModule module;
  OpenWindowCopies(module, 5);
  AddTo(Temp(), copies_["EMPREF"], {{"EMP_HID", 5}, {"REF_HID", 1}, {"NAME", "Ref"}});
  ASSERT_TRUE(module.SaveEmployeeDetails());
  EXPECT_EQ(RowsOf("EMPREF", 5).size(), 1u);
}

// The delete cascade of the employee list.
class DeleteEmployeeTest : public SaveEmployeeTest {
 protected:
  // Employees 5 and 6 get the same set of rows. The tests delete 5, and 6 shows whether the
  // cascade reaches too far.
  void SetUp() override {
    SaveEmployeeTest::SetUp();
    // with_docs_ is read here, so a derived class has to set it in its constructor. The files are
    // removed before the loop, which then adds no document rows.
    if (!with_docs_) RemoveEmpDocs();
    for (int id : {5, 6}) {
      AddEmployee(id, QString("E00%1").arg(id), "Ann", id == 5 ? "Smith" : "Other");
      Add("TRANSACT", Absence(id, 1, QString("SIG-%1").arg(id), 1.0));
      Add("TSHEET",
          {{"EMP_HID", id}, {"WORK_DATE", QDate(2024, 3, 4)}, {"JOB_CODE", 1}, {"HOURS", 7.5}});
      Add("EMPYEAR", {{"EMP_HID", id}, {"YEAR_CODE", 1}, {"LEAVE", 20.0}});
      Add("EMPADDR", {{"EMP_HID", id}, {"ADDR_TYPE", "HOME"}, {"ADDR1", "x"}});
      // A second address makes the cascade delete more than one row from a table.
      Add("EMPADDR", {{"EMP_HID", id}, {"ADDR_TYPE", "WORK"}, {"ADDR1", "y"}});
      Add("EMPREF", {{"EMP_HID", id}, {"REF_HID", 1}, {"NAME", "r"}});
      Add("EMPLOC", {{"EMP_HID", id}, {"LOC_HID", 1}, {"LOC_CODE", 1}});
      if (with_docs_) Add("EMPDOCS", {{"EMP_HID", id}, {"DOC_HID", 1}, {"DOC_DESC", "d"}});
    }
  }
  // Deletes employee 5 through the employee list's query.
  void DeleteFromList(TDBFDataModule& module) {
    // The delete goes through the module's query and not a bare cursor, so the question, the
    // checks and the cascade all take part.
    module.qryEmpPerson.Open();
    ASSERT_TRUE(module.qryEmpPerson.Locate("EMP_HID", {5}));
    module.qryEmpPerson.Delete();
  }
  std::vector<QString> Files() const {
    // EMPLOYEE is left out because the tests check it on its own. EMPDOCS is listed only when it
    // exists, as the callers open each file named here.
    std::vector<QString> files{"TRANSACT", "TSHEET", "EMPYEAR", "EMPADDR", "EMPREF", "EMPLOC"};
    if (with_docs_) files.push_back("EMPDOCS");
    return files;
  }
  bool with_docs_ = true;
};

TEST_F(DeleteEmployeeTest, DeletesTheEmployeeFromEveryTable) {
  // The owner is declared before the module, so it is destroyed after it and the pointer stays
  // valid for the module's whole life.
  Owner owner;
  TDBFDataModule module(&owner);
  DeleteFromList(module);

  EXPECT_EQ(dialogs_.Texts(), std::vector<QString>{"Delete Ann Smith ?"});
  EXPECT_TRUE(RowsOf("EMPLOYEE", 5).empty());
  for (const QString& file : Files()) {
    EXPECT_TRUE(RowsOf(file, 5).empty()) << file.toStdString();
    EXPECT_FALSE(RowsOf(file, 6).empty()) << file.toStdString();
  }
  EXPECT_EQ(RowsOf("EMPLOYEE", 6).size(), 1u);
  EXPECT_EQ(AuditActions(), std::vector<QString>{"Deleted Employee : E005 Ann Smith"});
}

class DeleteWithoutDocsTest : public DeleteEmployeeTest {
 protected:
  // SetUp runs after the constructor, so the flag is in place when the base class decides about
  // EMPDOCS.
  DeleteWithoutDocsTest() { with_docs_ = false; }
};

TEST_F(DeleteWithoutDocsTest, DeletesFromTheOtherTables) {
  ASSERT_FALSE(QFile::exists(data_dir_ + "EMPDOCS.DBF"));
  // No owner is passed, and the delete is expected to work without one.
  TDBFDataModule module;
  DeleteFromList(module);
  EXPECT_TRUE(RowsOf("EMPLOYEE", 5).empty());
  for (const QString& file : Files()) EXPECT_TRUE(RowsOf(file, 5).empty()) << file.toStdString();
}

TEST_F(DeleteEmployeeTest, RefusalsDeleteNothing) {
  struct Case {
    const char* name;
    Answer answer;
    int open_window;
    bool delete_enabled;
    // The number of dialogs expected. An open window refuses the delete before anything is shown,
    // while the other two cases show one dialog each.
    size_t questions;
  };
  // The cases share one set of data. That works because a refusal must leave all of it in place,
  // and the checks at the end of each round confirm it.
  const Case cases[] = {
      {"answered No", Answer::No, 0, true, 1},
      {"window open on the employee", Answer::Yes, 5, true, 0},
      {"delete button disabled", Answer::Yes, 0, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The dialogs belong to the fixture and would otherwise carry the texts of the previous case
    // into this count.
    dialogs_.shown.clear();
    dialogs_.default_answer = c.answer;
    windows_.open = c.open_window;
    Owner owner;
    owner.delete_enabled = c.delete_enabled;
    TDBFDataModule module(&owner);
    // The refusal leaves Delete as an EAbort, which passes through the helper to this check.
    EXPECT_THROW(DeleteFromList(module), data::EAbort);
    EXPECT_EQ(dialogs_.shown.size(), c.questions);
    EXPECT_EQ(RowsOf("EMPLOYEE", 5).size(), 1u);
    for (const QString& file : Files()) EXPECT_FALSE(RowsOf(file, 5).empty()) << file.toStdString();
    EXPECT_TRUE(AuditActions().empty());
  }
}

}  // namespace
}  // namespace core
