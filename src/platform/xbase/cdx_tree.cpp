/*
 * Searches and changes a tree of (key, record number) entries kept in fixed-size pages, where each
 * interior entry repeats the highest entry of its child. Reads go through GetNode, which looks in
 * the unwritten nodes of dirty_, then in a cache that other handles may share, then in the store.
 * Insert and Remove descend with a path and edit a copy of the leaf; Commit carries the result
 * towards the root and leaves the new nodes in dirty_. The owner writes DirtyNodes() and then
 * calls CommitDirty, or gives up with DiscardDirty. The cache serves one combination of root,
 * version, key length and pad, so a change of these must relabel or empty it.
 */
#include "xbase/internal/cdx_tree.h"

#include <algorithm>
#include <unordered_set>

namespace xbase::cdx {

namespace {

constexpr int kMaxDepth = 32;  // far beyond any real tree: deeper means a cycle
// Also the mark by which IsRestart knows the status, so the text must not be shared with another
// kWrongState error.
constexpr char kRestartText[] = "index changed during the read";

// Gives -1 for an empty node; callers that can meet one test for it before indexing.
int LastIndex(const Node& n) { return n.count() - 1; }

// True when `piece` still ends with the entry the parent holds for it.
bool SameMax(const Node& piece, const Node& parent, int i) {
  // An empty piece has no highest entry and cannot match. The page is compared too, since an equal
  // entry on another page would still leave the parent's link stale.
  const int last = LastIndex(piece);
  return last >= 0 && parent.children[i] == piece.offset &&
         CompareEntry(piece.key(last), piece.recnos[last], parent.key(i), parent.recnos[i],
                      piece.key_length) == 0;
}

}  // namespace

Status Restart() { return Status::WrongState("", kRestartText); }

// The empty file name sets a restart apart from kWrongState errors that carry a path.
bool IsRestart(const Status& s) {
  return s.code() == ErrorCode::kWrongState && s.file().empty() && s.text() == kRestartText;
}

Tree::Tree(PageStore* store, uint32_t header_offset, int key_length, uint8_t pad)
    : store_(store), header_offset_(header_offset), key_length_(key_length), pad_(pad) {}

void Tree::set_pad(uint8_t pad) {
  // Set even when the value stays the same: from here on Cache() no longer adopts the pad of the
  // shared cache.
  pad_set_ = true;
  if (pad == pad_) return;
  pad_ = pad;
  ++generation_;  // nodes decoded with the old pad are not in this state: Cache() drops them
}

// Takes the root and version as given by the file, so root_changed_ is cleared and no header write
// follows from them. When nothing differs it returns early, and the cache and generation_ stay as
// they are.
void Tree::Load(uint32_t root, uint32_t version, int key_length) {
  if (root == root_ && version == version_ && key_length == key_length_) return;
  root_ = root;
  version_ = version;
  key_length_ = key_length;
  root_changed_ = false;
  ++generation_;  // the cache is relabelled (or taken as another handle left it) at next use
}

void Tree::set_root(uint32_t root) {
  // Must be asked before root_ changes. Afterwards the label would no longer match, and the next
  // Cache() would throw away nodes that are still right; moving the label along with the root
  // keeps them.
  const bool in_state = CacheInState();
  root_ = root;
  root_changed_ = true;
  if (in_state) cache_->root = root;
}

void Tree::set_version(uint32_t v) {
  // Same order as in set_root. The first change of a batch raises the version, and without the
  // relabelling that alone would empty the cache.
  const bool in_state = CacheInState();
  version_ = v;
  if (in_state) cache_->version = v;
}

Status Tree::Corrupt(const std::string& text) const {
  return Status::Corrupt(store_->path(), text);
}

// ---------------------------------------------------------------- cache

bool Tree::CacheInState() const {
  // A missing or trimmed cache counts as out of state. The label has to match in full because the
  // same page decodes differently under another key length or pad.
  return cache_ != nullptr && cache_->labelled && cache_->root == root_ &&
         cache_->version == version_ && cache_->key_length == key_length_ && cache_->pad == pad_;
}

// Gives the node map, emptied first when its label is not this tree's state. Handles share it, so
// one at another version clears the nodes of the rest and takes the label over. A reference kept
// across a store call may therefore see other contents: call this again after such a call.
std::unordered_map<uint32_t, std::shared_ptr<const Node>>& Tree::Cache() {
  if (cache_ == nullptr) {
    cache_ = store_->SharedCache(header_offset_);
    if (cache_ == nullptr) cache_ = std::make_shared<NodeCache>();
    // The pad is not stored in the file: until our owner sets it, take the
    // one the other handles use rather than dropping their nodes.
    if (!pad_set_ && cache_->labelled) pad_ = cache_->pad;
  }
  if (!CacheInState()) {
    // The store counts cached bytes by differences, so what is dropped here is reported as a
    // negative amount.
    if (cache_->bytes != 0) store_->NoteCached(-cache_->bytes);
    cache_->nodes.clear();
    cache_->bytes = 0;
    cache_->labelled = true;
    cache_->root = root_;
    cache_->version = version_;
    cache_->key_length = key_length_;
    cache_->pad = pad_;
  }
  return cache_->nodes;
}

Status Tree::GetNode(uint32_t offset, std::shared_ptr<const Node>* out) {
  // Unwritten nodes come first: the store still has the old page, or none at all for a page
  // allocated in this batch.
  if (!dirty_.empty()) {
    auto d = dirty_.find(offset);
    if (d != dirty_.end()) {
      *out = d->second;
      return Status::Ok();
    }
  }
  auto& cache = Cache();
  auto c = cache.find(offset);
  if (c != cache.end()) {
    *out = c->second;
    return Status::Ok();
  }
  uint8_t page[kPageSize];
  XBASE_RETURN_IF_ERROR(store_->ReadPage(this, offset, page));
  auto node = std::make_shared<Node>();
  std::string error;
  if (!DecodeNode(page, offset, key_length_, pad_, node.get(), &error)) return Corrupt(error);
  // Counted as the node enters the cache and taken off again by Forget with the same footprint,
  // which cannot change in between because cached nodes are const.
  const int64_t bytes = static_cast<int64_t>(node->footprint());
  Cache().emplace(offset, node);  // Cache() again: the read may have relabelled it
  cache_->bytes += bytes;
  *out = std::move(node);
  store_->NoteCached(bytes);  // may trim the cache; *out stays valid
  return Status::Ok();
}

// Gives the memory back without touching dirty_ or generation_: the tree's state is the same, its
// nodes just have to be read again. The fields are reset before NoteCached is called, so a trim
// started from inside that call finds nothing left to subtract twice.
void Tree::TrimCache() {
  if (cache_ == nullptr) return;
  const int64_t bytes = cache_->bytes;
  cache_->nodes.clear();
  cache_->bytes = 0;
  cache_->labelled = false;
  if (bytes != 0) store_->NoteCached(-bytes);
}

// For contents that may no longer be true: unlike a trim this also moves generation_ on.
void Tree::DropCache() {
  TrimCache();
  ++generation_;
}

// Makes `node` the current one for its page, so its offset must be set by now. The cached
// predecessor is forgotten first; dirty nodes are not part of the cached byte count until
// CommitDirty moves them over.
std::shared_ptr<const Node> Tree::Put(Node&& node) {
  auto p = std::make_shared<const Node>(std::move(node));
  Forget(p->offset);
  dirty_[p->offset] = p;
  return p;
}

// Drops both the unwritten and the cached copy of a page. An offset found in neither is fine.
void Tree::Forget(uint32_t offset) {
  dirty_.erase(offset);
  auto& cache = Cache();
  auto c = cache.find(offset);
  if (c == cache.end()) return;
  const int64_t bytes = static_cast<int64_t>(c->second->footprint());
  cache_->bytes -= bytes;
  cache.erase(c);
  store_->NoteCached(-bytes);
}

// Forgetting comes with freeing: a node left in dirty_ would be written at the end of the batch to
// a page that is free or has a new user by then.
void Tree::Release(uint32_t offset) {
  Forget(offset);
  store_->FreePage(offset);
}

std::vector<std::shared_ptr<const Node>> Tree::DirtyNodes() const {
  std::vector<std::shared_ptr<const Node>> out;
  out.reserve(dirty_.size());
  for (const auto& [off, node] : dirty_) out.push_back(node);
  // Sorted by page, so the result does not hang on the order in which the map yields its nodes.
  std::sort(out.begin(), out.end(),
            [](const auto& a, const auto& b) { return a->offset < b->offset; });
  return out;
}

// To be called once the dirty nodes are on disk: they become ordinary cached nodes, and the tree
// counts as unchanged again.
void Tree::CommitDirty() {
  int64_t added = 0;
  auto& cache = Cache();
  for (auto& [off, node] : dirty_) {
    // Another handle on the same cache may have filled the slot meanwhile, so the difference is
    // counted: a node of 500 bytes replaced by one of 600 adds 100.
    auto& slot = cache[off];
    if (slot != nullptr) added -= static_cast<int64_t>(slot->footprint());
    added += static_cast<int64_t>(node->footprint());
    slot = std::move(node);
  }
  dirty_.clear();
  cache_->bytes += added;
  root_changed_ = false;
  bumped_ = false;
  // Comes last because it may trim the cache, which needs cache_->bytes to be settled.
  store_->NoteCached(added);
}

// The cache goes too, as set_root and set_version moved its label along with the abandoned
// changes. root_ and version_ keep their abandoned values, so the owner has to load them again
// before the tree is used.
void Tree::DiscardDirty() {
  dirty_.clear();
  DropCache();
  root_changed_ = false;
  bumped_ = false;
}

// ---------------------------------------------------------------- navigation

Status Tree::Descend(const uint8_t* key, uint32_t recno, std::vector<PathStep>* path,
                     std::shared_ptr<const Node>* leaf) {
  // Follows one child per level down to a leaf. `path`, when wanted, receives the interior nodes
  // passed and the child index taken in each, root first, so that Commit can pop them from the
  // bottom up.
  std::shared_ptr<const Node> n;
  XBASE_RETURN_IF_ERROR(GetNode(root_, &n));
  for (int depth = 0; !n->leaf; ++depth) {
    if (depth >= kMaxDepth) return Corrupt("index tree too deep (a child link loops)");
    // The first entry not below the target names the child that can hold it. With children ending
    // at 10, 20 and 30, a search for 15 gives 1; one for 35 gives 3, which is brought back to 2 so
    // that an insert goes to the last leaf.
    int i = LowerBound(*n, key, recno);
    if (i == n->count()) i = LastIndex(*n);  // beyond the highest key: the last child
    const uint32_t child = n->children[i];
    if (path != nullptr) path->push_back({n, i});
    XBASE_RETURN_IF_ERROR(GetNode(child, &n));
  }
  *leaf = std::move(n);
  return Status::Ok();
}

Status Tree::Edge(bool last, Position* p) {
  std::shared_ptr<const Node> n;
  XBASE_RETURN_IF_ERROR(GetNode(root_, &n));
  for (int depth = 0; !n->leaf; ++depth) {
    if (depth >= kMaxDepth) return Corrupt("index tree too deep (a child link loops)");
    XBASE_RETURN_IF_ERROR(GetNode(last ? n->children.back() : n->children.front(), &n));
  }
  p->leaf = std::move(n);
  p->index = last ? LastIndex(*p->leaf) : 0;
  // An empty tree is a single empty leaf without siblings; StepLeaf then finds no link and leaves
  // the position invalid. It also replaces the -1 that LastIndex gave for such a leaf.
  if (p->leaf->count() == 0) return StepLeaf(last ? -1 : 1, p);
  return Status::Ok();
}

// Moves to the nearest entry of the next leaf in direction `dir`, skipping
// empty leaves; invalid past the end. Links that do not lead onwards in key
// order are corrupt: that is what stops a walk around a cycle.
Status Tree::StepLeaf(int dir, Position* p) {
  // Holds the starting leaf while p->leaf is replaced, since its edge entry is what the next leaf
  // is compared with.
  const std::shared_ptr<const Node> from = p->leaf;
  const bool has_edge = from->count() > 0;
  const int edge = dir > 0 ? LastIndex(*from) : 0;
  uint32_t off = dir > 0 ? from->right : from->left;
  const uint64_t limit = store_->PageLimit();
  for (uint64_t hops = 0; off != kNoPage; ++hops) {
    // The key comparison below cannot catch a ring of empty leaves, which have no keys; this count
    // of steps does.
    if (hops > limit) return Corrupt("index sibling links loop");
    std::shared_ptr<const Node> n;
    XBASE_RETURN_IF_ERROR(GetNode(off, &n));
    if (!n->leaf) return Corrupt("a leaf's sibling is not a leaf");
    if (n->count() > 0) {
      const int i = dir > 0 ? 0 : LastIndex(*n);
      if (has_edge) {
        const int c =
            CompareEntry(n->key(i), n->recnos[i], from->key(edge), from->recnos[edge], key_length_);
        // Going right, the new entry must be strictly higher than the edge, going left strictly
        // lower. Equality is an error as well: a leaf ending with (B, 5) cannot be followed by one
        // starting with (B, 5).
        if (dir > 0 ? c <= 0 : c >= 0) return Corrupt("index sibling links out of key order");
      }
      p->leaf = std::move(n);
      p->index = i;
      return Status::Ok();
    }
    off = dir > 0 ? n->right : n->left;
  }
  p->leaf.reset();
  p->index = 0;
  return Status::Ok();
}

Status Tree::First(Position* p) { return Edge(false, p); }
Status Tree::Last(Position* p) { return Edge(true, p); }

// Finds the first entry at or above (key, recno). Callers pass record number 0 to reach the first
// entry of a key whatever its record.
Status Tree::SeekGE(const uint8_t* key, uint32_t recno, Position* p) {
  std::shared_ptr<const Node> leaf;
  XBASE_RETURN_IF_ERROR(Descend(key, recno, nullptr, &leaf));
  const int i = LowerBound(*leaf, key, recno);
  p->leaf = std::move(leaf);
  if (i < p->leaf->count()) {
    p->index = i;
    return Status::Ok();
  }
  // The chosen leaf ends at or above the target unless it is the rightmost one, so running off its
  // end normally means that no such entry exists, and StepLeaf makes the position invalid.
  p->index = LastIndex(*p->leaf);
  return StepLeaf(1, p);
}

Status Tree::SeekLE(const uint8_t* key, uint32_t recno, Position* p) {
  std::shared_ptr<const Node> leaf;
  XBASE_RETURN_IF_ERROR(Descend(key, recno, nullptr, &leaf));
  // Starts from the first entry not below the target and goes one back unless it is equal. In a
  // leaf of 10, 20, 30 a search for 20 stays at 1, one for 25 goes from 2 to 1, and one for 5 goes
  // from 0 to -1, which means the end of the leaf to the left.
  int i = LowerBound(*leaf, key, recno);
  if (i == leaf->count() ||
      CompareEntry(leaf->key(i), leaf->recnos[i], key, recno, key_length_) != 0) {
    --i;
  }
  p->leaf = std::move(leaf);
  p->index = std::max(i, 0);
  if (i >= 0) return Status::Ok();
  return StepLeaf(-1, p);
}

Status Tree::Next(Position* p) {
  // A position past either end stays there and is no error; callers loop on valid().
  if (!p->valid()) return Status::Ok();
  if (p->index + 1 < p->leaf->count()) {
    ++p->index;
    return Status::Ok();
  }
  return StepLeaf(1, p);
}

Status Tree::Prev(Position* p) {
  if (!p->valid()) return Status::Ok();
  if (p->index > 0) {
    --p->index;
    return Status::Ok();
  }
  return StepLeaf(-1, p);
}

// ---------------------------------------------------------------- changes

Status Tree::Insert(const uint8_t* key, uint32_t recno, bool* added) {
  *added = false;
  // A unique tree keeps one entry per key, so the key under any record number is enough to leave
  // it as it is, with *added false. The second test below is for the exact pair.
  if (unique_) {
    Position p;
    XBASE_RETURN_IF_ERROR(SeekGE(key, 0, &p));
    if (p.valid() && std::memcmp(p.leaf->key(p.index), key, size_t(key_length_)) == 0) {
      return Status::Ok();
    }
  }
  std::vector<PathStep> path;
  std::shared_ptr<const Node> leaf;
  XBASE_RETURN_IF_ERROR(Descend(key, recno, &path, &leaf));
  const int i = LowerBound(*leaf, key, recno);
  if (i < leaf->count() &&
      CompareEntry(leaf->key(i), leaf->recnos[i], key, recno, key_length_) == 0) {
    return Status::Ok();
  }
  // Works on a copy, because positions and other handles may hold the same leaf. *added is set
  // before Commit runs, so it has a meaning only with an ok status.
  Node changed = *leaf;
  changed.Insert(i, key, recno);
  *added = true;
  return Commit(std::move(path), std::move(changed));
}

Status Tree::Remove(const uint8_t* key, uint32_t recno, bool* removed) {
  *removed = false;
  std::vector<PathStep> path;
  std::shared_ptr<const Node> leaf;
  XBASE_RETURN_IF_ERROR(Descend(key, recno, &path, &leaf));
  const int i = LowerBound(*leaf, key, recno);
  // A pair that is not there is not an error: nothing is changed and *removed stays false.
  if (i == leaf->count() ||
      CompareEntry(leaf->key(i), leaf->recnos[i], key, recno, key_length_) != 0) {
    return Status::Ok();
  }
  Node changed = *leaf;
  changed.Erase(i);
  *removed = true;
  return Commit(std::move(path), std::move(changed));
}

// Stores `node` (changed) and fixes its ancestors: an emptied node leaves its
// parent, an overfull one is cut in pieces that all enter the parent, and a
// new highest entry replaces the parent's key; up to the root when needed.
Status Tree::Commit(std::vector<PathStep> path, Node node) {
  // Asked before anything is altered: the store refuses a change outside a batch, and at the first
  // change of a batch it raises the tree's version.
  XBASE_RETURN_IF_ERROR(store_->WillChange(this));
  ++generation_;
  while (!path.empty()) {
    const PathStep step = std::move(path.back());
    path.pop_back();
    // The parent as Descend saw it is still current, since Place and Unlink alter nodes of the
    // level below and no ancestor.
    Node parent = *step.node;
    if (node.count() == 0) {
      // The neighbours are joined before the page is released, so no sibling link is left pointing
      // to a free page.
      XBASE_RETURN_IF_ERROR(Unlink(node));
      Release(node.offset);
      parent.Erase(step.index);
    } else {
      std::vector<std::shared_ptr<const Node>> pieces;
      XBASE_RETURN_IF_ERROR(Place(std::move(node), false, &pieces));
      // The parent already says the right thing, so the levels above stay untouched. Most inserts
      // in the middle of a leaf with room end here; a leaf ending at 30 that receives 35 goes on,
      // to replace the parent's 30.
      if (pieces.size() == 1 && SameMax(*pieces[0], parent, step.index)) return Status::Ok();
      // The old entry is taken out and the pieces go in at the same place, in order: two pieces of
      // child 2 become children 2 and 3. The parent may now be overfull itself, which the next
      // round handles.
      parent.Erase(step.index);
      for (size_t j = 0; j < pieces.size(); ++j) {
        const Node& pc = *pieces[j];
        parent.Insert(step.index + static_cast<int>(j), pc.key(LastIndex(pc)),
                      pc.recnos[LastIndex(pc)], pc.offset);
      }
    }
    node = std::move(parent);
  }
  return CommitRoot(std::move(node));
}

Status Tree::CommitRoot(Node node) {
  for (;;) {
    if (!node.leaf && node.count() == 0) {  // everything went: an empty leaf again
      node.leaf = true;
      node.children.clear();
    }
    // Repeated by `continue`, as the child may have a single child too. The child is placed again
    // although its entries are the same, because its root attribute has to be set.
    if (!node.leaf && node.count() == 1) {  // one child left: it becomes the root
      std::shared_ptr<const Node> child;
      XBASE_RETURN_IF_ERROR(GetNode(node.children[0], &child));
      Release(node.offset);
      node = *child;
      continue;
    }
    std::vector<std::shared_ptr<const Node>> pieces;
    XBASE_RETURN_IF_ERROR(Place(std::move(node), true, &pieces));
    if (pieces.size() == 1) {
      // An uncut root keeps its page, so most changes leave the root in the header alone.
      if (pieces[0]->offset != root_) set_root(pieces[0]->offset);
      return Status::Ok();
    }
    // The last piece still has the old root's page, so the new top needs one of its own. It goes
    // round the loop like any root, and would be cut again if the pieces were too many for one
    // node.
    Node top;  // the root was cut: a new root above the pieces
    top.leaf = false;
    top.key_length = key_length_;
    XBASE_RETURN_IF_ERROR(store_->AllocPage(&top.offset));
    for (const auto& pc : pieces) {
      top.Insert(top.count(), pc->key(LastIndex(*pc)), pc->recnos[LastIndex(*pc)], pc->offset);
    }
    node = std::move(top);
  }
}

// Cuts `node` into pieces that fit (one when it fits), stores them and links
// them in. The last piece keeps the node's page; the others get new pages.
Status Tree::Place(Node&& node, bool at_root, std::vector<std::shared_ptr<const Node>>* out) {
  // Saved first: Cut takes the node over, and the pieces it makes have neither page nor links.
  const uint32_t left = node.left, right = node.right, own = node.offset;
  std::vector<Node> pieces;
  Cut(std::move(node), &pieces);
  const size_t m = pieces.size();
  // Keeping the node's page for the last piece leaves the right neighbour's link correct, so just
  // the left one has to be changed. If page 5 between 3 and 8 is cut in two and the new page is 9,
  // the chain becomes 3, 9, 5, 8.
  for (size_t j = 0; j + 1 < m; ++j) XBASE_RETURN_IF_ERROR(store_->AllocPage(&pieces[j].offset));
  pieces[m - 1].offset = own;
  for (size_t j = 0; j < m; ++j) {
    pieces[j].left = j == 0 ? left : pieces[j - 1].offset;
    pieces[j].right = j + 1 == m ? right : pieces[j + 1].offset;
    // A root that is cut stops being the root; CommitRoot puts a new one above the pieces.
    pieces[j].root = at_root && m == 1;
  }
  if (m > 1 && left != kNoPage) {
    std::shared_ptr<const Node> l;
    XBASE_RETURN_IF_ERROR(GetNode(left, &l));
    Node changed = *l;
    changed.right = pieces[0].offset;
    Put(std::move(changed));
  }
  for (Node& pc : pieces) out->push_back(Put(std::move(pc)));
  return Status::Ok();
}

void Tree::Cut(Node&& node, std::vector<Node>* pieces) const {
  std::vector<int> starts;
  const int n = node.count();
  if (node.leaf) {
    if (LeafFits(node, pad_))
      starts = {0};
    else
      starts = LeafCuts(node);
  } else {
    // Rounds up, then spreads the entries evenly. With room for 100 and n = 101, m is 2 and the
    // pieces start at 0 and 50, holding 50 and 51 entries. An empty node gives m = 0, hence the
    // max.
    const int m = (n + InteriorCapacity(key_length_) - 1) / InteriorCapacity(key_length_);
    for (int j = 0; j < std::max(m, 1); ++j) starts.push_back(j * n / std::max(m, 1));
  }
  if (starts.size() == 1) {
    pieces->push_back(std::move(node));
    return;
  }
  const size_t kl = static_cast<size_t>(key_length_);
  for (size_t j = 0; j < starts.size(); ++j) {
    const int b = starts[j], e = j + 1 < starts.size() ? starts[j + 1] : n;
    Node pc;
    pc.leaf = node.leaf;
    pc.key_length = key_length_;
    pc.keys.assign(node.keys.begin() + b * kl, node.keys.begin() + e * kl);
    pc.recnos.assign(node.recnos.begin() + b, node.recnos.begin() + e);
    if (!node.leaf) pc.children.assign(node.children.begin() + b, node.children.begin() + e);
    pieces->push_back(std::move(pc));
  }
}

// Where to cut an overfull leaf: in two of about equal size, or (when no such
// cut fits, with very long keys) as few full pieces as needed.
std::vector<int> Tree::LeafCuts(const Node& node) const {
  const int n = node.count();
  const size_t cap = kLeafPoolSize;
  // Encoded size of entries b to e - 1. It depends on what the keys and record numbers are, so
  // cuts are found by measuring and not by counting entries.
  auto bytes = [&](int b, int e) {
    return LeafBytes(node.key(b), node.recnos.data() + b, e - b, key_length_, pad_);
  };
  // Searches for the first cut where the left part is at least as large as the right. Cuts run
  // from 1 to n - 1, which leaves no part empty.
  int lo = 1, hi = n - 1;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (bytes(0, mid) >= bytes(mid, n))
      hi = mid;
    else
      lo = mid + 1;
  }
  // The balanced cut may just fail to fit where its neighbour does, so one entry to either side is
  // tried as well.
  for (int k : {lo, lo - 1, lo + 1}) {
    if (k >= 1 && k < n && bytes(0, k) <= cap && bytes(k, n) <= cap) return {0, k};
  }
  std::vector<int> starts;
  for (int b = 0; b < n;) {
    starts.push_back(b);
    if (bytes(b, n) <= cap) break;
    int fit_lo = 1, fit_hi = n - b;  // one entry always fits
    while (fit_lo < fit_hi) {
      // Rounded up so that the search ends: with bounds 3 and 4, rounding down would test 3 again
      // and again while it fits.
      const int mid = (fit_lo + fit_hi + 1) / 2;
      if (bytes(b, b + mid) <= cap)
        fit_lo = mid;
      else
        fit_hi = mid - 1;
    }
    b += fit_lo;
  }
  return starts;
}

