/*
 * Exercises BTreeKeyedAccess over real files in a temporary directory, from the bytes on disk up
 * to walks, finds and long changes. The fixture routes file calls through a FaultyFileSystem, so a
 * test can fail the n-th call of a kind, count writes, or replay a journal and reopen the file as
 * it stood after any write. IndexTree::check judges the structure, and a std::set is the model for
 * random operations. A tree that met a failed write goes on answering with that status, so tests
 * of failed writes reopen the index to learn what the file holds.
 */
#include "index/btree_keyed_access.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/host_file_system.h"
#include "index/index_file_format.h"
#include "testing/faulty_file_system.h"
#include "testing/file_bytes.h"
#include "testing/temporary_directory.h"
#include "testing/test_names.h"

namespace rd {
namespace {

using namespace keyed_status;

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) { return read_file_bytes(path); }

void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  write_file_bytes(path, bytes);
}

// Stores the low byte first, as the format does: 0x01020304 at offset 4 puts 04 03 02 01 into
// bytes 4 to 7. The vector must already reach that far.
void put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Drive C in a temporary directory and an initialised module, with calls that return their status. The
// module reaches its files through a file system that fails calls on request.
class KeyedAccessTest : public testing::Test {
 public:
  KeyedAccessTest() : drives_(temp_.path()), host_files_(drives_), files_(host_files_), access_(files_) {
    int16_t status = -1;
    access_.InitKeyedAccess(status, 10);
    // A fatal ASSERT cannot be used in a constructor, so a failed initialisation is recorded here
    // and the test still runs.
    EXPECT_EQ(status, kOk);
  }

  // This wrapper and those after it start the status at -1, so a call that left it unset would not
  // pass for kOk. The default last block of 20 asks for 21 blocks of 128 bytes, room for two whole
  // pages of 1024.
  int16_t create(const std::string& name, int16_t key_length, int16_t last_block = 20) {
    int16_t status = -1;
    access_.CreateIndex(status, name, key_length, last_block);
    return status;
  }
  int16_t open(const std::string& name, int16_t index = 1) {
    int16_t status = -1;
    access_.OpenIndex(status, name, index);
    return status;
  }
  int16_t close(int16_t index = 1) {
    int16_t status = -1;
    access_.CloseIndex(status, index);
    return status;
  }
  int16_t insert(const std::string& key, int16_t record, int16_t index = 1) {
    int16_t status = -1;
    access_.InsertKey(status, index, record, key);
    return status;
  }
  int16_t erase(const std::string& key, int16_t record, int16_t index = 1) {
    int16_t status = -1;
    access_.DeleteKey(status, index, record, key);
    return status;
  }
  int16_t insert_sorted(const std::vector<IndexEntry>& batch, int16_t index = 1) {
    int16_t status = -1;
    access_.InsertSortedKeys(status, index, batch);
    return status;
  }
  int16_t rewind(int16_t index = 1) {
    int16_t status = -1;
    access_.RewindIndex(status, index);
    return status;
  }
  int16_t seek_end(int16_t index = 1) {
    int16_t status = -1;
    access_.SeekIndexEnd(status, index);
    return status;
  }
  // On any status but kOk the caller's record and key keep their values; several tests preset both
  // to see this.
  int16_t next(int16_t& record, std::string& key, int16_t index = 1) {
    int16_t status = -1;
    access_.NextKey(status, index, record, key);
    return status;
  }
  int16_t previous(int16_t& record, std::string& key, int16_t index = 1) {
    int16_t status = -1;
    access_.PreviousKey(status, index, record, key);
    return status;
  }
  // `key` goes in as the key sought and comes out as the key found, which may be a greater one.
  // With kNoMoreEntries it stays as given.
  int16_t find(int16_t& record, std::string& key, int16_t index = 1) {
    int16_t status = -1;
    access_.FindKey(status, index, record, key);
    return status;
  }
  // An empty string means a sound tree, so a failed comparison prints the problem that the check
  // found.
  std::string check_tree(int16_t index = 1) {
    std::string problem;
    IndexTree* tree = access_.tree(index);
    if (!tree) return "not open";
    return tree->check(&problem) == kOk ? "" : problem;
  }
  std::filesystem::path host_path(const std::string& name) { return temp_.path() / name; }

  // The order of these members matters: each of the later ones is built on an earlier one, so they
  // are constructed in this order and access_ is destroyed before the file systems it uses.
  TemporaryDirectory temp_;
  DriveMap drives_;
  HostFileSystem host_files_;
  FaultyFileSystem files_;  // passes every call on unless a test asks it to fail one
  BTreeKeyedAccess access_;
};

// ---------------------------------------------------------------------------------------------------
// The layout on disk, byte for byte.

TEST(IndexFileFormatTest, ChecksumIsCrc32) {
  // The length passed below is 9, which keeps the terminating NUL of the array out of the sum.
  const char kText[] = "123456789";
  EXPECT_EQ(crc32(reinterpret_cast<const uint8_t*>(kText), 9), 0xCBF43926u);  // the CRC-32 check value
}

TEST_F(KeyedAccessTest, WritesHeaderAndLeafPagesByteForByte) {
  ASSERT_EQ(create("BYTES.KY1", 3, 23), kOk);  // 24 blocks of 128 bytes: three pages reserved
  // The expected pages are put together by hand and not with encode_header or encode_page, so a
  // mistake that the encoder and the decoder share would still show.
  std::vector<uint8_t> header(kPageSize, 0);
  // Numbers are stored low byte first: 0x00, 0x04 at offset 10 is the page size 1024. Offset 12
  // holds the key length 3, offset 13 the state and offset 36 the 24 blocks. Offset 16 holds 2
  // although three pages are reserved, since the third is room not yet in use.
  const uint8_t kStart[] = {'R', 'D', 'I', 'N', 'D', 'E', 'X', 0x1A, 1,  0, 0x00, 0x04, 3, 0,
                            0,   0,   2,   0,   0,   0,   1,   0,    0,  0, 1,    0,    0, 0,
                            0,   0,   0,   0,   0,   0,   0,   0,    24, 0, 0,    0};
  std::memcpy(header.data(), kStart, sizeof kStart);
  // The checksum covers the whole page with its own four bytes still zero; the sum is computed
  // before put32 stores it.
  put32(header, 40, crc32(header.data(), kPageSize));
  std::vector<uint8_t> empty_leaf(kPageSize, 0);
  empty_leaf[0] = 'L';
  put32(empty_leaf, 4, crc32(empty_leaf.data(), kPageSize));

  std::vector<uint8_t> file = read_bytes(host_path("BYTES.KY1"));
  ASSERT_EQ(file.size(), 3u * kPageSize);
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + kPageSize), header);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + kPageSize, file.begin() + 2 * kPageSize), empty_leaf);
  // The reserved page beyond those in use is all zero and carries no type byte and no checksum.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 2 * kPageSize, file.end()),
            std::vector<uint8_t>(kPageSize, 0));

  ASSERT_EQ(open("BYTES.KY1"), kOk);
  ASSERT_EQ(insert("ABC", 2), kOk);
  ASSERT_EQ(insert("ABB", 0x0102), kOk);
  std::vector<uint8_t> leaf(kPageSize, 0);
  // Entries begin at offset 16, each a key of 3 bytes and a record number, so 0x0102 is stored as
  // 02 01. Offset 2 holds the number of entries. ABB went in second but lies first, because a leaf
  // is kept in key order.
  const uint8_t kLeaf[] = {'L', 0, 2, 0,   0,   0,   0,    0,    0,   0,   0,   0,    0,
                           0,   0, 0, 'A', 'B', 'B', 0x02, 0x01, 'A', 'B', 'C', 0x02, 0x00};
  std::memcpy(leaf.data(), kLeaf, sizeof kLeaf);
  put32(leaf, 4, crc32(leaf.data(), kPageSize));
  header[28] = 2;  // entry count
  // The old checksum has to be cleared first, or it would be summed as part of the page.
  put32(header, 40, 0);
  put32(header, 40, crc32(header.data(), kPageSize));

  file = read_bytes(host_path("BYTES.KY1"));  // read while the index is still open: nothing held back
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + kPageSize), header);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + kPageSize, file.begin() + 2 * kPageSize), leaf);
}

// ---------------------------------------------------------------------------------------------------
// Randomised operations against a model.

using Model = std::set<std::pair<std::string, int16_t>>;

// The position the module should have: before the first entry, after the last, after or before an entry.
struct ModelPosition {
  enum Kind { kStart, kEnd, kAfter, kBefore } kind = kStart;
  // Read only for kAfter and kBefore. The entry may have been erased since; the bounds of a
  // missing entry still lead to its neighbours.
  std::pair<std::string, int16_t> entry;
};

struct ModelCase {
  const char* name;
  int key_length;
  const char* alphabet;  // key characters; a small one gives many equal keys
  int operations;
  // The height that the tree must have reached at some point of the run, so a run that never left
  // a single leaf does not pass.
  uint32_t min_height;
};

// gtest finds this function through its parameter type and uses it in place of a dump of the
// struct's bytes. The alphabet goes through printable because one of the cases holds the byte E9.
void PrintTo(const ModelCase& c, std::ostream* os) {
  *os << c.name << ": keys of " << c.key_length << " from " << printable(c.alphabet) << ", " << c.operations
      << " operations";
}

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class KeyedAccessModelTest : public KeyedAccessTest, public testing::WithParamInterface<ModelCase> {};

