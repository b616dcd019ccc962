// The employee window's documents tab over a fixture data directory: a file
// embedded, saved, read back by python3-dbf and in a new window with the
// same bytes (in a General column, and in the Blob column of older files);
// opening only safe files, from a private copy whose edits are stored; the
// size cap of the settings file; linked files refreshed; objects of other
// programs saved to a file; the View modes; New cancelled.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "employees_fixture.h"
#include "ui/dbgrid.h"
#include "ui/documentcontainer.h"
#include "ui/navigator.h"

namespace employees {
namespace {

using testing::EmployeesTest;
using Kind = ui::StoredDocument::Kind;

// Each test opens a window with OpenOnDocuments, gives a path to the "&New" button through New,
// and compares three things: what the container shows, what the window's own EMPDOCS table holds,
// and what Stored decodes from the shared table after btnSaveClick. Hooks on the window and its
// container take the place of the file dialogs and the desktop, so next_file_ and link_ must be
// set before the click and opened_ read after it. PeerOutput runs a separate reader on the shared
// file, which makes sense only once the window has saved.
QString PeerOutput(const QString& args) {
  const QString command = QString(XBASE_PEERS) + "/dbf_peer.py " + args + " 2>&1";
  QByteArray out;
  FILE* p = popen(command.toLocal8Bit().constData(), "r");
  if (!p) return QString();
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, qsizetype(n));
  // pclose waits for the script and returns its status, so it has to follow the read to the end of
  // the pipe. Standard error was merged into the output, so a failing script's own message appears
  // in the test failure.
  EXPECT_EQ(pclose(p), 0) << out.toStdString();
  return QString::fromUtf8(out);
}

class DocumentsTest : public EmployeesTest {
 protected:
  void SetUp() override {
    EmployeesTest::SetUp();
    AddEmployee(5, "0005", "Ann", "Smith");
  }

  // EMPDOCS as older data directories have it: DOCUMENT a Blob column.
  void MakeBlobColumnFile() {
    // The data, index and memo files go together, so that the new table does not meet an index or
    // memo file of the old one. data_dir_ is joined without a separator and so has to end in one.
    for (const char* ext : {"DBF", "CDX", "FPT"}) QFile::remove(data_dir_ + "EMPDOCS." + ext);
    data::Table docs;
    docs.SetDatabaseName(data_dir_);
    docs.SetTableName("EMPDOCS");
    docs.CreateTable("EMP_HID,Numeric,10,0;DOC_HID,Numeric,3,0;DOC_DESC,Char,50;DOCUMENT,Blob;");
    // STR pads each number to a fixed width, which makes the text key sort by number: for employee
    // 5, document 2 ends in "  2" and comes before document 10, which ends in " 10".
    docs.AddIndex("EMP_HID", "STR(EMP_HID,10)+STR(DOC_HID,3)");
  }

  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = files_.filePath(name);
    QFile file(path);
    // An ASSERT would not compile here, because it returns void from a function that returns a
    // path. Truncating lets a test write the same name again with other contents, as the linked
    // file test does.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
  }
  static QByteArray Read(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, so the caller's comparison with the expected
    // bytes fails.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  static QByteArray Png() {
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  }

  // A window on employee 5 showing its documents; "&New" takes `next_file_`,
  // "Edit" hands its URL to `opened_`.
  TfrmPersonDetails* OpenOnDocuments() {
    TfrmPersonDetails* w = OpenWindow(5);
    // An empty next_file_ plays the cancelled dialog by returning no choice. The hook reads the
    // fixture's members at the time of the click, so one window can take several files in turn.
    w->ChooseDocument = [this]() -> std::optional<TfrmPersonDetails::DocumentChoice> {
      if (next_file_.isEmpty()) return std::nullopt;
      return TfrmPersonDetails::DocumentChoice{next_file_, link_, false};
    };
    // Nothing is launched: the URL is only recorded, and a test then plays the desktop's
    // application itself.
    w->ui().OleContainer->opener = [this](const QUrl& url) {
      opened_.push_back(url);
      return true;
    };
    w->show();
    w->SelectTab(w->ui().tsDocs);
    return w;
  }
  void New(TfrmPersonDetails* w, const QString& path, bool link = false) {
    next_file_ = path;
    link_ = link;
    // click() emits its signal before it returns, so the hook has already read both members when
    // New ends.
    w->ui().btnNew->click();
  }
  // The stored documents of employee 5 in the shared EMPDOCS, decoded.
  std::vector<ui::StoredDocument> Stored() const {
    std::vector<ui::StoredDocument> docs;
    for (const testing::RowValues& row : RowsOf("EMPDOCS", 5))
      docs.push_back(ui::DecodeDocument(row.at("DOCUMENT").toByteArray()));
    return docs;
  }

