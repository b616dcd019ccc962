// Field values <-> SQLite values.
#include "sql/internal/values.h"
#include "xbase/ascii.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace sql::internal {
namespace {

// Converts table fields to SQLite values and back, with the field's type letter choosing the path
// in each direction. Reading runs through one template, ReadInto, which hands a single value to a
// sink. One sink sets an SQLite result directly and the other fills a variant that ResultValue
// later turns into a result. For N, F, D and C fields the raw record bytes are tried first, and
// the cursor's own getters serve numbers and dates that have no plain form. WriteField goes the
// other way, checking text strictly and returning an error status for what it cannot read.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  // The range is half-open, so a text of spaces only ends with b == e and gives an empty string,
  // which the number and logical writers store as blank.
  return std::string(s.substr(b, e - b));
}

// The view points into memory SQLite owns for the value, so it must be used before that value is
// converted again or released.
std::string_view Bytes(sqlite3_value* v) {
  const void* p = sqlite3_value_type(v) == SQLITE_BLOB
                      ? sqlite3_value_blob(v)
                      : static_cast<const void*>(sqlite3_value_text(v));
  // The length must be asked for after the text or blob call, since turning a number into text
  // changes the byte count.
  const int n = sqlite3_value_bytes(v);
  return p ? std::string_view(static_cast<const char*>(p), n) : std::string_view();
}

// The path stays empty because no table is known here; SetFields in the module rebuilds the status
// with the path and the field's name.
xbase::Status Bad(const std::string& what, std::string_view value) {
  return xbase::Status::InvalidArgument("", what + ": '" + std::string(value) + "'");
}

xbase::Status WriteNumber(xbase::Cursor* c, int field, sqlite3_value* v) {
  const int type = sqlite3_value_type(v);
  if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
    return c->SetNumber(field, sqlite3_value_double(v));
  const std::string text = Trim(Bytes(v));
  if (text.empty()) return c->SetBlank(field);
  char* end = nullptr;
  const double d = std::strtod(text.c_str(), &end);
  // The whole text has to be consumed: "12abc" stops at 'a' and is refused. The finite test also
  // refuses "inf", "nan" and "1e999", which strtod accepts as numbers.
  if (end != text.c_str() + text.size() || !std::isfinite(d)) return Bad("not a number", text);
  return c->SetNumber(field, d);
}

xbase::Status WriteDate(xbase::Cursor* c, int field, sqlite3_value* v) {
  const std::string text = Trim(Bytes(v));
  int32_t jd = 0;
  // Eight characters are required before the compact form is tried, so "20240131" may pass but
  // "2024013" may not.
  const bool ok = sqlite3_value_type(v) == SQLITE_TEXT &&
                  (xbase::ParseIso(text, &jd) || (text.size() == 8 && xbase::ParseDtos(text, &jd)));
  if (!ok) return Bad("not a date (yyyy-mm-dd)", text);
  return c->SetDate(field, jd);
}

xbase::Status WriteLogical(xbase::Cursor* c, int field, sqlite3_value* v) {
  const int type = sqlite3_value_type(v);
  // Comparing as a double keeps fractions true: 0.5 sets true, while a cast to an integer would
  // make it false.
  if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
    return c->SetLogical(field, sqlite3_value_double(v) != 0);
  const std::string text = Trim(Bytes(v));
  if (text.empty()) return c->SetBlank(field);
  // Upper-casing only the first byte lets "t" and "y" match. Longer words must be all lower or all
  // upper case, so "True" and "yes" leave the switch and end as errors.
  switch (xbase::AsciiUpper(text[0])) {
    case 'T':
    case 'Y':
      if (text.size() == 1 || text == "true" || text == "TRUE") return c->SetLogical(field, true);
      break;
    case 'F':
    case 'N':
      if (text.size() == 1 || text == "false" || text == "FALSE")
        return c->SetLogical(field, false);
      break;
  }
  return Bad("not a logical value (T/F)", text);
}

}  // namespace

