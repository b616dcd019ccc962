// The components of the data module as declared: names, files, design orders,
// data sources, display labels and formats, lookup and calculated columns.
#include "core/dmDBF.h"

namespace core {
namespace {

// One row of the table list in DeclareComponents. It points at a member of the module and does not
// own it.
struct TableDecl {
  data::Table* table;
  const char* name;
  const char* file;
  // The index the table starts with. Rules may switch it later, as CheckHolidayYear does when it
  // puts tblYears2 on YEAR_END.
  const char* order;
};

// Labels and formats of data columns: {column, label, display format}.
struct FieldDecl {
  const char* column;
  // A null label or format means Declare leaves that property of the field untouched, so a row can
  // set one without the other.
  const char* label;
  const char* format;
};

// The fields are added in list order, so the order of a list matters wherever a table's columns
// are read by position.
void Declare(data::DataSet& ds, std::initializer_list<FieldDecl> fields) {
  for (const FieldDecl& f : fields) {
    data::Field& field = ds.AddField(QString::fromLatin1(f.column));
    if (f.label) field.SetDisplayLabel(QString::fromLatin1(f.label));
    if (f.format) field.SetDisplayFormat(QString::fromLatin1(f.format));
  }
}

// `key` is the column in `ds` and `source_key` its counterpart in `source`; the row of `source`
// where the two agree supplies `result`. The type is fixed to string, so `size` is a width in
// characters. `source` is kept as a plain pointer argument and must be a dataset that lives as
// long as the module.
data::Field& Lookup(data::DataSet& ds, const char* name, int size, data::DataSet* source,
                    const char* key, const char* source_key, const char* result,
                    const char* label = nullptr) {
  data::Field& field = ds.AddLookupField(
      QString::fromLatin1(name), data::FieldType::kString, size, source, QString::fromLatin1(key),
      QString::fromLatin1(source_key), QString::fromLatin1(result));
  if (label) field.SetDisplayLabel(QString::fromLatin1(label));
  return field;
}

// This adds the column but computes nothing; the value has to come from the dataset's calculation
// step. Size matters for strings, and the one float column passes 0.
data::Field& Calculated(data::DataSet& ds, const char* name, data::FieldType type, int size,
                        const char* label = nullptr) {
  data::Field& field = ds.AddCalculatedField(QString::fromLatin1(name), type, size);
  if (label) field.SetDisplayLabel(QString::fromLatin1(label));
  return field;
}

}  // namespace

// Runs in a fixed order: tables, queries, data sources, master links, then columns. Nothing is
// opened here. It appends to tables_ and queries_, so a second call on the same module would list
// every component twice.
void TDBFDataModule::DeclareComponents() {
  // Several components share one file so that each has its own position and order. TRANSACT.DBF is
  // used by tblTransaction, tblTransactCalc and tblCheck: while tblTransaction holds the row being
  // posted, OverlapWarning scans the second and AssignAbsenceNumber seeks the last number in the
  // third, which needs order EMP_HID2. "Employee" without an extension still counts as the shared
  // table, because IsLiveEmployeeTable upper-cases the name and drops .DBF before comparing.
  const TableDecl tables[] = {
      {&tblEmployee, "tblEmployee", "Employee", "EMP_NUM"},
      {&tblUpdateEmployee, "tblUpdateEmployee", "EMPLOYEE.DBF", "EMP_HID"},
      {&tblTransaction, "tblTransaction", "TRANSACT.DBF", "EMP_HID"},
      {&tblTransactCalc, "tblTransactCalc", "TRANSACT.DBF", "EMP_HID"},
      {&tblTransCode, "tblTransCode", "TRANSCOD.DBF", "TRANS_DESC"},
      {&tblGrade, "tblGrade", "GRADES.DBF", "GRADE_CODE"},
      {&tblGrades2, "tblGrades2", "GRADES.DBF", "GRADE_DESC"},
      {&tblYears, "tblYears", "YEARS.DBF", "YEAR_CODE"},
      {&tblYears2, "tblYears2", "YEARS.DBF", "YEAR_START"},
      {&tblEmpYear, "tblEmpYear", "EMPYEAR.DBF", "EMP_HID"},
      {&tblEmpAddr, "tblEmpAddr", "EMPADDR.DBF", "EMP_HID"},
      {&tblEmpLoc, "tblEmpLoc", "EMPLOC.DBF", "EMP_HID"},
      {&tblEmpRef, "tblEmpRef", "EMPREF.DBF", "EMP_HID"},
      {&tblEmpDocs, "tblEmpDocs", "EMPDOCS.DBF", "EMP_HID"},
      {&tblTimeSheet, "tblTimeSheet", "TSHEET.DBF", "EMP_HID"},
      {&tblPeriod, "tblPeriod", "PERIOD.DBF", "PRD_CODE"},
      {&tblHolidays, "tblHolidays", "HOLIDAY.DBF", "HOL_DATE"},
      {&tblStatus, "tblStatus", "STATUS.DBF", "STAT_CODE"},
      {&tblDeptHead, "tblDeptHead", "DEPTHEAD.DBF", "DEPT_CODE"},
      {&tblLocation, "tblLocation", "LOCATION.DBF", "LOC_CODE"},
      {&tblJob, "tblJob", "JOB.DBF", "JOB_CODE"},
      {&tblJobCode, "tblJobCode", "JOBCODE.DBF", "JOB_DESC"},
      {&tblMarital, "tblMarital", "MARITAL.DBF", "MAR_HID"},
      {&tblTitles, "tblTitles", "TITLES.DBF", "TITLE"},
      {&tblUsers, "tblUsers", "USERS.DBF", "USER_CODE"},
      {&tblUserProf, "tblUserProf", "USERPROF.DBF", "PROFILE_ID"},
      {&tblSecGroup, "tblSecGroup", "SECGRP.DBF", "GROUP_ID"},
      {&tblSecEmp, "tblSecEmp", "SECEMP.DBF", "GROUP_ID"},
      {&tblAudit, "tblAudit", "AUDIT.DBF", ""},
      {&tblSetup, "tblSetup", "SETUP.DBF", ""},
      {&tblNextNo, "tblNextNo", "NEXTNO.DBF", ""},
      {&tblIFiles, "tblIFiles", "IFILES.DBF", ""},
      {&tblEmField, "tblEmField", "EMFIELD.DBF", ""},
      {&tblImport, "tblImport", "IMPORT.DBF", "IMPORT"},
      {&tblImpField, "tblImpField", "IMPFIELD.DBF", "FIELD_ID"},
      {&tblimErrors, "tblimErrors", "IMERRORS.DBF", ""},
      {&tblExtDefIn, "tblExtDefIn", "EXTDEFIN.DBF", ""},
      {&tblimDept, "tblimDept", "IMDEPT.DBF", "DEPT_IN"},
      {&tblImGrade, "tblImGrade", "IMGRADE.DBF", "GRADE_IN"},
      {&tblImJobT, "tblImJobT", "IMJOBT.DBF", "JOB_IN"},
      {&tblImStat, "tblImStat", "IMSTAT.DBF", "STAT_IN"},
      {&tblImLoc, "tblImLoc", "IMLOC.DBF", "LOC_IN"},
      {&tblImMarit, "tblImMarit", "IMMARIT.DBF", "MARIT_IN"},
      {&tblTempTS, "tblTempTS", "_T47.DBF", ""},
      {&tblCheck, "tblCheck", "TRANSACT.DBF", "EMP_HID2"},
      {&tblCheck2, "tblCheck2", "EMPLOC.DBF", "EMP_HID"},
      {&tblCheck3, "tblCheck3", "EMPREF.DBF", "EMP_HID"},
      {&tblCheck4, "tblCheck4", "EMPDOCS.DBF", "EMP_HID"},
  };
  for (const TableDecl& t : tables) {
    t.table->SetName(QString::fromLatin1(t.name));
    t.table->SetTableName(QString::fromLatin1(t.file));
    t.table->SetIndexName(QString::fromLatin1(t.order));
    // The list holds addresses of members, so the module must stay where it is in memory while the
    // list is in use.
    tables_.push_back(t.table);
  }

  // Four of these, qryExceptions, qryEmployee, qryUpdate and qryDeleteImpFiles, get a name but no
  // statement here, so their SQL must be set before they are opened.
  const std::pair<data::Query*, const char*> queries[] = {
      {&qryEmpPerson, "qryEmpPerson"},
      {&qryViewRequests, "qryViewRequests"},
      {&qryResponsible, "qryResponsible"},
      {&qryExceptions, "qryExceptions"},
      {&qryEmployee, "qryEmployee"},
      {&qryUpdate, "qryUpdate"},
      {&qryDeleteImpFiles, "qryDeleteImpFiles"},
  };
  for (const auto& [query, name] : queries) {
    query->SetName(QString::fromLatin1(name));
    queries_.push_back(query);
  }
  // New employees numbered by tblEmployeeNewRecord get GROUP_ID 1, so they fall inside this
  // selection.
  qryEmpPerson.SetSQL(QStringList{"select * from employee", "where group_id in (1,2)"});
  // Asks for a result that can be edited, which suits a plain select from a single table; a join
  // or grouping would put that at risk.
  qryEmpPerson.SetRequestLive(true);
  // New absences start with TAKEN 'U' (tblTransactionNewRecord), so a row appears here once its
  // status has become 'A'.
  qryViewRequests.SetSQL(QStringLiteral("select * from transact where taken='A'"));
  // The join drops employees whose DEPT_CODE has no row in DEPTHEAD. The null test leaves out
  // everyone with an end date, including one that still lies in the future.
  qryResponsible.SetSQL(
      QStringList{"select emp_hid,surname,firstname,depthead.dept_desc", "from employee,depthead",
                  "where employee.dept_code=depthead.dept_code", "and employee.end_date is null ",
                  "order by employee.surname,employee.firstname"});

  // The working copies tblTransactCalc, tblYears2 and the tblCheck tables have no source here, so
  // scans made by the rules do not run through a source that windows are bound to. dsTransaction
  // must stay on tblTransaction, since dsTransactionDataChange judges that table to enable the
  // buttons.
  const std::pair<data::DataSource*, data::DataSet*> sources[] = {
      {&dsEmployee, &tblEmployee},     {&dsTransaction, &tblTransaction},
      {&dsTransCode, &tblTransCode},   {&dsStatus, &tblStatus},
      {&dsGrade, &tblGrade},           {&dsGrade2, &tblGrades2},
      {&dsHolidays, &tblHolidays},     {&dsDeptHead, &tblDeptHead},
      {&dsLocation, &tblLocation},     {&dsPeriod, &tblPeriod},
      {&dsSetup, &tblSetup},           {&dsYears, &tblYears},
      {&dsEmpYear, &tblEmpYear},       {&dsNextNo, &tblNextNo},
      {&dsUsers, &tblUsers},           {&dsTitles, &tblTitles},
      {&dsAudit, &tblAudit},           {&dsEmpPerson, &qryEmpPerson},
      {&dsEmpAddr, &tblEmpAddr},       {&dsJob, &tblJob},
      {&dsJobCode, &tblJobCode},       {&dsTimeSheetTemp, &tblTempTS},
      {&dsUserProf, &tblUserProf},     {&dsEmpRef, &tblEmpRef},
      {&dsEmpLoc, &tblEmpLoc},         {&dsMarital, &tblMarital},
      {&dsImport, &tblImport},         {&dsImErrors, &tblimErrors},
      {&dsImDept, &tblimDept},         {&dsImGrade, &tblImGrade},
      {&dsImJobT, &tblImJobT},         {&dsImStat, &tblImStat},
      {&dsImLoc, &tblImLoc},           {&dsImMarit, &tblImMarit},
      {&dsEmpDocs, &tblEmpDocs},       {&dsViewRequests, &qryViewRequests},
      {&dsExceptions, &qryExceptions}, {&dsSecGroup, &tblSecGroup},
      {&dsSecEmp, &tblSecEmp},
  };
  for (const auto& [source, dataset] : sources) source->SetDataSet(dataset);

  // Ties the referees to the current employee row. The link column is also the table's design
  // order, here EMP_HID and below GROUP_ID, so change the two together. tblCheck3 opens the same
  // file without this link.
  tblEmpRef.SetMasterSource(&dsEmployee);
  tblEmpRef.SetMasterFields(QStringLiteral("EMP_HID"));
  tblSecEmp.SetMasterSource(&dsSecGroup);
  tblSecEmp.SetMasterFields(QStringLiteral("GROUP_ID"));

  // Fields come before lookups because some lookups take tblEmployee's calculated FullName as
  // their result, and that column is added in DeclareFields.
  DeclareFields();
  DeclareLookups();
}

void TDBFDataModule::DeclareFields() {
  using data::FieldType;
  Declare(tblEmployee, {{"RATE", nullptr, "###,##0.00"}, {"P45", "P45 Received", nullptr}});
  // FullNameOf uses this column for the leaver question when the dataset has it, and otherwise
  // joins FIRSTNAME and SURNAME itself.
  Calculated(tblEmployee, "FullName", FieldType::kString, 30, "Name");
  Calculated(tblEmployee, "DeptDesc", FieldType::kString, 30);
  Calculated(tblEmployee, "GradeDesc", FieldType::kString, 30);
  Calculated(qryEmpPerson, "FullName", FieldType::kString, 30, "Name");
  Calculated(qryResponsible, "FullName", FieldType::kString, 30, "Name");

  Declare(tblTransaction, {{"START_DATE", "Start Date", nullptr},
                           {"END_DATE", "End Date", nullptr},
                           {"DURATION", "Days", nullptr}});
  Calculated(tblTransaction, "Status", FieldType::kString, 20);

  Declare(tblTransCode, {{"DESCRIPT", "Transaction", nullptr},
                         {"DEDUCTABLE", "Action", nullptr},
                         {"LINKTO", "Transaction~Type", nullptr}});
  // Both components open GRADES.DBF, in different orders, so they get the same labels from one
  // list.
  for (data::Table* grades : {&tblGrade, &tblGrades2})
    Declare(*grades, {{"GRADE_DESC", "Grade", nullptr},
                      {"WORK_HRS", "Work~Hours~Per Grade", nullptr},
                      {"UNSICK", "Uncertified~Sick~Leave", nullptr},
                      {"ANNUAL", "Annual~Leave", nullptr},
                      {"CARRYFWD", "Max~Carry~Forward", nullptr},
                      {"STDHOURS", "Works~Standard~Hours", nullptr}});
  for (data::Table* years : {&tblYears, &tblYears2})
    Declare(*years, {{"DESCRIPT", "Year Description", nullptr},
                     {"YEAR_START", "Year Start", nullptr},
                     {"YEAR_END", "Year End", nullptr}});
  Declare(tblEmpLoc, {{"FROM", "From", nullptr}, {"TO", "To", nullptr}});
  Declare(tblEmpRef, {{"NAME", "Referee Name", nullptr}});
  Declare(tblPeriod, {{"PRD_CODE", "Code", nullptr}, {"PRD_DESC", "Period", nullptr}});
  Declare(tblHolidays, {{"HOL_DESC", "Holiday", nullptr}, {"HOL_DATE", "Date", nullptr}});
  Declare(tblStatus, {{"STAT_CODE", "Code", nullptr}, {"STAT_DESC", "Status", nullptr}});
  Declare(tblDeptHead, {{"DEPT_DESC", "Department", nullptr}});
  Declare(tblLocation,
          {{"LOC_DESC", "Location", nullptr}, {"FIRST_DAY", "First Day~of Week", nullptr}});
  Declare(tblJob, {{"DESCRIPT", "Job Description", nullptr}});
  // Three decimals are always shown: a multiplier of 1.5 reads 1.500.
  Declare(tblJobCode, {{"DESCRIPT", "Job Code", nullptr}, {"RATE", "Rate~Multiplier", "#0.000"}});
  Declare(tblMarital, {{"DESCRIPT", "Marital Status", nullptr}});
  Declare(tblTitles, {{"TITLE", "Title (Salutation)", nullptr}});
  Declare(tblUsers, {{"USER_NAME", "User Name", nullptr}});
  Declare(tblSecEmp, {{"EMAIL", "e-mail", nullptr}});
  Declare(tblAudit, {{"DATE", "Date", nullptr},
                     {"TIME", "Time", nullptr},
                     {"USER", "User", nullptr},
                     {"ACTION", "Action", nullptr}});
  Declare(tblImport, {{"FROM", "Start Pos", nullptr}, {"LENGTH", "Length", nullptr}});
  // DEPT_IN is named again in DeclareLookups, where it must be the first column. Any other column
  // declared for this table here would come ahead of it and shift the positions.
  Declare(tblimDept, {{"DEPT_IN", "Dept In", nullptr}});

  static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  // Columns count from 1 and the array from 0: DAY1 takes kDays[0], "Mon", and DAY7 takes
  // kDays[6], "Sun".
  for (int day = 1; day <= 7; ++day)
    tblTempTS.AddField(QStringLiteral("DAY%1").arg(day))
        .SetDisplayLabel(QString::fromLatin1(kDays[day - 1]));
  Calculated(tblTempTS, "Total", FieldType::kFloat, 0);
}

void TDBFDataModule::DeclareLookups() {
  Lookup(tblTransaction, "Descript", 30, &tblTransCode, "TRANS_CODE", "TRANS_CODE", "DESCRIPT",
         "Transaction");
  Lookup(tblTransaction, "PeriodAbbrev", 5, &tblPeriod, "PRD_CODE", "PRD_CODE", "ABBREVIATE",
         "Period");
  Lookup(tblTransaction, "Deductable", 1, &tblTransCode, "TRANS_CODE", "TRANS_CODE", "DEDUCTABLE");
  Lookup(tblTransaction, "LinkTo", 2, &tblTransCode, "TRANS_CODE", "TRANS_CODE", "LINKTO");
  Lookup(tblEmpLoc, "LocDesc", 30, &tblLocation, "LOC_CODE", "LOC_CODE", "LOC_DESC", "Location");
  // The result is itself a calculated column of tblEmployee, not one stored in the file.
  Lookup(tblSecEmp, "FullName", 30, &tblEmployee, "EMP_HID", "EMP_HID", "FullName", "Employee");
  Lookup(tblTempTS, "FullName", 25, &tblEmployee, "EMP_HID", "EMP_HID", "FullName", "Employee");
  Lookup(tblTempTS, "JobDesc", 30, &tblJobCode, "JOB_CODE", "JOB_CODE", "DESCRIPT", "Job Code");
  // The names differ on the two sides: FIELD in the import row is matched with FIELD_ID in
  // IMPFIELD.
  Lookup(tblImport, "Descript", 30, &tblImpField, "FIELD", "FIELD_ID", "DESCRIPT", "Field");
  // These three lookups need TRANS_CODE, EMP_HID and PRD_CODE in the query's result. Its "select
  // *" delivers them; a narrower column list would have to keep them.
  Lookup(qryViewRequests, "Description", 25, &tblTransCode, "TRANS_CODE", "TRANS_CODE", "DESCRIPT");
  Lookup(qryViewRequests, "Employee", 30, &tblEmployee, "EMP_HID", "EMP_HID", "FullName");
  Lookup(qryViewRequests, "PrdDesc", 10, &tblPeriod, "PRD_CODE", "PRD_CODE", "PRD_DESC");
  // Whatever statement qryExceptions is given must return EMP_HID, or this lookup has no key.
  Lookup(qryExceptions, "FullName", 30, &tblEmployee, "EMP_HID", "EMP_HID", "FullName");

  // Mapping tables: the translation reads them by position, so the lookup
  // stands second: in column, Descript, IN_USE, DUMP, out column.
  struct Mapping {
    data::Table* table;
    const char* in;
    // Holds the translated code and serves as the key of the Descript lookup, so the description
    // shown is that of the mapped target row.
    const char* out;
    data::Table* target;
    // The target table's own key, matched with `out`. It is usually named like the code it holds,
    // but MARITAL uses MAR_HID.
    const char* code;
    const char* description;
  };
  const Mapping mappings[] = {
      {&tblimDept, "DEPT_IN", "DEPT_OUT", &tblDeptHead, "DEPT_CODE", "DEPT_DESC"},
      {&tblImGrade, "GRADE_IN", "GRADE_OUT", &tblGrade, "GRADE_CODE", "GRADE_DESC"},
      {&tblImJobT, "JOB_IN", "JOB_OUT", &tblJob, "JOB_CODE", "DESCRIPT"},
      {&tblImStat, "STAT_IN", "STAT_OUT", &tblStatus, "STAT_CODE", "STAT_DESC"},
      {&tblImLoc, "LOC_IN", "LOC_OUT", &tblLocation, "LOC_CODE", "LOC_DESC"},
      {&tblImMarit, "MARIT_IN", "MARIT_OUT", &tblMarital, "MAR_HID", "DESCRIPT"},
  };
  // For tblimDept this yields DEPT_IN, Descript, IN_USE, DUMP, DEPT_OUT, at positions 0 to 4. The
  // lookup is added before its key column DEPT_OUT exists, which works by naming the key; moving
  // the out column forward to avoid that would break the positions.
  for (const Mapping& m : mappings) {
    m.table->AddField(QString::fromLatin1(m.in));
    Lookup(*m.table, "Descript", 30, m.target, m.out, m.code, m.description);
    m.table->AddField(QStringLiteral("IN_USE"));
    m.table->AddField(QStringLiteral("DUMP"));
    m.table->AddField(QString::fromLatin1(m.out));
  }
}

}  // namespace core
