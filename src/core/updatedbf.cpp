// TUpdateDBF: the field list, the row copy and the crash-safe replacement.
//
// Files of one replacement of table T in its folder:
//   _U_T.DBF, _U_T.FPT   the new table, complete and synced before the marker
//   _U_T.UPD             the marker: the new files are complete; go forward
// Commit order (each step durable before the next): marker; new .FPT renamed
// over T's memo file (or T's memo file removed when the new table has none);
// T's .CDX removed; new .DBF renamed over T's .DBF; marker removed. So while
// the marker exists the old .DBF may meet the new .FPT, and only then:
// RecoverUpdates goes forward whenever it finds the marker.
#include "core/updatedbf.h"

#include <memory>
#include <string_view>

#include "xbase/ascii.h"
#include "xbase/xbase.h"

namespace core {
namespace {

constexpr const char* kNewPrefix = "_U_";

std::string Std(const QString& s) { return s.toStdString(); }

xbase::Env* EnvOr(xbase::Env* env) { return env ? env : xbase::Env::Default(); }

// The name in `folder` equal to `name` without regard to case; "" when none.
std::string FindName(xbase::Env* env, const std::string& folder, const std::string& name) {
  std::vector<std::string> names;
  if (!env->ListDir(folder, &names).ok()) return {};
  for (const std::string& n : names)
    if (xbase::EqualsIgnoreCase(n, name)) return n;
  return {};
}

// Whether `path` exists; an error other than "not found" throws (a guess
// either way could replace a file wrongly).
bool Exists(xbase::Env* env, const std::string& path) {
  xbase::FileStat st;
  const xbase::Status s = env->Stat(path, &st);
  if (s.code() == xbase::ErrorCode::kFileNotFound) return false;
  data::Check(s);
  return true;
}

// Makes the data of `path` durable.
void SyncFile(xbase::Env* env, const std::string& path) {
  std::unique_ptr<xbase::File> file;
  data::Check(env->Open(path, true, &file));
  data::Check(file->Sync());
}

// The files of table `name` (upper case, no extension) in `folder`.
struct TableFiles {
  TableFiles(xbase::Env* e, const std::string& f, const std::string& name) : env(e), folder(f) {
    const std::string found = FindName(env, folder, name + ".DBF");
    base = found.empty() ? name : found.substr(0, found.size() - 4);
    dbf = folder + (found.empty() ? name + ".DBF" : found);
    fpt = Existing(".FPT");
    cdx = Existing(".CDX");
    new_dbf = folder + kNewPrefix + name + ".DBF";
    new_fpt = folder + kNewPrefix + name + ".FPT";
    marker = folder + kNewPrefix + name + ".UPD";
  }
  // The file base + ext as it is on disk (or spelled like the .DBF).
  std::string Existing(const std::string& ext) const {
    const std::string found = FindName(env, folder, base + ext);
    return folder + (found.empty() ? base + ext : found);
  }

