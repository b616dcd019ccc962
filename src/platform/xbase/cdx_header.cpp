/*
 * Translates the header of a tag or of the tag directory between a Header and its kHeaderSize
 * bytes on disk. Numbers lie little-endian at fixed offsets in the first 512 bytes; the key and
 * FOR expressions lie in a pool behind them, found through position and length pairs. ParseHeader
 * checks the key length, the root offset and the pool ranges, so that callers can use them to read
 * nodes. The two name functions settle which tag names are accepted and how a directory key
 * becomes a name. Nothing here keeps state or touches the file.
 */
#include "xbase/internal/cdx_header.h"
#include "xbase/ascii.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "xbase/internal/coding.h"

namespace xbase::cdx {

namespace {

using coding::GetLE16;
using coding::GetLE32;
using coding::PutLE16;
using coding::PutLE32;

constexpr uint32_t kPoolStart = 512;
constexpr uint32_t kPoolSize = kHeaderSize - kPoolStart;

// The length includes the closing NUL, so "NAME" takes 5 bytes, while an empty text takes none at
// all.
uint16_t PoolLength(const std::string& text) {
  return text.empty() ? 0 : static_cast<uint16_t>(text.size() + 1);
}

// Text at pool position `pos` of at most `len` bytes, up to its NUL.
bool PoolText(const uint8_t* h, uint32_t pos, uint32_t len, std::string* out) {
  out->clear();
  if (len == 0) return true;
  if (pos + len > kPoolSize) return false;
  const uint8_t* p = h + kPoolStart + pos;
  const void* nul = std::memchr(p, 0, len);
  // A text without a NUL in its range is taken at its full length.
  const size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) : len;
  out->assign(reinterpret_cast<const char*>(p), n);
  return true;
}

}  // namespace

// The caller must see to it that both expressions with their NULs fit in kPoolSize. The NULs
// themselves come from the zero fill.
void EncodeHeader(const Header& h, uint8_t* out) {
  std::memset(out, 0, kHeaderSize);
  PutLE32(out, h.root);
  PutLE32(out + 4, h.free);
  PutLE32(out + 8, h.version);
  PutLE16(out + 12, static_cast<uint16_t>(h.key_length));
  out[14] = h.options;
  out[15] = 1;
  PutLE16(out + 502, h.descending ? 1 : 0);
  const uint16_t key_len = PoolLength(h.key_expression);
  PutLE16(out + 504, key_len);  // the FOR expression follows the key expression
  PutLE16(out + 506, PoolLength(h.for_expression));
  PutLE16(out + 508, 0);
  // The key expression's length is also the FOR expression's position. With key "NAME" and FOR
  // "AGE>5", the fields from 504 on hold 5, 6, 0 and 5, and the texts start at bytes 512 and 517.
  PutLE16(out + 510, key_len);
  std::memcpy(out + kPoolStart, h.key_expression.data(), h.key_expression.size());
  std::memcpy(out + kPoolStart + key_len, h.for_expression.data(), h.for_expression.size());
}

// On false, out is partly filled and must not be used.
bool ParseHeader(const uint8_t* h, uint64_t file_size, Header* out, std::string* error) {
  out->root = GetLE32(h);
  out->free = GetLE32(h + 4);
  out->version = GetLE32(h + 8);
  out->key_length = GetLE16(h + 12);
  out->options = h[14];
  out->descending = GetLE16(h + 502) != 0;
  if (out->key_length < 1 || out->key_length > kMaxKeyLength) {
    *error = "bad key length " + std::to_string(out->key_length);
    return false;
  }
  // The sum is made in 64 bits, so an offset near the 32-bit limit cannot wrap round and pass.
  if (out->root < kHeaderSize || uint64_t(out->root) + kPageSize > file_size) {
    *error = "root node offset " + std::to_string(out->root) + " outside the file";
    return false;
  }
  if (!PoolText(h, GetLE16(h + 508), GetLE16(h + 510), &out->key_expression) ||
      !PoolText(h, GetLE16(h + 504), GetLE16(h + 506), &out->for_expression)) {
    *error = "expression outside the expression pool";
    return false;
  }
  // The option bit decides, not the pool: EncodeHeader writes options as given, so a FOR
  // expression survives a round trip only if the caller set kOptFor.
  if ((out->options & kOptFor) == 0) out->for_expression.clear();
  return true;
}

bool ValidTagName(std::string_view name) {
  if (name.empty() || name.size() > static_cast<size_t>(kMaxTagName)) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

// Cuts blanks and NULs off the end and upper-cases the rest, the form CdxFile::FindTag compares
// with. A key of padding alone gives an empty name.
std::string NameOfKey(const uint8_t* key, int key_length) {
  int n = key_length;
  while (n > 0 && (key[n - 1] == ' ' || key[n - 1] == 0)) --n;
  return AsciiUpper(std::string_view(reinterpret_cast<const char*>(key), static_cast<size_t>(n)));
}

}  // namespace xbase::cdx
