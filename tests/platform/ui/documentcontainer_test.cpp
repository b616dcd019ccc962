// The stored-document container: the stored form read back, what decodes as
// an unknown object, clean base names, the program and script refusals, the
// size cap, and where each size mode draws a picture.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "ui/documentcontainer.h"

namespace ui {
namespace {

// Checks how documents are encoded, decoded, named, opened and drawn, first through free functions
// and then through a whole container. Sample() supplies one awkward document, which the decoding
// tests encode and then damage. The container tests write real files into a temporary folder,
// insert them and replace the opener callback, so opening is recorded and no application starts.
// The editing test depends on its order: insert, open, change the copy on disk, then let
// PickUpEdits() bring the new bytes into the document.
StoredDocument Sample() {
  StoredDocument d;
  d.kind = StoredDocument::Kind::kLinked;
  d.file_name = "Contract 2026 (signed).pdf";
  d.mime_type = "application/pdf";
  // The equals sign and the line break are there because the header is made of key=value lines; a
  // link written out raw would be split or cut when read back.
  d.link = "/home/ann/My Files/Contract=final\n.pdf";
  d.as_icon = true;
  // Two full rounds of the 256 byte values and 88 more, so zero bytes and line breaks must survive
  // too.
  for (int i = 0; i < 600; ++i) d.bytes += char(i % 256);
  d.bytes += "\n\nkind=embedded\n";  // the header's own separators inside the bytes
  return d;
}

TEST(DocumentContainerTest, TheStoredFormReadsBack) {
  const StoredDocument d = Sample();
  const StoredDocument back = DecodeDocument(EncodeDocument(d));
  EXPECT_EQ(back.kind, d.kind);
  EXPECT_EQ(back.file_name, d.file_name);
  EXPECT_EQ(back.mime_type, d.mime_type);
  EXPECT_EQ(back.link, d.link);
  EXPECT_EQ(back.as_icon, d.as_icon);
  EXPECT_EQ(back.bytes, d.bytes);
  EXPECT_TRUE(EncodeDocument(d).startsWith("KIVDOC1\nkind=linked\n"));
}

TEST(DocumentContainerTest, WhatIsNotOursOrIsDamagedIsAnUnknownObject) {
  const QByteArray good = EncodeDocument(Sample());
  QByteArray wrong_size = good;
  // The sample holds 600 + 16 = 616 bytes. If its length changes, this text no longer matches,
  // nothing is replaced, and the case fails because the document decodes normally.
  wrong_size.replace("size=616", "size=615");
  QByteArray flipped = good;
  // Twenty from the end falls before the 16-byte tail, inside the counted part. One flipped bit
  // leaves the length right, so only the digest can give the damage away.
  flipped[flipped.size() - 20] = char(flipped[flipped.size() - 20] ^ 1);
  QByteArray odd_kind = good;
  odd_kind.replace("kind=linked", "kind=program");
  const struct {
    const char* what;
    QByteArray stored;
  } cases[] = {
      {"bytes of another program", QByteArray("\xD0\xCF\x11\xE0 an old compound file")},
      {"a cut header", QByteArray("KIVDOC1\nkind=embedded\nname=a.txt")},
      {"a header past its limit", QByteArray("KIVDOC1\n") + QByteArray(9000, 'x') + "\n\nabc"},
      {"size not matching", wrong_size},
      {"digest not matching", flipped},
      {"an unknown kind", odd_kind},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const StoredDocument d = DecodeDocument(c.stored);
    EXPECT_EQ(d.kind, StoredDocument::Kind::kUnknown);
    EXPECT_EQ(d.bytes, c.stored);  // kept whole, to be saved to a file
  }
}

// Both slash and backslash end a folder part, leading dots are dropped, and forbidden or control
// characters become underscores one for one. A name with nothing left falls back to a fixed one.
TEST(DocumentContainerTest, BaseNamesAreCleaned) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\ann\\letter.doc", "letter.doc"},
      {"..hidden", "hidden"},
      {"a<b>c:d|e?f*g\".txt", "a_b_c_d_e_f_g_.txt"},
      {"tab\there\n.txt", "tab_here_.txt"},
      {"", "document"},
      {"/", "document"},
      {"...", "document"},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanBaseName(c.in), c.out) << c.in;
  // 304 characters go in; the cut is taken from the stem, leaving 96 x's and the four of the
  // suffix.
  const QString longest = CleanBaseName(QString(300, 'x') + ".pdf");
  EXPECT_EQ(longest.size(), 100);
  EXPECT_TRUE(longest.endsWith(".pdf"));
}

