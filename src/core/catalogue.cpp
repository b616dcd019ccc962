// The catalogue's tables: columns in file order and index tags.
//
// Widths the table descriptions leave open, chosen once here:
// - hours, days, entitlements and balances (WORKDAYS, PAIDHOURS, WGHOURS,
//   WHOLETIME, DAYSLEFT, DURATION, WORK_HRS, UNSICK, ANNUAL, CARRYFWD, LEAVE,
//   SICK, TSHEET.HOURS): N 10,2;
// - GRADE_NUM: N 10,0; JOBCODE.RATE: N 10,3 (shown "#0.000");
// - the sub-numbers LOC_HID, REF_HID, DOC_HID: N 3,0 (their keys use 3 digits);
// - EMPADDR: ADDR_TYPE C 4, ADDR1..ADDR4 C 40, PHONE C 20; TITLES.TITLE C 10
//   (the width of EMPLOYEE.TITLE, which it is copied into);
// - SETUP.DBVERSION C 20; IFILES: FILE_NAME C 12, FILE_DESC C 40, FILE_INDEX
//   and FIELD_IND C 254; EMFIELD: DESCRIPT C 30, FIELD_NAME C 20; IMPFIELD:
//   FIELD_ID N 5,0, DESCRIPT C 30, ALLOW_BLNK L, FIELD_NAME C 10; IMPORT:
//   FROM, LENGTH, FIELD N 5,0; the mapping tables' out columns N 10,0;
// - EXTDEFIN (no rule reads it yet): FIELD_NAME C 10, DESCRIPT C 30.
//
// Key expressions follow the key-text rules: ids as STR(id,10), sub-numbers
// as STR(n,3) (STR(n,5) for TRANS_HID), dates as DTOS(date), texts as stored.
#include "core/catalogue.h"

#include "xbase/xbase.h"

