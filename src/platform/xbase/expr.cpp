// Key and filter expressions: a recursive-descent parser that type-checks as it
// builds the node vector of expr_node.h, and the Expression and key functions.
#include "xbase/internal/expr.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "xbase/internal/coding.h"
#include "xbase/internal/expr_node.h"

namespace xbase {
namespace expr_internal {
namespace {

// ---------------------------------------------------------------------------
// Functions known to the parser.

constexpr int kArgWidth = -1;  // FnDef::width: the first argument's width

// One row of the function table. The args string does two jobs: its length is the largest argument
// count, and each letter is the type wanted at that place. STR with "Nkk" and min_args 1 thus
// takes a number and up to two number constants.
struct FnDef {
  const char* name;
  Op op;
  const char* args;  // per argument: C N D L, * any type, k a number constant
  int min_args;
  char result;  // C N D L, or '*' for IIF's branch type
  int width;    // of a C result: fixed, or kArgWidth
};

// The widths of STR and SPACE are only starting values, since BuildCall replaces them with the
// constant given in the call. A row that uses kArgWidth must require at least one argument,
// because BuildCall reads the first argument's node without checking that it exists.
constexpr FnDef kFns[] = {
    {"STR", Op::kStr, "Nkk", 1, 'C', 10},
    {"DTOS", Op::kDtos, "D", 1, 'C', 8},
    {"DTOC", Op::kDtoc, "D", 1, 'C', 10},
    {"CTOD", Op::kCtod, "C", 1, 'D', 0},
    {"UPPER", Op::kUpper, "C", 1, 'C', kArgWidth},
    {"LOWER", Op::kLower, "C", 1, 'C', kArgWidth},
    {"SUBSTR", Op::kSubstr, "CNN", 2, 'C', kArgWidth},
    {"LEFT", Op::kLeft, "CN", 2, 'C', kArgWidth},
    {"RIGHT", Op::kRight, "CN", 2, 'C', kArgWidth},
    {"TRIM", Op::kRtrim, "C", 1, 'C', kArgWidth},
    {"RTRIM", Op::kRtrim, "C", 1, 'C', kArgWidth},
    {"LTRIM", Op::kLtrim, "C", 1, 'C', kArgWidth},
    {"ALLTRIM", Op::kAlltrim, "C", 1, 'C', kArgWidth},
    {"VAL", Op::kVal, "C", 1, 'N', 0},
    {"LEN", Op::kLen, "C", 1, 'N', 0},
    {"IIF", Op::kIif, "L**", 3, '*', 0},
    {"DELETED", Op::kDeleted, "", 0, 'L', 0},
    {"EMPTY", Op::kEmpty, "*", 1, 'L', 0},
    {"SPACE", Op::kSpace, "k", 1, 'C', 0},
    {"YEAR", Op::kYear, "D", 1, 'N', 0},
    {"MONTH", Op::kMonth, "D", 1, 'N', 0},
    {"DAY", Op::kDay, "D", 1, 'N', 0},
    {"ABS", Op::kAbs, "N", 1, 'N', 0},
    {"INT", Op::kInt, "N", 1, 'N', 0},
};

// Handles ASCII letters only and ignores the locale, so name matching gives the same answer on
// every system and other bytes compare as they are.
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// A function by its name, or by a unique abbreviation of four letters or more.
const FnDef* FindFn(std::string_view name) {
  const FnDef* found = nullptr;
  for (const FnDef& f : kFns) {
    const std::string_view full = f.name;
    // A full name wins at once, even if an earlier row already matched as an abbreviation; that is
    // why the scan goes on after a first partial match.
    if (EqualNoCase(name, full)) return &f;
    if (name.size() >= 4 && name.size() < full.size() &&
        EqualNoCase(name, full.substr(0, name.size()))) {
      // A second partial match makes the name ambiguous, and the caller then reports an unknown
      // function. SUBS finds SUBSTR, while SUB is too short to match. A new row that shares its
      // first four letters with an old one would take abbreviations away from both.
      if (found != nullptr) return nullptr;
      found = &f;
    }
  }
  return found;
}

// These letters must agree with those in FnDef::args, since CheckArgs compares the two directly.
char TypeLetter(ValueType t) {
  switch (t) {
    case ValueType::kChar:
      return 'C';
    case ValueType::kNumber:
      return 'N';
    case ValueType::kDate:
      return 'D';
    case ValueType::kLogical:
      return 'L';
  }
  return '?';
}

const char* TypeName(char letter) {
  switch (letter) {
    case 'C':
      return "a character value (C)";
    case 'N':
      return "a number (N)";
    case 'D':
      return "a date (D)";
    case 'L':
      return "a logical value (L)";
    case 'k':
      return "a number constant";
  }
  return "a value";
}

// ---------------------------------------------------------------------------
// Tokens.

// clang-format off
enum class Tok : uint8_t {
  kEnd, kError, kIdent, kNumber, kString, kTrue, kFalse, kAnd, kOr, kNot,
  kLParen, kRParen, kComma, kPlus, kMinus, kStar, kSlash, kCmp, kArrow,
};
// clang-format on

struct Token {
  // kEnd is the default, so Next() can reset the token and return at the end of the text with
  // nothing more to set.
  Tok kind = Tok::kEnd;
  size_t pos = 0;  // byte offset in the text
  size_t len = 0;
  // A view into the parsed text, without the delimiters of a string. It stays valid after Next()
  // overwrites the token, as ParseName relies on.
  std::string_view body;  // identifier, string contents, number digits
  Cmp cmp = Cmp::kEq;
  std::string error;  // kError: what is wrong
};

// Keeps where an argument starts, so that a type or range error points at the argument and not at
// the function name.
struct Arg {
  int node;
  size_t pos;
};

struct Compiled {
  // Children come before their parents and the root is last, because each Parse* adds its own node
  // after those it refers to. Constants folded into a STR or SPACE node stay behind unreferenced.
  std::vector<Node> nodes;
  std::vector<int> fields_used;
  // Number of leading record bytes the expression may read. It starts at 1 because field offsets
  // start at 1, which leaves byte 0 covered even when no field is named.
  int extent = 1;
};

// ---------------------------------------------------------------------------
// The parser. Every Parse* returns a node index, or -1 after Fail() recorded
// the error; nothing is built after the first error.

class Parser {
 public:
  // Keeps a view of the text and a reference to the fields, so both must outlive the parser.
  // Position and error are not reset by Run(), so a parser serves for one run.
  Parser(std::string_view text, const std::vector<FieldDef>& fields)
      : text_(text), fields_(fields) {}

