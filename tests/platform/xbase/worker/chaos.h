// The table that several processes change at random in the crash and
// concurrency tests (xbase_worker chaos), and what each of its rows implies:
// the memo it carries and its key in every tag. Shared by the worker and the
// tests that check the table afterwards.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "xbase/xbase.h"

namespace xbase::chaos {

inline constexpr char kTable[] = "CHAOS.DBF";
inline constexpr char kFields[] =
    "EMP_HID,Numeric,10,0;TRANS_HID,Numeric,10,0;START_DATE,Date;TAKEN,Char,1;"
    "SIGNATURE,Char,24;COMMENTS,Memo;";

struct TagDef {
  const char* name;
  const char* expr;
  TagOptions options;
  bool text;  // a character key (else an 8-byte number key)
};

inline const std::vector<TagDef>& Tags() {
  static const std::vector<TagDef> tags = {
      {"EMP_HID", "STR(EMP_HID,10)+DTOS(START_DATE)", {}, true},
      {"TRANS", "TRANS_HID", {}, false},
      {"SIGNATURE", "UPPER(SIGNATURE)", {}, true},
      {"TAKEN", "DTOS(START_DATE)", {false, true, "TAKEN = 'Y'"}, true},
      {"UEMP", "EMP_HID", {true, false, ""}, false},
  };
  return tags;
}

struct Row {
  long emp = 0;
  long trans = 0;
  int32_t start = 0;  // Julian day
  bool taken = false;
  std::string sig;
};

// The memo a row carries follows from its other fields (none for a third).
inline std::string MemoOf(const Row& r) {
  if (r.trans % 3 == 0) return std::string();
  return std::string(size_t(20 + r.trans % 300), char('a' + r.trans % 26)) + "|" + r.sig;
}

inline Row RandomRow(std::mt19937& rng, const std::string& who) {
  Row r;
  r.emp = long(1 + rng() % 40);
  r.trans = long(1 + rng() % 100000);
  r.start = JulianDay(2020, 1, 1) + int32_t(rng() % 1500);
  r.taken = rng() % 2 == 0;
  r.sig = who + "-" + std::to_string(rng() % 1000000);
  return r;
}

inline Status Put(Cursor& c, const Row& r) {
  XBASE_RETURN_IF_ERROR(c.SetNumber("EMP_HID", double(r.emp)));
  XBASE_RETURN_IF_ERROR(c.SetNumber("TRANS_HID", double(r.trans)));
  XBASE_RETURN_IF_ERROR(c.SetDate("START_DATE", r.start));
  XBASE_RETURN_IF_ERROR(c.SetString("TAKEN", r.taken ? "Y" : "N"));
  XBASE_RETURN_IF_ERROR(c.SetString("SIGNATURE", r.sig));
  return c.SetMemo("COMMENTS", MemoOf(r));
}

inline Row Get(const Cursor& c) {
  Row r;
  r.emp = long(c.GetNumber("EMP_HID"));
  r.trans = long(c.GetNumber("TRANS_HID"));
  r.start = c.GetDate("START_DATE");
  r.taken = c.GetString("TAKEN") == "Y";
  r.sig = c.GetString("SIGNATURE");
  return r;
}

// A new empty table with the tags in `dir`.
inline Status Create(const std::string& dir) {
  std::vector<FieldDef> fields;
  XBASE_RETURN_IF_ERROR(ParseFieldList(kFields, &fields));
  XBASE_RETURN_IF_ERROR(Table::Create(dir + "/" + kTable, fields));
  std::unique_ptr<Table> t;
  XBASE_RETURN_IF_ERROR(Table::Open(dir + "/" + kTable, OpenMode::kExclusive, &t));
  for (const TagDef& tag : Tags())
    XBASE_RETURN_IF_ERROR(t->AddTag(tag.name, tag.expr, tag.options));
  return Status::Ok();
}

// One random change through `c` (natural order): half appends, the rest
// edits and deletes of a random row. A row locked by someone else, or gone
// (deleted, or an append a killed writer left half done and another process
// undid), is left alone.
inline Status RandomChange(Table& t, Cursor& c, std::mt19937& rng, const std::string& who) {
  uint32_t count = 0;
  XBASE_RETURN_IF_ERROR(t.RecordCount(&count));
  const int op = int(rng() % 10);
  if (count == 0 || op < 5) {
    XBASE_RETURN_IF_ERROR(c.Append());
    XBASE_RETURN_IF_ERROR(Put(c, RandomRow(rng, who)));
    return c.Post();
  }
  XBASE_RETURN_IF_ERROR(c.Go(1 + uint32_t(rng() % count)));
  if (c.Eof()) return Status::Ok();
  Status s = op < 8 ? c.Edit() : c.Delete();
  if (s.code() == ErrorCode::kRecordLocked || s.code() == ErrorCode::kWrongState)
    return Status::Ok();
  if (!s.ok() || op >= 8) return s;
  Row r = Get(c);
  Row fresh = RandomRow(rng, who);
  r.start = fresh.start;
  r.taken = fresh.taken;
  r.sig = fresh.sig;
  if (rng() % 3 == 0) r.emp = fresh.emp;
  XBASE_RETURN_IF_ERROR(Put(c, r));
  s = c.Post();
  if (s.code() != ErrorCode::kWrongState) return s;
  return c.Cancel();
}

}  // namespace xbase::chaos
