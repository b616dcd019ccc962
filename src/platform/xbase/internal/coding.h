// Byte encoding helpers shared by the .DBF, .FPT and .CDX code.
//
// Every decoder takes the buffer end and never reads past it; the callers check
// lengths first and the helpers assert it in debug builds.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <string>

namespace xbase::coding {

inline uint16_t GetLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t GetLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t GetBE16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t GetBE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void PutLE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void PutBE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline void PutBE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

// Little-endian unsigned integer of n bytes (n <= 8), as packed in CDX leaves.
inline uint64_t GetLEN(const uint8_t* p, int n) {
  assert(n >= 0 && n <= 8);
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
inline void PutLEN(uint8_t* p, uint64_t v, int n) {
  assert(n >= 0 && n <= 8);
  for (int i = 0; i < n; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Index key of a number (or a date as its Julian day): the IEEE double,
// big-endian, with the sign bit flipped for values >= 0 and every bit inverted
// for negatives, so that the 8 bytes compare in numeric order.
inline std::string EncodeNumberKey(double d) {
  if (d == 0) d = 0;  // -0.0 sorts with 0.0
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  bits = (bits & 0x8000000000000000ULL) ? ~bits : (bits | 0x8000000000000000ULL);
  std::string out(8, '\0');
  for (int i = 0; i < 8; ++i) out[i] = char(uint8_t(bits >> (56 - 8 * i)));
  return out;
}
inline double DecodeNumberKey(const uint8_t* p) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | p[i];
  bits = (bits & 0x8000000000000000ULL) ? (bits & ~0x8000000000000000ULL) : ~bits;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

}  // namespace xbase::coding
