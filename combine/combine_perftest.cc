// Times Combine Files on a full-size list: 32,765 records of 9 items combined into an empty list with
// three indexes, the whole command from the menu selection to the menu again, beside the two ways of
// putting the same keys into fresh indexes without it: one by one in random order, and in one sorted
// pass (inside a long change, as a bulk load would be). Combine is limited by its index inserts; its
// appended keys go in sorted batches of 100 under a long change, so it should beat the random one-by-one
// insertion. Every file is written through the host's page cache and never synced (but for the
// journaled combine, which flushes at each commit unless ROSTER_SYNC=off); each run works in a fresh
// temporary directory of its own.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "frame/program_runner.h"
#include "host/change_journal.h"
#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "index/btree_keyed_access.h"
#include "rdstart/program_catalog.h"
#include "storage/data_file.h"
#include "storage/library_file.h"
#include "storage/list_files.h"
#include "storage/list_names.h"
#include "testing/benchmark_size.h"
#include "testing/captured_printer.h"
#include "testing/fake_disk_services.h"
#include "testing/scripted_terminal.h"
#include "testing/temporary_directory.h"
#include "testing/terminal_session.h"

namespace rd {
namespace {

const int kRecords = benchmark_size(kMaxReserved, 300);  // 32,765: a full list
constexpr std::array<int16_t, 9> kItemLengths = {15, 10, 25, 15, 2, 5, 12, 10, 6};
constexpr std::array<int16_t, 3> kIndexItems = {1, 3, 6};  // keys of 15, 23 and 5 characters
constexpr int16_t kPlannedBlocks = 9113;
// Each Add File item to the To File item of the same number, then Accept.
constexpr const char* kCombine =
    "CF{RET}ADD{RET}TO{RET}1{RET}2{RET}3{RET}4{RET}5{RET}6{RET}7{RET}8{RET}9{RET}Y{RET}";

using Clock = std::chrono::steady_clock;

FileDefinition nine_items(bool indexed) {
  FileDefinition definition;
  for (int i = 1; i <= static_cast<int>(kItemLengths.size()); ++i) {
    definition.item_names[i] = "Item " + std::to_string(i);
    definition.item_names[i].resize(kItemNameWidth, ' ');
    definition.item_lengths[i] = kItemLengths[i - 1];
  }
  for (int j = 1; j <= kMaxIndexes; ++j)
    definition.set_index_item(j, indexed ? kIndexItems[j - 1] : (j == 1));
  return definition;
}

// The item values of every Add File record, random letters, the same in every run.
std::vector<std::array<std::string, 10>> random_records() {
  std::mt19937 random(32765);
  std::vector<std::array<std::string, 10>> records(kRecords);
  for (auto& record : records) {
    for (size_t i = 1; i <= kItemLengths.size(); ++i) {
      record[i].resize(kItemLengths[i - 1]);
      for (char& c : record[i]) c = static_cast<char>('A' + random() % 26);
    }
  }
  return records;
}

const std::vector<std::array<std::string, 10>>& records() {
  static const auto kRecordsMade = random_records();
  return kRecordsMade;
}

// The keys of index j (1 to 3) of the records, with the record numbers the combine gives them.
std::vector<std::pair<std::string, int16_t>> keys_of_index(int j) {
  std::vector<std::pair<std::string, int16_t>> keys;
  const int item = kIndexItems[j - 1];
  const size_t length = std::min<size_t>(kItemLengths[item - 1], kMaxKeyLength);
  for (int r = 0; r < kRecords; ++r)
    keys.push_back({records()[r][item].substr(0, length), static_cast<int16_t>(r + 3)});
  return keys;
}

void check(int16_t status, int16_t accepted, const char* what) {
  if (status > accepted) {
    std::fprintf(stderr, "%s: status %d\n", what, status);
    std::exit(1);
  }
}

// ADD, full of records, and TO, empty with room for them all and three indexes.
void make_lists(FileSystem& files) {
  const FileDefinition add = nine_items(false);
  create_library_file(files, "ADD", add);
  const RecordLayout layout = RecordLayout::of(add);
  CreateDataFile(files, "ADD", layout, kRecords);
  {
    DataFile data = OpenDataFile(files, "ADD", layout);
    for (const auto& values : records()) {
      DataRecord& record = data.record();
      record.copies = 1;
      for (size_t i = 1; i <= kItemLengths.size(); ++i) record.values[i] = values[i];
      data.WriteRecord(data.AllocateRecord(HeaderWrite::kLater));
    }
    data.WriteDataHeader();
  }
  BTreeKeyedAccess keys(files);
  int16_t status = 0;
  keys.InitKeyedAccess(status, 10);
  const FileDefinition to = nine_items(true);
  std::vector<PlannedIndex> indexes;
  for (int j = 1; j <= kMaxIndexes; ++j) indexes.push_back({to.key_length(j), kPlannedBlocks});
  create_list_files(files, keys, "TO", to, kRecords, indexes).value();
}

// The whole command over the host's files, or over the change journal as rdstart runs it (each reused
// record and each batch one change; flushed at each commit when `flushing`), the screen in memory:
// the seconds from the menu selection to the menu again.
double combine_in_memory(bool journaled, bool flushing) {
  const TemporaryDirectory directory;
  DriveMap drives(directory.path());
  HostFileSystem host(drives);
  make_lists(host);
  host.set_flushing(flushing);
  JournaledFileSystem journal(host);
  FileSystem& files = journaled ? static_cast<FileSystem&>(journal) : host;
  FakeDiskServices disk(drives);
  BTreeKeyedAccess keyed_access(files);
  ScriptedTerminal terminal;
  terminal.type(kCombine);
  ScreenDriver screen(terminal);
  CapturedPrinter printer;
  Resident resident{screen, keyed_access, disk, files, terminal, &printer};
  HandoverBlock block;
  const auto start = Clock::now();
  try {
    run_system(make_program, block, resident);
  } catch (const ScriptExhausted&) {
    // Back at the menu, which waits for the next selection.
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (block.used_count != kRecords) {
    std::fprintf(stderr, "combined %d records\n", block.used_count);
    std::exit(1);
  }
  return seconds;
}

bool flushing_on() {
  const char* sync = std::getenv("ROSTER_SYNC");
  return sync == nullptr || std::string_view(sync) != "off";
}

void combine(benchmark::State& state, bool journaled) {
  for (auto _ : state) state.SetIterationTime(combine_in_memory(journaled, journaled && flushing_on()));
}

void combine_whole_command(benchmark::State& state) {
  state.SetLabel("page cache, no fsync: 32,765 records of 9 items combined into an empty list, 3 indexes");
  combine(state, false);
}

void combine_journaled(benchmark::State& state) {
  state.SetLabel(flushing_on() ? "journaled, fdatasync at each commit: the same combine"
                               : "journaled, page cache (ROSTER_SYNC=off): the same combine");
  combine(state, true);
}

// The same combine typed at the real rdstart on a pseudo-terminal (tmux, curses, TERM=xterm-256color),
// from the keystroke that accepts the item table to the menu on the screen again, beside the same
// command with the screen in memory (timed from the menu selection, which adds the few milliseconds of
// the item table); both over the journal, neither flushing (ROSTER_SYNC=off), so that what they differ
// by is what the screen costs.
void combine_on_terminal_beside_in_memory(benchmark::State& state) {
  state.SetLabel(
      "rdstart on a pty (curses, xterm-256color), journaled, page cache: the same combine, Accept to the "
      "menu; beside it with the screen in memory");
  double terminal_s = 0;
  double in_memory_s = 0;
  for (auto _ : state) {
    in_memory_s += combine_in_memory(true, false);

    const TemporaryDirectory directory;
    DriveMap drives(directory.path());
    HostFileSystem host(drives);
    make_lists(host);
    TerminalSession session(ROSTER_RDSTART_BINARY, directory.path(), {"ROSTER_SYNC=off"});
    if (!session.started() || !session.wait_for(shows_main_menu, std::chrono::seconds(20))) {
      state.SkipWithError("rdstart did not show its menu on the terminal");
      return;
    }
    const std::string keys = kCombine;
    session.type(keys.substr(0, keys.size() - 6));  // all but the Y at Accept
    if (!session.wait_for_text("Accept(Y/N)?", std::chrono::seconds(20))) {
      state.SkipWithError("the item table did not ask for acceptance");
      return;
    }
    const auto start = Clock::now();
    session.type("Y{RET}");
    const bool back = session.wait_for(shows_main_menu);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!back) {
      state.SkipWithError("the combine did not end at the menu");
      return;
    }
    terminal_s += seconds;
    state.SetIterationTime(seconds);
    const int used = OpenDataFile(host, "TO", RecordLayout::of(nine_items(true))).header().used_count;
    if (used != kRecords) {
      state.SkipWithError(("the terminal's combine left " + std::to_string(used) + " records").c_str());
      return;
    }
    session.type("EN{RET}");
    if (!session.wait_for_end()) state.SkipWithError("rdstart did not end");
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1000 * terminal_s / runs;
  state.counters["anchor_ms"] = 1000 * in_memory_s / runs;
  state.counters["ours_per_anchor"] = terminal_s / in_memory_s;
}

// The same keys into three fresh indexes: each index's keys one by one in random order, or sorted.
void insert_keys(benchmark::State& state, bool sorted) {
  std::array<std::vector<std::pair<std::string, int16_t>>, 3> keys;
  for (int j = 1; j <= 3; ++j) {
    keys[j - 1] = keys_of_index(j);
    if (sorted) {
      std::sort(keys[j - 1].begin(), keys[j - 1].end());
    } else {
      std::shuffle(keys[j - 1].begin(), keys[j - 1].end(), std::mt19937(7 + j));
    }
  }
  for (auto _ : state) {
    const TemporaryDirectory directory;
    DriveMap drives(directory.path());
    HostFileSystem files(drives);
    BTreeKeyedAccess access(files);
    int16_t status = 0;
    access.InitKeyedAccess(status, 10);
    const FileDefinition to = nine_items(true);
    for (int16_t j = 1; j <= 3; ++j) {
      const std::string name = list_file_name("TO", index_file_kind(j));
      access.CreateIndex(status, name, static_cast<int16_t>(to.key_length(j)), kPlannedBlocks);
      check(status, 0, "CreateIndex");
    }
    const auto start = Clock::now();
    for (int16_t j = 1; j <= 3; ++j) {
      access.OpenIndex(status, list_file_name("TO", index_file_kind(j)), j);
      check(status, 0, "OpenIndex");
      if (sorted) access.begin_long_change(status, j);
      for (const auto& [key, record] : keys[j - 1]) {
        access.InsertKey(status, j, record, key);
        check(status, 102, "InsertKey");
      }
      if (sorted) access.end_long_change(status, j);
      access.CloseIndex(status, j);
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}

void insert_one_by_one_in_random_order(benchmark::State& state) {
  state.SetLabel(
      "page cache, no fsync: the same 3 x 32,765 keys into fresh indexes, one by one, random order");
  insert_keys(state, false);
}

void insert_in_one_sorted_pass(benchmark::State& state) {
  state.SetLabel("page cache, no fsync: the same 3 x 32,765 keys into fresh indexes, one sorted pass");
  insert_keys(state, true);
}

BENCHMARK(combine_whole_command)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(combine_journaled)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(combine_on_terminal_beside_in_memory)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(insert_one_by_one_in_random_order)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(insert_in_one_sorted_pass)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
}  // namespace rd

BENCHMARK_MAIN();
