// The rollback journal; its format and a commit's steps are in journal.h.
//
// Lock protocol. Writers take the locks in this order and never wait for one
// while holding one further down the list:
//   .DBF header lock (appends) -> record lock of the row -> .CDX lock (1 byte
//   at kLockBase, exclusive) -> .FPT header lock (memo blocks)
// Invariants:
// - In a shared open, every write to the .DBF or .CDX of a table that has a
//   .CDX is made by a commit, and a commit holds the .CDX lock exclusively
//   from its first frame to its cleared header. So anyone holding the .CDX
//   lock, shared or exclusive, who finds a valid header has found a hot
//   journal: its writer died.
// - A hot journal is rolled back only under the .CDX lock held exclusively:
//   readers holding it shared let go, take it exclusively, look again and
//   roll back; writers look right after taking it; Table::Open looks
//   (RecoverJournal) before it reads the table, never while someone has the
//   table open exclusively (that owner's group journal is not hot).
// - An exclusive open holds every lock implicitly: nobody else has the files
//   open. Its group journal stays valid between its appends; the next opener
//   finds it hot only if the owner died.
// - Frames are written and synced before any write they cover (Harden before
//   Apply); the header is cleared only once every file written is synced.
//   A clearing lost in a power cut leaves a journal that lists its commit's
//   writes, all of them in the files: recovery keeps that commit. Every later
//   commit's Harden overwrites the header durably first.
// - A byte is saved at most once per journal, before its first write, so a
//   frame holds what the file held when the journal began.
#include "xbase/internal/journal.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

#include "xbase/internal/coding.h"
#include "xbase/internal/file.h"
#include "xbase/internal/table.h"

namespace xbase {

namespace {

constexpr char kMagic[8] = {'X', 'B', 'J', 'R', 'N', 'L', '1', '\n'};
constexpr size_t kHeaderBytes = 64;
constexpr size_t kFrameHead = 32;
constexpr uint8_t kKindBytes = 1;    // bytes as they were
constexpr uint8_t kKindSize = 2;     // a file's size as it was
constexpr uint8_t kKindWritten = 3;  // a write of the commit: its length and checksum
constexpr uint8_t kKindCommit = 4;   // every write of the commit is listed above
constexpr uint64_t kKeepAtMost = uint64_t(1) << 20;  // a longer journal is cut back once done
constexpr uint32_t kMaxFrameData = uint32_t(1) << 24;

void PutLE64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint64_t GetLE64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// FNV-1a, 64 bits, continued from `h`.
uint64_t HashMore(uint64_t h, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ULL;
  }
  return h;
}
uint64_t HashStart(uint64_t seed) { return 0xcbf29ce484222325ULL ^ seed; }

uint64_t NewSalt() {
  static std::mt19937_64 rng([] {
    std::random_device rd;
    const uint64_t t = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    return (uint64_t(rd()) << 32) ^ uint64_t(rd()) ^ t;
  }());
  uint64_t s = 0;
  while (s == 0) s = rng();
  return s;
}

std::string EncodeHeader(uint64_t salt) {
  std::string h(kHeaderBytes, '\0');
  auto* p = reinterpret_cast<uint8_t*>(h.data());
  std::memcpy(p, kMagic, sizeof kMagic);
  PutLE64(p + 8, salt);
  PutLE64(p + 56, HashMore(HashStart(0), p, 56));
  return h;
}

bool DecodeHeader(const uint8_t* p, uint64_t* salt) {
  if (std::memcmp(p, kMagic, sizeof kMagic) != 0) return false;
  if (GetLE64(p + 56) != HashMore(HashStart(0), p, 56)) return false;
  *salt = GetLE64(p + 8);
  return *salt != 0;
}

}  // namespace

std::string JournalPath(const std::string& dbf_path) { return ExtensionLike(dbf_path, ".JNL"); }

Journal::Journal(Env* env, std::string path, JournalPaths paths)
    : env_(env), path_(std::move(path)), paths_(std::move(paths)) {}

