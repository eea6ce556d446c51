#include "reports/work_file_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "reports/literal_merge_test_util.h"
#include "testing/file_bytes.h"
#include "testing/temporary_directory.h"
#include "testing/test_names.h"

namespace rd {
namespace {

// A directory of its own as drive C, with the file system over it.
struct Drive {
  TemporaryDirectory directory;
  DriveMap drives{directory.path()};
  HostFileSystem files{drives};

  bool has(std::string_view name) const { return std::filesystem::exists(drives.resolve(name)); }
  std::vector<uint8_t> bytes(std::string_view name) const { return read_file_bytes(drives.resolve(name)); }
};

struct Key {
  std::string text;
  int record;
};

// The keys of `count` selected records: texts of `text_length` characters drawn from `alphabet` (few
// characters, so many keys are equal), record numbers rising from 3 with gaps, as a scan of the data file
// finds them, or `shuffled`.
std::vector<Key> random_keys(int count, int text_length, const std::string& alphabet, unsigned seed,
                             bool shuffled = false) {
  std::mt19937 random(seed);
  std::vector<int> records(32765);
  for (int r = 0; r < 32765; ++r) records[r] = r + 3;
  std::shuffle(records.begin(), records.end(), random);
  records.resize(count);
  if (!shuffled) std::sort(records.begin(), records.end());
  std::vector<Key> keys;
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  for (int record : records) {
    std::string text;
    for (int k = 0; k < text_length; ++k) text += alphabet[pick(random)];
    keys.push_back({text, record});
  }
  return keys;
}

struct ModelCase {
  std::string name;
  int count;
  int run_length;
  int text_length;
  std::string alphabet;
  bool shuffled = false;
};

void PrintTo(const ModelCase& c, std::ostream* os) {
  *os << c.name << ": " << c.count << " keys of " << c.text_length << " from " << printable(c.alphabet)
      << ", runs of " << c.run_length;
}

class WorkFileSortModelTest : public ::testing::TestWithParam<std::tuple<ModelCase, bool>> {};

// The sort gives the result file that merging run by run gives: the same name, the same bytes, and the
// other work file gone.
TEST_P(WorkFileSortModelTest, LeavesTheResultOfTheLiteralMerge) {
  const auto& [c, ascending] = GetParam();
  const std::vector<Key> keys = random_keys(c.count, c.text_length, c.alphabet, 1000u + c.count);

  Drive fast_drive, literal_drive;
  WorkFileSort fast(fast_drive.files, c.text_length, ascending, c.run_length);
  LiteralWorkFileSort literal(literal_drive.files, c.text_length, ascending, c.run_length);
  for (const Key& key : keys) {
    fast.add(key.text, key.record);
    literal.add(key.text, key.record);
  }
  const std::string fast_result(fast.finish());
  const std::string literal_result = literal.finish();

  EXPECT_EQ(fast_result, literal_result);
  const std::vector<uint8_t> expected = literal_drive.bytes(literal_result);
  const std::vector<uint8_t> got = fast_drive.bytes(fast_result);
  EXPECT_EQ(got.size(), expected.size());
  const auto differ = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
  EXPECT_TRUE(got == expected) << "first difference at byte " << (differ.first - got.begin());
  const std::string other(fast_result == kSortInputFile ? kSortOutputFile : kSortInputFile);
  EXPECT_FALSE(fast_drive.has(other)) << other << " is left";
}

// clang-format off
const ModelCase kModelCases[] = {
    // Many equal keys, their order decided by runs and record numbers; double quotes become "!".
    {"exactly 100 keys", 100, 100, 2, "AB\""},
    {"250 keys in runs of 100 100 and 50", 250, 100, 3, "AB\" "},
    {"the full list of 32765 keys", 32765, 100, 4, "AB\" "},
    // A "!" and a double quote at the same place: a run no longer in order once its quotes are "!".
    {"exclamation marks beside double quotes", 250, 100, 3, "A\"!"},
    {"the full list with exclamation marks beside double quotes", 32765, 100, 3, "A!\"z"},
    // Bytes that a line reader would trip on: commas, line ends, the DOS end of file, high bytes.
    {"commas and line ends inside the key text", 250, 100, 4, std::string(",\r\n\x1A\xFF\"!", 7)},
    // Short runs (little memory): many runs, merged in more than one pass.
    {"runs of 7", 1000, 7, 2, "AB\"!"},
    {"runs of 1", 150, 1, 2, "AB"},
    {"no key", 0, 100, 3, "AB"},
    {"one key", 1, 100, 3, "AB"},
    {"exactly 200 keys two runs", 200, 100, 2, "AB"},
    {"101 keys", 101, 100, 2, "AB"},
    // A key text of nothing (no sort item of any length): the order is the runs' and the records'.
    {"empty key texts", 250, 100, 0, "A"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Lists, WorkFileSortModelTest,
                         ::testing::Combine(::testing::ValuesIn(kModelCases), ::testing::Bool()),
                         [](const auto& info) {
                           return test_name(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_Ascending" : "_Descending");
                         });

TEST(WorkFileSortModelTest, KeysInAnyRecordOrderGiveTheLiteralResultToo) {
  for (bool ascending : {true, false}) {
    const std::vector<Key> keys = random_keys(777, 2, "AB\"!", 7, /*shuffled=*/true);
    Drive fast_drive, literal_drive;
    WorkFileSort fast(fast_drive.files, 2, ascending, 100);
    LiteralWorkFileSort literal(literal_drive.files, 2, ascending, 100);
    for (const Key& key : keys) {
      fast.add(key.text, key.record);
      literal.add(key.text, key.record);
    }
    const std::string result(fast.finish());
    ASSERT_EQ(result, literal.finish());
    EXPECT_TRUE(fast_drive.bytes(result) == literal_drive.bytes(result))
        << (ascending ? "ascending" : "descending");
  }
}

std::string text_of(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The order, shown on small lists whose result can be read.
TEST(WorkFileSortTest, WithinARunEqualTextsGoByTheLowByteOfTheRecordNumberFirst) {
  Drive drive;
  WorkFileSort sort(drive.files, 3, /*ascending=*/true);
  sort.add("ABC", 3);
  sort.add("ABC", 258);  // low byte 2
  sort.add("AAA", 300);
  EXPECT_EQ(sort.finish(), kSortOutputFile);
  EXPECT_EQ(text_of(drive.bytes(kSortOutputFile)), "\"AAA\",300\r\n\"ABC\",258\r\n\"ABC\",3\r\n");
  EXPECT_FALSE(drive.has(kSortInputFile));
}

TEST(WorkFileSortTest, BetweenRunsEqualTextsKeepTheEarlierRunFirstAscendingAndTheLaterDescending) {
  for (bool ascending : {true, false}) {
    Drive drive;
    WorkFileSort sort(drive.files, 1, ascending, /*run_length=*/2);
    sort.add("B", 3);
    sort.add("A", 4);  // run 1
    sort.add("A", 5);
    sort.add("B", 6);  // run 2
    EXPECT_EQ(sort.finish(), kSortInputFile) << "two runs end in QSSI.$$$";
    EXPECT_EQ(text_of(drive.bytes(kSortInputFile)), ascending
                                                        ? "\"A\",4\r\n\"A\",5\r\n\"B\",3\r\n\"B\",6\r\n"
                                                        : "\"B\",6\r\n\"B\",3\r\n\"A\",5\r\n\"A\",4\r\n");
    EXPECT_FALSE(drive.has(kSortOutputFile));
  }
}

TEST(WorkFileSortTest, ADoubleQuoteIsWrittenAsAnExclamationMark) {
  Drive drive;
  WorkFileSort sort(drive.files, 4, /*ascending=*/true);
  sort.add("O\"NE", 12);
  EXPECT_EQ(text_of(drive.bytes(std::string(sort.finish()))), "\"O!NE\",12\r\n");
}

TEST(WorkFileSortTest, NoKeyLeavesQssiEmptyAndNoQsso) {
  Drive drive;
  // A work file left by an earlier run that ended badly does not survive either.
  drive.files.open_bytes(kSortOutputFile, OpenMode::kReplace)->write_at(0, std::vector<uint8_t>{'x'});
  WorkFileSort sort(drive.files, 3, /*ascending=*/true);
  EXPECT_EQ(sort.finish(), kSortInputFile);
  EXPECT_TRUE(drive.has(kSortInputFile));
  EXPECT_TRUE(drive.bytes(kSortInputFile).empty());
  EXPECT_FALSE(drive.has(kSortOutputFile));
}

TEST(ShellSortGapsTest, StartTwoBelowTheFirstGapNotBelowTheCount) {
  EXPECT_EQ(shell_sort_gaps(100), (std::vector<int>{13, 4, 1}));
  EXPECT_EQ(shell_sort_gaps(50), (std::vector<int>{13, 4, 1}));
  EXPECT_EQ(shell_sort_gaps(121), (std::vector<int>{13, 4, 1}));
  EXPECT_EQ(shell_sort_gaps(122), (std::vector<int>{40, 13, 4, 1}));
  EXPECT_EQ(shell_sort_gaps(13), (std::vector<int>{1}));
  EXPECT_EQ(shell_sort_gaps(14), (std::vector<int>{4, 1}));
  EXPECT_EQ(shell_sort_gaps(1), (std::vector<int>{1}));
}

TEST(RunLengthTest, HundredKeysUnlessMemoryIsShort) {
  EXPECT_EQ(run_length_for(640 * 1024, 71), 100);
  EXPECT_EQ(run_length_for(1000 + 71 * 100, 71), 100);
  EXPECT_EQ(run_length_for(1000 + 71 * 40, 71), 40);
  EXPECT_EQ(run_length_for(1000 + 71 * 40 + 36, 71), 41) << "to the nearest whole number";
  EXPECT_EQ(run_length_for(1000 + 71 * 40 + 35, 71), 40);
  EXPECT_EQ(run_length_for(500, 71), 1) << "never none";
}

}  // namespace
}  // namespace rd
