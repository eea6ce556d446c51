// An index file against the size Define File plans for it: a list of 32,765 records (the most a list
// holds) on a disk of 1024-byte units, one index of key length k, its file created for the planned
// size; every record added with a random key in random order, all deleted in another random order and
// added again with new keys. Reported per key length: the pages the plan gives and the most the tree
// ever took (the file's page count), the additions that wrote the whole tree anew (packed into the
// planned pages because a split found none free), the page writes per addition, and additions per
// second. The file is written through the host's page cache and never synced to the disk. Each run
// works in a fresh temporary directory of its own.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "define/record_capacity.h"
#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "index/btree_keyed_access.h"
#include "testing/benchmark_size.h"
#include "testing/faulty_file_system.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

const int kRecords = benchmark_size(32765, 300);
constexpr int kUnitSize = 1024;
// A change that writes more pages than this (its two headers, a split up a tree of four levels and a
// neighbour's link) wrote the tree anew.
constexpr int kMostPagesOfASplit = 2 + 4 * 2 + 1;

void check(int16_t status, const char* what) {
  if (status != 0) {
    std::fprintf(stderr, "%s: status %d\n", what, status);
    std::exit(1);
  }
}

std::vector<std::string> random_keys(int key_length, std::mt19937& random) {
  std::vector<std::string> keys;
  for (int i = 0; i < kRecords; ++i) {
    std::string key(static_cast<size_t>(key_length), ' ');
    for (char& c : key) c = static_cast<char>('A' + random() % 26);
    keys.push_back(key);
  }
  return keys;
}

