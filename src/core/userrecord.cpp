// The logged-on user: rights from USERPROF, approval groups from SECGRP/SECEMP.
#include "core/userrecord.h"

#include <set>
#include <utility>
#include <vector>

#include "core/dmDBF.h"
#include "core/globals.h"
#include "core/password.h"
#include "data/data.h"

namespace core {
namespace {

// Profile columns in the order they are tested, with their bit and caption.
struct ProfileRight {
  const char* column;
  uint16_t bit;
  const char* caption;  // nullptr: none
};
// Table order is also the order of RightsText. ALLOWED_ON sets its bit without adding a caption,
// and kRightApprove has no row because the constructor derives it after the group walk.
constexpr ProfileRight kProfileRights[] = {
    {"ALLOWED_ON", kRightAllowedOn, nullptr},
    {"MOD_USERS", kRightModUsers, "Modify Users"},
    {"MOD_PARAMS", kRightModParams, "Modify Parameters"},
    {"AUDIT", kRightAudit, "View Audit Trail"},
    {"PERSONNEL", kRightPersonnel, "View / Modify Employee Records"},
    {"REPORTS", kRightReports, "View Reports"},
    {"ABSENCES", kRightAbsences, "View / Modify Absneces"},
    {"TIMESHEETS", kRightTimeSheets, "View / Modify Timesheets"},
    {"PAYRECS", kRightPayRecs, "View / Modify Pay Records"},
    {"REQUEST", kRightRequest, "Submit personal holiday requests"},
    {"CALENDAR", kRightCalendar, "View Calendar"},
};
constexpr char kApproveCaption[] = "Can Approve Absences";

// The audit, calendar, approve and log-on bits are left out of this mask, so a user who holds just
// CALENDAR (0x2000) gets CanUseBrowser false, while REPORTS (0x1000) alone turns it on.
constexpr uint16_t kBrowserRights = kRightPersonnel | kRightTimeSheets | kRightAbsences |
                                    kRightReports | kRightModUsers | kRightModParams |
                                    kRightPayRecs | kRightRequest;
constexpr uint16_t kEmployeeRights = kRightPersonnel | kRightPayRecs | kRightAbsences;

// One group still to visit, with whether its parent's authority passes down.
struct PendingGroup {
  int group_id;
  bool inherited;
};

// The ids of the groups whose PARENT_ID is `parent_id`, in the query's order.
std::vector<int> ChildGroups(data::Query& query, int parent_id) {
  // The walk passes the same query again for the next group, so it is closed before the new SQL is
  // set. The ids are copied out, which lets them wait on the stack while the query is reused.
  query.Close();
  query.SetSQL(QStringLiteral("SELECT * FROM SECGRP WHERE PARENT_ID=%1").arg(parent_id));
  query.Open();
  std::vector<int> ids;
  for (query.First(); !query.Eof(); query.Next())
    ids.push_back(int(query.FieldByName(QStringLiteral("GROUP_ID")).AsInteger()));
  query.Close();
  return ids;
}

void PushChildren(std::vector<PendingGroup>& stack, const std::vector<int>& children,
                  bool inherited) {
  // Reversed, so that the first child is visited first.
  for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, inherited});
}

}  // namespace

TUserRecord::TUserRecord(int user_code, const QString& user_name, const QString& password,
                         int profile_id, int person_id)
    : ProfileId(profile_id),
      UserName(user_name),
      Password(password),
      UserCode(user_code),
      PersonId(person_id) {
  // An unknown profile grants nothing, not even through the groups.
  if (ProfileId <= 0 || !ReadProfile()) return;
  // A holder of MOD_USERS skips the walk: ManagedGroups stays at "-1", yet the approve right
  // follows below.
  if (PersonId > 0 && !HasRight(kRightModUsers)) LoadManagedGroups(PersonId, 0, false);
  // The list starts with "-1", so a size above 1 means that the walk found a real group.
  if (HasRight(kRightModUsers) || ManagedGroups.size() > 1) {
    Rights |= kRightApprove;
    RightsText << QString::fromLatin1(kApproveCaption);
  }
  CanUseBrowser = (Rights & kBrowserRights) != 0;
  CanSeeEmployees = (Rights & kEmployeeRights) != 0;
}

TUserRecord::~TUserRecord() = default;

bool TUserRecord::ReadProfile() {
  TDBFDataModule module;
  data::Table& profile = module.tblUserProf;
  profile.Open();
  const bool found = profile.FindKey({ProfileId});
  for (const ProfileRight& right : kProfileRights) {
    if (!found) break;
    // A user without an employee row cannot ask for holidays, so REQUEST is passed over together
    // with its caption.
    if (right.bit == kRightRequest && PersonId <= 0) continue;
    if (profile.FieldByName(QString::fromLatin1(right.column)).AsString() != "Y") continue;
    Rights |= right.bit;
    if (right.caption) RightsText << QString::fromLatin1(right.caption);
  }
  profile.Close();
  return found;
}

void TUserRecord::LoadManagedGroups(int person_id, int parent_id, bool inherited) {
  const QString folder = GlobalSettings().DataDir;
  data::Table approvers;
  approvers.SetDatabaseName(folder);
  approvers.SetTableName(QStringLiteral("SECEMP.DBF"));
  approvers.SetIndexName(QStringLiteral("GROUP_ID"));
  approvers.Open();
  data::Query query;
  query.SetDatabaseName(folder);

  std::set<std::pair<int, bool>> walked;
  std::vector<PendingGroup> stack;
  PushChildren(stack, ChildGroups(query, parent_id), inherited);
  while (!stack.empty()) {
    const PendingGroup group = stack.back();
    stack.pop_back();
    // The key is the group, then the person; a hit means that a SECEMP row names this person for
    // this group.
    const bool authorises = approvers.FindKey({group.group_id, person_id});
    const bool manages = group.inherited || authorises;
    // A group met first without authority is walked again when reached with it. Started under
    // parent 7, with group 5 (parent 7), group 7 (parent 5) and the person named for 7, the walk
    // takes 5 false, 7 true, 5 true, and stops at the second 7 true; the list gains 7, then 5.
    if (!walked.insert({group.group_id, manages}).second) continue;
    const QString id = QString::number(group.group_id);
    if (manages && !ManagedGroups.contains(id)) {
      ManagedGroups << id;
      // The leading "-1" keeps the text a valid SQL list when no group is found; groups 4 and 9
      // make it "-1,4,9".
      ManagedGroupIds += QLatin1Char(',') + id;
    }
    PushChildren(stack, ChildGroups(query, group.group_id), manages);
  }
  approvers.Close();
}

QString TUserRecord::EncodePassword() const { return HashPassword(Password); }

// Comparing with the result of EncodePassword would not work, since a new salt gives another hash
// for the same password.
bool TUserRecord::CheckPassword(const QString& stored) const {
  return VerifyPassword(Password, stored);
}

QString CurrentUserName() {
  const auto& user = GlobalSettings().User;
  return user ? user->UserName : QString();
}

}  // namespace core
