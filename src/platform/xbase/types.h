// Field descriptions and values shared by the engine's parts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xbase {

// One column of a table. Types: 'C' character, 'N' numeric, 'D' date,
// 'L' logical, 'M' memo, 'B' binary memo (blob), 'G' general (a stored
// object: a binary memo under FoxPro's letter for it); read-only extras of
// other tools ('F' float, 'I', 'T', 'Y') are read as far as they can be.
struct FieldDef {
  std::string name;  // upper case, at most 10 characters
  char type = 'C';
  int length = 0;  // bytes in the record
  int decimals = 0;
  int offset = 0;  // position in the record, the delete flag being byte 0
};

// Result type of an expression, and of an index key.
enum class ValueType { kChar, kNumber, kDate, kLogical };

// A value of an expression. Dates are Julian day numbers, 0 meaning blank.
struct Value {
  ValueType type = ValueType::kChar;
  std::string str;   // kChar: the bytes (Windows-1252), fixed width where the expression has one
  double num = 0;    // kNumber
  int32_t date = 0;  // kDate
  bool logical = false;
};

// Read-only view of one record: the raw bytes (delete flag first) and layout.
struct RecordView {
  const std::vector<FieldDef>* fields = nullptr;
  const char* data = nullptr;  // record length bytes
};

}  // namespace xbase
