// Which tags of a table can answer which SQL constraints, and the scope keys.
//
// A tag serves lookups when it has no FOR clause, is neither unique (a unique
// tag leaves out rows with a repeated key) nor descending, and its expression
// has one of these shapes (names without regard to case):
//   COL                        N, D or C column: = and ranges on COL
//   part + part + ...          parts: STR(COL[,n[,0]]) on an N column with no
//                              decimals, DTOS(COL) on a D column, or a C column
// A chain of parts answers = on a leading run of parts, optionally followed by
// a range on a DTOS part (a date range within the prefix). Everything else
// about the tag is not used; such statements scan.
//
// The scope built from the values is a superset of the matching rows: SQLite
// checks every constraint again on the rows it gets. When a value cannot be put
// into a key (text in a numeric column, a date that is not 'yyyy-mm-dd', a non-
// ASCII bound of a text range) the plan falls back to a full scan; when no row
// can match (NULL, a text longer than the key) the scan is empty.
//
// Plain values and functions: thread-compatible; nothing fails or throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sql/sql.h"
#include "xbase/xbase.h"

namespace sql::internal {

using SqlValue = sql::Value;

enum class PartKind {
  kColumn,  // the whole key is one N, D or C column
  kStr,     // STR(COL,width)
  kDtos,    // DTOS(COL)
  kChar,    // a C column of a composite key
};

struct KeyPart {
  PartKind kind;
  int field;  // position in the table's fields
  int width;  // bytes of the part in the key (kColumn: the key length)
};

struct TagShape {
  std::string tag;
  std::vector<KeyPart> parts;
  char column_type = 'C';  // kColumn only: the column's type (N, F, D or C)
};

// The usable tags of a table, in the order Tags() lists them.
std::vector<TagShape> UsableTags(const std::vector<xbase::TagInfo>& tags,
                                 const std::vector<xbase::FieldDef>& fields);

enum class Op : char { kEq = '=', kGt = '>', kGe = 'g', kLt = '<', kLe = 'l' };

struct Constraint {
  int column;
  Op op;
};

// One constraint that feeds xFilter: argv[k] is the value for part `part`.
struct PlanTerm {
  int constraint;  // index into the constraints given to ChoosePlan
  int part;
  Op op;
};

struct Plan {
  int tag = -1;  // index into the shapes; -1: full scan
  std::vector<PlanTerm> terms;
  double cost = 0;
  double rows = 0;
};

// The cheapest plan for the usable constraints of a table of about rowCount
// rows: a full scan unless a tag's shape serves some of them.
Plan ChoosePlan(const std::vector<TagShape>& shapes, const std::vector<Constraint>& usable,
                double rowCount);

// idxStr for a plan ("TAG 0=1g1l": the tag name, then part and op per term).
std::string EncodePlan(const std::vector<TagShape>& shapes, const Plan& plan);
// The terms back from idxStr; false when it is not one of ours.
bool DecodeTerms(const char* idx_str, std::vector<PlanTerm>* terms);

struct ScanKeys {
  enum Kind { kFullScan, kEmpty, kScope } kind = kFullScan;
  xbase::Value lo, hi;  // kScope: inclusive scope on the tag
};

// Keys for the terms' values (values[k] belongs to terms[k]).
ScanKeys BuildKeys(const TagShape& shape, const std::vector<PlanTerm>& terms,
                   const std::vector<SqlValue>& values);

}  // namespace sql::internal
