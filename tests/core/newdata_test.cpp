// The new data directory: kiv2000-newdata's output read back by the engine and
// by an independent reader, the refusal of a folder that holds tables, and the
// consistency of the catalogue's shipped rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include "core/catalogue.h"
#include "data/errors.h"
#include "xbase/xbase.h"

namespace core {
namespace {

// Runs `command`, returns its exit code and, in *out, what it printed.
int RunCommand(const std::string& command, std::string* out = nullptr) {
  // Standard error is folded into standard output, so the message checks work whichever stream the
  // tool writes to. The command goes through a shell, so paths in it must be quoted.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  // Reading to end of file comes first: closing the pipe early could cut off a command that is
  // still printing. The result is a wait status, not an exit code.
  const int status = pclose(pipe);
  if (out) *out = text;
  // An exit code of 1 comes out as 1. A status that is not a normal exit gives -1, which matches
  // none of the codes 0, 1 and 2 the tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single quotes keep a path with blanks as one shell argument. The path itself must not contain a
// single quote, which would end the quoting.
std::string Quoted(const QString& path) { return "'" + path.toStdString() + "'"; }

// Googletest builds a new fixture for each test, so no test sees another's tables, and the
// temporary root is deleted with the fixture.
class NewDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    // The subfolder is named here but not created, so the tool and CreateDataDirectory are also
    // shown to cope with a folder that does not exist yet.
    dir_ = root_.path() + "/data";
  }
  // A failed open is recorded with EXPECT because ASSERT cannot be used in a function that returns
  // a value. The test goes on, so callers check the pointer before using it.
  std::unique_ptr<xbase::Table> OpenTable(const QString& file) {
    std::unique_ptr<xbase::Table> table;
    xbase::Status s = xbase::Table::Open((dir_ + "/" + file + ".DBF").toStdString(),
                                         xbase::OpenMode::kReadOnly, &table);
    EXPECT_TRUE(s.ok()) << s.ToString();
    return table;
  }
  // A listing of every file with its size and modification time.
  QStringList Listing() const {
    QStringList lines;
    // Sorting by name makes two listings comparable line by line. The time in milliseconds can
    // reveal a file rewritten with the same size.
    for (const QFileInfo& f : QDir(dir_).entryInfoList(QDir::Files, QDir::Name))
      lines << QStringLiteral("%1 %2 %3")
                   .arg(f.fileName())
                   .arg(f.size())
                   .arg(f.lastModified().toMSecsSinceEpoch());
    return lines;
  }

