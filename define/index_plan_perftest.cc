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
#include "testing/faulty_file_system.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

constexpr int kRecords = 32765;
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

}  // namespace
}  // namespace rd

BENCHMARK_MAIN();
