/*
 * Builds the user profile page as one grid: the constructor turns a table of rights into check-box
 * columns behind the profile's name, then hands them to the base page together with the table.
 */
#include "admin/UserProf.h"

namespace admin {

TfrmUserProf::TfrmUserProf(QWidget* parent, PageHost host) : TfrmGenericParameters(parent, host) {
  setObjectName(QStringLiteral("TfrmUserProf"));
  FormCreate();
  struct Right {
    const char* field;
    const char* title;
  };
  // One entry is one right: its field in the profile table and its column title. The ten entries
  // and the name give eleven columns, the rights in this order.
  static constexpr Right kRights[] = {
      {"ALLOWED_ON", "Allowed~On"},        {"MOD_USERS", "Modify~Users"},
      {"MOD_PARAMS", "Modify~Parameters"}, {"AUDIT", "View~Audit Trail"},
      {"PERSONNEL", "Modify~Personnel"},   {"ABSENCES", "Modify~Absences"},
      {"PAYRECS", "Modify~Pay Recs"},      {"TIMESHEETS", "Enter~Timesheets"},
      {"REQUEST", "Enter~Requests"},       {"REPORTS", "View~Reports"},
  };
  std::vector<ui::GridColumn> columns;
  ui::GridColumn name;
  name.fieldName = QStringLiteral("PROF_DESC");
  name.displayWidth = 20;
  name.label = QStringLiteral("Profile");
  columns.push_back(name);
  for (const Right& right : kRights) {
    ui::GridColumn column;
    column.fieldName = QLatin1String(right.field);
    column.displayWidth = 5;
    column.label = QLatin1String(right.title);
    column.checkBox = true;
    columns.push_back(column);
  }
  core::TDBFDataModule& dm = Module();
  OpenPage(dm.tblUserProf, dm.dsUserProf, "", std::move(columns), QStringLiteral("User Profile"),
           QStringLiteral("List of User Profiles"));
}

}  // namespace admin
