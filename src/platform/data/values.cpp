/*
 * Converts field values between Qt variants, the engine's columns and keys, and SQL values, with
 * the field type deciding the form. Coerce brings loose input to the canonical variant of a type,
 * which WriteEngine and EngineValue then expect; ReadEngine and FromSql produce the same forms on
 * the way in. An empty variant stands for null. Engine text passes through code page 1252, while
 * SQL text is UTF-8. Unusable input throws from Coerce, but FromSql turns it into null. The
 * functions share no state and need no order of calls.
 */
#include "data/internal/values.h"

#include <cmath>

#include "data/errors.h"

namespace data::internal {
namespace {

QString Invalid(const QVariant& value, const char* what, const QString& field) {
  return QStringLiteral("'%1' is not a valid %2 for field '%3'")
      .arg(value.toString(), QLatin1String(what), field);
}

// Bool is left out on purpose: callers handle it separately, for instance as "T" or "F" in ToSql.
bool IsNumberType(int id) {
  switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return true;
    default:
      return false;
  }
}

// Booleans become "Y" or "N" here, not the "True" and "False" of ValueText. Floating point numbers
// take 15 significant digits, so 0.1 + 0.2 is stored as "0.3".
QVariant ToText(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QDate:
      return ValueText(v, FieldType::kDate);
    case QMetaType::Bool:
      return QString(v.toBool() ? QStringLiteral("Y") : QStringLiteral("N"));
    case QMetaType::Double:
    case QMetaType::Float:
      return ValueText(v.toDouble(), FieldType::kFloat);
    case QMetaType::QByteArray:
      return QString::fromUtf8(v.toByteArray());
    default:
      return v.toString();
  }
}

// Blank text is null, not zero, and text that is no number throws with the field's name.
QVariant ToNumber(const QVariant& v, FieldType type, const QString& field) {
  double d = 0;
  if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
    const QString text = v.toString().trimmed();
    if (text.isEmpty()) return {};
    bool ok = false;
    d = text.toDouble(&ok);
    if (!ok) {
      throw Exception(Invalid(
          v, type == FieldType::kInteger ? "integer value" : "floating point value", field));
    }
  } else if (v.typeId() == QMetaType::Bool) {
    d = v.toBool() ? 1 : 0;
  } else if (IsNumberType(v.typeId())) {
    // Whole numbers bound for an integer field bypass double, which is exact only up to 2^53:
    // 9007199254740993 would otherwise become 9007199254740992.
    if (type == FieldType::kInteger && v.typeId() != QMetaType::Double &&
        v.typeId() != QMetaType::Float) {
      return QVariant(v.toLongLong());
    }
    d = v.toDouble();
  } else {
    throw Exception(Invalid(v, "number", field));
  }
  // Fractions round to the nearest whole number, halves away from zero: 2.5 gives 3 and -2.5 gives
  // -3.
  if (type == FieldType::kInteger) return QVariant(qlonglong(std::llround(d)));
  return QVariant(d);
}

QVariant ToDate(const QVariant& v, const QString& field) {
  // A variant holding an invalid QDate is not null to Qt 6 and so passes Coerce's null test. It is
  // made a true null here.
  if (v.typeId() == QMetaType::QDate) return v.toDate().isValid() ? v : QVariant();
  if (v.typeId() == QMetaType::QDateTime) return QVariant(v.toDateTime().date());
  if (v.typeId() == QMetaType::QString) {
    bool ok = false;
    const QDate d = ParseDateText(v.toString(), &ok);
    if (!ok) throw Exception(Invalid(v, "date", field));
    return d.isValid() ? QVariant(d) : QVariant();
  }
  throw Exception(Invalid(v, "date", field));
}

// Any number but zero is true. Text is matched without case or outer blanks: blank text is null,
// and an unlisted word throws.
QVariant ToBoolean(const QVariant& v, const QString& field) {
  if (v.typeId() == QMetaType::Bool) return v;
  if (IsNumberType(v.typeId())) return QVariant(v.toDouble() != 0);
  const QString text = v.toString().trimmed().toUpper();
  if (text.isEmpty()) return {};
  if (text == u"T" || text == u"Y" || text == u"TRUE" || text == u"YES") return QVariant(true);
  if (text == u"F" || text == u"N" || text == u"FALSE" || text == u"NO") return QVariant(false);
  throw Exception(Invalid(v, "boolean value", field));
}

}  // namespace

