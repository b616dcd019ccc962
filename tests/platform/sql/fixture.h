// A small data directory for the SQL tests, written with the engine.
//
// Tables shaped as the catalogue has them (a subset of the columns), with the
// tags the program searches on and a few rows: blank end dates and numbers,
// accented names, a deleted employee, an employee without a department row.
// "Today" in the tests is 2024-06-15; the current holiday year is YEAR_CODE 2
// (2024-04-01 .. 2025-03-31).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/xbase/test_util.h"
#include "sql/sql.h"
#include "xbase/xbase.h"

namespace sql::test {

using xbase::test::TempDir;

struct TagDef {
  const char* name;
  const char* expr;
};

// Rows are UTF-8 texts per field as Cursor::SetString takes them ("" leaves the
// field blank; dates "yyyymmdd"). Rows whose first text is "-" are written and
// then deleted (the "-" standing for a blank first field).
inline void MakeTable(const std::string& dir, const std::string& name, const char* field_list,
                      const std::vector<TagDef>& tags,
                      const std::vector<std::vector<std::string>>& rows) {
  std::vector<xbase::FieldDef> fields;
  ASSERT_TRUE(xbase::ParseFieldList(field_list, &fields).ok()) << name;
  const std::string path = dir + "/" + name;
  ASSERT_TRUE(xbase::Table::Create(path, fields).ok()) << name;
  std::unique_ptr<xbase::Table> t;
  ASSERT_TRUE(xbase::Table::Open(path, xbase::OpenMode::kExclusive, &t).ok()) << name;
  for (const TagDef& tag : tags) ASSERT_TRUE(t->AddTag(tag.name, tag.expr).ok()) << tag.name;
  auto c = t->NewCursor();
  for (const auto& row : rows) {
    ASSERT_TRUE(c->Append().ok());
    const bool deleted = !row.empty() && row[0] == "-";
    for (size_t i = 0; i < row.size(); ++i) {
      if (row[i].empty() || (i == 0 && deleted)) continue;
      ASSERT_TRUE(c->SetString(static_cast<int>(i), xbase::Utf8ToCp1252(row[i])).ok())
          << name << " field " << i << " = " << row[i];
    }
    ASSERT_TRUE(c->Post().ok()) << name;
    if (deleted) {
      ASSERT_TRUE(c->Delete().ok());
    }
  }
}

// The catalogue-shaped data directory.
inline void MakeDataDir(const std::string& d) {
  MakeTable(
      d, "EMPLOYEE",
      "EMP_HID,Numeric,10;EMP_NUM,Char,10;SURNAME,Char,30;FIRSTNAME,Char,30;"
      "GRADE_CODE,Numeric,10;DEPT_CODE,Numeric,10;WGHOURS,Numeric,6,2;START_DATE,Date;"
      "END_DATE,Date;DAYSLEFT,Numeric,6,2;EMAIL,Char,50;REQFORMAT,Memo;REFFORMAT,Memo;"
      "ACCFORMAT,Memo;GROUP_ID,Numeric,10;",
      {{"EMP_HID", "EMP_HID"},
       {"EMP_NUM", "EMP_NUM"},
       {"EMPGRADE", "GRADE_CODE"},
       {"START_DATE", "START_DATE"},
       {"FULLNAME", "UPPER(SURNAME+FIRSTNAME)"}},
      {{"1", "0001", "Murphy", "Seán", "1", "1", "39", "20100104", "", "12.5", "sean@x.ie",
        "<<Requester First Name>> asks for leave", "", "", "1"},
       {"2", "0002", "O'Neil", "Áine", "2", "1", "37.5", "20150601", "", "3", "", "", "", "", "2"},
       {"3", "0003", "Byrne", "Peter", "1", "2", "39", "20120301", "20240630", "0", "", "", "", "",
        "1"},
       {"4", "0004", "Kelly", "Mary", "1", "3", "39", "20200901", "", "", "mary@x.ie", "", "", "",
        "3"},
       {"5", "0005", "Walsh", "Zoë", "2", "9", "", "20210101", "", "1", "", "", "", "", "1"},
       {"-", "0006", "Deleted", "Row", "1", "1", "39", "20200101", "", "", "", "", "", "", "1"}});
  MakeTable(d, "DEPTHEAD", "DEPT_CODE,Numeric,10;DEPT_DESC,Char,30;ABBREVIATE,Char,5;",
            {{"DEPT_CODE", "DEPT_CODE"}, {"DEPT_DESC", "DEPT_DESC"}},
            {{"1", "Sales", "SAL"}, {"2", "Accounts", "ACC"}, {"3", "Warehouse", "WH"}});
  MakeTable(d, "GRADES",
            "GRADE_CODE,Numeric,10;GRADE_DESC,Char,30;WORK_HRS,Numeric,6,2;ANNUAL,Numeric,6,2;",
            {{"GRADE_CODE", "GRADE_CODE"}, {"GRADE_DESC", "GRADE_DESC"}},
            {{"1", "Clerk", "39", "20"}, {"2", "Manager", "37.5", "25"}});
  MakeTable(d, "TRANSCOD",
            "TRANS_CODE,Numeric,10;DESCRIPT,Char,30;DEDUCTABLE,Char,1;LINKTO,Char,2;"
            "ABBREVIATE,Char,5;",
            {{"TRANS_CODE", "TRANS_CODE"}, {"TRANS_DESC", "DESCRIPT"}},
            {{"1", "Annual Leave", "D", "AL", "AL"},
             {"2", "Sick Leave", "D", "SL", "SL"},
             {"3", "Uncertified Sick", "D", "US", "US"},
             {"4", "Extra Day", "I", "", "EXT"}});
  MakeTable(
      d, "PERIOD", "PRD_CODE,Numeric,10;PRD_DESC,Char,30;RATIO,Numeric,5,2;ABBREVIATE,Char,5;",
      {{"PRD_CODE", "PRD_CODE"}}, {{"1", "Half Day", "0.5", "HD"}, {"2", "Full Day", "1", "FD"}});
  MakeTable(d, "YEARS", "YEAR_CODE,Numeric,10;DESCRIPT,Char,20;YEAR_START,Date;YEAR_END,Date;",
            {{"YEAR_CODE", "YEAR_CODE"}, {"YEAR_END", "YEAR_END"}},
            {{"1", "2023/24", "20230401", "20240331"}, {"2", "2024/25", "20240401", "20250331"}});
  MakeTable(d, "EMPYEAR",
            "EMP_HID,Numeric,10;YEAR_CODE,Numeric,10;LEAVE,Numeric,6,2;CARRYFWD,Numeric,6,2;"
            "SICK,Numeric,6,2;",
            {{"EMP_HID", "STR(EMP_HID,10)+STR(YEAR_CODE,3)"}},
            {{"1", "1", "20", "0", "5"},
             {"1", "2", "20", "2", "5"},
             {"2", "2", "25", "", "5"},
             {"3", "2", "20", "0", "5"},
             {"5", "2", "22.5", "0", "5"}});
  MakeTable(d, "TRANSACT",
            "EMP_HID,Numeric,10;TRANS_HID,Numeric,10;TRANS_CODE,Numeric,10;START_DATE,Date;"
            "END_DATE,Date;PRD_CODE,Numeric,10;DURATION,Numeric,6,2;TAKEN,Char,2;COMMENTS,Memo;"
            "APPROVER,Numeric,10;",
            {{"EMP_HID", "STR(EMP_HID,10)+DTOS(START_DATE)"},
             {"EMP_HID2", "STR(EMP_HID,10)+STR(TRANS_HID,10)"}},
            {{"1", "1", "1", "20240506", "20240510", "", "5", "U", "Family holiday", ""},
             {"1", "2", "1", "20240701", "20240702", "", "2", "A", "", ""},
             {"1", "3", "2", "20240603", "20240603", "2", "1", "U", "", ""},
             {"1", "4", "1", "20240801", "20240801", "1", "0.5", "R", "", "2"},
             {"2", "1", "1", "20240415", "20240419", "", "5", "A", "", ""},
             {"2", "2", "1", "20231227", "20231229", "", "3", "Y", "", ""},
             {"3", "1", "1", "20240402", "20240403", "", "2", "U", "", ""},
             {"4", "1", "3", "20240520", "", "", "", "U", "", ""}});
  MakeTable(d, "SECEMP", "GROUP_ID,Numeric,10;EMP_HID,Numeric,10;EMAIL,Char,1;",
            {{"GROUP_ID", "GROUP_ID"}}, {{"1", "2", "Y"}, {"1", "4", "Y"}, {"2", "1", "Y"}});
  MakeTable(d, "EMFIELD", "DESCRIPT,Char,30;FIELD_NAME,Char,20;", {},
            {{"Requester First Name", "FIRSTNAME"}, {"Absence Start Date", "START_DATE"}});
  MakeTable(d, "HOLIDAY", "HOL_CODE,Numeric,10;HOL_DESC,Char,30;HOL_DATE,Date;RECURRING,Char,1;",
            {{"HOL_DATE", "HOL_DATE"}}, {{"1", "St Patrick's Day", "20240318", "Y"}});
}

// Renders a result as one line per row, fields joined by '|' (NULL for NULL,
// numbers in their shortest form).
inline std::vector<std::string> Rows(const ResultSet& rs) {
  std::vector<std::string> out;
  for (size_t r = 0; r < rs.RowCount(); ++r) {
    std::string line;
    for (int c = 0; c < rs.ColumnCount(); ++c) {
      if (c) line += '|';
      const Value& v = rs.ValueAt(r, c);
      char buf[64];
      if (std::holds_alternative<std::monostate>(v)) {
        line += "NULL";
      } else if (const int64_t* i = std::get_if<int64_t>(&v)) {
        line += std::to_string(*i);
      } else if (const double* d = std::get_if<double>(&v)) {
        std::snprintf(buf, sizeof buf, "%.10g", *d);
        line += buf;
      } else {
        line += std::get<std::string>(v);
      }
    }
    out.push_back(line);
  }
  return out;
}

// A data directory and a Database over it.
class SqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeDataDir(dir_.path()));
    ASSERT_TRUE(Database::Open(dir_.path(), &db_).ok());
  }

  // Runs a query that must succeed; its rows as Rows() renders them.
  std::vector<std::string> Select(const std::string& sql, const Params& params = {}) {
    std::unique_ptr<ResultSet> rs;
    xbase::Status st = db_->Query(sql, params, &rs);
    EXPECT_TRUE(st.ok()) << st.ToString();
    return rs ? Rows(*rs) : std::vector<std::string>();
  }

  // An engine cursor on `table` of the data directory, on tag `order`.
  std::unique_ptr<xbase::Cursor> EngineCursor(const std::string& table, const std::string& order) {
    std::unique_ptr<xbase::Table>& t = engine_tables_.emplace_back();
    EXPECT_TRUE(xbase::Table::Open(dir_.path() + "/" + table, xbase::OpenMode::kShared, &t).ok());
    auto c = t->NewCursor();
    EXPECT_TRUE(c->SetOrder(order).ok());
    return c;
  }

  TempDir dir_;
  std::vector<std::unique_ptr<xbase::Table>> engine_tables_;  // outlive the cursors below
  std::unique_ptr<Database> db_;
};

}  // namespace sql::test