// Name and content are judged separately, and either can refuse: run.sh holds harmless text but
// has a script's suffix, while notes.txt has a harmless suffix but starts like a script. Suffixes
// match in any letter case, as START.Desktop shows.
TEST(DocumentContainerTest, ProgramsScriptsAndDesktopEntriesAreNotOpened) {
  const struct {
    const char* name;
    QByteArray bytes;
    bool may_open;
  } cases[] = {
      {"letter.txt", "Dear Ann,", true},
      {"photo.png", QByteArray("\x89PNG\r\n\x1A\n", 8), true},
      {"setup.exe", "MZ\x90", false},
      {"run.sh", "echo hello", false},
      {"START.Desktop", "[Desktop Entry]\nExec=rm -rf ~", false},
      {"notes.txt", "#!/bin/sh\nrm -rf ~", false},  // a script by content
      {"report.pdf.exe", "MZ", false},              // the last suffix counts too
      {"tool.py", "print(1)", false},
      {"archive.tar.jar", "PK\x03\x04", false},
      {"readme",
       QByteArray("\x7F"
                  "ELF\x02\x01\x01",
                  7),
       false},  // a program by content
      {"entry", "[Desktop Entry]\nType=Application", false},
  };
  for (const auto& c : cases) {
    QString why;
    EXPECT_EQ(MayOpen(c.name, c.bytes, &why), c.may_open) << c.name;
    // The reason is filled in exactly when opening is refused, so a caller can show it as it
    // stands.
    EXPECT_EQ(why.isEmpty(), c.may_open) << c.name;
  }
}

class ContainerTest : public ::testing::Test {
 protected:
  // The file is closed, and so flushed, when it goes out of scope, before the caller uses the
  // path. EXPECT is used because ASSERT cannot stand in a function that returns a value.
  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  static QByteArray Png(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  }
  QTemporaryDir dir_;
};

TEST_F(ContainerTest, OpensAPrivateCopyAndTakesInItsEdits) {
  DocumentContainer c;
  std::vector<QUrl> opened;
  c.opener = [&opened](const QUrl& url) {
    opened.push_back(url);
    return true;
  };
  QString error;
  ASSERT_TRUE(c.InsertFromFile(Write("Plan.txt", "first"), false, false, &error))
      << error.toStdString();
  EXPECT_EQ(c.Shown(), "text");
  // Marked as stored first, so that Modified() further down reflects the edit and not the
  // insertion.
  c.SetStored();
  ASSERT_TRUE(c.Open(&error)) << error.toStdString();
  ASSERT_EQ(opened.size(), 1u);
  const QFileInfo copy(opened[0].toLocalFile());
  EXPECT_EQ(copy.fileName(), "Plan.txt");
  EXPECT_TRUE(copy.absolutePath().startsWith(PrivateDocumentFolder()));
  // Qt's permission flags take one hex digit per class of user, so the mask is 0x0077 and not the
  // octal 077 of chmod.
  EXPECT_EQ(QFileInfo(PrivateDocumentFolder()).permissions() & 0x0077, 0);  // group, others: none
  EXPECT_FALSE(copy.isExecutable());
  EXPECT_FALSE(c.PickUpEdits());  // unchanged
  QFile edited(copy.absoluteFilePath());
  ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
  edited.write("second");
  // Closing flushes the write; without it PickUpEdits() could still find an empty, truncated file.
  edited.close();
  EXPECT_TRUE(c.PickUpEdits());
  EXPECT_TRUE(c.Modified());
  EXPECT_EQ(c.Document().bytes, "second");
  EXPECT_EQ(DecodeDocument(c.Encoded()).bytes, "second");

  // Stored and read back, the copy stays the one the application has open.
  c.LoadFromBytes(c.Encoded());
  EXPECT_FALSE(c.Modified());
  // Open() is not called again: the same path is written once more, which shows that loading did
  // not drop the link to the copy.
  ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
  edited.write("third");
  edited.close();
  EXPECT_TRUE(c.PickUpEdits());
  EXPECT_EQ(c.Document().bytes, "third");
}

