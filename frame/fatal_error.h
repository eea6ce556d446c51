#pragma once

#include <cstdint>
#include <string>

namespace rd {

/// What the error trap caught when it ended a run: the error number and the location number that the
/// fatal-error screen shows, and the detail the error carried ("data header: high_record 9"), which the
/// screen has no room for. The detail is empty when the error carried none.
struct FatalError {
  int16_t number = 0;
  int32_t location = 0;
  std::string detail;
  bool operator==(const FatalError&) const = default;
};

}  // namespace rd
