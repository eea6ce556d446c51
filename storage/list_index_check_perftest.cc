// Opening a list as Update File does: the data file (its header, its size, the walk of its release
// chain) and three indexes, each checked against the list by its header's key length and entry count.
// The arguments are the records handed out and how many of them were deleted again: the time should
// not grow with the records in use, since no record and no index page beyond the headers and roots is
// read, but does with the released ones, whose chain is walked. The files sit in the host's page cache; each
// run works in a fresh temporary directory of its own.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "index/btree_keyed_access.h"
#include "storage/data_file.h"
#include "storage/list_index_check.h"
#include "storage/list_names.h"
#include "testing/benchmark_size.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

constexpr int kKeyLength = 10;
constexpr int kIndexes = 3;

std::string index_name(int j) { return list_file_name("BIG", index_file_kind(j)); }

// A list of `records` records handed out, each filed in three indexes on one item of 10 characters,
// the first `released` of them deleted again.
void make_list(FileSystem& fs, KeyedAccess& keys, int records, int released) {
  RecordLayout layout;
  layout.item_count = 1;
  layout.item_lengths[1] = kKeyLength;
  layout.record_length = kMinRecordLength;
  CreateDataFile(fs, "BIG", layout, records);
  DataFile data = OpenDataFile(fs, "BIG", layout);
  int16_t status = 0;
  for (int16_t j = 1; j <= kIndexes; ++j) {
    keys.CreateIndex(status, index_name(j), kKeyLength, 2000);
    keys.OpenIndex(status, index_name(j), j);
  }
  char key[kKeyLength + 1];
  for (int i = 0; i < records; ++i) {
    std::snprintf(key, sizeof key, "%010d", i);
    data.record().values[1] = key;
    const int16_t record = static_cast<int16_t>(data.AllocateRecord(HeaderWrite::kLater));
    data.WriteRecord(record);
    for (int16_t j = 1; j <= kIndexes; ++j) keys.InsertKey(status, j, record, key);
  }
  data.WriteDataHeader();
  for (int i = 0; i < released; ++i) {
    std::snprintf(key, sizeof key, "%010d", i);
    const int16_t record = static_cast<int16_t>(kFirstDataRecord + i);
    for (int16_t j = 1; j <= kIndexes; ++j) keys.DeleteKey(status, j, record, key);
    data.ReleaseRecord(record);
  }
  for (int16_t j = 1; j <= kIndexes; ++j) keys.CloseIndex(status, j);
}

void open_list_as_update_file_does(benchmark::State& state) {
  state.SetLabel("page cache: data header, chain walk and 3 index headers checked");
  const TemporaryDirectory directory;
  DriveMap drives(directory.path());
  HostFileSystem fs(drives);
  BTreeKeyedAccess keys(fs);
  int16_t status = 0;
  keys.InitKeyedAccess(status, 10);
  make_list(fs, keys, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  RecordLayout layout;
  layout.item_count = 1;
  layout.item_lengths[1] = kKeyLength;
  layout.record_length = kMinRecordLength;

  for (auto _ : state) {
    const DataFile data = OpenDataFile(fs, "BIG", layout);
    for (int16_t j = 1; j <= kIndexes; ++j) {
      keys.OpenIndex(status, index_name(j), j);
      check_list_index(keys, j, kKeyLength, data.header().used_count, index_name(j));
    }
    for (int16_t j = 1; j <= kIndexes; ++j) keys.CloseIndex(status, j);
  }
}
BENCHMARK(open_list_as_update_file_does)
    ->Args({100, 0})
    ->Args({benchmark_size(kMaxReserved, 300), 0})
    ->Args({benchmark_size(kMaxReserved, 300), benchmark_size(kMaxReserved, 300)})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace rd

BENCHMARK_MAIN();
