// Times the PDF printer: print jobs of whole Letter pages, 66 lines of 80 characters each, from the first
// line to the closed file (the font is found once, by the first job, before the timing). One job of one
// page, and one of 50 pages, as a long report run to the printer makes. The files are written through
// the host's page cache and never synced, into a temporary directory of the program's own; each job's
// file is removed after it, untimed.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "host/pdf_printer.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

// A line as a label run prints it: letters, digits and blanks, a few code page 437 characters.
std::string sample_line(int n) {
  std::string line = "MEMBER " + std::to_string(n) +
                     " M\x81LLER STRA\xE1"
                     "E 12";
  while (line.size() < 80) line += line.size() % 9 == 0 ? ' ' : static_cast<char>('A' + line.size() % 26);
  line.resize(80);
  return line;
}

void print_pages(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  TemporaryDirectory temp;
  PdfPrinter printer(temp.path().string(), kLetter, {});
  printer.begin();  // finds the font
  printer.line("warm up");
  if (printer.end() != PrintOutcome::kPrinted) state.SkipWithError(printer.failure().c_str());
  std::filesystem::remove(printer.last_file());
  int64_t bytes = 0;
  for (auto _ : state) {
    printer.begin();
    for (int line = 0; line < pages * lines_per_page(kLetter); ++line) printer.line(sample_line(line));
    if (printer.end() != PrintOutcome::kPrinted) state.SkipWithError(printer.failure().c_str());
    state.PauseTiming();
    bytes += static_cast<int64_t>(std::filesystem::file_size(printer.last_file()));
    std::filesystem::remove(printer.last_file());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * pages);
  state.SetBytesProcessed(bytes);
  state.SetLabel("page cache, no fsync: " + std::to_string(pages) + " Letter page(s) of 66 x 80 characters");
}
BENCHMARK(print_pages)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rd

BENCHMARK_MAIN();
