// Data directories of the earlier data versions 2.0, 2.1, 2.2 and 2.3, made
// in code: a new directory of today's catalogue whose tables that the
// upgrade steps change are written again, with the engine, in the layout of
// the version asked for (the layouts the step tables imply), and filled with
// the rows below. Shared by the upgrade tests and the upgrade benchmark.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/catalogue.h"
#include "core/password.h"
#include "core/upgrade.h"
#include "data/errors.h"
#include "xbase/xbase.h"

namespace core::old_data {

// Column name -> value text (numbers as text, dates "yyyymmdd").
using Values = std::vector<std::pair<const char*, std::string>>;

// Today's columns of `table` without `drop`, as a field-list text.
inline std::string CatalogueLayout(const char* table,
                                   std::initializer_list<const char*> drop = {}) {
  TableSpec table_layout = *FindTableSpec(table);
  std::erase_if(table_layout.columns, [&](const ColumnSpec& c) {
    for (const char* d : drop)
      if (c.name == QLatin1String(d)) return true;
    return false;
  });
  return table_layout.FieldList().toStdString();
}

// The layout of `table` at version `v` (20 = 2.0 ... 23 = 2.3); "" when the
// table is as today's catalogue has it, "-" when it does not exist then.
inline std::string Layout(const std::string& table, int v) {
  const bool old = v < 22;
  if (table == "USERS")
    return std::string("USER_CODE,Numeric,10;USER_NAME,Char,20;PASSWRD,Char,20;") +
           (v >= 21 ? "PERSON_ID,Numeric,10;" : "") + (v >= 22 ? "PROFILE_ID,Numeric,10;" : "");
  if (table == "EMPLOYEE") {
    if (!old)
      return v == 22
                 ? CatalogueLayout("EMPLOYEE", {"EMAIL", "DEFREFUSE", "DEFACCEPT", "DEFREQUEST",
                                                "REFFORMAT", "ACCFORMAT", "REQFORMAT", "GROUP_ID"})
                 : CatalogueLayout("EMPLOYEE", {"GROUP_ID"});
    return std::string(
               "EMP_HID,Numeric,10;EMP_NUM,Char,10;SURNAME,Char,30;FIRSTNAME,Char,30;"
               "DATE_BIRTH,Date;SEX,Char,1;TITLE,Char,10;GRADE_COD,Char,6;GRADE_NUM,Numeric,10;"
               "HEAD_CODE,Char,5;STATUS,Char,5;WORKDAYS,Numeric,10,2;PAIDHOURS,Numeric,10,2;"
               "WGHOURS,Numeric,10,2;WHOLETIME,Numeric,10,2;START_DATE,Date;END_DATE,Date;"
               "DAYSLEFT,Numeric,10,2;LOCATION,Char,5;KIN_NAME,Char,40;") +
           (v >= 21 ? "JOB_CODE,Char,2;" : "");
  }
  if (table == "TRANSACT")
    return old ? std::string("EMP_HID,Numeric,10;TRANS_HID,Numeric,5;") +
                     (v == 20 ? "TRANS_COD" : "TRANS_CODE") +
                     ",Char,2;START_DATE,Date;END_DATE,Date;PRD_CODE,Char,3;"
                     "DURATION,Numeric,10,2;TAKEN,Char,2;COMMENTS,Memo;"
               : CatalogueLayout("TRANSACT", {"APPROVER"});
  if (table == "NEXTNO")
    return old ? "EMPLOYEE,Numeric,10;EMPNO,Numeric,10;USERS,Numeric,10;YEARS,Numeric,10;"
                 "HOLIDAY,Numeric,10;TRANSCODE,Numeric,10;EMPYEAR,Numeric,10;"
                 "USERDEPT,Numeric,10;USERGRADE,Numeric,10;"
               : CatalogueLayout("NEXTNO", {"SEC_GROUP"});
  if (table == "EMPYEAR")
    return old ? "EMP_HID,Numeric,10;YEAR_CODE,Numeric,10;EMPYEAR,Numeric,4;LEAVE,Numeric,10,2;"
                 "CARRYFWD,Numeric,10,2;SICK,Numeric,10,2;"
               : "";
  if (table == "DEPTHEAD")
    return old       ? "DEPT_CODE,Char,5;DEPT_DESC,Char,20;"
           : v == 22 ? CatalogueLayout("DEPTHEAD", {"PERSON_ID"})
                     : "";
  if (table == "GRADES")
    return old ? "GRADE_CODE,Char,6;GRADE_DESC,Char,30;WORK_HRS,Numeric,10,2;UNSICK,Numeric,10,2;"
                 "ANNUAL,Numeric,10,2;CARRYFWD,Numeric,10,2;STDHOURS,Char,1;SCHEME,Char,1;"
               : CatalogueLayout("GRADES", {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"});
  if (table == "STATUS") return old ? "STAT_CODE,Char,3;STAT_DESC,Char,30;" : "";
  if (table == "PERIOD")
    return old ? "PRD_CODE,Char,3;PRD_DESC,Char,30;" : CatalogueLayout("PERIOD", {"RATIO"});
  if (table == "LOCATION") return old ? "LOC_CODE,Char,3;LOC_DESC,Char,30;" : "";
  if (table == "JOB") return old ? "JOB_CODE,Char,3;DESCRIPT,Char,40;" : "";
  if (table == "TRANSCOD")
    return old ? "TRANS_CODE,Char,2;DESCRIPT,Char,30;DEDUCTABLE,Char,1;LINKTO,Char,2;" : "";
  if (table == "USERDEPT")
    return old ? "UD_ID,Numeric,10;USER_CODE,Numeric,10;DEPT_CODE,Char,5;DEPT_KEY,Char,15;"
               : "USER_CODE,Numeric,10;DEPT_CODE,Numeric,10;DEPT_KEY,Char,15;";
  if (table == "USERGRAD")
    return old ? "UG_ID,Numeric,10;USER_CODE,Numeric,10;GRADE_CODE,Char,6;GRADE_KEY,Char,16;"
               : "USER_CODE,Numeric,10;GRADE_CODE,Numeric,10;GRADE_KEY,Char,16;";
  if (table == "SETUP")
    return std::string("DBVERSION,Char,20;") +
           (v >= 22 ? "LOCATION,Numeric,10;JOB_CODE,Numeric,10;FIRSTDAY,Numeric,1;" : "") +
           (v >= 23 ? "PERSON_ID,Numeric,10;REFFORMAT,Memo;ACCFORMAT,Memo;REQFORMAT,Memo;" : "");
  return "";
}

inline const char* const kChangedTables[] = {
    "USERS",  "EMPLOYEE", "TRANSACT", "NEXTNO",   "EMPYEAR",  "DEPTHEAD", "GRADES", "STATUS",
    "PERIOD", "LOCATION", "JOB",      "TRANSCOD", "USERDEPT", "USERGRAD", "SETUP"};

inline void Check(const xbase::Status& s) { data::Check(s); }

// An open table of the directory, written at once (rows appended through Add).
class Writer {
 public:
  Writer(const QString& dir, const char* table) {
    Check(xbase::Table::Open((dir + table).toStdString(), xbase::OpenMode::kExclusive, &table_));
    cursor_ = table_->NewCursor();
  }
  void Add(const Values& values) {
    Check(cursor_->Append());
    for (const auto& [column, text] : values) Check(cursor_->SetString(column, text));
    Check(cursor_->Post());
  }

 private:
  std::unique_ptr<xbase::Table> table_;
  std::unique_ptr<xbase::Cursor> cursor_;
};

// Writes the changed tables of version `v` into `dir` (which holds today's
// new data directory) with no rows but SETUP's and NEXTNO's.
inline void WriteOldLayouts(const QString& dir, int v) {
  for (const char* table : kChangedTables) {
    std::string text = Layout(table, v);
    if (text.empty()) text = CatalogueLayout(table);
    std::vector<xbase::FieldDef> fields;
    Check(xbase::ParseFieldList(text, &fields));
    Check(xbase::Table::Create((dir + table).toStdString(), fields));
  }
  Writer(dir, "SETUP").Add({{"DBVERSION", QStringLiteral("2.%1.0.0").arg(v - 20).toStdString()}});
  Writer(dir, "NEXTNO").Add({{"EMPLOYEE", "2"}});
}

// The lookup rows: old code, description (codes 1, 2 ... in this order from 2.2 on).
struct Lookup {
  const char* table;
  const char* code;
  const char* desc_column;
  std::vector<std::pair<const char*, const char*>> rows;
};
inline const std::vector<Lookup>& Lookups() {
  static const std::vector<Lookup> lookups{
      {"DEPTHEAD", "DEPT_CODE", "DEPT_DESC", {{"D1", "Sales"}, {"D2", "Administration"}}},
      {"STATUS", "STAT_CODE", "STAT_DESC", {{"S1", "Full time"}, {"S2", "Part time"}}},
      {"PERIOD", "PRD_CODE", "PRD_DESC", {{"FD", "Full day"}, {"AM", "Morning"}}},
      {"LOCATION", "LOC_CODE", "LOC_DESC", {{"L1", "Dublin"}, {"L2", "Cork"}, {"L3", "Galway"}}},
      {"JOB", "JOB_CODE", "DESCRIPT", {{"J1", "Clerk"}, {"J2", "Manager"}}},
      {"TRANSCOD", "TRANS_CODE", "DESCRIPT", {{"HO", "Holiday"}, {"SK", "Sick"}}},
  };
  return lookups;
}

// The old users: name, password, old access level (2.0 and 2.1 data).
struct OldUser {
  const char* name;
  const char* password;
  int level;
};
inline const OldUser kOldUsers[] = {
    {"ADMIN", "Secret", 3}, {"CLERK", "", 0}, {"KEEPER", "pass word", 1}, {"BOSS", "X9", 7}};

// Fills version 2.0 or 2.1 data: the lookups, two grades ("G1" standard
// hours, "G2" not), employee 1 on codes that all match and employee 2 on
// codes that match nothing; employee 1's absences start 3 March, 1 January
// and 9 February (in that file order), employee 2 has one; the old users.
inline void FillOldRows(const QString& dir, int v) {
  for (const Lookup& l : Lookups()) {
    Writer w(dir, l.table);
    for (const auto& [code, desc] : l.rows) w.Add({{l.code, code}, {l.desc_column, desc}});
  }
  Writer grades(dir, "GRADES");
  grades.Add({{"GRADE_CODE", "G1"}, {"GRADE_DESC", "Standard"}, {"STDHOURS", "Y"}});
  grades.Add({{"GRADE_CODE", "G2"}, {"GRADE_DESC", "Shift"}, {"STDHOURS", "N"}});
  Writer employees(dir, "EMPLOYEE");
  Values e1{{"EMP_HID", "1"}, {"SURNAME", "Ryan"}, {"GRADE_COD", "G2"},       {"HEAD_CODE", "D2"},
            {"STATUS", "S1"}, {"LOCATION", "L2"},  {"START_DATE", "19990104"}};
  if (v >= 21) e1.push_back({"JOB_CODE", "J2"});
  employees.Add(e1);
  employees.Add({{"EMP_HID", "2"},
                 {"SURNAME", "Walsh"},
                 {"GRADE_COD", "ZZ"},
                 {"HEAD_CODE", "ZZ"},
                 {"STATUS", "ZZ"},
                 {"LOCATION", "ZZ"}});
  Writer absences(dir, "TRANSACT");
  const char* code = v == 20 ? "TRANS_COD" : "TRANS_CODE";
  absences.Add({{"EMP_HID", "1"},
                {"TRANS_HID", "7"},
                {code, "SK"},
                {"START_DATE", "20010303"},
                {"PRD_CODE", "AM"},
                {"COMMENTS", "flu"}});
  absences.Add({{"EMP_HID", "2"},
                {"TRANS_HID", "1"},
                {code, "XX"},
                {"START_DATE", "20010105"},
                {"PRD_CODE", "XX"}});
  absences.Add({{"EMP_HID", "1"},
                {"TRANS_HID", "8"},
                {code, "HO"},
                {"START_DATE", "20010101"},
                {"PRD_CODE", "FD"}});
  absences.Add({{"EMP_HID", "1"},
                {"TRANS_HID", "9"},
                {code, "HO"},
                {"START_DATE", "20010209"},
                {"PRD_CODE", "FD"}});
  Writer users(dir, "USERS");
  int n = 0;
  for (const OldUser& u : kOldUsers)
    users.Add({{"USER_CODE", std::to_string(++n)},
               {"USER_NAME", u.name},
               {"PASSWRD", EncodeOldPassword(u.password, u.level).toLatin1().toStdString()}});
  Writer(dir, "USERDEPT").Add({{"UD_ID", "1"}, {"USER_CODE", "2"}, {"DEPT_CODE", "D1"}});
  Writer(dir, "USERGRAD").Add({{"UG_ID", "1"}, {"USER_CODE", "2"}, {"GRADE_CODE", "G2"}});
}

// Fills version 2.2 or 2.3 data: the same lookups with codes 1, 2 ... and
// ABBREVIATE, the grades, one employee, the users with hashed passwords and
// (2.3) SETUP's REQFORMAT set and the other templates empty.
inline void FillNewerRows(const QString& dir, int v) {
  for (const Lookup& l : Lookups()) {
    Writer w(dir, l.table);
    int code = 0;
    for (const auto& [abbreviate, desc] : l.rows)
      w.Add({{l.code, std::to_string(++code)}, {l.desc_column, desc}, {"ABBREVIATE", abbreviate}});
  }
  Writer grades(dir, "GRADES");
  grades.Add({{"GRADE_CODE", "1"}, {"GRADE_DESC", "Standard"}, {"STDHOURS", "Y"}});
  grades.Add({{"GRADE_CODE", "2"}, {"GRADE_DESC", "Shift"}, {"STDHOURS", "N"}});
  Writer(dir, "EMPLOYEE").Add({{"EMP_HID", "1"}, {"SURNAME", "Ryan"}, {"GRADE_CODE", "2"}});
  Writer(dir, "TRANSACT").Add({{"EMP_HID", "1"}, {"TRANS_HID", "1"}, {"TRANS_CODE", "1"}});
  Writer users(dir, "USERS");
  users.Add({{"USER_CODE", "1"},
             {"USER_NAME", "ADMIN"},
             {"PROFILE_ID", "1"},
             {"PASSWRD", HashPassword("Secret").toStdString()}});
  if (v >= 23) {
    std::unique_ptr<xbase::Table> setup;
    Check(xbase::Table::Open((dir + "SETUP").toStdString(), xbase::OpenMode::kExclusive, &setup));
    auto c = setup->NewCursor();
    Check(c->First());
    Check(c->Edit());
    Check(c->SetMemo("REQFORMAT", "My own request <<Comments>>"));
    Check(c->Post());
  }
}

// A data directory of version `v` in `dir` (which must not hold tables).
inline void MakeOldDataDirectory(const QString& dir, int v) {
  CreateDataDirectory(dir);
  WriteOldLayouts(dir, v);
  if (v < 22) {
    FillOldRows(dir, v);
  } else {
    FillNewerRows(dir, v);
  }
}

}  // namespace core::old_data
