// The index rebuild and recalculation run on a data directory made by the
// tool; tags, rows and audit rows read back through the engine.
#include "core/recalc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QDate>
#include <QDir>
#include <QFile>

#include "core/catalogue.h"
#include "core/dmDBF.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "fixture.h"
#include "scripted_dialogs.h"
#include "xbase/xbase.h"

namespace core {
namespace {

using testing::AddRows;
using testing::DataDirTest;

QDate D(int y, int m, int d) { return QDate(y, m, d); }

// Each test works on the data directory set up by the base class, with scripted dialogs that
// answer Yes. A test usually spoils the index files or the IFILES rows, runs TRecalc, and reads
// the result back through cursors of its own. The logged-on user is global state: a test that
// expects an audit row has to call LogOn before the run.
class RecalcTest : public DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    dialogs_.default_answer = Answer::Yes;
    previous_ = InstallUiServices(&dialogs_);
  }
  // The dialogs are a member of the fixture, so the earlier services go back in before it is
  // destroyed; otherwise the installed pointer would outlive its object.
  void TearDown() override {
    InstallUiServices(previous_);
    DataDirTest::TearDown();
  }

  void LogOn() { GlobalSettings().User = std::make_shared<TUserRecord>(1, "ANN", QString(), 0, 0); }

  // An ASSERT in a helper leaves just the helper: a file that can't be removed marks the test as
  // failed, but the calling test goes on.
  void DeleteIndexFiles() {
    QDir dir(data_dir_);
    for (const QString& file : dir.entryList({"*.CDX", "*.cdx"}, QDir::Files))
      ASSERT_TRUE(QFile::remove(dir.filePath(file)));
  }

  // The tags of table `file` as the engine reads them: "NAME=EXPR" in order.
  QStringList TagsOf(const QString& file) {
    std::unique_ptr<xbase::Table> table;
    EXPECT_TRUE(
        xbase::Table::Open((data_dir_ + file).toStdString(), xbase::OpenMode::kReadOnly, &table)
            .ok());
    QStringList tags;
    // After a failed open the pointer is null and the result is an empty list, so the caller's
    // comparison fails instead of crashing.
    if (table)
      for (const xbase::TagInfo& tag : table->Tags())
        tags << QString::fromStdString(tag.name + "=" + tag.key_expr).toUpper();
    tags.sort();  // the index keeps its tags by name
    return tags;
  }

  // Pairs the n-th tag name with the n-th expression, so a layout needs at least as many
  // expressions as names. Upper case and sorting match what TagsOf does, which makes the two lists
  // comparable whatever the catalogue's order.
  static QStringList CatalogueTagsOf(const TableSpec& layout) {
    const QStringList names = CatalogueTokens(layout.TagNames());
    const QStringList expressions = CatalogueTokens(layout.TagExpressions());
    QStringList tags;
    for (qsizetype i = 0; i < names.size(); ++i)
      tags << (names[i] + "=" + expressions[i]).toUpper();
    tags.sort();
    return tags;
  }

  QStringList AuditActions() {
    data::Table audit;
    audit.SetDatabaseName(data_dir_);
    audit.SetTableName("AUDIT.DBF");
    audit.Open();
    QStringList actions;
    for (audit.First(); !audit.Eof(); audit.Next())
      actions << audit.FieldByName("ACTION").AsString().trimmed();
    return actions;
  }

  int RowCount(const QString& file) {
    data::Table table;
    table.SetDatabaseName(data_dir_);
    table.SetTableName(file);
    table.Open();
    return table.RecordCount();
  }

  testing::ScriptedDialogs dialogs_;
  UiServices* previous_ = nullptr;
};