  QTemporaryDir files_;
  QString next_file_;
  bool link_ = false;
  std::vector<QUrl> opened_;
};

TEST_F(DocumentsTest, AnEmbeddedFileIsSavedAndReadBackWithIdenticalBytes) {
  const QByteArray picture = Png();
  // The second pass starts with an empty table because MakeBlobColumnFile recreates EMPDOCS. That
  // is why both passes can expect exactly one row.
  for (const bool blob_column : {false, true}) {
    SCOPED_TRACE(blob_column ? "older Blob column" : "General column");
    if (blob_column) MakeBlobColumnFile();
    TfrmPersonDetails* w = OpenOnDocuments();
    New(w, Write("Badge photo.png", picture));
    EXPECT_EQ(w->ui().OleContainer->Shown(), "picture");
    data::Table& docs = w->Module().tblEmpDocs;
    ASSERT_EQ(docs.RecordCount(), 1);
    // Changing another column of the same row checks that posting the description does not disturb
    // the document stored beside it.
    docs.Edit();
    docs.FieldByName("DOC_DESC").SetAsString("Photo");
    docs.Post();
    w->btnSaveClick();
    w->close();

    const std::vector<ui::StoredDocument> stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].kind, Kind::kEmbedded);
    EXPECT_EQ(stored[0].file_name, "Badge photo.png");
    EXPECT_EQ(stored[0].mime_type, "image/png");
    EXPECT_EQ(stored[0].bytes, picture);
    if (!blob_column) {  // python3-dbf reads General columns (it refuses Blob ones)
      const QStringList lines = PeerOutput("objects " + data_dir_ + "EMPDOCS.DBF DOCUMENT")
                                    .split('\n', Qt::SkipEmptyParts);
      // For the single record the script prints two lines: the column's type letter, then the
      // object's bytes in hex, which are decoded here with the program's own decoder.
      ASSERT_EQ(lines.size(), 2);
      EXPECT_EQ(lines[0], "G");
      EXPECT_EQ(ui::DecodeDocument(QByteArray::fromHex(lines[1].toLatin1())).bytes, picture);
    }

    TfrmPersonDetails* again = OpenOnDocuments();
    const ui::DocumentContainer* container = again->ui().OleContainer;
    ASSERT_TRUE(container->HasObject());
    EXPECT_EQ(container->Document().bytes, picture);
    EXPECT_EQ(container->Shown(), "picture");
    const QString copy = files_.filePath("copy.png");
    again->ChooseSaveFile = [&copy](const QString& name) {
      EXPECT_EQ(name, "Badge photo.png");
      return copy;
    };
    again->ui().SaveToFile1->trigger();
    EXPECT_EQ(Read(copy), picture);
    again->close();
  }
}