// UTF-8 is the step between Qt's UTF-16 and the engine's code page.
std::string ToCp1252(const QString& text) { return xbase::Utf8ToCp1252(text.toStdString()); }

QString FromCp1252(std::string_view bytes) {
  return QString::fromStdString(xbase::Cp1252ToUtf8(bytes));
}

FieldType EngineFieldType(const xbase::FieldDef& def) {
  switch (def.type) {
    case 'C':
      return FieldType::kString;
    case 'N':
      // An 18-digit whole number fits in 64 bits, while wider columns may not and are read as
      // floating point. N(10,0) is an integer, N(10,2) a float.
      return def.decimals == 0 && def.length <= 18 ? FieldType::kInteger : FieldType::kFloat;
    case 'F':
    case 'Y':
      return FieldType::kFloat;
    case 'I':
      return FieldType::kInteger;
    case 'D':
      return FieldType::kDate;
    case 'L':
      return FieldType::kBoolean;
    case 'M':
      return FieldType::kMemo;
    case 'B':
    case 'G':
      return FieldType::kBlob;
    default:
      return FieldType::kString;
  }
}

// `size` counts only for C and N columns, as the other types have fixed widths, and `decimals`
// only for N. The engine keeps no trace of integer versus float: a kFloat of width 10 without
// decimals reads back as kInteger.
xbase::FieldDef EngineFieldDef(const QString& name, FieldType type, int size, int decimals) {
  xbase::FieldDef def;
  def.name = ToCp1252(name.toUpper());
  def.length = size;
  def.decimals = 0;
  switch (type) {
    case FieldType::kInteger:
    case FieldType::kFloat:
      def.type = 'N';
      def.decimals = decimals;
      break;
    case FieldType::kDate:
      def.type = 'D';
      def.length = 8;
      break;
    case FieldType::kBoolean:
      def.type = 'L';
      def.length = 1;
      break;
    case FieldType::kMemo:
      def.type = 'M';
      def.length = 10;
      break;
    case FieldType::kBlob:
      def.type = 'B';
      def.length = 10;
      break;
    default:
      def.type = 'C';
      break;
  }
  return def;
}

// The separator picks the parser: "05/01/2024" goes to ParseDmy, "2024-01-05" to ParseIso and
// "20240105" to ParseDtos. Blank text is a valid empty date, so callers must look at `ok` to tell
// it from a failure.
QDate ParseDateText(const QString& text, bool* ok) {
  const std::string s = text.trimmed().toStdString();
  int32_t jd = 0;
  *ok = true;
  if (s.empty()) return {};
  bool parsed = false;
  if (s.find('/') != std::string::npos) {
    parsed = xbase::ParseDmy(s, &jd);
  } else if (s.find('-') != std::string::npos) {
    parsed = xbase::ParseIso(s, &jd);
  } else {
    parsed = xbase::ParseDtos(s, &jd);
  }
  if (!parsed) {
    *ok = false;
    return {};
  }
  // Day number 0 is the engine's empty date and gives a null QDate with `ok` still true.
  return jd == 0 ? QDate() : QDate::fromJulianDay(jd);
}

// Null stays null for every type. Otherwise the result holds a QString, qlonglong, double, QDate,
// bool or QByteArray according to `type`, and kUnknown is treated as text. `field_name` is used
// only in error messages.
QVariant Coerce(const QVariant& value, FieldType type, const QString& field_name) {
  if (!value.isValid() || value.isNull()) return {};
  switch (type) {
    case FieldType::kString:
    case FieldType::kMemo:
    case FieldType::kUnknown:
      return ToText(value);
    case FieldType::kInteger:
    case FieldType::kFloat:
      return ToNumber(value, type, field_name);
    case FieldType::kDate:
      return ToDate(value, field_name);
    case FieldType::kBoolean:
      return ToBoolean(value, field_name);
    case FieldType::kBlob:
      if (value.typeId() == QMetaType::QByteArray) return value;
      return QVariant(value.toString().toUtf8());
  }
  return value;
}

