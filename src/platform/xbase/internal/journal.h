// Journal: the rollback journal that makes one change of a table's files (a
// row, the header count and end marker of the .DBF, every page and header of
// the .CDX it touches) whole or absent, across processes and crashes. It is a
// side file beside the table, <name>.JNL; the .DBF, .FPT and .CDX keep their
// standard layouts. (Private to the engine.)
//
// A commit:
//   1. Save: the bytes each write will overwrite below the file's size at the
//      start of the commit, and that size, are kept as frames; Note lists
//      every write (place, length, checksum: memo blocks written before the
//      commit too) and a last frame says the list is complete; Harden writes
//      them after a header with a new salt and syncs the journal.
//   2. The writes: first those at or beyond a file's size at the start (new
//      .CDX pages, so nothing points at a page not yet written), then the rest.
//   3. Every file written (and the .FPT when memos were added) is synced.
//   4. The header is cleared: the commit is done, and durable since step 3.
//      The clearing is not synced: found valid after a power cut, the journal
//      lists every write of its commit (step 1), all of them in the files, so
//      recovery keeps the commit.
// An exclusive open may keep one journal open over many appends (a group):
// it saves the .DBF's header and end before the first of them, writes the
// rows itself, and commits their keys and the rest at the end as one.
//
// Recovery of a hot journal (one whose header is valid): when it lists its
// commit's writes (kind 4) and every one of them is in the files (same
// checksum), the commit was finished and is kept (the files are synced).
// Otherwise it writes every saved byte back, cuts each file to its size at
// the start and syncs them. Then it clears the header. The .DBF is cut back
// only when nobody else has the table open (others read it through a mapping
// that must not lose pages); otherwise the rows past the restored count stay
// behind its end marker, unread.
//
// Format (integers little-endian):
//   Header, 64 bytes at offset 0:
//     OFFSET SIZE DESCRIPTION
//     0      8    "XBJRNL1\n"; zeros: nothing to roll back
//     8      8    salt: random, new for every commit
//     16     40   zeros
//     56     8    checksum of bytes 0-55
//   Frames from offset 64, back to back:
//     0      8    salt (the header's)
//     8      1    kind: 1 saved bytes, 2 size at the start, 3 a write of the
//                 commit, 4 the commit's writes are all listed
//     9      1    file: 0 .DBF, 1 .CDX, 2 .FPT
//     10     2    zeros
//     12     4    n: bytes of data (kind 1; 16 for kind 3; else 0)
//     16     8    offset of the bytes (kinds 1, 3) or the size (kind 2)
//     24     8    checksum of bytes 0-23 and the data, seeded with the salt
//     32     n    kind 1: the saved bytes; kind 3: the write's length and the
//                 checksum of its bytes (8 + 8)
//   Reading stops at the first frame that is short, of another salt or whose
//   checksum fails: it was never synced, so nothing it covers was written.
//
// The lock protocol is drawn at the top of journal.cpp.
//
// Not thread-safe. Ownership: the Files given are the caller's and outlive
// the Journal. Failure: kIoError from the files; a failed commit is rolled
// back before it returns (when even that fails, the journal stays hot and the
// next holder of the lock finishes it).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "xbase/env.h"
#include "xbase/status.h"

namespace xbase {

enum class JournalFile : uint8_t { kDbf = 0, kCdx = 1, kFpt = 2 };
inline constexpr int kJournalFiles = 3;
inline constexpr unsigned SyncOf(JournalFile f) { return 1u << unsigned(f); }

// A write a commit makes.
struct FileWrite {
  JournalFile file = JournalFile::kDbf;
  uint64_t offset = 0;
  std::string bytes;
  bool made = false;  // made already (new memo blocks): only listed as the commit's
};

// The paths of a table's files ("" for a file it has no place for).
struct JournalPaths {
  std::string dbf, cdx, fpt;
};

class Journal {
 public:
  // The journal at `path` (not opened, nor created, until needed).
  Journal(Env* env, std::string path, JournalPaths paths);
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  const std::string& path() const { return path_; }
  // Where the files are (a recovery opens them there).
  void set_paths(JournalPaths paths) { paths_ = std::move(paths); }
  // The handle's own files, written by commits; nullptr: none.
  void set_file(JournalFile which, File* file) { files_[int(which)] = file; }
  // The handle's open is exclusive: a failed commit may cut the .DBF back.
  void set_exclusive(bool exclusive) { exclusive_ = exclusive; }

