/*
 * Runs the system over the test back ends and turns the way it stops into a result. The run
 * methods go through run_programs, which wires the modules, gives run_system a factory that can
 * swap in the test's own programs, and keeps the fatal error. A script that runs dry passes
 * through it as ScriptExhausted, and its callers decide whether that fails the test.
 */
#include "testing/system_harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "rdstart/program_catalog.h"

namespace rd {

SystemHarness::SystemHarness()
    : drives_(drive_c_),
      host_files_(drives_),
      files_(host_files_),
      journaled_(files_),
      disk_(drives_),
      keyed_access_(std::make_unique<BTreeKeyedAccess>(journaled_)),
      screen_(terminal_, screen_clock_) {}

SystemHarness::~SystemHarness() = default;

// Put together anew at each call, so a printer, help file or keyed access module set between two
// runs is used by the second.
Resident SystemHarness::resident() {
  Resident modules{screen_, *keyed_access_, disk_, journaled_, terminal_};
  modules.printer = printer_in_use_;
  modules.installed_help = installed_help_;
  modules.clock = &clock_;
  return modules;
}

RunEnd SystemHarness::run_programs(std::string_view start) {
  Resident modules = resident();
  ProgramFactory factory = [this](std::string_view name,
                                  ProgramContext& context) -> std::unique_ptr<Program> {
    programs_run_.emplace_back(name);
    // Tables set by the test win over a program it registered under the start name.
    if (name == program_name::kStart && tables_) return std::make_unique<StartupProgram>(context, *tables_);
    if (const auto own = programs_of_the_test_.find(name); own != programs_of_the_test_.end()) {
      return own->second(context);
    }
    return make_program(name, context);
  };
  // Cleared first, because a ScriptExhausted leaving run_system skips the assignment below and an
  // earlier run's error would remain.
  fatal_error_.reset();
  RunResult result = run_system(factory, block_, modules, start);
  fatal_error_ = result.fatal_error;
  return result.end;
}

// Bypasses the factory, so programs_run_ gets no entry and programs registered with use_program
// are not consulted.
void SystemHarness::start_up() {
  Resident modules = resident();
  ProgramContext context{block_, modules};
  StartupProgram startup(context, tables_ ? *tables_ : StartupTables::built_in());
  startup.run();
}

RunEnd SystemHarness::run_from(std::string_view start, bool until_script_ends) {
  try {
    RunEnd end = run_programs(start);
    if (until_script_ends) {
      ADD_FAILURE() << "the run ended before the script ran out; screen:\n" << screen().dump();
    }
    return end;
  } catch (const ScriptExhausted& exhausted) {
    if (!until_script_ends) ADD_FAILURE() << exhausted.what();
    return RunEnd::kEnded;
  }
}

std::optional<RunEnd> SystemHarness::run_as_far_as_it_goes() {
  try {
    return run_programs();
  } catch (const ScriptExhausted&) {
    return std::nullopt;
  }
}

RunEnd SystemHarness::run() { return run_from(program_name::kStart); }

void SystemHarness::run_until_script_ends() { run_from(program_name::kStart, true); }

std::string SystemHarness::row(int row) const {
  std::string text = screen().row_text(row);
  // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool SystemHarness::screen_shows(std::string_view text) const {
  for (int r = 1; r <= kScreenRows; ++r) {
    if (screen().row_text(r).find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace rd
