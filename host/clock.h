#pragma once

#include <chrono>
#include <cstdint>

namespace rd {

/// The host's monotonic clock, which paces work that must not wait on the screen or the keyboard at
/// every step: how often a progress screen is drawn, how often the report run polls for ESC. Abstract
/// so that tests can stand it still or move it by hand (testing/fake_clock.h); the real one is
/// host_clock().
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;

  virtual ~Clock() = default;
  virtual TimePoint now() = 0;
  /// now() in milliseconds from the clock's start.
  int64_t milliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
  }
};

/// The host's steady clock (reading it makes no system call).
Clock& host_clock();

}  // namespace rd
