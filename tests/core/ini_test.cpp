// The INI file class: Windows lookup rules, typed values, writes that keep
// the file's layout and other writers' keys.
#include "ui/base/ini.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Runs ui::IniFile against real files in a temporary directory that is new for each test. A test
// seeds the file with WriteRaw where it needs content, works through an IniFile, then checks typed
// reads or compares the exact bytes from ReadRaw, so that spelling, order and line ends count as
// well as values. Several tests open a second IniFile on the same path to see what a newly made
// object finds there after the first one wrote.
class IniTest : public ::testing::Test {
 protected:
  QString Path(const QString& name = QStringLiteral("Test.INI")) const {
    return dir_.path() + QLatin1Char('/') + name;
  }
  // Opened without QIODevice::Text, so "\r\n" and odd bytes land on disk as given. A failed
  // ASSERT_TRUE leaves this helper but not the calling test, which runs on without its seed.
  void WriteRaw(const QByteArray& bytes, const QString& name = QStringLiteral("Test.INI")) const {
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  // Reads the default file alone, and gives an empty array both for an empty file and for one that
  // cannot be opened.
  QByteArray ReadRaw() const {
    QFile file(Path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir dir_;
};

TEST_F(IniTest, MissingFileReadsAsEmpty) {
  // The folder "none" does not exist either, so the reads have to cope with a missing path as well
  // as a missing file.
  ui::IniFile ini(Path(QStringLiteral("none/Missing.INI")));
  EXPECT_EQ(ini.ReadString("A", "B", "def"), "def");
  EXPECT_EQ(ini.ReadInteger("A", "B", 42), 42);
  EXPECT_TRUE(ini.ReadBool("A", "B", true));
  EXPECT_EQ(ini.ReadDate("A", "B", QDate(2024, 2, 29)), QDate(2024, 2, 29));
  EXPECT_TRUE(ini.ReadSections().isEmpty());
  EXPECT_FALSE(ini.SectionExists("A"));
  EXPECT_FALSE(QFile::exists(ini.FileName()));  // reading never creates it
}

TEST_F(IniTest, LookupIgnoresCaseAndKeepsValuesVerbatim) {
  WriteRaw(
      "; a comment=not a key\r\n"
      "Stray=before any section\r\n"
      "[Location of Files]\r\n"
      "  Data = /srv/Absence Data/  \r\n"
      "Formula=a=b;c\r\n"
      ";Data=/commented\r\n"
      "Empty=\r\n"
      "\r\n"
      "[SMTP]\r\n"
      "Host=mail.example.com\r\n"
      "host=second wins never\r\n"
      "[smtp]\r\n"
      "Port=99\r\n");
  ui::IniFile ini(Path());
  EXPECT_EQ(ini.ReadString("location of files", "DATA", "x"), "/srv/Absence Data/");
  // The line splits at its first "=", and a ";" inside the value starts no comment:
  // "Formula=a=b;c" gives "a=b;c".
  EXPECT_EQ(ini.ReadString("LOCATION OF FILES", "formula", "x"), "a=b;c");
  EXPECT_EQ(ini.ReadString("Location of Files", "Empty", "x"), "");  // present but empty
  EXPECT_TRUE(ini.ValueExists("Location of Files", "Empty"));
  EXPECT_EQ(ini.ReadString("Smtp", "HOST", "x"), "mail.example.com");  // the first one wins
  // Port stands under the second [smtp], so getting the default back shows that sections of the
  // same name are not merged.
  EXPECT_EQ(ini.ReadString("SMTP", "Port", "x"), "x");  // the first [SMTP] section only
  EXPECT_EQ(ini.ReadString("Location of Files", "Stray", "x"), "x");
  EXPECT_EQ(ini.ReadString("", "Stray", "x"), "x");
  EXPECT_EQ(ini.ReadSections(), QStringList({"Location of Files", "SMTP"}));
  // Names come back in the file's spelling and order, without the ";Data" line.
  EXPECT_EQ(ini.ReadSection("location of files"), QStringList({"Data", "Formula", "Empty"}));
}

TEST_F(IniTest, TypedReads) {
  struct Case {
    const char* text;
    int as_integer;  // default 7
    bool as_bool;    // default: the opposite of what a valid text gives, see below
    // Set where the text is no boolean at all; as_bool is then not looked at.
    bool bool_is_default;
    QDate as_date;  // default null
  };
  // Any non-zero integer counts as true, so 25 and -3 do. Blanks around a number are ignored, but
  // "12abc" is refused whole and not cut to 12. Dates are day first: "1/2/2025" is 1 February, and
  // 31/02/2024 gives the default because no such day exists.
  const Case cases[] = {
      {"1", 1, true, false, {}},
      {"0", 0, false, false, {}},
      {"true", 7, true, false, {}},
      {"FALSE", 7, false, false, {}},
      {" 25 ", 25, true, false, {}},
      {"-3", -3, true, false, {}},
      {"12abc", 7, false, true, {}},
      {"", 7, false, true, {}},
      {"yes", 7, false, true, {}},
      {"31/12/2024", 7, false, true, QDate(2024, 12, 31)},
      {"1/2/2025", 7, false, true, QDate(2025, 2, 1)},
      {"2024-12-31", 7, false, true, {}},
      {"31/02/2024", 7, false, true, {}},
  };
  QByteArray file = "[S]\n";
  for (size_t i = 0; i < std::size(cases); ++i) {
    file += "K" + QByteArray::number(qsizetype(i)) + "=" + cases[i].text + "\n";
  }
  WriteRaw(file);
  ui::IniFile ini(Path());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const QString key = QStringLiteral("K%1").arg(i);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ini.ReadInteger("S", key, 7), c.as_integer);
    if (c.bool_is_default) {
      // Both defaults are tried, because a single one could match a fixed answer by chance.
      EXPECT_TRUE(ini.ReadBool("S", key, true));
      EXPECT_FALSE(ini.ReadBool("S", key, false));
    } else {
      // The default passed is the wrong answer, so falling back to it fails: "0" is read with
      // default true and must still give false.
      EXPECT_EQ(ini.ReadBool("S", key, !c.as_bool), c.as_bool);
    }
    EXPECT_EQ(ini.ReadDate("S", key, QDate()), c.as_date);
  }
}

TEST_F(IniTest, WritesKeepLayoutCommentsAndLineEnds) {
  WriteRaw(
      "; settings\r\n"
      "[Location of Files]\r\n"
      "DATA=/old\r\n"
      "; keep me\r\n"
      "\r\n"
      "[Colours]\r\n"
      "Planned=128\r\n");
  ui::IniFile ini(Path());
  // The existing line is found without regard to case and keeps its own spelling, DATA; only the
  // value changes.
  ASSERT_TRUE(ini.WriteString("location of files", "Data", "/new data"));
  // A new key goes right after the last key of its section, ahead of the comment and blank line
  // that follow.
  ASSERT_TRUE(ini.WriteString("Location of Files", "The Culvane", "/opt/addon"));
  ASSERT_TRUE(ini.WriteInteger("Colours", "Rejected", 255));
  // A missing section is added at the end after a blank line, with the "\r\n" ends the file
  // already uses.
  ASSERT_TRUE(ini.WriteBool("SMTP", "Enabled", true));
  EXPECT_EQ(ReadRaw(),
            "; settings\r\n"
            "[Location of Files]\r\n"
            "DATA=/new data\r\n"
            "The Culvane=/opt/addon\r\n"
            "; keep me\r\n"
            "\r\n"
            "[Colours]\r\n"
            "Planned=128\r\n"
            "Rejected=255\r\n"
            "\r\n"
            "[SMTP]\r\n"
            "Enabled=1\r\n");
  EXPECT_EQ(ini.ReadString("Location of Files", "data", ""), "/new data");
}

TEST_F(IniTest, TypedWritesRoundTrip) {
  {
    ui::IniFile ini(Path(QStringLiteral("sub/dir/New.INI")));  // folders are made
    ASSERT_TRUE(ini.WriteInteger("Other Settings", "Employee Number Length", 8));
    ASSERT_TRUE(ini.WriteBool("Other Settings", "Corvel", true));
    ASSERT_TRUE(ini.WriteBool("Data Import", "Simulated Import", false));
    ASSERT_TRUE(ini.WriteDate("Export Settings", "Timesheet Start", QDate(2025, 3, 4)));
    // The leading blanks do not survive: the value reads back as "/tmp/EXT01.XML".
    ASSERT_TRUE(ini.WriteString("Import Settings", "Import File", "  /tmp/EXT01.XML"));
  }
  ui::IniFile ini(Path(QStringLiteral("sub/dir/New.INI")));
  EXPECT_EQ(ini.ReadInteger("other settings", "employee number length", 5), 8);
  EXPECT_TRUE(ini.ReadBool("Other Settings", "Corvel", false));
  EXPECT_FALSE(ini.ReadBool("Data Import", "Simulated Import", true));
  EXPECT_EQ(ini.ReadDate("Export Settings", "Timesheet Start", QDate()), QDate(2025, 3, 4));
  // Read as text to pin the stored form, two-digit day first: 4 March 2025 is "04/03/2025".
  EXPECT_EQ(ini.ReadString("Export Settings", "Timesheet Start", ""), "04/03/2025");
  EXPECT_EQ(ini.ReadString("Other Settings", "Corvel", ""), "1");
  EXPECT_EQ(ini.ReadString("Import Settings", "Import File", ""), "/tmp/EXT01.XML");
}

TEST_F(IniTest, WriteKeepsKeysOtherWritersAdded) {
  ui::IniFile first(Path());
  ui::IniFile second(Path());  // read before `first` writes
  ASSERT_TRUE(first.WriteString("SMTP", "Host", "a"));
  // `second` has not seen Host yet. Were it to write out just what it knew, Host=a would be lost,
  // so the write has to take in the file's present content.
  ASSERT_TRUE(second.WriteString("SMTP", "Port", "26"));
  ui::IniFile fresh(Path());
  EXPECT_EQ(fresh.ReadString("SMTP", "Host", ""), "a");
  EXPECT_EQ(fresh.ReadString("SMTP", "Port", ""), "26");
  EXPECT_EQ(second.ReadString("SMTP", "Host", ""), "a");  // the write refreshed it
  // No temporary file is left beside the settings file.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList({"Test.INI"}));
}

TEST_F(IniTest, DeleteKeyAndEraseSection) {
  WriteRaw("[A]\nx=1\ny=2\n[B]\nz=3\n[C]\nw=4\n");
  ui::IniFile ini(Path());
  ASSERT_TRUE(ini.DeleteKey("a", "X"));
  ASSERT_TRUE(ini.EraseSection("b"));
  // Removing what is not there counts as success and leaves the bytes alone.
  ASSERT_TRUE(ini.DeleteKey("A", "missing"));
  ASSERT_TRUE(ini.EraseSection("missing"));
  EXPECT_EQ(ReadRaw(), "[A]\ny=2\n[C]\nw=4\n");
  EXPECT_FALSE(ini.ValueExists("A", "x"));
  EXPECT_FALSE(ini.SectionExists("B"));
}

TEST_F(IniTest, RefusedWritesChangeNothing) {
  WriteRaw("[A]\nx=1\n");
  ui::IniFile ini(Path());
  // The text after the line break would become a line of its own in the file.
  EXPECT_FALSE(ini.WriteString("A", "x", "two\nlines"));
  EXPECT_FALSE(ini.WriteString("A", "  ", "blank key"));
  EXPECT_FALSE(ini.WriteString("A]\n[B", "x", "1"));
  EXPECT_EQ(ReadRaw(), "[A]\nx=1\n");

  WriteRaw("not a folder", QStringLiteral("plain"));
  // "plain" is a file, so the folder for this path cannot be made and the write must report false.
  // The read after it shows that the refused value is not kept in memory either.
  ui::IniFile blocked(Path(QStringLiteral("plain/Kiv2000.INI")));
  EXPECT_FALSE(blocked.WriteString("A", "x", "1"));
  EXPECT_EQ(blocked.ReadString("A", "x", "none"), "none");
}

TEST_F(IniTest, NamesThatWouldNotReadBackAreRefused) {
  WriteRaw("[A]\nx=1\n");
  // Each name would come back as something else: "]" closes the header early, "k=v" would be key
  // k, a leading ";" makes a comment even after a blank, and "[k" looks like a header.
  const struct {
    const char* section;
    const char* key;
  } refused[] = {
      {"A]B", "x"}, {"]", "x"}, {"A", "k=v"}, {"A", "=k"}, {"A", ";k"}, {"A", " ;k"}, {"A", "[k"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(std::string(c.section) + " / " + c.key);
    ui::IniFile ini(Path());
    EXPECT_FALSE(ini.WriteString(c.section, c.key, "1"));
    EXPECT_FALSE(ini.WriteInteger(c.section, c.key, 1));
  }
  EXPECT_EQ(ReadRaw(), "[A]\nx=1\n");

  // Allowed: what reads back, "=" and ";" inside a key's value or a section's name.
  ui::IniFile ini(Path());
  ASSERT_TRUE(ini.WriteString("A", "k", "a=b;c"));
  // The header becomes "[S;=[x]", which only "]" can end, and the ";" in "k;" is not at the start
  // of the line.
  ASSERT_TRUE(ini.WriteString("S;=[x", "k;", "1"));
  ui::IniFile again(Path());
  EXPECT_EQ(again.ReadString("A", "k", "none"), "a=b;c");
  EXPECT_EQ(again.ReadString("S;=[x", "k;", "none"), "1");
}

TEST_F(IniTest, NamesAreTrimmedOnWritesAndLookups) {
  ui::IniFile ini(Path());
  ASSERT_TRUE(ini.WriteString("  Other Settings ", " Data  ", "one"));
  // Names are trimmed before they are stored, and a file that did not exist before gets plain "\n"
  // line ends.
  EXPECT_EQ(ReadRaw(), "[Other Settings]\nData=one\n");
  ui::IniFile again(Path());
  for (const char* key : {"Data", " Data  ", "DATA "}) {
    EXPECT_EQ(again.ReadString(" other settings", key, "none"), "one") << key;
    EXPECT_TRUE(again.ValueExists("Other Settings  ", key)) << key;
  }
  ASSERT_TRUE(again.WriteString("Other Settings", "  data", "two"));  // the same key
  EXPECT_EQ(ReadRaw(), "[Other Settings]\nData=two\n");
  ASSERT_TRUE(again.DeleteKey(" Other Settings ", " DATA "));
  EXPECT_FALSE(again.ValueExists("Other Settings", "Data"));
}

TEST_F(IniTest, LegacyBytesReadAsLatin1) {
  // The "e" after \xe9 is spelt \x65 because a hex escape takes in all hex digits that follow, and
  // "e" is one. The byte E9 followed by "e" is not valid UTF-8.
  WriteRaw("[Data Import]\nData File=C:\\Donn\xe9\x65s\\emp.txt\n");
  ui::IniFile ini(Path());
  EXPECT_EQ(ini.ReadString("Data Import", "Data File", ""),
            QString::fromUtf8("C:\\Donn\u00e9es\\emp.txt"));
}

}  // namespace
