// The bytes an index file holds after a fixed series of changes are those this module has always written
// for it: a faster way of keeping and reading pages must change no byte of a file. Each case builds an
// index by inserts and deletes mixed with walks in key order and look-ups (which write nothing but move
// what is kept), and compares the file's size and CRC-32 with the figures of the files written before
// the pages were kept decoded and stepped through in place.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "index/index_file_format.h"
#include "index/index_tree.h"
#include "index/keyed_access.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

using namespace keyed_status;

struct SeriesCase {
  const char* name;
  int key_length;
  uint32_t planned_blocks;  // small plans make the tree write itself anew, packed, and the file grow
  int changes;
  uint64_t size;  // of the file written before
  uint32_t crc;   // of the file written before
};

// Each series with the pages kept as the programs keep them, and with a bound so small that leaves are
// forgotten at almost every call (and a step in key order must find its leaf again).
class IndexBytesTest : public ::testing::TestWithParam<std::tuple<SeriesCase, size_t>> {};

TEST_P(IndexBytesTest, AFixedSeriesOfChangesWritesTheSameBytes) {
  const SeriesCase& series = std::get<0>(GetParam());
  const size_t cache_bytes = std::get<1>(GetParam());
  const TemporaryDirectory directory;
  DriveMap drives(directory.path());
  HostFileSystem files(drives);
  ASSERT_EQ(IndexTree::create(files, "SERIES.KY1", series.key_length, series.planned_blocks), kOk);
  std::unique_ptr<IndexTree> tree;
  ASSERT_EQ(IndexTree::open(files, "SERIES.KY1", &tree, cache_bytes), kOk);

  std::mt19937 random(1987);
  std::vector<IndexEntry> in;
  for (int change = 0; change < series.changes; ++change) {
    if (!in.empty() && random() % 3 == 0) {
      // Take out one entry that is there.
      const size_t at = random() % in.size();
      ASSERT_EQ(tree->erase(in[at]), kOk);
      in[at] = in.back();
      in.pop_back();
    } else {
      std::string key(static_cast<size_t>(series.key_length), ' ');
      const int letters = 1 + static_cast<int>(random() % static_cast<unsigned>(series.key_length));
      for (int c = 0; c < letters; ++c) key[c] = static_cast<char>('A' + random() % 6);  // many equal keys
      const IndexEntry entry{key, static_cast<int16_t>(3 + random() % 500)};
      const int16_t status = tree->insert(entry);
      ASSERT_TRUE(status == kOk || status == kGreaterKeyFound) << status;
      if (status == kOk) in.push_back(entry);
    }
    if (change % 97 == 0) {
      // A walk forwards, a few steps back and a look-up, between the changes.
      IndexEntry found;
      int steps = 0;
      for (int16_t s = tree->successor(nullptr, false, &found); s == kOk;
           s = tree->successor(&found, false, &found)) {
        ++steps;
      }
      ASSERT_EQ(steps, static_cast<int>(in.size()));
      for (int back = 0; back < 5 && tree->predecessor(nullptr, false, &found) == kOk; ++back) {
        const IndexEntry from = found;
        if (tree->predecessor(&from, false, &found) != kOk) break;
      }
      if (!in.empty()) {
        ASSERT_EQ(tree->successor(&in.front(), true, &found), kOk);
        EXPECT_EQ(found, in.front());
      }
    }
  }
  std::string problem;
  ASSERT_EQ(tree->check(&problem), kOk) << problem;
  tree.reset();

  std::ifstream in_file(directory.path() / "SERIES.KY1", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in_file)), std::istreambuf_iterator<char>());
  const uint32_t crc = crc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(bytes.size(), series.size);
  EXPECT_EQ(crc, series.crc) << std::hex << crc;
}

INSTANTIATE_TEST_SUITE_P(
    Series, IndexBytesTest,
    ::testing::Combine(
        ::testing::Values(SeriesCase{"Keys23PlannedForAFullList", 23, 9113, 6000, 1166464, 2473234728u},
                          SeriesCase{"Keys23PlannedSmallSoTheTreeIsRepackedAndGrows", 23, 40, 3000, 32768,
                                     3505251900u},
                          SeriesCase{"Keys5PlannedForAFewHundred", 5, 100, 4000, 12800, 3479512954u}),
        ::testing::Values(IndexTree::kCacheBytes, size_t{1})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == IndexTree::kCacheBytes ? "" : "_PagesForgottenAtOnce");
    });

}  // namespace
}  // namespace rd
