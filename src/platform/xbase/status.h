// Status: the result of every engine operation.
//
// An OK status carries nothing. A failed one carries an error code (the numbers
// the application reacts to: 5004 file not found, 5016 index order, 5035 record
// locked, 7008 cannot open, 6060 no server; the others are the engine's own),
// the file the error is about, and a readable text. Statuses are plain values:
// copy them freely. Thread-compatible.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace xbase {

enum class ErrorCode : int {
  kOk = 0,
  kInvalidArgument = 5000,  // bad field list, bad name, value that cannot be stored
  kFileNotFound = 5004,     // table, memo or index file missing
  kCorrupt = 5010,          // a file whose bytes break the format
  kIndexOrder = 5016,       // tag not found / index order cannot be opened
  kIoError = 5020,          // read, write, create or delete failed
  kWrongState = 5030,       // e.g. post without edit, read past end
  kRecordLocked = 5035,     // record or header lock held by someone else
  kBadExpression = 5050,    // key or filter expression that does not parse or type-check
  kNoServer = 6060,         // no database server reachable
  kCannotOpen = 7008,       // file in use (exclusive), or cannot be opened
};

class [[nodiscard]] Status {
 public:
  Status() = default;  // OK

  static Status Ok() { return Status(); }
  static Status Error(ErrorCode code, std::string file, std::string text) {
    return Status(code, std::move(file), std::move(text));
  }
  static Status InvalidArgument(std::string file, std::string text) {
    return Error(ErrorCode::kInvalidArgument, std::move(file), std::move(text));
  }
  static Status NotFound(std::string file, std::string text = "File not found") {
    return Error(ErrorCode::kFileNotFound, std::move(file), std::move(text));
  }
  static Status Corrupt(std::string file, std::string text) {
    return Error(ErrorCode::kCorrupt, std::move(file), std::move(text));
  }
  static Status IoError(std::string file, std::string text) {
    return Error(ErrorCode::kIoError, std::move(file), std::move(text));
  }
  static Status Locked(std::string file, std::string text = "Record lock failed") {
    return Error(ErrorCode::kRecordLocked, std::move(file), std::move(text));
  }
  static Status WrongState(std::string file, std::string text) {
    return Error(ErrorCode::kWrongState, std::move(file), std::move(text));
  }

  bool ok() const { return code_ == ErrorCode::kOk; }
  ErrorCode code() const { return code_; }
  int number() const { return static_cast<int>(code_); }
  const std::string& file() const { return file_; }
  const std::string& text() const { return text_; }

  // "7008: cannot open file: /data/EMPLOYEE.DBF" style summary for logs and tests.
  std::string ToString() const {
    if (ok()) return "OK";
    std::string s = std::to_string(number()) + ": " + text_;
    if (!file_.empty()) s += ": " + file_;
    return s;
  }

 private:
  Status(ErrorCode code, std::string file, std::string text)
      : code_(code), file_(std::move(file)), text_(std::move(text)) {}

  ErrorCode code_ = ErrorCode::kOk;
  std::string file_;
  std::string text_;
};

// Early return on failure: XBASE_RETURN_IF_ERROR(f.Read(...));
#define XBASE_RETURN_IF_ERROR(expr) \
  do {                              \
    ::xbase::Status _st = (expr);   \
    if (!_st.ok()) return _st;      \
  } while (0)

}  // namespace xbase
