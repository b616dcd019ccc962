// The stored-document container: its stored form, its safety checks, and the
// widget that shows and opens a document.
#include "ui/documentcontainer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <cerrno>

namespace ui {
namespace {

constexpr char kMagic[] = "KIVDOC1\n";
// Limits the offset at which the header's empty line may start; DecodeDocument treats a later one
// as an unknown object.
constexpr int kMaxHeader = 8192;

// Names whose extension marks a program, a script or a desktop entry.
constexpr const char* kProgramSuffixes[] = {
    "exe", "com",  "bat", "cmd",     "msi",    "scr",     "pif",     "cpl",      "vbs",
    "vbe", "js",   "jse", "mjs",     "wsf",    "wsh",     "ps1",     "psm1",     "hta",
    "lnk", "url",  "reg", "msc",     "jar",    "sh",      "bash",    "zsh",      "csh",
    "ksh", "fish", "py",  "pyc",     "pyw",    "pl",      "rb",      "php",      "lua",
    "tcl", "elf",  "so",  "dll",     "bin",    "run",     "desktop", "appimage", "deb",
    "rpm", "apk",  "app", "command", "action", "workflow"};

// MIME types (and their descendants) that are never handed to the desktop.
constexpr const char* kProgramTypes[] = {"application/x-executable",
                                         "application/x-sharedlib",
                                         "application/x-pie-executable",
                                         "application/x-shellscript",
                                         "application/x-desktop",
                                         "application/x-ms-dos-executable",
                                         "application/x-msdownload",
                                         "application/x-msi",
                                         "application/x-java-archive",
                                         "application/javascript",
                                         "text/javascript",
                                         "text/x-python",
                                         "text/x-python3",
                                         "application/x-perl",
                                         "text/x-perl",
                                         "application/x-ruby",
                                         "application/x-php",
                                         "text/x-script",
                                         "application/x-executable-script"};

QString KindName(StoredDocument::Kind kind) {
  return kind == StoredDocument::Kind::kLinked ? QStringLiteral("linked")
                                               : QStringLiteral("embedded");
}

// Percent-encoding turns "=" and line breaks inside a value into %3D and %0A, so a value can
// neither split its line nor form the empty line that ends the header.
void AddLine(QByteArray* out, const char* key, const QString& value) {
  *out += key;
  *out += '=';
  *out += QUrl::toPercentEncoding(value);
  *out += '\n';
}

StoredDocument Unknown(const QByteArray& stored) {
  StoredDocument d;
  d.kind = StoredDocument::Kind::kUnknown;
  d.file_name = QStringLiteral("Unknown object");
  d.mime_type = QStringLiteral("application/octet-stream");
  // Holds the complete input, header included, so Encoded can give back exactly what was loaded.
  d.bytes = stored;
  return d;
}

// inherits also accepts descendants of the listed types, so a more specific script type is caught
// through its parent.
bool IsProgramType(const QMimeType& type) {
  for (const char* name : kProgramTypes)
    if (type.inherits(QLatin1String(name))) return true;
  return false;
}

bool IsText(const StoredDocument& d) {
  return QMimeDatabase().mimeTypeForName(d.mime_type).inherits(QStringLiteral("text/plain"));
}

}  // namespace

QByteArray StoredDocument::Checksum() const {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Size and digest are computed from the bytes at the time of writing, so code that changes the
// bytes has no stored digest to keep in step. The header must end in exactly one empty line,
// because DecodeDocument cuts at the first one.
QByteArray EncodeDocument(const StoredDocument& d) {
  QByteArray out(kMagic);
  AddLine(&out, "kind", KindName(d.kind));
  AddLine(&out, "name", d.file_name);
  AddLine(&out, "type", d.mime_type);
  AddLine(&out, "size", QString::number(d.bytes.size()));
  AddLine(&out, "sha256", QString::fromLatin1(d.Checksum()));
  if (d.kind == StoredDocument::Kind::kLinked) AddLine(&out, "link", d.link);
  AddLine(&out, "icon", d.as_icon ? QStringLiteral("1") : QStringLiteral("0"));
  out += '\n';
  return out + d.bytes;
}

StoredDocument DecodeDocument(const QByteArray& stored) {
  if (!stored.startsWith(kMagic)) return Unknown(stored);
  // sizeof counts the closing null, so this starts at offset 7, the magic's own line break. A
  // header with no lines at all is therefore found too.
  const qsizetype end = stored.indexOf("\n\n", qsizetype(sizeof kMagic) - 2);
  if (end < 0 || end > kMaxHeader) return Unknown(stored);
  StoredDocument d;
  QString kind, size, digest;
  // Starts at offset 8, just after the magic, and takes the last line's break along. The empty
  // piece that split makes of it has no "=" and is skipped below.
  const QByteArray header = stored.mid(sizeof kMagic - 1, end - qsizetype(sizeof kMagic) + 2);
  for (const QByteArray& line : header.split('\n')) {
    const qsizetype eq = line.indexOf('=');
    // Lines without a key are passed over, and keys not named below are ignored. A key that
    // appears twice takes its last value.
    if (eq <= 0) continue;
    const QByteArray key = line.left(eq);
    const QString value = QUrl::fromPercentEncoding(line.mid(eq + 1));
    if (key == "kind")
      kind = value;
    else if (key == "name")
      d.file_name = CleanBaseName(value);
    else if (key == "type")
      d.mime_type = value;
    else if (key == "size")
      size = value;
    else if (key == "sha256")
      digest = value;
    else if (key == "link")
      d.link = value;
    else if (key == "icon")
      d.as_icon = value == QLatin1String("1");
  }
  // The 2 steps over the line break of the last header line and the empty line.
  d.bytes = stored.mid(end + 2);
  d.kind = kind == QLatin1String("linked") ? StoredDocument::Kind::kLinked
                                           : StoredDocument::Kind::kEmbedded;
  const bool known_kind = kind == QLatin1String("linked") || kind == QLatin1String("embedded");
  // The size is compared as text, so "007" does not match 7 bytes. A missing kind, size or digest
  // fails here as well, and the whole input becomes an unknown object.
  if (!known_kind || size != QString::number(d.bytes.size()) ||
      digest != QString::fromLatin1(d.Checksum()))
    return Unknown(stored);
  if (d.mime_type.isEmpty())
    d.mime_type = QMimeDatabase().mimeTypeForFileNameAndData(d.file_name, d.bytes).name();
  return d;
}

// Works in steps whose order matters: folders are cut first, then characters replaced, then the
// start and end trimmed, then the length limited. For example, "C:\docs\..plan?.txt" becomes
// "..plan?.txt", then "..plan_.txt", then "plan_.txt".
QString CleanBaseName(const QString& file_name) {
  QString name = file_name;
  // A backslash is an ordinary character in a Unix file name, so without this a Windows path would
  // count as one long base name.
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  name = name.section(QLatin1Char('/'), -1);
  QString out;
  for (const QChar c : name) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral("<>:\"|?*").contains(c))
      out += QLatin1Char('_');
    else
      out += c;
  }
  while (out.startsWith(QLatin1Char('.')) || out.startsWith(QLatin1Char(' '))) out.remove(0, 1);
  out = out.trimmed();
  if (out.size() > 100) {
    // The extension is kept when a long name is cut, because it helps choose the application. A
    // 120-character name ending in ".pdf" keeps its first 96 characters plus ".pdf", 100 in all.
    const QString suffix = QFileInfo(out).suffix().left(10);
    out = out.left(100 - suffix.size() - 1) + QLatin1Char('.') + suffix;
  }
  return out.isEmpty() ? QStringLiteral("document") : out;
}

