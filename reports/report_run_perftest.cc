// Times the report run (RDPRX) over a full list: 32,765 records of 9 items, labels 3 across written to
// the disk file NAME.DOC.
// - Sorted by three items (city, last name, first name) through the work files, side by side in the same
//   run with the pipeline that does the same with host tools: `LC_ALL=C sort` of the same keys (the
//   records exported beforehand as text lines, not timed) and an awk pass that lays out the same labels.
//   The two outputs are compared byte for byte once, so the two do the same work.
// - In the order of the primary index (last name), forward and backward.
// - The peak of heap memory in use during a run, for 1,000 and for 32,765 records, through a counting
//   allocator (every operator new of the process is counted while the run goes).
// Every file is written through the host's page cache and never synced to the disk; each benchmark
// program works in a fresh temporary directory of its own.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "frame/startup_program.h"
#include "handover/handover_block.h"
#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "index/btree_keyed_access.h"
#include "labels/print_format.h"
#include "reports/report_output.h"
#include "reports/report_run_program.h"
#include "screen/screen_driver.h"
#include "storage/data_file.h"
#include "storage/file_definition.h"
#include "storage/library_file.h"
#include "storage/list_names.h"
#include "testing/benchmark_size.h"
#include "testing/fake_disk_services.h"
#include "testing/file_bytes.h"
#include "testing/scripted_terminal.h"
#include "testing/temporary_directory.h"
#include "testing/terminal_session.h"

// ---- The counting allocator ------------------------------------------------------------------------

