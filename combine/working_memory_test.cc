/*
 * Checks both batch-size formulas with tables of cases, one parameterized suite for records and
 * one for keys. The cases sit on the bounds that can decide a size: the fixed maximum, the records
 * left, the memory, and the lowest result when memory runs out.
 */
#include "combine/working_memory.h"

#include <gtest/gtest.h>

#include "testing/test_names.h"

namespace rd {
namespace {

// n of a record batch of n + 1: min(50, not examined, (memory - 2 x To length - 500) / (Add length - 2) - 1),
// never below 0.
struct RecordBatchCase {
  const char* what;
  int memory, to_length, add_length, not_examined;
  int extra;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's description when a test
// fails, instead of the bytes of the struct.
void PrintTo(const RecordBatchCase& c, std::ostream* os) { *os << c.what; }

class RecordBatchTest : public ::testing::TestWithParam<RecordBatchCase> {};

TEST_P(RecordBatchTest, HoldsWhatTheMemoryAllowsAndAtLeastOneRecord) {
  const RecordBatchCase& c = GetParam();
  EXPECT_EQ(record_batch_extra(c.memory, c.to_length, c.add_length, c.not_examined), c.extra);
}

// Integer division sets the step: 2049 bytes give 1349 / 50 - 1 = 25, and one byte more gives 1350
// / 50 - 1 = 26. With 600 bytes the formula yields -1, which is raised to 0.
const RecordBatchCase kRecordBatches[] = {
    {"the fixed budget and the longest records", kCombineWorkingMemory, 512, 512, 32765, 50},
    {"fewer records left than fit", kCombineWorkingMemory, 40, 50, 7, 7},
    {"memory for 25 and one", 2000, 100, 52, 1000, 25},
    {"memory just short of 26 and one", 2000 + 49, 100, 52, 1000, 25},
    {"memory for 26 and one", 2000 + 50, 100, 52, 1000, 26},
    {"memory for none beside the first", 600, 40, 50, 1000, 0},
    {"no memory at all", 0, 40, 50, 1000, 0},
};

INSTANTIATE_TEST_SUITE_P(Memory, RecordBatchTest, ::testing::ValuesIn(kRecordBatches),
                         [](const auto& info) { return test_name(info.param.what); });

// Keys of a batch: min(100, (memory - To length - 500) / key length, not indexed), at least 1 while any is
// left.
struct KeyBatchCase {
  const char* what;
  int memory, to_length, key_length, not_indexed;
  int size;
};

void PrintTo(const KeyBatchCase& c, std::ostream* os) { *os << c.what; }

class KeyBatchTest : public ::testing::TestWithParam<KeyBatchCase> {};

TEST_P(KeyBatchTest, HoldsWhatTheMemoryAllowsAndAtLeastOneKey) {
  const KeyBatchCase& c = GetParam();
  EXPECT_EQ(key_batch_size(c.memory, c.to_length, c.key_length, c.not_indexed), c.size);
}

// 1980 bytes leave 1380 for keys of 23, exactly 60; 1979 leave 1379, hence 59. Without memory the
// quotient is negative and the result is raised to 1.
const KeyBatchCase kKeyBatches[] = {
    {"the fixed budget and the longest keys", kCombineWorkingMemory, 512, 23, 32765, 100},
    {"the last few records", kCombineWorkingMemory, 40, 15, 3, 3},
    {"memory for exactly 60 keys", 1980, 100, 23, 1000, 60},
    {"one byte short of 60", 1979, 100, 23, 1000, 59},
    {"no memory at all", 0, 40, 15, 1000, 1},
    {"nothing left to index", kCombineWorkingMemory, 40, 15, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Memory, KeyBatchTest, ::testing::ValuesIn(kKeyBatches),
                         [](const auto& info) { return test_name(info.param.what); });

}  // namespace
}  // namespace rd
