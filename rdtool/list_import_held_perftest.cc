// Times rdtool's import (add_records, under the list's journal, ROSTER_SYNC as the other import
// benchmarks take it) of the rows of a full list into a list that already holds the first of them:
// none, 100 or 765 records (a full list holds 32,765, so 32,000 rows go in after 765). The list is made
// afresh before each run, untimed: its index files either planned for a full list, or made anew at two
// pages each (as small as an index file is), so that the import must grow them.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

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
#include "testing/full_list.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

void import_into_held_list(benchmark::State& state) {
  const int held = std::min(static_cast<int>(state.range(0)), full_list_records() / 2);
  const bool small = state.range(1) != 0;
  state.SetLabel(std::string("journaled: the rest of a full list's rows into a list holding the first, ") +
                 (small ? "its index files of two pages" : "its index files planned"));
  const TemporaryDirectory directory;
  DriveMap drives{directory.path()};
  HostFileSystem host{drives};
  JournaledFileSystem journaled{host};
  BTreeKeyedAccess keyed_access{journaled};
  BTreeKeyedAccess plain_keyed_access{host};
  int16_t status = 0;
  keyed_access.InitKeyedAccess(status, 10);
  plain_keyed_access.InitKeyedAccess(status, 10);

  make_filled_list_without_keys(host, plain_keyed_access, "FULL");
  if (rebuild_list(host, plain_keyed_access, "FULL").outcome != RebuildOutcome::kRebuilt)
    fail("the list did not rebuild");
  const std::string csv = export_list(host, "FULL", ExportOrder::kPrimaryIndex);
  const FileDefinition definition = full_list_definition();
  for (auto _ : state) {
    state.PauseTiming();
    make_empty_full_list(host, plain_keyed_access, "HELD");
    for (int16_t j = 1; small && j <= 3; ++j) {
      const int16_t key_length = static_cast<int16_t>(definition.key_length(j));
      plain_keyed_access.CreateIndex(status, "HELD.KY" + std::to_string(j), key_length, 15);
      if (status != 0) fail("the index file was not made");
    }
    const DataRecord assumed = OpenDataFile(host, "HELD", RecordLayout::of(definition)).ReadRecord(2);
    const ImportPlan plan = plan_import(definition, assumed, full_list_records(), csv, {});
    if (!plan.faults.empty()) fail("the import was refused");
    const std::span<const ImportedRecord> records(plan.records);
    add_records(journaled, keyed_access, "HELD", definition, records.first(static_cast<size_t>(held)));
    state.ResumeTiming();
    add_records(journaled, keyed_access, "HELD", definition, records.subspan(static_cast<size_t>(held)));
  }
  state.counters["rows"] = full_list_records() - held;
}
BENCHMARK(import_into_held_list)
    ->ArgNames({"held", "small"})
    ->ArgsProduct({{0, 100, 765}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rd

BENCHMARK_MAIN();
