#pragma once

// The failed-call loops: one operation of the system carried out again and again from the start of
// RDSTART, each time with one call of one kind failing (the first such call of the operation, then the
// second, ... until the operation makes no more of them), and what each run left looked at.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "testing/failed_call_kinds.h"
#include "testing/faulty_file_system.h"
#include "testing/system_harness.h"
#include "testing/test_names.h"

namespace rd {

/// Names a test of a case (a struct with `what`) and a failed-call kind: "ANewFormatSaved_WriteOnAFullDisk".
struct CaseAndKindName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<std::tuple<Case, FailedCallKind>>& info) const {
    return test_name({std::get<0>(info.param).what, std::get<1>(info.param).what});
  }
};

/// One run of a loop: call `nth` of its kind, counted from the point where the operation begins, armed
/// to fail.
struct FailedCallRun {
  int nth = 0;
  bool failed = false;        // the call was made and failed; false: the operation makes fewer such calls
  std::optional<RunEnd> end;  // how the run ended; none when it went on to wait for more keys
  std::optional<FatalError> fatal_error;
};

/// An operation as a loop carries it out: the keys from the start of the system to the point just
/// before the operation (where the failure is armed), and the keys that carry it out and answer what
/// follows, the fatal-error screen included.
struct FailedCallScript {
  std::string to_operation;
  std::string operation;
  /// Called where the script runs out after the operation while the system still runs (not when the
  /// run has ended): to look at what the running system holds there.
  std::function<void(SystemHarness&)> at_the_end = {};
};

/// Runs the loop of `kind` over `script`: for N = 1, 2, ... a fresh system, `set_up` (the lists the
/// operation works on), the keys to the operation, then call N of the kind from there on fails; each run
/// is handed to `check`. The loop ends with the first run in which nothing failed (handed to `check`
/// too). Gives the number of calls of the kind the operation made.
int run_failed_call_loop(const FailedCallKind& kind, const FailedCallScript& script,
                         const std::function<void(SystemHarness&)>& set_up,
                         const std::function<void(SystemHarness&, const FailedCallRun&)>& check);

/// Whether `number` is one a failed disk call may end in at the error trap: the file system's (57, 61)
/// or the keyed-access module's for an index file (107, 108).
bool is_failed_disk_number(int number);

/// A run that failed ended in the error trap with a failed disk's number, its location within
/// `first_location` to `last_location`.
void expect_error_trap(const FailedCallRun& run, int first_location, int last_location);

/// The text a full disk at a save is told with.
inline constexpr std::string_view kDiskFullText = "Disk full - press RETURN";
/// Whether the screen showed "Disk full - press RETURN" at any wait of the run so far.
bool told_disk_full(SystemHarness& system);
/// A run whose save a full disk undid: the full disk told, and the run went on (no End, no error trap).
void expect_disk_full_told(SystemHarness& system, const FailedCallRun& run);

/// Every file in `directory` by name and its bytes, the lock files (whose names begin with a point)
/// left out.
using DriveFiles = std::map<std::string, std::vector<uint8_t>>;
DriveFiles files_in(const std::filesystem::path& directory);
/// The files of `directory` as files_in gives them, the lists' journals (NAME.JNL) left out too: a
/// list's kept journal holds the entries of its last change and a generation of its own, which are no
/// part of what the list holds.
DriveFiles list_files_in(const std::filesystem::path& directory);

/// The files of drive C just before the operation and just after it, from a run in which nothing fails.
struct BeforeAndAfter {
  DriveFiles before;
  DriveFiles after;
};
BeforeAndAfter files_before_and_after(const FailedCallScript& script,
                                      const std::function<void(SystemHarness&)>& set_up);

/// What the next use of list `base` does first: a journal left by a change that could not be rolled
/// back in the process is rolled back.
void roll_back_as_the_next_open_does(FileSystem& files, std::string_view base);

/// The check `rdtool check` makes finds no fault in list `base`; each fault found is told.
void expect_list_checks_clean(FileSystem& files, std::string_view base);

}  // namespace rd
