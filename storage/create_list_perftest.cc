// Creating the data file of the largest list: 32,765 reserved records of 512 bytes (16 MB), header
// and assumed values record included, as Define File does once "Reserving file space..." is shown.
// The file is written through the host's page cache and never synced to the disk. Each run works in a
// fresh temporary directory of its own.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "storage/data_file.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

void create_largest_data_file(benchmark::State& state) {
  state.SetLabel("page cache, no fsync: data file of 32,765 records of 512 bytes written out");
  const TemporaryDirectory directory;
  DriveMap drives(directory.path());
  HostFileSystem fs(drives);

  RecordLayout layout;
  layout.item_count = kMaxItems;
  for (int i = 1; i < kMaxItems; ++i) layout.item_lengths[i] = 37;
  layout.item_lengths[kMaxItems] = 28;  // 3 + 13 * 37 + 28 = 512
  layout.record_length = kMaxRecordLength;

  for (auto _ : state) CreateDataFile(fs, "BIGLIST", layout, kMaxReserved);
  state.SetBytesProcessed(state.iterations() * int64_t{kMaxCapacity} * kMaxRecordLength);
}
BENCHMARK(create_largest_data_file)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rd

BENCHMARK_MAIN();
