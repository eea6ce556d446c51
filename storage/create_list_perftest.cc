// Creating the data file of the largest list: 32,765 reserved records of 512 bytes (16 MB), header
// and assumed values record included, as Define File does once "Reserving file space..." is shown.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "host/drive_map.h"
#include "host/file_system.h"
#include "storage/data_file.h"

namespace rd {
namespace {

void BM_CreateLargestDataFile(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("rd_create_list_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  DriveMap drives(dir);
  FileSystem fs(drives);

  RecordLayout layout;
  layout.item_count = kMaxItems;
  for (int i = 1; i < kMaxItems; ++i) layout.item_lengths[i] = 37;
  layout.item_lengths[kMaxItems] = 28;  // 3 + 13 * 37 + 28 = 512
  layout.record_length = kMaxRecordLength;

  for (auto _ : state) CreateDataFile(fs, "BIGLIST", layout, kMaxReserved);
  state.SetBytesProcessed(state.iterations() * int64_t{kMaxCapacity} * kMaxRecordLength);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CreateLargestDataFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rd

BENCHMARK_MAIN();