// Makes the two neighbours point to each other. They are fetched through GetNode, so earlier
// changes of the same batch are kept, and the page itself is left for the caller to release.
Status Tree::Unlink(const Node& node) {
  if (node.left != kNoPage) {
    std::shared_ptr<const Node> l;
    XBASE_RETURN_IF_ERROR(GetNode(node.left, &l));
    Node changed = *l;
    changed.right = node.right;
    Put(std::move(changed));
  }
  if (node.right != kNoPage) {
    std::shared_ptr<const Node> r;
    XBASE_RETURN_IF_ERROR(GetNode(node.right, &r));
    Node changed = *r;
    changed.left = node.left;
    Put(std::move(changed));
  }
  return Status::Ok();
}

// ---------------------------------------------------------------- bulk build

Status Tree::Rebuild(int key_length, const uint8_t* keys, const uint32_t* recnos, size_t n) {
  XBASE_RETURN_IF_ERROR(store_->WillChange(this));
  std::vector<uint32_t> old;
  if (root_ != kNoPage) {
    // The old pages are released before new ones are asked for, so the store can hand them out
    // again. Nothing is written here: the new tree exists in dirty_ alone until the batch ends.
    Status s = CollectPages(&old);
    if (s.ok()) {
      for (uint32_t off : old) Release(off);
    } else if (s.code() != ErrorCode::kCorrupt) {
      return s;  // a tree that cannot be walked is left unused; a read that fails is no such tree
    }
  }
  dirty_.clear();
  DropCache();
  // Set after the old tree has been walked, since its nodes decode with the old key length.
  key_length_ = key_length;
  // The items point into `keys`, which must therefore stay unchanged until the last level is
  // built. The entries have to come sorted and without repeats, as nothing here puts them in
  // order.
  std::vector<LevelItem> level;
  XBASE_RETURN_IF_ERROR(BuildLeaves(keys, recnos, n, &level));
  while (level.size() > 1) XBASE_RETURN_IF_ERROR(BuildLevel(&level));
  set_root(level[0].offset);
  return Status::Ok();
}

