// Times rdtool's export and import of a full list: 32,765 records in use of items Last name 25, First
// name 15, City 20 and Street 30, with a primary index on Last name (keys of 23) and cross indexes on
// First name and City, each value random. The export is timed from the list's files to the whole CSV
// text; the import from the CSV text (checked whole, then every record written and every key added in
// sorted batches) into an empty list of the same definition, as one change under the list's journal,
// as rdtool makes it; the journal is flushed (fdatasync) unless ROSTER_SYNC=off, and a second run
// imports over the plain file system, without a journal. Each run works in a fresh temporary
// directory of its own.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "host/change_journal.h"
#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "index/btree_keyed_access.h"
#include "rdtool/list_export.h"
#include "rdtool/list_import.h"
#include "repair/list_rebuild.h"
#include "storage/data_file.h"
#include "storage/file_definition.h"
#include "storage/list_files.h"
#include "storage/list_names.h"
#include "testing/file_bytes.h"
#include "testing/full_list.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

constexpr const char* kFull = "FULL";
constexpr const char* kEmpty = "EMPTY";

void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// The list FULL, every record in use and every index holding their keys.
void make_full_list(FileSystem& fs, KeyedAccess& keyed_access) {
  make_filled_list_without_keys(fs, keyed_access, kFull);
  if (rebuild_list(fs, keyed_access, kFull).outcome != RebuildOutcome::kRebuilt)
    fail("the list did not rebuild");
}

struct Drive {
  TemporaryDirectory directory;
  DriveMap drives{directory.path()};
  HostFileSystem host{drives};
  JournaledFileSystem journaled{host};
  BTreeKeyedAccess keyed_access{journaled};
  BTreeKeyedAccess plain_keyed_access{host};

  Drive() {
    int16_t status = 0;
    const int16_t count = 10;
    keyed_access.InitKeyedAccess(status, count);
    plain_keyed_access.InitKeyedAccess(status, count);
  }
};

