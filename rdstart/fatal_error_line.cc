/*
 * Formats a fatal error as a single line of text.
 */
#include "rdstart/fatal_error_line.h"

namespace rd {

std::string fatal_error_line(const FatalError& error) {
  std::string line =
      "rdstart: error " + std::to_string(error.number) + " at " + std::to_string(error.location);
  if (error.detail.empty()) return line;
  line += ": ";
  // Taken as unsigned, or a byte such as 0x84 would be negative where char is signed and turn into
  // '?'.
  for (unsigned char c : error.detail) line += (c < 32 || c == 127) ? '?' : static_cast<char>(c);
  return line;
}

}  // namespace rd