Status Tree::BuildLeaves(const uint8_t* keys, const uint32_t* recnos, size_t n,
                         std::vector<LevelItem>* level) {
  const std::vector<size_t> starts = PackLeaves(keys, recnos, n, key_length_, pad_);
  std::vector<uint32_t> offs(starts.size());
  // All pages are allocated before the first leaf is made, because each leaf stores the page of
  // the one to its right.
  for (uint32_t& off : offs) XBASE_RETURN_IF_ERROR(store_->AllocPage(&off));
  const size_t kl = static_cast<size_t>(key_length_);
  level->reserve(starts.size());
  for (size_t j = 0; j < starts.size(); ++j) {
    const size_t b = starts[j], e = j + 1 < starts.size() ? starts[j + 1] : n;
    Node leaf;
    leaf.offset = offs[j];
    leaf.root = starts.size() == 1;
    leaf.left = j == 0 ? kNoPage : offs[j - 1];
    leaf.right = j + 1 == offs.size() ? kNoPage : offs[j + 1];
    leaf.key_length = key_length_;
    leaf.keys.assign(keys + b * kl, keys + e * kl);
    leaf.recnos.assign(recnos + b, recnos + e);
    // Each item carries a leaf's highest entry, which becomes its entry in the level above. A leaf
    // without entries has none and gets a null key; that is the empty tree, where no level above
    // is built.
    level->push_back({e > b ? keys + (e - 1) * kl : nullptr, e > b ? recnos[e - 1] : 0, offs[j]});
    Put(std::move(leaf));
  }
  return Status::Ok();
}

