#include "frame/program_runner.h"

namespace rd {

RunResult run_system(const ProgramFactory& factory, HandoverBlock& block, Resident& resident,
                     std::string_view start) {
  ProgramContext context{block, resident};
  std::string next(start);
  while (true) {
    std::optional<std::string> following;
    {
      std::unique_ptr<Program> program = factory(next, context);
      if (!program) {
        // Nothing in the system can start a missing program; the run ends with a console line.
        resident.terminal.write_console_line("Program " + next + " not found");
        return {RunEnd::kProgramMissing};
      }
      following = program->run();
    }
    if (!following) {
      if (next == program_name::kStart) return {RunEnd::kStartupFailed};
      if (context.fatal_error) return {RunEnd::kFatalError, context.fatal_error};
      return {RunEnd::kEnded};
    }
    next = *following;
  }
}

}  // namespace rd