TEST_F(DocumentsTest, OnlySafeFilesAreOpenedAndTheirEditsStored) {
  TfrmPersonDetails* w = OpenOnDocuments();
  // The cases cover a name and a content test: two have telling extensions, "minutes.txt" is a
  // script behind a harmless extension, and "tool" has no extension at all.
  const struct {
    const char* name;
    // The binary case splits its literal after \x7F because the E of "ELF" would otherwise be read
    // as another hex digit. Its explicit length of 8 keeps the final zero byte, at which a plain C
    // string would end.
    QByteArray bytes;
  } refused[] = {
      {"install.sh", "echo hi"},
      {"launcher.desktop", "[Desktop Entry]\nExec=xterm"},
      {"minutes.txt", "#!/bin/sh\nrm -rf ~"},
      {"tool", QByteArray("\x7F"
                          "ELF\x02\x01\x01\x00",
                          8)},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    New(w, Write(r.name, r.bytes));
    // Clearing between New and Edit makes the single notice counted below belong to this file's
    // Edit alone.
    services_.shown.clear();
    w->ui().btnEdit->click();
    EXPECT_TRUE(opened_.empty());
    ASSERT_EQ(services_.Notices().size(), 1u);
    EXPECT_TRUE(services_.Notices()[0].contains("is a program or script"))
        << services_.Notices()[0].toStdString();
  }

  New(w, Write("letter.txt", "Dear Ann,"));
  w->ui().btnEdit->click();
  ASSERT_EQ(opened_.size(), 1u);
  const QString copy = opened_[0].toLocalFile();
  EXPECT_TRUE(copy.startsWith(ui::PrivateDocumentFolder() + "/"));
  EXPECT_EQ(QFileInfo(copy).fileName(), "letter.txt");
  // Edit leaves the row in edit state while the copy is out, and the save below stores the changed
  // copy without the test posting anything.
  EXPECT_EQ(w->Module().tblEmpDocs.State(), data::DataSetState::kEdit);
  QFile edited(copy);  // the desktop's application saves its changes
  ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
  edited.write("Dear Ann, welcome.");
  // Closing flushes the new text to disk before btnSaveClick reads the copy back.
  edited.close();
  w->btnSaveClick();
  const std::vector<ui::StoredDocument> stored = Stored();
  // New was clicked five times in this window, yet one row is stored: each new document took the
  // place of the one before it in the same row.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].bytes, "Dear Ann, welcome.");
}

TEST_F(DocumentsTest, TheSettingsFileCapsTheSize) {
  // The section is appended before the window opens, and the file closed, so that the cap is on
  // disk by the time a document is chosen.
  QFile ini(core::GlobalSettings().IniFileName());
  ASSERT_TRUE(ini.open(QIODevice::Append));
  ini.write("\r\n[Documents]\r\nMaximum Size KB=2\r\n");
  ini.close();
  TfrmPersonDetails* w = OpenOnDocuments();
  // The cap is inclusive: 2 KB is 2 * 1024 = 2048 bytes, so 2049 is refused without leaving a row,
  // and 2048 further down is accepted.
  New(w, Write("scan.pdf", QByteArray(2049, 'x')));
  ASSERT_EQ(services_.Notices().size(), 1u);
  EXPECT_EQ(services_.Notices()[0], "scan.pdf is larger than the 2 KB allowed for a document");
  EXPECT_FALSE(w->ui().OleContainer->HasObject());
  EXPECT_TRUE(w->Module().tblEmpDocs.IsEmpty());
  New(w, Write("scan.pdf", QByteArray(2048, 'x')));
  EXPECT_EQ(w->Module().tblEmpDocs.RecordCount(), 1);
}

TEST_F(DocumentsTest, ALinkedFileIsReadAgainByRefreshUnlessShownAsAnIcon) {
  TfrmPersonDetails* w = OpenOnDocuments();
  const QString source = Write("rota.txt", "Week 1: Ann");
  New(w, source, true);
  const ui::DocumentContainer* container = w->ui().OleContainer;
  EXPECT_EQ(container->Document().kind, Kind::kLinked);
  EXPECT_EQ(container->Shown(), "text");
  Write("rota.txt", "Week 2: Bob");
  w->ui().btnRefresh->click();
  EXPECT_EQ(container->Document().bytes, "Week 2: Bob");
  // Refresh has to update the row as well as the container, otherwise the save would store the old
  // text.
  EXPECT_EQ(ui::DecodeDocument(w->Module().tblEmpDocs.FieldByName("DOCUMENT").AsBytes()).bytes,
            "Week 2: Bob");

  // Properties: shown as an icon from now on, and then Refresh leaves it be.
  QTimer::singleShot(0, [] {
    // The dialog is modal and holds up click() until it closes, so this must be queued beforehand;
    // it then runs inside the dialog's own event loop.
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_TRUE(dialog && dialog->objectName() == "DocumentProperties");
    dialog->findChild<QCheckBox*>("DisplayAsIcon")->setChecked(true);
    qobject_cast<QDialog*>(dialog)->accept();
  });
  w->ui().btnProperties->click();
  EXPECT_EQ(container->Shown(), "icon");
  EXPECT_TRUE(ui::DecodeDocument(w->Module().tblEmpDocs.FieldByName("DOCUMENT").AsBytes()).as_icon);
  Write("rota.txt", "Week 3: Cy");
  w->ui().btnRefresh->click();
  EXPECT_EQ(container->Document().bytes, "Week 2: Bob");

  // Edit opens a linked document's source itself.
  w->ui().btnEdit->click();
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].toLocalFile(), QFileInfo(source).absoluteFilePath());
}

