// Copying live rows (CopyTo, Pack) and the crash-safe pack.
//
// Pack of T.DBF (with T.FPT and T.CDX), every step through the table's Env:
//   1. The new set is written beside the old one under temporary names:
//      __pack_T.DBF, __pack_T.FPT, __pack_T.CDX (live rows, their memos, every
//      tag built from the new rows), each synced, then the folder synced.
//   2. The new .DBF's inode takes our exclusive open locks, so the table stays
//      locked when it takes the table's name.
//   3. Commit: the marker __pack_T.PCK is written, synced and the folder synced.
//      It names each temporary file and the file it replaces:
//        OFFSET  CONTENT
//        line 1  "xbase pack 1"
//        then    "<temporary name>\t<final name>", one line per file, in
//                rename order: .FPT, .CDX, .DBF last
//        last    "end"
//      A marker without its last line is no commit.
//   4. Each temporary file is renamed over its final name, the folder synced,
//      the marker removed.
// Until step 3 is durable the old files are untouched: an interrupted pack is
// undone by removing the temporary files (marker first). Once it is, the pack
// is finished by renaming whichever temporary files still exist (the rest were
// renamed already), then removing the marker. Table::Open does either before
// opening, under a probe of the exclusive open lock: while the packing process
// lives it holds the table (old inode and new) exclusively, so the probe fails
// and nothing is touched. The .DBF is renamed last, so whoever opens the table
// by name between two renames finds the old .DBF (locked) or the complete new set.
#include <algorithm>

#include "xbase/internal/coding.h"
#include "xbase/internal/fieldlist.h"
#include "xbase/internal/table.h"

namespace xbase {

namespace {

constexpr char kPackPrefix[] = "__pack_";
constexpr char kMarkerFirst[] = "xbase pack 1";
constexpr char kMarkerLast[] = "end";

std::string BaseName(const std::string& path) { return path.substr(DirOf(path).size()); }

// The temporary .DBF of a pack of `dbf_path`; the other names follow from it.
std::string PackDbf(const std::string& dbf_path) {
  return DirOf(dbf_path) + kPackPrefix + BaseName(dbf_path);
}

std::string PackMarker(const std::string& dbf_path) {
  return ExtensionLike(PackDbf(dbf_path), ".PCK");
}

// The temporary files of a pack of `dbf_path`, in the order they are removed.
std::vector<std::string> PackTemps(const std::string& dbf_path) {
  const std::string dbf = PackDbf(dbf_path);
  return {ExtensionLike(dbf, ".CDX"), ExtensionLike(dbf, ".FPT"), dbf};
}

struct Rename {
  std::string from, to;  // full paths, in one folder
};

// ---------------------------------------------------------------------------
// Live rows into a new table

// The live rows of `src` with their memos into the new table `dst` (created
// here with the same fields), and with `tags` a .CDX beside it holding every
// tag of src built from the new rows. `flags` go into the new header. Every
// file is synced; on failure none is left.
class RowCopier {
 public:
  RowCopier(Table::Rep* src, std::string dst, bool tags)
      : src_(src), env_(src->env), dst_(std::move(dst)), with_tags_(tags) {}

  Status Run(uint8_t flags) {
    CreateOptions o;
    o.env = env_;
    if (src_->memo) o.memo_block_size = src_->memo->block_size();
    XBASE_RETURN_IF_ERROR(Table::Create(dst_, CopyableFields(src_->fields), o));
    Status s = Copy(flags);
    if (s.ok() && with_tags_) s = WriteIndex();
    if (!s.ok()) {
      cdx_.reset();
      cdx_file_.reset();
      out_.reset();
      memo_.reset();
      for (const std::string& p : {ExtensionLike(dst_, ".CDX"), ExtensionLike(dst_, ".FPT"), dst_})
        (void)env_->Remove(p);
    }
    return s;
  }

