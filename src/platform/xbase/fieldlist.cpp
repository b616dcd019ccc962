// The field-list text of table creation, and field validation.
//
// Text: one entry per field, "NAME,Type[,width[,decimals]];", Type one of
// Char, Numeric, Date, Logical, Memo, Blob, General (any case; "Character"
// too). General is FoxPro's stored-object column: a binary memo like Blob,
// under the type letter 'G' that FoxPro readers expect for such objects.
#include "xbase/internal/fieldlist.h"
#include "xbase/ascii.h"

#include <charconv>
#include <string>

#include "xbase/xbase.h"

namespace xbase {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Yields one part more than there are separators, so an empty text gives one empty part and a
// closing separator adds an empty last one. The parts are views into s, which must outlive them.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t pos = s.find(sep, start);
    parts.push_back(Trim(s.substr(start, pos == std::string_view::npos ? s.npos : pos - start)));
    if (pos == std::string_view::npos) return parts;
    start = pos + 1;
  }
}

// The whole text must be a number: "10x" fails because end stops before the x, and a value too
// large for an int fails through ec. A minus sign is accepted, so range checks are left to
// CheckWidth.
bool ParseInt(std::string_view s, int* out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size();
}

struct TypeWord {
  const char* word;
  char type;
  // An upper limit: ParseEntry insists on the width when this is above 0, but the decimals may be
  // left out.
  int numbers;  // how many numbers follow: 0, 1 (width) or 2 (width, decimals)
};
constexpr TypeWord kTypeWords[] = {
    {"Char", 'C', 1},    {"Character", 'C', 1}, {"Numeric", 'N', 2}, {"Date", 'D', 0},
    {"Logical", 'L', 0}, {"Memo", 'M', 0},      {"Blob", 'B', 0},    {"General", 'G', 0},
};

Status Bad(std::string_view entry, const std::string& why) {
  return Status::InvalidArgument("", "field list entry '" + std::string(entry) + "': " + why);
}

// Checks only the form of an entry and fills in f; names and ranges are checked later by
// ValidateFields. "PRICE,Numeric,8,2" splits into four items, so numbers is 2 and both items[2]
// and items[3] are read.
Status ParseEntry(std::string_view entry, FieldDef* f) {
  std::vector<std::string_view> items = Split(entry, ',');
  if (items.size() < 2) return Bad(entry, "expected NAME,Type");
  f->name = std::string(items[0]);
  const TypeWord* tw = nullptr;
  for (const TypeWord& t : kTypeWords) {
    if (EqualsIgnoreCase(items[1], t.word)) tw = &t;
  }
  if (!tw) return Bad(entry, "unknown field type '" + std::string(items[1]) + "'");
  f->type = tw->type;
  size_t numbers = items.size() - 2;
  if (tw->numbers == 0 && numbers > 0) return Bad(entry, "this type takes no width");
  if (tw->numbers > 0 && numbers == 0) return Bad(entry, "missing width");
  // This also guards the reads below: past this point a number is read only if the type takes it.
  if (numbers > size_t(tw->numbers)) return Bad(entry, "too many numbers");
  if (numbers >= 1 && !ParseInt(items[2], &f->length)) return Bad(entry, "bad width");
  if (numbers >= 2 && !ParseInt(items[3], &f->decimals)) return Bad(entry, "bad decimals");
  return Status::Ok();
}

// Expects f.type in upper case, as ValidateFields makes it. Types of fixed width pass without a
// look at length or decimals, because the caller overwrites both afterwards.
Status CheckWidth(const FieldDef& f) {
  auto bad = [&](const std::string& why) {
    return Status::InvalidArgument("", "field " + f.name + ": " + why);
  };
  switch (f.type) {
    case 'C':
      if (f.length < 1 || f.length > kMaxCharWidth) return bad("width must be 1..254");
      if (f.decimals != 0) return bad("character fields have no decimals");
      return Status::Ok();
    case 'N':
      if (f.length < 1 || f.length > kMaxNumericWidth) return bad("width must be 1..20");
      // The two places kept free hold the point and one digit before it: width 5 allows 3
      // decimals, as in "1.234", but not 4. Without decimals the whole width is available, so a
      // width of 1 is valid.
      if (f.decimals < 0 || f.decimals > kMaxDecimals ||
          (f.decimals > 0 && f.decimals > f.length - 2))
        return bad("decimals must be 0..15 and at most width - 2");
      return Status::Ok();
    case 'D':
    case 'L':
    case 'M':
    case 'B':
    case 'G':
      return Status::Ok();
    default:
      return bad(std::string("unsupported field type '") + f.type + "'");
  }
}

