/*
 * Builds the key for searching a tag from a list of values. TagKey converts the first value
 * directly when the tag is numeric, date or logical. For a character tag KeyParts breaks the key
 * expression into parts, PartText writes each value in the form of the part at the same position,
 * and the texts are joined. The bytes have to match what the key expression itself yields for a
 * row, so widths, padding and case all matter.
 */
#include "data/internal/keys.h"
#include "xbase/ascii.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "data/internal/values.h"

namespace data::internal {
namespace {

// The casts keep bytes above 127 from reaching isspace as negative numbers, which is undefined.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Splits at `sep` outside parentheses and quotes.
std::vector<std::string> SplitTop(const std::string& s, char sep) {
  // The result has at least one entry, even for an empty string. Splitting "STR(QTY,8,2)+CODE" at
  // '+' gives two parts; the commas lie inside the parentheses and matter only when the arguments
  // are split in turn.
  std::vector<std::string> out(1);
  int depth = 0;
  char quote = 0;
  for (char c : s) {
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == sep && depth == 0) {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

// "NAME(args)" -> args, when `s` has that form.
bool CallArgs(const std::string& s, const char* name, std::string* args) {
  const std::string prefix = std::string(name) + "(";
  // The comparison is exact, so callers pass trimmed, upper-case text. The length test leaves room
  // for the closing parenthesis and keeps the substr length below from wrapping around.
  if (s.size() < prefix.size() + 1 || s.compare(0, prefix.size(), prefix) != 0 || s.back() != ')') {
    return false;
  }
  *args = s.substr(prefix.size(), s.size() - prefix.size() - 1);
  return true;
}

// Names match in any ASCII case. The pointer leads into the caller's vector and holds only while
// that is unchanged; null means no such field.
const xbase::FieldDef* FindDef(const std::vector<xbase::FieldDef>& fields,
                               const std::string& name) {
  const std::string wanted = xbase::AsciiUpper(Trim(name));
  for (const auto& f : fields) {
    if (xbase::AsciiUpper(f.name) == wanted) return &f;
  }
  return nullptr;
}

KeyPart ParsePart(const std::string& text, const std::vector<xbase::FieldDef>& fields) {
  const std::string p = xbase::AsciiUpper(Trim(text));
  std::string args;
  KeyPart part;
  if (CallArgs(p, "UPPER", &args)) {
    // The inner expression is parsed in full first, so UPPER(CODE) keeps the width of CODE and
    // only gains the flag.
    part = ParsePart(args, fields);
    part.upper = true;
  } else if (CallArgs(p, "STR", &args)) {
    const std::vector<std::string> a = SplitTop(args, ',');
    part.kind = KeyPart::Kind::kStr;
    // STR without a width means 10 characters, and without decimals none: STR(QTY) is read as
    // STR(QTY,10,0).
    part.width = a.size() > 1 ? std::atoi(Trim(a[1]).c_str()) : 10;
    part.decimals = a.size() > 2 ? std::atoi(Trim(a[2]).c_str()) : 0;
  } else if (CallArgs(p, "DTOS", &args)) {
    part.kind = KeyPart::Kind::kDtos;
    part.width = 8;
  } else if (const xbase::FieldDef* f = FindDef(fields, p); f != nullptr && f->type == 'C') {
    part.kind = KeyPart::Kind::kText;
    part.width = f->length;
  }
  return part;
}

std::string PartText(const KeyPart& part, const QVariant& v) {
  if (!v.isValid() || v.isNull()) {
    // A null must still fill its place in the key: STR parts get the text of zero, others blanks
    // over their width. An unknown width of 0 gives an empty text.
    if (part.kind == KeyPart::Kind::kStr) return StrText(0, part.width, part.decimals);
    return std::string(size_t(std::max(part.width, 0)), ' ');
  }
  switch (v.typeId()) {
    case QMetaType::QDate:
      return xbase::JulianDayToDtos(int32_t(v.toDate().toJulianDay()));
    case QMetaType::Bool:
      return v.toBool() ? "T" : "F";
    case QMetaType::QString: {
      std::string bytes = ToCp1252(v.toString());
      bool number = false;
      const double d = v.toString().trimmed().toDouble(&number);
      // A numeric text shorter than the part is right-aligned as STR would do it: "42" for
      // STR(QTY,6) becomes four blanks and "42". Text that already fills the width is taken as it
      // stands.
      if (part.kind == KeyPart::Kind::kStr && number && int(bytes.size()) < part.width) {
        return StrText(d, part.width, part.decimals);
      }
      return bytes;
    }
    default:
      if (part.kind == KeyPart::Kind::kStr) {
        return StrText(v.toDouble(), part.width, part.decimals);
      }
      return ToCp1252(v.toString());
  }
}

double NumberOf(const QVariant& v) {
  // Dates count as Julian day numbers, the same number Field::AsFloat gives for a date.
  if (v.typeId() == QMetaType::QDate) return double(v.toDate().toJulianDay());
  return v.toDouble();
}

int32_t DayOf(const QVariant& v) {
  if (v.typeId() == QMetaType::QDate) return int32_t(v.toDate().toJulianDay());
  if (v.typeId() == QMetaType::QString) {
    bool ok = false;
    const QDate d = ParseDateText(v.toString(), &ok);
    // Text that is blank or no date gives day 0. The check on the date itself covers both, so ok
    // is not looked at.
    return d.isValid() ? int32_t(d.toJulianDay()) : 0;
  }
  return int32_t(v.toLongLong());
}

}  // namespace

std::vector<KeyPart> KeyParts(const std::string& key_expr,
                              const std::vector<xbase::FieldDef>& fields) {
  std::vector<KeyPart> parts;
  for (const std::string& p : SplitTop(key_expr, '+')) parts.push_back(ParsePart(p, fields));
  return parts;
}

std::string StrText(double value, int width, int decimals) {
  if (width <= 0) width = 10;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", width, std::max(decimals, 0), value);
  std::string s = buf;
  // The width given to snprintf is only a minimum, so a number that does not fit comes out longer
  // and is replaced by asterisks, as STR does: 12345 in width 4 gives "****".
  if (int(s.size()) > width) return std::string(size_t(width), '*');
  return s;
}

xbase::Value TagKey(const xbase::TagInfo& tag, const std::vector<xbase::FieldDef>& fields,
                    const QVariantList& values) {
  // Without values this stays an invalid QVariant, which makes the number 0 or the logical false;
  // a character tag gets an empty key.
  const QVariant first = values.isEmpty() ? QVariant() : values.first();
  switch (tag.key_type) {
    case xbase::ValueType::kNumber:
      return xbase::NumberValue(NumberOf(first));
    case xbase::ValueType::kDate:
      return xbase::DateValue(DayOf(first));
    case xbase::ValueType::kLogical:
      return xbase::LogicalValue(first.toBool());
    case xbase::ValueType::kChar:
      break;
  }
  const std::vector<KeyPart> parts = KeyParts(tag.key_expr, fields);
  std::string key;
  for (qsizetype i = 0; i < values.size(); ++i) {
    // Values beyond the known parts get a default part, so their text is added without padding or
    // upper-casing.
    const KeyPart part = size_t(i) < parts.size() ? parts[size_t(i)] : KeyPart{};
    std::string text = PartText(part, values[i]);
    if (part.upper) xbase::Cp1252UpperInPlace(text.data(), text.size());
    const bool last = i + 1 == values.size();
    // Padding puts the next part at its right offset, so every value but the last is filled up.
    // For CODE, five characters wide, plus STR(QTY,6), the values "AB" and 42 give "AB", three
    // blanks, four blanks and "42". The last value stays short, so the key ends where its text
    // ends.
    if (!last && part.width > 0 && int(text.size()) < part.width) {
      text.append(size_t(part.width) - text.size(), ' ');
    }
    key += text;
  }
  return xbase::TextValue(key);
}

}  // namespace data::internal
