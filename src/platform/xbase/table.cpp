// Table: create, open, records, locks and memos. Tag upkeep is in
// table_index.cpp, maintenance (AddTag, Pack, Zap, copies) in table_ops.cpp.
#include "xbase/internal/table.h"
#include "xbase/ascii.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "xbase/internal/coding.h"
#include "xbase/internal/fieldlist.h"

namespace xbase {

namespace {

// Locks of the scheme for tables without a .CDX, and the range an exclusive
// open holds: every record and header lock of both schemes lies inside it.
constexpr uint64_t kNoCdxLockBase = 0x40000000ULL;
// The range runs from 0x40000000 through 0x7FFFFFFE.
constexpr uint64_t kExclusiveRangeLen = 0x3FFFFFFFULL;

size_t NameStart(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// One lower-case letter is enough: ".dbf" and ".Dbf" count as lower, ".DBF" does not. A dot in a
// directory name is no extension.
bool IsLowerExtension(const std::string& path) {
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < NameStart(path)) return false;
  return std::any_of(path.begin() + long(dot), path.end(),
                     [](char c) { return c >= 'a' && c <= 'z'; });
}

Status Cannot(const std::string& path, const std::string& why) {
  return Status::Error(ErrorCode::kCannotOpen, path, why);
}

}  // namespace

// Any dot in the file name counts as an extension, but dots in directories do not: "data.v1/emp"
// becomes "data.v1/emp.DBF", while "emp.old" stays as it is.
std::string WithDbfExtension(const std::string& path) {
  if (path.find('.', NameStart(path)) != std::string::npos) return path;
  return path + ".DBF";
}

std::string DirOf(const std::string& path) { return path.substr(0, NameStart(path)); }

// Builds the name a companion file should get, following the case of the table's extension: with
// ".FPT", "a/emp.dbf" gives "a/emp.fpt" and "a/emp.DBF" gives "a/emp.FPT". It does not look at the
// disk; FindSibling does that.
std::string ExtensionLike(const std::string& dbf_path, const char* upper_ext) {
  size_t dot = dbf_path.find_last_of('.');
  std::string base =
      (dot == std::string::npos || dot < NameStart(dbf_path)) ? dbf_path : dbf_path.substr(0, dot);
  std::string ext = upper_ext;
  if (IsLowerExtension(dbf_path)) ext = AsciiLower(ext);
  return base + ext;
}

// Finds a companion whatever the case of its name. Callers take an empty result to mean there is
// none.
std::string FindSibling(Env* env, const std::string& dbf_path, const char* upper_ext) {
  std::string want = ExtensionLike(dbf_path, upper_ext);
  return FindFileNoCase(env, DirOf(want), want.substr(NameStart(want)));
}

// ---------------------------------------------------------------------------
// Table::Rep

Status Table::Rep::CheckWritable() const {
  // A broken table reports its original error before the mode is considered.
  if (!broken.ok()) return broken;
  if (!writable()) return Status::WrongState(path, "table is open read-only");
  return Status::Ok();
}

// Beyond the open mode, this requires every cursor to be browsing, so no pending edit is caught in
// the middle of the operation.
Status Table::Rep::CheckExclusive(const char* what) const {
  XBASE_RETURN_IF_ERROR(broken);
  if (mode != OpenMode::kExclusive)
    return Status::WrongState(path, std::string(what) + " needs the table opened exclusively");
  for (const Cursor::Rep* c : cursors) {
    if (c->state != CursorState::kBrowse) return Status::WrongState(path, "a cursor is editing");
  }
  return Status::Ok();
}

// Trusts neither the header's count nor the file size alone, but takes the lower. With a 100-byte
// header, 10-byte records and 147 bytes in the file, four whole rows fit, so a header count of 5
// yields 4.
Status Table::Rep::RefreshCount() {
  if (held.first != 0) return Status::Ok();  // exclusive: known_count counts the held rows
  uint8_t h[8];
  XBASE_RETURN_IF_ERROR(dbf->ReadExact(0, h, sizeof h));
  uint32_t count = coding::GetLE32(h + 4);
  uint64_t size = 0;
  XBASE_RETURN_IF_ERROR(dbf->Size(&size));
  uint64_t in_file =
      size > header.header_length ? (size - header.header_length) / header.record_length : 0;
  known_count = uint32_t(std::min<uint64_t>(count, in_file));
  return Status::Ok();
}

// A row that does not exist is not an error: the call returns OK with *present false. Callers must
// test both.
Status Table::Rep::ReadRecord(uint32_t recno, char* buf, bool* present) const {
  // Rows from held.first on are still in memory, laid end to end in held.rows, and must be taken
  // from there. A held.first of 0 means none are held, as record numbers start at 1.
  if (held.first != 0 && recno >= held.first) {
    const size_t at = size_t(recno - held.first) * header.record_length;
    *present = at + header.record_length <= held.rows.size();
    if (*present) std::memcpy(buf, held.rows.data() + at, header.record_length);
    return Status::Ok();
  }
  // Through the mapping when the file as last seen holds the row; else pread,
  // which also tells a row past the end of the file.
  const uint64_t off = RecordOffset(recno), end = off + header.record_length;
  const uint8_t* base = nullptr;
  uint64_t mapped = 0;
  XBASE_RETURN_IF_ERROR(dbf->MapForRead(end, &base, &mapped));
  if (end <= mapped) {
    std::memcpy(buf, base + off, header.record_length);
    *present = true;
    return Status::Ok();
  }
  size_t got = 0;
  XBASE_RETURN_IF_ERROR(dbf->ReadAt(off, buf, header.record_length, &got));
  *present = got == header.record_length;
  return Status::Ok();
}

// Calls fn for each row in record order, deleted ones included, and stops at its first error. The
// row pointer is good only during the call, because the next chunk reuses the buffer.
Status Table::Rep::ScanRows(const std::function<Status(uint32_t, const char*)>& fn) {
  // The loop reads straight from the file, so held rows have to be written first or they would be
  // missed.
  XBASE_RETURN_IF_ERROR(WriteHeld());
  XBASE_RETURN_IF_ERROR(RefreshCount());
  const uint32_t rl = header.record_length;
  // About 256 KiB per read: 100-byte records give 2621 rows a chunk. The lower bound of 1 keeps
  // the loop moving when a single record is larger than that.
  const uint32_t per_chunk = std::max<uint32_t>(1, (1u << 18) / rl);
  std::string chunk;
  for (uint32_t first = 1; first <= known_count; first += per_chunk) {
    uint32_t n = std::min(per_chunk, known_count - first + 1);
    chunk.resize(size_t(n) * rl);
    size_t got = 0;
    XBASE_RETURN_IF_ERROR(dbf->ReadAt(RecordOffset(first), chunk.data(), chunk.size(), &got));
    // Rounds down, so a row cut off by the end of the file is not passed to fn.
    uint32_t whole = uint32_t(got / rl);
    for (uint32_t i = 0; i < whole; ++i)
      XBASE_RETURN_IF_ERROR(fn(first + i, chunk.data() + size_t(i) * rl));
    if (whole < n) break;  // the file ended early
  }
  return Status::Ok();
}

uint64_t Table::Rep::RecordLockOffset(uint32_t recno) const {
  // The xbase:: prefix picks the free function; without it this method would call itself.
  if (cdx) return xbase::RecordLockOffset(recno);
  return kNoCdxLockBase + RecordOffset(recno);
}

uint64_t Table::Rep::HeaderLockOffset() const { return cdx ? kLockBase : kNoCdxLockBase; }

// An exclusive open already holds the whole lock range, so only users of this same table can
// collide, and a map from record to holder settles that in memory. Locking again with the same who
// succeeds, but locks are not counted: one unlock releases the record.
Status Table::Rep::LockRecord(uint32_t recno, const void* who, uint64_t* off) {
  if (mode == OpenMode::kExclusive) {
    auto [it, inserted] = excl_locks.emplace(recno, who);
    if (!inserted && it->second != who) return Status::Locked(path);
    *off = 0;
    return Status::Ok();
  }
  *off = RecordLockOffset(recno);
  return dbf->TryLock(*off, 1, LockMode::kExclusive, who);
}

// The caller passes back the offset LockRecord gave instead of having it worked out again, since
// the scheme depends on whether cdx is set at that moment. In exclusive mode, an unlock by anyone
// but the holder does nothing.
void Table::Rep::UnlockRecord(uint32_t recno, uint64_t off, const void* who) {
  if (mode == OpenMode::kExclusive) {
    auto it = excl_locks.find(recno);
    if (it != excl_locks.end() && it->second == who) excl_locks.erase(it);
    return;
  }
  dbf->Unlock(off, 1, who);
}

Status Table::Rep::ReadMemo(const char* rec, const FieldDef& f, std::string* out) const {
  out->clear();
  uint32_t block = dbf::GetMemoBlock(rec, f);
  // Block 0 marks an empty memo, which needs no memo file; the result is an empty string and OK.
  if (block == 0) return Status::Ok();
  if (!memo) return Status::Corrupt(path, "memo field " + f.name + " without a memo file");
  return memo->Read(block, out);
}

void Table::Rep::InvalidateCursors() {
  // Raised before the loop so that each Sync already sees the new version.
  ++layout_version;
  for (Cursor::Rep* c : cursors) (void)c->Sync();
}

int Table::Rep::FindTag(std::string_view name) const {
  for (size_t i = 0; i < tags.size(); ++i) {
    if (EqualsIgnoreCase(tags[i].info.name, name)) return int(i);
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Create

namespace {

Status WriteNewTable(Env* env, const std::string& path, const std::vector<FieldDef>& fields,
                     bool memo) {
  dbf::Header h;
  h.version = memo ? dbf::kVersionMemo : dbf::kVersionPlain;
  dbf::StampToday(&h);
  std::string bytes = dbf::EncodeStructure(&h, fields);
  bytes.push_back(char(dbf::kEndMarker));
  std::unique_ptr<File> f;
  XBASE_RETURN_IF_ERROR(env->Create(path, &f));
  Status s = f->WriteAt(0, bytes.data(), bytes.size());
  // Synced before success is reported, as Create goes on to delete the old index and memo files.
  if (s.ok()) s = f->Sync();
  if (!s.ok()) {
    // Closes the file before removing it, so no partly written table stays behind.
    f.reset();
    (void)env->Remove(path);
  }
  return s;
}

// A table another process has open holds its open-lock byte: it must not be
// replaced under it. (Env::Create refuses files open in this process.)
Status CheckNotInUse(Env* env, const std::string& path) {
  std::unique_ptr<File> f;
  if (!env->Open(path, true, &f).ok()) return Status::Ok();  // then Create will say why
  int probe = 0;
  // Every open table holds at least a shared lock on this byte, so an exclusive try fails while
  // one is open. The address of a local serves as an owner no other holder shares.
  if (!f->TryLock(kOpenLockOffset, 1, LockMode::kExclusive, &probe).ok())
    return Cannot(path, "cannot replace the table: it is open elsewhere");
  f->Unlock(kOpenLockOffset, 1, &probe);
  return Status::Ok();
}

}  // namespace

Status Table::Create(const std::string& path, const std::vector<FieldDef>& fields_in,
                     const CreateOptions& options) {
  // A copy, because ValidateFields may change the list it is given. Validation comes before any
  // disk access, so a bad field list leaves an existing table untouched.
  std::vector<FieldDef> fields = fields_in;
  int record_length = 0;
  Status s = ValidateFields(&fields, &record_length);
  if (!s.ok()) return Status::InvalidArgument(path, s.text());
  const bool memo = NeedsMemoFile(fields);
  if (memo && (options.memo_block_size < 1 || options.memo_block_size > 65535))
    return Status::InvalidArgument(path, "memo block size must be 1..65535");

  Env* env = options.env ? options.env : Env::Default();
  std::string dbf_path = WithDbfExtension(path);
  // Takes over the existing file's spelling, so creating "EMP.DBF" over "emp.dbf" replaces it
  // instead of leaving two tables that differ only in case.
  if (std::string existing = ResolvePathNoCase(env, dbf_path); !existing.empty()) {
    dbf_path = existing;
    XBASE_RETURN_IF_ERROR(CheckNotInUse(env, existing));
  }
  // An old pack's marker must not finish that pack over the new table, nor
  // an old journal roll anything back in it.
  XBASE_RETURN_IF_ERROR(DiscardPackFiles(env, dbf_path));
  if (std::string old = FindSibling(env, dbf_path, ".JNL"); !old.empty())
    XBASE_RETURN_IF_ERROR(env->Remove(old));
  XBASE_RETURN_IF_ERROR(WriteNewTable(env, dbf_path, fields, memo));
  // The old index and memo describe the replaced table's rows. They go even if the new table has
  // no memo fields. When a file is not found, s keeps the OK from the previous step.
  for (const char* ext : {".CDX", ".FPT"}) {
    std::string old = FindSibling(env, dbf_path, ext);
    if (!old.empty()) s = env->Remove(old);
    if (!s.ok()) break;
  }
  if (s.ok() && memo)
    s = MemoFile::Create(env, ExtensionLike(dbf_path, ".FPT"), options.memo_block_size);
  // All or nothing from here: a new table without its memo file could not be opened.
  if (!s.ok()) {
    (void)env->Remove(dbf_path);
    (void)env->Remove(ExtensionLike(dbf_path, ".FPT"));
  }
  return s;
}

bool Table::Exists(const std::string& dir, const std::string& name, Env* env) {
  std::string file = WithDbfExtension(name);
  return !FindFileNoCase(env ? env : Env::Default(), dir, file).empty();
}

// ---------------------------------------------------------------------------
// Open

namespace {

// Reads in two steps, because only the fixed header tells how long the whole header area is. The
// byte count actually read goes to the decoder along with the buffer.
Status ReadStructure(Table::Rep* r) {
  uint8_t first[dbf::kHeaderSize];
  size_t got = 0;
  XBASE_RETURN_IF_ERROR(r->dbf->ReadAt(0, first, sizeof first, &got));
  XBASE_RETURN_IF_ERROR(dbf::DecodeHeader(first, got, r->path, &r->header));
  std::string area(r->header.header_length, '\0');
  XBASE_RETURN_IF_ERROR(r->dbf->ReadAt(0, area.data(), area.size(), &got));
  return dbf::DecodeStructure(reinterpret_cast<const uint8_t*>(area.data()), got, r->path,
                              &r->header, &r->fields);
}

Status OpenMemo(Table::Rep* r) {
  if (!NeedsMemoFile(r->fields)) return Status::Ok();
  std::string fpt = FindSibling(r->env, r->path, ".FPT");
  // The error names the memo file rather than the table; Table::Open relies on that to tell the
  // two cases apart.
  if (fpt.empty()) return Status::NotFound(ExtensionLike(r->path, ".FPT"), "Memo file not found");
  return MemoFile::Open(r->env, fpt, r->writable(), &r->memo);
}

}  // namespace

// Shared and read-only opens share the open byte, while an exclusive open needs it alone and then
// also the record range, which fails if any record is locked. On that failure the open byte is
// given back, so the caller is left holding nothing.
Status Table::Rep::TakeOpenLocks(File* f) const {
  LockMode m = mode == OpenMode::kExclusive ? LockMode::kExclusive : LockMode::kShared;
  if (!f->TryLock(kOpenLockOffset, 1, m, owner()).ok()) {
    return Cannot(path, mode == OpenMode::kExclusive ? "cannot open file exclusively: it is in use"
                                                     : "cannot open file: it is in exclusive use");
  }
  if (mode != OpenMode::kExclusive) return Status::Ok();
  if (!f->TryLock(kNoCdxLockBase, kExclusiveRangeLen, LockMode::kExclusive, owner()).ok()) {
    f->Unlock(kOpenLockOffset, 1, owner());
    return Cannot(path, "cannot open file exclusively: records are locked");
  }
  return Status::Ok();
}

void Table::Rep::DropOpenLocks(File* f) const {
  if (mode == OpenMode::kExclusive) f->Unlock(kNoCdxLockBase, kExclusiveRangeLen, owner());
  f->Unlock(kOpenLockOffset, 1, owner());
}

// The order matters: the locks come before the structure is read, so no exclusive user can be
// changing it; the fields decide whether a memo is opened; and RefreshCount needs the decoded
// header and record lengths.
Status Table::Rep::Reopen() {
  Status s = env->Open(path, mode != OpenMode::kReadOnly, &dbf);
  XBASE_RETURN_IF_ERROR(s);
  XBASE_RETURN_IF_ERROR(TakeOpenLocks(dbf.get()));
  XBASE_RETURN_IF_ERROR(ReadStructure(this));
  XBASE_RETURN_IF_ERROR(OpenMemo(this));
  SetJournalFiles();
  return RefreshCount();
}

Status Table::Open(const std::string& path, OpenMode mode, std::unique_ptr<Table>* out,
                   const OpenOptions& options) {
  Env* env = options.env ? options.env : Env::Default();
  std::string want = WithDbfExtension(path);
  std::string real = ResolvePathNoCase(env, want);
  if (real.empty()) return Status::NotFound(want);
  // Recovery runs before the table is opened, so that Reopen reads the structure and count as
  // recovery left them.
  XBASE_RETURN_IF_ERROR(RecoverPack(env, real));
  XBASE_RETURN_IF_ERROR(RecoverJournal(env, real));
  auto r = std::make_unique<Rep>();
  r->env = env;
  r->path = real;
  r->mode = mode;
  r->journal = std::make_unique<Journal>(env, JournalPath(real), JournalPaths());
  Status s = r->Reopen();
  // Only a missing table is reported under the name asked for; a missing memo file keeps its own
  // path in the error.
  if (s.code() == ErrorCode::kFileNotFound && s.file() == real) return Status::NotFound(want);
  XBASE_RETURN_IF_ERROR(s);
  XBASE_RETURN_IF_ERROR(r->OpenIndex(false));
  r->index_flag_seen = (r->header.flags & dbf::kFlagCdx) != 0;
  out->reset(new Table(std::move(r)));
  return Status::Ok();
}

Table::Table(std::unique_ptr<Rep> rep) : rep_(std::move(rep)) {}

Table::~Table() {
  assert(rep_->cursors.empty() && "a cursor outlives its table");
  // A broken table's held rows are not committed.
  if (rep_->broken.ok()) (void)rep_->CommitHeld();  // see Flush: no way to report it here
  // Files drop their locks as they close; the index goes before its file.
  rep_->cdx.reset();
}

const std::string& Table::path() const { return rep_->path; }
OpenMode Table::mode() const { return rep_->mode; }
Env* Table::env() const { return rep_->env; }
const std::vector<FieldDef>& Table::fields() const { return rep_->fields; }
// Returns 0 when the table has no memo file.
int Table::memo_block_size() const { return rep_->memo ? rep_->memo->block_size() : 0; }

int Table::FieldIndex(std::string_view name) const {
  for (size_t i = 0; i < rep_->fields.size(); ++i) {
    if (EqualsIgnoreCase(rep_->fields[i].name, name)) return int(i);
  }
  return -1;
}

std::vector<TagInfo> Table::Tags() const {
  std::vector<TagInfo> out;
  for (const TagState& t : rep_->tags) out.push_back(t.info);
  return out;
}

bool Table::HasTag(std::string_view name) const { return rep_->FindTag(name) >= 0; }

// Refreshes first, so the count can differ between calls when others append. On failure *count is
// left alone.
Status Table::RecordCount(uint32_t* count) {
  XBASE_RETURN_IF_ERROR(rep_->RefreshCount());
  *count = rep_->known_count;
  return Status::Ok();
}

}  // namespace xbase