  QTemporaryDir root_;
  QString dir_;
};

#ifdef KIV_NEWDATA
TEST_F(NewDataTest, ToolWritesEveryTableWithItsColumnsAndTags) {
  std::string out;
  ASSERT_EQ(RunCommand(std::string(KIV_NEWDATA) + " " + Quoted(dir_), &out), 0) << out;
  for (const TableSpec& table_layout : Catalogue()) {
    SCOPED_TRACE(table_layout.file.toStdString());
    std::unique_ptr<xbase::Table> table = OpenTable(table_layout.file);
    ASSERT_TRUE(table);
    const std::vector<xbase::FieldDef>& fields = table->fields();
    // The count must match before the loop, which uses one index for both lists. Columns are
    // therefore compared in order, while tags further down are looked up by name.
    ASSERT_EQ(fields.size(), table_layout.columns.size());
    for (size_t i = 0; i < fields.size(); ++i) {
      const ColumnSpec& column = table_layout.columns[i];
      EXPECT_EQ(QString::fromStdString(fields[i].name), column.name);
      EXPECT_EQ(char(fields[i].type), column.type) << column.name.toStdString();
      // Width and decimals are compared for character and numeric columns; for the other types the
      // name and type letter are enough.
      if (column.type == 'C' || column.type == 'N') {
        EXPECT_EQ(int(fields[i].length), column.width) << column.name.toStdString();
        EXPECT_EQ(int(fields[i].decimals), column.decimals) << column.name.toStdString();
      }
    }
    const std::vector<xbase::TagInfo> tags = table->Tags();
    // Equal counts, together with finding each catalogue tag by name below, also rule out an extra
    // tag in the table.
    ASSERT_EQ(tags.size(), table_layout.tags.size());
    for (const TagSpec& tag : table_layout.tags) {
      bool found = false;
      for (const xbase::TagInfo& info : tags) {
        if (QString::fromStdString(info.name) != tag.name) continue;
        found = true;
        EXPECT_EQ(QString::fromStdString(info.key_expr).toUpper(), tag.expression.toUpper());
        EXPECT_FALSE(info.unique);
        EXPECT_FALSE(info.descending);
      }
      EXPECT_TRUE(found) << tag.name.toStdString();
    }
  }
}

TEST_F(NewDataTest, SecondRunRefusesAndChangesNothing) {
  ASSERT_EQ(RunCommand(std::string(KIV_NEWDATA) + " " + Quoted(dir_)), 0);
  const QStringList before = Listing();
  std::string out;
  // Exit code 1 means the folder was refused, as distinct from 2 for a call without a folder and 0
  // for success.
  EXPECT_EQ(RunCommand(std::string(KIV_NEWDATA) + " " + Quoted(dir_), &out), 1);
  EXPECT_NE(out.find("already holds tables"), std::string::npos) << out;
  EXPECT_EQ(Listing(), before);
}

TEST_F(NewDataTest, ToolWithoutFolderShowsUsage) {
  std::string out;
  EXPECT_EQ(RunCommand(std::string(KIV_NEWDATA), &out), 2);
  EXPECT_NE(out.find("usage"), std::string::npos);
}

#ifdef KIV_PEERS
// An independent reader sees the shipped rows of SETUP (memo templates
// included) and NEXTNO.
TEST_F(NewDataTest, IndependentReaderSeesShippedRows) {
  ASSERT_EQ(RunCommand(std::string(KIV_NEWDATA) + " " + Quoted(dir_)), 0);
  // The reader prints one JSON array per line: first the column descriptions, then the rows. A row
  // starts with its delete flag, so the first column is fields[0] in the header but row[1] in a
  // row.
  auto dump = [&](const char* file) {
    std::string out;
    EXPECT_EQ(RunCommand(KIV_PEERS "/dbf_peer.py dump " + Quoted(dir_ + "/" + file), &out), 0)
        << out;
    return QString::fromStdString(out).split('\n', Qt::SkipEmptyParts);
  };
  const QStringList setup = dump("SETUP.DBF");
  ASSERT_EQ(setup.size(), 2);
  const QJsonArray fields = QJsonDocument::fromJson(setup[0].toUtf8()).array();
  EXPECT_EQ(fields[0].toString(), "DBVERSION C 20 0");
  const QJsonArray row = QJsonDocument::fromJson(setup[1].toUtf8()).array();
  EXPECT_FALSE(row[0].toBool());
  EXPECT_EQ(row[1].toString(), "2.4.0.0");
  EXPECT_EQ(row[5].toString(), DefaultRequestTemplate());
  EXPECT_EQ(row[6].toString(), DefaultRefuseTemplate());
  EXPECT_EQ(row[7].toString(), DefaultAcceptTemplate());

  // Every counter starts at 0 but those of the shipped profile and absence
  // types, which stand at the last number shipped.
  const qsizetype absence_types = dump("TRANSCOD.DBF").size() - 1;
  const QStringList nextno = dump("NEXTNO.DBF");
  ASSERT_EQ(nextno.size(), 2);
  const QJsonArray counters = QJsonDocument::fromJson(nextno[1].toUtf8()).array();
  // The extra element is the delete flag, hence the loop from 1 and the name at i - 1: counters[1]
  // belongs to CounterNames()[0].
  ASSERT_EQ(counters.size(), CounterNames().size() + 1);
  for (qsizetype i = 1; i < counters.size(); ++i) {
    const QString& name = CounterNames()[i - 1];
    const double shipped = name == "USER_PROF"    ? 1.0
                           : name == "TRANS_CODE" ? double(absence_types)
                                                  : 0.0;
    // The fallback of -1 makes a value that is not a number fail, where the usual fallback of 0
    // would pass for a counter expected to be 0.
    EXPECT_EQ(counters[i].toDouble(-1), shipped) << name.toStdString();
  }

  const QStringList ifiles = dump("IFILES.DBF");
  EXPECT_EQ(ifiles.size(), qsizetype(Catalogue().size()) + 1);
  // This searches the raw dump text, so the three key expressions must stand in this order with
  // one blank between them.
  EXPECT_NE(ifiles.join('\n').indexOf("STR(EMP_HID,10)+DTOS(START_DATE) "
                                      "STR(EMP_HID,10)+STR(TRANS_HID,5) SIGNATURE"),
            -1);
}
// The tool ships the profile the first-run wizard gives its first user, with
// every right, and absence types of each kind the reports tell apart.
TEST_F(NewDataTest, ToolShipsTheFirstProfileAndSampleAbsenceTypes) {
  ASSERT_EQ(RunCommand(std::string(KIV_NEWDATA) + " " + Quoted(dir_)), 0);
  auto rows = [&](const char* file) {
    std::string out;
    EXPECT_EQ(RunCommand(KIV_PEERS "/dbf_peer.py dump " + Quoted(dir_ + "/" + file), &out), 0)
        << out;
    QList<QJsonArray> result;
    const QStringList lines = QString::fromStdString(out).split('\n', Qt::SkipEmptyParts);
    // Starts at 1 to skip the header line, so the result holds data rows alone.
    for (qsizetype i = 1; i < lines.size(); ++i)
      result << QJsonDocument::fromJson(lines[i].toUtf8()).array();
    return result;
  };
  const QList<QJsonArray> profiles = rows("USERPROF.DBF");
  ASSERT_EQ(profiles.size(), 1);
  EXPECT_EQ(profiles[0][1].toDouble(), 1.0);  // PROFILE_ID
  // Indexes 0 to 2 are the delete flag, PROFILE_ID and one column not checked here. The rights
  // follow, and i - 2 numbers them from 1 in the message.
  for (qsizetype i = 3; i < profiles[0].size(); ++i)
    EXPECT_EQ(profiles[0][i].toString(), "Y") << "right " << i - 2;

  // TRANS_CODE, DESCRIPT, DEDUCTABLE, LINKTO, ABBREVIATE after the delete flag.
  QMap<QString, QString> action_of_link;
  QSet<double> codes;
  QSet<QString> descriptions;
  for (const QJsonArray& code : rows("TRANSCOD.DBF")) {
    codes << code[1].toDouble();
    descriptions << code[2].toString();
    EXPECT_TRUE(QStringList({"D", "N", "I"}).contains(code[3].toString()));
    const QString link = code[4].toString();
    // The first row with a given link decides its action; types without a link are left out of the
    // map.
    if (!link.isEmpty() && !action_of_link.contains(link))
      action_of_link[link] = code[3].toString();
  }
  // Sets drop repeats, so two types with different descriptions but one code show up as a
  // difference, such as 5 codes against 6 descriptions.
  EXPECT_EQ(codes.size(), descriptions.size()) << "codes and descriptions are unique";
  // A code that is not a number also reads as 0 and is caught here.
  EXPECT_FALSE(codes.contains(0.0));
  // QMap returns its keys sorted, so the expected list is alphabetical. A missing or an additional
  // link fails the comparison.
  EXPECT_EQ(action_of_link.keys(), (QStringList{"AL", "EX", "OP", "SL", "US"}));
  EXPECT_EQ(action_of_link["AL"], "D") << "annual leave comes off the balance";
  for (const char* link : {"SL", "US", "EX"})
    EXPECT_EQ(action_of_link[link], "N") << link << " leaves the balance alone";
}
#endif
#endif

TEST_F(NewDataTest, RefusesFolderHoldingAnyTable) {
  ASSERT_TRUE(QDir().mkpath(dir_));
  // An empty file with a lower-case extension is enough to be refused, so the decision cannot
  // depend on readable table contents.
  QFile foreign(dir_ + "/other.dbf");
  ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
  foreign.close();
  EXPECT_THROW(CreateDataDirectory(dir_), data::Exception);
  // The refusal must come before anything is written: the foreign file is still the sole file in
  // the folder.
  EXPECT_EQ(QDir(dir_).entryList(QDir::Files), QStringList{"other.dbf"});
}

TEST_F(NewDataTest, IndexCatalogueRowsMatchTheCatalogue) {
  // The trailing slash is deliberate: the tables must land in the same folder that OpenTable reads
  // through dir_ without it.
  CreateDataDirectory(dir_ + "/");
  std::unique_ptr<xbase::Table> ifiles = OpenTable("IFILES");
  ASSERT_TRUE(ifiles);
  auto cursor = ifiles->NewCursor();
  ASSERT_TRUE(cursor->First().ok());
  for (const TableSpec& table_layout : Catalogue()) {
    // Cursor and catalogue advance together, so IFILES must list the tables in catalogue order.
    // The end check after the loop catches surplus rows.
    ASSERT_FALSE(cursor->Eof());
    EXPECT_EQ(QString::fromStdString(cursor->GetString("FILE_NAME")), table_layout.file);
    const QStringList names =
        CatalogueTokens(QString::fromStdString(cursor->GetString("FILE_INDEX")));
    const QStringList expressions =
        CatalogueTokens(QString::fromStdString(cursor->GetString("FIELD_IND")));
    ASSERT_EQ(names.size(), qsizetype(table_layout.tags.size())) << table_layout.file.toStdString();
    ASSERT_EQ(expressions.size(), names.size());
    // Names and expressions are paired by position, so token n of both fields has to describe tag
    // n of the table.
    for (size_t i = 0; i < table_layout.tags.size(); ++i) {
      EXPECT_EQ(names[qsizetype(i)], table_layout.tags[i].name);
      EXPECT_EQ(expressions[qsizetype(i)], table_layout.tags[i].expression);
    }
    ASSERT_TRUE(cursor->Next().ok());
  }
  EXPECT_TRUE(cursor->Eof());
}

// Blanks at the ends are dropped, but inside the text each blank separates. Two in a row thus
// leave an empty token between A and B, three tokens in all, which keeps later positions from
// shifting.
TEST(CatalogueTest, TokensAsTheIndexRebuildCutsThem) {
  const struct {
    const char* text;
    QStringList tokens;
  } cases[] = {
      {"EMP_HID SIGNATURE", {"EMP_HID", "SIGNATURE"}},
      {"  EMP_HID  ", {"EMP_HID"}},
      {"A  B", {"A", "", "B"}},
      {"X", {"X"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(CatalogueTokens(c.text), c.tokens) << c.text;
}

// The shipped rows are what the rules rely on: every default template's
// placeholder has an EMFIELD row, every import field lands in EMPLOYEE or
// EMPADDR, and no key expression holds a blank (IFILES separates by blanks).
TEST(CatalogueTest, ShippedRowsAreConsistent) {
  QStringList names;
  for (const EmFieldRow& row : ShippedEmFields()) names << row.descript.toUpper();
  // The lazy match stops at the nearest closing marks: "<<A>> and <<B>>" gives A and B, where a
  // greedy one would give a single long name.
  const QRegularExpression placeholder("<<(.*?)>>");
  for (const QString& text :
       {DefaultRequestTemplate(), DefaultRefuseTemplate(), DefaultAcceptTemplate()}) {
    auto it = placeholder.globalMatch(text);
    int count = 0;
    for (; it.hasNext(); ++count) {
      const QString name = it.next().captured(1);
      EXPECT_TRUE(names.contains(name.toUpper())) << name.toStdString();
    }
    // At least five placeholders are required per template, so the check above cannot pass merely
    // because the pattern found nothing.
    EXPECT_GT(count, 4);
  }
  for (const ImpFieldRow& row : ShippedImpFields())
    EXPECT_TRUE(FindTableSpec("EMPLOYEE")->FindColumn(row.field_name) ||
                FindTableSpec("empaddr.dbf")->FindColumn(row.field_name))
        << row.field_name.toStdString();
  for (const TableSpec& table_layout : Catalogue()) {
    EXPECT_LE(table_layout.TagExpressions().size(), 254) << table_layout.file.toStdString();
    for (const TagSpec& tag : table_layout.tags) EXPECT_FALSE(tag.expression.contains(' '));
  }
  // An unknown table gives a null pointer, so callers unsure of a name must test the result before
  // using it.
  EXPECT_EQ(FindTableSpec("nosuch"), nullptr);
}

}  // namespace
}  // namespace core
