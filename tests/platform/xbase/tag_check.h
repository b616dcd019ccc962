// Tags as stored: every entry of a .CDX tag read straight from the file (not
// through a cursor, which skips entries of deleted rows), after a walk of the
// whole tree that checks its invariants.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "xbase/internal/cdx.h"
#include "xbase/xbase.h"

namespace xbase::test {

// (key bytes, record number), in stored order.
using Entries = std::vector<std::pair<std::string, uint32_t>>;

// `pad` is the byte trailing blanks of the tag's keys are (' ' for character
// keys, 0 for numbers and dates).
inline Status RawEntries(const std::string& cdx_path, const std::string& tag, uint8_t pad,
                         Entries* out) {
  out->clear();
  std::unique_ptr<File> file;
  XBASE_RETURN_IF_ERROR(Env::Default()->Open(cdx_path, false, &file));
  std::unique_ptr<CdxFile> cdx;
  XBASE_RETURN_IF_ERROR(CdxFile::Open(Env::Default(), file.get(), &cdx));
  CdxTag* t = nullptr;
  XBASE_RETURN_IF_ERROR(cdx->GetTag(tag, &t));
  t->set_pad_byte(pad);
  size_t entries = 0;
  XBASE_RETURN_IF_ERROR(cdx->Check(t, &entries));
  CdxIterator it(cdx.get(), t);
  XBASE_RETURN_IF_ERROR(it.First());
  while (it.valid()) {
    out->emplace_back(std::string(it.key()), it.recno());
    XBASE_RETURN_IF_ERROR(it.Next());
  }
  if (out->size() != entries)
    return Status::Corrupt(cdx_path, "walk and check of tag " + tag + " disagree");
  return Status::Ok();
}

// Printable form of entries for failure messages and comparisons.
inline std::string Show(const Entries& entries) {
  std::string out;
  for (const auto& [key, recno] : entries) {
    for (unsigned char ch : key) {
      if (ch >= 0x20 && ch < 0x7F) {
        out += char(ch);
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", ch);
        out += hex;
      }
    }
    out += " #" + std::to_string(recno) + "\n";
  }
  return out;
}

}  // namespace xbase::test
