// Tag shapes, plan choice and scope keys for the virtual tables.
#include "sql/internal/tagplan.h"
#include "xbase/ascii.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

namespace sql::internal {
namespace {

// Reads index tag expressions into shapes, picks the cheapest shape for a statement's constraints,
// and turns the constraint values into the lowest and highest key to scan. UsableTags comes first;
// ChoosePlan names a shape by its index in that list; EncodePlan and DecodeTerms carry the chosen
// terms through a string; BuildKeys joins them with the values. Nothing is remembered between
// these calls, so the shape given to BuildKeys must be the one the plan was chosen for, and the
// values must stand in the order of the terms.
constexpr int kMaxParts = 9;  // one digit per part in idxStr

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// "a + STR(b, 10) + c" -> {"a", "STR(b, 10)", "c"}: '+' outside parentheses.
std::vector<std::string> SplitPlus(const std::string& expr) {
  std::vector<std::string> parts;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < expr.size(); ++i) {
    if (expr[i] == '(') ++depth;
    if (expr[i] == ')') --depth;
    if (expr[i] == '+' && depth == 0) {
      parts.push_back(Trim(std::string_view(expr).substr(start, i - start)));
      start = i + 1;
    }
  }
  // The text after the last plus is added without a test, so the result has at least one part, an
  // empty one for an empty expression.
  parts.push_back(Trim(std::string_view(expr).substr(start)));
  return parts;
}

int FieldByName(const std::vector<xbase::FieldDef>& fields, std::string name) {
  name = xbase::AsciiUpper(Trim(name));
  // A prefix as in EMP->NAME is cut off without checking which table it names. The field names are
  // compared as stored, so they must be in upper case to be found.
  if (size_t arrow = name.find("->"); arrow != std::string::npos)
    name = Trim(name.substr(arrow + 2));
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].name == name) return static_cast<int>(i);
  return -1;
}

// "FN(args)" -> FN and the comma-separated args; false when not a call.
bool SplitCall(const std::string& part, std::string* fn, std::vector<std::string>* args) {
  const size_t open = part.find('(');
  if (open == std::string::npos || part.back() != ')') return false;
  *fn = xbase::AsciiUpper(Trim(part.substr(0, open)));
  args->clear();
  // Nested calls are not understood: commas split at any depth. An argument that is itself a call
  // matches no field name, and ParsePart then rejects the part.
  std::string inner = part.substr(open + 1, part.size() - open - 2);
  size_t start = 0;
  // Runs one step past the end so that the last argument is added too. Empty parentheses give one
  // empty argument.
  for (size_t i = 0; i <= inner.size(); ++i) {
    if (i == inner.size() || inner[i] == ',') {
      args->push_back(Trim(std::string_view(inner).substr(start, i - start)));
      start = i + 1;
    }
  }
  return true;
}

std::optional<KeyPart> ParsePart(const std::string& text,
                                 const std::vector<xbase::FieldDef>& fields) {
  std::string fn;
  std::vector<std::string> args;
  if (!SplitCall(text, &fn, &args)) {
    int f = FieldByName(fields, text);
    // Only a C column can stand bare in a composite key; it fills its whole field length, blanks
    // included.
    if (f < 0 || fields[f].type != 'C') return std::nullopt;
    return KeyPart{PartKind::kChar, f, fields[f].length};
  }
  if (args.empty()) return std::nullopt;
  const int f = FieldByName(fields, args[0]);
  if (f < 0) return std::nullopt;
  if (fn == "DTOS" && args.size() == 1 && fields[f].type == 'D')
    return KeyPart{PartKind::kDtos, f, 8};
  if (fn != "STR" || args.size() > 3 || fields[f].type != 'N' || fields[f].decimals != 0)
    return std::nullopt;
  // STR without a width gives 10 characters. Text that is no number becomes 0 in atoi and is
  // refused by the range check below.
  const int width = args.size() >= 2 ? std::atoi(args[1].c_str()) : 10;
  if (width < 1 || width > 20 || (args.size() == 3 && args[2] != "0")) return std::nullopt;
  return KeyPart{PartKind::kStr, f, width};
}

