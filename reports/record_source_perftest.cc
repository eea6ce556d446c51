// Times the record source of a report run over the largest list, 32,765 records of 9 items, every one
// selected: sorted by three items (23 characters each) through the work files, and in index order
// forward and backward; and the work-file sort alone, beside the same sort merged run by run (each run
// of 100 keys merged with the whole result so far, which is rewritten every time) for 1,000 and for
// 32,765 keys. Every file is written through the host's page cache and never synced to the disk. Each
// benchmark works in a fresh temporary directory of its own.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "frame/resident.h"
#include "handover/handover_block.h"
#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "index/btree_keyed_access.h"
#include "reports/literal_merge_test_util.h"
#include "reports/record_source.h"
#include "reports/work_file_sort.h"
#include "screen/screen_driver.h"
#include "storage/data_file.h"
#include "storage/list_names.h"
#include "testing/benchmark_size.h"
#include "testing/fake_disk_services.h"
#include "testing/scripted_terminal.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

const int kRecords = benchmark_size(kMaxReserved, 300);  // 32,765: the largest list
constexpr int kItems = 9;
constexpr int kLengths[kItems] = {25, 15, 30, 25, 20, 2, 10, 15, 12};

void check(int16_t status, int16_t accepted, const char* what) {
  if (status > accepted) {
    std::fprintf(stderr, "%s: status %d\n", what, status);
    std::exit(1);
  }
}

// Values drawn from a few hundred of each, so that many keys are equal, as in a real mailing list.
std::string value(std::mt19937& random, int length, int choices) {
  std::string text = "V" + std::to_string(random() % choices);
  text.resize(length, ' ');
  return text;
}

// The largest list with every record in use, and an index on item 1; the hand-over block describes it.
struct FullList {
  TemporaryDirectory directory;
  DriveMap drives{directory.path()};
  HostFileSystem files{drives};
  BTreeKeyedAccess keyed_access{files};
  ScriptedTerminal terminal;
  ScreenDriver screen{terminal};
  FakeDiskServices disk{drives};
  Resident resident{screen, keyed_access, disk, files, terminal};
  HandoverBlock block;

  FullList() {
    block.max_items = kMaxItems;
    block.max_key_length = kMaxKeyLength;
    block.current_file = "FULL";
    block.item_count = kItems;
    for (int i = 1; i <= kItems; ++i) block.item_lengths[i] = static_cast<int16_t>(kLengths[i - 1]);
    block.set_index_item(1, 1);
    block.profile[3] = 5;  // every record
    block.report_index = 1;
    block.report_key = std::string(23, ' ');
    int record_length = 3;
    for (int length : kLengths) record_length += length;
    block.record_length = static_cast<int16_t>(record_length);
    const RecordLayout layout = RecordLayout::of(block);
    CreateDataFile(files, "FULL", layout, kRecords);
    int16_t status = 0;
    keyed_access.InitKeyedAccess(status, 10);
    const std::string index = list_file_name("FULL", index_file_kind(1));
    keyed_access.CreateIndex(status, index, 23, 9113);
    check(status, 0, "CreateIndex");
    keyed_access.OpenIndex(status, index, 1);
    DataFile data = OpenDataFile(files, block);
    std::mt19937 random(11);
    for (int n = 0; n < kRecords; ++n) {
      DataRecord& record = data.record();
      record.copies = 1;
      for (int i = 1; i <= kItems; ++i) record.values[i] = value(random, kLengths[i - 1], 300);
      const int16_t number = static_cast<int16_t>(data.AllocateRecord(HeaderWrite::kLater));
      data.WriteRecord(number);
      keyed_access.InsertKey(status, 1, number, record.values[1].substr(0, 23));
      check(status, 102, "InsertKey");
    }
    data.WriteDataHeader();
    put_data_header(data.header(), block);
    keyed_access.CloseIndex(status, 1);
  }

  // Prepares the record source, takes every record from it and finishes it.
  void read_all(benchmark::State& state) {
    DataFile data = OpenDataFile(files, block);
    RecordSource source(block, resident, data, [] { return true; });
    if (source.PrepareRecordSource() != RecordSource::Preparation::kReady) std::exit(1);
    int count = 0;
    while (source.NextReportRecord()) ++count;
    source.FinishRecordSource();
    if (count != kRecords) {
      state.SkipWithError("not every record was delivered");
    }
  }
};

void record_source_work_files(benchmark::State& state) {
  state.SetLabel("page cache, no fsync: 32,765 records of 9 items selected, sorted by 3 items, read back");
  FullList list;
  list.block.sort_by_work_files = -1;
  list.block.ascending = -1;
  list.block.profile[0] = 1;
  list.block.profile[1] = 3;
  list.block.profile[2] = 4;
  for (auto _ : state) list.read_all(state);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(record_source_work_files)->Unit(benchmark::kMillisecond);

void record_source_index_order(benchmark::State& state) {
  const bool forward = state.range(0) != 0;
  state.SetLabel(forward ? "page cache, no fsync: 32,765 records in index order, forward"
                         : "page cache, no fsync: 32,765 records in index order, backward");
  FullList list;
  list.block.sort_by_work_files = 0;
  list.block.ascending = forward ? -1 : 0;
  list.block.profile[0] = 1;
  for (auto _ : state) list.read_all(state);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(record_source_index_order)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Keys of three 23-character items, as the work-file benchmark above sorts them.
std::vector<std::string> sort_texts(int count) {
  std::mt19937 random(5);
  std::vector<std::string> texts;
  for (int n = 0; n < count; ++n)
    texts.push_back(value(random, 23, 300) + value(random, 23, 300) + value(random, 23, 300));
  return texts;
}

void work_file_sort(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  state.SetLabel("page cache, no fsync: keys of 69 characters, runs of 100 merged once");
  const std::vector<std::string> texts = sort_texts(count);
  TemporaryDirectory directory;
  DriveMap drives(directory.path());
  HostFileSystem files(drives);
  for (auto _ : state) {
    WorkFileSort sort(files, 69, true);
    for (int n = 0; n < count; ++n) sort.add(texts[n], n + 3);
    benchmark::DoNotOptimize(sort.finish());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(work_file_sort)->Arg(benchmark_size(1000, 100))->Arg(kRecords)->Unit(benchmark::kMillisecond);

void work_file_sort_run_by_run(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  state.SetLabel(
      "page cache, no fsync: keys of 69 characters, each run of 100 merged with the result so far");
  const std::vector<std::string> texts = sort_texts(count);
  TemporaryDirectory directory;
  DriveMap drives(directory.path());
  HostFileSystem files(drives);
  for (auto _ : state) {
    LiteralWorkFileSort sort(files, 69, true, kRunLength);
    for (int n = 0; n < count; ++n) sort.add(texts[n], n + 3);
    benchmark::DoNotOptimize(sort.finish());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(work_file_sort_run_by_run)
    ->Arg(benchmark_size(1000, 100))
    ->Arg(kRecords)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rd

BENCHMARK_MAIN();
