// What the engine's failure and crash tests share: the table of rows they
// write (memos, blank dates, repeated numbers, deleted rows), reading a file
// whole, and running one of the independent readers of peers/.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "xbase/xbase.h"

namespace xbase::test {

constexpr int kMemoBlock = 64;

struct Row {
  std::string name;
  int num = 0;
  int32_t born = 0;  // Julian day, 0 blank
  std::string notes;
  bool deleted = false;
};

// 24 rows: mixed-case names out of record order, repeated numbers (for the
// unique tag), blank dates, memos empty, short and several blocks long, six
// deleted rows (the last one among them).
inline std::vector<Row> TheRows() {
  static const char* const kNames[] = {"smith", "Jones", "ADAMS", "baker", "Young", "clark"};
  std::vector<Row> rows;
  for (int i = 0; i < 24; ++i) {
    Row r;
    r.name = std::string(kNames[i % 6]) + " " + std::to_string(90 - i);
    r.num = (i * 5) % 9;
    r.born = i % 5 == 4 ? 0 : JulianDay(1960 + (i * 7) % 40, 1 + i % 12, 1 + (i * 3) % 28);
    if (i % 4 != 3) r.notes = std::string(size_t(20 + (i * 53) % 300), char('a' + i));
    r.deleted = i == 2 || i == 5 || i == 6 || i == 11 || i == 17 || i == 23;
    rows.push_back(r);
  }
  return rows;
}

// Makes the rows' table at `path` (NAME C 20, NUM N 6, BORN D, NOTES M in
// kMemoBlock blocks), empty, and opens it in `mode` with `tags` added.
template <class Tags>
void CreateRowsTable(const std::string& path, OpenMode mode, const Tags& tags,
                     std::unique_ptr<Table>* table) {
  std::vector<FieldDef> fields;
  ASSERT_TRUE(ParseFieldList("NAME,Char,20;NUM,Numeric,6,0;BORN,Date;NOTES,Memo;", &fields).ok());
  CreateOptions co;
  co.memo_block_size = kMemoBlock;
  ASSERT_TRUE(Table::Create(path, fields, co).ok());
  ASSERT_TRUE(Table::Open(path, mode, table).ok());
  for (const auto& tag : tags) ASSERT_TRUE((*table)->AddTag(tag.name, tag.key, tag.options).ok());
}

// Deletes the rows of `rows` marked deleted, written in order through `c`.
inline void DeleteMarkedRows(Cursor& c, const std::vector<Row>& rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].deleted) continue;
    ASSERT_TRUE(c.Go(uint32_t(i + 1)).ok());
    ASSERT_TRUE(c.Delete().ok());
  }
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs peers/`args` (a reader and its arguments); its output, stderr included.
inline std::string RunPeer(const std::string& args) {
  std::string out;
  FILE* p = popen((std::string(XBASE_PEERS) + "/" + args + " 2>&1").c_str(), "r");
  if (!p) return "cannot run " + args;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  int rc = pclose(p);
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << args << "\n" << out;
  return out;
}

}  // namespace xbase::test