// The private folder's name is known in advance: one put there first as a
// link (to a folder another user can read) is not used.
TEST_F(ContainerTest, APrivateFolderReplacedByALinkIsNotUsed) {
  // The variable belongs to the whole process, so it is kept here and put back at the end for the
  // tests that follow.
  const QByteArray saved_tmpdir = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(dir_.path()));
  // Must match the name the container builds, user id included, or the link would not stand in its
  // way.
  const QString planted = dir_.filePath(QString("kiv-documents-%1").arg(getuid()));
  ASSERT_TRUE(QDir().mkpath(dir_.filePath("elsewhere")));
  ASSERT_TRUE(QFile::link(dir_.filePath("elsewhere"), planted));
  DocumentContainer c;
  bool opened = false;
  c.opener = [&opened](const QUrl&) { return opened = true; };
  QString error;
  ASSERT_TRUE(c.InsertFromFile(Write("a.txt", "text"), false, false, &error));
  EXPECT_EQ(PrivateDocumentFolder(), "");
  EXPECT_FALSE(c.Open(&error));
  EXPECT_FALSE(opened);
  EXPECT_TRUE(error.contains("not private")) << error.toStdString();
  // The refusal comes before any write, so nothing has leaked through the link into its target.
  EXPECT_TRUE(QDir(dir_.filePath("elsewhere")).isEmpty());

  // Removes the link itself, not the folder it points to. The same container then opens its
  // document, so the earlier refusal is not remembered.
  QFile::remove(planted);  // a fresh one is made private
  EXPECT_EQ(PrivateDocumentFolder(), planted);
  EXPECT_TRUE(c.Open(&error)) << error.toStdString();
  EXPECT_TRUE(opened);
  // qgetenv gives an empty array for an unset variable, so empty is restored as unset.
  if (saved_tmpdir.isEmpty())
    qunsetenv("TMPDIR");
  else
    qputenv("TMPDIR", saved_tmpdir);
}

TEST_F(ContainerTest, TooLargeFilesAndUnknownObjectsAreRefused) {
  DocumentContainer c;
  bool opened = false;
  c.opener = [&opened](const QUrl&) { return opened = true; };
  c.SetMaxBytes(1024);
  QString error;
  // The limit is inclusive: 1025 bytes are refused and leave the container empty, 1024 are
  // accepted below.
  EXPECT_FALSE(c.InsertFromFile(Write("big.txt", QByteArray(1025, 'a')), false, false, &error));
  EXPECT_TRUE(error.contains("larger than the 1 KB")) << error.toStdString();
  EXPECT_FALSE(c.HasObject());
  EXPECT_TRUE(c.InsertFromFile(Write("fits.txt", QByteArray(1024, 'a')), false, false, &error));

  c.LoadFromBytes("raw bytes of some other program");
  EXPECT_EQ(c.Document().kind, StoredDocument::Kind::kUnknown);
  EXPECT_EQ(c.Shown(), "icon");
  EXPECT_FALSE(c.Open(&error));
  EXPECT_FALSE(opened);
  EXPECT_EQ(c.Encoded(), "raw bytes of some other program");  // stored back untouched
  const QString saved = dir_.filePath("saved.bin");
  ASSERT_TRUE(c.SaveToFile(saved, &error));
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "raw bytes of some other program");
}

TEST_F(ContainerTest, EachSizeModeDrawsThePictureWhereItShould) {
  DocumentContainer c;
  c.resize(204, 104);  // a 200 x 100 drawing area inside the frame's margins
  QString error;
  ASSERT_TRUE(c.InsertFromFile(Write("wide.png", Png(400, 100)), false, false, &error));
  ASSERT_EQ(c.Shown(), "picture");
  // Two pixels come off each side of the contents, giving 200 x 100 when the frame takes no room.
  // The expected values follow this rectangle and not fixed numbers.
  const QRect area = c.contentsRect().adjusted(2, 2, -2, -2);
  using Mode = DocumentContainer::SizeMode;
  const struct {
    Mode mode;
    QSize size;
    bool centred;
  } cases[] = {
      {Mode::kClip, {400, 100}, false},
      {Mode::kStretch, area.size(), false},
      {Mode::kCenter, {400, 100}, true},
      {Mode::kScale, {area.width(), area.width() / 4}, true},
  };
  // With a 400 x 100 picture, scaling is limited by the width: 200 / 400 halves it to 200 x 50,
  // centred. Clip and centre keep the full size, so PictureRect() may reach outside the area;
  // centred, it overhangs by 100 on the left and right.
  for (const auto& c2 : cases) {
    c.SetMode(c2.mode);
    const QRect r = c.PictureRect();
    EXPECT_EQ(r.size(), c2.size) << int(c2.mode);
    if (c2.centred)
      EXPECT_EQ(r.center(), area.center()) << int(c2.mode);
    else
      EXPECT_EQ(r.topLeft(), area.topLeft()) << int(c2.mode);
  }
  // The icon setting wins over a picture that could be drawn.
  c.SetAsIcon(true);
  EXPECT_EQ(c.Shown(), "icon");
}

}  // namespace
}  // namespace ui
