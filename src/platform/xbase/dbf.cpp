// .DBF header and field values; the layout is drawn in dbf.h.
#include "xbase/internal/dbf.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>

#include "xbase/dates.h"
#include "xbase/internal/coding.h"
#include "xbase/internal/fieldlist.h"

namespace xbase::dbf {

namespace {

// Takes NUL bytes as blanks too, unlike the trimming of blanks in dates.cpp, so fields padded with
// zeros read like those padded with spaces.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\0')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

bool AllBlank(std::string_view s) {
  for (char c : s) {
    if (c != ' ' && c != '\0') return false;
  }
  return true;
}

const uint8_t* Bytes(const char* rec, const FieldDef& f) {
  return reinterpret_cast<const uint8_t*>(rec + f.offset);
}

// Visual FoxPro's binary numeric types.
bool IsBinaryNumber(const FieldDef& f) {
  // The length is part of the test because a 'B' field is a double only at 8 bytes; at other
  // lengths IsMemo claims it.
  return (f.type == 'I' && f.length == 4) || (f.type == 'Y' && f.length == 8) ||
         (f.type == 'B' && f.length == 8);
}

double BinaryNumber(const char* rec, const FieldDef& f) {
  const uint8_t* p = Bytes(rec, f);
  if (f.type == 'I') return double(int32_t(coding::GetLE32(p)));
  // The 64 bits are put together from little-endian halves, then taken as a scaled integer for 'Y'
  // (12345 is 1.2345) or copied bit for bit into a double.
  uint64_t bits = uint64_t(coding::GetLE32(p)) | (uint64_t(coding::GetLE32(p + 4)) << 32);
  if (f.type == 'Y') return double(int64_t(bits)) / 10000.0;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// The lengths each type may have (a type we only read as text: any).
bool LengthFits(char type, int n, const char** want) {
  // Also sets *want to the text of the allowed lengths, which CheckDescriptor puts in its error
  // message, so a changed limit needs both edited.
  switch (type) {
    case 'C':
      *want = "1 to 254";
      return n >= 1 && n <= 254;
    case 'N':
    case 'F':
      *want = "1 to 20";
      return n >= 1 && n <= 20;
    case 'D':
    case 'T':
    case 'Y':
      *want = "8";
      return n == 8;
    case 'L':
      *want = "1";
      return n == 1;
    case 'I':
      *want = "4";
      return n == 4;
    case 'M':
    case 'G':
      *want = "10 or 4";
      return n == 10 || n == 4;
    case 'B':
      *want = "10, 8 or 4";
      return n == 10 || n == 8 || n == 4;
    default:
      *want = "1 to 255";
      return n >= 1;
  }
}

Status CheckDescriptor(const FieldDef& f, const std::string& path) {
  if (f.name.empty()) return Status::Corrupt(path, "field descriptor without a name");
  if (f.length <= 0) return Status::Corrupt(path, "field " + f.name + " has length 0");
  const char* want = "";
  if (!LengthFits(f.type, f.length, &want)) {
    return Status::Corrupt(path, "field " + f.name + " of type " + std::string(1, f.type) +
                                     " has length " + std::to_string(f.length) + ", not " + want);
  }
  return Status::Ok();
}

}  // namespace

Status DecodeHeader(const uint8_t* p, size_t n, const std::string& path, Header* h) {
  // Guards the fixed offsets read below; the caller need not supply more than the fixed part of
  // the header.
  if (n < size_t(kHeaderSize)) return Status::Corrupt(path, "table header is truncated");
  h->version = p[0];
  h->yy = p[1];
  h->mm = p[2];
  h->dd = p[3];
  h->record_count = coding::GetLE32(p + 4);
  h->header_length = coding::GetLE16(p + 8);
  h->record_length = coding::GetLE16(p + 10);
  h->flags = p[28];
  h->codepage = p[29];
  return Status::Ok();
}

void EncodeHeader(const Header& h, uint8_t* p) {
  // Zeroes the bytes that Header has no member for, so they do not survive a decode followed by an
  // encode.
  std::memset(p, 0, kHeaderSize);
  p[0] = h.version;
  p[1] = h.yy;
  p[2] = h.mm;
  p[3] = h.dd;
  coding::PutLE32(p + 4, h.record_count);
  coding::PutLE16(p + 8, h.header_length);
  coding::PutLE16(p + 10, h.record_length);
  p[28] = h.flags;
  p[29] = h.codepage;
}

void StampToday(Header* h) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  h->yy = uint8_t(tm.tm_year);  // years since 1900, as the format wants (wraps past 2155)
  h->mm = uint8_t(tm.tm_mon + 1);
  h->dd = uint8_t(tm.tm_mday);
}

Status DecodeStructure(const uint8_t* p, size_t n, const std::string& path, Header* h,
                       std::vector<FieldDef>* fields) {
  XBASE_RETURN_IF_ERROR(DecodeHeader(p, n, path, h));
  // The smallest header has room for the fixed part and the terminator; the loop below relies on n
  // covering header_length for its reads of p.
  if (h->header_length < kHeaderSize + 1) return Status::Corrupt(path, "header length too small");
  if (n < h->header_length) return Status::Corrupt(path, "table file shorter than its header");
  std::vector<FieldDef> out;
  size_t pos = kHeaderSize;
  // Fields start at 1 because byte 0 of each record is the deletion flag.
  int offset = 1;
  for (;;) {
    // The position is checked before p[pos] is read, and the whole descriptor is checked after the
    // terminator test, since the terminator is a single byte and may be the header's last.
    if (pos >= h->header_length)
      return Status::Corrupt(path, "field descriptors without terminator");
    if (p[pos] == kTerminator) break;
    if (pos + kDescriptorSize > h->header_length)
      return Status::Corrupt(path, "field descriptors without terminator");
    const uint8_t* d = p + pos;
    FieldDef f;
    // A name may fill all 11 bytes without a NUL, so its length is counted with a limit.
    size_t len = 0;
    while (len < 11 && d[len] != 0) ++len;
    f.name = std::string(Trim(std::string_view(reinterpret_cast<const char*>(d), len)));
    f.type = char(d[11]);
    f.length = d[16];
    f.decimals = d[17];
    // Summed from the lengths before it; the offset stored in the descriptor is not consulted. The
    // check against record_length after the loop keeps these sums within the record.
    f.offset = offset;
    XBASE_RETURN_IF_ERROR(CheckDescriptor(f, path));
    offset += f.length;
    out.push_back(std::move(f));
    pos += kDescriptorSize;
  }
  if (out.empty()) return Status::Corrupt(path, "table without fields");
  // With fields of 10 and 8 bytes, offset ends at 19: the flag byte plus 18. Any other record
  // length would make records be cut at the wrong places. *fields is assigned after this check, so
  // a failure leaves the caller's list alone, though *h is already filled.
  if (offset != h->record_length) {
    return Status::Corrupt(path, "record length " + std::to_string(h->record_length) +
                                     " does not match the fields (" + std::to_string(offset) +
                                     " bytes)");
  }
  *fields = std::move(out);
  return Status::Ok();
}

std::string EncodeStructure(Header* h, const std::vector<FieldDef>& fields) {
  // The 1 is the deletion flag, matching the starting offset in DecodeStructure. Both lengths are
  // stored in *h before EncodeHeader copies them out.
  int record_length = 1;
  for (const FieldDef& f : fields) record_length += f.length;
  h->header_length = uint16_t(kHeaderSize + kDescriptorSize * fields.size() + 1);
  h->record_length = uint16_t(record_length);
  std::string out(h->header_length, '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(out.data());
  EncodeHeader(*h, p);
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldDef& f = fields[i];
    uint8_t* d = p + kHeaderSize + kDescriptorSize * i;
    // Copies at most 10 bytes, so the eleventh stays NUL from the zero-filled string and ends the
    // name.
    std::memcpy(d, f.name.data(), std::min<size_t>(f.name.size(), 10));
    d[11] = uint8_t(f.type);
    // Written as given: f.offset must already be set by the caller, since nothing is summed for it
    // in this loop.
    coding::PutLE32(d + 12, uint32_t(f.offset));
    d[16] = uint8_t(f.length);
    d[17] = uint8_t(f.decimals);
    if (f.type == 'G') d[18] = kFieldFlagBinary;  // readers then keep its bytes undecoded
  }
  p[h->header_length - 1] = kTerminator;
  return out;
}

std::string_view FieldBytes(const char* rec, const FieldDef& f) {
  return std::string_view(rec + f.offset, size_t(f.length));
}

std::string GetString(const char* rec, const FieldDef& f) {
  std::string_view s = FieldBytes(rec, f);
  switch (f.type) {
    case 'N':
    case 'F':
      return std::string(Trim(s));
    case 'D': {
      // Text that is no valid date also gives 0 and comes out empty, like a blank field.
      int32_t jd = GetDate(rec, f);
      return jd == 0 ? std::string() : JulianDayToDtos(jd);
    }
    case 'L':
      // Separates unset from false, which GetLogical alone reports the same way.
      if (IsBlank(rec, f)) return std::string();
      return GetLogical(rec, f) ? "T" : "F";
    default:
      if (IsMemo(f)) return std::string();
      if (IsBinaryNumber(f)) {
        std::string out;
        // Currency has four decimals by its format, whatever the descriptor says. If the stored
        // double is not finite, FormatNumber fails and the result is empty.
        FormatNumber(BinaryNumber(rec, f), f.type == 'Y' ? 4 : f.decimals, &out);
        return out;
      }
      while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
      return std::string(s);
  }
}

double GetNumber(const char* rec, const FieldDef& f) {
  if (IsBinaryNumber(f)) return BinaryNumber(rec, f);
  double d = 0;
  // Returns a literal 0 on failure rather than d, because ParseNumber may have stored a part: for
  // "12x" d would be 12.
  if (!ParseNumber(FieldBytes(rec, f), &d)) return 0;
  return d;
}

int32_t GetDate(const char* rec, const FieldDef& f) {
  // Reads the day from the first four bytes of a datetime; the other four are ignored.
  if (f.type == 'T' && f.length == 8) return int32_t(coding::GetLE32(Bytes(rec, f)));
  if (f.type != 'D' || f.length != 8) return 0;
  return DtosToJulianDay(FieldBytes(rec, f));
}

bool GetLogical(const char* rec, const FieldDef& f) {
  char c = rec[f.offset];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

bool IsBlank(const char* rec, const FieldDef& f) {
  if (f.type == 'L') {
    char c = rec[f.offset];
    // '?' is the format's mark for a logical value not yet set.
    return c == ' ' || c == '?' || c == '\0';
  }
  if (IsMemo(f)) return GetMemoBlock(rec, f) == 0;
  // Goes through the parser, so a date field with unreadable text counts as blank too, not just
  // one full of spaces.
  if (f.type == 'D') return GetDate(rec, f) == 0;
  std::string_view s = FieldBytes(rec, f);
  // Binary types have no separate mark for blank, so an integer or currency value of 0 reports as
  // blank.
  if (IsBinaryNumber(f) || f.type == 'T') return s.find_first_not_of('\0') == s.npos || AllBlank(s);
  return AllBlank(s);
}

bool IsMemo(const FieldDef& f) {
  // The length settles 'B': 8 bytes is a double, anything else a memo pointer.
  return f.type == 'M' || f.type == 'G' || (f.type == 'B' && f.length != 8);
}

uint32_t GetMemoBlock(const char* rec, const FieldDef& f) {
  if (!IsMemo(f)) return 0;
  // Memo pointers come in two forms, a 4-byte little-endian number or right-justified decimal
  // text. In the text form, blanks or anything that is not wholly a number give 0, meaning no
  // memo.
  if (f.length == 4) return coding::GetLE32(Bytes(rec, f));
  std::string_view s = Trim(FieldBytes(rec, f));
  uint32_t block = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), block);
  if (ec != std::errc() || end != s.data() + s.size()) return 0;
  return block;
}