 private:
  Status Copy(uint8_t flags) {
    XBASE_RETURN_IF_ERROR(env_->Open(dst_, true, &out_));
    if (src_->memo)
      XBASE_RETURN_IF_ERROR(MemoFile::Open(env_, ExtensionLike(dst_, ".FPT"), true, &memo_));
    if (with_tags_) {
      for (const TagState& t : src_->tags) keys_.emplace_back(t.key.key_length());
    }
    const uint32_t rl = src_->header.record_length;
    std::string chunk, row;
    uint32_t written = 0;
    auto flush = [&]() -> Status {
      uint64_t at = src_->header.header_length + uint64_t(written) * rl;
      XBASE_RETURN_IF_ERROR(out_->WriteAt(at, chunk.data(), chunk.size()));
      written += uint32_t(chunk.size() / rl);
      chunk.clear();
      return Status::Ok();
    };
    XBASE_RETURN_IF_ERROR(src_->ScanRows([&](uint32_t, const char* rec) -> Status {
      if (rec[0] == dbf::kDeleted) return Status::Ok();
      row.assign(rec, rl);
      XBASE_RETURN_IF_ERROR(CopyMemos(rec, row.data()));
      AddKeys(row.data(), written + uint32_t(chunk.size() / rl) + 1);
      chunk += row;
      return chunk.size() >= (1u << 18) ? flush() : Status::Ok();
    }));
    XBASE_RETURN_IF_ERROR(flush());
    XBASE_RETURN_IF_ERROR(Finish(written, flags));
    return memo_ ? memo_->Sync() : Status::Ok();
  }

  // The memos of `rec` appended to the new memo file; `row` gets their blocks.
  Status CopyMemos(const char* rec, char* row) {
    for (const FieldDef& f : src_->fields) {
      if (!dbf::IsMemo(f)) continue;
      XBASE_RETURN_IF_ERROR(src_->ReadMemo(rec, f, &memo_text_));
      uint32_t block = 0;
      if (!memo_text_.empty()) {
        uint32_t type = f.type == 'M' ? kMemoTypeText : kMemoTypeBinary;
        XBASE_RETURN_IF_ERROR(memo_->Append(memo_text_, type, this, &block));
      }
      XBASE_RETURN_IF_ERROR(dbf::PutMemoBlock(row, f, block));
    }
    return Status::Ok();
  }

  void AddKeys(const char* row, uint32_t recno) {
    for (size_t i = 0; i < keys_.size(); ++i) {
      const TagState& t = src_->tags[i];
      RecordView v = src_->View(row);
      if (!t.Includes(v)) continue;
      t.key.EvaluateKey(v, &key_);
      keys_[i].Add(key_, recno);
    }
  }

  Status Finish(uint32_t count, uint8_t flags) {
    const uint64_t end = src_->header.header_length + uint64_t(count) * src_->header.record_length;
    const char marker = char(dbf::kEndMarker);
    XBASE_RETURN_IF_ERROR(out_->WriteAt(end, &marker, 1));
    uint8_t h[dbf::kHeaderSize];
    XBASE_RETURN_IF_ERROR(out_->ReadExact(0, h, sizeof h));
    coding::PutLE32(h + 4, count);
    h[28] = flags;
    h[29] = src_->header.codepage;
    XBASE_RETURN_IF_ERROR(out_->WriteAt(0, h, sizeof h));
    return out_->Sync();
  }

  // Every tag of the source, in a new .CDX beside the new table.
  Status WriteIndex() {
    const std::string path = ExtensionLike(dst_, ".CDX");
    XBASE_RETURN_IF_ERROR(env_->Create(path, &cdx_file_));
    XBASE_RETURN_IF_ERROR(CdxFile::Create(env_, cdx_file_.get(), &cdx_));
    cdx_->set_exclusive(true);  // nobody else knows the file yet
    for (size_t i = 0; i < keys_.size(); ++i) {
      const TagState& t = src_->tags[i];
      CdxTagSpec tag_def;
      tag_def.name = t.info.name;
      tag_def.key_expression = t.info.key_expr;
      tag_def.for_expression = t.info.for_expr;
      tag_def.key_length = t.key.key_length();
      tag_def.unique = t.info.unique;
      tag_def.descending = t.info.descending;
      tag_def.pad_byte = uint8_t(KeyPadByte(t.key.type()));
      XBASE_RETURN_IF_ERROR(cdx_->AddTag(tag_def, keys_[i]));
    }
    cdx_.reset();
    return cdx_file_->Sync();
  }