// Refuses when any one of the tests finds a program: the parts of the name, the first bytes, the
// type found from the content, or the type found from the extension. *why is written only on
// refusal.
bool MayOpen(const QString& file_name, const QByteArray& bytes, QString* why) {
  const QString name = CleanBaseName(file_name);
  const QStringList parts = name.toLower().split(QLatin1Char('.'));
  // Every part after the first dot is tested, not just the last, so "report.exe.pdf" is refused.
  // Part 0 is the name proper, so a file called just "run" passes this test.
  for (qsizetype i = 1; i < parts.size(); ++i) {
    for (const char* suffix : kProgramSuffixes) {
      if (parts[i] == QLatin1String(suffix)) {
        *why = QStringLiteral("%1 is a program or script and is not opened.").arg(name);
        return false;
      }
    }
  }
  // These openings are a script's interpreter line, an ELF program, a DOS or Windows program and a
  // desktop entry. They count whatever the name says, so a plain text that begins with "MZ" is
  // refused too.
  const bool program_bytes = bytes.startsWith("#!") ||
                             bytes.startsWith(
                                 "\x7F"
                                 "ELF") ||
                             bytes.startsWith("MZ") || bytes.startsWith("[Desktop Entry]");
  const QMimeDatabase db;
  // Content and extension are looked up separately, so a harmless-looking one does not hide the
  // other.
  if (program_bytes || IsProgramType(db.mimeTypeForData(bytes)) ||
      IsProgramType(db.mimeTypeForFile(name, QMimeDatabase::MatchExtension))) {
    *why = QStringLiteral("%1 is a program or script and is not opened.").arg(name);
    return false;
  }
  return true;
}

