#pragma once

#include <memory>
#include <string_view>

#include "frame/program.h"

namespace rd {

/// Builds the program of a name afresh: RDSTART, RDUF, RDDF, RDDP, RDPR, RDPRX or RDCF; nullptr for any
/// other name.
std::unique_ptr<Program> make_program(std::string_view name, ProgramContext& context);

}  // namespace rd