std::optional<TagShape> ShapeOf(const xbase::TagInfo& tag,
                                const std::vector<xbase::FieldDef>& fields) {
  if (!tag.for_expr.empty() || tag.unique || tag.descending) return std::nullopt;
  TagShape shape;
  shape.tag = tag.name;
  const std::vector<std::string> texts = SplitPlus(tag.key_expr);
  // A bare column has keys of its own type. A single call such as DTOS(COL) goes on below as a
  // composite of one part.
  if (texts.size() == 1 && texts[0].find('(') == std::string::npos) {
    const int f = FieldByName(fields, texts[0]);
    if (f < 0) return std::nullopt;
    const char type = fields[f].type;
    // The engine's key type must agree with the column's type, because BuildKeys later picks
    // numeric or text keys by the column type alone.
    const bool ok = (tag.key_type == xbase::ValueType::kNumber && (type == 'N' || type == 'F')) ||
                    (tag.key_type == xbase::ValueType::kDate && type == 'D') ||
                    (tag.key_type == xbase::ValueType::kChar && type == 'C');
    if (!ok) return std::nullopt;
    shape.column_type = type;
    shape.parts.push_back({PartKind::kColumn, f, tag.key_length});
    return shape;
  }
  if (tag.key_type != xbase::ValueType::kChar || static_cast<int>(texts.size()) > kMaxParts)
    return std::nullopt;
  int width = 0;
  for (const std::string& t : texts) {
    std::optional<KeyPart> part = ParsePart(t, fields);
    if (!part) return std::nullopt;
    width += part->width;
    shape.parts.push_back(*part);
  }
  // The parts must fill the key exactly, otherwise the pieces put together in CompositeKeys would
  // land at wrong offsets. STR(NO,5)+DTOS(DAY) gives 5 + 8 = 13. A key length of 0 skips the
  // check.
  if (tag.key_length > 0 && width != tag.key_length) return std::nullopt;
  return shape;
}

bool IsLower(Op op) { return op == Op::kGt || op == Op::kGe; }
bool IsUpper(Op op) { return op == Op::kLt || op == Op::kLe; }

// Adds the first lower and the first upper bound on `column`; the count added.
int AddRange(const std::vector<Constraint>& usable, int column, int part, Plan* plan) {
  // At most one bound per direction goes into the plan, so the result is 0, 1 or 2. Further bounds
  // on the column are left to SQLite's own check.
  int added = 0;
  for (bool lower : {true, false}) {
    for (size_t i = 0; i < usable.size(); ++i) {
      if (usable[i].column != column || (lower ? !IsLower(usable[i].op) : !IsUpper(usable[i].op)))
        continue;
      plan->terms.push_back({static_cast<int>(i), part, usable[i].op});
      ++added;
      break;
    }
  }
  return added;
}

int FindEq(const std::vector<Constraint>& usable, int column) {
  for (size_t i = 0; i < usable.size(); ++i)
    if (usable[i].column == column && usable[i].op == Op::kEq) return static_cast<int>(i);
  return -1;
}