Status Journal::OpenFile(bool create) {
  if (file_ != nullptr) return Status::Ok();
  Status s = env_->Open(path_, true, &file_);
  if (s.code() == ErrorCode::kCannotOpen && !create) s = env_->Open(path_, false, &file_);
  if (s.ok()) return s;
  file_.reset();
  if (s.code() != ErrorCode::kFileNotFound) return s;
  if (!create) return Status::Ok();  // no journal yet: nothing was ever cut short
  XBASE_RETURN_IF_ERROR(env_->Create(path_, &file_));
  Status synced = env_->SyncDir(DirOf(path_));  // a crash must not lose the name
  if (!synced.ok()) file_.reset();
  return synced;
}

Status Journal::FileOf(JournalFile which, File** out) const {
  *out = files_[int(which)];
  if (*out == nullptr) return Status::WrongState(path_, "a commit names a file the table lacks");
  return Status::Ok();
}

Status Journal::IsHot(bool* hot) {
  *hot = false;
  XBASE_RETURN_IF_ERROR(OpenFile(false));
  if (file_ == nullptr) return Status::Ok();
  uint8_t h[kHeaderBytes];
  size_t got = 0;
  XBASE_RETURN_IF_ERROR(file_->ReadAt(0, h, sizeof h, &got));
  uint64_t salt = 0;
  *hot = got == sizeof h && DecodeHeader(h, &salt);
  return Status::Ok();
}

// ---------------------------------------------------------------------------
// Saving

bool Journal::Kept(const Saved& s, uint64_t lo, uint64_t hi) const {
  auto it = s.kept.upper_bound(lo);
  if (it == s.kept.begin()) return false;
  --it;
  return it->first <= lo && hi <= it->second;
}

void Journal::Keep(Saved* s, uint64_t lo, uint64_t hi) {
  auto it = s->kept.lower_bound(lo);
  if (it != s->kept.begin()) {
    auto prev = std::prev(it);
    if (prev->second >= lo) {
      lo = prev->first;
      hi = std::max(hi, prev->second);
      it = s->kept.erase(prev);
    }
  }
  while (it != s->kept.end() && it->first <= hi) {
    hi = std::max(hi, it->second);
    it = s->kept.erase(it);
  }
  s->kept[lo] = hi;
}

void Journal::AddFrame(uint8_t kind, JournalFile file, uint64_t at, const std::string& data) {
  uint8_t h[kFrameHead] = {};
  PutLE64(h, salt_);
  h[8] = kind;
  h[9] = uint8_t(file);
  coding::PutLE32(h + 12, uint32_t(data.size()));
  PutLE64(h + 16, at);
  uint64_t sum = HashMore(HashStart(salt_), h, 24);
  sum = HashMore(sum, reinterpret_cast<const uint8_t*>(data.data()), data.size());
  PutLE64(h + 24, sum);
  pending_.append(reinterpret_cast<const char*>(h), sizeof h);
  pending_ += data;
}

Status Journal::Save(const std::vector<Range>& ranges) {
  if (!active_) {
    Reset();
    active_ = true;
    salt_ = NewSalt();
  }
  std::string bytes;
  for (const Range& r : ranges) {
    Saved& s = saved_[int(r.file)];
    File* f = nullptr;
    XBASE_RETURN_IF_ERROR(FileOf(r.file, &f));
    if (!s.sized) {
      XBASE_RETURN_IF_ERROR(f->Size(&s.size));
      s.sized = true;
      AddFrame(kKindSize, r.file, s.size, std::string());
    }
    const uint64_t hi = std::min(r.offset + r.length, s.size);
    if (r.offset >= hi || Kept(s, r.offset, hi)) continue;
    // The parts of [offset, hi) not kept yet.
    uint64_t cur = r.offset;
    auto it = s.kept.upper_bound(cur);
    if (it != s.kept.begin() && std::prev(it)->second > cur) cur = std::prev(it)->second;
    std::vector<std::pair<uint64_t, uint64_t>> gaps;
    while (cur < hi) {
      const uint64_t stop = it == s.kept.end() ? hi : std::min(hi, it->first);
      if (cur < stop) gaps.push_back({cur, stop});
      if (it == s.kept.end()) break;
      cur = std::max(cur, it->second);
      ++it;
    }
    for (const auto& [lo, up] : gaps) {
      for (uint64_t at = lo; at < up;) {
        const uint64_t n = std::min<uint64_t>(up - at, kMaxFrameData);
        bytes.resize(size_t(n));
        XBASE_RETURN_IF_ERROR(f->ReadExact(at, bytes.data(), bytes.size()));
        AddFrame(kKindBytes, r.file, at, bytes);
        at += n;
      }
      Keep(&s, lo, up);
    }
  }
  return Status::Ok();
}