  Table::Rep* const src_;
  Env* const env_;
  const std::string dst_;
  const bool with_tags_;
  std::unique_ptr<File> out_;
  std::unique_ptr<MemoFile> memo_;
  std::unique_ptr<File> cdx_file_;
  std::unique_ptr<CdxFile> cdx_;
  std::vector<CdxKeyList> keys_;  // per tag of src
  std::string memo_text_, key_;
};

// ---------------------------------------------------------------------------
// The marker

std::string EncodeMarker(const std::vector<Rename>& renames) {
  std::string text = std::string(kMarkerFirst) + "\n";
  for (const Rename& r : renames) text += BaseName(r.from) + "\t" + BaseName(r.to) + "\n";
  return text + kMarkerLast + "\n";
}

// The renames a complete marker of the table at `dbf_path` names; false for
// a marker that is incomplete or names anything but this table's files.
bool DecodeMarker(const std::string& text, const std::string& dbf_path,
                  std::vector<Rename>* renames) {
  const std::string dir = DirOf(dbf_path);
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) return false;  // cut short
    lines.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  if (lines.size() < 2 || lines.front() != kMarkerFirst || lines.back() != kMarkerLast)
    return false;
  const std::vector<std::string> temps = PackTemps(dbf_path);
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    size_t tab = lines[i].find('\t');
    if (tab == std::string::npos) return false;
    std::string from = dir + lines[i].substr(0, tab), to = dir + lines[i].substr(tab + 1);
    if (std::find(temps.begin(), temps.end(), from) == temps.end()) return false;
    if (to.find('/', dir.size()) != std::string::npos || BaseName(to).empty()) return false;
    renames->push_back({from, to});
  }
  return !renames->empty();
}

Status WriteMarker(Env* env, const std::string& path, const std::vector<Rename>& renames) {
  const std::string text = EncodeMarker(renames);
  std::unique_ptr<File> f;
  XBASE_RETURN_IF_ERROR(env->Create(path, &f));
  XBASE_RETURN_IF_ERROR(f->WriteAt(0, text.data(), text.size()));
  XBASE_RETURN_IF_ERROR(f->Sync());
  f.reset();
  return env->SyncDir(DirOf(path));
}

// *renames from the marker at `path`, or empty when it is no commit.
Status ReadMarker(Env* env, const std::string& path, const std::string& dbf_path,
                  std::vector<Rename>* renames) {
  std::unique_ptr<File> f;
  XBASE_RETURN_IF_ERROR(env->Open(path, false, &f));
  uint64_t size = 0;
  XBASE_RETURN_IF_ERROR(f->Size(&size));
  if (size > 4096) return Status::Ok();  // not ours
  std::string text(size_t(size), '\0');
  XBASE_RETURN_IF_ERROR(f->ReadExact(0, text.data(), text.size()));
  if (!DecodeMarker(text, dbf_path, renames)) renames->clear();
  return Status::Ok();
}

// ---------------------------------------------------------------------------
// Finishing and undoing

// The renames still to make (their temporary file exists), the folder synced,
// the marker removed.
Status FinishRenames(Env* env, const std::string& marker, const std::vector<Rename>& renames) {
  for (const Rename& r : renames) {
    bool exists = false;
    XBASE_RETURN_IF_ERROR(CheckFileExists(env, r.from, &exists));
    if (exists) XBASE_RETURN_IF_ERROR(env->Rename(r.from, r.to));
  }
  XBASE_RETURN_IF_ERROR(env->SyncDir(DirOf(marker)));
  return env->Remove(marker);
}

// The marker (durably) and then the temporary files removed. Only the
// marker's removal matters: leftover temporary files are no commit.
Status UndoPack(Env* env, const std::string& dbf_path) {
  const std::string marker = PackMarker(dbf_path);
  XBASE_RETURN_IF_ERROR(env->Remove(marker));
  XBASE_RETURN_IF_ERROR(env->SyncDir(DirOf(marker)));
  for (const std::string& p : PackTemps(dbf_path)) (void)env->Remove(p);
  return Status::Ok();
}

Status Interrupted(const std::string& path, const Status& cause) {
  return Status::IoError(path, "an interrupted pack could not be finished (" + cause.text() + ")");
}

// ---------------------------------------------------------------------------
// Pack's steps

// The files a table handle reads and writes, moved out of the handle.
struct Handles {
  std::unique_ptr<File> dbf;
  std::unique_ptr<MemoFile> memo;
  std::unique_ptr<File> cdx_file;
  std::unique_ptr<CdxFile> cdx;
  std::vector<TagState> tags;
  dbf::Header header;
  std::vector<FieldDef> fields;
  uint32_t known_count = 0;

