/*
 * Joins number and location as decimal text, then has shown_text escape and cut the detail alone,
 * not the prefix.
 */
#include "rdstart/fatal_error_line.h"

#include "host/shown_text.h"

namespace rd {

std::string fatal_error_line(const FatalError& error) {
  std::string line =
      "rdstart: error " + std::to_string(error.number) + " at " + std::to_string(error.location);
  if (error.detail.empty()) return line;
  return line + ": " + shown_text(error.detail, kShownDetailLength);
}

}  // namespace rd
