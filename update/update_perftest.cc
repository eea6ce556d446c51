// Times what Update File does to a full-size list: 32,765 records added as an accepted addition adds
// them (allocate, write the record, file it in each of three indexes, the header written each time), then
// each looked up by its primary key and read. Reported as records per second. The list's files are
// written through the host's page cache and never synced to the disk. Each run works in a fresh
// temporary directory of its own.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "frame/program_runner.h"
#include "frame/resident.h"
#include "handover/handover_block.h"
#include "host/change_journal.h"
#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "index/btree_keyed_access.h"
#include "rdstart/program_catalog.h"
#include "screen/screen_driver.h"
#include "storage/data_file.h"
#include "storage/file_definition.h"
#include "storage/journal_room.h"
#include "storage/library_file.h"
#include "storage/list_names.h"
#include "testing/benchmark_size.h"
#include "testing/fake_disk_services.h"
#include "testing/scripted_terminal.h"
#include "testing/temporary_directory.h"
#include "testing/terminal_session.h"

namespace rd {
namespace {

const int kRecords = benchmark_size(kMaxReserved, 300);  // 32,765: the largest list
// Items: last name (primary index), first name (cross index 2), city (cross index 1), street.
constexpr int kLengths[] = {20, 15, 15, 25};
constexpr int kIndexItems[] = {1, 3, 2};

void check(int16_t status, int16_t accepted, const char* what) {
  if (status > accepted) {
    std::fprintf(stderr, "%s: status %d\n", what, status);
    std::exit(1);
  }
}

std::string random_text(std::mt19937& random, int length) {
  std::string text(length, ' ');
  for (char& c : text) c = static_cast<char>('A' + random() % 26);
  return text;
}

// Creates the list PERF: four items, an index on each of the first three, room for `reserved` records
// and index files planned at `planned_blocks`; the block describes it and `access` has its indexes open.
void create_list(FileSystem& files, HandoverBlock& block, BTreeKeyedAccess& access, int reserved,
                 int16_t planned_blocks) {
  block.max_items = kMaxItems;
  block.max_key_length = kMaxKeyLength;
  block.current_file = "PERF";
  FileDefinition definition;
  const char* names[] = {"Last name", "First name", "City", "Street"};
  for (int i = 1; i <= 4; ++i) {
    definition.item_names[i] = names[i - 1];
    definition.item_names[i].resize(kItemNameWidth, ' ');
    definition.item_lengths[i] = static_cast<int16_t>(kLengths[i - 1]);
  }
  for (int n = 1; n <= kMaxIndexes; ++n)
    definition.set_index_item(n, static_cast<int16_t>(kIndexItems[n - 1]));
  create_library_file(files, "PERF", definition);
  put_definition(definition, block);
  put_data_header(CreateDataFile(files, "PERF", RecordLayout::of(definition), reserved), block);
  int16_t status = 0;
  access.InitKeyedAccess(status, 10);
  for (int16_t j = 1; j <= 3; ++j) {
    const std::string name = list_file_name("PERF", index_file_kind(j));
    access.CreateIndex(status, name,
                       static_cast<int16_t>(std::min(kLengths[kIndexItems[j - 1] - 1], kMaxKeyLength)),
                       planned_blocks);
    check(status, 0, "CreateIndex");
    access.OpenIndex(status, name, j);
    check(status, 0, "OpenIndex");
  }
}

void add_and_look_up_full_list(benchmark::State& state) {
  state.SetLabel("page cache, no fsync: 32,765 records added to 3 indexes, then each looked up");
  const TemporaryDirectory directory;
  DriveMap drives(directory.path());
  HostFileSystem files(drives);

  std::mt19937 random(2024);
  std::vector<std::array<std::string, 4>> members(kRecords);
  for (auto& member : members) {
    for (int i = 0; i < 4; ++i) member[i] = random_text(random, kLengths[i]);
  }
  std::vector<int> order(kRecords);
  for (int i = 0; i < kRecords; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));