TEST_P(KeyedAccessModelTest, AgreesWithModel) {
  const ModelCase& c = GetParam();
  ASSERT_EQ(create("MODEL.KY2", static_cast<int16_t>(c.key_length)), kOk);
  ASSERT_EQ(open("MODEL.KY2", 2), kOk);
  // A fixed seed gives the same operations in each run, so the number in a failure's trace can be
  // reached again.
  std::mt19937 random(20240611);
  const std::string alphabet = c.alphabet;
  auto random_key = [&] {
    std::string key(c.key_length, ' ');
    for (char& ch : key) ch = alphabet[random() % alphabet.size()];
    return key;
  };
  // The set sorts by key, then by record number, and std::string compares its bytes as unsigned,
  // so E9 comes after B. The index has to walk in exactly this order.
  Model model;
  ModelPosition at;
  uint32_t highest = 0;
  // These two carry over from one operation to the next, so a call that fails can be seen to leave
  // them alone.
  int16_t record = -99;
  std::string key = "unchanged";

  // What NextKey and PreviousKey should return from the model's position.
  auto model_next = [&]() -> Model::iterator {
    // end() stands for "no entry". From after an entry the search begins beyond it; from before an
    // entry it may give that entry again. Both also hold when the entry itself is gone.
    switch (at.kind) {
      case ModelPosition::kStart:
        return model.begin();
      case ModelPosition::kEnd:
        return model.end();
      case ModelPosition::kAfter:
        return model.upper_bound(at.entry);
      case ModelPosition::kBefore:
        return model.lower_bound(at.entry);
    }
    return model.end();
  };
  auto model_previous = [&]() -> Model::iterator {
    Model::iterator it = model.end();
    switch (at.kind) {
      case ModelPosition::kStart:
        return model.end();
      case ModelPosition::kEnd:
        it = model.end();
        break;
      case ModelPosition::kAfter:
        it = model.upper_bound(at.entry);
        break;
      case ModelPosition::kBefore:
        it = model.lower_bound(at.entry);
        break;
    }
    // The answer is the entry just below the bound: after BB 3, upper_bound gives BB 7 and the
    // step back gives BB 3 again. A bound at begin() has nothing below it, which is reported as
    // end().
    return it == model.begin() ? model.end() : std::prev(it);
  };

  for (int op = 0; op < c.operations; ++op) {
    // Grow, then shrink to a few entries, then grow again, so that pages are freed and reused.
    const bool shrinking = op > c.operations / 3 && op < 2 * c.operations / 3;
    // Of the 100 rolls, inserts take 55 while growing and 10 while shrinking, and deletes take the
    // rest up to 60, so 5 against 50. Finds then have 10, steps forward 14 and steps back 14. One
    // roll jumps to either end, and one closes and reopens the index.
    const int roll = static_cast<int>(random() % 100);
    SCOPED_TRACE("operation " + std::to_string(op));
    if (roll < (shrinking ? 10 : 55)) {
      const std::string k = random_key();
      // Record numbers run from 1 to 400, so the nine keys of the second case allow 3600 different
      // entries. Repeats of a whole entry therefore come up; they must give kGreaterKeyFound and
      // add nothing.
      const auto r = static_cast<int16_t>(random() % 400 + 1);
      const bool added = model.insert({k, r}).second;
      ASSERT_EQ(insert(k, r, 2), added ? kOk : kGreaterKeyFound);
    } else if (roll < 60) {
      // About one delete in ten aims at an entry that does not exist. The others pick theirs from
      // the model, because a random key of 23 letters would hardly ever be present.
      if (model.empty() || random() % 10 == 0) {
        const std::string k = random_key();
        ASSERT_EQ(erase(k, -5, 2), kNoMoreEntries);  // no such entry: record numbers in the model are >= 1
      } else {
        auto it = model.begin();
        std::advance(it, random() % model.size());
        const auto entry = *it;
        model.erase(it);
        ASSERT_EQ(erase(entry.first, entry.second, 2), kOk);
      }
    } else if (roll < 70) {
      std::string k = random_key();
      // Half of the finds take a key from the model, so that exact matches come up with long keys
      // too.
      if (!model.empty() && random() % 2 == 0) {
        auto it = model.begin();
        std::advance(it, random() % model.size());
        k = it->first;
      }
      // With the lowest possible record number, the bound is the first entry whose key is equal to
      // or above `k`, whatever its record.
      auto it = model.lower_bound({k, INT16_MIN});
      const std::string before_key = k;
      const int16_t before_record = record;
      std::string find_key = k;
      const int16_t status = find(record, find_key, 2);
      if (it == model.end()) {
        ASSERT_EQ(status, kNoMoreEntries);
        EXPECT_EQ(find_key, before_key);
        EXPECT_EQ(record, before_record);
        // A find without a result moves the position to the end, whereas a step without a result
        // leaves the model's position as it was.
        at = ModelPosition{ModelPosition::kEnd, {}};
      } else {
        ASSERT_EQ(status, it->first == k ? kOk : kGreaterKeyFound);
        EXPECT_EQ(find_key, it->first);
        EXPECT_EQ(record, it->second);
        at = ModelPosition{ModelPosition::kAfter, *it};
      }
    } else if (roll < 84) {
      auto it = model_next();
      // Saved because the step receives `record` and `key` themselves and must not touch them when
      // there is no entry to return.
      const auto before = std::make_pair(key, record);
      const int16_t status = next(record, key, 2);
      if (it == model.end()) {
        ASSERT_EQ(status, kNoMoreEntries);
        EXPECT_EQ(std::make_pair(key, record), before);
      } else {
        ASSERT_EQ(status, kOk);
        EXPECT_EQ(std::make_pair(key, record), *it);
        at = ModelPosition{ModelPosition::kAfter, *it};
      }
    } else if (roll < 98) {
      auto it = model_previous();
      const auto before = std::make_pair(key, record);
      const int16_t status = previous(record, key, 2);
      if (it == model.end()) {
        ASSERT_EQ(status, kNoMoreEntries);
        EXPECT_EQ(std::make_pair(key, record), before);
      } else {
        ASSERT_EQ(status, kOk);
        EXPECT_EQ(std::make_pair(key, record), *it);
        at = ModelPosition{ModelPosition::kBefore, *it};
      }
    } else if (roll == 98) {
      if (random() % 2) {
        ASSERT_EQ(rewind(2), kOk);
        at = ModelPosition{};
      } else {
        ASSERT_EQ(seek_end(2), kOk);
        at = ModelPosition{ModelPosition::kEnd, {}};
      }
    } else {
      ASSERT_EQ(close(2), kOk);
      ASSERT_EQ(open("MODEL.KY2", 2), kOk);
      // The position is not stored in the file: a reopened index starts before its first entry.
      at = ModelPosition{};
    }
    // Sampled after each operation, since the tree loses height again while entries are being
    // deleted.
    highest = std::max(highest, access_.tree(2)->header().height);
    if (op % 1000 == 0) {
      ASSERT_EQ(check_tree(2), "");
    }
  }
  ASSERT_EQ(check_tree(2), "");
  EXPECT_GE(highest, c.min_height);
  EXPECT_EQ(access_.tree(2)->header().entry_count, model.size());

  // Every entry, both ways, after a reopen.
  ASSERT_EQ(close(2), kOk);
  ASSERT_EQ(open("MODEL.KY2", 2), kOk);
  // The fresh open stands before the first entry, so the walk needs no rewind. A set would hide a
  // wrong order; the order is proved by the backward walk, which fills a vector.
  Model forward;
  while (next(record, key, 2) == kOk) forward.insert({key, record});
  EXPECT_EQ(forward, model);
  std::vector<std::pair<std::string, int16_t>> backward;
  ASSERT_EQ(seek_end(2), kOk);
  while (previous(record, key, 2) == kOk) backward.push_back({key, record});
  // Reading the model in reverse gives the exact sequence that PreviousKey must return from the
  // end of the index.
  const std::vector<std::pair<std::string, int16_t>> descending(model.rbegin(), model.rend());
  EXPECT_EQ(backward, descending);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyedAccessModelTest,
                         testing::Values(
                             // Long keys: small pages in entries, so the tree grows to three levels and more.
                             ModelCase{"LongKeys", 23, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 14000, 3},
                             // Two-character keys of three letters: nine keys shared by many records each.
                             ModelCase{"ManyEqualKeys", 2, "AB\xE9", 9000, 2}),
                         NameBy<&ModelCase::name>());

TEST_F(KeyedAccessTest, AscendingInsertsFillTheirPages) {
  ASSERT_EQ(create("ORDER.KY1", 23), kOk);
  ASSERT_EQ(open("ORDER.KY1"), kOk);
  const int kEntries = 4000;
  for (int i = 0; i < kEntries; ++i) {
    char key[24];
    // Padding with zeros to 23 digits makes key order the same as numeric order, so every insert
    // lands at the right-hand end of the tree. The buffer has one more character for the NUL.
    std::snprintf(key, sizeof key, "%023d", i);
    ASSERT_EQ(insert(key, static_cast<int16_t>(i + 3)), kOk);
  }
  // The bound below works out at 100 full leaves, 3 more pages for every thirtieth leaf and 4 to
  // spare, 107 in all for the 4000 entries.
  EXPECT_EQ(check_tree(), "");
  // Leaves hold 40 entries of 23-byte keys; half-filled leaves would need twice as many pages.
  EXPECT_LE(access_.tree(1)->header().page_count, kEntries / 40 + kEntries / 40 / 30 + 4);
}

TEST_F(KeyedAccessTest, DeletingEveryEntryFreesPagesForReuse) {
  ASSERT_EQ(create("REUSE.KY1", 10), kOk);
  ASSERT_EQ(open("REUSE.KY1"), kOk);
  // 7919 and 3000 share no factor, so i from 0 to 2999 yields each number below 3000 once, in
  // scattered order. The same function can therefore drive the inserts, the deletes and the second
  // round of inserts.
  auto key_of = [](int i) {
    char key[11];
    std::snprintf(key, sizeof key, "%010d", (i * 7919) % 3000);
    return std::string(key);
  };
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(insert(key_of(i), 3), kOk);
  // The page count after the first round is the limit for the second. It can be kept only if the
  // pages freed by the deletes are used again.
  const uint32_t pages = access_.tree(1)->header().page_count;
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(erase(key_of(i), 3), kOk);
  EXPECT_EQ(check_tree(), "");
  // With no entries left the tree is back to a single leaf, and the walk below finds nothing in
  // it.
  EXPECT_EQ(access_.tree(1)->header().height, 1u);
  int16_t record = -1;
  std::string key = "x";
  EXPECT_EQ(next(record, key), kNoMoreEntries);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(insert(key_of(i), 4), kOk);
  EXPECT_EQ(check_tree(), "");
  EXPECT_LE(access_.tree(1)->header().page_count, pages);
}

