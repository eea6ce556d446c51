#pragma once

#include <string>

#include "frame/fatal_error.h"

namespace rd {

/// The one line rdstart writes to standard error after a fatal error, once the terminal is given back:
/// "rdstart: error 142 at 2000: data header: high_record 9" (number, location, detail), or
/// "rdstart: error 53 at 1200" when the error carried no detail. Control characters in the detail
/// become '?', so that the line stays one line.
std::string fatal_error_line(const FatalError& error);

}  // namespace rd