  using Clock = std::chrono::steady_clock;
  double add_s = 0, find_s = 0;
  for (auto _ : state) {
    HandoverBlock block;
    BTreeKeyedAccess access(files);
    create_list(files, block, access, kRecords, 9113);
    int16_t status = 0;
    DataFile data = OpenDataFile(files, block);

    auto start = Clock::now();
    for (const auto& member : members) {
      DataRecord& record = data.record();
      record.copies = 1;
      for (int i = 1; i <= 4; ++i) record.values[i] = member[i - 1];
      const int16_t number = static_cast<int16_t>(data.AllocateRecord());
      data.WriteRecord(number);
      for (int16_t j = 1; j <= 3; ++j) {
        const int item = kIndexItems[j - 1];
        access.InsertKey(status, j, number, member[item - 1].substr(0, kMaxKeyLength));
        check(status, 102, "InsertKey");
      }
    }
    add_s += std::chrono::duration<double>(Clock::now() - start).count();

    start = Clock::now();
    for (int i : order) {
      int16_t record = 0;
      std::string key = members[i][0];
      access.FindKey(status, 1, record, key);
      check(status, 0, "FindKey");
      if (data.ReadRecord(record).values[1] != members[i][0]) std::exit(1);
    }
    find_s += std::chrono::duration<double>(Clock::now() - start).count();
    for (int16_t j = 1; j <= 3; ++j) access.CloseIndex(status, j);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["adds_per_s"] = kRecords * runs / add_s;
  state.counters["lookups_per_s"] = kRecords * runs / find_s;
}
BENCHMARK(add_and_look_up_full_list)->Unit(benchmark::kMillisecond)->Iterations(1);

// What one accepted addition costs as Update File makes it: under the list's journal, committed with
// the journal and the files flushed (fdatasync) or, with ROSTER_SYNC=off, left in the page cache.
void journaled_addition(benchmark::State& state) {
  const bool flushing = state.range(0) != 0;
  const bool kept = state.range(1) != 0;
  state.SetLabel(std::string(flushing ? "fdatasync" : "page cache (ROSTER_SYNC=off)") +
                 ": one addition to 3 indexes, journaled and committed" +
                 (kept ? ", in the list's kept journal" : ", in a journal made and removed"));
  const TemporaryDirectory directory;
  DriveMap drives(directory.path());
  HostFileSystem host(drives);
  host.set_flushing(flushing);
  JournaledFileSystem files(host);
  constexpr int kReserved = 2000;
  HandoverBlock block;
  BTreeKeyedAccess access(files);
  create_list(files, block, access, kReserved, 600);
  if (kept) keep_list_journal(files, "PERF", block.record_length);
  int16_t status = 0;
  DataFile data = OpenDataFile(files, block);
  std::mt19937 random(11);
  int added = 0;
  for (auto _ : state) {
    if (++added > kReserved) {
      state.SkipWithError("the list is full");
      break;
    }
    files.begin_change("PERF.JNL");
    DataRecord& record = data.record();
    record.copies = 1;
    std::array<std::string, 4> member;
    for (int i = 0; i < 4; ++i) record.values[i + 1] = member[i] = random_text(random, kLengths[i]);
    const int16_t number = static_cast<int16_t>(data.AllocateRecord());
    data.WriteRecord(number);
    for (int16_t j = 1; j <= 3; ++j) {
      access.InsertKey(status, j, number, member[kIndexItems[j - 1] - 1].substr(0, kMaxKeyLength));
      check(status, 102, "InsertKey");
    }
    files.commit_change();
  }
  for (int16_t j = 1; j <= 3; ++j) access.CloseIndex(status, j);
}
BENCHMARK(journaled_addition)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(benchmark_size(1000, 20));

// The keys of one addition at the key prompt of the last-name index, up to its Accept: a new last name,
// "Y" to add it, RETURN at the last name and the copies, and the three other items, each shorter than its
// item so that RETURN ends it.
std::string addition_keys(std::mt19937& random) {
  return "NEW" + random_text(random, 12) + "{RET}Y{RET}{RET}{RET}" + random_text(random, 10) + "{RET}" +
         random_text(random, 10) + "{RET}" + random_text(random, 20) + "{RET}";
}

// The same additions typed at the whole system with the screen in memory, as rdstart builds it (the
// journal over the host's files), each timed from "Y" at Accept to the key prompt waiting again; the
// seconds of all of them.
double additions_in_memory(const std::filesystem::path& directory, int additions, bool flushing,
                           std::mt19937& random) {
  DriveMap drives(directory);
  HostFileSystem host(drives);
  host.set_flushing(flushing);
  JournaledFileSystem files(host);
  FakeDiskServices disk(drives);
  BTreeKeyedAccess keyed_access(files);
  ScriptedTerminal terminal;
  ScreenDriver screen(terminal);
  Resident resident{screen, keyed_access, disk, files, terminal};
  HandoverBlock block;
  double seconds = 0;
  int made = 0;
  std::chrono::steady_clock::time_point start;
  // At each wait at the key prompt: the addition before ends there, and the next is typed up to its
  // Accept, where its "Y" starts the clock.
  std::function<void()> at_key_prompt = [&] {
    if (made > 0) seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (made == additions) {
      terminal.type("{ESC}{ESC}EN{RET}");
      return;
    }
    terminal.type(addition_keys(random));
    terminal.at_script_end([&] {
      ++made;
      terminal.type("Y{RET}");
      terminal.at_script_end(at_key_prompt);
      start = std::chrono::steady_clock::now();
    });
  };
  terminal.type("UF{RET}PERF{RET}{RET}");
  terminal.at_script_end(at_key_prompt);
  try {
    run_system(make_program, block, resident);
  } catch (const ScriptExhausted&) {
    std::fprintf(stderr, "the additions in memory stopped at:\n%s\n", terminal.screen().dump().c_str());
    std::exit(1);
  }
  return seconds;
}

// Additions typed at the real rdstart on a pseudo-terminal (tmux, curses, TERM=xterm-256color), as the
// user makes them: Update File on the list PERF, half full (16,382 records in use, each filed in its
// three indexes); for each addition a new last name at the key prompt, "Y" to add it, the three other
// items typed, and "Y" at Accept, which is timed from that keystroke to the key prompt on the screen
// again; beside the same additions to the same list with the screen in memory, timed alike (ms per
// addition). The list is journaled as rdstart always is: flushed (fdatasync) at each commit, or with
// ROSTER_SYNC=off left in the page cache.
void additions_on_terminal(benchmark::State& state) {
  const bool flushing = state.range(0) != 0;
  const int additions = benchmark_size(100, 3);
  state.SetLabel(
      std::string("rdstart on a pty (curses, xterm-256color), ") +
      (flushing ? "fdatasync" : "page cache (ROSTER_SYNC=off)") + ": " + std::to_string(additions) +
      " additions in Update File, each from Y at Accept to the key prompt; beside them with the screen in memory");
  const TemporaryDirectory directory;
  DriveMap drives(directory.path());
  HostFileSystem files(drives);
  std::mt19937 random(2027);
  {
    HandoverBlock block;
    BTreeKeyedAccess access(files);
    create_list(files, block, access, kRecords, 9113);
    DataFile data = OpenDataFile(files, block);
    int16_t status = 0;
    for (int n = 0; n < kRecords / 2; ++n) {
      DataRecord& record = data.record();
      record.copies = 1;
      for (int i = 1; i <= 4; ++i) record.values[i] = random_text(random, kLengths[i - 1]);
      const int16_t number = static_cast<int16_t>(data.AllocateRecord(HeaderWrite::kLater));
      data.WriteRecord(number);
      for (int16_t j = 1; j <= 3; ++j) {
        access.InsertKey(status, j, number, record.values[kIndexItems[j - 1]].substr(0, kMaxKeyLength));
        check(status, 102, "InsertKey");
      }
    }
    data.WriteDataHeader();
    for (int16_t j = 1; j <= 3; ++j) access.CloseIndex(status, j);
  }
  // The key prompt of the last-name index, with nothing typed at it yet.
  const auto at_key_prompt = [](const std::string& screen) {
    return screen.find("Accept (Y/N)?") == std::string::npos &&
           screen.find("\nLast name:\n") != std::string::npos;
  };
  double adding_s = 0;
  double in_memory_s = 0;
  for (auto _ : state) {
    TerminalSession session(ROSTER_RDSTART_BINARY, directory.path(),
                            {flushing ? "ROSTER_SYNC=on" : "ROSTER_SYNC=off"});
    if (!session.started() || !session.wait_for(shows_main_menu, std::chrono::seconds(20))) {
      state.SkipWithError("rdstart did not show its menu on the terminal");
      return;
    }
    session.type("UF{RET}PERF{RET}{RET}");
    for (int n = 0; n < additions; ++n) {
      if (!session.wait_for(at_key_prompt, std::chrono::seconds(20))) {
        std::fputs(session.screen().c_str(), stderr);
        state.SkipWithError("Update File did not show its key prompt");
        return;
      }
      session.type(addition_keys(random));
      if (!session.wait_for_text("Accept (Y/N)?", std::chrono::seconds(20))) {
        std::fputs(session.screen().c_str(), stderr);
        state.SkipWithError("the addition did not ask for acceptance");
        return;
      }
      const auto start = std::chrono::steady_clock::now();
      session.type("Y{RET}");
      const bool added = session.wait_for(at_key_prompt, std::chrono::seconds(20));
      adding_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!added) {
        state.SkipWithError("the addition did not end at the key prompt");
        return;
      }
    }
    session.type("{ESC}{ESC}EN{RET}");
    if (!session.wait_for_end()) state.SkipWithError("rdstart did not end");
    in_memory_s += additions_in_memory(directory.path(), additions, flushing, random);
  }
  const double added = static_cast<double>(state.iterations()) * additions;
  state.counters["ours_ms"] = 1000 * adding_s / added;
  state.counters["anchor_ms"] = 1000 * in_memory_s / added;
  state.counters["ours_per_anchor"] = adding_s / in_memory_s;
  state.counters["additions_per_s"] = added / adding_s;
  const int used =
      OpenDataFile(files, "PERF", RecordLayout::of(open_library_file(files, "PERF").ReadFileDefinition()))
          .header()
          .used_count;
  if (used != kRecords / 2 + 2 * static_cast<int>(added))
    state.SkipWithError("not every addition was written");
}
BENCHMARK(additions_on_terminal)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace rd
BENCHMARK_MAIN();