// Returns 0 for types whose width comes from the definition; ValidateFields takes that as leave
// the field alone.
int FixedWidth(char type) {
  switch (type) {
    case 'D':
      return 8;
    case 'L':
      return 1;
    case 'M':
    case 'B':
    case 'G':
      return kMemoFieldWidth;
    default:
      return 0;
  }
}

}  // namespace

bool IsValidName(std::string_view name) {
  if (name.empty() || name.size() > size_t(kMaxNameLength)) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = AsciiUpper(name[i]);
    // The underscore counts as a letter, so it may come first; a digit may not.
    bool letter = (c >= 'A' && c <= 'Z') || c == '_';
    bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

// Normalizes the fields in place as it checks them: names and types in upper case, fixed widths
// filled in, offsets assigned. On failure the fields already visited stay changed and
// record_length is not set, so callers that need the old list must pass a copy.
Status ValidateFields(std::vector<FieldDef>* fields, int* record_length) {
  if (fields->empty()) return Status::InvalidArgument("", "a table needs at least one field");
  if (fields->size() > size_t(kMaxFields))
    return Status::InvalidArgument("", "more than 255 fields");
  // Byte 0 of a record is the deletion mark, so fields start at 1. A Char of width 10 followed by
  // a Date gets offsets 1 and 11, and the record length is 19.
  int offset = 1;
  for (size_t i = 0; i < fields->size(); ++i) {
    FieldDef& f = (*fields)[i];
    if (!IsValidName(f.name)) {
      return Status::InvalidArgument(
          "",
          "bad field name '" + f.name + "' (1..10 letters, digits or '_', starting with a letter)");
    }
    // Must come before the duplicate search: earlier names are already upper case, so a plain
    // comparison finds "Name" and "NAME" to be the same.
    for (char& c : f.name) c = AsciiUpper(c);
    f.type = AsciiUpper(f.type);
    for (size_t j = 0; j < i; ++j) {
      if ((*fields)[j].name == f.name)
        return Status::InvalidArgument("", "duplicate field name " + f.name);
    }
    XBASE_RETURN_IF_ERROR(CheckWidth(f));
    // The width has to be settled before the offset moves on, since the next field starts where
    // this one ends.
    if (int w = FixedWidth(f.type)) {
      f.length = w;
      f.decimals = 0;
    }
    f.offset = offset;
    offset += f.length;
  }
  *record_length = offset;
  return Status::Ok();
}

bool NeedsMemoFile(const std::vector<FieldDef>& fields) {
  for (const FieldDef& f : fields) {
    // A 'B' column of width 8 does not count as a memo reference; one of any other width does.
    if (f.type == 'M' || f.type == 'G' || (f.type == 'B' && f.length != 8)) return true;
  }
  return false;
}

// Builds the list in a local vector and moves it to the caller only when every entry has passed,
// so a failure leaves *fields untouched.
Status ParseFieldList(std::string_view text, std::vector<FieldDef>* fields) {
  std::vector<std::string_view> entries = Split(text, ';');
  if (!entries.empty() && entries.back().empty()) entries.pop_back();  // the closing ';'
  // An empty text has lost its only part by now, while ";" still has one empty part left; both
  // report an empty list. Empty entries in a longer list get their own message below.
  if (entries.empty() || (entries.size() == 1 && entries[0].empty()))
    return Status::InvalidArgument("", "empty field list");
  std::vector<FieldDef> out;
  for (std::string_view entry : entries) {
    if (entry.empty()) return Status::InvalidArgument("", "empty entry in field list");
    FieldDef f;
    XBASE_RETURN_IF_ERROR(ParseEntry(entry, &f));
    out.push_back(std::move(f));
  }
  int record_length = 0;
  XBASE_RETURN_IF_ERROR(ValidateFields(&out, &record_length));
  *fields = std::move(out);
  return Status::Ok();
}

// Writes the text that ParseFieldList reads, with a ';' after each entry, the last one included.
// An empty list gives an empty string, which ParseFieldList rejects.
std::string FormatFieldList(const std::vector<FieldDef>& fields) {
  std::string out;
  for (const FieldDef& f : fields) {
    out += f.name;
    switch (f.type) {
      case 'N':
      // 'F' shares the word Numeric, so such a column comes back from ParseFieldList as 'N'.
      case 'F':
        out += ",Numeric," + std::to_string(f.length) + "," + std::to_string(f.decimals) + ";";
        break;
      case 'D':
        out += ",Date;";
        break;
      case 'L':
        out += ",Logical;";
        break;
      case 'M':
        out += ",Memo;";
        break;
      case 'B':
        out += ",Blob;";
        break;
      case 'G':
        out += ",General;";
        break;
      default:
        out += ",Char," + std::to_string(f.length) + ";";
        break;
    }
  }
  return out;
}

}  // namespace xbase
