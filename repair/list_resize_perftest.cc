// Times rdtool's resize on a full list: 32,765 records in use, items Last name 25, First name 15, City
// 20 and Street 30, an index on each of the first three. Each iteration resizes the list twice, City to
// 30 and Street to 40 and then back to 20 and 30 (the values cut to what they were): every time the
// check before, the data file written anew, the City index written anew, library record 1, and the
// check after, as one change under the list's journal. The files are written through the host's page
// cache; the journal is flushed as every change's is (ROSTER_SYNC=off leaves that out). Each run works
// in a fresh temporary directory of its own.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/change_journal.h"
#include "host/disk_services.h"
#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "index/btree_keyed_access.h"
#include "repair/list_rebuild.h"
#include "repair/list_resize.h"
#include "testing/full_list.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

constexpr const char* kList = "FULL";

void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

void resize_full_list(benchmark::State& state) {
  state.SetLabel(
      "journaled, page cache: two resizes of a full list of 32,765 records, the data file and one index "
      "written anew each, with the checks before and after");
  const TemporaryDirectory directory;
  DriveMap drives(directory.path());
  HostFileSystem host(drives);
  JournaledFileSystem fs(host);
  HostDiskServices disks(drives);
  BTreeKeyedAccess keyed_access(fs);
  int16_t status = 0;
  const int16_t count = 10;
  keyed_access.InitKeyedAccess(status, count);
  make_filled_list_without_keys(fs, keyed_access, kList);
  if (rebuild_list(fs, keyed_access, kList).outcome != RebuildOutcome::kRebuilt)
    fail("the list did not rebuild");
  const ItemLength longer[] = {{3, 30}, {4, 40}};
  const ItemLength back[] = {{3, 20}, {4, 30}};
  for (auto _ : state) {
    for (const auto& lengths : {std::span<const ItemLength>(longer), std::span<const ItemLength>(back)}) {
      const ListResize resize = resize_list(fs, keyed_access, disks, kList, lengths, true);
      if (resize.outcome != ResizeOutcome::kResized || !resize.changed)
        fail("the full list was not resized: " + resize.refusal + resize.failure);
    }
  }
  state.counters["records"] = full_list_records();
  state.counters["resizes"] = benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(resize_full_list)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rd

BENCHMARK_MAIN();