Plan PlanForShape(const TagShape& shape, const std::vector<Constraint>& usable, double n) {
  Plan plan;
  // Counts the leading parts fixed by an equality. It stops at the first gap, because keys are
  // sorted by their leading parts and a later part alone does not select one stretch of the index.
  size_t eq = 0;
  for (; eq < shape.parts.size(); ++eq) {
    const int c = FindEq(usable, shape.parts[eq].field);
    if (c < 0) break;
    plan.terms.push_back({c, static_cast<int>(eq), Op::kEq});
  }
  int bounds = 0;
  // Only the part right after the equalities can take a range. STR parts are left out: as text, -3
  // sorts before -5, so their byte order is not the numeric order.
  if (eq < shape.parts.size() &&
      (shape.parts[eq].kind == PartKind::kColumn || shape.parts[eq].kind == PartKind::kDtos))
    bounds = AddRange(usable, shape.parts[eq].field, static_cast<int>(eq), &plan);
  // No terms means the shape does not help; ChoosePlan skips such a plan and never looks at its
  // cost.
  if (plan.terms.empty()) return plan;
  // Without statistics, near what SQLite guesses for its own indexes: an equality
  // on a leading part keeps about ten rows (a tenth of a small table), each further
  // part a tenth of that; one bound keeps a third, two an eighth.
  double rows = n;
  // For 1000 rows one equality gives 100 / 10 = 10 rows and two give 1; for a table of 50 rows one
  // equality gives 5.
  if (eq > 0) rows = std::min(n, 100.0) / std::pow(10.0, static_cast<double>(eq));
  rows /= bounds == 2 ? 8 : bounds == 1 ? 3 : 1;
  // The upper limit is raised to 1 because clamp needs low <= high, which an empty table would
  // break.
  plan.rows = std::clamp(rows, 1.0, std::max(n, 1.0));
  // A seek descends a few cached pages; each row is then read like a scanned one (cost 1), a
  // little dearer for not being next to the last. So a lookup beats scanning even a table of
  // a few rows, whose every row SQLite would test against the join.
  plan.cost = 1 + 0.5 * std::log2(n + 2) + 1.2 * plan.rows;
  return plan;
}

// --- values to key bytes

enum class Conv { kOk, kEmpty, kFallback };

// The texts SQLite's numeric affinity turns into numbers: [sign] digits [. digits]
// [e [sign] digits], at least one digit before the exponent (blanks trimmed).
// Not hex, "inf" or "nan", which strtod would also take.
bool LooksNumeric(std::string_view t) {
  size_t i = 0, digits = 0;
  auto run = [&] {
    size_t n = 0;
    for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) ++n;
    return n;
  };
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  digits += run();
  if (i < t.size() && t[i] == '.') {
    ++i;
    digits += run();
  }
  // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." alone
  // does not.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (run() == 0) return false;
  }
  // Anything left over, as in "12ab" or "0x10", makes the text not numeric.
  return i == t.size();
}

Conv ToNumber(const SqlValue& v, double* out) {
  // A comparison with NULL is true for no row, so the whole scan can be empty.
  if (std::holds_alternative<std::monostate>(v)) return Conv::kEmpty;
  if (const int64_t* i = std::get_if<int64_t>(&v)) {
    *out = static_cast<double>(*i);
    return Conv::kOk;
  }
  if (const double* d = std::get_if<double>(&v)) {
    *out = *d;
    // NaN has no place in the order of keys, so it cannot bound a scope.
    return std::isnan(*d) ? Conv::kFallback : Conv::kOk;
  }
  const std::string t = Trim(std::get<std::string>(v));
  if (!LooksNumeric(t)) return Conv::kFallback;  // SQL keeps it text: above every number
  *out = std::strtod(t.c_str(), nullptr);
  // Text such as 1e999 overflows to infinity and is not used as a key.
  return std::isfinite(*out) ? Conv::kOk : Conv::kFallback;
}

// 'yyyy-mm-dd' exactly, a real day.
Conv ToDate(const SqlValue& v, int32_t* jd) {
  if (std::holds_alternative<std::monostate>(v)) return Conv::kEmpty;
  const std::string* s = std::get_if<std::string>(&v);
  if (!s || s->size() != 10 || (*s)[4] != '-' || (*s)[7] != '-') return Conv::kFallback;
  // *jd is looked at only after ParseIso succeeded; a day number of 0 is refused as well.
  return xbase::ParseIso(*s, jd) && *jd != 0 ? Conv::kOk : Conv::kFallback;
}

// Windows-1252 bytes of a text value that fit in width; kEmpty when no field
// text can equal it.
Conv ToCharKey(const SqlValue& v, int width, std::string* out) {
  if (std::holds_alternative<std::monostate>(v)) return Conv::kEmpty;
  const std::string* s = std::get_if<std::string>(&v);
  if (!s) return Conv::kFallback;
  *out = xbase::Utf8ToCp1252(*s);
  // A character that Windows-1252 lacks does not survive the way there and back, so no field can
  // hold this text. The length is measured after conversion, in bytes of the key rather than of
  // UTF-8.
  if (xbase::Cp1252ToUtf8(*out) != *s || static_cast<int>(out->size()) > width) return Conv::kEmpty;
  // Filled with blanks to the full width like the field itself; in a composite key this also keeps
  // the next part at its offset.
  out->resize(width, ' ');
  return Conv::kOk;
}

