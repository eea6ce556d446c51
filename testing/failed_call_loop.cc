/*
 * Puts one scripted operation through fresh systems, each with a later call failing, and offers
 * the checks and file snapshots that tests apply to what is left. The loop and
 * files_before_and_after both hang a callback on the terminal's script end, which marks where the
 * operation begins: the loop arms its failure there, the other takes its first snapshot. Snapshots
 * are plain maps of names to bytes, so two of them can be compared directly.
 */
#include "testing/failed_call_loop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "repair/list_check.h"
#include "storage/list_change.h"

namespace rd {

namespace {

// No operation of the loops makes this many calls of one kind: a loop that gets here never ends.
constexpr int kMostCalls = 2000;

}  // namespace

int run_failed_call_loop(const FailedCallKind& kind, const FailedCallScript& script,
                         const std::function<void(SystemHarness&)>& set_up,
                         const std::function<void(SystemHarness&, const FailedCallRun&)>& check) {
  for (int n = 1; n < kMostCalls; ++n) {
    SCOPED_TRACE(std::string(kind.what) + ", call " + std::to_string(n));
    SystemHarness system;
    set_up(system);
    FaultyFileSystem& files = system.files();
    bool armed = false;
    // This runs inside run_as_far_as_it_goes, once the keys typed below are used up. Arming here
    // makes call 1 the first one of the operation, whatever calls the start of the system made.
    system.terminal().at_script_end([&] {
      files.fail({.call = kind.call, .nth = n, .fault = kind.fault});
      armed = true;
      // Registered only now, so it answers the next script end, the one after the operation's
      // keys, and not the one being handled.
      if (script.at_the_end) system.terminal().at_script_end([&] { script.at_the_end(system); });
      system.type(script.operation);
    });
    system.type(script.to_operation);
    FailedCallRun run;
    run.nth = n;
    run.end = system.run_as_far_as_it_goes();
    if (!armed) {
      ADD_FAILURE() << "the run never reached the operation; screen:\n" << system.screen().dump();
      return n - 1;
    }
    run.failed = files.failures() > 0;
    run.fatal_error = system.fatal_error();
    files.disarm();  // what `check` reads must not fail
    check(system, run);
    // With two calls of the kind, passes 1 and 2 fail, pass 3 does not, and 3 - 1 = 2 is given. A
    // fatal assertion in `check` ends the loop early, so the number is then no full count.
    if (!run.failed || ::testing::Test::HasFatalFailure()) return n - 1;
  }
  ADD_FAILURE() << kind.what << ": the operation never ran out of calls";
  return kMostCalls;
}

bool is_failed_disk_number(int number) {
  return number == 57 || number == 61 || number == 107 || number == 108;
}

void expect_error_trap(const FailedCallRun& run, int first_location, int last_location) {
  // A failed ASSERT leaves only this function, before the empty optional could be read below. The
  // loop sees it through HasFatalFailure and stops.
  ASSERT_EQ(run.end, RunEnd::kFatalError);
  ASSERT_TRUE(run.fatal_error.has_value());
  EXPECT_TRUE(is_failed_disk_number(run.fatal_error->number)) << run.fatal_error->number;
  EXPECT_GE(run.fatal_error->location, first_location);
  EXPECT_LE(run.fatal_error->location, last_location);
}

// Searches the screens kept at every wait, because a message answered by a later key may be gone
// from the present screen.
bool told_disk_full(SystemHarness& system) {
  for (const VirtualScreen& screen : system.terminal().screens_at_waits()) {
    for (int row = 1; row <= kScreenRows; ++row) {
      if (screen.row_text(row).find(kDiskFullText) != std::string::npos) return true;
    }
  }
  return false;
}

void expect_disk_full_told(SystemHarness& system, const FailedCallRun& run) {
  EXPECT_TRUE(told_disk_full(system)) << system.screen().dump();
  EXPECT_EQ(run.end, std::nullopt) << "the command goes on";
  EXPECT_FALSE(run.fatal_error.has_value());
}

DriveFiles files_in(const std::filesystem::path& directory) {
  DriveFiles files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.')) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[name] = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

DriveFiles list_files_in(const std::filesystem::path& directory) {
  DriveFiles files = files_in(directory);
  std::erase_if(files, [](const auto& file) { return file.first.ends_with(".JNL"); });
  return files;
}

BeforeAndAfter files_before_and_after(const FailedCallScript& script,
                                      const std::function<void(SystemHarness&)>& set_up) {
  SystemHarness system;
  set_up(system);
  BeforeAndAfter files;
  system.terminal().at_script_end([&] {
    // Taken before the operation's keys are typed. If the run ends sooner, `before` stays empty
    // and the expectation on the run's end fails.
    files.before = files_in(system.drive_c());
    if (script.at_the_end) system.terminal().at_script_end([&] { script.at_the_end(system); });
    system.type(script.operation);
  });
  system.type(script.to_operation);
  EXPECT_EQ(system.run_as_far_as_it_goes(), std::nullopt) << "the operation ended the run:\n"
                                                          << system.screen().dump();
  files.after = files_in(system.drive_c());
  return files;
}

void roll_back_as_the_next_open_does(FileSystem& files, std::string_view base) {
  JournaledFileSystem(files).roll_back(list_journal_name(base));
}

void expect_list_checks_clean(FileSystem& files, std::string_view base) {
  const ListCheck check = check_list(files, base);
  EXPECT_EQ(check.outcome, CheckOutcome::kClean) << check.unreadable;
  for (const Fault& fault : check.faults) ADD_FAILURE() << fault.file << ": " << fault.text;
}

}  // namespace rd
