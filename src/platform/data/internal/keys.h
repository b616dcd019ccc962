// Seek and scope keys of a tag built from a list of values (private to the
// data-set layer; the rules are in table.h, "Keys").
//
// A character tag's key expression is split at its top-level '+' into parts;
// the parts understood are STR(field[,width[,decimals]]), DTOS(field), a
// character field, and UPPER() of any of them. Other parts take the values as
// given. Plain functions: thread-safe; nothing fails (a value of the wrong kind
// makes a key that matches nothing).
#pragma once

#include <string>
#include <vector>

#include <QVariant>

#include "xbase/xbase.h"

namespace data::internal {

struct KeyPart {
  enum class Kind { kText, kStr, kDtos, kOther };
  Kind kind = Kind::kOther;
  int width = 0;  // 0 when unknown
  int decimals = 0;
  bool upper = false;
};

std::vector<KeyPart> KeyParts(const std::string& key_expr,
                              const std::vector<xbase::FieldDef>& fields);
// STR(value, width, decimals) as the engine's expressions write it.
std::string StrText(double value, int width, int decimals);
xbase::Value TagKey(const xbase::TagInfo& tag, const std::vector<xbase::FieldDef>& fields,
                    const QVariantList& values);

}  // namespace data::internal
