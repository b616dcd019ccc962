// TUpdateDBF: the list operations, rows and memos carried through Apply (read
// back by an independent reader), and Apply cut short by a failure or a
// crash at every file operation.
#include "core/updatedbf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/xbase/fault_env.h"
#include "xbase/xbase.h"

namespace core {
namespace {

struct Row {
  const char* code;
  const char* descript;
  double amount;
  const char* note;  // memo; "" none
};
const Row kRows[] = {{"AB", "Annual leave", 12.5, "first memo"},
                     {"DEL", "deleted row", 1, "gone"},
                     {"SICK", "Sick leave", -3.25, ""},
                     {"X9", "A long description", 99999.99, "line one\r\nline two"}};

class UpdateDbfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    folder_ = dir_.path() + "/";
  }

  // T.DBF: CODE C 4, DESCRIPT C 20, AMOUNT N 9,2, NOTE M (with_memo); the
  // rows of kRows, the second deleted.
  void MakeTable(bool with_memo = true) {
    std::vector<xbase::FieldDef> fields;
    std::string text = "CODE,Char,4;DESCRIPT,Char,20;AMOUNT,Numeric,9,2;";
    if (with_memo) text += "NOTE,Memo;";
    ASSERT_TRUE(xbase::ParseFieldList(text, &fields).ok());
    ASSERT_TRUE(xbase::Table::Create(Path(), fields).ok());
    auto table = Open();
    auto c = table->NewCursor();
    for (const Row& r : kRows) {
      ASSERT_TRUE(c->Append().ok());
      ASSERT_TRUE(c->SetString("CODE", r.code).ok());
      ASSERT_TRUE(c->SetString("DESCRIPT", r.descript).ok());
      ASSERT_TRUE(c->SetNumber("AMOUNT", r.amount).ok());
      if (with_memo) ASSERT_TRUE(c->SetMemo("NOTE", r.note).ok());
      ASSERT_TRUE(c->Post().ok());
    }
    ASSERT_TRUE(c->Go(2).ok());
    ASSERT_TRUE(c->Delete().ok());
  }
  std::string Path() const { return (folder_ + "T.DBF").toStdString(); }
  std::unique_ptr<xbase::Table> Open() {
    std::unique_ptr<xbase::Table> t;
    EXPECT_TRUE(xbase::Table::Open(Path(), xbase::OpenMode::kShared, &t).ok());
    return t;
  }
  // Field names of T in order.
  QStringList Names() {
    QStringList names;
    auto t = Open();
    if (t)
      for (const auto& f : t->fields()) names << QString::fromStdString(f.name);
    return names;
  }
  // The independent reader's dump of T: the field line, then one array per row.
  QList<QJsonArray> Dump(QStringList* fields = nullptr) {
    const std::string cmd = std::string(KIV_PEERS) + "/dbf_peer.py dump '" + Path() + "'";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << out;
    QList<QJsonArray> rows;
    const QStringList lines = QString::fromStdString(out).split('\n', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const QJsonArray a = QJsonDocument::fromJson(lines[i].toUtf8()).array();
      if (i == 0) {
        if (fields)
          for (const auto& f : a) *fields << f.toString();
      } else {
        rows << a;
      }
    }
    return rows;
  }

  QTemporaryDir dir_;
  QString folder_;
};

TEST_F(UpdateDbfTest, ListOperations) {
  MakeTable();
  TUpdateDBF u(folder_ + "T.DBF");
  EXPECT_FALSE(u.NewTable());
  EXPECT_EQ(u.TableName(), "T");
  ASSERT_EQ(u.Fields().size(), 4u);
  EXPECT_EQ(u.Fields()[2].FieldType, QChar('N'));
  EXPECT_EQ(u.Fields()[2].Length, 9);
  EXPECT_EQ(u.Fields()[2].Decimals, 2);
  EXPECT_EQ(u.Fields()[3].FieldType, QChar('M'));
  EXPECT_EQ(u.IndexOfField("descript"), 1);
  EXPECT_EQ(u.IndexOfField("NONE"), -1);

  // Rename A to B, then B to C: named C, still fed from A.
  EXPECT_TRUE(u.RenameField("CODE", "B"));
  EXPECT_TRUE(u.RenameField("b", "C"));
  EXPECT_EQ(u.Fields()[0].Name, "C");
  EXPECT_EQ(u.Fields()[0].SourceName, "CODE");
  // A field that does not exist: false, nothing changes.
  EXPECT_FALSE(u.RenameField("NONE", "X"));
  EXPECT_FALSE(u.SetFieldSize("NONE", 3, 0));
  EXPECT_THROW(u.DeleteField("NONE"), EListError);
  EXPECT_THROW(u.InsertField("NONE", "X", 'C', 3), EListError);
  EXPECT_EQ(u.Fields().size(), 4u);

  u.InsertField("AMOUNT", "NEW", 'A', 10);
  u.MoveField("C", "");
  u.MoveField("NOTE", "DESCRIPT");
  QStringList names;
  for (const TDBFFieldDef& f : u.Fields()) names << f.Name;
  EXPECT_EQ(names, QStringList({"NOTE", "DESCRIPT", "NEW", "AMOUNT", "C"}));
  EXPECT_EQ(u.FieldSpec(u.Fields()[2]), "NEW,Numeric,10,0;");
  EXPECT_EQ(u.FieldSpec(u.Fields()[0]), "NOTE,Memo;");
  EXPECT_EQ(u.FieldSpec(u.Fields()[4]), "C,Char,4;");
  // Nothing on disk changed.
  EXPECT_EQ(Names(), QStringList({"CODE", "DESCRIPT", "AMOUNT", "NOTE"}));
}

