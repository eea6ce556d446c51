#pragma once

// The size a benchmark works at. A benchmark names its full size (that of its label) and a small one;
// the small one is taken when the environment sets ROSTER_BENCHMARK_SMOKE (to anything but "0"), as
// run-tests does for its smoke pass, which runs every benchmark once to show that it still runs to its
// end. Sizes are read while the benchmarks are registered, so a registration may use them too.

#include <cstdlib>
#include <cstring>

namespace rd {

/// Whether this is the smoke pass.
inline bool benchmark_smoke_pass() {
  const char* value = std::getenv("ROSTER_BENCHMARK_SMOKE");
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

/// `full`, or `small` in the smoke pass.
inline int benchmark_size(int full, int small) { return benchmark_smoke_pass() ? small : full; }

}  // namespace rd