// ---------------------------------------------------------------------------------------------------
// Position rules, as a table: operations from a fresh open, then the result of the last one.

struct PositionCase {
  const char* description;
  std::vector<std::string> steps;  // "N" next, "P" previous, "R" rewind, "E" seek end, "F<key>" find
  int16_t status;
  int16_t record;
  const char* key;
};

TEST_F(KeyedAccessTest, PositionRules) {
  ASSERT_EQ(create("POS.KY1", 2), kOk);
  ASSERT_EQ(open("POS.KY1"), kOk);
  // BB 7 goes in before BB 3 and DD before the second BB, so the order seen in the cases comes
  // from the index and not from the inserts.
  for (auto [key, record] : {std::pair{"BB", 7}, {"AA", 5}, {"DD", 1}, {"BB", 3}}) {
    ASSERT_EQ(insert(key, static_cast<int16_t>(record)), kOk);
  }
  const int16_t kUnset = -99;  // record variable before the last step, to see it left unchanged
  // The index holds AA 5, BB 3, BB 7 and DD 1. In E, P, P, N the two steps back return DD 1 and BB
  // 7, and the step forward from just before BB 7 returns BB 7 again.
  const PositionCase kCases[] = {
      {"opened: before the first entry", {"N"}, kOk, 5, "AA"},
      {"nothing before the first entry", {"P"}, kNoMoreEntries, kUnset, "ZZ"},
      {"equal keys in record order", {"N", "N"}, kOk, 3, "BB"},
      {"equal keys, second one", {"N", "N", "N"}, kOk, 7, "BB"},
      {"reversal returns the same entry", {"N", "N", "P"}, kOk, 3, "BB"},
      {"reversal the other way", {"E", "P", "P", "N"}, kOk, 7, "BB"},
      {"after the last", {"N", "N", "N", "N", "N"}, kNoMoreEntries, kUnset, "ZZ"},
      {"101 at the end leaves the position", {"N", "N", "N", "N", "N", "P"}, kOk, 1, "DD"},
      {"seek end, previous: the last entry", {"E", "P"}, kOk, 1, "DD"},
      {"seek end, next: none", {"E", "N"}, kNoMoreEntries, kUnset, "ZZ"},
      {"rewind", {"N", "N", "R", "N"}, kOk, 5, "AA"},
      {"find: first of equal keys", {"FBB"}, kOk, 3, "BB"},
      {"find leaves the position after it", {"FBB", "N"}, kOk, 7, "BB"},
      {"previous after find returns it", {"FBB", "P"}, kOk, 3, "BB"},
      {"find: the next greater key", {"FCC"}, kGreaterKeyFound, 1, "DD"},
      {"find before all keys", {"F  "}, kGreaterKeyFound, 5, "AA"},
      {"find greater, then next", {"FCC", "N"}, kNoMoreEntries, kUnset, "ZZ"},
      {"find the returned key again", {"FBC", "FDD"}, kOk, 1, "DD"},
      {"find: no key equal or greater", {"FEE"}, kNoMoreEntries, kUnset, "EE"},
      {"failed find leaves the position at the end", {"FEE", "P"}, kOk, 1, "DD"},
  };
  for (const PositionCase& c : kCases) {
    SCOPED_TRACE(c.description);
    // All cases share one open index, so each begins with a rewind, which gives the same position
    // as a fresh open.
    ASSERT_EQ(rewind(), kOk);
    int16_t status = -1;
    int16_t record = kUnset;
    std::string key = "ZZ";
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const std::string& step = c.steps[i];
      // Only the last step is judged. Resetting the outputs just before it keeps values from
      // earlier steps out of the result. A find then puts the key it seeks into `key`, which is
      // why a find without a result expects "EE" and not "ZZ".
      if (i + 1 == c.steps.size()) {
        record = kUnset;
        key = "ZZ";
      }
      if (step == "N") {
        status = next(record, key);
      } else if (step == "P") {
        status = previous(record, key);
      } else if (step == "R") {
        status = rewind();
      } else if (step == "E") {
        status = seek_end();
      } else {
        key = step.substr(1);
        status = find(record, key);
      }
    }
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(record, c.record);
    EXPECT_EQ(key, c.key);
  }
}

TEST_F(KeyedAccessTest, PositionSurvivesInsertsAndDeletes) {
  ASSERT_EQ(create("POS.KY1", 2), kOk);
  ASSERT_EQ(open("POS.KY1"), kOk);
  for (auto [key, record] : {std::pair{"AA", 5}, {"BB", 3}, {"BB", 7}, {"DD", 1}}) {
    ASSERT_EQ(insert(key, static_cast<int16_t>(record)), kOk);
  }
  int16_t record = 0;
  std::string key;
  ASSERT_EQ(next(record, key), kOk);  // after AA 5
  ASSERT_EQ(erase("AA", 5), kOk);     // the entry just returned goes: the position stays in its place
  ASSERT_EQ(insert("AB", 9), kOk);    // an entry right after the position is met next
  ASSERT_EQ(next(record, key), kOk);
  EXPECT_EQ(key, "AB");
  EXPECT_EQ(record, 9);
  ASSERT_EQ(erase("BB", 3), kOk);
  ASSERT_EQ(next(record, key), kOk);
  EXPECT_EQ(key, "BB");
  EXPECT_EQ(record, 7);
  // The first step back returns BB 7 again, since the position lay just after it; only the second
  // reaches AB 9.
  ASSERT_EQ(previous(record, key), kOk);
  ASSERT_EQ(previous(record, key), kOk);
  EXPECT_EQ(key, "AB");
  EXPECT_EQ(record, 9);
  // The position now lies just before AB 9. With that entry erased, a step back finds nothing and
  // a step forward goes on to BB 7.
  ASSERT_EQ(erase("AB", 9), kOk);
  EXPECT_EQ(previous(record, key), kNoMoreEntries);  // AA 5 is gone: nothing before
  ASSERT_EQ(next(record, key), kOk);
  EXPECT_EQ(key, "BB");
  EXPECT_EQ(record, 7);
}

TEST_F(KeyedAccessTest, EqualEntryIsKeptOnceAndDeletedExactly) {
  ASSERT_EQ(create("DUP.KY1", 2), kOk);
  ASSERT_EQ(open("DUP.KY1"), kOk);
  EXPECT_EQ(insert("AA", 5), kOk);
  EXPECT_EQ(insert("AA", 6), kOk);
  EXPECT_EQ(insert("AA", 5), kGreaterKeyFound);  // exactly this entry is there already
  EXPECT_EQ(erase("AA", 7), kNoMoreEntries);     // key there, record number not
  EXPECT_EQ(erase("AB", 5), kNoMoreEntries);
  EXPECT_EQ(erase("AA", 5), kOk);
  EXPECT_EQ(erase("AA", 5), kNoMoreEntries);
  int16_t record = 0;
  std::string key = "AA";
  EXPECT_EQ(find(record, key), kOk);
  EXPECT_EQ(record, 6);
  // Only AA 6 remains: the refused insert and the deletes that found nothing left the count alone.
  EXPECT_EQ(access_.tree(1)->header().entry_count, 1u);
}

// ---------------------------------------------------------------------------------------------------
// Durability: every change is in the file when the call returns.

TEST_F(KeyedAccessTest, EntriesSurviveAKilledProcess) {
  ASSERT_EQ(create("KILL.KY1", 8), kOk);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child works through a module of its own. It ends by SIGKILL when every insert succeeded
  // and by _exit(1) otherwise, so WIFSIGNALED in the parent also tells whether the inserts went
  // through.
  if (child == 0) {
    BTreeKeyedAccess other(files_);
    int16_t status = -1;
    other.InitKeyedAccess(status, 10);
    other.OpenIndex(status, "KILL.KY1", 1);
    for (int i = 0; i < 500 && status == kOk; ++i) {
      char key[9];
      // 37 and 500 share no factor, so each number from 0 to 499 comes up once and out of order,
      // which makes the inserts land all over the tree.
      std::snprintf(key, sizeof key, "%08d", (i * 37) % 500);
      other.InsertKey(status, 1, static_cast<int16_t>(i + 3), key);
    }
    if (status == kOk) kill(getpid(), SIGKILL);  // no destructor, no close
    _exit(1);
  }
  int wait_status = 0;
  ASSERT_EQ(waitpid(child, &wait_status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(wait_status));
  ASSERT_EQ(open("KILL.KY1"), kOk);
  EXPECT_EQ(check_tree(), "");
  EXPECT_EQ(access_.tree(1)->header().entry_count, 500u);
  int16_t record = 0;
  std::string key = "00000499";
  EXPECT_EQ(find(record, key), kOk);
}

TEST_F(KeyedAccessTest, FullDiskGives108AndLeavesTheFileIntact) {
  ASSERT_EQ(create("FULL.KY1", 23, 15), kOk);  // two pages: the first split has to grow the file
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A write past the file size limit raises SIGXFSZ, whose default action ends the process. With
    // the signal ignored the write fails with an error, which the module has to report as
    // kDiskFull. The limit applies to the child alone, so the parent can still grow the file.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{2 * kPageSize, 2 * kPageSize};  // the file may not grow past its two pages
    setrlimit(RLIMIT_FSIZE, &limit);
    BTreeKeyedAccess other(files_);
    int16_t status = -1;
    other.InitKeyedAccess(status, 10);
    other.OpenIndex(status, "FULL.KY1", 1);
    int added = 0;
    for (int i = 0; i < 100 && status == kOk; ++i) {
      // The last letter repeats after 26 keys, but the record number differs each time, so every
      // insert is a new entry.
      other.InsertKey(status, 1, static_cast<int16_t>(i + 3), std::string(22, 'K') + char('A' + i % 26));
      if (status == kOk) ++added;
    }
    // The count travels to the parent as the exit status, which has eight bits: the expected 40
    // fits, and 255 stands for any other ending.
    _exit(status == kDiskFull ? added : 255);
  }
  int wait_status = 0;
  ASSERT_EQ(waitpid(child, &wait_status, 0), child);
  ASSERT_TRUE(WIFEXITED(wait_status));
  const int added = WEXITSTATUS(wait_status);
  EXPECT_EQ(added, leaf_capacity(23));  // a full leaf, then the split that needs a new page fails
  ASSERT_EQ(open("FULL.KY1"), kOk);
  EXPECT_EQ(check_tree(), "");
  EXPECT_EQ(access_.tree(1)->header().entry_count, static_cast<uint32_t>(added));
  EXPECT_EQ(insert(std::string(23, 'Z'), 1), kOk);  // with room again the split goes through
  EXPECT_EQ(check_tree(), "");
}

