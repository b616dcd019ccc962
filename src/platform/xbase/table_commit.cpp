// Commits: a row with its memos and every tag's change, whole or not at all.
//
// Shared opens take the locks in the order of journal.cpp's protocol:
//   append:       .DBF header lock -> a hot journal rolled back -> count ->
//                 record lock of the new row -> commit -> both locks released
//   edit, delete: (the record lock the cursor holds) -> commit
//   commit:       .CDX lock (a batch; a hot journal rolled back) -> the row
//                 read again as committed (what the cursor read may have been
//                 a dead writer's) -> the key changes, in memory -> memo
//                 blocks -> the row (for an append also the end marker and the
//                 header count) and the changed pages in one journal commit
// So nobody can lock, edit or delete a new row before it is in the file with
// every key; and every row write of a table with a .CDX happens under the
// .CDX lock, so what a commit reads of other rows (a unique tag looking for
// another row with a key) is committed. A table without a .CDX has no keys:
// its rows are written directly.
//
// Exclusive opens hold appends back: rows gather in Rep::held and go to the
// file a megabyte at a time; their keys gather per tag. The first append of a
// group saves the .DBF's header and end in the journal (synced). The group is
// committed as one, the keys added in bulk (CdxFile::InsertMany), when the
// table is read in an index order, a row is edited or deleted, a tag added,
// the table packed, zapped, flushed or closed, or the keys pass
// kHeldKeyBytes. A crash before that leaves the table as it was before the
// group; a failed commit of the group undoes the group.
#include <algorithm>

#include "xbase/internal/table.h"