// The old codes arrive in ABBREVIATE, the new CODE holds 1, 2, 3 in file
// order; live rows and memos all carried, the deleted row not.
TEST_F(UpdateDbfTest, ApplyCarriesRowsAndNumbersNewCodes) {
  MakeTable();
  TUpdateDBF u(folder_ + "T.DBF");
  u.MoveField("CODE", "");
  ASSERT_TRUE(u.RenameField("CODE", "ABBREVIATE"));
  u.InsertField("DESCRIPT", "CODE", 'A', 10);
  ASSERT_TRUE(u.SetFieldSize("DESCRIPT", 6, 0));  // shortened: values cut
  std::vector<std::pair<int, int>> progress;
  u.Apply([&](int done, int total) { progress.emplace_back(done, total); });
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));

  QStringList fields;
  const QList<QJsonArray> rows = Dump(&fields);
  EXPECT_EQ(fields, QStringList({"CODE N 10 0", "DESCRIPT C 6 0", "AMOUNT N 9 2", "NOTE M 10 0",
                                 "ABBREVIATE C 4 0"}));
  ASSERT_EQ(rows.size(), 3);
  const char* expected[][5] = {{"1", "Annual", "12.5", "first memo", "AB"},
                               {"2", "Sick l", "-3.25", "", "SICK"},
                               {"3", "A long", "99999.99", "line one\r\nline two", "X9"}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(rows[i][0].toBool());
    EXPECT_EQ(rows[i][1].toDouble(), QString(expected[i][0]).toDouble()) << i;
    EXPECT_EQ(rows[i][2].toString(), expected[i][1]) << i;
    EXPECT_EQ(rows[i][3].toDouble(), QString(expected[i][2]).toDouble()) << i;
    EXPECT_EQ(rows[i][4].toString(), expected[i][3]) << i;
    EXPECT_EQ(rows[i][5].toString(), expected[i][4]) << i;
  }
  // No work file of the replacement is left.
  EXPECT_EQ(QDir(folder_).entryList(QDir::Files), QStringList({"T.DBF", "T.FPT"}));
}

TEST_F(UpdateDbfTest, MemoAddedToTableWithoutMemosAndNewTable) {
  MakeTable(/*with_memo=*/false);
  TUpdateDBF u(folder_ + "T.DBF");
  u.AddField("NOTES", 'M', 10);
  u.DeleteField("AMOUNT");
  u.Apply();
  EXPECT_TRUE(QFile::exists(folder_ + "T.FPT"));
  QStringList fields;
  const QList<QJsonArray> rows = Dump(&fields);
  EXPECT_EQ(fields, QStringList({"CODE C 4 0", "DESCRIPT C 20 0", "NOTES M 10 0"}));
  ASSERT_EQ(rows.size(), 3);
  for (const QJsonArray& r : rows) EXPECT_TRUE(r[3].toString().isEmpty());
  EXPECT_EQ(rows[2][1].toString(), "X9");

  // A file that does not exist: an empty table with the listed fields.
  TUpdateDBF fresh(folder_ + "NEW.DBF");
  EXPECT_TRUE(fresh.NewTable());
  EXPECT_TRUE(fresh.Fields().empty());
  fresh.AddField("ID", 'A', 10);
  fresh.AddField("NAME", 'C', 12);
  fresh.Apply();
  std::unique_ptr<xbase::Table> t;
  ASSERT_TRUE(
      xbase::Table::Open((folder_ + "NEW.DBF").toStdString(), xbase::OpenMode::kShared, &t).ok());
  uint32_t count = 99;
  ASSERT_TRUE(t->RecordCount(&count).ok());
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(t->fields().size(), 2u);
}