Status Journal::Harden() {
  if (!active_) return Status::WrongState(path_, "no journal to write");
  XBASE_RETURN_IF_ERROR(OpenFile(true));
  if (pending_.empty() && end_ != 0) return Status::Ok();
  std::string out = end_ == 0 ? EncodeHeader(salt_) : std::string();
  out += pending_;
  XBASE_RETURN_IF_ERROR(file_->WriteAt(end_, out.data(), out.size()));
  end_ += out.size();
  pending_.clear();
  return file_->Sync();
}

// ---------------------------------------------------------------------------
// Committing

Status Journal::Apply(const std::vector<FileWrite>& writes) {
  // New regions first: a page at the end is there before anything points to it.
  for (int pass = 0; pass < 2; ++pass) {
    for (const FileWrite& w : writes) {
      const bool fresh = w.offset >= saved_[int(w.file)].size;
      if (fresh != (pass == 0) || w.bytes.empty() || w.made) continue;
      File* f = nullptr;
      XBASE_RETURN_IF_ERROR(FileOf(w.file, &f));
      XBASE_RETURN_IF_ERROR(f->WriteAt(w.offset, w.bytes.data(), w.bytes.size()));
    }
  }
  return Status::Ok();
}

Status Journal::Finish(unsigned sync_mask) {
  for (int i = 0; i < kJournalFiles; ++i) {
    if (!saved_[i].sized && (sync_mask & (1u << i)) == 0) continue;
    if (files_[i] == nullptr) continue;
    XBASE_RETURN_IF_ERROR(files_[i]->Sync());
  }
  if (end_ > kKeepAtMost) {
    XBASE_RETURN_IF_ERROR(file_->Truncate(0));
  } else {
    const char zeros[kHeaderBytes] = {};
    XBASE_RETURN_IF_ERROR(file_->WriteAt(0, zeros, sizeof zeros));
  }
  Reset();  // not synced: see journal.h, step 4
  return Status::Ok();
}

Status Journal::Commit(const std::vector<FileWrite>& writes, unsigned sync_mask) {
  std::vector<Range> ranges;
  ranges.reserve(writes.size());
  for (const FileWrite& w : writes) {
    if (!w.made) ranges.push_back({w.file, w.offset, w.bytes.size()});
  }
  Status s = Save(ranges);
  if (s.ok()) s = Note(writes);
  if (s.ok()) {
    AddFrame(kKindCommit, JournalFile::kDbf, 0, std::string());
    s = Harden();
  }
  if (s.ok()) s = Apply(writes);
  if (s.ok()) s = Finish(sync_mask);
  if (s.ok()) return s;
  // Whatever of it reached the files goes back; when that fails too, the
  // journal stays hot for the next holder of the lock.
  (void)Recover(exclusive_, true);
  Reset();
  return s;
}

Status Journal::Note(const std::vector<FileWrite>& writes) {
  if (!active_) return Status::WrongState(path_, "no journal to list writes in");
  for (const FileWrite& w : writes) {
    std::string d(16, '\0');
    auto* p = reinterpret_cast<uint8_t*>(d.data());
    PutLE64(p, w.bytes.size());
    PutLE64(p + 8, HashMore(HashStart(0), reinterpret_cast<const uint8_t*>(w.bytes.data()),
                            w.bytes.size()));
    AddFrame(kKindWritten, w.file, w.offset, d);
  }
  return Status::Ok();
}

void Journal::Reset() {
  active_ = false;
  salt_ = 0;
  end_ = 0;
  pending_.clear();
  for (Saved& s : saved_) s = Saved();
}

// ---------------------------------------------------------------------------
// Recovery

