// Windows-1252 <-> UTF-8 and the letter case of Windows-1252 bytes.
#include "xbase/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace xbase {
namespace {

// Builds the 256 byte values in order, the zero byte included, which a plain C string would end
// at. The counter is an int because an 8-bit one would wrap from 255 to 0 and never leave the
// loop.
std::string AllBytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s.push_back(char(b));
  return s;
}

TEST(Codepage, EveryByteRoundTrips) {
  const std::string all = AllBytes();
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, char(b));
    const std::string utf8 = Cp1252ToUtf8(one);
    EXPECT_EQ(Utf8ToCp1252(utf8), one) << b;
    EXPECT_EQ(UnicodeToCp1252(Cp1252ToUnicode(uint8_t(b))), b) << b;
    // The UTF-8 length follows from the code point, not the byte: 0xE9 is U+00E9 and takes two
    // bytes, while 0x80 is U+20AC and takes three.
    EXPECT_EQ(utf8.size(), b < 0x80 ? 1u : (Cp1252ToUnicode(uint8_t(b)) < 0x800 ? 2u : 3u)) << b;
  }
}

struct Mapping {
  uint8_t byte;
  const char* utf8;
};

TEST(Codepage, Mappings) {
  const Mapping cases[] = {
      {'A', "A"},       {0x80, "\u20AC"}, {0x81, "\u0081"}, {0x82, "\u201A"}, {0x8D, "\u008D"},
      {0x8F, "\u008F"}, {0x90, "\u0090"}, {0x96, "\u2013"}, {0x99, "\u2122"}, {0x9D, "\u009D"},
      {0x9F, "\u0178"}, {0xA0, "\u00A0"}, {0xE9, "\u00E9"}, {0xFF, "\u00FF"},
  };
  for (const Mapping& m : cases) {
    EXPECT_EQ(Cp1252ToUtf8(std::string(1, char(m.byte))), m.utf8) << int(m.byte);
  }
  EXPECT_EQ(Cp1252ToUtf8("Caf\xE9 \x80 5"), "Caf\u00E9 \u20AC 5");
  EXPECT_EQ(Utf8ToCp1252("\u201Cquoted\u201D"), "\x93quoted\x94");
}

struct BadUtf8 {
  const char* name;
  std::string utf8;
  std::string cp1252;
};

TEST(Codepage, CharactersOutsideTheCodePageAndBadUtf8BecomeQuestionMarks) {
  const BadUtf8 cases[] = {
      {"outside 1252", "a\u0100b", "a?b"},
      {"C1 control that 1252 reassigns", "\u0080", "?"},
      {"four-byte character", "x\U0001F600y", "x?y"},
      {"lone continuation byte", "a\x80z", "a?z"},
      {"truncated sequence at end", "a\xE2\x82", "a??"},
      {"truncated sequence before ASCII", "\xE2\x82z", "??z"},
      {"overlong slash", "\xC0\xAF", "??"},
      {"overlong three-byte", "\xE0\x80\xAF", "???"},
      {"surrogate", "\xED\xA0\x80", "???"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
      {"invalid lead byte", "\xFF", "?"},
  };
  for (const BadUtf8& c : cases) {
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.name;
  }
}

TEST(Codepage, AppendFormsKeepWhatIsThere) {
  std::string out = "x";
  // The two calls append opposite encodings to one string, so it ends as x, the two bytes C3 A9,
  // then the single byte E9.
  AppendCp1252AsUtf8("\xE9", &out);
  AppendUtf8AsCp1252("\u00E9", &out);
  EXPECT_EQ(out, "x\u00E9\xE9");
}

TEST(Codepage, LetterCase) {
  // The literal is split after \xDF because a hex escape would swallow the following e as another
  // digit. F7 and D7 lie 0x20 apart like a letter pair but are signs and must stay; DF has no
  // capital here, and FF pairs with 9F.
  std::string s =
      "M\xFCller stra\xDF"
      "e \xF7\xD7 \x9A\x9C\x9E\xFF 1a";
  Cp1252UpperInPlace(s.data(), s.size());
  EXPECT_EQ(s,
            "M\xDCLLER STRA\xDF"
            "E \xF7\xD7 \x8A\x8C\x8E\x9F 1A");
  Cp1252LowerInPlace(s.data(), s.size());
  EXPECT_EQ(s,
            "m\xFCller stra\xDF"
            "e \xF7\xD7 \x9A\x9C\x9E\xFF 1a");
  // Upper and lower are inverse on the letters that have a partner, and
  // change nothing else.
  for (int b = 0; b < 256; ++b) {
    const uint8_t up = Cp1252Upper(uint8_t(b)), low = Cp1252Lower(uint8_t(b));
    // A byte may change in one direction at most, since a letter is either upper or lower case.
    EXPECT_TRUE(up == b || low == b) << b;
    if (up != b) {
      EXPECT_EQ(Cp1252Lower(up), b) << b;
    }
    if (low != b) {
      EXPECT_EQ(Cp1252Upper(low), b) << b;
    }
  }
}

}  // namespace
}  // namespace xbase
