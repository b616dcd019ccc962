// Key and filter expressions: compile, type, width, evaluation, keys, errors.
#include "xbase/internal/expr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "xbase/dates.h"
#include "xbase/internal/coding.h"

namespace xbase {
namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// The test table: the catalogue's key fields and one of each other type.
const std::vector<FieldDef>& Fields() {
  // Built once, on the first call, and then shared. Record, MustCompile and the direct Compile
  // calls all work from this one list, so record bytes, field indices and offsets agree between
  // them.
  static const std::vector<FieldDef> fields = [] {
    struct Def {
      const char* name;
      char type;
      int length, decimals;
    };
    // The order matters: Metadata expects field indices 0 and 1 for the first two entries and
    // takes the record's extent from the last one. NOTES is here to be refused by the compiler,
    // and DELETED shares its name with a function.
    const Def defs[] = {
        {"EMP_HID", 'N', 10, 0},   {"START_DATE", 'D', 8, 0}, {"TRANS_HID", 'N', 5, 0},
        {"ADDR_TYPE", 'C', 1, 0},  {"SURNAME", 'C', 20, 0},   {"FIRSTNAME", 'C', 15, 0},
        {"SIGNATURE", 'C', 30, 0}, {"RATE", 'N', 10, 2},      {"ACTIVE", 'L', 1, 0},
        {"NOTES", 'M', 10, 0},     {"SEQUENCE", 'N', 10, 0},  {"NAME", 'C', 20, 0},
        {"DELETED", 'C', 1, 0},    {"AMOUNT", 'F', 12, 3},    {"COUNTER", 'I', 4, 0},
    };
    std::vector<FieldDef> out;
    // Byte 0 of a record is the deletion flag, so the first field starts at 1. EMP_HID then takes
    // bytes 1 to 10, START_DATE starts at 11 and TRANS_HID at 19.
    int offset = 1;
    for (const Def& d : defs) {
      out.push_back({d.name, d.type, d.length, d.decimals, offset});
      offset += d.length;
    }
    return out;
  }();
  return fields;
}

// One record of the test table. Values are the field texts: N right aligned,
// the others left aligned, blank padded; I fields take a number.
class Record {
 public:
  // Pairs are applied in order and Set() blanks a field before writing it, so when a name occurs
  // twice the later pair wins. CharacterResults relies on this to lay its own values over
  // kEmployee.
  explicit Record(const Values& values = {}, bool deleted = false) {
    const FieldDef& last = Fields().back();
    // The last field's end gives the record size, here 154 + 4 = 158 bytes. All of them start
    // blank, the flag byte included, which means "not deleted".
    bytes_.assign(size_t(last.offset + last.length), ' ');
    if (deleted) bytes_[0] = '*';
    for (const auto& [name, text] : values) Set(name, text);
  }
  // Stays a void function because the fatal gtest assertions used here return from the function
  // they stand in and cannot be used in a constructor. A failure ends this call only; the caller
  // carries on with the field unset.
  void Set(const std::string& name, const std::string& text) {
    for (const FieldDef& f : Fields()) {
      if (f.name != name) continue;
      char* p = bytes_.data() + f.offset;
      if (f.type == 'I') {
        coding::PutLE32(reinterpret_cast<uint8_t*>(p), uint32_t(std::stoi(text)));
        return;
      }
      // Guards the copy below. A longer text would make the subtraction for the right alignment
      // wrap around, or would run into the next field.
      ASSERT_LE(text.size(), size_t(f.length)) << name;
      std::memset(p, ' ', size_t(f.length));
      // Right alignment counts the text as given, its own blanks included: "42" in a field of 10
      // goes to position 8, while "  12.5 " goes to position 3 and keeps its trailing blank.
      const size_t at = f.type == 'N' || f.type == 'F' ? f.length - text.size() : 0;
      std::memcpy(p + at, text.data(), text.size());
      return;
    }
    FAIL() << "no field " << name;
  }
  // The view points into bytes_, so it must not outlive the Record. Calling view() on a temporary
  // Record is fine as long as the view is used within the same full expression.
  RecordView view() const { return {&Fields(), bytes_.data()}; }

