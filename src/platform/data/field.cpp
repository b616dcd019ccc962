/*
 * Serves one column's values by passing each read and write on to the owning data set; the field
 * keeps no value of its own, only its definition and presentation settings. Getters fetch the
 * value afresh through ReadField and then convert it according to type_, while setters wrap their
 * argument in a QVariant and hand it to AssignField. The presentation setters here store the
 * setting first and then send a layout notice, so a listener that reads back sees the new one.
 * dataset_ must stay valid for the whole life of the field.
 */
#include "data/field.h"

#include <cmath>

#include "data/dataset.h"
#include "data/errors.h"
#include "data/format.h"
#include "data/internal/values.h"

namespace data {

Field::Field(DataSet* dataset, QString name, FieldKind kind)
    : dataset_(dataset), name_(std::move(name)), kind_(kind) {}

Field::~Field() = default;

// The position is not stored but found by comparing addresses in the data set's list, so it stays
// right after a MoveField. The cost is linear, and a field that is not in the list gives -1.
int Field::Index() const {
  for (int i = 0; i < dataset_->FieldCount(); ++i) {
    if (&dataset_->FieldAt(i) == this) return i;
  }
  return -1;
}

void Field::SetIndex(int index) { dataset_->MoveField(*this, index); }

void Field::SetDisplayLabel(const QString& label) {
  label_ = label;
  dataset_->Notify(Notice::kLayout);
}

int Field::DisplayWidth() const {
  // Zero or less counts as unset. A kString field of size 30 with no width set gives 30, a kDate
  // field gives 10.
  if (display_width_ > 0) return display_width_;
  if (type_ == FieldType::kString && size_ > 0) return size_;
  return 10;
}

void Field::SetDisplayWidth(int width) {
  display_width_ = width;
  dataset_->Notify(Notice::kLayout);
}

void Field::SetDisplayFormat(const QString& format) {
  display_format_ = format;
  dataset_->Notify(Notice::kLayout);
}

void Field::SetVisible(bool visible) {
  // Setting the same state again sends no layout notice; the label, width and format setters
  // notify even when nothing changed.
  if (visible_ == visible) return;
  visible_ = visible;
  dataset_->Notify(Notice::kLayout);
}

// --- reading

bool Field::IsNull() const { return !dataset_->ReadField(*this).isValid(); }

QVariant Field::AsVariant() const { return dataset_->ReadField(*this); }

QString Field::AsString() const { return internal::ValueText(dataset_->ReadField(*this), type_); }

qint64 Field::AsInteger() const {
  const QVariant v = dataset_->ReadField(*this);
  if (!v.isValid()) return 0;
  // Only text needs parsing, so only this branch can throw for a value that does not convert;
  // name_ goes along for the message.
  if (type_ == FieldType::kString || type_ == FieldType::kMemo) {
    return internal::Coerce(v, FieldType::kInteger, name_).toLongLong();
  }
  if (type_ == FieldType::kBoolean) return v.toBool() ? 1 : 0;
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
  if (type_ == FieldType::kFloat) return std::llround(v.toDouble());
  return v.toLongLong();
}

double Field::AsFloat() const {
  const QVariant v = dataset_->ReadField(*this);
  if (!v.isValid()) return 0;
  if (type_ == FieldType::kString || type_ == FieldType::kMemo) {
    return internal::Coerce(v, FieldType::kFloat, name_).toDouble();
  }
  // A date becomes its Julian day number, so subtracting two results gives the days between them.
  // 1 January 2000 is 2451545.
  if (type_ == FieldType::kDate) return double(v.toDate().toJulianDay());
  return v.toDouble();
}

QDate Field::AsDate() const {
  const QVariant v = dataset_->ReadField(*this);
  if (!v.isValid()) return {};
  if (type_ == FieldType::kDate) return v.toDate();
  return internal::Coerce(v, FieldType::kDate, name_).toDate();
}

bool Field::AsBoolean() const {
  const QVariant v = dataset_->ReadField(*this);
  if (!v.isValid()) return false;
  if (type_ == FieldType::kString || type_ == FieldType::kMemo) {
    const QString s = v.toString().trimmed();
    // Only the first character after trimming counts: " yes" and "True" are true, "1" and blank
    // text are false. The empty test must come first, as s[0] needs a character.
    return !s.isEmpty() && (s[0].toUpper() == u'Y' || s[0].toUpper() == u'T');
  }
  if (type_ == FieldType::kBoolean) return v.toBool();
  return v.toDouble() != 0;
}

QByteArray Field::AsBytes() const {
  const QVariant v = dataset_->ReadField(*this);
  if (!v.isValid()) return {};
  if (type_ == FieldType::kBlob) return v.toByteArray();
  // For other types the bytes are those of AsString, which reads the value a second time.
  return AsString().toUtf8();
}

QString Field::DisplayText() const {
  const QVariant v = dataset_->ReadField(*this);
  // Null leaves before any format is applied, so a blank number shows as "" and not as the zero
  // section of its format.
  if (!v.isValid()) return {};
  switch (type_) {
    case FieldType::kInteger:
    case FieldType::kFloat:
      if (!display_format_.isEmpty()) return FormatFloat(display_format_, v.toDouble());
      break;
    case FieldType::kDate:
      return FormatDate(display_format_.isEmpty() ? ShortDateFormat() : display_format_,
                        v.toDate());
    default:
      break;
  }
  return internal::ValueText(v, type_);
}

QString Field::EditText() const {
  if ((type_ == FieldType::kInteger || type_ == FieldType::kFloat) && !edit_format_.isEmpty()) {
    const QVariant v = dataset_->ReadField(*this);
    return v.isValid() ? FormatFloat(edit_format_, v.toDouble()) : QString();
  }
  // Without an edit format a number gives its plain value text; display_format_ plays no part, so
  // its separators and literals stay out of the edited text.
  if (type_ == FieldType::kInteger || type_ == FieldType::kFloat) {
    const QVariant v = dataset_->ReadField(*this);
    return internal::ValueText(v, type_);
  }
  return DisplayText();
}

// --- writing

void Field::SetAsVariant(const QVariant& value) { dataset_->AssignField(*this, value); }

void Field::SetAsString(const QString& value) { dataset_->AssignField(*this, QVariant(value)); }

void Field::SetAsInteger(qint64 value) { dataset_->AssignField(*this, QVariant(qlonglong(value))); }

void Field::SetAsFloat(double value) { dataset_->AssignField(*this, QVariant(value)); }

void Field::SetAsDate(const QDate& value) {
  // An invalid QVariant is how null is written, so a null date clears the column.
  dataset_->AssignField(*this, value.isValid() ? QVariant(value) : QVariant());
}

void Field::SetAsBoolean(bool value) { dataset_->AssignField(*this, QVariant(value)); }

void Field::SetAsBytes(const QByteArray& value) {
  // Empty bytes are stored as null, so a column assigned an empty array is cleared like one passed
  // to Clear.
  dataset_->AssignField(*this, value.isEmpty() ? QVariant() : QVariant(value));
}

void Field::Clear() { dataset_->AssignField(*this, QVariant()); }

}  // namespace data
