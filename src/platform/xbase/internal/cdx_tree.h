// cdx::Tree: one B-tree of a .CDX file (a tag, or the tag directory), with its
// cache of decoded nodes, navigation, live inserts and removes, and bulk build.
//
// Pages come from a PageStore (the CdxFile), which also allocates and frees
// pages and brackets changes in write batches. Changed nodes stay in the
// tree's dirty set until the store writes them at the end of the batch.
//
// Invariants of a tree this code writes:
// - Interior entries are (highest key, its record number, child offset) of
//   each child, in ascending (key, record number) order.
// - Every leaf is at the same depth; the nodes of each level are chained by
//   left/right sibling offsets in key order, -1 at both ends.
// - The root is the only node with the root attribute; an interior root has at
//   least two entries (a root left with one child is replaced by that child).
// - An empty tree is a single empty root leaf. A leaf emptied by Remove is
//   unlinked from its siblings and parent and freed.
// - Cached nodes are never changed; a change puts a new Node in their place
//   and moves generation(), so positions taken earlier know they are stale.
// - The clean nodes live in a NodeCache the store may share with other
//   handles of the file; they are used only while it is labelled with this
//   tree's root, version, key length and pad.
//
// Not thread-safe. Failure: kCorrupt (with the file name) for bad pages,
// whatever the store returns for I/O; navigation never loops forever.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "xbase/internal/cdx_cache.h"
#include "xbase/internal/cdx_node.h"
#include "xbase/status.h"

namespace xbase::cdx {

class Tree;

// What a tree needs from the file that holds it.
class PageStore {
 public:
  virtual ~PageStore() = default;
  // Reads the page at `offset` for `tree`; kCorrupt when it is outside the
  // file. May return Restart() when `tree` changed on disk meanwhile.
  virtual Status ReadPage(Tree* tree, uint32_t offset, uint8_t* page) = 0;
  virtual Status AllocPage(uint32_t* offset) = 0;
  virtual void FreePage(uint32_t offset) = 0;
  // Called before every change of `tree` (the first one in a batch bumps its
  // version counter on disk).
  virtual Status WillChange(Tree* tree) = 0;
  // An upper bound on the pages of the file: no walk takes more steps.
  virtual uint64_t PageLimit() const = 0;
  // Cached node bytes grew (or shrank) by `delta`.
  virtual void NoteCached(int64_t delta) = 0;
  // The cache `tree` shares with other handles of the file (nullptr: none).
  virtual std::shared_ptr<NodeCache> SharedCache(uint32_t header_offset) = 0;
  virtual const std::string& path() const = 0;
};

// What a read returns when the tree changed under the reader: start over.
Status Restart();
bool IsRestart(const Status& s);

// An entry of a tree: a leaf and an index in it. Invalid when leaf is null.
struct Position {
  std::shared_ptr<const Node> leaf;
  int index = 0;
  bool valid() const { return leaf != nullptr; }
};

class Tree {
 public:
  Tree(PageStore* store, uint32_t header_offset, int key_length, uint8_t pad);
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  uint32_t header_offset() const { return header_offset_; }
  int key_length() const { return key_length_; }
  uint8_t pad() const { return pad_; }
  void set_pad(uint8_t pad);  // nodes decoded with another pad are not used
  bool unique() const { return unique_; }
  void set_unique(bool unique) { unique_ = unique; }
  uint32_t root() const { return root_; }
  void set_root(uint32_t root);  // also marks root_changed()
  bool root_changed() const { return root_changed_; }
  uint32_t version() const { return version_; }
  void set_version(uint32_t v);            // this tree's own change: its cached nodes stay
  bool bumped() const { return bumped_; }  // version already bumped in this batch
  void set_bumped(bool b) { bumped_ = b; }
  uint64_t generation() const { return generation_; }
  // Takes the tree as its header now describes it; unless nothing changed,
  // nodes cached for the old state are no longer used (those another handle
  // cached for the new state are).
  void Load(uint32_t root, uint32_t version, int key_length);

