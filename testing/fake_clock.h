#pragma once

#include <chrono>

#include "host/clock.h"

namespace rd {

/// A clock that moves only as the test says: by hand (advance) and, when a tick is set, by that much at
/// every reading. It starts at an arbitrary point, never at the clock's zero.
class FakeClock : public Clock {
 public:
  TimePoint now() override {
    const TimePoint reading = now_;
    now_ += tick_;
    return reading;
  }

  void advance(Duration by) { now_ += by; }
  /// Every reading after this one comes `tick` later than the one before; 0 stands the clock still.
  void set_tick(Duration tick) { tick_ = tick; }

 private:
  TimePoint now_ = TimePoint(std::chrono::hours(1));
  Duration tick_{0};
};

}  // namespace rd