// ---------------------------------------------------------------------------------------------------
// Failures of the file system.

using Call = FaultyFileSystem::Call;
using Fault = FaultyFileSystem::Fault;

// An index whose only leaf is full, so that the next insert splits it: a new leaf chained to it, and the
// file grown beyond the room reserved at its creation.
class FailedWriteTest : public KeyedAccessTest {
 protected:
  // 40 entries: a page of 1024 bytes has 16 before its entries, and each entry takes 23 bytes of
  // key and 2 of record number, so 1008 / 25 gives 40.
  static constexpr int kFull = leaf_capacity(23);

  void SetUp() override {
    ASSERT_EQ(create("SPLIT.KY1", 23, 20), kOk);
    ASSERT_EQ(open("SPLIT.KY1"), kOk);
    for (int i = 0; i < kFull; ++i) ASSERT_EQ(insert(key_of(i), static_cast<int16_t>(i + 3)), kOk);
    ASSERT_EQ(access_.tree(1)->header().height, 1u);
    ASSERT_EQ(close(), kOk);
    // The bytes of the closed file are kept so that each round of a test can start from exactly
    // the same tree.
    full_ = read_bytes(host_path("SPLIT.KY1"));
  }

  static std::string key_of(int i) {
    char key[24];
    // The keys of SetUp run from 0 to 390 in steps of ten. key_of(kFull) is 400, above all of
    // them, and its insert is the one that overflows the leaf.
    std::snprintf(key, sizeof key, "%023d", i * 10);
    return key;
  }
  // The file as SetUp left it, opened under index number 1.
  void open_full() {
    write_bytes(host_path("SPLIT.KY1"), full_);
    // Opening under number 1 also drops the tree still open there from the round before, together
    // with any failure it remembers.
    ASSERT_EQ(open("SPLIT.KY1"), kOk);
  }
  // The entries of the reopened file when it opens sound; none when it is taken as damaged (106).
  std::optional<uint32_t> entries_on_reopen() {
    // The close may find nothing open, so its status is ignored. Reopening makes the answer come
    // from the file and not from the pages in memory.
    close();
    const int16_t status = open("SPLIT.KY1");
    // These are the only two acceptable outcomes: a file that opens is also checked in full, and
    // anything unsound must be refused on opening.
    EXPECT_TRUE(status == kOk || status == kDamagedPage) << status;
    if (status != kOk) return std::nullopt;
    EXPECT_EQ(check_tree(), "");
    return access_.tree(1)->header().entry_count;
  }

  std::vector<uint8_t> full_;
};

TEST_F(FailedWriteTest, AnyWriteOfAChangeThatFailsGivesItsStatusAndNeverASilentlyWrongTree) {
  open_full();
  // A run without faults counts the writes of this insert; the loops below then fail each of them
  // in turn.
  const int before = files_.calls(Call::kWrite, "SPLIT.KY1");
  ASSERT_EQ(insert(key_of(kFull), 1), kOk);
  const int writes = files_.calls(Call::kWrite, "SPLIT.KY1") - before;
  ASSERT_GE(writes, 4);  // the header, the two leaves, the header again

  struct FaultCase {
    Fault fault;
    int16_t status;
    bool lands;  // whether part of the failed write reaches the file
  };
  const FaultCase kFaults[] = {
      {Fault::kDiskFull, kDiskFull, false},
      {Fault::kDeviceError, kIoError, false},
      {Fault::kShortWrite, kDiskFull, true},
      {Fault::kNothingWritten, kDiskFull, false},
  };
  for (const FaultCase& c : kFaults) {
    for (int k = 1; k <= writes; ++k) {
      SCOPED_TRACE("fault " + std::to_string(static_cast<int>(c.fault)) + " at write " + std::to_string(k));
      open_full();
      // The count begins with this call, so `k` is the k-th write of the insert that follows,
      // however many the file has had before.
      files_.fail({.call = Call::kWrite, .nth = k, .fault = c.fault, .file = "SPLIT.KY1"});
      EXPECT_EQ(insert(key_of(kFull), 1), c.status);
      int16_t record = 0;
      std::string key;
      EXPECT_EQ(next(record, key), c.status);  // the tree answers every call with the failure
      const std::optional<uint32_t> entries = entries_on_reopen();
      // The first write is the header that marks the change. If nothing of it lands, the old tree
      // stands. A part that lands, or a later write that fails, may leave damage, but a file that
      // still opens must hold 40 entries or 41.
      if (k == 1 && !c.lands) {
        EXPECT_EQ(entries, std::optional<uint32_t>(kFull)) << "nothing was written: the file is as it was";
      } else if (entries) {
        EXPECT_TRUE(*entries == kFull || *entries == kFull + 1u) << *entries;
      }
    }
  }
}

TEST_F(FailedWriteTest, TheFileAsAfterAnyWriteIsTheOldTreeTheNewOneOrDamage) {
  open_full();
  // The journal starts after the open, so state 0 is the file with its full leaf, before either
  // change.
  files_.start_journal();
  ASSERT_EQ(insert(key_of(kFull), 1), kOk);  // splits the leaf
  ASSERT_EQ(erase(key_of(0), 3), kOk);       // takes one entry out again
  const int writes = files_.journal_writes();
  int damaged = 0;
  for (int k = 0; k <= writes; ++k) {
    SCOPED_TRACE("after write " + std::to_string(k));
    close();
    files_.restore_after_write(k);
    const std::optional<uint32_t> entries = entries_on_reopen();
    // The insert and the delete cancel out, so the first and the last state both hold 40 entries.
    // Between the two changes the file may soundly hold 41.
    if (k == 0 || k == writes) {
      EXPECT_EQ(entries, std::optional<uint32_t>(kFull));
    } else if (entries) {
      EXPECT_TRUE(*entries == kFull || *entries == kFull + 1u) << *entries;
    } else {
      ++damaged;
    }
  }
  EXPECT_GT(damaged, 0) << "a change cut off halfway is marked as damage";
}

TEST_F(FailedWriteTest, AFullDiskWhenTheFileMustGrowLeavesItUnchanged) {
  open_full();
  // The room is reserved before any page is written, so a refusal leaves the bytes of the file
  // alone. Unlike after a failed write, the tree also stays usable: the same insert succeeds
  // afterwards without a reopen.
  files_.fail({.call = Call::kReserve, .fault = Fault::kDiskFull});
  EXPECT_EQ(insert(key_of(kFull), 1), kDiskFull);
  EXPECT_EQ(read_bytes(host_path("SPLIT.KY1")), full_);
  EXPECT_EQ(insert(key_of(kFull), 1), kOk);  // with room again the split goes through
  EXPECT_EQ(check_tree(), "");
}

// Batches into the full leaf of SetUp: one that the file takes as it is (a leaf split, two pages), and
// one that outnumbers the entries there and makes the file grow (the tree written anew).
struct FailedBatchCase {
  const char* what;
  int16_t last_block;  // the file of SetUp copied into one planned at this size
  int count;           // entries after those of SetUp
};
// A last block of 63 makes 64 blocks, or eight pages, so the split finds its pages within the
// file. A last block of 15 makes 16 blocks, just the two pages in use, while 120 new entries meet
// the 40 already there.
const FailedBatchCase kFailedBatches[] = {
    {"ASplitInPlace", 63, 10},
    {"ATreeWrittenAnewInAGrownFile", 15, 3 * leaf_capacity(23)},
};

std::vector<IndexEntry> batch_after_full(int count) {
  std::vector<IndexEntry> batch;
  for (int i = 0; i < count; ++i) {
    char key[24];
    // The first key is 405, above the 390 with which SetUp ends, so the batch is in ascending
    // order and lies wholly behind the full leaf.
    std::snprintf(key, sizeof key, "%023d", (leaf_capacity(23) + i) * 10 + 5);
    batch.push_back({key, static_cast<int16_t>(i + 1000)});
  }
  return batch;
}

