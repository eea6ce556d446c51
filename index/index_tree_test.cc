#include "index/index_tree.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "index/index_file_test_fixture.h"

namespace rd {
namespace {

using namespace keyed_status;

// Runs `body` in a child process whose files may not grow past `file_size_limit` bytes (writes beyond
// it fail as a full disk does), and gives back the statuses it reported; none when the child died.
std::optional<std::vector<int16_t>> run_with_file_size_limit(
    rlim_t file_size_limit, const std::function<std::vector<int16_t>()>& body) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    close(pipe_ends[0]);
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{file_size_limit, file_size_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::vector<int16_t> statuses = body();
    const ssize_t size = static_cast<ssize_t>(statuses.size() * sizeof(int16_t));
    _exit(write(pipe_ends[1], statuses.data(), static_cast<size_t>(size)) == size ? 0 : 1);
  }
  close(pipe_ends[1]);
  std::vector<int16_t> statuses;
  int16_t status;
  while (read(pipe_ends[0], &status, sizeof status) == static_cast<ssize_t>(sizeof status)) {
    statuses.push_back(status);
  }
  close(pipe_ends[0]);
  int wait_status = 0;
  if (waitpid(child, &wait_status, 0) != child || !WIFEXITED(wait_status) || WEXITSTATUS(wait_status) != 0) {
    return std::nullopt;
  }
  return statuses;
}

// Keys of `length` characters that sort in the order of `i`.
std::string ascending_key(int i, int length) {
  std::string key(static_cast<size_t>(length), '0');
  for (int place = length - 1; place >= 0 && i > 0; --place, i /= 10)
    key[place] = static_cast<char>('0' + i % 10);
  return key;
}

using IndexTreeTest = IndexFileTest;

TEST_F(IndexTreeTest, ReservesThePlannedSizeInWholePagesRoundedUp) {
  struct SizeCase {
    int16_t last_block;  // blocks of 128 bytes planned: last_block + 1
    size_t pages;
  };
  const SizeCase kCases[] = {
      {0, 2},   // less than the header and the root page: those two all the same
      {15, 2},  // 16 blocks: exactly two pages
      {16, 3},  // 17 blocks: a part page counts whole
      {23, 3},  // 24 blocks
      {24, 4},  // 25 blocks
  };
  for (const SizeCase& c : kCases) {
    SCOPED_TRACE("last block " + std::to_string(c.last_block));
    ASSERT_EQ(create("SIZE.KY1", 5, c.last_block), kOk);
    const std::vector<uint8_t> file = file_bytes("SIZE.KY1");
    EXPECT_EQ(file.size(), c.pages * kPageSize);
    EXPECT_EQ(get32(file, kPlannedBlocksOffset), static_cast<uint32_t>(c.last_block) + 1);
    EXPECT_EQ(get32(file, kPageCountOffset), 2u);
  }
}

TEST_F(IndexTreeTest, ACreateThatFindsNoRoomLeavesNoFile) {
  const auto statuses = run_with_file_size_limit(kPageSize, [this] {
    auto access = make_keyed_access(files_);
    int16_t status = -1;
    access->InitKeyedAccess(status, 1);
    access->CreateIndex(status, "ROOM.KY1", 5, 63);  // eight pages planned, room for one
    return std::vector<int16_t>{status};
  });
  ASSERT_TRUE(statuses);
  EXPECT_EQ(*statuses, std::vector<int16_t>{kDiskFull});
  EXPECT_FALSE(std::filesystem::exists(host_path("ROOM.KY1")));
}

TEST_F(IndexTreeTest, AChangeCutShortIsDamageAndTheIndexAnswersWithTheFailure) {
  ASSERT_EQ(create("CUT.KY1", 4, 63), kOk);  // eight pages reserved: the change needs no new room
  ASSERT_EQ(open("CUT.KY1"), kOk);
  ASSERT_EQ(insert("BBBB", 2), kOk);
  ASSERT_EQ(close(), kOk);
  // Only the header page can be written: the change's header (state 1) goes out, its leaf does not.
  const auto statuses = run_with_file_size_limit(kPageSize, [this] {
    auto access = make_keyed_access(files_);
    int16_t status = -1;
    int16_t record = 0;
    std::string key = "BBBB";
    std::vector<int16_t> reported;
    access->InitKeyedAccess(status, 1);
    access->OpenIndex(status, "CUT.KY1", 1);
    reported.push_back(status);
    access->InsertKey(status, 1, 3, "CCCC");
    reported.push_back(status);
    // The index in memory no longer matches its file: every call gives the failure.
    access->NextKey(status, 1, record, key);
    reported.push_back(status);
    access->FindKey(status, 1, record, key);
    reported.push_back(status);
    access->DeleteKey(status, 1, 2, "BBBB");
    reported.push_back(status);
    return reported;
  });
  ASSERT_TRUE(statuses);
  EXPECT_EQ(*statuses, (std::vector<int16_t>{kOk, kDiskFull, kDiskFull, kDiskFull, kDiskFull}));
  EXPECT_EQ(file_bytes("CUT.KY1").at(kStateOffset), 1);  // the change's mark is left behind
  EXPECT_EQ(open("CUT.KY1"), kDamagedPage);
}

TEST_F(IndexTreeTest, ARootLeftWithOneChildGivesWay) {
  const int kKeyLength = 23;
  const int kLeafCapacity = (kPageSize - kPageHeaderSize) / (kKeyLength + 2);
  ASSERT_EQ(create("WAY.KY1", kKeyLength), kOk);
  ASSERT_EQ(open("WAY.KY1"), kOk);
  // One more than a leaf holds, in ascending order: a full leaf and one holding the last entry alone.
  for (int i = 0; i <= kLeafCapacity; ++i) ASSERT_EQ(insert(ascending_key(i, kKeyLength), 1), kOk);
  std::vector<uint8_t> file = file_bytes("WAY.KY1");
  ASSERT_EQ(get32(file, kHeightOffset), 2u);
  const std::vector<uint32_t> leaves = interior_children(file, get32(file, kRootOffset), kKeyLength);
  ASSERT_EQ(leaves.size(), 2u);
  ASSERT_EQ(leaf_entries(file, leaves[1], kKeyLength).size(), 1u);

  ASSERT_EQ(delete_key(ascending_key(kLeafCapacity, kKeyLength), 1), kOk);
  file = file_bytes("WAY.KY1");
  EXPECT_EQ(get32(file, kHeightOffset), 1u);
  EXPECT_EQ(get32(file, kRootOffset), leaves[0]);
  std::vector<Entry> met;
  EXPECT_EQ(walk_forward(&met), kOk);
  EXPECT_EQ(met.size(), static_cast<size_t>(kLeafCapacity));
}

TEST_F(IndexTreeTest, AWalkAlongARingOfEmptyLeavesEnds) {
  // Two empty leaves linking to each other both ways: every step along the chain looks sound.
  ASSERT_EQ(create("RING.KY1", 4, 23), kOk);
  std::vector<uint8_t> file = file_bytes("RING.KY1");
  ASSERT_EQ(file.size(), 3u * kPageSize);
  patch32(file, 0, kPageCountOffset, 3);
  put32(file, page_offset(1) + kLink0Offset, 2);
  patch32(file, 1, kLink1Offset, 2);
  file[page_offset(2)] = kLeafPage;
  put32(file, page_offset(2) + kLink0Offset, 1);
  patch32(file, 2, kLink1Offset, 1);
  set_file_bytes("RING.KY1", file);
  ASSERT_EQ(open("RING.KY1"), kOk);
  EXPECT_EQ(walk_forward(), kDamagedPage);
  EXPECT_EQ(walk_backward(), kDamagedPage);
}

TEST_F(IndexTreeTest, ALeafChainThatRunsOnPastTheTreeIsDamageNotAnEndlessWalk) {
  // The root is a leaf of two entries; its chain link names a second leaf that no page of the tree
  // reaches. Every step along the chain looks sound, but from an entry of the second leaf the tree leads
  // back to the root, and the chain to that entry again.
  struct Case {
    const char* what;
    const char* root_keys;   // two keys of 2 characters
    const char* stray_keys;  // the keys of the leaf only the chain reaches
    bool forward;            // the stray leaf follows the root (else it comes before it)
    std::vector<Entry> met;  // the walk in that direction, up to the damage
  };
  const Case kCases[] = {
      {"a next link past the tree", "AABB", "MMNN", true, {{"AA", 3}, {"BB", 4}, {"MM", 5}}},
      {"a previous link past the tree", "MMNN", "AABB", false, {{"NN", 4}, {"MM", 3}, {"BB", 6}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(create("CHAIN.KY1", 2, 23), kOk);
    ASSERT_EQ(open("CHAIN.KY1"), kOk);
    ASSERT_EQ(insert(std::string(c.root_keys, 2), 3), kOk);
    ASSERT_EQ(insert(std::string(c.root_keys + 2, 2), 4), kOk);
    ASSERT_EQ(close(), kOk);
    std::vector<uint8_t> file = file_bytes("CHAIN.KY1");
    ASSERT_EQ(file.size(), 3u * kPageSize);
    patch32(file, 0, kPageCountOffset, 3);
    const size_t stray = page_offset(2);
    file[stray] = kLeafPage;
    put16(file, stray + kCountOffset, 2);
    put32(file, stray + (c.forward ? kLink0Offset : kLink1Offset), 1);
    for (int i = 0; i < 2; ++i) {
      const size_t cell = stray + kPageHeaderSize + 4 * i;
      file[cell] = static_cast<uint8_t>(c.stray_keys[2 * i]);
      file[cell + 1] = static_cast<uint8_t>(c.stray_keys[2 * i + 1]);
      put16(file, cell + 2, static_cast<uint16_t>(5 + i));
    }
    seal_page(file, 2);
    patch32(file, 1, c.forward ? kLink1Offset : kLink0Offset, 2);
    set_file_bytes("CHAIN.KY1", file);
    ASSERT_EQ(open("CHAIN.KY1"), kOk);
    std::vector<Entry> met;
    EXPECT_EQ(c.forward ? walk_forward(&met) : walk_backward(&met), kDamagedPage);
    EXPECT_EQ(met, c.met);
    EXPECT_EQ(close(), kOk);
  }
}

using IndexStructureTest = TwoLevelIndexTest;

TEST_F(IndexStructureTest, TheStructureCheckNamesTheInvariantAFileBreaks) {
  ASSERT_EQ(open_copy(good_), kOk);
  ASSERT_EQ(check_structure(), "");
  const uint32_t second_leaf = leaves_[1];
  struct CheckCase {
    const char* description;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* invariant;
  };
  const CheckCase kCases[] = {
      {"the root's first child is the root",
       [this](auto& file) { patch32(file, root_, kLink0Offset, root_); }, "invariant 2"},
      {"an entry below the range its parent gives",
       [&](auto& file) {
         std::fill_n(file.begin() + page_offset(second_leaf) + kPageHeaderSize, kKeyLength, '\0');
         seal_page(file, second_leaf);
       },
       "invariant 4"},
      {"an empty leaf below the root",
       [&](auto& file) {
         std::fill_n(file.begin() + page_offset(second_leaf) + kPageHeaderSize, kPageSize - kPageHeaderSize,
                     0);
         put16(file, page_offset(second_leaf) + kCountOffset, 0);
         seal_page(file, second_leaf);
       },
       "invariant 5"},
      {"the leaf chain skips a leaf",
       [this](auto& file) { patch32(file, leaves_[0], kLink1Offset, leaves_[2]); }, "invariant 6"},
      {"an entry count one too many",
       [](auto& file) { patch32(file, 0, kEntryCountOffset, get32(file, kEntryCountOffset) + 1); },
       "invariant 7"},
      {"a free page left off the free list", [](auto& file) { patch32(file, 0, kFreeHeadOffset, 0); },
       "invariant 8"},
      {"a free list that runs into itself",
       [this](auto& file) { patch32(file, free_page_, kLink0Offset, free_page_); }, "invariant 8"},
  };
  for (const CheckCase& c : kCases) {
    SCOPED_TRACE(c.description);
    std::vector<uint8_t> bytes = good_;
    c.damage(bytes);
    ASSERT_EQ(open_copy(bytes), kOk);
    EXPECT_NE(check_structure().find(c.invariant), std::string::npos) << check_structure();
  }
}

TEST_F(IndexTreeTest, AscendingInsertsBetweenTwoLeavesFillTheirPages) {
  const int kKeyLength = 23;
  const int kLeafCapacity = (kPageSize - kPageHeaderSize) / (kKeyLength + 2);
  ASSERT_EQ(create("GAP.KY1", kKeyLength), kOk);
  ASSERT_EQ(open("GAP.KY1"), kOk);
  // Full leaves of keys 10000 apart, then a run of ascending keys in the gap after the first leaf: each
  // lands at the end of its leaf, but its leaf is not the last child of its parent.
  const int kSpaced = 20 * kLeafCapacity;
  const int kInGap = 100 * kLeafCapacity;
  for (int i = 0; i < kSpaced; ++i) ASSERT_EQ(insert(ascending_key(i * 10000, kKeyLength), 1), kOk);
  for (int j = 1; j <= kInGap; ++j) {
    ASSERT_EQ(insert(ascending_key((kLeafCapacity - 1) * 10000 + j, kKeyLength), 1), kOk);
  }
  // Every leaf is full. The interior pages over the run split in the middle, since the run does not
  // end at their last child, so they hold at least half their capacity: one per that many leaves, and
  // the pages above them.
  const int kInteriorCapacity = (kPageSize - kPageHeaderSize) / (kKeyLength + 6);
  const int leaves = (kSpaced + kInGap) / kLeafCapacity;
  const uint32_t pages = get32(file_bytes("GAP.KY1"), kPageCountOffset);
  EXPECT_LE(pages, static_cast<uint32_t>(1 + leaves + leaves / (kInteriorCapacity / 2) + 2));
}

}  // namespace
}  // namespace rd
