// The rows a new data directory ships beyond the catalogue's own: the profile
// the first-run wizard gives its first user, and a sample set of absence
// types the wizard's absence-types step offers for changing.
//
// Failure: engine errors propagate (data::EDatabaseError).
#pragma once

#include <QString>
#include <vector>

namespace newdata {

struct AbsenceType {
  const char* description;
  const char* deductable;  // "D" deduction, "N" no change, "I" increase
  const char* link_to;     // "AL", "SL", "US", "EX", "OP" or blank
  const char* abbreviation;
};

// The sample absence types, numbered 1, 2, ... in this order.
const std::vector<AbsenceType>& SampleAbsenceTypes();

// The profile of PROFILE_ID 1.
inline constexpr const char* kSupervisorProfile = "Supervisor";

// Appends to the new data directory `dir` (ending with '/') profile 1 with
// every right and the sample absence types, and moves the USER_PROF and
// TRANS_CODE counters past them.
void WriteSampleRows(const QString& dir);

}  // namespace newdata