Status Journal::ForEachFrame(uint64_t salt, const FrameFn& fn) {
  std::string data;
  for (uint64_t at = kHeaderBytes;;) {
    uint8_t fh[kFrameHead];
    size_t got = 0;
    XBASE_RETURN_IF_ERROR(file_->ReadAt(at, fh, sizeof fh, &got));
    if (got != sizeof fh || GetLE64(fh) != salt) return Status::Ok();
    const uint8_t kind = fh[8], which = fh[9];
    const uint32_t n = coding::GetLE32(fh + 12);
    const uint64_t where = GetLE64(fh + 16);
    const bool sane = (kind == kKindBytes && n <= kMaxFrameData) ||
                      ((kind == kKindSize || kind == kKindCommit) && n == 0) ||
                      (kind == kKindWritten && n == 16);
    if (!sane || which >= kJournalFiles) return Status::Ok();
    data.resize(n);
    XBASE_RETURN_IF_ERROR(file_->ReadAt(at + kFrameHead, data.data(), n, &got));
    if (got != n) return Status::Ok();
    uint64_t sum = HashMore(HashStart(salt), fh, 24);
    sum = HashMore(sum, reinterpret_cast<const uint8_t*>(data.data()), n);
    if (sum != GetLE64(fh + 24)) return Status::Ok();
    at += kFrameHead + n;
    XBASE_RETURN_IF_ERROR(fn(kind, JournalFile(which), where, data));
  }
}

Status Journal::Recover(bool shrink_dbf, bool undo) {
  XBASE_RETURN_IF_ERROR(OpenFile(false));
  if (file_ == nullptr) {
    Reset();
    return Status::Ok();
  }
  if (!file_->writable()) {  // opened to look only: clearing it needs more
    file_.reset();
    XBASE_RETURN_IF_ERROR(env_->Open(path_, true, &file_));
  }
  uint8_t h[kHeaderBytes];
  size_t got = 0;
  XBASE_RETURN_IF_ERROR(file_->ReadAt(0, h, sizeof h, &got));
  uint64_t salt = 0;
  if (got != sizeof h || !DecodeHeader(h, &salt)) {
    Reset();
    return Status::Ok();
  }
  const std::string* paths[kJournalFiles] = {&paths_.dbf, &paths_.cdx, &paths_.fpt};
  std::unique_ptr<File> files[kJournalFiles];
  bool opened[kJournalFiles] = {}, touched[kJournalFiles] = {}, sized[kJournalFiles] = {};
  uint64_t sizes[kJournalFiles] = {};
  auto file = [&](JournalFile which, File** out) -> Status {
    const int i = int(which);
    *out = nullptr;
    if (!opened[i] && !paths[i]->empty()) {
      opened[i] = true;
      Status s = env_->Open(*paths[i], true, &files[i]);
      if (!s.ok() && s.code() != ErrorCode::kFileNotFound) return s;  // gone: nothing to restore
    }
    *out = files[i].get();
    return Status::Ok();
  };

  // A commit whose every write reached the files (the machine went down
  // after its syncs, before its clearing did) is kept.
  bool committed = false, all_written = true;
  std::string now;
  XBASE_RETURN_IF_ERROR(ForEachFrame(
      salt,
      [&](uint8_t kind, JournalFile which, uint64_t where, const std::string& data) -> Status {
        if (kind == kKindCommit) committed = true;
        if (kind != kKindWritten || !all_written) return Status::Ok();
        const auto* d = reinterpret_cast<const uint8_t*>(data.data());
        const uint64_t length = GetLE64(d), want = GetLE64(d + 8);
        File* f = nullptr;
        XBASE_RETURN_IF_ERROR(file(which, &f));
        uint64_t sum = HashStart(0), done = 0;
        while (f != nullptr && done < length) {
          now.resize(size_t(std::min<uint64_t>(length - done, kMaxFrameData)));
          XBASE_RETURN_IF_ERROR(f->ReadAt(where + done, now.data(), now.size(), &got));
          if (got != now.size()) break;
          sum = HashMore(sum, reinterpret_cast<const uint8_t*>(now.data()), now.size());
          done += now.size();
        }
        if (f == nullptr || done != length || sum != want) all_written = false;
        touched[int(which)] = true;  // synced when the commit is kept
        return Status::Ok();
      }));
  if (!undo && committed && all_written) {
    for (int i = 0; i < kJournalFiles; ++i) {
      if (touched[i] && files[i] != nullptr) XBASE_RETURN_IF_ERROR(files[i]->Sync());
    }
  } else {
    for (bool& t : touched) t = false;
    XBASE_RETURN_IF_ERROR(ForEachFrame(
        salt,
        [&](uint8_t kind, JournalFile which, uint64_t where, const std::string& data) -> Status {
          File* f = nullptr;
          if (kind != kKindBytes && kind != kKindSize) return Status::Ok();
          XBASE_RETURN_IF_ERROR(file(which, &f));
          if (f == nullptr) return Status::Ok();
          if (kind == kKindSize) {
            sized[int(which)] = true;
            sizes[int(which)] = where;
            return Status::Ok();
          }
          touched[int(which)] = true;
          return f->WriteAt(where, data.data(), data.size());
        }));
    for (int i = 0; i < kJournalFiles; ++i) {
      if (!sized[i] || files[i] == nullptr) continue;
      if (i == int(JournalFile::kDbf) && !shrink_dbf) continue;
      uint64_t size = 0;
      XBASE_RETURN_IF_ERROR(files[i]->Size(&size));
      if (size <= sizes[i]) continue;
      XBASE_RETURN_IF_ERROR(files[i]->Truncate(sizes[i]));
      touched[i] = true;
    }
    for (int i = 0; i < kJournalFiles; ++i) {
      if (touched[i]) XBASE_RETURN_IF_ERROR(files[i]->Sync());
    }
  }
  const char zeros[kHeaderBytes] = {};
  XBASE_RETURN_IF_ERROR(file_->WriteAt(0, zeros, sizeof zeros));
  XBASE_RETURN_IF_ERROR(file_->Sync());
  Reset();
  return Status::Ok();
}