  void TakeFrom(Table::Rep& r) {
    dbf = std::move(r.dbf);
    memo = std::move(r.memo);
    cdx_file = std::move(r.cdx_file);
    cdx = std::move(r.cdx);
    tags = std::move(r.tags);
    r.tags.clear();
    header = r.header;
    fields = r.fields;
    known_count = r.known_count;
  }
  void PutBack(Table::Rep& r) {  // REQUIRES: r holds no files (TakeFrom)
    r.cdx_file = std::move(cdx_file);
    r.cdx = std::move(cdx);
    r.memo = std::move(memo);
    r.dbf = std::move(dbf);
    r.tags = std::move(tags);
    r.header = header;
    r.fields = fields;
    r.known_count = known_count;
    r.SetJournalFiles();
  }
};

// The handle moves onto the files now at its path (the packed table). When
// they cannot be opened it stays on the old ones and refuses changes.
Status SwitchToPacked(Table::Rep& r) {
  Handles old, failed;  // both outlive the cursors' iterators on them
  old.TakeFrom(r);
  Status s = r.Reopen();
  if (s.ok()) s = r.OpenIndex(false);
  if (!s.ok()) {
    failed.TakeFrom(r);
    old.PutBack(r);
    r.broken = Interrupted(r.path, s);
  }
  r.index_flag_seen = (r.header.flags & dbf::kFlagCdx) != 0;
  r.InvalidateCursors();
  return s;
}

// Steps 3 and 4 of the comment above, and what a failure in them leaves.
Status Commit(Table::Rep& r, const std::vector<Rename>& renames) {
  const std::string marker = PackMarker(r.path);
  Status s = WriteMarker(r.env, marker, renames);
  if (!s.ok()) {
    // No commit unless the marker may have become complete and stayed.
    if (!UndoPack(r.env, r.path).ok()) r.broken = Interrupted(r.path, s);
    return s;
  }
  s = FinishRenames(r.env, marker, renames);
  if (!s.ok() && !FinishRenames(r.env, marker, renames).ok()) {
    // Some files may be new, some old: only a reopen can finish it.
    r.broken = Interrupted(r.path, s);
    r.InvalidateCursors();
    return s;
  }
  Status moved = SwitchToPacked(r);
  return s.ok() ? moved : s;
}

// Whether the copy of a pack would hold what the table holds already: no
// tags to rebuild, every row live, no column the copy retypes (F), the header
// count and the file's rows agreeing, and the rows' memos laid end to end from
// the first block in row and field order, with the copy's types and nothing
// after them. Only the header's index flag may then differ.
Status AlreadyPacked(Table::Rep& r, bool* packed) {
  *packed = false;
  if (r.cdx) return Status::Ok();
  for (const FieldDef& f : r.fields)
    if (f.type == 'F') return Status::Ok();
  uint8_t count[4];
  XBASE_RETURN_IF_ERROR(r.dbf->ReadExact(4, count, sizeof count));
  uint64_t size = 0;
  XBASE_RETURN_IF_ERROR(r.dbf->Size(&size));
  if (coding::GetLE32(count) != r.known_count || size > r.RecordOffset(r.known_count + 1) + 1)
    return Status::Ok();
  uint32_t next_memo = r.memo ? r.memo->FirstBlock() : 0;
  bool compact = true;
  XBASE_RETURN_IF_ERROR(r.ScanRows([&](uint32_t, const char* rec) -> Status {
    if (!compact) return Status::Ok();
    compact = rec[0] != dbf::kDeleted;
    for (const FieldDef& f : r.fields) {
      if (!compact || !r.memo || !dbf::IsMemo(f)) continue;
      const uint32_t block = dbf::GetMemoBlock(rec, f);
      if (block == 0) continue;
      uint32_t length = 0, type = 0, blocks = 0;
      compact = block == next_memo;
      if (compact) XBASE_RETURN_IF_ERROR(r.memo->Extent(block, &length, &type, &blocks));
      compact = compact && length > 0 && type == (f.type == 'M' ? kMemoTypeText : kMemoTypeBinary);
      next_memo += blocks;
    }
    return Status::Ok();
  }));
  uint32_t memo_end = next_memo;
  if (compact && r.memo) XBASE_RETURN_IF_ERROR(r.memo->End(&memo_end));
  *packed = compact && memo_end == next_memo;
  return Status::Ok();
}

