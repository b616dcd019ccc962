// Table maintenance: AddTag, Pack, Zap, CopyStructure, CopyTo.
//
// Pack writes the live rows (with their memos) into a new table beside the old
// one, renames it over the old files and rebuilds the tags from it, so the
// compacted files are complete before they replace anything. The renames
// themselves are two steps (.FPT, then .DBF): a crash between them leaves new
// memo blocks under old pointers, and the old memo file is gone; Pack is a
// maintenance step run with the table opened exclusively.
#include <algorithm>
#include <cstring>

#include "xbase/internal/coding.h"
#include "xbase/internal/fieldlist.h"
#include "xbase/internal/table.h"

namespace xbase {

namespace {

Status Bad(const std::string& path, const std::string& text) {
  return Status::Error(ErrorCode::kBadExpression, path, text);
}

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Fields as a new table takes them: F is written as N (same text layout).
std::vector<FieldDef> CopyableFields(const std::vector<FieldDef>& fields) {
  std::vector<FieldDef> out = fields;
  for (FieldDef& f : out) {
    if (f.type == 'F') f.type = 'N';
  }
  return out;
}

Status NeedsExclusive(const Table::Rep& r, const char* what) {
  if (r.mode != OpenMode::kExclusive)
    return Status::WrongState(r.path, std::string(what) + " needs the table opened exclusively");
  for (const Cursor::Rep* c : r.cursors) {
    if (c->state != CursorState::kBrowse) return Status::WrongState(r.path, "a cursor is editing");
  }
  return Status::Ok();
}

// The live rows of `src` with their memos into the new table `dst` (created
// here with the same fields). `flags` go into the new header.
class RowCopier {
 public:
  RowCopier(Table::Rep* src, std::string dst) : src_(src), dst_(std::move(dst)) {}

  Status Run(uint8_t flags) {
    CreateOptions o;
    if (src_->memo) o.memo_block_size = src_->memo->block_size();
    XBASE_RETURN_IF_ERROR(Table::Create(dst_, CopyableFields(src_->fields), o));
    Status s = Copy(flags);
    if (!s.ok()) {
      out_.reset();
      memo_.reset();
      (void)RemoveFile(dst_);
      (void)RemoveFile(ExtensionLike(dst_, ".FPT"));
    }
    return s;
  }

 private:
  Status Copy(uint8_t flags) {
    XBASE_RETURN_IF_ERROR(File::Open(dst_, true, &out_));
    if (src_->memo)
      XBASE_RETURN_IF_ERROR(MemoFile::Open(ExtensionLike(dst_, ".FPT"), true, &memo_));
    const uint32_t rl = src_->header.record_length;
    std::string chunk, row, memo;
    uint32_t written = 0;
    auto flush = [&]() -> Status {
      uint64_t at = src_->header.header_length + uint64_t(written) * rl;
      XBASE_RETURN_IF_ERROR(out_->WriteAt(at, chunk.data(), chunk.size()));
      written += uint32_t(chunk.size() / rl);
      chunk.clear();
      return Status::Ok();
    };
    XBASE_RETURN_IF_ERROR(src_->ScanRows([&](uint32_t, const char* rec) -> Status {
      if (rec[0] == dbf::kDeleted) return Status::Ok();
      row.assign(rec, rl);
      for (const FieldDef& f : src_->fields) {
        if (!dbf::IsMemo(f)) continue;
        XBASE_RETURN_IF_ERROR(src_->ReadMemo(rec, f, &memo));
        uint32_t block = 0;
        if (!memo.empty()) {
          uint32_t type = f.type == 'M' ? kMemoTypeText : kMemoTypeBinary;
          XBASE_RETURN_IF_ERROR(memo_->Append(memo, type, this, &block));
        }
        XBASE_RETURN_IF_ERROR(dbf::PutMemoBlock(row.data(), f, block));
      }
      chunk += row;
      return chunk.size() >= (1u << 18) ? flush() : Status::Ok();
    }));
    XBASE_RETURN_IF_ERROR(flush());
    return Finish(written, flags);
  }