  Status Run(Compiled* out);

 private:
  void Next();
  void LexNumber();
  void LexDotWord();
  void LexString();
  void LexOperator();

  int ParseOr();
  int ParseAnd();
  int ParseNot();
  int ParseCompare();
  int ParseSum();
  int ParseTerm();
  int ParseUnary();
  int ParsePrimary();
  int ParseName();
  int ParseCall(std::string_view name, size_t pos);
  int CheckArgs(const FnDef& f, size_t pos, const std::vector<Arg>& args);
  int BuildCall(const FnDef& f, size_t pos, const std::vector<Arg>& args);
  int SubstringWidth(const Node& nd) const;
  int Field(std::string_view name, size_t pos);
  int Additive(int a, int b, bool minus, size_t pos);
  int Compare(int a, int b, Cmp cmp, size_t pos);

  int Add(Node nd, size_t pos);
  int Fail(size_t pos, const std::string& what);
  int Unexpected(const char* expected);
  int Const(int i, int lo, int hi, const char* what, size_t pos, int* v);
  // The reference is good only until the next Add(), which may reallocate the vector.
  const Node& N(int i) const { return out_->nodes[size_t(i)]; }

  // Bounds the parser's recursion.
  struct Nest {
    // Counting in a constructor and destructor keeps the depth right on every early return.
    // ParseNot, ParseUnary and ParsePrimary each hold one, so parentheses, calls and stacked
    // prefix operators all count towards the limit.
    explicit Nest(int* depth) : d(depth) { ++*d; }
    ~Nest() { --*d; }
    int* d;
  };
  static constexpr int kMaxNesting = 100;