namespace core {
namespace {

using Columns = std::vector<ColumnSpec>;
using Tags = std::vector<TagSpec>;

// Ten digits, the same width as in STR(id,10), so any id the column can hold also fits its key.
ColumnSpec Id(const char* name) { return {name, 'N', 10, 0}; }
ColumnSpec Chr(const char* name, int width) { return {name, 'C', width, 0}; }
ColumnSpec Num(const char* name, int width, int decimals) { return {name, 'N', width, decimals}; }
ColumnSpec Date(const char* name) { return {name, 'D', 8, 0}; }
// The ten characters are the reference a DBF record keeps to its memo block; the text itself is
// stored outside the record.
ColumnSpec Memo(const char* name) { return {name, 'M', 10, 0}; }
ColumnSpec Amount(const char* name) { return Num(name, 10, 2); }
// One character of text, not a logical column, so it can hold more than yes and no:
// TRANSCOD.DEDUCTABLE is read for "D" and "I".
ColumnSpec Flag(const char* name) { return Chr(name, 1); }

// A tag on one id column: STR(<column>,10).
TagSpec IdTag(const char* name) {
  return {name, QStringLiteral("STR(%1,10)").arg(QLatin1String(name))};
}
// The per-employee key: STR(EMP_HID,10) followed by `rest`.
TagSpec EmpTag(const char* name, const QString& rest) {
  // STR pads on the left, so employee 42 sorts before 100, and all rows of one employee lie
  // together, ordered by `rest`. Any search key must be padded the same way.
  return {name, QStringLiteral("STR(EMP_HID,10)+") + rest};
}

// The columns stand in file order, so moving one changes the layout of the table. Character
// columns are padded to their width, which is why FIRSTNAME+SURNAME sorts by whole first name and
// then by surname.
TableSpec Employee() {
  return {"EMPLOYEE",
          "Employees",
          {Id("EMP_HID"),           Chr("EMP_NUM", 10), Chr("SURNAME", 30),    Chr("FIRSTNAME", 30),
           Date("DATE_BIRTH"),      Flag("SEX"),        Chr("TITLE", 10),      Id("GRADE_CODE"),
           Num("GRADE_NUM", 10, 0), Id("DEPT_CODE"),    Id("STAT_CODE"),       Amount("WORKDAYS"),
           Amount("PAIDHOURS"),     Amount("WGHOURS"),  Amount("WHOLETIME"),   Date("START_DATE"),
           Date("END_DATE"),        Amount("DAYSLEFT"), Id("LOC_CODE"),        Chr("KIN_NAME", 40),
           Id("JOB_CODE"),          Chr("PRSI_NO", 15), Chr("PRSI_CLASS", 10), Chr("TAX_CODE", 10),
           Num("RATE", 10, 2),      Id("MARITAL"),      Flag("P45"),           Memo("NOTES"),
           Chr("SIGNATURE", 30),    Chr("EMAIL", 50),   Flag("DEFREFUSE"),     Flag("DEFACCEPT"),
           Flag("DEFREQUEST"),      Memo("REFFORMAT"),  Memo("ACCFORMAT"),     Memo("REQFORMAT"),
           Id("GROUP_ID")},
          {IdTag("EMP_HID"),
           {"EMP_NUM", "EMP_NUM"},
           {"FIRSTNAME", "FIRSTNAME"},
           {"EMPGRADE", "STR(GRADE_CODE,10)"},
           {"FULLNAME", "FIRSTNAME+SURNAME"},
           {"START_DATE", "DTOS(START_DATE)"},
           {"DAYSLEFT", "DAYSLEFT"}}};
}

// The absence summary ranges over the EMP_HID tag, employee then start date, so its key parts must
// stay in that order and width. EMP_HID2 orders the same rows by TRANS_HID, with five digits in
// the key, enough for numbers up to 99999.
TableSpec Transact() {
  return {"TRANSACT",
          "Absences",
          {Id("EMP_HID"), Id("TRANS_HID"), Id("TRANS_CODE"), Date("START_DATE"), Date("END_DATE"),
           Id("PRD_CODE"), Amount("DURATION"), Chr("TAKEN", 2), Memo("COMMENTS"),
           Chr("SIGNATURE", 30), Id("APPROVER")},
          {EmpTag("EMP_HID", "DTOS(START_DATE)"),
           EmpTag("EMP_HID2", "STR(TRANS_HID,5)"),
           {"SIGNATURE", "SIGNATURE"},
           {"TAKEN", "TAKEN"}}};  // the requests awaiting approval ("A")
}

TableSpec Grades() {
  return {"GRADES",
          "Grades",
          {Id("GRADE_CODE"), Chr("GRADE_DESC", 30), Amount("WORK_HRS"), Amount("UNSICK"),
           Amount("ANNUAL"), Amount("CARRYFWD"), Flag("STDHOURS"), Flag("SCHEME"), Flag("MON"),
           Flag("TUE"), Flag("WED"), Flag("THU"), Flag("FRI"), Flag("SAT"), Flag("SUN"),
           Chr("ABBREVIATE", 6)},
          {IdTag("GRADE_CODE"), {"GRADE_DESC", "GRADE_DESC"}}};
}

TableSpec UserProf() {
  // The id and description come first, then one single-character column per right, in the order of
  // the list. A new right added at the end leaves the position of the existing columns alone.
  Columns columns{Id("PROFILE_ID"), Chr("PROF_DESC", 20)};
  for (const char* right : {"ALLOWED_ON", "MOD_USERS", "MOD_PARAMS", "AUDIT", "PERSONNEL",
                            "ABSENCES", "PAYRECS", "TIMESHEETS", "REQUEST", "REPORTS", "CALENDAR"})
    columns.push_back(Flag(right));
  return {"USERPROF", "User Profiles", columns, {IdTag("PROFILE_ID")}};
}

TableSpec NextNo() {
  Columns columns;
  // The columns come straight from CounterNames, so a name added there becomes a column here. DBF
  // field names have at most ten characters, which is the length of "TRANS_CODE" and "GRADE_CODE".
  for (const QString& counter : CounterNames()) columns.push_back({counter, 'N', 10, 0});
  return {"NEXTNO", "Next Numbers", columns, {}};
}

// A code-mapping table of the import: in column, IN_USE, DUMP, out column.
TableSpec Mapping(const char* file, const char* description, const char* in, int width,
                  const char* out) {
  // The incoming text is both the column and the only tag, under one name, so a row is found by
  // the value as imported. IMDEPT, for example, maps a 30-character DEPT_IN to a ten-digit
  // DEPT_OUT.
  return {file, description, {Chr(in, width), Flag("IN_USE"), Flag("DUMP"), Id(out)}, {{in, in}}};
}

// The order of these calls is the order of Catalogue(). File names must be in upper case and
// without extension, because FindTableSpec compares them exactly with the result of BaseName.
std::vector<TableSpec> BuildCatalogue() {
  std::vector<TableSpec> t;
  t.push_back(Employee());
  t.push_back(Transact());
  // The absence summary seeks by the TRANS_CODE tag and reads "US" from LINKTO, hence its two
  // characters. The second tag is named TRANS_DESC although its column is DESCRIPT, so tag and
  // column names are not interchangeable.
  t.push_back({"TRANSCOD",
               "Absence Codes",
               {Id("TRANS_CODE"), Chr("DESCRIPT", 30), Flag("DEDUCTABLE"), Chr("LINKTO", 2),
                Chr("ABBREVIATE", 5)},
               {IdTag("TRANS_CODE"), {"TRANS_DESC", "DESCRIPT"}}});
  t.push_back(Grades());
  // Each tag serves its own search: YEAR_CODE finds a known year, while YEAR_END lets the absence
  // summary find the year for a date.
  t.push_back(
      {"YEARS",
       "Holiday Years",
       {Id("YEAR_CODE"), Chr("DESCRIPT", 20), Date("YEAR_START"), Date("YEAR_END")},
       {IdTag("YEAR_CODE"), {"YEAR_START", "DTOS(YEAR_START)"}, {"YEAR_END", "DTOS(YEAR_END)"}}});
  // Seeking both parts finds one year's row; the employee part alone covers all of an employee's
  // years. The key gives YEAR_CODE three digits, though the column has ten, so codes have to stay
  // at 999 or below.
  t.push_back(
      {"EMPYEAR",
       "Employee Entitlements",
       {Id("EMP_HID"), Id("YEAR_CODE"), Amount("LEAVE"), Amount("CARRYFWD"), Amount("SICK")},
       {EmpTag("EMP_HID", "STR(YEAR_CODE,3)")}});
  // The type is text and goes into the key as stored, making a key of 10 + 4 characters.
  t.push_back({"EMPADDR",
               "Employee Addresses",
               {Id("EMP_HID"), Chr("ADDR_TYPE", 4), Chr("ADDR1", 40), Chr("ADDR2", 40),
                Chr("ADDR3", 40), Chr("ADDR4", 40), Chr("PHONE", 20)},
               {EmpTag("EMP_HID", "ADDR_TYPE")}});
  // Two orders within one employee: by sub-number for finding a given row, and by FROM for reading
  // the rows in date order. LOC_HID is three digits wide in both column and key, so no stored
  // value can outgrow its key.
  t.push_back({"EMPLOC",
               "Employee Locations",
               {Id("EMP_HID"), Num("LOC_HID", 3, 0), Id("LOC_CODE"), Date("FROM"), Date("TO")},
               {EmpTag("EMP_HID", "STR(LOC_HID,3)"), EmpTag("EMP_DATE", "DTOS(FROM)")}});
  t.push_back({"EMPREF",
               "Employee References",
               {Id("EMP_HID"), Num("REF_HID", 3, 0), Chr("NAME", 50), Chr("ADDRESS1", 40),
                Chr("ADDRESS2", 40), Chr("ADDRESS3", 40), Chr("ADDRESS4", 40), Chr("PHONE", 20),
                Flag("CONTACTED")},
               {EmpTag("EMP_HID", "STR(REF_HID,3)")}});
  // 'G' is the general (OLE object) type of DBF files; as with a memo, the record holds only a
  // ten-character reference.
  t.push_back({"EMPDOCS",
               "Employee Documents",
               {Id("EMP_HID"), Num("DOC_HID", 3, 0), Chr("DOC_DESC", 50), {"DOCUMENT", 'G', 10, 0}},
               {EmpTag("EMP_HID", "STR(DOC_HID,3)")}});
  // The key ends with the date, so rows of one employee and day under different job codes have
  // equal keys. A seek reaches the first of them and the rest must be read on from there.
  t.push_back({"TSHEET",
               "Time Sheets",
               {Id("EMP_HID"), Date("WORK_DATE"), Id("JOB_CODE"), Amount("HOURS")},
               {EmpTag("EMP_HID", "DTOS(WORK_DATE)")}});
  // Five places including the point and two decimals, so the largest RATIO is 99.99.
  t.push_back({"PERIOD",
               "Absence Periods",
               {Id("PRD_CODE"), Chr("PRD_DESC", 30), Num("RATIO", 5, 2), Chr("ABBREVIATE", 5)},
               {IdTag("PRD_CODE")}});
  t.push_back({"HOLIDAY",
               "Public Holidays",
               {Id("HOL_CODE"), Chr("HOL_DESC", 30), Date("HOL_DATE"), Flag("RECURRING")},
               {IdTag("HOL_CODE"), {"HOL_DATE", "DTOS(HOL_DATE)"}}});
  t.push_back({"STATUS",
               "Employee Status",
               {Id("STAT_CODE"), Chr("STAT_DESC", 30), Chr("ABBREVIATE", 5)},
               {IdTag("STAT_CODE")}});
  t.push_back({"DEPTHEAD",
               "Departments",
               {Id("DEPT_CODE"), Chr("DEPT_DESC", 30), Chr("ABBREVIATE", 5), Id("PERSON_ID")},
               {IdTag("DEPT_CODE"), {"DEPT_DESC", "DEPT_DESC"}}});
  t.push_back({"LOCATION",
               "Locations",
               {Id("LOC_CODE"), Chr("LOC_DESC", 30), Num("FIRST_DAY", 1, 0), Chr("ABBREVIATE", 5)},
               {IdTag("LOC_CODE")}});
  t.push_back({"JOB",
               "Job Titles",
               {Id("JOB_CODE"), Chr("DESCRIPT", 40), Chr("ABBREVIATE", 5)},
               {IdTag("JOB_CODE")}});
  // JOB and JOBCODE both call their id JOB_CODE, and EMPLOYEE, TSHEET and SETUP have a column of
  // that name too. The name alone does not tell which of the two tables is meant.
  t.push_back({"JOBCODE",
               "Job Codes",
               {Id("JOB_CODE"), Chr("DESCRIPT", 30), Chr("ABBREVIATE", 5), Num("RATE", 10, 3)},
               {{"JOB_DESC", "DESCRIPT"}, IdTag("JOB_CODE")}});
  t.push_back({"MARITAL",
               "Marital Status",
               {Id("MAR_HID"), Chr("DESCRIPT", 15), Chr("ABBREVIATE", 5)},
               {IdTag("MAR_HID")}});
  // There is no id: the title text is itself the key.
  t.push_back({"TITLES", "Titles", {Chr("TITLE", 10)}, {{"TITLE", "TITLE"}}});
  t.push_back({"USERS",
               "Users",
               {Id("USER_CODE"), Chr("USER_NAME", 20), Chr("PASSWRD", 20), Id("PERSON_ID"),
                Id("PROFILE_ID")},
               {IdTag("USER_CODE"), {"USER_NAME", "USER_NAME"}}});
  t.push_back(UserProf());
  // The second tag brings together the groups that share a PARENT_ID.
  t.push_back({"SECGRP",
               "Approval Groups",
               {Id("GROUP_ID"), Chr("DESCRIPT", 30), Id("PARENT_ID"), Id("MANAGER")},
               {IdTag("GROUP_ID"), IdTag("PARENT_ID")}});
  // The tag is called GROUP_ID but its key also holds the employee: 20 characters, with a group's
  // rows together and each pair findable by a full key.
  t.push_back({"SECEMP",
               "Approvers",
               {Id("GROUP_ID"), Id("EMP_HID"), Flag("EMAIL")},
               {{"GROUP_ID", "STR(GROUP_ID,10)+STR(EMP_HID,10)"}}});
  // Orders by day, then by the TIME text within the day, so the trail is chronological as long as
  // TIME is written with a fixed width and the hours first.
  t.push_back({"AUDIT",
               "Audit Trail",
               {Date("DATE"), Chr("TIME", 8), Chr("USER", 20), Chr("ACTION", 40)},
               {{"DATE", "DTOS(DATE)+TIME"}}});
  // An empty tag list means the table has no index, so its rows are read in record order.
  t.push_back({"SETUP",
               "System Setup",
               {Chr("DBVERSION", 20), Id("JOB_CODE"), Num("FIRSTDAY", 1, 0), Id("LOCATION"),
                Memo("REQFORMAT"), Memo("REFFORMAT"), Memo("ACCFORMAT")},
               {}});
  t.push_back(NextNo());
  // 254 is the widest a character column can be in the classic DBF format.
  t.push_back(
      {"IFILES",
       "Index Catalogue",
       {Chr("FILE_NAME", 12), Chr("FILE_DESC", 40), Chr("FILE_INDEX", 254), Chr("FIELD_IND", 254)},
       {}});
  t.push_back({"EMFIELD", "E-mail Fields", {Chr("DESCRIPT", 30), Chr("FIELD_NAME", 20)}, {}});
  // Ordered by FROM, padded to five places so that 20 comes before 100.
  t.push_back({"IMPORT",
               "Import Layout",
               {Num("FROM", 5, 0), Num("LENGTH", 5, 0), Num("FIELD", 5, 0)},
               {{"IMPORT", "STR(FROM,5)"}}});
  // ALLOW_BLNK is a true logical column, unlike the one-character text columns made by Flag, so it
  // has to be read and written as a logical value.
  t.push_back({"IMPFIELD",
               "Import Fields",
               {Num("FIELD_ID", 5, 0),
                Chr("DESCRIPT", 30),
                {"ALLOW_BLNK", 'L', 1, 0},
                Chr("FIELD_NAME", 10)},
               {{"FIELD_ID", "STR(FIELD_ID,5)"}}});
  t.push_back(
      {"EXTDEFIN", "Transfer Definitions", {Chr("FIELD_NAME", 10), Chr("DESCRIPT", 30)}, {}});
  // The mapping tables differ only in names and in the width of the incoming text: 30 for most, 20
  // for IMLOC and 10 for IMMARIT.
  t.push_back(Mapping("IMDEPT", "Import Departments", "DEPT_IN", 30, "DEPT_OUT"));
  t.push_back(Mapping("IMGRADE", "Import Grades", "GRADE_IN", 30, "GRADE_OUT"));
  t.push_back(Mapping("IMJOBT", "Import Job Titles", "JOB_IN", 30, "JOB_OUT"));
  t.push_back(Mapping("IMSTAT", "Import Status", "STAT_IN", 30, "STAT_OUT"));
  t.push_back(Mapping("IMLOC", "Import Locations", "LOC_IN", 20, "LOC_OUT"));
  t.push_back(Mapping("IMMARIT", "Import Marital Status", "MARIT_IN", 10, "MARIT_OUT"));
  return t;
}

// Upper-casing comes before the test for the extension, so ".dbf" is removed in any case: "
// employee.dbf " becomes "EMPLOYEE". A folder in front of the name is not removed.
QString BaseName(const QString& file) {
  QString name = file.trimmed().toUpper();
  if (name.endsWith(QLatin1String(".DBF"))) name.chop(4);
  return name;
}

}  // namespace

// Returns a pointer into this table's own columns, valid while the TableSpec lives and its columns
// are unchanged; null when there is no such column.
const ColumnSpec* TableSpec::FindColumn(const QString& name) const {
  for (const ColumnSpec& c : columns)
    if (c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
  return nullptr;
}

// Converts the columns one by one, in file order, into the xbase library's field type, and leaves
// the text format to that library.
QString TableSpec::FieldList() const {
  std::vector<xbase::FieldDef> fields;
  for (const ColumnSpec& c : columns) {
    xbase::FieldDef f;
    f.name = c.name.toStdString();
    f.type = c.type;
    f.length = c.width;
    f.decimals = c.decimals;
    fields.push_back(f);
  }
  return QString::fromStdString(xbase::FormatFieldList(fields));
}

// Names and expressions are listed in the same order, so the nth name here belongs to the nth
// entry of TagExpressions.
QString TableSpec::TagNames() const {
  QStringList names;
  for (const TagSpec& tag : tags) names << tag.name;
  return names.join(QLatin1Char(' '));
}

// A space separates the entries, so an expression must not contain one, or CatalogueTokens would
// split it and shift all that follow. That is why the catalogue writes "DTOS(DATE)+TIME" without
// spaces.
QString TableSpec::TagExpressions() const {
  QStringList expressions;
  for (const TagSpec& tag : tags) expressions << tag.expression;
  return expressions.join(QLatin1Char(' '));
}

const std::vector<TableSpec>& Catalogue() {
  // Built on the first call and then never changed, so references and pointers into it stay valid
  // until the program ends.
  static const std::vector<TableSpec> catalogue = BuildCatalogue();
  return catalogue;
}

// Accepts a name in any case, with or without ".dbf", and returns null for a table the catalogue
// does not list. The time sheet work table is one of those; it comes only from TimeSheetWorkTable.
const TableSpec* FindTableSpec(const QString& file) {
  const QString name = BaseName(file);
  for (const TableSpec& table_layout : Catalogue())
    if (table_layout.file == name) return &table_layout;
  return nullptr;
}

const TableSpec& TimeSheetWorkTable() {
  static const TableSpec table_layout = [] {
    Columns columns{Id("EMP_HID"), Date("WEEK_START"), Id("SEQUENCE"), Id("JOB_CODE")};
    // Adds DAY1 to DAY7, each with six places and two decimals, so up to 999.99.
    for (int day = 1; day <= 7; ++day)
      columns.push_back({QStringLiteral("DAY%1").arg(day), 'N', 6, 2});
    columns.push_back(Chr("NAME", 20));
    columns.push_back(Id("OLDJOB"));
    columns.push_back(Flag("DELETED"));
    // One live line per employee and job code: the line rule seeks this tag.
    Tags tags{{"EMP_JOB", "STR(EMP_HID,10)+STR(JOB_CODE,10)+DELETED"}};
    return TableSpec{"_T47", "Time Sheet", columns, tags};
  }();
  return table_layout;
}

// This order is also the column order of NEXTNO, so inserting or moving a name changes the layout
// of that table.
const QStringList& CounterNames() {
  static const QStringList names{"EMPLOYEE",   "EMPNO",     "USERS",      "YEARS",
                                 "TRANS_CODE", "PRD_CODE",  "LOC_CODE",   "HOLIDAY",
                                 "DEPT_CODE",  "STAT_CODE", "JOB_TIT",    "JOB_CODE",
                                 "USER_PROF",  "MARITAL",   "GRADE_CODE", "SEC_GROUP"};
  return names;
}

// Splits at each single space, so two spaces in a row give an empty token: "A  B" becomes "A", ""
// and "B". Later tokens thus keep their position. Blanks at the ends are dropped first, and an
// empty text gives an empty list.
QStringList CatalogueTokens(const QString& text) {
  const QString s = text.trimmed();
  QStringList tokens;
  QString token;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const bool last = i == s.size() - 1;
    // The character is added before the token is closed; in the other order the last one would be
    // lost. After trimming, the last character is never a space, so the final token always ends
    // through `last`.
    if (s[i] != QLatin1Char(' ')) token += s[i];
    if (s[i] == QLatin1Char(' ') || last) {
      tokens << token.trimmed();
      token.clear();
    }
  }
  return tokens;
}

}  // namespace core
