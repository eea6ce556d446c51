#pragma once

#include <cstddef>
#include <string>

#include "frame/fatal_error.h"

namespace rd {

/// The one line rdstart writes to standard error after a fatal error, once the terminal is given back:
/// "rdstart: error 142 at 2000: data header: high_record 9" (number, location, detail), or
/// "rdstart: error 53 at 1200" when the error carried no detail. The detail may hold bytes of a file
/// (a name from a directory entry): it is shown as shown_text shows them (control characters and bytes
/// that are no UTF-8 as \xHH), so that the line stays one line, and cut after kShownDetailLength
/// characters.
std::string fatal_error_line(const FatalError& error);

/// The longest detail the line shows, in characters.
inline constexpr size_t kShownDetailLength = 200;

}  // namespace rd
