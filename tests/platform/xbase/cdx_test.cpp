/*
 * Exercises the index file layer from bulk builds down to damaged bytes, comparing every result
 * with a std::set of (key, record number) pairs that orders entries as the tag should. The base
 * fixture gives each test a new file in its own temporary directory. Build writes a model into a
 * tag, ExpectContents and ExpectSeeks compare the two, and Reopen shows what really reached the
 * disk. A derived fixture puts a second opener on the same path, so that one side writes while the
 * other reads. The last tests edit the raw bytes between closing and reopening the file.
 */
#include "xbase/internal/cdx.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "xbase/internal/cdx_node.h"
#include "xbase/internal/coding.h"

namespace xbase {
namespace {

using Entry = std::pair<std::string, uint32_t>;
using Model = std::set<Entry>;  // (key, recno) pairs are unique: a set is the multiset of keys

// Fits text to a tag's key length, since the calls take full-length keys only: CKey("K15005", 8)
// appends two blanks. Longer text would be cut off at the end.
std::string CKey(std::string s, int len) {
  s.resize(static_cast<size_t>(len), ' ');
  return s;
}

// cdx_ works on file_ through a raw pointer, so wherever both are closed cdx_ goes first.
class CdxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so the template has to be a writable array.
    char tmpl[] = "/tmp/cdx_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/T.CDX";
    ASSERT_TRUE(Env::Default()->Create(path_, &file_).ok());
    ASSERT_TRUE(CdxFile::Create(Env::Default(), file_.get(), &cdx_).ok());
  }
  void TearDown() override {
    cdx_.reset();
    file_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Keys enter the list in the model's order, by key and then by record number. The key expression
  // is only a label here, as the keys are handed over ready made. Building under a name that
  // exists replaces that tag's contents.
  CdxTag* Build(const std::string& name, int kl, const Model& m, bool unique = false,
                uint8_t pad = ' ') {
    CdxKeyList keys(kl);
    for (const auto& [k, r] : m) keys.Add(k, r);
    CdxTagSpec tag_def{name, "EXPR_" + name, "", kl, unique, false, pad};
    CdxTag* tag = nullptr;
    Status s = cdx_->AddTag(tag_def, keys, &tag);
    EXPECT_TRUE(s.ok()) << s.ToString();
    return tag;
  }

  // Closes and reopens the file, returning the tag of that name.
  CdxTag* Reopen(const std::string& name, uint8_t pad = ' ') {
    // Tag pointers taken before this call must not be used afterwards, so callers take the
    // returned one. The pad byte is set again by hand after opening, which is why numeric tags
    // have to pass 0 here as they did to Build.
    cdx_.reset();
    file_.reset();
    EXPECT_TRUE(Env::Default()->Open(path_, true, &file_).ok());
    Status s = CdxFile::Open(Env::Default(), file_.get(), &cdx_);
    EXPECT_TRUE(s.ok()) << s.ToString();
    if (!s.ok()) return nullptr;
    CdxTag* tag = cdx_->FindTag(name);
    if (tag != nullptr) tag->set_pad_byte(pad);
    return tag;
  }

  std::vector<uint8_t> ReadAll() {
    std::ifstream in(path_, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // Replaces the whole file. Callers close file_ first and open the path again afterwards, so that
  // no open handle holds on to the old contents.
  void WriteAll(const std::vector<uint8_t>& bytes) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  std::string dir_, path_;
  std::unique_ptr<File> file_;
  std::unique_ptr<CdxFile> cdx_;
};

// Walks the whole tag forward and backward and checks both against the model
// and the tree's own invariants.
void ExpectContents(CdxFile* cdx, CdxTag* tag, const Model& m) {
  // The set's order is the expected order: std::string compares bytes as unsigned values, and
  // equal keys fall back to the record number.
  std::vector<Entry> want(m.begin(), m.end());
  std::vector<Entry> fwd, back;
  CdxIterator it(cdx, tag);
  ASSERT_TRUE(it.First().ok());
  // The bound lets a walk run one entry past the expected count and then stops it. With three
  // entries wanted, a walk that goes in circles ends at four and fails the size comparison instead
  // of hanging.
  while (it.valid() && fwd.size() <= want.size()) {
    fwd.emplace_back(std::string(it.key()), it.recno());
    ASSERT_TRUE(it.Next().ok());
  }
  ASSERT_TRUE(it.Last().ok());
  while (it.valid() && back.size() <= want.size()) {
    back.emplace_back(std::string(it.key()), it.recno());
    ASSERT_TRUE(it.Prev().ok());
  }
  std::reverse(back.begin(), back.end());
  ASSERT_EQ(fwd.size(), want.size());
  EXPECT_TRUE(fwd == want) << "forward walk differs";
  EXPECT_TRUE(back == want) << "backward walk differs";
  // The walks compare entries only; Check goes over the tree itself and must count the same number
  // of entries.
  size_t n = 0;
  Status s = cdx->Check(tag, &n);
  EXPECT_TRUE(s.ok()) << s.ToString();
  EXPECT_EQ(n, m.size());
}

// Seeks of both kinds at `probes` and at the model's own entries.
void ExpectSeeks(CdxFile* cdx, CdxTag* tag, const Model& m, const std::vector<Entry>& probes) {
  // A seek compares the pair of key and record number, so SeekGE matches lower_bound and SeekLE
  // the entry before upper_bound. With D/2 and D/9 in the tag, a probe of D/3 gives D/9 for the
  // first and D/2 for the second.
  CdxIterator it(cdx, tag);
  for (const Entry& p : probes) {
    ASSERT_TRUE(it.SeekGE(p.first, p.second).ok());
    auto ge = m.lower_bound(p);
    ASSERT_EQ(it.valid(), ge != m.end()) << "SeekGE " << p.first << "/" << p.second;
    if (it.valid()) {
      EXPECT_EQ(Entry(std::string(it.key()), it.recno()), *ge);
    }
    ASSERT_TRUE(it.SeekLE(p.first, p.second).ok());
    auto le = m.upper_bound(p);
    // When upper_bound is the very first entry, nothing is less than or equal to the probe and the
    // iterator has to end up invalid.
    ASSERT_EQ(it.valid(), le != m.begin()) << "SeekLE " << p.first << "/" << p.second;
    if (it.valid()) {
      EXPECT_EQ(Entry(std::string(it.key()), it.recno()), *std::prev(le));
    }
  }
}

// ------------------------------------------------------------ bulk build

struct BuildCase {
  const char* name;
  int key_length;
  uint8_t pad;
  size_t count;
  // The makers share one signature so they fit a plain function pointer; each leaves out the names
  // of arguments it does not use.
  std::string (*make)(std::mt19937& rng, size_t i, int kl);
};

// The text is 1 to kl letters long. At key length 1 only 26 different keys exist, so 5000 entries
// form long runs of duplicates.
std::string RandomText(std::mt19937& rng, size_t, int kl) {
  std::string s(static_cast<size_t>(1 + rng() % kl), ' ');
  for (char& c : s) c = static_cast<char>('A' + rng() % 26);
  return CKey(s, kl);
}
// The first 16 bytes are the same in every key and at least 19 of the 40 are trailing blanks, so
// neighbouring keys differ in just a few digits.
std::string LongPrefix(std::mt19937& rng, size_t, int kl) {
  return CKey("CUSTOMER NUMBER " + std::to_string(rng() % 100000), kl);
}
// With one key for all entries, the record number alone decides order and position.
std::string AllEqual(std::mt19937&, size_t, int kl) { return CKey("SAME", kl); }
std::string AllBlank(std::mt19937&, size_t, int kl) { return CKey("", kl); }
// Gives values from -25000 to 24999.75 in quarter steps, so negative numbers and fractions must
// sort correctly in their encoded 8-byte form.
std::string Number(std::mt19937& rng, size_t, int) {
  return coding::EncodeNumberKey((static_cast<double>(rng() % 200000) - 100000) / 4);
}
// Any byte value can occur, including 0 and 0xFF, so a comparison that took bytes as signed would
// misplace keys. Random bytes also leave hardly any shared prefix.
std::string Binary(std::mt19937& rng, size_t, int kl) {
  std::string s(static_cast<size_t>(kl), '\0');
  for (char& c : s) c = static_cast<char>(rng() % 256);
  return s;
}

// Text tags are padded with blanks and the numeric one with zero bytes. 240 is the longest key
// accepted: BadArgumentsAreRefused has 241 turned down.
const BuildCase kBuildCases[] = {
    {"text", 20, ' ', 30000, RandomText},   {"prefix", 40, ' ', 30000, LongPrefix},
    {"equal", 30, ' ', 20000, AllEqual},    {"blank", 12, ' ', 20000, AllBlank},
    {"numbers", 8, 0, 30000, Number},       {"widest", 240, ' ', 3000, Binary},
    {"one_byte", 1, ' ', 5000, RandomText},
};

TEST_F(CdxTest, BuildThenScanSeekAndReopen) {
  // The cases share one file, so each tag is built next to those of the earlier cases.
  for (const BuildCase& c : kBuildCases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(7);
    Model m;
    // Record numbers are shuffled so the build has to sort them too.
    std::vector<uint32_t> recnos(c.count);
    for (size_t i = 0; i < c.count; ++i) recnos[i] = static_cast<uint32_t>(i + 1);
    std::shuffle(recnos.begin(), recnos.end(), rng);
    // Each record number is used once, so no pair repeats and the model ends up with exactly
    // c.count entries, even when all keys are equal.
    for (size_t i = 0; i < c.count; ++i) m.emplace(c.make(rng, i, c.key_length), recnos[i]);
    CdxTag* tag = Build(c.name, c.key_length, m, false, c.pad);
    ASSERT_NE(tag, nullptr);
    ExpectContents(cdx_.get(), tag, m);
    std::vector<Entry> probes;
    // Record numbers run up to 39999, past those in the tag, so the probes mostly fall between
    // entries.
    for (int i = 0; i < 200; ++i) probes.emplace_back(c.make(rng, 0, c.key_length), rng() % 40000);
    // The two extreme probes test the ends: lowest bytes with record 0, and highest bytes with the
    // highest record number.
    probes.emplace_back(std::string(size_t(c.key_length), '\0'), 0);
    probes.emplace_back(std::string(size_t(c.key_length), '\xFF'), 0xFFFFFFFF);
    ExpectSeeks(cdx_.get(), tag, m, probes);
    tag = Reopen(c.name, c.pad);
    ASSERT_NE(tag, nullptr);
    ExpectContents(cdx_.get(), tag, m);
  }
}

// Record number 0 stands before all duplicates of a key and 0xFFFFFFFF after them, which is how a
// caller reaches the first or last entry of a key.
TEST_F(CdxTest, SeekEdgesOnSmallTag) {
  const Model m = {{"B  ", 4}, {"D  ", 2}, {"D  ", 9}, {"F  ", 1}};
  CdxTag* tag = Build("SMALL", 3, m);
  CdxIterator it(cdx_.get(), tag);
  // For a search by prefix the rest of the key is filled up: zero bytes sort below the padding
  // blanks and 0xFF bytes above them, so the two probes enclose everything that starts with D.
  struct Case {
    bool ge;
    std::string key;
    uint32_t recno;
    bool valid;
    Entry want;
  } cases[] = {
      {true, "A  ", 0, true, {"B  ", 4}},  // before the first key
      {true, "D  ", 0, true, {"D  ", 2}},  // first of the duplicates
      {true, "D  ", 3, true, {"D  ", 9}},  // between duplicates
      {true, "G  ", 0, false, {}},         // after the last key
      {false, "D  ", 0xFFFFFFFF, true, {"D  ", 9}},
      {false, "A  ", 0xFFFFFFFF, false, {}},
      {false, "Z  ", 0, true, {"F  ", 1}},
      {true, std::string("D\0\0", 3), 0, true, {"D  ", 2}},                // prefix, lowest
      {false, std::string("D\xFF\xFF", 3), 0xFFFFFFFF, true, {"D  ", 9}},  // prefix, highest
  };
  for (const Case& c : cases) {
    // The same iterator serves all cases, so a seek must also work from the invalid position that
    // the previous case may have left.
    ASSERT_TRUE((c.ge ? it.SeekGE(c.key, c.recno) : it.SeekLE(c.key, c.recno)).ok());
    ASSERT_EQ(it.valid(), c.valid) << c.key;
    if (c.valid) {
      EXPECT_EQ(Entry(std::string(it.key()), it.recno()), c.want) << c.key;
    }
  }
  // Moving off either end leaves the iterator invalid, and it stays so.
  ASSERT_TRUE(it.Last().ok());
  ASSERT_TRUE(it.Next().ok());
  EXPECT_FALSE(it.valid());
  ASSERT_TRUE(it.Next().ok());
  EXPECT_FALSE(it.valid());
  ASSERT_TRUE(it.First().ok());
  ASSERT_TRUE(it.Prev().ok());
  EXPECT_FALSE(it.valid());
}

// ------------------------------------------------------------ live changes

struct RandomCase {
  const char* name;
  int key_length;
  uint8_t pad;
  bool numeric;
  bool exclusive;  // no version checks or read locks
};

// Applies the same random operations to the tag and to the model. The fixed seed makes a failing
// run repeatable.
TEST_F(CdxTest, RandomInsertsAndRemovesMatchModel) {
  const RandomCase cases[] = {{"text", 14, ' ', false, false}, {"num", 8, 0, true, true}};
  for (const RandomCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(12345);
    // Numeric keys take 3000 values from -1500 to 1499; text keys take at most 1400, being 700
    // numbers with or without the suffix. So few keys for thousands of entries ensure many
    // duplicates.
    auto key = [&] {
      if (c.numeric) return coding::EncodeNumberKey(static_cast<double>(rng() % 3000) - 1500);
      // Few distinct keys, many shared prefixes and trailing blanks.
      std::string s = "K" + std::to_string(rng() % 700);
      if (rng() % 3 == 0) s += "-SUFFIX";
      return CKey(s, c.key_length);
    };
    Model m;
    // The model is still empty here, so the tag grows from nothing through inserts alone.
    CdxTag* tag = Build(c.name, c.key_length, m, false, c.pad);
    ASSERT_NE(tag, nullptr);
    // The setting belongs to this CdxFile object, so each case makes it again after the previous
    // case's Reopen.
    cdx_->set_exclusive(c.exclusive);
    // Phases: grow, shrink to almost nothing (emptied leaves, root collapse), grow again.
    const int phases[][2] = {{9000, 80}, {9000, 10}, {6000, 75}};
    // Counts batches, not single changes, and runs on through the phases; it sets how often the
    // costly full comparison is made.
    int step = 0;
    for (const auto& phase : phases) {
      // Each phase gives a number of changes and the percentage of inserts. The first makes about
      // 7200 inserts and 1800 removes; the second about 900 and 8100, enough to empty the tag. The
      // inner loop advances i, so a phase may overrun by up to 19 changes.
      for (int i = 0; i < phase[0]; ++step) {
        CdxFile::Batch batch(cdx_.get());
        ASSERT_TRUE(batch.status().ok());
        for (int n = 1 + static_cast<int>(rng() % 20); n > 0; --n, ++i) {
          // An empty model forces an insert, as there is nothing to pick for removal and rng() %
          // m.size() would divide by zero.
          if (static_cast<int>(rng() % 100) < phase[1] || m.empty()) {
            Entry e{key(), 1 + static_cast<uint32_t>(rng() % 100000)};
            bool added;
            ASSERT_TRUE(cdx_->Insert(tag, e.first, e.second, &added).ok());
            // A pair that is already present must be reported as not added, just as the set
            // reports it.
            EXPECT_EQ(added, m.insert(e).second);
          } else {
            auto at = m.begin();
            std::advance(at, rng() % m.size());
            // Inserted record numbers end at 100000, so 999999 is never in the tag and its removal
            // must succeed with removed set to false.
            Entry e = rng() % 10 == 0 ? Entry{key(), 999999} : *at;  // sometimes absent
            bool removed;
            ASSERT_TRUE(cdx_->Remove(tag, e.first, e.second, &removed).ok());
            EXPECT_EQ(removed, m.erase(e) == 1);
          }
        }
        // The comparison comes after the commit, so it sees complete batches only.
        ASSERT_TRUE(batch.Commit().ok());
        if (step % 40 == 0) {
          ExpectContents(cdx_.get(), tag, m);
          std::vector<Entry> probes;
          for (int p = 0; p < 30; ++p) probes.emplace_back(key(), rng() % 100000);
          ExpectSeeks(cdx_.get(), tag, m, probes);
        }
      }
      ExpectContents(cdx_.get(), tag, m);
    }
    tag = Reopen(c.name, c.pad);
    ASSERT_NE(tag, nullptr);
    ExpectContents(cdx_.get(), tag, m);
  }
}

TEST_F(CdxTest, FreedPagesAreReused) {
  Model m;
  for (uint32_t i = 1; i <= 20000; ++i)
    m.emplace(CKey("NAME" + std::to_string(i * 7919 % 20000), 20), i);
  // The 20000 names are all different because 7919 and 20000 have no common factor; the
  // multiplication just scatters them over the record numbers.
  CdxTag* tag = Build("NAMES", 20, m);
  uint64_t full = 0;
  ASSERT_TRUE(file_->Size(&full).ok());
  // Emptying by removes frees the leaves; inserting everything again reuses them.
  for (const auto& [k, r] : m) ASSERT_TRUE(cdx_->Remove(tag, k, r).ok());
  // A tag without entries must still walk, seek and pass Check.
  ExpectContents(cdx_.get(), tag, {});
  for (const auto& [k, r] : m) ASSERT_TRUE(cdx_->Insert(tag, k, r).ok());
  ExpectContents(cdx_.get(), tag, m);
  uint64_t after_churn = 0;
  ASSERT_TRUE(file_->Size(&after_churn).ok());
  // Live inserts leave leaves half full: at most about twice the packed size.
  EXPECT_LE(after_churn, 2 * full + 4096);
  // Rebuilding or dropping and re-adding the tag takes no new pages.
  tag = Build("NAMES", 20, m);
  // The name is given in lower case on purpose, since tag names match in either case. The old tag
  // pointer is dropped and taken anew from Build.
  ASSERT_TRUE(cdx_->RemoveTag("names").ok());
  tag = Build("NAMES", 20, m);
  uint64_t rebuilt = 0;
  ASSERT_TRUE(file_->Size(&rebuilt).ok());
  EXPECT_LE(rebuilt, after_churn + cdx::kHeaderSize);  // a new tag header comes from the end
  ExpectContents(cdx_.get(), tag, m);
}

TEST_F(CdxTest, UniqueTagKeepsOneEntryPerKey) {
  // The list holds duplicates in no order. The build keeps the lowest record number of each key: 3
  // out of 9 and 3 for AAAA, 2 out of 5 and 2 for BBBB.
  CdxKeyList keys(4);
  keys.Add("BBBB", 5);
  keys.Add("AAAA", 9);
  keys.Add("BBBB", 2);
  keys.Add("AAAA", 3);
  keys.Add("CCCC", 1);
  CdxTag* tag = nullptr;
  ASSERT_TRUE(cdx_->AddTag({"UNQ", "CODE", "", 4, true, false, ' '}, keys, &tag).ok());
  ExpectContents(cdx_.get(), tag, {{"AAAA", 3}, {"BBBB", 2}, {"CCCC", 1}});
  // Starts as true so that the false expected below must have come from Insert.
  bool added = true;
  // Unlike the build, a live insert does not prefer the lower record number: record 1 is refused
  // while record 2 holds the key. Once 2 is removed, 7 can take its place.
  ASSERT_TRUE(cdx_->Insert(tag, "BBBB", 1, &added).ok());
  EXPECT_FALSE(added);
  ASSERT_TRUE(cdx_->Remove(tag, "BBBB", 2).ok());
  ASSERT_TRUE(cdx_->Insert(tag, "BBBB", 7, &added).ok());
  EXPECT_TRUE(added);
  tag = Reopen("UNQ");
  ASSERT_NE(tag, nullptr);
  EXPECT_TRUE(tag->unique());
  ExpectContents(cdx_.get(), tag, {{"AAAA", 3}, {"BBBB", 7}, {"CCCC", 1}});
}

// ------------------------------------------------------------ tag directory

TEST_F(CdxTest, TagListSurvivesReopen) {
  // Empty lists are enough here, as only the tags' definitions are compared; each list's key
  // length has to agree with its spec.
  CdxKeyList empty8(8), empty30(30);
  ASSERT_TRUE(cdx_->AddTag({"name", "UPPER(NAME)", "", 30, false, false, ' '}, empty30).ok());
  ASSERT_TRUE(cdx_->AddTag({"Hired", "HIRED", "!DELETED()", 8, false, true, 0}, empty8).ok());
  ASSERT_TRUE(cdx_->AddTag({"ID", "ID", "", 8, true, false, 0}, empty8).ok());
  ASSERT_TRUE(cdx_->AddTag({"GONE", "X", "", 8, false, false, 0}, empty8).ok());
  ASSERT_TRUE(cdx_->RemoveTag("gone").ok());
  Reopen("ID");
  ASSERT_EQ(cdx_->tag_count(), 3u);
  EXPECT_EQ(cdx_->tag(0)->name(), "HIRED");  // directory order is name order
  EXPECT_EQ(cdx_->tag(1)->name(), "ID");
  EXPECT_EQ(cdx_->tag(2)->name(), "NAME");
  CdxTag* hired = nullptr;
  // GetTag reports an unknown name as an error status, while FindTag returns the tag directly.
  ASSERT_TRUE(cdx_->GetTag("hIrEd", &hired).ok());
  EXPECT_EQ(hired->key_expression(), "HIRED");
  EXPECT_EQ(hired->for_expression(), "!DELETED()");
  EXPECT_EQ(hired->key_length(), 8);
  EXPECT_TRUE(hired->descending());
  EXPECT_FALSE(hired->unique());
  CdxTag* name = cdx_->FindTag("NAME");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->key_expression(), "UPPER(NAME)");
  EXPECT_EQ(name->for_expression(), "");
  EXPECT_FALSE(name->descending());
  EXPECT_TRUE(cdx_->FindTag("ID")->unique());
  CdxTag* none = nullptr;
  EXPECT_EQ(cdx_->GetTag("GONE", &none).code(), ErrorCode::kIndexOrder);
  EXPECT_EQ(cdx_->RemoveTag("GONE").code(), ErrorCode::kIndexOrder);
}

TEST_F(CdxTest, ClearTagsEmptiesEveryTag) {
  Model a, b;
  for (uint32_t i = 1; i <= 5000; ++i) {
    a.emplace(CKey(std::to_string(i), 10), i);
    b.emplace(coding::EncodeNumberKey(i), i);
  }
  CdxTag* ta = Build("A", 10, a);
  CdxTag* tb = Build("B", 8, b, false, 0);
  // Only the entries go: the tag definitions stay, and the pointers ta and tb remain usable.
  ASSERT_TRUE(cdx_->ClearTags().ok());
  ExpectContents(cdx_.get(), ta, {});
  ExpectContents(cdx_.get(), tb, {});
  ASSERT_TRUE(cdx_->Insert(ta, CKey("X", 10), 1).ok());
  ta = Reopen("A");
  ExpectContents(cdx_.get(), ta, {{CKey("X", 10), 1}});
  ExpectContents(cdx_.get(), cdx_->FindTag("B"), {});
}

TEST_F(CdxTest, BadArgumentsAreRefused) {
  CdxKeyList keys(4);
  CdxTag* tag = nullptr;
  ASSERT_TRUE(cdx_->AddTag({"T", "X", "", 4, false, false, ' '}, keys, &tag).ok());
  EXPECT_EQ(cdx_->Insert(tag, "ABC", 1).code(), ErrorCode::kInvalidArgument);
  EXPECT_EQ(cdx_->Remove(tag, "ABCDE", 1).code(), ErrorCode::kInvalidArgument);
  CdxIterator it(cdx_.get(), tag);
  // Seeks do not accept a short key as a prefix; the caller has to fill it to full length, as
  // SeekEdgesOnSmallTag does.
  EXPECT_EQ(it.SeekGE("AB", 0).code(), ErrorCode::kInvalidArgument);
  // Each spec breaks one rule: a name of 11 characters, an empty name, a blank inside the name, a
  // key over 240 bytes, and an expression that is too long.
  const CdxTagSpec bad_defs[] = {
      {"ELEVENCHARS", "X", "", 4, false, false, ' '},
      {"", "X", "", 4, false, false, ' '},
      {"A B", "X", "", 4, false, false, ' '},
      {"T2", "X", "", 241, false, false, ' '},
      {"T3", std::string(600, 'X'), "", 4, false, false, ' '},
  };
  for (const CdxTagSpec& tag_def : bad_defs) {
    // The list takes the spec's own key length, so a mismatch between the two cannot be the reason
    // for the refusal.
    CdxKeyList k(tag_def.key_length);
    EXPECT_EQ(cdx_->AddTag(tag_def, k).code(), ErrorCode::kInvalidArgument) << tag_def.name;
  }
  CdxKeyList wrong(4);
  wrong.Add("TOOLONG", 1);
  EXPECT_EQ(cdx_->AddTag({"T4", "X", "", 4, false, false, ' '}, wrong).code(),
            ErrorCode::kInvalidArgument);
  // A malformed name is an invalid argument, whereas a well-formed name that does not exist gives
  // kIndexOrder.
  EXPECT_EQ(cdx_->RemoveTag("ELEVENCHARS").code(), ErrorCode::kInvalidArgument);
  EXPECT_EQ(cdx_->tag_count(), 1u);
}

// ------------------------------------------------------------ two openers

class CdxSharedTest : public CdxTest {
 protected:
  // The second opener comes after Build, so it finds tag K as soon as it opens. Entry i has key
  // Key(i) and record number i + 1.
  void SetUp() override {
    CdxTest::SetUp();
    Model m;
    for (uint32_t i = 0; i < 3000; ++i) m.emplace(Key(i), i + 1);
    model_ = m;
    ASSERT_NE(Build("K", 8, m), nullptr);
    ASSERT_TRUE(Env::Default()->Open(path_, true, &file2_).ok());
    ASSERT_TRUE(CdxFile::Open(Env::Default(), file2_.get(), &other_).ok());
    writer_tag_ = cdx_->FindTag("K");
    reader_tag_ = other_->FindTag("K");
    ASSERT_NE(reader_tag_, nullptr);
  }
  void TearDown() override {
    // The second opener closes before the base class removes the directory, again index before
    // file.
    other_.reset();
    file2_.reset();
    CdxTest::TearDown();
  }
  // Keys run from K10000 to K39990, all with five digits, so text order is number order. The steps
  // of 10 leave gaps: K15005 fits between Key(500) and Key(501).
  static std::string Key(uint32_t i) { return CKey("K" + std::to_string(10000 + i * 10), 8); }

  Model model_;
  std::unique_ptr<File> file2_;
  std::unique_ptr<CdxFile> other_;  // stands for another process
  CdxTag* writer_tag_ = nullptr;
  CdxTag* reader_tag_ = nullptr;
};

TEST_F(CdxSharedTest, ReaderSeesChangesAtItsNextMove) {
  CdxIterator it(other_.get(), reader_tag_);
  ASSERT_TRUE(it.SeekGE(Key(500), 0).ok());
  ASSERT_EQ(it.recno(), 501u);
  // An entry inserted right after the reader's position is its next one.
  ASSERT_TRUE(cdx_->Insert(writer_tag_, CKey("K15005", 8), 9001).ok());
  ASSERT_TRUE(it.Next().ok());
  EXPECT_EQ(std::string(it.key()), CKey("K15005", 8));
  // The entry the reader stands on goes: Next moves to its right neighbour...
  ASSERT_TRUE(cdx_->Remove(writer_tag_, CKey("K15005", 8), 9001).ok());
  ASSERT_TRUE(it.Next().ok());
  EXPECT_EQ(it.recno(), 502u);
  // ...and Prev to its left one.
  ASSERT_TRUE(cdx_->Remove(writer_tag_, Key(501), 502).ok());
  ASSERT_TRUE(it.Prev().ok());
  EXPECT_EQ(it.recno(), 501u);
  // Thousands of inserts (many splits) elsewhere: a full walk sees them all.
  model_.erase({Key(501), 502});
  {
    CdxFile::Batch batch(cdx_.get());
    for (uint32_t i = 0; i < 3000; ++i) {
      // Each new key falls right behind an original one, so the inserts reach every part of the
      // tag and about double it.
      Entry e{CKey("K" + std::to_string(10000 + i * 10 + 5), 8), 5000 + i};
      ASSERT_TRUE(cdx_->Insert(writer_tag_, e.first, e.second).ok());
      model_.insert(e);
    }
    ASSERT_TRUE(batch.Commit().ok());
  }
  other_->set_cache_limit(8 << 10);  // the walk keeps dropping its caches
  ExpectContents(other_.get(), reader_tag_, model_);
}

TEST_F(CdxSharedTest, IteratorFollowsChangesOfItsOwnFile) {
  CdxIterator it(cdx_.get(), writer_tag_);
  ASSERT_TRUE(it.SeekGE(Key(100), 0).ok());
  ASSERT_TRUE(cdx_->Remove(writer_tag_, Key(100), 101).ok());  // the current entry
  ASSERT_TRUE(it.Next().ok());
  EXPECT_EQ(it.recno(), 102u);
  // Enough inserts right after the position to split its leaf many times.
  for (uint32_t i = 0; i < 400; ++i) {
    // Record numbers fall from 9000 to 8601 under one key, so each new entry lands directly behind
    // the iterator's entry 102 and ahead of those added before it. Next must therefore give 8601,
    // the last one inserted.
    ASSERT_TRUE(cdx_->Insert(writer_tag_, Key(101), 9000 - i).ok());
  }
  ASSERT_TRUE(it.Next().ok());
  EXPECT_EQ(it.recno(), 8601u);
  ASSERT_TRUE(it.Prev().ok());
  EXPECT_EQ(it.recno(), 102u);
}

TEST_F(CdxSharedTest, ReaderSeesTagsAddedAndRebuilt) {
  CdxIterator it(other_.get(), reader_tag_);
  ASSERT_TRUE(it.First().ok());
  // Rebuilt elsewhere with other contents and another key length.
  Model fresh = {{CKey("NEW", 12), 1}, {CKey("NEWER", 12), 2}};
  Build("K", 12, fresh);
  // The reader's position is an 8-byte key, which has no place among 12-byte keys. The move
  // reports success with an invalid iterator, and the existing tag object takes on the new key
  // length.
  ASSERT_TRUE(it.Next().ok());  // its old key length: the position is gone
  EXPECT_FALSE(it.valid());
  EXPECT_EQ(reader_tag_->key_length(), 12);
  ExpectContents(other_.get(), reader_tag_, fresh);
  // A tag added elsewhere is found by name after a reload.
  Build("LATE", 4, {{"ABCD", 3}});
  CdxTag* late = nullptr;
  ASSERT_TRUE(other_->GetTag("late", &late).ok());
  ExpectContents(other_.get(), late, {{"ABCD", 3}});
  EXPECT_EQ(other_->FindTag("K"), reader_tag_);  // kept objects stay valid
}

// ------------------------------------------------------------ bad files

// Offsets of the leaves (in key order) and of the root of the first tag.
struct Layout {
  uint32_t header = 0;
  uint32_t root = 0;
  std::vector<uint32_t> leaves;
};

// Reads the raw bytes without CdxFile, so the tests know which offsets to damage. The bytes must
// come from an undamaged file.
Layout FindLayout(const std::vector<uint8_t>& bytes, int kl) {
  Layout out;
  cdx::Node dir, node;
  std::string error;
  // The tag directory is itself a node, at offset 1024, with tag names as 10-byte keys. Its record
  // numbers are the offsets of the tag headers, and each header begins with the offset of the
  // tag's root.
  EXPECT_TRUE(cdx::DecodeNode(bytes.data() + 1024, 1024, 10, ' ', &dir, &error)) << error;
  out.header = dir.recnos.at(0);
  out.root = coding::GetLE32(bytes.data() + out.header);
  // Goes down one level at a time, keeping children in their order, so leaves are collected in key
  // order. Leaves add no children, which ends the loop.
  std::vector<uint32_t> level{out.root};
  while (!level.empty()) {
    std::vector<uint32_t> below;
    for (uint32_t off : level) {
      EXPECT_TRUE(cdx::DecodeNode(bytes.data() + off, off, kl, ' ', &node, &error)) << error;
      if (node.leaf) out.leaves.push_back(off);
      below.insert(below.end(), node.children.begin(), node.children.end());
    }
    level = below;
  }
  return out;
}

// Opens the file and walks every way; the first failure, or OK.
Status OpenAndWalk(File* file, size_t bound) {
  std::unique_ptr<CdxFile> cdx;
  XBASE_RETURN_IF_ERROR(CdxFile::Open(Env::Default(), file, &cdx));
  CdxTag* tag = cdx->tag(0);
  CdxIterator it(cdx.get(), tag);
  // One counter covers both walks, so links that form a circle end in WrongState instead of an
  // endless loop. For 8000 entries the bound is 8010: a sound file takes 16000 steps, below the
  // limit of 16020.
  size_t steps = 0;
  XBASE_RETURN_IF_ERROR(it.First());
  while (it.valid() && ++steps < bound) XBASE_RETURN_IF_ERROR(it.Next());
  XBASE_RETURN_IF_ERROR(it.Last());
  while (it.valid() && ++steps < 2 * bound) XBASE_RETURN_IF_ERROR(it.Prev());
  // The seeks go down from the root to scattered places, a different path from the walks along the
  // leaves.
  for (uint32_t i = 0; i < 50; ++i)
    XBASE_RETURN_IF_ERROR(it.SeekGE(CKey(std::to_string(i * 97), 10), 0));
  size_t n;
  XBASE_RETURN_IF_ERROR(cdx->Check(tag, &n));
  if (steps >= 2 * bound) return Status::WrongState("", "walk did not end");
  return Status::Ok();
}

TEST_F(CdxTest, CorruptFilesReportCorruptAndNeverHang) {
  Model m;
  for (uint32_t i = 1; i <= 8000; ++i) m.emplace(CKey(std::to_string(i * 7 % 8000), 10), i);
  Build("TAG", 10, m);
  cdx_.reset();
  const std::vector<uint8_t> good = ReadAll();
  const Layout lay = FindLayout(good, 10);
  ASSERT_GT(lay.leaves.size(), 10u);
  // A leaf from the middle has neighbours on both sides, and the walks reach it only after many
  // good leaves.
  const uint32_t leaf = lay.leaves[lay.leaves.size() / 2];
  // The offsets follow the page layout. A node has its attributes at 0, key count at 2, left link
  // at 4 and right link at 8. In an inner node the entries start at 12, each a 10-byte key, a
  // 4-byte record number and a big-endian child offset, so 12 + 14 is the first child. 0x7FFFFE00
  // is a multiple of 512 far beyond the end of the file.
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"truncated header", [](auto& b) { b.resize(700); }},
      {"truncated pages", [](auto& b) { b.erase(b.end() - 20 * 512, b.end()); }},
      {"directory root outside", [](auto& b) { coding::PutLE32(b.data(), 0x7FFFFE00); }},
      {"tag root outside", [&](auto& b) { coding::PutLE32(b.data() + lay.header, 0x7FFFFE00); }},
      {"tag key length 0", [&](auto& b) { coding::PutLE16(b.data() + lay.header + 12, 0); }},
      {"leaf masks", [&](auto& b) { b[leaf + 18] = 0x3F; }},
      {"leaf bit counts", [&](auto& b) { b[leaf + 20] = 60; }},
      {"leaf key count", [&](auto& b) { coding::PutLE16(b.data() + leaf + 2, 0xFFFF); }},
      {"leaf bad attributes", [&](auto& b) { coding::PutLE16(b.data() + leaf, 0x99); }},
      {"root key count", [&](auto& b) { coding::PutLE16(b.data() + lay.root + 2, 400); }},
      {"sibling cycle",
       [&](auto& b) {
         // Joins the two ends of the leaf chain, so neither a forward nor a backward walk would
         // meet an end.
         coding::PutLE32(b.data() + lay.leaves.back() + 8, lay.leaves.front());
         coding::PutLE32(b.data() + lay.leaves.front() + 4, lay.leaves.back());
       }},
      {"sibling to itself", [&](auto& b) { coding::PutLE32(b.data() + leaf + 8, leaf); }},
      {"child loops to root",
       [&](auto& b) { coding::PutBE32(b.data() + lay.root + 12 + 14, lay.root); }},
      {"child outside", [&](auto& b) { coding::PutBE32(b.data() + lay.root + 12 + 14, 0x10); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages a new copy, so the faults do not add up.
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    file_.reset();
    WriteAll(bad);
    ASSERT_TRUE(Env::Default()->Open(path_, true, &file_).ok());
    Status s = OpenAndWalk(file_.get(), m.size() + 10);
    EXPECT_EQ(s.code(), ErrorCode::kCorrupt) << s.ToString();
    if (!s.ok()) {
      EXPECT_EQ(s.file(), path_);
    }
  }
}

// A change that meets a bad page fails, and its whole batch is dropped: the
// batch's earlier, good change is not written either.
TEST_F(CdxTest, FailedChangeAbandonsItsBatch) {
  Model m;
  for (uint32_t i = 1; i <= 8000; ++i) m.emplace(CKey(std::to_string(i * 7 % 8000), 10), i);
  Build("TAG", 10, m);
  cdx_.reset();
  std::vector<uint8_t> bytes = ReadAll();
  const Layout lay = FindLayout(bytes, 10);
  const uint32_t bad = lay.leaves[lay.leaves.size() / 2];
  cdx::Node node;
  std::string error;
  ASSERT_TRUE(cdx::DecodeNode(bytes.data() + bad, bad, 10, ' ', &node, &error));
  // The key is taken before the damage is done. With record number 9998, above all those in the
  // tag, it sorts just behind the leaf's first entry, so the insert is led into this leaf and not
  // its left neighbour.
  const std::string into_bad(reinterpret_cast<const char*>(node.key(0)), 10);
  bytes[bad + 18] = 0x3F;  // its masks no longer match its bit counts
  file_.reset();
  WriteAll(bytes);
  CdxTag* tag = Reopen("TAG");
  ASSERT_NE(tag, nullptr);
  {
    CdxFile::Batch batch(cdx_.get());
    ASSERT_TRUE(batch.status().ok());
    // An exclamation mark sorts before the digits, so this entry would be the first of the tag. If
    // record 9999 turned up at First, part of the batch would have survived.
    ASSERT_TRUE(cdx_->Insert(tag, CKey("!", 10), 9999).ok());  // first of all: a good leaf
    EXPECT_EQ(cdx_->Insert(tag, into_bad, 9998).code(), ErrorCode::kCorrupt);
    EXPECT_EQ(batch.Commit().code(), ErrorCode::kCorrupt);
  }
  CdxIterator it(cdx_.get(), tag);
  ASSERT_TRUE(it.First().ok());
  EXPECT_NE(it.recno(), 9999u);
  // The first look used the open file's own state; reopening shows that nothing was written to
  // disk either.
  tag = Reopen("TAG");
  CdxIterator again(cdx_.get(), tag);
  ASSERT_TRUE(again.First().ok());
  EXPECT_NE(again.recno(), 9999u);
}

// Leaves written with another bit layout than ours (wider entries, other
// masks) read right: each node's own counts and masks are used.
TEST_F(CdxTest, ReadsLeavesWithOtherBitLayouts) {
  // 70000 does not fit in 16 bits, so the record number needs the wider field, and the two BETA
  // entries give a key that is a full duplicate.
  Model m = {{"ALPHA   ", 70000}, {"ALPINE  ", 3}, {"BETA    ", 12}, {"BETA    ", 13}};
  Build("TAG", 8, m);
  cdx_.reset();
  std::vector<uint8_t> bytes = ReadAll();
  const Layout lay = FindLayout(bytes, 8);
  ASSERT_EQ(lay.leaves.size(), 1u);
  uint8_t* p = bytes.data() + lay.leaves[0];
  // 4 bytes per entry: 20 bits record number, 6 duplicate count, 6 trailing count.
  std::memset(p + 12, 0, 500);
  // The masks have to agree with the bit counts: 20 one bits for the record number and 6 (0x3F)
  // for each count. Together they make 32 bits, the 4 bytes per entry.
  coding::PutLE32(p + 14, 0xFFFFF);
  p[18] = 0x3F, p[19] = 0x3F, p[20] = 20, p[21] = 6, p[22] = 6, p[23] = 4;
  // dup counts the leading bytes shared with the key before, trail the blanks left off at the end,
  // and rest is what remains; the three add up to 8. ALPINE shares ALP with ALPHA, stores INE and
  // leaves off 2 blanks. The second BETA shares all 8 bytes and stores nothing.
  struct {
    uint32_t recno;
    int dup, trail;
    const char* rest;
  } entries[] = {{70000, 0, 3, "ALPHA"}, {3, 3, 2, "INE"}, {12, 0, 4, "BETA"}, {13, 8, 0, ""}};
  // Key bytes fill the page from its end downwards, at 507, 504 and 500, while the entries grow
  // upwards from offset 24.
  int pos = 512;
  for (int i = 0; i < 4; ++i) {
    const auto& e = entries[i];
    const int len = static_cast<int>(std::strlen(e.rest));
    pos -= len;
    std::memcpy(p + pos, e.rest, static_cast<size_t>(len));
    // For ALPINE this gives 3 + (3 << 20) + (2 << 26), which is 0x08300003.
    const uint64_t v = e.recno | (uint64_t(e.dup) << 20) | (uint64_t(e.trail) << 26);
    coding::PutLEN(p + 24 + 4 * i, v, 4);
  }
  file_.reset();
  WriteAll(bytes);
  CdxTag* tag = Reopen("TAG");
  ASSERT_NE(tag, nullptr);
  ExpectContents(cdx_.get(), tag, m);
}

}  // namespace
}  // namespace xbase
