// The data module frame: every component opens on a new data directory, two
// modules keep their own cursors, the server type chosen before each open,
// and the calculated and lookup columns.
#include <gtest/gtest.h>

#include <QFile>

#include "core/dmDBF.h"
#include "core/dmDBFMain.h"
#include "fixture.h"
#include "xbase/xbase.h"

namespace core {
namespace {

using testing::DataDirTest;

// Runs the data module against real files: each test writes its rows into the fixture's data
// directory, builds one or two modules, opens the components under test and reads the results
// through FieldByName. The rows a component reads are in the file before that component opens.
// Calculated and lookup columns join several tables of one module, so a test opens the source
// tables or relies on the main table's open to bring them up. Work tables live in temp_dir_ and
// are created from TimeSheetWorkTable before tblTempTS is pointed at them.
class DmDbfTest : public DataDirTest {
 protected:
};

TEST_F(DmDbfTest, EveryTableComponentOpensInItsOrder) {
  TDBFDataModule module;
  for (data::Table* table : module.Tables()) {
    // Made at run time by the time sheet and the import.
    if (table == &module.tblTempTS || table == &module.tblimErrors) continue;
    SCOPED_TRACE(table->Name().toStdString());
    // Captured before Open, so the comparison after it shows whether opening kept the preset
    // order. An empty name means the component has no preset index, and the tag check is skipped.
    const QString order = table->IndexName();
    EXPECT_EQ(table->DatabaseName(), data_dir_);
    ASSERT_NO_THROW(table->Open());
    EXPECT_EQ(table->IndexName(), order);
    if (!order.isEmpty()) {
      EXPECT_TRUE(table->IndexNames().contains(order));
    }
    // These five tables may hold rows in a new data directory, so they pass whether empty or not.
    // Every other table in the loop must start empty.
    EXPECT_TRUE(table->IsEmpty() || table == &module.tblSetup || table == &module.tblNextNo ||
                table == &module.tblIFiles || table == &module.tblEmField ||
                table == &module.tblImpField);
  }
  EXPECT_EQ(module.tblEmployee.IndexName(), "EMP_NUM");
  EXPECT_EQ(module.tblTransaction.IndexName(), "EMP_HID");
  EXPECT_EQ(module.tblCheck.IndexName(), "EMP_HID2");
  EXPECT_EQ(module.ValidateFields, 1);  // set by the absence table's open
  for (data::Query* query :
       {&module.qryEmpPerson, &module.qryViewRequests, &module.qryResponsible}) {
    SCOPED_TRACE(query->Name().toStdString());
    ASSERT_NO_THROW(query->Open());
    EXPECT_TRUE(query->IsEmpty());
  }
  EXPECT_TRUE(module.qryEmpPerson.IsLive());
}

// While a module has a table open nobody can take it exclusively; once the
// module is gone, every file is free again.
TEST_F(DmDbfTest, DestroyClosesEveryComponent) {
  // The probe's table is owned by a local pointer, so the exclusive hold ends when the lambda
  // returns and cannot block the next probe.
  auto exclusive = [&](const char* file) {
    std::unique_ptr<xbase::Table> table;
    return xbase::Table::Open((data_dir_ + file).toStdString(), xbase::OpenMode::kExclusive, &table)
        .ok();
  };
  // Held by pointer so that reset() can destroy the module in mid-test, with the probes running
  // before and after.
  auto module = std::make_unique<TDBFDataModule>();
  module->tblEmployee.Open();
  module->tblTransCode.Open();
  module->qryViewRequests.Open();
  EXPECT_FALSE(exclusive("EMPLOYEE.DBF"));
  EXPECT_FALSE(exclusive("TRANSCOD.DBF"));
  module.reset();
  EXPECT_TRUE(exclusive("EMPLOYEE.DBF"));
  EXPECT_TRUE(exclusive("TRANSCOD.DBF"));
  // TRANSACT.DBF is tried only after the module is gone, so this shows that the module left no
  // hold on it, not that the open query had one.
  EXPECT_TRUE(exclusive("TRANSACT.DBF"));
}

TEST_F(DmDbfTest, TwoModulesKeepIndependentCursors) {
  for (int code = 1; code <= 3; ++code)
    AddRow("DEPTHEAD.DBF", {{"DEPT_CODE", code}, {"DEPT_DESC", QString("Dept %1").arg(code)}});
  TDBFDataModule first, second;
  first.tblDeptHead.Open();
  second.tblDeptHead.Open();
  first.tblDeptHead.First();
  second.tblDeptHead.Last();
  first.tblDeptHead.Next();
  // The first module goes from code 1 to 2 while the second stays on code 3 from Last(). A cursor
  // shared between the modules would give both the same row.
  EXPECT_EQ(first.tblDeptHead.FieldByName("DEPT_CODE").AsInteger(), 2);
  EXPECT_EQ(second.tblDeptHead.FieldByName("DEPT_CODE").AsInteger(), 3);
  // The range 1 to 1 leaves one of the three rows in the second module. The first must still count
  // 3, so a range belongs to one component and not to the file.
  second.tblDeptHead.SetRange({1}, {1});
  EXPECT_EQ(second.tblDeptHead.RecordCount(), 1);
  EXPECT_EQ(first.tblDeptHead.RecordCount(), 3);

  // Two employee lists.
  for (int id = 1; id <= 3; ++id)
    AddRow("EMPLOYEE.DBF",
           {{"EMP_HID", id}, {"EMP_NUM", QString("0000%1").arg(id)}, {"GROUP_ID", 1}});
  // The same proof for a query: the first module ends on id 3, the second steps from id 1 to 2.
  first.qryEmpPerson.Open();
  second.qryEmpPerson.Open();
  first.qryEmpPerson.Last();
  second.qryEmpPerson.First();
  second.qryEmpPerson.Next();
  EXPECT_EQ(first.qryEmpPerson.FieldByName("EMP_HID").AsInteger(), 3);
  EXPECT_EQ(second.qryEmpPerson.FieldByName("EMP_HID").AsInteger(), 2);
}

TEST_F(DmDbfTest, TemporaryTablesOpenLocallyEvenWithTheRemoteMarker) {
  // The marker is created and closed without content, so its presence alone must turn
  // UseRemoteServer on. It has to exist before ResetGlobals, whose result is checked right after.
  QFile marker(data_dir_ + "USEADS.SET");
  ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
  marker.close();
  TGlobals& globals = ResetGlobals();
  ASSERT_TRUE(globals.UseRemoteServer);
  TDBFMainDataModule& connection = *globals.MainDataModule;

  // The work file is created with its extension, while the module below opens it as "_T1A2F", so
  // both spellings must reach the same file.
  data::Table work;
  work.SetDatabaseName(temp_dir_);
  work.SetTableName("_T1A2F.DBF");
  work.CreateTable(TimeSheetWorkTable().FieldList());

  TDBFDataModule module;
  module.tblDeptHead.Open();
  // The server type is read straight after each open: Remote for the data directory, Local for the
  // temporary table, then Remote again. The last step shows that Local does not stick to the
  // connection after a temporary table has been opened.
  EXPECT_EQ(connection.ServerType(), ServerType::Remote);
  module.tblTempTS.SetDatabaseName(temp_dir_);
  module.tblTempTS.SetTableName("_T1A2F");
  module.tblTempTS.Open();
  EXPECT_EQ(connection.ServerType(), ServerType::Local);
  module.tblGrade.Open();
  EXPECT_EQ(connection.ServerType(), ServerType::Remote);

  // The marker goes first, then the globals are rebuilt. The earlier connection reference is not
  // used past this point.
  ASSERT_TRUE(QFile::remove(data_dir_ + "USEADS.SET"));
  TDBFMainDataModule& local = *ResetGlobals().MainDataModule;
  // Remote is forced by hand as a wrong starting value, so finding Local afterwards proves that
  // the open itself set the type.
  local.SetServerType(ServerType::Remote);
  TDBFDataModule plain;
  plain.tblGrade.Open();
  EXPECT_EQ(local.ServerType(), ServerType::Local);
}

TEST_F(DmDbfTest, EmployeeNameDepartmentAndGradeAreCalculated) {
  AddRow("DEPTHEAD.DBF", {{"DEPT_CODE", 4}, {"DEPT_DESC", "Accounts"}});
  AddRow("DEPTHEAD.DBF", {{"DEPT_CODE", 5}, {"DEPT_DESC", "Sales"}});
  AddRow("GRADES.DBF", {{"GRADE_CODE", 2}, {"GRADE_DESC", "Clerk"}});
  // Departments 4 and 5 and grade 2 are the only codes with a row. Code 9, code 7 and code 0 must
  // give empty descriptions, not an error or the text of a neighbouring row. A missing first name
  // or surname must leave no stray space in the full name.
  const struct {
    const char* num;
    const char* first;
    const char* surname;
    int dept;
    int grade;
    const char* full_name;
    const char* dept_desc;
    const char* grade_desc;
  } cases[] = {
      {"00001", "Ann", "Lee", 5, 2, "Ann Lee", "Sales", "Clerk"},
      {"00002", "", "Moss", 9, 7, "Moss", "", ""},  // codes matching nothing
      {"00003", "Bo", "", 0, 0, "Bo", "", ""},      // 0 means none
      {"00004", "Cy", "Day", 4, 2, "Cy Day", "Accounts", "Clerk"},
  };
  for (const auto& c : cases)
    AddRow("EMPLOYEE.DBF", {{"EMP_NUM", c.num},
                            {"FIRSTNAME", c.first},
                            {"SURNAME", c.surname},
                            {"DEPT_CODE", c.dept},
                            {"GRADE_CODE", c.grade}});
  TDBFDataModule module;
  // Only tblEmployee is opened by the test, yet tblGrade and tblDeptHead are read below, so this
  // open must bring both of them up.
  module.tblEmployee.Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.num);
    // The key is matched against EMP_NUM, the preset order of this table, and is passed as text
    // because of the leading zeros.
    ASSERT_TRUE(module.tblEmployee.FindKey({QString(c.num)}));
    EXPECT_EQ(module.tblEmployee.FieldByName("FullName").AsString(), c.full_name);
    EXPECT_EQ(module.tblEmployee.FieldByName("DeptDesc").AsString(), c.dept_desc);
    EXPECT_EQ(module.tblEmployee.FieldByName("GradeDesc").AsString(), c.grade_desc);
  }
  // The grade cursor stands on the current employee's grade.
  ASSERT_TRUE(module.tblEmployee.FindKey({QString("00001")}));
  EXPECT_EQ(module.tblGrade.FieldByName("GRADE_CODE").AsInteger(), 2);
  // The loop ended on employee 00004 in Accounts. Going back to 00001 must move the department
  // cursor to Sales without a calculated column being read first.
  EXPECT_EQ(module.tblDeptHead.FieldByName("DEPT_DESC").AsString(), "Sales");