// STR(v, width) of a whole number: right-aligned digits.
Conv ToStrKey(const SqlValue& v, int width, std::string* out) {
  double d;
  Conv c = ToNumber(v, &d);
  if (c != Conv::kOk) return c;
  // Fractions and magnitudes from 1e15 up are left to a full scan, which also keeps the cast to
  // uint64_t below in range.
  if (d != std::floor(d) || std::fabs(d) >= 1e15) return Conv::kFallback;
  char digits[24];
  int n = 0;
  // Digits come out last one first, and n == 0 lets zero produce its single digit. For -42 and
  // width 5 the buffer holds 2, 4, - and is read backwards after two blanks, giving "  -42".
  for (uint64_t u = static_cast<uint64_t>(std::fabs(d)); n == 0 || u != 0; u /= 10)
    digits[n++] = static_cast<char>('0' + u % 10);
  if (d < 0) digits[n++] = '-';
  if (n > width) return Conv::kFallback;
  out->assign(static_cast<size_t>(width - n), ' ');
  while (n > 0) out->push_back(digits[--n]);
  return Conv::kOk;
}

// A printable-ASCII text bound: both code pages order it alike.
Conv ToAsciiBound(const SqlValue& v, int width, std::string* out) {
  if (std::holds_alternative<std::monostate>(v)) return Conv::kEmpty;
  const std::string* s = std::get_if<std::string>(&v);
  if (!s) return Conv::kFallback;
  for (unsigned char c : *s)
    if (c < 0x20 || c > 0x7E) return Conv::kFallback;
  *out = s->substr(0, width);
  // Cutting a long bound to the width loses no row: with width 3, a lower bound ABCD becomes ABC,
  // and SQLite drops the row ABC itself later.
  return Conv::kOk;
}

Conv PartText(const KeyPart& part, const SqlValue& v, std::string* out) {
  int32_t jd;
  switch (part.kind) {
    case PartKind::kStr:
      return ToStrKey(v, part.width, out);
    // Year, month and day in this order make the text sort by date, which is what allows a range
    // on this part. '2024-03-15' becomes 20240315.
    case PartKind::kDtos: {  // 'yyyy-mm-dd', checked by ToDate -> "yyyymmdd"
      Conv c = ToDate(v, &jd);
      if (c != Conv::kOk) return c;
      const std::string& iso = std::get<std::string>(v);
      out->assign(iso, 0, 4);
      out->append(iso, 5, 2);
      out->append(iso, 8, 2);
      return c;
    }
    // In practice the C parts of a composite key; BuildKeys sends kColumn shapes elsewhere.
    default:
      return ToCharKey(v, part.width, out);
  }
}

ScanKeys Make(ScanKeys::Kind kind) {
  ScanKeys k;
  k.kind = kind;
  return k;
}

ScanKeys Scope(xbase::Value lo, xbase::Value hi) {
  ScanKeys k = Make(ScanKeys::kScope);
  k.lo = std::move(lo);
  k.hi = std::move(hi);
  return k;
}

// Meant for a conversion that did not succeed: kOk would also come out as a full scan.
ScanKeys FromConv(Conv c) {
  return Make(c == Conv::kEmpty ? ScanKeys::kEmpty : ScanKeys::kFullScan);
}

