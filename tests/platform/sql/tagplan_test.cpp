// Tag shapes, plan choice and scope keys.
#include "sql/internal/tagplan.h"

#include <gtest/gtest.h>

namespace sql::internal {
namespace {

// Follows an index tag from its key expression to the range of keys a scan reads. UsableTags turns
// tags into shapes, ChoosePlan matches constraints to the leading parts of a shape, EncodePlan and
// DecodeTerms carry the plan as text, and BuildKeys turns the values into a low and a high key.
// Tags are made by hand with Tag, so no index file is needed. Constraints name a column by its
// position in this field list, while plan terms name a part of the key, so reordering the fields
// changes the cases.
std::vector<xbase::FieldDef> Fields() {
  std::vector<xbase::FieldDef> f;
  EXPECT_TRUE(xbase::ParseFieldList("EMP_HID,Numeric,10;START_DATE,Date;NAME,Char,6;"
                                    "RATE,Numeric,8,2;TRANS_HID,Numeric,10;",
                                    &f)
                  .ok());
  return f;
}

xbase::TagInfo Tag(const char* name, const char* expr, xbase::ValueType type, int len) {
  xbase::TagInfo t;
  t.name = name;
  t.key_expr = expr;
  t.key_type = type;
  t.key_length = len;
  return t;
}

TEST(TagShapeTest, OnlyUsableShapesAreKept) {
  using VT = xbase::ValueType;
  // Lengths must add up from the fields: B is 10 + 8 = 18, and D is 16 because STR without a
  // length gives 10, plus 6 for NAME. C is refused since its keys hold upper-cased text and not
  // the stored value.
  std::vector<xbase::TagInfo> tags = {
      Tag("A", "EMP_HID", VT::kNumber, 8),
      Tag("B", "STR(EMP_HID,10)+DTOS(START_DATE)", VT::kChar, 18),
      Tag("C", "UPPER(NAME)", VT::kChar, 6),
      Tag("D", "str(emp_hid) + name", VT::kChar, 16),
      Tag("E", "STR(RATE,8)", VT::kChar, 8),            // decimals: STR would round
      Tag("F", "STR(EMP_HID,10)+NAME", VT::kChar, 99),  // length does not add up
      Tag("G", "DTOS(START_DATE)", VT::kChar, 8),
      Tag("H", "NAME", VT::kChar, 6),
      Tag("I", "EMP_HID", VT::kNumber, 8),
      Tag("J", "EMP_HID", VT::kNumber, 8),
      Tag("K", "EMP_HID", VT::kNumber, 8),
      Tag("L", "T->START_DATE", VT::kDate, 8),
  };
  // Tags I, J and K match A except for one property each, so that property alone rules them out. A
  // unique or filtered tag can lack records, and a lookup through it would miss rows.
  tags[8].unique = true;
  tags[9].descending = true;
  tags[10].for_expr = "EMP_HID > 0";
  std::vector<std::string> names;
  for (const TagShape& s : UsableTags(tags, Fields())) names.push_back(s.tag);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "D", "G", "H", "L"}));
}

TEST(PlanTest, PicksTheTagThatCoversMostParts) {
  using VT = xbase::ValueType;
  const auto shapes = UsableTags({Tag("BYDATE", "STR(EMP_HID,10)+DTOS(START_DATE)", VT::kChar, 18),
                                  Tag("BYHID", "STR(EMP_HID,10)+STR(TRANS_HID,10)", VT::kChar, 20),
                                  Tag("NAME", "NAME", VT::kChar, 6)},
                                 Fields());
  ASSERT_EQ(shapes.size(), 3u);
  struct Case {
    std::vector<Constraint> cons;
    const char* idx;  // "" for a full scan
  };
  // A plan reads as the tag name, then a part number and operator for each term, with g for >=.
  // Column 4 is part 1 of BYHID, so {0=, 4=} gives "BYHID 0=1=". With EMP_HID alone both tags
  // cover one part and the first listed wins. The order of the constraints does not matter, and a
  // repeated equality is used once.
  const Case cases[] = {
      {{{0, Op::kEq}}, "BYDATE 0="},
      {{{0, Op::kEq}, {1, Op::kGe}, {1, Op::kLt}}, "BYDATE 0=1g1<"},
      {{{1, Op::kGe}, {0, Op::kEq}}, "BYDATE 0=1g"},
      {{{0, Op::kEq}, {4, Op::kEq}}, "BYHID 0=1="},
      {{{4, Op::kEq}}, ""},  // not a leading part
      {{{1, Op::kEq}}, ""},
      {{{2, Op::kGt}}, "NAME 0>"},
      {{{2, Op::kEq}, {2, Op::kEq}}, "NAME 0="},
      {{}, ""},
  };
  for (const Case& c : cases) {
    const Plan p = ChoosePlan(shapes, c.cons, 10000);
    EXPECT_EQ(EncodePlan(shapes, p), c.idx);
    // A negative tag means a full scan, which has no terms to decode.
    if (p.tag < 0) continue;
    EXPECT_LT(p.cost, 10000) << c.idx;
    std::vector<PlanTerm> terms;
    ASSERT_TRUE(DecodeTerms(EncodePlan(shapes, p).c_str(), &terms));
    ASSERT_EQ(terms.size(), p.terms.size());
    // Only part and operator are compared, as the text holds nothing else about a term.
    for (size_t k = 0; k < terms.size(); ++k) {
      EXPECT_EQ(terms[k].part, p.terms[k].part);
      EXPECT_EQ(terms[k].op, p.terms[k].op);
    }
  }
  std::vector<PlanTerm> terms;
  // Decoding must refuse text without terms, an unknown operator and a null pointer, and not
  // return a partial plan.
  EXPECT_FALSE(DecodeTerms("junk", &terms));
  EXPECT_FALSE(DecodeTerms("TAG 0?", &terms));
  EXPECT_FALSE(DecodeTerms(nullptr, &terms));
}

