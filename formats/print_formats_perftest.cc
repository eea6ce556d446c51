// Times Define Print Formats on a list whose library file holds the fourteen formats it can: opening the
// command (the format list read and shown, a stored format loaded onto the grid), and keys typed at the
// grid, each of which shows the cursor again or places or erases an item. Every run goes through the
// whole system from its start over a fresh temporary directory, with the screen kept in memory; the
// library file is read when the command opens and a format loads, and never for a key at the grid,
// which the counter of library reads per run shows.

#include <benchmark/benchmark.h>

#include <string>

#include "labels/print_format.h"
#include "storage/library_file.h"
#include "testing/system_harness.h"
#include "testing/test_list.h"

namespace rd {
namespace {

// Item 1 placed at line 1, column 1, the cursor round the edge of a label 40 x 9 and back, and the item
// erased again.
std::string keys_at_grid(int passes) {
  std::string one_pass = "{F3}1{RET}{UP}";
  for (int i = 0; i < 39; ++i) one_pass += "{RIGHT}";
  for (int i = 0; i < 8; ++i) one_pass += "{DOWN}";
  for (int i = 0; i < 39; ++i) one_pass += "{LEFT}";
  for (int i = 0; i < 8; ++i) one_pass += "{UP}";
  one_pass += "{F9}1{RET}";
  std::string keys;
  for (int p = 0; p < passes; ++p) keys += one_pass;
  return keys;
}

// The list MEMBERS with formats F1 to F14, each 2 across, 40 wide and 9 lines with three items placed.
void make_list_with_formats(SystemHarness& system) {
  TestList(system.files(), ListSpec{}).create();
  LibraryFile library = open_library_file(system.files(), "MEMBERS");
  for (int k = 1; k <= kMaxFormats; ++k) {
    PrintFormat format;
    format.name = "F" + std::to_string(k);
    format.name.resize(kDirectoryNameWidth, ' ');
    format.records_across = 2;
    format.label_width = 40;
    format.label_lines = 9;
    DefaultStartColumns(format);
    format.line_items[2] = {{1, 1}, {20, 2}};
    format.line_items[5] = {{3, 3}};
    StoreFormat(library, format);
  }
}

void run_define_print_formats(benchmark::State& state) {
  const int passes = static_cast<int>(state.range(0));
  const std::string keys = keys_at_grid(passes);
  const int keys_typed = static_cast<int>(ScriptedTerminal::parse(keys).size());
  state.SetLabel("whole system, screen in memory: DP on 14 formats, F7 loaded, then " +
                 std::to_string(keys_typed) + " keys at the grid");
  SystemHarness system;
  make_list_with_formats(system);
  const std::string script = "SF{RET}MEMBERS{RET}DP{RET}F7{RET}I{RET}" + keys + "{ESC}{ESC}{ESC}EN{RET}";
  int reads_before = system.files().calls(FaultyFileSystem::Call::kRead, "MEMBERS.QSB");
  for (auto _ : state) {
    system.type(script);
    if (system.run() != RunEnd::kEnded) state.SkipWithError("the run did not end with End");
  }
  const int reads = system.files().calls(FaultyFileSystem::Call::kRead, "MEMBERS.QSB") - reads_before;
  state.counters["library_reads_per_run"] =
      static_cast<double>(reads) / static_cast<double>(state.iterations());
  state.counters["keys_at_grid"] = keys_typed;
}
// 0 passes: opening the command alone; then 10 and 100 passes of 101 keys each.
BENCHMARK(run_define_print_formats)->Arg(0)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rd
BENCHMARK_MAIN();