// The module builds its column declarations from these names, and BestIndex compares the result
// with "TEXT" to decide whether a constraint's collation matters, so changing a name also changes
// index use.
const char* DeclaredType(const xbase::FieldDef& def) {
  switch (def.type) {
    case 'N':
    case 'F':
      return def.decimals == 0 ? "INTEGER" : "REAL";
    case 'I':
      return "INTEGER";
    case 'Y':
      return "REAL";
    case 'B':
    case 'G':
      return "BLOB";
    default:
      return "TEXT";
  }
}

namespace {

// SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns. That is required, because
// callers pass local buffers and temporaries.
class ContextSink final : public ValueSink {
 public:
  explicit ContextSink(sqlite3_context* ctx) : ctx_(ctx) {}
  void Null() override { sqlite3_result_null(ctx_); }
  void Integer(int64_t i) override { sqlite3_result_int64(ctx_, i); }
  void Real(double d) override { sqlite3_result_double(ctx_, d); }
  // A short text without NULs is handed over terminated (length -1): SQLite then
  // knows it ends in a NUL and does not copy it again to add one when it is read.
  void Text(std::string_view s) override {
    char terminated[256];
    // The strict comparison leaves one byte for the terminator, so at most 255 bytes take this
    // path. A text with a NUL inside must not, as length -1 would cut it there.
    if (s.size() < sizeof terminated && std::memchr(s.data(), 0, s.size()) == nullptr) {
      std::memcpy(terminated, s.data(), s.size());
      terminated[s.size()] = '\0';
      sqlite3_result_text(ctx_, terminated, -1, SQLITE_TRANSIENT);
    } else {
      sqlite3_result_text(ctx_, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
  }
  void Blob(std::string_view s) override {
    sqlite3_result_blob(ctx_, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }

 private:
  sqlite3_context* ctx_;
};

// Text and blobs both become a std::string here, so the variant alone cannot tell them apart;
// ResultValue needs the field definition to choose again.
class VariantSink final : public ValueSink {
 public:
  explicit VariantSink(sql::Value* out) : out_(out) {}
  void Null() override { *out_ = std::monostate(); }
  void Integer(int64_t i) override { *out_ = i; }
  void Real(double d) override { *out_ = d; }
  void Text(std::string_view s) override { *out_ = std::string(s); }
  void Blob(std::string_view s) override { *out_ = std::string(s); }

 private:
  sql::Value* out_;
};

// "-123" -> -123: a sign and up to 18 digits, nothing else.
bool ParseWhole(std::string_view s, int64_t* out) {
  const bool neg = !s.empty() && s[0] == '-';
  if (neg) s.remove_prefix(1);
  // Eighteen digits give at most 999999999999999999, well under the int64_t limit of about
  // 9.22e18, so the loop cannot overflow. A lone "-" is empty by now and is refused.
  if (s.empty() || s.size() > 18) return false;
  int64_t v = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return false;
    v = v * 10 + (ch - '0');
  }
  *out = neg ? -v : v;
  return true;
}

template <class Sink>
void NumberValue(double d, bool whole_type, Sink* sink) {
  // The bound lies just below 2^63, which keeps the cast defined. NaN fails the first comparison
  // and infinity the last, so both go out as reals.
  if (whole_type && d == std::floor(d) && std::fabs(d) < 9.2e18) {
    sink->Integer(static_cast<int64_t>(d));
  } else {
    sink->Real(d);
  }
}

// The bytes of field `f` in the record `rec`, blanks and NULs trimmed on both
// sides (right only when `left` is false).
std::string_view FieldBytes(const char* rec, const xbase::FieldDef& f, bool left) {
  // No bytes are copied: the view is valid only as long as the record buffer stays unchanged.
  std::string_view s(rec + f.offset, static_cast<size_t>(f.length));
  while (left && !s.empty() && (s.front() == ' ' || s.front() == '\0')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

// The same for field `field` of the cursor's row buffer; false on no row.
bool RawField(const xbase::Cursor& c, int field, bool left, std::string_view* out) {
  const xbase::RecordView rv = c.record();
  if (rv.data == nullptr || field < 0 || static_cast<size_t>(field) >= rv.fields->size())
    return false;
  *out = FieldBytes(rv.data, (*rv.fields)[static_cast<size_t>(field)], left);
  return true;
}

// N and F: the trimmed text read directly when it is a plain number (false
// otherwise: the engine's reading is needed).
template <class Sink>
bool PlainNumber(std::string_view text, const xbase::FieldDef& def, Sink* sink) {
  const bool whole_type = def.decimals == 0;
  if (text.empty()) {
    // True means the value has been delivered, NULL included, so the caller must not send another.
    sink->Null();
    return true;
  }
  int64_t i;
  double d;
  if (whole_type && ParseWhole(text, &i)) {
    sink->Integer(i);
    return true;
  }
  const char* end = text.data() + text.size();
  if (!whole_type && std::from_chars(text.data(), end, d).ptr == end) {
    sink->Real(d);
    return true;
  }
  // Nothing has reached the sink at this point. A whole-number field holding "+5" or "1e3" ends
  // here, and ReadNumber then asks the cursor.
  return false;
}

// D: a valid "yyyymmdd" reshaped to 'yyyy-mm-dd' (false otherwise).
template <class Sink>
bool PlainDate(std::string_view raw, const xbase::FieldDef& def, Sink* sink) {
  int32_t jd = 0;
  if (def.length != 8 || raw.size() != 8 || !xbase::ParseDtos(raw, &jd) || jd == 0) return false;
  // "20240131" becomes 2024-01-31 by moving characters, with no calendar arithmetic beyond the
  // check above.
  const char iso[10] = {raw[0], raw[1], raw[2], raw[3], '-', raw[4], raw[5], '-', raw[6], raw[7]};
  sink->Text(std::string_view(iso, sizeof iso));
  return true;
}

// Bytes below 0x80 are the same in code page 1252 and UTF-8, so a text that passes can skip
// conversion.
bool IsAscii(std::string_view s) {
  for (unsigned char ch : s)
    if (ch >= 0x80) return false;
  return true;
}

template <class Sink>
void CharValue(std::string_view bytes, Sink* sink) {
  if (bytes.empty()) {
    sink->Null();
  } else {
    sink->Text(IsAscii(bytes) ? bytes : xbase::Cp1252ToUtf8(bytes));
  }
}

template <class Sink>
void ReadNumber(const xbase::Cursor& c, int field, const xbase::FieldDef& def, Sink* sink) {
  const bool whole_type = def.type == 'I' || def.decimals == 0;
  std::string_view text;
  if ((def.type == 'N' || def.type == 'F') && RawField(c, field, true, &text) &&
      PlainNumber(text, def, sink))
    return;
  // Blankness is tested before the number is fetched, so that a blank field reads as NULL and not
  // as a number.
  if (c.IsBlank(field)) return sink->Null();
  NumberValue(c.GetNumber(field), whole_type, sink);
}

template <class Sink>
void ReadDate(const xbase::Cursor& c, int field, const xbase::FieldDef& def, Sink* sink) {
  std::string_view raw;
  if (def.type == 'D' && RawField(c, field, false, &raw) && PlainDate(raw, def, sink)) return;
  const int32_t jd = c.GetDate(field);
  // Day 0 stands for no date, matching WriteField, which stores day 0 for NULL.
  if (jd == 0) return sink->Null();
  sink->Text(xbase::JulianDayToIso(jd));
}

// The body of ReadField, for each kind of sink (so the calls are direct).
template <class Sink>
xbase::Status ReadInto(const xbase::Cursor& c, int field, const xbase::FieldDef& def, Sink* sink) {
  switch (def.type) {
    case 'N':
    case 'F':
    case 'I':
    case 'Y':
      ReadNumber(c, field, def, sink);
      return xbase::Status::Ok();
    case 'D':
      ReadDate(c, field, def, sink);
      return xbase::Status::Ok();
    case 'M':
    case 'B':
    case 'G': {
      std::string bytes;
      XBASE_RETURN_IF_ERROR(c.GetMemo(field, &bytes));
      // An empty memo reads as NULL, and WriteField stores NULL as an empty memo, so the two
      // cannot be told apart afterwards.
      if (bytes.empty()) {
        sink->Null();
      } else if (def.type == 'M') {
        sink->Text(IsAscii(bytes) ? bytes : xbase::Cp1252ToUtf8(bytes));
      } else {
        sink->Blob(bytes);
      }
      return xbase::Status::Ok();
    }
    case 'C': {
      std::string_view bytes;
      // With no current row the view is emptied, and CharValue then yields NULL.
      if (!RawField(c, field, false, &bytes)) bytes = std::string_view();
      CharValue(bytes, sink);
      return xbase::Status::Ok();
    }
    default: {  // L and the text of anything else
      const std::string bytes = c.GetString(field);
      if (bytes.empty()) {
        sink->Null();
      } else {
        sink->Text(IsAscii(bytes) ? bytes : xbase::Cp1252ToUtf8(bytes));
      }
      return xbase::Status::Ok();
    }
  }
}

}  // namespace

xbase::Status ReadField(const xbase::Cursor& c, int field, const xbase::FieldDef& def,
                        ValueSink* sink) {
  return ReadInto(c, field, def, sink);
}

xbase::Status ReadField(const xbase::Cursor& c, int field, const xbase::FieldDef& def,
                        sqlite3_context* ctx) {
  // The concrete sink type picks its own ReadInto instance, whereas the overload above goes
  // through virtual calls.
  ContextSink sink(ctx);
  return ReadInto(c, field, def, &sink);
}

// Returns false without setting any result, so Column can fall back to ReadField for the same
// cell.
bool ResultFromRecord(const char* rec, const xbase::FieldDef& def, sqlite3_context* ctx) {
  ContextSink sink(ctx);
  switch (def.type) {
    case 'C':
      CharValue(FieldBytes(rec, def, false), &sink);
      return true;
    case 'N':
    case 'F':
      return PlainNumber(FieldBytes(rec, def, true), def, &sink);
    case 'D': {
      const std::string_view raw = FieldBytes(rec, def, false);
      if (raw.empty()) {  // blanks and NULs only: the cursor reads day 0
        sink.Null();
        return true;
      }
      return PlainDate(raw, def, &sink);
    }
    default:
      return false;
  }
}

xbase::Status FieldValue(const xbase::Cursor& c, int field, const xbase::FieldDef& def,
                         sql::Value* out) {
  VariantSink sink(out);
  return ReadInto(c, field, def, &sink);
}

void ResultValue(sqlite3_context* ctx, const sql::Value& v, const xbase::FieldDef& def) {
  if (const int64_t* i = std::get_if<int64_t>(&v)) {
    sqlite3_result_int64(ctx, *i);
  } else if (const double* d = std::get_if<double>(&v)) {
    sqlite3_result_double(ctx, *d);
  } else if (const std::string* s = std::get_if<std::string>(&v)) {
    // The variant holds only a string, so the field type decides whether the bytes go back as a
    // blob or as text.
    if (def.type == 'B' || def.type == 'G') {
      sqlite3_result_blob(ctx, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    } else {
      sqlite3_result_text(ctx, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    }
  } else {
    sqlite3_result_null(ctx);
  }
}

xbase::Status WriteField(xbase::Cursor* c, int field, const xbase::FieldDef& def,
                         sqlite3_value* v) {
  const bool null = sqlite3_value_type(v) == SQLITE_NULL;
  switch (def.type) {
    case 'C':
      if (null) return c->SetBlank(field);
      // Stored text is in code page 1252, so this reverses the conversion made on reading.
      return c->SetString(field, xbase::Utf8ToCp1252(Bytes(v)));
    case 'N':
    case 'F':
      return null ? c->SetBlank(field) : WriteNumber(c, field, v);
    case 'D':
      return null ? c->SetDate(field, 0) : WriteDate(c, field, v);
    case 'L':
      return null ? c->SetBlank(field) : WriteLogical(c, field, v);
    case 'M':
      if (null) return c->SetMemo(field, "");
      return c->SetMemo(field, xbase::Utf8ToCp1252(Bytes(v)));
    case 'B':
    case 'G':
      // These bytes are stored unconverted, as ReadInto returns them unconverted.
      return c->SetMemo(field, null ? std::string_view() : Bytes(v));
    default:
      return xbase::Status::InvalidArgument(
          "", "fields of type " + std::string(1, def.type) + " cannot be written");
  }
}

}  // namespace sql::internal
