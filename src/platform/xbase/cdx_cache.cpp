// The process-wide registry of node caches (cdx_cache.h).
#include "xbase/internal/cdx_cache.h"

#include <map>
#include <utility>

namespace xbase::cdx {

namespace {

// An entry still in use does not count towards this number, however many files are open.
constexpr int kKeptClosed = 8;  // recently closed files whose nodes are kept

struct Stamp {
  uint64_t dev = 0, ino = 0, size = 0;
  int64_t mtime_ns = 0;
  // Device and inode are left out because they already form the registry key.
  bool same_content(const Stamp& o) const { return size == o.size && mtime_ns == o.mtime_ns; }
};

bool StampOf(Env* env, const std::string& path, Stamp* s) {
  FileStat st;
  if (!env->Stat(path, &st).ok()) return false;
  s->dev = st.device;
  s->ino = st.inode;
  s->size = st.size;
  s->mtime_ns = st.mtime_ns;
  return true;
}

struct Entry {
  std::shared_ptr<FileCache> cache;
  int open = 0;            // handles using it
  Stamp at_close;          // when open == 0
  uint64_t closed_at = 0;  // close sequence, for the oldest closed
};

using Key = std::pair<uint64_t, uint64_t>;  // device, inode

std::map<Key, Entry>& Registry() {
  static auto* registry = new std::map<Key, Entry>();  // never destroyed: used from destructors
  return *registry;
}

// Runs after each last close, which adds at most one closed entry, so erasing one is enough: the
// ninth closed file pushes out the one with the lowest closed_at.
void ForgetOldestClosed() {
  auto& reg = Registry();
  int closed = 0;
  auto oldest = reg.end();
  for (auto it = reg.begin(); it != reg.end(); ++it) {
    if (it->second.open > 0) continue;
    ++closed;
    if (oldest == reg.end() || it->second.closed_at < oldest->second.closed_at) oldest = it;
  }
  if (closed > kKeptClosed) reg.erase(oldest);
}

}  // namespace

// Handles that ask for the same header offset get the same NodeCache, which is made at the first
// request.
std::shared_ptr<NodeCache> FileCache::Tree(uint32_t header_offset) {
  std::shared_ptr<NodeCache>& c = trees_[header_offset];
  if (c == nullptr) c = std::make_shared<NodeCache>();
  return c;
}

// The key is the file's identity, so two paths to one file share a cache. When the file cannot be
// examined, the caller gets a cache outside the registry, and releasing that one later changes
// nothing.
std::shared_ptr<FileCache> AcquireFileCache(Env* env, const std::string& path, bool fresh) {
  Stamp s;
  if (!StampOf(env, path, &s)) return std::make_shared<FileCache>();
  Entry& e = Registry()[{s.dev, s.ino}];
  // The stamp counts only while no handle is open, since open handles may change size and time
  // themselves.
  const bool stale = e.open == 0 && !e.at_close.same_content(s);
  if (e.cache == nullptr || fresh || stale) {
    e.cache = std::make_shared<FileCache>();
    e.open = 0;  // handles of older caches release nothing here
  }
  ++e.open;
  return e.cache;
}

// Searches by cache pointer, not by path: the path may name another file by now, and a cache
// replaced in AcquireFileCache must not lower the count of its successor.
void ReleaseFileCache(Env* env, const std::string& path, const std::shared_ptr<FileCache>& cache) {
  auto& reg = Registry();
  for (auto it = reg.begin(); it != reg.end(); ++it) {
    if (it->second.cache != cache || it->second.open == 0) continue;
    Entry& e = it->second;
    if (--e.open > 0) return;
    static uint64_t closes = 0;
    Stamp s;
    if (!StampOf(env, path, &s) || Key{s.dev, s.ino} != it->first) {
      reg.erase(it);  // gone or replaced: nothing to keep
      return;
    }
    e.at_close = s;
    e.closed_at = ++closes;
    ForgetOldestClosed();
    return;
  }
}

}  // namespace xbase::cdx
