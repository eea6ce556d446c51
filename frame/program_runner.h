#pragma once

#include <optional>

#include "frame/fatal_error.h"
#include "frame/program.h"

namespace rd {

/// How a run of the system ended.
enum class RunEnd { kEnded, kFatalError, kStartupFailed, kProgramMissing };

/// How a run of the system ended and, after a fatal error, what the error trap caught.
struct RunResult {
  RunEnd end = RunEnd::kEnded;
  std::optional<FatalError> fatal_error = std::nullopt;
};

/// Starts RDSTART (or, for tests, the program `start`) and passes control from program to program until
/// one ends the run. Each program is destroyed before the next one is built.
RunResult run_system(const ProgramFactory& factory, HandoverBlock& block, Resident& resident,
                     std::string_view start = program_name::kStart);

}  // namespace rd