void index_at_planned_size(benchmark::State& state) {
  const int key_length = static_cast<int>(state.range(0));
  state.SetLabel("page cache, no fsync: 32,765 random keys added, deleted and added again");
  const TemporaryDirectory directory;
  DriveMap drives(directory.path());
  HostFileSystem host(drives);
  FaultyFileSystem files(host);  // fails nothing: it counts the writes
  const int planned_blocks = index_blocks(kRecords, key_length, kUnitSize);
  const int planned_pages = planned_blocks * kIndexBlockSize / kPageSize;

  using Clock = std::chrono::steady_clock;
  double adding_s = 0;
  uint32_t most_pages = 0;
  int rewrites = 0;
  int64_t page_writes = 0;
  for (auto _ : state) {
    std::mt19937 random(static_cast<unsigned>(key_length));
    BTreeKeyedAccess access(files);
    int16_t status;
    access.InitKeyedAccess(status, 10);
    access.CreateIndex(status, "PLAN.KY1", static_cast<int16_t>(key_length),
                       static_cast<int16_t>(planned_blocks - 1));
    check(status, "CreateIndex");
    access.OpenIndex(status, "PLAN.KY1", 1);
    check(status, "OpenIndex");
    std::vector<int16_t> records(kRecords);
    for (int i = 0; i < kRecords; ++i) records[i] = static_cast<int16_t>(i + 2);
    for (int round = 0; round < 2; ++round) {
      const std::vector<std::string> keys = random_keys(key_length, random);  // of records 2 onwards
      std::shuffle(records.begin(), records.end(), random);
      const auto start = Clock::now();
      for (int16_t record : records) {
        const int writes_before = files.calls(FaultyFileSystem::Call::kWrite);
        access.InsertKey(status, 1, record, keys[record - 2]);
        check(status, "InsertKey");
        const int writes = files.calls(FaultyFileSystem::Call::kWrite) - writes_before;
        page_writes += writes;
        if (writes > kMostPagesOfASplit) ++rewrites;
        most_pages = std::max(most_pages, access.tree(1)->header().page_count);
      }
      adding_s += std::chrono::duration<double>(Clock::now() - start).count();
      std::shuffle(records.begin(), records.end(), random);
      for (int16_t record : records) {
        access.DeleteKey(status, 1, record, keys[record - 2]);
        check(status, "DeleteKey");
      }
    }
    access.CloseIndex(status, 1);
    if (std::filesystem::file_size(directory.path() / "PLAN.KY1") !=
        static_cast<uintmax_t>(planned_blocks) * kIndexBlockSize) {
      std::fprintf(stderr, "the index file left its planned size\n");
      std::exit(1);
    }
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["planned_pages"] = planned_pages;
  state.counters["most_pages"] = most_pages;
  state.counters["most_of_plan"] = static_cast<double>(most_pages) / planned_pages;
  state.counters["rewrites"] = rewrites / runs;
  state.counters["writes_per_add"] = static_cast<double>(page_writes) / (2 * kRecords * runs);
  state.counters["adds_per_s"] = 2 * kRecords * runs / adding_s;
}
BENCHMARK(index_at_planned_size)->Arg(1)->Arg(5)->Arg(10)->Arg(15)->Arg(20)->Arg(23)->Iterations(1);

// Orders harder on the tree than random ones, for the same full list: the keys in descending order
// (every split at the front of a leaf); every second key in ascending order, then the keys between them
// (the second pass meets nothing but full leaves); and churn, the list full in random order and then,
// ten times, a random tenth deleted and as many new keys added at random. Reported as above; the file
// must keep its planned size throughout.
enum class Order { kDescending, kEverySecondThenBetween, kChurn };

void index_at_planned_size_in_order(benchmark::State& state) {
  const int key_length = static_cast<int>(state.range(0));
  const auto order = static_cast<Order>(state.range(1));
  const char* const kLabels[] = {"descending", "every second key, then the keys between",
                                 "full, then ten times a tenth deleted and added anew"};
  state.SetLabel(std::string("page cache, no fsync: 32,765 keys, ") + kLabels[state.range(1)]);
  const TemporaryDirectory directory;
  DriveMap drives(directory.path());
  HostFileSystem host(drives);
  FaultyFileSystem files(host);
  const int planned_blocks = index_blocks(kRecords, key_length, kUnitSize);
  const int planned_pages = planned_blocks * kIndexBlockSize / kPageSize;

  std::mt19937 random(static_cast<unsigned>(key_length));
  std::vector<std::string> keys = random_keys(key_length, random);
  std::sort(keys.begin(), keys.end());
  struct Change {
    bool add;
    int index;  // into `keys`; its record is index % kRecords + 2
  };
  std::vector<Change> changes;
  switch (order) {
    case Order::kDescending:
      for (int i = kRecords - 1; i >= 0; --i) changes.push_back({true, i});
      break;
    case Order::kEverySecondThenBetween:
      for (int i = 0; i < kRecords; i += 2) changes.push_back({true, i});
      for (int i = 1; i < kRecords; i += 2) changes.push_back({true, i});
      break;
    case Order::kChurn: {
      // Record r + 2 holds key current[r]; each round's new keys come after the ones before in `keys`.
      std::vector<int> current(kRecords);
      for (int r = 0; r < kRecords; ++r) current[r] = r;
      std::vector<int> slots = current;
      std::shuffle(slots.begin(), slots.end(), random);
      for (int r : slots) changes.push_back({true, r});
      for (int round = 1; round <= 10; ++round) {
        const std::vector<std::string> fresh = random_keys(key_length, random);
        keys.insert(keys.end(), fresh.begin(), fresh.end());
        std::shuffle(slots.begin(), slots.end(), random);
        for (int j = 0; j < kRecords / 10; ++j) changes.push_back({false, current[slots[j]]});
        for (int j = 0; j < kRecords / 10; ++j) {
          current[slots[j]] = round * kRecords + slots[j];
          changes.push_back({true, current[slots[j]]});
        }
      }
      break;
    }
  }

  using Clock = std::chrono::steady_clock;
  double adding_s = 0;
  int adds = 0;
  uint32_t most_pages = 0;
  int rewrites = 0;
  int64_t page_writes = 0;
  for (auto _ : state) {
    BTreeKeyedAccess access(files);
    int16_t status;
    access.InitKeyedAccess(status, 10);
    access.CreateIndex(status, "PLAN.KY1", static_cast<int16_t>(key_length),
                       static_cast<int16_t>(planned_blocks - 1));
    check(status, "CreateIndex");
    access.OpenIndex(status, "PLAN.KY1", 1);
    check(status, "OpenIndex");
    for (const Change& change : changes) {
      const auto record = static_cast<int16_t>(change.index % kRecords + 2);
      const std::string& key = keys[static_cast<size_t>(change.index)];
      if (!change.add) {
        access.DeleteKey(status, 1, record, key);
        check(status, "DeleteKey");
        continue;
      }
      const int writes_before = files.calls(FaultyFileSystem::Call::kWrite);
      const auto start = Clock::now();
      access.InsertKey(status, 1, record, key);
      adding_s += std::chrono::duration<double>(Clock::now() - start).count();
      check(status, "InsertKey");
      ++adds;
      const int writes = files.calls(FaultyFileSystem::Call::kWrite) - writes_before;
      page_writes += writes;
      if (writes > kMostPagesOfASplit) ++rewrites;
      most_pages = std::max(most_pages, access.tree(1)->header().page_count);
    }
    access.CloseIndex(status, 1);
    if (std::filesystem::file_size(directory.path() / "PLAN.KY1") !=
        static_cast<uintmax_t>(planned_blocks) * kIndexBlockSize) {
      std::fprintf(stderr, "the index file left its planned size\n");
      std::exit(1);
    }
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["planned_pages"] = planned_pages;
  state.counters["most_pages"] = most_pages;
  state.counters["most_of_plan"] = static_cast<double>(most_pages) / planned_pages;
  state.counters["rewrites"] = rewrites / runs;
  state.counters["writes_per_add"] = static_cast<double>(page_writes) / adds;
  state.counters["adds_per_s"] = adds / adding_s;
}
BENCHMARK(index_at_planned_size_in_order)
    ->ArgsProduct({{5, 23},
                   {static_cast<int>(Order::kDescending), static_cast<int>(Order::kEverySecondThenBetween),
                    static_cast<int>(Order::kChurn)}})
    ->Iterations(1);

}  // namespace
}  // namespace rd

BENCHMARK_MAIN();