void export_full_list(benchmark::State& state) {
  state.SetLabel("page cache: export of a full list, 32,765 records in primary-index order, to CSV text");
  Drive drive;
  make_full_list(drive.host, drive.keyed_access);
  size_t bytes = 0;
  for (auto _ : state) {
    int rows = 0;
    bytes = export_list(drive.journaled, kFull, ExportOrder::kPrimaryIndex, &rows).size();
    if (rows != full_list_records()) fail("the export missed records");
  }
  state.counters["rows"] = full_list_records();
  state.counters["csv_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(export_full_list)->Unit(benchmark::kMillisecond);

void import(benchmark::State& state, bool journaled) {
  Drive drive;
  make_full_list(drive.host, drive.keyed_access);
  const std::string csv = export_list(drive.host, kFull, ExportOrder::kPrimaryIndex);
  const FileDefinition definition = full_list_definition();
  FileSystem& fs = journaled ? static_cast<FileSystem&>(drive.journaled) : drive.host;
  KeyedAccess& keyed_access = journaled ? drive.keyed_access : drive.plain_keyed_access;
  for (auto _ : state) {
    state.PauseTiming();
    make_empty_full_list(drive.host, drive.plain_keyed_access, kEmpty);
    DataRecord assumed = OpenDataFile(drive.host, kEmpty, RecordLayout::of(definition)).ReadRecord(2);
    state.ResumeTiming();
    const ImportPlan plan =
        check_import(definition, assumed, full_list_records(), text_source(csv), {}, {}, 20);
    if (plan.fault_count > 0 || plan.record_count != static_cast<size_t>(full_list_records()))
      fail("the import was refused");
    ImportedRows rows(definition, assumed, text_source(csv), {}, plan);
    add_records(fs, keyed_access, kEmpty, definition, plan.record_count,
                [&rows](ImportedRecord& record) { return rows.next(record); });
  }
  state.counters["rows"] = full_list_records();
}

void import_full_list_journaled(benchmark::State& state) {
  const char* sync = std::getenv("ROSTER_SYNC");
  const bool flushed = sync == nullptr || std::string_view(sync) != "off";
  state.SetLabel(flushed
                     ? "journaled, fdatasync: import of 32,765 rows into an empty list of 3 indexes"
                     : "journaled, page cache (ROSTER_SYNC=off): import of 32,765 rows into an empty list "
                       "of 3 indexes");
  import(state, true);
}
BENCHMARK(import_full_list_journaled)->Unit(benchmark::kMillisecond);

void import_full_list_plain(benchmark::State& state) {
  state.SetLabel("page cache, no journal: the same import");
  import(state, false);
}
BENCHMARK(import_full_list_plain)->Unit(benchmark::kMillisecond);

// The import as the user runs it, `rdtool import EMPTY FULL.csv` (the whole program, its CSV read from
// the file, checked in a first pass and written in a second), beside `sqlite3 .import` of the same file into
// a table of the same five columns with an index on each of the three indexed items, made before the import,
// as the empty list's index files are. Each is one transaction that flushes (fdatasync) at its commit, or
// neither flushes (ROSTER_SYNC=off and PRAGMA synchronous=OFF). The empty list and the empty table are made
// afresh before each run, untimed. rdtool runs under /usr/bin/time -v, whose "Maximum resident set size"
// gives the counter ours_peak_kib. ROSTER_RDTOOL, when set, names another rdtool to run (an older build, to
// compare).

// A count as the labels write it: 32,765.
std::string with_thousands(int count) {
  std::string digits = std::to_string(count);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

std::string rdtool_binary() {
  const char* other = std::getenv("ROSTER_RDTOOL");
  return other != nullptr && *other != '\0' ? other : ROSTER_RDTOOL_BINARY;
}

// `command` run under /usr/bin/time -v (when the machine has it), its peak memory written to `times`.
std::string measured(const std::string& command, const std::string& times) {
  if (std::system("test -x /usr/bin/time") != 0) return command;
  return "/usr/bin/time -v -o " + times + " " + command;
}

// The peak memory /usr/bin/time -v wrote into `times`, in KiB (0 when it wrote none).
double peak_kib(const std::filesystem::path& times) {
  std::error_code ignored;
  if (!std::filesystem::exists(times, ignored)) return 0;
  const std::string text = read_file_text(times);
  const std::string label = "Maximum resident set size (kbytes): ";
  const size_t at = text.find(label);
  return at == std::string::npos ? 0 : std::stod(text.substr(at + label.size()));
}

// Whether the sqlite3 anchor cannot be run: the benchmark is then stopped with the reason.
bool sqlite3_missing(benchmark::State& state) {
  if (std::system("command -v sqlite3 >/dev/null 2>&1") == 0) return false;
  state.SkipWithError("sqlite3 is not installed (run-benchmarks installs it)");
  return true;
}

void import_beside_sqlite3(benchmark::State& state) {
  const bool flushing = state.range(0) != 0;
  state.SetLabel(std::string(flushing ? "fdatasync at the commit" : "page cache") + ": rdtool import of " +
                 with_thousands(full_list_records()) +
                 " CSV rows into a list of 3 indexes; beside sqlite3 .import");
  if (sqlite3_missing(state)) return;
  Drive drive;
  make_full_list(drive.host, drive.keyed_access);
  const std::filesystem::path& directory = drive.directory.path();
  write_file_text(directory / "FULL.csv", export_list(drive.host, kFull, ExportOrder::kPrimaryIndex));
  const std::string in_directory = "cd '" + directory.string() + "' && ";
  const std::string rdtool = in_directory + (flushing ? "" : "ROSTER_SYNC=off ") +
                             measured("'" + rdtool_binary() + "' import EMPTY FULL.csv", "rdtool.time") +
                             " >/dev/null 2>rdtool.err";
  const std::string schema =
      in_directory +
      "rm -f full.db && sqlite3 full.db 'CREATE TABLE members (last_name TEXT, first_name TEXT, city TEXT, "
      "street TEXT, copies INTEGER); CREATE INDEX by_last_name ON members (last_name); CREATE INDEX "
      "by_first_name ON members (first_name); CREATE INDEX by_city ON members (city);'";
  const std::string sqlite3 = in_directory + "sqlite3 " + (flushing ? "" : "-cmd 'PRAGMA synchronous=OFF' ") +
                              "full.db '.import --csv --skip 1 FULL.csv members'";
  const std::string counted = in_directory + "test \"$(sqlite3 full.db 'SELECT count(*) FROM members')\" = " +
                              std::to_string(full_list_records());
  using Clock = std::chrono::steady_clock;
  double rdtool_s = 0;
  double sqlite3_s = 0;
  for (auto _ : state) {
    make_empty_full_list(drive.host, drive.plain_keyed_access, kEmpty);
    if (std::system(schema.c_str()) != 0) fail("the sqlite3 table was not made");
    auto start = Clock::now();
    if (std::system(rdtool.c_str()) != 0)
      fail("rdtool import failed: " + read_file_text(directory / "rdtool.err"));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    rdtool_s += seconds;
    state.SetIterationTime(seconds);
    start = Clock::now();
    if (std::system(sqlite3.c_str()) != 0) fail("sqlite3 .import failed");
    sqlite3_s += std::chrono::duration<double>(Clock::now() - start).count();
    const int imported =
        OpenDataFile(drive.host, kEmpty, RecordLayout::of(full_list_definition())).header().used_count;
    if (imported != full_list_records()) fail("rdtool imported " + std::to_string(imported) + " rows");
    if (std::system(counted.c_str()) != 0) fail("sqlite3 did not import every row");
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1000 * rdtool_s / runs;
  state.counters["anchor_ms"] = 1000 * sqlite3_s / runs;
  state.counters["ours_per_anchor"] = rdtool_s / sqlite3_s;
  state.counters["ours_peak_kib"] = peak_kib(directory / "rdtool.time");
}
BENCHMARK(import_beside_sqlite3)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

// `rdtool export FULL -o FULL.csv` (the whole program, the CSV written into a file as it is made) beside
// sqlite3 writing the same table, in the order of its index on the last name, as CSV with its header
// into a file (.once), both through the page cache. The table is filled by sqlite3 .import, untimed.
// rdtool's peak memory is the counter ours_peak_kib, as for the import.
void export_beside_sqlite3(benchmark::State& state) {
  state.SetLabel("page cache: rdtool export of " + with_thousands(full_list_records()) +
                 " records in primary-index order to a file; beside sqlite3 SELECT ... ORDER BY to a file");
  if (sqlite3_missing(state)) return;
  Drive drive;
  make_full_list(drive.host, drive.keyed_access);
  const std::filesystem::path& directory = drive.directory.path();
  write_file_text(directory / "IN.csv", export_list(drive.host, kFull, ExportOrder::kPrimaryIndex));
  const std::string in_directory = "cd '" + directory.string() + "' && ";
  const std::string table =
      in_directory +
      "rm -f full.db && sqlite3 full.db 'CREATE TABLE members (last_name TEXT, first_name TEXT, city TEXT, "
      "street TEXT, copies INTEGER); CREATE INDEX by_last_name ON members (last_name);' "
      "'.import --csv --skip 1 IN.csv members'";
  if (std::system(table.c_str()) != 0) fail("the sqlite3 table was not made");
  const std::string rdtool = in_directory +
                             measured("'" + rdtool_binary() + "' export FULL -o FULL.csv", "rdtool.time") +
                             " >/dev/null 2>rdtool.err";
  const std::string sqlite3 = in_directory +
                              "sqlite3 full.db '.headers on' '.mode csv' '.once members.csv' "
                              "'SELECT * FROM members ORDER BY last_name'";
  using Clock = std::chrono::steady_clock;
  double rdtool_s = 0;
  double sqlite3_s = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    if (std::system(rdtool.c_str()) != 0)
      fail("rdtool export failed: " + read_file_text(directory / "rdtool.err"));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    rdtool_s += seconds;
    state.SetIterationTime(seconds);
    start = Clock::now();
    if (std::system(sqlite3.c_str()) != 0) fail("sqlite3 did not write the table");
    sqlite3_s += std::chrono::duration<double>(Clock::now() - start).count();
    if (read_file_text(directory / "FULL.csv") != read_file_text(directory / "IN.csv"))
      fail("rdtool exported another CSV");
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1000 * rdtool_s / runs;
  state.counters["anchor_ms"] = 1000 * sqlite3_s / runs;
  state.counters["ours_per_anchor"] = rdtool_s / sqlite3_s;
  state.counters["ours_peak_kib"] = peak_kib(directory / "rdtool.time");
}
BENCHMARK(export_beside_sqlite3)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace
}  // namespace rd

BENCHMARK_MAIN();