  const std::string_view text_;
  const std::vector<FieldDef>& fields_;
  Compiled* out_ = nullptr;
  Token tok_;
  size_t pos_ = 0;
  int nesting_ = 0;
  // Doubles as the failure flag: once it is not empty, Fail() keeps the first message and Add()
  // builds nothing.
  std::string error_;
};

// Only the first error is kept, since later ones tend to follow from it. Offsets count from 0 and
// columns from 1, so a fault at offset 4 is shown as column 5. An offset at or past the end of the
// text reads "at the end" instead. Returning -1 lets callers write "return Fail(...)".
int Parser::Fail(size_t pos, const std::string& what) {
  if (!error_.empty()) return -1;
  error_ = what;
  error_ +=
      pos >= text_.size() ? std::string(" at the end") : " at column " + std::to_string(pos + 1);
  error_ += " of '" + std::string(text_) + "'";
  return -1;
}

// Lexer errors surface here. An error token fits no grammar rule, so the parser ends up asking for
// something else, and the token's own message then replaces the generic one.
int Parser::Unexpected(const char* expected) {
  if (tok_.kind == Tok::kError) return Fail(tok_.pos, tok_.error);
  std::string found = tok_.kind == Tok::kEnd
                          ? "nothing"
                          : "'" + std::string(text_.substr(tok_.pos, tok_.len)) + "'";
  return Fail(tok_.pos, std::string("expected ") + expected + ", found " + found);
}

// The single place where nodes are stored, so the limits on depth and width hold for each of them.
// The position is used only to report a broken limit.
int Parser::Add(Node nd, size_t pos) {
  if (!error_.empty()) return -1;
  for (int child : {nd.a, nd.b, nd.c}) {
    // A node is one level deeper than its deepest child. Chains such as 1+1+1 are parsed by loops
    // and do not touch the nesting counter, yet each operator deepens the tree by one, so this is
    // what bounds them.
    if (child >= 0) nd.depth = std::max(nd.depth, N(child).depth + 1);
  }
  if (nd.depth > kMaxDepth) return Fail(pos, "expression too complex");
  if (nd.type == ValueType::kChar && nd.width > kMaxWidth) {
    return Fail(pos, "character result wider than " + std::to_string(kMaxWidth) + " bytes");
  }
  out_->nodes.push_back(std::move(nd));
  return int(out_->nodes.size() - 1);
}

// Reads the first token, parses from the lowest precedence and insists that nothing is left over:
// "A B" parses A and is then refused because of B. On an error the output may hold some nodes and
// must not be used.
Status Parser::Run(Compiled* out) {
  out_ = out;
  Next();
  int root = -1;
  if (tok_.kind == Tok::kEnd) {
    Fail(0, "empty expression");
  } else {
    root = ParseOr();
    if (root >= 0 && tok_.kind != Tok::kEnd) Unexpected("an operator or the end");
  }
  if (!error_.empty()) return Status::Error(ErrorCode::kBadExpression, "", error_);
  return Status::Ok();
}

// --- Lexer -----------------------------------------------------------------

void Parser::Next() {
  while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  // A fresh token clears the body, comparison and error of the last one; callers must save what
  // they need before calling Next().
  tok_ = Token();
  tok_.pos = pos_;
  if (pos_ >= text_.size()) return;
  const char c = text_[pos_];
  // Tells ".5", a number, from ".T.", a dotted word, before either is consumed.
  const bool digit_next = pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1]);
  if (IsAlpha(c)) {
    while (pos_ < text_.size() && (IsAlpha(text_[pos_]) || IsDigit(text_[pos_]))) ++pos_;
    tok_.kind = Tok::kIdent;
    tok_.body = text_.substr(tok_.pos, pos_ - tok_.pos);
  } else if (IsDigit(c) || (c == '.' && digit_next)) {
    LexNumber();
  } else if (c == '.') {
    LexDotWord();
  } else if (c == '"' || c == '\'' || c == '[') {
    LexString();
  } else {
    LexOperator();
  }
  // Set here for all kinds, from how far the lexer moved, so the Lex* functions only have to
  // advance pos_.
  tok_.len = pos_ - tok_.pos;
}

void Parser::LexNumber() {
  while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
  // The point is taken only when a digit follows. In "AGE=5.AND.X" the number is therefore 5 and
  // ".AND." remains a token of its own. For ".5" the loop above consumes nothing and the digits
  // start here. Signs are left to ParseUnary, and exponents are not recognised.
  if (pos_ + 1 < text_.size() && text_[pos_] == '.' && IsDigit(text_[pos_ + 1])) {
    ++pos_;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
  }
  tok_.kind = Tok::kNumber;
  tok_.body = text_.substr(tok_.pos, pos_ - tok_.pos);
}

void Parser::LexDotWord() {
  size_t end = pos_ + 1;
  while (end < text_.size() && IsAlpha(text_[end])) ++end;
  const std::string_view word = text_.substr(pos_ + 1, end - pos_ - 1);
  struct Word {
    const char* text;
    Tok kind;
  };
  static constexpr Word kWords[] = {{"T", Tok::kTrue},  {"Y", Tok::kTrue},  {"F", Tok::kFalse},
                                    {"N", Tok::kFalse}, {"AND", Tok::kAnd}, {"OR", Tok::kOr},
                                    {"NOT", Tok::kNot}};
  // The word counts only with its closing point, which is consumed as well. Without it, or with a
  // word not in the table, the token becomes an error.
  if (end < text_.size() && text_[end] == '.') {
    for (const Word& w : kWords) {
      if (EqualNoCase(word, w.text)) {
        tok_.kind = w.kind;
        pos_ = end + 1;
        return;
      }
    }
  }
  tok_.kind = Tok::kError;
  tok_.error = "expected .T., .F., .AND., .OR. or .NOT.";
  pos_ = end;
}

void Parser::LexString() {
  const char close = text_[pos_] == '[' ? ']' : text_[pos_];
  // There is no escape sequence: the string ends at the first closing delimiter. Text that
  // contains one kind of quote has to be written with another, as in "it's" or [it's].
  const size_t end = text_.find(close, pos_ + 1);
  if (end == std::string_view::npos) {
    tok_.kind = Tok::kError;
    tok_.error = "unterminated string";
    pos_ = text_.size();
    return;
  }
  tok_.kind = Tok::kString;
  tok_.body = text_.substr(pos_ + 1, end - pos_ - 1);
  pos_ = end + 1;
}

void Parser::LexOperator() {
  // The first character is consumed at once, so n is the one after it, or a zero byte at the end,
  // which matches none of the pairs below. The helper two() consumes that second character as
  // well, while one() does not.
  const char c = text_[pos_++];
  const char n = pos_ < text_.size() ? text_[pos_] : '\0';
  auto two = [this](Cmp cmp) {
    ++pos_;
    tok_.kind = Tok::kCmp;
    tok_.cmp = cmp;
  };
  auto one = [this](Tok kind, Cmp cmp = Cmp::kEq) {
    tok_.kind = kind;
    tok_.cmp = cmp;
  };
  switch (c) {
    case '(':
      return one(Tok::kLParen);
    case ')':
      return one(Tok::kRParen);
    case ',':
      return one(Tok::kComma);
    case '+':
      return one(Tok::kPlus);
    case '*':
      return one(Tok::kStar);
    case '/':
      return one(Tok::kSlash);
    case '#':
      return one(Tok::kCmp, Cmp::kNe);
    case '$':
      return one(Tok::kCmp, Cmp::kContains);
    case '-':
      // The arrow is recognised before the minus sign, so a minus directly followed by '>' is
      // never read as a subtraction.
      if (n == '>') {
        ++pos_;
        return one(Tok::kArrow);
      }
      return one(Tok::kMinus);
    case '=':
      return n == '=' ? two(Cmp::kExact) : one(Tok::kCmp, Cmp::kEq);
    case '<':
      if (n == '=') return two(Cmp::kLe);
      if (n == '>') return two(Cmp::kNe);
      return one(Tok::kCmp, Cmp::kLt);
    case '>':
      return n == '=' ? two(Cmp::kGe) : one(Tok::kCmp, Cmp::kGt);
    case '!':
      return n == '=' ? two(Cmp::kNe) : one(Tok::kNot);
  }
  tok_.kind = Tok::kError;
  char shown[8];
  // Bytes outside printable ASCII are shown in hexadecimal, so that a control character or part of
  // a multi-byte letter cannot garble the message.
  if (uint8_t(c) >= 0x20 && uint8_t(c) < 0x7F) {
    std::snprintf(shown, sizeof shown, "'%c'", c);
  } else {
    std::snprintf(shown, sizeof shown, "0x%02X", unsigned(uint8_t(c)));
  }
  tok_.error = std::string("unexpected character ") + shown;
}

// --- Grammar ---------------------------------------------------------------
// or      := and { .OR. and }
// and     := not { .AND. not }
// not     := (.NOT. | !) not | compare
// compare := sum [ (= == <> # != < <= > >= $) sum ]
// sum     := term { (+ | -) term }
// term    := unary { (* | /) unary }
// unary   := (- | +) unary | primary
// primary := number | string | .T. | .F. | ( or ) | name [ ( args ) ] | alias -> name

int Parser::ParseOr() {
  int a = ParseAnd();
  // The loop makes the operator group to the left: A .OR. B .OR. C becomes (A .OR. B) .OR. C. The
  // other binary levels work alike, except for comparisons. A failed operand or Add() gives -1 and
  // ends the loop.
  while (a >= 0 && tok_.kind == Tok::kOr) {
    // Saved before Next(), so that a type error points at the operator and not at the operand
    // after it.
    const size_t pos = tok_.pos;
    Next();
    const int b = ParseAnd();
    if (b < 0) return -1;
    if (N(a).type != ValueType::kLogical || N(b).type != ValueType::kLogical) {
      return Fail(pos, ".OR. needs logical values on both sides");
    }
    Node nd;
    nd.op = Op::kOr, nd.type = ValueType::kLogical, nd.a = a, nd.b = b;
    a = Add(nd, pos);
  }
  return a;
}

int Parser::ParseAnd() {
  int a = ParseNot();
  while (a >= 0 && tok_.kind == Tok::kAnd) {
    const size_t pos = tok_.pos;
    Next();
    const int b = ParseNot();
    if (b < 0) return -1;
    if (N(a).type != ValueType::kLogical || N(b).type != ValueType::kLogical) {
      return Fail(pos, ".AND. needs logical values on both sides");
    }
    Node nd;
    nd.op = Op::kAnd, nd.type = ValueType::kLogical, nd.a = a, nd.b = b;
    a = Add(nd, pos);
  }
  return a;
}

// Sits above comparisons, so .NOT. A = B negates the whole comparison. For the same reason A =
// .NOT. B is refused unless the right side is put in parentheses. The depth is checked before the
// recursive call, which bounds a long run of .NOT. words.
int Parser::ParseNot() {
  if (tok_.kind != Tok::kNot) return ParseCompare();
  Nest nest(&nesting_);
  const size_t pos = tok_.pos;
  if (nesting_ > kMaxNesting) return Fail(pos, "expression nested too deeply");
  Next();
  const int a = ParseNot();
  if (a < 0) return -1;
  if (N(a).type != ValueType::kLogical) return Fail(pos, ".NOT. needs a logical value");
  Node nd;
  nd.op = Op::kNot, nd.type = ValueType::kLogical, nd.a = a;
  return Add(nd, pos);
}

int Parser::ParseCompare() {
  const int a = ParseSum();
  // Takes at most one comparison. In A = B = C the second sign is left unread, and the caller
  // reports it as unexpected.
  if (a < 0 || tok_.kind != Tok::kCmp) return a;
  const size_t pos = tok_.pos;
  const Cmp cmp = tok_.cmp;
  Next();
  const int b = ParseSum();
  if (b < 0) return -1;
  return Compare(a, b, cmp, pos);
}

int Parser::Compare(int a, int b, Cmp cmp, size_t pos) {
  const ValueType ta = N(a).type, tb = N(b).type;
  // There is no implicit conversion, so a date has to be compared with a date, for instance
  // through CTOD(). Logical values may be compared with each other.
  if (ta != tb) {
    return Fail(pos, std::string("cannot compare ") + TypeLetter(ta) + " with " + TypeLetter(tb));
  }
  if (cmp == Cmp::kContains && ta != ValueType::kChar) {
    return Fail(pos, "'$' needs character values on both sides");
  }
  Node nd;
  nd.op = Op::kCompare, nd.type = ValueType::kLogical, nd.cmp = cmp, nd.a = a, nd.b = b;
  return Add(nd, pos);
}

int Parser::ParseSum() {
  int a = ParseTerm();
  while (a >= 0 && (tok_.kind == Tok::kPlus || tok_.kind == Tok::kMinus)) {
    const size_t pos = tok_.pos;
    const bool minus = tok_.kind == Tok::kMinus;
    Next();
    const int b = ParseTerm();
    if (b < 0) return -1;
    a = Additive(a, b, minus, pos);
  }
  return a;
}

// Picks the operation from the pair of types, since one sign stands for concatenation, arithmetic
// or date shifting. Pairs not listed, such as D + D or N - D, are refused with the list of allowed
// ones.
int Parser::Additive(int a, int b, bool minus, size_t pos) {
  const ValueType ta = N(a).type, tb = N(b).type;
  constexpr ValueType C = ValueType::kChar, Nm = ValueType::kNumber, D = ValueType::kDate;
  Node nd;
  nd.a = a, nd.b = b;
  if (ta == C && tb == C) {
    nd.op = minus ? Op::kConcatMove : Op::kConcat, nd.type = C;
    // Both forms of concatenation reserve the full sum, so widths 5 and 8 give 13 whatever the
    // values hold at run time.
    nd.width = N(a).width + N(b).width;
  } else if (ta == Nm && tb == Nm) {
    nd.op = minus ? Op::kSub : Op::kAdd, nd.type = Nm;
  } else if (ta == D && tb == Nm) {
    nd.op = minus ? Op::kDateSub : Op::kDateAdd, nd.type = D;
  } else if (ta == Nm && tb == D && !minus) {
    // Swaps the operands so that kDateAdd has the date in a and the number in b, as in the D + N
    // case.
    nd.op = Op::kDateAdd, nd.type = D, nd.a = b, nd.b = a;
  } else if (ta == D && tb == D && minus) {
    nd.op = Op::kDateDiff, nd.type = Nm;
  } else {
    const char* allowed =
        minus ? "'-' needs C - C, N - N, D - N or D - D" : "'+' needs C + C, N + N, D + N or N + D";
    return Fail(pos, std::string(allowed) + "; found " + TypeLetter(ta) + (minus ? " - " : " + ") +
                         TypeLetter(tb));
  }
  return Add(nd, pos);
}

int Parser::ParseTerm() {
  int a = ParseUnary();
  while (a >= 0 && (tok_.kind == Tok::kStar || tok_.kind == Tok::kSlash)) {
    const size_t pos = tok_.pos;
    const bool mul = tok_.kind == Tok::kStar;
    Next();
    const int b = ParseUnary();
    if (b < 0) return -1;
    if (N(a).type != ValueType::kNumber || N(b).type != ValueType::kNumber) {
      return Fail(pos, std::string(mul ? "'*'" : "'/'") + " needs numbers on both sides");
    }
    Node nd;
    nd.op = mul ? Op::kMul : Op::kDiv, nd.type = ValueType::kNumber, nd.a = a, nd.b = b;
    a = Add(nd, pos);
  }
  return a;
}

// Binds tighter than '*' and '/', so -A*B is (-A)*B. It calls itself for the operand, which lets
// signs stack, as in --5.
int Parser::ParseUnary() {
  if (tok_.kind != Tok::kMinus && tok_.kind != Tok::kPlus) return ParsePrimary();
  Nest nest(&nesting_);
  const size_t pos = tok_.pos;
  if (nesting_ > kMaxNesting) return Fail(pos, "expression nested too deeply");
  const bool minus = tok_.kind == Tok::kMinus;
  Next();
  const int a = ParseUnary();
  if (a < 0) return -1;
  if (N(a).type != ValueType::kNumber) {
    return Fail(pos, std::string("unary ") + (minus ? "'-'" : "'+'") + " needs a number");
  }
  // A unary plus adds no node, so +5 is still a plain constant to callers that demand one.
  if (!minus) return a;
  if (N(a).op == Op::kConstNum) {  // fold, so that STR(x,-1) and IIF(..,-1,..) see a constant
    // Changing the node in place is fine because it has just been made and has no parent yet. Only
    // a bare constant is folded: -(2+3) becomes a kNeg node and is refused where a constant is
    // required.
    out_->nodes[size_t(a)].num = -N(a).num;
    return a;
  }
  Node nd;
  nd.op = Op::kNeg, nd.type = ValueType::kNumber, nd.a = a;
  return Add(nd, pos);
}

int Parser::ParsePrimary() {
  Nest nest(&nesting_);
  const size_t pos = tok_.pos;
  if (nesting_ > kMaxNesting) return Fail(pos, "expression nested too deeply");
  Node nd;
  switch (tok_.kind) {
    case Tok::kNumber: {
      // std::from_chars ignores the locale, so the decimal separator is always a point. A literal
      // too large for a double is reported and not turned into infinity.
      const auto [end, ec] =
          std::from_chars(tok_.body.data(), tok_.body.data() + tok_.body.size(), nd.num);
      if (ec != std::errc() || end != tok_.body.data() + tok_.body.size()) {
        return Fail(pos, "number out of range");
      }
      nd.op = Op::kConstNum, nd.type = ValueType::kNumber;
      Next();
      return Add(nd, pos);
    }
    case Tok::kString:
      // Copied out of the text, because the nodes live on in the compiled expression after the
      // caller's text may be gone.
      nd.op = Op::kConstChar, nd.type = ValueType::kChar, nd.str = std::string(tok_.body);
      // Capped at one over the limit: the size then fits an int, and Add() still sees that it is
      // too wide and refuses it.
      nd.width = int(std::min<size_t>(tok_.body.size(), kMaxWidth + 1));
      Next();
      return Add(std::move(nd), pos);
    case Tok::kTrue:
    case Tok::kFalse:
      nd.op = Op::kConstLogical, nd.type = ValueType::kLogical,
      nd.logical = tok_.kind == Tok::kTrue;
      Next();
      return Add(nd, pos);
    case Tok::kLParen: {
      Next();
      const int a = ParseOr();
      if (a < 0) return -1;
      if (tok_.kind != Tok::kRParen) return Unexpected("')'");
      Next();
      // Parentheses leave no node behind, so (5) still counts as a constant.
      return a;
    }
    case Tok::kIdent:
      return ParseName();
    default:
      return Unexpected("a field, a constant, a function or '('");
  }
}

int Parser::ParseName() {
  std::string_view name = tok_.body;
  size_t pos = tok_.pos;
  Next();
  // Only a following '(' makes a name a function, so a field called LEFT or DAY can still be used.
  // Blanks before the parenthesis do not matter.
  if (tok_.kind == Tok::kLParen) return ParseCall(name, pos);
  if (tok_.kind == Tok::kArrow) {  // ALIAS->FIELD: the alias is ignored
    Next();
    if (tok_.kind != Tok::kIdent) return Unexpected("a field name after '->'");
    name = tok_.body;
    pos = tok_.pos;
    Next();
  }
  return Field(name, pos);
}

// Compares names without regard to ASCII case and takes the first match, so of two fields with the
// same name the later one cannot be reached.
int Parser::Field(std::string_view name, size_t pos) {
  const std::string shown = "'" + std::string(name) + "'";
  for (size_t i = 0; i < fields_.size(); ++i) {
    const FieldDef& f = fields_[i];
    if (!EqualNoCase(name, f.name)) continue;
    Node nd;
    nd.offset = f.offset, nd.length = f.length;
    switch (f.type) {
      case 'C':
        nd.op = Op::kFieldChar, nd.type = ValueType::kChar, nd.width = f.length;
        break;
      case 'N':
      case 'F':
        nd.op = Op::kFieldNum, nd.type = ValueType::kNumber;
        break;
      case 'I':
        nd.op = Op::kFieldInt, nd.type = ValueType::kNumber;
        break;
      case 'D':
        nd.op = Op::kFieldDate, nd.type = ValueType::kDate;
        break;
      case 'L':
        nd.op = Op::kFieldLogical, nd.type = ValueType::kLogical;
        break;
      default:
        return Fail(pos, "field " + shown + " of type " + std::string(1, f.type) +
                             " cannot be used in an expression");
    }
    // Keeps a damaged field description from giving reads outside the record. Both values are
    // bounded before they are added up for the extent, and an integer field must have exactly the
    // 4 bytes its binary form takes.
    if (f.offset < 1 || f.length < 1 || f.length > kMaxWidth || f.offset > kMaxWidth * 4 ||
        (f.type == 'I' && f.length != 4)) {
      return Fail(pos, "field " + shown + " has a bad offset or length");
    }
    // Lists each field once, in order of first use, however often the expression names it.
    if (std::find(out_->fields_used.begin(), out_->fields_used.end(), int(i)) ==
        out_->fields_used.end()) {
      out_->fields_used.push_back(int(i));
    }
    // A field at offset 11 with length 8 ends before byte 19, so the extent becomes at least 19.
    out_->extent = std::max(out_->extent, f.offset + f.length);
    return Add(nd, pos);
  }
  return Fail(pos, "unknown field " + shown);
}

int Parser::ParseCall(std::string_view name, size_t pos) {
  const FnDef* f = FindFn(name);
  if (f == nullptr) return Fail(pos, "unknown function '" + std::string(name) + "'");
  Next();  // '('
  std::vector<Arg> args;
  if (tok_.kind != Tok::kRParen) {
    for (;;) {
      // Taken before parsing, when the current token is the argument's first.
      const size_t arg_pos = tok_.pos;
      const int a = ParseOr();
      if (a < 0) return -1;
      args.push_back({a, arg_pos});
      if (tok_.kind == Tok::kRParen) break;
      if (tok_.kind != Tok::kComma) return Unexpected("',' or ')'");
      // After a comma another argument must follow: in F(A,) ParseOr meets the ')' and reports it.
      Next();
    }
  }
  Next();  // ')'
  return CheckArgs(*f, pos, args);
}

int Parser::CheckArgs(const FnDef& f, size_t pos, const std::vector<Arg>& args) {
  // The count is checked first, which keeps the f.args[i] lookups below inside the string. SUBSTR
  // has "CNN" and a minimum of 2, so a call with one argument fails with "takes 2 to 3 arguments,
  // found 1".
  const int max_args = int(std::strlen(f.args));
  const int n = int(args.size());
  if (n < f.min_args || n > max_args) {
    std::string want = std::to_string(f.min_args);
    if (max_args != f.min_args) want += " to " + std::to_string(max_args);
    return Fail(pos, std::string(f.name) + "() takes " + want + " argument" +
                         (max_args == 1 ? "" : "s") + ", found " + std::to_string(n));
  }
  for (int i = 0; i < n; ++i) {
    const char want = f.args[i];
    const Node& a = N(args[size_t(i)].node);
    // A 'k' looks at the operation and not at the type, so 2+3 is refused although it is a number:
    // sums are not folded.
    const bool ok =
        want == '*' || (want == 'k' ? a.op == Op::kConstNum : TypeLetter(a.type) == want);
    if (!ok) {
      return Fail(args[size_t(i)].pos, std::string(f.name) + "() needs " + TypeName(want) +
                                           " as argument " + std::to_string(i + 1) + ", found " +
                                           TypeLetter(a.type));
    }
  }
  return BuildCall(f, pos, args);
}

// The integer value of constant node i, which must lie in [lo, hi].
int Parser::Const(int i, int lo, int hi, const char* what, size_t pos, int* v) {
  const double x = N(i).num;
  // Written as a negated test so that a NaN would fail too. The range is checked before the
  // conversion, so the cast cannot overflow. A fraction is cut off afterwards: 5.7 gives 5. The
  // node must be a number constant, which CheckArgs has made sure of for 'k' arguments.
  if (!(x >= lo && x <= hi)) {
    return Fail(pos,
                std::string(what) + " must be " + std::to_string(lo) + " to " + std::to_string(hi));
  }
  *v = int(x);
  return 0;
}

// Turns a checked call into a node. The values from the table are defaults, and the switch then
// corrects those that depend on the arguments.
int Parser::BuildCall(const FnDef& f, size_t pos, const std::vector<Arg>& args) {
  const size_t n = args.size();
  Node nd;
  nd.op = f.op;
  nd.a = n > 0 ? args[0].node : -1;
  nd.b = n > 1 ? args[1].node : -1;
  nd.c = n > 2 ? args[2].node : -1;
  // The '*' of IIF falls through to logical here and is replaced by the type of its branches
  // below.
  nd.type = f.result == 'C'   ? ValueType::kChar
            : f.result == 'N' ? ValueType::kNumber
            : f.result == 'D' ? ValueType::kDate
                              : ValueType::kLogical;
  nd.width = f.width == kArgWidth ? N(nd.a).width : f.width;
  switch (f.op) {
    case Op::kStr: {  // the length and decimals live in the node
      int len = 10, dec = 0;
      if (n > 1 && Const(nd.b, 1, kMaxStrLen, "STR() length", args[1].pos, &len) < 0) return -1;
      if (n > 2 && Const(nd.c, 0, kMaxStrDec, "STR() decimals", args[2].pos, &dec) < 0) return -1;
      // The node reuses offset for the length and length for the decimals: STR(AGE,5,2) stores 5
      // and 2. Dropping b and c leaves the number as the only child.
      nd.width = nd.offset = len, nd.length = dec, nd.b = nd.c = -1;
      break;
    }
    case Op::kSpace:
      if (Const(nd.a, 0, kMaxWidth, "SPACE() length", args[0].pos, &nd.width) < 0) return -1;
      // The width alone now says how many blanks to produce, so the constant is detached.
      nd.a = -1;
      break;
    case Op::kSubstr:
    case Op::kLeft:
    case Op::kRight:
      nd.width = SubstringWidth(nd);
      break;
    case Op::kIif: {
      // Both references point into the node vector and must not be used after Add().
      const Node &b = N(nd.b), &c = N(nd.c);
      if (b.type != c.type) {
        return Fail(args[2].pos, std::string("IIF() branches must have one type; found ") +
                                     TypeLetter(b.type) + " and " + TypeLetter(c.type));
      }
      // The wider branch sets the width, so branches of 3 and 8 characters give 8 and either one
      // fits.
      nd.type = b.type, nd.width = std::max(b.width, c.width);
      break;
    }
    default:
      break;
  }
  return Add(std::move(nd), pos);
}

// Width of SUBSTR/LEFT/RIGHT: constant start and count narrow the argument's.
int Parser::SubstringWidth(const Node& nd) const {
  // Gives an upper bound when start or count are not constants. For a 10-byte NAME,
  // SUBSTR(NAME,3,4) goes 10 - 2 = 8, then 4, and SUBSTR(NAME,9,4) goes 10 - 8 = 2 and stays 2.
  int width = N(nd.a).width;
  const int count = nd.op == Op::kSubstr ? nd.c : nd.b;
  if (nd.op == Op::kSubstr && N(nd.b).op == Op::kConstNum && N(nd.b).num > 1) {
    // The minimum is taken as a double before the cast, so a huge start cannot overflow. It also
    // keeps the width from going below 0, which the clamp below needs for a valid range.
    width -= int(std::min(N(nd.b).num - 1, double(width)));
  }
  if (count >= 0 && N(count).op == Op::kConstNum) {
    // A negative count gives width 0, and one larger than what is left changes nothing.
    width = int(std::clamp(N(count).num, 0.0, double(width)));
  }
  return width;
}

}  // namespace
}  // namespace expr_internal