// Binary memo columns (a stored document) keep their type and every byte
// through a restructure.
TEST_F(UpdateDbfTest, BinaryColumnsKeepTypeAndBytes) {
  const std::string bytes("KIVDOC1\n\0\x01\xff\r\n tail", 17);
  std::vector<xbase::FieldDef> fields;
  ASSERT_TRUE(xbase::ParseFieldList("CODE,Char,4;PIC,Blob;DOC,General;", &fields).ok());
  ASSERT_TRUE(xbase::Table::Create(Path(), fields).ok());
  {
    auto table = Open();
    auto c = table->NewCursor();
    ASSERT_TRUE(c->Append().ok());
    ASSERT_TRUE(c->SetString("CODE", "A1").ok());
    ASSERT_TRUE(c->SetMemo("PIC", bytes).ok());
    ASSERT_TRUE(c->SetMemo("DOC", bytes).ok());
    ASSERT_TRUE(c->Post().ok());
  }
  TUpdateDBF u(folder_ + "T.DBF");
  u.AddField("ID", 'A', 10);
  u.Apply();

  auto table = Open();
  ASSERT_TRUE(table);
  std::string types;
  for (const auto& f : table->fields()) types += f.type;
  EXPECT_EQ(types, "CBGN");
  auto c = table->NewCursor();
  ASSERT_TRUE(c->Go(1).ok());
  for (const char* name : {"PIC", "DOC"}) {
    std::string got;
    ASSERT_TRUE(c->GetMemo(name, &got).ok());
    EXPECT_EQ(got, bytes) << name;
  }
}

// Another handle on the table: Apply refuses and leaves everything.
TEST_F(UpdateDbfTest, TableInUseIsRefused) {
  MakeTable();
  auto other = Open();
  TUpdateDBF u(folder_ + "T.DBF");
  u.AddField("X", 'C', 3);
  try {
    u.Apply();
    FAIL() << "applied while the table was open";
  } catch (const data::EDatabaseError& e) {
    EXPECT_EQ(e.Code(), 7008);
  }
  other.reset();
  EXPECT_EQ(Names(), QStringList({"CODE", "DESCRIPT", "AMOUNT", "NOTE"}));
  EXPECT_EQ(QDir(folder_).entryList(QDir::Files), QStringList({"T.DBF", "T.FPT"}));
}

// Whatever call of Apply fails or is the last before a crash, the table read
// after recovery is the old one or the new one, each with every row and memo.
TEST_F(UpdateDbfTest, FailureOrCrashAtEveryCallLeavesOneTableWhole) {
  const QStringList old_names{"CODE", "DESCRIPT", "AMOUNT", "NOTE"};
  const QStringList new_names{"ID", "CODE", "DESCRIPT", "AMOUNT", "NOTE"};
  for (const bool crash : {false, true}) {
    int old_seen = 0, new_seen = 0;
    for (uint64_t n = 1;; ++n) {
      SCOPED_TRACE(testing::Message() << (crash ? "crash after call " : "failure of call ") << n);
      QDir(folder_).removeRecursively();
      QDir().mkpath(folder_);
      MakeTable();
      xbase::test::FaultEnv env;
      bool done = false;
      try {
        TUpdateDBF u(folder_ + "T.DBF", &env);
        u.InsertField("CODE", "ID", 'A', 10);
        crash ? env.CrashAfterCall(n) : env.FailCall(n);
        u.Apply();
        done = !env.dead() && env.failures() == 0;
      } catch (const data::Exception&) {
      }
      if (crash) ASSERT_TRUE(env.SimulateRestart().ok());
      RecoverUpdates(folder_);  // as the next start does
      const QStringList names = Names();
      ASSERT_TRUE(names == old_names || names == new_names) << names.join(",").toStdString();
      (names == old_names ? old_seen : new_seen)++;
      const QList<QJsonArray> rows = Dump();
      ASSERT_EQ(rows.size(),
                names == old_names ? 4 : 3);  // the old file still holds the deleted row
      EXPECT_EQ(rows.back()[int(names.size())].toString(), "line one\r\nline two");
      EXPECT_FALSE(QFile::exists(folder_ + "_U_T.DBF"));
      EXPECT_FALSE(QFile::exists(folder_ + "_U_T.UPD"));
      if (done) break;
      ASSERT_LT(n, 500u);
    }
    EXPECT_GT(old_seen, 0);
    EXPECT_GT(new_seen, 0);
  }
}

}  // namespace
}  // namespace core
