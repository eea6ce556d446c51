// Times InsertSortedKeys beside the same sorted entries put in one InsertKey at a time, at 1,000 to
// 32,765 keys of 23 bytes: into an empty index planned for them (as Define File plans one), into an
// index planned for them that already holds every other one of them (the batch falling between its
// entries), and into an empty index of two pages (as rdtool rebuild leaves an empty list's), which must
// grow, or holds every third of them already. Each index file is made afresh before each run, untimed, in the
// host's page cache, never synced. The counters give the milliseconds of each way and single_per_batch, their
// ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

constexpr int16_t kKeyLength = 23;

enum Into { kEmpty = 0, kHalfFull = 1, kTwoPages = 2, kTwoPagesAThirdFull = 3 };

void check(int16_t status, const char* what) {
  if (status != 0) {
    std::fprintf(stderr, "%s: status %d\n", what, status);
    std::exit(1);
  }
}

// `count` random keys, sorted, with record numbers from 1 in the order drawn.
std::vector<IndexEntry> sorted_entries(int count) {
  std::mt19937 random(32765);
  std::vector<IndexEntry> entries;
  for (int i = 0; i < count; ++i) {
    std::string key(kKeyLength, ' ');
    for (char& c : key) c = static_cast<char>('A' + random() % 26);
    entries.push_back({key, static_cast<int16_t>(i + 1)});
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

void sorted_keys(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const auto into = static_cast<Into>(state.range(1));
  const char* kInto[] = {"an empty index planned for them", "an index planned for them holding every other",
                         "an empty index of two pages", "an index made with two pages holding every third"};
  state.SetLabel("page cache: sorted keys of 23 bytes into " + std::string(kInto[into]));
  const TemporaryDirectory directory;
  DriveMap drives(directory.path());
  HostFileSystem files(drives);
  BTreeKeyedAccess access(files);
  int16_t status;
  access.InitKeyedAccess(status, 10);
  const std::vector<IndexEntry> all = sorted_entries(count);
  std::vector<IndexEntry> held;
  std::vector<IndexEntry> batch;
  for (size_t i = 0; i < all.size(); ++i)
    ((into == kHalfFull && i % 2 == 0) || (into == kTwoPagesAThirdFull && i % 3 == 0) ? held : batch)
        .push_back(all[i]);
  const auto planned = static_cast<int16_t>((count + 1) / (95.875 / (kKeyLength + 2) - 0.233) + 13 - 1);
  const int16_t last_block = into >= kTwoPages ? 15 : planned;

  using Clock = std::chrono::steady_clock;
  double batch_s = 0;
  double single_s = 0;
  for (auto _ : state) {
    for (const bool batched : {true, false}) {
      access.CreateIndex(status, "SORTED.KY1", kKeyLength, last_block);
      check(status, "CreateIndex");
      access.OpenIndex(status, "SORTED.KY1", 1);
      check(status, "OpenIndex");
      access.InsertSortedKeys(status, 1, held);
      check(status, "InsertSortedKeys of the entries held");
      const auto start = Clock::now();
      if (batched) {
        access.InsertSortedKeys(status, 1, batch);
        check(status, "InsertSortedKeys");
      } else {
        for (const IndexEntry& e : batch) {
          access.InsertKey(status, 1, e.record, e.key);
          check(status, "InsertKey");
        }
      }
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      (batched ? batch_s : single_s) += seconds;
      access.CloseIndex(status, 1);
    }
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["batch_ms"] = 1000 * batch_s / runs;
  state.counters["single_ms"] = 1000 * single_s / runs;
  state.counters["single_per_batch"] = single_s / batch_s;
}
// Every size into every kind of index, or one small one in the smoke pass.
void sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"keys", "into"});
  if (benchmark_smoke_pass()) {
    for (const int into : {kEmpty, kHalfFull, kTwoPages, kTwoPagesAThirdFull}) benchmark->Args({300, into});
    benchmark->Iterations(1);
    return;
  }
  for (const int into : {kEmpty, kHalfFull, kTwoPages, kTwoPagesAThirdFull}) {
    for (const int keys : {1000, 4000, 16000, 32765}) benchmark->Args({keys, into});
  }
  benchmark->Iterations(1);
}
BENCHMARK(sorted_keys)->Apply(sizes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rd

BENCHMARK_MAIN();
