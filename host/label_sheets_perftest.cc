// Times the catalogue of label sheets as every rdtool sheets and rdtool format, and the PDF printer
// with ROSTER_SHEET at start, read it: the whole installed catalogue of glabels-data read and its
// equivalents resolved (its files in the host's page cache after the first run), and every sheet of it
// fitted to the printer's grid.

#include <benchmark/benchmark.h>

#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "host/label_sheet_fit.h"
#include "host/label_sheets.h"

namespace rd {
namespace {

void read_catalogue(benchmark::State& state) {
  const std::filesystem::path directory = sheets_directory(nullptr);
  const DriveMap drives(directory);
  HostFileSystem files(drives);
  size_t sheets = 0;
  for (auto _ : state) {
    const SheetCatalog catalog = read_sheet_catalog(files, directory);
    sheets = catalog.sheets.size();
    benchmark::DoNotOptimize(sheets);
  }
  if (sheets == 0) state.SkipWithError("glabels-data is not installed");
  state.counters["sheets"] = static_cast<double>(sheets);
  state.SetLabel("page cache: the installed catalogue read and its equivalents resolved");
}
BENCHMARK(read_catalogue)->Unit(benchmark::kMillisecond);

void fit_every_sheet(benchmark::State& state) {
  const std::filesystem::path directory = sheets_directory(nullptr);
  const DriveMap drives(directory);
  HostFileSystem files(drives);
  const SheetCatalog catalog = read_sheet_catalog(files, directory);
  if (catalog.sheets.empty()) state.SkipWithError("glabels-data is not installed");
  int fitted = 0;
  for (auto _ : state) {
    fitted = 0;
    for (const LabelSheet& sheet : catalog.sheets) {
      std::string why;
      fitted += fit_sheet(sheet, &why) ? 1 : 0;
    }
    benchmark::DoNotOptimize(fitted);
  }
  state.counters["fitted"] = fitted;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(catalog.sheets.size()));
  state.SetLabel("in memory: every sheet of the installed catalogue fitted to the grid");
}
BENCHMARK(fit_every_sheet)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace rd

BENCHMARK_MAIN();