// ---------------------------------------------------------------------------
// Expression.

struct Expression::Program {
  std::string text;
  std::vector<expr_internal::Node> nodes;
  int root = -1;
  ValueType type = ValueType::kChar;
  int width = 0;
  std::vector<int> fields_used;
  int extent = 1;
  std::string blank_record;  // what a record without data reads as

  // Substitutes the blank record when there is no data. Data that is present must hold at least
  // extent bytes, since its length is not looked at here.
  const char* Data(const RecordView& rec) const {
    return rec.data != nullptr ? rec.data : blank_record.data();
  }
};

// Sets *out only at the end, so after an error it still holds the expression it had before.
Status Expression::Compile(std::string_view text, const std::vector<FieldDef>& fields,
                           Expression* out) {
  expr_internal::Compiled c;
  XBASE_RETURN_IF_ERROR(expr_internal::Parser(text, fields).Run(&c));
  auto prog = std::make_shared<Program>();
  prog->text = std::string(text);
  // The parser adds the root last, so its index is the final one. The root is read before the
  // nodes are moved out of c.
  prog->root = int(c.nodes.size()) - 1;
  const expr_internal::Node& root = c.nodes.back();
  prog->type = root.type;
  // Numbers and dates have the fixed width 8, and a logical value takes one byte, the 'T' or 'F'
  // that EvaluateKey writes.
  prog->width = root.type == ValueType::kChar      ? root.width
                : root.type == ValueType::kLogical ? 1
                                                   : 8;
  prog->nodes = std::move(c.nodes);
  prog->fields_used = std::move(c.fields_used);
  prog->extent = c.extent;
  prog->blank_record.assign(size_t(c.extent), ' ');
  for (const expr_internal::Node& nd : prog->nodes) {
    if (nd.op == expr_internal::Op::kFieldInt) {
      // Integer fields are binary: four blanks would read as 0x20202020, which is 538976288, while
      // zero bytes read as 0. The range lies inside the string because the extent covers each
      // field used.
      prog->blank_record.replace(size_t(nd.offset), size_t(nd.length), size_t(nd.length), '\0');
    }
  }
  out->prog_ = std::move(prog);
  return Status::Ok();
}

