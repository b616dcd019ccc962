// A small organisation in a data directory, for the report tests: four
// departments (the last without employees), three grades, two approval
// groups, two holiday years around today (the current one began 200 days
// ago), public holidays, absence codes of every kind and absences of every
// status, a leaver, an employee starting in the future, two employees of one
// name and one leaving today. Dates are relative to `today`, so the reports'
// own use of the clock gives the figures below.
//
// The figures the tests read back:
// - Anne Murphy (E001, Accounts, Clerical, group North, started 13 months
//   ago): entitlement 20, carried forward 3, annual leave 5 days past and 2
//   days planned, one extra day (increasing code), 2 uncertified sick days
//   against a limit of 1; rejected and not-taken absences besides. Balance 17.
// - Brian Kelly (E002, Accounts, Management, North): entitlement 6, annual
//   leave 5 days past and 1 starting today: balance 0 (printed red). He
//   approves for group North.
// - Ciara Walsh (E003, Production, Operative, South): certified sick 3 days
//   and training 1 day in the year, a rejected sick absence of 5 days: the
//   department's analysis is 75.00 and 25.00.
// - Declan Byrne (E004, Production, South) left yesterday; sick 2 days
//   before he left.
// - Eileen Ryan twice (E005 starting in 10 days, E006 five months ago, Sales),
//   each certified sick one day.
// - Fiona O'Brien (E007, Sales, Clerical, North) leaves today; no entitlement
//   row; annual leave tomorrow; 2 extra days.
#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

#include "core/fixture.h"
#include "data/table.h"

namespace reports::testing {

using core::testing::Row;

inline constexpr int kResearch = 4;  // the department without employees

struct Organisation {
  QDate today;
  QDate year_start;  // the current holiday year
  QDate year_end;
};

class OrganisationWriter {
 public:
  OrganisationWriter(const QString& dir, const QDate& today) : dir_(dir), today_(today) {}

  Organisation Write() {
    const QDate start = today_.addDays(-200);
    const QDate end = today_.addDays(165);
    Lookups(start, end);
    Employees();
    Absences(start);
    return {today_, start, end};
  }

 private:
  void Add(const QString& file, const std::vector<Row>& rows) {
    data::Table table;
    table.SetDatabaseName(dir_);
    table.SetTableName(file);
    core::testing::AddRows(table, rows);
  }
  QDate Day(int offset) const { return today_.addDays(offset); }

  void Lookups(const QDate& start, const QDate& end) {
    Add("DEPTHEAD.DBF", {{{"DEPT_CODE", 1}, {"DEPT_DESC", "Accounts"}},
                         {{"DEPT_CODE", 2}, {"DEPT_DESC", "Production"}},
                         {{"DEPT_CODE", 3}, {"DEPT_DESC", "Sales"}},
                         {{"DEPT_CODE", kResearch}, {"DEPT_DESC", "Research"}}});
    Add("GRADES.DBF", {{{"GRADE_CODE", 1}, {"GRADE_DESC", "Clerical"}},
                       {{"GRADE_CODE", 2}, {"GRADE_DESC", "Management"}},
                       {{"GRADE_CODE", 3}, {"GRADE_DESC", "Operative"}}});
    Add("YEARS.DBF",
        {{{"YEAR_CODE", 1},
          {"DESCRIPT", "Last year"},
          {"YEAR_START", start.addDays(-365)},
          {"YEAR_END", start.addDays(-1)}},
         {{"YEAR_CODE", 2}, {"DESCRIPT", "This year"}, {"YEAR_START", start}, {"YEAR_END", end}}});
    Add("TRANSCOD.DBF", {{{"TRANS_CODE", 1},
                          {"DESCRIPT", "Annual Leave"},
                          {"DEDUCTABLE", "D"},
                          {"LINKTO", "AL"},
                          {"ABBREVIATE", "HOL"}},
                         {{"TRANS_CODE", 2},
                          {"DESCRIPT", "Certified Sick"},
                          {"DEDUCTABLE", "N"},
                          {"LINKTO", "SL"},
                          {"ABBREVIATE", "SICK"}},
                         {{"TRANS_CODE", 3},
                          {"DESCRIPT", "Uncertified Sick"},
                          {"DEDUCTABLE", "N"},
                          {"LINKTO", "US"},
                          {"ABBREVIATE", "US"}},
                         {{"TRANS_CODE", 4},
                          {"DESCRIPT", "Extra Days"},
                          {"DEDUCTABLE", "I"},
                          {"ABBREVIATE", "EXT"}},
                         {{"TRANS_CODE", 5},
                          {"DESCRIPT", "Training"},
                          {"DEDUCTABLE", "N"},
                          {"ABBREVIATE", "TRN"}}});
    Add("PERIOD.DBF",
        {{{"PRD_CODE", 1}, {"PRD_DESC", "Full Day"}, {"RATIO", 1}, {"ABBREVIATE", "FD"}},
         {{"PRD_CODE", 2}, {"PRD_DESC", "Morning"}, {"RATIO", 0.5}, {"ABBREVIATE", "AM"}}});
    Add("HOLIDAY.DBF",
        {{{"HOL_CODE", 1}, {"HOL_DESC", "New Year"}, {"HOL_DATE", QDate(today_.year(), 1, 1)}},
         {{"HOL_CODE", 2}, {"HOL_DESC", "Christmas"}, {"HOL_DATE", QDate(today_.year(), 12, 25)}}});
    Add("SECGRP.DBF", {{{"GROUP_ID", 1}, {"DESCRIPT", "North"}, {"PARENT_ID", 0}},
                       {{"GROUP_ID", 2}, {"DESCRIPT", "South"}, {"PARENT_ID", 0}}});
    Add("SECEMP.DBF", {{{"GROUP_ID", 1}, {"EMP_HID", 2}, {"EMAIL", "N"}}});
    Add("USERPROF.DBF",
        {{{"PROFILE_ID", 1}, {"PROF_DESC", "Reports"}, {"ALLOWED_ON", "Y"}, {"REPORTS", "Y"}},
         {{"PROFILE_ID", 2},
          {"PROF_DESC", "Administrator"},
          {"ALLOWED_ON", "Y"},
          {"MOD_USERS", "Y"},
          {"REPORTS", "Y"}}});
  }

