// A report run (a temporary procedure sorted through the work files QSSI.$$$ and QSSO.$$$) while one
// call fails: every call of every kind the run makes, in turn. Each run either goes through, or tells a
// full disk ("Insufficient disk space ...") and shows its totals, or ends in the error trap with the
// disk's number; never does it show its totals over a NAME.DOC it could not finish without saying so.
// The list is never written, and afterwards the work files are gone (unless deleting them was the call
// that failed: they are then left without a message) and not held: another run can take them.

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "reports/report_run_test_fixture.h"
#include "reports/report_test_fixture.h"
#include "reports/work_file_format.h"
#include "testing/failed_call_loop.h"
#include "testing/file_bytes.h"
#include "testing/test_names.h"

namespace rd {
namespace {

constexpr int kFirstRunLocation = 8500;
constexpr int kLastRunLocation = 8999;

const char kDiskFullTold[] = "** Insufficient disk space";

struct ReportRun {
  const char* what;
  int records;              // in the list
  FormAnswers report;       // the temporary procedure's options
  std::string output_file;  // what the run writes besides its work files; empty: nothing
};

void PrintTo(const ReportRun& run, std::ostream* os) { *os << run.what; }

// Sorted by City, which no index files: through the work files. Five records go through the work
// files in one run of keys; 201 in three, merged, the result renamed.
const ReportRun kRuns[] = {
    {"five records to the disk file OUT.DOC", 5,
     FormAnswers{.format = "LABELS", .sort1 = "3", .device = "D", .file = "OUT"}, "OUT.DOC"},
    {"201 records to the printer, the work files merged", 201,
     FormAnswers{.format = "LABELS", .sort1 = "3", .device = "P"}, ""},
};

// MEMBERS (six items; indexes on Last name, Notes and State) with `records` records and the print
// format LABELS, made once for each size and copied onto each run's drive C.
const DriveFiles& members_files(int records) {
  static std::map<int, DriveFiles> made;
  if (const auto it = made.find(records); it != made.end()) return it->second;
  SystemHarness system;
  ListSpec spec;
  spec.items = {{"Last name", 15}, {"First name", 10}, {"City", 12}, {"State", 2}, {"Zip", 5}, {"Notes", 30}};
  spec.index_items = {1, 6, 4};
  spec.reserved = records + 10;
  TestList list(system.files(), spec);
  list.create();
  const char* const kCities[] = {"Leeds", "York", "Ely", "Bath", "Hull", "Derby", "Wells"};
  for (int r = 0; r < records; ++r) {
    list.add({"Name" + std::to_string(r), "Ann", kCities[(r * 5) % 7], "GA", "30301", "note"});
  }
  PrintFormat format;
  format.name = "LABELS";
  format.name.resize(kDirectoryNameWidth, ' ');
  format.records_across = 1;
  format.label_width = 30;
  format.label_lines = 2;
  format.start_column[1] = 4;
  format.line_items[1] = {{2, 1}};
  format.line_items[2] = {{2, 3}};
  LibraryFile library = open_library_file(system.files(), "MEMBERS");
  EXPECT_TRUE(StoreFormat(library, format));
  return made[records] = files_in(system.drive_c());
}

void put_files(SystemHarness& system, const DriveFiles& files) {
  for (const auto& [name, bytes] : files) write_file_bytes(system.drive_c() / name, bytes);
}

bool shown_at_a_wait(SystemHarness& system, int row, std::string_view text) {
  for (const VirtualScreen& screen : system.terminal().screens_at_waits()) {
    if (screen.row_text(row).starts_with(text)) return true;
  }
  return false;
}

class FailedReportRunTest : public ::testing::TestWithParam<std::tuple<ReportRun, FailedCallKind>> {};

TEST_P(FailedReportRunTest, IsToldOrTrappedAndLeavesTheListAndNoWorkFile) {
  const ReportRun& report = std::get<0>(GetParam());
  const FailedCallKind& kind = std::get<1>(GetParam());
  const DriveFiles& list = members_files(report.records);
  const auto set_up = [&](SystemHarness& system) { put_files(system, list); };
  // Where the run has handed back to RDPR and its menu waits, the work files are free to take.
  const auto work_files_free = [](SystemHarness& system) {
    EXPECT_NE(system.files().lock(kSortInputFile), nullptr) << "the work files are still held";
  };
  // Accepting the profile starts the run; RETURN after a full disk is told, at the totals, at the
  // fatal-error screen (or at RDPR's menu, which rings the bell).
  const FailedCallScript script{"SF{RET}MEMBERS{RET}PR{RET}{RET}" + report.report.keys() + "Y{RET}Y",
                                "{RET}{RET}{RET}{RET}", work_files_free};
  const BeforeAndAfter files = files_before_and_after(script, set_up);
  ASSERT_EQ(files.before, list);
  const std::string totals = ReportRunFixture::totals_for(report.records, report.records);
  const int calls =
      run_failed_call_loop(kind, script, set_up, [&](SystemHarness& system, const FailedCallRun& run) {
        const bool told = shown_at_a_wait(system, 20, kDiskFullTold);
        if (run.fatal_error) {
          expect_error_trap(run, kFirstRunLocation, kLastRunLocation);
          EXPECT_FALSE(told);
        } else if (!told) {
          // Gone through as if nothing failed: every label is there.
          EXPECT_TRUE(shown_at_a_wait(system, 23, totals)) << system.screen().dump();
          if (!report.output_file.empty()) {
            EXPECT_EQ(files_in(system.drive_c())[report.output_file], files.after.at(report.output_file))
                << "a NAME.DOC cut short shown as done";
          }
        }
        if (!run.fatal_error) {
          EXPECT_TRUE(shown_at_a_wait(system, 24, "          Press RETURN to continue:")) << "the totals";
          EXPECT_EQ(system.programs_run().back(), program_name::kReport);
        }
        DriveFiles now = files_in(system.drive_c());
        const bool work_file_left =
            now.erase(std::string(kSortInputFile)) + now.erase(std::string(kSortOutputFile)) > 0;
        if (work_file_left) {
          EXPECT_EQ(kind.call, FaultyFileSystem::Call::kRemove) << "a work file left behind";
        }
        now.erase(report.output_file);
        EXPECT_EQ(now, list) << "the run changes nothing of the list";
        expect_list_checks_clean(system.files(), "MEMBERS");
      });
  using Call = FaultyFileSystem::Call;
  if (kind.call == Call::kWrite || kind.call == Call::kOpen || kind.call == Call::kRemove) {
    EXPECT_GT(calls, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, FailedReportRunTest,
                         ::testing::Combine(::testing::ValuesIn(kRuns), each_failed_call_kind()),
                         CaseAndKindName());

}  // namespace
}  // namespace rd
