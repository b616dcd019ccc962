// Engine files on an Env: the FoxPro lock offsets and names found without
// regard to case (private to the engine).
//
// Not thread-safe, like the Env under it. The lookups answer "not there" (an
// empty string, false) when the Env cannot tell.
#pragma once

#include <cstdint>
#include <string>

#include "xbase/env.h"
#include "xbase/status.h"

namespace xbase {

// FoxPro lock offsets (tables with a .CDX; also used by us for the .FPT and .CDX).
inline constexpr uint64_t kLockBase = 0x7FFFFFFEULL;     // header / append lock, 1 byte
inline constexpr uint64_t kFileLockLen = 0x07FFFFFFULL;  // file lock: [kLockBase - len, kLockBase)
inline constexpr uint64_t RecordLockOffset(uint32_t recno) { return kLockBase - recno; }
// Our own byte, beyond FoxPro's ranges: every shared open holds it shared, an
// exclusive open takes it exclusively, so the two refuse each other.
inline constexpr uint64_t kOpenLockOffset = 0x7FFFFFFFULL;

// The real path of `name` inside `dir`, compared without regard to case
// ("Employee.dbf" finds "EMPLOYEE.DBF"); empty when there is none. An exact
// match wins over other spellings.
std::string FindFileNoCase(Env* env, const std::string& dir, const std::string& name);
// `path` itself when it exists, else the same folder searched without regard
// to case for its file name; empty when neither exists.
std::string ResolvePathNoCase(Env* env, const std::string& path);
// A regular file is at `path`.
bool FileExists(Env* env, const std::string& path);
// Like FileExists, but an Env that cannot tell is an error, not a "no".
Status CheckFileExists(Env* env, const std::string& path, bool* exists);

}  // namespace xbase
