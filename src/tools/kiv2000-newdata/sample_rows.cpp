/*
 * Fills a freshly created data directory with a first user profile and a set of absence types,
 * then brings the number counters into line. The tables must already exist, and the counters come
 * last because the absence-type counter takes its value from the loop that numbered the rows.
 */
#include "sample_rows.h"

#include "data/table.h"

namespace newdata {
namespace {

// These are column names of USERPROF.DBF, and WriteSampleRows sets each of them to "Y".
const char* const kRights[] = {"ALLOWED_ON", "MOD_USERS", "MOD_PARAMS", "AUDIT",
                               "PERSONNEL",  "ABSENCES",  "PAYRECS",    "TIMESHEETS",
                               "REQUEST",    "REPORTS",   "CALENDAR"};

void OpenFile(data::Table& table, const QString& dir, const char* file) {
  table.SetDatabaseName(dir);
  table.SetTableName(QLatin1String(file));
  table.Open();
}

}  // namespace

const std::vector<AbsenceType>& SampleAbsenceTypes() {
  // Position decides the stored code: Annual Leave becomes 1 and Extra Leave Granted 9, so a row
  // inserted in the middle renumbers those after it.
  static const std::vector<AbsenceType> types{
      {"Annual Leave", "D", "AL", "AL"},
      {"Certified Sick Leave", "N", "SL", "CS"},
      {"Uncertified Sick Leave", "N", "US", "US"},
      {"Exam Leave", "N", "EX", "EX"},
      {"Study Leave", "N", "EX", "ST"},
      {"Training Course", "N", "OP", "TR"},
      {"Compassionate Leave", "N", "", "CL"},
      {"Unpaid Leave", "N", "", "UL"},
      {"Extra Leave Granted", "I", "", "XL"},
  };
  return types;
}

void WriteSampleRows(const QString& dir) {
  data::Table profiles;
  OpenFile(profiles, dir, "USERPROF.DBF");
  profiles.Append();
  profiles.FieldByName("PROFILE_ID").SetAsInteger(1);
  profiles.FieldByName("PROF_DESC").SetAsString(QLatin1String(kSupervisorProfile));
  for (const char* right : kRights) profiles.FieldByName(QLatin1String(right)).SetAsString("Y");
  profiles.Post();

  data::Table codes;
  OpenFile(codes, dir, "TRANSCOD.DBF");
  int code = 0;
  for (const AbsenceType& type : SampleAbsenceTypes()) {
    codes.Append();
    codes.FieldByName("TRANS_CODE").SetAsInteger(++code);
    codes.FieldByName("DESCRIPT").SetAsString(QLatin1String(type.description));
    codes.FieldByName("DEDUCTABLE").SetAsString(QLatin1String(type.deductable));
    codes.FieldByName("LINKTO").SetAsString(QLatin1String(type.link_to));
    codes.FieldByName("ABBREVIATE").SetAsString(QLatin1String(type.abbreviation));
    codes.Post();
  }

  data::Table counters;
  OpenFile(counters, dir, "NEXTNO.DBF");
  // NEXTNO.DBF is edited, not appended to, so its row must exist. The counters get the last
  // numbers used: 1 for profiles, 9 for absence types.
  counters.First();
  counters.Edit();
  counters.FieldByName("USER_PROF").SetAsInteger(1);
  counters.FieldByName("TRANS_CODE").SetAsInteger(code);
  counters.Post();
}

}  // namespace newdata
