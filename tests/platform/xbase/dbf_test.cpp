// .DBF structure and field values: header round trips, every corrupt header
// shape, and the text encodings of each field type in a record.
#include "xbase/internal/dbf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "xbase/dates.h"
#include "xbase/internal/coding.h"
#include "xbase/xbase.h"

namespace xbase::dbf {
namespace {

// EXPECT is used because the ASSERT macros need a function returning void. A bad list therefore
// records a failure and the test goes on with whatever was parsed.
std::vector<FieldDef> Fields(const char* text) {
  std::vector<FieldDef> f;
  EXPECT_TRUE(ParseFieldList(text, &f).ok());
  return f;
}

// The pointer looks into the string's own buffer, so it must not be kept across a resize or
// append.
const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(DbfStructureTest, EncodeThenDecode) {
  std::vector<FieldDef> fields =
      Fields("NAME,Char,30;RATE,Numeric,10,2;WHEN,Date;OK,Logical;NOTES,Memo;");
  Header h;
  h.version = kVersionMemo;
  h.record_count = 77;
  h.flags = kFlagCdx;
  h.yy = 124;
  h.mm = 12;
  h.dd = 31;
  // The header goes in by pointer because encoding also fills in its header and record lengths,
  // which are not set above.
  std::string bytes = EncodeStructure(&h, fields);
  // A 32-byte header, five 32-byte descriptors and the one-byte terminator make 193.
  EXPECT_EQ(h.header_length, 32 + 5 * 32 + 1);
  // One byte comes before the first field, then the field widths follow, 60 in all. Date takes 8
  // and Memo 10 although the list gives them no width.
  EXPECT_EQ(h.record_length, 1 + 30 + 10 + 8 + 1 + 10);
  EXPECT_EQ(uint8_t(bytes.back()), kTerminator);
  // The second descriptor starts at byte 64 and keeps its offset 12 bytes in; 31 is the leading
  // byte plus NAME's 30.
  EXPECT_EQ(coding::GetLE32(U(bytes) + 32 + 32 + 12), 31u);  // RATE's stored offset

  Header back;
  std::vector<FieldDef> got;
  ASSERT_TRUE(DecodeStructure(U(bytes), bytes.size(), "T.DBF", &back, &got).ok());
  EXPECT_EQ(back.version, kVersionMemo);
  EXPECT_EQ(back.record_count, 77u);
  EXPECT_EQ(back.flags, kFlagCdx);
  EXPECT_EQ(back.codepage, kCodePage1252);
  EXPECT_EQ(back.yy, 124);
  // This must stop the test on a mismatch, since the loop indexes both vectors by got's size.
  ASSERT_EQ(got.size(), fields.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].name, fields[i].name);
    EXPECT_EQ(got[i].type, fields[i].type);
    EXPECT_EQ(got[i].length, fields[i].length);
    EXPECT_EQ(got[i].decimals, fields[i].decimals);
    EXPECT_EQ(got[i].offset, fields[i].offset);
  }
}

TEST(DbfStructureTest, OffsetsComeFromLengthsAndBacklinkIsSkipped) {
  // Old writers store memory addresses as offsets; Visual FoxPro adds 263
  // bytes after the terminator.
  std::vector<FieldDef> fields = Fields("A,Char,3;B,Char,4;");
  Header h;
  std::string bytes = EncodeStructure(&h, fields);
  // Spoils the stored offset of A; decoding must still give 1, worked out from the field lengths.
  coding::PutLE32(reinterpret_cast<uint8_t*>(bytes.data()) + 32 + 12, 0xDEADBEEF);
  bytes.append(263, '\0');
  // The header length at byte 8 has to grow with the appended bytes, from 97 to 360, so that they
  // count as part of the header.
  coding::PutLE16(reinterpret_cast<uint8_t*>(bytes.data()) + 8, uint16_t(bytes.size()));
  Header back;
  std::vector<FieldDef> got;
  ASSERT_TRUE(DecodeStructure(U(bytes), bytes.size(), "T.DBF", &back, &got).ok());
  EXPECT_EQ(got[0].offset, 1);
  EXPECT_EQ(got[1].offset, 4);
}

