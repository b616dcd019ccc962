// Table: the structural .CDX beside the table and the upkeep of its tags.
//
// Every tag's expressions are compiled against the table's fields when the
// tag is first seen; the pad byte of its keys follows the key type. A row is
// in a tag when it is live and the tag's FOR expression (if any) holds; a
// unique tag keeps one entry per key, the lowest record number's.
#include <algorithm>

#include "xbase/internal/fieldlist.h"
#include "xbase/internal/table.h"

namespace xbase {

namespace {

Status TagProblem(const std::string& path, const std::string& tag, const std::string& text) {
  return Status::Error(ErrorCode::kBadExpression, path, "tag " + tag + ": " + text);
}

TagState Describe(CdxTag* ct, const std::vector<FieldDef>& fields, const std::string& path) {
  TagState t;
  t.tag = ct;
  t.info.name = ct->name();
  t.info.key_expr = ct->key_expression();
  t.info.for_expr = ct->for_expression();
  t.info.unique = ct->unique();
  t.info.descending = ct->descending();
  t.info.key_length = ct->key_length();
  Status s = Expression::Compile(t.info.key_expr, fields, &t.key);
  if (!s.ok()) {
    t.usable = TagProblem(path, t.info.name, s.text());
    return t;
  }
  t.info.key_type = t.key.type();
  if (t.key.key_length() != ct->key_length()) {
    t.usable = TagProblem(
        path, t.info.name,
        "key length " + std::to_string(ct->key_length()) + " does not match its expression");
    return t;
  }
  if (!t.info.for_expr.empty()) {
    s = Expression::Compile(t.info.for_expr, fields, &t.for_expr);
    if (!s.ok()) t.usable = TagProblem(path, t.info.name, s.text());
  }
  ct->set_pad_byte(uint8_t(KeyPadByte(t.info.key_type)));
  return t;
}

bool IsLive(const char* rec) { return rec[0] != dbf::kDeleted; }

}  // namespace

Status Table::Rep::OpenIndex(bool create) {
  if (cdx) return Status::Ok();
  std::string want = ExtensionLike(path, ".CDX");
  size_t slash = want.find_last_of('/');
  std::string dir = slash == std::string::npos ? "" : want.substr(0, slash + 1);
  std::string found = FindFileNoCase(env, dir, want.substr(dir.size()));
  if (found.empty()) {
    if (!create) return Status::Ok();
    XBASE_RETURN_IF_ERROR(env->Create(want, &cdx_file));
    SetJournalFiles();
    Status s = CdxFile::Create(env, cdx_file.get(), &cdx, journal.get());
    if (!s.ok()) {
      cdx_file.reset();
      SetJournalFiles();
      (void)env->Remove(want);
      return s;
    }
    // Header flag 0x01: the table has a structural index.
    uint8_t flags = 0;
    XBASE_RETURN_IF_ERROR(dbf->ReadExact(28, &flags, 1));
    flags |= dbf::kFlagCdx;
    XBASE_RETURN_IF_ERROR(dbf->WriteAt(28, &flags, 1));
    header.flags = flags;
  } else {
    XBASE_RETURN_IF_ERROR(env->Open(found, writable(), &cdx_file));
    SetJournalFiles();
    Status s = CdxFile::Open(env, cdx_file.get(), &cdx, journal.get());
    if (!s.ok()) {
      cdx_file.reset();
      SetJournalFiles();
      return s;
    }
  }
  cdx->set_exclusive(mode == OpenMode::kExclusive);
  SyncTags();
  return Status::Ok();
}

void Table::Rep::SyncTags() {
  std::vector<TagState> next;
  for (size_t i = 0; cdx && i < cdx->tag_count(); ++i) {
    CdxTag* ct = cdx->tag(i);
    auto same =
        std::find_if(tags.begin(), tags.end(), [ct](const TagState& t) { return t.tag == ct; });
    if (same != tags.end() && same->info.key_expr == ct->key_expression() &&
        same->info.for_expr == ct->for_expression() && same->info.unique == ct->unique() &&
        same->info.descending == ct->descending()) {
      next.push_back(std::move(*same));
    } else {
      next.push_back(Describe(ct, fields, path));
    }
  }
  bool changed = next.size() != tags.size();
  for (size_t i = 0; !changed && i < next.size(); ++i) changed = next[i].tag != tags[i].tag;
  tags = std::move(next);
  if (changed) InvalidateCursors();
}

Status Table::Rep::CheckTagsUsable() const {
  for (const TagState& t : tags) {
    if (!t.usable.ok()) return t.usable;
  }
  return Status::Ok();
}

Status Table::Rep::BuildTag(const std::string& name, const Expression& key,
                            const Expression* for_expr, const std::string& for_text, bool unique,
                            bool descending) {
  XBASE_RETURN_IF_ERROR(CommitHeld());
  XBASE_RETURN_IF_ERROR(OpenIndex(true));
  // The rows are read under the index lock: no commit changes them meanwhile.
  CdxFile::Batch batch(cdx.get());
  XBASE_RETURN_IF_ERROR(batch.status());
  CdxKeyList keys(key.key_length());
  std::string k;
  XBASE_RETURN_IF_ERROR(ScanRows([&](uint32_t recno, const char* rec) {
    if (!IsLive(rec)) return Status::Ok();
    RecordView v = View(rec);
    if (for_expr && !for_expr->EvaluateLogical(v)) return Status::Ok();
    key.EvaluateKey(v, &k);
    keys.Add(k, recno);
    return Status::Ok();
  }));
  CdxTagSpec tag_def;
  tag_def.name = name;
  tag_def.key_expression = key.text();
  tag_def.for_expression = for_text;
  tag_def.key_length = key.key_length();
  tag_def.unique = unique;
  tag_def.descending = descending;
  tag_def.pad_byte = uint8_t(KeyPadByte(key.type()));
  CdxTag* ct = nullptr;
  XBASE_RETURN_IF_ERROR(cdx->AddTag(tag_def, keys, &ct));
  XBASE_RETURN_IF_ERROR(batch.Commit());
  // A replaced tag keeps its object: describe it afresh.
  tags.erase(
      std::remove_if(tags.begin(), tags.end(), [ct](const TagState& t) { return t.tag == ct; }),
      tags.end());
  SyncTags();
  InvalidateCursors();
  return Status::Ok();
}

Status Table::Rep::FollowIndex() {
  if (!cdx) {
    // Another handle may have made the index since we looked: the header flag
    // turns on. (A flag that was on while the file was missing is no news.)
    uint8_t flags = 0;
    XBASE_RETURN_IF_ERROR(dbf->ReadExact(28, &flags, 1));
    const bool was = index_flag_seen;
    index_flag_seen = (flags & dbf::kFlagCdx) != 0;
    if (!index_flag_seen || was) return Status::Ok();
    return OpenIndex(false);
  }
  XBASE_RETURN_IF_ERROR(cdx->Reload());
  SyncTags();
  return Status::Ok();
}

Status Table::Rep::KeyChanges(uint32_t recno, const char* before, const char* after) {
  std::string old_key, new_key;
  for (const TagState& t : tags) {
    XBASE_RETURN_IF_ERROR(t.usable);
    const bool old_in = before && IsLive(before) && t.Includes(View(before));
    const bool new_in = after && IsLive(after) && t.Includes(View(after));
    if (old_in) t.key.EvaluateKey(View(before), &old_key);
    if (new_in) t.key.EvaluateKey(View(after), &new_key);
    if (old_in && new_in && old_key == new_key) continue;
    if (old_in) {
      bool removed = false;
      XBASE_RETURN_IF_ERROR(cdx->Remove(t.tag, old_key, recno, &removed));
      if (removed && t.info.unique) XBASE_RETURN_IF_ERROR(RefillUnique(t, old_key, recno));
    }
    if (new_in) XBASE_RETURN_IF_ERROR(cdx->Insert(t.tag, new_key, recno));
  }
  return Status::Ok();
}

Status Table::Rep::RefillUnique(const TagState& t, const std::string& key, uint32_t except) {
  std::string k;
  uint32_t found = 0;
  XBASE_RETURN_IF_ERROR(ScanRows([&](uint32_t recno, const char* rec) {
    if (found || recno == except || !IsLive(rec) || !t.Includes(View(rec))) return Status::Ok();
    t.key.EvaluateKey(View(rec), &k);
    if (k == key) found = recno;
    return Status::Ok();
  }));
  if (found == 0) return Status::Ok();
  return cdx->Insert(t.tag, key, found);
}

}  // namespace xbase
