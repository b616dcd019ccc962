// Errors of the data-set layer.
//
// Above the engine, failures are exceptions, as the business rules expect:
// - Exception: any error carrying a finished message for the user (a refused
//   post raises one from its BeforePost handler; rules derive their own
//   classes from it to tell the window which control failed).
// - EAbort: the silent abort. It cancels the operation it is thrown from
//   (the post, the delete, ...) and propagates like any other exception; the
//   application's handler ignores it, so no message is shown.
// - EDatabaseError: a failure of the engine or of the data-set layer itself:
//   the engine code (5004, 5016, 5035, 7008, ...; 0 for the layer's own
//   errors such as "not in edit mode"), the file it is about and a text.
//
// Plain values: copy them freely; thread-compatible. Nothing here fails.
#pragma once

#include <exception>
#include <string>

#include <QString>

#include "xbase/status.h"

namespace data {

class Exception : public std::exception {
 public:
  explicit Exception(QString message);
  ~Exception() override;

  const QString& Message() const { return message_; }
  // The message as UTF-8.
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  QString message_;
  std::string utf8_;
};

class EAbort : public Exception {
 public:
  EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

// Throws EAbort: "cancel this operation silently".
[[noreturn]] void Abort();

class EDatabaseError : public Exception {
 public:
  // An error of this layer (code 0); the message is `text`.
  explicit EDatabaseError(const QString& text);
  // An engine error; the message is "<text>: <file>" (just the text without a file).
  EDatabaseError(int code, const QString& file, const QString& text);
  // REQUIRES: !status.ok().
  explicit EDatabaseError(const xbase::Status& status);

  int Code() const { return code_; }
  const QString& FileName() const { return file_; }
  const QString& Text() const { return text_; }

 private:
  int code_ = 0;
  QString file_;
  QString text_;
};

// Throws EDatabaseError when `status` failed.
void Check(const xbase::Status& status);

}  // namespace data