// An equality on a tag's key is cheaper than scanning at any size, down to a code
// table of a few rows (scanned, it would be joined first and every row of it
// tested), and keeps few rows, so the big table's lookups come outside it.
TEST(PlanTest, AnEqualityLookupBeatsAScanAtEverySize) {
  using VT = xbase::ValueType;
  const auto shapes = UsableTags({Tag("NAME", "NAME", VT::kChar, 6)}, Fields());
  ASSERT_EQ(shapes.size(), 1u);
  for (double rows : {4.0, 20.0, 1000.0, 500000.0}) {
    SCOPED_TRACE(rows);
    const Plan eq = ChoosePlan(shapes, {{2, Op::kEq}}, rows);
    EXPECT_EQ(EncodePlan(shapes, eq), "NAME 0=");
    // The bound is tightest for the smallest table: with 4 rows the cost must stay under 5.
    EXPECT_LT(eq.cost, rows + 1);
    EXPECT_LE(eq.rows, 10);
    // A range keeps more rows than an equality.
    const Plan range = ChoosePlan(shapes, {{2, Op::kGe}, {2, Op::kLe}}, rows);
    // A range may lose to a full scan, and then there is no tag plan to compare.
    if (range.tag >= 0) {
      EXPECT_GE(range.rows, eq.rows);
    }
  }
}

// The kinds differ in what the scan may do: kScope reads from lo to hi, kEmpty means no record can
// match, and kFullScan means the tag cannot answer and the condition is left to a scan. The bounds
// count only for kScope.
struct KeyCase {
  const char* name;
  std::vector<PlanTerm> terms;
  std::vector<SqlValue> values;
  ScanKeys::Kind kind;
  std::string lo = "", hi = "";  // text scopes; numeric ones compare num
  double nlo = 0, nhi = 0;
};