// Builds the level above `level` (more than one node), interior nodes filled
// evenly, and replaces `level` by it.
Status Tree::BuildLevel(std::vector<LevelItem>* level) {
  const size_t size = level->size(), cap = static_cast<size_t>(InteriorCapacity(key_length_));
  const size_t m = (size + cap - 1) / cap;
  std::vector<uint32_t> offs(m);
  for (uint32_t& off : offs) XBASE_RETURN_IF_ERROR(store_->AllocPage(&off));
  std::vector<LevelItem> up;
  for (size_t j = 0; j < m; ++j) {
    // Shares the items out by proportion: 250 items with room for 100 give m = 3 and the ranges
    // 0-83, 83-166 and 166-250, where filling up would leave a last node of 50.
    const size_t b = j * size / m, e = (j + 1) * size / m;
    Node node;
    node.leaf = false;
    node.offset = offs[j];
    node.root = m == 1;
    node.left = j == 0 ? kNoPage : offs[j - 1];
    node.right = j + 1 == m ? kNoPage : offs[j + 1];
    node.key_length = key_length_;
    for (size_t i = b; i < e; ++i) {
      const LevelItem& it = (*level)[i];
      node.Insert(node.count(), it.key, it.recno, it.offset);
    }
    // The last child's highest entry is also the highest of the whole node.
    up.push_back({(*level)[e - 1].key, (*level)[e - 1].recno, offs[j]});
    Put(std::move(node));
  }
  *level = std::move(up);
  return Status::Ok();
}