namespace {

std::atomic<int64_t> g_live_bytes{0};
std::atomic<int64_t> g_peak_bytes{0};

void* counted_allocation(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const int64_t live = g_live_bytes += static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = g_peak_bytes.load();
  while (live > peak && !g_peak_bytes.compare_exchange_weak(peak, live)) {
  }
  return p;
}

void counted_release(void* p) {
  if (p == nullptr) return;
  g_live_bytes -= static_cast<int64_t>(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void* operator new(size_t size) { return counted_allocation(size); }
void* operator new[](size_t size) { return counted_allocation(size); }
void operator delete(void* p) noexcept { counted_release(p); }
void operator delete[](void* p) noexcept { counted_release(p); }
void operator delete(void* p, size_t) noexcept { counted_release(p); }
void operator delete[](void* p, size_t) noexcept { counted_release(p); }

namespace rd {
namespace {

const int kFullList = benchmark_size(kMaxReserved, 300);  // 32,765
const int kSmallList = benchmark_size(1000, 100);

// The items: name, length. The primary index is on the last name.
struct ItemSpec {
  const char* name;
  int length;
};
constexpr ItemSpec kItems[] = {{"Last name", 20}, {"First name", 15}, {"Street", 25},
                               {"Street 2", 20},  {"City", 15},       {"State", 2},
                               {"Zip", 5},        {"Country", 12},    {"Code", 6}};
constexpr int kItemCount = 9;
enum : int16_t { kLast = 1, kFirst, kStreet, kStreet2, kCity, kState, kZip, kCountry, kCode };

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "report run benchmark: %s\n", what);
    std::exit(1);
  }
}

std::string random_word(std::mt19937& random, int min_length, int max_length) {
  const int length = min_length + static_cast<int>(random() % (max_length - min_length + 1));
  std::string word(1, static_cast<char>('A' + random() % 26));
  for (int i = 1; i < length; ++i) word += static_cast<char>('a' + random() % 26);
  return word;
}

std::string padded(std::string text, int length) {
  text.resize(length, ' ');
  return text;
}

// One member: the nine values, each as wide as its item.
using Member = std::array<std::string, kItemCount + 1>;

std::vector<Member> make_members(int count, uint32_t seed) {
  std::mt19937 random(seed);
  std::set<std::string> keys;
  std::vector<Member> members;
  const std::vector<std::string> cities = [&] {
    std::vector<std::string> list;
    for (int i = 0; i < 400; ++i) list.push_back(random_word(random, 4, 13));
    return list;
  }();
  while (static_cast<int>(members.size()) < count) {
    Member m;
    m[kLast] = random_word(random, 4, 14);
    m[kFirst] = random_word(random, 3, 10);
    m[kStreet] = std::to_string(1 + random() % 999) + " " + random_word(random, 4, 12) + " Street";
    m[kStreet2] = random() % 10 < 3 ? "Flat " + std::to_string(1 + random() % 99) : "";
    m[kCity] = cities[random() % cities.size()];
    m[kState] = std::string{static_cast<char>('A' + random() % 26), static_cast<char>('A' + random() % 26)};
    m[kZip] = std::to_string(10000 + random() % 90000);
    m[kCountry] = random() % 10 < 8 ? "" : random_word(random, 5, 12);
    m[kCode] = std::to_string(random() % 1000000);
    for (int i = 1; i <= kItemCount; ++i) m[i] = padded(m[i], kItems[i - 1].length);
    // The sort key must be unique, so that both ways agree on the order of every label.
    if (!keys.insert(m[kCity] + m[kLast] + m[kFirst]).second) continue;
    members.push_back(std::move(m));
  }
  return members;
}

// The label layout both ways print: 3 across, 5 lines, 1 line skipped.
PrintFormat label_format() {
  PrintFormat format;
  format.records_across = 3;
  format.label_width = 36;
  format.label_lines = 5;
  format.skip_lines = 1;
  format.between_chars = 6;
  DefaultStartColumns(format);  // 1, 43, 85
  auto place = [&](int line, int column, int16_t item) {
    format.line_items[line].push_back({static_cast<int16_t>(column), item});
  };
  place(1, 1, kFirst);
  place(1, 17, kLast);
  place(2, 1, kStreet);
  place(3, 1, kStreet2);
  place(4, 1, kCity);
  place(4, 17, kState);
  place(4, 20, kZip);
  place(5, 1, kCountry);
  return format;
}

constexpr const char* kFormatName = "LABELS";

// The same labels from the sorted export: field 1 the key, fields 2 to 10 the items in item order.
// Blank-line and blank-space compression as the run does them; lines end with CR LF.
constexpr const char* kLabelsAwk = R"AWK(
BEGIN {
  FS = "\t"; ORS = "\r\n"
  start[1] = 1; start[2] = 43; start[3] = 85
  # Line l holds n[l] items: label column c, field f, item length w.
  n[1] = 2; c[1,1] = 1; f[1,1] = 3; w[1,1] = 15; c[1,2] = 17; f[1,2] = 2; w[1,2] = 20
  n[2] = 1; c[2,1] = 1; f[2,1] = 4; w[2,1] = 25
  n[3] = 1; c[3,1] = 1; f[3,1] = 5; w[3,1] = 20
  n[4] = 3; c[4,1] = 1; f[4,1] = 6; w[4,1] = 15; c[4,2] = 17; f[4,2] = 7; w[4,2] = 2
            c[4,3] = 20; f[4,3] = 8; w[4,3] = 5
  n[5] = 1; c[5,1] = 1; f[5,1] = 9; w[5,1] = 12
  r = 0
}
function pad(s, width) { return length(s) >= width ? s : sprintf("%-" width "s", s) }
function flush(   l, a, row) {
  for (l = 1; l <= 5; l++) {
    row = ""
    for (a = 1; a <= r; a++) if (lab[a, l] != "") row = pad(row, start[a] - 1) lab[a, l]
    print row
  }
  print ""
  r = 0
}
{
  r++
  o = 0
  for (l = 1; l <= 5; l++) {
    line = ""; d = 0; any = 0
    for (k = 1; k <= n[l]; k++) {
      t = $(f[l, k]); sub(/ +$/, "", t)
      if (t == "") continue
      any = 1
      line = pad(line, c[l, k] - d - 1) t
      d += w[l, k] - length(t)
    }
    if (any) lab[r, ++o] = line
  }
  for (o++; o <= 5; o++) lab[r, o] = ""
  if (r == 3) flush()
}
END { if (r > 0) flush() }
)AWK";

// A list on drive C with its data file, its primary index, and its records exported as the pipeline
// reads them (the sort key, a tab, then the nine values separated by tabs).
struct BenchList {
  std::string name;
  FileDefinition definition;
  HandoverBlock list_block;  // the list's fields as Select File leaves them
};

class Workspace {
 public:
  static Workspace& get() {
    static Workspace workspace;
    return workspace;
  }