QString PrivateDocumentFolder() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
  if (base.isEmpty()) base = QDir::tempPath();
  // The user id in the name gives each user a separate folder under a shared temporary location.
  const QString folder = base + QStringLiteral("/kiv-documents-%1").arg(getuid());
  const QByteArray path = QFile::encodeName(folder);
  // An existing folder is no failure here; whether it is acceptable is decided by the checks that
  // follow.
  if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return QString();
  // Ours alone: a real folder (not a link) owned by this user, closed to others.
  struct stat st;
  // lstat looks at the path itself. stat would follow a link and report the folder it points to,
  // so a link would pass the S_ISDIR test.
  if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
    return QString();
  // A folder found with mode 0755 has 0055 left after the mask, so it is set back to 0700; if that
  // fails, the folder is not used.
  if ((st.st_mode & 0077) != 0 && chmod(path.constData(), 0700) != 0) return QString();
  return folder;
}

// --- the widget

DocumentContainer::DocumentContainer(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::StyledPanel);
  setMinimumSize(120, 90);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("text"));
  text_->setReadOnly(true);
  text_->hide();
  layout->addWidget(text_);
  // A replaceable function, so a caller can take over the hand-over to the desktop; Open reports
  // failure when it returns false.
  opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

// Defined here because the header only declares QTemporaryDir, and the unique_ptr needs the full
// type to delete it.
DocumentContainer::~DocumentContainer() = default;

QByteArray DocumentContainer::Encoded() const {
  if (!document_) return QByteArray();
  // An unknown object goes back byte for byte; encoding it would wrap the original data in a new
  // header.
  if (document_->kind == StoredDocument::Kind::kUnknown) return document_->bytes;
  return EncodeDocument(*document_);
}

// The one way a new document comes in. The private copy belongs to the old document, so its folder
// is removed and its path forgotten; otherwise PickUpEdits could read the old copy into the new
// document. With change false, modified_ is left as it was, so LoadFromBytes clears it first.
void DocumentContainer::Set(StoredDocument document, bool change) {
  document_ = std::move(document);
  if (change) modified_ = true;
  copies_.reset();
  open_copy_.clear();
  Show();
  emit Changed();
}

void DocumentContainer::LoadFromBytes(const QByteArray& stored) {
  modified_ = false;
  // The object just stored, read back: an open private copy stays in use.
  if (document_ && !stored.isEmpty() && stored == Encoded()) return;
  if (stored.isEmpty()) {
    document_.reset();
    copies_.reset();
    open_copy_.clear();
    Show();
    emit Changed();
    return;
  }
  Set(DecodeDocument(stored), false);
}

void DocumentContainer::DestroyObject() {
  // With nothing to destroy, the container is not marked modified and no signal is sent.
  if (!document_) return;
  document_.reset();
  modified_ = true;
  copies_.reset();
  open_copy_.clear();
  Show();
  emit Changed();
}

// Leaves the callers' document alone on failure, because they read into a separate array. A folder
// or a device is refused along with a missing file, and a file of exactly max_bytes_ is accepted.
bool DocumentContainer::ReadFile(const QString& path, QByteArray* bytes, QString* error) const {
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("Cannot read %1").arg(QDir::toNativeSeparators(path));
    return false;
  }
  // Turns down a large file before any of it is read into memory.
  if (file.size() > max_bytes_) {
    *error = QStringLiteral("%1 is larger than the %2 KB allowed for a document")
                 .arg(QFileInfo(path).fileName())
                 .arg(max_bytes_ / 1024);
    return false;
  }
  *bytes = file.read(max_bytes_ + 1);
  // The size reported earlier may be out of date, so one byte more than the limit is asked for. At
  // 1024 allowed, getting 1025 shows that the file is too large.
  if (bytes->size() > max_bytes_) {
    *error = QStringLiteral("%1 is larger than the %2 KB allowed for a document")
                 .arg(QFileInfo(path).fileName())
                 .arg(max_bytes_ / 1024);
    return false;
  }
  return true;
}

