#include "index/index_tree.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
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

TEST_F(IndexTreeTest, ReservesExactlyThePlannedSizeAndAtLeastTwoPages) {
  struct SizeCase {
    int16_t last_block;  // blocks of 128 bytes planned: last_block + 1
    size_t bytes;
  };
  const SizeCase kCases[] = {
      {0, 2 * kPageSize},   // less than the header and the root page: those two all the same
      {15, 2 * kPageSize},  // 16 blocks: exactly two pages
      {16, 17 * 128},       // 17 blocks: no more than planned, the part page unused
      {23, 3 * kPageSize},  // 24 blocks
      {27, 28 * 128},       // 28 blocks: three pages and a half, as a disk of 512-byte units plans them
  };
  for (const SizeCase& c : kCases) {
    SCOPED_TRACE("last block " + std::to_string(c.last_block));
    ASSERT_EQ(create("SIZE.KY1", 5, c.last_block), kOk);
    const std::vector<uint8_t> file = file_bytes("SIZE.KY1");
    EXPECT_EQ(file.size(), c.bytes);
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
  const int kFullLeaves = kMostChainedLeaves;
  ASSERT_EQ(create("WAY.KY1", kKeyLength), kOk);
  ASSERT_EQ(open("WAY.KY1"), kOk);
  // One more than the most leaves a tree of one level chains hold, in ascending order: full leaves and
  // one holding the last entry alone, under a root.
  const int entries = kFullLeaves * kLeafCapacity + 1;
  for (int i = 0; i < entries; ++i) ASSERT_EQ(insert(ascending_key(i, kKeyLength), 1), kOk);
  std::vector<uint8_t> file = file_bytes("WAY.KY1");
  ASSERT_EQ(get32(file, kHeightOffset), 2u);
  const std::vector<uint32_t> leaves = interior_children(file, get32(file, kRootOffset), kKeyLength);
  ASSERT_EQ(leaves.size(), static_cast<size_t>(kFullLeaves) + 1);
  ASSERT_EQ(leaf_entries(file, leaves.back(), kKeyLength).size(), 1u);

  // Every entry but those of the first leaf deleted: the root is left with one child.
  for (int i = kLeafCapacity; i < entries; ++i) ASSERT_EQ(delete_key(ascending_key(i, kKeyLength), 1), kOk);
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

// A tree with a root page over its leaves: the chain link of its last leaf (or the back link of its
// first) names a page no page of the tree reaches, made a leaf of keys beyond the tree's. Every step along
// the chain looks sound, but from an entry of the stray leaf the tree leads back into itself, and the
// chain to that entry again: the walk gives 106 instead of going round for ever.
using LeafChainPastTheTreeTest = TwoLevelIndexTest;

TEST_F(LeafChainPastTheTreeTest, IsDamageNotAnEndlessWalk) {
  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "a next link past the tree" : "a previous link past the tree");
    std::vector<uint8_t> file = good_;
    const uint32_t end_leaf = forward ? leaves_.back() : leaves_.front();
    IndexPage stray;
    stray.type = kLeafPage;
    stray.entries.push_back(IndexEntry{forward ? "9999999998" : "         !", 5});
    stray.entries.push_back(IndexEntry{forward ? "9999999999" : "         #", 6});
    (forward ? stray.prev : stray.next) = end_leaf;
    encode_page(stray, kKeyLength, file.data() + static_cast<size_t>(free_page_) * kPageSize);
    put32(file, static_cast<size_t>(end_leaf) * kPageSize + (forward ? kLink1Offset : kLink0Offset),
          free_page_);
    seal_page(file, end_leaf);
    put32(file, kFreeHeadOffset, 0);
    seal_page(file, 0);
    ASSERT_EQ(open_copy(file), kOk);
    std::vector<Entry> met;
    const int16_t status = forward ? walk_forward(&met) : walk_backward(&met);
    EXPECT_EQ(status, kDamagedPage);
    EXPECT_LE(met.size(), 600u + 2u) << "the walk ends";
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
  // Room for the whole tree from the start, so that what is measured is how its pages split, and never
  // a tree written anew to fit the file.
  ASSERT_EQ(create("GAP.KY1", kKeyLength, 8 * 400 - 1), kOk);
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

// One step of a run of changes: the entry of key ascending_key(number) added or deleted.
struct Change {
  bool add;
  int number;
};

std::vector<Change> changes_of(bool add, const std::vector<int>& numbers) {
  std::vector<Change> changes;
  for (int number : numbers) changes.push_back({add, number});
  return changes;
}
// first, first + step, ... : `count` numbers.
std::vector<int> numbers_from(int first, int count, int step = 1) {
  std::vector<int> numbers;
  for (int i = 0; i < count; ++i) numbers.push_back(first + i * step);
  return numbers;
}
std::vector<int> shuffled(std::vector<int> numbers, unsigned seed) {
  std::shuffle(numbers.begin(), numbers.end(), std::mt19937(seed));
  return numbers;
}
void append(std::vector<Change>& to, const std::vector<Change>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// Orders in which a list's entries may come, each leaving the file with `n` entries.
struct OrderCase {
  const char* description;
  std::function<std::vector<Change>(int n)> changes;
};
const OrderCase kOrders[] = {
    {"ascending", [](int n) { return changes_of(true, numbers_from(0, n)); }},
    {"descending", [](int n) { return changes_of(true, numbers_from(n - 1, n, -1)); }},
    {"random", [](int n) { return changes_of(true, shuffled(numbers_from(0, n), 1)); }},
    {"from both ends inwards",
     [](int n) {
       std::vector<int> numbers;
       for (int low = 0, high = n - 1; low <= high; ++low, --high) {
         numbers.push_back(low);
         if (high != low) numbers.push_back(high);
       }
       return changes_of(true, numbers);
     }},
    {"every second key, then the keys between them",  // the second pass splits every full leaf
     [](int n) {
       std::vector<Change> changes = changes_of(true, numbers_from(0, (n + 1) / 2, 2));
       append(changes, changes_of(true, numbers_from(1, n / 2, 2)));
       return changes;
     }},
    {"full, then three times half deleted at random and new keys added among the rest, then emptied "
     "and filled again",
     [](int n) {
       std::vector<int> present = numbers_from(0, n, 4);
       std::vector<Change> changes = changes_of(true, shuffled(present, 2));
       for (int round = 1; round <= 3; ++round) {
         present = shuffled(present, 10 + round);
         const std::vector<int> gone(present.begin(), present.begin() + n / 2);
         append(changes, changes_of(false, gone));
         present.erase(present.begin(), present.begin() + n / 2);
         // Keys between the first ones (numbers 4i + round), at random.
         std::vector<int> fresh = shuffled(numbers_from(round, n, 4), 20 + round);
         fresh.resize(static_cast<size_t>(n / 2));
         append(changes, changes_of(true, fresh));
         present.insert(present.end(), fresh.begin(), fresh.end());
       }
       append(changes, changes_of(false, shuffled(present, 30)));
       append(changes, changes_of(true, shuffled(numbers_from(0, n), 31)));
       return changes;
     }},
};

TEST_F(IndexTreeTest, AFileOfTheSmallestTreesSizeTakesItsEntriesInAnyOrderWithoutGrowing) {
  struct SizeCase {
    int key_length;
    int entries;  // a three-level tree for key length 23; two levels of fuller leaves for 4
  };
  const SizeCase kSizes[] = {{23, 37 * leaf_capacity(23) + 1}, {4, 5 * leaf_capacity(4) - 3}};
  for (const SizeCase& size : kSizes) {
    const uint64_t pages = smallest_tree_pages(static_cast<uint64_t>(size.entries), size.key_length);
    const int16_t last_block = static_cast<int16_t>(pages * kPageSize / kIndexBlockSize - 1);
    for (const OrderCase& order : kOrders) {
      SCOPED_TRACE(std::string(order.description) + ", key length " + std::to_string(size.key_length));
      ASSERT_EQ(create("TIGHT.KY1", static_cast<int16_t>(size.key_length), last_block), kOk);
      // The file may not grow by a byte: a change that tried would fail as on a full disk.
      const auto statuses = run_with_file_size_limit(pages * kPageSize, [&] {
        auto access = make_keyed_access(files_);
        int16_t status = -1;
        access->InitKeyedAccess(status, 1);
        access->OpenIndex(status, "TIGHT.KY1", 1);
        int16_t failed = status;
        for (const Change& change : order.changes(size.entries)) {
          const std::string key = ascending_key(change.number, size.key_length);
          const int16_t record = static_cast<int16_t>(change.number % 30000 + 3);
          if (change.add) {
            access->InsertKey(status, 1, record, key);
          } else {
            access->DeleteKey(status, 1, record, key);
          }
          if (failed == kOk) failed = status;
        }
        std::string problem;
        return std::vector<int16_t>{failed, access->tree(1)->check(&problem),
                                    static_cast<int16_t>(access->tree(1)->header().entry_count)};
      });
      ASSERT_TRUE(statuses);
      EXPECT_EQ(*statuses, (std::vector<int16_t>{kOk, kOk, static_cast<int16_t>(size.entries)}));
      EXPECT_EQ(file_bytes("TIGHT.KY1").size(), pages * kPageSize);
      ASSERT_EQ(open("TIGHT.KY1"), kOk);
      std::vector<Entry> met;
      EXPECT_EQ(walk_forward(&met), kOk);
      EXPECT_EQ(met.size(), static_cast<size_t>(size.entries));
      EXPECT_TRUE(std::is_sorted(met.begin(), met.end()));
      EXPECT_EQ(check_structure(), "");
      ASSERT_EQ(close(), kOk);
    }
  }
}

// The leaves of a tree of one level, from its root along the chain.
std::vector<uint32_t> chained_leaves(const std::vector<uint8_t>& file) {
  std::vector<uint32_t> leaves;
  for (uint32_t page = get32(file, kRootOffset); page != 0 && leaves.size() < 10;
       page = get32(file, page_offset(page) + kLink1Offset)) {
    leaves.push_back(page);
  }
  return leaves;
}

TEST_F(IndexTreeTest, AnIndexOfAFewLeavesChainsThemWithoutARoot) {
  const int kKeyLength = 23;
  const int kLeafCapacity = leaf_capacity(kKeyLength);
  ASSERT_EQ(create("FEW.KY1", kKeyLength, 23), kOk);  // three pages: the header and two leaves
  ASSERT_EQ(open("FEW.KY1"), kOk);
  // Two leaves' worth in random order: the leaves pass entries to each other until both are full.
  const std::vector<int> numbers = shuffled(numbers_from(0, 2 * kLeafCapacity), 5);
  for (int number : numbers) ASSERT_EQ(insert(ascending_key(number, kKeyLength), 1), kOk);
  std::vector<uint8_t> file = file_bytes("FEW.KY1");
  EXPECT_EQ(file.size(), 3u * kPageSize);
  EXPECT_EQ(get32(file, kHeightOffset), 1u);
  EXPECT_EQ(get32(file, kPageCountOffset), 3u);
  EXPECT_EQ(chained_leaves(file).size(), 2u);
  EXPECT_EQ(check_structure(), "");
  // Every entry is found where the chain holds it, and read both ways.
  for (int number : numbers) {
    std::string key = ascending_key(number, kKeyLength);
    int16_t record = 0;
    EXPECT_EQ(find(record, key), kOk) << number;
  }
  std::vector<Entry> forward, backward;
  EXPECT_EQ(walk_forward(&forward), kOk);
  EXPECT_EQ(walk_backward(&backward), kOk);
  EXPECT_EQ(forward.size(), numbers.size());
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, forward);

  // The first leaf emptied: the second takes its place as the root.
  const uint32_t second = chained_leaves(file)[1];
  for (int number = 0; number < kLeafCapacity; ++number) {
    ASSERT_EQ(delete_key(ascending_key(number, kKeyLength), 1), kOk);
  }
  file = file_bytes("FEW.KY1");
  EXPECT_EQ(get32(file, kRootOffset), second);
  EXPECT_EQ(chained_leaves(file).size(), 1u);
  EXPECT_EQ(check_structure(), "");
  forward.clear();
  EXPECT_EQ(walk_forward(&forward), kOk);
  EXPECT_EQ(forward.size(), static_cast<size_t>(kLeafCapacity));

  // Past the most leaves a chain holds, they go under a root; emptied, the tree is one empty leaf again.
  ASSERT_EQ(close(), kOk);
  ASSERT_EQ(create("FEW.KY1", kKeyLength, 63), kOk);
  ASSERT_EQ(open("FEW.KY1"), kOk);
  const std::vector<int> more = shuffled(numbers_from(0, kMostChainedLeaves * kLeafCapacity + 1), 6);
  uint32_t highest = 0;
  for (int number : more) {
    ASSERT_EQ(insert(ascending_key(number, kKeyLength), 1), kOk);
    const uint32_t height = access_->tree(1)->header().height;
    if (height == 1) {
      EXPECT_LE(chained_leaves(file_bytes("FEW.KY1")).size(), size_t{kMostChainedLeaves});
    }
    highest = std::max(highest, height);
  }
  EXPECT_EQ(highest, 2u);
  EXPECT_EQ(check_structure(), "");
  for (int number : shuffled(more, 7)) ASSERT_EQ(delete_key(ascending_key(number, kKeyLength), 1), kOk);
  file = file_bytes("FEW.KY1");
  EXPECT_EQ(get32(file, kHeightOffset), 1u);
  EXPECT_EQ(chained_leaves(file).size(), 1u);
  EXPECT_EQ(check_structure(), "");
}

TEST_F(IndexTreeTest, AFullLeafPassesEntriesToALeafBesideItWithRoomInsteadOfSplitting) {
  const int kKeyLength = 23;
  const int kLeafCapacity = leaf_capacity(kKeyLength);
  struct ShiftCase {
    const char* description;
    int full_leaves;  // filled in ascending order with keys 10 apart: leaf i holds 10 * (i * C + j)
    int emptied;      // the leaf from which ten entries are deleted to make room
    int added_to;     // the full leaf that takes the new entry, in its middle
  };
  const ShiftCase kCases[] = {
      {"along the chain of a tree of one level, to the leaf after", 2, 1, 0},
      {"under a root, to the leaf before", kMostChainedLeaves + 1, 1, 2},
      {"under a root, to the leaf after", kMostChainedLeaves + 1, 3, 2},
  };
  for (const ShiftCase& c : kCases) {
    SCOPED_TRACE(c.description);
    ASSERT_EQ(create("SHIFT.KY1", kKeyLength, 8 * 16 - 1), kOk);  // room enough: nothing is written anew
    ASSERT_EQ(open("SHIFT.KY1"), kOk);
    const int entries = c.full_leaves * kLeafCapacity;
    for (int i = 0; i < entries; ++i) ASSERT_EQ(insert(ascending_key(10 * i, kKeyLength), 1), kOk);
    for (int i = 0; i < 10; ++i) {
      ASSERT_EQ(delete_key(ascending_key(10 * (c.emptied * kLeafCapacity + i), kKeyLength), 1), kOk);
    }
    std::vector<uint8_t> file = file_bytes("SHIFT.KY1");
    const uint32_t pages = get32(file, kPageCountOffset);
    const std::vector<uint32_t> leaves = get32(file, kHeightOffset) == 1
                                             ? chained_leaves(file)
                                             : interior_children(file, get32(file, kRootOffset), kKeyLength);
    ASSERT_EQ(leaves.size(), static_cast<size_t>(c.full_leaves));
    ASSERT_EQ(leaf_entries(file, leaves[c.added_to], kKeyLength).size(), static_cast<size_t>(kLeafCapacity));

    const std::string added =
        ascending_key(10 * (c.added_to * kLeafCapacity + kLeafCapacity / 2) + 5, kKeyLength);
    ASSERT_EQ(insert(added, 1), kOk);
    file = file_bytes("SHIFT.KY1");
    EXPECT_EQ(get32(file, kPageCountOffset), pages) << "no page was taken";
    EXPECT_EQ(leaf_entries(file, leaves[c.added_to], kKeyLength).size() +
                  leaf_entries(file, leaves[c.emptied], kKeyLength).size(),
              2u * kLeafCapacity - 10 + 1);
    EXPECT_GT(leaf_entries(file, leaves[c.emptied], kKeyLength).size(),
              static_cast<size_t>(kLeafCapacity - 10));
    EXPECT_EQ(check_structure(), "");
    // Every entry is found, the new one and those that moved.
    std::string key = added;
    int16_t record = 0;
    EXPECT_EQ(find(record, key), kOk);
    for (int i = c.added_to * kLeafCapacity; i < (c.added_to + 1) * kLeafCapacity; ++i) {
      key = ascending_key(10 * i, kKeyLength);
      EXPECT_EQ(find(record, key), kOk) << i;
    }
    ASSERT_EQ(close(), kOk);
  }
}

TEST_F(IndexTreeTest, TheStructureCheckNamesTheInvariantAChainOfLeavesBreaks) {
  const int kKeyLength = 10;
  const int kLeafCapacity = leaf_capacity(kKeyLength);
  ASSERT_EQ(create("CHAIN.KY1", kKeyLength, 63), kOk);
  ASSERT_EQ(open("CHAIN.KY1"), kOk);
  // Ascending: the most full leaves a chain holds.
  for (int i = 0; i < kMostChainedLeaves * kLeafCapacity; ++i) {
    ASSERT_EQ(insert(ascending_key(i, kKeyLength), 1), kOk);
  }
  ASSERT_EQ(close(), kOk);
  const std::vector<uint8_t> good = file_bytes("CHAIN.KY1");
  const std::vector<uint32_t> leaves = chained_leaves(good);
  ASSERT_EQ(get32(good, kHeightOffset), 1u);
  ASSERT_EQ(leaves.size(), size_t{kMostChainedLeaves});
  const uint32_t second = leaves[1];
  const uint32_t last = leaves.back();
  struct ChainCase {
    const char* description;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* invariant;
  };
  const ChainCase kCases[] = {
      {"one leaf more chained after the last",
       [&](auto& file) {
         const uint32_t extra = get32(file, kPageCountOffset);
         file.resize(page_offset(extra + 1));
         std::copy_n(file.begin() + page_offset(last), kPageSize, file.begin() + page_offset(extra));
         // Its entries above the last leaf's: 9s in the first place of every key.
         for (int i = 0; i < kLeafCapacity; ++i)
           file[page_offset(extra) + kPageHeaderSize + i * (kKeyLength + 2)] = '9';
         patch32(file, extra, kLink0Offset, last);
         patch32(file, last, kLink1Offset, extra);
         patch32(file, 0, kPageCountOffset, extra + 1);
       },
       "invariant 9"},
      {"an empty leaf in the chain",
       [&](auto& file) {
         std::fill_n(file.begin() + page_offset(second) + kPageHeaderSize, kPageSize - kPageHeaderSize, 0);
         put16(file, page_offset(second) + kCountOffset, 0);
         seal_page(file, second);
         patch32(file, 0, kEntryCountOffset, get32(file, kEntryCountOffset) - kLeafCapacity);
       },
       "invariant 5"},
      {"a chained leaf starting below the leaf before it ends",
       [&](auto& file) {
         std::fill_n(file.begin() + page_offset(second) + kPageHeaderSize, kKeyLength, '0');
         seal_page(file, second);
       },
       "invariant 4"},
      {"the chain running back to the root",
       [&](auto& file) { patch32(file, second, kLink1Offset, leaves[0]); }, "invariant 8"},
      {"a chained leaf linking back past the leaf before it",
       [&](auto& file) { patch32(file, leaves[2], kLink0Offset, leaves[0]); }, "invariant 6"},
  };
  for (const ChainCase& c : kCases) {
    SCOPED_TRACE(c.description);
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    set_file_bytes("BAD.KY1", bytes);
    ASSERT_EQ(open("BAD.KY1"), kOk);
    EXPECT_NE(check_structure().find(c.invariant), std::string::npos) << check_structure();
    // A look-up that passes the damage along the chain finds it too.
    std::string key(kKeyLength, '9');
    int16_t record = 0;
    EXPECT_EQ(find(record, key), kDamagedPage);
    ASSERT_EQ(close(), kOk);
  }
}

}  // namespace
}  // namespace rd
