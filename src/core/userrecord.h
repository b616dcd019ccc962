// TUserRecord: the logged-on user (GlobalSettings().User): codes and name, the
// password as typed at log-in, the rights of the user's profile (USERPROF),
// the approval groups whose requests the user may decide, and the two flags
// that offer the browser and the employee list.
//
// The constructor reads USERPROF (ProfileId > 0) and, for a user without
// MOD_USERS who is an employee, walks SECGRP/SECEMP of GlobalSettings().DataDir
// (LoadManagedGroups). The record is fixed after that; only Password changes.
// Passwords are never stored readable: EncodePassword gives the salted hash of
// password.h, and log-in checks with CheckPassword / VerifyPassword.
//
// Audit rows carry CurrentUserName(), the UserName of GlobalSettings().User.
//
// Ownership: plain values; GlobalSettings() owns the current user.
// Thread-safety: none (the user-interface thread). Failure: a profile id with
// no USERPROF row gives no rights; engine errors while reading the profile or
// the groups propagate as data::EDatabaseError.
#pragma once

#include <cstdint>

#include <QString>
#include <QStringList>

namespace core {

// Rights bits; no other bit is set or read.
inline constexpr uint16_t kRightAllowedOn = 0x0001;   // ALLOWED_ON: may log on
inline constexpr uint16_t kRightModUsers = 0x0002;    // MOD_USERS: users, profiles, groups
inline constexpr uint16_t kRightModParams = 0x0004;   // MOD_PARAMS: lookup tables, settings
inline constexpr uint16_t kRightAudit = 0x0008;       // AUDIT: audit trail page
inline constexpr uint16_t kRightPersonnel = 0x0010;   // PERSONNEL: employee records
inline constexpr uint16_t kRightAbsences = 0x0020;    // ABSENCES: absences and balances
inline constexpr uint16_t kRightPayRecs = 0x0040;     // PAYRECS: pay details
inline constexpr uint16_t kRightTimeSheets = 0x0080;  // TIMESHEETS: time sheets
inline constexpr uint16_t kRightApprove = 0x0100;     // derived: approve or reject requests
inline constexpr uint16_t kRightRequest = 0x0200;     // REQUEST (only with PersonId > 0)
inline constexpr uint16_t kRightReports = 0x1000;     // REPORTS: reports, add-on program
inline constexpr uint16_t kRightCalendar = 0x2000;    // CALENDAR: calendar views

class TUserRecord {
 public:
  // Steps: no rights, ManagedGroups ("-1"); the profile's rights; the group
  // walk LoadManagedGroups(PersonId, 0, false) when ProfileId > 0, PersonId > 0
  // and no MOD_USERS; the approve right (MOD_USERS or a managed group); the
  // two flags. ProfileId 0, or no USERPROF row with that id: no rights (the
  // approve right included), both flags false.
  TUserRecord(int user_code, const QString& user_name, const QString& password, int profile_id,
              int person_id);
  virtual ~TUserRecord();

  int ProfileId = 0;
  QString UserName;  // USERS.USER_NAME (upper case)
  QString Password;  // as typed
  int UserCode = 0;
  int PersonId = 0;  // EMP_HID of the user's own employee row; 0: none
  uint16_t Rights = 0;
  // Captions of the granted rights, in the order "Modify Users", "Modify
  // Parameters", "View Audit Trail", "View / Modify Employee Records", "View
  // Reports", "View / Modify Absneces", "View / Modify Timesheets", "View /
  // Modify Pay Records", "Submit personal holiday requests", "View Calendar",
  // "Can Approve Absences".
  QStringList RightsText;
  QStringList ManagedGroups{"-1"};  // decimal group ids, "-1" first
  QString ManagedGroupIds = "-1";   // the same joined by ",", for "GROUP_ID IN (%s)"
  bool CanUseBrowser = false;
  bool CanSeeEmployees = false;

  bool HasRight(uint16_t bit) const { return (Rights & bit) != 0; }

  // Appends to ManagedGroups / ManagedGroupIds the groups under `parent_id`
  // (0: the top level) that `person_id` may decide: a group whose SECEMP rows
  // name the person, and every group below one (or below `parent_id` when
  // `inherited`). Parent before children, SQL order at each level; each group
  // once. A loop in PARENT_ID ends: no group is walked twice with the same
  // inheritance, and the walk keeps its own stack (no recursion).
  void LoadManagedGroups(int person_id, int parent_id, bool inherited);

  // The stored form of Password: a new salted hash (HashPassword, password.h).
  // Replaces the reversible encoding of earlier versions.
  QString EncodePassword() const;
  // Whether Password matches the stored USERS.PASSWRD value (VerifyPassword).
  // Replaces decoding the stored value: the hash cannot be decoded.
  bool CheckPassword(const QString& stored) const;

 private:
  // Rights and captions of USERPROF's row ProfileId; false when there is none.
  bool ReadProfile();
};

// UserName of GlobalSettings().User; "" when nobody is logged on.
QString CurrentUserName();

}  // namespace core
