// The step to 2.2.0.0: numeric codes for the lookup tables (the old codes
// move to ABBREVIATE), the absences and employees switched to the new codes,
// absence numbers and signatures, the counters, profiles and stored passwords.
#include <QDateTime>

#include "core/funlib.h"
#include "core/password.h"
#include "core/upgrade.h"
#include "core/upgrade_util.h"

namespace core {

using namespace upgrade_util;

namespace {

// A lookup table: its code column (moved to ABBREVIATE), the column the new
// code goes before, the width of ABBREVIATE (0: as it was), the progress text.
struct LookupTable {
  const char* table;
  // The name is used twice: the old text column gives it up, and the new numeric column takes it
  // over.
  const char* code;
  const char* before;
  int abbreviate_width;
  const char* text;
};
constexpr LookupTable kLookups[] = {
    {"DEPTHEAD", "DEPT_CODE", "DEPT_DESC", 0, "Converting Departments"},
    {"GRADES", "GRADE_CODE", "GRADE_DESC", 0, "Converting Grades"},
    {"STATUS", "STAT_CODE", "STAT_DESC", 5, "Converting Status"},
    {"PERIOD", "PRD_CODE", "PRD_DESC", 5, "Converting Absence Periods"},
    {"LOCATION", "LOC_CODE", "LOC_DESC", 5, "Converting Locations"},
    {"JOB", "JOB_CODE", "DESCRIPT", 5, "Converting Job Titles"},
    {"TRANSCOD", "TRANS_CODE", "DESCRIPT", 5, "Converting Absence Codes"},
};

// Starting from DEPT_CODE, DEPT_DESC, the list becomes DEPT_DESC, DEPT_CODE by the move,
// DEPT_DESC, ABBREVIATE by the rename, and DEPT_CODE, DEPT_DESC, ABBREVIATE by the insert. The
// rename must precede the insert, or two columns would share one name.
void RestructureLookup(TUpdateDBF& u, const LookupTable& t) {
  if (QLatin1String(t.table) == QLatin1String("LOCATION")) u.AddField("FIRST_DAY", 'N', 1, 0);
  u.MoveField(t.code, QString());
  // Still uses the old name, so it has to stand before the rename.
  if (t.abbreviate_width > 0) u.SetFieldSize(t.code, t.abbreviate_width, 0);
  u.RenameField(t.code, "ABBREVIATE");
  // Type A numbers the rows 1, 2, 3 in file order. CodesByAbbreviation later pairs these numbers
  // with the old codes, and LastCode reads the last of them.
  u.InsertField(t.before, t.code, 'A', 10, 0);
  if (QLatin1String(t.table) == QLatin1String("DEPTHEAD")) u.SetFieldSize("DEPT_DESC", 30, 0);
}

void RestructureAbsences(TUpdateDBF& u) {
  u.RenameField("TRANS_COD", "TRANS_CODE");  // when present
  // With the rename above, both spellings of the column end as OLD_TRANS. The old codes stay
  // beside the new columns until ConvertRows22 has translated them.
  u.RenameField("TRANS_CODE", "OLD_TRANS");
  u.RenameField("PRD_CODE", "OLD_PRD");
  u.InsertField("OLD_PRD", "PRD_CODE", 'N', 10);
  u.InsertField("OLD_TRANS", "TRANS_CODE", 'N', 10);
  // The old values are dropped on purpose: the column inserted next is a new field without a
  // source, and ConvertRows22 numbers it.
  u.DeleteField("TRANS_HID");
  u.InsertField("TRANS_CODE", "TRANS_HID", 'N', 10);
  AddMissing(u, "SIGNATURE", 'C', 30);
}

// Puts an empty numeric column before each old code column. Just JOB_CODE needs a rename first,
// because its new column has the same name; the other four pairs differ in name.
void RestructureEmployees(TUpdateDBF& u) {
  u.InsertField("HEAD_CODE", "DEPT_CODE", 'N', 10);
  u.InsertField("LOCATION", "LOC_CODE", 'N', 10);
  u.InsertField("GRADE_COD", "GRADE_CODE", 'N', 10);
  u.InsertField("STATUS", "STAT_CODE", 'N', 10);
  u.RenameField("JOB_CODE", "OLD_JOB");
  u.InsertField("OLD_JOB", "JOB_CODE", 'N', 10);
  AddMissing(u, "PRSI_NO", 'C', 15);
  AddMissing(u, "PRSI_CLASS", 'C', 10);
  AddMissing(u, "TAX_CODE", 'C', 10);
  AddMissing(u, "RATE", 'N', 10, 2);
  AddMissing(u, "MARITAL", 'N', 10);
  AddMissing(u, "P45", 'C', 1);
  AddMissing(u, "NOTES", 'M', 10);
  AddMissing(u, "SIGNATURE", 'C', 30);
}

// The new code of `old_code` in `codes` into `column`; left empty when none.
void SetCode(xbase::Cursor& c, const char* column, const std::map<std::string, double>& codes,
             const std::string& old_code) {
  // An unknown code must leave the column blank and not set it to 0, so the map is searched and
  // not indexed.
  const auto it = codes.find(old_code);
  if (it != codes.end()) Set(c.SetNumber(column, it->second));
}

// The first column of the last row of `path` in file order; 0 when empty.
double LastCode(const QString& path, xbase::Env* env) {
  // Relies on the code being the first column and on numbers that rise in file order, so the last
  // row holds the highest: 7 for a table numbered 1 to 7.
  auto table = OpenTable(path, env, xbase::OpenMode::kReadOnly);
  auto c = table->NewCursor();
  Set(c->Last());
  return c->Eof() ? 0 : c->GetNumber(0);
}

// Profile of an old access level.
int ProfileOfLevel(int level) {
  // Levels 0 to 3 give 5 minus the level. Other values, negative ones included, give profile 1.
  switch (level) {
    case 0:
      return 5;
    case 1:
      return 4;
    case 2:
      return 3;
    case 3:
      return 2;
    default:
      return 1;
  }
}

}  // namespace

// Works in two phases: first the tables get their new columns with the old codes kept beside them,
// then ConvertRows22 translates the rows and drops the old columns. The version is written near
// the end, in ConvertCountersAndUsers22.
void TDataUpgrade::UpdateTo22() {
  const Rows& rows = callbacks_.rows;
  Text(QStringLiteral("Converting Passwords"));
  Restructure(Path("USERS"), env_, rows,
              [](TUpdateDBF& u) { AddMissing(u, "PROFILE_ID", 'N', 10); });
  Restructure(Path("NEXTNO"), env_, rows, [](TUpdateDBF& u) {
    for (const char* gone : {"TRANSCODE", "EMPYEAR", "USERDEPT", "USERGRADE"})
      if (u.IndexOfField(gone) >= 0) u.DeleteField(gone);
    // The counters start blank; ConvertCountersAndUsers22 fills them once the lookup tables have
    // their numbers.
    for (const char* counter : {"TRANS_CODE", "LOC_CODE", "DEPT_CODE", "STAT_CODE", "GRADE_CODE",
                                "PRD_CODE", "JOB_TIT", "USER_PROF", "JOB_CODE", "MARITAL"})
      AddMissing(u, counter, 'N', 10);
  });
  Text(QStringLiteral("Converting Entitlements"));
  Restructure(Path("EMPYEAR"), env_, rows, [](TUpdateDBF& u) {
    if (u.IndexOfField("EMPYEAR") >= 0) u.DeleteField("EMPYEAR");
  });
  for (const LookupTable& t : kLookups) {
    Text(QLatin1String(t.text));
    TUpdateDBF u(Path(t.table), env_);
    // TUpdateDBF accepts a path without a file and then has an empty list, so existence is checked
    // before the list is used.
    MustExist(u);
    // ABBREVIATE marks a table already converted. A second pass would take the new numbers for old
    // codes and number the rows again. Leaving here writes nothing, since the list is changed on
    // disk by Apply alone.
    if (u.IndexOfField("ABBREVIATE") >= 0) continue;
    RestructureLookup(u, t);
    u.Apply(rows);
  }
  Text(QStringLiteral("Converting Absences"));
  Restructure(Path("TRANSACT"), env_, rows, RestructureAbsences);
  Text(QStringLiteral("Converting User Departments"));
  Restructure(Path("USERDEPT"), env_, rows, [](TUpdateDBF& u) {
    u.DeleteField("UD_ID");
    // The text code makes room for a numeric DEPT_CODE and is deleted after ConvertRows22 has
    // looked it up; GRADE_CODE in USERGRAD goes the same way.
    u.RenameField("DEPT_CODE", "OLD_DEPT");
    u.InsertField("DEPT_KEY", "DEPT_CODE", 'N', 10);
  });
  Text(QStringLiteral("Converting User Grades"));
  Restructure(Path("USERGRAD"), env_, rows, [](TUpdateDBF& u) {
    u.DeleteField("UG_ID");
    u.RenameField("GRADE_CODE", "OLD_GRADE");
    u.InsertField("GRADE_KEY", "GRADE_CODE", 'N', 10);
  });
  Text(QStringLiteral("Converting Employees"));
  Restructure(Path("EMPLOYEE"), env_, rows, RestructureEmployees);
  ConvertRows22();
}

void TDataUpgrade::ConvertRows22() {
  const Rows& rows = callbacks_.rows;
  Text(QStringLiteral("Converting Locations"));
  EditRows(Path("LOCATION"), env_, rows,
           [](xbase::Cursor& c) { Set(c.SetNumber("FIRST_DAY", 0)); });

  Text(QStringLiteral("Converting Absences"));
  {
    // The inner block closes the table before EditRows opens it again.
    auto transact = OpenTable(Path("TRANSACT"), env_);
    // Sorts by employee and then by start date. STR pads the number on the left to 10 characters
    // and DTOS gives year, month, day, so text order equals numeric and date order.
    Set(transact->AddTag("TEMP", "STR(EMP_HID,10)+DTOS(START_DATE)"));
  }
  const auto periods = CodesByAbbreviation(Path("PERIOD"), env_);
  const auto codes = CodesByAbbreviation(Path("TRANSCOD"), env_);
  // With number at 0, the first row gets 1 whatever its employee is.
  double emp = -1;
  int number = 0;
  EditRows(
      Path("TRANSACT"), env_, rows,
      [&](xbase::Cursor& c) {
        const double e = c.GetNumber("EMP_HID");
        // Counts within each employee, which works because the TEMP order keeps an employee's rows
        // together: employees 4, 4, 9 get 1, 2, 1. The columns written here are not part of the
        // index key, so the order holds during the pass.
        number = e == emp ? number + 1 : 1;
        emp = e;
        Set(c.SetNumber("TRANS_HID", number));
        SetCode(c, "PRD_CODE", periods, c.GetString("OLD_PRD"));
        SetCode(c, "TRANS_CODE", codes, c.GetString("OLD_TRANS"));
        // The signature covers the employee and the new number, so it can be made just after the
        // number is known.
        const QString sig = TOurRecordSignature({qint64(e), number}).Signature();
        Set(c.SetString("SIGNATURE", sig.toStdString()));
      },
      "TEMP");

  Text(QStringLiteral("Converting Employees"));
  const auto locations = CodesByAbbreviation(Path("LOCATION"), env_);
  const auto status = CodesByAbbreviation(Path("STATUS"), env_);
  const auto jobs = CodesByAbbreviation(Path("JOB"), env_);
  // Grades and departments are used again below for USERGRAD and USERDEPT.
  const auto grades = CodesByAbbreviation(Path("GRADES"), env_);
  const auto depts = CodesByAbbreviation(Path("DEPTHEAD"), env_);
  EditRows(Path("EMPLOYEE"), env_, rows, [&](xbase::Cursor& c) {
    SetCode(c, "LOC_CODE", locations, c.GetString("LOCATION"));
    SetCode(c, "STAT_CODE", status, c.GetString("STATUS"));
    SetCode(c, "JOB_CODE", jobs, c.GetString("OLD_JOB"));
    SetCode(c, "GRADE_CODE", grades, c.GetString("GRADE_COD"));
    SetCode(c, "DEPT_CODE", depts, c.GetString("HEAD_CODE"));
    const QString sig = TOurRecordSignature({qint64(c.GetNumber("EMP_HID"))}).Signature();
    Set(c.SetString("SIGNATURE", sig.toStdString()));
  });
  // The old columns may go now that each row has been translated; dropped earlier, they would take
  // the source of the new codes with them.
  Restructure(Path("EMPLOYEE"), env_, rows, [](TUpdateDBF& u) {
    for (const char* gone : {"HEAD_CODE", "LOCATION", "GRADE_COD", "STATUS", "OLD_JOB"})
      u.DeleteField(gone);
  });

  Text(QStringLiteral("Converting User Departments"));
  EditRows(Path("USERDEPT"), env_, rows,
           [&](xbase::Cursor& c) { SetCode(c, "DEPT_CODE", depts, c.GetString("OLD_DEPT")); });
  Restructure(Path("USERDEPT"), env_, rows, [](TUpdateDBF& u) { u.DeleteField("OLD_DEPT"); });
  Text(QStringLiteral("Converting User Grades"));
  EditRows(Path("USERGRAD"), env_, rows,
           [&](xbase::Cursor& c) { SetCode(c, "GRADE_CODE", grades, c.GetString("OLD_GRADE")); });
  Restructure(Path("USERGRAD"), env_, rows, [](TUpdateDBF& u) { u.DeleteField("OLD_GRADE"); });
  Text(QStringLiteral("Converting Absences"));
  // Replacing the table also removes its .CDX, and with it the TEMP tag.
  Restructure(Path("TRANSACT"), env_, rows, [](TUpdateDBF& u) {
    u.DeleteField("OLD_PRD");
    u.DeleteField("OLD_TRANS");
  });
  Text(QStringLiteral("Converting Setup File"));
  Restructure(Path("SETUP"), env_, rows, [](TUpdateDBF& u) {
    // ConvertCountersAndUsers22 sets JOB_CODE and FIRSTDAY; LOCATION stays blank.
    AddMissing(u, "LOCATION", 'N', 10);
    AddMissing(u, "JOB_CODE", 'N', 10);
    AddMissing(u, "FIRSTDAY", 'N', 1);
  });
  ConvertCountersAndUsers22();
}

void TDataUpgrade::ConvertCountersAndUsers22() {
  Text(QStringLiteral("Converting Next Numbers"));
  // Pairs a NEXTNO column with the table whose last code it takes. JOB_TIT follows the JOB table,
  // while the NEXTNO column JOB_CODE gets a fixed value below.
  const std::pair<const char*, const char*> last_codes[] = {
      {"TRANS_CODE", "TRANSCOD"}, {"DEPT_CODE", "DEPTHEAD"}, {"STAT_CODE", "STATUS"},
      {"GRADE_CODE", "GRADES"},   {"PRD_CODE", "PERIOD"},    {"JOB_TIT", "JOB"},
      {"LOC_CODE", "LOCATION"}};
  std::vector<std::pair<const char*, double>> counters;
  // The codes are read before NEXTNO is edited. An empty table gives 0.
  for (const auto& [counter, table] : last_codes)
    counters.emplace_back(counter, LastCode(Path(table), env_));
  EditRows(Path("NEXTNO"), env_, {}, [&](xbase::Cursor& c) {
    // Matches the highest profile that ProfileOfLevel hands out.
    Set(c.SetNumber("USER_PROF", 5));
    Set(c.SetNumber("JOB_CODE", 3));
    Set(c.SetNumber("MARITAL", 6));
    for (const auto& [counter, value] : counters) Set(c.SetNumber(counter, value));
  });
  EditRows(Path("USERS"), env_, callbacks_.rows, [](xbase::Cursor& c) {
    // Latin-1 turns each byte into one character of the same value, which the XOR in the decoder
    // needs. The old text is read before PASSWRD is overwritten below.
    const OldPassword old = DecodeOldPassword(QString::fromLatin1(c.GetString("PASSWRD")));
    // A level character '9' means level 2 and so profile 3; a blank password field means level 0
    // and profile 5.
    Set(c.SetNumber("PROFILE_ID", ProfileOfLevel(old.level)));
    Set(c.SetString("PASSWRD", HashPassword(old.password).toStdString()));
  });
  // Comes after the conversions because the version marks the step as done; the setup values go in
  // with the same edit.
  EditRows(Path("SETUP"), env_, {}, [](xbase::Cursor& c) {
    Set(c.SetString("DBVERSION", "2.2.0.0"));
    Set(c.SetNumber("FIRSTDAY", 2));
    Set(c.SetNumber("JOB_CODE", 1));
  });
  RemoveTableFile(data_dir_, env_, "USERS.CDX");
}

}  // namespace core