bool DocumentContainer::InsertFromFile(const QString& path, bool link, bool as_icon,
                                       QString* error) {
  StoredDocument d;
  // Reading comes first, so a file that cannot be read leaves the present object as it was.
  if (!ReadFile(path, &d.bytes, error)) return false;
  d.kind = link ? StoredDocument::Kind::kLinked : StoredDocument::Kind::kEmbedded;
  d.file_name = CleanBaseName(QFileInfo(path).fileName());
  d.mime_type = QMimeDatabase().mimeTypeForFileNameAndData(path, d.bytes).name();
  // Made absolute so that the link does not depend on the working folder of the program that reads
  // it later.
  if (link) d.link = QFileInfo(path).absoluteFilePath();
  d.as_icon = as_icon;
  Set(std::move(d), true);
  return true;
}

// Having nothing to update (no object, or not a linked one) counts as success. Unchanged bytes
// return before Set, so a refresh alone does not mark the object modified.
bool DocumentContainer::UpdateFromSource(QString* error) {
  if (!document_ || document_->kind != StoredDocument::Kind::kLinked) return true;
  QByteArray bytes;
  if (!ReadFile(document_->link, &bytes, error)) return false;
  if (bytes == document_->bytes) return true;
  StoredDocument d = *document_;
  d.bytes = bytes;
  d.mime_type = QMimeDatabase().mimeTypeForFileNameAndData(d.link, bytes).name();
  Set(std::move(d), true);
  return true;
}

void DocumentContainer::SetAsIcon(bool as_icon) {
  if (!document_ || document_->as_icon == as_icon) return;
  // The flag is part of the stored form, so changing it makes the object modified, unlike SetMode,
  // which affects only the display.
  document_->as_icon = as_icon;
  modified_ = true;
  Show();
  emit Changed();
}

bool DocumentContainer::Open(QString* error) {
  if (!document_) return false;
  const StoredDocument& d = *document_;
  if (d.kind == StoredDocument::Kind::kUnknown) {
    *error = QStringLiteral("This object is not a document that can be opened; save it to a file.");
    return false;
  }
  if (d.kind == StoredDocument::Kind::kLinked) {
    QByteArray source;
    // Reads the source as it is now, because that file is what the application will get; the
    // stored bytes may be older. MaxBytes applies to it again too.
    if (!ReadFile(d.link, &source, error)) return false;
    if (!MayOpen(d.link, source, error)) return false;
    // The comma expression sets *error and yields false when the opener declines.
    return opener(QUrl::fromLocalFile(d.link)) ||
           (*error = QStringLiteral("No application opens %1").arg(d.file_name), false);
  }
  if (!MayOpen(d.file_name, d.bytes, error)) return false;
  // The temporary folder is made at the first opening and kept for later ones, until the document
  // is replaced, destroyed or the widget goes away.
  if (!copies_) {
    const QString folder = PrivateDocumentFolder();
    if (folder.isEmpty()) {
      *error = QStringLiteral(
          "The folder for opened documents is not private; the document is not opened.");
      return false;
    }
    copies_ = std::make_unique<QTemporaryDir>(folder + QStringLiteral("/XXXXXX"));
    if (!copies_->isValid()) {
      copies_.reset();
      *error = QStringLiteral("Cannot make a folder for the document's copy");
      return false;
    }
  }
  // The same name is used each time, so a second Open writes the document's bytes over the copy.
  // Call PickUpEdits first to keep edits made there.
  open_copy_ = copies_->filePath(d.file_name);
  QFile copy(open_copy_);
  if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      copy.write(d.bytes) != d.bytes.size()) {
    *error = QStringLiteral("Cannot write %1").arg(QDir::toNativeSeparators(open_copy_));
    return false;
  }
  // Closed before the hand-over, so that buffered bytes are in the file when the application reads
  // it.
  copy.close();
  // Read and write for the owner only; the application has to be able to save, or there would be
  // no edits to pick up.
  QFile::setPermissions(open_copy_, QFile::ReadOwner | QFile::WriteOwner);
  if (opener(QUrl::fromLocalFile(open_copy_))) return true;
  *error = QStringLiteral("No application opens %1").arg(d.file_name);
  return false;
}

