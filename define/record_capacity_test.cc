#include "define/record_capacity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "index/index_file_format.h"
#include "index/index_tree.h"
#include "storage/data_file.h"
#include "storage/journal_room.h"

namespace rd {
namespace {

// A disk of 354 free units of 1024 bytes, less the library file's 8 units.
constexpr int kFreeUnits = 346;
constexpr int kUnitSize = 1024;

TEST(RecordCapacityTest, OnePrimaryIndexFillsTheDiskWithoutReachingItExactly) {
  const std::vector<int> keys = {20};
  CapacityPlan plan = largest_record_count(kFreeUnits, kUnitSize, 100, keys);
  EXPECT_EQ(plan.data_units, 262);
  EXPECT_EQ(plan.records, 2680);
  EXPECT_EQ(plan.index_blocks, std::vector<int>{664});
  EXPECT_EQ(units_for_data_units(262, kUnitSize, 100, keys), 345);
  EXPECT_GT(units_for_data_units(263, kUnitSize, 100, keys), kFreeUnits) << "one more unit no longer fits";
}

TEST(RecordCapacityTest, ThreeIndexesStopWhereTheDiskIsFilledExactly) {
  const std::vector<int> keys = {20, 15, 5};
  CapacityPlan plan = largest_record_count(kFreeUnits, kUnitSize, 100, keys);
  EXPECT_EQ(plan.data_units, 207);
  EXPECT_EQ(units_for_data_units(207, kUnitSize, 100, keys), kFreeUnits);
  EXPECT_EQ(plan.records, 2117);
  EXPECT_EQ(plan.index_blocks, (std::vector<int>{528, 408, 176}));
}

TEST(RecordCapacityTest, IndexSizesAreRoundedUpToWholeUnits) {
  struct Case {
    int records, key_length, unit_size, blocks;
    const char* why;
  };
  const Case kCases[] = {
      {2680, 20, 1024, 664, "662.95 rounds to 663, up to a multiple of 8"},
      {0, 20, 1024, 16, "an empty index: 13.24 rounds to 13, up to 16"},
      {0, 20, 128, 13, "one block per unit: nothing to round up"},
      {0, 20, 512, 16, "four blocks per unit"},
      {-2, 23, 512, 16, "no records at all still plans the fixed blocks"},
      {100, 23, 64, 41, "half a block per unit rounds to one: 41.04 blocks"},
      {100, 23, 16, 41, "a unit smaller than a block still counts as one"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(index_blocks(c.records, c.key_length, c.unit_size), c.blocks) << c.why;
  }
}

// Where a unit is not a whole number of index blocks, an index's units are fractional: 55 units of 1000
// bytes give 548 records of 100 bytes, and an index of key length 23 for them takes 168 blocks, 21.504
// units. The sum is rounded after each index: 55 + 21.504 gives 77, and 77 + 21.504 gives 99 (rounding
// once would give 98, cutting each index 97).
TEST(RecordCapacityTest, FractionalIndexUnitsAreRoundedAfterEachIndex) {
  ASSERT_EQ(records_for_data_units(55, 1000, 100), 548);
  ASSERT_EQ(index_blocks(548, 23, 1000), 168);
  const std::vector<int> one = {23};
  const std::vector<int> two = {23, 23};
  EXPECT_EQ(units_for_data_units(55, 1000, 100, one), 77);
  EXPECT_EQ(units_for_data_units(55, 1000, 100, two), 99);
}

TEST(RecordCapacityTest, RecordsForDataUnitsDoesNotOverflowSixteenBits) {
  // 1024 units of 32767 bytes are far beyond 16 bits before the division.
  EXPECT_EQ(records_for_data_units(1024, 32767, 1024), 32767 - 2);
  EXPECT_EQ(records_for_data_units(0, 1024, 100), -2);
  EXPECT_EQ(records_for_data_units(1, 512, 512), -1);
}

TEST(RecordCapacityTest, TheUpperBoundKeepsTheCapacityNearSixteenBits) {
  // L * 32767 / U bounds D: records of 16 bytes in units of 512 give at most 1024 data units.
  const std::vector<int> keys = {10};
  CapacityPlan plan = largest_record_count(32000, 512, 16, keys);
  EXPECT_EQ(plan.data_units, 1024);
  EXPECT_EQ(plan.records, 32766);
}

TEST(RecordCapacityTest, NoUnitOfDataBesideTheIndexesGivesMinusTwoRecords) {
  // 11 units of 512 bytes: three indexes of key length 23 take 4 units each before any data.
  const std::vector<int> keys = {23, 23, 23};
  CapacityPlan plan = largest_record_count(11, 512, 512, keys);
  EXPECT_EQ(plan.data_units, 0);
  EXPECT_EQ(plan.records, -2);
  EXPECT_EQ(plan.index_blocks, (std::vector<int>{16, 16, 16}));
}

// An index file grows only when even the smallest tree of its entries would not fit in the pages it
// holds, whatever the order of its changes (index/index_tree_test.cc shows that on files of exactly that
// size). So a list takes every record it reserved, on every index, when the smallest tree of that many
// entries fits the pages planned for it: checked here for every record count a list can reserve, every
// key length and unit sizes from 512 bytes up. (The smallest tree chains up to four leaves without a
// root page: with a root, an index just past one leaf would need a page more than the 13 fixed blocks of
// the plan leave room for on units of 1024 bytes or less.)
TEST(RecordCapacityTest, ThePlannedIndexFileHoldsTheSmallestTreeOfEveryRecordCount) {
  for (int unit_size : {512, 1024, 2048, 4096, 8192}) {
    for (int key_length = 1; key_length <= kMaxIndexKeyLength; ++key_length) {
      for (int records = 0; records <= kMaxReserved; ++records) {
        const uint64_t planned_bytes =
            static_cast<uint64_t>(index_blocks(records, key_length, unit_size)) * kIndexBlockSize;
        ASSERT_LE(smallest_tree_pages(static_cast<uint64_t>(records), key_length) * kPageSize, planned_bytes)
            << records << " records, key length " << key_length << ", units of " << unit_size;
      }
    }
  }
}

// The offer with the kept journal counted: the data file, the index files and the journal for the
// records offered fit in the free units, one data unit more does not (unless the disk is filled
// exactly), and the journal is what change_journal_bound gives for those index files, in whole units.
TEST(FillableRecordCountTest, DataIndexesAndKeptJournalFitAndOneUnitMoreDoesNot) {
  struct Case {
    int free_units, unit_size, record_length;
    std::vector<int> key_lengths;
  };
  const Case kCases[] = {
      {58, 4096, 43, {20}},          {38, 4096, 43, {20, 15, 5}}, {346, 1024, 100, {20}},
      {346, 1024, 100, {20, 15, 5}}, {22, 512, 20, {10}},         {48, 4096, 72, {23, 23, 23}},
      {32000, 512, 16, {10}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.free_units) + " units of " + std::to_string(c.unit_size) + ", L " +
                 std::to_string(c.record_length) + ", " + std::to_string(c.key_lengths.size()) + " indexes");
    const CapacityPlan plan =
        largest_fillable_record_count(c.free_units, c.unit_size, c.record_length, c.key_lengths);
    ASSERT_GE(plan.records, 0);
    auto taken = [&](int data_units) {
      const int records = records_for_data_units(data_units, c.unit_size, c.record_length);
      return units_for_data_units(data_units, c.unit_size, c.record_length, c.key_lengths) +
             journal_units(records, c.unit_size, c.record_length, c.key_lengths);
    };
    EXPECT_LE(taken(plan.data_units), c.free_units);
    if (taken(plan.data_units) < c.free_units && plan.records < kMaxReserved) {
      EXPECT_GT(taken(plan.data_units + 1), c.free_units);
    }
    std::vector<uint64_t> index_bytes;
    for (int blocks : plan.index_blocks) index_bytes.push_back(created_index_bytes(blocks));
    const uint64_t bound = change_journal_bound(c.record_length, index_bytes);
    EXPECT_EQ(journal_units(plan.records, c.unit_size, c.record_length, c.key_lengths),
              static_cast<int>((bound + c.unit_size - 1) / c.unit_size));
    // The journal holds at least every block of every index file: an insertion may write its tree anew.
    uint64_t index_total = 0;
    for (uint64_t bytes : index_bytes) index_total += bytes;
    EXPECT_GT(bound, index_total);
    EXPECT_LE(plan.records,
              largest_record_count(c.free_units, c.unit_size, c.record_length, c.key_lengths).records);
  }
}

}  // namespace
}  // namespace rd