// N and D columns: numeric keys (a date as its Julian day).
ScanKeys NumericColumnKeys(const TagShape& shape, const std::vector<PlanTerm>& terms,
                           const std::vector<SqlValue>& values) {
  // Starts with all numbers and narrows with each term; a side without a bound stays infinite.
  double lo = -std::numeric_limits<double>::infinity();
  double hi = std::numeric_limits<double>::infinity();
  for (size_t k = 0; k < terms.size(); ++k) {
    double x = 0;
    int32_t jd = 0;
    Conv c = shape.column_type == 'D' ? ToDate(values[k], &jd) : ToNumber(values[k], &x);
    // One value that cannot become a key decides for the whole scan, even if the other terms could
    // have narrowed it.
    if (c != Conv::kOk) return FromConv(c);
    if (shape.column_type == 'D') x = jd;
    // The scope includes its ends, so > is treated like >=. For x > 5 and x <= 9 the scope is 5 to
    // 9, and SQLite removes the rows with 5.
    if (terms[k].op == Op::kEq || IsLower(terms[k].op)) lo = std::max(lo, x);
    if (terms[k].op == Op::kEq || IsUpper(terms[k].op)) hi = std::min(hi, x);
  }
  // Bounds that contradict each other, such as x >= 9 and x < 3, leave nothing to read.
  if (lo > hi) return Make(ScanKeys::kEmpty);
  return Scope(xbase::NumberValue(lo), xbase::NumberValue(hi));
}

ScanKeys CharColumnKeys(const TagShape& shape, const std::vector<PlanTerm>& terms,
                        const std::vector<SqlValue>& values) {
  const int width = shape.parts[0].width;
  // The empty string sorts before every key, and a full key of 0xFF bytes is the highest there is,
  // since std::string compares bytes as unsigned.
  std::string lo, hi(width, '\xFF');
  for (size_t k = 0; k < terms.size(); ++k) {
    std::string text;
    // An equality needs the exact padded key and may hold any Windows-1252 character; a range
    // bound must be plain ASCII and is not padded.
    Conv c = terms[k].op == Op::kEq ? ToCharKey(values[k], width, &text)
                                    : ToAsciiBound(values[k], width, &text);
    if (c != Conv::kOk) return FromConv(c);
    if (terms[k].op == Op::kEq || IsLower(terms[k].op)) lo = std::max(lo, text);
    if (terms[k].op == Op::kEq || IsUpper(terms[k].op)) hi = std::min(hi, text);
  }
  if (lo > hi) return Make(ScanKeys::kEmpty);
  return Scope(xbase::TextValue(lo), xbase::TextValue(hi));
}

ScanKeys CompositeKeys(const TagShape& shape, const std::vector<PlanTerm>& terms,
                       const std::vector<SqlValue>& values) {
  // Equality texts are kept by part number, so the prefix comes out in key order whatever the
  // order of the terms.
  std::string eq[kMaxParts];
  bool has_eq[kMaxParts] = {};
  std::string lo, hi, text;
  bool has_lo = false, has_hi = false;
  int range_part = -1;
  for (size_t k = 0; k < terms.size(); ++k) {
    const int part = terms[k].part;
    Conv c = PartText(shape.parts[part], values[k], &text);
    if (c != Conv::kOk) return FromConv(c);
    if (terms[k].op == Op::kEq) {
      // Swapping leaves an old text behind in the buffer, which is harmless because a successful
      // PartText overwrites it.
      eq[part].swap(text);
      has_eq[part] = true;
    } else if (IsLower(terms[k].op)) {
      if (!has_lo || text > lo) lo.swap(text);
      has_lo = true;
    } else {
      if (!has_hi || text < hi) hi.swap(text);
      has_hi = true;
    }
    if (terms[k].op != Op::kEq) range_part = part;
  }
  if (has_lo && has_hi && lo > hi) return Make(ScanKeys::kEmpty);
  int leading = 0;  // parts of the prefix
  std::string prefix;
  // Stops at the first part without an equality; a text stored for a later part is then not used,
  // which only widens the scope.
  for (; leading < static_cast<int>(shape.parts.size()) && has_eq[leading]; ++leading)
    prefix += eq[leading];
  // The bounds are appended right behind the prefix, so a range on any other part would be
  // compared with the wrong bytes of the key.
  if (range_part >= 0 && range_part != leading) return Make(ScanKeys::kFullScan);
  // Both ends start as the prefix. For STR(NO,5)+DTOS(DAY) with NO = 42 and DAY >= '2024-03-15',
  // lo is "   4220240315" and hi just "   42". This counts on the end of a scope taking in longer
  // keys that begin with it.
  ScanKeys keys = Scope(xbase::TextValue(prefix), xbase::TextValue(prefix));
  keys.lo.str += lo;
  keys.hi.str += hi;
  return keys;
}

}  // namespace

