// Creating the data file of the largest list: 32,765 reserved records of 512 bytes (16 MB), header
// and assumed values record included, as Define File does once "Reserving file space..." is shown.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "handover/handover_block.h"
#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "storage/data_file.h"

namespace rd {
namespace {

void BM_CreateLargestDataFile(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("rd_create_list_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  DriveMap drives(dir);
  HostFileSystem fs(drives);

  HandoverBlock block;
  block.current_file = "BIGLIST";
  block.item_count = 14;
  for (int i = 1; i <= 13; ++i) block.item_lengths[i] = 37;
  block.item_lengths[14] = 28;  // 3 + 13 * 37 + 28 = 512
  block.record_length = 512;

  for (auto _ : state) CreateDataFile(fs, block, kMaxReserved);
  state.SetBytesProcessed(state.iterations() * int64_t{kMaxCapacity} * 512);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CreateLargestDataFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rd

BENCHMARK_MAIN();