TEST_F(RecalcTest, TheIndexRebuildRestoresEveryTagOfTheCatalogue) {
  // With the old index files gone, the tags found afterwards can only come from the rebuild.
  DeleteIndexFiles();
  LogOn();
  std::vector<RecalcProgress> steps;
  // The argument false asks for the index rebuild alone; true, used in the last test, adds the
  // recalculation.
  TRecalc run(false);
  run.Run([&](const RecalcProgress& p) { steps.push_back(p); });

  for (const TableSpec& layout : Catalogue()) {
    // A catalogue table without a DBF file has no tags to compare, yet it still counts in the
    // progress checks below, which expect the full catalogue size.
    if (!QFile::exists(data_dir_ + layout.file + ".DBF")) continue;
    EXPECT_EQ(TagsOf(layout.file + ".DBF"), CatalogueTagsOf(layout)) << layout.file.toStdString();
  }
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.front().step, RecalcStep::kFilesCounted);
  EXPECT_EQ(steps.front().count, static_cast<int>(Catalogue().size()));
  int indexed = 0;
  // The comparison adds 1 for an indexing step and 0 for the others.
  for (const RecalcProgress& p : steps) indexed += p.step == RecalcStep::kIndexingFile;
  EXPECT_EQ(indexed, static_cast<int>(Catalogue().size()));
  EXPECT_EQ(steps[1].text, Catalogue().front().description);
  EXPECT_EQ(steps.back().step, RecalcStep::kIndexesDone);
  EXPECT_EQ(AuditActions(), QStringList{"Indexed Files"});
}

TEST_F(RecalcTest, NoAuditRowWithoutALoggedOnUser) {
  // The empty callback shows that progress reporting is optional.
  TRecalc(false).Run({});
  EXPECT_TRUE(AuditActions().isEmpty());
}

TEST_F(RecalcTest, ATableHeldOpenElsewhereKeepsItsIndexAndStopsTheRun) {
  LogOn();
  // A shared handle is enough to block the rebuild of this table, as another workstation with the
  // table open would.
  std::unique_ptr<xbase::Table> held;
  ASSERT_TRUE(xbase::Table::Open((data_dir_ + "EMPLOYEE.DBF").toStdString(),
                                 xbase::OpenMode::kShared, &held)
                  .ok());
  try {
    TRecalc(false).Run({});
    // FAIL returns from the test rather than throwing, so the handler below does not swallow it.
    FAIL() << "the run went on";
  } catch (const data::EDatabaseError& e) {
    EXPECT_EQ(e.Code(), 7008);
    EXPECT_TRUE(RoutineLibrary().ExceptionText(e).startsWith("Unable to open file EMPLOYEE.DBF."))
        << RoutineLibrary().ExceptionText(e).toStdString();
  }
  // The tag is checked twice: through the handle that was open all along, and, once that is
  // released, through a fresh open that reads the file from disk.
  EXPECT_TRUE(held->HasTag("EMP_HID"));
  held.reset();
  EXPECT_FALSE(TagsOf("EMPLOYEE.DBF").isEmpty());
  // A user is logged on here, so the missing audit row is due to the stopped run.
  EXPECT_TRUE(AuditActions().isEmpty());
}

TEST_F(RecalcTest, BadCatalogueRows) {
  data::Table ifiles;
  ifiles.SetDatabaseName(data_dir_);
  ifiles.SetTableName("IFILES.DBF");
  // A table that is not there only loses its index file; a row short of
  // expressions stops the run.
  AddRows(ifiles,
          {{{"FILE_NAME", " GONE "}, {"FILE_INDEX", "A"}, {"FIELD_IND", "A"}},
           {{"FILE_NAME", "EMPLOYEE"}, {"FILE_INDEX", "EMP_HID SIGN"}, {"FIELD_IND", "EMP_HID"}}});
  ifiles.Close();
  // An empty file is enough to play the leftover index, since the run has to remove it and not
  // read it. The blanks around GONE in the row above must not hide it.
  QFile cdx(data_dir_ + "GONE.CDX");
  ASSERT_TRUE(cdx.open(QIODevice::WriteOnly));
  cdx.close();
  try {
    TRecalc(false).Run({});
    FAIL() << "the run went on";
  } catch (const data::Exception& e) {
    // EMPLOYEE lists two tags but one expression; the message has to name SIGN, the tag left
    // without a partner.
    EXPECT_TRUE(QString(e.what()).contains("SIGN")) << e.what();
  }
  EXPECT_FALSE(QFile::exists(data_dir_ + "GONE.CDX"));
}

