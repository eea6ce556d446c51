#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/program_runner.h"
#include "frame/startup_program.h"
#include "host/change_journal.h"
#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "index/btree_keyed_access.h"
#include "screen/screen_driver.h"
#include "testing/captured_printer.h"
#include "testing/fake_clock.h"
#include "testing/fake_disk_services.h"
#include "testing/faulty_file_system.h"
#include "testing/scripted_terminal.h"
#include "testing/temporary_directory.h"

namespace rd {

/// The whole system over test back ends: a scripted keyboard and the virtual screen, a fresh temporary
/// directory as drive C reached through a file system that fails on request, disk services whose answers
/// the test sets. A test types keys, runs the system from
/// the start of RDSTART, and reads the screen, the files and the hand-over block it left.
class SystemHarness {
 public:
  SystemHarness();
  ~SystemHarness();
  SystemHarness(const SystemHarness&) = delete;
  SystemHarness& operator=(const SystemHarness&) = delete;

  void type(std::string_view keys) { terminal_.type(keys); }

  /// Runs the system from RDSTART until the run ends. A script that runs out while the system waits for a
  /// key fails the test at once, with the screen printed.
  RunEnd run();
  /// Runs until the system waits for a key the script does not have; the screen is then read.
  void run_until_script_ends();
  /// Runs from the program `start` with the hand-over block as it stands (fill it first with
  /// `start_up`); until the run ends, or until the script runs out when `until_script_ends`.
  RunEnd run_from(std::string_view start, bool until_script_ends = false);
  /// Runs the system from RDSTART as far as the script goes: how the run ended when it ended (End, a fatal
  /// error), none when the system waits for a key the script does not have. Neither fails the test.
  std::optional<RunEnd> run_as_far_as_it_goes();
  /// Runs RDSTART alone: the hand-over block then holds its start-up values.
  void start_up();

  /// The screen last shown, and one of its rows with trailing blanks removed.
  const VirtualScreen& screen() const { return terminal_.screen(); }
  std::string row(int row) const;
  /// Whether `text` stands anywhere on the screen.
  bool screen_shows(std::string_view text) const;

  /// The resident modules, for a test that runs a program of its own over them.
  Resident resident();
  ScriptedTerminal& terminal() { return terminal_; }
  FakeDiskServices& disk() { return disk_; }
  /// The printer: it keeps the printed lines of every job.
  CapturedPrinter& printer() { return printer_; }
  /// The clock the screen driver paces its progress screens by. It moves on by the driver's interval at
  /// every reading, so that every progress screen is drawn, until the test sets it otherwise.
  FakeClock& screen_clock() { return screen_clock_; }
  /// The clock of the run (Resident::clock, which paces the report run's poll for ESC). It moves a second
  /// at every reading, so that every paced step is taken, until the test stands it still or sets a tick
  /// of its own. Apart from the screen's, so that a count of polls does not depend on the screens drawn.
  FakeClock& clock() { return clock_; }
  /// Lets a test print through a printer of its own (a real one that is not ready, say) instead.
  void use_printer(Printer& printer) { printer_in_use_ = &printer; }
  /// The file system every file access of the system goes through: it counts the calls, fails the ones
  /// a test asks it to, and keeps a journal when asked.
  FaultyFileSystem& files() { return files_; }
  DriveMap& drives() { return drives_; }
  HandoverBlock& block() { return block_; }
  const std::filesystem::path& drive_c() const { return drive_c_; }
  /// What the error trap caught when the last run ended with a fatal error; none otherwise.
  const std::optional<FatalError>& fatal_error() const { return fatal_error_; }
  /// The programs in the order control passed to them.
  const std::vector<std::string>& programs_run() const { return programs_run_; }

  /// Lets a test put its own keyed-access module (one that fails, say) in place of the real one.
  void use_keyed_access(std::unique_ptr<KeyedAccess> keyed_access) {
    keyed_access_ = std::move(keyed_access);
  }
  /// Lets a test build the program `name` itself (with settings of its own) instead of the catalog.
  void use_program(std::string name, std::function<std::unique_ptr<Program>(ProgramContext&)> make) {
    programs_of_the_test_[std::move(name)] = std::move(make);
  }
  /// Lets a test stand in for the help file installed with the program (by default there is none).
  void use_installed_help(std::filesystem::path file) { installed_help_ = std::move(file); }
  /// Lets a test hand RDSTART other tables.
  void use_startup_tables(const StartupTables& tables) { tables_ = tables; }

 private:
  RunEnd run_programs(std::string_view start = program_name::kStart);

  TemporaryDirectory temporary_;
  std::filesystem::path drive_c_ = temporary_.path();
  DriveMap drives_;
  HostFileSystem host_files_;
  FaultyFileSystem files_;
  JournaledFileSystem journaled_;  // what the system writes through: each change all or nothing
  FakeDiskServices disk_;
  std::unique_ptr<KeyedAccess> keyed_access_;
  ScriptedTerminal terminal_;
  FakeClock screen_clock_{ScreenDriver::kProgressInterval};
  FakeClock clock_{1000};
  ScreenDriver screen_;
  CapturedPrinter printer_;
  Printer* printer_in_use_ = &printer_;
  HandoverBlock block_;
  std::optional<StartupTables> tables_;
  std::filesystem::path installed_help_;
  std::vector<std::string> programs_run_;
  std::map<std::string, std::function<std::unique_ptr<Program>(ProgramContext&)>, std::less<>>
      programs_of_the_test_;
  std::optional<FatalError> fatal_error_;
};

}  // namespace rd