Status PutString(char* rec, const FieldDef& f, std::string_view bytes) {
  if (f.type != 'C')
    return Status::InvalidArgument("", "field " + f.name + " is not a character field");
  // Longer text is cut to the field without an error, and shorter text is padded with blanks, so
  // no bytes of the old value remain.
  size_t n = std::min(bytes.size(), size_t(f.length));
  std::memcpy(rec + f.offset, bytes.data(), n);
  std::memset(rec + f.offset + n, ' ', size_t(f.length) - n);
  return Status::Ok();
}

Status PutNumber(char* rec, const FieldDef& f, double num) {
  if (f.type != 'N' && f.type != 'F')
    return Status::InvalidArgument("", "field " + f.name + " is not a numeric field");
  std::string text;
  if (!FormatNumber(num, f.decimals, &text))
    return Status::InvalidArgument("", "field " + f.name + ": not a finite number");
  // Unlike text, a number is refused when it does not fit, as cutting digits would change its
  // value. With length 5 and 2 decimals, 12.5 becomes "12.50" and fits, but 123.45 needs 6
  // characters. The record is untouched on each error path.
  if (text.size() > size_t(f.length)) {
    return Status::InvalidArgument("", "value " + text + " is too wide for field " + f.name + " (" +
                                           std::to_string(f.length) + ")");
  }
  size_t pad = size_t(f.length) - text.size();
  std::memset(rec + f.offset, ' ', pad);
  std::memcpy(rec + f.offset + pad, text.data(), text.size());
  return Status::Ok();
}

