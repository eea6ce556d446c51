// Times rdtool's export and import of a full list: 32,765 records in use of items Last name 25, First
// name 15, City 20 and Street 30, with a primary index on Last name (keys of 23) and cross indexes on
// First name and City, each value random. The export is timed from the list's files to the whole CSV
// text; the import from the CSV text (checked whole, then every record written and every key added in
// sorted batches) into an empty list of the same definition, as one change under the list's journal,
// as rdtool makes it; the journal is flushed (fdatasync) unless ROSTER_SYNC=off, and a second run
// imports over the plain file system, without a journal. Each run works in a fresh temporary
// directory of its own.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "host/change_journal.h"
#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "index/btree_keyed_access.h"
#include "rdtool/list_export.h"
#include "rdtool/list_import.h"
#include "repair/list_rebuild.h"
#include "storage/data_file.h"
#include "storage/file_definition.h"
#include "storage/list_files.h"
#include "storage/list_names.h"
#include "testing/full_list.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

constexpr const char* kFull = "FULL";
constexpr const char* kEmpty = "EMPTY";

void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// The list FULL, every record in use and every index holding their keys.
void make_full_list(FileSystem& fs, KeyedAccess& keyed_access) {
  make_filled_list_without_keys(fs, keyed_access, kFull);
  if (rebuild_list(fs, keyed_access, kFull).outcome != RebuildOutcome::kRebuilt)
    fail("the list did not rebuild");
}

struct Drive {
  TemporaryDirectory directory;
  DriveMap drives{directory.path()};
  HostFileSystem host{drives};
  JournaledFileSystem journaled{host};
  BTreeKeyedAccess keyed_access{journaled};
  BTreeKeyedAccess plain_keyed_access{host};

  Drive() {
    int16_t status = 0;
    const int16_t count = 10;
    keyed_access.InitKeyedAccess(status, count);
    plain_keyed_access.InitKeyedAccess(status, count);
  }
};

void export_full_list(benchmark::State& state) {
  state.SetLabel("page cache: export of a full list, 32,765 records in primary-index order, to CSV text");
  Drive drive;
  make_full_list(drive.host, drive.keyed_access);
  size_t bytes = 0;
  for (auto _ : state) {
    int rows = 0;
    bytes = export_list(drive.journaled, kFull, ExportOrder::kPrimaryIndex, &rows).size();
    if (rows != full_list_records()) fail("the export missed records");
  }
  state.counters["rows"] = full_list_records();
  state.counters["csv_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(export_full_list)->Unit(benchmark::kMillisecond);

void import(benchmark::State& state, bool journaled) {
  Drive drive;
  make_full_list(drive.host, drive.keyed_access);
  const std::string csv = export_list(drive.host, kFull, ExportOrder::kPrimaryIndex);
  const FileDefinition definition = full_list_definition();
  FileSystem& fs = journaled ? static_cast<FileSystem&>(drive.journaled) : drive.host;
  KeyedAccess& keyed_access = journaled ? drive.keyed_access : drive.plain_keyed_access;
  for (auto _ : state) {
    state.PauseTiming();
    make_empty_full_list(drive.host, drive.plain_keyed_access, kEmpty);
    DataRecord assumed = OpenDataFile(drive.host, kEmpty, RecordLayout::of(definition)).ReadRecord(2);
    state.ResumeTiming();
    const ImportPlan plan = plan_import(definition, assumed, full_list_records(), csv, {});
    if (!plan.faults.empty() || plan.records.size() != static_cast<size_t>(full_list_records()))
      fail("the import was refused");
    add_records(fs, keyed_access, kEmpty, definition, plan.records);
  }
  state.counters["rows"] = full_list_records();
}

void import_full_list_journaled(benchmark::State& state) {
  const char* sync = std::getenv("ROSTER_SYNC");
  const bool flushed = sync == nullptr || std::string_view(sync) != "off";
  state.SetLabel(flushed
                     ? "journaled, fdatasync: import of 32,765 rows into an empty list of 3 indexes"
                     : "journaled, page cache (ROSTER_SYNC=off): import of 32,765 rows into an empty list "
                       "of 3 indexes");
  import(state, true);
}
BENCHMARK(import_full_list_journaled)->Unit(benchmark::kMillisecond);

void import_full_list_plain(benchmark::State& state) {
  state.SetLabel("page cache, no journal: the same import");
  import(state, false);
}
BENCHMARK(import_full_list_plain)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rd

BENCHMARK_MAIN();