// A table AlreadyPacked keeps its files; its header loses the index flag, as
// the copy's would.
Status KeepPacked(Table::Rep& r) {
  uint8_t flags = 0;
  XBASE_RETURN_IF_ERROR(r.dbf->ReadExact(28, &flags, 1));
  if (flags & dbf::kFlagCdx) {
    flags = uint8_t(flags & ~dbf::kFlagCdx);
    XBASE_RETURN_IF_ERROR(r.dbf->WriteAt(28, &flags, 1));
    XBASE_RETURN_IF_ERROR(r.dbf->Sync());
  }
  r.header.flags = flags;
  r.index_flag_seen = false;
  r.InvalidateCursors();
  return Status::Ok();
}

}  // namespace

std::vector<FieldDef> CopyableFields(const std::vector<FieldDef>& fields) {
  std::vector<FieldDef> out = fields;
  for (FieldDef& f : out) {
    if (f.type == 'F') f.type = 'N';
  }
  return out;
}

Status CopyLiveRows(Table::Rep* src, const std::string& dst, bool with_tags, uint8_t flags) {
  return RowCopier(src, dst, with_tags).Run(flags);
}

Status DiscardPackFiles(Env* env, const std::string& dbf_path) {
  XBASE_RETURN_IF_ERROR(env->Remove(PackMarker(dbf_path)));
  for (const std::string& p : PackTemps(dbf_path)) XBASE_RETURN_IF_ERROR(env->Remove(p));
  return Status::Ok();
}

Status RecoverPack(Env* env, const std::string& dbf_path) {
  const std::string marker = PackMarker(dbf_path);
  bool has_marker = false, has_temps = false;
  XBASE_RETURN_IF_ERROR(CheckFileExists(env, marker, &has_marker));
  for (const std::string& p : PackTemps(dbf_path)) {
    bool exists = false;
    if (!has_marker) XBASE_RETURN_IF_ERROR(CheckFileExists(env, p, &exists));
    has_temps = has_temps || exists;
  }
  if (!has_marker && !has_temps) return Status::Ok();

  // Nobody may have the table open meanwhile, the packer least of all.
  std::unique_ptr<File> probe;
  Status s = env->Open(dbf_path, true, &probe);
  if (s.ok()) s = probe->TryLock(kOpenLockOffset, 1, LockMode::kExclusive, probe.get());
  if (s.code() == ErrorCode::kRecordLocked) return Status::Ok();  // in use: the open decides
  if (!s.ok()) return has_marker ? Interrupted(dbf_path, s) : Status::Ok();
  if (!has_marker) {
    (void)UndoPack(env, dbf_path);  // leftovers: the table is as it was anyway
    return Status::Ok();
  }

  std::vector<Rename> renames;
  s = ReadMarker(env, marker, dbf_path, &renames);
  if (s.ok()) s = renames.empty() ? UndoPack(env, dbf_path) : FinishRenames(env, marker, renames);
  return s.ok() ? s : Interrupted(dbf_path, s);
}

Status Table::Pack() {
  Rep& r = *rep_;
  XBASE_RETURN_IF_ERROR(r.CheckExclusive("pack"));
  XBASE_RETURN_IF_ERROR(r.CheckTagsUsable());
  XBASE_RETURN_IF_ERROR(r.CommitHeld());
  XBASE_RETURN_IF_ERROR(DiscardPackFiles(r.env, r.path));
  bool packed = false;
  XBASE_RETURN_IF_ERROR(AlreadyPacked(r, &packed));
  if (packed) return KeepPacked(r);
  const std::string tmp = PackDbf(r.path);
  const uint8_t flags =
      r.cdx ? uint8_t(r.header.flags | dbf::kFlagCdx) : uint8_t(r.header.flags & ~dbf::kFlagCdx);
  XBASE_RETURN_IF_ERROR(CopyLiveRows(&r, tmp, r.cdx != nullptr, flags));

  std::vector<Rename> renames;
  if (r.memo) renames.push_back({ExtensionLike(tmp, ".FPT"), r.memo->path()});
  if (r.cdx) renames.push_back({ExtensionLike(tmp, ".CDX"), r.cdx_file->path()});
  renames.push_back({tmp, r.path});
  std::unique_ptr<File> next;  // the new .DBF, locked for us before it has the name
  Status s = r.env->SyncDir(DirOf(r.path));
  if (s.ok()) s = r.env->Open(tmp, true, &next);
  if (s.ok()) s = r.TakeOpenLocks(next.get());
  if (!s.ok()) {
    next.reset();
    for (const std::string& p : PackTemps(r.path)) (void)r.env->Remove(p);
    return s;
  }
  s = Commit(r, renames);
  r.DropOpenLocks(next.get());  // the handle holds its own on the same file now
  return s;
}

}  // namespace xbase