  // *hot: the journal holds a commit that was cut short. The answer holds
  // while the caller holds the .CDX lock (shared or exclusive).
  Status IsHot(bool* hot);
  // Finishes a hot journal (OK when there is none): a commit whose every
  // write is in the files (the machine went down after its syncs) is kept,
  // anything else rolled back; `undo`: rolled back in any case (the caller's
  // own commit failed). REQUIRES: the .CDX lock held exclusively, or an
  // exclusive open. `shrink_dbf`: nobody else has the table open, so the .DBF
  // may be cut back.
  Status Recover(bool shrink_dbf, bool undo);

  // --- commits. REQUIRE: the .CDX lock held exclusively (or an exclusive
  // open) and no hot journal other than this handle's own group.
  bool active() const { return active_; }
  // Keeps what `ranges` (file, offset, length) hold now, and each file's size
  // at its first mention, for a rollback; starts a journal when none is
  // active. Ranges kept before, or at or past a file's size, are not kept again.
  struct Range {
    JournalFile file;
    uint64_t offset;
    uint64_t length;
  };
  Status Save(const std::vector<Range>& ranges);
  // Lists `writes` (their places, lengths and checksums) as the commit's, for
  // a recovery to tell a finished commit; written with the next Harden.
  Status Note(const std::vector<FileWrite>& writes);
  // Writes what Save and Note kept and syncs the journal.
  Status Harden();
  // Save, Note and Harden for `writes` (with a frame saying the commit's
  // writes are all listed); the writes; the files synced (those written since
  // the journal began, and those of `sync_mask`); the header cleared.
  Status Commit(const std::vector<FileWrite>& writes, unsigned sync_mask);

 private:
  struct Saved {
    bool sized = false;
    uint64_t size = 0;                  // at the journal's start
    std::map<uint64_t, uint64_t> kept;  // offset -> end of the ranges kept
  };

  using FrameFn =
      std::function<Status(uint8_t kind, JournalFile file, uint64_t at, const std::string& data)>;
  // Every valid frame of the journal with `salt`, in order.
  Status ForEachFrame(uint64_t salt, const FrameFn& fn);
  Status OpenFile(bool create);
  Status FileOf(JournalFile which, File** out) const;
  bool Kept(const Saved& s, uint64_t lo, uint64_t hi) const;
  void Keep(Saved* s, uint64_t lo, uint64_t hi);
  void AddFrame(uint8_t kind, JournalFile file, uint64_t at, const std::string& data);
  Status Apply(const std::vector<FileWrite>& writes);
  Status Finish(unsigned sync_mask);
  void Reset();

  Env* const env_;
  const std::string path_;
  JournalPaths paths_;
  File* files_[kJournalFiles] = {nullptr, nullptr, nullptr};
  bool exclusive_ = false;
  std::unique_ptr<File> file_;  // the journal; null until first needed

  bool active_ = false;
  uint64_t salt_ = 0;
  uint64_t end_ = 0;     // bytes of the journal written so far
  std::string pending_;  // frames kept, not yet written
  Saved saved_[kJournalFiles];
};

// The journal of the table at `dbf_path` (its real path): "T.DBF" -> "T.JNL".
std::string JournalPath(const std::string& dbf_path);

// Before a table is opened: a hot journal beside it (a writer died in the
// middle of a commit) is rolled back under the .CDX lock held exclusively,
// and the .DBF cut back when nobody has the table open. OK when there is
// nothing to do; the error of the rollback otherwise.
Status RecoverJournal(Env* env, const std::string& dbf_path);
// The paths a journal of the table at `dbf_path` covers (the .CDX and .FPT
// found beside it, or where they would be made).
JournalPaths TablePaths(Env* env, const std::string& dbf_path);

}  // namespace xbase
