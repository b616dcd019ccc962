/*
 * Builds the layer's exceptions and turns a failed engine status into one through Check.
 */
#include "data/errors.h"

namespace data {

// utf8_ is made from message_, not from the moved-out parameter, which relies on message_ being
// declared first. Storing it keeps what()'s pointer valid.
Exception::Exception(QString message)
    : message_(std::move(message)), utf8_(message_.toStdString()) {}

Exception::~Exception() = default;

void Abort() { throw EAbort(); }

EDatabaseError::EDatabaseError(const QString& text) : Exception(text), text_(text) {}

EDatabaseError::EDatabaseError(int code, const QString& file, const QString& text)
    : Exception(file.isEmpty() ? text : text + QStringLiteral(": ") + file),
      code_(code),
      file_(file),
      text_(text) {}

EDatabaseError::EDatabaseError(const xbase::Status& status)
    : EDatabaseError(status.number(), QString::fromStdString(status.file()),
                     QString::fromStdString(status.text())) {}

void Check(const xbase::Status& status) {
  if (!status.ok()) throw EDatabaseError(status);
}

}  // namespace data