  // The SQL is replaced before the open, and the calculated FullName has to survive that. The
  // first row is employee 00001.
  module.qryEmpPerson.SetSQL(QStringLiteral("select * from employee"));
  module.qryEmpPerson.Open();
  EXPECT_EQ(module.qryEmpPerson.FieldByName("FullName").AsString(), "Ann Lee");
}

TEST_F(DmDbfTest, AbsenceStatusAndLookups) {
  AddRow("TRANSCOD.DBF",
         {{"TRANS_CODE", 3}, {"DESCRIPT", "Annual Leave"}, {"DEDUCTABLE", "D"}, {"LINKTO", "AL"}});
  AddRow("PERIOD.DBF", {{"PRD_CODE", 1}, {"PRD_DESC", "Half Day"}, {"ABBREVIATE", "HALF"}});
  // Only the listed letters have a status text. "UX" counts as approved like "U", while "Y" and an
  // empty value give an empty status.
  const struct {
    const char* taken;
    const char* status;
  } cases[] = {{"A", "Awaiting Approval"},
               {"U", "Approved"},
               {"UX", "Approved"},
               {"N", "Not Taken"},
               {"R", "Rejected"},
               {"Y", ""},
               {"", ""}};
  // The counter doubles as TRANS_HID, so case n becomes absence n. Only absence 1 gets a period
  // code; the others carry 0, which matches no period.
  int id = 0;
  for (const auto& c : cases)
    AddRow("TRANSACT.DBF", {{"EMP_HID", 1},
                            {"TRANS_HID", ++id},
                            {"TRANS_CODE", 3},
                            {"PRD_CODE", id == 1 ? 1 : 0},
                            {"TAKEN", c.taken}});
  TDBFDataModule module;
  // Descript and LinkTo come from the TRANSCOD row and PeriodAbbrev from the PERIOD row, so both
  // tables are open before the absences are read.
  module.tblTransCode.Open();
  module.tblPeriod.Open();
  // The preset order is EMP_HID. This one is set before the open because FindKey below searches by
  // employee and absence number together.
  module.tblTransaction.SetIndexName("EMP_HID2");
  module.tblTransaction.Open();
  // Restarted so that the second loop meets the same absence numbers in the same order as the rows
  // were written.
  id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.taken);
    ASSERT_TRUE(module.tblTransaction.FindKey({1, ++id}));
    EXPECT_EQ(module.tblTransaction.FieldByName("Status").AsString(), c.status);
    EXPECT_EQ(module.tblTransaction.FieldByName("Descript").AsString(), "Annual Leave");
    EXPECT_EQ(module.tblTransaction.FieldByName("LinkTo").AsString(), "AL");
    EXPECT_EQ(module.tblTransaction.FieldByName("PeriodAbbrev").AsString(), id == 1 ? "HALF" : "");
  }
  EXPECT_EQ(module.tblTransaction.FieldByName("DURATION").DisplayLabel(), "Days");

  // The pending requests: the one row with status "A", with its lookups.
  AddRow("EMPLOYEE.DBF", {{"EMP_HID", 1}, {"FIRSTNAME", "Ann"}, {"SURNAME", "Lee"}});
  module.tblEmployee.Open();
  module.qryViewRequests.Open();
  ASSERT_EQ(module.qryViewRequests.RecordCount(), 1);
  EXPECT_EQ(module.qryViewRequests.FieldByName("TRANS_HID").AsInteger(), 1);
  EXPECT_EQ(module.qryViewRequests.FieldByName("Description").AsString(), "Annual Leave");
  EXPECT_EQ(module.qryViewRequests.FieldByName("Employee").AsString(), "Ann Lee");
  EXPECT_EQ(module.qryViewRequests.FieldByName("PrdDesc").AsString(), "Half Day");
}