// Lists the tree's pages level by level, root first. On an error `pages` holds part of them and
// must not be used for freeing.
Status Tree::CollectPages(std::vector<uint32_t>* pages) {
  std::unordered_set<uint32_t> seen;
  std::vector<uint32_t> level{root_};
  const uint64_t limit = store_->PageLimit();
  for (int depth = 0; !level.empty(); ++depth) {
    if (depth >= kMaxDepth) return Corrupt("index tree too deep (a child link loops)");
    for (uint32_t off : level) {
      // A page listed twice would be freed twice and could then be handed out to two nodes.
      if (!seen.insert(off).second) return Corrupt("index page reached twice");
      pages->push_back(off);
    }
    if (pages->size() > limit) return Corrupt("index tree larger than its file");
    std::shared_ptr<const Node> n;
    XBASE_RETURN_IF_ERROR(GetNode(level[0], &n));
    if (n->leaf) break;  // the leaf level: no need to read the others
    std::vector<uint32_t> below;
    for (uint32_t off : level) {
      XBASE_RETURN_IF_ERROR(GetNode(off, &n));
      if (n->leaf) return Corrupt("index leaves at different depths");
      below.insert(below.end(), n->children.begin(), n->children.end());
    }
    level = std::move(below);
  }
  return Status::Ok();
}

