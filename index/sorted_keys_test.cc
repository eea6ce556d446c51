// InsertSortedKeys: a batch of entries in order put into an index as one change, into an empty tree or
// among the entries there, under the format's invariants and room rules.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "index/index_file_test_fixture.h"
#include "index/index_tree.h"

namespace rd {
namespace {

using namespace keyed_status;

// The key of number `i`, `length` characters long, in the order of `i`.
std::string key_of(int i, int length) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%023d", i);
  return std::string(digits + 23 - length, static_cast<size_t>(length));
}

// The blocks Define File plans an index of `records` records at (before rounding to allocation units).
int16_t planned_last_block(int records, int key_length) {
  return static_cast<int16_t>((records + 1) / (95.875 / (key_length + 2) - 0.233) + 13 - 1);
}

struct BatchCase {
  const char* what;
  int key_length;
  int16_t last_block;
  // The entries put in one by one first, and the batch after them: entry numbers, the key of number i
  // being key_of(i) and its record i % 30000 + 1.
  std::function<std::vector<int>()> held;
  std::function<std::vector<int>()> batch;
  int16_t status;  // 0, or 102 when the batch holds an entry that is there
};

std::vector<int> range(int from, int to, int step = 1) {
  std::vector<int> numbers;
  for (int i = from; i < to; i += step) numbers.push_back(i);
  return numbers;
}

// The multiples of `step` below `count` * `step`, in a scattered order (so that the leaves they fill
// have room left).
std::vector<int> scattered(int count, int step) {
  std::vector<int> numbers;
  for (int i = 0; i < count; ++i) numbers.push_back(static_cast<int>((i * 7919L) % count) * step);
  return numbers;
}

// The numbers below `limit` that are not multiples of `step`.
std::vector<int> unheld_below(int limit, int step) {
  std::vector<int> numbers;
  for (int i = 0; i < limit; ++i)
    if (i % step != 0) numbers.push_back(i);
  return numbers;
}

IndexEntry entry_of(int i, int key_length) {
  return {key_of(i, key_length), static_cast<int16_t>(i % 30000 + 1)};
}

const BatchCase kBatches[] = {
    {"OneEntryIntoAnEmptyTree", 8, 20, [] { return std::vector<int>{}; }, [] { return std::vector<int>{5}; },
     kOk},
    {"IntoAnEmptyTreeOneLevel", 8, 20, [] { return std::vector<int>{}; }, [] { return range(0, 150); }, kOk},
    {"IntoAnEmptyTreePlannedForIt", 23, planned_last_block(5000, 23), [] { return std::vector<int>{}; },
     [] { return range(0, 5000); }, kOk},
    {"IntoAnEmptyTreeOfTwoPagesThatMustGrow", 23, 0, [] { return std::vector<int>{}; },
     [] { return range(0, 32765); }, kOk},
    {"AFullListIntoATreePlannedForIt", 23, planned_last_block(32765, 23), [] { return std::vector<int>{}; },
     [] { return range(0, 32765); }, kOk},
    {"BelowTheEntriesThere", 10, planned_last_block(3000, 10), [] { return range(1000, 3000); },
     [] { return range(0, 1000); }, kOk},
    {"AboveTheEntriesThere", 10, planned_last_block(3000, 10), [] { return range(0, 2000); },
     [] { return range(2000, 3000); }, kOk},
    {"InterleavedWithTheEntriesThere", 10, planned_last_block(3000, 10), [] { return range(0, 4000, 2); },
     [] { return range(1, 4000, 4); }, kOk},
    {"OutnumberingTheEntriesThere", 10, planned_last_block(4000, 10), [] { return range(0, 4000, 2); },
     [] { return range(1, 4000, 2); }, kOk},
    {"AFewAmongManyTouchOnlyTheirLeaves", 23, planned_last_block(3000, 23), [] { return range(0, 3000, 3); },
     [] { return range(1, 3000, 300); }, kOk},
    {"InterleavedIntoAOneLevelTree", 5, 20, [] { return range(0, 60, 2); }, [] { return range(1, 40, 2); },
     kOk},
    {"LeafByLeafUntilThePagesHeldRunOut", 10, 25 * 8 - 1, [] { return scattered(1000, 6); },
     [] { return unheld_below(1100, 6); }, kOk},
    {"ThatMakesTheFileGrow", 23, planned_last_block(500, 23), [] { return range(0, 1000, 2); },
     [] { return range(1, 4000, 2); }, kOk},
    {"IntoATinyPlannedSizeFilled", 12, 0, [] { return range(0, 200, 4); }, [] { return range(1, 2000, 4); },
     kOk},
    {"OneEntryThereAlreadyIsRefused", 10, planned_last_block(2000, 10), [] { return range(0, 2000, 2); },
     [] {
       return std::vector<int>{1, 3, 500, 701};
     },
     kGreaterKeyFound},
    {"AnEntryTwiceInTheBatchIsRefused", 10, 20, [] { return std::vector<int>{}; },
     [] {
       return std::vector<int>{1, 2, 2, 3};
     },
     kGreaterKeyFound},
    {"AnEntryThereAlreadyIsRefusedThoughTheFileWouldGrow", 10, 0, [] { return range(0, 100); },
     [] { return range(50, 3000); }, kGreaterKeyFound},
};

class SortedKeysTest : public IndexFileTest, public testing::WithParamInterface<BatchCase> {};

TEST_P(SortedKeysTest, TheTreeHoldsTheBatchUnderEveryInvariantAndTheRoomRules) {
  const BatchCase& c = GetParam();
  const int k = c.key_length;
  ASSERT_EQ(create("BATCH.KY1", static_cast<int16_t>(k), c.last_block), kOk);
  ASSERT_EQ(open("BATCH.KY1"), kOk);
  std::set<Entry> model;
  for (int i : c.held()) {
    const IndexEntry e = entry_of(i, k);
    ASSERT_EQ(insert(e.key, e.record), kOk);
    model.emplace(e.key, e.record);
  }
  std::vector<IndexEntry> batch;
  for (int i : c.batch()) batch.push_back(entry_of(i, k));
  ASSERT_EQ(close(), kOk);
  const std::vector<uint8_t> before = file_bytes("BATCH.KY1");
  ASSERT_EQ(open("BATCH.KY1"), kOk);
  const uint64_t pages_held = before.size() / kPageSize;

  EXPECT_EQ(insert_sorted(batch), c.status);
  EXPECT_EQ(check_structure(), "");
  if (c.status == kOk) {
    for (const IndexEntry& e : batch) model.emplace(e.key, e.record);
  }
  std::vector<Entry> met;
  EXPECT_EQ(walk_forward(&met), kOk);
  EXPECT_EQ(met, std::vector<Entry>(model.begin(), model.end()));
  EXPECT_EQ(access_->tree(1)->header().entry_count, model.size());
  ASSERT_EQ(close(), kOk);

  const std::vector<uint8_t> after = file_bytes("BATCH.KY1");
  if (c.status != kOk) {
    EXPECT_EQ(after, before) << "a refused batch changes nothing";
    return;
  }
  EXPECT_EQ(after[kStateOffset], kStateConsistent);
  // The file grows only when even the smallest tree of all the entries would not fit, and then in steps.
  const uint64_t smallest = smallest_tree_pages(model.size(), k);
  if (smallest <= pages_held) {
    EXPECT_EQ(after.size(), before.size()) << "the entries fit in the pages the file held";
  } else {
    EXPECT_EQ(after.size() % (kGrowthPages * kPageSize), 0u);
    EXPECT_LT(after.size() / kPageSize, smallest + kGrowthPages);
  }
  // Reopened, the tree is the same.
  ASSERT_EQ(open("BATCH.KY1"), kOk);
  EXPECT_EQ(check_structure(), "");
  met.clear();
  EXPECT_EQ(walk_backward(&met), kOk);
  EXPECT_EQ(met, std::vector<Entry>(model.rbegin(), model.rend()));
}

INSTANTIATE_TEST_SUITE_P(Batches, SortedKeysTest, testing::ValuesIn(kBatches),
                         [](const testing::TestParamInfo<BatchCase>& info) { return info.param.what; });

// The same batch into the same file gives the same bytes, and the pages of a tree built from nothing
// are written in page order: leaves from page 1 chained in key order, the interior pages after them.
TEST_F(IndexFileTest, ABatchIntoAnEmptyTreeIsBuiltInPageOrderAndTheSameEachTime) {
  const int k = 10;
  std::vector<IndexEntry> batch;
  for (int i = 0; i < 1500; ++i) batch.push_back(entry_of(i, k));
  std::vector<std::vector<uint8_t>> files;
  for (const char* name : {"ONE.KY1", "TWO.KY1"}) {
    ASSERT_EQ(create(name, k, planned_last_block(1500, k)), kOk);
    ASSERT_EQ(open(name), kOk);
    ASSERT_EQ(insert_sorted(batch), kOk);
    ASSERT_EQ(close(), kOk);
    files.push_back(file_bytes(name));
  }
  EXPECT_EQ(files[0], files[1]);
  const std::vector<uint8_t>& file = files[0];
  ASSERT_EQ(get32(file, kHeightOffset), 2u);
  const std::vector<uint32_t> leaves = interior_children(file, get32(file, kRootOffset), k);
  size_t entries = 0;
  size_t least = SIZE_MAX;
  size_t most = 0;
  for (size_t i = 0; i < leaves.size(); ++i) {
    EXPECT_EQ(leaves[i], i + 1);
    const size_t count = leaf_entries(file, leaves[i], k).size();
    entries += count;
    least = std::min(least, count);
    most = std::max(most, count);
  }
  EXPECT_EQ(entries, batch.size());
  EXPECT_LE(most - least, 1u) << "the entries spread evenly over the leaves";
  EXPECT_LT(most, static_cast<size_t>(leaf_capacity(k))) << "room left in the leaves for later additions";
  EXPECT_EQ(get32(file, kRootOffset), leaves.size() + 1);
}

TEST_F(IndexFileTest, ABatchOutOfOrderOrWithAKeyOfAnotherLengthGives109AndChangesNothing) {
  ASSERT_EQ(create("ARGS.KY1", 4), kOk);
  ASSERT_EQ(open("ARGS.KY1"), kOk);
  ASSERT_EQ(insert("BBBB", 1), kOk);
  const std::vector<IndexEntry> kBad[] = {
      {{"CCCC", 1}, {"AAAA", 2}},
      {{"CCCC", 2}, {"CCCC", 1}},
      {{"CCCC", 1}, {"DDD", 2}},
  };
  for (const std::vector<IndexEntry>& batch : kBad) EXPECT_EQ(insert_sorted(batch), kBadArgument);
  EXPECT_EQ(insert_sorted({}), kOk);
  std::vector<Entry> met;
  EXPECT_EQ(walk_forward(&met), kOk);
  EXPECT_EQ(met, (std::vector<Entry>{{"BBBB", 1}}));
  EXPECT_EQ(insert_sorted({{"AAAA", 1}}, 2), kBadArgument);  // no index open under 2
}

}  // namespace
}  // namespace rd
