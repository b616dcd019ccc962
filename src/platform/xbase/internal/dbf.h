// .DBF header, field descriptors and field values inside a record (private to
// the engine).
//
// Header (32 bytes, integers little-endian):
//   OFFSET SIZE DESCRIPTION
//   0      1    version: 0x03 no memo, 0xF5 FoxPro with memo, 0x30/0x31 Visual FoxPro
//   1      3    date of last update: YY (year - 1900), MM, DD
//   4      4    record count
//   8      2    header length = offset of the first record
//   10     2    record length, delete flag included
//   28     1    table flags: 0x01 structural .CDX, 0x02 memo
//   29     1    code-page mark (0x03 Windows-1252)
// Field descriptor (32 bytes each, from offset 32, ended by 0x0D):
//   0      11   name, NUL padded     16  1  length
//   11     1    type                 17  1  decimals
//   12     4    offset in record     18  1  flags (0x04 binary: written on G)
// Records follow the header: the delete flag (' ' live, '*' deleted), then the
// fields as text (C blank padded, N right-aligned, D yyyymmdd, L T/F/?, M/B the
// memo block as 10 right-aligned digits); 0x1A after the last record. Visual
// FoxPro's binary types (I, Y, T, B of 8 bytes, 4-byte memo pointers) are read.
//
// Field offsets are recomputed from the lengths (old writers store memory
// addresses there); the header must agree with them or it is kCorrupt.
// Plain functions: thread-safe; decoders never read past the limits given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/status.h"
#include "xbase/types.h"

namespace xbase::dbf {

inline constexpr int kHeaderSize = 32;
inline constexpr int kDescriptorSize = 32;
inline constexpr uint8_t kTerminator = 0x0D;
inline constexpr uint8_t kEndMarker = 0x1A;
inline constexpr uint8_t kVersionPlain = 0x03;
inline constexpr uint8_t kVersionMemo = 0xF5;
inline constexpr uint8_t kFlagCdx = 0x01;
inline constexpr uint8_t kFlagMemo = 0x02;
inline constexpr uint8_t kCodePage1252 = 0x03;
inline constexpr uint8_t kFieldFlagBinary = 0x04;  // field descriptor byte 18
inline constexpr char kLive = ' ';
inline constexpr char kDeleted = '*';

struct Header {
  uint8_t version = kVersionPlain;
  uint8_t yy = 0, mm = 0, dd = 0;
  uint32_t record_count = 0;
  uint16_t header_length = 0;
  uint16_t record_length = 0;
  uint8_t flags = 0;
  uint8_t codepage = kCodePage1252;
};

// The first 32 bytes. REQUIRES: n >= kHeaderSize is checked (kCorrupt if not).
Status DecodeHeader(const uint8_t* p, size_t n, const std::string& path, Header* h);
void EncodeHeader(const Header& h, uint8_t* p32);
// Today's date into the header's YY MM DD.
void StampToday(Header* h);

// Parses the whole header area (n bytes: at least header_length of them, or
// the file's size when that is shorter, which is then kCorrupt) into the
// header and the fields with their offsets. kCorrupt with a reason for a
// missing terminator, a header or record length that does not fit the fields,
// a field whose length its type does not allow (C 1-254, N and F 1-20, D 8,
// L 1, M and G 10 or 4, B 10, 8 or 4, I 4, T and Y 8) or a missing name.
Status DecodeStructure(const uint8_t* p, size_t n, const std::string& path, Header* h,
                       std::vector<FieldDef>* fields);

// A complete header area (header, descriptors, terminator) for fields whose
// offsets are laid out; h->header_length and h->record_length are set here.
std::string EncodeStructure(Header* h, const std::vector<FieldDef>& fields);

// --- field values in a record. `rec` points at a whole record (delete flag
// first) of the layout `f` belongs to.
std::string_view FieldBytes(const char* rec, const FieldDef& f);
std::string GetString(const char* rec, const FieldDef& f);  // M/B: "" (memo text lives elsewhere)
double GetNumber(const char* rec, const FieldDef& f);
int32_t GetDate(const char* rec, const FieldDef& f);
bool GetLogical(const char* rec, const FieldDef& f);
bool IsBlank(const char* rec, const FieldDef& f);
bool IsMemo(const FieldDef& f);                             // M, B (not 8-byte double), G
uint32_t GetMemoBlock(const char* rec, const FieldDef& f);  // 0 = none

// Writers for the types this engine creates (C N F D L M B). kInvalidArgument
// for a value that does not fit or a field of another type.
Status PutString(char* rec, const FieldDef& f, std::string_view bytes);  // C only
Status PutNumber(char* rec, const FieldDef& f, double num);
Status PutDate(char* rec, const FieldDef& f, int32_t julian_day);
Status PutLogical(char* rec, const FieldDef& f, bool b);
void PutBlank(char* rec, const FieldDef& f);
Status PutMemoBlock(char* rec, const FieldDef& f, uint32_t block);

// Number text of `num` with `decimals` places, no padding; false when not finite.
bool FormatNumber(double num, int decimals, std::string* out);
// Parses N text (blanks around it allowed); false for anything else.
bool ParseNumber(std::string_view text, double* num);

}  // namespace xbase::dbf