  const std::filesystem::path& directory() const { return directory_.path(); }
  HostFileSystem& files() { return files_; }
  const BenchList& list(int records) { return records == kSmallList ? small_ : full_; }

 private:
  Workspace() : drives_(directory_.path()), files_(drives_) {
    full_ = make_list("FULL", make_members(kFullList, 2024));
    small_ = make_list("SMALL", make_members(kSmallList, 99));
    std::ofstream(directory() / "labels.awk") << kLabelsAwk;
  }

  BenchList make_list(const std::string& name, const std::vector<Member>& members) {
    BenchList list;
    list.name = name;
    FileDefinition& definition = list.definition;
    for (int i = 1; i <= kItemCount; ++i) {
      definition.item_names[i] = padded(kItems[i - 1].name, kItemNameWidth);
      definition.item_lengths[i] = static_cast<int16_t>(kItems[i - 1].length);
    }
    definition.set_index_item(1, kLast);
    create_library_file(files_, name, definition);
    {
      // The same labels for the run typed at the terminal, which names its print format.
      PrintFormat format = label_format();
      format.name = padded(kFormatName, kDirectoryNameWidth);
      LibraryFile library = open_library_file(files_, name);
      check(StoreFormat(library, format), "StoreFormat");
    }
    HandoverBlock& b = list.list_block;
    b.max_items = kMaxItems;
    b.max_key_length = kMaxKeyLength;
    b.current_file = name;
    put_definition(definition, b);
    put_data_header(
        CreateDataFile(files_, name, RecordLayout::of(definition), static_cast<int>(members.size())), b);

    BTreeKeyedAccess access(files_);
    int16_t status = 0;
    access.InitKeyedAccess(status, 10);
    const std::string index = list_file_name(name, index_file_kind(1));
    access.CreateIndex(status, index, 20, 9113);
    check(status == 0, "CreateIndex");
    access.OpenIndex(status, index, 1);
    check(status == 0, "OpenIndex");
    DataFile data = OpenDataFile(files_, b);
    std::ofstream exported(directory() / (name + ".txt"), std::ios::binary);
    for (const Member& member : members) {
      DataRecord& record = data.record();
      record.copies = 1;
      for (int i = 1; i <= kItemCount; ++i) record.values[i] = member[i];
      const int16_t number = static_cast<int16_t>(data.AllocateRecord(HeaderWrite::kLater));
      data.WriteRecord(number);
      access.InsertKey(status, 1, number, member[kLast]);
      check(status <= 102, "InsertKey");
      exported << member[kCity] << member[kLast] << member[kFirst];
      for (int i = 1; i <= kItemCount; ++i) exported << '\t' << member[i];
      exported << '\n';
    }
    data.WriteDataHeader();
    put_data_header(data.header(), b);
    access.CloseIndex(status, 1);
    return list;
  }

