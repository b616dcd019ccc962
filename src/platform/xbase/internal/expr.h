// Expression: a compiled xBase key or filter expression, and index key bytes.
//
// Compile() parses a text such as "STR(EMP_HID,10)+DTOS(START_DATE)" or
// "SEQUENCE>0 .AND. .NOT. DELETED()" against a table's field list (names
// without regard to case, "ALIAS->FIELD" with the alias ignored) and type-checks
// it. Evaluate() then runs the compiled tree over one record without parsing
// and, once its buffers have grown, without allocating.
//
// Language: field names (C N F D L; I read as N); "..." '...' [...] strings;
// numbers (no exponent); .T. .F. (.Y. .N.); ( ); + (C+C concatenation, N+N,
// D+N, N+D), - (C-C moving the left side's trailing blanks to the end, N-N,
// D-N, D-D giving days), * / (N; x/0 gives 0); unary - +; comparisons
// = == <> # != < <= > >= on two values of one type, and $ (C contained in C);
// .AND. .OR. .NOT. (and !). Functions, also by a unique abbreviation of four
// letters or more: STR(n[,len[,dec]]) (len, dec number constants) DTOS(d)
// DTOC(d) CTOD(s) UPPER LOWER SUBSTR(s,start[,len]) LEFT(s,n) RIGHT(s,n) TRIM
// RTRIM LTRIM ALLTRIM VAL(s) LEN(s) IIF(l,a,b) DELETED() EMPTY(x) SPACE(n)
// YEAR MONTH DAY ABS INT. A name followed by '(' is a function, else a field.
// Values: a blank N field is 0; D bytes that are not a valid "yyyymmdd" are the
// blank date; L is true for T t Y y. A blank date plus or minus days stays
// blank; CTOD of a text that is not "dd/mm/yyyy" (or dd/mm/yy: 19yy) is blank.
// STR is right aligned and rounded half away from zero; decimals are given up
// before the integer part, and a number too wide even so is len asterisks.
// UPPER/LOWER use the Windows-1252 letters (codepage.h).
// Character comparison: "=" is the xBase inexact one (the right side is a prefix
// of the left; a longer right side must equal the left padded with blanks);
// "==" is exact but for trailing blanks; < <= > >= compare both sides padded
// with blanks to one length, byte by byte (unsigned).
//
// Character results have a fixed width (the key length of a tag built on the
// expression): a C field its length, DTOS 8, DTOC 10, STR its len (default 10),
// LEFT/RIGHT/SUBSTR their constant length (else the argument's width),
// UPPER/LOWER/TRIM/RTRIM/LTRIM/ALLTRIM the argument's width, concatenation the
// sum, IIF the wider branch. Evaluate() pads with blanks or cuts to that width;
// inside the tree values keep their real length (TRIM(A)+B joins the trimmed A
// to B and pads the sum).
//
// Thread-safety: a compiled Expression is immutable; its const methods may run
// on several threads at once. Copies share the compiled tree and are cheap.
// Failure: Compile() returns kBadExpression with a text naming what was
// expected and the 1-based column, e.g. "unknown field 'FOO' at column 5 of
// 'STR(FOO,10)'"; it never crashes on any input. Evaluate() cannot fail.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/status.h"
#include "xbase/types.h"

namespace xbase {

class Expression {
 public:
  // An empty expression: type kChar, width 0, evaluates to "".
  Expression() = default;

  // Compiles `text` against `fields` into *out (left unchanged on failure).
  // The file name of a failed Status is empty; the caller may add its own.
  static Status Compile(std::string_view text, const std::vector<FieldDef>& fields,
                        Expression* out);

  const std::string& text() const;
  ValueType type() const;
  // kChar: the fixed width of the result; kNumber, kDate: 8; kLogical: 1.
  int width() const;
  // Bytes of an index key on this expression (= width(), 8 for N and D).
  int key_length() const { return width(); }
  // Indexes into the compile-time field list of the fields the expression reads.
  const std::vector<int>& fields_used() const;
  // Smallest record length the expression may read (delete flag included).
  int record_extent() const;

  // REQUIRES: rec.data points at a record of the layout given to Compile(), at
  // least record_extent() bytes long, or is nullptr: then every field reads as
  // blank (as on a blank record). rec.fields is not consulted.
  Value Evaluate(const RecordView& rec) const;
  // Same, into *out, reusing out->str's buffer (also used as scratch for
  // number results).
  void Evaluate(const RecordView& rec, Value* out) const;
  // The index key of the record: Evaluate() then ValueToKey(key_length()),
  // reusing *key's buffer.
  void EvaluateKey(const RecordView& rec, std::string* key) const;
  // For FOR clauses and filters. A non-logical expression is false.
  bool EvaluateLogical(const RecordView& rec) const;

 private:
  struct Program;  // expr.cpp
  std::shared_ptr<const Program> prog_;
};

// Index key bytes of a value, key_length bytes long: kChar the bytes padded
// with blanks or cut; kNumber coding::EncodeNumberKey(num); kDate
// EncodeNumberKey(julian day) (a blank date is day 0); kLogical 'T' / 'F'
// (padded with 0 when key_length > 1).
std::string ValueToKey(const Value& v, int key_length);
void ValueToKey(const Value& v, int key_length, std::string* out);
// Shortcuts for seek keys of N and D tags.
std::string NumberKey(double num);
std::string DateKey(int32_t julian_day);
// The byte a partial key of this type is padded with: ' ' for kChar, 0 else.
char KeyPadByte(ValueType t);

}  // namespace xbase