  // The node at `offset`: the batch's changed copy, the cached one, or read.
  Status GetNode(uint32_t offset, std::shared_ptr<const Node>* out);
  void DropCache();  // the tree changed elsewhere: forget nodes, move generation
  void TrimCache();  // memory budget: forget clean nodes; positions stay right

  // Navigation. A position past either end is left invalid.
  Status First(Position* p);
  Status Last(Position* p);
  Status SeekGE(const uint8_t* key, uint32_t recno, Position* p);  // first entry >= (key, recno)
  Status SeekLE(const uint8_t* key, uint32_t recno, Position* p);  // last entry <= (key, recno)
  Status Next(Position* p);
  Status Prev(Position* p);

  // Changes; REQUIRES: inside a batch of the store. Insert of an entry already
  // present (or, for a unique tree, of a key already present) adds nothing.
  Status Insert(const uint8_t* key, uint32_t recno, bool* added);
  Status Remove(const uint8_t* key, uint32_t recno, bool* removed);
  // Frees every page of the tree (pages of a corrupt tree that cannot be
  // walked are left unused) and builds a new one with keys of `key_length`
  // from `n` entries sorted by (key, recno), leaves packed full.
  Status Rebuild(int key_length, const uint8_t* keys, const uint32_t* recnos, size_t n);
  // Every page of the tree; kCorrupt when it cannot be walked.
  Status CollectPages(std::vector<uint32_t>* pages);
  // Walks the whole tree checking the invariants above; *entries gets the
  // number of entries.
  Status Check(size_t* entries);

  // Batch end: nodes changed since the last CommitDirty, in offset order.
  std::vector<std::shared_ptr<const Node>> DirtyNodes() const;
  void CommitDirty();   // written: they become clean cached nodes
  void DiscardDirty();  // abandoned: forget them and everything cached

 private:
  struct PathStep {
    std::shared_ptr<const Node> node;
    int index;
  };

  Status Corrupt(const std::string& text) const;
  // The cached nodes of this tree's state (cdx_cache.h): the shared cache,
  // emptied and relabelled first when it holds another state.
  std::unordered_map<uint32_t, std::shared_ptr<const Node>>& Cache();
  bool CacheInState() const;
  Status Descend(const uint8_t* key, uint32_t recno, std::vector<PathStep>* path,
                 std::shared_ptr<const Node>* leaf);
  Status Edge(bool last, Position* p);
  Status StepLeaf(int dir, Position* p);
  std::shared_ptr<const Node> Put(Node&& node);
  void Forget(uint32_t offset);
  void Release(uint32_t offset);
  Status Commit(std::vector<PathStep> path, Node node);
  Status CommitRoot(Node node);
  Status Place(Node&& node, bool at_root, std::vector<std::shared_ptr<const Node>>* out);
  Status Unlink(const Node& node);
  struct LevelItem {  // a node of a level being built: its highest entry
    const uint8_t* key;
    uint32_t recno;
    uint32_t offset;
  };
  Status BuildLeaves(const uint8_t* keys, const uint32_t* recnos, size_t n,
                     std::vector<LevelItem>* level);
  Status BuildLevel(std::vector<LevelItem>* level);
  void Cut(Node&& node, std::vector<Node>* pieces) const;
  std::vector<int> LeafCuts(const Node& node) const;
  struct CheckState;
  Status CheckNode(uint32_t offset, int depth, const uint8_t* max_key, uint32_t max_recno,
                   CheckState* st);

  PageStore* const store_;
  const uint32_t header_offset_;
  int key_length_;
  uint8_t pad_;
  bool pad_set_ = false;  // set_pad was called
  bool unique_ = false;
  uint32_t root_ = kNoPage;
  bool root_changed_ = false;
  uint32_t version_ = 0;
  bool bumped_ = false;
  uint64_t generation_ = 0;
  std::shared_ptr<NodeCache> cache_;  // null until first used
  std::unordered_map<uint32_t, std::shared_ptr<const Node>> dirty_;
};

}  // namespace xbase::cdx
