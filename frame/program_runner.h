#pragma once

#include "frame/program.h"

namespace rd {

/// How a run of the system ended.
enum class RunEnd { kEnded, kFatalError, kStartupFailed, kProgramMissing };

/// Starts RDSTART (or, for tests, the program `start`) and passes control from program to program until
/// one ends the run. Each program is destroyed before the next one is built.
RunEnd run_system(const ProgramFactory& factory, HandoverBlock& block, Resident& resident,
                  std::string_view start = program_name::kStart);

}  // namespace rd