// Null gives empty text. Dates are written day first with slashes, a form that ParseDateText sends
// to ParseDmy.
QString ValueText(const QVariant& value, FieldType type) {
  if (!value.isValid() || value.isNull()) return {};
  switch (type) {
    case FieldType::kDate: {
      const QDate d = value.toDate();
      return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
    }
    case FieldType::kFloat:
      return QString::number(value.toDouble(), 'g', 15);
    case FieldType::kBoolean:
      return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::kBlob:
      return QString::fromUtf8(value.toByteArray());
    default:
      return value.toString();
  }
}

QVariant ReadEngine(const xbase::Cursor& cursor, int column, FieldType type) {
  // Without this test a blank number would read as 0 and a blank logical as false. Memos and blobs
  // are judged by their content below instead.
  if (type != FieldType::kBlob && type != FieldType::kMemo && cursor.IsBlank(column)) return {};
  switch (type) {
    case FieldType::kInteger:
      return QVariant(qlonglong(std::llround(cursor.GetNumber(column))));
    case FieldType::kFloat:
      return QVariant(cursor.GetNumber(column));
    case FieldType::kDate: {
      const int32_t jd = cursor.GetDate(column);
      return jd == 0 ? QVariant() : QVariant(QDate::fromJulianDay(jd));
    }
    case FieldType::kBoolean:
      return QVariant(cursor.GetLogical(column));
    case FieldType::kMemo:
    case FieldType::kBlob: {
      std::string bytes;
      // An empty memo and one that cannot be read both give null.
      if (!cursor.GetMemo(column, &bytes).ok() || bytes.empty()) return {};
      if (type == FieldType::kBlob)
        return QVariant(QByteArray(bytes.data(), qsizetype(bytes.size())));
      return QVariant(FromCp1252(bytes));
    }
    default:
      return QVariant(FromCp1252(cursor.GetString(column)));
  }
}

// `canonical` must already be in the form Coerce gives for `type`, since nothing is validated
// here. A refusal by the engine throws through Check.
void WriteEngine(xbase::Cursor* cursor, int column, FieldType type, const QVariant& canonical) {
  if (canonical.isNull()) {
    // A null memo is written as empty content, which ReadEngine returns as null again.
    if (type == FieldType::kMemo || type == FieldType::kBlob) {
      Check(cursor->SetMemo(column, ""));
    } else {
      Check(cursor->SetBlank(column));
    }
    return;
  }
  switch (type) {
    case FieldType::kInteger:
    case FieldType::kFloat:
      Check(cursor->SetNumber(column, canonical.toDouble()));
      break;
    case FieldType::kDate:
      Check(cursor->SetDate(column, int32_t(canonical.toDate().toJulianDay())));
      break;
    case FieldType::kBoolean:
      Check(cursor->SetLogical(column, canonical.toBool()));
      break;
    case FieldType::kMemo:
      Check(cursor->SetMemo(column, ToCp1252(canonical.toString())));
      break;
    case FieldType::kBlob: {
      const QByteArray bytes = canonical.toByteArray();
      // The length is passed explicitly so that zero bytes inside a blob survive, and unlike memo
      // text the bytes are not converted to the code page.
      Check(cursor->SetMemo(column, std::string_view(bytes.constData(), size_t(bytes.size()))));
      break;
    }
    default:
      Check(cursor->SetString(column, ToCp1252(canonical.toString())));
      break;
  }
}

// Key values have no null here: a null number becomes 0, a null date day number 0, a null boolean
// false and null text an empty string.
xbase::Value EngineValue(const QVariant& canonical, FieldType type) {
  switch (type) {
    case FieldType::kInteger:
    case FieldType::kFloat:
      return xbase::NumberValue(canonical.toDouble());
    case FieldType::kDate: {
      const QDate d = canonical.toDate();
      return xbase::DateValue(d.isValid() ? int32_t(d.toJulianDay()) : 0);
    }
    case FieldType::kBoolean:
      return xbase::LogicalValue(canonical.toBool());
    default:
      return xbase::TextValue(ToCp1252(canonical.toString()));
  }
}

