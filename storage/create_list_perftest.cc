// Creating the data file of the largest list: 32,765 reserved records of 512 bytes (16 MB), header
// and assumed values record included, as Define File does once "Reserving file space..." is shown.
// The file is written through the host's page cache and never synced to the disk. Each run works in a
// fresh temporary directory of its own.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "handover/handover_block.h"
#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "storage/data_file.h"
#include "testing/temporary_directory_harness.h"

namespace rd {
namespace {

void create_largest_data_file(benchmark::State& state) {
  state.SetLabel("page cache, no fsync: data file of 32,765 records of 512 bytes written out");
  const TemporaryDirectory directory;
  DriveMap drives(directory.path());
  HostFileSystem fs(drives);

  HandoverBlock block;
  block.current_file = "BIGLIST";
  block.item_count = 14;
  for (int i = 1; i <= 13; ++i) block.item_lengths[i] = 37;
  block.item_lengths[14] = 28;  // 3 + 13 * 37 + 28 = 512
  block.record_length = 512;

  for (auto _ : state) CreateDataFile(fs, block, kMaxReserved);
  state.SetBytesProcessed(state.iterations() * int64_t{kMaxCapacity} * 512);
}
BENCHMARK(create_largest_data_file)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rd

BENCHMARK_MAIN();