// Data made before a tag joined the catalogue: the rebuild adds the tag to the
// table's IFILES row and builds it.
TEST_F(RecalcTest, TheRebuildAddsCatalogueTagsTheIndexCatalogueLacks) {
  const TableSpec& transact = *FindTableSpec("TRANSACT");
  {
    data::Table ifiles;
    ifiles.SetDatabaseName(data_dir_);
    ifiles.SetTableName("IFILES.DBF");
    ifiles.Open();
    ASSERT_TRUE(ifiles.Locate("FILE_NAME", {"TRANSACT"}));
    ifiles.Edit();
    // Two of the four TRANSACT tags are left in the row, so EMP_HID2 and TAKEN are the ones the
    // rebuild has to add.
    ifiles.FieldByName("FILE_INDEX").SetAsString("EMP_HID SIGNATURE");
    ifiles.FieldByName("FIELD_IND").SetAsString("STR(EMP_HID,10)+DTOS(START_DATE) SIGNATURE");
    ifiles.Post();
  }
  DeleteIndexFiles();
  TRecalc(false).Run({});
  // This compares the built index with the catalogue; the IFILES row that led to it is checked
  // separately below.
  EXPECT_EQ(TagsOf("TRANSACT.DBF"), CatalogueTagsOf(transact));
  data::Table ifiles;
  ifiles.SetDatabaseName(data_dir_);
  ifiles.SetTableName("IFILES.DBF");
  ifiles.Open();
  ASSERT_TRUE(ifiles.Locate("FILE_NAME", {"TRANSACT"}));
  // The row's own tags keep their places; the missing ones follow.
  EXPECT_EQ(CatalogueTokens(ifiles.FieldByName("FILE_INDEX").AsString()).mid(0, 2),
            (QStringList{"EMP_HID", "SIGNATURE"}));
}

TEST_F(RecalcTest, CatalogueTagsAreAddedOnlyToRowsThatPairUpAndFit) {
  QString long_names, long_expressions;
  // Ten names of three characters and fifty of four, blanks included, make 230, so the loop ends
  // with 60 names and 60 expressions. The counts pair up, which leaves the length as the one
  // reason to refuse the row. Trimmed, the names take 229 characters, and the four TRANSACT tags
  // with their blanks would bring them to 262.
  for (int i = 0; long_names.size() < 230; ++i) {
    long_names += QString("T%1 ").arg(i);
    long_expressions += "A ";
  }
  struct Case {
    QString file, index, expressions;
    // An empty want_index marks both columns as unchanged; want_expressions is not looked at then.
    QString want_index, want_expressions;  // empty: the row as it was
  };
  const Case cases[] = {
      {"TRANSACT", "EMP_HID EMP_HID2 SIGNATURE",
       "STR(EMP_HID,10)+DTOS(START_DATE) STR(EMP_HID,10)+STR(TRANS_HID,5) SIGNATURE",
       "EMP_HID EMP_HID2 SIGNATURE TAKEN",
       "STR(EMP_HID,10)+DTOS(START_DATE) STR(EMP_HID,10)+STR(TRANS_HID,5) SIGNATURE TAKEN"},
      {" years ", "", "", "YEAR_CODE YEAR_START YEAR_END",
       "STR(YEAR_CODE,10) DTOS(YEAR_START) DTOS(YEAR_END)"},
      // Names compare without regard to case.
      {"transact", "emp_hid emp_hid2 signature taken", "EMP_HID EMP_HID SIGNATURE TAKEN", "", ""},
      {"GONE", "A", "A", "", ""},                       // not a table of the catalogue
      {"EMPLOYEE", "EMP_HID SIGN", "EMP_HID", "", ""},  // the rebuild refuses it
      {"TRANSACT", long_names.trimmed(), long_expressions.trimmed(), "", ""},  // would not fit
  };
  data::Table ifiles;
  ifiles.SetDatabaseName(data_dir_);
  ifiles.SetTableName("IFILES.DBF");
  ifiles.Open();
  // The new rows are appended behind those the data directory already has, so this count tells how
  // many to step over when reading back.
  const int shipped = ifiles.RecordCount();
  for (const Case& c : cases)
    AddRows(ifiles,
            {{{"FILE_NAME", c.file}, {"FILE_INDEX", c.index}, {"FIELD_IND", c.expressions}}});
  ifiles.Close();

  // Only the first two cases change, and the rows already there count for nothing because they
  // lack no tag.
  EXPECT_EQ(AddMissingCatalogueTags(data_dir_), 2);
  ifiles.Open();
  ifiles.First();
  for (int i = 0; i < shipped; ++i) ifiles.Next();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString() + ": " + c.index.toStdString());
    ASSERT_FALSE(ifiles.Eof());
    EXPECT_EQ(ifiles.FieldByName("FILE_INDEX").AsString().trimmed(),
              c.want_index.isEmpty() ? c.index : c.want_index);
    EXPECT_EQ(ifiles.FieldByName("FIELD_IND").AsString().trimmed(),
              c.want_index.isEmpty() ? c.expressions : c.want_expressions);
    ifiles.Next();
  }
  ifiles.Close();
  EXPECT_EQ(AddMissingCatalogueTags(data_dir_), 0);  // nothing left to add
}

