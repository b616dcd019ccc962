// Field definitions: validation and layout (private to the engine).
//
// ParseFieldList/FormatFieldList (xbase.h) read and write the field-list text;
// the helpers here are what Table::Create and AddTag share with them.
// Plain functions without state: thread-safe; nothing throws.
#pragma once

#include <string_view>
#include <vector>

#include "xbase/status.h"
#include "xbase/types.h"

namespace xbase {

inline constexpr int kMaxFields = 255;
inline constexpr int kMaxNameLength = 10;
inline constexpr int kMaxCharWidth = 254;
inline constexpr int kMaxNumericWidth = 20;
inline constexpr int kMaxDecimals = 15;
inline constexpr int kMemoFieldWidth = 10;  // M and B: the block number as 10 digits

// A field or tag name: 1..10 characters, a letter or '_' then letters, digits
// or '_' (ASCII, either case).
bool IsValidName(std::string_view name);

// Checks every field (types C N D L M B, widths and decimals as ParseFieldList
// documents, unique names), upper-cases the names, sets the fixed widths of D
// L M B, and lays out the offsets from 1 (byte 0 is the delete flag).
// *record_length receives the record length including the flag.
// kInvalidArgument naming the field on the first problem.
Status ValidateFields(std::vector<FieldDef>* fields, int* record_length);

// True when the table needs an .FPT (an M or B field; G and 4-byte memo
// pointers of other tools count too).
bool NeedsMemoFile(const std::vector<FieldDef>& fields);

}  // namespace xbase
