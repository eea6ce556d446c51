// Deleting a list of five files of 8 KB each: removed one after another over the host's files, and as
// one change under its journal (the journal written and flushed before the first removal), with
// flushing off (ROSTER_SYNC=off) and on (fdatasync). The files are made again, outside the timing,
// before each deletion.

#include <benchmark/benchmark.h>

#include <vector>

#include "host/change_journal.h"
#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "storage/list_files.h"
#include "storage/list_names.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

void delete_list_files(benchmark::State& state) {
  const bool journaled = state.range(0) != 0;
  const bool flushing = state.range(1) != 0;
  state.SetLabel(std::string(journaled ? "one change under the journal" : "removed one after another") +
                 (flushing ? ", fdatasync" : ", no fdatasync"));
  const TemporaryDirectory directory;
  DriveMap drives(directory.path());
  HostFileSystem host(drives);
  host.set_flushing(flushing);
  JournaledFileSystem journal(host);
  FileSystem& files = journaled ? static_cast<FileSystem&>(journal) : host;
  const std::vector<uint8_t> bytes(8192, 1);
  for (auto _ : state) {
    state.PauseTiming();
    for (int kind = 0; kind < kListFileCount; ++kind) {
      host.open_bytes(list_file_name("LIST", kind), OpenMode::kReplace)->write_at(0, bytes);
    }
    state.ResumeTiming();
    delete_list(files, "LIST");
  }
}
BENCHMARK(delete_list_files)
    ->ArgNames({"journaled", "flushing"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace rd

BENCHMARK_MAIN();
