// The 1024-byte index header of a .CDX tree (layout in cdx.h), free-page
// marks and tag-name helpers shared by the CdxFile sources. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xbase/internal/cdx_node.h"

namespace xbase::cdx {

inline constexpr char kFreeMagic[8] = {'F', 'R', 'E', 'E', 'P', 'A', 'G', 'E'};  // bytes 4-11
inline constexpr int kDirectoryKeyLength = 10;
inline constexpr int kMaxTagName = 10;
inline constexpr uint8_t kOptUnique = 1, kOptFor = 8, kOptCompact = 32, kOptCompound = 64,
                         kOptStructural = 128;
inline constexpr uint64_t kMaxFileSize = 0xFFFFF000ull;  // offsets are 32-bit, -1 meaning none

struct Header {
  uint32_t root = kNoPage;
  uint32_t free = kNoPage;
  uint32_t version = 0;
  int key_length = 0;
  uint8_t options = 0;
  bool descending = false;
  std::string key_expression;
  std::string for_expression;  // kept only with option kOptFor
};

// REQUIRES: both expressions with their NULs fit the 512-byte pool.
void EncodeHeader(const Header& h, uint8_t* out);
// False with *error set when the header breaks the format or its root lies
// outside a file of `file_size` bytes.
bool ParseHeader(const uint8_t* h, uint64_t file_size, Header* out, std::string* error);

bool ValidTagName(std::string_view name);  // 1-10 letters, digits or '_'
// A directory key's tag name: upper case, trailing blanks and NULs dropped.
std::string NameOfKey(const uint8_t* key, int key_length);

}  // namespace xbase::cdx
