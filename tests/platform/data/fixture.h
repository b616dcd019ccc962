// Fixture data directories for the data-set tests: real .DBF/.CDX files made
// and checked through the engine itself (independently of the layer tested).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QString>

#include "data/data.h"
#include "xbase/xbase.h"

namespace data::test {

using Values = std::vector<std::pair<std::string, std::string>>;

// Builds a temporary directory of tables through the xbase engine and deletes it again at the end.
// Create, Add and Rows each open the file anew and close it on return, so a test can check on disk
// what the data layer wrote. MakeStandard fills in the rows that the tests take their expected
// values from, and OpenTable opens one of those tables through the layer under test. Record order
// and index order differ for the absences on purpose of comparison: Rows gives the first, an
// indexed Table the second.
class DataDir {
 public:
  DataDir() {
    // mkdtemp writes the unique name over the X's, so it needs a writable array. The pointer it
    // returns leads into that array, and assigning it to dir_ copies the text before the array
    // goes.
    char tmpl[] = "/tmp/data_test_XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  ~DataDir() {
    // The overload with an error code does not throw when a file cannot be removed; an exception
    // leaving a destructor would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Two copies would both delete the same directory.
  DataDir(const DataDir&) = delete;
  DataDir& operator=(const DataDir&) = delete;

  QString path() const { return QString::fromStdString(dir_); }
  std::string File(const std::string& table) const { return dir_ + "/" + table + ".DBF"; }

  // A table from the engine's field-list text, with (name, expression) tags.
  void Create(const std::string& table, const std::string& fields, const Values& tags = {}) const {
    std::vector<xbase::FieldDef> defs;
    // ASSERT macros need a function returning void and leave only that function: after a failure
    // here the test is marked failed but goes on.
    ASSERT_TRUE(xbase::ParseFieldList(fields, &defs).ok()) << fields;
    ASSERT_TRUE(xbase::Table::Create(File(table), defs).ok());
    if (tags.empty()) return;
    std::unique_ptr<xbase::Table> t;
    // The table is opened again, exclusively, to add the tags. It has no rows yet; those come
    // later through Add.
    ASSERT_TRUE(xbase::Table::Open(File(table), xbase::OpenMode::kExclusive, &t).ok());
    for (const auto& [name, expr] : tags) ASSERT_TRUE(t->AddTag(name, expr).ok()) << expr;
  }

  // One row; values as field texts (numbers as text, dates "yyyymmdd").
  void Add(const std::string& table, const Values& values) const {
    std::unique_ptr<xbase::Table> t;
    ASSERT_TRUE(xbase::Table::Open(File(table), xbase::OpenMode::kShared, &t).ok());
    auto c = t->NewCursor();
    ASSERT_TRUE(c->Append().ok());
    // Fields that are not named stay blank, and the data layer reads them as null, such as the end
    // date of employee 1.
    for (const auto& [field, text] : values) {
      // The texts in the tests are UTF-8, the file holds code page 1252; Rows converts the other
      // way.
      ASSERT_TRUE(c->SetString(field, xbase::Utf8ToCp1252(text)).ok()) << field;
    }
    ASSERT_TRUE(c->Post().ok());
  }

  // Live rows of a table, each as the texts of `fields`, in record order.
  std::vector<std::vector<std::string>> Rows(const std::string& table,
                                             const std::vector<std::string>& fields) const {
    std::vector<std::vector<std::string>> rows;
    std::unique_ptr<xbase::Table> t;
    // Opened read-only because tests call this, directly or through Count, while they hold the
    // same table open. EXPECT is used since the method returns a value.
    EXPECT_TRUE(xbase::Table::Open(File(table), xbase::OpenMode::kReadOnly, &t).ok());
    // EXPECT does not stop the method, so a failed open has to leave here before the pointer is
    // used.
    if (!t) return rows;
    auto c = t->NewCursor();
    EXPECT_TRUE(c->First().ok());
    // No tag is set on the cursor, so rows come in the order they were added, whatever index the
    // test itself uses.
    while (!c->Eof()) {
      std::vector<std::string> row;
      for (const auto& f : fields) row.push_back(xbase::Cp1252ToUtf8(c->GetString(f)));
      rows.push_back(row);
      EXPECT_TRUE(c->Next().ok());
    }
    return rows;
  }
  // With no fields asked for, each live row still adds one empty entry, so the size is the row
  // count.
  size_t Count(const std::string& table) const { return Rows(table, {}).size(); }

  // The standard fixture: departments, employees, absence codes, absences.
  void MakeStandard() const {
    Create("DEPTHEAD", "DEPT_CODE,Numeric,10;DEPT_DESC,Char,30;", {{"DEPT_CODE", "DEPT_CODE"}});
    Add("DEPTHEAD", {{"DEPT_CODE", "1"}, {"DEPT_DESC", "Sales"}});
    Add("DEPTHEAD", {{"DEPT_CODE", "2"}, {"DEPT_DESC", "Accounts"}});
    // STR pads the number on the left to 10 characters, so the text keys sort as numbers do: "
    // 2" comes before "        10". The surname key is in upper case, so letter case does not
    // affect that order.
    Create("EMPLOYEE",
           "EMP_HID,Numeric,10;EMP_NUM,Char,10;SURNAME,Char,30;FIRSTNAME,Char,30;"
           "DEPT_CODE,Numeric,10;START_DATE,Date;END_DATE,Date;RATE,Numeric,10,2;"
           "P45,Char,1;NOTES,Memo;",
           {{"EMP_HID", "STR(EMP_HID,10)"}, {"EMP_NUM", "EMP_NUM"}, {"SURNAME", "UPPER(SURNAME)"}});
    Add("EMPLOYEE", {{"EMP_HID", "1"},
                     {"EMP_NUM", "00001"},
                     {"SURNAME", "Byrne"},
                     {"FIRSTNAME", "Anne"},
                     {"DEPT_CODE", "1"},
                     {"START_DATE", "20200106"},
                     {"RATE", "1234.5"},
                     {"P45", "Y"}});
    Add("EMPLOYEE", {{"EMP_HID", "2"},
                     {"EMP_NUM", "00002"},
                     {"SURNAME", "Walsh"},
                     {"FIRSTNAME", "Brian"},
                     {"DEPT_CODE", "2"},
                     {"START_DATE", "20210301"},
                     {"END_DATE", "20231231"},
                     {"RATE", "20"},
                     {"P45", "N"}});
    // Department 9 is not in DEPTHEAD, and the rate and P45 are left blank, which gives tests a
    // row with a dangling key and nulls.
    Add("EMPLOYEE", {{"EMP_HID", "3"},
                     {"EMP_NUM", "00003"},
                     {"SURNAME", "Nolan"},
                     {"FIRSTNAME", "Ciara"},
                     {"DEPT_CODE", "9"},
                     {"START_DATE", "20220815"}});
    Create("TRANSCOD", "TRANS_CODE,Numeric,10;DESCRIPT,Char,30;LINKTO,Char,2;",
           {{"TRANS_CODE", "TRANS_CODE"}});
    Add("TRANSCOD", {{"TRANS_CODE", "10"}, {"DESCRIPT", "Annual Leave"}, {"LINKTO", "AL"}});
    Add("TRANSCOD", {{"TRANS_CODE", "11"}, {"DESCRIPT", "Sick"}, {"LINKTO", "SL"}});
    // No LINKTO, so a lookup can find the code and still return null.
    Add("TRANSCOD", {{"TRANS_CODE", "12"}, {"DESCRIPT", "Training"}});
    // The EMP_HID tag sorts by employee and then start date, since DTOS writes the date as
    // yyyymmdd; EMP_HID2 sorts by employee and then absence number.
    Create("TRANSACT",
           "EMP_HID,Numeric,10;TRANS_HID,Numeric,10;TRANS_CODE,Numeric,10;START_DATE,Date;"
           "END_DATE,Date;DURATION,Numeric,6,2;TAKEN,Char,2;SIGNATURE,Char,30;",
           {{"EMP_HID", "STR(EMP_HID,10)+DTOS(START_DATE)"},
            {"EMP_HID2", "STR(EMP_HID,10)+STR(TRANS_HID,10)"}});
    AddAbsence("1", "1", "10", "20240102", "20240103", "2", "U");
    AddAbsence("1", "2", "11", "20240301", "20240301", "1", "A");
    // Added before the third absence of employee 1, so record order is 1/1, 1/2, 2/1, 1/3 while
    // the EMP_HID tag gives 1/1, 1/2, 1/3, 2/1.
    AddAbsence("2", "1", "10", "20240105", "20240105", "1", "N");
    AddAbsence("1", "3", "12", "20240610", "20240614", "5", "A");
  }

  void AddAbsence(const std::string& emp, const std::string& no, const std::string& code,
                  const std::string& start, const std::string& end, const std::string& days,
                  const std::string& taken) const {
    Add("TRANSACT", {{"EMP_HID", emp},
                     {"TRANS_HID", no},
                     {"TRANS_CODE", code},
                     {"START_DATE", start},
                     {"END_DATE", end},
                     {"DURATION", days},
                     {"TAKEN", taken}});
  }

 private:
  std::string dir_;
};

// A Table on `name` of `dir`, opened in `index` order.
inline std::unique_ptr<Table> OpenTable(const DataDir& dir, const QString& name,
                                        const QString& index = QString(), bool open = true) {
  auto t = std::make_unique<Table>();
  t->SetName(QStringLiteral("tbl") + name);
  t->SetDatabaseName(dir.path());
  t->SetTableName(name);
  t->SetIndexName(index);
  // Pass false to add fields or handlers first; those that shape the row have to be there before
  // it opens.
  if (open) t->Open();
  return t;
}

// The values of one field over the whole data set, from the first row.
inline QStringList Column(DataSet& ds, const QString& field) {
  // Moves the data set: it starts at the first row and is left past the last one.
  QStringList out;
  ds.First();
  while (!ds.Eof()) {
    out.append(ds.FieldByName(field).AsString());
    ds.Next();
  }
  return out;
}

}  // namespace data::test
