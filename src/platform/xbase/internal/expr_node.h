// Compiled form of key and filter expressions, shared by the parser
// (expr.cpp) and the evaluator (expr_eval.cpp). Private to the engine: callers
// use expr.h.
//
// Invariants of a compiled node vector:
//  - children come before their parents, so every child index of a node is
//    smaller than the node's own; the root is the last node;
//  - every node's children have the types its op requires (checked when the
//    node is built), so evaluation never meets a type it cannot handle;
//  - tree depth is at most kMaxDepth, which bounds the evaluator's recursion;
//  - a character node's `width` is the fixed width the value is padded or cut
//    to at the root; inside the tree values keep their real length;
//  - field nodes read bytes [offset, offset + length) of the record only.
//
// The evaluator appends character values to one buffer (the caller's output or
// key string), so nested calls need no temporaries of their own. It holds
// references only and is made afresh for each evaluation; not thread-safe, but
// one per thread over a shared node vector is fine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "xbase/types.h"

namespace xbase::expr_internal {

constexpr int kMaxWidth = 65535;  // widest character value
constexpr int kMaxDepth = 200;    // deepest tree
constexpr int kMaxStrLen = 255;   // STR() length
constexpr int kMaxStrDec = 18;    // STR() decimals

// clang-format off
enum class Op : uint8_t {
  // Leaves.
  kFieldChar, kFieldNum, kFieldInt, kFieldDate, kFieldLogical,
  kConstChar, kConstNum, kConstLogical, kDeleted,
  // Character.
  kConcat, kConcatMove, kStr, kDtos, kDtoc, kUpper, kLower, kSubstr, kLeft, kRight,
  kRtrim, kLtrim, kAlltrim, kSpace,
  // Number.
  kAdd, kSub, kMul, kDiv, kNeg, kVal, kDateDiff, kLen, kYear, kMonth, kDay, kAbs, kInt,
  // Date.
  kDateAdd, kDateSub, kCtod,
  // Logical.
  kAnd, kOr, kNot, kCompare, kEmpty,
  // Any type.
  kIif,
};
// clang-format on

enum class Cmp : uint8_t { kEq, kExact, kNe, kLt, kLe, kGt, kGe, kContains };

struct Node {
  Op op = Op::kConstChar;
  ValueType type = ValueType::kChar;
  Cmp cmp = Cmp::kEq;
  int width = 0;  // kChar: fixed width of the result
  int depth = 1;
  int a = -1, b = -1, c = -1;  // children
  int offset = 0, length = 0;  // fields: bytes in the record; kStr: length, decimals
  double num = 0;
  bool logical = false;
  std::string str;
};

// Evaluates the tree over one record; character values are appended to *buf.
class Evaluator {
 public:
  Evaluator(const std::vector<Node>& nodes, const char* rec, std::string* buf)
      : n_(nodes), rec_(rec), buf_(*buf) {}

  void Char(int i);
  double Num(int i);
  int32_t Date(int i);
  bool Bool(int i);

 private:
  // Appends a character child and returns where it starts.
  size_t CharAt(int i) {
    const size_t p = buf_.size();
    Char(i);
    return p;
  }
  void Substr(const Node& nd);
  bool Compare(const Node& nd);
  bool Empty(int i);

  const std::vector<Node>& n_;
  const char* const rec_;
  std::string& buf_;
};

// The number at the start of n bytes of text, as a numeric field or VAL()
// reads it: leading blanks, a sign, digits with one decimal point; anything
// else ends it. No digits gives 0.
double ParseNumber(const char* p, size_t n);
// STR(x, len, dec): right aligned in len bytes; decimals are dropped (with
// rounding) until the number fits, and a number whose integer part does not
// fit is len asterisks. REQUIRES: 1 <= len <= kMaxStrLen, 0 <= dec <= kMaxStrDec.
void AppendStr(double x, int len, int dec, std::string* buf);

}  // namespace xbase::expr_internal
