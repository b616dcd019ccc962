// CdxIterator: positions in a tag, kept right while the tag changes.
#include <cstring>

#include "xbase/internal/cdx.h"

namespace xbase {

// Besides the entry, this records the tree's generation and key length, by which StepOnce later
// tells whether the position still holds. key_ points into the leaf's own bytes and is good only
// as long as that leaf is. A position without a leaf gives a null key and record number 0.
void CdxIterator::Assign(const cdx::Position& p) {
  leaf_ = p.leaf;
  index_ = p.index;
  generation_ = tag_->tree_.generation();
  key_length_ = tag_->tree_.key_length();
  if (leaf_ != nullptr) {
    key_ = leaf_->key(index_);
    recno_ = leaf_->recnos[index_];
  } else {
    key_ = nullptr;
    recno_ = 0;
  }
}

Status CdxIterator::First() { return Seek(Op::kFirst, {}, 0); }
Status CdxIterator::Last() { return Seek(Op::kLast, {}, 0); }
Status CdxIterator::SeekGE(std::string_view key, uint32_t recno) {
  return Seek(Op::kGE, key, recno);
}
Status CdxIterator::SeekLE(std::string_view key, uint32_t recno) {
  return Seek(Op::kLE, key, recno);
}
Status CdxIterator::Next() { return Step(1); }
Status CdxIterator::Prev() { return Step(-1); }

// The iterator moves only on success; after an error it keeps its former entry.
Status CdxIterator::Seek(Op op, std::string_view key, uint32_t recno) {
  cdx::Tree& tree = tag_->tree_;
  const auto* k = reinterpret_cast<const uint8_t*>(key.data());
  cdx::Position p;
  Status s;
  for (int attempt = 0; attempt < 2; ++attempt) {
    s = file_->SyncForRead(&tree);
    // Checked after the sync, which may have loaded a new key length from the header.
    if (s.ok() && (op == Op::kGE || op == Op::kLE) &&
        key.size() != static_cast<size_t>(tree.key_length())) {
      s = Status::InvalidArgument(file_->path(), "seek key of " + std::to_string(key.size()) +
                                                     " bytes for tag " + tag_->name());
    }
    if (s.ok()) {
      switch (op) {
        case Op::kFirst:
          s = tree.First(&p);
          break;
        case Op::kLast:
          s = tree.Last(&p);
          break;
        case Op::kGE:
          s = tree.SeekGE(k, recno, &p);
          break;
        case Op::kLE:
          s = tree.SeekLE(k, recno, &p);
          break;
      }
    }
    // A restart means that ReadPage found the tag changed and refreshed it, so the second attempt
    // searches the current tree.
    if (!cdx::IsRestart(s)) break;
  }
  // Reached on success and failure alike, so no shared lock outlives the call.
  file_->EndRead();
  if (!s.ok()) return s;
  Assign(p);
  return Status::Ok();
}

Status CdxIterator::Step(int dir) {
  if (!valid()) return Status::Ok();
  // In statement mode a step inside the leaf skips even the look at the version counter; changes
  // by others show up once the leaf is used up.
  if (statement_mode_ && generation_ == tag_->tree_.generation()) {
    const int next = index_ + dir;
    if (next >= 0 && next < leaf_->count()) {
      index_ = next;
      key_ = leaf_->key(next);
      recno_ = leaf_->recnos[next];
      return Status::Ok();
    }
  }
  Status s;
  for (int attempt = 0; attempt < 2; ++attempt) {
    s = file_->SyncForRead(&tag_->tree_);
    if (s.ok()) s = StepOnce(dir);
    if (!cdx::IsRestart(s)) break;
  }
  file_->EndRead();
  return s;
}

// Changes no position until the step has succeeded, so that Step can repeat it from the same entry
// after a restart.
Status CdxIterator::StepOnce(int dir) {
  cdx::Tree& tree = tag_->tree_;
  if (generation_ == tree.generation()) {
    const int next = index_ + dir;
    if (next >= 0 && next < leaf_->count()) {  // the common case: no lookup, no allocation
      index_ = next;
      key_ = leaf_->key(next);
      recno_ = leaf_->recnos[next];
      return Status::Ok();
    }
    // The leaf is used up, so the tree has to find the neighbouring one.
    cdx::Position p{leaf_, index_};
    XBASE_RETURN_IF_ERROR(dir > 0 ? tree.Next(&p) : tree.Prev(&p));
    Assign(p);
    return Status::Ok();
  }
  // The tag changed since we were placed: find our entry again, and step
  // over it unless it has gone (then the entry found is the neighbour).
  if (key_length_ != tree.key_length()) {
    // The old key cannot be compared with keys of another length, so the walk ends here without an
    // error.
    Assign({});
    return Status::Ok();
  }
  saved_.assign(reinterpret_cast<const char*>(key_), static_cast<size_t>(key_length_));
  const auto* k = reinterpret_cast<const uint8_t*>(saved_.data());
  const uint32_t r = recno_;
  cdx::Position p;
  // With entries 10, 20, 30 and the iterator on 20, a forward search finds 20 again and Next gives
  // 30. If 20 was deleted, the search lands on 30, which is already the answer; backwards it lands
  // on 10.
  XBASE_RETURN_IF_ERROR(dir > 0 ? tree.SeekGE(k, r, &p) : tree.SeekLE(k, r, &p));
  // The record number must match as well, since several records can share a key.
  if (p.valid() && p.leaf->recnos[p.index] == r &&
      std::memcmp(p.leaf->key(p.index), k, static_cast<size_t>(key_length_)) == 0) {
    XBASE_RETURN_IF_ERROR(dir > 0 ? tree.Next(&p) : tree.Prev(&p));
  }
  Assign(p);
  return Status::Ok();
}

}  // namespace xbase