TEST_F(FailedWriteTest, ABatchWhoseWriteFailsGivesItsStatusAndNeverASilentlyWrongTree) {
  for (const FailedBatchCase& c : kFailedBatches) {
    SCOPED_TRACE(c.what);
    // The full leaf in a file of the case's size: the same pages, the room after them as planned.
    std::vector<uint8_t> sized = full_;
    // Growing the vector adds zero bytes, like reserved room; shrinking it takes away only room
    // behind the header and the leaf, since two pages are the least it keeps.
    sized.resize(std::max<size_t>(2 * kPageSize, static_cast<size_t>(c.last_block + 1) * kIndexBlockSize));
    const std::vector<IndexEntry> batch = batch_after_full(c.count);
    write_bytes(host_path("SPLIT.KY1"), sized);
    ASSERT_EQ(open("SPLIT.KY1"), kOk);
    const int before = files_.calls(Call::kWrite, "SPLIT.KY1");
    ASSERT_EQ(insert_sorted(batch), kOk);
    const int writes = files_.calls(Call::kWrite, "SPLIT.KY1") - before;
    ASSERT_GE(writes, 4);  // the header, the pages, the header again
    // Without a fault the first case ends with 50 entries and the second with 160.
    EXPECT_EQ(entries_on_reopen(), std::optional<uint32_t>(kFull + c.count));
    for (int k = 1; k <= writes; ++k) {
      SCOPED_TRACE("write " + std::to_string(k));
      close();
      write_bytes(host_path("SPLIT.KY1"), sized);
      ASSERT_EQ(open("SPLIT.KY1"), kOk);
      files_.fail({.call = Call::kWrite, .nth = k, .fault = Fault::kDeviceError, .file = "SPLIT.KY1"});
      EXPECT_EQ(insert_sorted(batch), kIoError);
      int16_t record = 0;
      std::string key;
      EXPECT_EQ(next(record, key), kIoError);  // the tree answers every call with the failure
      const std::optional<uint32_t> entries = entries_on_reopen();
      // Once the first write is through, the header in the file says that a change is going on,
      // and the last write is the one that clears it. Whichever of the later writes fails, that
      // mark remains and the file is refused.
      if (k == 1) {
        EXPECT_EQ(entries, std::optional<uint32_t>(kFull)) << "nothing was written: the file is as it was";
      } else {
        EXPECT_EQ(entries, std::nullopt) << "a batch cut off halfway is marked as damage";
      }
    }
  }
}

TEST_F(FailedWriteTest, TheFileAsAfterAnyWriteOfABatchIsTheOldTreeTheNewOneOrDamage) {
  for (const FailedBatchCase& c : kFailedBatches) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> sized = full_;
    sized.resize(std::max<size_t>(2 * kPageSize, static_cast<size_t>(c.last_block + 1) * kIndexBlockSize));
    // The index is closed before the file beneath it is replaced, so no open tree is left with
    // pages of the old contents.
    close();
    write_bytes(host_path("SPLIT.KY1"), sized);
    ASSERT_EQ(open("SPLIT.KY1"), kOk);
    files_.start_journal();
    ASSERT_EQ(insert_sorted(batch_after_full(c.count)), kOk);
    const int writes = files_.journal_writes();
    int damaged = 0;
    for (int k = 0; k <= writes; ++k) {
      SCOPED_TRACE("after write " + std::to_string(k));
      close();
      files_.restore_after_write(k);
      const std::optional<uint32_t> entries = entries_on_reopen();
      // A batch ends with more entries than it began with, so the two ends of the journal expect
      // different counts here. A state between them may be refused, but it must never open with
      // only a part of the batch.
      if (k == 0) {
        EXPECT_EQ(entries, std::optional<uint32_t>(kFull));
      } else if (k == writes) {
        EXPECT_EQ(entries, std::optional<uint32_t>(kFull + c.count));
      } else if (entries) {
        EXPECT_TRUE(*entries == kFull || *entries == kFull + static_cast<uint32_t>(c.count)) << *entries;
      } else {
        ++damaged;
      }
    }
    EXPECT_GT(damaged, 0) << "a batch cut off halfway is marked as damage";
  }
}

TEST_F(FailedWriteTest, AFullDiskWhenABatchMustGrowTheFileLeavesItUnchanged) {
  open_full();
  files_.fail({.call = Call::kReserve, .fault = Fault::kDiskFull});
  // 120 more entries need at least three more leaves, beyond the room that SPLIT.KY1 was given, so
  // the batch has to ask for space before it can write.
  const std::vector<IndexEntry> batch = batch_after_full(3 * kFull);
  EXPECT_EQ(insert_sorted(batch), kDiskFull);
  EXPECT_EQ(read_bytes(host_path("SPLIT.KY1")), full_);
  EXPECT_EQ(insert_sorted(batch), kOk);  // with room again the batch goes in
  EXPECT_EQ(check_tree(), "");
}

TEST_F(KeyedAccessTest, FailuresOfTheFileSystemGiveTheirStatuses) {
  ASSERT_EQ(create("TWO.KY1", 10, 63), kOk);
  ASSERT_EQ(open("TWO.KY1"), kOk);
  // More leaves than a tree of one level chains.
  for (int i = 0; i < 400; ++i) ASSERT_EQ(insert("KEY" + std::to_string(1000000 + i), 3), kOk);
  // "KEY" and seven digits make the key length of 10. At 12 bytes an entry a leaf holds 84, so the
  // 400 entries fill five leaves or more.
  ASSERT_EQ(access_.tree(1)->header().height, 2u);  // a root above the leaves
  ASSERT_EQ(close(), kOk);

  struct FailureCase {
    const char* what;
    Call call;
    int nth;  // the call of its kind that fails
    Fault fault;
    std::function<int16_t()> make;
    int16_t status;
  };
  int16_t record = 0;
  std::string key;
  auto create_new = [&] { return create("NEW.KY1", 5); };
  auto open_two = [&] { return open("TWO.KY1"); };
  auto open_then_next = [&] {
    EXPECT_EQ(open("TWO.KY1"), kOk);  // reads the header and the root
    return next(record, key);         // reads a leaf
  };
  // The numbers follow the order of the calls. Creation writes the leaf first and the header
  // second. Opening reads the header and then the root, so with two levels the leaf of the first
  // step is the third read.
  const FailureCase kCases[] = {
      {"create: the open", Call::kOpen, 1, Fault::kDeviceError, create_new, kIoError},
      {"create: the open, disk full", Call::kOpen, 1, Fault::kDiskFull, create_new, kDiskFull},
      {"create: no room", Call::kReserve, 1, Fault::kDiskFull, create_new, kDiskFull},
      {"create: the first page", Call::kWrite, 1, Fault::kDeviceError, create_new, kIoError},
      {"create: the header", Call::kWrite, 2, Fault::kNothingWritten, create_new, kDiskFull},
      {"open: the open", Call::kOpen, 1, Fault::kDeviceError, open_two, kIoError},
      {"open: the header read", Call::kRead, 1, Fault::kDeviceError, open_two, kIoError},
      {"open: the root read", Call::kRead, 2, Fault::kDeviceError, open_two, kIoError},
      {"next: a leaf read", Call::kRead, 3, Fault::kDeviceError, open_then_next, kIoError},
  };
  for (const FailureCase& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each case arms one fault, counted from here, and `make` must reach that call; a fault that
    // was never met would show as an unexpected kOk.
    files_.fail({.call = c.call, .nth = c.nth, .fault = c.fault});
    EXPECT_EQ(c.make(), c.status);
    EXPECT_FALSE(std::filesystem::exists(host_path("NEW.KY1")));  // a file that could not be set up goes
    close();
  }
}

// ---------------------------------------------------------------------------------------------------
// Damaged and foreign files.

// The first failure (a status above 102) of opening the file and reading all of it, or 0.
int16_t first_failure_reading_all(KeyedAccessTest& t, const std::string& name, int key_length) {
  // Goes through all entries in both directions, then searches down from the root for ten keys and
  // last inserts one, so that a bad page or link is met by at least one of these paths. Statuses
  // up to 102 are ordinary answers and not failures.
  if (int16_t status = t.open(name); status != kOk) return status;
  int16_t record = 0;
  std::string key;
  int16_t status;
  for (int steps = 0; (status = t.next(record, key)) == kOk; ++steps) {
    // A chain of leaves that ran in a circle unnoticed would give kOk for ever. The files here
    // hold far fewer entries than this, and -1 matches no status that a case expects.
    if (steps > 100000) return -1;
  }
  if (status != kNoMoreEntries) return status;
  if (t.seek_end() != kOk) return -2;
  for (int steps = 0; (status = t.previous(record, key)) == kOk; ++steps) {
    if (steps > 100000) return -1;
  }
  if (status != kNoMoreEntries) return status;
  for (char c = '0'; c <= '9'; ++c) {
    key = std::string(key_length, c);
    status = t.find(record, key);
    if (status > kGreaterKeyFound) return status;
  }
  // The insert changes the file that was just read, so each use of this function needs a copy that
  // may be altered.
  status = t.insert(std::string(key_length, '5'), 1);
  if (status > kGreaterKeyFound) return status;
  return kOk;
}

class DamagedIndexTest : public KeyedAccessTest {
 protected:
  static constexpr int kKeyLength = 10;
  static constexpr int kEntries = 600;  // some ten leaves under one interior root

  void SetUp() override {
    ASSERT_EQ(create("GOOD.KY1", kKeyLength, 63), kOk);
    ASSERT_EQ(open("GOOD.KY1"), kOk);
    for (int i = 0; i < kEntries; ++i) {
      char key[kKeyLength + 1];
      // 7919 and 1000000 share no factor, so the 600 keys all differ, and they arrive scattered
      // over the whole range.
      std::snprintf(key, sizeof key, "%010d", (i * 7919) % 1000000);
      ASSERT_EQ(insert(key, static_cast<int16_t>(i + 3)), kOk);
    }
    // Copied before the close, because the tree and its header go away with the slot.
    header_ = access_.tree(1)->header();
    ASSERT_EQ(header_.height, 2u);
    ASSERT_EQ(close(), kOk);
    good_ = read_bytes(host_path("GOOD.KY1"));
  }

  IndexPage decoded_page(uint32_t number) {
    IndexPage page;
    // A page lies at its number times 1024 in the file: page 0 is the header and page 2 begins at
    // byte 2048.
    EXPECT_TRUE(decode_page(good_.data() + number * kPageSize, kKeyLength, header_.page_count, &page));
    return page;
  }
  // The file with one page replaced by `page`, checksum correct: only the structure is wrong.
  std::vector<uint8_t> with_page(uint32_t number, const IndexPage& page) {
    std::vector<uint8_t> bytes = good_;
    encode_page(page, kKeyLength, bytes.data() + number * kPageSize);
    return bytes;
  }
  std::vector<uint8_t> with_header(const IndexHeader& header) {
    std::vector<uint8_t> bytes = good_;
    encode_header(header, bytes.data());
    return bytes;
  }

