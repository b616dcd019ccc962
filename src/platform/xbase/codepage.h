// Windows-1252 <-> UTF-8, and the letter case of Windows-1252 bytes.
//
// The table files store text as Windows-1252 bytes; the layers above use UTF-8.
// Every byte has a character: 0x80-0x9F are the Windows-1252 characters (euro
// sign, curly quotes, ...), and the five unassigned bytes 0x81 0x8D 0x8F 0x90
// 0x9D map to U+0081 U+008D U+008F U+0090 U+009D and back, so any byte string
// survives a round trip. Characters outside Windows-1252, and malformed UTF-8
// (one '?' per bad byte), become '?'. ASCII runs are copied without lookups.
//
// Plain functions without state: thread-safe; nothing throws or fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xbase {

// The Unicode code point of a Windows-1252 byte.
char32_t Cp1252ToUnicode(uint8_t byte);
// The Windows-1252 byte of a code point; -1 when it has none.
int UnicodeToCp1252(char32_t cp);

std::string Cp1252ToUtf8(std::string_view bytes);
std::string Utf8ToCp1252(std::string_view utf8);
// Appending forms, to reuse a buffer.
void AppendCp1252AsUtf8(std::string_view bytes, std::string* out);
void AppendUtf8AsCp1252(std::string_view utf8, std::string* out);

// Letter case of one byte: ASCII letters and the Windows-1252 letters that have
// a partner in the code page (a-grave..thorn except the division sign, s/z-caron,
// oe, y-diaeresis). Sharp s and mu stay as they are. Used by UPPER()/LOWER() of
// key expressions, so a caller building a seek key for an UPPER() tag must use
// these too.
uint8_t Cp1252Upper(uint8_t byte);
uint8_t Cp1252Lower(uint8_t byte);
void Cp1252UpperInPlace(char* data, size_t n);
void Cp1252LowerInPlace(char* data, size_t n);

}  // namespace xbase