  TemporaryDirectory directory_;
  DriveMap drives_;
  HostFileSystem files_;
  BenchList full_;
  BenchList small_;
};

/// How a report reads its records.
enum class Order { kWorkFiles, kIndexForward, kIndexBackward };

/// Runs RDPRX once over `list` as RDPR would hand the report over: labels to NAME.DOC ("LIST.DOC").
void run_report(const BenchList& list, Order order) {
  Workspace& workspace = Workspace::get();
  ScriptedTerminal terminal;
  ScreenDriver screen(terminal);
  BTreeKeyedAccess keyed_access(workspace.files());
  DriveMap drives(workspace.directory());
  FakeDiskServices disk(drives);
  Resident resident{screen, keyed_access, disk, workspace.files(), terminal};
  HandoverBlock block;
  ProgramContext context{block, resident};
  StartupProgram(context).run();

  const HandoverBlock& l = list.list_block;
  block.current_file = l.current_file;
  put_definition(list.definition, block);
  put_data_header(OpenDataFile(workspace.files(), block).header(), block);
  block.profile[0] = kCity;
  block.profile[1] = kLast;
  block.profile[2] = kFirst;
  block.profile[3] = 5;  // every record
  put_format(label_format(), block, ColumnsCounted::kFromZero);
  block.output_device = output_device::kDisk;
  block.output_file_name = padded(list.name, 10);
  block.continuous_forms = -1;
  block.compress_lines = -1;
  block.compress_spaces = -1;
  block.reverse_item = 0;
  block.report_copies = 1;
  block.ascending = order == Order::kIndexBackward ? 0 : -1;
  block.sort_by_work_files = order == Order::kWorkFiles ? -1 : 0;
  if (order != Order::kWorkFiles) {
    block.profile[0] = kLast;
    block.profile[1] = block.profile[2] = 0;
    block.report_index = 1;
    block.report_key = std::string(20, ' ');
  }

  terminal.type("{RET}");  // the totals
  ReportRunProgram program(context);
  const std::optional<std::string> next = program.run();
  check(next && *next == "RDPR" && !context.fatal_error, "the run did not hand back to RDPR");
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The labels of the full list made by the host tools: the export sorted by `LC_ALL=C sort` and laid
// out by awk into AWK.DOC; the seconds it took.
double sort_and_awk() {
  const std::string pipeline =
      "cd '" + Workspace::get().directory().string() +
      "' && LC_ALL=C sort -t '\t' -k1,1 FULL.txt | LC_ALL=C awk -f labels.awk > AWK.DOC";
  const auto start = std::chrono::steady_clock::now();
  check(std::system(pipeline.c_str()) == 0, "the sort and awk pipeline failed");
  return seconds_since(start);
}

void report_sorted_by_three_items_beside_sort_and_awk(benchmark::State& state) {
  state.SetLabel(
      "page cache, no fsync: 32,765 records sorted by 3 items through the work files, 3 across to "
      "disk; beside LC_ALL=C sort + awk");
  Workspace& workspace = Workspace::get();
  const BenchList& list = workspace.list(kFullList);
  double report_s = 0;
  double pipeline_s = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    run_report(list, Order::kWorkFiles);
    report_s += seconds_since(start);
    pipeline_s += sort_and_awk();
  }
  check(read_file_bytes(workspace.directory() / "FULL.DOC") ==
            read_file_bytes(workspace.directory() / "AWK.DOC"),
        "the report and the pipeline wrote different labels");
  const double runs = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1000 * report_s / runs;
  state.counters["anchor_ms"] = 1000 * pipeline_s / runs;
  state.counters["ours_per_anchor"] = report_s / pipeline_s;
}
BENCHMARK(report_sorted_by_three_items_beside_sort_and_awk)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same report typed at the real rdstart on a pseudo-terminal (tmux, curses, TERM=xterm-256color):
// Produce Report, a temporary procedure of the same options (the format LABELS, sorted by City, Last
// name and First name, ascending, to the disk file FULL.DOC, every record), timed from the keystroke
// that accepts the profile to the totals on the screen; beside sort and awk as above, and the report
// run with the screen in memory. Both sides write NAME.DOC as rdstart does (flushed unless ROSTER_SYNC=off).
void report_on_terminal_beside_sort_and_awk(benchmark::State& state) {
  state.SetLabel(
      "rdstart on a pty (curses, xterm-256color): the same report, profile accepted to the totals; "
      "beside LC_ALL=C sort + awk");
  Workspace& workspace = Workspace::get();
  const BenchList& list = workspace.list(kFullList);
  const std::string options =
      std::string(kFormatName) + "{RET}5{RET}1{RET}2{RET}A{RET}D{RET}FULL{RET}Y{RET}Y{RET}Y{RET}{RET}{RET}";
  double terminal_s = 0;
  double pipeline_s = 0;
  double in_memory_s = 0;
  for (auto _ : state) {
    TerminalSession session(ROSTER_RDSTART_BINARY, workspace.directory());
    if (!session.started() || !session.wait_for(shows_main_menu, std::chrono::seconds(20))) {
      state.SkipWithError("rdstart did not show its menu on the terminal");
      return;
    }
    session.type("SF{RET}FULL{RET}PR{RET}{RET}" + options + "Y{RET}");
    const auto asks_for_the_profile = [](const std::string& screen) {
      return screen.find("Profile:") != std::string::npos &&
             screen.find("Accept (Y/N)?") != std::string::npos;
    };
    if (!session.wait_for(asks_for_the_profile, std::chrono::seconds(20))) {
      state.SkipWithError("the report's profile did not ask for acceptance");
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    session.type("Y{RET}");
    const bool ended = session.wait_for_text("Press RETURN to continue:");
    const double seconds = seconds_since(start);
    if (!ended) {
      state.SkipWithError("the report run did not show its totals");
      return;
    }
    terminal_s += seconds;
    session.type("{RET}EN{RET}");
    check(session.wait_for_end(), "rdstart did not end");
    pipeline_s += sort_and_awk();
    check(read_file_bytes(workspace.directory() / "FULL.DOC") ==
              read_file_bytes(workspace.directory() / "AWK.DOC"),
          "the report on the terminal and the pipeline wrote different labels");
    const auto in_memory_start = std::chrono::steady_clock::now();
    run_report(list, Order::kWorkFiles);
    in_memory_s += seconds_since(in_memory_start);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1000 * terminal_s / runs;
  state.counters["anchor_ms"] = 1000 * pipeline_s / runs;
  state.counters["ours_per_anchor"] = terminal_s / pipeline_s;
  state.counters["in_memory_ms"] = 1000 * in_memory_s / runs;
}
BENCHMARK(report_on_terminal_beside_sort_and_awk)->Unit(benchmark::kMillisecond)->Iterations(1);

void report_in_index_order(benchmark::State& state) {
  const bool forward = state.range(0) != 0;
  state.SetLabel(std::string("page cache, no fsync: 32,765 records in the order of the primary index, ") +
                 (forward ? "forward" : "backward") + ", 3 across to disk");
  const BenchList& list = Workspace::get().list(kFullList);
  for (auto _ : state) run_report(list, forward ? Order::kIndexForward : Order::kIndexBackward);
}
BENCHMARK(report_in_index_order)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

void report_peak_memory(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const Order order = state.range(1) != 0 ? Order::kWorkFiles : Order::kIndexForward;
  state.SetLabel("page cache, no fsync: peak heap in use during a run over " + std::to_string(records) +
                 " records, " +
                 (order == Order::kWorkFiles ? "sorted through the work files" : "index order"));
  const BenchList& list = Workspace::get().list(records);
  int64_t peak = 0;
  for (auto _ : state) {
    const int64_t before = g_live_bytes.load();
    g_peak_bytes = before;
    run_report(list, order);
    peak = std::max(peak, g_peak_bytes.load() - before);
  }
  state.counters["peak_heap_KiB"] = static_cast<double>(peak) / 1024;
}
BENCHMARK(report_peak_memory)
    ->Args({kSmallList, 1})
    ->Args({kFullList, 1})
    ->Args({kSmallList, 0})
    ->Args({kFullList, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace rd
BENCHMARK_MAIN();
