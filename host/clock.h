#pragma once

#include <cstdint>

namespace rd {

/// The time work paces itself by (how often a progress screen is drawn): milliseconds from a fixed
/// start, never going back. Abstract so that a test sets the time (testing/fake_clock.h).
class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t milliseconds() = 0;
};

/// This machine's monotonic clock.
Clock& steady_clock();

}  // namespace rd