  IndexHeader header_;
  std::vector<uint8_t> good_;
};

TEST_F(DamagedIndexTest, DamageGivesAStatus) {
  // The leaves are looked up through the root, so the cases below hit real leaves whichever page
  // numbers the splits gave them.
  const IndexPage root = decoded_page(header_.root);
  const uint32_t first_leaf = root.children[0];
  const uint32_t second_leaf = root.children[1];
  IndexPage looped_leaf = decoded_page(second_leaf);
  // Only the link is altered; the entries stay in order, so the damage shows when the walk moves
  // on to the next leaf.
  looped_leaf.next = second_leaf;  // the chain runs back into itself
  IndexPage unordered_leaf = decoded_page(first_leaf);
  std::swap(unordered_leaf.entries[0], unordered_leaf.entries[1]);
  IndexPage strayed_leaf = decoded_page(second_leaf);
  strayed_leaf.entries[0].key = std::string(kKeyLength, '\0');  // below its parent's separator
  IndexPage child_beyond = root;
  child_beyond.children[1] = header_.page_count + 5;
  IndexPage child_is_root = root;
  child_is_root.children[0] = header_.root;  // an interior page where a leaf belongs
  IndexPage leaf_as_free = IndexPage{};
  leaf_as_free.type = kFreePage;
  IndexHeader changing = header_;
  changing.state = kStateChanging;  // a change was interrupted
  IndexHeader root_beyond = header_;
  root_beyond.root = header_.page_count;
  IndexHeader too_high = header_;
  too_high.height = 3;
  IndexHeader more_pages = header_;
  // One page more than the file has bytes for.
  more_pages.page_count = static_cast<uint32_t>(good_.size() / kPageSize) + 1;
  // Leaves the checksum as it was, so such a byte breaks the sum as well as its own field. The
  // signature, version, page size and key length cases still expect kNotAnIndexFile, which means
  // that these fields are judged before the checksum.
  auto with_byte = [&](size_t offset, uint8_t value) {
    std::vector<uint8_t> bytes = good_;
    bytes[offset] = value;
    return bytes;
  };
  std::string text;
  // 3600 bytes in all, more than a header page, so it is the content that has to be refused and
  // not the length.
  for (int i = 0; i < 100; ++i) text += "SMITH     JOHN      12 HIGH STREET\r\n";

  struct DamageCase {
    const char* description;
    std::vector<uint8_t> bytes;
    int16_t status;
  };
  // The split between the two statuses: a file whose opening fields are not those of this format
  // is no index file, while one that begins correctly and fails later is a damaged one. A header
  // cut off at 512 bytes still has its signature, so it counts as damaged.
  const DamageCase kCases[] = {
      {"zero-length file", {}, kNotAnIndexFile},
      {"text file", std::vector<uint8_t>(text.begin(), text.end()), kNotAnIndexFile},
      {"header cut short", std::vector<uint8_t>(good_.begin(), good_.begin() + 512), kDamagedPage},
      {"file shorter than its page count",
       std::vector<uint8_t>(good_.begin(), good_.begin() + (header_.page_count - 1) * kPageSize),
       kDamagedPage},
      {"signature", with_byte(3, 'X'), kNotAnIndexFile},
      {"version", with_byte(8, 2), kNotAnIndexFile},
      {"page size", with_byte(11, 2), kNotAnIndexFile},
      {"key length 0", with_byte(12, 0), kNotAnIndexFile},
      {"key length 24", with_byte(12, 24), kNotAnIndexFile},
      {"header checksum", with_byte(28, 0xEE), kDamagedPage},
      {"interrupted change", with_header(changing), kDamagedPage},
      {"root beyond the page count", with_header(root_beyond), kDamagedPage},
      {"height beyond the tree", with_header(too_high), kDamagedPage},
      {"page count beyond the file", with_header(more_pages), kDamagedPage},
      {"root page byte", with_byte(header_.root * kPageSize + 30, 0x55), kDamagedPage},
      {"leaf page byte", with_byte(second_leaf * kPageSize + 100, 0x55), kDamagedPage},
      {"leaf type byte", with_byte(second_leaf * kPageSize, 'I'), kDamagedPage},
      {"leaf chain loop", with_page(second_leaf, looped_leaf), kDamagedPage},
      {"entries out of order", with_page(first_leaf, unordered_leaf), kDamagedPage},
      {"entry outside its range", with_page(second_leaf, strayed_leaf), kDamagedPage},
      {"child beyond the page count", with_page(header_.root, child_beyond), kDamagedPage},
      {"interior page at leaf depth", with_page(header_.root, child_is_root), kDamagedPage},
      {"leaf replaced by a free page", with_page(first_leaf, leaf_as_free), kDamagedPage},
  };
  for (const DamageCase& c : kCases) {
    SCOPED_TRACE(c.description);
    write_bytes(host_path("BAD.KY1"), c.bytes);
    EXPECT_EQ(first_failure_reading_all(*this, "BAD.KY1", kKeyLength), c.status);
    close();
  }
}

TEST_F(DamagedIndexTest, EveryOverwrittenByteInUseIsFound) {
  write_bytes(host_path("SAME.KY1"), good_);
  ASSERT_EQ(first_failure_reading_all(*this, "SAME.KY1", kKeyLength), kOk);  // the copy itself is sound
  close();
  // Bytes spread over every page in use, header included.
  for (size_t offset = 0; offset < header_.page_count * kPageSize; offset += 211) {
    SCOPED_TRACE("offset " + std::to_string(offset));
    std::vector<uint8_t> bytes = good_;
    // XOR with 0x21 changes any byte, so no round tests an intact file. 211 and 1024 share no
    // factor, so the place within the page shifts from page to page and unused bytes are hit too;
    // the checksum covers those as well.
    bytes[offset] ^= 0x21;
    write_bytes(host_path("BAD.KY1"), bytes);
    const int16_t status = first_failure_reading_all(*this, "BAD.KY1", kKeyLength);
    EXPECT_TRUE(status == kNotAnIndexFile || status == kDamagedPage) << status;
    close();
  }
}

// ---------------------------------------------------------------------------------------------------
// Arguments.

TEST(KeyedAccessInitTest, EveryCallBeforeInitGives111) {
  TemporaryDirectory temp;
  DriveMap drives(temp.path());
  HostFileSystem files(drives);
  BTreeKeyedAccess access(files);
  int16_t status = -1;
  int16_t record = 0;
  std::string key = "AB";
  // The arguments would be good ones after initialisation, so the status can come only from the
  // missing InitKeyedAccess. The check for the file shows that the refusal comes before the disk
  // is touched.
  access.CreateIndex(status, "A.KY1", 2, 10);
  EXPECT_EQ(status, kNotInitialized);
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "A.KY1"));
  access.OpenIndex(status, "A.KY1", 1);
  EXPECT_EQ(status, kNotInitialized);
  access.CloseIndex(status, 1);
  EXPECT_EQ(status, kNotInitialized);
  access.InsertKey(status, 1, record, key);
  EXPECT_EQ(status, kNotInitialized);
  access.DeleteKey(status, 1, record, key);
  EXPECT_EQ(status, kNotInitialized);
  access.RewindIndex(status, 1);
  EXPECT_EQ(status, kNotInitialized);
  access.SeekIndexEnd(status, 1);
  EXPECT_EQ(status, kNotInitialized);
  access.NextKey(status, 1, record, key);
  EXPECT_EQ(status, kNotInitialized);
  access.PreviousKey(status, 1, record, key);
  EXPECT_EQ(status, kNotInitialized);
  access.FindKey(status, 1, record, key);
  EXPECT_EQ(status, kNotInitialized);

  for (int16_t count : {0, -1, 11}) {
    access.InitKeyedAccess(status, count);
    EXPECT_EQ(status, kBadArgument) << count;
  }
  access.CreateIndex(status, "A.KY1", 2, 10);
  EXPECT_EQ(status, kNotInitialized);  // a failed init does not count
  for (int16_t count : {1, 10}) {
    access.InitKeyedAccess(status, count);
    EXPECT_EQ(status, kOk) << count;
  }
}

TEST_F(KeyedAccessTest, ArgumentErrors) {
  ASSERT_EQ(create("ARGS.KY1", 4), kOk);
  ASSERT_EQ(open("ARGS.KY1", 3), kOk);
  int16_t record = 0;
  std::string key = "ABCD";
  std::string short_key = "ABC";
  std::string long_key = "ABCDE";

  struct ArgumentCase {
    const char* description;
    int16_t status;
    int16_t expected;
  };
  // The calls run while this array is being filled, in the order of the rows, and the loop below
  // only compares their results. The failed opens without a number use index 1 and leave it
  // closed, as the later rows with index 1 need.
  const ArgumentCase kCases[] = {
      {"key length 0", create("K.KY1", 0), kBadArgument},
      {"key length 24", create("K.KY1", 24), kBadArgument},
      {"last block negative", create("K.KY1", 5, -1), kBadArgument},
      {"drive not mapped", create("Q:K.KY1", 5), kBadFileName},
      {"name with a slash", create("SUB/K.KY1", 5), kBadFileName},
      {"open: name with a backslash", open("A\\B.KY1"), kBadFileName},
      {"open: missing file", open("NONE.KY1"), kFileMissing},
      {"open: index number 0", open("ARGS.KY1", 0), kBadArgument},
      {"open: index number 4", open("ARGS.KY1", 4), kBadArgument},
      {"close: not open", close(2), kBadArgument},
      {"insert: not open", insert(key, 3, 1), kBadArgument},
      {"insert: index number 4", insert(key, 3, 4), kBadArgument},
      {"insert: short key", insert(short_key, 3, 3), kBadArgument},
      {"insert: long key", insert(long_key, 3, 3), kBadArgument},
      {"delete: short key", erase(short_key, 3, 3), kBadArgument},
      {"find: long key", find(record, long_key, 3), kBadArgument},
      {"next: index number -1", next(record, key, -1), kBadArgument},
      {"previous: not open", previous(record, key, 2), kBadArgument},
      {"rewind: not open", rewind(1), kBadArgument},
      {"seek end: index number 0", seek_end(0), kBadArgument},
  };
  for (const ArgumentCase& c : kCases) EXPECT_EQ(c.status, c.expected) << c.description;
  EXPECT_FALSE(std::filesystem::exists(host_path("K.KY1")));
  EXPECT_EQ(insert(key, 3, 3), kOk);  // the open index is untouched by all that
  EXPECT_EQ(access_.tree(3)->header().entry_count, 1u);
}

