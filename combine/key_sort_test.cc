#include "combine/key_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "testing/test_names.h"

namespace rd {
namespace {

// The first gap for a batch size: h(t) of 1, 4, 13, 40, 121 for the smallest t with h(t + 2) >= size.
struct GapCase {
  int size;
  int gap;
};

void PrintTo(const GapCase& c, std::ostream* os) { *os << "size " << c.size; }

class FirstGapTest : public ::testing::TestWithParam<GapCase> {};

TEST_P(FirstGapTest, IsTheGapTwoStepsBelowTheBatchSize) {
  EXPECT_EQ(first_shell_gap(GetParam().size), GetParam().gap);
}

const GapCase kGaps[] = {
    {0, 1},    {1, 1},    {2, 1},     {13, 1},  // h(3) = 13 covers them
    {14, 4},   {40, 4},                         // h(4) = 40
    {41, 13},  {100, 13}, {121, 13},            // h(5) = 121
    {122, 40}, {364, 40}, {365, 121},
};

INSTANTIATE_TEST_SUITE_P(Sizes, FirstGapTest, ::testing::ValuesIn(kGaps),
                         [](const auto& info) { return "Size" + std::to_string(info.param.size); });

bool unsigned_below(const KeyedRecord& a, const KeyedRecord& b) {
  return std::lexicographical_compare(
      a.key.begin(), a.key.end(), b.key.begin(), b.key.end(),
      [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
}

TEST(ShellSortTest, SortsEveryBatchSizeIntoKeyOrderWithTheRecordNumbersAlong) {
  std::mt19937 random(7);
  for (int size : {0, 1, 2, 13, 14, 40, 41, 99, 100}) {
    SCOPED_TRACE(size);
    std::vector<KeyedRecord> batch;
    for (int i = 0; i < size; ++i) {
      std::string key(4, ' ');
      // Few distinct keys, so that equal keys meet; some bytes above 127 sort after the letters.
      for (char& c : key) c = static_cast<char>("AB\xE9 "[random() % 4]);
      batch.push_back({key, static_cast<int16_t>(3 + i)});
    }
    std::vector<KeyedRecord> expected = batch;
    std::stable_sort(expected.begin(), expected.end(), unsigned_below);
    shell_sort(batch);
    ASSERT_TRUE(std::is_sorted(batch.begin(), batch.end(), unsigned_below));
    // The same pairs: no record number left its key.
    auto by_record = [](const KeyedRecord& a, const KeyedRecord& b) { return a.record < b.record; };
    std::sort(batch.begin(), batch.end(), by_record);
    std::sort(expected.begin(), expected.end(), by_record);
    EXPECT_EQ(batch, expected);
  }
}

TEST(ShellSortTest, ABytesAbove127SortsAfterTheLetters) {
  std::vector<KeyedRecord> batch = {{"\xE9t\xE9", 3}, {"Zoe", 4}, {"abc", 5}};
  shell_sort(batch);
  EXPECT_EQ(batch, (std::vector<KeyedRecord>{{"Zoe", 4}, {"abc", 5}, {"\xE9t\xE9", 3}}));
}

}  // namespace
}  // namespace rd