// Works without a compiled program too; the static empty string gives the reference something to
// point to. The accessors below fall back in the same way, to the default values of Program.
const std::string& Expression::text() const {
  static const std::string kEmpty;
  return prog_ ? prog_->text : kEmpty;
}

ValueType Expression::type() const { return prog_ ? prog_->type : ValueType::kChar; }
int Expression::width() const { return prog_ ? prog_->width : 0; }
int Expression::record_extent() const { return prog_ ? prog_->extent : 1; }

const std::vector<int>& Expression::fields_used() const {
  static const std::vector<int> kNone;
  return prog_ ? prog_->fields_used : kNone;
}

Value Expression::Evaluate(const RecordView& rec) const {
  Value v;
  Evaluate(rec, &v);
  return v;
}

// Lends out->str to the evaluator as its buffer, so calls that reuse one Value can reuse its
// memory. Only the member that belongs to the type is set; the other ones keep old values, so
// readers must go by type first.
void Expression::Evaluate(const RecordView& rec, Value* out) const {
  out->str.clear();
  out->type = type();
  if (!prog_) return;
  expr_internal::Evaluator ev(prog_->nodes, prog_->Data(rec), &out->str);
  switch (prog_->type) {
    case ValueType::kChar:
      ev.Char(prog_->root);
      // Forces the result to the compiled width. TRIM(NAME) on a 10-byte field holding "Bob"
      // therefore comes back as "Bob" and seven blanks.
      out->str.resize(size_t(prog_->width), ' ');
      return;
    case ValueType::kNumber:
      out->num = ev.Num(prog_->root);
      break;
    case ValueType::kDate:
      out->date = ev.Date(prog_->root);
      break;
    case ValueType::kLogical:
      out->logical = ev.Bool(prog_->root);
      break;
  }
  // For the other types the string served only as working space, and its remains must not look
  // like a result.
  out->str.clear();
}