  Status Finish(uint32_t count, uint8_t flags) {
    const uint64_t end = src_->header.header_length + uint64_t(count) * src_->header.record_length;
    const char marker = char(dbf::kEndMarker);
    XBASE_RETURN_IF_ERROR(out_->WriteAt(end, &marker, 1));
    uint8_t h[dbf::kHeaderSize];
    XBASE_RETURN_IF_ERROR(out_->ReadExact(0, h, sizeof h));
    coding::PutLE32(h + 4, count);
    h[28] = flags;
    h[29] = src_->header.codepage;
    XBASE_RETURN_IF_ERROR(out_->WriteAt(0, h, sizeof h));
    return out_->Sync();
  }

  Table::Rep* const src_;
  const std::string dst_;
  std::unique_ptr<File> out_;
  std::unique_ptr<MemoFile> memo_;
};

std::string PackPath(const std::string& dbf_path) {
  size_t slash = dbf_path.find_last_of('/');
  size_t at = slash == std::string::npos ? 0 : slash + 1;
  return dbf_path.substr(0, at) + "__pack_" + dbf_path.substr(at);
}

struct TagDef {
  std::string name, key, for_expr;
  bool unique, descending;
};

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
  if (!s.ok()) return Bad(r.path, "tag " + Upper(name) + ": " + s.text());
  if (key.key_length() < 1 || key.key_length() > cdx::kMaxKeyLength)
    return Bad(r.path, "tag " + Upper(name) + ": key length must be 1..240");
  if (!options.for_expr.empty()) {
    s = Expression::Compile(options.for_expr, r.fields, &cond);
    if (!s.ok()) return Bad(r.path, "tag " + Upper(name) + " FOR: " + s.text());
    if (cond.type() != ValueType::kLogical)
      return Bad(r.path, "tag " + Upper(name) + ": FOR is not logical");
  }
  return r.BuildTag(Upper(name), key, options.for_expr.empty() ? nullptr : &cond, options.for_expr,
                    options.unique, options.descending);
}

Status Table::CopyStructure(const std::string& dst_path) const {
  CreateOptions o;
  if (rep_->memo) o.memo_block_size = rep_->memo->block_size();
  return Table::Create(dst_path, CopyableFields(rep_->fields), o);
}

Status Table::CopyTo(const std::string& dst_path) {
  std::string dst = dst_path;
  if (dst.find('.', dst.find_last_of('/') == std::string::npos ? 0 : dst.find_last_of('/') + 1) ==
      std::string::npos)
    dst += ".DBF";
  return RowCopier(rep_.get(), dst).Run(0);
}

Status Table::Zap() {
  Rep& r = *rep_;
  XBASE_RETURN_IF_ERROR(NeedsExclusive(r, "zap"));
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

Status Table::Pack() {
  Rep& r = *rep_;
  XBASE_RETURN_IF_ERROR(NeedsExclusive(r, "pack"));
  const std::string tmp = PackPath(r.path);
  const uint8_t flags =
      r.cdx ? uint8_t(r.header.flags | dbf::kFlagCdx) : uint8_t(r.header.flags & ~dbf::kFlagCdx);
  XBASE_RETURN_IF_ERROR(RowCopier(&r, tmp).Run(flags));
  std::vector<TagDef> defs;
  for (const TagState& t : r.tags)
    defs.push_back(
        {t.info.name, t.info.key_expr, t.info.for_expr, t.info.unique, t.info.descending});

  // Swap the files in; the new .DBF gets our exclusive locks before the old
  // descriptor (and its locks) goes.
  r.InvalidateCursors();
  if (r.memo) {
    std::string fpt = r.memo->path();
    r.memo.reset();
    XBASE_RETURN_IF_ERROR(RenameFile(ExtensionLike(tmp, ".FPT"), fpt));
  }
  XBASE_RETURN_IF_ERROR(RenameFile(tmp, r.path));
  std::unique_ptr<File> old = std::move(r.dbf);
  XBASE_RETURN_IF_ERROR(r.Reopen());
  old.reset();
  for (const TagDef& d : defs) {
    TagOptions o{d.unique, d.descending, d.for_expr};
    XBASE_RETURN_IF_ERROR(AddTag(d.name, d.key, o));
  }
  return Status::Ok();
}

}  // namespace xbase