  xbase::Env* env;
  std::string folder, base, dbf, fpt, cdx, new_dbf, new_fpt, marker;
};

// The marker's byte: 'M' (the new table has a memo file) or 'N'; 0 when the
// marker is missing or was never written whole (then nothing was replaced).
char MarkerState(const TableFiles& t) {
  std::unique_ptr<xbase::File> file;
  const xbase::Status s = t.env->Open(t.marker, false, &file);
  if (s.code() == xbase::ErrorCode::kFileNotFound) return 0;
  data::Check(s);
  char c = 0;
  size_t got = 0;
  data::Check(file->ReadAt(0, &c, 1, &got));
  if (got != 1) return 0;
  return c == 'M' || c == 'N' ? c : 0;
}

// The renames and removals after the marker; each is skipped when done.
void CommitForward(const TableFiles& t) {
  xbase::Env* env = t.env;
  if (Exists(env, t.new_dbf)) {
    if (MarkerState(t) == 'N') {
      data::Check(env->Remove(t.fpt));
    } else if (Exists(env, t.new_fpt)) {
      data::Check(env->Rename(t.new_fpt, t.fpt));
    }
    data::Check(env->Remove(t.cdx));
    data::Check(env->SyncDir(t.folder));
    data::Check(env->Rename(t.new_dbf, t.dbf));
    data::Check(env->SyncDir(t.folder));
  }
  data::Check(env->Remove(t.marker));
  data::Check(env->SyncDir(t.folder));
}

// No marker: the new files were never complete; the old table stands.
void Undo(const TableFiles& t) {
  data::Check(t.env->Remove(t.new_dbf));
  data::Check(t.env->Remove(t.new_fpt));
  data::Check(t.env->Remove(t.marker));
}

void Recover(const TableFiles& t) {
  if (MarkerState(t) != 0) {
    CommitForward(t);
  } else if (Exists(t.env, t.new_dbf) || Exists(t.env, t.new_fpt) || Exists(t.env, t.marker)) {
    Undo(t);
  }
}

char EngineType(QChar type) {
  const char c = type.toUpper().toLatin1();
  return c == 'A' ? 'N' : c;
}

// Copies one value between columns of possibly different types.
xbase::Status CopyValue(const xbase::Cursor& from, int src, xbase::Cursor* to, int dst) {
  const char st = from.table().fields()[src].type;
  const char dt = to->table().fields()[dst].type;
  if (from.IsBlank(src)) return xbase::Status::Ok();
  if (st == dt) {
    switch (dt) {
      case 'N':
        return to->SetNumber(dst, from.GetNumber(src));
      case 'D':
        return to->SetDate(dst, from.GetDate(src));
      case 'L':
        return to->SetLogical(dst, from.GetLogical(src));
      case 'M':
      case 'B':
      case 'G': {
        std::string memo;
        xbase::Status s = from.GetMemo(src, &memo);
        return s.ok() ? to->SetMemo(dst, memo) : s;
      }
      default:
        break;
    }
  }
  return to->SetString(dst, from.GetString(src));
}

}  // namespace

TUpdateDBF::TUpdateDBF(const QString& file_name, xbase::Env* env) : env_(EnvOr(env)) {
  QString path = file_name;
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  folder_ = path.left(slash + 1);
  table_name_ = path.mid(slash + 1);
  if (table_name_.endsWith(QLatin1String(".DBF"), Qt::CaseInsensitive)) table_name_.chop(4);
  RecoverUpdates(folder_, env_, table_name_);
  new_table_ = !xbase::Table::Exists(Std(folder_), Std(table_name_), env_);
  if (new_table_) return;
  std::unique_ptr<xbase::Table> table;
  data::Check(xbase::Table::Open(Std(folder_ + table_name_), xbase::OpenMode::kReadOnly, &table,
                                 xbase::OpenOptions{env_}));
  for (const xbase::FieldDef& f : table->fields()) {
    // Types the restructure carries as they are; any other column becomes
    // text. Binary memos keep their type, so a stored document survives.
    const bool kept = std::string_view("LNDMBG").find(f.type) != std::string_view::npos;
    const char t = kept ? f.type : 'C';
    const QString name = QString::fromStdString(f.name);
    fields_.emplace_back(name, name, QChar(t), f.length, f.decimals);
  }
}

TUpdateDBF::~TUpdateDBF() = default;

int TUpdateDBF::IndexOfField(const QString& name) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].Name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

int TUpdateDBF::MustFind(const QString& name) const {
  const int i = IndexOfField(name);
  if (i < 0) throw EListError(QStringLiteral("List index out of bounds: no field %1").arg(name));
  return i;
}

void TUpdateDBF::AddField(const QString& name, QChar field_type, int length, int decimals) {
  fields_.emplace_back(QString(), name.toUpper(), field_type.toUpper(), length, decimals);
}

void TUpdateDBF::InsertField(const QString& before_name, const QString& new_name, QChar field_type,
                             int length, int decimals) {
  const int at = MustFind(before_name);
  fields_.insert(fields_.begin() + at, TDBFFieldDef(QString(), new_name.toUpper(),
                                                    field_type.toUpper(), length, decimals));
}

bool TUpdateDBF::RenameField(const QString& old_name, const QString& new_name) {
  const int i = IndexOfField(old_name);
  if (i < 0) return false;
  fields_[i].Name = new_name.toUpper();
  return true;
}

void TUpdateDBF::MoveField(const QString& name, const QString& before_name) {
  const int from = MustFind(name);
  TDBFFieldDef field = fields_[from];
  if (before_name.isEmpty()) {
    fields_.erase(fields_.begin() + from);
    fields_.push_back(std::move(field));
    return;
  }
  const int to = MustFind(before_name);
  fields_.erase(fields_.begin() + from);
  fields_.insert(fields_.begin() + to, std::move(field));
}

bool TUpdateDBF::SetFieldSize(const QString& name, int length, int decimals) {
  const int i = IndexOfField(name);
  if (i < 0) return false;
  fields_[i].Length = length;
  fields_[i].Decimals = decimals;
  return true;
}

void TUpdateDBF::DeleteField(const QString& name) {
  fields_.erase(fields_.begin() + MustFind(name));
}

