/*
 * Converts index nodes between pages of kPageSize bytes and Node objects, and works out how many
 * entries a leaf page can take. EncodeNode and DecodeNode handle the 12 bytes common to both kinds
 * and pass the rest to the leaf or interior routine. In a leaf, fixed-size entries grow from the
 * front while the key bytes, without shared prefixes and trailing padding, grow from the end
 * towards them. In memory each key has its full length, so key i starts at i times the key length.
 * LeafBytes and PackLeaves count space by the same rules as EncodeLeaf, so a change to the
 * compression must reach all three.
 */
#include "xbase/internal/cdx_node.h"

#include <algorithm>

#include "xbase/internal/coding.h"

namespace xbase::cdx {

namespace {

using coding::GetLE16;
using coding::GetLE32;
using coding::PutLE16;
using coding::PutLE32;

// Bit layout of a leaf's fixed-size entries.
struct LeafLayout {
  int rec_bits;
  int dup_bits;
  int trail_bits;
  int bytes;  // per entry
};

// Zero needs 0 bits, 10 needs 4 and 255 needs 8.
int BitWidth(uint32_t v) {
  int b = 0;
  for (; v != 0; v >>= 1) ++b;
  return b;
}

// Shifting a 32-bit value by 32 is undefined, hence the separate case.
uint32_t Mask(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u; }

// Duplicate and trailing counts may reach the key length itself; the record
// number takes the rest of whole bytes (at least 3 per entry).
LeafLayout LayoutFor(uint32_t max_recno, int key_length) {
  // For key length 10 each count takes 4 bits. A largest record number of 1000 needs 10 + 8 = 18
  // bits, so 3 bytes, leaving 16 bits for the number; 70000 needs 17 + 8 = 25 bits, so 4 bytes,
  // leaving 24.
  const int count_bits = BitWidth(static_cast<uint32_t>(key_length));
  const int need = std::max(1, BitWidth(max_recno)) + 2 * count_bits;
  const int bytes = std::max(3, (need + 7) / 8);
  // The limit of 32 matters when whole bytes leave bits over: key length 5 with a 32-bit record
  // number needs 38 bits, and 5 bytes would leave 34.
  return {std::min(32, bytes * 8 - 2 * count_bits), count_bits, count_bits, bytes};
}

// A key of padding alone gives kl, so none of its bytes are stored.
int TrailCount(const uint8_t* key, int kl, uint8_t pad) {
  int n = 0;
  while (n < kl && key[kl - 1 - n] == pad) ++n;
  return n;
}

int CommonPrefix(const uint8_t* a, const uint8_t* b, int kl) {
  int n = 0;
  while (n < kl && a[n] == b[n]) ++n;
  return n;
}

// Duplicate count of key i given its trailing count: never overlapping the trail.
int DupCount(const uint8_t* keys, int i, int kl, int trail) {
  if (i == 0) return 0;
  const uint8_t* key = keys + static_cast<size_t>(i) * kl;
  // If "AB" padded to 6 bytes follows an equal key, all 6 bytes match but 4 are trail, so the
  // count is 2 and nothing is stored. Without the limit, prefix and trail would add up to more
  // than the key. The previous key must lie directly before this one in memory.
  return std::min(CommonPrefix(key - kl, key, kl), kl - trail);
}

uint32_t MaxRecno(const uint32_t* recnos, int n) {
  uint32_t m = 0;
  for (int i = 0; i < n; ++i) m = std::max(m, recnos[i]);
  return m;
}

// Expects a zeroed page and entries that fit by LeafBytes; it does not check the fit itself.
void EncodeLeaf(const Node& node, uint8_t pad, uint8_t* page) {
  const int n = node.count(), kl = node.key_length;
  const LeafLayout lay = LayoutFor(MaxRecno(node.recnos.data(), n), kl);
  PutLE32(page + 14, Mask(lay.rec_bits));
  page[18] = static_cast<uint8_t>(Mask(lay.dup_bits));
  page[19] = static_cast<uint8_t>(Mask(lay.trail_bits));
  page[20] = static_cast<uint8_t>(lay.rec_bits);
  page[21] = static_cast<uint8_t>(lay.dup_bits);
  page[22] = static_cast<uint8_t>(lay.trail_bits);
  page[23] = static_cast<uint8_t>(lay.bytes);
  // Key bytes are laid down backwards: with "ANNA" and "ANNE", the first key fills the last 4
  // bytes of the page and the second adds only its "E" before them.
  int key_pos = static_cast<int>(kPageSize);
  for (int i = 0; i < n; ++i) {
    const uint8_t* key = node.key(i);
    const int trail = TrailCount(key, kl, pad);
    const int dup = DupCount(node.keys.data(), i, kl, trail);
    const int stored = kl - dup - trail;
    key_pos -= stored;
    std::memcpy(page + key_pos, key + dup, static_cast<size_t>(stored));
    // The record number has the lowest bits, then the duplicate count, then the trail. For key
    // length 6 the widths are 18, 3 and 3, so record 7 with 2 duplicate and 4 trailing bytes gives
    // 7 + (2 << 18) + (4 << 21) = 8912903.
    const uint64_t v = uint64_t(node.recnos[i]) | (uint64_t(dup) << lay.rec_bits) |
                       (uint64_t(trail) << (lay.rec_bits + lay.dup_bits));
    coding::PutLEN(page + kLeafPoolStart + i * lay.bytes, v, lay.bytes);
  }
  // The number of free bytes left between the last entry and the lowest key byte.
  PutLE16(page + 12, static_cast<uint16_t>(key_pos - (kLeafPoolStart + n * lay.bytes)));
}

// Keys are stored whole here, and the numbers behind them are big-endian, unlike those in a leaf.
void EncodeInterior(const Node& node, uint8_t* page) {
  const int kl = node.key_length;
  uint8_t* p = page + kInteriorStart;
  for (int i = 0; i < node.count(); ++i, p += kl + 8) {
    std::memcpy(p, node.key(i), static_cast<size_t>(kl));
    coding::PutBE32(p + kl, node.recnos[i]);
    coding::PutBE32(p + kl + 4, node.children[i]);
  }
}

bool Fail(std::string* error, std::string text, uint32_t offset) {
  *error = text + " in index node at offset " + std::to_string(offset);
  return false;
}

bool DecodeLeaf(const uint8_t* page, uint32_t offset, int kl, uint8_t pad, Node* out,
                std::string* error) {
  const int n = GetLE16(page + 2);
  const uint32_t rec_mask = GetLE32(page + 14);
  const int dup_mask = page[18], trail_mask = page[19];
  const int rec_bits = page[20], dup_bits = page[21], trail_bits = page[22], bytes = page[23];
  // These limits also keep the shifts below defined: at most 32 + 8 = 40 places in a 64-bit value.
  if (bytes < 1 || bytes > 8 || rec_bits > 32 || dup_bits > 8 || trail_bits > 8 ||
      rec_bits + dup_bits + trail_bits > bytes * 8) {
    return Fail(error, "bad leaf bit counts", offset);
  }
  if (rec_mask != Mask(rec_bits) || uint32_t(dup_mask) != Mask(dup_bits) ||
      uint32_t(trail_mask) != Mask(trail_bits)) {
    return Fail(error, "bad leaf masks", offset);
  }
  // Tested before the vectors are sized, so a damaged count cannot cause a large allocation or
  // reads beyond the page.
  const int entries_end = kLeafPoolStart + n * bytes;
  if (entries_end > static_cast<int>(kPageSize)) return Fail(error, "impossible key count", offset);
  out->keys.resize(static_cast<size_t>(n) * kl);
  out->recnos.resize(static_cast<size_t>(n));
  int key_pos = static_cast<int>(kPageSize);
  for (int i = 0; i < n; ++i) {
    const uint64_t v = coding::GetLEN(page + kLeafPoolStart + i * bytes, bytes);
    const int dup = static_cast<int>((v >> rec_bits) & uint64_t(dup_mask));
    const int trail = static_cast<int>((v >> (rec_bits + dup_bits)) & uint64_t(trail_mask));
    const int stored = kl - dup - trail;
    // The first key has no predecessor to copy from, and the two counts together may not exceed
    // the key length.
    if (stored < 0 || (i == 0 && dup > 0)) return Fail(error, "bad key compression", offset);
    if (key_pos - stored < entries_end) return Fail(error, "keys overflow the leaf", offset);
    key_pos -= stored;
    uint8_t* dst = out->keys.data() + static_cast<size_t>(i) * kl;
    // The prefix comes from the key decoded just before, so a leaf can only be decoded from its
    // first entry onwards.
    if (dup > 0) std::memcpy(dst, dst - kl, static_cast<size_t>(dup));
    std::memcpy(dst + dup, page + key_pos, static_cast<size_t>(stored));
    std::memset(dst + kl - trail, pad, static_cast<size_t>(trail));
    out->recnos[i] = static_cast<uint32_t>(v & rec_mask);
  }
  return true;
}

bool DecodeInterior(const uint8_t* page, uint32_t offset, int kl, Node* out, std::string* error) {
  const int n = GetLE16(page + 2);
  // An interior node must have an entry, while a leaf may be empty.
  if (n == 0 || n > InteriorCapacity(kl)) return Fail(error, "impossible key count", offset);
  out->keys.resize(static_cast<size_t>(n) * kl);
  out->recnos.resize(static_cast<size_t>(n));
  out->children.resize(static_cast<size_t>(n));
  const uint8_t* p = page + kInteriorStart;
  for (int i = 0; i < n; ++i, p += kl + 8) {
    std::memcpy(out->keys.data() + static_cast<size_t>(i) * kl, p, static_cast<size_t>(kl));
    out->recnos[i] = coding::GetBE32(p + kl);
    out->children[i] = coding::GetBE32(p + kl + 4);
  }
  return true;
}

}  // namespace

// The index may equal count(), which appends. The caller picks an index that keeps the order, and
// key must not point into this node's own keys, which move during the insertion.
void Node::Insert(int i, const uint8_t* key, uint32_t recno, uint32_t child) {
  keys.insert(keys.begin() + static_cast<ptrdiff_t>(i) * key_length, key, key + key_length);
  recnos.insert(recnos.begin() + i, recno);
  if (!leaf) children.insert(children.begin() + i, child);
}

void Node::Erase(int i) {
  auto k = keys.begin() + static_cast<ptrdiff_t>(i) * key_length;
  keys.erase(k, k + key_length);
  recnos.erase(recnos.begin() + i);
  if (!leaf) children.erase(children.begin() + i);
}

// Returns the first entry that does not sort before the given one, or count() if there is none.
// The node must be sorted by CompareEntry.
int LowerBound(const Node& n, const uint8_t* key, uint32_t recno) {
  int lo = 0, hi = n.count();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (CompareEntry(n.key(mid), n.recnos[mid], key, recno, n.key_length) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// The entry size follows from the largest record number, so a single large one widens the whole
// leaf: 100 entries going from 3 to 4 bytes cost 100 bytes more.
size_t LeafBytes(const uint8_t* keys, const uint32_t* recnos, int n, int kl, uint8_t pad) {
  size_t total = static_cast<size_t>(n) * LayoutFor(MaxRecno(recnos, n), kl).bytes;
  for (int i = 0; i < n; ++i) {
    const int trail = TrailCount(keys + static_cast<size_t>(i) * kl, kl, pad);
    total += static_cast<size_t>(kl - trail - DupCount(keys, i, kl, trail));
  }
  return total;
}

// Fills each leaf as far as it goes before opening the next and returns the index of each leaf's
// first entry. Without entries the result is still one start, 0, for a single empty leaf.
std::vector<size_t> PackLeaves(const uint8_t* keys, const uint32_t* recnos, size_t n, int kl,
                               uint8_t pad) {
  std::vector<size_t> starts{0};
  uint32_t max_recno = 0;
  size_t count = 0, key_bytes = 0;
  int bytes = LayoutFor(0, kl).bytes;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* key = keys + i * kl;
    const int trail = TrailCount(key, kl, pad);
    const int dup = count == 0 ? 0 : std::min(CommonPrefix(key - kl, key, kl), kl - trail);
    const uint32_t m = std::max(max_recno, recnos[i]);
    // A new largest record number changes the size of the entries already counted too, so the test
    // below multiplies all of them by it. For key length 10, record 65535 still fits 3 bytes and
    // 65536 takes 4.
    const int b = m == max_recno ? bytes : LayoutFor(m, kl).bytes;
    if (count > 0 && (count + 1) * b + key_bytes + (kl - dup - trail) > size_t(kLeafPoolSize)) {
      starts.push_back(i);  // entry i opens the next leaf, where it keeps its whole key
      // Only this leaf's records count from here, so its entries may be narrower again than those
      // of the leaf before.
      max_recno = recnos[i];
      bytes = LayoutFor(max_recno, kl).bytes;
      count = 1;
      key_bytes = static_cast<size_t>(kl - trail);
      continue;
    }
    max_recno = m;
    bytes = b;
    ++count;
    key_bytes += static_cast<size_t>(kl - dup - trail);
  }
  return starts;
}

void EncodeNode(const Node& node, uint8_t pad, uint8_t* page) {
  // Bytes that no field or key covers stay zero.
  std::memset(page, 0, kPageSize);
  // A root that is also a leaf has the value 3, the highest that DecodeNode accepts.
  PutLE16(page, static_cast<uint16_t>((node.leaf ? 2 : 0) | (node.root ? 1 : 0)));
  PutLE16(page + 2, static_cast<uint16_t>(node.count()));
  PutLE32(page + 4, node.left);
  PutLE32(page + 8, node.right);
  if (node.leaf) {
    EncodeLeaf(node, pad, page);
  } else {
    EncodeInterior(node, page);
  }
}

// On false, out may be half filled and must be dropped. The caller supplies key length and padding
// byte, which the page does not hold.
bool DecodeNode(const uint8_t* page, uint32_t offset, int key_length, uint8_t pad, Node* out,
                std::string* error) {
  const uint16_t attr = GetLE16(page);
  if (attr > 3) return Fail(error, "bad node attributes", offset);
  out->offset = offset;
  out->leaf = (attr & 2) != 0;
  out->root = (attr & 1) != 0;
  out->left = GetLE32(page + 4);
  out->right = GetLE32(page + 8);
  out->key_length = key_length;
  out->keys.clear();
  out->recnos.clear();
  out->children.clear();
  return out->leaf ? DecodeLeaf(page, offset, key_length, pad, out, error)
                   : DecodeInterior(page, offset, key_length, out, error);
}

}  // namespace xbase::cdx