// Can be called at any time: with no copy opened, a copy that cannot be read or unchanged bytes,
// it returns false and changes nothing. A linked document has no private copy, so its changes come
// in through UpdateFromSource.
bool DocumentContainer::PickUpEdits() {
  if (!document_ || open_copy_.isEmpty()) return false;
  QByteArray bytes;
  QString error;
  if (!ReadFile(open_copy_, &bytes, &error) || bytes == document_->bytes) return false;
  // Changed in place and not through Set, which would remove the copy the application may still
  // have open.
  document_->bytes = bytes;
  modified_ = true;
  Show();
  emit Changed();
  return true;
}

bool DocumentContainer::SaveToFile(const QString& path, QString* error) const {
  QFile file(path);
  // An unknown object is written whole, as it was stored. With no object the result is an empty
  // file.
  const QByteArray& bytes = document_ ? document_->bytes : QByteArray();
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
    *error = QStringLiteral("Cannot write %1").arg(QDir::toNativeSeparators(path));
    return false;
  }
  return true;
}

// --- showing

void DocumentContainer::SetMode(SizeMode mode) {
  mode_ = mode;
  update();
}

QString DocumentContainer::Shown() const {
  if (!document_) return QString();
  if (!image_.isNull()) return QStringLiteral("picture");
  // isHidden tells whether the text box was itself hidden. isVisible would also be false while the
  // window is not yet shown, and the answer would be wrong then.
  if (!text_->isHidden()) return QStringLiteral("text");
  return QStringLiteral("icon");
}

// Picks the display anew from document_: picture first, then text, and paintEvent falls back to
// the icon when neither applies. It does not emit Changed; its callers do.
void DocumentContainer::Show() {
  image_ = QImage();
  text_->hide();
  text_->clear();
  if (document_ && !document_->as_icon && document_->kind != StoredDocument::Kind::kUnknown) {
    if (document_->mime_type.startsWith(QLatin1String("image/")))
      image_ = QImage::fromData(document_->bytes);
    // Also reached by a picture that could not be decoded: an SVG, whose type descends from text,
    // is then shown as its source.
    if (image_.isNull() && IsText(*document_)) {
      text_->setPlainText(QString::fromUtf8(document_->bytes));
      text_->show();
    }
  }
  update();
}

// May reach outside the widget in the clip and centre modes, where the picture keeps its own size;
// paintEvent cuts it at the area's edge.
QRect DocumentContainer::PictureRect() const {
  const QRect area = contentsRect().adjusted(2, 2, -2, -2);
  const QSize size = image_.size();
  switch (mode_) {
    case SizeMode::kClip:
      return QRect(area.topLeft(), size);
    case SizeMode::kStretch:
      return area;
    case SizeMode::kCenter: {
      QRect r(QPoint(), size);
      r.moveCenter(area.center());
      return r;
    }
    case SizeMode::kScale: {
      // Enlarges as well as shrinks. A 400 by 400 picture in an area of 200 by 100 becomes 100 by
      // 100, centred.
      QRect r(QPoint(), size.scaled(area.size(), Qt::KeepAspectRatio));
      r.moveCenter(area.center());
      return r;
    }
  }
  return area;
}

void DocumentContainer::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  // A visible text box is a child widget and paints itself.
  if (!document_ || !text_->isHidden()) return;
  QPainter painter(this);
  const QRect area = contentsRect().adjusted(2, 2, -2, -2);
  painter.setClipRect(area);
  if (!image_.isNull()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(PictureRect(), image_);
    return;
  }
  QIcon icon;
  if (document_->kind == StoredDocument::Kind::kUnknown) {
    icon = style()->standardIcon(QStyle::SP_MessageBoxQuestion);
  } else {
    // The theme's icon for the type is used when there is one, otherwise the general file icon.
    icon = QIcon::fromTheme(QMimeDatabase().mimeTypeForName(document_->mime_type).iconName(),
                            QFileIconProvider().icon(QFileIconProvider::File));
  }
  // Placed above the middle to leave room for the name. With the centre at y 100, the icon covers
  // 64 to 111 and the name starts at 115, with room for three lines.
  const QRect icon_rect(area.center().x() - 24, area.center().y() - 36, 48, 48);
  icon.paint(&painter, icon_rect);
  const QRect name_rect(area.left(), icon_rect.bottom() + 4, area.width(),
                        3 * fontMetrics().height());
  painter.drawText(name_rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   document_->file_name);
}

}  // namespace ui