namespace {

// The common pairs of an SQL value and a column type, made directly (as
// Coerce makes them); false for the others.
bool FromSqlDirect(const sql::Value& value, FieldType type, QVariant* out) {
  // A 64-bit integer goes straight into an integer field without passing through double. For other
  // column types `out` stays untouched and the caller takes the general route.
  if (const auto* i = std::get_if<int64_t>(&value)) {
    if (type == FieldType::kInteger) *out = QVariant(qlonglong(*i));
    if (type == FieldType::kFloat) *out = QVariant(double(*i));
    return type == FieldType::kInteger || type == FieldType::kFloat;
  }
  if (const auto* d = std::get_if<double>(&value)) {
    if (type == FieldType::kInteger) *out = QVariant(qlonglong(std::llround(*d)));
    if (type == FieldType::kFloat) *out = QVariant(*d);
    return type == FieldType::kInteger || type == FieldType::kFloat;
  }
  const auto* s = std::get_if<std::string>(&value);
  if (s == nullptr) return false;
  if (type == FieldType::kString || type == FieldType::kMemo) {
    *out = QVariant(QString::fromStdString(*s));
    return true;
  }
  int32_t jd = 0;
  // Only the exact shape "2024-01-05" is taken here. Text of other lengths, or that ParseIso
  // rejects, is left to Coerce.
  if (type == FieldType::kDate && s->size() == 10 && (*s)[4] == '-' && (*s)[7] == '-' &&
      xbase::ParseIso(*s, &jd)) {
    *out = jd == 0 ? QVariant() : QVariant(QDate::fromJulianDay(jd));
    return true;
  }
  return false;
}

}  // namespace

QVariant FromSql(const sql::Value& value, FieldType type) {
  if (std::holds_alternative<std::monostate>(value)) return {};
  QVariant v;
  if (FromSqlDirect(value, type, &v)) return v;
  if (const auto* i = std::get_if<int64_t>(&value)) {
    v = QVariant(qlonglong(*i));
  } else if (const auto* d = std::get_if<double>(&value)) {
    v = QVariant(*d);
  } else {
    const std::string& s = std::get<std::string>(value);
    // Blob bytes are taken before the conversion to QString, which would damage bytes that are not
    // UTF-8.
    if (type == FieldType::kBlob) return QVariant(QByteArray(s.data(), qsizetype(s.size())));
    v = QVariant(QString::fromStdString(s));
  }
  // An unknown type keeps the SQL value's own type, whereas Coerce would make it text.
  if (type == FieldType::kUnknown) return v;
  try {
    // A stored value that does not fit its column reads as null instead of stopping the whole
    // read: "abc" in an integer column gives null. The field name is left empty because the
    // message is dropped.
    return Coerce(v, type, QString());
  } catch (const Exception&) {
    return {};
  }
}

// Booleans and dates travel as text: true is "T", which ToBoolean accepts, and a date is
// "2024-01-05", the shape FromSqlDirect takes.
sql::Value ToSql(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::monostate{};
  switch (value.typeId()) {
    case QMetaType::Bool:
      return std::string(value.toBool() ? "T" : "F");
    case QMetaType::QDate:
      return value.toDate().toString(Qt::ISODate).toStdString();
    // Must precede the default case, where IsNumberType also accepts these types and would turn
    // 2.5 into an integer.
    case QMetaType::Double:
    case QMetaType::Float:
      return value.toDouble();
    case QMetaType::QByteArray: {
      const QByteArray b = value.toByteArray();
      // Bytes share the string alternative with text, so only the column type given to FromSql
      // tells them apart when read back.
      return std::string(b.constData(), size_t(b.size()));
    }
    default:
      if (IsNumberType(value.typeId())) return int64_t(value.toLongLong());
      return value.toString().toStdString();
  }
}

}  // namespace data::internal