namespace xbase {

namespace {

using Change = Table::Rep::Change;

constexpr size_t kHeldRowBytes = size_t(1) << 20;
constexpr size_t kHeldKeyBytes = size_t(64) << 20;

// The header's date of last update and record count.
FileWrite HeaderWrite(const Table::Rep& t, uint32_t count) {
  dbf::Header h = t.header;
  h.record_count = count;
  dbf::StampToday(&h);
  uint8_t bytes[dbf::kHeaderSize];
  dbf::EncodeHeader(h, bytes);
  return {JournalFile::kDbf, 1, std::string(reinterpret_cast<const char*>(bytes + 1), 7)};
}

// Rows `rows` from record `first` on, the end marker after them, and the count.
void AppendWrites(const Table::Rep& t, uint32_t first, std::string rows,
                  std::vector<FileWrite>* out) {
  const uint32_t count = first - 1 + uint32_t(rows.size() / t.header.record_length);
  rows.push_back(char(dbf::kEndMarker));
  out->push_back({JournalFile::kDbf, t.RecordOffset(first), std::move(rows)});
  out->push_back(HeaderWrite(t, count));
}

// The .DBF writes of a change of row `recno` to `row` (its delete flag only
// for a delete).
std::vector<FileWrite> RowWrites(const Table::Rep& t, Change what, uint32_t recno,
                                 const std::string& row) {
  std::vector<FileWrite> w;
  if (what == Change::kDelete) {
    w.push_back({JournalFile::kDbf, t.RecordOffset(recno), std::string(1, dbf::kDeleted)});
  } else if (what == Change::kAppend) {
    AppendWrites(t, recno, row, &w);
  } else {
    w.push_back({JournalFile::kDbf, t.RecordOffset(recno), row});
  }
  return w;
}

Status WriteDirect(Table::Rep& t, const std::vector<FileWrite>& writes) {
  for (const FileWrite& w : writes)
    XBASE_RETURN_IF_ERROR(t.dbf->WriteAt(w.offset, w.bytes.data(), w.bytes.size()));
  return Status::Ok();
}

// One change of row `recno` by cursor `c`: keys, memos and row in one commit.
Status CommitChange(Table::Rep& t, Cursor::Rep* c, Change what, uint32_t recno) {
  const char* before = what == Change::kAppend ? nullptr : c->orig.data();
  const char* after = what == Change::kDelete ? nullptr : c->buf.data();
  if (!t.cdx) XBASE_RETURN_IF_ERROR(t.FollowIndex());
  std::vector<FileWrite> memos;
  if (!t.cdx) {
    if (what != Change::kDelete) XBASE_RETURN_IF_ERROR(c->WriteMemos(&memos));
    return WriteDirect(t, RowWrites(t, what, recno, c->buf));
  }
  CdxFile::Batch batch(t.cdx.get());
  XBASE_RETURN_IF_ERROR(batch.status());
  XBASE_RETURN_IF_ERROR(t.FollowIndex());  // under the lock: tags added elsewhere count too
  // The row as committed: what the cursor read may have been a dead
  // writer's, rolled back since; an append's place must still be the end.
  XBASE_RETURN_IF_ERROR(t.RefreshCount());
  std::string committed;
  if (what == Change::kAppend) {
    if (t.known_count + 1 != recno)
      return Status::WrongState(t.path, "the table's end moved during the append");
  } else {
    committed.resize(t.header.record_length);
    bool present = false;
    XBASE_RETURN_IF_ERROR(t.ReadRecord(recno, committed.data(), &present));
    if (recno > t.known_count || !present || committed[0] == dbf::kDeleted)
      return Status::WrongState(t.path, "the row was deleted by another user");
    before = committed.data();
  }
  XBASE_RETURN_IF_ERROR(t.KeyChanges(recno, before, after));
  // Memo blocks last of all: a damaged index refuses the change before anything is written.
  if (what != Change::kDelete) XBASE_RETURN_IF_ERROR(c->WriteMemos(&memos));
  for (FileWrite& w : RowWrites(t, what, recno, c->buf)) t.cdx->AddWrite(std::move(w));
  if (!memos.empty()) t.cdx->SyncAtCommit(SyncOf(JournalFile::kFpt));
  for (FileWrite& w : memos) t.cdx->AddWrite(std::move(w));  // listed, so a kept commit has them
  return batch.Commit();
}

// A failure of the held appends: the journal undoes the group (when there is
// one), the handle reads the count again and its cursors start over.
Status DropHeld(Table::Rep& t, const Status& why) {
  if (t.held.group) (void)t.journal->Recover(true, true);
  t.held = Table::Rep::Held();
  (void)t.RefreshCount();
  t.InvalidateCursors();
  return why;
}

Status BeginGroup(Table::Rep& t) {
  const uint64_t end = t.RecordOffset(t.known_count + 1);
  Status s = t.journal->Save({{JournalFile::kDbf, 0, uint64_t(dbf::kHeaderSize)},
                              {JournalFile::kDbf, end, uint64_t(1) << 40}});
  if (s.ok()) s = t.journal->Harden();
  if (!s.ok()) {
    (void)t.journal->Recover(true, true);
    return s;
  }
  t.held.group = true;
  t.held.keys.clear();
  for (const TagState& ts : t.tags) t.held.keys.emplace_back(ts.info.key_length);
  t.held.key_bytes = 0;
  t.held.memo = false;
  return Status::Ok();
}

Status HoldAppend(Table::Rep& t, Cursor::Rep* c, uint32_t* out) {
  const size_t rl = t.header.record_length;
  if (t.held.rows.size() + rl > kHeldRowBytes) XBASE_RETURN_IF_ERROR(t.WriteHeld());
  if (t.held.key_bytes > kHeldKeyBytes) XBASE_RETURN_IF_ERROR(t.CommitHeld());
  const uint32_t n = t.known_count + 1;
  if (n == 0) return Status::IoError(t.path, "table is full");
  const bool keys = t.cdx != nullptr;
  if (keys && !t.held.group) XBASE_RETURN_IF_ERROR(BeginGroup(t));
  std::vector<FileWrite> memos;
  XBASE_RETURN_IF_ERROR(c->WriteMemos(&memos));
  if (t.held.group && !memos.empty()) {
    t.held.memo = true;
    XBASE_RETURN_IF_ERROR(t.journal->Note(memos));
  }
  if (t.held.first == 0) t.held.first = n;
  t.held.rows += c->buf;
  t.known_count = n;
  if (keys) {
    std::string k;
    const RecordView v = t.View(c->buf.data());
    for (size_t i = 0; i < t.tags.size(); ++i) {
      const TagState& ts = t.tags[i];
      if (!ts.Includes(v)) continue;
      ts.key.EvaluateKey(v, &k);
      t.held.keys[i].Add(k, n);
      t.held.key_bytes += k.size() + sizeof(uint32_t);
    }
  }
  *out = n;
  return Status::Ok();
}

}  // namespace

Status Table::Rep::CommitRow(Cursor::Rep* c, Change what, uint32_t* recno) {
  if (mode == OpenMode::kExclusive) {
    if (what == Change::kAppend) return HoldAppend(*this, c, recno);
    XBASE_RETURN_IF_ERROR(CommitHeld());
    *recno = c->recno;
    return CommitChange(*this, c, what, c->recno);
  }
  if (what != Change::kAppend) {
    *recno = c->recno;
    return CommitChange(*this, c, what, c->recno);
  }
  const uint64_t header_lock = HeaderLockOffset();
  XBASE_RETURN_IF_ERROR(dbf->Lock(header_lock, 1, LockMode::kExclusive, c));
  // An appender that died in its commit may have moved the count: undo that
  // first. With the header lock held, no other append can be cut short, so
  // the count stays right until this commit.
  Status s = cdx ? cdx->RecoverIfHot() : Status::Ok();
  if (s.ok()) s = RefreshCount();
  const uint32_t n = known_count + 1;
  if (s.ok() && n == 0) s = Status::IoError(path, "table is full");
  // The new row is locked before anyone can count it, until it has every key.
  const uint64_t row_lock = RecordLockOffset(n);
  bool row_locked = false;
  if (s.ok()) {
    s = dbf->Lock(row_lock, 1, LockMode::kExclusive, c);
    row_locked = s.ok();
  }
  if (s.ok()) s = CommitChange(*this, c, Change::kAppend, n);
  dbf->Unlock(header_lock, 1, c);
  if (row_locked) dbf->Unlock(row_lock, 1, c);
  if (!s.ok()) return s;
  known_count = std::max(known_count, n);
  *recno = n;
  return Status::Ok();
}

Status Table::Rep::WriteHeld() {
  if (held.first == 0) return Status::Ok();
  std::vector<FileWrite> writes;
  AppendWrites(*this, held.first, std::move(held.rows), &writes);
  held.first = 0;
  held.rows.clear();
  Status s = WriteDirect(*this, writes);
  if (s.ok() && held.group) {
    // The rows are the group's commit's writes (its marker and count are
    // written again when it ends).
    FileWrite rows = std::move(writes[0]);
    rows.bytes.pop_back();
    s = journal->Note({rows});
  }
  return s.ok() ? s : DropHeld(*this, s);
}

Status Table::Rep::CommitHeld() {
  if (!held.group) return WriteHeld();
  std::vector<FileWrite> writes;
  if (held.first != 0) AppendWrites(*this, held.first, std::move(held.rows), &writes);
  held.first = 0;
  held.rows.clear();
  Status s;
  {
    CdxFile::Batch batch(cdx.get());
    s = batch.status();
    if (s.ok() && held.keys.size() != tags.size())
      s = Status::WrongState(path, "tags changed while appends were held back");
    for (size_t i = 0; s.ok() && i < tags.size(); ++i)
      s = cdx->InsertMany(tags[i].tag, held.keys[i]);
    if (s.ok()) {
      for (FileWrite& w : writes) cdx->AddWrite(std::move(w));
      cdx->SyncAtCommit(SyncOf(JournalFile::kDbf) | (held.memo ? SyncOf(JournalFile::kFpt) : 0));
      s = batch.Commit();
    }
  }
  if (!s.ok()) return DropHeld(*this, s);
  held = Held();
  return Status::Ok();
}

void Table::Rep::SetJournalFiles() {
  JournalPaths p;
  p.dbf = path;
  p.cdx = cdx_file ? cdx_file->path() : ExtensionLike(path, ".CDX");
  p.fpt = memo ? memo->path() : std::string();
  journal->set_paths(std::move(p));
  journal->set_file(JournalFile::kDbf, dbf.get());
  journal->set_file(JournalFile::kCdx, cdx_file.get());
  journal->set_file(JournalFile::kFpt, memo ? memo->file() : nullptr);
  journal->set_exclusive(mode == OpenMode::kExclusive);
}

Status Table::Flush() { return rep_->CommitHeld(); }

}  // namespace xbase