// ---------------------------------------------------------------- checking

struct Tree::CheckState {
  size_t entries = 0;
  uint64_t nodes = 0;
  // -1 until the first leaf is met; its depth then binds the others.
  int leaf_depth = -1;
  // For each depth the node visited last, which must be the left neighbour of the next one visited
  // there.
  std::vector<uint32_t> last_at_depth = std::vector<uint32_t>(kMaxDepth, kNoPage);
  // Empty until an entry has been seen. It carries on from leaf to leaf, so order is checked
  // across their borders too.
  std::vector<uint8_t> prev_key;
  uint32_t prev_recno = 0;
};

Status Tree::Check(size_t* entries) {
  CheckState st;
  XBASE_RETURN_IF_ERROR(CheckNode(root_, 0, nullptr, 0, &st));
  // The walk ends with the rightmost node of each level, and nothing came after it to test its
  // right link. Depths fill from the top without gaps, so the first unused one ends the loop.
  for (uint32_t off : st.last_at_depth) {
    if (off == kNoPage) break;
    std::shared_ptr<const Node> n;
    XBASE_RETURN_IF_ERROR(GetNode(off, &n));
    if (n->right != kNoPage) return Corrupt("last node of a level has a right sibling");
  }
  *entries = st.entries;
  return Status::Ok();
}

