// Times the keyed-access module on a full-size list: 32,765 random 23-byte keys inserted, found, read
// in key order and deleted, each phase reported as operations per second, with the index file's size.
// The index file is written through the host's page cache and never synced to the disk, so the figures
// are those of the module and the file layer, not of the disk. Each run works in a fresh temporary
// directory of its own.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "index/btree_keyed_access.h"
#include "testing/benchmark_size.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

// A full list, or a few hundred keys in the smoke pass.
const int kRecords = benchmark_size(32765, 500);
constexpr int16_t kKeyLength = 23;

struct Entry {
  std::string key;
  int16_t record;
};

std::vector<Entry> random_entries() {
  std::mt19937 random(32765);
  std::vector<Entry> entries;
  for (int i = 0; i < kRecords; ++i) {
    std::string key(kKeyLength, ' ');
    for (char& c : key) c = static_cast<char>('A' + random() % 26);
    entries.push_back({key, static_cast<int16_t>(i + 3)});
  }
  return entries;
}

void check(int16_t status, int16_t accepted, const char* what) {
  if (status > accepted) {
    std::fprintf(stderr, "%s: status %d\n", what, status);
    std::exit(1);
  }
}

void keyed_access_full_list(benchmark::State& state) {
  state.SetLabel("page cache, no fsync: 32,765 keys of 23 bytes inserted, found, scanned, deleted");
  const TemporaryDirectory directory;
  const std::filesystem::path& dir = directory.path();
  DriveMap drives(dir);
  HostFileSystem files(drives);
  const std::vector<Entry> entries = random_entries();
  std::vector<Entry> shuffled = entries;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  using Clock = std::chrono::steady_clock;
  double insert_s = 0, find_s = 0, scan_s = 0, delete_s = 0;
  uintmax_t file_size = 0;
  for (auto _ : state) {
    BTreeKeyedAccess access(files);
    int16_t status;
    access.InitKeyedAccess(status, 10);
    access.CreateIndex(status, "PERF.KY1", kKeyLength, 9113);  // the planned size for 32,765 records
    check(status, 0, "CreateIndex");
    access.OpenIndex(status, "PERF.KY1", 1);
    check(status, 0, "OpenIndex");

    auto start = Clock::now();
    for (const Entry& e : entries) {
      access.InsertKey(status, 1, e.record, e.key);
      check(status, 102, "InsertKey");
    }
    auto end = Clock::now();
    insert_s += std::chrono::duration<double>(end - start).count();
    file_size = std::filesystem::file_size(dir / "PERF.KY1");

    start = Clock::now();
    for (const Entry& e : shuffled) {
      int16_t record = 0;
      std::string key = e.key;
      access.FindKey(status, 1, record, key);
      check(status, 0, "FindKey");
    }
    end = Clock::now();
    find_s += std::chrono::duration<double>(end - start).count();

    start = Clock::now();
    access.RewindIndex(status, 1);
    int16_t record = 0;
    std::string key(kKeyLength, ' ');
    int count = 0;
    for (access.NextKey(status, 1, record, key); status == 0; access.NextKey(status, 1, record, key)) ++count;
    end = Clock::now();
    scan_s += std::chrono::duration<double>(end - start).count();
    if (count != kRecords) std::exit(1);

    start = Clock::now();
    for (const Entry& e : shuffled) {
      access.DeleteKey(status, 1, e.record, e.key);
      check(status, 0, "DeleteKey");
    }
    end = Clock::now();
    delete_s += std::chrono::duration<double>(end - start).count();
    access.CloseIndex(status, 1);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["inserts_per_s"] = kRecords * runs / insert_s;
  state.counters["finds_per_s"] = kRecords * runs / find_s;
  state.counters["scan_steps_per_s"] = kRecords * runs / scan_s;
  state.counters["deletes_per_s"] = kRecords * runs / delete_s;
  state.counters["file_bytes"] = static_cast<double>(file_size);
}
BENCHMARK(keyed_access_full_list)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace rd

BENCHMARK_MAIN();
