// Key texts, text helpers, the record signature and version texts.
#include <gtest/gtest.h>

#include <QDateTime>

#include "core/funlib.h"

namespace core {
namespace {

const TFunlib& F() { return RoutineLibrary(); }

TEST(FunlibPad, FixedWidthKeyTexts) {
  struct Case {
    QString got, want;
  } cases[] = {
      {F().PadLeftSpaces("42", 10), "        42"},
      {F().PadLeft("123456789012", 10, '0'), "3456789012"},  // a longer text loses its head
      {F().PadLeft("7", 3, '0'), "007"},
      {F().PadLeft("", 2, '*'), "**"},
      {F().PadRight("ABC", 5), "ABC  "},
      {F().PadRight("ABCDEFG", 5), "ABCDE"},  // a longer text loses its tail
      {F().PadRight("", 3), "   "},
      {F().PadRight("ABC", 0), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FunlibText, FlattenLinesAndBytesToWord) {
  EXPECT_EQ(F().FlattenLines("Employee\r\nRecords"), "Employee Records");
  EXPECT_EQ(F().FlattenLines("a\nb\rc"), "ab c");
  // Two bytes, low byte first.
  EXPECT_EQ(F().BytesToWord(QByteArray("\x09\x04", 2)), 0x0409);
  EXPECT_EQ(F().BytesToWord(QByteArray("\xE4\x04", 2)), 0x04E4);
  EXPECT_EQ(F().BytesToWord(QByteArray("\xFF\xFF", 2)), 0xFFFF);
  EXPECT_EQ(F().BytesToWord(QByteArray("A")), 65);
}

TEST(FunlibSignature, KeysInHexThenTheTimeStamp) {
  const QDateTime when(QDate(2024, 12, 31), QTime(23, 59, 59, 999));
  EXPECT_EQ(TOurRecordSignature({31, 3}, when).Signature(), "1F-3-47E94AE5A2CCBF");
  EXPECT_EQ(TOurRecordSignature({31}, when).Signature(), "1F-47E94AE5A2CCBF");
  // Both keys at the six-digit limit still fit the 30-character column.
  const QString widest = TOurRecordSignature({0xFFFFFF, 0xFFFFFF}, when).Signature();
  EXPECT_EQ(widest, "FFFFFF-FFFFFF-47E94AE5A2CCBF");
  EXPECT_LE(widest.size(), 28);
  // Milliseconds are part of the stamp.
  const QDateTime later = when.addMSecs(-1);
  EXPECT_NE(TOurRecordSignature({31}, later).Signature(),
            TOurRecordSignature({31}, when).Signature());
}

TEST(FunlibVersion, ParseVersion) {
  struct Case {
    const char* text;
    int major, minor, release, build;
  } cases[] = {
      {"2.4.1.0", 2, 4, 1, 0},
      {"2.4.1.0.7", 2, 4, 0, 7},  // later parts overwrite Release; the
                                  // last is Build
      {"2.4.0.0", 2, 4, 0, 0},
      {"10.20.30.40", 10, 20, 30, 40},
      {"3", 0, 0, 0, 3},
  };
  for (const Case& c : cases) {
    const TVersionNumbers v = F().ParseVersion(c.text);
    EXPECT_EQ(v.Major, c.major) << c.text;
    EXPECT_EQ(v.Minor, c.minor) << c.text;
    EXPECT_EQ(v.Release, c.release) << c.text;
    EXPECT_EQ(v.Build, c.build) << c.text;
  }
  for (const char* bad : {"2.x.0.0", "Not defined", "2..1.0", "", "2.4.1."}) {
    EXPECT_THROW(F().ParseVersion(bad), EConvertError) << bad;
  }
}

TEST(FunlibVersion, RecordFromTheCompiledInResource) {
  const TVersionInfo info = F().GetVersionInfo(QStringLiteral("/usr/bin/kiv2000"));
  EXPECT_EQ(info.ProductName, "Kiv 2000");
  EXPECT_EQ(info.FileVersion, "2.4.1.0");
  EXPECT_EQ(info.Major, 2);
  EXPECT_EQ(info.Minor, 4);
  EXPECT_EQ(info.Release, 1);
  EXPECT_EQ(info.Build, 0);
  EXPECT_EQ(info.Comments, NotDefinedText());  // a string the resource does not hold

  // The string table is found through the translation entry.
  VersionResource other = ProgramVersionResource();
  other.translation = QByteArray("\x07\x04\xB0\x04", 4);  // 0407 04B0
  other.strings.insert("StringFileInfo\\040704B0\\ProductName", "Anders");
  EXPECT_EQ(F().GetVersionInfo(other).ProductName, "Anders");
  EXPECT_EQ(F().GetVersionInfo(other).FileVersion, NotDefinedText());

  const TVersionInfo none = F().GetVersionInfo(VersionResource{});
  EXPECT_EQ(none.ProductName, NotDefinedText());
  EXPECT_EQ(none.FileVersion, NotDefinedText());
  EXPECT_EQ(none.Major, 0);
}

}  // namespace
}  // namespace core
