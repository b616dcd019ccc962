// Windows-1252 tables and the UTF-8 encoder / decoder.
#include "xbase/codepage.h"

#include <array>

namespace xbase {
namespace {

// Code points of 0x80..0x9F; the unassigned bytes stand for themselves.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

// Each array is indexed by a byte and gives its partner in that case, or the same byte when it has
// none.
struct CaseTables {
  std::array<uint8_t, 256> upper;
  std::array<uint8_t, 256> lower;
};

constexpr CaseTables MakeCaseTables() {
  CaseTables t{};
  for (int i = 0; i < 256; ++i) t.upper[i] = t.lower[i] = uint8_t(i);
  // One call writes both directions, so the two tables stay inverses: pair(0x9F, 0xFF) sets
  // upper[0xFF] to 0x9F and lower[0x9F] to 0xFF.
  auto pair = [&t](int up, int low) {
    t.upper[low] = uint8_t(up);
    t.lower[up] = uint8_t(low);
  };
  for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 32);
  // The range stops at 0xDE because 0xDF, sharp s, has no capital here, and 0xFF pairs with 0x9F
  // further down instead.
  for (int c = 0xC0; c <= 0xDE; ++c) {
    if (c != 0xD7) pair(c, c + 32);  // not the multiplication / division signs
  }
  pair(0x8A, 0x9A);  // S caron
  pair(0x8C, 0x9C);  // OE
  pair(0x8E, 0x9E);  // Z caron
  pair(0x9F, 0xFF);  // Y diaeresis
  return t;
}

constexpr CaseTables kCase = MakeCaseTables();

// Writes at most three bytes, so cp must not exceed U+FFFF. The caller passes values from
// Cp1252ToUnicode(), the largest being 0x2122. The euro sign 0x20AC becomes E2 82 AC.
void AppendUtf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(char(cp));
  } else if (cp < 0x800) {
    out->push_back(char(0xC0 | (cp >> 6)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(char(0xE0 | (cp >> 12)));
    out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  }
}

// Decodes one well-formed UTF-8 sequence at s[i]; returns its length, or 0
// when the bytes there are not one (overlong, surrogate, truncated, > U+10FFFF).
size_t DecodeUtf8(std::string_view s, size_t i, char32_t* cp) {
  const uint8_t b0 = uint8_t(s[i]);
  size_t n;
  char32_t v, min;
  // 0xC0 and 0xC1 are left out because they could only start an overlong form of an ASCII
  // character.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, v = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, v = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, v = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // i must be below s.size(), so the subtraction cannot wrap. Testing here keeps s[i + k] in range
  // in the loop below.
  if (s.size() - i < n) return 0;
  for (size_t k = 1; k < n; ++k) {
    const uint8_t b = uint8_t(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b & 0x3F);
  }
  // min catches the overlong forms that the lead byte lets through: E0 80 80 decodes to 0, which
  // is below 0x800.
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return n;
}

// Length of the run of ASCII bytes starting at s[i].
size_t AsciiRun(std::string_view s, size_t i) {
  size_t j = i;
  while (j < s.size() && uint8_t(s[j]) < 0x80) ++j;
  return j - i;
}

}  // namespace

char32_t Cp1252ToUnicode(uint8_t byte) {
  return byte >= 0x80 && byte <= 0x9F ? char32_t(kHigh[byte - 0x80]) : char32_t(byte);
}

int UnicodeToCp1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return int(cp);
  // U+0080..U+009F come here too, so U+0081 is found as byte 0x81, while U+0080 gives -1 because
  // byte 0x80 is the euro sign.
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == cp) return 0x80 + i;
  }
  return -1;
}

void AppendCp1252AsUtf8(std::string_view bytes, std::string* out) {
  // This is a lower bound: a byte from 0x80 up takes two or three bytes in UTF-8, so the string
  // may still grow.
  out->reserve(out->size() + bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const size_t run = AsciiRun(bytes, i);
    out->append(bytes.data() + i, run);
    i += run;
    if (i < bytes.size()) AppendUtf8(Cp1252ToUnicode(uint8_t(bytes[i++])), out);
  }
}

void AppendUtf8AsCp1252(std::string_view utf8, std::string* out) {
  // Enough for the whole result, since a sequence of one to four bytes yields one byte.
  out->reserve(out->size() + utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const size_t run = AsciiRun(utf8, i);
    out->append(utf8.data() + i, run);
    i += run;
    if (i >= utf8.size()) break;
    char32_t cp = 0;
    const size_t n = DecodeUtf8(utf8, i, &cp);
    if (n == 0) {
      out->push_back('?');
      // Moves on by a single byte so that a good character right after a bad one is kept: C3 41
      // gives "?A".
      ++i;
      continue;
    }
    const int b = UnicodeToCp1252(cp);
    out->push_back(b < 0 ? '?' : char(b));
    i += n;
  }
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  AppendCp1252AsUtf8(bytes, &out);
  return out;
}

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  AppendUtf8AsCp1252(utf8, &out);
  return out;
}

uint8_t Cp1252Upper(uint8_t byte) { return kCase.upper[byte]; }
uint8_t Cp1252Lower(uint8_t byte) { return kCase.lower[byte]; }

void Cp1252UpperInPlace(char* data, size_t n) {
  // The cast to uint8_t matters where char is signed: byte 0xE9 would otherwise be a negative
  // index.
  for (size_t i = 0; i < n; ++i) data[i] = char(kCase.upper[uint8_t(data[i])]);
}

void Cp1252LowerInPlace(char* data, size_t n) {
  for (size_t i = 0; i < n; ++i) data[i] = char(kCase.lower[uint8_t(data[i])]);
}

}  // namespace xbase
