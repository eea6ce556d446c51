#pragma once

#include <cstdint>

#include "host/clock.h"

namespace rd {

/// A clock the test sets: it stands still until advanced, or moves on by its step at every reading.
class FakeClock : public Clock {
 public:
  explicit FakeClock(int64_t step = 0) : step_(step) {}

  int64_t milliseconds() override {
    const int64_t now = now_;
    now_ += step_;
    return now;
  }

  void advance(int64_t milliseconds) { now_ += milliseconds; }
  /// How far the clock moves at each reading from now on (0: it stands still).
  void set_step(int64_t milliseconds) { step_ = milliseconds; }

 private:
  int64_t now_ = 0;
  int64_t step_;
};

}  // namespace rd