TEST_F(DocumentsTest, AnObjectOfAnotherProgramCanOnlyBeSavedToAFile) {
  // The length of 25 is 8 leading bytes, 16 characters of text and the literal's terminating zero,
  // so the object ends in a zero byte that must survive loading and saving.
  const QByteArray foreign("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 packaged object", 25);
  AddRow("EMPDOCS", {{"EMP_HID", 5}, {"DOC_HID", 1}, {"DOC_DESC", "Old"}, {"DOCUMENT", foreign}});
  TfrmPersonDetails* w = OpenOnDocuments();
  const ui::DocumentContainer* container = w->ui().OleContainer;
  ASSERT_TRUE(container->HasObject());
  EXPECT_EQ(container->Document().kind, Kind::kUnknown);
  EXPECT_EQ(container->Shown(), "icon");
  w->ui().btnEdit->click();
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(services_.Notices().size(), 1u);
  const QString out = files_.filePath("object.bin");
  w->ChooseSaveFile = [&out](const QString&) { return out; };
  w->ui().SaveToFile1->trigger();
  EXPECT_EQ(Read(out), foreign);
  w->btnSaveClick();  // kept as it was
  ASSERT_EQ(RowsOf("EMPDOCS", 5).size(), 1u);
  EXPECT_EQ(RowsOf("EMPDOCS", 5)[0].at("DOCUMENT").toByteArray(), foreign);
}

TEST_F(DocumentsTest, ViewCyclesTheSizeModesAndTheMenuTicksTheCurrentOne) {
  TfrmPersonDetails* w = OpenOnDocuments();
  using Mode = ui::DocumentContainer::SizeMode;
  const auto& u = w->ui();
  // The array order is the order in which View steps through the modes, starting from a new
  // window's mode.
  const std::pair<Mode, QAction*> expected[] = {{Mode::kScale, u.Scale1},
                                                {Mode::kStretch, u.Sretch1},
                                                {Mode::kCenter, u.Center1},
                                                {Mode::kClip, u.Clip1}};
  for (const auto& [mode, item] : expected) {
    u.btnView->click();
    EXPECT_EQ(u.OleContainer->Mode(), mode);
    // The handler that sets the ticks is called directly, so no popup has to open. The loop then
    // requires the current mode's item to be ticked and the others not.
    w->menuOLESizePopup();
    for (QAction* a : u.menuOLESize->actions())
      EXPECT_EQ(a->isChecked(), a == item) << a->text().toStdString();
  }
  u.Sretch1->trigger();
  EXPECT_EQ(u.OleContainer->Mode(), Mode::kStretch);
}

TEST_F(DocumentsTest, NewCancelledKeepsTheRowsDocument) {
  TfrmPersonDetails* w = OpenOnDocuments();
  New(w, Write("a.txt", "kept"));
  New(w, QString());  // the insert dialog cancelled
  ASSERT_TRUE(w->ui().OleContainer->HasObject());
  EXPECT_EQ(w->ui().OleContainer->Document().bytes, "kept");
  data::Table& docs = w->Module().tblEmpDocs;
  // Editing and saving the row after the cancel shows that the cancelled New left no empty
  // document behind to be written later.
  docs.Edit();
  docs.FieldByName("DOC_DESC").SetAsString("Renamed");
  docs.Post();
  w->btnSaveClick();
  ASSERT_EQ(Stored().size(), 1u);
  EXPECT_EQ(Stored()[0].bytes, "kept");
}

}  // namespace
}  // namespace employees