// Writes the key bytes straight into the caller's string, with no Value in between. Character keys
// get the compiled width; no other key length is applied here.
void Expression::EvaluateKey(const RecordView& rec, std::string* key) const {
  key->clear();
  if (!prog_) return;
  expr_internal::Evaluator ev(prog_->nodes, prog_->Data(rec), key);
  switch (prog_->type) {
    case ValueType::kChar:
      ev.Char(prog_->root);
      key->resize(size_t(prog_->width), ' ');
      return;
    case ValueType::kNumber: {
      // The value is taken before the key is assigned, because the evaluator uses that same string
      // as its buffer while it works.
      const double v = ev.Num(prog_->root);
      key->assign(coding::EncodeNumberKey(v));
      return;
    }
    case ValueType::kDate: {
      const int32_t d = ev.Date(prog_->root);
      key->assign(coding::EncodeNumberKey(double(d)));
      return;
    }
    case ValueType::kLogical: {
      const bool b = ev.Bool(prog_->root);
      key->assign(1, b ? 'T' : 'F');
      return;
    }
  }
}

bool Expression::EvaluateLogical(const RecordView& rec) const {
  // An expression that is not compiled or not logical counts as false, so as a filter it would
  // accept no record.
  if (!prog_ || prog_->type != ValueType::kLogical) return false;
  // Kept per thread, so repeated calls reuse the memory without a lock and threads do not share a
  // buffer.
  thread_local std::string scratch;
  scratch.clear();
  return expr_internal::Evaluator(prog_->nodes, prog_->Data(rec), &scratch).Bool(prog_->root);
}