TEST_F(DmDbfTest, ResponsibleListsCurrentEmployeesWithTheirDepartment) {
  AddRow("DEPTHEAD.DBF", {{"DEPT_CODE", 1}, {"DEPT_DESC", "Sales"}});
  AddRow("EMPLOYEE.DBF",
         {{"EMP_HID", 1}, {"FIRSTNAME", "Zoe"}, {"SURNAME", "Adams"}, {"DEPT_CODE", 1}});
  // Brown has an END_DATE and must be missing from the list, although his department exists.
  AddRow("EMPLOYEE.DBF", {{"EMP_HID", 2},
                          {"FIRSTNAME", "Al"},
                          {"SURNAME", "Brown"},
                          {"DEPT_CODE", 1},
                          {"END_DATE", QDate(2020, 5, 1)}});
  AddRow("EMPLOYEE.DBF",
         {{"EMP_HID", 3}, {"FIRSTNAME", "Bea"}, {"SURNAME", "Adams"}, {"DEPT_CODE", 1}});
  // Cole is still employed but has no department code, and he too must be missing from the list.
  AddRow("EMPLOYEE.DBF", {{"EMP_HID", 4}, {"FIRSTNAME", "Cy"}, {"SURNAME", "Cole"}});
  TDBFDataModule module;
  module.qryResponsible.Open();
  QStringList rows;
  for (module.qryResponsible.First(); !module.qryResponsible.Eof(); module.qryResponsible.Next())
    rows << module.qryResponsible.FieldByName("FullName").AsString() + "/" +
                module.qryResponsible.FieldByName("DEPT_DESC").AsString();
  // Zoe was written before Bea, so the expected order comes from the names and not from the order
  // of the records.
  EXPECT_EQ(rows, (QStringList{"Bea Adams/Sales", "Zoe Adams/Sales"}));
}