Status PutDate(char* rec, const FieldDef& f, int32_t julian_day) {
  if (f.type != 'D') return Status::InvalidArgument("", "field " + f.name + " is not a date field");
  // Day 0 is let through as the blank date, which WriteDtos writes as eight spaces; other days
  // must convert to a real year.
  if (julian_day != 0 && CivilFromJulianDay(julian_day).year == 0)
    return Status::InvalidArgument("", "field " + f.name + ": day outside years 1..9999");
  WriteDtos(julian_day, rec + f.offset);
  return Status::Ok();
}

Status PutLogical(char* rec, const FieldDef& f, bool b) {
  if (f.type != 'L')
    return Status::InvalidArgument("", "field " + f.name + " is not a logical field");
  rec[f.offset] = b ? 'T' : 'F';
  return Status::Ok();
}

void PutBlank(char* rec, const FieldDef& f) {
  // A space in a binary field would read back as part of a number, so these types are cleared with
  // zero bytes.
  bool binary = IsBinaryNumber(f) || f.type == 'T' || (IsMemo(f) && f.length == 4);
  std::memset(rec + f.offset, binary ? 0 : ' ', size_t(f.length));
}

Status PutMemoBlock(char* rec, const FieldDef& f, uint32_t block) {
  if (!IsMemo(f)) return Status::InvalidArgument("", "field " + f.name + " is not a memo field");
  if (f.length == 4) {
    coding::PutLE32(reinterpret_cast<uint8_t*>(rec + f.offset), block);
    return Status::Ok();
  }
  // A blank text pointer is spaces, not "0", though GetMemoBlock reads both as 0.
  if (block == 0) {
    std::memset(rec + f.offset, ' ', size_t(f.length));
    return Status::Ok();
  }
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, block);
  size_t n = size_t(end - buf);
  // The largest 32-bit number, 4294967295, has exactly ten digits and so fits a 10-byte pointer.
  if (ec != std::errc() || n > size_t(f.length))
    return Status::InvalidArgument("", "memo block number too large for field " + f.name);
  std::memset(rec + f.offset, ' ', size_t(f.length) - n);
  std::memcpy(rec + f.offset + f.length - n, buf, n);
  return Status::Ok();
}

bool FormatNumber(double num, int decimals, std::string* out) {
  if (!std::isfinite(num)) return false;
  // The largest double has 309 digits before the point, so 400 characters hold any value with
  // moderate decimals. If they run out, to_chars reports it and *out keeps its old content.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, num, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return false;
  out->assign(buf, end);
  // "-0.00": a negative number that rounds to zero is written as zero.
  if (!out->empty() && (*out)[0] == '-' && out->find_first_not_of("-0.") == std::string::npos)
    out->erase(0, 1);
  return true;
}

bool ParseNumber(std::string_view text, double* num) {
  std::string_view s = Trim(text);
  if (s.empty()) return false;
  // from_chars accepts a leading minus but not a plus.
  if (s.front() == '+') s.remove_prefix(1);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *num);
  // The whole text has to be used up, so "12 3" fails. The isfinite test rejects "inf" and "nan",
  // which from_chars would accept. *num may have been changed even when the result is false.
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(*num);
}

}  // namespace xbase::dbf
