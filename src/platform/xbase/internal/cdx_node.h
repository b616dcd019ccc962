// CDX nodes: the decoded form of one 512-byte index page, and its encoding.
//
// A Node is immutable once published in a cache: a change builds a new Node
// that replaces the old one, so an iterator may keep holding the old one.
// The functions here are pure (no I/O) and thread-compatible. Decoding never
// reads past the 512 bytes of the page and reports bad bytes as text.
//
// Interior node (integers little-endian unless noted)
//   OFFSET  SIZE  DESCRIPTION
//   0       2     attributes: 0 index, 1 root, 2 leaf (summed)
//   2       2     key count
//   4       4     left sibling (-1 none)
//   8       4     right sibling (-1 none)
//   12      500   entries: key (key length) + record number (BE32) + child offset (BE32);
//                 each entry's key and record number are the highest of its child
// Leaf node
//   0       2     attributes (2, plus 1 at the root)
//   2       2     key count
//   4       8     left and right sibling
//   12      2     free bytes in the pool
//   14      4     record-number mask
//   18      1     duplicate-count mask
//   19      1     trailing-count mask
//   20      3     bits of record number, duplicate count, trailing count
//   23      1     bytes per entry
//   24      488   pool: fixed-size entries from the front (record number in the
//                 low bits, then duplicate count, then trailing count; little
//                 endian), key remainders from the back (first key last)
// A key keeps key length - duplicates - trailing bytes: its first "duplicates"
// bytes repeat the previous key, its last "trailing" bytes are the pad byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace xbase::cdx {

inline constexpr uint32_t kPageSize = 512;
inline constexpr uint32_t kHeaderSize = 1024;  // an index header: two pages
inline constexpr uint32_t kNoPage = 0xFFFFFFFFu;
inline constexpr int kMaxKeyLength = 240;
inline constexpr int kLeafPoolStart = 24;
inline constexpr int kLeafPoolSize = 488;
inline constexpr int kInteriorStart = 12;
inline constexpr int kInteriorSpace = 500;

struct Node {
  uint32_t offset = kNoPage;
  bool leaf = true;
  bool root = false;
  uint32_t left = kNoPage;
  uint32_t right = kNoPage;
  int key_length = 0;
  std::vector<uint8_t> keys;       // count() keys of key_length bytes, ascending
  std::vector<uint32_t> recnos;    // record numbers (tag directory: header offsets)
  std::vector<uint32_t> children;  // interior nodes only: child page offsets

  int count() const { return static_cast<int>(recnos.size()); }
  const uint8_t* key(int i) const { return keys.data() + static_cast<size_t>(i) * key_length; }
  // Bytes held in memory, for the cache budget.
  size_t footprint() const {
    return sizeof(Node) + keys.size() + 4 * (recnos.size() + children.size());
  }

  void Insert(int i, const uint8_t* key, uint32_t recno, uint32_t child = kNoPage);
  void Erase(int i);
};

// Entries order by key bytes, then by record number.
inline int CompareEntry(const uint8_t* a, uint32_t ra, const uint8_t* b, uint32_t rb, int kl) {
  int c = std::memcmp(a, b, static_cast<size_t>(kl));
  if (c != 0) return c;
  return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

// First entry of `n` that is >= (key, recno); n.count() when none.
int LowerBound(const Node& n, const uint8_t* key, uint32_t recno);

// Entries an interior node holds at most.
inline int InteriorCapacity(int key_length) { return kInteriorSpace / (key_length + 8); }

// Pool bytes that entries [0, n) take as one leaf.
size_t LeafBytes(const uint8_t* keys, const uint32_t* recnos, int n, int key_length, uint8_t pad);
inline bool LeafFits(const Node& node, uint8_t pad) {
  return LeafBytes(node.keys.data(), node.recnos.data(), node.count(), node.key_length, pad) <=
         static_cast<size_t>(kLeafPoolSize);
}

// Cuts entries [0, n), sorted, into leaves packed full: the index of the first
// entry of each leaf ({0} when n is 0).
std::vector<size_t> PackLeaves(const uint8_t* keys, const uint32_t* recnos, size_t n,
                               int key_length, uint8_t pad);

// Writes `node` as a 512-byte page. REQUIRES: a leaf fits (LeafFits), an
// interior node holds at most InteriorCapacity entries.
void EncodeNode(const Node& node, uint8_t pad, uint8_t* page);

// Decodes the page at file offset `offset`. False, with *error set, when its
// bytes break the format (attributes, counts, masks, key lengths).
bool DecodeNode(const uint8_t* page, uint32_t offset, int key_length, uint8_t pad, Node* out,
                std::string* error);

}  // namespace xbase::cdx