  Row Employee(int hid, const char* num, const char* first, const char* last, int dept, int grade,
               const QDate& start, const QDate& end, int group) {
    Row row{{"EMP_HID", hid},    {"EMP_NUM", num},      {"FIRSTNAME", first},  {"SURNAME", last},
            {"DEPT_CODE", dept}, {"GRADE_CODE", grade}, {"START_DATE", start}, {"GROUP_ID", group}};
    if (end.isValid()) row.push_back({"END_DATE", end});
    return row;
  }

  void Employees() {
    Add("EMPLOYEE.DBF",
        {Employee(1, "E001", "Anne", "Murphy", 1, 1, today_.addMonths(-13), {}, 1),
         Employee(2, "E002", "Brian", "Kelly", 1, 2, QDate(2015, 3, 2), {}, 1),
         Employee(3, "E003", "Ciara", "Walsh", 2, 3, QDate(2018, 6, 4), {}, 2),
         Employee(4, "E004", "Declan", "Byrne", 2, 3, QDate(2010, 1, 4), Day(-1), 2),
         Employee(5, "E005", "Eileen", "Ryan", 3, 1, Day(10), {}, 2),
         Employee(6, "E006", "Eileen", "Ryan", 3, 3, today_.addMonths(-5), {}, 2),
         Employee(7, "E007", "Fiona", "O'Brien", 3, 1, QDate(2020, 9, 1), today_, 1)});
    Add("EMPYEAR.DBF",
        {{{"EMP_HID", 1}, {"YEAR_CODE", 2}, {"LEAVE", 20}, {"CARRYFWD", 3}, {"SICK", 1}},
         {{"EMP_HID", 2}, {"YEAR_CODE", 2}, {"LEAVE", 6}, {"CARRYFWD", 0}, {"SICK", 5}},
         {{"EMP_HID", 3}, {"YEAR_CODE", 2}, {"LEAVE", 22}, {"CARRYFWD", 0}, {"SICK", 5}},
         {{"EMP_HID", 6}, {"YEAR_CODE", 2}, {"LEAVE", 10}, {"CARRYFWD", 0}, {"SICK", 5}},
         {{"EMP_HID", 1}, {"YEAR_CODE", 1}, {"LEAVE", 20}, {"CARRYFWD", 0}, {"SICK", 1}}});
  }

  void Absence(int emp, int code, const QDate& start, double days, const char* taken,
               int period = 1) {
    ++trans_;
    absences_.push_back({{"EMP_HID", emp},
                         {"TRANS_HID", trans_},
                         {"TRANS_CODE", code},
                         {"START_DATE", start},
                         {"END_DATE", start.addDays(days > 1 ? int(days) - 1 : 0)},
                         {"PRD_CODE", period},
                         {"DURATION", days},
                         {"TAKEN", taken},
                         {"SIGNATURE", QString("SIG-%1").arg(trans_)}});
  }

  void Absences(const QDate& year_start) {
    Absence(1, 1, Day(-60), 5, "Y");                  // annual leave, taken
    Absence(1, 1, Day(20), 2, "U");                   // annual leave, planned
    Absence(1, 4, Day(-40), 1, "U");                  // extra day
    Absence(1, 3, Day(-30), 2, "Y");                  // uncertified sick
    Absence(1, 1, Day(-50), 3, "R");                  // rejected
    Absence(1, 2, Day(-45), 4, "N");                  // not taken
    Absence(1, 2, year_start.addDays(-2), 5, "Y");    // starts before the year
    Absence(1, 1, year_start.addDays(-100), 4, "Y");  // last year
    Absence(2, 1, Day(-90), 5, "Y");
    Absence(2, 1, Day(0), 1, "U");  // starts today: taken
    Absence(2, 4, Day(-20), 0.5, "N", 2);
    Absence(3, 2, Day(-20), 3, "Y");
    Absence(3, 5, Day(-10), 1, "Y");
    Absence(3, 2, Day(-70), 5, "R");
    Absence(4, 2, Day(-100), 2, "Y");
    Absence(4, 4, Day(-80), 1, "Y");
    Absence(5, 2, Day(12), 1, "U");  // after the start in ten days
    Absence(6, 1, Day(-15), 0.5, "Y", 2);
    Absence(6, 2, Day(-5), 1, "Y");
    Absence(7, 1, Day(1), 1, "U");  // tomorrow: not yet taken
    Absence(7, 4, Day(-25), 2, "Y");
    Add("TRANSACT.DBF", absences_);
  }

  QString dir_;
  QDate today_;
  int trans_ = 0;
  std::vector<Row> absences_;
};

// Writes the organisation into the data directory `dir` (made by the fixture).
inline Organisation WriteOrganisation(const QString& dir, const QDate& today) {
  return OrganisationWriter(dir, today).Write();
}

}  // namespace reports::testing
