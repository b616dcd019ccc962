// TFunlib: temporary tables, table creation and copying, the record signature.
//
// A temporary name is reserved by creating "<folder>/_T<hex>.TMP" with O_EXCL,
// so two programs (or two workstations sharing a folder) never get the same
// name; a candidate whose table, index or memo file is still there (left by a
// run that ended abnormally) is skipped.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "core/dmDBFMain.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "data/table.h"
#include "xbase/xbase.h"

namespace core {

// Tables made at run time keep their memos in blocks of 10 bytes.
constexpr int kCreatedMemoBlockSize = 10;

namespace {

// The limit itself is excluded, which leaves kNameSpace - 1 = 65535 usable numbers.
constexpr int kNameSpace = 0x10000;  // "_T" + up to four hex digits, 1..FFFF

// An empty folder stays empty; adding the slash would turn it into the root folder.
QString WithSlash(const QString& folder) {
  if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) return folder;
  return folder + QLatin1Char('/');
}

void SetServerType(ServerType type) {
  if (GlobalSettings().MainDataModule) GlobalSettings().MainDataModule->SetServerType(type);
}

// The .TMP file is not in the list because GetTempTableName has just made it itself when it asks.
bool LeftoverFilesExist(const QString& base) {
  for (const char* ext : {".DBF", ".CDX", ".FPT"}) {
    if (QFileInfo::exists(base + QLatin1String(ext))) return true;
  }
  return false;
}

// Creates `path` exclusively: 1 made, 0 already there, -1 failed (errno).
int CreateExclusive(const QString& path) {
  // O_CREAT with O_EXCL makes the test and the creation one step, so no other program can slip in
  // between them.
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  // EEXIST is the ordinary "name taken" answer and lets the search go on. For -1 the caller still
  // reads errno for its message, so nothing that could change it belongs in between.
  if (fd < 0) return errno == EEXIST ? 0 : -1;
  ::close(fd);
  return 1;
}

[[noreturn]] void ThrowStatus(const xbase::Status& status) { throw data::EDatabaseError(status); }

// The xbase calls report failure by return value. Passing them through here turns a failure into
// an exception, which ends the copy at once while the unique_ptrs release the tables and cursors.
void Run(const xbase::Status& status) {
  if (!status.ok()) ThrowStatus(status);
}

// Blank is tested first, so a blank number or date stays blank in the copy instead of passing
// through a text. Memos are read and written as contents, because the reference stored in a row is
// valid only for its own memo file.
void CopyField(const xbase::Cursor& from, xbase::Cursor* to, int i, char type) {
  if (from.IsBlank(i)) {
    Run(to->SetBlank(i));
  } else if (type == 'M' || type == 'B') {
    std::string memo;
    Run(from.GetMemo(i, &memo));
    Run(to->SetMemo(i, memo));
  } else {
    Run(to->SetString(i, from.GetString(i)));
  }
}

// Copies the rows of `from` (positioned on the first candidate) whose key
// begins with `key` into `to`.
void CopyKeyRows(xbase::Cursor* from, xbase::Cursor* to, const std::string& key) {
  // Relies on `from` being in key order: rows with the same beginning are then neighbours, and the
  // first one that differs ends the loop. For "00012" the keys "00012A" and "00012B" are copied
  // and "00013" stops it.
  const std::vector<xbase::FieldDef>& fields = from->table().fields();
  while (!from->Eof()) {
    const std::string current = from->Key();
    const size_t n = std::min(key.size(), current.size());
    // A key shorter than the wanted text cannot begin with it. An empty `key` matches every row
    // from the current position to the end.
    if (current.compare(0, n, key) != 0 || current.size() < key.size()) break;
    Run(to->Append());
    // Field numbers can be shared because the target was created from the source's structure.
    for (int i = 0; i < int(fields.size()); ++i) CopyField(*from, to, i, fields[size_t(i)].type);
    Run(to->Post());
    Run(from->Next());
  }
}

// A new empty table at `target` on `env` with the fields of `source` and each
// of its tags (name, expression, options), in the source's order.
std::unique_ptr<xbase::Table> CopyStructureAndTags(const xbase::Table& source,
                                                   const std::string& target, xbase::Env* env) {
  // The tags are added while the copy is still empty, before CopyKeyRows posts any row. Creation
  // and opening must use the same `env`.
  Run(source.CopyStructure(target, env));
  std::unique_ptr<xbase::Table> copy;
  Run(xbase::Table::Open(target, xbase::OpenMode::kShared, &copy, xbase::OpenOptions{env}));
  for (const xbase::TagInfo& tag : source.Tags()) {
    // Fresh options for each tag, so a filter or flag of one tag cannot carry over to the next.
    xbase::TagOptions options;
    options.unique = tag.unique;
    options.descending = tag.descending;
    options.for_expr = tag.for_expr;
    Run(copy->AddTag(tag.name, tag.key_expr, options));
  }
  return copy;
}

// Whether `order` is a tag of `table` with a character key.
bool KeyIsText(const xbase::Table& table, const std::string& order) {
  for (const xbase::TagInfo& tag : table.Tags()) {
    if (tag.name == order) return tag.key_type == xbase::ValueType::kChar;
  }
  // An unknown order is answered like a tag that is not text, so the caller refuses both with one
  // message.
  return false;
}

QString HexText(qint64 number) {
  // A negative number is cut to 32 bits first: -1 gives FFFFFFFF, not sixteen digits. 255 gives
  // FF.
  const quint64 bits = number < 0 ? quint64(quint32(number)) : quint64(number);
  return QString::number(bits, 16).toUpper();
}

}  // namespace

