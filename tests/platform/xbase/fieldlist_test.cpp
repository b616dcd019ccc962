// Field-list text: good texts give the right fields and write back the same
// text; every kind of bad text is refused with kInvalidArgument.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xbase/internal/fieldlist.h"
#include "xbase/xbase.h"

namespace xbase {
namespace {

// Checks the conversion between field-list text and FieldDef vectors in both directions, and the
// layout that ValidateFields computes. Tables of cases feed ParseFieldList, and accepted texts are
// formatted and parsed again to show that the written form is stable. Refused texts must give
// kInvalidArgument with a telling message and leave the caller's vector as it was.
TEST(FieldListTest, ParsesEveryTypeWithOffsets) {
  std::vector<FieldDef> f;
  ASSERT_TRUE(
      ParseFieldList(
          "NAME,Char,30;RATE,Numeric,10,2;WORK_DATE,Date;DONE,Logical;NOTES,Memo;DOC,Blob;", &f)
          .ok());
  ASSERT_EQ(f.size(), 6u);
  // Offsets start at 1 because byte 0 of a DBF record is the deletion mark. Each one adds the
  // width before it: 1 + 30 = 31, then 41, 49, 50 and 60. Date, Logical and the memo types get
  // their widths from the type, as the text gives none.
  struct Want {
    const char* name;
    char type;
    int length, decimals, offset;
  } want[] = {{"NAME", 'C', 30, 0, 1}, {"RATE", 'N', 10, 2, 31},  {"WORK_DATE", 'D', 8, 0, 41},
              {"DONE", 'L', 1, 0, 49}, {"NOTES", 'M', 10, 0, 50}, {"DOC", 'B', 10, 0, 60}};
  for (size_t i = 0; i < f.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(f[i].name, want[i].name);
    EXPECT_EQ(f[i].type, want[i].type);
    EXPECT_EQ(f[i].length, want[i].length);
    EXPECT_EQ(f[i].decimals, want[i].decimals);
    EXPECT_EQ(f[i].offset, want[i].offset);
  }
}

TEST(FieldListTest, LenientSpellingsAndRoundTrip) {
  // The written form has upper-case names, one spelling per type, a closing semicolon and explicit
  // decimals for Numeric, so "N,Numeric,5" comes back as "N,Numeric,5,0;".
  struct Case {
    const char* text;
    const char* formatted;
  } cases[] = {
      {"name,char,30;", "NAME,Char,30;"},
      {" Rate , NUMERIC , 10 , 2 ; ", "RATE,Numeric,10,2;"},
      {"N,Numeric,5", "N,Numeric,5,0;"},
      {"A,Character,1;B,date;C,LOGICAL;D,memo;E,blob", "A,Char,1;B,Date;C,Logical;D,Memo;E,Blob;"},
      {"OBJ,general", "OBJ,General;"},
      {"_X1,Char,254;", "_X1,Char,254;"},
      {"BIG,Numeric,20,15;", "BIG,Numeric,20,15;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<FieldDef> f;
    ASSERT_TRUE(ParseFieldList(c.text, &f).ok()) << ParseFieldList(c.text, &f).ToString();
    std::string text = FormatFieldList(f);
    EXPECT_EQ(text, c.formatted);
    std::vector<FieldDef> again;
    ASSERT_TRUE(ParseFieldList(text, &again).ok());
    EXPECT_EQ(FormatFieldList(again), text);
  }
}

TEST(FieldListTest, RefusesBadTexts) {
  // Several cases sit just past a limit that the round-trip test shows to be allowed: Char 255
  // against 254, and 16 decimals in a Numeric of width 20 against 15. The last one shows that
  // names are compared after upper-casing.
  struct Case {
    const char* text;
    const char* message_part;
  } cases[] = {
      {"", "empty field list"},
      {";", "empty field list"},
      {"A,Char,10;;B,Date;", "empty entry"},
      {"A;", "expected NAME,Type"},
      {"A,Text,10;", "unknown field type"},
      {"A,Char;", "missing width"},
      {"A,Char,x;", "bad width"},
      {"A,Char,0;", "width must be 1..254"},
      {"A,Char,255;", "width must be 1..254"},
      {"A,Numeric,21,0;", "width must be 1..20"},
      {"A,Numeric,10,9;", "decimals"},
      {"A,Numeric,20,16;", "decimals"},
      {"A,Numeric,10,-1;", "decimals"},
      {"A,Numeric,10,2,1;", "too many numbers"},
      {"A,Date,8;", "takes no width"},
      {"ELEVENCHARS,Char,5;", "bad field name"},
      {"1ST,Char,5;", "bad field name"},
      {"A B,Char,5;", "bad field name"},
      {",Char,5;", "bad field name"},
      {"NAME,Char,5;name,Date;", "duplicate field name NAME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts with one entry so that a parser which clears or fills the output before it has
    // checked the whole text is caught.
    std::vector<FieldDef> f = {FieldDef{"KEEP", 'C', 1, 0, 1}};
    Status s = ParseFieldList(c.text, &f);
    EXPECT_EQ(s.code(), ErrorCode::kInvalidArgument);
    EXPECT_NE(s.text().find(c.message_part), std::string::npos) << s.ToString();
    ASSERT_EQ(f.size(), 1u);  // untouched on failure
    EXPECT_EQ(f[0].name, "KEEP");
  }
}

TEST(FieldListTest, FormatsTypesOfOtherTools) {
  // The text has no words of its own for F and I, so they are written as Numeric and Char. That
  // loses the type: parsing the result gives N and C.
  std::vector<FieldDef> f = {{"F1", 'F', 12, 3, 1}, {"G1", 'G', 10, 0, 13}, {"I1", 'I', 4, 0, 23}};
  EXPECT_EQ(FormatFieldList(f), "F1,Numeric,12,3;G1,General;I1,Char,4;");
}

TEST(FieldListTest, ValidateFieldsLaysOutAndFixesWidths) {
  // The date comes in with a wrong width and decimals, the memo with a wrong width, and the
  // offsets unset. They are corrected in place: 1 + 8 = 9, 9 + 10 = 19, and 19 + 7 = 26 is the
  // record length, deletion mark included.
  std::vector<FieldDef> f = {{"when", 'd', 3, 1, 0}, {"memo", 'M', 4, 0, 0}, {"c", 'C', 7, 0, 0}};
  int record_length = 0;
  ASSERT_TRUE(ValidateFields(&f, &record_length).ok());
  EXPECT_EQ(f[0].name, "WHEN");
  EXPECT_EQ(f[0].type, 'D');
  EXPECT_EQ(f[0].length, 8);
  EXPECT_EQ(f[0].decimals, 0);
  EXPECT_EQ(f[1].length, 10);
  EXPECT_EQ(f[1].offset, 9);
  EXPECT_EQ(f[2].offset, 19);
  EXPECT_EQ(record_length, 26);

  // An unknown type letter and an empty list are both refused.
  std::vector<FieldDef> odd = {{"X", 'T', 8, 0, 0}};
  EXPECT_EQ(ValidateFields(&odd, &record_length).code(), ErrorCode::kInvalidArgument);
  std::vector<FieldDef> none;
  EXPECT_EQ(ValidateFields(&none, &record_length).code(), ErrorCode::kInvalidArgument);
}

}  // namespace
}  // namespace xbase
