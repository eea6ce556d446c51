#pragma once

#include <chrono>

namespace rd {

/// The host's monotonic clock, which paces work that must not wait on the keyboard or the screen at
/// every step (the report run's poll for ESC). Abstract so that tests can stand it still or move it by
/// hand (testing/fake_clock.h); the real one is host_clock().
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;

  virtual ~Clock() = default;
  virtual TimePoint now() = 0;
};

/// The host's steady clock (reading it makes no system call).
Clock& host_clock();

}  // namespace rd
