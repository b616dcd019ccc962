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
  return r.BuildTag(AsciiUpper(name), key, options.for_expr.empty() ? nullptr : &cond,
                    options.for_expr, options.unique, options.descending);
}

Status Table::CopyStructure(const std::string& dst_path) const {
  CreateOptions o;
  o.env = rep_->env;
  if (rep_->memo) o.memo_block_size = rep_->memo->block_size();
  return Table::Create(dst_path, CopyableFields(rep_->fields), o);
}

Status Table::CopyTo(const std::string& dst_path) {
  std::string dst = dst_path;
  if (dst.find('.', dst.find_last_of('/') == std::string::npos ? 0 : dst.find_last_of('/') + 1) ==
      std::string::npos)
    dst += ".DBF";
  return CopyLiveRows(rep_.get(), dst, false, 0);
}

Status Table::Zap() {
  Rep& r = *rep_;
  XBASE_RETURN_IF_ERROR(r.CheckExclusive("zap"));
  XBASE_RETURN_IF_ERROR(r.dbf->Truncate(r.header.header_length));
  const char marker = char(dbf::kEndMarker);
  XBASE_RETURN_IF_ERROR(r.dbf->WriteAt(r.header.header_length, &marker, 1));
  dbf::Header h = r.header;
  h.record_count = 0;
  dbf::StampToday(&h);
  uint8_t bytes[dbf::kHeaderSize];
  dbf::EncodeHeader(h, bytes);
  XBASE_RETURN_IF_ERROR(r.dbf->WriteAt(1, bytes + 1, 7));
  r.known_count = 0;
  Status s = r.memo ? r.memo->Reset() : Status::Ok();
  if (s.ok() && r.cdx) s = r.cdx->ClearTags();
  r.InvalidateCursors();
  return s;
}

}  // namespace xbase