// Visits the subtree depth first, from left to right; the sibling and order checks rely on that.
// `max_key` and `max_recno` are the parent's entry for this node, null for the root.
Status Tree::CheckNode(uint32_t offset, int depth, const uint8_t* max_key, uint32_t max_recno,
                       CheckState* st) {
  // The depth test also keeps the index into last_at_depth within its kMaxDepth elements.
  if (depth >= kMaxDepth || ++st->nodes > store_->PageLimit()) return Corrupt("tree loops");
  std::shared_ptr<const Node> n;
  XBASE_RETURN_IF_ERROR(GetNode(offset, &n));
  if (n->root != (depth == 0)) return Corrupt("root attribute misplaced");
  uint32_t& prev = st->last_at_depth[depth];
  if (n->left != prev) return Corrupt("left sibling link wrong");
  if (prev != kNoPage) {
    std::shared_ptr<const Node> p;
    XBASE_RETURN_IF_ERROR(GetNode(prev, &p));
    if (p->right != offset) return Corrupt("right sibling link wrong");
  }
  prev = offset;
  const int last = LastIndex(*n);
  if (max_key != nullptr &&
      (last < 0 || CompareEntry(n->key(last), n->recnos[last], max_key, max_recno, key_length_))) {
    return Corrupt("interior entry is not its child's highest");
  }
  if (!n->leaf) {
    if (depth == 0 && n->count() < 2) return Corrupt("interior root with one child");
    for (int i = 0; i < n->count(); ++i) {
      // The key passed down points into `n`, which this call holds until the child returns, even
      // if the cache is trimmed meanwhile.
      XBASE_RETURN_IF_ERROR(CheckNode(n->children[i], depth + 1, n->key(i), n->recnos[i], st));
    }
    return Status::Ok();
  }
  if (st->leaf_depth >= 0 && st->leaf_depth != depth) return Corrupt("leaves at different depths");
  st->leaf_depth = depth;
  if (!LeafFits(*n, pad_)) return Corrupt("leaf overfull");
  if (n->count() == 0 && depth > 0) return Corrupt("empty leaf left in the tree");
  for (int i = 0; i < n->count(); ++i) {
    if (!st->prev_key.empty()) {
      const int c =
          CompareEntry(st->prev_key.data(), st->prev_recno, n->key(i), n->recnos[i], key_length_);
      if (c >= 0) return Corrupt("entries out of order");
      if (unique_ && std::memcmp(st->prev_key.data(), n->key(i), size_t(key_length_)) == 0) {
        return Corrupt("duplicate key in a unique tag");
      }
    }
    // Copied because the leaf may be gone from memory when the next one is compared.
    st->prev_key.assign(n->key(i), n->key(i) + key_length_);
    st->prev_recno = n->recnos[i];
  }
  st->entries += static_cast<size_t>(n->count());
  return Status::Ok();
}

}  // namespace xbase::cdx