std::vector<TagShape> UsableTags(const std::vector<xbase::TagInfo>& tags,
                                 const std::vector<xbase::FieldDef>& fields) {
  // Tags that do not fit are left out, so an index into this list is not the tag's position in the
  // input.
  std::vector<TagShape> out;
  for (const xbase::TagInfo& t : tags)
    if (std::optional<TagShape> s = ShapeOf(t, fields)) out.push_back(std::move(*s));
  return out;
}

Plan ChoosePlan(const std::vector<TagShape>& shapes, const std::vector<Constraint>& usable,
                double rowCount) {
  Plan best;
  // The full scan is the plan to beat. For 1000 rows it costs 1001, while one equality on a tag
  // costs about 1 + 5 + 12 = 18.
  best.cost = rowCount + 1;
  best.rows = std::max(rowCount, 1.0);
  for (size_t t = 0; t < shapes.size(); ++t) {
    Plan p = PlanForShape(shapes[t], usable, rowCount);
    // On equal cost the earlier plan stays, so the full scan wins a tie and so does the tag listed
    // first.
    if (p.terms.empty() || p.cost >= best.cost) continue;
    // PlanForShape does not know its position in the list and leaves tag at -1, which would read
    // as a full scan.
    p.tag = static_cast<int>(t);
    best = std::move(p);
  }
  return best;
}

std::string EncodePlan(const std::vector<TagShape>& shapes, const Plan& plan) {
  // DecodeTerms refuses the empty string, so a full scan has to be told apart before decoding.
  if (plan.tag < 0) return std::string();
  std::string s = shapes[plan.tag].tag + " ";
  for (const PlanTerm& t : plan.terms) {
    // One digit is enough because ShapeOf admits at most kMaxParts parts. The constraint's index
    // is not written; the position of the pair stands for the argument.
    s += static_cast<char>('0' + t.part);
    s += static_cast<char>(t.op);
  }
  return s;
}

bool DecodeTerms(const char* idx_str, std::vector<PlanTerm>* terms) {
  terms->clear();
  if (!idx_str) return false;
  std::string_view s(idx_str);
  // Searches from the end, so a blank within the tag name does no harm; the terms contain none.
  const size_t space = s.rfind(' ');
  if (space == std::string_view::npos) return false;
  s.remove_prefix(space + 1);
  if (s.empty() || s.size() % 2 != 0) return false;
  for (size_t i = 0; i < s.size(); i += 2) {
    const char op = s[i + 1];
    // Checks the form only. Whether the part exists in the shape is tested by BuildKeys. On false,
    // terms may hold the pairs read so far.
    if (s[i] < '0' || s[i] > '9' || std::string_view("=>g<l").find(op) == std::string_view::npos)
      return false;
    // constraint becomes the argument's position here, not the index ChoosePlan had stored.
    terms->push_back({static_cast<int>(i / 2), s[i] - '0', static_cast<Op>(op)});
  }
  return true;
}

ScanKeys BuildKeys(const TagShape& shape, const std::vector<PlanTerm>& terms,
                   const std::vector<SqlValue>& values) {
  if (terms.empty() || values.size() != terms.size()) return Make(ScanKeys::kFullScan);
  // The key builders index parts without a check, so each term is tested first. Having passed with
  // at least one term, the shape has a parts[0] to look at below.
  for (const PlanTerm& t : terms)
    if (t.part < 0 || t.part >= static_cast<int>(shape.parts.size()))
      return Make(ScanKeys::kFullScan);
  if (shape.parts[0].kind != PartKind::kColumn) return CompositeKeys(shape, terms, values);
  return shape.column_type == 'C' ? CharColumnKeys(shape, terms, values)
                                  : NumericColumnKeys(shape, terms, values);
}

}  // namespace sql::internal