JournalPaths TablePaths(Env* env, const std::string& dbf_path) {
  JournalPaths p;
  p.dbf = dbf_path;
  p.cdx = FindSibling(env, dbf_path, ".CDX");
  if (p.cdx.empty()) p.cdx = ExtensionLike(dbf_path, ".CDX");
  p.fpt = FindSibling(env, dbf_path, ".FPT");
  return p;
}

Status RecoverJournal(Env* env, const std::string& dbf_path) {
  bool hot = false;
  {
    Journal peek(env, JournalPath(dbf_path), JournalPaths());
    XBASE_RETURN_IF_ERROR(peek.IsHot(&hot));
  }
  if (!hot) return Status::Ok();
  const JournalPaths paths = TablePaths(env, dbf_path);
  Journal journal(env, JournalPath(dbf_path), paths);
  // Who has the table open: nobody (the .DBF may be cut back), shared users
  // (it may not), or an exclusive owner (its group journal is not ours to
  // touch; the open refuses anyway).
  std::unique_ptr<File> dbf;
  XBASE_RETURN_IF_ERROR(env->Open(dbf_path, true, &dbf));
  const int probe = 0;
  bool alone = dbf->TryLock(kOpenLockOffset, 1, LockMode::kExclusive, &probe).ok();
  if (!alone && !dbf->TryLock(kOpenLockOffset, 1, LockMode::kShared, &probe).ok())
    return Status::Ok();
  // The lock that keeps every writer out of its commit.
  std::unique_ptr<File> cdx;
  Status s;
  if (!paths.cdx.empty() && FileExists(env, paths.cdx)) {
    s = env->Open(paths.cdx, true, &cdx);
    if (s.ok()) s = cdx->Lock(kLockBase, 1, LockMode::kExclusive, &probe);
  }
  if (s.ok()) s = journal.IsHot(&hot);  // another opener may have been first
  if (s.ok() && hot) s = journal.Recover(alone, false);
  if (cdx != nullptr) cdx->UnlockAll(&probe);
  dbf->UnlockAll(&probe);
  return s;
}

}  // namespace xbase