TEST_F(KeyedAccessTest, NamesResolveThroughTheDriveMap) {
  const TemporaryDirectory drive_b;
  // The drive is mapped after the module was made and still counts, because names are resolved
  // anew at each call. The name is given in lower case once and in upper case once, and both lead
  // to MEMBERS.KY1.
  drives_.map('B', drive_b.path());
  ASSERT_EQ(create("b:members.ky1", 5), kOk);
  EXPECT_TRUE(std::filesystem::exists(drive_b.path() / "MEMBERS.KY1"));
  EXPECT_EQ(open("B:MEMBERS.KY1"), kOk);
}

TEST_F(KeyedAccessTest, OpeningAnOpenNumberAgainReplacesIt) {
  ASSERT_EQ(create("ONE.KY1", 2), kOk);
  ASSERT_EQ(create("TWO.KY1", 3), kOk);
  ASSERT_EQ(open("ONE.KY1"), kOk);
  ASSERT_EQ(open("TWO.KY1"), kOk);
  // The key length tells which file is behind the number: "ABC" fits only TWO.KY1 and "AB" only
  // ONE.KY1.
  EXPECT_EQ(insert("ABC", 3), kOk);
  EXPECT_EQ(insert("AB", 3), kBadArgument);
  EXPECT_EQ(open("NONE.KY1"), kFileMissing);
  EXPECT_EQ(insert("ABC", 4), kBadArgument);  // the failed open left the number closed
}

TEST_F(KeyedAccessTest, CreatingAnOpenFileAnewClosesItsIndex) {
  ASSERT_EQ(create("AGAIN.KY1", 2), kOk);
  ASSERT_EQ(create("OTHER.KY1", 2), kOk);
  ASSERT_EQ(open("AGAIN.KY1", 1), kOk);
  ASSERT_EQ(open("OTHER.KY1", 2), kOk);
  ASSERT_EQ(insert("AA", 5, 1), kOk);
  ASSERT_EQ(insert("BB", 6, 2), kOk);
  // The lower-case name leads to the same host file as AGAIN.KY1, so the open index is recognised
  // by its path and not by the spelling of its name.
  ASSERT_EQ(create("again.ky1", 2), kOk);
  int16_t record = 0;
  std::string key;
  EXPECT_EQ(next(record, key, 1), kBadArgument);  // closed: its pages are gone
  EXPECT_EQ(next(record, key, 2), kOk);           // another file's index stays open
  EXPECT_EQ(key, "BB");
  ASSERT_EQ(open("AGAIN.KY1", 1), kOk);
  EXPECT_EQ(next(record, key, 1), kNoMoreEntries);
}

TEST_F(KeyedAccessTest, AClosedIndexNumberRefusesEveryCall) {
  ASSERT_EQ(create("SHUT.KY1", 2), kOk);
  ASSERT_EQ(open("SHUT.KY1", 2), kOk);
  ASSERT_EQ(insert("AA", 5, 2), kOk);
  ASSERT_EQ(close(2), kOk);
  int16_t record = 0;
  std::string key = "AA";
  EXPECT_EQ(insert("BB", 6, 2), kBadArgument);
  EXPECT_EQ(erase("AA", 5, 2), kBadArgument);
  EXPECT_EQ(rewind(2), kBadArgument);
  EXPECT_EQ(seek_end(2), kBadArgument);
  EXPECT_EQ(next(record, key, 2), kBadArgument);
  EXPECT_EQ(previous(record, key, 2), kBadArgument);
  EXPECT_EQ(find(record, key, 2), kBadArgument);
  EXPECT_EQ(close(2), kBadArgument);
  ASSERT_EQ(open("SHUT.KY1", 2), kOk);  // the file kept what was written before the close
  EXPECT_EQ(find(record, key, 2), kOk);
  EXPECT_EQ(record, 5);
}

TEST_F(KeyedAccessTest, FindKeyReturnsTheLowestRecordNumberOfAKeyWhateverItsSign) {
  ASSERT_EQ(create("SIGN.KY1", 2), kOk);
  ASSERT_EQ(open("SIGN.KY1"), kOk);
  // The numbers go in unsorted and include a negative one. -3 comes first only if record numbers
  // are compared as signed; as unsigned values it would sort behind 32767.
  for (int16_t record : {5, 0, -3, 32767}) ASSERT_EQ(insert("BB", record), kOk);
  // This is the very record number from which FindKey searches, so the entry is found only if the
  // search includes its starting point.
  ASSERT_EQ(insert("BA", -32768), kOk);
  int16_t record = 99;
  std::string key = "BB";
  EXPECT_EQ(find(record, key), kOk);
  EXPECT_EQ(record, -3);
  key = "BA";
  EXPECT_EQ(find(record, key), kOk);
  EXPECT_EQ(record, -32768);
}

// ---------------------------------------------------------------------------------------------------
// Long changes: an index marked "change in progress" across many inserts.

using Entry = std::pair<std::string, int16_t>;

class LongChangeTest : public KeyedAccessTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(create("LONG.KY1", 23, 20), kOk);
    ASSERT_EQ(open("LONG.KY1"), kOk);
    // Keys 0, 7, 14, 21 and 28 with records 3 to 7. They take up a small part of one leaf, which
    // leaves room for inserts that touch a single page.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(insert(key_of(i), static_cast<int16_t>(i + 3)), kOk);
  }
  int16_t begin(int16_t index = 1) {
    int16_t status = -1;
    access_.begin_long_change(status, index);
    return status;
  }
  int16_t end(int16_t index = 1) {
    int16_t status = -1;
    access_.end_long_change(status, index);
    return status;
  }
  static std::string key_of(int i) {
    char key[24];
    std::snprintf(key, sizeof key, "%023d", i * 7);
    return key;
  }
  // The state byte of the header page as the file holds it.
  uint8_t state_on_disk() { return read_bytes(host_path("LONG.KY1")).at(13); }
  // How a second module, as the next program would, finds the file.
  int16_t status_of_next_open() {
    // Opens the file while access_ still has it open, so it sees what has been written so far and
    // not what the first tree holds in memory.
    BTreeKeyedAccess other(files_);
    int16_t status = -1;
    other.InitKeyedAccess(status, 10);
    other.OpenIndex(status, "LONG.KY1", 1);
    return status;
  }
  // Every entry in key order: the status that ended the walk and the entries met.
  int16_t walk_entries(std::vector<Entry>& met) {
    // Starts at the front wherever the position was, and moves it. Entries are added to `met`, and
    // a complete walk returns kNoMoreEntries.
    rewind();
    while (true) {
      int16_t record = 0;
      std::string key(23, ' ');
      const int16_t status = next(record, key);
      if (status != kOk) return status;
      met.emplace_back(key, record);
    }
  }
  // Enough inserts after the first five to split leaves and grow the tree a level.
  static constexpr int kMany = 3 * leaf_capacity(23);
};

TEST_F(LongChangeTest, TheFileSaysChangeInProgressFromBeginToEndAndHoldsEveryEntryAfter) {
  EXPECT_EQ(state_on_disk(), kStateConsistent);
  ASSERT_EQ(begin(), kOk);
  EXPECT_EQ(state_on_disk(), kStateChanging);
  EXPECT_EQ(status_of_next_open(), kDamagedPage);
  // A leaf holds 40 entries, so going up to 120 splits leaves and adds a level within the long
  // change.
  for (int i = 5; i < kMany; ++i) ASSERT_EQ(insert(key_of(i), static_cast<int16_t>(i + 3)), kOk);
  ASSERT_EQ(erase(key_of(0), 3), kOk);
  EXPECT_EQ(state_on_disk(), kStateChanging) << "no change inside clears the mark";
  EXPECT_EQ(status_of_next_open(), kDamagedPage);
  // The module itself goes on answering from the tree it holds.
  int16_t record = 0;
  // The last key inserted, i = 119, with record 122.
  std::string key = key_of(kMany - 1);
  EXPECT_EQ(find(record, key), kOk);
  EXPECT_EQ(record, kMany + 2);

  ASSERT_EQ(end(), kOk);
  EXPECT_EQ(state_on_disk(), kStateConsistent);
  ASSERT_EQ(close(), kOk);
  ASSERT_EQ(open("LONG.KY1"), kOk);
  EXPECT_EQ(check_tree(), "");
  // 120 entries went in and one was erased again.
  EXPECT_EQ(access_.tree(1)->header().entry_count, static_cast<uint32_t>(kMany - 1));
  std::vector<Entry> met;
  EXPECT_EQ(walk_entries(met), kNoMoreEntries);
  ASSERT_EQ(met.size(), static_cast<size_t>(kMany - 1));
  // Entry 0 was erased, so the walk begins with i = 1, whose record is 4.
  EXPECT_EQ(met.front(), Entry(key_of(1), 4));
  EXPECT_EQ(met.back(), Entry(key_of(kMany - 1), static_cast<int16_t>(kMany + 2)));
}