TEST_F(RecalcTest, TheFullRunRepostsWithEachAbsencesOwnEmployeeAndDropsOrphans) {
  {
    // The module lives in its own block, so its tables are gone before the test opens cursors on
    // the data and starts the run.
    TDBFDataModule dm;
    const int this_year = QDate::currentDate().year();
    // The years run from 2019 to next year, so both employees' absences fall in a known year. The
    // code is the year less 2000: 2019 becomes 19.
    for (int year = 2019; year <= this_year + 1; ++year)
      AddRows(dm.tblYears, {{{"YEAR_CODE", year - 2000},
                             {"DESCRIPT", QString::number(year)},
                             {"YEAR_START", D(year, 1, 1)},
                             {"YEAR_END", D(year, 12, 31)}}});
    AddRows(dm.tblTransCode, {{{"TRANS_CODE", 1}, {"DESCRIPT", "Annual Leave"}, {"LINKTO", "AL"}}});
  }
  data::Table employees, absences, years;
  for (auto [t, f] :
       {std::pair{&employees, "EMPLOYEE"}, {&absences, "TRANSACT"}, {&years, "EMPYEAR"}}) {
    t->SetDatabaseName(data_dir_);
    t->SetTableName(f);
  }
  // Employee 1 started in 2019, employee 2 only this year; 7 is gone.
  AddRows(employees,
          {{{"EMP_HID", 1}, {"EMP_NUM", "E1"}, {"SURNAME", "Early"}, {"START_DATE", D(2019, 1, 1)}},
           {{"EMP_HID", 2},
            {"EMP_NUM", "E2"},
            {"SURNAME", "Late"},
            {"START_DATE", D(QDate::currentDate().year(), 1, 1)}}});
  // Builds a one-day absence. SIGNATURE is left unset on purpose, as the run is expected to fill
  // it in.
  const auto absence = [](int emp, int hid, const QDate& start) {
    return testing::Row{{"EMP_HID", emp},      {"TRANS_HID", hid},  {"TRANS_CODE", 1},
                        {"START_DATE", start}, {"END_DATE", start}, {"DURATION", 1},
                        {"TAKEN", "Y"}};
  };
  // Absences 2 and 3 belong to the missing employee 7 and lie next to each other, so a sweep that
  // skipped the row after a deleted one would leave 3 behind. Absence 1 dates from 2019, before
  // employee 2 started, so it has to be judged by employee 1's dates.
  AddRows(absences,
          {absence(1, 1, D(2019, 6, 3)), absence(7, 2, D(2020, 6, 3)), absence(7, 3, D(2020, 6, 4)),
           absence(2, 4, D(QDate::currentDate().year(), 1, 6))});
  AddRows(years, {{{"EMP_HID", 7}, {"YEAR_CODE", 20}}, {{"EMP_HID", 7}, {"YEAR_CODE", 21}}});
  employees.Close();
  absences.Close();
  years.Close();
  DeleteIndexFiles();
  LogOn();

  int employees_done = 0;
  TRecalc(true).Run(
      [&](const RecalcProgress& p) { employees_done += p.step == RecalcStep::kEmployeeDone; });

  // Employee 7 has rows but no employee record, and so is not counted.
  EXPECT_EQ(employees_done, 2);
  absences.Open();
  QList<int> kept;
  for (absences.First(); !absences.Eof(); absences.Next()) {
    kept << absences.FieldByName("TRANS_HID").AsInteger();
    EXPECT_FALSE(absences.FieldByName("SIGNATURE").AsString().trimmed().isEmpty());
  }
  EXPECT_EQ(kept, (QList<int>{1, 4}));
  years.Open();
  for (years.First(); !years.Eof(); years.Next())
    EXPECT_NE(years.FieldByName("EMP_HID").AsInteger(), 7);
  employees.Open();
  for (employees.First(); !employees.Eof(); employees.Next())
    EXPECT_FALSE(employees.FieldByName("SIGNATURE").AsString().trimmed().isEmpty());
  // The full run writes a single row under its own text, with no separate row for the index
  // rebuild.
  EXPECT_EQ(AuditActions(), QStringList{"Recalculated Absences"});
}

}  // namespace
}  // namespace core