TEST(DbfStructureTest, CorruptShapes) {
  std::vector<FieldDef> fields = Fields("A,Char,3;B,Numeric,4,0;");
  Header h;
  // The intact structure is 97 bytes long and its record length is 1 + 3 + 4 = 8, so the 99 and 5
  // patched in below miss it on either side.
  const std::string good = EncodeStructure(&h, fields);
  struct Case {
    const char* name;
    // A plain function pointer is enough because none of the lambdas captures anything.
    void (*damage)(std::string*);
    const char* message_part;
  } cases[] = {
      {"truncated header", [](std::string* b) { b->resize(20); }, "truncated"},
      {"shorter than header length", [](std::string* b) { b->resize(b->size() - 5); }, "shorter"},
      {"no terminator", [](std::string* b) { (*b)[b->size() - 1] = 'X'; }, "without terminator"},
      {"record length too big",
       [](std::string* b) { coding::PutLE16(reinterpret_cast<uint8_t*>(b->data()) + 10, 99); },
       "record length"},
      {"record length too small",
       [](std::string* b) { coding::PutLE16(reinterpret_cast<uint8_t*>(b->data()) + 10, 5); },
       "record length"},
      {"header length inside descriptors",
       [](std::string* b) { coding::PutLE16(reinterpret_cast<uint8_t*>(b->data()) + 8, 50); },
       "without terminator"},
      {"header length tiny",
       [](std::string* b) { coding::PutLE16(reinterpret_cast<uint8_t*>(b->data()) + 8, 3); },
       "too small"},
      {"zero-length field", [](std::string* b) { (*b)[32 + 16] = 0; }, "length 0"},
      {"nameless field", [](std::string* b) { std::memset(b->data() + 32, 0, 11); },
       "without a name"},
      {"no fields",
       [](std::string* b) {
         // Removing both descriptors leaves 32 + 1 bytes. The header length is set to 33 to match,
         // so the missing fields are what gets reported and not a length mismatch.
         b->erase(32, 64);
         coding::PutLE16(reinterpret_cast<uint8_t*>(b->data()) + 8, 33);
       },
       "without fields"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages a fresh copy, so faults don't add up.
    std::string bytes = good;
    c.damage(&bytes);
    Header back;
    std::vector<FieldDef> got;
    Status s = DecodeStructure(U(bytes), bytes.size(), "T.DBF", &back, &got);
    EXPECT_EQ(s.code(), ErrorCode::kCorrupt);
    EXPECT_EQ(s.file(), "T.DBF");
    EXPECT_NE(s.text().find(c.message_part), std::string::npos) << s.ToString();
  }
}

// Holds one 41-byte record of spaces, the sum of the leading byte and the six field widths.
// GoogleTest builds a new fixture for each test, so writes don't carry over, though they do
// between the cases of one loop.
class DbfValueTest : public ::testing::Test {
 protected:
  DbfValueTest()
      : fields_(Fields(
            "NAME,Char,10;RATE,Numeric,8,2;N0,Numeric,3,0;WHEN,Date;OK,Logical;NOTES,Memo;")),
        rec_(1 + 10 + 8 + 3 + 8 + 1 + 10, ' ') {}
  const FieldDef& F(int i) const { return fields_[size_t(i)]; }
  // Gives the raw field with its padding, where GetString gives trimmed text.
  std::string_view Bytes(int i) const { return FieldBytes(rec_.data(), F(i)); }

  std::vector<FieldDef> fields_;
  std::string rec_;
};

TEST_F(DbfValueTest, CharacterCutPaddedAndTrimmed) {
  // The five bytes are padded to ten. The inner space must survive, since trimming applies to the
  // end.
  ASSERT_TRUE(PutString(rec_.data(), F(0), "Zo\xEB \x80").ok());  // Windows-1252 bytes
  EXPECT_EQ(Bytes(0), "Zo\xEB \x80     ");
  EXPECT_EQ(GetString(rec_.data(), F(0)), "Zo\xEB \x80");
  // Text that is too long is cut to the field's width and still reported as ok, unlike a number
  // that doesn't fit.
  ASSERT_TRUE(PutString(rec_.data(), F(0), "ABCDEFGHIJKLMNOP").ok());
  EXPECT_EQ(Bytes(0), "ABCDEFGHIJ");
  EXPECT_FALSE(IsBlank(rec_.data(), F(0)));
  PutBlank(rec_.data(), F(0));
  EXPECT_TRUE(IsBlank(rec_.data(), F(0)));
  EXPECT_EQ(PutString(rec_.data(), F(1), "x").code(), ErrorCode::kInvalidArgument);
}

TEST_F(DbfValueTest, NumbersRightAlignedAndRounded) {
  // read_back differs from value where rounding to the field's decimals loses digits: 2.344 is
  // stored as 2.34, and 6.6 in a field without decimals as 7. -0.001 rounds to zero and must not
  // leave a minus sign.
  struct Case {
    int field;
    double value;
    const char* bytes;
    double read_back;
  } cases[] = {
      {1, 12.5, "   12.50", 12.5},  {1, -3.25, "   -3.25", -3.25},
      {1, 0, "    0.00", 0},        {1, -0.001, "    0.00", 0},
      {1, 2.344, "    2.34", 2.34}, {1, 99999.99, "99999.99", 99999.99},
      {2, 42, " 42", 42},           {2, -99, "-99", -99},
      {2, 6.6, "  7", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    ASSERT_TRUE(PutNumber(rec_.data(), F(c.field), c.value).ok());
    EXPECT_EQ(Bytes(c.field), c.bytes);
    EXPECT_DOUBLE_EQ(GetNumber(rec_.data(), F(c.field)), c.read_back);
    EXPECT_EQ(GetString(rec_.data(), F(c.field)),
              std::string(c.bytes).substr(std::string(c.bytes).find_first_not_of(' ')));
  }
  // A copy is needed because Bytes returns a view into rec_; a view would change along with the
  // field and the final comparison could never fail.
  std::string before(Bytes(1));
  // With two decimals this needs nine characters, 123456.50, and the field has eight. 1000
  // likewise needs four of three, and infinity has no digits to store.
  EXPECT_EQ(PutNumber(rec_.data(), F(1), 123456.5).code(), ErrorCode::kInvalidArgument);
  EXPECT_EQ(PutNumber(rec_.data(), F(2), 1000).code(), ErrorCode::kInvalidArgument);
  EXPECT_EQ(PutNumber(rec_.data(), F(1), 1.0 / 0.0).code(), ErrorCode::kInvalidArgument);
  EXPECT_EQ(Bytes(1), before);  // a refused value leaves the field alone
}

TEST_F(DbfValueTest, BadNumberTextReadsAsZero) {
  // Each text is exactly eight characters to match the copy below. The last one matters because
  // common number parsers accept nan as a value.
  for (const char* text : {"        ", "  **.** ", "  12a.5 ", "1.2.3   ", "     nan"}) {
    SCOPED_TRACE(text);
    std::memcpy(rec_.data() + F(1).offset, text, 8);
    EXPECT_EQ(GetNumber(rec_.data(), F(1)), 0);
  }
  // Spaces on both sides and a leading plus sign are accepted.
  std::memcpy(rec_.data() + F(1).offset, "   +1.5 ", 8);
  EXPECT_EQ(GetNumber(rec_.data(), F(1)), 1.5);
}

TEST_F(DbfValueTest, DatesIncludingBlankAndBadText) {
  const int32_t jd = JulianDay(2024, 2, 29);
  ASSERT_TRUE(PutDate(rec_.data(), F(3), jd).ok());
  EXPECT_EQ(Bytes(3), "20240229");
  EXPECT_EQ(GetDate(rec_.data(), F(3)), jd);
  EXPECT_EQ(GetString(rec_.data(), F(3)), "20240229");
  // Day 0 stands for the blank date and is written as spaces, whereas the negative day at the end
  // is refused.
  ASSERT_TRUE(PutDate(rec_.data(), F(3), 0).ok());
  EXPECT_EQ(Bytes(3), "        ");
  EXPECT_TRUE(IsBlank(rec_.data(), F(3)));
  EXPECT_EQ(GetString(rec_.data(), F(3)), "");
  std::memcpy(rec_.data() + F(3).offset, "20241399", 8);  // not a date: blank, not corrupt
  EXPECT_EQ(GetDate(rec_.data(), F(3)), 0);
  EXPECT_TRUE(IsBlank(rec_.data(), F(3)));
  EXPECT_EQ(PutDate(rec_.data(), F(3), -5).code(), ErrorCode::kInvalidArgument);
}

TEST_F(DbfValueTest, LogicalsIncludingBlank) {
  // value and blank are separate because an unset logical reads as false, just like F. The text is
  // normalised, so t and Y both give T.
  struct Case {
    char byte;
    bool value, blank;
    const char* text;
  } cases[] = {{'T', true, false, "T"},  {'t', true, false, "T"},  {'Y', true, false, "T"},
               {'F', false, false, "F"}, {'n', false, false, "F"}, {' ', false, true, ""},
               {'?', false, true, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    rec_[size_t(F(4).offset)] = c.byte;
    EXPECT_EQ(GetLogical(rec_.data(), F(4)), c.value);
    EXPECT_EQ(IsBlank(rec_.data(), F(4)), c.blank);
    EXPECT_EQ(GetString(rec_.data(), F(4)), c.text);
  }
  ASSERT_TRUE(PutLogical(rec_.data(), F(4), true).ok());
  EXPECT_EQ(rec_[size_t(F(4).offset)], 'T');
}

TEST_F(DbfValueTest, MemoPointers) {
  EXPECT_TRUE(IsMemo(F(5)));
  EXPECT_EQ(GetMemoBlock(rec_.data(), F(5)), 0u);
  EXPECT_TRUE(IsBlank(rec_.data(), F(5)));
  // The largest 32-bit block number has ten digits and exactly fills the field.
  ASSERT_TRUE(PutMemoBlock(rec_.data(), F(5), 4294967295u).ok());
  EXPECT_EQ(Bytes(5), "4294967295");
  ASSERT_TRUE(PutMemoBlock(rec_.data(), F(5), 8).ok());
  EXPECT_EQ(Bytes(5), "         8");
  EXPECT_EQ(GetMemoBlock(rec_.data(), F(5)), 8u);
  // Text that is not a number reads as block 0, the same result as a blank field.
  std::memcpy(rec_.data() + F(5).offset, "      x8  ", 10);
  EXPECT_EQ(GetMemoBlock(rec_.data(), F(5)), 0u);
  // Block 0 means no memo, so it is stored as spaces and not as a digit.
  ASSERT_TRUE(PutMemoBlock(rec_.data(), F(5), 0).ok());
  EXPECT_TRUE(IsBlank(rec_.data(), F(5)));
}

TEST(DbfBinaryTypesTest, VisualFoxProTypesAreRead) {
  // The last number is the offset, set by hand here: each is the previous offset plus the previous
  // length, from 1 up to 29, and the final 4 bytes end the record at 33.
  std::vector<FieldDef> f = {{"I", 'I', 4, 0, 1},
                             {"Y", 'Y', 8, 4, 5},
                             {"T", 'T', 8, 0, 13},
                             {"B", 'B', 8, 2, 21},
                             {"M4", 'M', 4, 0, 29}};
  std::string rec(33, '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(rec.data());
  // The cast wraps -7 to 0xFFFFFFF9, so reading it back correctly requires a signed
  // interpretation.
  coding::PutLE32(p + 1, uint32_t(-7));
  int64_t cents = 123456;  // 12.3456
  // The 8-byte integer is written as two little-endian halves, low half first. It counts
  // ten-thousandths, so 123456 reads as 12.3456.
  coding::PutLE32(p + 5, uint32_t(cents));
  coding::PutLE32(p + 9, uint32_t(uint64_t(cents) >> 32));
  // Fills the first four of the field's eight bytes with the day number; the other four stay zero.
  coding::PutLE32(p + 13, 2451545);
  double d = 2.5;
  // Copied bytewise because offset 21 is not aligned for a double.
  std::memcpy(rec.data() + 21, &d, 8);
  coding::PutLE32(p + 29, 42);
  EXPECT_EQ(GetNumber(rec.data(), f[0]), -7);
  EXPECT_DOUBLE_EQ(GetNumber(rec.data(), f[1]), 12.3456);
  EXPECT_EQ(GetDate(rec.data(), f[2]), 2451545);
  EXPECT_EQ(GetNumber(rec.data(), f[3]), 2.5);
  EXPECT_FALSE(IsMemo(f[3]));
  EXPECT_EQ(GetString(rec.data(), f[0]), "-7");
  // A memo field four bytes wide holds a binary block number, unlike the ten-character text form.
  EXPECT_EQ(GetMemoBlock(rec.data(), f[4]), 42u);
}

}  // namespace
}  // namespace xbase::dbf