 private:
  std::string bytes_;
};

// Uses EXPECT because a function that returns a value cannot hold a fatal assertion. After a
// failed compile the caller gets a default Expression, which is of character type with width 0, so
// the table tests check the type before they go on.
Expression MustCompile(const std::string& text) {
  Expression e;
  const Status st = Expression::Compile(text, Fields(), &e);
  EXPECT_TRUE(st.ok()) << st.ToString();
  return e;
}

// Byte 0xFC is a lower-case u with umlaut in the single-byte Western code pages, and 0xDC is its
// capital. The UPPER() cases depend on this letter to show that case mapping goes beyond ASCII.
const Values kEmployee = {{"EMP_HID", "42"},
                          {"START_DATE", "20240131"},
                          {"TRANS_HID", "7"},
                          {"ADDR_TYPE", "H"},
                          {"SURNAME", "M\xFCller"},
                          {"FIRSTNAME", "Anna"},
                          {"SIGNATURE", "SIG-0042-0007"},
                          {"RATE", "-12.50"},
                          {"ACTIVE", "T"},
                          {"SEQUENCE", "3"},
                          {"NAME", "Smith"}};

// Also cuts: a string longer than width loses its tail, because resize() works in both directions.
std::string Pad(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

// --- Character results: the catalogue's key shapes, and the functions ------

struct CharCase {
  const char* expr;
  Values values;  // over kEmployee
  // The width fixed at compile time, which is the widest result the expression can give and does
  // not depend on the record. TRIM(NAME) counts as 20 although "Smith" has 5 letters.
  int width;
  std::string expected;  // padded to width by the test
};

// Checks that a character result is blank padded to its compile-time width only at the very end,
// not between the steps. TRIM(NAME)+FIRSTNAME gives "SmithAnna" with the blanks after it, filled
// up to 20 + 15 = 35.
TEST(Expression, CharacterResults) {
  // RIGHT(NAME,3) is blank because it takes the last bytes of the padded 20, whereas
  // RIGHT(TRIM(NAME),3) gives "ith". NAME-'|' moves the trailing blanks of the left side behind
  // the right side. SUBSTR(NAME,30,2) has width 0, as its constant start lies past the end of the
  // field. IIF() takes the width of its longer branch, so 'no' comes out as three bytes.
  const CharCase cases[] = {
      // Key shapes of the index catalogue.
      {"STR(EMP_HID,10)+DTOS(START_DATE)", {}, 18, "        4220240131"},
      {"STR(EMP_HID,10)+DTOS(START_DATE)", {{"START_DATE", "        "}}, 18, "        42"},
      {"STR(EMP_HID,10)+STR(TRANS_HID,5)", {}, 15, "        42    7"},
      {"STR(EMP_HID,10)+ADDR_TYPE", {}, 11, "        42H"},
      {"UPPER(SURNAME+FIRSTNAME)", {}, 35, Pad("M\xDCLLER", 20) + "ANNA"},
      {"SIGNATURE", {}, 30, "SIG-0042-0007"},
      {"NAME+STR(SEQUENCE,3)", {}, 23, Pad("Smith", 20) + "  3"},
      // Case, aliases, blanks and abbreviations.
      {"str(emp_hid,10)+dtos(Start_Date)", {}, 18, "        4220240131"},
      {" STR ( EMP_HID , 10 ) ", {}, 10, "        42"},
      {"SUBS(SURNAME,2,3)", {}, 3, "\xFCll"},
      {"UPPE(ALLT(SURNAME))", {}, 20, "M\xDCLLER"},
      // Functions.
      {"STR(EMP_HID)", {}, 10, "        42"},
      {"STR(RATE,8,2)", {}, 8, "  -12.50"},
      {"STR(-EMP_HID,4)", {}, 4, " -42"},
      {"LOWER(NAME)", {}, 20, "smith"},
      {"SUBSTR(NAME,2)", {}, 19, "mith"},
      {"SUBSTR(NAME,4,10)", {}, 10, "th"},
      {"SUBSTR(NAME,SEQUENCE,2)", {}, 2, "it"},
      {"SUBSTR(NAME,30,2)", {}, 0, ""},
      {"LEFT(NAME,3)", {}, 3, "Smi"},
      {"LEFT(NAME,0)", {}, 0, ""},
      {"RIGHT(NAME,3)", {}, 3, "   "},
      {"RIGHT(TRIM(NAME),3)", {}, 3, "ith"},
      {"TRIM(NAME)+FIRSTNAME", {}, 35, "SmithAnna"},
      {"RTRIM(NAME)+'|'", {}, 21, "Smith|"},
      {"LTRIM(STR(EMP_HID,10))+'|'", {}, 11, "42|"},
      {"ALLTRIM('  a b  ')+'|'", {}, 8, "a b|"},
      {"NAME-'|'", {}, 21, "Smith|"},
      {"DTOS(START_DATE+1)", {}, 8, "20240201"},
      {"DTOS(START_DATE-31)", {}, 8, "20231231"},
      {"DTOS(1+START_DATE)", {}, 8, "20240201"},
      {"DTOC(START_DATE)", {}, 10, "31/01/2024"},
      {"DTOC(START_DATE)", {{"START_DATE", ""}}, 10, "  /  /    "},
      {"DTOS(CTOD('29/02/2024'))", {}, 8, "20240229"},
      {"DTOS(CTOD('30/02/2024'))", {}, 8, ""},
      {"IIF(ACTIVE,'yes','no')", {}, 3, "yes"},
      {"IIF(ACTIVE,'yes','no')", {{"ACTIVE", "F"}}, 3, "no"},
      {"SPACE(3)+'x'", {}, 4, "   x"},
      {"\"it's\"+[say \"hi\"]",
       {},
       12,
       "it's"
       "say \"hi\""},
      {"ADDR_TYPE+SURNAME", {{"ADDR_TYPE", ""}, {"SURNAME", ""}}, 21, ""},
  };
  for (const CharCase& c : cases) {
    SCOPED_TRACE(c.expr);
    Values values = kEmployee;
    // The case's own values must come after those of kEmployee, since the last value set for a
    // field is the one that stays.
    values.insert(values.end(), c.values.begin(), c.values.end());
    const Record rec(values);
    const Expression e = MustCompile(c.expr);
    // A fatal check: it ends the whole test, not just this case, since the comparisons below only
    // make sense for a character result.
    ASSERT_EQ(e.type(), ValueType::kChar);
    EXPECT_EQ(e.width(), c.width);
    // For character results the key is as long as the value, so an index on the expression has
    // keys of exactly this width.
    EXPECT_EQ(e.key_length(), c.width);
    const Value v = e.Evaluate(rec.view());
    EXPECT_EQ(v.type, ValueType::kChar);
    EXPECT_EQ(v.str, Pad(c.expected, size_t(c.width)));
  }
}

// STR(): right aligned, rounded half away from zero, decimals given up before
// the integer part, asterisks when even that does not fit.
TEST(Expression, StrRoundingAndOverflow) {
  // Rounding follows the decimal digits, not the exact binary value: 2.675 is held as slightly
  // less than 2.675, yet must give 2.68. A result that rounds to zero loses its minus sign.
  // 123.456 in 5 places with 2 decimals would need 6 characters, so one decimal goes and "123.5"
  // is left. 99.96 in 4 places becomes "100.0", which is too long, and ends as " 100". 10000000000
  // has 11 digits and fills its 10 places with asterisks.
  const std::pair<const char*, const char*> cases[] = {
      {"STR(2.5,3)", "  3"},
      {"STR(-2.5,3)", " -3"},
      {"STR(2.4,3)", "  2"},
      {"STR(2.675,6,2)", "  2.68"},
      {"STR(1.005,5,2)", " 1.01"},
      {"STR(12.5,10,2)", "     12.50"},
      {"STR(0.5,1)", "1"},
      {"STR(-0.001,5,2)", " 0.00"},
      {"STR(-0.4,2)", " 0"},
      {"STR(123.456,5,2)", "123.5"},
      {"STR(123.456,3,2)", "123"},
      {"STR(99.96,4,1)", " 100"},
      {"STR(1234,3)", "***"},
      {"STR(-100,3)", "***"},
      {"STR(-10,3)", "-10"},
      {"STR(1/3,10,18)", "0.33333333"},
      {"STR(10000000000,10)", "**********"},
      {"STR(9999999999,10)", "9999999999"},
      {"STR(-100000000000000000000,25)", "   -100000000000000000000"},
      {"STR(0,3,1)", "0.0"},
      {"STR(7,1,5)", "7"},
      {"STR(1/0,5)", "    0"},
  };
  // A blank record is enough here because the expressions are made of constants only.
  const Record rec;
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(MustCompile(text).Evaluate(rec.view()).str, expected) << text;
  }
}

// --- Numbers, dates, logicals ---------------------------------------------

struct NumCase {
  const char* expr;
  // Set on an otherwise blank record, not on top of kEmployee as in CharCase.
  Values values;
  double expected;
};

TEST(Expression, NumberResults) {
  // Bad input gives a number rather than an error: a blank field, a field full of asterisks,
  // VAL('abc') and a division by zero all yield 0, and VAL() stops at the first character that
  // does not belong to the number. INT() cuts toward zero, so -3.75 gives -3 and not -4.
  // Subtraction and division group from the left: 1-2-3 is -4 and 8/2/2 is 2.
  const NumCase cases[] = {
      {"EMP_HID", {{"EMP_HID", "42"}}, 42},
      {"EMP_HID", {}, 0},  // blank field
      {"RATE", {{"RATE", "-3.25"}}, -3.25},
      {"RATE", {{"RATE", "  12.5 "}}, 12.5},
      {"RATE", {{"RATE", "*********"}}, 0},  // overflow marker of other tools
      {"AMOUNT", {{"AMOUNT", "1234.567"}}, 1234.567},
      {"COUNTER", {{"COUNTER", "-7"}}, -7},
      {"TRANSACT->EMP_HID*2+1", {{"EMP_HID", "42"}}, 85},
      {"-EMP_HID", {{"EMP_HID", "42"}}, -42},
      {"--EMP_HID", {{"EMP_HID", "42"}}, 42},
      {"(1+2)*3-4/2", {}, 7},
      {"1-2-3", {}, -4},
      {"8/2/2", {}, 2},
      {"EMP_HID/0", {{"EMP_HID", "42"}}, 0},
      {"VAL('  12.5abc')", {}, 12.5},
      {"VAL('-.5')", {}, -0.5},
      {"VAL('abc')", {}, 0},
      {"VAL(STR(EMP_HID,10))+1", {{"EMP_HID", "42"}}, 43},
      {"LEN(NAME)", {}, 20},
      {"LEN(TRIM(NAME))", {{"NAME", "Smith"}}, 5},
      {"YEAR(START_DATE)*10000+MONTH(START_DATE)*100+DAY(START_DATE)",
       {{"START_DATE", "20240229"}},
       20240229},
      {"START_DATE-CTOD('01/01/2024')", {{"START_DATE", "20240229"}}, 59},
      {"ABS(RATE)", {{"RATE", "-3.25"}}, 3.25},
      {"INT(RATE)", {{"RATE", "-3.75"}}, -3},
      {"IIF(EMP_HID>40,1,2)", {{"EMP_HID", "42"}}, 1},
      {".5+1.25", {}, 1.75},
  };
  for (const NumCase& c : cases) {
    SCOPED_TRACE(c.expr);
    const Expression e = MustCompile(c.expr);
    ASSERT_EQ(e.type(), ValueType::kNumber);
    // Numbers report 8 whatever the size of the field: EMP_HID takes 10 bytes in the record and
    // COUNTER takes 4.
    EXPECT_EQ(e.width(), 8);
    EXPECT_DOUBLE_EQ(e.Evaluate(Record(c.values).view()).num, c.expected);
  }
}

TEST(Expression, DateResults) {
  const Expression field = MustCompile("START_DATE");
  ASSERT_EQ(field.type(), ValueType::kDate);
  EXPECT_EQ(field.width(), 8);
  // Day number 0 stands for the blank date. A month of 13 and a stray letter are read as blank
  // too, so a damaged field does not make evaluation fail.
  const std::pair<const char*, int32_t> fields[] = {
      {"20240131", JulianDay(2024, 1, 31)}, {"", 0}, {"20231301", 0}, {"2024013x", 0}};
  for (const auto& [bytes, jd] : fields) {
    EXPECT_EQ(field.Evaluate(Record(Values{{"START_DATE", bytes}}).view()).date, jd) << bytes;
  }
  // Arithmetic across month, year and leap day; a blank date stays blank.
  const Record rec(Values{{"START_DATE", "20240228"}});
  EXPECT_EQ(MustCompile("START_DATE+1").Evaluate(rec.view()).date, JulianDay(2024, 2, 29));
  EXPECT_EQ(MustCompile("START_DATE+2").Evaluate(rec.view()).date, JulianDay(2024, 3, 1));
  // 28 February is day 59 of the year (31 + 28), so going back 59 days lands on the last day of
  // the year before.
  EXPECT_EQ(MustCompile("START_DATE-59").Evaluate(rec.view()).date, JulianDay(2023, 12, 31));
  // Without a special case for blank, 0 + 1 would turn into day number 1, a date that was never
  // entered.
  EXPECT_EQ(MustCompile("START_DATE+1").Evaluate(Record().view()).date, 0);
  // The day comes first, so this is 1 February and not 2 January, and the two-digit year 99 is
  // taken as 1999.
  EXPECT_EQ(MustCompile("CTOD('1/2/99')").Evaluate(rec.view()).date, JulianDay(1999, 2, 1));
}

struct BoolCase {
  const char* expr;
  // Fields not named here stay blank, so with an empty list ACTIVE is false and SEQUENCE is 0.
  Values values;
  bool expected;
};

TEST(Expression, FiltersAndComparisons) {
  // The right side of "=" is the prefix, so 'Sm'=NAME fails where NAME='Sm' holds, and "<>" is the
  // opposite of "=", not of "==". .AND. binds tighter than .OR.: .T. .OR. .F. .AND. .F. is true,
  // but would be false if read from left to right. .NOT. covers a whole comparison, as in .NOT.
  // 1=2, but not a following .AND. term. Without parentheses DELETED is the field, not the
  // function.
  const BoolCase cases[] = {
      {"SEQUENCE>0", {{"SEQUENCE", "5"}}, true},
      {"SEQUENCE>0", {{"SEQUENCE", "0"}}, false},
      {"SEQUENCE>0", {}, false},  // blank is 0
      {"SEQUENCE>=5 .AND. SEQUENCE<=5", {{"SEQUENCE", "5"}}, true},
      {"SEQUENCE<5 .OR. SEQUENCE>5", {{"SEQUENCE", "5"}}, false},
      {"SEQUENCE<>5", {{"SEQUENCE", "5"}}, false},
      {"SEQUENCE#4", {{"SEQUENCE", "5"}}, true},
      {"SEQUENCE!=4", {{"SEQUENCE", "5"}}, true},
      {"-SEQUENCE<0", {{"SEQUENCE", "5"}}, true},
      // Strings: "=" is a prefix test, "==" exact but for trailing blanks.
      {"NAME='Sm'", {{"NAME", "Smith"}}, true},
      {"NAME=''", {{"NAME", "Smith"}}, true},
      {"NAME='Smith   '", {{"NAME", "Smith"}}, true},
      {"NAME='Smithy'", {{"NAME", "Smith"}}, false},
      {"'Sm'=NAME", {{"NAME", "Smith"}}, false},
      {"NAME=='Sm'", {{"NAME", "Smith"}}, false},
      {"NAME=='Smith'", {{"NAME", "Smith"}}, true},
      {"NAME<>'Sm'", {{"NAME", "Smith"}}, false},
      {"NAME<'Smiti'", {{"NAME", "Smith"}}, true},
      {"NAME>'Smith'", {{"NAME", "Smith"}}, false},
      {"NAME>='Smith'", {{"NAME", "Smith"}}, true},
      {"'\xE9'>'z'", {}, true},  // bytes compare unsigned
      {"'mit'$NAME", {{"NAME", "Smith"}}, true},
      {"'tim'$NAME", {{"NAME", "Smith"}}, false},
      // Dates and logicals.
      {"START_DATE<CTOD('01/01/2025')", {{"START_DATE", "20241231"}}, true},
      {"START_DATE=CTOD('31/12/2024')", {{"START_DATE", "20241231"}}, true},
      {"EMPTY(START_DATE)", {}, true},
      {"EMPTY(NAME) .AND. EMPTY(EMP_HID) .AND. EMPTY(ACTIVE)", {}, true},
      {"EMPTY(NAME)", {{"NAME", "x"}}, false},
      {"ACTIVE", {{"ACTIVE", "T"}}, true},
      {"ACTIVE", {{"ACTIVE", "t"}}, true},
      {"ACTIVE", {{"ACTIVE", "Y"}}, true},
      {"ACTIVE", {{"ACTIVE", "y"}}, true},
      {"ACTIVE", {{"ACTIVE", "F"}}, false},
      {"ACTIVE", {{"ACTIVE", "?"}}, false},
      {"ACTIVE", {}, false},
      {"ACTIVE=.T.", {{"ACTIVE", "T"}}, true},
      {"!ACTIVE", {{"ACTIVE", "T"}}, false},
      {".NOT. ACTIVE .AND. .F.", {{"ACTIVE", "F"}}, false},
      {".T. .OR. .F. .AND. .F.", {}, true},
      {"(.T. .OR. .F.) .AND. .F.", {}, false},
      {".NOT. 1=2", {}, true},
      {".y. .and. .not. .n.", {}, true},
      {"DELETED='X'", {{"DELETED", "X"}}, true},  // a field named like the function
      {"IIF(ACTIVE,SEQUENCE>1,.F.)", {{"ACTIVE", "T"}, {"SEQUENCE", "2"}}, true},
  };
  for (const BoolCase& c : cases) {
    SCOPED_TRACE(c.expr);
    const Expression e = MustCompile(c.expr);
    ASSERT_EQ(e.type(), ValueType::kLogical);
    EXPECT_EQ(e.width(), 1);
    const Record rec(c.values);
    // Filters can take the short way through EvaluateLogical() or the general one through
    // Evaluate(); both must agree.
    EXPECT_EQ(e.EvaluateLogical(rec.view()), c.expected);
    EXPECT_EQ(e.Evaluate(rec.view()).logical, c.expected);
  }
}

TEST(Expression, NoDataReadsAsABlankRecord) {
  // A view with fields but a null data pointer, so evaluation has to supply the blanks itself
  // instead of reading the record.
  const RecordView none{&Fields(), nullptr};
  // A blank number prints as 0 while a blank date prints as eight blanks, so the expected text is
  // nine blanks, a 0 and eight more blanks.
  EXPECT_EQ(MustCompile("STR(EMP_HID,10)+DTOS(START_DATE)").Evaluate(none).str,
            "         0        ");
  // The binary field has to read as 0 here. Treating it as four blank bytes would give 0x20202020,
  // which is 538976288.
  EXPECT_EQ(MustCompile("COUNTER+1").Evaluate(none).num, 1);
  // The deletion flag is part of the missing data too, and has to read as "not deleted".
  EXPECT_TRUE(MustCompile("EMPTY(NAME) .AND. .NOT. DELETED()").EvaluateLogical(none));
  std::string key;
  MustCompile("START_DATE").EvaluateKey(none, &key);
  EXPECT_EQ(key, DateKey(0));
}

TEST(Expression, DeletedFlag) {
  const Expression e = MustCompile(".NOT. DELETED()");
  EXPECT_TRUE(e.EvaluateLogical(Record({}, false).view()));
  EXPECT_FALSE(e.EvaluateLogical(Record({}, true).view()));
  // Asking a character expression for a logical value gives false; it does not convert the text or
  // fail.
  EXPECT_FALSE(MustCompile("NAME").EvaluateLogical(Record().view()));  // not logical
}

// --- Keys ---------------------------------------------------------------------

TEST(Expression, KeysAreTheValueBytes) {
  const Record rec(kEmployee);
  // One expression or more for each of the four value types, among them a composite key, so both
  // the text keys and the encoded ones go through the same checks.
  for (const char* text : {"STR(EMP_HID,10)+DTOS(START_DATE)", "UPPER(SURNAME)", "EMP_HID",
                           "START_DATE", "ACTIVE", "RATE"}) {
    SCOPED_TRACE(text);
    const Expression e = MustCompile(text);
    // Starts with old content to show that EvaluateKey() replaces the string and does not append
    // to it.
    std::string key = "left over";
    e.EvaluateKey(rec.view(), &key);
    EXPECT_EQ(key.size(), size_t(e.key_length()));
    // A key can be made directly with EvaluateKey(), or by evaluating first and passing the value
    // to ValueToKey(). The bytes must be the same, or a value computed apart would not find its
    // entry in an index.
    EXPECT_EQ(key, ValueToKey(e.Evaluate(rec.view()), e.key_length()));
  }
  std::string key;
  MustCompile("EMP_HID").EvaluateKey(rec.view(), &key);
  EXPECT_EQ(key, coding::EncodeNumberKey(42));
  MustCompile("START_DATE").EvaluateKey(rec.view(), &key);
  EXPECT_EQ(key, DateKey(JulianDay(2024, 1, 31)));
  MustCompile("ACTIVE").EvaluateKey(rec.view(), &key);
  EXPECT_EQ(key, "T");
}

TEST(Expression, ValueToKey) {
  // The type is left alone because a new Value is a character value, as the blank padding in the
  // first check shows.
  Value c;
  c.str = "abc";
  EXPECT_EQ(ValueToKey(c, 5), "abc  ");
  // A character value longer than the key is cut at the end without an error, down to an empty key
  // for length 0.
  EXPECT_EQ(ValueToKey(c, 2), "ab");
  EXPECT_EQ(ValueToKey(c, 0), "");
  Value n;
  n.type = ValueType::kNumber;
  n.num = -1.5;
  EXPECT_EQ(ValueToKey(n, 8), coding::EncodeNumberKey(-1.5));
  EXPECT_EQ(ValueToKey(n, 8), NumberKey(-1.5));
  Value d;
  d.type = ValueType::kDate;
  EXPECT_EQ(ValueToKey(d, 8), DateKey(0));  // blank date
  d.date = 2451545;
  // Dates share the encoding of numbers: the day number is encoded as a double, so date keys also
  // sort by their bytes.
  EXPECT_EQ(ValueToKey(d, 8), coding::EncodeNumberKey(2451545.0));
  Value l;
  l.type = ValueType::kLogical;
  EXPECT_EQ(ValueToKey(l, 1), "F");
  l.logical = true;
  // The length is passed explicitly because a string built from the literal alone would end before
  // the zero byte. It shows that a logical key is padded with zero bytes, not with blanks.
  EXPECT_EQ(ValueToKey(l, 2), std::string("T\0", 2));
  EXPECT_EQ(KeyPadByte(ValueType::kChar), ' ');
  EXPECT_EQ(KeyPadByte(ValueType::kNumber), '\0');
  EXPECT_EQ(KeyPadByte(ValueType::kDate), '\0');
  // Number keys sort as the numbers do.
  EXPECT_LT(NumberKey(-2), NumberKey(-1));
  // Strings compare byte by byte as unsigned values, so these checks cover the order in which the
  // raw keys would sort. The step across zero matters because the plain bits of a negative double
  // do not sort below those of zero.
  EXPECT_LT(NumberKey(-1), NumberKey(0));
  EXPECT_LT(NumberKey(0), NumberKey(0.5));
  // A blank date sorts before the real ones, as its day number is 0.
  EXPECT_LT(DateKey(0), DateKey(2451545));
  EXPECT_LT(DateKey(2451545), DateKey(2451546));
}

// --- The compiled object --------------------------------------------------------

TEST(Expression, Metadata) {
  const Expression e = MustCompile("STR(EMP_HID,10)+DTOS(start_date)+STR(EMP_HID,3)");
  EXPECT_EQ(e.text(), "STR(EMP_HID,10)+DTOS(start_date)+STR(EMP_HID,3)");
  // Holds indices into the field list. EMP_HID is used twice but listed once, and start_date is
  // found in spite of its case.
  EXPECT_EQ(e.fields_used(), (std::vector<int>{0, 1}));
  // The number of record bytes the expression needs, counted from the flag byte to the end of the
  // furthest field used: 1 + 10 + 8 = 19.
  EXPECT_EQ(e.record_extent(), 1 + 10 + 8);
  EXPECT_EQ(MustCompile("COUNTER").record_extent(), Fields().back().offset + 4);
  // With no field in use the extent is still 1, for the flag byte.
  EXPECT_EQ(MustCompile("1+2").record_extent(), 1);

  // An Expression that was never compiled must be usable: it evaluates to an empty character value
  // and is false as a filter.
  const Expression empty;
  EXPECT_EQ(empty.type(), ValueType::kChar);
  EXPECT_EQ(empty.width(), 0);
  EXPECT_EQ(empty.text(), "");
  EXPECT_EQ(empty.Evaluate(Record().view()).str, "");
  EXPECT_FALSE(empty.EvaluateLogical(Record().view()));
}

TEST(Expression, CopiesEvaluateAlikeAndFailureLeavesOutputAlone) {
  Expression e = MustCompile("UPPER(NAME)");
  // Taken before the failing Compile() call below, so the test can check both the copy and the
  // object that call was given as output.
  const Expression copy = e;
  // Compile() must write to its output only on success, so a caller can try a new text and still
  // keep the working expression if it is refused.
  EXPECT_FALSE(Expression::Compile("NAME+", Fields(), &e).ok());
  EXPECT_EQ(e.text(), "UPPER(NAME)");
  const Record rec(Values{{"NAME", "abc"}});
  EXPECT_EQ(copy.Evaluate(rec.view()).str, Pad("ABC", 20));
  EXPECT_EQ(e.Evaluate(rec.view()).str, Pad("ABC", 20));
}

TEST(Expression, EvaluateReusesTheOutput) {
  const Expression e = MustCompile("STR(EMP_HID,10)+DTOS(START_DATE)");
  // One Value serves all the calls below, as in a scan over many records, so nothing from an
  // earlier result may show through in a later one.
  Value v;
  Record rec({{"EMP_HID", "1"}, {"START_DATE", "19991231"}});
  e.Evaluate(rec.view(), &v);
  EXPECT_EQ(v.str, "         119991231");
  // Set() changes the bytes in place, and the next view() sees them. The number now fills all ten
  // places, so a blank left over from the first result would be noticed.
  rec.Set("EMP_HID", "2000000000");
  rec.Set("START_DATE", "20000101");
  e.Evaluate(rec.view(), &v);
  EXPECT_EQ(v.str, "200000000020000101");
  const Expression n = MustCompile("EMP_HID");
  n.Evaluate(rec.view(), &v);
  EXPECT_EQ(v.type, ValueType::kNumber);
  EXPECT_EQ(v.num, 2000000000);
  // Switching to a numeric result has to clear the old text as well as change the type.
  EXPECT_EQ(v.str, "");
}

// --- Errors -----------------------------------------------------------------------

struct ErrorCase {
  // A std::string rather than a literal pointer because one case is built at run time, from 400
  // nines.
  std::string expr;
  std::string message;  // the whole text of the Status
};

TEST(Expression, ErrorsSayWhatWasExpectedAndWhere) {
  // Columns count from 1, and a problem past the last character is reported as "at the end". A
  // type mismatch points at the operator, a wrong argument count at the function name and a wrong
  // argument at that argument; mismatched IIF() branches point at the second one, column 14 in the
  // example. Comparisons do not chain, so 1 = 2 = 3 stops at the second "=". The 400 nines go past
  // the range of a double.
  const ErrorCase cases[] = {
      {"", "empty expression at the end of ''"},
      {"   ", "empty expression at column 1 of '   '"},
      {"FOO", "unknown field 'FOO' at column 1 of 'FOO'"},
      {"STR(FOO,10)", "unknown field 'FOO' at column 5 of 'STR(FOO,10)'"},
      {"X->", "expected a field name after '->', found nothing at the end of 'X->'"},
      {"NOTES", "field 'NOTES' of type M cannot be used in an expression at column 1 of 'NOTES'"},
      {"STR(EMP_HID,10", "expected ',' or ')', found nothing at the end of 'STR(EMP_HID,10'"},
      {"(EMP_HID", "expected ')', found nothing at the end of '(EMP_HID'"},
      {"EMP_HID EMP_HID",
       "expected an operator or the end, found 'EMP_HID' at column 9 of 'EMP_HID EMP_HID'"},
      {"EMP_HID+",
       "expected a field, a constant, a function or '(', found nothing at the end"
       " of 'EMP_HID+'"},
      {"EMP_HID+SURNAME",
       "'+' needs C + C, N + N, D + N or N + D; found N + C at column 8 of 'EMP_HID+SURNAME'"},
      {"SURNAME-1",
       "'-' needs C - C, N - N, D - N or D - D; found C - N at column 8 of "
       "'SURNAME-1'"},
      {"1-START_DATE",
       "'-' needs C - C, N - N, D - N or D - D; found N - D at column 2 of "
       "'1-START_DATE'"},
      {"START_DATE+START_DATE",
       "'+' needs C + C, N + N, D + N or N + D; found D + D at column "
       "11 of 'START_DATE+START_DATE'"},
      {"NAME*2", "'*' needs numbers on both sides at column 5 of 'NAME*2'"},
      {"-NAME", "unary '-' needs a number at column 1 of '-NAME'"},
      {"NAME=1", "cannot compare C with N at column 5 of 'NAME=1'"},
      {"1$2", "'$' needs character values on both sides at column 2 of '1$2'"},
      {"EMP_HID .AND. .T.",
       ".AND. needs logical values on both sides at column 9 of "
       "'EMP_HID .AND. .T.'"},
      {".F. .OR. 1", ".OR. needs logical values on both sides at column 5 of '.F. .OR. 1'"},
      {".NOT. NAME", ".NOT. needs a logical value at column 1 of '.NOT. NAME'"},
      {"FOO(1)", "unknown function 'FOO' at column 1 of 'FOO(1)'"},
      {"STR()", "STR() takes 1 to 3 arguments, found 0 at column 1 of 'STR()'"},
      {"SUBSTR(NAME)", "SUBSTR() takes 2 to 3 arguments, found 1 at column 1 of 'SUBSTR(NAME)'"},
      {"DTOS(START_DATE,1)",
       "DTOS() takes 1 argument, found 2 at column 1 of "
       "'DTOS(START_DATE,1)'"},
      {"DELETED(1)", "DELETED() takes 0 arguments, found 1 at column 1 of 'DELETED(1)'"},
      {"STR(SURNAME)",
       "STR() needs a number (N) as argument 1, found C at column 5 of "
       "'STR(SURNAME)'"},
      {"STR(EMP_HID,SEQUENCE)",
       "STR() needs a number constant as argument 2, found N at "
       "column 13 of 'STR(EMP_HID,SEQUENCE)'"},
      {"STR(EMP_HID,0)", "STR() length must be 1 to 255 at column 13 of 'STR(EMP_HID,0)'"},
      {"STR(EMP_HID,256)", "STR() length must be 1 to 255 at column 13 of 'STR(EMP_HID,256)'"},
      {"STR(EMP_HID,10,-1)",
       "STR() decimals must be 0 to 18 at column 16 of "
       "'STR(EMP_HID,10,-1)'"},
      {"DTOS(EMP_HID)",
       "DTOS() needs a date (D) as argument 1, found N at column 6 of "
       "'DTOS(EMP_HID)'"},
      {"IIF(ACTIVE,1,'a')",
       "IIF() branches must have one type; found N and C at column 14 of "
       "'IIF(ACTIVE,1,'a')'"},
      {"IIF(1,2,3)",
       "IIF() needs a logical value (L) as argument 1, found N at column 5 of "
       "'IIF(1,2,3)'"},
      {"SPACE(70000)", "SPACE() length must be 0 to 65535 at column 7 of 'SPACE(70000)'"},
      {"'abc", "unterminated string at column 1 of ''abc'"},
      {"NAME='abc\"", "unterminated string at column 6 of 'NAME='abc\"'"},
      {"EMP_HID @ 1", "unexpected character '@' at column 9 of 'EMP_HID @ 1'"},
      {"EMP_HID\x01", "unexpected character 0x01 at column 8 of 'EMP_HID\x01'"},
      {"NAME=\xE9", "unexpected character 0xE9 at column 6 of 'NAME=\xE9'"},
      {".X.", "expected .T., .F., .AND., .OR. or .NOT. at column 1 of '.X.'"},
      {"ACTIVE .AN ACTIVE",
       "expected .T., .F., .AND., .OR. or .NOT. at column 8 of "
       "'ACTIVE .AN ACTIVE'"},
      {"1..2", "expected .T., .F., .AND., .OR. or .NOT. at column 2 of '1..2'"},
      {"1,2", "expected an operator or the end, found ',' at column 2 of '1,2'"},
      {"NAME=)",
       "expected a field, a constant, a function or '(', found ')' at column 6 of "
       "'NAME=)'"},
      {"1 = 2 = 3", "expected an operator or the end, found '=' at column 7 of '1 = 2 = 3'"},
      {std::string(400, '9'), "number out of range at column 1 of '" + std::string(400, '9') + "'"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.expr);
    Expression e;
    const Status st = Expression::Compile(c.expr, Fields(), &e);
    EXPECT_EQ(st.code(), ErrorCode::kBadExpression);
    EXPECT_EQ(st.text(), c.message);
    // The error comes from a text and not from a table or index, so the file part of the Status
    // stays empty.
    EXPECT_EQ(st.file(), "");
  }
}

TEST(Expression, DepthAndWidthLimits) {
  // Cuts the message before its position, which would otherwise repeat the whole source text, here
  // hundreds of characters or more.
  const auto text = [](const Status& st) { return st.text().substr(0, st.text().find(" at ")); };
  Expression e;
  EXPECT_EQ(
      text(Expression::Compile(std::string(150, '(') + "1" + std::string(150, ')'), Fields(), &e)),
      "expression nested too deeply");
  // A run of unary minus signs nests just as parentheses do and needs the same limit.
  EXPECT_EQ(text(Expression::Compile(std::string(150, '-') + "1", Fields(), &e)),
            "expression nested too deeply");
  std::string chain = "1";
  // 300 additions are refused although nothing in the text is nested. The 150 additions at the end
  // of this test still pass, so the limit lies somewhere between the two.
  for (int i = 0; i < 300; ++i) chain += "+1";
  EXPECT_EQ(text(Expression::Compile(chain, Fields(), &e)), "expression too complex");
  std::string wide = "SPACE(60000)";
  EXPECT_TRUE(Expression::Compile(wide, Fields(), &e).ok());
  // Each half is allowed by itself, but joined they would be 120000 bytes wide. The width is known
  // while compiling, so this fails before a record is read.
  EXPECT_EQ(text(Expression::Compile(wide + "+" + wide, Fields(), &e)),
            "character result wider than 65535 bytes");
  // Within the limits, a deep expression compiles and evaluates.
  std::string ok = "1";
  for (int i = 0; i < 150; ++i) ok += "+1";
  ASSERT_TRUE(Expression::Compile(ok, Fields(), &e).ok());
  // The first 1 and 150 more make 151.
  EXPECT_EQ(e.Evaluate(Record().view()).num, 151);
}

// --- Fuzz -------------------------------------------------------------------------

// Random texts, from token soup and from raw bytes, must compile or fail with
// kBadExpression; whatever compiles evaluates to a value of its own type and
// width (ASan and UBSan watch the rest).
TEST(Expression, RandomTextsNeverCrash) {
  // Function names carry their opening parenthesis so that random joins often form the start of a
  // call. The lone quotes, brackets and dots and the byte 0xE9 are there to upset the scanner.
  // Nothing separates the pieces, so NAME twice in a row reads as one unknown name.
  static const char* const kPieces[] = {
      "EMP_HID", "START_DATE", "NAME",   "SURNAME",  "ACTIVE", "RATE",   "COUNTER",   "NOTES",
      "X->",     "STR(",       "DTOS(",  "DTOC(",    "CTOD(",  "UPPER(", "SUBSTR(",   "LEFT(",
      "RIGHT(",  "TRIM(",      "LTRIM(", "ALLTRIM(", "VAL(",   "IIF(",   "DELETED()", "EMPTY(",
      "SPACE(",  "LEN(",       "YEAR(",  "(",        ")",      ",",      "+",         "-",
      "*",       "/",          "=",      "==",       "<>",     "#",      "<",         ">=",
      "$",       "!",          ".T.",    ".F.",      ".AND.",  ".OR.",   ".NOT.",     "'ab'",
      "\"\"",    "0",          "1",      "10",       "-3",     "2.5",    "255",       " ",
      ".",       "'",          "[",      "]",        "->",     "\xE9"};
  // The seed is fixed and the standard defines the output of mt19937, so a failing round can be
  // repeated.
  std::mt19937 rng(20240131);
  const Record rec(kEmployee);
  int compiled = 0;
  for (int round = 0; round < 30000; ++round) {
    std::string text;
    // 0 to 11 pieces; 0 gives the empty text, which must be refused like any other bad one.
    const int n = int(rng() % 12);
    // Every fourth round uses raw bytes, up to 22 of them, with zero bytes and values above 127
    // included.
    if (round % 4 == 3) {
      for (int i = 0; i < n * 2; ++i) text.push_back(char(rng() % 256));
    } else {
      for (int i = 0; i < n; ++i) text += kPieces[rng() % std::size(kPieces)];
    }
    Expression e;
    const Status st = Expression::Compile(text, Fields(), &e);
    if (!st.ok()) {
      ASSERT_EQ(st.code(), ErrorCode::kBadExpression) << text;
      ASSERT_FALSE(st.text().empty()) << text;
      continue;
    }
    ++compiled;
    const Value v = e.Evaluate(rec.view());
    ASSERT_EQ(v.type, e.type()) << text;
    if (v.type == ValueType::kChar) {
      ASSERT_EQ(v.str.size(), size_t(e.width())) << text;
    }
    std::string key;
    e.EvaluateKey(rec.view(), &key);
    ASSERT_EQ(key.size(), size_t(e.key_length())) << text;
    // Called whatever the type is and with the result ignored: it only has to return, also for
    // expressions that are not logical.
    e.EvaluateLogical(rec.view());
  }
  // Without this check the test would still pass if nearly all the texts were refused, and
  // evaluation would hardly be tried.
  EXPECT_GT(compiled, 300);  // the soup reaches the evaluator, not just the parser
}

// A random well-typed expression of type `want` ('C', 'N', 'D' or 'L').
std::string RandomExpr(std::mt19937& rng, char want, int depth) {
  auto pick = [&rng](std::initializer_list<const char*> xs) {
    return std::string(xs.begin()[rng() % xs.size()]);
  };
  // Depth 0 forces a leaf, which ends the recursion. Above that, one call in three stops early, so
  // short and long expressions are mixed.
  const bool leaf = depth <= 0 || rng() % 3 == 0;
  auto sub = [&](char t) { return RandomExpr(rng, t, depth - 1); };
  switch (want) {
    case 'C':
      if (leaf) return pick({"NAME", "SURNAME", "ADDR_TYPE", "SIGNATURE", "'x y '", "\"\""});
      switch (rng() % 10) {
        case 0:
          // Length and decimals are fixed texts because STR() accepts only constants there.
          // ",18,18" uses the largest number of decimals allowed, and ",1" often leads to
          // overflow.
          return "STR(" + sub('N') + pick({"", ",10", ",5,2", ",1", ",18,18"}) + ")";
        case 1:
          return "DTOS(" + sub('D') + ")";
        case 2:
          return pick({"UPPER(", "LOWER(", "TRIM(", "LTRIM(", "ALLTRIM("}) + sub('C') + ")";
        case 3:
          // The start is a computed number, so it can be zero, negative or far past the end of the
          // text, and ",-1" adds a negative length. All of these must evaluate without an error.
          return "SUBSTR(" + sub('C') + "," + sub('N') + pick({"", ",3", ",-1"}) + ")";
        case 4:
          return pick({"LEFT(", "RIGHT("}) + sub('C') + "," + sub('N') + ")";
        case 5:
          return "IIF(" + sub('L') + "," + sub('C') + "," + sub('C') + ")";
        case 6:
          return sub('C') + "-" + sub('C');
        case 7:
          return "DTOC(" + sub('D') + ")";
        default:
          return sub('C') + "+" + sub('C');
      }
    case 'N':
      if (leaf) return pick({"EMP_HID", "RATE", "AMOUNT", "COUNTER", "0", "-2.5", "1000"});
      switch (rng() % 8) {
        case 0:
          return "VAL(" + sub('C') + ")";
        case 1:
          return "LEN(" + sub('C') + ")";
        case 2:
          return pick({"YEAR(", "MONTH(", "DAY("}) + sub('D') + ")";
        case 3:
          // The parentheses are needed for the types: put after "1000-", a bare
          // START_DATE-START_DATE would be read as a number minus a date, which the compiler
          // refuses.
          return "(" + sub('D') + "-" + sub('D') + ")";
        case 4:
          return "-(" + sub('N') + ")";
        default:
          // Reached for 4 to 7, so half of the inner nodes are arithmetic. Division may well meet
          // a zero, which has to give 0.
          return "(" + sub('N') + pick({"+", "-", "*", "/"}) + sub('N') + ")";
      }
    case 'D':
      if (leaf) return pick({"START_DATE", "CTOD('29/02/2024')", "CTOD('')"});
      switch (rng() % 3) {
        case 0:
          return "(" + sub('D') + pick({"+", "-"}) + sub('N') + ")";
        case 1:
          return "IIF(" + sub('L') + "," + sub('D') + "," + sub('D') + ")";
        default:
          return "CTOD(" + sub('C') + ")";
      }
    default:
      if (leaf) return pick({"ACTIVE", ".T.", "DELETED()", "EMPTY(NAME)"});
      switch (rng() % 5) {
        case 0:
          return ".NOT. " + sub('L');
        case 1:
          return "(" + sub('L') + pick({" .AND. ", " .OR. "}) + sub('L') + ")";
        case 2:
          // Needs no parentheses: the operands are never bare comparisons, so no chain like 1 = 2
          // = 3 can arise, and the places that use a logical part accept a comparison as it is.
          return sub('C') + pick({"=", "==", "<>", "<", ">=", "$"}) + sub('C');
        case 3:
          return sub('D') + pick({"=", "#", "<=", ">"}) + sub('D');
        default:
          return sub('N') + pick({"=", "!=", "<", ">"}) + sub('N');
      }
  }
}

TEST(Expression, RandomWellTypedExpressionsCompileAndEvaluate) {
  std::mt19937 rng(7);
  // The blank record takes the same expressions through empty texts, zero numbers and blank dates.
  const Record full(kEmployee), blank;
  for (int round = 0; round < 5000; ++round) {
    // Takes the four types in turn, 1250 rounds each.
    const char want = "CNDL"[round % 4];
    const std::string text = RandomExpr(rng, want, 4);
    Expression e;
    const Status st = Expression::Compile(text, Fields(), &e);
    // Unlike in the test with random texts, a refusal is a failure here, since the generator makes
    // only well-typed expressions. Depth 4 keeps them within the limits on nesting and size.
    ASSERT_TRUE(st.ok()) << st.ToString();
    // Relies on ValueType listing character, number, date and logical in this order; reordering
    // the enum breaks the check.
    ASSERT_EQ("CNDL"[int(e.type())], want) << text;
    for (const Record* rec : {&full, &blank}) {
      const Value v = e.Evaluate(rec->view());
      if (v.type == ValueType::kChar) {
        // The width belongs to the expression, so it has to hold for the full record and for the
        // blank one.
        ASSERT_EQ(v.str.size(), size_t(e.width())) << text;
      }
      std::string key;
      e.EvaluateKey(rec->view(), &key);
      ASSERT_EQ(key, ValueToKey(v, e.key_length())) << text;
    }
  }
}

}  // namespace
}  // namespace xbase