TEST(KeysTest, ValuesBecomeScopes) {
  using VT = xbase::ValueType;
  const auto shapes =
      UsableTags({Tag("BYDATE", "STR(EMP_HID,10)+DTOS(START_DATE)", VT::kChar, 18),
                  Tag("NAME", "NAME", VT::kChar, 6), Tag("HID", "EMP_HID", VT::kNumber, 8),
                  Tag("DATE", "START_DATE", VT::kDate, 8)},
                 Fields());
  ASSERT_EQ(shapes.size(), 4u);
  const double inf = std::numeric_limits<double>::infinity();
  // Date keys are numbers, here a Julian day, unlike the DTOS text inside the composite key.
  const int32_t d10 = xbase::JulianDay(2024, 1, 10);
  const auto eq = [](int part) { return PlanTerm{0, part, Op::kEq}; };
  // An equality gives the same low and high key, so both ends are included. A strict > or <
  // therefore gets a scope that still holds the bound itself: a scope may be wider than the
  // condition but must not lose a match.
  const PlanTerm ge1{0, 1, Op::kGe}, le1{0, 1, Op::kLe}, gt0{0, 0, Op::kGt}, lt0{0, 0, Op::kLt};
  // STR pads the id to ten places, so 7 becomes nine spaces and a 7. With only a lower date, the
  // high key stops after the id and, as a leading part, covers each later date of that id. NULL
  // equals nothing, hence kEmpty. 12345678901 has eleven digits and does not fit the field, so it
  // falls back to a full scan.
  const KeyCase composite[] = {
      {"id", {eq(0)}, {int64_t{7}}, ScanKeys::kScope, "         7", "         7"},
      {"id as text", {eq(0)}, {std::string(" 7 ")}, ScanKeys::kScope, "         7", "         7"},
      {"id and from",
       {eq(0), ge1},
       {int64_t{7}, std::string("2024-01-10")},
       ScanKeys::kScope,
       "         720240110",
       "         7"},
      {"id and range",
       {eq(0), ge1, le1},
       {7.0, std::string("2024-01-10"), std::string("2024-01-19")},
       ScanKeys::kScope,
       "         720240110",
       "         720240119"},
      {"empty range",
       {eq(0), ge1, le1},
       {int64_t{7}, std::string("2024-02-01"), std::string("2024-01-19")},
       ScanKeys::kEmpty},
      {"null id", {eq(0)}, {std::monostate()}, ScanKeys::kEmpty},
      {"fraction", {eq(0)}, {7.5}, ScanKeys::kFullScan},
      {"too wide", {eq(0)}, {int64_t{12345678901}}, ScanKeys::kFullScan},
      {"word", {eq(0)}, {std::string("seven")}, ScanKeys::kFullScan},
      {"odd date", {eq(0), ge1}, {int64_t{7}, std::string("2024-1-10")}, ScanKeys::kFullScan},
  };
  for (const KeyCase& c : composite) {
    SCOPED_TRACE(c.name);
    ScanKeys k = BuildKeys(shapes[0], c.terms, c.values);
    ASSERT_EQ(k.kind, c.kind);
    if (k.kind != ScanKeys::kScope) continue;
    EXPECT_EQ(k.lo.str, c.lo);
    EXPECT_EQ(k.hi.str, c.hi);
  }
  // Text is converted to the table's code page and padded: Zoë becomes three bytes and three
  // spaces. Seven characters cannot be stored in six, so nothing matches. An accented bound needs
  // a full scan because order in the code page can differ from SQL's order, though equality is
  // unaffected.
  const KeyCase text[] = {
      {"exact", {eq(0)}, {std::string("Zoë")}, ScanKeys::kScope, "Zo\xEB   ", "Zo\xEB   "},
      {"longer than the field", {eq(0)}, {std::string("ABCDEFG")}, ScanKeys::kEmpty},
      {"not in the code page", {eq(0)}, {std::string("\xE2\x9C\x93")}, ScanKeys::kEmpty},
      {"number", {eq(0)}, {int64_t{5}}, ScanKeys::kFullScan},
      {"from", {gt0}, {std::string("M")}, ScanKeys::kScope, "M", "\xFF\xFF\xFF\xFF\xFF\xFF"},
      {"up to", {lt0}, {std::string("M")}, ScanKeys::kScope, "", "M"},
      {"accented bound", {gt0}, {std::string("É")}, ScanKeys::kFullScan},
  };
  for (const KeyCase& c : text) {
    SCOPED_TRACE(c.name);
    ScanKeys k = BuildKeys(shapes[1], c.terms, c.values);
    ASSERT_EQ(k.kind, c.kind);
    if (k.kind != ScanKeys::kScope) continue;
    EXPECT_EQ(k.lo.str, c.lo);
    EXPECT_EQ(k.hi.str, c.hi);
  }
  // Text that SQL reads as a number is converted, spaces and exponent included: " -7.5e1 " gives
  // -75. An open end becomes infinity.
  const KeyCase numeric[] = {
      {"number", {eq(0)}, {int64_t{3}}, ScanKeys::kScope, "", "", 3, 3},
      {"from", {gt0}, {2.5}, ScanKeys::kScope, "", "", 2.5, inf},
      {"between", {gt0, lt0}, {int64_t{1}, std::string("4")}, ScanKeys::kScope, "", "", 1, 4},
      {"text", {eq(0)}, {std::string("x")}, ScanKeys::kFullScan},
      {"number text", {eq(0)}, {std::string(" -7.5e1 ")}, ScanKeys::kScope, "", "", -75, -75},
      {"trailing point", {eq(0)}, {std::string("5.")}, ScanKeys::kScope, "", "", 5, 5},
      // Texts SQL does not take as numbers sort above them all: no scope can hold that.
      {"hex text", {lt0}, {std::string("0x10")}, ScanKeys::kFullScan},
      {"inf text", {lt0}, {std::string("inf")}, ScanKeys::kFullScan},
      {"lone point", {eq(0)}, {std::string(".")}, ScanKeys::kFullScan},
  };
  for (const KeyCase& c : numeric) {
    SCOPED_TRACE(c.name);
    ScanKeys k = BuildKeys(shapes[2], c.terms, c.values);
    ASSERT_EQ(k.kind, c.kind);
    if (k.kind != ScanKeys::kScope) continue;
    EXPECT_EQ(k.lo.num, c.nlo);
    EXPECT_EQ(k.hi.num, c.nhi);
  }
  ScanKeys k = BuildKeys(shapes[3], {lt0}, {std::string("2024-01-10")});
  ASSERT_EQ(k.kind, ScanKeys::kScope);
  // With only an upper bound the low end is open, so the scope starts below any date.
  EXPECT_EQ(k.lo.num, -inf);
  EXPECT_EQ(k.hi.num, d10);
  // SQL sees a date as text, so a number is not taken for one even when its digits spell it.
  EXPECT_EQ(BuildKeys(shapes[3], {eq(0)}, {int64_t{20240110}}).kind, ScanKeys::kFullScan);
}

}  // namespace
}  // namespace sql::internal
