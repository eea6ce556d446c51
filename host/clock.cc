/*
 * Implements the one process-wide monotonic clock, built on first call and shared afterwards.
 */
#include "host/clock.h"

namespace rd {

namespace {

class SteadyClock : public Clock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
};

}  // namespace

Clock& host_clock() {
  static SteadyClock clock;
  return clock;
}

}  // namespace rd
