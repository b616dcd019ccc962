// The evaluator of compiled expressions (see expr_node.h for the tree).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "xbase/codepage.h"
#include "xbase/dates.h"
#include "xbase/internal/coding.h"
#include "xbase/internal/expr_node.h"

namespace xbase::expr_internal {
namespace {

// ---------------------------------------------------------------------------
// Value helpers.

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Powers of ten up to 1e22 are exact in a double, so scaling by a table entry adds only one
// rounding. Other exponents go through std::pow.
double Pow10(int e) { return e >= 0 && e <= 22 ? kPow10[e] : std::pow(10.0, e); }

// |x| rounded half away from zero to `dec` decimals, as text, with '-' when x
// is negative and does not round to zero. out must hold 400 bytes.
int FixedText(double x, int dec, char* out) {
  // dec indexes the table directly, so it must lie within 0..22. For x = -0.05 and dec = 1, s is
  // 0.5, r becomes 1 and the text is "-0.1".
  const double s = std::fabs(x) * kPow10[dec];
  // Near this size neighbouring doubles are already about 1 apart, so adding a half no longer
  // rounds reliably and snprintf takes over. The limit also keeps r within 16 digits, which dig
  // can hold.
  if (s >= 9.0e15) return std::snprintf(out, 400, "%.*f", dec, x);
  // The small relative nudge makes 2.675 (stored as 2.67499...) round up, as
  // the decimal value written in the table would.
  uint64_t r = uint64_t(std::floor(s + 0.5 + s * 1e-15));
  const bool neg = x < 0 && r != 0;
  char dig[24];
  int nd = 0;
  // Digits come out lowest first and are padded to dec + 1, so that one always stands before the
  // point: 0.05 with two decimals gives r = 5, padded to three digits and written as "0.05".
  do {
    dig[nd++] = char('0' + r % 10);
    r /= 10;
  } while (r != 0);
  while (nd < dec + 1) dig[nd++] = '0';
  int n = 0;
  if (neg) out[n++] = '-';
  for (int i = nd - 1; i >= dec; --i) out[n++] = dig[i];
  if (dec > 0) {
    out[n++] = '.';
    for (int i = dec - 1; i >= 0; --i) out[n++] = dig[i];
  }
  return n;
}

// Byte order with the shorter side padded with blanks.
int PaddedCompare(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  // memcmp compares bytes as unsigned, so accented letters sort after ASCII. It is skipped for n
  // == 0 because an empty view may hold a null pointer.
  const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c;
  std::string_view rest = a.size() > n ? a.substr(n) : b.substr(n);
  const int sign = a.size() > n ? 1 : -1;
  for (char ch : rest) {
    // A byte below the blank sorts before the padding: "AB" compares greater than "AB" followed by
    // a tab.
    if (ch != ' ') return uint8_t(ch) < uint8_t(' ') ? -sign : sign;
  }
  return 0;
}

// xBase "=" on strings: the right side is a prefix of the left.
bool InexactEqual(std::string_view l, std::string_view r) {
  // The test is not symmetric: "ABC" = "AB" holds, "AB" = "ABC" does not. An empty right side
  // equals every left side.
  if (r.size() <= l.size()) return l.substr(0, r.size()) == r;
  return PaddedCompare(l, r) == 0;
}

bool CompareResult(int c, Cmp cmp) {
  switch (cmp) {
    case Cmp::kEq:
    case Cmp::kExact:
      return c == 0;
    case Cmp::kNe:
      return c != 0;
    case Cmp::kLt:
      return c < 0;
    case Cmp::kLe:
      return c <= 0;
    case Cmp::kGt:
      return c > 0;
    case Cmp::kGe:
      return c >= 0;
    // Containment cannot be read from an ordering; Compare settles it for character operands
    // before it would get here.
    case Cmp::kContains:
      return false;
  }
  return false;
}

template <typename T>
int Order(T a, T b) {
  // With a NaN neither test holds, so the result is 0 and the operands count as equal.
  return a < b ? -1 : (b < a ? 1 : 0);
}

int32_t AddDays(int32_t date, double days) {
  // Day 0 stands for the blank date, which stays blank whatever is added to it.
  if (date == 0 || !std::isfinite(days)) return date;
  // The clamp keeps the conversion to an integer defined. The fraction is then cut toward zero, so
  // adding 1.9 days adds 1.
  days = std::clamp(days, -1.0e7, 1.0e7);
  const int64_t r = int64_t(date) + int64_t(days);
  // A result before day 1 becomes the blank date rather than a negative day number.
  return r <= 0 ? 0 : int32_t(std::min<int64_t>(r, INT32_MAX));
}

// Index of the first / one past the last non-blank byte of buf[from, end).
size_t SkipBlanks(const std::string& buf, size_t from) {
  while (from < buf.size() && buf[from] == ' ') ++from;
  return from;
}
size_t TrimEnd(const std::string& buf, size_t from) {
  // The search stops at from, so text that other operands left earlier in the buffer is never
  // trimmed.
  size_t end = buf.size();
  while (end > from && buf[end - 1] == ' ') --end;
  return end;
}

// Clamps a computed start or length to a size_t within [0, limit].
size_t ClampCount(double v, size_t limit) {
  // Written as a negated test so that NaN gives 0, as negative values do.
  if (!(v > 0)) return 0;
  // The limit is tested before the cast, since converting a double too large for size_t is
  // undefined.
  return v >= double(limit) ? limit : size_t(v);
}

}  // namespace

// Collects the digits as one integer and the position of the point as a power of ten, then scales
// once: " -12.50" gives mant = 1250 and exp10 = -2, hence -12.5. Blank text gives 0.
double ParseNumber(const char* p, size_t n) {
  size_t i = 0;
  while (i < n && p[i] == ' ') ++i;
  bool neg = false;
  if (i < n && (p[i] == '-' || p[i] == '+')) neg = p[i++] == '-';
  uint64_t mant = 0;
  int significant = 0, exp10 = 0;
  bool point = false;
  for (; i < n; ++i) {
    const char ch = p[i];
    if (ch == '.' && !point) {
      point = true;
    } else if (ch >= '0' && ch <= '9') {
      // Nineteen digits always fit in a uint64_t. Leading zeros are not counted, as mant is still
      // 0 after them.
      if (significant < 19) {
        mant = mant * 10 + uint64_t(ch - '0');
        if (mant != 0) ++significant;
        if (point) --exp10;
      } else if (!point) {
        ++exp10;  // digits beyond 19 only scale the value
      }
    } else {
      // The number ends at the first other character or at a second point, without an error: "12A"
      // gives 12.
      break;
    }
  }
  double v = double(mant);
  // A negative exponent divides by the positive power, because 0.01 and its like have no exact
  // double while 100 has.
  v = exp10 < 0 ? v / Pow10(-exp10) : v * Pow10(exp10);
  return neg ? -v : v;
}

void AppendStr(double x, int len, int dec, std::string* buf) {
  if (std::isfinite(x)) {
    char tmp[400];
    // Gives up decimals one at a time until the text fits: 123.456 with len 5 and dec 2 needs six
    // characters, so it is written as "123.5".
    for (int d = std::min(dec, len); d >= 0; --d) {
      const int n = FixedText(x, d, tmp);
      if (n <= len) {
        buf->append(size_t(len - n), ' ');
        buf->append(tmp, size_t(n));
        return;
      }
    }
  }
  // Infinities, NaN and numbers whose integer part is too wide fill the field with asterisks.
  buf->append(size_t(len), '*');
}

// Appends the node's text to buf_ and leaves what was there before, so the buffer works as a
// stack. An operator that changes its operand works only from the operand's start p onward; Num,
// Date, Compare and Empty cut the buffer back to p when they have read the text.
void Evaluator::Char(int i) {
  const Node& nd = n_[size_t(i)];
  switch (nd.op) {
    case Op::kFieldChar:
      buf_.append(rec_ + nd.offset, size_t(nd.length));
      return;
    case Op::kConstChar:
      buf_.append(nd.str);
      return;
    case Op::kConcat:
      Char(nd.a);
      Char(nd.b);
      return;
    case Op::kConcatMove: {  // a - b: a's trailing blanks go to the end
      // The total length is kept: "AB  " - "CD " moves two blanks and gives "ABCD" followed by
      // three.
      const size_t p = CharAt(nd.a);
      const size_t end = TrimEnd(buf_, p);
      const size_t blanks = buf_.size() - end;
      buf_.resize(end);
      Char(nd.b);
      buf_.append(blanks, ' ');
      return;
    }
    case Op::kStr:
      AppendStr(Num(nd.a), nd.offset, nd.length, &buf_);
      return;
    case Op::kDtos: {
      char d[8];
      WriteDtos(Date(nd.a), d);
      buf_.append(d, 8);
      return;
    }
    case Op::kDtoc:
      buf_.append(JulianDayToDmy(Date(nd.a)));
      return;
    case Op::kUpper:
    case Op::kLower: {
      const size_t p = CharAt(nd.a);
      (nd.op == Op::kUpper ? Cp1252UpperInPlace : Cp1252LowerInPlace)(buf_.data() + p,
                                                                      buf_.size() - p);
      return;
    }
    case Op::kSubstr:
    case Op::kLeft:
    case Op::kRight:
      Substr(nd);
      return;
    case Op::kRtrim: {
      const size_t p = CharAt(nd.a);
      buf_.resize(TrimEnd(buf_, p));
      return;
    }
    case Op::kLtrim:
    case Op::kAlltrim: {
      const size_t p = CharAt(nd.a);
      buf_.erase(p, SkipBlanks(buf_, p) - p);
      if (nd.op == Op::kAlltrim) buf_.resize(TrimEnd(buf_, p));
      return;
    }
    case Op::kSpace:
      buf_.append(size_t(nd.width), ' ');
      return;
    case Op::kIif:
      // Only the chosen branch is evaluated.
      Char(Bool(nd.a) ? nd.b : nd.c);
      return;
    default:
      return;  // not a character op: the compiler never builds this
  }
}

void Evaluator::Substr(const Node& nd) {
  // Numbers first: their evaluation may use the buffer as scratch.
  const double x = Num(nd.b);
  // A negative child index means that the length argument was left out.
  const bool has_len = nd.c >= 0;
  const double len = has_len ? Num(nd.c) : 0;
  const size_t p = CharAt(nd.a);
  const size_t size = buf_.size() - p;
  size_t from = 0, count = size;
  if (nd.op == Op::kSubstr) {
    // Positions count from 1 and a start below 1 is taken as 1. For "ABCDEF" with start 3 and
    // length 2, from and count are both 2, leaving "CD".
    from = x >= 1 ? ClampCount(x - 1, size) : 0;
    count = has_len ? ClampCount(len, size - from) : size - from;
  } else if (nd.op == Op::kLeft) {
    count = ClampCount(x, size);
  } else {
    count = ClampCount(x, size);
    from = size - count;
  }
  // After the erase the wanted text starts at p, so the resize needs only count.
  buf_.erase(p, from);
  buf_.resize(p + count);
}

double Evaluator::Num(int i) {
  const Node& nd = n_[size_t(i)];
  switch (nd.op) {
    case Op::kFieldNum:
      return ParseNumber(rec_ + nd.offset, size_t(nd.length));
    case Op::kFieldInt: {
      const auto* p = reinterpret_cast<const uint8_t*>(rec_ + nd.offset);
      // The cast to int32_t restores the sign before widening.
      return double(int32_t(coding::GetLE32(p)));
    }
    case Op::kConstNum:
      return nd.num;
    case Op::kAdd:
      return Num(nd.a) + Num(nd.b);
    case Op::kSub:
      return Num(nd.a) - Num(nd.b);
    case Op::kMul:
      return Num(nd.a) * Num(nd.b);
    case Op::kDiv: {
      // The divisor comes first: when it is zero the result is 0 and the dividend is not
      // evaluated.
      const double d = Num(nd.b);
      return d == 0 ? 0 : Num(nd.a) / d;
    }
    case Op::kNeg:
      return -Num(nd.a);
    case Op::kDateDiff:
      // Widened before subtracting, so the difference cannot overflow an int32_t.
      return double(Date(nd.a)) - double(Date(nd.b));
    case Op::kVal:
    case Op::kLen: {
      const size_t p = CharAt(nd.a);
      const double v = nd.op == Op::kVal ? ParseNumber(buf_.data() + p, buf_.size() - p)
                                         : double(buf_.size() - p);
      // Drops the scratch text, so the enclosing expression finds its buffer as it left it.
      buf_.resize(p);
      return v;
    }
    case Op::kYear:
      return CivilFromJulianDay(Date(nd.a)).year;
    case Op::kMonth:
      return CivilFromJulianDay(Date(nd.a)).month;
    case Op::kDay:
      return CivilFromJulianDay(Date(nd.a)).day;
    case Op::kAbs:
      return std::fabs(Num(nd.a));
    case Op::kInt:
      return std::trunc(Num(nd.a));
    case Op::kIif:
      return Num(Bool(nd.a) ? nd.b : nd.c);
    default:
      return 0;
  }
}

int32_t Evaluator::Date(int i) {
  const Node& nd = n_[size_t(i)];
  switch (nd.op) {
    case Op::kFieldDate:
      return DtosToJulianDay(std::string_view(rec_ + nd.offset, size_t(nd.length)));
    case Op::kDateAdd:
      return AddDays(Date(nd.a), Num(nd.b));
    case Op::kDateSub:
      return AddDays(Date(nd.a), -Num(nd.b));
    case Op::kCtod: {
      const size_t p = CharAt(nd.a);
      int32_t jd;
      ParseDmy(std::string_view(buf_.data() + p, buf_.size() - p), &jd);
      buf_.resize(p);
      return jd;
    }
    case Op::kIif:
      return Date(Bool(nd.a) ? nd.b : nd.c);
    default:
      return 0;
  }
}

bool Evaluator::Bool(int i) {
  const Node& nd = n_[size_t(i)];
  switch (nd.op) {
    case Op::kFieldLogical: {
      const char ch = rec_[nd.offset];
      // Any other byte, a blank included, reads as false.
      return ch == 'T' || ch == 't' || ch == 'Y' || ch == 'y';
    }
    case Op::kConstLogical:
      return nd.logical;
    case Op::kDeleted:
      // The first byte of a record is its deletion mark.
      return rec_[0] == '*';
    case Op::kAnd:
      return Bool(nd.a) && Bool(nd.b);
    case Op::kOr:
      return Bool(nd.a) || Bool(nd.b);
    case Op::kNot:
      return !Bool(nd.a);
    case Op::kCompare:
      return Compare(nd);
    case Op::kEmpty:
      return Empty(nd.a);
    case Op::kIif:
      return Bool(Bool(nd.a) ? nd.b : nd.c);
    default:
      return false;
  }
}

bool Evaluator::Compare(const Node& nd) {
  // The left operand's type alone picks the comparison, so both operands must have the same type.
  switch (n_[size_t(nd.a)].type) {
    case ValueType::kChar: {
      const size_t p = CharAt(nd.a);
      const size_t q = CharAt(nd.b);
      // The views are made only after both operands are in the buffer, since appending the second
      // may reallocate it.
      const std::string_view l(buf_.data() + p, q - p), r(buf_.data() + q, buf_.size() - q);
      bool result;
      if (nd.cmp == Cmp::kContains) {
        // The left operand is looked for inside the right one; an empty left side is always found.
        result = r.find(l) != std::string_view::npos;
      } else if (nd.cmp == Cmp::kEq || nd.cmp == Cmp::kNe) {
        result = InexactEqual(l, r) == (nd.cmp == Cmp::kEq);
      } else {
        // Unlike "=", kExact and the orderings use the padded comparison, so only trailing blanks
        // are ignored.
        result = CompareResult(PaddedCompare(l, r), nd.cmp);
      }
      buf_.resize(p);
      return result;
    }
    case ValueType::kNumber:
      return CompareResult(Order(Num(nd.a), Num(nd.b)), nd.cmp);
    case ValueType::kDate:
      return CompareResult(Order(Date(nd.a), Date(nd.b)), nd.cmp);
    case ValueType::kLogical:
      return CompareResult(Order(Bool(nd.a), Bool(nd.b)), nd.cmp);
  }
  return false;
}

bool Evaluator::Empty(int i) {
  switch (n_[size_t(i)].type) {
    case ValueType::kChar: {
      const size_t p = CharAt(i);
      // Empty text counts as blank too, since the scan starts at the end of the buffer.
      const bool blank = SkipBlanks(buf_, p) == buf_.size();
      buf_.resize(p);
      return blank;
    }
    case ValueType::kNumber:
      return Num(i) == 0;
    case ValueType::kDate:
      return Date(i) == 0;
    case ValueType::kLogical:
      return !Bool(i);
  }
  return false;
}

}  // namespace xbase::expr_internal