// ---------------------------------------------------------------------------
// Folders and names

QString TFunlib::GetTempDir() const {
  // A variable that is set but empty counts as not set.
  const QString overridden = qEnvironmentVariable("KIV_TEMP_DIR");
  return WithSlash(overridden.isEmpty() ? QDir::tempPath() : overridden);
}

QString TFunlib::GetWorkDir() const {
  if (!GlobalSettings().UseRemoteServer) return GetTempDir();
  const QString dir = WithSlash(GlobalSettings().DataDir) + QStringLiteral("TEMPDIR/");
  // mkpath makes missing parent folders too and leaves an existing folder as it is.
  QDir().mkpath(dir);
  return dir;
}

QString TFunlib::GetTempTableName(const QString& folder) const {
  const QString dir = WithSlash(folder.isEmpty() ? GetTempDir() : folder);
  // A random start spares programs from all trying the same low numbers one after another.
  const int start = int(QRandomGenerator::global()->bounded(1, kNameSpace));
  for (int tries = 0; tries < kNameSpace - 1; ++tries) {
    // Walks every number once, wrapping past the end and never giving 0: a start of FFFE is
    // followed by FFFF and then 1.
    const int number = (start - 1 + tries) % (kNameSpace - 1) + 1;
    const QString name = QStringLiteral("_T") + QString::number(number, 16).toUpper();
    const QString tmp = dir + name + QStringLiteral(".TMP");
    const int made = CreateExclusive(tmp);
    // Anything but "already there", such as a missing folder or no permission, would fail for
    // every candidate, so the search stops here.
    if (made < 0) {
      throw data::EDatabaseError(int(xbase::ErrorCode::kIoError), tmp,
                                 QStringLiteral("Cannot create a temporary file: %1")
                                     .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (made == 0) continue;
    // Leftovers are looked for only after the name is reserved, so nobody else can take it
    // meanwhile. A rejected name gives up its .TMP again.
    if (LeftoverFilesExist(dir + name)) {
      QFile::remove(tmp);
      continue;
    }
    // Registered with folder but without extension: TGlobals::DeleteTempFiles removes the name
    // with any extension, so table, index, memo and .TMP all go.
    GlobalSettings().AddTempFile(dir + name);
    return name;
  }
  throw data::EDatabaseError(int(xbase::ErrorCode::kIoError), dir,
                             QStringLiteral("No temporary file name is free"));
}

// ---------------------------------------------------------------------------
// Table creation

QString TFunlib::FieldListText(const std::vector<TDBFStruct>& fields) const {
  QString text;
  for (const TDBFStruct& f : fields) {
    text += f.Name + QLatin1Char(',');
    // Lower-case letters are accepted. Size is used for C and N only, Decimals for N only.
    switch (f.FieldType.toUpper().unicode()) {
      case 'C':
        text += QStringLiteral("Char,%1;").arg(f.Size);
        break;
      case 'N':
        text += QStringLiteral("Numeric,%1,%2;").arg(f.Size).arg(f.Decimals);
        break;
      case 'D':
        text += QStringLiteral("Date;");
        break;
      case 'L':
        text += QStringLiteral("Logical;");
        break;
      case 'M':
        text += QStringLiteral("Memo;");
        break;
      default:
        throw data::EDatabaseError(
            int(xbase::ErrorCode::kInvalidArgument), QString(),
            QStringLiteral("Invalid field type '%1' for field %2").arg(f.FieldType).arg(f.Name));
    }
  }
  return text;
}

QString TFunlib::CreateDBF(const QString& file_name, const QString& path,
                           const std::vector<TDBFStruct>& fields) const {
  QString folder;
  QString file;
  if (!file_name.trimmed().isEmpty()) {
    const QFileInfo info(file_name);
    // A bare name has the path ".", so without `path` the table goes into the current directory.
    folder = WithSlash(info.path());
    file = info.fileName();
    if (info.suffix().isEmpty()) file += QStringLiteral(".DBF");
  } else {
    folder = GetTempDir();
    file = GetTempTableName(folder) + QStringLiteral(".DBF");
  }
  if (!path.isEmpty()) folder = WithSlash(path);
  // The list is built before the table is created, so an invalid type letter throws with no table
  // file made.
  const QString list = FieldListText(fields);
  data::Table table;
  table.SetDatabaseName(folder);
  table.SetTableName(file);
  table.CreateTable(list, kCreatedMemoBlockSize);
  // Cuts four characters and so counts on a dot with a three-letter extension: "ORDERS.DBF" gives
  // "ORDERS".
  return file.left(file.size() - 4);
}

QString TFunlib::CopyToTempTable(const QString& table_name, const QString& index_name,
                                 const QString& key_value, const QString& /*key_field*/) const {
  const QString dir = GetTempDir();
  const QString tempName = GetTempTableName(dir);
  // The server type is set to match where the data directory lives while the source is opened, and
  // goes back to Local before the temporary copy is made.
  SetServerType(GlobalSettings().UseRemoteServer ? ServerType::Remote : ServerType::Local);
  std::unique_ptr<xbase::Table> source;
  Run(xbase::Table::Open((WithSlash(GlobalSettings().DataDir) + table_name).toStdString(),
                         xbase::OpenMode::kReadOnly, &source));
  SetServerType(ServerType::Local);
  // The copy is this program's alone and worthless after a crash: it is never synced.
  std::unique_ptr<xbase::Table> copy = CopyStructureAndTags(
      *source, (dir + tempName + QStringLiteral(".DBF")).toStdString(), xbase::Env::Scratch());
  // Each cursor is declared after its table and is therefore destroyed before it; keep that order.
  std::unique_ptr<xbase::Cursor> from = source->NewCursor();
  Run(from->SetOrder(index_name.toStdString()));
  // The search value is a text and the rows are picked by how their key begins, which fits only a
  // character key.
  if (!KeyIsText(*source, from->order())) {
    throw data::EDatabaseError(
        int(xbase::ErrorCode::kInvalidArgument), QString::fromStdString(source->path()),
        QStringLiteral("Index order %1 has no character key").arg(index_name));
  }
  // The key is compared byte by byte with code page 1252 keys. An accented letter takes two bytes
  // in UTF-8 but one there, so without the conversion it would not match.
  const std::string key = xbase::Utf8ToCp1252(key_value.toStdString());
  bool found = false;
  // A partial key is rarely an exact hit, so `found` is not looked at; CopyKeyRows tests the rows
  // itself. With no match the result is an empty table, not an error.
  Run(from->Seek(xbase::TextValue(key), xbase::SeekMode::kNearest, &found));
  std::unique_ptr<xbase::Cursor> to = copy->NewCursor();
  CopyKeyRows(from.get(), to.get(), key);
  return tempName;
}

// ---------------------------------------------------------------------------
// Record signature

TOurRecordSignature::TOurRecordSignature(const std::vector<qint64>& keys)
    : TOurRecordSignature(keys, QDateTime::currentDateTime()) {}

// Keys 26 and 255 give "1A-FF-" followed by the time. The stamp has 17 decimal digits, which needs
// 64 bits; an invalid `when` gives an empty text and so the stamp 0.
TOurRecordSignature::TOurRecordSignature(const std::vector<qint64>& keys, const QDateTime& when) {
  for (qint64 key : keys) signature_ += HexText(key) + QLatin1Char('-');
  const quint64 stamp = when.toString(QStringLiteral("yyyyMMddhhmmsszzz")).toULongLong();
  signature_ += QString::number(stamp, 16).toUpper();
}

}  // namespace core
