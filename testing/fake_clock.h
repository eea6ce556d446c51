#pragma once

#include <chrono>
#include <cstdint>

#include "host/clock.h"

namespace rd {

/// A clock that moves only as the test says: by hand (advance) and, when a tick is set, by that much at
/// every reading. It starts at an arbitrary point, never at the clock's zero.
class FakeClock : public Clock {
 public:
  /// A clock that moves `step_milliseconds` at every reading (0: it stands still).
  explicit FakeClock(int64_t step_milliseconds = 0) : tick_(std::chrono::milliseconds(step_milliseconds)) {}

  TimePoint now() override {
    const TimePoint reading = now_;
    now_ += tick_;
    return reading;
  }

  void advance(Duration by) { now_ += by; }
  void advance(int64_t milliseconds) { now_ += std::chrono::milliseconds(milliseconds); }
  /// Every reading after this one comes `tick` later than the one before; 0 stands the clock still.
  void set_tick(Duration tick) { tick_ = tick; }
  void set_step(int64_t milliseconds) { tick_ = std::chrono::milliseconds(milliseconds); }

 private:
  TimePoint now_ = TimePoint(std::chrono::hours(1));
  Duration tick_;
};

}  // namespace rd
