// Small helpers shared by the engine's tests.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "xbase/xbase.h"

namespace xbase::test {

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/xbase_test_XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Calls fn() on every visible row of the cursor's order, from the first.
template <typename Fn>
Status ForEachRow(Cursor& c, Fn fn) {
  XBASE_RETURN_IF_ERROR(c.First());
  while (!c.Eof()) {
    fn();
    XBASE_RETURN_IF_ERROR(c.Next());
  }
  return Status::Ok();
}

}  // namespace xbase::test
