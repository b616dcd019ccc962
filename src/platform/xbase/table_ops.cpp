// Table maintenance: AddTag, Zap, CopyStructure, CopyTo (Pack and the row
// copy are in table_pack.cpp).
#include <algorithm>
#include <cstring>

#include "xbase/ascii.h"
#include "xbase/internal/coding.h"
#include "xbase/internal/fieldlist.h"
#include "xbase/internal/table.h"

namespace xbase {

namespace {

Status Bad(const std::string& path, const std::string& text) {
  return Status::Error(ErrorCode::kBadExpression, path, text);
}

}  // namespace

// Both expressions are compiled and checked before BuildTag runs, because BuildTag commits held
// appends and may create the .CDX; a bad name or expression is refused before either happens.
Status Table::AddTag(const std::string& name, const std::string& key_expr,
                     const TagOptions& options) {
  Rep& r = *rep_;
  XBASE_RETURN_IF_ERROR(r.CheckWritable());
  if (!IsValidName(name))
    return Status::InvalidArgument(r.path,
                                   "bad tag name '" + name + "' (1..10 letters, digits or '_')");
  Expression key, cond;
  Status s = Expression::Compile(key_expr, r.fields, &key);
  if (!s.ok()) return Bad(r.path, "tag " + AsciiUpper(name) + ": " + s.text());
  if (key.key_length() < 1 || key.key_length() > cdx::kMaxKeyLength)
    return Bad(r.path, "tag " + AsciiUpper(name) + ": key length must be 1..240");
  if (!options.for_expr.empty()) {
    s = Expression::Compile(options.for_expr, r.fields, &cond);
    if (!s.ok()) return Bad(r.path, "tag " + AsciiUpper(name) + " FOR: " + s.text());
    if (cond.type() != ValueType::kLogical)
      return Bad(r.path, "tag " + AsciiUpper(name) + ": FOR is not logical");
  }
  // A null condition makes BuildTag key every live row. The name goes in upper case, so "city" and
  // "CITY" give the same tag name.
  return r.BuildTag(AsciiUpper(name), key, options.for_expr.empty() ? nullptr : &cond,
                    options.for_expr, options.unique, options.descending);
}

// Copies no rows; type F columns become N through CopyableFields.
Status Table::CopyStructure(const std::string& dst_path, Env* env) const {
  CreateOptions o;
  o.env = env != nullptr ? env : rep_->env;
  if (rep_->memo) o.memo_block_size = rep_->memo->block_size();
  return Table::Create(dst_path, CopyableFields(rep_->fields), o);
}

Status Table::CopyTo(const std::string& dst_path) {
  std::string dst = dst_path;
  // Only a dot after the last slash counts as an extension: "a.b/data" becomes "a.b/data.DBF",
  // while "out.tmp" stays as it is.
  if (dst.find('.', dst.find_last_of('/') == std::string::npos ? 0 : dst.find_last_of('/') + 1) ==
      std::string::npos)
    dst += ".DBF";
  // No tags are copied, so the header flags are 0 and the copy does not claim a .CDX.
  return CopyLiveRows(rep_.get(), dst, false, 0);
}

// The count goes to 0 with every tag emptied in one commit; the rows and
// memos are cut away after it (a crash in between leaves rows nobody counts).
Status Table::Zap() {
  Rep& r = *rep_;
  XBASE_RETURN_IF_ERROR(r.CheckExclusive("zap"));
  // Held rows already have record numbers and keys; left pending, they would be written at their
  // old places after the zap.
  XBASE_RETURN_IF_ERROR(r.CommitHeld());
  dbf::Header h = r.header;
  h.record_count = 0;
  dbf::StampToday(&h);
  uint8_t bytes[dbf::kHeaderSize];
  dbf::EncodeHeader(h, bytes);
  const char marker = char(dbf::kEndMarker);
  // Bytes 1 to 7 hold the date and the count, so the rest of the header stays untouched. The end
  // marker lands on the first row's delete flag.
  std::vector<FileWrite> writes = {
      {JournalFile::kDbf, 1, std::string(reinterpret_cast<const char*>(bytes + 1), 7)},
      {JournalFile::kDbf, r.header.header_length, std::string(1, marker)}};
  Status s;
  if (r.cdx) {
    CdxFile::Batch batch(r.cdx.get());
    s = batch.status();
    if (s.ok()) s = r.cdx->ClearTags();
    if (s.ok()) {
      for (FileWrite& w : writes) r.cdx->AddWrite(std::move(w));
      s = batch.Commit();
    }
  } else {
    // Without a .CDX there is no batch: the writes go straight to the file, and the first failure
    // skips the rest.
    for (const FileWrite& w : writes) {
      if (s.ok()) s = r.dbf->WriteAt(w.offset, w.bytes.data(), w.bytes.size());
    }
  }
  if (s.ok()) s = r.dbf->Truncate(r.header.header_length + 1);  // up to the marker written above
  if (s.ok()) r.known_count = 0;
  // Memos go last, when no counted row can still point at their blocks.
  if (s.ok() && r.memo) s = r.memo->Reset();
  // A failure may come before or after the count reached the file, so it is read again.
  if (!s.ok()) (void)r.RefreshCount();
  r.InvalidateCursors();
  return s;
}

}  // namespace xbase