// A power cut at any moment of a long change: the host's cache of the index file lost, only what its
// flushes put on the disk is there. The disk must then hold the old tree (only before the mark), a file
// marked as being changed, or, once the end has returned, every entry of the change.
TEST_F(LongChangeTest, APowerCutInsideLeavesTheMarkAndAfterTheEndLosesNothing) {
  const std::filesystem::path file = host_path("LONG.KY1");
  const std::vector<uint8_t> before = read_bytes(file);
  files_.start_journal();
  ASSERT_EQ(begin(), kOk);
  for (int i = 5; i < kMany; ++i) ASSERT_EQ(insert(key_of(i), static_cast<int16_t>(i + 3)), kOk);
  ASSERT_EQ(end(), kOk);
  const std::vector<uint8_t> after = read_bytes(file);
  const int writes = files_.journal_writes();
  ASSERT_GT(writes, 3);
  // After write `k` the disk holds only what a flush has carried there. At the last `k` the header
  // that clears the mark is written but not yet flushed, so even then the disk must show a change
  // in progress.
  for (int k = 1; k <= writes; ++k) {
    SCOPED_TRACE("power cut after write " + std::to_string(k));
    const std::optional<std::vector<uint8_t>> on_disk = files_.files_after_write(k, {file}).at(file);
    ASSERT_TRUE(on_disk.has_value());
    // The old bytes are acceptable after the first write alone. From the second on the mark must
    // have been flushed, or pages of the change could reach the disk in a file that still calls
    // itself consistent.
    if (*on_disk == before) {
      EXPECT_EQ(k, 1) << "only the mark's own write may still be in the cache";
    } else {
      ASSERT_GT(on_disk->size(), 13u);
      EXPECT_EQ(on_disk->at(13), kStateChanging);
    }
  }
  // After the end returned (its last flush included): the whole change is on the disk.
  EXPECT_EQ(files_.files_after_write(writes + 1, {file}).at(file), after);
}

TEST_F(LongChangeTest, AChangeInsideWritesOnlyItsPagesAndTheEndOneHeader) {
  ASSERT_EQ(begin(), kOk);
  int before = files_.calls(Call::kWrite, "LONG.KY1");
  ASSERT_EQ(insert(key_of(100), 100), kOk);  // the leaf has room: one page
  EXPECT_EQ(files_.calls(Call::kWrite, "LONG.KY1") - before, 1);
  // The count is not taken again after the second begin, so the single write found after the end
  // covers both calls.
  before = files_.calls(Call::kWrite, "LONG.KY1");
  ASSERT_EQ(begin(), kOk) << "a second begin while one is held changes nothing";
  EXPECT_EQ(files_.calls(Call::kWrite, "LONG.KY1") - before, 0);
  ASSERT_EQ(end(), kOk);
  EXPECT_EQ(files_.calls(Call::kWrite, "LONG.KY1") - before, 1);
  before = files_.calls(Call::kWrite, "LONG.KY1");
  EXPECT_EQ(end(), kOk) << "ending when none is held";
  EXPECT_EQ(files_.calls(Call::kWrite, "LONG.KY1") - before, 0);
  // Outside a long change an insert marks, writes and clears again.
  ASSERT_EQ(insert(key_of(101), 101), kOk);
  EXPECT_EQ(files_.calls(Call::kWrite, "LONG.KY1") - before, 3);
}

TEST_F(LongChangeTest, ABatchInsideWritesOnlyItsPages) {
  ASSERT_EQ(begin(), kOk);
  const std::vector<IndexEntry> batch = {{key_of(100), 100}, {key_of(101), 101}, {key_of(102), 102}};
  int before = files_.calls(Call::kWrite, "LONG.KY1");
  ASSERT_EQ(insert_sorted(batch), kOk);  // the leaf has room: one page
  EXPECT_EQ(files_.calls(Call::kWrite, "LONG.KY1") - before, 1);
  EXPECT_EQ(state_on_disk(), kStateChanging);
  ASSERT_EQ(end(), kOk);
  // Outside a long change a batch marks, writes and clears again.
  before = files_.calls(Call::kWrite, "LONG.KY1");
  // Two entries cost three writes, as many as a single insert outside a long change, because the
  // batch shares one mark and one clearing.
  ASSERT_EQ(insert_sorted({{key_of(103), 103}, {key_of(104), 104}}), kOk);
  EXPECT_EQ(files_.calls(Call::kWrite, "LONG.KY1") - before, 3);
  EXPECT_EQ(state_on_disk(), kStateConsistent);
  std::vector<Entry> met;
  EXPECT_EQ(walk_entries(met), kNoMoreEntries);
  // Five entries from SetUp, three from the first batch and two from the second.
  EXPECT_EQ(met.size(), 10u);
  EXPECT_EQ(check_tree(), "");
}

TEST_F(LongChangeTest, TheFileAsAfterAnyWriteInsideIsMarkedAndAfterTheEndComplete) {
  files_.start_journal();
  ASSERT_EQ(begin(), kOk);
  for (int i = 5; i < kMany; ++i) ASSERT_EQ(insert(key_of(i), static_cast<int16_t>(i + 3)), kOk);
  ASSERT_EQ(end(), kOk);
  const int writes = files_.journal_writes();
  // Each of the 115 inserts writes a page at least, besides the mark and the clearing.
  ASSERT_GT(writes, kMany - 5);
  ASSERT_EQ(close(), kOk);
  for (int k = 0; k <= writes; ++k) {
    SCOPED_TRACE("after write " + std::to_string(k));
    files_.restore_after_write(k);
    const int16_t status = open("LONG.KY1");
    // Only two states are consistent: before the mark, with 5 entries, and after the last write,
    // with 120. The sound trees that exist between two inserts stay refused, because the file
    // cannot tell that the change was left unfinished at such a point.
    if (k == 0 || k == writes) {
      ASSERT_EQ(status, kOk);
      EXPECT_EQ(check_tree(), "");
      EXPECT_EQ(access_.tree(1)->header().entry_count, k == 0 ? 5u : static_cast<uint32_t>(kMany));
    } else {
      EXPECT_EQ(status, kDamagedPage) << "a long change cut short says so";
    }
    close();
  }
}

TEST_F(LongChangeTest, AFailedWriteInsideLeavesTheMarkAndTheEndReportsIt) {
  ASSERT_EQ(begin(), kOk);
  // The mark is already in the file, so the first write counted from here is the insert's page.
  files_.fail({.call = Call::kWrite, .nth = 1, .fault = Fault::kDeviceError, .file = "LONG.KY1"});
  EXPECT_EQ(insert(key_of(100), 100), kIoError);
  // The tree remembers the failed write, so the end returns the same status and does not clear the
  // mark; the next open then learns of the unfinished change.
  EXPECT_EQ(end(), kIoError);
  EXPECT_EQ(state_on_disk(), kStateChanging);
  close();
  EXPECT_EQ(open("LONG.KY1"), kDamagedPage);
}

TEST_F(LongChangeTest, AFailedBeginOrEndIsReportedAndNeverClearsTheMark) {
  struct Case {
    const char* what;
    bool fail_begin;
    uint8_t state;  // on disk afterwards
  };
  // The order of the cases matters. A failed begin leaves the file consistent, so the second case
  // can open it; a failed end leaves the mark, after which no open would succeed.
  const Case kCases[] = {
      {"the mark itself cannot be written", true, kStateConsistent},
      {"the end cannot be written", false, kStateChanging},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Drops the tree of the round before, which would go on answering with its failure.
    close();
    ASSERT_EQ(open("LONG.KY1"), kOk);
    if (!c.fail_begin) {
      ASSERT_EQ(begin(), kOk);
    }
    // Fails the next write, which is the header of whichever call the case makes: the mark from
    // begin or the clearing from end.
    files_.fail({.call = Call::kWrite, .nth = 1, .fault = Fault::kDiskFull, .file = "LONG.KY1"});
    EXPECT_EQ(c.fail_begin ? begin() : end(), kDiskFull);
    EXPECT_EQ(state_on_disk(), c.state);
    EXPECT_EQ(insert(key_of(200), 200), kDiskFull) << "the tree answers every call with the failure";
  }
}

TEST_F(LongChangeTest, ClosingOrAKilledProcessLeavesTheMark) {
  ASSERT_EQ(begin(), kOk);
  ASSERT_EQ(insert(key_of(100), 100), kOk);
  ASSERT_EQ(close(), kOk);
  EXPECT_EQ(open("LONG.KY1"), kDamagedPage) << "CloseIndex does not end a long change";

  ASSERT_EQ(create("KILL.KY1", 8), kOk);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    BTreeKeyedAccess other(files_);
    int16_t status = -1;
    other.InitKeyedAccess(status, 10);
    other.OpenIndex(status, "KILL.KY1", 1);
    // The loop's condition tests this status too, so a begin that failed adds no keys and ends in
    // _exit(1), which the parent notices.
    other.begin_long_change(status, 1);
    for (int i = 0; i < 300 && status == kOk; ++i) {
      char key[9];
      std::snprintf(key, sizeof key, "%08d", i);
      other.InsertKey(status, 1, static_cast<int16_t>(i + 3), key);
    }
    if (status == kOk) kill(getpid(), SIGKILL);  // every key is in, the end never written
    _exit(1);
  }
  int wait_status = 0;
  ASSERT_EQ(waitpid(child, &wait_status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(wait_status));
  // All 300 inserts succeeded, yet the file is refused, since only the end of the long change
  // clears the mark.
  EXPECT_EQ(open("KILL.KY1"), kDamagedPage);
}

TEST_F(LongChangeTest, AnIndexNumberNotOpenGives109) {
  struct Case {
    const char* what;
    int16_t index;
  };
  // Only index 1 is open here. 2 is a valid number with nothing open, while 0 and 4 lie just
  // outside the range of 1 to 3.
  const Case kCases[] = {{"not open", 2}, {"below the numbers", 0}, {"above them", 4}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(begin(c.index), kBadArgument);
    EXPECT_EQ(end(c.index), kBadArgument);
  }
  // Calls aimed at other numbers must not mark the file that is open under index 1.
  EXPECT_EQ(state_on_disk(), kStateConsistent);
}

}  // namespace
}  // namespace rd