// ---------------------------------------------------------------------------
// Keys.

void ValueToKey(const Value& v, int key_length, std::string* out) {
  // A key length of zero or less gives an empty key.
  const size_t len = key_length > 0 ? size_t(key_length) : 0;
  switch (v.type) {
    case ValueType::kChar:
      // Cuts text that is too long and fills up shorter text with blanks: "Bob" at length 5
      // becomes "Bob" and two blanks.
      out->assign(v.str, 0, std::min(len, v.str.size()));
      out->resize(len, ' ');
      return;
    case ValueType::kNumber:
      out->assign(coding::EncodeNumberKey(v.num));
      break;
    case ValueType::kDate:
      // Dates are encoded as their day number, so a date and a number of the same value have the
      // same key bytes.
      out->assign(coding::EncodeNumberKey(double(v.date)));
      break;
    case ValueType::kLogical:
      out->assign(1, v.logical ? 'T' : 'F');
      break;
  }
  // Pads with zero bytes or cuts to the length. Cutting an encoded number loses part of its value,
  // so the length should be that of the encoding.
  out->resize(len, '\0');
}

std::string ValueToKey(const Value& v, int key_length) {
  std::string out;
  ValueToKey(v, key_length, &out);
  return out;
}

std::string NumberKey(double num) { return coding::EncodeNumberKey(num); }
std::string DateKey(int32_t julian_day) { return coding::EncodeNumberKey(double(julian_day)); }
// Must name the same bytes that ValueToKey pads with: blanks for text and zero for the other
// types.
char KeyPadByte(ValueType t) { return t == ValueType::kChar ? ' ' : '\0'; }

}  // namespace xbase
