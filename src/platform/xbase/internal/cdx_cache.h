// Decoded index nodes shared by every CdxFile of one file in the process.
//
// Table handles come and go (the SQL layer closes its own after every
// statement), so nodes a handle decoded are kept per file and per tree (a tag,
// or the tag directory) in a process-wide registry, keyed by device and inode,
// and used by every handle of that file:
// - A NodeCache holds nodes of one state of its tree (root, version counter,
//   key length, pad byte). A tree that finds another state empties it and
//   takes it over, so a handle never sees nodes of a version it has not
//   checked; the version checks of the readers stay as they are.
// - A file's caches outlive its last handle for a while: the registry keeps a
//   few recently closed files, and takes them up again on open only when the
//   file's size and modification time are still those seen at the close (a
//   .CDX may be rewritten from scratch, its version counters starting over).
//   Otherwise the file starts with empty caches.
//
// Not thread-safe: like the rest of the engine, one thread per process.
// Ownership: shared_ptr; a node stays readable while anyone holds it. No
// failure: a file that cannot be examined simply gets caches of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "xbase/env.h"
#include "xbase/internal/cdx_node.h"

namespace xbase::cdx {

struct NodeCache {
  bool labelled = false;  // the state below describes `nodes`
  uint32_t root = kNoPage;
  uint32_t version = 0;
  int key_length = 0;
  uint8_t pad = 0;
  std::unordered_map<uint32_t, std::shared_ptr<const Node>> nodes;
  int64_t bytes = 0;  // footprint of `nodes`
};

// The node caches of one file, by tree header offset.
class FileCache {
 public:
  std::shared_ptr<NodeCache> Tree(uint32_t header_offset);

 private:
  std::unordered_map<uint32_t, std::shared_ptr<NodeCache>> trees_;
};

// A handle of `path` opens: its file's caches (new ones when `fresh`, e.g.
// right after the file was written anew).
// The file is examined through `env`.
std::shared_ptr<FileCache> AcquireFileCache(Env* env, const std::string& path, bool fresh);
// The handle that acquired `cache` for `path` closes.
void ReleaseFileCache(Env* env, const std::string& path, const std::shared_ptr<FileCache>& cache);

}  // namespace xbase::cdx