TEST_F(DmDbfTest, LookupsOfTheEmployeeNameAndTheMappingTables) {
  AddRow("EMPLOYEE.DBF", {{"EMP_HID", 8}, {"FIRSTNAME", "Ann"}, {"SURNAME", "Lee"}});
  AddRow("SECGRP.DBF", {{"GROUP_ID", 1}, {"DESCRIPT", "Everyone"}});
  AddRow("SECEMP.DBF", {{"GROUP_ID", 1}, {"EMP_HID", 8}});
  AddRow("DEPTHEAD.DBF", {{"DEPT_CODE", 5}, {"DEPT_DESC", "Sales"}});
  AddRow("IMDEPT.DBF", {{"DEPT_IN", "SLS"}, {"IN_USE", "Y"}, {"DUMP", "N"}, {"DEPT_OUT", 5}});
  TDBFDataModule module;
  module.tblEmployee.Open();
  module.tblSecGroup.Open();  // the members are a detail of the group
  module.tblSecEmp.Open();
  EXPECT_EQ(module.tblSecEmp.FieldByName("FullName").AsString(), "Ann Lee");

  // DEPT_OUT 5 is turned into "Sales" through this table, so it is opened before the mapping
  // table.
  module.tblDeptHead.Open();
  module.tblimDept.Open();
  // The translation reads the mapping tables by position.
  const QStringList expected{"DEPT_IN", "Descript", "IN_USE", "DUMP", "DEPT_OUT"};
  // A failed count stops the test here, before the loop below asks for a position that does not
  // exist. Descript is no column of the written row, yet it must sit at position 1 among the
  // file's own columns.
  ASSERT_EQ(module.tblimDept.FieldCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(module.tblimDept.FieldAt(i).FieldName(), expected[i]);
  EXPECT_EQ(module.tblimDept.FieldAt(1).AsString(), "Sales");
}

TEST_F(DmDbfTest, TimeSheetTotalSumsTheDays) {
  data::Table work;
  work.SetDatabaseName(temp_dir_);
  work.SetTableName("_T0001.DBF");
  work.CreateTable(TimeSheetWorkTable().FieldList());
  TDBFDataModule module;
  module.tblTempTS.SetDatabaseName(temp_dir_);
  module.tblTempTS.SetTableName("_T0001.DBF");
  module.tblTempTS.Open();
  // The row is never posted, so Total must follow the edit buffer. Days left unset count as
  // nothing: 7.5 + 0.25 + 2 = 9.75.
  module.tblTempTS.Append();
  module.tblTempTS.FieldByName("DAY1").SetAsFloat(7.5);
  module.tblTempTS.FieldByName("DAY3").SetAsFloat(0.25);
  module.tblTempTS.FieldByName("DAY7").SetAsFloat(2);
  EXPECT_DOUBLE_EQ(module.tblTempTS.FieldByName("Total").AsFloat(), 9.75);
  EXPECT_EQ(module.tblTempTS.FieldByName("DAY2").DisplayLabel(), "Tue");
}

#ifdef KIV_PEERS
// Rows posted through the module keep the tags built from IFILES in order, as
// an independent reader of the .CDX sees them.
TEST_F(DmDbfTest, AbsenceTagsAreReadableByAnotherReader) {
  // Employees and dates are mixed on purpose: the file order differs from the tag order, so
  // reading the records in sequence cannot pass.
  const struct {
    int emp;
    QDate start;
  } rows[] = {{12, QDate(2024, 3, 3)},
              {3, QDate(2024, 5, 1)},
              {12, QDate(2024, 1, 1)},
              {3, QDate(2023, 12, 31)},
              {12, QDate(2024, 2, 9)}};
  // Rows written straight into the file: the absence rules are not under test here.
  data::Table transact;
  transact.SetDatabaseName(data_dir_);
  transact.SetTableName("TRANSACT.DBF");
  transact.Open();
  int trans = 0;
  for (const auto& r : rows) {
    transact.Append();
    transact.FieldByName("EMP_HID").SetAsInteger(r.emp);
    transact.FieldByName("TRANS_HID").SetAsInteger(++trans);
    transact.FieldByName("START_DATE").SetAsDate(r.start);
    transact.Post();
  }
  // Closed before the script starts, so the other reader meets files that this table no longer
  // holds open.
  transact.Close();
  // Each path is wrapped in single quotes, so the shell passes it as one argument even with spaces
  // in it. The last two arguments name the columns the script prints, joined by a tab.
  const std::string command =
      std::string(KIV_PEERS) + "/cdx_peer.pl '" +
      (data_dir_ + "TRANSACT.DBF' '" + data_dir_ + "TRANSACT.CDX' EMP_HID char EMP_HID START_DATE")
          .toStdString();
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[1024];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // The pipe was read to its end first, so the script cannot hang on a full pipe. pclose waits for
  // it and reports a nonzero exit here.
  EXPECT_EQ(pclose(pipe), 0);
  // Order is by employee, then by start date. Employee 3 must come before 12, which a comparison
  // of unpadded text would reverse.
  EXPECT_EQ(
      QString::fromStdString(out).split('\n', Qt::SkipEmptyParts),
      (QStringList{"3\t20231231", "3\t20240501", "12\t20240101", "12\t20240209", "12\t20240303"}));
}
#endif

}  // namespace
}  // namespace core
