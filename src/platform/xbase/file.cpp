// Names found without regard to case, through the Env.
#include "xbase/internal/file.h"
#include "xbase/ascii.h"

#include <cctype>
#include <vector>

namespace xbase {

namespace {

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

// A missing file is an answer, not an error: OK with *exists false. The same holds for a
// directory; other Stat failures are returned.
Status CheckFileExists(Env* env, const std::string& path, bool* exists) {
  FileStat st;
  Status s = env->Stat(path, &st);
  *exists = s.ok() && st.regular;
  return s.code() == ErrorCode::kFileNotFound ? Status::Ok() : s;
}

bool FileExists(Env* env, const std::string& path) {
  bool exists = false;
  return CheckFileExists(env, path, &exists).ok() && exists;
}

// Tries the exact name first, which saves listing the directory. Otherwise the first regular file
// in listing order wins; an empty string means none was found.
std::string FindFileNoCase(Env* env, const std::string& dir, const std::string& name) {
  std::string exact = JoinPath(dir, name);
  if (FileExists(env, exact)) return exact;
  std::vector<std::string> names;
  if (!env->ListDir(dir, &names).ok()) return {};
  for (const std::string& n : names) {
    if (!EqualsIgnoreCase(n, name)) continue;
    std::string candidate = JoinPath(dir, n);
    if (FileExists(env, candidate)) return candidate;
  }
  return {};
}

std::string ResolvePathNoCase(Env* env, const std::string& path) {
  if (FileExists(env, path)) return path;
  // Only the last component is matched without case. The slash stays with the directory, so
  // "/a.dbf" searches "/" rather than an empty path.
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return FindFileNoCase(env, "", path);
  return FindFileNoCase(env, path.substr(0, slash + 1), path.substr(slash + 1));
}

}  // namespace xbase
