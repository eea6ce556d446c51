// Times rdtool's check and rebuild on a full list: 32,765 records in use, with a primary index on an
// item of 25 characters (keys of 23) and cross indexes on items of 15 and 20, each key random. The
// rebuild is timed whole: the check before, every index written anew from the records sorted, and the
// check after. The files are written through the host's page cache and never synced to the disk, and
// again as rdtool writes them, as one change under the list's journal. Each run works in a fresh
// temporary directory of its own.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "host/change_journal.h"
#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "index/btree_keyed_access.h"
#include "repair/list_check.h"
#include "repair/list_rebuild.h"
#include "storage/data_file.h"
#include "storage/file_definition.h"
#include "storage/library_file.h"
#include "storage/list_files.h"
#include "storage/list_names.h"
#include "testing/full_list.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

constexpr const char* kList = "FULL";

void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// The full list FULL, every record of the 32,765 in use; the index files empty, as a rebuild finds them
// after they were lost.
void make_full_list(FileSystem& fs, KeyedAccess& keyed_access) {
  make_filled_list_without_keys(fs, keyed_access, kList);
}

void check_full_list(benchmark::State& state) {
  state.SetLabel("page cache, no fsync: check of a full list, 32,765 records and three indexes");
  const TemporaryDirectory directory;
  DriveMap drives(directory.path());
  HostFileSystem fs(drives);
  BTreeKeyedAccess keyed_access(fs);
  int16_t status = 0;
  const int16_t count = 10;
  keyed_access.InitKeyedAccess(status, count);
  make_full_list(fs, keyed_access);
  if (rebuild_list(fs, keyed_access, kList).outcome != RebuildOutcome::kRebuilt)
    fail("the list did not rebuild");
  for (auto _ : state) {
    const ListCheck check = check_list(fs, kList);
    if (check.outcome != CheckOutcome::kClean) fail("the full list does not check clean");
  }
  state.counters["records"] = full_list_records();
}
BENCHMARK(check_full_list)->Unit(benchmark::kMillisecond);

// Makes the full list through `fs` and times its rebuild.
void time_rebuild(benchmark::State& state, FileSystem& fs) {
  BTreeKeyedAccess keyed_access(fs);
  int16_t status = 0;
  const int16_t count = 10;
  keyed_access.InitKeyedAccess(status, count);
  make_full_list(fs, keyed_access);
  for (auto _ : state) {
    const ListRebuild rebuild = rebuild_list(fs, keyed_access, kList);
    if (rebuild.outcome != RebuildOutcome::kRebuilt)
      fail("the full list did not rebuild: " + rebuild.failure);
  }
  state.counters["records"] = full_list_records();
  uint64_t index_bytes = 0;
  for (int j = 1; j <= 3; ++j)
    index_bytes += fs.open_bytes(list_file_name(kList, index_file_kind(j)), OpenMode::kRead)->size();
  state.counters["index_bytes"] = static_cast<double>(index_bytes);
}

void rebuild_full_list(benchmark::State& state) {
  state.SetLabel(
      "page cache, no fsync: rebuild of a full list, 32,765 records and three indexes written anew, with the "
      "checks before and after");
  const TemporaryDirectory directory;
  DriveMap drives(directory.path());
  HostFileSystem fs(drives);
  time_rebuild(state, fs);
}
BENCHMARK(rebuild_full_list)->Unit(benchmark::kMillisecond);

// The rebuild as rdtool runs it: one change under the list's journal, which holds the old bytes of the
// three index files it writes anew; the journal is flushed (fdatasync) unless ROSTER_SYNC=off.
void rebuild_full_list_journaled(benchmark::State& state) {
  const char* sync = std::getenv("ROSTER_SYNC");
  state.SetLabel(sync && std::string(sync) == "off"
                     ? "journaled, page cache (ROSTER_SYNC=off): the same rebuild as one change"
                     : "journaled, fdatasync: the same rebuild as one change");
  const TemporaryDirectory directory;
  DriveMap drives(directory.path());
  HostFileSystem host(drives);
  JournaledFileSystem fs(host);
  time_rebuild(state, fs);
}
BENCHMARK(rebuild_full_list_journaled)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rd

BENCHMARK_MAIN();
