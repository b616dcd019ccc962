/*
 * Exports the employees of one location to an XML transfer file, imports that file into a second
 * data directory, and compares the table rows as strings joined with bars. The fixture fills a
 * source directory; Export makes it current and writes the file, Target makes an empty directory
 * current, and Import works on whatever directory the global settings name at that moment. The
 * order is therefore Export, Target, Import. Further tests alter the target's rows or the packet's
 * bytes first, to pin down matching, numbering and refusal, and a last one covers the building of
 * file names.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "core/dmDBF.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "exchange/dmExport.h"
#include "exchange/dmImport.h"
#include "exchange/packet.h"
#include "import_fixture.h"

namespace exchange {
namespace {

using testing::D;

class PacketTest : public testing::ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    core::GlobalSettings().User = std::make_shared<core::TUserRecord>(1, "ANNE", "", 1, 0);
    // Export switches back to this directory, whatever Target has made current in the meantime.
    source_dir_ = data_dir_;
    AddRow("LOCATION", {{"LOC_CODE", 1}, {"LOC_DESC", "Dublin"}, {"ABBREVIATE", "DUB"}});
    AddRow("LOCATION", {{"LOC_CODE", 2}, {"LOC_DESC", "Cork"}, {"ABBREVIATE", "COR"}});
    Employee(10, "00010", "Byrne", 1, "A1-1");
    Employee(11, "00011", "Kelly", 1, "B2-2");
    Employee(12, "00012", "Nolan", 2, "C3-3");
    for (int emp : {10, 11, 12}) {
      // The comment text holds a line break, markup characters and control character 1, which XML
      // 1.0 cannot carry as it stands, so it must be encoded on the way out and restored on the
      // way in. Signatures combine employee and absence number: S10-1 is the first absence of
      // employee 10.
      for (int n = 1; n <= 2; ++n)
        AddRow("TRANSACT", {{"EMP_HID", emp},
                            {"TRANS_HID", n},
                            {"TRANS_CODE", 1},
                            {"START_DATE", D(2024, 3, n)},
                            {"END_DATE", D(2024, 3, n)},
                            {"DURATION", 1.0},
                            {"TAKEN", "U"},
                            {"COMMENTS", QString("line one\r\nline <two> & \x01")},
                            {"SIGNATURE", QString("S%1-%2").arg(emp).arg(n)}});
      AddRow("EMPYEAR", {{"EMP_HID", emp}, {"YEAR_CODE", 24}, {"LEAVE", 20.5}});
      AddRow("EMPADDR", {{"EMP_HID", emp}, {"ADDR_TYPE", "PRES"}, {"ADDR1", "1 Main St"}});
      // The three time sheets sit on the edges of the exported period: 1 and 31 May belong to it,
      // 1 June does not.
      AddRow("TSHEET",
             {{"EMP_HID", emp}, {"WORK_DATE", D(2024, 5, 1)}, {"JOB_CODE", 3}, {"HOURS", 7.5}});
      AddRow("TSHEET",
             {{"EMP_HID", emp}, {"WORK_DATE", D(2024, 5, 31)}, {"JOB_CODE", 4}, {"HOURS", 2.0}});
      AddRow("TSHEET",
             {{"EMP_HID", emp}, {"WORK_DATE", D(2024, 6, 1)}, {"JOB_CODE", 3}, {"HOURS", 1.0}});
    }
  }
  void Employee(int id, const QString& num, const QString& surname, int loc, const QString& sig,
                const QString& dir = {}) {
    // An empty dir means the fixture's own data directory; tests pass the target to plant rows
    // there. The rate is 12.5 for each employee made here.
    data::Table t;
    t.SetDatabaseName(dir.isEmpty() ? data_dir_ : dir);
    t.SetTableName("EMPLOYEE");
    core::testing::AddRows(t, {{{"EMP_HID", id},
                                {"EMP_NUM", num},
                                {"SURNAME", surname},
                                {"FIRSTNAME", "Ann"},
                                {"LOC_CODE", loc},
                                {"RATE", 12.5},
                                {"START_DATE", D(2020, 1, 1)},
                                {"SIGNATURE", sig}}});
  }
  // Exports location 1 of the source directory; the packet's path.
  QString Export() {
    core::ResetGlobalSettings(ini_dir_, source_dir_);
    const QString file = PacketFileName(Folder("out"), "DUB");
    // The period limits the time sheets but not the absences: those are dated March 2024 and are
    // still expected on the other side.
    TExportDataModule().ExportLocation(1, D(2024, 5, 1), D(2024, 5, 31), file);
    return file;
  }
  // A second, empty data directory made current.
  QString Target() {
    const QString dir = Folder("target");
    // The tables are created on the first call alone, so a second call returns the same directory
    // with its rows intact. Folder's result must end in a separator for this path to be right.
    if (!QFileInfo::exists(dir + "EMPLOYEE.DBF")) core::CreateDataDirectory(dir);
    core::ResetGlobalSettings(ini_dir_, dir);
    core::GlobalSettings().User = std::make_shared<core::TUserRecord>(1, "ANNE", "", 1, 0);
    return dir;
  }
  PacketImportResult Import(const QString& file) {
    // The data module is built anew for each import, after the caller has chosen the current
    // directory.
    core::TDBFDataModule dm;
    return TImportDataModule(dm).ImportPacket(file);
  }
  QStringList Employees(const QString& dir) {
    return Rows("EMPLOYEE", {"EMP_NUM", "SURNAME", "LOC_CODE", "RATE", "SIGNATURE"}, dir);
  }
  QStringList Details(const QString& dir) {
    // Employee ids are left out because they differ between directories: 10 in the source becomes
    // 1 in the target.
    return Rows("TRANSACT", {"TRANS_HID", "START_DATE", "COMMENTS", "SIGNATURE"}, dir) +
           Rows("EMPYEAR", {"YEAR_CODE", "LEAVE"}, dir) +
           Rows("EMPADDR", {"ADDR_TYPE", "ADDR1"}, dir) +
           Rows("TSHEET", {"WORK_DATE", "JOB_CODE", "HOURS"}, dir);
  }
  QString source_dir_;
};

TEST_F(PacketTest, ExportedPacketGivesTheSameRowsElsewhereAndMatchesOnASecondImport) {
  const QString file = Export();
  EXPECT_TRUE(file.endsWith("/out/EXTDUB.XML"));
  const QString target = Target();
  const PacketImportResult first = Import(file);
  // Two and not three, since Nolan belongs to location 2.
  EXPECT_EQ(first.employees, 2);
  EXPECT_TRUE(first.problems.isEmpty());
  // The same employees (without their pay rate), absences, years, addresses and
  // the time sheets of the period.
  EXPECT_EQ(Employees(target), (QStringList{"00010|Byrne|1||A1-1", "00011|Kelly|1||B2-2"}));
  const QStringList details = Details(target);
  EXPECT_EQ(details.count("1|2024-03-01|line one\r\nline <two> & \x01|S10-1"), 1);
  // Two employees with two sheets each inside May give four rows.
  EXPECT_EQ(details.filter("|3|7.5").size() + details.filter("|4|2").size(), 4);
  EXPECT_TRUE(details.filter("2024-06-01").isEmpty());
  EXPECT_EQ(Rows("EMPLOYEE", {"EMP_HID"}, target), (QStringList{"1", "2"}));  // the counter's
  // The rows are kept before the second import, so that a duplicated or renumbered detail would
  // show up as a difference.
  const QStringList once = Details(target);
  const PacketImportResult second = Import(file);
  EXPECT_EQ(second.employees, 2);
  EXPECT_EQ(Employees(target).size(), 2);
  EXPECT_EQ(Details(target), once);
  EXPECT_EQ(AuditActions(target).filter("Imported data from EXTDUB.XML").size(), 2);
}

TEST_F(PacketTest, ExistingEmployeeKeepsItsRateAndIdAndNewAbsencesAreNumberedOn) {
  const QString file = Export();
  const QString target = Target();
  // Same number and signature as the packet's Byrne, so this row is updated in place: it keeps id
  // 70 while the surname Old gives way. The packet carries no rate, so 12.5 must be the value
  // planted here.
  Employee(70, "00010", "Old", 1, "A1-1", target);
  data::Table transact;
  transact.SetDatabaseName(target);
  transact.SetTableName("TRANSACT");
  // The highest absence number here is 5, so the packet's absences 1 and 2 arrive as 6 and 7, and
  // the local one stays untouched.
  core::testing::AddRows(transact, {{{"EMP_HID", 70}, {"TRANS_HID", 5}, {"SIGNATURE", "LOCAL"}}});
  Import(file);
  EXPECT_EQ(Rows("EMPLOYEE", {"EMP_HID", "SURNAME", "RATE"}, target).first(), "70|Byrne|12.5");
  EXPECT_EQ(Rows("TRANSACT", {"EMP_HID", "TRANS_HID", "SIGNATURE"}, target).mid(0, 3),
            (QStringList{"70|5|LOCAL", "70|6|S10-1", "70|7|S10-2"}));
}

TEST_F(PacketTest, TakenNumbersAndBlankSignaturesNeverMatchOrDouble) {
  // Added to the source before the export, so the packet holds an employee without a signature.
  Employee(13, "00013", "Walsh", 1, "");
  const QString file = Export();
  const QString target = Target();
  Employee(80, "00011", "Other", 1, "ZZ-9", target);  // holds Kelly's number
  // If two blank signatures counted as a match, Walsh would overwrite this row.
  Employee(81, "00099", "Blank", 1, "", target);
  const PacketImportResult result = Import(file);
  EXPECT_EQ(result.problems,
            QStringList{"Employee 00011 Ann Kelly was not imported: another employee here has "
                        "that number."});
  const QStringList employees = Rows("EMPLOYEE", {"EMP_NUM", "SURNAME"}, target);
  EXPECT_EQ(employees, (QStringList{"00011|Other", "00099|Blank", "00010|Byrne", "00013|Walsh"}));
  // The blank signature became a signature of this installation.
  EXPECT_FALSE(Rows("EMPLOYEE", {"SIGNATURE"}, target).last().isEmpty());
  Import(file);  // again: Walsh is now held by the row the first import made
  // Four rows are the two planted here plus Byrne and Walsh.
  EXPECT_EQ(Rows("EMPLOYEE", {"EMP_NUM"}, target).size(), 4);
}

TEST_F(PacketTest, FixedSiteImportsOnlyItsOwnLocation) {
  core::ResetGlobalSettings(ini_dir_, source_dir_);
  const QString file = PacketFileName(Folder("out"), "ALL");
  // ExportLocation writes a single location, so a packet with both is put together in memory:
  // Byrne and Kelly from location 1, then Nolan, the sole employee of location 2.
  Packet both = TExportDataModule().BuildPacket(1, D(2024, 1, 1), D(2024, 12, 31));
  const Packet cork = TExportDataModule().BuildPacket(2, D(2024, 1, 1), D(2024, 12, 31));
  both.employees.push_back(cork.employees[0]);
  WritePacket(both, file);
  const QString target = Target();
  data::Table setup;
  setup.SetDatabaseName(target);
  setup.SetTableName("SETUP");
  setup.Open();
  setup.Edit();
  setup.FieldByName("LOCATION").SetAsInteger(2);
  setup.Post();
  // Target loaded its settings before the location was stored, so they have to be read again for
  // the change to count.
  core::GlobalSettings().LoadSetupDefaults();
  ASSERT_EQ(core::GlobalSettings().DefaultLocation, 2);
  EXPECT_EQ(Import(file).employees, 1);
  EXPECT_EQ(Rows("EMPLOYEE", {"SURNAME"}, target), QStringList{"Nolan"});
}

TEST_F(PacketTest, TruncatedOrMalformedPacketChangesNothingAndSaysWhy) {
  const QString file = Export();
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray good = f.readAll();
  f.close();
  // Each variant is the good packet with one replacement. If the searched text were not in the
  // packet, the bytes would stay valid, the import would succeed and the case would fail, so a
  // change of the file format cannot go unnoticed here.
  QByteArray undeclared = good;
  undeclared.replace("<f n=\"SURNAME\">Byrne", "<f n=\"NOSUCH\">Byrne");
  QByteArray bad_date = good;
  bad_date.replace("2024-03-01", "2024-13-01");
  QByteArray bad_count = good;
  bad_count.replace("employees=\"2\"", "employees=\"3\"");
  QByteArray entity = good;
  entity.replace("<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                 "<?xml version=\"1.0\"?><!DOCTYPE k [<!ENTITY e \"x\">]>");
  QByteArray no_set = good;
  no_set.replace("set=\"cdsTSheet\"", "set=\"cdsOther\"");
  struct Case {
    const char* name;
    QByteArray bytes;
    // A fragment that the error message must contain.
    const char* why;
  };
  const Case cases[] = {
      {"truncated", good.left(good.size() * 2 / 3), "Premature end of document"},
      {"cut after a row", good.left(good.lastIndexOf("</kivpacket>")), "Premature end"},
      {"undeclared column", undeclared, "undescribed column NOSUCH"},
      {"bad date", bad_date, "column START_DATE holds a value that does not fit its type"},
      {"wrong count", bad_count, "not the 3 it declares"},
      {"entity", entity, "document type"},
      {"unknown set", no_set, "unknown set"},
      {"not xml", "hello", "Start tag expected"},
      {"other xml", "<html/>", "not a transfer packet"},
  };
  // All cases share one target, so rows left behind by a failed import would be found at once.
  const QString target = Target();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = Folder("bad") + "EXTBAD.XML";
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(c.bytes);
    // Closing flushes the bytes to disk before the import opens the same path.
    out.close();
    try {
      Import(path);
      ADD_FAILURE() << "read";
    } catch (const data::Exception& e) {
      EXPECT_TRUE(e.Message().contains(c.why)) << e.Message().toStdString();
      EXPECT_TRUE(e.Message().startsWith("The transfer file")) << e.Message().toStdString();
    }
    EXPECT_TRUE(Employees(target).isEmpty());
    EXPECT_TRUE(Details(target).isEmpty());
    // The counter that hands out employee ids must not move either: a refused packet uses up no
    // number.
    EXPECT_EQ(Rows("NEXTNO", {"EMPLOYEE"}, target), QStringList{"0"});
  }
  EXPECT_THROW(Import(target + "missing.xml"), data::Exception);
}

TEST(PacketFileNameTest, AbbreviationIsCleanedAndEmptyPartsRefused) {
  EXPECT_EQ(PacketFileName("/tmp/x", " DUB "), "/tmp/x/EXTDUB.XML");
  // Dots, slashes, the colon and the backslash are dropped, leaving DUB, and a folder that already
  // ends in a slash does not get a second one.
  EXPECT_EQ(PacketFileName("/tmp/x/", "../D:U\\B"), "/tmp/x/EXTDUB.XML");
  EXPECT_THROW(PacketFileName("", "DUB"), data::Exception);
  // Nothing is left of this abbreviation after cleaning, which counts as empty.
  EXPECT_THROW(PacketFileName("/tmp/x", " /.. "), data::Exception);
}

}  // namespace
}  // namespace exchange
