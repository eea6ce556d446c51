// A report stored and one deleted while one call of the change fails: every call of every kind in turn.
// A full disk while the report is stored is told, and RETURN there and at the accept prompt stores it
// again and runs it; every other run ends in the error trap with the disk's number. The list afterwards
// (its journal rolled back, as the next open does) checks clean with its library file as before the
// change or as after it. A stored report that the run then fails in stays stored.

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "labels/print_format.h"
#include "labels/report_definition.h"
#include "reports/report_locations.h"
#include "reports/report_test_fixture.h"
#include "storage/library_file.h"
#include "testing/failed_call_loop.h"
#include "testing/test_list.h"
#include "testing/test_names.h"

namespace rd {
namespace {

// Location numbers of the report run (RDPRX): from opening its data file to its totals.
constexpr int kFirstRunLocation = 8500;
constexpr int kLastRunLocation = 8999;

struct ReportChange {
  const char* what;
  FailedCallScript script;
  int location;  // of the step a failure of the change itself is trapped at
  // The list also holds the report BROKEN, whose record cannot be loaded: it checks clean only after.
  bool with_damaged_report = false;
};

void PrintTo(const ReportChange& change, std::ostream* os) { *os << change.what; }

// The profile accepted stores the report and runs it to the screen; RETURN at its totals, then at the
// fatal-error screen. A report deleted goes back to the name prompt; ESC there (or at the fatal-error
// screen) ends the command.
const ReportChange kChanges[] = {
    {"a new report stored",
     {"SF{RET}MEMBERS{RET}PR{RET}NEW{RET}Y{RET}" + FormAnswers{.format = "LABELS", .copies = "3"}.keys() +
          "Y{RET}Y",
      "{RET}{RET}{RET}"},
     report_location::kReportStored},
    {"a stored report rewritten",
     {"SF{RET}MEMBERS{RET}PR{RET}JUNE{RET}N{RET}" + FormAnswers{.copies = "7"}.keys() + "Y{RET}Y",
      "{RET}{RET}{RET}"},
     report_location::kReportStored},
    {"a report deleted",
     {"SF{RET}MEMBERS{RET}PR{RET}JUNE{RET}Y{RET}D{RET}Y", "{RET}{ESC}"},
     report_location::kReportDeleted},
    {"a report that cannot be loaded deleted",
     {"SF{RET}MEMBERS{RET}PR{RET}BROKEN{RET}Y", "{RET}{ESC}"},
     report_location::kDamagedReportDeleted,
     true},
};

std::string padded(std::string text) {
  text.resize(kDirectoryNameWidth, ' ');
  return text;
}

// MEMBERS (six items; indexes on Last name, Notes and State) with three records, the print format
// LABELS and the reports JUNE and MAY stored.
void make_members(SystemHarness& system) {
  ListSpec spec;
  spec.items = {{"Last name", 15}, {"First name", 10}, {"City", 12}, {"State", 2}, {"Zip", 5}, {"Notes", 30}};
  spec.index_items = {1, 6, 4};
  TestList list(system.files(), spec);
  list.create();
  list.add({"Smith", "Ann", "Leeds", "GA", "30301", "first"});
  list.add({"Brown", "Bob", "York", "NY", "10001", "second"});
  list.add({"Adams", "Cy", "Ely", "GA", "30302", "third"});
  LibraryFile library = open_library_file(system.files(), "MEMBERS");
  PrintFormat format;
  format.name = padded("LABELS");
  format.records_across = 1;
  format.label_width = 30;
  format.label_lines = 3;
  format.start_column[1] = 4;
  format.line_items[1] = {{2, 1}};
  ASSERT_TRUE(StoreFormat(library, format));
  for (const char* name : {"JUNE", "MAY"}) {
    ReportDefinition report;
    report.name = padded(name);
    DefaultReport(report, std::string(kOutputFileWidth, ' '));
    report.format_name = padded("LABELS");
    ASSERT_TRUE(StoreReport(library, report));
  }
}

// The report BROKEN, whose criterion 1 is on item 15 of a list of six.
void store_damaged_report(SystemHarness& system) {
  LibraryFile library = open_library_file(system.files(), "MEMBERS");
  ReportDefinition report;
  report.name = padded("BROKEN");
  DefaultReport(report, std::string(kOutputFileWidth, ' '));
  report.format_name = padded("LABELS");
  report.profile[conjunction_entry(1)] = conjunction::kForWhich;
  report.profile[item_entry(1)] = 15;
  report.profile[comparison_entry(1)] = comparison::kEquals;
  report.profile[conjunction_entry(2)] = conjunction::kDone;
  ASSERT_TRUE(StoreReport(library, report));
}

class FailedReportChangeTest : public ::testing::TestWithParam<std::tuple<ReportChange, FailedCallKind>> {};

TEST_P(FailedReportChangeTest, EndsInTheErrorTrapOrTellsAFullDiskWithTheLibraryAsBeforeOrAsAfter) {
  const ReportChange& change = std::get<0>(GetParam());
  const FailedCallKind& kind = std::get<1>(GetParam());
  const auto set_up = [&change](SystemHarness& system) {
    make_members(system);
    if (change.with_damaged_report) store_damaged_report(system);
  };
  const BeforeAndAfter files = files_before_and_after(change.script, set_up);
  ASSERT_NE(files.before.at("MEMBERS.QSB"), files.after.at("MEMBERS.QSB"));
  const int calls =
      run_failed_call_loop(kind, change.script, set_up, [&](SystemHarness& system, const FailedCallRun& run) {
        const bool in_the_run = run.fatal_error && run.fatal_error->location >= kFirstRunLocation;
        const bool told =
            run.failed && fails_as_a_full_disk(kind) && change.location == report_location::kReportStored;
        if (in_the_run) {
          expect_error_trap(run, kFirstRunLocation, kLastRunLocation);
        } else if (told) {
          expect_disk_full_told(system, run);
        } else if (run.failed) {
          expect_error_trap(run, change.location, change.location);
        } else {
          EXPECT_EQ(run.end, std::nullopt) << "the command goes on";
        }
        roll_back_as_the_next_open_does(system.files(), "MEMBERS");
        const DriveFiles now = files_in(system.drive_c());
        if (in_the_run || !run.failed || told) {
          EXPECT_EQ(now, files.after) << "the report stored before the run is kept";
        } else {
          EXPECT_TRUE(now == files.before || now == files.after);
        }
        if (!change.with_damaged_report || now == files.after)
          expect_list_checks_clean(system.files(), "MEMBERS");
      });
  // A change writes its journal and the library file, flushes and opens both, removes the journal.
  using Call = FaultyFileSystem::Call;
  if (kind.call == Call::kWrite || kind.call == Call::kFlush || kind.call == Call::kOpen ||
      kind.call == Call::kRemove) {
    EXPECT_GT(calls, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, FailedReportChangeTest,
                         ::testing::Combine(::testing::ValuesIn(kChanges), each_failed_call_kind()),
                         CaseAndKindName());

}  // namespace
}  // namespace rd