QString TUpdateDBF::FieldSpec(const TDBFFieldDef& field) const {
  switch (EngineType(field.FieldType)) {
    case 'N':
      return QStringLiteral("%1,Numeric,%2,%3;")
          .arg(field.Name)
          .arg(field.Length)
          .arg(field.Decimals);
    case 'D':
      return field.Name + QStringLiteral(",Date;");
    case 'L':
      return field.Name + QStringLiteral(",Logical;");
    case 'M':
      return field.Name + QStringLiteral(",Memo;");
    case 'B':
      return field.Name + QStringLiteral(",Blob;");
    case 'G':
      return field.Name + QStringLiteral(",General;");
    default:
      return QStringLiteral("%1,Char,%2;").arg(field.Name).arg(field.Length);
  }
}

void TUpdateDBF::Apply(const Progress& progress) {
  QString text;
  for (const TDBFFieldDef& f : fields_) text += FieldSpec(f);
  std::vector<xbase::FieldDef> defs;
  data::Check(xbase::ParseFieldList(Std(text), &defs));
  const TableFiles files(env_, Std(folder_), Std(table_name_.toUpper()));
  data::Check(xbase::Table::Create(files.new_dbf, defs, xbase::CreateOptions{64, env_}));
  try {
    std::unique_ptr<xbase::Table> target;
    data::Check(xbase::Table::Open(files.new_dbf, xbase::OpenMode::kExclusive, &target,
                                   xbase::OpenOptions{env_}));
    if (!new_table_) {
      std::unique_ptr<xbase::Table> source;
      data::Check(xbase::Table::Open(files.dbf, xbase::OpenMode::kExclusive, &source,
                                     xbase::OpenOptions{env_}));
      CopyRows(*source, target.get(), progress);
    }
    const bool memo = target->memo_block_size() > 0;
    data::Check(target->Flush());  // the rows an exclusive open held back
    target.reset();
    SyncFile(env_, files.new_dbf);
    if (memo) SyncFile(env_, files.new_fpt);
    data::Check(env_->SyncDir(files.folder));
    std::unique_ptr<xbase::File> marker;
    data::Check(env_->Create(files.marker, &marker));
    data::Check(marker->WriteAt(0, memo ? "M" : "N", 1));
    data::Check(marker->Sync());
    marker.reset();
    data::Check(env_->SyncDir(files.folder));
  } catch (...) {
    try {
      Undo(files);  // the marker is not known to be durable: the new files go
    } catch (...) {
    }
    throw;
  }
  CommitForward(files);  // on failure the marker stays: RecoverUpdates goes on
  new_table_ = false;
}

void TUpdateDBF::CopyRows(xbase::Table& source, xbase::Table* target, const Progress& progress) {
  // Column pairs, and the "A" columns, resolved once.
  std::vector<std::pair<int, int>> copies;
  std::vector<int> counters;
  for (const TDBFFieldDef& f : fields_) {
    const int dst = target->FieldIndex(Std(f.Name));
    if (!f.SourceName.isEmpty()) {
      const int src = source.FieldIndex(Std(f.SourceName));
      if (src >= 0 && dst >= 0) copies.emplace_back(src, dst);
    } else if (f.FieldType.toUpper() == QLatin1Char('A') && dst >= 0) {
      counters.push_back(dst);
    }
  }
  std::unique_ptr<xbase::Cursor> from = source.NewCursor();
  std::unique_ptr<xbase::Cursor> to = target->NewCursor();
  uint32_t total = 0;
  data::Check(from->Count(&total));
  int done = 0;
  for (data::Check(from->First()); !from->Eof(); data::Check(from->Next())) {
    data::Check(to->Append());
    for (const auto& [src, dst] : copies) data::Check(CopyValue(*from, src, to.get(), dst));
    for (int dst : counters) data::Check(to->SetNumber(dst, done + 1));
    data::Check(to->Post());
    ++done;
    if (progress) progress(done, int(total));
  }
}

void RecoverUpdates(const QString& folder, xbase::Env* env, const QString& name) {
  env = EnvOr(env);
  std::vector<std::string> names;
  if (!env->ListDir(Std(folder), &names).ok()) return;
  const std::string prefix = kNewPrefix;
  for (const std::string& n : names) {
    const std::string upper = xbase::AsciiUpper(n);
    if (upper.rfind(prefix, 0) != 0 || upper.size() <= prefix.size() + 4) continue;
    const std::string ext = upper.substr(upper.size() - 4);
    if (ext != ".UPD" && ext != ".DBF") continue;
    const std::string table = upper.substr(prefix.size(), upper.size() - prefix.size() - 4);
    if (!name.isEmpty() && !xbase::EqualsIgnoreCase(table, Std(name))) continue;
    Recover(TableFiles(env, Std(folder), table));
  }
}

}  // namespace core
