// A print format stored (new, and replacing a stored one after another was stored) and one deleted,
// while one call of the change fails: every call of every kind in turn. A full disk at Save is told and
// the command line follows, the library file as before; every other run ends in the error trap with the
// disk's number. The list afterwards (its journal rolled back, as the next open does) checks clean with
// its library file as before the change or as after it, everything else as it was.

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "formats/print_formats_test_util.h"
#include "testing/failed_call_loop.h"
#include "testing/test_names.h"

namespace rd {
namespace {

// Location numbers of Save and Delete (formats/print_formats_program.cc).
constexpr int kFormatSaved = 6110;
constexpr int kFormatDeleted = 6130;

struct FormatChange {
  const char* what;
  FailedCallScript script;
  int location;  // of the step the failure is trapped at
};

// RETURN at the end of each script carries the command out; the next answers the fatal-error screen.
const FormatChange kChanges[] = {
    {"a new format saved",
     {to_name_prompt() + new_format("NEWONE", {2, 35, 3, 1, 3}) + "{F3}{RET}{ESC}S", "{RET}{RET}"},
     kFormatSaved},
    // NEWONE is stored and committed first: a failure of the second change must not undo it.
    {"a stored format replaced after another was saved",
     {to_name_prompt() + new_format("NEWONE", {}) + "{ESC}S{RET}" + "DP{RET}LABELS{RET}F{RET}" +
          description({2, 35, 4, 1, 3, 2, 5}) + "S",
      "{RET}{RET}"},
     kFormatSaved},
    {"a format deleted", {to_name_prompt() + "LABELS{RET}D{RET}Y", "{RET}{RET}"}, kFormatDeleted},
};

void PrintTo(const FormatChange& change, std::ostream* os) { *os << change.what; }

// MEMBERS with two records and LABELS stored: 1 across, 30 wide, 3 lines, Last name on line 1.
void make_members(SystemHarness& system) {
  TestList list(system.files(), ListSpec{});
  list.create();
  list.add({"Smith", "Ann", "Leeds"});
  list.add({"Brown", "Bob", "York"});
  PrintFormat format;
  format.name = "LABELS";
  format.name.resize(kDirectoryNameWidth, ' ');
  format.records_across = 1;
  format.label_width = 30;
  format.label_lines = 3;
  DefaultStartColumns(format);
  format.line_items[1] = {{1, 1}};
  LibraryFile library = open_library_file(system.files(), "MEMBERS");
  ASSERT_TRUE(StoreFormat(library, format));
}

class FailedFormatChangeTest : public ::testing::TestWithParam<std::tuple<FormatChange, FailedCallKind>> {};

TEST_P(FailedFormatChangeTest, EndsInTheErrorTrapOrTellsAFullDiskWithTheLibraryAsBeforeOrAsAfter) {
  const FormatChange& change = std::get<0>(GetParam());
  const FailedCallKind& kind = std::get<1>(GetParam());
  const BeforeAndAfter files = files_before_and_after(change.script, make_members);
  ASSERT_NE(files.before.at("MEMBERS.QSB"), files.after.at("MEMBERS.QSB"));
  const int calls = run_failed_call_loop(
      kind, change.script, make_members, [&](SystemHarness& system, const FailedCallRun& run) {
        const bool told = run.failed && fails_as_a_full_disk(kind) && change.location == kFormatSaved;
        if (told) {
          expect_disk_full_told(system, run);
        } else if (run.failed) {
          expect_error_trap(run, change.location, change.location);
        } else {
          EXPECT_EQ(run.end, std::nullopt) << "the change ends at the main menu";
        }
        roll_back_as_the_next_open_does(system.files(), "MEMBERS");
        const DriveFiles now = files_in(system.drive_c());
        EXPECT_TRUE(now == files.before || now == files.after);
        if (!run.failed) {
          EXPECT_EQ(now, files.after);
        }
        if (told) {
          EXPECT_EQ(now, files.before) << "a full disk leaves the library file as before Save";
        }
        expect_list_checks_clean(system.files(), "MEMBERS");
      });
  // A change writes its journal and the library file, flushes both and opens them.
  const bool made =
      kind.call == FaultyFileSystem::Call::kWrite || kind.call == FaultyFileSystem::Call::kFlush ||
      kind.call == FaultyFileSystem::Call::kOpen || kind.call == FaultyFileSystem::Call::kRemove;
  if (made) {
    EXPECT_GT(calls, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, FailedFormatChangeTest,
                         ::testing::Combine(::testing::ValuesIn(kChanges), each_failed_call_kind()),
                         CaseAndKindName());

}  // namespace
}  // namespace rd
